/*
 * Keeps the one shared module object and manages what its context holds: host services, frame
 * planes and sort entries. Starts and stops are paired, and the stop that ends the last use runs
 * the teardown: textures are detached while the registry can still be looked up, then buffers are
 * freed, services released and the module itself let go. Acquiring services sets a mark for each
 * one obtained and releasing works from those marks, so a partial acquisition is undone exactly.
 * The buffer releases null their pointers and may be repeated.
 */
#include "comptress/compositor_module.h"

#include "comptress/fiber_texture.h"
#include "pluginkit/loaded_module.h"
#include "pluginkit/messages.h"
#include "pluginkit/services.h"

#include <new>

namespace kempt::comptress {

namespace {

pluginkit::LoadedModule<CompositorModule> loaded;

// Indexed by `CompositorService`, so the order must match that enum; `acquireServices` and
// `releaseServices` pair a name with its mark through the same index.
const char *const SERVICE_NAMES[SERVICE_COUNT] = {
    HOST_MESSAGES_NAME,    HOST_ITEM_INFO_NAME,   HOST_SCENE_INFO_NAME,
    HOST_CAMERA_INFO_NAME, HOST_LIGHT_INFO_NAME,  HOST_OBJECT_INFO_NAME,
    HOST_IMAGE_LIST_NAME,  FIBER_REGISTRY_SERVICE_NAME, HOST_MULTITHREAD_NAME,
};

// Textures made by this file cannot outlive it: their release function is here.
void releaseOwnTextures(CompositorContext &context)
{
    // Looked up afresh rather than read from the context, where it may be null at this point;
    // without a registry there are no instances to walk.
    FiberRegistry *registry = lookUpRegistry(context.global);
    if (registry == nullptr)
        return;
    for (AnchorInstance *instance = registry->first; instance != nullptr;
         instance = instance->next)
        removeTexture(*instance);
}

} // namespace

CompositorModule *compositorModule()
{
    return loaded.get();
}

CompositorModule *startCompositorModule()
{
    return loaded.start();
}

void stopCompositorModule()
{
    if (!loaded.stop())
        return;
    // The module is still reachable after the last `stop()`. `release()` has to come at the end
    // because the context and the marks live inside the module.
    CompositorModule &module = *loaded.get();
    CompositorContext &context = module.context;
    releaseOwnTextures(context);
    releasePlanes(context);
    releaseSortEntries(context);
    releaseServices(context.global, module.acquired);
    delete module.preview;
    loaded.release();
}

void acquireServices(CompositorContext &context, HostGlobalFunc global, bool held[SERVICE_COUNT])
{
    void *tables[SERVICE_COUNT] = {};
    for (int s = 0; s < SERVICE_COUNT; ++s) {
        tables[s] = global != nullptr ? global(SERVICE_NAMES[s], HOST_GLOBAL_ACQUIRE) : nullptr;
        held[s] = tables[s] != nullptr;
    }
    context.messages = static_cast<const HostMessageFuncs *>(tables[SERVICE_MESSAGES]);
    context.itemInfo = static_cast<const HostItemInfo *>(tables[SERVICE_ITEM_INFO]);
    context.sceneInfo = static_cast<const HostSceneInfo *>(tables[SERVICE_SCENE_INFO]);
    context.cameraInfo = static_cast<const HostCameraInfo *>(tables[SERVICE_CAMERA_INFO]);
    context.lightInfo = static_cast<const HostLightInfo *>(tables[SERVICE_LIGHT_INFO]);
    context.objectInfo = static_cast<const HostObjectInfo *>(tables[SERVICE_OBJECT_INFO]);
    context.imageList = static_cast<const HostImageList *>(tables[SERVICE_IMAGE_LIST]);
    context.multiThread = static_cast<const HostMultiThread *>(tables[SERVICE_MULTITHREAD]);
    const auto *server = static_cast<const RegistryServiceTable *>(tables[SERVICE_REGISTRY]);
    context.registry =
        server != nullptr && server->getRegistry != nullptr ? server->getRegistry() : nullptr;
}

void releaseServices(HostGlobalFunc global, bool held[SERVICE_COUNT])
{
    for (int s = 0; s < SERVICE_COUNT; ++s) {
        if (held[s] && global != nullptr)
            global(SERVICE_NAMES[s], HOST_GLOBAL_RELEASE);
        // With the marks cleared, a second release with the same array does nothing.
        held[s] = false;
    }
}

FiberRegistry *lookUpRegistry(HostGlobalFunc global)
{
    if (global == nullptr)
        return nullptr;
    const auto *server =
        pluginkit::lookUp<RegistryServiceTable>(global, FIBER_REGISTRY_SERVICE_NAME);
    return server != nullptr && server->getRegistry != nullptr ? server->getRegistry() : nullptr;
}

void reportError(const CompositorContext &context, const char *line1, const char *line2)
{
    pluginkit::showError(context.messages, line1, line2);
}

void releasePlanes(CompositorContext &context)
{
    delete[] context.planeRed;
    delete[] context.planeGreen;
    delete[] context.planeBlue;
    delete[] context.planeAlpha;
    delete[] context.planeDepth;
    context.planeRed = nullptr;
    context.planeGreen = nullptr;
    context.planeBlue = nullptr;
    context.planeAlpha = nullptr;
    context.planeDepth = nullptr;
}

int countSortCapacity(const FiberRegistry *registry, bool exactlyOne)
{
    long long sum = 0;
    if (registry == nullptr)
        return 0;
    for (const AnchorInstance *instance = registry->first; instance != nullptr;
         instance = instance->next) {
        // With 1000 polygons at `compositorOn` 1 and 500 at 2, `exactlyOne` gives 1000; without it
        // the sum is 1500.
        const bool on = exactlyOne ? instance->compositorOn == 1 : instance->compositorOn != 0;
        if (on && instance->polygonCount > 0)
            sum += instance->polygonCount;
    }
    // Capped so that twice the result still fits an int: 2 * 0x3FFFFFFF is 2147483646. The wider
    // sum lets the total pass the int range before it is capped.
    return sum > 0x3FFFFFFF ? 0x3FFFFFFF : static_cast<int>(sum);
}

bool allocateSortEntries(CompositorContext &context, int capacity)
{
    releaseSortEntries(context);
    if (capacity <= 0)
        return true;
    context.sortEntries = new (std::nothrow) SortEntry[2 * static_cast<std::size_t>(capacity)];
    if (context.sortEntries == nullptr)
        return false;
    // Set once the allocation has succeeded, because `sortScratch` finds the second half from it:
    // capacity 1000 allocates 2000 entries, and the scratch half starts at element 1000.
    context.sortCapacity = capacity;
    return true;
}

void releaseSortEntries(CompositorContext &context)
{
    delete[] context.sortEntries;
    context.sortEntries = nullptr;
    context.sortCapacity = 0;
}

} // namespace kempt::comptress
