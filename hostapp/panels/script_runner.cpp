/*
 * Carries out parsed script actions on an open panel. runScriptAction() finds the control with
 * findScriptControl(), checks it, and passes it to the function for its verb, which changes the
 * value and then calls service.userChanged() so that the control's event runs. The acting
 * functions return an empty string for success and a message otherwise. Events may close the panel
 * or move its controls, so isOpen is looked at again between steps. scriptName() goes the other
 * way and finds the name by which a recorded line can reach a control.
 */
#include "hostapp/panels/script_runner.h"

#include "host/panels.h"
#include "hostapp/panels/control.h"
#include "hostapp/panels/panel.h"
#include "hostapp/panels/panel_service.h"
#include "hostapp/services/nearest_name.h"
#include "hostapp/services/output_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace kempt::host {

namespace {

using Verb = ScriptAction::Verb;

// Adds the marks without escaping what is inside, which suits messages; words for a script line go
// through scriptWord().
std::string quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// KIND#N: the N-th control of its kind in creation order.
std::string numberedName(const Control &control)
{
    // The control itself is counted before the loop stops, so numbers start at 1: among a Bool, a
    // Num and a Bool, the last is number 2 of its kind.
    int n = 0;
    for (const auto &other : control.panel().controls()) {
        if (other->kind() == control.kind())
            ++n;
        if (other.get() == &control)
            break;
    }
    return std::string(controlKindName(control.kind())) + "#" + std::to_string(n);
}

// How a control is named in messages: its label, or KIND#N.
std::string nameOf(const Control &control)
{
    if (!control.trimmedLabel().empty())
        return quoted(control.trimmedLabel());
    return numberedName(control);
}

// The whole word has to be a number that fits an int, so "", "12a" and overflowing digits fail.
// Look at value only after a true result: "12a" fails but has already stored 12.
bool parseInt(std::string_view word, int &value)
{
    const char *first = word.data();
    const char *last = word.data() + word.size();
    // std::from_chars takes a minus sign but no plus sign, so a plus is stepped over here.
    if (first != last && *first == '+')
        ++first;
    auto [end, error] = std::from_chars(first, last, value);
    return first != last && error == std::errc() && end == last;
}

bool parseDouble(const std::string &word, double &value)
{
    if (word.empty())
        return false;
    char *end = nullptr;
    // strtod() needs a text that ends in a zero, hence the std::string parameter. Words such as
    // "1e999", "inf" and "nan" are read to their end but refused, as the result is not finite.
    value = std::strtod(word.c_str(), &end);
    return end == word.c_str() + word.size() && std::isfinite(value);
}

std::string lowered(std::string_view word)
{
    std::string result(word);
    // std::tolower() is undefined for negative values, which a plain char may hold beyond ASCII,
    // so each goes through unsigned char.
    for (char &c : result)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool parseBool(const std::string &word, int &value)
{
    std::string w = lowered(word);
    if (w == "on" || w == "true" || w == "yes") {
        value = 1;
        return true;
    }
    if (w == "off" || w == "false" || w == "no") {
        value = 0;
        return true;
    }
    // A whole number other than 0 counts as on, so "2" gives 1.
    if (parseInt(w, value)) {
        value = value != 0;
        return true;
    }
    return false;
}

// Gives each item with its index, as in: 0 "Red", 1 "Blue". Either part of an entry can be used in
// a script.
std::string itemList(const std::vector<ControlItem> &items)
{
    std::string list;
    for (size_t i = 0; i < items.size(); ++i)
        list += (i ? ", " : "") + std::to_string(i) + " " + quoted(items[i].text);
    return list.empty() ? "none" : list;
}

// An item chosen by its text (blanks around it ignored) or, failing that, by its index.
bool chooseItem(const Control &control, const std::string &word, int &index, std::string &problem)
{
    std::vector<ControlItem> items = control.items();
    std::string_view wanted = trimBlanks(word);
    // Text goes before index: if the items are "4", "2" and "1", the word "2" picks index 1 and
    // not the third item. Of several items with the same text the first is taken.
    for (size_t i = 0; i < items.size(); ++i)
        if (trimBlanks(items[i].text) == wanted) {
            index = int(i);
            return true;
        }
    // A failed parse may still have written index, so callers use it only after a true result.
    if (parseInt(wanted, index) && index >= 0 && size_t(index) < items.size())
        return true;
    std::vector<std::string> texts;
    for (const ControlItem &item : items)
        texts.push_back(std::string(trimBlanks(item.text)));
    const std::string hint = didYouMean(wanted, texts);
    // A near match is offered alone; without one the message lists all the items.
    problem = nameOf(control) + " has no item " + quoted(word) +
              (hint.empty() ? " (items: " + itemList(items) + ")" : "; " + hint);
    return false;
}

bool visible(const Panel &panel, const Control &control)
{
    return panel.shows(control);
}

// Switches the tab row to a tab as the user does: its value changes and its event runs.
std::string switchTab(PanelService &service, Panel &panel, const std::string &tab)
{
    Control *row = panel.tabRow();
    if (!row)
        return "the panel has no tab row (a ChoiceControl without a label)";
    if (row->ghosted)
        return "the tab row is ghosted";
    int index = 0;
    std::string problem;
    if (!chooseItem(*row, tab, index, problem))
        return "no tab " + quoted(tab) + " (tabs: " + itemList(row->items()) + ")";
    // The event runs even if this tab was already chosen. It may move controls or close the panel,
    // so a caller that goes on has to look at both again.
    row->setInt(index);
    service.userChanged(*row);
    return {};
}

// There are two ways out for a changed control. Kinds that break share the userChanged() call at
// the end; whole numbers and Float call it themselves, because they compare the value afterwards,
// and return directly so that the event does not run twice.
std::string setValue(PanelService &service, Control &control,
                     const std::vector<ScriptToken> &values)
{
    // Gives an empty string when the count fits, otherwise the message that ends setValue() before
    // the control is touched.
    auto expect = [&](size_t count, const char *what) -> std::string {
        if (values.size() == count)
            return {};
        return nameOf(control) + " (" + controlKindName(control.kind()) + ") takes " + what;
    };
    std::string problem;
    switch (control.kind()) {
    case ControlKind::Area:
    case ControlKind::Canvas:
    case ControlKind::OpenGL:
        return nameOf(control) + " is a " + controlKindName(control.kind()) +
               ", which holds no value; use click or drag";
    case ControlKind::Button:
        return nameOf(control) + " is a button; use press";
    case ControlKind::Info:
        return nameOf(control) + " is an InfoControl, which the user cannot change";
    case ControlKind::Bool:
    case ControlKind::BoolButton: {
        if (!(problem = expect(1, "one value: on or off")).empty())
            return problem;
        int value = 0;
        if (!parseBool(values[0].text, value))
            return quoted(values[0].text) + " is not on, off, 1 or 0";
        control.setInt(value);
        break;
    }
    case ControlKind::MiniSlider:
    case ControlKind::Slider:
    case ControlKind::Num:
    case ControlKind::DragButton: {
        if (!(problem = expect(1, "one whole number")).empty())
            return problem;
        int value = 0;
        if (!parseInt(values[0].text, value))
            return quoted(values[0].text) + " is not a whole number";
        control.setInt(value);
        service.userChanged(control);
        // A value the slider keeps within its range, or that the event handler changed, is
        // not what the user asked for: say so.
        if (control.intValue() != value && control.kind() != ControlKind::DragButton) {
            const bool slider =
                control.kind() == ControlKind::Slider || control.kind() == ControlKind::MiniSlider;
            service.scriptNotice(nameOf(control) + " holds " + std::to_string(control.intValue()) +
                                 ", not " + values[0].text +
                                 (slider && (value < control.minimum() || value > control.maximum())
                                      ? " (its slider runs " + std::to_string(control.minimum()) +
                                            ".." + std::to_string(control.maximum()) + ")"
                                      : " (the tool changed it)"));
        }
        return {};
    }
    case ControlKind::Float: {
        if (!(problem = expect(1, "one number")).empty())
            return problem;
        double value = 0;
        if (!parseDouble(values[0].text, value))
            return quoted(values[0].text) + " is not a number";
        control.setFloat(value);
        service.userChanged(control);
        // An exact comparison is meant: the notice is due as soon as the control no longer holds
        // the very number that was asked for.
        if (control.floatValue() != value) {
            char shown[32];
            std::snprintf(shown, sizeof shown, "%g", control.floatValue());
            service.scriptNotice(nameOf(control) + " holds " + shown + ", not " + values[0].text +
                                 " (the tool changed it)");
        }
        return {};
    }
    case ControlKind::Edit:
        if (!(problem = expect(1, "one text (quote it when it has blanks)")).empty())
            return problem;
        control.setText(values[0].text);
        break;
    case ControlKind::FileButton:
        if (!(problem = expect(1, "one path (quote it when it has blanks)")).empty())
            return problem;
        // One less than HOST_PATH_SIZE leaves room for the zero that ends the path.
        if (values[0].text.size() > size_t(HOST_PATH_SIZE - 1))
            return "the path is longer than " + std::to_string(HOST_PATH_SIZE - 1) + " characters";
        control.setText(values[0].text);
        break;
    case ControlKind::FVec: {
        if (!(problem = expect(3, "three numbers")).empty())
            return problem;
        // All three words are parsed before the control is set, so a bad third number leaves the
        // first two without effect.
        std::array<double, 3> vector{};
        for (size_t i = 0; i < 3; ++i)
            if (!parseDouble(values[i].text, vector[i]))
                return quoted(values[i].text) + " is not a number";
        control.setFloat3(vector);
        break;
    }
    case ControlKind::Rgb: {
        if (!(problem = expect(3, "three whole numbers 0..255")).empty())
            return problem;
        std::array<int, 3> rgb{};
        for (size_t i = 0; i < 3; ++i) {
            if (!parseInt(values[i].text, rgb[i]))
                return quoted(values[i].text) + " is not a whole number";
            // Numbers out of range are drawn in and not refused: 300 becomes 255 and -5 becomes 0.
            rgb[i] = std::clamp(rgb[i], 0, 255);
        }
        control.setInt3(rgb);
        break;
    }
    case ControlKind::Choice:
    case ControlKind::Popup:
    case ControlKind::PopDown: {
        if (!(problem = expect(1, "one item: its text or its index")).empty())
            return problem;
        int index = 0;
        if (!chooseItem(control, values[0].text, index, problem))
            return problem;
        control.setInt(index);
        break;
    }
    case ControlKind::ItemList: {
        if (!(problem = expect(1, "one item: its name, \"(none)\" or its index")).empty())
            return problem;
        int index = 0;
        if (!chooseItem(control, values[0].text, index, problem))
            return problem;
        // An item list stores the id of the item, so the chosen index is turned into one.
        control.setItem(control.items()[size_t(index)].id);
        break;
    }
    }
    // Reached by the kinds that ended in break above, after their value has been stored, so the
    // event handler reads the new one.
    service.userChanged(control);
    return {};
}

std::string press(PanelService &service, Control &control, const std::vector<ScriptToken> &values)
{
    switch (control.kind()) {
    case ControlKind::Button:
        if (!values.empty())
            return nameOf(control) + " is a button and takes no value";
        service.userChanged(control);
        return {};
    case ControlKind::Bool:
    case ControlKind::BoolButton:
        // Without a value a check box flips, as under the user's click; with one, press does the
        // same as set.
        if (values.empty()) {
            control.setInt(!control.intValue());
            service.userChanged(control);
            return {};
        }
        return setValue(service, control, values);
    case ControlKind::FileButton: {
        if (!values.empty())
            return setValue(service, control, values);
        // The requester is offered the present path. If it gives no answer, the control keeps its
        // text and no event runs.
        std::string path = control.textValue();
        if (service.requestFile(std::string(control.trimmedLabel()), path)) {
            control.setText(path);
            service.userChanged(control);
        }
        return {};
    }
    default:
        return nameOf(control) + " is a " + controlKindName(control.kind()) +
               "; press takes buttons, check boxes and file buttons (use set)";
    }
}

bool takesMouse(ControlKind kind)
{
    return kind == ControlKind::Area || kind == ControlKind::Canvas || kind == ControlKind::OpenGL;
}

bool pressable(ControlKind kind)
{
    return kind == ControlKind::Button || kind == ControlKind::BoolButton ||
           kind == ControlKind::Bool || kind == ControlKind::FileButton;
}

// The test for actions with a pointer. Set and press look only at ghosted in runScriptAction(), so
// they can reach a control that is off the panel, while click and drag cannot.
std::string checkPointable(const Panel &panel, const Control &control)
{
    if (control.ghosted)
        return nameOf(control) + " is ghosted";
    if (!visible(panel, control))
        return nameOf(control) + " is not on the panel (x " + std::to_string(control.x()) + ", y " +
               std::to_string(control.y()) + "); show its tab first";
    return {};
}

std::string click(PanelService &service, Panel &panel, Control &control, const ScriptAction &action)
{
    if (std::string problem = checkPointable(panel, control); !problem.empty())
        return problem;
    // The point counts from the control's own corner. The action must bring at least two numbers,
    // as they are read without a check.
    int x = action.numbers[0], y = action.numbers[1];
    if (pressable(control.kind())) {
        // The position is stored before the press, so that the event handler can already read it.
        control.mouseX = x;
        control.mouseY = y;
        return press(service, control, {});
    }
    if (!takesMouse(control.kind()))
        return nameOf(control) + " is a " + controlKindName(control.kind()) +
               "; click takes buttons, check boxes, areas, canvases and OpenGL controls (use set)";
    // Making the gesture is the press; with no move in between, release() completes the click.
    MouseGesture gesture(service, panel, control, action.button, action.modifiers, x, y);
    gesture.release();
    return {};
}

// The points a drag passes: from each point of the path to the next in `steps` equal steps.
template <typename Visit> void walkPath(const std::vector<int> &numbers, Visit visit)
{
    // The list holds x and y pairs followed by the number of steps. 0 0 10 4 2 has five numbers,
    // so two points and two steps, and visits (5, 2) and then (10, 4). The starting point is not
    // visited, since the caller has begun there.
    size_t points = (numbers.size() - 1) / 2;
    int steps = numbers.back();
    for (size_t p = 0; p + 1 < points; ++p) {
        int x0 = numbers[2 * p], y0 = numbers[2 * p + 1];
        int x1 = numbers[2 * p + 2], y1 = numbers[2 * p + 3];
        // Each step is worked out from the start of its segment, so rounding does not add up and
        // the last step lands exactly on the next point. When visit returns false the whole path
        // ends, not just this segment.
        for (int step = 1; step <= steps; ++step)
            if (!visit(x0 + int(std::lround(double(x1 - x0) * step / steps)),
                       y0 + int(std::lround(double(y1 - y0) * step / steps))))
                return;
    }
}

std::string drag(PanelService &service, Panel &panel, Control &control, const ScriptAction &action)
{
    if (std::string problem = checkPointable(panel, control); !problem.empty())
        return problem;
    const std::vector<int> &numbers = action.numbers;
    int x0 = numbers[0], y0 = numbers[1];
    if (control.kind() == ControlKind::DragButton) {
        // A drag button reports how far it was dragged since its last event, left negative.
        int lastX = x0;
        // Dragging from 0 to 30 in three steps runs three events of 10 each. A step that only
        // moves up or down updates mouseY but runs no event.
        walkPath(numbers, [&](int x, int y) {
            if (!panel.isOpen)
                return false;
            control.mouseX = x;
            control.mouseY = y;
            if (x != lastX) {
                control.setInt(x - lastX);
                lastX = x;
                service.userChanged(control);
            }
            return true;
        });
        return {};
    }
    if (!takesMouse(control.kind()))
        return nameOf(control) + " is a " + controlKindName(control.kind()) +
               "; drag takes drag buttons, areas, canvases and OpenGL controls";
    MouseGesture gesture(service, panel, control, action.button, action.modifiers, x0, y0);
    walkPath(numbers, [&](int x, int y) {
        // A move's callback may close the panel, and the points after that are then skipped.
        if (!panel.isOpen)
            return false;
        gesture.moveTo(x, y);
        return true;
    });
    // The release comes even if the panel closed on the way, so that a gesture once begun is also
    // ended.
    gesture.release();
    return {};
}

// KIND#N, or nothing when the name is not of that form.
std::optional<std::pair<ControlKind, int>> kindAndNumber(std::string_view name)
{
    // The last '#' divides the name, so earlier ones belong to the kind. An unknown kind or a tail
    // that is no whole number gives nothing, and the caller goes on to treat the name as a label.
    // The number may be zero or negative here; the caller refuses those.
    size_t hash = name.rfind('#');
    if (hash == std::string_view::npos)
        return std::nullopt;
    std::optional<ControlKind> kind = controlKindNamed(name.substr(0, hash));
    int n = 0;
    if (!kind || !parseInt(name.substr(hash + 1), n))
        return std::nullopt;
    return std::make_pair(*kind, n);
}

// Labels must match exactly, capitals included. Controls without a label are passed over, so an
// empty name finds none of them.
std::vector<Control *> labelled(const Panel &panel, std::string_view label)
{
    std::vector<Control *> found;
    for (const auto &control : panel.controls())
        if (!control->trimmedLabel().empty() && control->trimmedLabel() == label)
            found.push_back(control.get());
    return found;
}

std::vector<Control *> shownOnly(const Panel &panel, const std::vector<Control *> &controls)
{
    std::vector<Control *> shown;
    for (Control *control : controls)
        if (visible(panel, *control))
            shown.push_back(control);
    return shown;
}

// The names that reach the panel's labelled controls, in creation order, quoted and joined: the
// label, or TAB/LABEL for a label that several controls share, each on its own tab. To learn
// which tab shows which control the tab row is switched through every tab, as the user would,
// and back; this runs only when a script has already failed.
std::vector<std::string> reachableNames(PanelService &service, Panel &panel)
{
    std::vector<std::string> labels;
    std::map<std::string, int> uses;
    for (const auto &control : panel.controls())
        if (!control->trimmedLabel().empty())
            ++uses[std::string(control->trimmedLabel())];
    std::map<const Control *, std::string> tabOf;
    Control *row = panel.tabRow();
    if (row && !row->ghosted) {
        const int shown = row->intValue();
        const std::vector<ControlItem> tabs = row->items();
        // Each switch runs the tab row's event, which may close the panel; the loop then stops,
        // and the tab is not switched back.
        for (size_t i = 0; i < tabs.size() && panel.isOpen; ++i) {
            row->setInt(int(i));
            service.userChanged(*row);
            // Only shared labels need a tab. A control that has at some time been off the panel
            // belongs to a tab, while one that never was shows on all of them and keeps its bare
            // label. The first tab that shows a control is the one named.
            for (const auto &control : panel.controls())
                if (uses[std::string(control->trimmedLabel())] > 1 && control->everOffPanel() &&
                    visible(panel, *control) && !tabOf.count(control.get()))
                    tabOf[control.get()] = std::string(trimBlanks(tabs[i].text));
        }
        if (panel.isOpen) {
            row->setInt(shown);
            service.userChanged(*row);
        }
    }
    std::vector<std::string> names;
    std::set<std::string> listed;
    for (const auto &control : panel.controls()) {
        const std::string label(control->trimmedLabel());
        if (label.empty())
            continue;
        const auto tab = tabOf.find(control.get());
        const std::string name =
            uses[label] > 1 && tab != tabOf.end() ? tab->second + "/" + label : label;
        // insert() reports whether the name is new, so repeats are left out while the vector keeps
        // creation order. Two controls "Size" on the tabs "Basic" and "Edges" give "Basic/Size"
        // and "Edges/Size".
        if (listed.insert(name).second)
            names.push_back(name);
    }
    return names;
}

std::string quotedList(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : ", ") + quoted(name);
    return text;
}

} // namespace

