#pragma once

#include "host/module.h"

namespace kempt::lustra {

/// Activation of the ShaderInterface ZANTO_Lustra: the shader panel on the ShaderInstance given
/// as `local`. However the panel closes (OK or Cancel), the values it shows are stored back.
/// Without panel services, or when the panel cannot be built, nothing is shown and the instance
/// is unchanged. Always returns 0.
int activateShaderInterface(int version, HostGlobalFunc global, void *local, void *serverData);

} // namespace kempt::lustra
