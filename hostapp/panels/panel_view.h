// The FLTK widgets of a panel window: the panel's picture, which takes the mouse and keys, and
// the editor laid over a text field while the user types.
#pragma once

#include "hostapp/panels/panel.h"
#include "hostapp/panels/window_events.h"

#include <FL/Fl_Input.H>
#include <FL/Fl_Widget.H>
// Xlib, which FLTK brings in, defines these as macros; the controls have kinds of these names.
#undef Bool
#undef None

#include <deque>
#include <functional>

namespace kempt::host {

// The panel's picture, and where the mouse and keys go.
class PanelView : public Fl_Widget {
public:
    PanelView(Panel &panel, std::deque<UserEvent> &events, int w, int h);

    void setProgress(double fraction) { progress_ = fraction; }
    /// Asked at a press while nothing waits: true when the press was taken at once (it opened
    /// a field's editor, so that keys typed next go into it).
    std::function<bool(const UserEvent &)> takeAtOnce;

    void draw() override;

    int handle(int event) override;

private:
    Panel &panel_;
    std::deque<UserEvent> &events_;
    double progress_ = -1;
};

// The field editor laid over a text field while the user types into it.
class FieldEditor : public Fl_Input {
public:
    explicit FieldEditor(std::deque<UserEvent> &events);

    int handle(int event) override;

private:
    std::deque<UserEvent> &events_;
};

} // namespace kempt::host
