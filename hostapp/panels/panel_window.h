// One open panel window: it follows the panel's picture and turns the user's presses, drags,
// releases and keys into the script actions they mean, which the driver carries out.
#pragma once

#include "hostapp/panels/panel_view.h"
#include "hostapp/panels/script_runner.h"
#include "hostapp/panels/window_driver.h"

#include <FL/Fl_Double_Window.H>
#undef Bool
#undef None

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace kempt::host {

class WindowDriver::PanelWindow : public Fl_Double_Window {
public:
    PanelWindow(WindowDriver &driver, PanelService &service, Panel &panel);

    Panel &panel() const { return panel_; }
    PanelService &service() const { return service_; }
    bool hasEvents() const { return !events_.empty(); }
    PanelView &view() { return *view_; }

    // Follows the panel's picture: its size, then its pixels.
    void refresh();

    // Carries out the oldest event; each may call into the plug-in, which may open nested
    // panels (their windows run their own loops meanwhile).
    void processOne();

private:
    using Clock = std::chrono::steady_clock;
    enum class Holding { Idle, Gesture, Slider, MiniSlider, DragButton };

    static void closeBox(Fl_Widget *, void *data);

    bool takesKeys() const { return (panel_.flags & HOST_PANEL_INPUT) && panel_.keyFunc; }

    std::string nameOf(const Control &control) { return scriptName(service_, panel_, control); }

    // The control under a point of the panel: shown, drawn, and created last among those there
    // (later controls are drawn over earlier ones).
    Control *controlAt(int x, int y) const;

    void press(const UserEvent &event);

    // A press on a text field while nothing else is going on opens its editor at once: it
    // only reads the panel, and keys typed right after the click then reach the field.
    bool editAtOnce(const UserEvent &event);

    void drag(int x, int y);
    void release(int x, int y);
    void finishGesture();
    void slideTo(int x);
    void key(int code);
    void popup(Control &control, const std::string &name);
    void startEdit(Control &control, int field, const Rect &area);
    void cancelEdit();
    void commitEdit();

    WindowDriver &driver_;
    PanelService &service_;
    Panel &panel_;
    std::string title_;
    std::deque<UserEvent> events_;
    std::vector<UserEvent> deferred_; // events that came during a drag
    PanelView *view_ = nullptr;
    FieldEditor *editor_ = nullptr;

    Holding holding_ = Holding::Idle;
    Control *held_ = nullptr;
    int lastX_ = 0, lastY_ = 0, startValue_ = 0;
    std::unique_ptr<MouseGesture> gesture_;
    std::string gestureName_;
    std::vector<std::string> gestureFiles_;
    std::size_t gestureMoves_ = 0;
    Clock::time_point gestureStart_, gestureLast_;

    Control *editing_ = nullptr;
    int editField_ = 0;
    std::string editOriginal_;
};

} // namespace kempt::host
