// The rasterizer's pass: the sort pass, then the draw pass. Everything a clone's line needs
// that does not depend on drawing order is computed on the host's threads, chunk by chunk in
// sort order, at most CLONE_RING_SLOTS chunks ahead of drawing; the calling thread draws the
// chunks in that order (and computes chunks itself when it would wait), so the planes receive
// the same lines in the same order for any number of threads.
#include "comptress/fiber_rasterizer.h"

#include "comptress/fiber_clones.h"
#include "comptress/fiber_texture.h"
#include "math/item_transform.h"
#include "math/mat4.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace kempt::comptress {

namespace {

// Whether the instance's points hold every segment its polygons name: fiber f owns points
// f (S + 1) ... f (S + 1) + S.
bool modelFits(const AnchorInstance &instance)
{
    const int S = instance.segments;
    if (S <= 0 || instance.polygonCount <= 0 || instance.pointPositions == nullptr)
        return false;
    const std::int64_t last = instance.polygonCount - 1;
    const std::int64_t lastPoint = (last / S) * (S + 1) + last % S + 1;
    return lastPoint < instance.pointCount;
}

void resetPlanes(CompositorContext &context)
{
    const std::size_t pixels = static_cast<std::size_t>(context.frameWidth) *
                               static_cast<std::size_t>(context.frameHeight);
    std::memset(context.planeRed, 0, pixels);
    std::memset(context.planeGreen, 0, pixels);
    std::memset(context.planeBlue, 0, pixels);
    std::memset(context.planeAlpha, 0, pixels);
    std::fill(context.planeDepth, context.planeDepth + pixels, EMPTY_DEPTH);
}

struct PassTargets {
    CompositorContext *context;
    PreviewBuffers *preview; // the preview pass's target, null in the render pass
};

// A stretch of the clones in draw order: `count` clones from clone `firstClone` of entry
// `firstEntry`, on through the entries that follow.
struct ChunkSpan {
    int firstEntry = 0;
    int firstClone = 1;
    int count = 0;
    CloneDraws draws; // the generator at firstClone, when that is not 1
};

// The draw pass shared by its threads. Chunks are handed out in order under `mutex`; chunk c
// goes to ring slot c % CLONE_RING_SLOTS once chunk c - CLONE_RING_SLOTS is drawn, and its slot's
// `ready` holds c + 1 when its lines are complete.
struct DrawPass {
    CompositorModule *module;
    const View *view;
    const LightSource *lights;
    Vec3 ambient;
    double subpixelX = 0.0, subpixelY = 0.0;
    const SortEntry *entries = nullptr;
    int filled = 0;
    PassTargets targets{};

    std::mutex mutex; // guards the fields up to `drawn`
    int nextEntry = 0;
    int nextClone = 1;
    CloneDraws nextDraws;
    int claimed = 0;
    ChunkSpan spans[CLONE_RING_SLOTS];

