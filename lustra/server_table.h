#pragma once

#include "host/module.h"

namespace kempt::lustra {

/// The server table of lustra.p, ended by a null class.
const HostServerRecord *servers();

} // namespace kempt::lustra
