#pragma once

#include "host/module.h"

namespace kempt::plexmod {

/// The server table of plexmod.p, ended by a null class.
const HostServerRecord *servers();

} // namespace kempt::plexmod
