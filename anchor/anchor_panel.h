#pragma once

#include "host/module.h"

namespace kempt::anchor {

/// Activation of the DisplacementInterface ZANTO_Anchor: the modal anchor panel on the
/// AnchorInstance given as local data. However the panel closes, the shown values are stored
/// back into the instance. Returns 0 (also when the panel services are missing, which is
/// reported to the user), 3 without an instance.
int activateAnchorInterface(int version, HostGlobalFunc global, void *local, void *serverData);

} // namespace kempt::anchor
