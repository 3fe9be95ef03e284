/*
 * Turns FLTK input on a panel window into queued user events and paints the panel's picture. The
 * view and the field editor append to a deque they hold by reference, so it must outlive both, and
 * what is queued waits for whoever drains it. Only a press may bypass the queue, through
 * takeAtOnce. Drawing reads the panel's image afresh each time and changes nothing in the panel.
 */
#include "hostapp/panels/panel_view.h"

#include "host/panels.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#undef Bool
#undef None

#include <algorithm>
#include <cstdio>

namespace kempt::host {

PanelView::PanelView(Panel &panel, std::deque<UserEvent> &events, int w, int h)
    : Fl_Widget(0, 0, w, h), panel_(panel), events_(events)
{
}

void PanelView::draw()
{
    const PanelImage &image = panel_.image;
    int w = std::min(image.width(), this->w()), h = std::min(image.height(), this->h());
    // The row stride stays the full image width, so a picture wider than the widget is cropped on
    // the right rather than skewed.
    if (w > 0 && h > 0)
        fl_draw_image(image.bytes().data(), x(), y(), w, h, 3, image.width() * 3);
    if (w < this->w())
        fl_rectf(x() + w, y(), this->w() - w, this->h(), 190, 190, 190);
    // Only w wide, because the right-hand fill above already covers the corner.
    if (h < this->h())
        fl_rectf(x(), y() + h, w, this->h() - h, 190, 190, 190);
    if (progress_ >= 0) {
        // Over the left of the OK/Cancel strip: the plug-in is still working.
        int top = panel_.height() + 6, left = Panel::MARGIN, width = 200, height = 16;
        fl_rectf(left, top, width, height, 250, 250, 250);
        // The clamp keeps the bar inside its frame: 0.25 fills 50 of the 200 pixels, and 1.5 fills
        // 200.
        fl_rectf(left, top, int(width * std::clamp(progress_, 0.0, 1.0)), height, 150, 175, 215);
        fl_color(FL_BLACK);
        fl_rect(left, top, width, height);
        char text[64];
        std::snprintf(text, sizeof text, "working... %d%%", int(progress_ * 100));
        fl_font(FL_HELVETICA, 11);
        fl_draw(text, left + 6, top + 12);
    }
}

int PanelView::handle(int event)
{
    switch (event) {
    case FL_PUSH: {
        take_focus();
        int button = Fl::event_button() == FL_LEFT_MOUSE    ? HOST_QUALIFIER_LEFT_DOWN
                     : Fl::event_button() == FL_RIGHT_MOUSE ? HOST_QUALIFIER_RIGHT_DOWN
                                                            : 0;
        if (!button)
            return 1;
        UserEvent press{UserEvent::Kind::Press};
        press.x = Fl::event_x();
        press.y = Fl::event_y();
        press.button = button;
        press.modifiers = modifierBits(Fl::event_state());
        // The shortcut needs an empty queue; otherwise this press would overtake events that are
        // still waiting.
        if (events_.empty() && takeAtOnce && takeAtOnce(press))
            return 1;
        events_.push_back(press);
        return 1;
    }
    case FL_DRAG:
        // Moves that have not been carried out yet merge into the latest.
        if (!events_.empty() && events_.back().kind == UserEvent::Kind::Drag) {
            events_.back().x = Fl::event_x();
            events_.back().y = Fl::event_y();
        } else {
            UserEvent drag{UserEvent::Kind::Drag};
            drag.x = Fl::event_x();
            drag.y = Fl::event_y();
            events_.push_back(drag);
        }
        return 1;
    case FL_RELEASE: {
        UserEvent release{UserEvent::Kind::Release};
        release.x = Fl::event_x();
        release.y = Fl::event_y();
        events_.push_back(release);
        return 1;
    }
    case FL_KEYBOARD: {
        int code = panelKeyCode();
        // A zero code queues nothing, yet the key still counts as handled.
        if (code) {
            UserEvent key{UserEvent::Kind::Key};
            key.key = code;
            events_.push_back(key);
        }
        return 1;
    }
    // Accepting FL_FOCUS lets the view receive keys after take_focus().
    case FL_FOCUS:
    case FL_UNFOCUS:
    case FL_ENTER:
    case FL_LEAVE:
    case FL_MOVE:
        return 1;
    default:
        return Fl_Widget::handle(event);
    }
}

FieldEditor::FieldEditor(std::deque<UserEvent> &events) : Fl_Input(0, 0, 10, 10), events_(events)
{
    textfont(FL_COURIER);
    textsize(11);
    box(FL_DOWN_BOX);
}

int FieldEditor::handle(int event)
{
    if (event == FL_KEYBOARD) {
        int key = Fl::event_key();
        // These keys return before Fl_Input sees them, so they end the edit instead of changing
        // the text or moving the focus.
        if (key == FL_Enter || key == FL_KP_Enter || key == FL_Tab) {
            events_.push_back({UserEvent::Kind::Commit});
            return 1;
        }
        if (key == FL_Escape) {
            events_.push_back({UserEvent::Kind::CancelEdit});
            return 1;
        }
    }
    // A hidden editor that loses focus queues no Commit, so hiding it cannot commit text the user
    // cancelled.
    if (event == FL_UNFOCUS && visible())
        events_.push_back({UserEvent::Kind::Commit});
    return Fl_Input::handle(event);
}

} // namespace kempt::host
