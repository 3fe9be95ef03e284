/*
 * Builds a throwaway panel with one information control per line of text, runs it until it closes
 * and destroys it before returning, so the caller has nothing to release.
 */
#include "pluginkit/about_panel.h"

namespace kempt::pluginkit {

void openTextPanel(HostPanelServices &services, const char *title, const char *const *lines,
                   int lineCount, int width)
{
    HostPanelID panel = services.create(title, &services);
    if (panel == nullptr)
        return;
    for (int i = 0; i < lineCount; ++i) {
        HostControlDesc desc{};
        desc.u.text.width = width;
        HostControl *info = services.addControl(panel, HOST_CONTROL_INFO, &desc, "");
        // A line whose control cannot be made is skipped; the others still appear.
        if (info == nullptr)
            continue;
        HostPanelValue value{};
        value.type = HOST_VALUE_TEXT;
        value.v.text.buffer = const_cast<char *>(lines[i]);
        value.v.text.length = 0;
        services.controlSet(info, HOST_CONTROL_VALUE, &value);
    }
    services.open(panel, HOST_PANEL_BLOCKING);
    services.destroy(panel);
}

} // namespace kempt::pluginkit
