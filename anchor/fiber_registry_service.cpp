/*
 * Answers the host's global request with a table of two callbacks. Both find the registry through
 * the loaded anchor module when they are called, not when the table is handed out.
 */
#include "anchor/fiber_registry_service.h"

#include "anchor/anchor_module.h"
#include "anchor/anchor_panel.h"

#include <cstring>

namespace kempt::anchor {

namespace {

RegistryServiceTable serviceTable;

FiberRegistry *getRegistryCallback() noexcept
{
    return getRegistry();
}

int editAnchorCallback(AnchorInstance *instance) noexcept
{
    return editAnchor(instance);
}

} // namespace

int activateRegistryServer(int, HostGlobalFunc, void *local, void *)
{
    auto *request = static_cast<HostGlobalRequest *>(local);
    if (request == nullptr || request->serviceName == nullptr ||
        std::strcmp(request->serviceName, FIBER_REGISTRY_SERVICE_NAME) != 0)
        return HOST_BAD_LOCAL;
    // The table has static storage, so the pointer left in the request stays valid after this
    // call. Repeated activations write the same two values again.
    serviceTable.editAnchor = editAnchorCallback;
    serviceTable.getRegistry = getRegistryCallback;
    request->data = &serviceTable;
    return HOST_DONE;
}

FiberRegistry *getRegistry()
{
    AnchorModule *module = anchorModule();
    return module != nullptr ? &module->registry : nullptr;
}

int editAnchor(AnchorInstance *instance)
{
    FiberRegistry *registry = getRegistry();
    if (registry == nullptr || registry->global == nullptr)
        return HOST_BAD_GLOBAL;
    return activateAnchorInterface(3, registry->global, instance, nullptr);
}

} // namespace kempt::anchor
