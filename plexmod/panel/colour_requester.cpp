/*
 * Lets the user edit a colour in a temporary blocking panel, converting float channels to integer
 * levels before it opens and back after it closes.
 */
#include "plexmod/panel/colour_requester.h"

#include "plexmod/util/numeric.h"

namespace kempt::plexmod {

void requestColour(HostPanelServices &panels, const char *title, float rgb[3])
{
    HostPanelID panel = panels.create(title, &panels);
    if (!panel)
        return;
    HostControl *control = panels.addControl(panel, HOST_CONTROL_RGB, nullptr, "");
    if (!control) {
        panels.destroy(panel);
        return;
    }
    HostPanelValue value{};
    value.type = HOST_VALUE_INT3;
    // Truncation makes the round trip lossy: 0.3 becomes 76 and returns as 0.296875, even if the
    // user changes nothing, while 0.5 returns exactly.
    for (int i = 0; i < 3; ++i)
        value.v.int3[i] = truncateToInt(256.0f * rgb[i]);
    panels.controlSet(control, HOST_CONTROL_VALUE, &value);
    panels.open(panel, HOST_PANEL_BLOCKING);
    value = HostPanelValue{};
    value.type = HOST_VALUE_INT3;
    panels.controlGet(control, HOST_CONTROL_VALUE, &value);
    // If the read leaves another type in the value, the caller's colour stays unchanged.
    if (value.type == HOST_VALUE_INT3)
        for (int i = 0; i < 3; ++i)
            rgb[i] = static_cast<float>(value.v.int3[i]) / 256.0f;
    panels.destroy(panel);
}

} // namespace kempt::plexmod
