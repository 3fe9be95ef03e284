// Module-wide state of comptress.p: the compositor context (host services, full-frame planes,
// sort entries) and the values beside it that the filter, the pre-filter, the rasterizer and the
// panel share. One host thread calls everything, so nothing is locked; the rasterizer computes
// its clones on the host's threads but only reads this state there (fiber_rasterizer.cpp).
//
// Spaces: the planes are frame pixels, element y * W + x with row 0 at the top; the preview
// buffers and plate copies are the same at 300 x 225. Depths are distances along the camera's
// forward axis in scene units.
#pragma once

#include "comptress/clone_line.h"
#include "fiber/fiber_registry.h"
#include "host/layout.h"
#include "host/services.h"

#include <tuple>

namespace kempt::comptress {

inline constexpr int PREVIEW_WIDTH = 300;
inline constexpr int PREVIEW_HEIGHT = 225;
inline constexpr int PREVIEW_PIXELS = PREVIEW_WIDTH * PREVIEW_HEIGHT;

/// The depth of a plane pixel that holds no fiber (farther than anything the host renders).
inline constexpr float EMPTY_DEPTH = 1.3e12f;

/// One real segment taking part in a frame.
struct SortEntry {
    double depth = 0.0; // of the segment's midpoint
    AnchorInstance *instance = nullptr;
    int segmentIndex = 0; // k: fiber k / segments, segment k % segments
};

/// The host services the compositor acquires for a render or a panel, in acquisition order.
enum CompositorService {
    SERVICE_MESSAGES,
    SERVICE_ITEM_INFO,
    SERVICE_SCENE_INFO,
    SERVICE_CAMERA_INFO,
    SERVICE_LIGHT_INFO,
    SERVICE_OBJECT_INFO,
    SERVICE_IMAGE_LIST,
    SERVICE_REGISTRY,
    SERVICE_MULTITHREAD, // optional: without it the pass runs on the calling thread
    SERVICE_COUNT
};

struct CompositorContext {
    int version = 0;                 // of the latest handler activation
    HostGlobalFunc global = nullptr; // from the latest activation
    const HostMessageFuncs *messages = nullptr;
    const HostSceneInfo *sceneInfo = nullptr;
    const HostImageList *imageList = nullptr;
    const HostObjectInfo *objectInfo = nullptr;
    const HostItemInfo *itemInfo = nullptr;
    const HostLightInfo *lightInfo = nullptr;
    const HostCameraInfo *cameraInfo = nullptr;
    FiberRegistry *registry = nullptr;
    const HostMultiThread *multiThread = nullptr; // null: everything on the calling thread
    unsigned char *planeRed = nullptr;            // W x H each; absent outside a render
    unsigned char *planeGreen = nullptr;
    unsigned char *planeBlue = nullptr;
    unsigned char *planeAlpha = nullptr;
    double time = 0.0; // seconds, of the current frame
    float *planeDepth = nullptr;
    int frameWidth = 0;
    int frameHeight = 0;
    const HostPixelAccess *pixelAccess = nullptr; // of the latest evaluated pixel
    SortEntry *sortEntries = nullptr;
    int sortCapacity = 0;
};

/// The 300 x 225 reduction of the latest background plate (zero at load).
struct PlateCopies {
    unsigned char red[PREVIEW_PIXELS] = {};
    unsigned char green[PREVIEW_PIXELS] = {};
    unsigned char blue[PREVIEW_PIXELS] = {};
    float depth[PREVIEW_PIXELS] = {};
};

/// The panel's preview, re-composited by "refresh".
struct PreviewBuffers {
    unsigned char red[PREVIEW_PIXELS];
    unsigned char green[PREVIEW_PIXELS];
    unsigned char blue[PREVIEW_PIXELS];
    float depth[PREVIEW_PIXELS];
};

struct CompositorModule {
    CompositorContext context;
    bool frameComposited = false;      // the fibers of the current frame are drawn
    int preFilterCount = 0;            // live ZANTO_Vcomp_pre instances
    bool initialised = false;          // between init and cleanup
    bool acquired[SERVICE_COUNT] = {}; // which services the current render holds
    // Fractions of the latest pixel's sample position. They start at a pixel centre's 0.5, as
    // if a pixel had been evaluated before: the first frame a process renders then places its
    // clones exactly as every later frame does, so a range of frames renders the same pixels
    // however it is split across processes.
    double subpixelX = 0.5;
    double subpixelY = 0.5;
    int frame = 0;
    PlateCopies plate;
    PreviewBuffers *preview = nullptr; // while the panel shows a preview
    CloneRing clones;                  // the draw pass's lines between computing and drawing
    double previewProgress = 0.0;
    /// Redraws the panel's progress bar; set by the panel while it is open.
    void (*progressChanged)(void *data) = nullptr;
    void *progressData = nullptr;
    char description[64] = "Virtual fiber compositor";
};

/// The module of the loaded comptress.p; null before start-up and after shut-down.
CompositorModule *compositorModule();

/// Module start-up: creates the module on the first call; later calls share it. Null when it
/// cannot be allocated.
CompositorModule *startCompositorModule();

/// Module shut-down: the last call releases the module. Texture records comptress attached to
/// anchor instances are released first and detached, because their release function lives in
/// this file and must not be called once it is unloaded.
void stopCompositorModule();

inline bool preFilterPresent(const CompositorModule &module)
{
    return module.preFilterCount > 0;
}

/// Acquires the services in their order through `global` into the context and takes the
/// registry (null without KEMPT_Server). Marks what it acquired in `held`.
void acquireServices(CompositorContext &context, HostGlobalFunc global, bool held[SERVICE_COUNT]);
/// Releases what `held` marks through `global`, in acquisition order, and clears the marks.
void releaseServices(HostGlobalFunc global, bool held[SERVICE_COUNT]);

/// The context's service tables (what acquireServices fills), to put back after a panel.
using ServiceTables =
    std::tuple<const HostMessageFuncs *, const HostSceneInfo *, const HostImageList *,
               const HostObjectInfo *, const HostItemInfo *, const HostLightInfo *,
               const HostCameraInfo *, FiberRegistry *, const HostMultiThread *>;

/// The context's service slots, in ServiceTables order: read them as ServiceTables or assign
/// ServiceTables to them.
inline auto serviceSlots(CompositorContext &context)
{
    return std::tie(context.messages, context.sceneInfo, context.imageList, context.objectInfo,
                    context.itemInfo, context.lightInfo, context.cameraInfo, context.registry,
                    context.multiThread);
}

/// The registry through a transient look-up of KEMPT_Server; null without one.
FiberRegistry *lookUpRegistry(HostGlobalFunc global);

/// An error through the context's message service, when there is one.
void reportError(const CompositorContext &context, const char *line1, const char *line2);

/// Releases the planes and marks them absent.
void releasePlanes(CompositorContext &context);

/// The sum of polygonCount over the instances whose compositorOn satisfies `on`.
int countSortCapacity(const FiberRegistry *registry, bool exactlyOne);

/// Releases any previous sort entries and allocates `sortCapacity` of them, and as many again
/// behind them for the sort to merge into (sortScratch). False (with no entries and capacity 0)
/// when that fails.
bool allocateSortEntries(CompositorContext &context, int capacity);
inline SortEntry *sortScratch(const CompositorContext &context)
{
    return context.sortEntries + context.sortCapacity;
}
void releaseSortEntries(CompositorContext &context);

} // namespace kempt::comptress
