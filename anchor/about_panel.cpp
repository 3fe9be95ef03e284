/*
 * Shows a modal panel with one text control per entry of a fixed line table, and destroys it once
 * the blocking open call returns.
 */
#include "anchor/about_panel.h"

namespace kempt::anchor {

namespace {

const char *const ABOUT_LINES[] = {
    "kempt Anchor",
    "fiber dynamics and fiber registry for Layout",
    "version 0.1",
    "written by the kempt developers",
    "questions and reports: the kempt issue tracker",
};

} // namespace

void openAboutPanel(HostPanelServices &services)
{
    HostPanelID panel = services.create("About Anchor", &services);
    if (panel == nullptr)
        return;
    for (const char *line : ABOUT_LINES) {
        HostControlDesc desc{};
        desc.u.text.width = 48;
        HostControl *info = services.addControl(panel, HOST_CONTROL_INFO, &desc, "");
        // A row that cannot be created is skipped, and the remaining lines are still added.
        if (info == nullptr)
            continue;
        HostPanelValue value{};
        value.type = HOST_VALUE_TEXT;
        // The value record takes a non-const pointer, but the table holds string literals, which
        // must not be written through it.
        value.v.text.buffer = const_cast<char *>(line);
        value.v.text.length = 0;
        services.controlSet(info, HOST_CONTROL_VALUE, &value);
    }
    services.open(panel, HOST_PANEL_BLOCKING);
    services.destroy(panel);
}

} // namespace kempt::anchor
