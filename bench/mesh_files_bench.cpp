// The mesh files: writing a large fiber layer as OBJ and as LWOB, reading OBJ text with many
// materials, and the Modeler tool's surface collection on a layer of many surfaces.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "hostapp/mesh/lwob.h"
#include "hostapp/mesh/mesh.h"
#include "hostapp/mesh/obj_file.h"
#include "hostapp/mesh_edit/mesh_edit_session.h"
#include "hostapp/services/host_session.h"
#include "plexmod/core/layer_polygons.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/modeler_state.h"

namespace {

using namespace kempt;
using kempt::host::Mesh;

// `fibers` tubes of `rings` rings of six points and a tip, as growth lays them out: quads between
// rings, triangles to the tip, on a "Fiber_Scalp" surface after a "Scalp" one.
Mesh tubeLayer(int fibers, int rings)
{
    constexpr int SIDES = 6;
    Mesh mesh;
    mesh.surfaces = {{"Scalp", {}}, {"Fiber_Scalp", {}}};
    mesh.points.reserve(static_cast<std::size_t>(fibers) * (rings * SIDES + 1));
    for (int f = 0; f < fibers; ++f) {
        const double rootX = std::sin(f * 0.618) * 0.09, rootZ = std::cos(f * 1.618) * 0.095;
        const auto first = static_cast<std::uint32_t>(mesh.points.size());
        for (int r = 0; r < rings; ++r) {
            for (int k = 0; k < SIDES; ++k) {
                const double around = k * (2.0 * M_PI / SIDES);
                host::addPoint(mesh, {rootX + 0.0004 * std::cos(around) + r * 1e-3,
                                      0.1 + r * 0.0041667, rootZ + 0.0004 * std::sin(around)});
            }
        }
        const std::uint32_t tip =
            host::addPoint(mesh, {rootX + rings * 1e-3, 0.1 + rings * 0.0041667, rootZ});
        for (int r = 0; r + 1 < rings; ++r) {
            for (int k = 0; k < SIDES; ++k) {
                const std::uint32_t a = first + r * SIDES + k;
                const std::uint32_t b = first + r * SIDES + (k + 1) % SIDES;
                const std::uint32_t quad[4] = {a, b, b + SIDES, a + SIDES};
                host::addPolygon(mesh, quad, 1);
            }
        }
        for (int k = 0; k < SIDES; ++k) {
            const std::uint32_t a = first + (rings - 1) * SIDES + k;
            const std::uint32_t b = first + (rings - 1) * SIDES + (k + 1) % SIDES;
            const std::uint32_t triangle[3] = {a, b, tip};
            host::addPolygon(mesh, triangle, 1);
        }
    }
    return mesh;
}

std::string scratchFile(const char *name)
{
    return (std::filesystem::temp_directory_path() /
            (std::string("kempt-bench-") + std::to_string(::getpid()) + "-" + name))
        .string();
}

// range(0): tubes of 12 rings; 64,000 is the end-to-end tube grow of the README (446 MB).
void BM_WriteObj(benchmark::State &bench)
{
    const Mesh mesh = tubeLayer(static_cast<int>(bench.range(0)), 12);
    const std::string path = scratchFile("tubes.obj");
    std::int64_t bytes = 0;
    for (auto _ : bench) {
        host::writeObj(mesh, path);
        bytes += static_cast<std::int64_t>(std::filesystem::file_size(path));
    }
    bench.SetBytesProcessed(bytes);
    std::filesystem::remove(path);
    std::filesystem::remove(path.substr(0, path.size() - 4) + ".mtl");
}
BENCHMARK(BM_WriteObj)->Arg(4000)->Arg(64000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The largest layer LWOB indexes: 65,536 points.
void BM_EncodeLwob(benchmark::State &bench)
{
    const Mesh mesh = tubeLayer(65536 / 73, 12);
    std::int64_t bytes = 0;
    for (auto _ : bench) {
        const std::vector<std::uint8_t> encoded = host::encodeLwob(mesh, "bench.lwo");
        benchmark::DoNotOptimize(encoded.data());
        bytes += static_cast<std::int64_t>(encoded.size());
    }
    bench.SetBytesProcessed(bytes);
}
BENCHMARK(BM_EncodeLwob)->Unit(benchmark::kMillisecond);

// One triangle on each of range(0) materials.
std::string manyMaterialsText(int materials)
{
    std::string text;
    for (int i = 0; i < materials; ++i) {
        text += "v " + std::to_string(i) + " 0 0\nv " + std::to_string(i) + " 1 0\nv " +
                std::to_string(i + 1) + " 0 0\n";
    }
    for (int i = 0; i < materials; ++i) {
        text += "usemtl m" + std::to_string(i) + "\nf " + std::to_string(3 * i + 1) + " " +
                std::to_string(3 * i + 2) + " " + std::to_string(3 * i + 3) + "\n";
    }
    return text;
}

void BM_ReadObjManyMaterials(benchmark::State &bench)
{
    const std::string text = manyMaterialsText(static_cast<int>(bench.range(0)));
    for (auto _ : bench) {
        const Mesh mesh = host::parseObj(text, "many.obj");
        benchmark::DoNotOptimize(mesh.surfaces.data());
    }
    bench.counters["surfaces/s"] = benchmark::Counter(
        static_cast<double>(bench.range(0)) * bench.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadObjManyMaterials)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The Modeler tool's first look at a layer: one record per surface, in the order the polygon
// scan meets them. A surface per polygon shows how the collection grows with the surfaces (the
// tool looks each polygon's surface up in a name index beside its records). The host's answer
// to each new record's request for its surface data is part of the figure; the row
// BM_CollectManySurfacesWithoutHostData leaves it out.
void collectManySurfaces(benchmark::State &bench, bool hostData)
{
    const int count = static_cast<int>(bench.range(0));
    const Mesh layer = host::parseObj(manyMaterialsText(count), "many.obj");
    host::HostSession hostSession;
    for (auto _ : bench) {
        bench.PauseTiming();
        Mesh edited = layer;
        host::MeshEditSession edit(edited);
        host::MeshEditSession::serve(hostSession.globals());
        plexmod::ModelerState state;
        state.surfaceFuncs = hostData ? host::MeshEditSession::surfaceListFuncs() : nullptr;
        state.meshEdit = host::MeshEditSession::beginFunction()(0, plexmod::POLYGON_USER_DATA_BYTES,
                                                                HOST_SELECT_ALL);
        plexmod::measureLayer(state);
        bench.ResumeTiming();
        plexmod::collectSurfaces(state);
        bench.PauseTiming();
        state.meshEdit->done(state.meshEdit->state, 0, 0);
        plexmod::releaseLayerData(state);
        plexmod::releaseSurfaceList(state);
        bench.ResumeTiming();
    }
    bench.counters["surfaces/s"] = benchmark::Counter(
        static_cast<double>(count) * bench.iterations(), benchmark::Counter::kIsRate);
}

void BM_CollectManySurfaces(benchmark::State &bench)
{
    collectManySurfaces(bench, true);
}
BENCHMARK(BM_CollectManySurfaces)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CollectManySurfacesWithoutHostData(benchmark::State &bench)
{
    collectManySurfaces(bench, false);
}
BENCHMARK(BM_CollectManySurfacesWithoutHostData)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
