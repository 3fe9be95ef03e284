#pragma once

#include "host/module.h"

namespace kempt::anchor {

/// Activation of the DisplacementHandler ZANTO_Anchor: fills the host's callback table (the
/// description from version 2, used items and id changes from version 3), keeps the host
/// services in the registry and takes the frame duration from the scene.
/// Returns 1 below version 1, 2 when a required service is missing or the scene has no
/// positive frame rate, 3 without a table or module.
int activateDisplacementHandler(int version, HostGlobalFunc global, void *local, void *serverData);

} // namespace kempt::anchor
