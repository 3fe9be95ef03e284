// Anchor: point evaluations per second for 100,000 line fibers of 8 segments (900,000 points)
// on an object that moves along a circle, one pass per frame at the frame's own time, through
// the displacement handler's callback table as the host calls it. Dynamic mode runs one
// physics step per segment (three drive samples each); the spherical and cartesian types
// blend an incoming deformation. A "wind" light is in the scene for the per-pass light scan.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "anchor/anchor_module.h"
#include "anchor/displacement_handler.h"

using namespace kempt;
using namespace kempt::anchor;

namespace {

constexpr int fiberCount = 100000;
constexpr int segmentCount = 8;
constexpr int pointCount = fiberCount * (segmentCount + 1);
constexpr int polygonCount = fiberCount * segmentCount;

// The scene: one fiber object, one wind light.
int objectTag;
int lightTag;
const HostItemID object = reinterpret_cast<HostItemID>(&objectTag);
const HostItemID light = reinterpret_cast<HostItemID>(&lightTag);

HostItemID firstItem(int type, HostItemID)
{
    return type == HOST_ITEM_OBJECT ? object : type == HOST_ITEM_LIGHT ? light : nullptr;
}
HostItemID nextItem(HostItemID)
{
    return nullptr;
}
const char *itemName(HostItemID item)
{
    return item == light ? "wind" : "hair";
}
int itemType(HostItemID item)
{
    return item == light ? HOST_ITEM_LIGHT : HOST_ITEM_OBJECT;
}
HostItemID itemParent(HostItemID)
{
    return nullptr;
}
void itemParam(HostItemID item, int param, double time, double v[3])
{
    v[0] = v[1] = v[2] = 0.0;
    if (param == HOST_PARAM_SCALING) {
        v[0] = v[1] = v[2] = 1.0;
    } else if (param == HOST_PARAM_POSITION && item == object) {
        v[0] = std::cos(3.0 * time);
        v[2] = std::sin(3.0 * time);
    } else if (param == HOST_PARAM_ROTATION && item == object) {
        v[0] = 0.5 * time;
    }
}
const HostItemInfo itemInfo = {firstItem, nextItem, itemName, itemType, itemParent, itemParam};

const char *objectFile(HostItemID)
{
    return "";
}
int objectPoints(HostItemID)
{
    return pointCount;
}
int objectPolygons(HostItemID)
{
    return polygonCount;
}
const HostObjectInfo objectInfo = {objectFile, objectPoints, objectPolygons};

void ambient(double, double c[3])
{
    c[0] = c[1] = c[2] = 0.0;
}
int lightType(HostItemID)
{
    return HOST_LIGHT_DISTANT;
}
void lightColor(HostItemID, double, double c[3])
{
    c[0] = 0.2;
    c[1] = c[2] = 0.0;
}
unsigned int lightFlags(HostItemID)
{
    return 0;
}
const HostLightInfo lightInfo = {ambient, lightType, lightColor, lightFlags};

HostSceneInfo sceneInfo = {"bench", "bench.toml", 0, 1000, 1, 30.0, 640, 480, 1.0};

void *lookUp(const char *name, int)
{
    const std::string key = name;
    if (key == HOST_ITEM_INFO_NAME)
        return const_cast<HostItemInfo *>(&itemInfo);
    if (key == HOST_OBJECT_INFO_NAME)
        return const_cast<HostObjectInfo *>(&objectInfo);
    if (key == HOST_LIGHT_INFO_NAME)
        return const_cast<HostLightInfo *>(&lightInfo);
    if (key == HOST_SCENE_INFO_NAME)
        return &sceneInfo;
    return nullptr;
}

// Fibers on a unit sphere, rising along its normal in steps of 0.02.
std::vector<HostDisplacementAccess> sphereFibers()
{
    std::vector<HostDisplacementAccess> points(pointCount);
    const double golden = 2.399963229728653;
    for (int f = 0; f < fiberCount; ++f) {
        const double y = 1.0 - 2.0 * (f + 0.5) / fiberCount;
        const double r = std::sqrt(1.0 - y * y);
        const double normal[3] = {r * std::cos(golden * f), y, r * std::sin(golden * f)};
        for (int j = 0; j <= segmentCount; ++j) {
            HostDisplacementAccess &p = points[f * (segmentCount + 1) + j];
            for (int c = 0; c < 3; ++c)
                p.orig[c] = p.source[c] = normal[c] * (1.0 + 0.02 * j);
            p.source[0] += 0.01 * j; // an incoming deformation for the blending types
        }
    }
    return points;
}

void evaluateFrames(benchmark::State &state, int coordType)
{
    startAnchorModule();
    HostDisplacementHandler handler{};
    if (activateDisplacementHandler(3, lookUp, &handler, nullptr) != HOST_DONE) {
        state.SkipWithError("activation failed");
        stopAnchorModule();
        return;
    }
    HostError error = nullptr;
    HostInstance instance = handler.create(&error, object);
    static_cast<AnchorInstance *>(instance)->coordType = coordType;
    const std::vector<HostDisplacementAccess> pristine = sphereFibers();
    std::vector<HostDisplacementAccess> points = pristine;
    const double frameTime = anchorModule()->frameTime;

    // The rest pass at time 0.0.
    handler.newTime(instance, object, 0, 0.0);
    for (HostDisplacementAccess &p : points)
        handler.evaluate(instance, &p);

    int frame = 1;
    for (auto _ : state) {
        state.PauseTiming();
        points = pristine;
        state.ResumeTiming();
        handler.newTime(instance, object, frame, frame * frameTime);
        for (HostDisplacementAccess &p : points)
            handler.evaluate(instance, &p);
        benchmark::DoNotOptimize(points.data());
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pointCount));
    state.counters["fibers"] = fiberCount;
    handler.destroy(instance);
    stopAnchorModule();
}

void BM_AnchorDynamic(benchmark::State &state)
{
    evaluateFrames(state, ANCHOR_COORD_DYNAMIC);
}
void BM_AnchorSpherical(benchmark::State &state)
{
    evaluateFrames(state, ANCHOR_COORD_SPHERICAL);
}
void BM_AnchorCartesian(benchmark::State &state)
{
    evaluateFrames(state, ANCHOR_COORD_CARTESIAN);
}

BENCHMARK(BM_AnchorDynamic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorSpherical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorCartesian)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
