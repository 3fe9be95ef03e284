/*
 * Holds the one module record shared by repeated loads, and empties its instance list before the
 * record goes.
 */
#include "anchor/anchor_module.h"

#include "anchor/anchor_instance.h"
#include "pluginkit/loaded_module.h"
#include "pluginkit/services.h"

namespace kempt::anchor {

namespace {

pluginkit::LoadedModule<AnchorModule> loaded;

} // namespace

AnchorModule *anchorModule()
{
    return loaded.get();
}

AnchorModule *startAnchorModule()
{
    return loaded.start();
}

void stopAnchorModule()
{
    if (!loaded.stop())
        return;
    AnchorModule &module = *loaded.get();
    // Destroying the head unlinks it, which moves `first` on and ends the loop; this needs the
    // registry, so it precedes release().
    while (module.registry.first != nullptr)
        destroyAnchorInstance(module.registry, module.registry.first);
    loaded.release();
}

const HostItemInfo *refreshItemInfo(FiberRegistry &registry)
{
    if (registry.global != nullptr) {
        registry.itemInfo = pluginkit::lookUp<HostItemInfo>(registry.global, HOST_ITEM_INFO_NAME);
    }
    return registry.itemInfo;
}

} // namespace kempt::anchor
