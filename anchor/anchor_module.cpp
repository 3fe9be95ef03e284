#include "anchor/anchor_module.h"

#include "anchor/anchor_instance.h"

#include <new>

namespace kempt::anchor {

namespace {

AnchorModule *loadedModule = nullptr;
int startCount = 0;

} // namespace

AnchorModule *anchorModule()
{
    return loadedModule;
}

AnchorModule *startAnchorModule()
{
    if (loadedModule == nullptr) {
        loadedModule = new (std::nothrow) AnchorModule{};
        if (loadedModule == nullptr)
            return nullptr;
    }
    ++startCount;
    return loadedModule;
}

void stopAnchorModule()
{
    if (loadedModule == nullptr || --startCount > 0)
        return;
    while (loadedModule->registry.first != nullptr)
        destroyAnchorInstance(loadedModule->registry, loadedModule->registry.first);
    delete loadedModule;
    loadedModule = nullptr;
    startCount = 0;
}

const HostItemInfo *refreshItemInfo(FiberRegistry &registry)
{
    if (registry.global != nullptr) {
        registry.itemInfo = static_cast<const HostItemInfo *>(
            registry.global(HOST_ITEM_INFO_NAME, HOST_GLOBAL_TRANSIENT));
    }
    return registry.itemInfo;
}

} // namespace kempt::anchor
