// Life of a shader instance: create, destroy, the description line and item id changes.
#pragma once

#include "lustra/lustra_module.h"

namespace kempt::lustra {

/// A new instance with the defaults, appended at the tail of the module's list. Null when no
/// memory is available.
ShaderInstance *createShaderInstance(LustraModule &module);

/// Unlinks and releases the instance, in constant time.
/// \pre `instance` is null or one of the module's live instances.
void destroyShaderInstance(LustraModule &module, ShaderInstance *instance);

/// "light hair" or "dark hair" (any model but 0), followed by ",ambient" when ambient light is
/// used; written into the instance's description buffer.
const char *describeShaderInstance(ShaderInstance &instance);

/// pairs: old, new, ..., ending with an old id of 0. The instance follows its object.
void changeShaderItemIds(ShaderInstance &instance, const HostItemID *pairs);

} // namespace kempt::lustra