// Tries KIND#N first, then the whole name as a label, then TAB/LABEL. The last may switch the
// panel to that tab and leave it there, running the tab row's event on the way. A null result
// comes with a message in problem.
Control *findScriptControl(PanelService &service, Panel &panel, const std::string &name,
                           std::string &problem)
{
    std::string_view wanted = trimBlanks(name);
    if (auto numbered = kindAndNumber(wanted)) {
        auto [kind, n] = *numbered;
        if (Control *control = n >= 1 ? panel.nthOfKind(kind, n) : nullptr)
            return control;
        // Only for the message: numbers are tried from 1 upward until one finds no control.
        int count = 0;
        while (panel.nthOfKind(kind, count + 1))
            ++count;
        problem = "no control " + std::string(wanted) + " (the panel has " + std::to_string(count) +
                  " " + controlKindName(kind) + (count == 1 ? "" : "s") + ")";
        return nullptr;
    }

    // The whole name is tried as a label before it is split, so a control labelled "X/Y" can be
    // reached as it stands. Otherwise the first slash divides: "A/B/C" means label "B/C" on tab
    // "A".
    std::vector<Control *> candidates = labelled(panel, wanted);
    std::string tab;
    std::string_view label = wanted;
    size_t slash = wanted.find('/');
    if (candidates.empty() && slash != std::string_view::npos) {
        tab = std::string(trimBlanks(wanted.substr(0, slash)));
        label = trimBlanks(wanted.substr(slash + 1));
        candidates = labelled(panel, label);
    }
    if (candidates.empty()) {
        // The label meant, when one is near what was typed; otherwise all of them.
        const std::vector<std::string> names = reachableNames(service, panel);
        const std::string hint = didYouMean(wanted, names);
        problem = "no control labelled " + quoted(label) +
                  (hint.empty() ? " (labels: " + quotedList(names) + ")" : "; " + hint);
        return nullptr;
    }

    if (!tab.empty()) {
        Control *row = panel.tabRow();
        // A tab already shown is not switched to again, so its event does not run; scriptName()
        // relies on this to look up names without changing the panel.
        if (!row || trimBlanks(row->displayText()) != trimBlanks(tab)) {
            problem = switchTab(service, panel, tab);
            if (!problem.empty())
                return nullptr;
            // There is no use in returning a control of a panel that its own event has just
            // closed.
            if (!panel.isOpen) {
                problem = "the panel closed when its tab changed";
                return nullptr;
            }
        }
        // Shown now, and one that a tab hides (it has been moved off the panel) rather than
        // one shown on every tab.
        std::vector<Control *> shown = shownOnly(panel, candidates);
        std::vector<Control *> tabbed;
        for (Control *control : shown)
            if (control->everOffPanel())
                tabbed.push_back(control);
        // If one "Size" shows on every tab and another only on this one, the second is meant.
        // Failing a single such control, the label still works when just one control with it is
        // shown.
        if (tabbed.size() == 1)
            return tabbed.front();
        if (shown.size() == 1)
            return shown.front();
        problem = std::to_string(shown.size()) + " controls labelled " + quoted(label) +
                  " show on tab " + quoted(tab);
        return nullptr;
    }

    // A label that occurs once is enough even when its control is hidden; click() and drag()
    // refuse such a control later, while set can change it.
    if (candidates.size() == 1)
        return candidates.front();
    std::vector<Control *> shown = shownOnly(panel, candidates);
    if (shown.size() == 1)
        return shown.front();
    problem = std::to_string(candidates.size()) + " controls are labelled " + quoted(label) +
              (shown.empty() ? ", none of them shown" : "") + "; name one as TAB/" +
              std::string(label);
    return nullptr;
}