    std::atomic<int> drawn{0};
    std::atomic<int> ready[CLONE_RING_SLOTS] = {};
};

// The sort pass's order, farthest first.
bool fartherFirst(const SortEntry &a, const SortEntry &b)
{
    return a.depth > b.depth;
}

// Sorting the entries on the host's threads: each thread sorts a run of them, then runs are
// merged pairwise, a round at a time, between the entries and the scratch behind them.
struct ParallelSort {
    SortEntry *entries;
    SortEntry *scratch;
    int count = 0;
    int runs = 0;
    int width = 0;            // runs already merged into one, in the current round
    bool intoScratch = false; // the round's direction
};

int runStart(const ParallelSort &sort, int run)
{
    return static_cast<int>(static_cast<long long>(sort.count) * std::min(run, sort.runs) /
                            sort.runs);
}

void sortRuns(void *data, int threadIndex, int threadCount)
{
    ParallelSort &sort = *static_cast<ParallelSort *>(data);
    for (int r = threadIndex; r < sort.runs; r += threadCount)
        std::sort(sort.entries + runStart(sort, r), sort.entries + runStart(sort, r + 1),
                  fartherFirst);
}

void mergeRuns(void *data, int threadIndex, int threadCount)
{
    ParallelSort &sort = *static_cast<ParallelSort *>(data);
    const SortEntry *from = sort.intoScratch ? sort.entries : sort.scratch;
    SortEntry *to = sort.intoScratch ? sort.scratch : sort.entries;
    const int pairs = (sort.runs + 2 * sort.width - 1) / (2 * sort.width);
    for (int p = threadIndex; p < pairs; p += threadCount) {
        const int begin = runStart(sort, 2 * p * sort.width);
        const int middle = runStart(sort, (2 * p + 1) * sort.width);
        const int end = runStart(sort, (2 * p + 2) * sort.width);
        std::merge(from + begin, from + middle, from + middle, from + end, to + begin,
                   fartherFirst);
    }
}

constexpr int ALL_CLAIMED = -1;
constexpr int RING_FULL = -2;

int clonesOf(const SortEntry &entry)
{
    return std::clamp(entry.instance->vQty, 1, MAX_VQTY);
}

Shading shadingOf(const DrawPass &pass, const SortEntry &entry)
{
    return {pass.lights, entry.instance->useAmbient ? pass.ambient : Vec3{},
            entry.instance->lightingModel};
}

// The next chunk into `span`: its number, ALL_CLAIMED (with `total` the number of chunks), or
// RING_FULL (with `seenDrawn` the drawn count that made it so).
int claimChunk(DrawPass &pass, ChunkSpan &span, int &total, int &seenDrawn)
{
    std::lock_guard<std::mutex> lock(pass.mutex);
    if (pass.nextEntry >= pass.filled) {
        total = pass.claimed;
        return ALL_CLAIMED;
    }
    seenDrawn = pass.drawn.load(std::memory_order_acquire);
    if (pass.claimed >= seenDrawn + CLONE_RING_SLOTS)
        return RING_FULL;
    const int chunk = pass.claimed++;
    span.firstEntry = pass.nextEntry;
    span.firstClone = pass.nextClone;
    if (pass.nextClone > 1)
        span.draws = pass.nextDraws;
    int count = 0;
    while (count < CLONE_CHUNK && pass.nextEntry < pass.filled) {
        const int left = clonesOf(pass.entries[pass.nextEntry]) - pass.nextClone + 1;
        const int take = std::min(left, CLONE_CHUNK - count);
        count += take;
        if (take == left) {
            ++pass.nextEntry;
            pass.nextClone = 1;
            continue;
        }
        // The entry goes on in the next chunk: the generator is carried over to its clone.
        if (pass.nextClone == 1)
            pass.nextDraws = CloneDraws{};
        for (int t = 0; t < take; ++t)
            pass.nextDraws.advance();
        pass.nextClone += take;
    }
    span.count = count;
    pass.spans[chunk % CLONE_RING_SLOTS] = span;
    return chunk;
}

void computeChunk(const DrawPass &pass, const ChunkSpan &span, CloneLine *lines)
{
    const CompositorContext &context = pass.module->context;
    int e = span.firstEntry;
    CloneDraws draws = span.firstClone > 1 ? span.draws : CloneDraws{};
    EntryClones entry;
    prepareEntry(context, pass.entries[e], shadingOf(pass, pass.entries[e]), entry);
    for (int n = 0; n < span.count; ++n) {
        computeClone(context, *pass.view, pass.subpixelX, pass.subpixelY, entry, draws, lines[n]);
        if (draws.clone < entry.clones) {
            draws.advance();
        } else if (n + 1 < span.count) {
            ++e;
            prepareEntry(context, pass.entries[e], shadingOf(pass, pass.entries[e]), entry);
            draws = CloneDraws{};
        }
    }
}

void reportProgress(CompositorModule &module)
{
    if (module.progressChanged != nullptr)
        module.progressChanged(module.progressData);
}

void drawChunk(DrawPass &pass, const ChunkSpan &span, const CloneLine *lines)
{
    CompositorModule &module = *pass.module;
    int e = span.firstEntry;
    int w = span.firstClone;
    for (int n = 0; n < span.count; ++n) {
        const CloneLine &line = lines[n];
        if (line.visible) {
            if (pass.targets.preview != nullptr)
                drawPreviewLine(*pass.targets.preview, line.x0, line.y0, line.x1, line.y1, line.c0,
                                line.alpha, line.c1, line.z0, line.z1);
            else
                drawFiberLine(*pass.targets.context, line.x0, line.y0, line.x1, line.y1, line.c0,
                              line.alpha, line.c1, line.z0, line.z1);
        }
        if (w < clonesOf(pass.entries[e])) {
            ++w;
            continue;
        }
        if (pass.targets.preview != nullptr) {
            module.previewProgress = static_cast<double>(e) / module.context.sortCapacity;
            reportProgress(module);
        }
        ++e;
        w = 1;
    }
}

// Thread 0 draws the chunks in order and computes chunks while the next one to draw is not
// ready; the other threads compute chunks until all are handed out.
void drawPassThread(void *data, int threadIndex, int)
{
    DrawPass &pass = *static_cast<DrawPass *>(data);
    CloneRing &ring = pass.module->clones;
    ChunkSpan span;
    int total = 0;
    int seenDrawn = 0;
    if (threadIndex != 0) {
        for (;;) {
            const int chunk = claimChunk(pass, span, total, seenDrawn);
            if (chunk == ALL_CLAIMED)
                return;
            if (chunk == RING_FULL) {
                pass.drawn.wait(seenDrawn, std::memory_order_acquire);
                continue;
            }
            const int slot = chunk % CLONE_RING_SLOTS;
            computeChunk(pass, span, ring.lines[slot]);
            pass.ready[slot].store(chunk + 1, std::memory_order_release);
            pass.ready[slot].notify_one();
        }
    }
    for (int next = 0;;) {
        const int slot = next % CLONE_RING_SLOTS;
        const int ready = pass.ready[slot].load(std::memory_order_acquire);
        if (ready == next + 1) {
            drawChunk(pass, pass.spans[slot], ring.lines[slot]);
            pass.drawn.store(++next, std::memory_order_release);
            pass.drawn.notify_all();
            continue;
        }
        const int chunk = claimChunk(pass, span, total, seenDrawn);
        if (chunk >= 0) {
            const int own = chunk % CLONE_RING_SLOTS;
            computeChunk(pass, span, ring.lines[own]);
            pass.ready[own].store(chunk + 1, std::memory_order_release);
            continue;
        }
        if (chunk == ALL_CLAIMED && next >= total)
            return;
        // The next chunk is being computed on another thread.
        pass.ready[slot].wait(ready, std::memory_order_acquire);
    }
}

} // namespace

