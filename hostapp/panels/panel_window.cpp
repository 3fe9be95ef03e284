/*
 * Queues the user's events and turns them one at a time into script lines for the driver's act().
 * press() sets holding_ to what the button took hold of, and drag() and release() act by that
 * state. A mouse gesture is the exception: it is fed point by point, and finishGesture() records
 * its line once it has ended. Text fields go through startEdit() and then commitEdit() or
 * cancelEdit(), with editing_ null while no editor is open.
 */
#include "hostapp/panels/panel_window.h"

#include "host/panels.h"
#include "hostapp/panels/control.h"
#include "hostapp/panels/control_painter.h"
#include "hostapp/panels/panel.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>
#undef Bool
#undef None

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kempt::host {

WindowDriver::PanelWindow::PanelWindow(WindowDriver &driver, PanelService &service, Panel &panel)
    : Fl_Double_Window(std::max(panel.image.width(), 1), std::max(panel.image.height(), 1)),
      driver_(driver), service_(service), panel_(panel), title_(panel.title())
{
    // FLTK's label() keeps the pointer and does not copy the text, so it has to point into a
    // member of the window, not a temporary.
    label(title_.c_str());
    // The base constructor leaves this window as FLTK's current group until end(), so the view and
    // the editor become its children and are deleted with it. The editor is made second and so
    // lies above the view.
    view_ = new PanelView(panel, events_, w(), h());
    view_->takeAtOnce = [this](const UserEvent &event) { return editAtOnce(event); };
    editor_ = new FieldEditor(events_);
    editor_->hide();
    end();
    callback(&PanelWindow::closeBox, this);
}

void WindowDriver::PanelWindow::refresh()
{
    int width = std::max(panel_.image.width(), 1), height = std::max(panel_.image.height(), 1);
    if (width != w() || height != h()) {
        size(width, height);
        view_->size(width, height);
    }
    view_->redraw();
}

void WindowDriver::PanelWindow::processOne()
{
    // The event is copied and taken off the queue before it is handled, since handling it may add
    // events or put deferred ones back at the front. The queue must not be empty here; hasEvents()
    // tells.
    UserEvent event = events_.front();
    events_.pop_front();
    // A drag is one action from press to release: whatever else comes meanwhile (a key, the
    // other button) waits for the release, so that the callbacks come in the order a
    // replay of the record gives them.
    if (holding_ == Holding::Gesture && event.kind != UserEvent::Kind::Drag &&
        event.kind != UserEvent::Kind::Release) {
        // finishGesture() puts these back. With Press, Drag, Key, Release in the queue, the key
        // waits here until the release is done and is then the next event handled.
        deferred_.push_back(event);
        return;
    }
    switch (event.kind) {
    case UserEvent::Kind::Press:
        // The typed value is set before the press acts, so a button pressed straight after typing
        // works with the new value.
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

// Only queues an event, so that closing waits its turn behind earlier presses and keys. An Escape
// on a panel that takes no keys falls through and counts as Close.
void WindowDriver::PanelWindow::closeBox(Fl_Widget *, void *data)
{
    auto *window = static_cast<PanelWindow *>(data);
    // Escape reaches the window as a shortcut: a key for a panel that takes keys.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
        if (window->takesKeys()) {
            UserEvent key{UserEvent::Kind::Key};
            key.key = HOST_KEY_ESCAPE;
            window->events_.push_back(key);
            return;
        }
    }
    window->events_.push_back({UserEvent::Kind::Close});
}

Control *WindowDriver::PanelWindow::controlAt(int x, int y) const
{
    // The search runs on after a hit, so the last match wins. Null means that no shown control
    // lies there.
    Control *found = nullptr;
    for (const auto &control : panel_.controls())
        if (panel_.shows(*control) && !control->erased && pointIn(control->rect(), x, y))
            found = control.get();
    return found;
}

void WindowDriver::PanelWindow::press(const UserEvent &event)
{
    // Starting from Idle means that a branch which returns early leaves nothing held, and the
    // drags that follow do nothing.
    holding_ = Holding::Idle;
    int x = event.x, y = event.y;
    // From the panel's own height downward the window belongs to the button bar, which answers to
    // the left button alone. A cancel rectangle of zero width means there is no such button.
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
    const std::string name = nameOf(*control);
    switch (control->kind()) {
    case ControlKind::Area:
    case ControlKind::Canvas:
    case ControlKind::OpenGL:
        if (!pointIn(hot, x, y) || !pointerProblem(panel_, *control).empty())
            return;
        // Files chosen while the gesture's callbacks run are collected in a list of their own,
        // pushed here and popped below, and go to gestureFiles_ to be recorded with the gesture.
        driver_.beginWork();
        driver_.fileAnswers_.emplace_back();
        holding_ = Holding::Gesture;
        gestureName_ = name;
        gestureStart_ = Clock::now();
        gestureMoves_ = 0;
        // The gesture counts from the corner of the control's hot rectangle: with hot.x at 100, a
        // press at window x 130 is passed as 30.
        gesture_ = std::make_unique<MouseGesture>(service_, panel_, *control, event.button,
                                                  event.modifiers, x - hot.x, y - hot.y);
        gestureFiles_ = std::move(driver_.fileAnswers_.back());
        driver_.fileAnswers_.pop_back();
        driver_.endWork();
        // The press itself may have closed the panel; the gesture is then ended at once, so that
        // its line is still recorded.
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
        if (event.button == HOST_QUALIFIER_LEFT_DOWN)
            driver_.act(*this, "set " + name + (control->intValue() ? " off" : " on"));
        return;
    case ControlKind::Choice: {
        std::vector<Rect> segments = choiceSegments(*control);
        // A press on the segment already chosen does nothing. The panel's tab row writes a "tab"
        // line where other choices write "set".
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
            // lastY_ and startValue_ stay as they were at the press, because a mini slider
            // measures each move from there. A full slider jumps to the pointer at once; a mini
            // slider waits for the first move.
            lastY_ = y;
            startValue_ = control->intValue();
            if (holding_ == Holding::Slider)
                slideTo(x);
            return;
        }
        break;
    }
    default:
        break;
    }
    // Reached by the kinds not handled above and by sliders pressed outside their track: the press
    // may still have hit a value field.
    std::vector<Rect> fields = valueFields(*control);
    for (size_t i = 0; i < fields.size(); ++i)
        if (pointIn(fields[i], x, y))
            startEdit(*control, int(i), fields[i]);
}

bool WindowDriver::PanelWindow::editAtOnce(const UserEvent &event)
{
    // An open editor, something held or work under way in the driver must come first, so the press
    // is then refused. A press in a slider's track is refused below too, as it means sliding.
    if (editing_ || holding_ != Holding::Idle || driver_.working_ > 0 ||
        event.button != HOST_QUALIFIER_LEFT_DOWN || !panel_.isOpen)
        return false;
    Control *control = controlAt(event.x, event.y);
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

void WindowDriver::PanelWindow::drag(int x, int y)
{
    switch (holding_) {
    case Holding::Gesture: {
        if (!panel_.isOpen)
            return;
        // Read again for each move, since a callback may have moved the control since the last
        // one.
        Rect hot = gesture_->control().hotRect();
        driver_.beginWork();
        driver_.fileAnswers_.emplace_back();
        gesture_->moveTo(x - hot.x, y - hot.y);
        for (std::string &file : driver_.fileAnswers_.back())
            gestureFiles_.push_back(std::move(file));
        driver_.fileAnswers_.pop_back();
        driver_.endWork();
        ++gestureMoves_;
        gestureLast_ = Clock::now();
        // Timing starts at the first move, so a pause between press and drag does not count. A
        // single move gives zero seconds, which is reported as a rate of 0.0.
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
        long long step = std::max<long long>(range / 100, 1);
        long long value = std::clamp<long long>(startValue_ + (lastY_ - y) * step, held_->minimum(),
                                                held_->maximum());
        if (value != held_->intValue())
            driver_.act(*this, "set " + nameOf(*held_) + " " + std::to_string(value));
        break;
    }
    case Holding::DragButton:
        if (x != lastX_) {
            // The line carries the distance since the last event, not a position: from 40 to 43
            // sends 3, then back to 41 sends -2.
            int moved = x - lastX_;
            lastX_ = x;
            driver_.act(*this, "set " + nameOf(*held_) + " " + std::to_string(moved));
        }
        break;
    case Holding::Idle:
        break;
    }
}

void WindowDriver::PanelWindow::release(int x, int y)
{
    // If the press closed the panel, finishGesture() has already run and there is no gesture left
    // to end.
    if (holding_ == Holding::Gesture && gesture_) {
        Rect hot = gesture_->control().hotRect();
        auto [lastX, lastY] = gesture_->path().back();
        // A release away from the last move comes after a move there, as in a script.
        if (x - hot.x != lastX || y - hot.y != lastY)
            drag(x, y);
        finishGesture();
    }
    holding_ = Holding::Idle;
}

void WindowDriver::PanelWindow::finishGesture()
{
    driver_.beginWork();
    driver_.fileAnswers_.emplace_back();
    // The release callback may ask for files as well, so its answers are gathered like those of
    // the moves.
    gesture_->release();
    for (std::string &file : driver_.fileAnswers_.back())
        gestureFiles_.push_back(std::move(file));
    driver_.fileAnswers_.pop_back();
    driver_.endWork();
    if (gestureMoves_ > 0) {
        // The moves carried out are the frames drawn: KEMPT_WINDOW_TIMING reports their rate.
        if (std::getenv("KEMPT_WINDOW_TIMING")) {
            double seconds = std::chrono::duration<double>(gestureLast_ - gestureStart_).count();
            std::fprintf(stderr, "kempt: drag of %zu moves in %.3f s: %.1f moves a second\n",
                         gestureMoves_, seconds, seconds > 0 ? gestureMoves_ / seconds : 0.0);
        }
    }
    // The file lines come before the gesture's own line, because a replay has to queue the answers
    // before the action that asks for them.
    for (const std::string &file : gestureFiles_)
        driver_.recordLine(panel_, "file " + scriptWord(file));
    driver_.recordLine(panel_, gesture_->scriptLine(gestureName_));
    gestureFiles_.clear();
    gesture_.reset();
    holding_ = Holding::Idle;
    // Deferred events are older than what is still queued, so they go in front, in the order they
    // came.
    events_.insert(events_.begin(), deferred_.begin(), deferred_.end());
    deferred_.clear();
}

void WindowDriver::PanelWindow::slideTo(int x)
{
    Rect track = sliderTrack(*held_);
    // The track has a margin of 4 pixels at each end. With track.x 10 and width 108, x 14 gives
    // 0.0, x 64 gives 0.5 and x 114 gives 1.0; on a range of 0..255 the middle rounds to 128. The
    // lower bound of 1 keeps a very narrow track from dividing by zero.
    double along = std::clamp(double(x - track.x - 4) / std::max(track.width - 8, 1), 0.0, 1.0);
    long long value =
        held_->minimum() + std::llround(along * ((long long)held_->maximum() - held_->minimum()));
    if (value != held_->intValue())
        driver_.act(*this, "set " + nameOf(*held_) + " " + std::to_string(value));
}

void WindowDriver::PanelWindow::key(int code)
{
    if (takesKeys())
        driver_.act(*this, "key " + keyWord(code));
    else if (code == HOST_KEY_ESCAPE)
        driver_.act(*this, "cancel");
}

void WindowDriver::PanelWindow::popup(Control &control, const std::string &name)
{
    std::vector<ControlItem> items = control.items();
    if (items.empty())
        return;
    // Menu items hold bare pointers to their text, so the labels are all built before the first
    // c_str() is taken and live until the menu has closed.
    std::vector<std::string> labels;
    for (const ControlItem &item : items)
        labels.push_back(menuLabel(item.text));
    // The extra item stays zeroed: FLTK finds the end of a menu by an item without text.
    std::vector<Fl_Menu_Item> menu(items.size() + 1, Fl_Menu_Item{});
    for (size_t i = 0; i < items.size(); ++i) {
        menu[i].text = labels[i].c_str();
        menu[i].labelsize_ = 11;
    }
    // An item list holds the id of its item rather than an index, so the index is searched for; -1
    // means that no item is marked.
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
    if (!picked)
        return;
    // The menu returns a pointer into the array, so the difference is the item's index. Picking
    // the marked item again writes no line.
    int index = int(picked - menu.data());
    if (index == current)
        return;
    driver_.act(*this, "set " + name + " " + itemWord(control, index));
}

void WindowDriver::PanelWindow::startEdit(Control &control, int field, const Rect &area)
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
    // Kept so that commitEdit() can tell an untouched field from a changed one.
    editOriginal_ = text;
    editor_->resize(area.x, area.y + 1, area.width, area.height - 2);
    editor_->value(text.c_str());
    editor_->show();
    editor_->take_focus();
    // The cursor goes to the end and the mark to the start, which selects the whole text, so that
    // typing replaces it.
    editor_->position(int(text.size()), 0);
    redraw();
}

void WindowDriver::PanelWindow::cancelEdit()
{
    if (!editing_)
        return;
    // With editing_ null, a Commit or CancelEdit event still in the queue does nothing.
    editing_ = nullptr;
    editor_->hide();
    view_->take_focus();
    redraw();
}

void WindowDriver::PanelWindow::commitEdit()
{
    if (!editing_)
        return;
    // The control and the text are fetched first, because cancelEdit() clears editing_. The editor
    // is closed before act() runs, so callbacks never meet it open.
    Control &control = *editing_;
    std::string typed(trimBlanks(editor_->value() ? editor_->value() : ""));
    cancelEdit();
    // The control may have been hidden or ghosted since the editor opened; the typed text is then
    // dropped without a line.
    if (typed == editOriginal_ || !panel_.shows(control) || control.ghosted)
        return;
    std::string line = "set " + nameOf(control);
    if (control.kind() == ControlKind::FVec) {
        for (size_t i = 0; i < 3; ++i)
            line += " " + (int(i) == editField_ ? scriptWord(typed)
                                                : exactNumber(control.float3Value()[i]));
    } else if (control.kind() == ControlKind::Rgb) {
        // The action takes all three numbers, so the two not edited come from the control as it
        // stands now: 10 20 30 with 99 typed in field 1 gives "10 99 30".
        for (size_t i = 0; i < 3; ++i)
            line += " " + (int(i) == editField_ ? scriptWord(typed)
                                                : std::to_string(control.int3Value()[i]));
    } else {
        line += " " + scriptWord(typed);
    }
    driver_.act(*this, line);
}

} // namespace kempt::host
