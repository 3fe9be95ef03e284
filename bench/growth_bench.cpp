// Fiber growth in build mode through the host's mesh-edit session: 100,000 fibers of 8
// segments on a 10,000-polygon layer, as line fibers and as 6-sided tubes. The tool's own path
// adds without saying how much (reserved:0, as kempt grow does); reserved:1 reserves the
// storage for the expected additions first. BM_GrowTubeCounts grows 10,000, 30,000 and
// 100,000 tubes on the tool's path: their fibers/s should not fall with the count. Every
// benchmark times the builds after an untimed first one, whose memory is mapped fresh: the
// first build of a process is what kempt grow's end-to-end time holds.
#include <benchmark/benchmark.h>

#include <memory>

#include "fiber/fiber_layout.h"
#include "hostapp/mesh/mesh.h"
#include "hostapp/mesh_edit/mesh_edit_session.h"
#include "hostapp/services/host_session.h"
#include "plexmod/core/fiber_growth.h"
#include "plexmod/core/layer_polygons.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/modeler_state.h"

namespace {

using namespace kempt;
using kempt::host::Mesh;

constexpr int GRID = 100; // GRID x GRID quads
constexpr int FIBERS = 100000;
constexpr int SEGMENTS = 8;

// A gently rolling floor of GRID x GRID quads on one surface (with host data, so it keeps its
// name), each facing up and slightly tilted.
Mesh rollingFloor()
{
    Mesh mesh;
    mesh.surfaces.push_back({"Scalp", {'C', 'O', 'L', 'R', 0, 4, 120, 90, 60, 0}});
    mesh.points.reserve((GRID + 1) * (GRID + 1));
    for (int i = 0; i <= GRID; ++i)
        for (int j = 0; j <= GRID; ++j)
            host::addPoint(mesh, {i * 0.01, 0.002 * ((i * 7 + j * 3) % 5), j * 0.01});
    for (int i = 0; i < GRID; ++i)
        for (int j = 0; j < GRID; ++j) {
            const auto at = [](int a, int b) {
                return static_cast<std::uint32_t>(a * (GRID + 1) + b);
            };
            const std::uint32_t quad[4] = {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)};
            host::addPolygon(mesh, quad, 0);
        }
    return mesh;
}

// range(0): fiber sides; range(1): 1 to curl, kink and jitter the fibers as well (default
// settings otherwise: gravity 0.3); range(2): 1 to reserve the mesh storage for the expected
// additions first, as a host that knows the counts can.
void growFibers(benchmark::State &bench, int sides, bool shaped, bool reserved, int fiberCount)
{
    const Mesh floor = rollingFloor();
    host::HostSession hostSession;
    std::int64_t fibers = 0;
    std::int64_t points = 0;
    // One build: the layer, the edit and the surface set up untimed, the growth (and, when
    // `reserved`, the reservation) timed when `timed`.
    auto build = [&](bool timed) {
        if (timed)
            bench.PauseTiming();
        auto layer = std::make_unique<Mesh>(floor);
        auto edit = std::make_unique<host::MeshEditSession>(*layer);
        host::MeshEditSession::serve(hostSession.globals());
        plexmod::ModelerState state;
        state.surfaceFuncs = host::MeshEditSession::surfaceListFuncs();
        state.meshEdit = host::MeshEditSession::beginFunction()(0, plexmod::POLYGON_USER_DATA_BYTES,
                                                                HOST_SELECT_ALL);
        plexmod::measureLayer(state);
        plexmod::collectSurfaces(state);
        plexmod::SurfaceSettings &scalp = *state.surfaceList;
        scalp.fiberQty = fiberCount;
        scalp.segmentQty = SEGMENTS;
        scalp.fiberSides = static_cast<std::int16_t>(sides);
        scalp.fiberLength = 0.05;
        if (shaped) {
            scalp.curl = 0.2;
            scalp.kink = 0.1;
            scalp.jitter[0] = scalp.jitter[2] = 0.1;
        }
        plexmod::GrowthPass pass(state);
        if (timed)
            bench.ResumeTiming();

        if (reserved) {
            const auto pointCount = static_cast<std::size_t>(pointsPerFiber(SEGMENTS, sides));
            const auto polygonCount = static_cast<std::size_t>(polygonsPerFiber(SEGMENTS, sides));
            edit->reserveAdditions(fiberCount * pointCount, fiberCount * polygonCount,
                                   fiberCount * polygonCount * 4);
        }
        if (plexmod::growSurface(pass, scalp) != 0)
            bench.SkipWithError("growth stopped");
        state.meshEdit->done(state.meshEdit->state, 0, 0);

        if (timed)
            bench.PauseTiming();
        if (timed) {
            fibers += pass.grownPolygonCount / polygonsPerFiber(SEGMENTS, sides);
            points += pass.grownPointCount;
        }
        plexmod::releaseLayerData(state);
        plexmod::releaseSurfaceList(state);
        edit.reset();
        layer.reset();
        if (timed)
            bench.ResumeTiming();
    };
    // The first build of a process maps all its memory fresh; the host keeps what the builds
    // after the first free (mesh_edit_session.cpp), as the peer keeps its own between the
    // evaluations it is timed by. The timed builds are those after an untimed first one.
    build(false);
    for (auto _ : bench)
        build(true);
    bench.counters["fibers/s"] =
        benchmark::Counter(static_cast<double>(fibers), benchmark::Counter::kIsRate);
    bench.counters["points/s"] =
        benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
    bench.counters["fibers"] =
        benchmark::Counter(static_cast<double>(fibers), benchmark::Counter::kAvgIterations);
}

void BM_GrowFibers(benchmark::State &bench)
{
    growFibers(bench, static_cast<int>(bench.range(0)), bench.range(1) != 0, bench.range(2) != 0,
               FIBERS);
}

void BM_GrowTubeCounts(benchmark::State &bench)
{
    growFibers(bench, 6, false, false, static_cast<int>(bench.range(0)));
}

BENCHMARK(BM_GrowTubeCounts)
    ->ArgNames({"fibers"})
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_GrowFibers)
    ->ArgNames({"sides", "shaped", "reserved"})
    ->ArgsProduct({{1, 6}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