void sortFarthestFirst(const CompositorContext &context, int filled,
                       const std::function<void()> &collectAgain)
{
    const HostMultiThread *threads = context.multiThread;
    const int threadCount =
        threads != nullptr && threads->run != nullptr && threads->threadCount != nullptr
            ? threads->threadCount()
            : 1;
    // Below this the threads' start costs more than they save.
    constexpr int PARALLEL_SORT_ENTRIES = 16384;
    SortEntry *entries = context.sortEntries;
    if (threadCount < 2 || filled < PARALLEL_SORT_ENTRIES) {
        std::sort(entries, entries + filled, fartherFirst);
        return;
    }
    ParallelSort sort{entries, sortScratch(context), filled, threadCount};
    threads->run(sortRuns, &sort, 0);
    for (sort.width = 1; sort.width < sort.runs; sort.width *= 2) {
        sort.intoScratch = !sort.intoScratch;
        threads->run(mergeRuns, &sort, 0);
    }
    if (sort.intoScratch)
        std::copy(sort.scratch, sort.scratch + filled, entries);
    for (int i = 1; i < filled; ++i)
        if (!fartherFirst(entries[i - 1], entries[i])) {
            collectAgain();
            std::sort(entries, entries + filled, fartherFirst);
            return;
        }
}

namespace {

// The sort entries of the pass, in registry and segment order: their number (at most
// sortCapacity), and in `appended` the number of segments that take part. Sets each enabled
// instance's matrices for the pass, and each texture's image size.
int collectEntries(CompositorContext &context, const View &view, double time, int &appended)
{
    appended = 0;
    int filled = 0;
    for (AnchorInstance *instance = context.registry->first; instance != nullptr;
         instance = instance->next) {
        if (CompositorTexture *texture = textureOf(*instance)) {
            texture->imageWidth = 0;
            texture->imageHeight = 0;
            if (texture->image != nullptr && context.imageList != nullptr)
                context.imageList->size(texture->image, &texture->imageWidth,
                                        &texture->imageHeight);
        }
        if (instance->compositorOn == 0)
            continue;
        instance->cameraPosition = view.camPos;
        instance->objectWorld = itemWorldMatrix(*context.itemInfo, instance->object, time);
        instance->objectRotation = instance->objectWorld;
        instance->objectRotation.m[12] = 0.0;
        instance->objectRotation.m[13] = 0.0;
        instance->objectRotation.m[14] = 0.0;
        matMultiply(instance->objectWorld, view.worldToCamera, instance->objectToCamera);
        if (!modelFits(*instance))
            continue;
        const int S = instance->segments;
        for (int k = 0; k < instance->polygonCount; ++k) {
            ++appended;
            if (filled >= context.sortCapacity || context.sortEntries == nullptr)
                continue;
            const int i = (k / S) * (S + 1) + k % S;
            Vec3 A;
            Vec3 B;
            transformPoint(instance->pointPositions[i], instance->objectWorld, A);
            transformPoint(instance->pointPositions[i + 1], instance->objectWorld, B);
            Vec3 middle;
            blend(A, B, middle, 0.5, 0.5);
            context.sortEntries[filled++] = {view.depth(middle), instance, k};
        }
    }
    return filled;
}

} // namespace

