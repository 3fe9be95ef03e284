#pragma once

#include "host/panels.h"

namespace kempt::anchor {

/// The About panel: product, version and where to reach its makers. Returns when it closes.
void openAboutPanel(HostPanelServices &services);

} // namespace kempt::anchor
