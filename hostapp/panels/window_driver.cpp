/*
 * Shows a panel in an FLTK window and turns what the user does there into script actions. The view
 * and the field editor put input into the window's queue; drive takes one event at a time and
 * processOne carries it out, as a script line through act or, over areas, canvases and OpenGL
 * controls, as a MouseGesture. A plug-in call may open another panel, whose own drive loop runs
 * inside the first, so windows_ is a stack with the active window last. Files chosen during an
 * action are collected in fileAnswers_ and recorded before that action's line.
 */
#include "hostapp/panels/window_driver.h"

#include "host/panels.h"
#include "host/services.h"
#include "hostapp/panels/control.h"
#include "hostapp/panels/control_painter.h"
#include "hostapp/panels/panel.h"
#include "hostapp/panels/script_recorder.h"
#include "hostapp/panels/script_runner.h"
#include "hostapp/services/host_session.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_draw.H>
// Xlib, which FLTK brings in, defines these as macros; the controls have kinds of these names.
#undef Bool
#undef None

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace kempt::host {

namespace {

using Clock = std::chrono::steady_clock;

// The file request is served as a plain function pointer that carries no object, so requestFile
// finds its driver here. The driver constructed last takes the place.
WindowDriver *currentDriver = nullptr;

// What the window saw, kept until the driver's loop carries it out (never from inside FLTK's
// event handling, so that a plug-in call is never entered twice).
struct UserEvent {
    // Commit and CancelEdit come from the field editor and Close from the window's callback; the
    // others come from the view, apart from an Escape key that closeBox may queue.
    enum class Kind { Press, Drag, Release, Key, Close, Commit, CancelEdit } kind;
    int x = 0, y = 0;
    int button = 0;    // HOST_QUALIFIER_LEFT_DOWN or _RIGHT_DOWN
    int modifiers = 0; // HOST_QUALIFIER_SHIFT, _CONTROL, _ALT
    int key = 0;       // the panel's key code
};

int modifierBits(int state)
{
    // Only these three keys are carried over; FLTK's state word also holds lock keys and mouse
    // buttons, which are dropped.
    int bits = 0;
    if (state & FL_SHIFT)
        bits |= HOST_QUALIFIER_SHIFT;
    if (state & FL_CTRL)
        bits |= HOST_QUALIFIER_CONTROL;
    if (state & FL_ALT)
        bits |= HOST_QUALIFIER_ALT;
    return bits;
}

// The panel's code of the key of the current FLTK event, 0 for keys the panel does not know
// (modifiers alone, keys without text).
int panelKeyCode()
{
    int key = Fl::event_key();
    switch (key) {
    case FL_Left:
        return HOST_KEY_LEFT;
    case FL_Right:
        return HOST_KEY_RIGHT;
    case FL_Up:
        return HOST_KEY_UP;
    case FL_Down:
        return HOST_KEY_DOWN;
    case FL_Home:
        return HOST_KEY_HOME;
    case FL_End:
        return HOST_KEY_END;
    case FL_Page_Up:
        return HOST_KEY_PAGE_UP;
    case FL_Page_Down:
        return HOST_KEY_PAGE_DOWN;
    case FL_Enter:
    case FL_KP_Enter:
        return HOST_KEY_ENTER;
    case FL_Escape:
        return HOST_KEY_ESCAPE;
    case FL_Tab:
        return HOST_KEY_TAB;
    case FL_BackSpace:
        return HOST_KEY_BACKSPACE;
    case FL_Delete:
        return HOST_KEY_DELETE;
    default:
        break;
    }
    // FL_F + 1 is the first function key, so F3 gives HOST_KEY_F1 + 2.
    if (key > FL_F && key <= FL_F + 12)
        return HOST_KEY_F1 + (key - FL_F - 1);
    // The typed text is used rather than the key, so Shift is already applied and Shift with A
    // gives 'A'. Characters outside ASCII are longer than one byte in UTF-8 and end as 0.
    if (Fl::event_length() == 1) {
        unsigned char c = static_cast<unsigned char>(Fl::event_text()[0]);
        if (c >= 0x20 && c < 0x7F)
            return c;
    }
    return 0;
}

// A key code as a script writes it: its name, the character, or the code in hex.
std::string keyWord(int code)
{
    struct Name {
        int code;
        const char *name;
    };
    static constexpr Name names[] = {
        {HOST_KEY_LEFT, "left"},      {HOST_KEY_RIGHT, "right"},
        {HOST_KEY_UP, "up"},          {HOST_KEY_DOWN, "down"},
        {HOST_KEY_HOME, "home"},      {HOST_KEY_END, "end"},
        {HOST_KEY_PAGE_UP, "pageup"}, {HOST_KEY_PAGE_DOWN, "pagedown"},
        {HOST_KEY_ENTER, "enter"},    {HOST_KEY_ESCAPE, "escape"},
        {HOST_KEY_TAB, "tab"},        {HOST_KEY_BACKSPACE, "backspace"},
        {HOST_KEY_DELETE, "delete"},  {' ', "space"},
    };
    // The names are tried before the printable characters, so a blank is written as the word
    // "space".
    for (const Name &name : names)
        if (name.code == code)
            return name.name;
    if (code >= HOST_KEY_F1 && code < HOST_KEY_F1 + 12)
        return "f" + std::to_string(code - HOST_KEY_F1 + 1);
    if (code > 0x20 && code < 0x7F)
        return scriptWord(std::string(1, char(code)));
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%04x", code);
    return hex;
}

// The shortest text that reads back as the same double.
std::string exactNumber(double value)
{
    // The shortest form of a double fits into 32 characters, so the fallback is a mere precaution.
    // 0.1 gives "0.1", not a long row of digits.
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

// The right and bottom edges do not belong to the rectangle: x 5 with width 10 covers 5 to 14. A
// point on the seam of two adjoining rectangles thus hits one of them, and an empty rectangle is
// never hit.
bool pointIn(const Rect &r, int x, int y)
{
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// An item as `set` chooses it: its text when no other item has that text and it does not read
// as another item's index, else its index.
std::string itemWord(const Control &control, int index)
{
    std::vector<ControlItem> items = control.items();
    std::string_view text = trimBlanks(items[size_t(index)].text);
    // The item counts itself, so 1 means that its text is unique. With the items Red, Red and
    // Blue, index 1 is written as 1 and index 2 as Blue.
    int same = 0;
    for (const ControlItem &item : items)
        same += trimBlanks(item.text) == text;
    if (same == 1 && !text.empty())
        return scriptWord(text);
    return std::to_string(index);
}

// Menu labels draw '@' as symbols and '&' as an underline unless doubled.
std::string menuLabel(const std::string &text)
{
    std::string label;
    for (char c : text) {
        if (c == '@' || c == '&')
            label += c;
        label += c;
    }
    return label.empty() ? std::string(" ") : label;
}

} // namespace

// The panel's picture, and where the mouse and keys go.
class PanelView : public Fl_Widget {
public:
    PanelView(Panel &panel, std::deque<UserEvent> &events, int w, int h)
        : Fl_Widget(0, 0, w, h), panel_(panel), events_(events)
    {
    }

    void setProgress(double fraction) { progress_ = fraction; }
    /// Asked at a press while nothing waits: true when the press was taken at once (it opened
    /// a field's editor, so that keys typed next go into it).
    std::function<bool(const UserEvent &)> takeAtOnce;

    void draw() override
    {
        const PanelImage &image = panel_.image;
        // The picture and the widget can differ in size until the next refresh, so only the part
        // they share is copied and grey fills what is left of the widget.
        int w = std::min(image.width(), this->w()), h = std::min(image.height(), this->h());
        if (w > 0 && h > 0)
            fl_draw_image(image.bytes().data(), x(), y(), w, h, 3, image.width() * 3);
        if (w < this->w())
            fl_rectf(x() + w, y(), this->w() - w, this->h(), 190, 190, 190);
        if (h < this->h())
            fl_rectf(x(), y() + h, w, this->h() - h, 190, 190, 190);
        if (progress_ >= 0) {
            // Over the left of the OK/Cancel strip: the plug-in is still working.
            int top = panel_.height() + 6, left = Panel::margin, width = 200, height = 16;
            fl_rectf(left, top, width, height, 250, 250, 250);
            // A fraction of 0.25 fills 50 of the 200 pixels; the clamp keeps the bar inside its
            // frame.
            fl_rectf(left, top, int(width * std::clamp(progress_, 0.0, 1.0)), height, 150, 175,
                     215);
            fl_color(FL_BLACK);
            fl_rect(left, top, width, height);
            char text[64];
            std::snprintf(text, sizeof text, "working... %d%%", int(progress_ * 100));
            fl_font(FL_HELVETICA, 11);
            fl_draw(text, left + 6, top + 12);
        }
    }

    int handle(int event) override
    {
        switch (event) {
        case FL_PUSH: {
            // Taking the focus makes an open field editor queue its Commit before this press is
            // queued, so the typed value is set before the press acts.
            take_focus();
            int button = Fl::event_button() == FL_LEFT_MOUSE    ? HOST_QUALIFIER_LEFT_DOWN
                         : Fl::event_button() == FL_RIGHT_MOUSE ? HOST_QUALIFIER_RIGHT_DOWN
                                                                : 0;
            // Other buttons count as handled but queue no press.
            if (!button)
                return 1;
            UserEvent press{UserEvent::Kind::Press};
            press.x = Fl::event_x();
            press.y = Fl::event_y();
            press.button = button;
            press.modifiers = modifierBits(Fl::event_state());
            // Only with an empty queue may the press be taken at once; otherwise it would overtake
            // events that came before it.
            if (events_.empty() && takeAtOnce && takeAtOnce(press))
                return 1;
            events_.push_back(press);
            return 1;
        }
        case FL_DRAG:
            // Moves that have not been carried out yet merge into the latest.
            if (!events_.empty() && events_.back().kind == UserEvent::Kind::Drag) {
                // Only the newest entry is changed, so a move never overtakes a press, key or
                // release. Moves to (10, 5), (14, 5) and (20, 6) during one long plug-in call
                // become a single move to (20, 6).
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
            if (code) {
                UserEvent key{UserEvent::Kind::Key};
                key.key = code;
                events_.push_back(key);
            }
            // Keys without a panel code count as handled too, so FLTK does not go on to try them
            // as shortcuts.
            return 1;
        }
        // FLTK gives the keyboard only to a widget that accepts FL_FOCUS, so take_focus depends on
        // this answer.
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

private:
    Panel &panel_;
    std::deque<UserEvent> &events_;
    // The share of the work done, from 0 to 1; a negative value means that no bar is drawn.
    double progress_ = -1;
};

// The field editor laid over a text field while the user types into it.
class FieldEditor : public Fl_Input {
public:
    FieldEditor(std::deque<UserEvent> &events) : Fl_Input(0, 0, 10, 10), events_(events)
    {
        textfont(FL_COURIER);
        textsize(11);
        box(FL_DOWN_BOX);
    }

    int handle(int event) override
    {
        if (event == FL_KEYBOARD) {
            // These keys only queue an event. The text stays in the editor until commitEdit reads
            // it from the driver's loop.
            int key = Fl::event_key();
            if (key == FL_Enter || key == FL_KP_Enter || key == FL_Tab) {
                events_.push_back({UserEvent::Kind::Commit});
                return 1;
            }
            if (key == FL_Escape) {
                events_.push_back({UserEvent::Kind::CancelEdit});
                return 1;
            }
        }
        // Losing the focus commits the text, as Enter does. Hiding the editor also takes its focus
        // away, but by then it is no longer visible, so cancelEdit does not cause a further
        // Commit.
        if (event == FL_UNFOCUS && visible())
            events_.push_back({UserEvent::Kind::Commit});
        return Fl_Input::handle(event);
    }

private:
    std::deque<UserEvent> &events_;
};

// The window of one panel: it holds the event queue and the state of the current drag and edit.
// drive owns it for the length of its loop, and windows_ only points to it.
class WindowDriver::PanelWindow : public Fl_Double_Window {
public:
    PanelWindow(WindowDriver &driver, PanelService &service, Panel &panel)
        : Fl_Double_Window(std::max(panel.image.width(), 1), std::max(panel.image.height(), 1)),
          driver_(driver), service_(service), panel_(panel), title_(panel.title())
    {
        // FLTK keeps the pointer and not a copy of the text, so title_ must live as long as the
        // window.
        label(title_.c_str());
        // The view comes first and the editor second: FLTK draws later children on top and offers
        // them the mouse first. Both belong to the window, which deletes its children.
        view_ = new PanelView(panel, events_, w(), h());
        view_->takeAtOnce = [this](const UserEvent &event) { return editAtOnce(event); };
        editor_ = new FieldEditor(events_);
        editor_->hide();
        end();
        // This replaces FLTK's default of hiding the window on close; the panel is cancelled
        // through the queue instead, and its closing ends the loop in drive.
        callback(&PanelWindow::closeBox, this);
    }

    Panel &panel() const { return panel_; }
    PanelService &service() const { return service_; }
    bool hasEvents() const { return !events_.empty(); }
    PanelView &view() { return *view_; }

    // Follows the panel's picture: its size, then its pixels.
    void refresh()
    {
        int width = std::max(panel_.image.width(), 1), height = std::max(panel_.image.height(), 1);
        if (width != w() || height != h()) {
            size(width, height);
            view_->size(width, height);
        }
        view_->redraw();
    }

    // Carries out the oldest event; each may call into the plug-in, which may open nested
    // panels (their windows run their own loops meanwhile).
    void processOne()
    {
        // The event is copied and removed before it is carried out, since the queue can grow while
        // the plug-in runs.
        UserEvent event = events_.front();
        events_.pop_front();
        // A drag is one action from press to release: whatever else comes meanwhile (a key, the
        // other button) waits for the release, so that the callbacks come in the order a
        // replay of the record gives them.
        if (holding_ == Holding::Gesture && event.kind != UserEvent::Kind::Drag &&
            event.kind != UserEvent::Kind::Release) {
            deferred_.push_back(event);
            return;
        }
        switch (event.kind) {
        case UserEvent::Kind::Press:
            // A press ends an open edit first, so the new value is set before the pressed control
            // acts.
            if (editing_)
                commitEdit();
            press(event);
            break;
        case UserEvent::Kind::Drag:
            drag(event.x, event.y);
            break;
        case UserEvent::Kind::Release:
            release(event.x, event.y);
            break;
        case UserEvent::Kind::Key:
            key(event.key);
            break;
        case UserEvent::Kind::Close:
            // Closing the window drops the typed text instead of setting it.
            if (editing_)
                cancelEdit();
            driver_.act(*this, "cancel");
            break;
        case UserEvent::Kind::Commit:
            commitEdit();
            break;
        case UserEvent::Kind::CancelEdit:
            cancelEdit();
            break;
        }
    }

private:
    // What the held mouse button is doing: set by press, followed by drag and ended by release.
    // Buttons, switches and popups are done within press and leave it Idle.
    enum class Holding { Idle, Gesture, Slider, MiniSlider, DragButton };

    static void closeBox(Fl_Widget *, void *data)
    {
        auto *window = static_cast<PanelWindow *>(data);
        // Escape reaches the window as a shortcut: a key for a panel that takes keys.
        if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
            // A panel that takes keys gets the Escape itself; for others it goes on to Close,
            // which cancels the panel.
            if (window->takesKeys()) {
                UserEvent key{UserEvent::Kind::Key};
                key.key = HOST_KEY_ESCAPE;
                window->events_.push_back(key);
                return;
            }
        }
        window->events_.push_back({UserEvent::Kind::Close});
    }

    bool takesKeys() const { return (panel_.flags & HOST_PANEL_INPUT) && panel_.keyFunc; }

    std::string nameOf(const Control &control) { return scriptName(service_, panel_, control); }

    // The control under a point of the panel: shown, drawn, and created last among those there
    // (later controls are drawn over earlier ones).
    Control *controlAt(int x, int y) const
    {
        // The search does not stop at the first hit, so the last match, which is the topmost
        // control, wins.
        Control *found = nullptr;
        for (const auto &control : panel_.controls())
            if (panel_.shows(*control) && !control->erased && pointIn(control->rect(), x, y))
                found = control.get();
        return found;
    }

    void press(const UserEvent &event)
    {
        holding_ = Holding::Idle;
        int x = event.x, y = event.y;
        // Below the panel's own height lies the strip with OK and Cancel, where only the left
        // button acts. A cancel rectangle without width is never pressed.
        if (y >= panel_.height()) {
            if (event.button != HOST_QUALIFIER_LEFT_DOWN)
                return;
            ButtonBarLayout bar = buttonBarLayout(panel_, panel_.image.width());
            if (pointIn(bar.ok, x, y))
                driver_.act(*this, "ok");
            else if (bar.cancel.width > 0 && pointIn(bar.cancel, x, y))
                driver_.act(*this, "cancel");
            return;
        }
        Control *control = controlAt(x, y);
        if (!control || control->ghosted)
            return;
        Rect hot = control->hotRect();
        // The name is taken before the plug-in hears of the press, because the action may change
        // what is shown and the record must name the control as a replay finds it.
        const std::string name = nameOf(*control);
        switch (control->kind()) {
        case ControlKind::Area:
        case ControlKind::Canvas:
        case ControlKind::OpenGL:
            if (!pointIn(hot, x, y) || !pointerProblem(panel_, *control).empty())
                return;
            // The press calls the plug-in, so it counts as work and gets its own list of chosen
            // files. The list moves to gestureFiles_ because the whole gesture is recorded only
            // when it ends.
            driver_.beginWork();
            driver_.fileAnswers_.emplace_back();
            holding_ = Holding::Gesture;
            gestureName_ = name;
            gestureStart_ = Clock::now();
            gestureMoves_ = 0;
            gesture_ = std::make_unique<MouseGesture>(service_, panel_, *control, event.button,
                                                      event.modifiers, x - hot.x, y - hot.y);
            gestureFiles_ = std::move(driver_.fileAnswers_.back());
            driver_.fileAnswers_.pop_back();
            driver_.endWork();
            // The press may have closed the panel. The gesture then ends here, so that it is
            // recorded and later events are not held back.
            if (!panel_.isOpen)
                finishGesture();
            return;
        case ControlKind::Button:
        case ControlKind::FileButton:
            if (event.button == HOST_QUALIFIER_LEFT_DOWN)
                driver_.act(*this, "press " + name);
            return;
        case ControlKind::Bool:
        case ControlKind::BoolButton:
            // The line names the state to reach and not a toggle, so it is the opposite of the
            // current value: a switch that is on gets "off".
            if (event.button == HOST_QUALIFIER_LEFT_DOWN)
                driver_.act(*this, "set " + name + (control->intValue() ? " off" : " on"));
            return;
        case ControlKind::Choice: {
            // A press on the segment already chosen sends nothing. The tab row gets "tab ITEM"
            // without a control name, any other choice "set NAME ITEM".
            std::vector<Rect> segments = choiceSegments(*control);
            for (size_t i = 0; i < segments.size(); ++i)
                if (pointIn(segments[i], x, y) && int(i) != control->intValue()) {
                    std::string item = itemWord(*control, int(i));
                    driver_.act(*this, control == panel_.tabRow() ? "tab " + item
                                                                  : "set " + name + " " + item);
                }
            return;
        }
        case ControlKind::Popup:
        case ControlKind::PopDown:
        case ControlKind::ItemList:
            if (pointIn(hot, x, y))
                popup(*control, name);
            return;
        case ControlKind::DragButton:
            if (!pointIn(hot, x, y))
                return;
            // Nothing is sent until the mouse moves; lastX_ is where the first step is measured
            // from.
            holding_ = Holding::DragButton;
            held_ = control;
            lastX_ = x;
            return;
        case ControlKind::Slider:
        case ControlKind::MiniSlider: {
            Rect track = sliderTrack(*control);
            if (pointIn(track, x, y)) {
                holding_ =
                    control->kind() == ControlKind::Slider ? Holding::Slider : Holding::MiniSlider;
                held_ = control;
                // For a mini slider these two stay fixed until the release, so its value follows
                // the whole distance from the press and rounding cannot add up.
                lastY_ = y;
                startValue_ = control->intValue();
                // A slider jumps to the pressed point at once, while a mini slider waits for a
                // move.
                if (holding_ == Holding::Slider)
                    slideTo(x);
                return;
            }
            break;
        }
        default:
            break;
        }
        // Reached by the kinds not handled above and by a slider pressed off its track, whose
        // value fields can still be edited.
        std::vector<Rect> fields = valueFields(*control);
        for (size_t i = 0; i < fields.size(); ++i)
            if (pointIn(fields[i], x, y))
                startEdit(*control, int(i), fields[i]);
    }

    // A press on a text field while nothing else is going on opens its editor at once: it
    // only reads the panel, and keys typed right after the click then reach the field.
    bool editAtOnce(const UserEvent &event)
    {
        // While an action is at work, even one that opened this panel, the press is queued instead
        // and press opens the editor from the loop. The same goes for a press during an edit or a
        // drag.
        if (editing_ || holding_ != Holding::Idle || driver_.working_ > 0 ||
            event.button != HOST_QUALIFIER_LEFT_DOWN || !panel_.isOpen)
            return false;
        Control *control = controlAt(event.x, event.y);
        // A press on a slider's track starts a drag and must go through the queue.
        if (!control || control->ghosted || pointIn(sliderTrack(*control), event.x, event.y))
            return false;
        std::vector<Rect> fields = valueFields(*control);
        for (size_t i = 0; i < fields.size(); ++i)
            if (pointIn(fields[i], event.x, event.y)) {
                startEdit(*control, int(i), fields[i]);
                return true;
            }
        return false;
    }

    void drag(int x, int y)
    {
        switch (holding_) {
        case Holding::Gesture: {
            if (!panel_.isOpen)
                return;
            // The hot area is read again for each move, because MouseGesture takes positions
            // relative to it.
            Rect hot = gesture_->control().hotRect();
            driver_.beginWork();
            driver_.fileAnswers_.emplace_back();
            gesture_->moveTo(x - hot.x, y - hot.y);
            // Files chosen during the moves join those of the press, as the gesture becomes one
            // recorded line.
            for (std::string &file : driver_.fileAnswers_.back())
                gestureFiles_.push_back(std::move(file));
            driver_.fileAnswers_.pop_back();
            driver_.endWork();
            ++gestureMoves_;
            gestureLast_ = Clock::now();
            // Starting the clock again at the first move keeps the time the button was held still
            // out of the reported rate.
            if (gestureMoves_ == 1)
                gestureStart_ = gestureLast_;
            break;
        }
        case Holding::Slider:
            slideTo(x);
            break;
        case Holding::MiniSlider: {
            // Up raises the value, a hundredth of the range (at least 1) a pixel.
            long long range = (long long)held_->maximum() - held_->minimum();
            // A range of 0 to 500 gives a step of 5, so from 100 a pointer 10 pixels above the
            // press point gives 150. A range of 0 to 50 would give 0 and is raised to 1.
            long long step = std::max<long long>(range / 100, 1);
            long long value = std::clamp<long long>(startValue_ + (lastY_ - y) * step,
                                                    held_->minimum(), held_->maximum());
            if (value != held_->intValue())
                driver_.act(*this, "set " + nameOf(*held_) + " " + std::to_string(value));
            break;
        }
        case Holding::DragButton:
            if (x != lastX_) {
                // The line carries the pixels moved since the last event and not a position: a
                // press at 100 with moves to 103 and 101 sends 3, then -2.
                int moved = x - lastX_;
                lastX_ = x;
                driver_.act(*this, "set " + nameOf(*held_) + " " + std::to_string(moved));
            }
            break;
        case Holding::Idle:
            break;
        }
    }

    void release(int x, int y)
    {
        if (holding_ == Holding::Gesture && gesture_) {
            Rect hot = gesture_->control().hotRect();
            // MouseGesture releases where its last move went. If that was (40, 12) and the button
            // comes up at (43, 12), a move to (43, 12) is sent first; otherwise the plug-in would
            // miss the end point.
            auto [lastX, lastY] = gesture_->path().back();
            // A release away from the last move comes after a move there, as in a script.
            if (x - hot.x != lastX || y - hot.y != lastY)
                drag(x, y);
            finishGesture();
        }
        holding_ = Holding::Idle;
    }

    // Sends the release, records the gesture and makes the window ready for other events. It runs
    // from release, or straight from press when the panel closed there.
    void finishGesture()
    {
        driver_.beginWork();
        driver_.fileAnswers_.emplace_back();
        gesture_->release();
        for (std::string &file : driver_.fileAnswers_.back())
            gestureFiles_.push_back(std::move(file));
        driver_.fileAnswers_.pop_back();
        driver_.endWork();
        if (gestureMoves_ > 0) {
            // The moves carried out are the frames drawn: KEMPT_WINDOW_TIMING reports their rate.
            if (std::getenv("KEMPT_WINDOW_TIMING")) {
                // A single move spans no time, so its rate is given as 0.0 instead of dividing by
                // zero.
                double seconds =
                    std::chrono::duration<double>(gestureLast_ - gestureStart_).count();
                std::fprintf(stderr, "kempt: drag of %zu moves in %.3f s: %.1f moves a second\n",
                             gestureMoves_, seconds, seconds > 0 ? gestureMoves_ / seconds : 0.0);
            }
        }
        // The file lines come before the gesture's line, so that a replay has the answers queued
        // when the plug-in asks for them.
        for (const std::string &file : gestureFiles_)
            driver_.recordLine(panel_, "file " + scriptWord(file));
        driver_.recordLine(panel_, gesture_->scriptLine(gestureName_));
        gestureFiles_.clear();
        gesture_.reset();
        holding_ = Holding::Idle;
        // What waited goes ahead of what came after the release, in its own order. If a key came
        // during the drag and a press is already queued behind the release, the key is carried out
        // first, then the press.
        events_.insert(events_.begin(), deferred_.begin(), deferred_.end());
        deferred_.clear();
    }

    // Maps a pointer position to a value, with 4 pixels left free at each end of the track. For a
    // track at x 100 with width 108 and a range of 0 to 50, x 154 lies 50 of 100 pixels along and
    // gives 25.
    void slideTo(int x)
    {
        Rect track = sliderTrack(*held_);
        double along = std::clamp(double(x - track.x - 4) / std::max(track.width - 8, 1), 0.0, 1.0);
        // The wider type keeps the difference from overflowing when the limits span most of the
        // int range.
        long long value = held_->minimum() +
                          std::llround(along * ((long long)held_->maximum() - held_->minimum()));
        // Moves that leave the value as it is send nothing, so the plug-in is not called and
        // nothing is recorded for them.
        if (value != held_->intValue())
            driver_.act(*this, "set " + nameOf(*held_) + " " + std::to_string(value));
    }

    void key(int code)
    {
        // A panel that takes keys gets every known key, Escape included; for the others Escape
        // cancels and the rest do nothing.
        if (takesKeys())
            driver_.act(*this, "key " + keyWord(code));
        else if (code == HOST_KEY_ESCAPE)
            driver_.act(*this, "cancel");
    }

    void popup(Control &control, const std::string &name)
    {
        std::vector<ControlItem> items = control.items();
        if (items.empty())
            return;
        // All labels are built before the menu points into them, since a growing vector would move
        // the strings.
        std::vector<std::string> labels;
        for (const ControlItem &item : items)
            labels.push_back(menuLabel(item.text));
        // The extra, zeroed entry has no text, which is how FLTK finds the end of a menu.
        std::vector<Fl_Menu_Item> menu(items.size() + 1, Fl_Menu_Item{});
        for (size_t i = 0; i < items.size(); ++i) {
            menu[i].text = labels[i].c_str();
            menu[i].labelsize_ = 11;
        }
        // An item list holds the id of its item and not an index, so the current entry is searched
        // for; -1 means that none is marked.
        int current = control.kind() == ControlKind::ItemList ? -1 : control.itemIndex();
        if (control.kind() == ControlKind::ItemList)
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].id == control.itemValue())
                    current = int(i);
        Rect hot = control.hotRect();
        make_current();
        // Dropped below the control, the current item marked.
        if (current >= 0)
            menu[size_t(current)].labelfont_ = FL_HELVETICA_BOLD;
        const Fl_Menu_Item *picked =
            menu[0].popup(hot.x, hot.y + hot.height, nullptr, nullptr, nullptr);
        // The menu was dismissed without a choice.
        if (!picked)
            return;
        // FLTK returns a pointer into the array, so its distance from the start is the item's
        // index.
        int index = int(picked - menu.data());
        if (index == current)
            return;
        driver_.act(*this, "set " + name + " " + itemWord(control, index));
    }

    // Lays the editor over one value field and fills it with the current value. For vectors and
    // colours, field is the component from 0 to 2; other kinds are edited as one text.
    void startEdit(Control &control, int field, const Rect &area)
    {
        editing_ = &control;
        editField_ = field;
        std::string text;
        if (control.kind() == ControlKind::FVec)
            text = exactNumber(control.float3Value()[size_t(field)]);
        else if (control.kind() == ControlKind::Rgb)
            text = std::to_string(control.int3Value()[size_t(field)]);
        else
            text = control.displayText();
        editOriginal_ = text;
        editor_->resize(area.x, area.y + 1, area.width, area.height - 2);
        editor_->value(text.c_str());
        editor_->show();
        editor_->take_focus();
        // The cursor stands at the end and the mark at the start, so the whole text is selected
        // and typing replaces it.
        editor_->position(int(text.size()), 0);
        redraw();
    }

    void cancelEdit()
    {
        if (!editing_)
            return;
        // Cleared before the editor is hidden, so a Commit still in the queue finds no edit and
        // does nothing.
        editing_ = nullptr;
        editor_->hide();
        view_->take_focus();
        redraw();
    }

    void commitEdit()
    {
        if (!editing_)
            return;
        Control &control = *editing_;
        // The text and the control are taken first, because cancelEdit clears the edit. It also
        // closes the editor before the action runs.
        std::string typed(trimBlanks(editor_->value() ? editor_->value() : ""));
        cancelEdit();
        // An unchanged text sends nothing, nor does a control that was hidden or ghosted while the
        // user typed.
        if (typed == editOriginal_ || !panel_.shows(control) || control.ghosted)
            return;
        std::string line = "set " + nameOf(control);
        if (control.kind() == ControlKind::FVec) {
            // The line carries all three components, with the untouched ones written exactly so
            // that they keep their values. Changing the middle of 1, 0.1, 2 to 5 sends "1 5 2".
            for (size_t i = 0; i < 3; ++i)
                line += " " + (int(i) == editField_ ? scriptWord(typed)
                                                    : exactNumber(control.float3Value()[i]));
        } else if (control.kind() == ControlKind::Rgb) {
            for (size_t i = 0; i < 3; ++i)
                line += " " + (int(i) == editField_ ? scriptWord(typed)
                                                    : std::to_string(control.int3Value()[i]));
        } else {
            line += " " + scriptWord(typed);
        }
        driver_.act(*this, line);
    }

    WindowDriver &driver_;
    PanelService &service_;
    Panel &panel_;
    std::string title_;
    std::deque<UserEvent> events_;
    std::vector<UserEvent> deferred_; // events that came during a drag
    PanelView *view_ = nullptr;
    FieldEditor *editor_ = nullptr;

    Holding holding_ = Holding::Idle;
    // The control of a slider or drag button action; a gesture keeps its own control, so this one
    // is not used for it.
    Control *held_ = nullptr;
    int lastX_ = 0, lastY_ = 0, startValue_ = 0;
    std::unique_ptr<MouseGesture> gesture_;
    std::string gestureName_;
    // Files chosen from the press to the release, in the order they were asked for.
    std::vector<std::string> gestureFiles_;
    std::size_t gestureMoves_ = 0;
    Clock::time_point gestureStart_, gestureLast_;

    Control *editing_ = nullptr;
    int editField_ = 0;
    // The text the editor started with, by which commitEdit tells whether anything changed.
    std::string editOriginal_;
};

WindowDriver::WindowDriver(ScriptRecorder *recorder) : recorder_(recorder)
{
    currentDriver = this;
}

WindowDriver::~WindowDriver()
{
    // A driver constructed later may have taken the place and must keep it.
    if (currentDriver == this)
        currentDriver = nullptr;
}

void WindowDriver::serveFileRequest(HostSession &session)
{
    // requestFile goes through this pointer, so the session must live as long as file requests can
    // come.
    session_ = &session;
    session.globals().serve(HOST_FILE_REQUEST_NAME, reinterpret_cast<void *>(&requestFile));
}

int WindowDriver::requestFile(const char *title, char *fileName, char *path, char *fullName,
                              int bufferLength)
{
    // Without a driver or a session there is nobody to ask, and 0 is returned with the buffers
    // untouched.
    WindowDriver *driver = currentDriver;
    if (!driver || !driver->session_)
        return 0;
    FileRequester &files = driver->session_->files();
    // The chooser opens only if no answer is waiting and a window's action is running. An answer
    // queued earlier, such as one from a script's `file` line, is used without asking the user.
    if (files.pendingAnswers() == 0 && !driver->fileAnswers_.empty()) {
        std::string initial;
        if (path && *path)
            initial = std::string(path) + "/";
        // The path "/tmp" with the name "a.obj" opens the chooser at "/tmp/a.obj".
        if (fileName)
            initial += fileName;
        const char *chosen = fl_file_chooser(title ? title : "File", "*", initial.c_str(), 0);
        if (chosen) {
            // The choice is queued like a scripted answer, so the request below fills the buffers
            // in the same way for both. It is also noted for the innermost running action, which
            // records it.
            files.queueAnswer(chosen);
            driver->fileAnswers_.back().push_back(chosen);
        }
    }
    return files.request(title, fileName, path, fullName, bufferLength);
}

// Calls nest when an action opens a panel that has actions of its own; only the outermost one
// starts the clocks. Each call needs its endWork, or the progress bars would stay.
void WindowDriver::beginWork()
{
    if (working_++ == 0) {
        workStart_ = Clock::now();
        lastPump_ = workStart_;
    }
}

void WindowDriver::endWork()
{
    if (--working_ > 0)
        return;
    // The bar may have been drawn in several windows of the stack, so it is removed from all of
    // them.
    for (PanelWindow *window : windows_) {
        window->view().setProgress(-1);
        window->view().redraw();
    }
}

void WindowDriver::progress(std::size_t done, std::size_t total)
{
    if (working_ == 0 || windows_.empty())
        return;
    Clock::time_point now = Clock::now();
    // Short work shows no bar: it appears after a quarter of a second and is then drawn at most 25
    // times a second, so that drawing does not slow the plug-in down.
    if (now - workStart_ < std::chrono::milliseconds(250) ||
        now - lastPump_ < std::chrono::milliseconds(40))
        return;
    lastPump_ = now;
    // Only the topmost window shows the bar. A total of 0 counts as 0 percent instead of being
    // divided by.
    PanelWindow &window = *windows_.back();
    window.view().setProgress(total ? double(done) / double(total) : 0.0);
    window.view().redraw();
    // Draws and takes events into the queues; nothing is carried out until the call returns.
    Fl::check();
}

void WindowDriver::recordLine(Panel &panel, const std::string &line)
{
    if (recorder_)
        recorder_->record(panel, line);
}

void WindowDriver::reportRefused(const std::string &line, const std::string &problem)
{
    fl_beep();
    std::fprintf(stderr, "kempt: %s: %s\n", line.c_str(), problem.c_str());
}

// Carries out one script line on the window's panel and records it if it succeeded. The line is
// parsed as a script's would be, so what the window does can be replayed.
bool WindowDriver::act(PanelWindow &window, const std::string &line)
{
    Panel &panel = window.panel();
    PanelService &service = window.service();
    PanelScript parsed = PanelScript::parse(line, "window");
    // A line that does not parse to exactly one action is refused before the plug-in is called.
    if (parsed.hasError() || parsed.mainActions().size() != 1) {
        reportRefused(line, parsed.hasError() ? parsed.error() : "not one action");
        return false;
    }
    const ScriptAction &action = parsed.mainActions().front();

    // Only the first OK on the main panel runs the closing actions; panels within it have another
    // block number.
    bool closingMain =
        action.verb == ScriptAction::Verb::Ok && panel.script.block == 0 && !closingTaken_;
    if (closingMain) {
        // The command's own last actions, then OK; unrecorded, as the command adds them again.
        closingTaken_ = true;
        beginWork();
        for (const ScriptAction &last : closing_) {
            std::string problem = service.perform(panel, last);
            // If a closing action fails, the script fails and the panel is closed with 0, so OK is
            // never carried out.
            if (!problem.empty()) {
                service.fail(last.described() + ": " + problem);
                service.closePanel(panel, 0);
                endWork();
                return false;
            }
        }
        endWork();
        service.perform(panel, action);
        recordLine(panel, "# the panel closed with OK");
        return true;
    }

    beginWork();
    // Each action has its own list on the stack, so a file chosen in a nested panel belongs to the
    // action there and not to the one that opened the panel.
    fileAnswers_.emplace_back();
    Clock::time_point started = Clock::now();
    std::string problem = service.perform(panel, action);
    if (std::getenv("KEMPT_WINDOW_TIMING"))
        std::fprintf(stderr, "kempt: %s: %.3f s\n", line.c_str(),
                     std::chrono::duration<double>(Clock::now() - started).count());
    std::vector<std::string> files = std::move(fileAnswers_.back());
    fileAnswers_.pop_back();
    endWork();
    // A refused action is reported but not recorded, and files chosen during it are left out of
    // the record too.
    if (!problem.empty()) {
        reportRefused(line, problem);
        return false;
    }
    for (const std::string &file : files)
        recordLine(panel, "file " + scriptWord(file));
    recordLine(panel, line);
    return true;
}

// An action in one panel can change the picture of others, so every window whose panel is open is
// refreshed.
void WindowDriver::refreshWindows()
{
    for (PanelWindow *window : windows_)
        if (window->panel().isOpen)
            window->refresh();
}

// Shows the panel and returns only when it has closed or the script has failed. When the plug-in
// opens a panel during an action, this runs again inside processOne of the window below, which
// carries out no events until it returns.
void WindowDriver::drive(PanelService &service, Panel &panel)
{
    if (service.scriptFailed() || !panel.isOpen)
        return;
    service.refreshGlPixels(panel);
    auto window = std::make_unique<PanelWindow>(*this, service, panel);
    if (!windows_.empty()) {
        // Over the middle of the window that opened it, which waits meanwhile.
        const PanelWindow &parent = *windows_.back();
        // Centred on the parent: a parent at x 100 with width 400 and a window of width 200 give x
        // 200. The lower limit of 0 keeps the top left corner on the screen.
        window->position(std::max(parent.x() + (parent.w() - window->w()) / 2, 0),
                         std::max(parent.y() + (parent.h() - window->h()) / 2, 0));
        // Set before show, as FLTK needs it; a modal window keeps input from the windows below.
        window->set_modal();
    }
    windows_.push_back(window.get());
    if (recorder_)
        recorder_->opened(panel);
    window->show();
    window->view().take_focus();
    while (panel.isOpen && !service.scriptFailed()) {
        if (!window->hasEvents()) {
            // The time limit lets the loop look at its condition four times a second even when no
            // input comes.
            Fl::wait(0.25);
            continue;
        }
        // One event a turn, with the windows redrawn in between, so that each step of a drag can
        // be seen.
        window->processOne();
        refreshWindows();
        Fl::flush();
    }
    if (recorder_)
        recorder_->closed(panel);
    // Nested loops have returned by now, so the last entry is this window. It must leave the stack
    // before it is deleted, or refreshWindows would reach a dead pointer.
    windows_.pop_back();
    window->hide();
    window.reset();
    // The windows below are drawn now, since the plug-in call that opened this panel may go on for
    // a while before their own loops turn again.
    refreshWindows();
    Fl::flush();
}

} // namespace kempt::host
