/*
 * Prints the labelled controls of a panel as tab-separated lines of tab, name, kind, range and
 * value. A request made through listControlsOfNextPanel sets a pointer, and attachControlLister
 * then installs that lister as the panel service's driver, so the request must come first. When
 * driven, the lister notes the controls as they stand, steps through the tabs to learn which tab
 * shows which control, goes back to the tab it found and prints.
 */
#include "tools/kempt/control_listing.h"

#include "hostapp/panels/control.h"
#include "hostapp/panels/panel.h"
#include "hostapp/panels/panel_script.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kempt::cli {

namespace {

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(' ');
    // A text of spaces alone gives an empty string; substr would throw on the position npos.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The values a control accepts, in words for a reader; kinds without a fixed set give an empty
// column.
std::string rangeOf(const host::Control &control)
{
    using Kind = host::ControlKind;
    switch (control.kind()) {
    case Kind::Slider:
    case Kind::MiniSlider:
        return std::to_string(control.minimum()) + ".." + std::to_string(control.maximum());
    case Kind::Bool:
    case Kind::BoolButton:
        return "off, on";
    case Kind::Rgb:
        return "0..255 each";
    case Kind::Choice:
    case Kind::Popup:
    case Kind::PopDown: {
        std::string items;
        for (const host::ControlItem &item : control.items())
            items += (items.empty() ? "" : ", ") + trimmed(item.text);
        return items;
    }
    default:
        return "";
    }
}

std::string valueOf(const host::Control &control)
{
    using Kind = host::ControlKind;
    switch (control.kind()) {
    case Kind::Bool:
    case Kind::BoolButton:
        return control.intValue() ? "on" : "off";
    case Kind::Button:
    case Kind::OpenGL:
    case Kind::Canvas:
    case Kind::Area:
    case Kind::DragButton:
        return "";
    default:
        return trimmed(control.displayText());
    }
}

} // namespace

void ControlLister::drive(host::PanelService &service, host::Panel &panel)
{
    // Only the first panel driven is listed; later calls return at once.
    if (listed_)
        return;
    listed_ = true;
    struct Entry {
        const host::Control *control;
        std::string label, kind, range, value;
    };
    // Ranges and values are taken before any tab is chosen, so switching tabs cannot alter what is
    // printed.
    std::vector<Entry> entries;
    std::map<std::string, int> uses;
    for (const auto &control : panel.controls()) {
        const std::string label(control->trimmedLabel());
        if (label.empty())
            continue;
        ++uses[label];
        entries.push_back({control.get(), label, host::controlKindName(control->kind()),
                           rangeOf(*control), valueOf(*control)});
    }
    // The tab of each control a tab hides: the first tab that shows it.
    std::map<const host::Control *, std::string> tabOf;
    if (const host::Control *row = panel.tabRow()) {
        const std::vector<host::ControlItem> tabs = row->items();
        // Remembered so that the tab found open can be chosen again at the end.
        const int shown = row->intValue();
        auto choose = [&](int index) {
            // Tabs are switched by a parsed script action, the same way a panel script does it.
            const host::PanelScript tab = host::PanelScript::parse("tab " + std::to_string(index));
            if (!tab.mainActions().empty())
                service.perform(panel, tab.mainActions().front());
        };
        // Twice through: a control of the tab shown first counts as a tab's once another tab
        // has hidden it.
        for (size_t step = 0; step < 2 * tabs.size() && panel.isOpen; ++step) {
            const size_t i = step % tabs.size();
            choose(int(i));
            for (const Entry &entry : entries)
                if (entry.control->everOffPanel() && panel.shows(*entry.control) &&
                    !tabOf.count(entry.control))
                    tabOf[entry.control] = trimmed(tabs[i].text);
        }
        if (panel.isOpen)
            choose(shown);
    }
    for (const Entry &entry : entries) {
        const auto tab = tabOf.find(entry.control);
        const std::string tabName = tab == tabOf.end() ? "-" : tab->second;
        // A label used more than once is told apart by its tab: two controls "Size" under Edge and
        // Fill become Edge/Size and Fill/Size. A repeated label outside the tabs stays as it is.
        const std::string name =
            uses[entry.label] > 1 && tab != tabOf.end() ? tabName + "/" + entry.label : entry.label;
        std::printf("%s\t%s\t%s\t%s\t%s\n", host::printableText(tabName).c_str(),
                    host::printableText(name).c_str(), entry.kind.c_str(),
                    host::printableText(entry.range).c_str(),
                    host::printableText(entry.value).c_str());
    }
    std::fflush(stdout);
}

namespace {
ControlLister *requestedLister = nullptr;
}

void listControlsOfNextPanel()
{
    // Static, so the pointer stays valid until the program ends.
    static ControlLister lister;
    requestedLister = &lister;
}

void attachControlLister(host::PanelService &panels)
{
    // Without a request the service keeps the driver it has.
    if (requestedLister)
        panels.setDriver(requestedLister);
}

bool listingControls()
{
    return requestedLister != nullptr;
}

} // namespace kempt::cli
