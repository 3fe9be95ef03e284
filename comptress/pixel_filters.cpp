/*
 * Connects two of the host's pixel filters to one shared module: a pre filter that copies each
 * pixel's colour and depth into full-frame planes, and a compositor that draws the virtual fibers
 * over them. The planes live from the compositor's init to its cleanup, and outside that span both
 * filters leave pixels alone. A new time clears the frame flag; the first pixel evaluated after
 * that reduces the captured planes when a pre filter is there, fits the sort entries and
 * rasterizes the whole frame. Every pixel then takes the plane's colour where the plane is nearer
 * than the host's depth.
 */
#include "comptress/pixel_filters.h"

#include "comptress/fiber_rasterizer.h"
#include "comptress/plate_reduction.h"
#include "comptress/scene_lines.h"
#include "pluginkit/handler_activation.h"
#include "pluginkit/services.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kempt::comptress {

namespace {

// Every instance of either filter is this one handle: the settings live in the anchor
// instances, so all instances share them.
int fixedHandle;

// startRender returns some of these texts as its error, so they must be literals, whose storage
// outlives the call.
constexpr const char *NO_SERVER = "Failed to find KEMPT_Server";
constexpr const char *NO_SERVER_ADVICE = "Insure Anchor.p is loaded";
constexpr const char *NO_BUFFERS = "Failed to allocate buffer memory";
constexpr const char *NO_SORTING = "Failed to allocate sorting memory";

HostInstance createCompositor(HostError *, HostItemID) noexcept
{
    return &fixedHandle;
}

void destroyNothing(HostInstance) noexcept {}

HostError copyNothing(HostInstance, HostInstance, HostItemID) noexcept
{
    return nullptr;
}

HostError loadCompositor(HostInstance, const HostLoadState *state) noexcept
{
    CompositorModule *module = compositorModule();
    if (module != nullptr && state != nullptr)
        loadCompositorLines(module->context.global, module->context.messages, *state);
    return nullptr;
}

HostError saveCompositor(HostInstance, const HostSaveState *state) noexcept
{
    CompositorModule *module = compositorModule();
    if (module != nullptr && state != nullptr)
        saveCompositorLines(module->context.global, *state);
    return nullptr;
}

// A non-null result is the text of the step that failed. cleanupCompositor can follow either
// outcome, because endRender checks for itself whether there is anything to undo.
HostError initCompositor(HostInstance) noexcept
{
    CompositorModule *module = compositorModule();
    return module != nullptr ? startRender(*module) : nullptr;
}

void cleanupCompositor(HostInstance) noexcept
{
    if (CompositorModule *module = compositorModule())
        endRender(*module);
}

// Only marks the frame as not yet drawn; the drawing waits for the first evaluated pixel, since
// the render pass needs a pixel access for its lights.
HostError newTimeCompositor(HostInstance, int frame, double time) noexcept
{
    if (CompositorModule *module = compositorModule()) {
        module->frame = frame;
        module->context.time = time;
        module->frameComposited = false;
    }
    return nullptr;
}

void evaluateCompositor(HostInstance, const HostPixelAccess *access) noexcept
{
    CompositorModule *module = compositorModule();
    if (module != nullptr && access != nullptr)
        compositePixel(*module, *access);
}

// Serves both filters, as compositePixel and capturePixel each read the host's depth buffer.
int flagsDepth(HostInstance) noexcept
{
    return HOST_FILTER_NEEDS_DEPTH;
}

const char *describeCompositor(HostInstance) noexcept
{
    return "Virtual fiber compositor";
}

const HostItemID *noItems(HostInstance) noexcept
{
    // The lone null entry makes an empty list, and static storage keeps the returned pointer valid
    // after the call.
    static const HostItemID none[1] = {nullptr};
    return none;
}

void changeNothing(HostInstance, const HostItemID *) noexcept {}

// The shared handle holds no state, so this count is the only trace an instance leaves. It must be
// balanced by destroyPreFilter.
HostInstance createPreFilter(HostError *, HostItemID) noexcept
{
    if (CompositorModule *module = compositorModule())
        ++module->preFilterCount;
    return &fixedHandle;
}

void destroyPreFilter(HostInstance) noexcept
{
    CompositorModule *module = compositorModule();
    // The test keeps a surplus destroy from taking the count below zero.
    if (module != nullptr && module->preFilterCount > 0)
        --module->preFilterCount;
}

HostError loadNothing(HostInstance, const HostLoadState *) noexcept
{
    return nullptr;
}

HostError saveNothing(HostInstance, const HostSaveState *) noexcept
{
    return nullptr;
}

HostError initNothing(HostInstance) noexcept
{
    return nullptr;
}

void cleanupNothing(HostInstance) noexcept {}

HostError newTimeNothing(HostInstance, int, double) noexcept
{
    return nullptr;
}

void evaluatePreFilter(HostInstance, const HostPixelAccess *access) noexcept
{
    CompositorModule *module = compositorModule();
    if (module != nullptr && access != nullptr)
        capturePixel(*module, *access);
}

const char *describePreFilter(HostInstance) noexcept
{
    return "get background plate";
}

// The plane index of the pixel at the access's sample position, or -1 outside the planes.
long long pixelIndex(const CompositorContext &context, const HostPixelAccess &access, double &ix,
                     double &iy)
{
    // The position truncated toward zero, tested before it is converted: a conversion instead
    // of a call of trunc for every pixel of both filters.
    if (!(access.sx > -1.0 && access.sy > -1.0 && access.sx < context.frameWidth &&
          access.sy < context.frameHeight))
        return -1;
    // The range test has to come first, because converting a double that does not fit is
    // undefined. It also turns away NaN, which fails every comparison. Positions between -1 and 0
    // truncate to 0, so sx = -0.4 belongs to column 0.
    const long long x = static_cast<long long>(access.sx);
    const long long y = static_cast<long long>(access.sy);
    ix = static_cast<double>(x);
    iy = static_cast<double>(y);
    // Rows follow one another without padding: in a frame 640 wide, column 12 of row 3 is 3 * 640
    // + 12 = 1932. y is 64 bits wide, so the product is too.
    return y * context.frameWidth + x;
}

// Returns null instead of throwing when memory runs out, since an exception leaving a noexcept
// callback would end the process. The caller owns the array.
template <typename T> T *allocatePlane(std::size_t pixels, T fill)
{
    T *plane = new (std::nothrow) T[pixels];
    if (plane != nullptr)
        std::fill(plane, plane + pixels, fill);
    return plane;
}

// Designated initialisers must keep the order in which HostPixelFilterHandler declares its
// members.
constexpr HostPixelFilterHandler COMPOSITOR_CALLBACKS = {
    .create = createCompositor,
    .destroy = destroyNothing,
    .copy = copyNothing,
    .load = loadCompositor,
    .save = saveCompositor,
    .init = initCompositor,
    .cleanup = cleanupCompositor,
    .newTime = newTimeCompositor,
    .evaluate = evaluateCompositor,
    .flags = flagsDepth,
    .describe = describeCompositor,
    .useItems = noItems,
    .changeId = changeNothing,
};

// The load, save, init, cleanup and newTime entries do nothing: the compositor's callbacks own the
// settings, the planes and the frame flag that this filter depends on.
constexpr HostPixelFilterHandler PRE_FILTER_CALLBACKS = {
    .create = createPreFilter,
    .destroy = destroyPreFilter,
    .copy = copyNothing,
    .load = loadNothing,
    .save = saveNothing,
    .init = initNothing,
    .cleanup = cleanupNothing,
    .newTime = newTimeNothing,
    .evaluate = evaluatePreFilter,
    .flags = flagsDepth,
    .describe = describePreFilter,
    .useItems = noItems,
    .changeId = changeNothing,
};

} // namespace

