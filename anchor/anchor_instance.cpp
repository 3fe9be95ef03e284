/*
 * Manages the life of the instances, which the registry owns through a singly linked list, and
 * answers the host's queries about them. The description and the used-items list are written into
 * buffers of the module, so a returned pointer keeps its content only until the next such call for
 * any instance.
 */
#include "anchor/anchor_instance.h"

#include "anchor/fiber_model.h"

#include <cstdio>
#include <new>

namespace kempt::anchor {

AnchorInstance *createAnchorInstance(FiberRegistry &registry, HostItemID item)
{
    AnchorInstance *instance = new (std::nothrow) AnchorInstance{};
    if (instance == nullptr)
        return nullptr;
    instance->object = item;
    // The walk holds the address of a link rather than a node, so an empty list needs no case of
    // its own.
    AnchorInstance **tail = &registry.first;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = instance;
    return instance;
}

void destroyAnchorInstance(FiberRegistry &registry, AnchorInstance *instance)
{
    if (instance == nullptr)
        return;
    // Unlinking comes before the delete so that the list never points at freed memory. An instance
    // that is not in the list is still released below.
    for (AnchorInstance **link = &registry.first; *link != nullptr; link = &(*link)->next) {
        if (*link == instance) {
            *link = instance->next;
            break;
        }
    }
    releaseFiberModelArrays(*instance);
    if (CompositorTextureHeader *texture = instance->compositorTexture) {
        // The pointer is cleared before the callback runs, so the instance no longer refers to a
        // record that is being released.
        instance->compositorTexture = nullptr;
        if (texture->release != nullptr)
            texture->release(texture);
    }
    delete instance;
}

void copyAnchorInstance(const AnchorInstance &source, AnchorInstance &destination, HostItemID item)
{
    // Damping, restoring force, gravity and coordinate type stay as the destination had them.
    destination.object = item;
    destination.segments = source.segments;
    destination.sides = source.sides;
    // Rest angles recorded for other counts do not describe this model.
    destination.restRecorded = 0;
}

const char *describeAnchorInstance(AnchorModule &module, const AnchorInstance &instance)
{
    char *buffer = module.description;
    const int size = sizeof module.description;
    switch (instance.coordType) {
    case ANCHOR_COORD_SPHERICAL:
        std::snprintf(buffer, size, " Anchor spherical");
        break;
    case ANCHOR_COORD_CARTESIAN:
        std::snprintf(buffer, size, "Anchor cartesion");
        break;
    case ANCHOR_COORD_DYNAMIC:
        // snprintf: a damaged scene's huge values are cut at the buffer instead of overrunning it.
        std::snprintf(buffer, size, "Damping=%.3f Restore=%.3f", instance.damping,
                      instance.restoringForce);
        break;
    case ANCHOR_COORD_NONE:
        std::snprintf(buffer, size, "Anchor none");
        break;
    default:
        break;
    }
    return buffer;
}

const HostItemID *anchorUsedItems(AnchorModule &module, const AnchorInstance &instance)
{
    module.usedItems[0] = instance.gravityObject;
    // The null entry ends the list, so without a gravity object the list is empty.
    module.usedItems[1] = nullptr;
    return module.usedItems;
}

void changeAnchorItemIds(AnchorInstance &instance, const HostItemID *pairs)
{
    if (pairs == nullptr)
        return;
    // Ids that match neither the object nor the gravity object are passed over.
    for (; pairs[0] != nullptr; pairs += 2) {
        if (pairs[0] == instance.object)
            instance.object = pairs[1];
        else if (pairs[0] == instance.gravityObject)
            instance.gravityObject = pairs[1];
    }
}

} // namespace kempt::anchor
