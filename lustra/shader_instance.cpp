/*
 * Links shader instances into the module's singly linked list and counts them in instanceCount,
 * undoes both on destruction, and describes or edits a single instance without touching the list.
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
    ShaderInstance **tail = &module.first;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = instance;
    ++module.instanceCount;
    return instance;
}

void destroyShaderInstance(LustraModule &module, ShaderInstance *instance)
{
    if (instance == nullptr)
        return;
    // Holding the link's address lets the head be unlinked like any other node; an instance that
    // is not in this list is left alone.
    for (ShaderInstance **link = &module.first; *link != nullptr; link = &(*link)->next) {
        if (*link == instance) {
            *link = instance->next;
            --module.instanceCount;
            delete instance;
            return;
        }
    }
}

const char *describeShaderInstance(ShaderInstance &instance)
{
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
        // Stops at the first match, so an id is mapped once: with pairs A, B, B, C an instance on
        // A ends on B, not C.
        if (pairs[0] == instance.objectId) {
            instance.objectId = pairs[1];
            return;
        }
    }
}
} // namespace kempt::lustra
