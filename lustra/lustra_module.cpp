/*
 * Keeps the one module record that the shader callbacks reach through lustraModule(), from
 * start-up to the last stop, and tears it down in a fixed order: the instances first, then the
 * registry service, then the record itself.
 */
#include "lustra/lustra_module.h"

#include "pluginkit/loaded_module.h"
#include "pluginkit/messages.h"
#include "pluginkit/services.h"

namespace kempt::lustra {

namespace {

pluginkit::LoadedModule<LustraModule> loaded;

} // namespace

LustraModule *lustraModule()
{
    return loaded.get();
}

LustraModule *startLustraModule()
{
    return loaded.start();
}

void stopLustraModule()
{
    if (!loaded.stop())
        return;
    LustraModule &module = *loaded.get();
    // A host that unloads the module with instances still alive can no longer destroy them.
    while (ShaderInstance *instance = module.first) {
        // The head moves on first, as `next` is gone once the instance is deleted.
        module.first = instance->next;
        delete instance;
    }
    module.instanceCount = 0;
    if (module.serviceTable != nullptr && module.global != nullptr)
        module.global(FIBER_REGISTRY_SERVICE_NAME, HOST_GLOBAL_RELEASE);
    // Comes last: the steps above read the instance list, the service table and the global look-up
    // from the record given up here.
    loaded.release();
}

void reportError(const LustraModule &module, const char *line1, const char *line2)
{
    pluginkit::showError(module.messages, line1, line2);
}

const HostImageList *refreshImageList(LustraModule &module)
{
    if (module.global != nullptr) {
        if (const auto *list =
                pluginkit::lookUp<HostImageList>(module.global, HOST_IMAGE_LIST_NAME))
            module.imageList = list;
    }
    return module.imageList;
}

} // namespace kempt::lustra