// The words and numbers an action's verb needs must be there already: words[0] and the like are
// read without looking at the count. Only the values for set, press and surface are counted, in
// setValue() and press().
std::string runScriptAction(PanelService &service, Panel &panel, const ScriptAction &action)
{
    const std::vector<ScriptToken> &words = action.arguments;
    std::string problem;
    auto control = [&](const std::string &name) {
        return findScriptControl(service, panel, name, problem);
    };
    auto values = [&](size_t first) {
        // The bound keeps the start within the list. For "press NAME" values(1) is empty, which
        // press() takes as a plain press.
        return std::vector<ScriptToken>(words.begin() + long(std::min(first, words.size())),
                                        words.end());
    };

    switch (action.verb) {
    case Verb::Surface: {
        // This verb has no name among its words: the control is found by a fixed label, and all
        // the words are its value.
        Control *popup = control("current surface");
        if (!popup)
            return problem;
        if (popup->ghosted)
            return nameOf(*popup) + " is ghosted";
        return setValue(service, *popup, words);
    }
    case Verb::Set: {
        Control *target = control(words[0].text);
        if (!target)
            return problem;
        if (target->ghosted)
            return nameOf(*target) + " is ghosted";
        return setValue(service, *target, values(1));
    }
    case Verb::Press: {
        Control *target = control(words[0].text);
        if (!target)
            return problem;
        if (target->ghosted)
            return nameOf(*target) + " is ghosted";
        return press(service, *target, values(1));
    }
    case Verb::Tab:
        return switchTab(service, panel, words[0].text);
    case Verb::Click: {
        Control *target = control(words[0].text);
        // No test for ghosted is needed here, as click() makes it through checkPointable(); drag()
        // does the same.
        return target ? click(service, panel, *target, action) : problem;
    }
    case Verb::Drag: {
        Control *target = control(words[0].text);
        return target ? drag(service, panel, *target, action) : problem;
    }
    case Verb::Key:
        if (!service.key(panel, action.keyCode))
            return "the panel takes no keys (it has no key callback, or was opened without input)";
        return {};
    case Verb::File:
        // The answer is only queued here, for a file request that a later action brings about, so
        // its line has to come before that action.
        if (!service.queueFileAnswer(words[0].text))
            return "the host has no file requester to answer";
        return {};
    case Verb::Snapshot: {
        const std::string &path = words[1].text;
        try {
            // The bare word means the whole panel; in quotes it names a control labelled "panel".
            if (words[0].text == "panel" && !words[0].quoted) {
                service.savePanelImage(panel, path);
            } else {
                Control *target = control(words[0].text);
                if (!target)
                    return problem;
                service.saveControlImage(*target, path);
            }
        } catch (const OutputError &e) {
            return e.what();
        }
        return {};
    }
    case Verb::Ok:
        service.closePanel(panel, 1);
        return {};
    case Verb::Cancel:
        service.closePanel(panel, 0);
        return {};
    }
    return {};
}

