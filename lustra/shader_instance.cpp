/*
 * Keeps the module's doubly linked list of instances, updating the links, both list ends and the
 * count together, and looks after two details of a single instance: its description text and the
 * id of its object.
 */
#include "lustra/shader_instance.h"

#include <cstdio>
#include <new>

namespace kempt::lustra {

ShaderInstance *createShaderInstance(LustraModule &module)
{
    ShaderInstance *instance = new (std::nothrow) ShaderInstance{};
    if (instance == nullptr)
        return nullptr;
    // In an empty list `last` is null, so the new instance becomes `first` as well.
    instance->previous = module.last;
    (module.last != nullptr ? module.last->next : module.first) = instance;
    module.last = instance;
    ++module.instanceCount;
    return instance;
}

void destroyShaderInstance(LustraModule &module, ShaderInstance *instance)
{
    if (instance == nullptr)
        return;
    (instance->previous != nullptr ? instance->previous->next : module.first) = instance->next;
    (instance->next != nullptr ? instance->next->previous : module.last) = instance->previous;
    --module.instanceCount;
    delete instance;
}

const char *describeShaderInstance(ShaderInstance &instance)
{
    // The longest text, "light hair,ambient", takes 19 bytes with its terminator and so fits the
    // 32 of the buffer.
    std::snprintf(instance.description, sizeof instance.description, "%s%s",
                  instance.lightingModel == LIGHT_HAIR ? "light hair" : "dark hair",
                  instance.useAmbient != 0 ? ",ambient" : "");
    return instance.description;
}

void changeShaderItemIds(ShaderInstance &instance, const HostItemID *pairs)
{
    if (pairs == nullptr)
        return;
    for (; pairs[0] != nullptr; pairs += 2) {
        if (pairs[0] == instance.objectId) {
            instance.objectId = pairs[1];
            // Stops at the first match: with the pairs A, B, B, C an instance on A must end at B,
            // and going on would carry it to C.
            return;
        }
    }
}
} // namespace kempt::lustra
