// The mouse held over a panel's area, canvas or OpenGL control, from press to release.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kempt::host {

class Control;
class Panel;
class PanelService;

/// The mouse button held over an area, canvas or OpenGL control: the one path of a script's
/// `click` and `drag` and of a window's mouse. Positions are relative to the control's hot area;
/// the panel's callbacks receive panel coordinates and the qualifier words of
/// docs/panel-scripts.md (press: 0x20 + button + modifiers, moves: button + modifiers,
/// release: 0x20 + modifiers, then the control's event).
class MouseGesture {
public:
    /// Presses `button` (HOST_QUALIFIER_LEFT_DOWN or _RIGHT_DOWN) with the modifier bits at
    /// (x, y).
    MouseGesture(PanelService &service, Panel &panel, Control &control, int button, int modifiers,
                 int x, int y);
    /// A move with the button held; nothing once released or once the panel has closed.
    void moveTo(int x, int y);
    /// Releases the button where the last move went, then runs the control's event.
    void release();
    bool released() const { return released_; }
    Control &control() const { return control_; }
    /// The press point, then every move.
    const std::vector<std::pair<int, int>> &path() const { return path_; }
    /// The action that replays this gesture: `click` without moves, else `drag` through every
    /// point with one step each, with its qualifier words.
    std::string scriptLine(const std::string &controlName) const;

private:
    void send(int qualifiers, int x, int y, bool buttonEvent);

    PanelService &service_;
    Panel &panel_;
    Control &control_;
    int button_;
    int modifiers_;
    bool released_ = false;
    std::vector<std::pair<int, int>> path_;
};

} // namespace kempt::host
