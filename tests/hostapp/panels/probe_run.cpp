/*
 * Runs the probe plug-in inside a host session and turns its messages into lines that tests can
 * search. The constructor serves the panels and a small scene, then loads the plug-in. A run sets
 * the script, activates the probe and copies its messages into the log, which the search functions
 * read, so they describe the latest run.
 */
#include "tests/hostapp/panels/probe_run.h"

#include <cstdlib>
#include <sstream>

namespace kempt::host::testing {

namespace {

// The tests need no display: OpenGL controls draw through OSMesa.
const bool displayUnset = [] {
    // Runs during static initialisation, before any test can open a display.
    unsetenv("DISPLAY");
    return true;
}();

const char *objectNames[] = {"Cube", "Sphere"};

// An item's handle is the address of its slot in the name array, which is why itemName can read
// the name straight through it.
HostItemID objectAt(int index)
{
    return reinterpret_cast<HostItemID>(&objectNames[index]);
}

HostItemID firstItem(int type, HostItemID)
{
    return type == HOST_ITEM_OBJECT ? objectAt(0) : nullptr;
}

// After the second object comes null, which ends the caller's walk.
HostItemID nextItem(HostItemID item)
{
    return item == objectAt(0) ? objectAt(1) : nullptr;
}

const char *itemName(HostItemID item)
{
    return *reinterpret_cast<const char *const *>(item);
}

HostItemInfo itemInfo = {firstItem, nextItem, itemName, nullptr, nullptr, nullptr};

} // namespace

ProbeRun::ProbeRun()
{
    (void)displayUnset;
    servePanels(session, panels);
    session.globals().serve(HOST_ITEM_INFO_NAME, &itemInfo);
    // Before the probe, so that its GL calls reach the panels' contexts.
    EXPECT_TRUE(loadOpenGl());
    session.plugins().load(PANEL_PROBE_PATH);
}

int ProbeRun::run(std::string_view script)
{
    return run(PanelScript::parse(script));
}

int ProbeRun::run(PanelScript script)
{
    panels.setScript(std::move(script));
    // Emptied before the activation so that the log holds this run's messages alone.
    session.messages().clear();
    int status = session.activate(HOST_CLASS_MESH_DATA_EDIT, PROBE_SERVER_NAME, nullptr);
    log_.clear();
    for (const MessageLog::Message &message : session.messages().messages())
        log_.push_back(message.line1);
    return status;
}

std::vector<std::string> ProbeRun::linesStartingWith(std::string_view prefix) const
{
    std::vector<std::string> lines;
    for (const std::string &line : log_)
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    return lines;
}

std::string ProbeRun::first(std::string_view prefix) const
{
    std::vector<std::string> lines = linesStartingWith(prefix);
    return lines.empty() ? "(missing)" : lines.front();
}

std::string ProbeRun::finalValue(std::string_view name) const
{
    std::string prefix = "final " + std::string(name) + " ";
    std::string line = first(prefix);
    return line == "(missing)" ? line : line.substr(prefix.size());
}

std::vector<int> ProbeRun::hotRect(std::string_view name) const
{
    // Skips the name and the 5 characters of " hot ": for "view" that is 9, leaving the four
    // numbers.
    std::istringstream words(first(std::string(name) + " hot ").substr(name.size() + 5));
    std::vector<int> rect(4, 0);
    for (int &value : rect)
        words >> value;
    return rect;
}

} // namespace kempt::host::testing