// The module is dereferenced only once beginHandlerActivation has reported HOST_DONE. The global
// function and message service are stored before the version test, so the context is filled in
// when reportError receives it.
int activateCompositorFilter(int version, HostGlobalFunc global, void *local, void *)
{
    CompositorModule *module = compositorModule();
    if (const int status = pluginkit::beginHandlerActivation(version, module, local, global, false,
                                                             COMPOSITOR_CALLBACKS);
        status != HOST_DONE)
        return status;
    CompositorContext &context = module->context;
    context.global = global;
    context.messages = global != nullptr
                           ? pluginkit::lookUp<HostMessageFuncs>(global, HOST_MESSAGES_NAME)
                           : nullptr;
    context.version = version;
    if (version < 2) {
        reportError(context, pluginkit::NEEDS_NEWER_HOST, nullptr);
        return HOST_BAD_VERSION;
    }
    return HOST_DONE;
}

int activatePreFilter(int version, HostGlobalFunc, void *local, void *)
{
    return pluginkit::beginHandlerActivation(version, compositorModule(), local, nullptr, false,
                                             PRE_FILTER_CALLBACKS);
}

// Returns null on success, otherwise the error text. It relies on context.global, which
// activateCompositorFilter stores.
const char *startRender(CompositorModule &module)
{
    CompositorContext &context = module.context;
    // A render started twice without its end first gives back what the first one held.
    if (module.initialised)
        endRender(module);
    // Set before the steps that can fail, because endRender returns at once while it is false. A
    // start that stops halfway, say at the sort entries with the planes already allocated, is thus
    // still undone by the cleanup.
    module.initialised = true;
    acquireServices(context, context.global, module.acquired);
    if (context.registry == nullptr) {
        reportError(context, NO_SERVER, NO_SERVER_ADVICE);
        return NO_SERVER;
    }
    const int width = context.sceneInfo != nullptr ? context.sceneInfo->frameWidth : 0;
    const int height = context.sceneInfo != nullptr ? context.sceneInfo->frameHeight : 0;
    // A missing scene service gives 0 by 0 and ends here as well.
    if (width <= 0 || height <= 0)
        return NO_BUFFERS;
    context.frameWidth = width;
    context.frameHeight = height;
    // Cleared as an empty frame, so that no pass ever reads memory nothing has written.
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    context.planeRed = allocatePlane<unsigned char>(pixels, 0);
    context.planeGreen = allocatePlane<unsigned char>(pixels, 0);
    context.planeBlue = allocatePlane<unsigned char>(pixels, 0);
    context.planeAlpha = allocatePlane<unsigned char>(pixels, 0);
    context.planeDepth = allocatePlane<float>(pixels, EMPTY_DEPTH);
    if (!context.planeRed || !context.planeGreen || !context.planeBlue || !context.planeAlpha ||
        !context.planeDepth) {
        releasePlanes(context);
        return NO_BUFFERS;
    }
    // This capacity is a first estimate, which compositePixel corrects when the segment count has
    // changed.
    if (!allocateSortEntries(context, countSortCapacity(context.registry, false)))
        return NO_SORTING;
    return nullptr;
}

