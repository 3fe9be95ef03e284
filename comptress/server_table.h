#pragma once

#include "host/module.h"

namespace kempt::comptress {

/// The server table of comptress.p, ended by a null class.
const HostServerRecord *servers();

} // namespace kempt::comptress
