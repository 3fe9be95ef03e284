#pragma once

#include "host/module.h"

namespace kempt::anchor {

/// The server table of anchor.p, ended by a null class.
const HostServerRecord *servers();

} // namespace kempt::anchor