// The panel window asks this before it starts a gesture. Drag buttons are refused as well, since
// they take no MouseGesture and are followed in other ways.
std::string pointerProblem(const Panel &panel, const Control &control)
{
    if (std::string problem = checkPointable(panel, control); !problem.empty())
        return problem;
    if (!takesMouse(control.kind()))
        return nameOf(control) + " is a " + controlKindName(control.kind()) +
               ", which takes no mouse drags";
    return {};
}

std::string scriptName(PanelService &service, Panel &panel, const Control &control)
{
    // The label when it finds this control, then TAB/LABEL on the tab shown, then KIND#N; none
    // of these switches the tab, as the tab named is the one shown.
    std::string problem;
    std::string_view label = control.trimmedLabel();
    if (!label.empty() && label.find('/') == std::string_view::npos) {
        // The name is looked up and the result compared with this control, so a label that would
        // lead to another one is passed over. What a failed lookup leaves in problem is not used.
        if (findScriptControl(service, panel, std::string(label), problem) == &control)
            return scriptWord(label);
        Control *row = panel.tabRow();
        // The tab row cannot be named by one of its own tabs, and without a chosen tab there is no
        // name to put before the slash. A tab whose text has a slash is left out too, as the name
        // would be divided at the wrong place.
        if (row && row != &control && row->itemIndex() >= 0) {
            std::string tab(trimBlanks(row->displayText()));
            std::string name = tab + "/" + std::string(label);
            if (tab.find('/') == std::string::npos &&
                findScriptControl(service, panel, name, problem) == &control)
                return scriptWord(name);
        }
    }
    // The last resort needs no label: it goes by creation order, so it holds as long as the panel
    // creates its controls of this kind in the same order.
    return numberedName(control);
}

} // namespace kempt::host
