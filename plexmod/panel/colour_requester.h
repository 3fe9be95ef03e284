// The colour requester of the Modeler panel: a small panel with one RGB control.
#pragma once

#include "host/panels.h"

namespace kempt::plexmod {

/// Opens a panel titled `title` with one RGBControl set to trunc(256 x each channel), waits
/// until it closes and stores each channel read back divided by 256, whichever way the panel
/// was closed. Leaves `rgb` as it was when the panel cannot be created.
void requestColour(HostPanelServices &panels, const char *title, float rgb[3]);

} // namespace kempt::plexmod