void endRender(CompositorModule &module)
{
    // Makes a second call, or a call without a start, do nothing.
    if (!module.initialised)
        return;
    CompositorContext &context = module.context;
    releasePlanes(context);
    releaseSortEntries(context);
    // Needs the global function and the acquired record, so it runs before the pointers below are
    // cleared.
    releaseServices(context.global, module.acquired);
    // The released services must not be used again; the filter keeps its own message service.
    context.registry = nullptr;
    context.itemInfo = nullptr;
    context.sceneInfo = nullptr;
    context.cameraInfo = nullptr;
    context.lightInfo = nullptr;
    context.objectInfo = nullptr;
    context.imageList = nullptr;
    context.multiThread = nullptr;
    if (context.global != nullptr)
        context.messages = pluginkit::lookUp<HostMessageFuncs>(context.global, HOST_MESSAGES_NAME);
    module.initialised = false;
}

namespace {

// Plane `threadIndex`, `threadIndex` + threadCount, ... of the four reduced into the plate.
void reducePlanes(void *data, int threadIndex, int threadCount)
{
    CompositorModule &module = *static_cast<CompositorModule *>(data);
    CompositorContext &context = module.context;
    const int W = context.frameWidth;
    const int H = context.frameHeight;
    PlateCopies &plate = module.plate;
    const unsigned char *bytes[3] = {context.planeRed, context.planeGreen, context.planeBlue};
    unsigned char *reduced[3] = {plate.red, plate.green, plate.blue};
    // With three threads, thread 0 takes planes 0 and 3, thread 1 plane 1 and thread 2 plane 2. No
    // two threads write the same plane, so no lock is needed.
    for (int p = threadIndex; p < 4; p += threadCount) {
        if (p < 3)
            downsampleBytes(W, H, bytes[p], PREVIEW_WIDTH, PREVIEW_HEIGHT, reduced[p]);
        else
            downsampleFloats(W, H, context.planeDepth, PREVIEW_WIDTH, PREVIEW_HEIGHT, plate.depth);
    }
}

} // namespace

