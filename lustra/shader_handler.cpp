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
    // The handle is the pointer createShader returned, carried by the host without its type, so
    // the cast restores the original.
    return static_cast<ShaderInstance *>(instance);
}

HostInstance createShader(HostError *error, HostItemID) noexcept
{
    LustraModule *module = lustraModule();
    ShaderInstance *instance = module != nullptr ? createShaderInstance(*module) : nullptr;
    // Without a module there is no message service to report through, so only the error text goes
    // back to the host; with one, both ways are used.
    if (instance == nullptr) {
        if (module != nullptr)
            reportError(*module, "out of memory", nullptr);
        if (error != nullptr)
            *error = "out of memory";
    }
    return instance;
}

void destroyShader(HostInstance instance) noexcept
{
    // With no module the instance is already gone, since stopLustraModule deletes those still
    // listed, so a late call must not touch the handle.
    if (LustraModule *module = lustraModule())
        destroyShaderInstance(*module, asInstance(instance));
}

// The destination keeps its own settings.
HostError copyShader(HostInstance, HostInstance, HostItemID) noexcept
{
    return nullptr;
}

HostError loadShader(HostInstance instance, const HostLoadState *state) noexcept
{
    LustraModule *module = lustraModule();
    // Null is the success value, so a call that lacks something ends as a load that changes
    // nothing.
    if (module == nullptr || instance == nullptr || state == nullptr)
        return nullptr;
    return loadShaderBlock(*module, *asInstance(instance), *state);
}

HostError saveShader(HostInstance instance, const HostSaveState *state) noexcept
{
    LustraModule *module = lustraModule();
    if (module == nullptr || instance == nullptr || state == nullptr)
        return nullptr;
    return saveShaderBlock(*module, *asInstance(instance), *state);
}

HostError initShader(HostInstance instance) noexcept
{
    LustraModule *module = lustraModule();
    if (module == nullptr)
        return nullptr;
    // Activation only acquires the table; the registry itself is fetched anew at each per-render
    // initialisation. Without a table the pointer known so far stays.
    if (module->serviceTable != nullptr && module->serviceTable->getRegistry != nullptr)
        module->registry = module->serviceTable->getRegistry();
    // The cached matrix is marked with its object and time only, so a render starting at the same
    // time as the last one could otherwise reuse a matrix from before the object was moved.
    module->matrixKnown = false;
    if (instance != nullptr)
        fetchMapSize(*module, *asInstance(instance));
    return nullptr;
}

void cleanupShader(HostInstance) noexcept {}

HostError newTimeShader(HostInstance, int, double time) noexcept
{
    if (LustraModule *module = lustraModule()) {
        // Time and matrix belong to the module, not to an instance, so the handle is not needed
        // and one call sets them for all instances.
        module->time = time;
        module->matrixKnown = false;
    }
    return nullptr;
}

void evaluateShader(HostInstance instance, HostShaderAccess *access) noexcept
{
    LustraModule *module = lustraModule();
    if (module != nullptr && instance != nullptr && access != nullptr)
        shadeFiberSample(*module, *asInstance(instance), *access);
}

int flagsShader(HostInstance) noexcept
{
    return SHADER_FLAGS;
}

const char *describeShader(HostInstance instance) noexcept
{
    if (instance == nullptr)
        return "";
    // The text lives in the instance's own buffer, so it holds until the next description or the
    // instance's destruction.
    return describeShaderInstance(*asInstance(instance));
}

const HostItemID *useItemsShader(HostInstance) noexcept
{
    return nullptr;
}

void changeIdShader(HostInstance instance, const HostItemID *pairs) noexcept
{
    if (instance != nullptr)
        changeShaderItemIds(*asInstance(instance), pairs);
}

constexpr HostShaderHandler CALLBACKS = {
    .create = createShader,
    .destroy = destroyShader,
    .copy = copyShader,
    .load = loadShader,
    .save = saveShader,
    .init = initShader,
    .cleanup = cleanupShader,
    .newTime = newTimeShader,
    .evaluate = evaluateShader,
    .flags = flagsShader,
    .describe = describeShader,
    .useItems = useItemsShader,
    .changeId = changeIdShader,
};

} // namespace

// Works in steps that build on each other: callbacks, host tables, global look-up, version check,
// registry service. The message table is looked up before the steps that report their failure
// through it.
int activateShaderHandler(int version, HostGlobalFunc global, void *local, void *)
{
    LustraModule *module = lustraModule();
    if (const int status =
            pluginkit::beginHandlerActivation(version, module, local, global, true, CALLBACKS);
        status != HOST_DONE)
        return status;

    module->messages = pluginkit::lookUp<HostMessageFuncs>(global, HOST_MESSAGES_NAME);
    if (!pluginkit::lookUpRequired(global,
                                   pluginkit::required(module->imageList, HOST_IMAGE_LIST_NAME),
                                   pluginkit::required(module->sceneInfo, HOST_SCENE_INFO_NAME),
                                   pluginkit::required(module->lightInfo, HOST_LIGHT_INFO_NAME),
                                   pluginkit::required(module->itemInfo, HOST_ITEM_INFO_NAME)))
        return HOST_BAD_GLOBAL;
    // Stored only once the required tables are found, and before the service is acquired, since
    // stopLustraModule needs this pointer to release it.
    module->global = global;
    module->version = version;

    if (version < 2) {
        reportError(*module, pluginkit::NEEDS_NEWER_HOST, nullptr);
        return HOST_BAD_VERSION;
    }
    // The service is acquired once and held until the module is unloaded.
    if (module->registry == nullptr && module->serviceTable == nullptr) {
        // stopLustraModule releases the service just once, so later activations must not acquire
        // it again. After a failure the table stays null and the next activation tries anew.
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