void rasterizeFibers(CompositorModule &module, double time, int previewMode)
{
    CompositorContext &context = module.context;
    const bool preview = previewMode != 0;
    PassTargets targets{&context, preview ? module.preview : nullptr};
    if (preview) {
        if (targets.preview == nullptr)
            return;
    } else {
        if (context.planeRed == nullptr || context.planeDepth == nullptr)
            return;
        if (!preFilterPresent(module))
            resetPlanes(context);
    }
    if (context.pixelAccess == nullptr)
        return;
    if (context.registry == nullptr || context.itemInfo == nullptr || context.cameraInfo == nullptr)
        return;

    View view;
    if (!setUpView(context, time, preview, view))
        return;

    // Sort pass: one entry per real segment of the enabled instances.
    int appended = 0;
    const int filled = collectEntries(context, view, time, appended);
    if (appended != context.sortCapacity)
        reportError(context, "mismatch!", nullptr);
    sortFarthestFirst(context, filled, [&] { collectEntries(context, view, time, appended); });

    // Draw pass, farthest segments first.
    LightSource lights;
    lights.itemInfo = context.itemInfo;
    lights.lightInfo = context.lightInfo;
    lights.access = preview ? nullptr : context.pixelAccess;
    lights.time = time;
    LightList listed;
    listLights(lights, listed);
    lights.list = &listed;
    Vec3 ambient;
    if (context.lightInfo != nullptr) {
        double a[3] = {0.0, 0.0, 0.0};
        context.lightInfo->ambient(time, a);
        ambient = {a[0], a[1], a[2]};
    }
    if (filled > 0) {
        DrawPass pass;
        pass.module = &module;
        pass.view = &view;
        pass.lights = &lights;
        pass.ambient = ambient;
        pass.subpixelX = module.subpixelX;
        pass.subpixelY = module.subpixelY;
        pass.entries = context.sortEntries;
        pass.filled = filled;
        pass.targets = targets;
        const HostMultiThread *threads = context.multiThread;
        if (threads != nullptr && threads->run != nullptr && threads->threadCount != nullptr &&
            threads->threadCount() > 1)
            threads->run(drawPassThread, &pass, 0);
        else
            drawPassThread(&pass, 0, 1);
    }
    if (preview) {
        module.previewProgress = 0.0;
        reportProgress(module);
        module.frameComposited = false;
    }
}

} // namespace kempt::comptress
