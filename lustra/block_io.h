// Byte transfers through the host's binary load and save states.
#pragma once

#include "host/layout.h"

namespace kempt::lustra {

/// Reads up to `count` bytes, calling the state's read until they are in or the block ends.
/// Returns the number of bytes read.
int readBlockBytes(const HostLoadState &state, char *buffer, int count);

void writeBlockBytes(const HostSaveState &state, const char *buffer, int count);

} // namespace kempt::lustra
