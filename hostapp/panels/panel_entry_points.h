#pragma once

#include "host/panels.h"

namespace kempt::host {

/// Fills a service table and its drawing functions with the host's C entry points. Every entry
/// point finds its panel or control among the live ones, ignores (and notes) a handle that is
/// not alive, and lets no exception out to the plug-in.
void fillPanelEntryPoints(HostPanelServices &table, HostDrawFuncs &drawFuncs);

} // namespace kempt::host
