// The C face of the displacement: thin callbacks that find the module and the instance and
// hand over to the C++ functions. Nothing here throws (allocation is nothrow), so no exception
// can cross into the host.
#include "anchor/displacement_handler.h"

#include "anchor/anchor_evaluation.h"
#include "anchor/anchor_frame.h"
#include "anchor/anchor_instance.h"
#include "anchor/anchor_scene_lines.h"
#include "pluginkit/handler_activation.h"
#include "pluginkit/messages.h"
#include "pluginkit/services.h"

#include <cmath>

namespace kempt::anchor {

namespace {

// The host hands back the pointer that createAnchor returned; the cast checks nothing, and null
// stays null.
AnchorInstance *asInstance(HostInstance instance)
{
    return static_cast<AnchorInstance *>(instance);
}

HostInstance createAnchor(HostError *error, HostItemID item) noexcept
{
    AnchorModule *module = anchorModule();
    // A missing module and a failed allocation both end as null with the same message; the text is
    // a literal, so it outlives the call.
    AnchorInstance *instance =
        module != nullptr ? createAnchorInstance(module->registry, item) : nullptr;
    if (instance == nullptr && error != nullptr)
        *error = "Not enough memory for ZANTO_Anchor";
    return instance;
}

void destroyAnchor(HostInstance instance) noexcept
{
    // Without a module there is nothing left to release: stopAnchorModule has already destroyed
    // every instance still listed.
    if (AnchorModule *module = anchorModule())
        destroyAnchorInstance(module->registry, asInstance(instance));
}

HostError copyAnchor(HostInstance source, HostInstance destination, HostItemID item) noexcept
{
    // Works on the two instances alone, so no module is needed.
    if (source != nullptr && destination != nullptr)
        copyAnchorInstance(*asInstance(source), *asInstance(destination), item);
    return nullptr;
}

HostError loadAnchor(HostInstance instance, const HostLoadState *state) noexcept
{
    AnchorModule *module = anchorModule();
    // Running out of lines is not reported as an error: loadAnchorLines stops early and the result
    // is still null.
    if (module != nullptr && instance != nullptr && state != nullptr)
        loadAnchorLines(module->registry, *asInstance(instance), *state);
    return nullptr;
}

HostError saveAnchor(HostInstance instance, const HostSaveState *state) noexcept
{
    AnchorModule *module = anchorModule();
    if (module != nullptr && instance != nullptr && state != nullptr)
        saveAnchorLines(module->registry, *asInstance(instance), *state);
    return nullptr;
}

HostError newTimeAnchor(HostInstance instance, HostItemID object, int frame, double time) noexcept
{
    AnchorModule *module = anchorModule();
    // Has to run before the evaluations of a pass, since it resets the point cursor that they
    // count up.
    if (module != nullptr && instance != nullptr)
        updateAnchorFrame(*module, *asInstance(instance), object, frame, time);
    return nullptr;
}

void evaluateAnchor(HostInstance instance, HostDisplacementAccess *access) noexcept
{
    AnchorModule *module = anchorModule();
    // One call stands for one point, and the cursor alone tells which, so the calls must come in
    // point order.
    if (module != nullptr && instance != nullptr && access != nullptr)
        evaluateAnchorPoint(*module, *asInstance(instance), *access);
}

int flagsAnchor(HostInstance) noexcept
{
    return 0;
}

const char *describeAnchor(HostInstance instance) noexcept
{
    AnchorModule *module = anchorModule();
    if (module == nullptr)
        return "";
    // Gives whatever description was written last. The buffer is shared by all instances, so a
    // later call can overwrite the text returned here.
    if (instance == nullptr)
        return module->description;
    return describeAnchorInstance(*module, *asInstance(instance));
}

const HostItemID *useItemsAnchor(HostInstance instance) noexcept
{
    AnchorModule *module = anchorModule();
    if (module == nullptr || instance == nullptr)
        return nullptr;
    // The list lives in the module and is overwritten by the answer for the next instance; the
    // host must read it before asking again.
    return anchorUsedItems(*module, *asInstance(instance));
}

void changeIdAnchor(HostInstance instance, const HostItemID *pairs) noexcept
{
    if (instance != nullptr)
        changeAnchorItemIds(*asInstance(instance), pairs);
}

// Designated initialisers have to follow the order in which the struct declares its members, so a
// new callback goes in at that place.
constexpr HostDisplacementHandler CALLBACKS = {
    .create = createAnchor,
    .destroy = destroyAnchor,
    .copy = copyAnchor,
    .load = loadAnchor,
    .save = saveAnchor,
    .newTime = newTimeAnchor,
    .evaluate = evaluateAnchor,
    .flags = flagsAnchor,
    .describe = describeAnchor,
    .useItems = useItemsAnchor,
    .changeId = changeIdAnchor,
};

} // namespace

int activateDisplacementHandler(int version, HostGlobalFunc global, void *local, void *)
{
    AnchorModule *module = anchorModule();
    // Also turns away a null module, which is why `module` can be dereferenced below.
    if (const int status =
            pluginkit::beginHandlerActivation(version, module, local, global, true, CALLBACKS);
        status != HOST_DONE)
        return status;

    FiberRegistry &registry = module->registry;
    // Kept for refreshItemInfo, which looks the item table up again through it outside of
    // activation.
    registry.global = global;
    // Looked up apart from the required services, so activation goes on without it.
    registry.messages = pluginkit::lookUp<HostMessageFuncs>(global, HOST_MESSAGES_NAME);
    // Fills the four tables or fails as a whole; sceneInfo is read right after, so this must come
    // first.
    if (!pluginkit::lookUpRequired(global,
                                   pluginkit::required(registry.objectInfo, HOST_OBJECT_INFO_NAME),
                                   pluginkit::required(registry.itemInfo, HOST_ITEM_INFO_NAME),
                                   pluginkit::required(registry.sceneInfo, HOST_SCENE_INFO_NAME),
                                   pluginkit::required(registry.lightInfo, HOST_LIGHT_INFO_NAME)))
        return HOST_BAD_GLOBAL;

    // Every frame time derives from this; a scene without a positive rate has none.
    const double framesPerSecond = registry.sceneInfo->framesPerSecond;
    // The negated test rejects NaN along with 0 and negative rates. An infinite rate would make
    // the frame time 0, by which stepSegment divides.
    if (!(framesPerSecond > 0.0) || !std::isfinite(framesPerSecond)) {
        pluginkit::showError(registry.messages, "ZANTO_Anchor needs a frame rate above 0",
                             "set the scene's frames per second");
        return HOST_BAD_GLOBAL;
    }
    // At 25 frames per second this is 0.04. It is set after the checks, so a refused activation
    // leaves the former duration in place.
    module->frameTime = 1.0 / framesPerSecond;
    // loadAnchorLines reads this to decide whether a leading line has to be skipped.
    registry.version = version;
    return HOST_DONE;
}

} // namespace kempt::anchor
