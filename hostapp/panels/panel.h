#pragma once

#include "host/panels.h"
#include "hostapp/panels/control.h"
#include "hostapp/panels/panel_image.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kempt::host {

class PanelService;

/// Where a panel stands in its script: a block of the service's script and the next action.
struct ScriptCursor {
    int block = -1; // -1: none assigned; 0 the main actions; i + 1 the i-th panel block
    size_t next = 0;
};

/// One headless panel: its controls in creation order, its size, callbacks, open state and
/// the picture of it.
class Panel {
public:
    static constexpr int MARGIN = 10;
    static constexpr int SPACING = 4;
    static constexpr int MINIMUM_WIDTH = 200;
    static constexpr int MINIMUM_HEIGHT = 40;
    /// The strip below the plug-in's area that holds the OK and Cancel buttons.
    static constexpr int BUTTON_BAR_HEIGHT = 28;
    /// The largest panel picture, whatever the plug-in sets or the controls reach.
    static constexpr int MAX_SIZE = 8192;

    Panel(PanelService &service, std::string title, HostPanelServices *table);

    PanelService &service() const { return *service_; }
    const std::string &title() const { return title_; }
    HostPanelServices *table() const { return table_; }

    /// Adds a control below the one added last (see the placement rule).
    Control &addControl(ControlKind kind, std::string label, const HostControlDesc &desc);
    const std::vector<std::unique_ptr<Control>> &controls() const { return controls_; }
    /// Takes back the control added last (one that could not be set up).
    void removeLastControl() { controls_.pop_back(); }

    /// The size of the plug-in's area: what the plug-in set, else what the controls need.
    int width() const;
    int height() const;
    void setWidth(int width) { fixedWidth_ = std::clamp(width, 1, MAX_SIZE); }
    void setHeight(int height) { fixedHeight_ = std::clamp(height, 1, MAX_SIZE); }
    /// Keeps the size as it is now from here on (the plug-in has read it).
    void freezeWidth();
    void freezeHeight();
    /// Whether a control lies where the user can see it (not moved off the panel).
    bool shows(const Control &control) const;

    /// The OpenGL control whose context is current during panel-level callbacks and the event
    /// callbacks of other controls: the main control when it is one, else the first.
    Control *callbackGlControl() const;
    /// The n-th control of a kind in creation order, counting from 1; null when there is none.
    Control *nthOfKind(ControlKind kind, int n) const;
    /// The tab row: the first ChoiceControl without a label.
    Control *tabRow() const;

    int x = 0, y = 0;
    HostPanelCloseFunc closeFunc = nullptr;
    HostPanelDrawFunc drawFunc = nullptr;
    HostPanelMouseFunc mouseButtonFunc = nullptr;
    HostPanelMouseFunc mouseMoveFunc = nullptr;
    HostPanelKeyFunc keyFunc = nullptr;
    void *userData = nullptr;
    Control *mainControl = nullptr;

    bool isOpen = false;
    bool destroyed = false;
    int flags = 0;
    int result = 0;
    int mouseX = 0, mouseY = 0, qualifiers = 0;
    bool drawing = false;
    PanelImage image;
    ScriptCursor script;

private:
    int neededWidth() const;
    int neededHeight() const;

    PanelService *service_;
    std::string title_;
    HostPanelServices *table_;
    std::vector<std::unique_ptr<Control>> controls_;
    int fixedWidth_ = 0;
    int fixedHeight_ = 0;
};

} // namespace kempt::host
