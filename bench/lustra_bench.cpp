// Lustra: shading samples per second on 10,000 line fibers of 8 segments, with two lights and
// each of the lighting models, as the host calls the shader's evaluation: one sample on every
// segment in turn. The world matrix is rebuilt for every sample (the object has a parent), the
// light loop asks the host's illuminate for every light. The mapping case reads a 256 x 64
// image through the image list.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "lustra/hair_lighting.h"
#include "lustra/lustra_module.h"

using namespace kempt;
using namespace kempt::lustra;

namespace {

constexpr int fiberCount = 10000;
constexpr int segmentCount = 8;

// Only the addresses of these four ints are used. Each gives a distinct non-null item id, so the
// callbacks below can tell items apart by comparing pointers.
int objectTag, parentTag, keyTag, rimTag;
const HostItemID object = reinterpret_cast<HostItemID>(&objectTag);
const HostItemID parent = reinterpret_cast<HostItemID>(&parentTag);
const HostItemID key = reinterpret_cast<HostItemID>(&keyTag);
const HostItemID rim = reinterpret_cast<HostItemID>(&rimTag);

// Walking the lights with nextItem gives key, then rim, then null. Any other item type gives an
// empty list.
HostItemID firstItem(int type, HostItemID)
{
    return type == HOST_ITEM_LIGHT ? key : nullptr;
}
HostItemID nextItem(HostItemID item)
{
    return item == key ? rim : nullptr;
}
const char *itemName(HostItemID)
{
    return "";
}
int itemType(HostItemID item)
{
    return item == key || item == rim ? HOST_ITEM_LIGHT : HOST_ITEM_OBJECT;
}
// The chain is object, parent, null, so a walk up the parents ends after one step.
HostItemID itemParent(HostItemID item)
{
    return item == object ? parent : nullptr;
}
void itemParam(HostItemID item, int param, double time, double vector[3])
{
    // Scaling must answer 1 on each axis, as zeros would flatten the matrix. Rotation depends on
    // time: at the module's time of 0.5 its first component is 0.05. Only the parent has an
    // offset, 0.5 along the second axis.
    const bool scaling = param == HOST_PARAM_SCALING;
    vector[0] = scaling ? 1.0 : (param == HOST_PARAM_ROTATION ? 0.1 * time : 0.0);
    vector[1] = scaling ? 1.0 : (item == parent && param == HOST_PARAM_POSITION ? 0.5 : 0.0);
    vector[2] = scaling ? 1.0 : 0.0;
}
void ambient(double, double color[3])
{
    color[0] = color[1] = color[2] = 0.2;
}
int lightType(HostItemID)
{
    return HOST_LIGHT_DISTANT;
}
void lightColor(HostItemID, double, double color[3])
{
    color[0] = color[1] = color[2] = 1.0;
}
unsigned int lightFlags(HostItemID)
{
    return 0;
}
int illuminate(void *, HostItemID light, const double *, double direction[3], double color[3])
{
    // Both directions are near unit length but not normalised: key's is about 1.0005, rim's about
    // 1.006.
    direction[0] = light == key ? 0.6 : -0.3;
    direction[1] = -0.6;
    direction[2] = light == key ? 0.53 : -0.75;
    color[0] = color[1] = color[2] = light == key ? 1.0 : 0.6;
    return 1;
}
void imageRgb(HostImageID, int x, int y, unsigned char rgb[3])
{
    rgb[0] = static_cast<unsigned char>(x);
    // Over the 64 rows this reaches 4 * 63 = 252, so it fits a byte without wrapping.
    rgb[1] = static_cast<unsigned char>(4 * y);
    rgb[2] = 128;
}

const HostItemInfo itemInfo = {firstItem, nextItem, itemName, itemType, itemParent, itemParam};
const HostLightInfo lightInfo = {ambient, lightType, lightColor, lightFlags};
const HostImageList imageList = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, imageRgb};

void BM_ShadeFiberSample(benchmark::State &state)
{
    // Points lie fiber after fiber, nine to each, so point j of fiber f is at index 9 * f + j. The
    // anchor borrows this storage, so the vector must not grow once data() is taken.
    std::vector<Vec3> points;
    points.reserve(fiberCount * (segmentCount + 1));
    for (int f = 0; f < fiberCount; ++f)
        for (int j = 0; j <= segmentCount; ++j)
            points.push_back({0.001 * f, 0.01 * j, 0.0001 * j * j});
    AnchorInstance anchor;
    anchor.object = object;
    anchor.segments = segmentCount;
    anchor.sides = 1;
    anchor.coordType = ANCHOR_COORD_NONE;
    anchor.pointCount = static_cast<int>(points.size());
    anchor.polygonCount = fiberCount * segmentCount;
    anchor.pointPositions = points.data();
    FiberRegistry registry;
    registry.first = &anchor;

    LustraModule module;
    module.itemInfo = &itemInfo;
    module.lightInfo = &lightInfo;
    module.imageList = &imageList;
    module.registry = &registry;
    module.time = 0.5;
    ShaderInstance shader;
    shader.lightingModel = static_cast<int>(state.range(0));
    shader.useAmbient = 1;
    shader.colorRandomize = 20;
    if (state.range(1) != 0) {
        // The id only has to be non-null, since imageRgb ignores it and makes its pixels from x
        // and y.
        shader.mapImage = reinterpret_cast<HostImageID>(1);
        shader.mapWidth = 256;
        shader.mapHeight = 64;
    }

    int polygon = 0;
    double sum = 0.0;
    for (auto _ : state) {
        // A fresh zeroed sample with its inputs set again keeps one pass's shaded colour from
        // feeding into the next.
        HostShaderAccess sample{};
        // Polygon 17 is segment 1 of fiber 2, which puts the sample at x 0.002 and y 0.015,
        // halfway up that segment.
        const int fiber = polygon / segmentCount;
        const int segment = polygon % segmentCount;
        sample.oPos[0] = sample.wPos[0] = 0.001 * fiber;
        sample.oPos[1] = sample.wPos[1] = 0.01 * (segment + 0.5);
        sample.raySource[2] = -1.0;
        sample.objID = object;
        sample.polNum = polygon;
        sample.color[0] = 0.6;
        sample.color[1] = 0.45;
        sample.color[2] = 0.3;
        sample.diffuse = 0.9;
        sample.specular = 0.6;
        sample.roughness = 0.3;
        sample.illuminate = illuminate;
        shadeFiberSample(module, shader, sample);
        sum += sample.color[0];
        // Wraps to 0 after polygon 79,999, so the index stays within the anchor's polygons however
        // many iterations run.
        polygon = polygon + 1 == anchor.polygonCount ? 0 : polygon + 1;
    }
    // Using the sum keeps the compiler from discarding the shading results.
    benchmark::DoNotOptimize(sum);
    // One iteration shades one sample, so items per second reads as samples per second.
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Arguments: lighting model (0 light hair, 1 dark hair), mapping image (0 none, 1 256 x 64).
BENCHMARK(BM_ShadeFiberSample)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

BENCHMARK_MAIN();
