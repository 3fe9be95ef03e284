/*
 * Plays one press, drag and release on a control into the panel service and can write the same
 * gesture as a script line. The constructor sends the press, moveTo the moves, and release the
 * button-up followed by the control's event. Points are relative to the control's active area and
 * collect in a path that scriptLine reads back.
 */
#include "hostapp/panels/mouse_gesture.h"

#include "host/panels.h"
#include "hostapp/panels/control.h"
#include "hostapp/panels/panel.h"
#include "hostapp/panels/panel_service.h"

namespace kempt::host {

MouseGesture::MouseGesture(PanelService &service, Panel &panel, Control &control, int button,
                           int modifiers, int x, int y)
    : service_(service), panel_(panel), control_(control), button_(button), modifiers_(modifiers)
{
    path_.push_back({x, y});
    send(HOST_QUALIFIER_BUTTON_EVENT | button_ | modifiers_, x, y, true);
}

void MouseGesture::moveTo(int x, int y)
{
    // Handling an earlier event may have closed the panel, so each step checks again.
    if (released_ || !panel_.isOpen)
        return;
    path_.push_back({x, y});
    send(button_ | modifiers_, x, y, false);
}

void MouseGesture::release()
{
    if (released_)
        return;
    // Set before anything is sent, so a second release, even from inside a callback, does nothing.
    released_ = true;
    if (!panel_.isOpen)
        return;
    auto [x, y] = path_.back();
    // The button's own bit is left out, which marks this button event as a release.
    send(HOST_QUALIFIER_BUTTON_EVENT | modifiers_, x, y, true);
    if (panel_.isOpen)
        service_.runEvent(control_);
}

void MouseGesture::send(int qualifiers, int x, int y, bool buttonEvent)
{
    control_.mouseX = x;
    control_.mouseY = y;
    // Read anew for each event, so a control moved during the drag still gets matching panel
    // coordinates: point (5, 6) with the area at (80, 40) is sent as (85, 46).
    Rect hot = control_.hotRect();
    if (buttonEvent)
        service_.mouseButton(panel_, qualifiers, hot.x + x, hot.y + y);
    else
        service_.mouseMove(panel_, qualifiers, hot.x + x, hot.y + y);
}

std::string MouseGesture::scriptLine(const std::string &controlName) const
{
    std::string line;
    // Release adds no point, so a single point means no move was recorded.
    if (path_.size() == 1) {
        line = "click " + controlName + " " + std::to_string(path_[0].first) + " " +
               std::to_string(path_[0].second);
    } else {
        line = "drag " + controlName;
        for (auto [x, y] : path_)
            line += " " + std::to_string(x) + " " + std::to_string(y);
        line += " 1"; // one move from each point to the next
    }
    if (button_ == HOST_QUALIFIER_RIGHT_DOWN)
        line += " right";
    if (modifiers_ & HOST_QUALIFIER_SHIFT)
        line += " shift";
    if (modifiers_ & HOST_QUALIFIER_CONTROL)
        line += " ctrl";
    if (modifiers_ & HOST_QUALIFIER_ALT)
        line += " alt";
    return line;
}

} // namespace kempt::host
