// The compositor's scene lines: one block per anchor instance, in registry order, headed
// "Version 1.0". Blocks are matched to instances by position; the file holds no object names.
#pragma once

#include "fiber/fiber_registry.h"
#include "host/layout.h"
#include "host/services.h"

namespace kempt::comptress {

/// Writes the block of every instance of the registry found through `global`.
void saveCompositorLines(HostGlobalFunc global, const HostSaveState &state);

/// Reads the blocks back into the instances, in order. Reading stops where the lines run out:
/// the instances not reached keep their settings, and a block cut short keeps what it read.
/// Image names are read up to the texture record's 259 characters, other lines up to 63.
/// `messages` reports an image that cannot be found or loaded.
void loadCompositorLines(HostGlobalFunc global, const HostMessageFuncs *messages,
                         const HostLoadState &state);

} // namespace kempt::comptress
