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
#include "tests/anchor/fake_layout_host.h"

using namespace kempt;
using namespace kempt::anchor;

namespace {

constexpr int fiberCount = 100000;
constexpr int segmentCount = 8;
constexpr int pointCount = fiberCount * (segmentCount + 1);
constexpr int polygonCount = fiberCount * segmentCount;

// The scene, in the stand-in Layout host the anchor tests use: one fiber object moving along a
// circle, one "wind" light.
struct BenchScene {
    test::FakeLayoutHost host;
    test::FakeItem &hair = host.addObject("hair", pointCount, polygonCount);
    test::FakeItem &wind = host.addLight("wind");

    BenchScene()
    {
        hair.position = [](double time) {
            return Vec3{std::cos(3.0 * time), 0.0, std::sin(3.0 * time)};
        };
        hair.rotation = [](double time) { return Vec3{0.5 * time, 0.0, 0.0}; };
        wind.color = Vec3{0.2, 0.0, 0.0};
    }
};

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
    BenchScene scene;
    const HostItemID object = scene.hair.id();
    startAnchorModule();
    HostDisplacementHandler handler{};
    if (activateDisplacementHandler(3, test::FakeLayoutHost::global(), &handler, nullptr) !=
        HOST_DONE) {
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