void reducePlate(CompositorModule &module)
{
    // The four planes are reduced on as many of the host's threads when it has them.
    const HostMultiThread *threads = module.context.multiThread;
    if (threads != nullptr && threads->run != nullptr)
        threads->run(reducePlanes, &module, 4);
    else
        reducePlanes(&module, 0, 1);
}

void compositePixel(CompositorModule &module, const HostPixelAccess &access)
{
    CompositorContext &context = module.context;
    // Must be set before the pass: rasterizeFibers returns without drawing while it is null, and
    // the render pass's light sums query the host through it.
    context.pixelAccess = &access;
    if (context.planeRed == nullptr)
        return;
    // Besides newTimeCompositor, a preview pass clears this flag, so the next pixel draws the
    // frame again. The plate is reduced first, while the planes still hold only what the pre
    // filter captured; the pass then draws fibers into those same planes.
    if (!module.frameComposited) {
        if (preFilterPresent(module))
            reducePlate(module);
        // The host runs the anchor's first update after the render's start, so the segment
        // counts are known only now: the entries follow them (the pass itself allocates
        // nothing). When they cannot, the pass keeps the old ones and reports the mismatch.
        const int segments = countSortCapacity(context.registry, false);
        if (segments != context.sortCapacity) {
            // The old array is set aside, not freed, so that a failed allocation can restore it
            // together with its capacity. If 500 entries should become 800 and cannot, the pass
            // draws the first 500 segments.
            SortEntry *kept = context.sortEntries;
            const int keptCapacity = context.sortCapacity;
            context.sortEntries = nullptr;
            if (allocateSortEntries(context, segments)) {
                delete[] kept;
            } else {
                context.sortEntries = kept;
                context.sortCapacity = keptCapacity;
            }
        }
        rasterizeFibers(module, context.time, 0);
        // Set even if the pass returned early, so the remaining pixels do not each try it again.
        module.frameComposited = true;
    }
    double ix = 0.0;
    double iy = 0.0;
    const long long index = pixelIndex(context, access, ix, iy);
    if (index < 0)
        return;
    module.subpixelX = access.sx - ix;
    module.subpixelY = access.sy - iy;
    float depth = 0.0f;
    unsigned char rgba[4] = {0, 0, 0, 0};
    access.getFloats(access.hostData, HOST_BUFFER_DEPTH, 1, &depth);
    access.getBytes(access.hostData, HOST_BUFFER_RGBA_BYTES, 4, rgba);
    // The comparison is strict: at equal depth the host's pixel stays. Alpha is replaced along
    // with the colour, and no blending happens here.
    if (context.planeDepth[index] < depth) {
        rgba[0] = context.planeRed[index];
        rgba[1] = context.planeGreen[index];
        rgba[2] = context.planeBlue[index];
        rgba[3] = context.planeAlpha[index];
    }
    access.setRGBA(access.hostData, rgba);
}

void capturePixel(CompositorModule &module, const HostPixelAccess &access)
{
    CompositorContext &context = module.context;
    if (context.planeRed == nullptr)
        return;
    double ix = 0.0;
    double iy = 0.0;
    const long long index = pixelIndex(context, access, ix, iy);
    if (index < 0)
        return;
    unsigned char rgba[4] = {0, 0, 0, 0};
    float depth = 0.0f;
    access.getBytes(access.hostData, HOST_BUFFER_RGBA_BYTES, 4, rgba);
    access.getFloats(access.hostData, HOST_BUFFER_DEPTH, 1, &depth);
    // Samples of one pixel share an index, so the last one captured stays: sx = 12.25 and 12.75
    // both write column 12.
    context.planeRed[index] = rgba[0];
    context.planeGreen[index] = rgba[1];
    context.planeBlue[index] = rgba[2];
    context.planeAlpha[index] = rgba[3];
    context.planeDepth[index] = depth;
    // Hands back the bytes just read, so this filter leaves the image unchanged.
    access.setRGBA(access.hostData, rgba);
}

} // namespace kempt::comptress
