// The C face of the shader: thin callbacks that find the module and the instance and hand over
// to the C++ functions. Nothing here throws (allocation is nothrow), so no exception can cross
// into the host.
#include "lustra/shader_handler.h"

#include "lustra/fiber_map.h"
#include "lustra/hair_lighting.h"
#include "lustra/shader_block.h"
#include "lustra/shader_instance.h"
#include "pluginkit/handler_activation.h"
#include "pluginkit/services.h"

namespace kempt::lustra {

namespace {

// Bits 0 to 8 and bit 10 of the host's shader flags.
constexpr int SHADER_FLAGS = 1535;

ShaderInstance *asInstance(HostInstance instance)
{
    return static_cast<ShaderInstance *>(instance);
}

HostInstance createCallback(HostError *error, HostItemID) noexcept
{
    LustraModule *module = lustraModule();
    ShaderInstance *instance = module != nullptr ? createShaderInstance(*module) : nullptr;
    if (instance == nullptr) {
        if (module != nullptr)
            reportError(*module, "out of memory", nullptr);
        if (error != nullptr)
            *error = "out of memory";
    }
    return instance;
}

void destroyCallback(HostInstance instance) noexcept
{
    if (LustraModule *module = lustraModule())
        destroyShaderInstance(*module, asInstance(instance));
}

// The destination keeps its own settings.
HostError copyCallback(HostInstance, HostInstance, HostItemID) noexcept
{
    return nullptr;
}

HostError loadCallback(HostInstance instance, const HostLoadState *state) noexcept
{
    LustraModule *module = lustraModule();
    if (module == nullptr || instance == nullptr || state == nullptr)
        return nullptr;
    return loadShaderBlock(*module, *asInstance(instance), *state);
}

HostError saveCallback(HostInstance instance, const HostSaveState *state) noexcept
{
    LustraModule *module = lustraModule();
    if (module == nullptr || instance == nullptr || state == nullptr)
        return nullptr;
    return saveShaderBlock(*module, *asInstance(instance), *state);
}

HostError initCallback(HostInstance instance) noexcept
{
    LustraModule *module = lustraModule();
    if (module == nullptr)
        return nullptr;
    if (module->serviceTable != nullptr && module->serviceTable->getRegistry != nullptr)
        module->registry = module->serviceTable->getRegistry();
    if (instance != nullptr)
        fetchMapSize(*module, *asInstance(instance));
    return nullptr;
}

void cleanupCallback(HostInstance) noexcept {}

HostError newTimeCallback(HostInstance, int, double time) noexcept
{
    if (LustraModule *module = lustraModule())
        module->time = time;
    return nullptr;
}

void evaluateCallback(HostInstance instance, HostShaderAccess *access) noexcept
{
    LustraModule *module = lustraModule();
    if (module != nullptr && instance != nullptr && access != nullptr)
        shadeFiberSample(*module, *asInstance(instance), *access);
}

int flagsCallback(HostInstance) noexcept
{
    return SHADER_FLAGS;
}

const char *describeCallback(HostInstance instance) noexcept
{
    if (instance == nullptr)
        return "";
    return describeShaderInstance(*asInstance(instance));
}

const HostItemID *useItemsCallback(HostInstance) noexcept
{
    return nullptr;
}

void changeIdCallback(HostInstance instance, const HostItemID *pairs) noexcept
{
    if (instance != nullptr)
        changeShaderItemIds(*asInstance(instance), pairs);
}

constexpr HostShaderHandler CALLBACKS = {
    .create = createCallback,
    .destroy = destroyCallback,
    .copy = copyCallback,
    .load = loadCallback,
    .save = saveCallback,
    .init = initCallback,
    .cleanup = cleanupCallback,
    .newTime = newTimeCallback,
    .evaluate = evaluateCallback,
    .flags = flagsCallback,
    .describe = describeCallback,
    .useItems = useItemsCallback,
    .changeId = changeIdCallback,
};

} // namespace

int activateShaderHandler(int version, HostGlobalFunc global, void *local, void *)
{
    LustraModule *module = lustraModule();
    if (const int status = pluginkit::checkHandlerActivation(version, module, local);
        status != HOST_DONE)
        return status;
    if (global == nullptr)
        return HOST_BAD_GLOBAL;

    pluginkit::fillHandlerTable(*static_cast<HostShaderHandler *>(local), CALLBACKS, version);

    module->messages = pluginkit::lookUp<HostMessageFuncs>(global, HOST_MESSAGES_NAME);
    if (!pluginkit::lookUpRequired(global,
                                   pluginkit::required(module->imageList, HOST_IMAGE_LIST_NAME),
                                   pluginkit::required(module->sceneInfo, HOST_SCENE_INFO_NAME),
                                   pluginkit::required(module->lightInfo, HOST_LIGHT_INFO_NAME),
                                   pluginkit::required(module->itemInfo, HOST_ITEM_INFO_NAME)))
        return HOST_BAD_GLOBAL;
    module->global = global;
    module->version = version;

    if (version < 2) {
        reportError(*module, pluginkit::NEEDS_NEWER_HOST, nullptr);
        return HOST_BAD_VERSION;
    }
    // The service is acquired once and held until the module is unloaded.
    if (module->registry == nullptr && module->serviceTable == nullptr) {
        module->serviceTable = static_cast<const RegistryServiceTable *>(
            global(FIBER_REGISTRY_SERVICE_NAME, HOST_GLOBAL_ACQUIRE));
        if (module->serviceTable == nullptr) {
            reportError(*module, "No KEMPT_Server available", "run ZANTO_Anchor first.");
            return HOST_BAD_GLOBAL;
        }
    }
    return HOST_DONE;
}

} // namespace kempt::lustra
