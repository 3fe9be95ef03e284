#pragma once

#include "host/module.h"

namespace kempt::lustra {

/// Activation of the ShaderHandler ZANTO_Lustra: fills the callback table for the interface
/// version, looks the host services up and binds to KEMPT_Server.
int activateShaderHandler(int version, HostGlobalFunc global, void *local, void *serverData);

} // namespace kempt::lustra
