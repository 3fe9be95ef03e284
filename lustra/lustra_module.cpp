#include "lustra/lustra_module.h"

#include "pluginkit/messages.h"
#include "pluginkit/services.h"

#include <new>

namespace kempt::lustra {

namespace {

LustraModule *loadedModule = nullptr;
int startCount = 0;

} // namespace

LustraModule *lustraModule()
{
    return loadedModule;
}

LustraModule *startLustraModule()
{
    if (loadedModule == nullptr) {
        loadedModule = new (std::nothrow) LustraModule{};
        if (loadedModule == nullptr)
            return nullptr;
    }
    ++startCount;
    return loadedModule;
}

void stopLustraModule()
{
    if (loadedModule == nullptr || --startCount > 0)
        return;
    // A host that unloads the module with instances still alive can no longer destroy them.
    while (ShaderInstance *instance = loadedModule->first) {
        loadedModule->first = instance->next;
        delete instance;
    }
    loadedModule->instanceCount = 0;
    if (loadedModule->serviceTable != nullptr && loadedModule->global != nullptr)
        loadedModule->global(FIBER_REGISTRY_SERVICE_NAME, HOST_GLOBAL_RELEASE);
    delete loadedModule;
    loadedModule = nullptr;
    startCount = 0;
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
