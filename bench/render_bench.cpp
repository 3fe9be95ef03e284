// Renderer: primary rays per second on the sample head with 100,000 line fibers of 8 segments
// (800,000 flat curve segments) at 640 x 480, one sample a pixel, on one core and on all:
// - Embree: rtcIntersect1 alone on the frame's Embree scene, on the renderer's own queries made
//   in the loop (the kernel's own rate, the reference);
// - Host hits: the renderer's intersect over runs of 64 pixels of a row, as the renderer casts a
//   band's samples, which also names the polygon and interpolates the spot, its object-space
//   position and normals (the figure to compare: the ratio to Embree is the host's overhead
//   around the kernel);
// - Same hits: the pixels whose host hit is not rtcIntersect1's (or not the one-ray intersect's);
// - Frame: a whole frame through renderFrames: the Embree build, visibility, host shading with
//   a shadowed key light and a fill light, and the frame's bytes (pixels per second).
// Peak memory per million fiber segments is measured once, before the benchmarks run, as the
// growth of the process's peak resident size while the frame's geometry is built.
#include <benchmark/benchmark.h>

#include "hostapp/mesh/sample_mesh.h"
#include "hostapp/render/camera.h"
#include "hostapp/render/frame_geometry.h"
#include "hostapp/render/render_math.h"
#include "hostapp/render/renderer.h"
#include "hostapp/render/worker_pool.h"
#include "hostapp/scene/scene_services.h"
#include "hostapp/services/host_session.h"
#include "math/mat4.h"

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace kempt;
using namespace kempt::host;
using namespace kempt::host::render;

namespace {

constexpr int fiberCount = 100000;
constexpr int segmentCount = 8;
constexpr int width = 640;
constexpr int height = 480;
constexpr int run = 64; // rays a call of the host's intersect, as the renderer casts them

/// Line fibers on the upper half of the sample head: each from a random spot of the scalp along
/// its outward normal, bending down under a gravity-like pull, in the layout growth writes
/// (segmentCount + 1 points a fiber, one two-point polygon a segment).
Mesh hairMesh(const Mesh &head)
{
    Mesh hair;
    hair.surfaces.push_back({"Fiber_Scalp", {}});
    hair.points.reserve(static_cast<std::size_t>(fiberCount) * (segmentCount + 1));
    hair.polygons.reserve(static_cast<std::size_t>(fiberCount) * segmentCount);
    std::mt19937 random(33);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::size_t> scalp;
    for (std::size_t k = 0; k < head.polygons.size(); ++k)
        if (head.polygons[k].surface == 0)
            scalp.push_back(k);
    for (int f = 0; f < fiberCount; ++f) {
        const MeshPolygon &polygon = head.polygons[scalp[random() % scalp.size()]];
        const auto ids = pointsOf(head, polygon);
        const double a = unit(random), b = unit(random) * (1.0 - a);
        const MeshPoint &p0 = head.points[ids[0]], &p1 = head.points[ids[1]],
                        &p2 = head.points[ids[2]];
        MeshPoint p{p0.x + a * (p1.x - p0.x) + b * (p2.x - p0.x),
                    p0.y + a * (p1.y - p0.y) + b * (p2.y - p0.y),
                    p0.z + a * (p1.z - p0.z) + b * (p2.z - p0.z)};
        const MeshPoint n = polygonNormal(head, polygon);
        MeshPoint step{n.x * 0.01, n.y * 0.01, n.z * 0.01};
        std::uint32_t previous = addPoint(hair, p);
        for (int s = 0; s < segmentCount; ++s) {
            step.y -= 0.003;
            p = {p.x + step.x, p.y + step.y, p.z + step.z};
            const std::uint32_t next = addPoint(hair, p);
            const std::uint32_t segment[2] = {previous, next};
            addPolygon(hair, segment, 0);
            previous = next;
        }
    }
    return hair;
}

Scene benchScene()
{
    Scene scene = defaultScene();
    scene.fileName = "bench.toml";
    scene.firstFrame = scene.lastFrame = 0;
    scene.frameWidth = width;
    scene.frameHeight = height;
    scene.camera.motion.position.value = {0.45, 0.08, -0.78};
    scene.camera.motion.rotation.value = {-0.52, 0.07, 0.0};
    SceneLight key;
    key.name = "Key";
    key.motion.rotation.value = {-0.35, 0.7, 0.0};
    scene.lights.push_back(key);
    SceneLight fill;
    fill.name = "Fill";
    fill.type = LightType::Point;
    fill.motion.position.value = {-0.5, 0.0, -0.4};
    fill.shadows = false;
    scene.lights.push_back(fill);
    SceneObject head;
    head.name = "head";
    head.mesh = sampleMesh();
    SceneObject hair;
    hair.name = "hair";
    hair.mesh = hairMesh(head.mesh);
    scene.objects.push_back(std::move(head));
    scene.objects.push_back(std::move(hair));
    return scene;
}

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/// The scene, its camera and one frame's Embree geometry, made once.
struct Fixture {
    Scene scene = benchScene();
    HostSession session;
    std::unique_ptr<SceneServices> services;
    RenderCamera camera;
    std::unique_ptr<RayDevice> device;
    std::unique_ptr<WorkerPool> pool; // every core, as the device
    std::unique_ptr<FrameGeometry> geometry;
    double megabytesPerMillionSegments = 0.0;

    Fixture()
    {
        services = std::make_unique<SceneServices>(scene, session);
        double h = 0.0, v = 0.0;
        services->cameraFov(0.0, h, v);
        camera = RenderCamera(services->worldMatrix(services->cameraId(), 0.0), h, v, width, height);
        device = std::make_unique<RayDevice>();
        pool = std::make_unique<WorkerPool>(availableCores());
        std::vector<ObjectInput> inputs(scene.objects.size());
        for (std::size_t o = 0; o < scene.objects.size(); ++o) {
            inputs[o].mesh = &scene.objects[o].mesh;
            inputs[o].points = scene.objects[o].mesh.points;
            inputs[o].worldFromObject = services->worldMatrix(services->objectId(o), 0.0);
        }
        const long before = peakKilobytes();
        geometry = std::make_unique<FrameGeometry>(*device, *pool, inputs, camera,
                                                   std::vector<std::vector<std::pair<bool, double>>>{});
        const long after = peakKilobytes();
        megabytesPerMillionSegments =
            (after - before) / 1024.0 / (geometry->segmentCount() / 1.0e6);
    }
};

Fixture &fixture()
{
    static Fixture made;
    return made;
}

/// The cores this process may run on (taskset bounds it).
int coreCount()
{
    return availableCores();
}

/// Runs rows of the frame on `threads` threads; `body(y)` does one row.
template <typename Body> void rows(int threads, const Body &body)
{
    std::atomic<int> next{0};
    auto run = [&] {
        for (int y; (y = next.fetch_add(1)) < height;)
            body(y);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(run);
    run();
    for (std::thread &t : pool)
        t.join();
}

/// The ray through the centre of pixel (x, y), as the renderer casts it.
Vec3 pixelDirection(const Fixture &f, int x, int y)
{
    return f.camera.direction(x + 0.5, y + 0.5);
}

/// The host's hits of pixels [first, first + count) of row y (count at most `run`), cast
/// together as the renderer casts a run of samples.
void castRun(const Fixture &f, const FrameGeometry &geometry, int y, int first, int count,
             SurfaceHit *hits)
{
    Vec3 directions[run];
    for (int x = 0; x < count; ++x)
        directions[x] = pixelDirection(f, first + x, y);
    geometry.intersect(f.camera.position, std::span(directions, count), std::span(hits, count));
}

void Embree(benchmark::State &state)
{
    Fixture &f = fixture();
    const int threads = state.range(0) == 0 ? coreCount() : static_cast<int>(state.range(0));
    std::atomic<long> hits{0};
    for (auto _ : state) {
        rows(threads, [&](int y) {
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            long found = 0;
            for (int x = 0; x < width; ++x) {
                RTCRayHit query = rayQuery(f.camera.position, unit(pixelDirection(f, x, y)));
                rtcIntersect1(f.geometry->scene(), &context, &query);
                found += query.hit.geomID != RTC_INVALID_GEOMETRY_ID;
            }
            hits += found;
        });
    }
    state.counters["rays/s"] =
        benchmark::Counter(static_cast<double>(width) * height, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["hit share"] = static_cast<double>(hits) / (static_cast<double>(width) * height * state.iterations());
    state.counters["threads"] = threads;
}

void HostHits(benchmark::State &state)
{
    Fixture &f = fixture();
    const int threads = state.range(0) == 0 ? coreCount() : static_cast<int>(state.range(0));
    std::atomic<long> hits{0};
    for (auto _ : state) {
        rows(threads, [&](int y) {
            long found = 0;
            for (int first = 0; first < width; first += run) {
                SurfaceHit runHits[run];
                const int count = std::min(run, width - first);
                castRun(f, *f.geometry, y, first, count, runHits);
                for (int x = 0; x < count; ++x)
                    found += runHits[x].hit;
                benchmark::DoNotOptimize(runHits);
            }
            hits += found;
        });
    }
    state.counters["rays/s"] =
        benchmark::Counter(static_cast<double>(width) * height, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["hit share"] = static_cast<double>(hits) / (static_cast<double>(width) * height * state.iterations());
    state.counters["threads"] = threads;
}

/// Whether the host's hits are Embree's: per pixel, the primitive and the distance of
/// rtcIntersect1 on the query the Embree benchmark makes, against the host's intersect of runs
/// of rays (as HostHits casts them) and of one ray. Counts the pixels where any differ (0
/// expected), once.
void SameHits(benchmark::State &state)
{
    Fixture &f = fixture();
    long differing = 0;
    for (auto _ : state) {
        differing = 0;
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        for (int y = 0; y < height; ++y)
            for (int first = 0; first < width; first += run) {
                SurfaceHit hits[run];
                const int count = std::min(run, width - first);
                castRun(f, *f.geometry, y, first, count, hits);
                for (int x = 0; x < count; ++x) {
                    const Vec3 direction = pixelDirection(f, first + x, y);
                    RTCRayHit query = rayQuery(f.camera.position, unit(direction));
                    rtcIntersect1(f.geometry->scene(), &context, &query);
                    const SurfaceHit one = f.geometry->intersect(f.camera.position, direction);
                    const SurfaceHit &hit = hits[x];
                    const bool found = query.hit.geomID != RTC_INVALID_GEOMETRY_ID;
                    bool same = hit.hit == found && one.hit == found;
                    if (same && found)
                        same = hit.geometry == query.hit.geomID &&
                               hit.primitive == query.hit.primID &&
                               (hit.line || hit.distance == double(query.ray.tfar)) &&
                               one == hit;
                    differing += !same;
                }
            }
    }
    state.counters["differing pixels"] = static_cast<double>(differing);
}

void Frame(benchmark::State &state)
{
    Fixture &f = fixture();
    const int threads = state.range(0) == 0 ? coreCount() : static_cast<int>(state.range(0));
    RenderOptions options;
    options.frames = {0};
    options.threads = threads;
    for (auto _ : state)
        renderFrames(f.scene, f.session, options, [](const FrameImage &image) {
            benchmark::DoNotOptimize(image.rgba.data());
            return true;
        });
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(width) * height, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["threads"] = threads;
}

void Build(benchmark::State &state)
{
    Fixture &f = fixture();
    std::vector<ObjectInput> inputs(f.scene.objects.size());
    for (std::size_t o = 0; o < f.scene.objects.size(); ++o) {
        inputs[o].mesh = &f.scene.objects[o].mesh;
        inputs[o].points = f.scene.objects[o].mesh.points;
        inputs[o].worldFromObject = f.services->worldMatrix(f.services->objectId(o), 0.0);
    }
    for (auto _ : state) {
        FrameGeometry geometry(*f.device, *f.pool, inputs, f.camera, {});
        benchmark::DoNotOptimize(geometry.scene());
    }
    state.counters["segments/s"] = benchmark::Counter(
        static_cast<double>(f.geometry->segmentCount()), benchmark::Counter::kIsIterationInvariantRate);
}

// Embree's build quality against what it buys: per quality (0 low, 1 medium, 2 high), building
// the frame's scene and then tracing every primary ray through the host's intersect, both on
// one thread. The frame's cost is the sum; the default is the quality with the least.
void BuildQuality(benchmark::State &state)
{
    Fixture &f = fixture();
    const RTCBuildQuality qualities[] = {RTC_BUILD_QUALITY_LOW, RTC_BUILD_QUALITY_MEDIUM,
                                         RTC_BUILD_QUALITY_HIGH};
    const RTCBuildQuality quality = qualities[state.range(0)];
    RayDevice device(1);
    WorkerPool pool(1);
    std::vector<ObjectInput> inputs(f.scene.objects.size());
    for (std::size_t o = 0; o < f.scene.objects.size(); ++o) {
        inputs[o].mesh = &f.scene.objects[o].mesh;
        inputs[o].points = f.scene.objects[o].mesh.points;
        inputs[o].worldFromObject = f.services->worldMatrix(f.services->objectId(o), 0.0);
    }
    double buildSeconds = 0.0, traceSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        FrameGeometry geometry(device, pool, inputs, f.camera, {}, quality);
        const auto built = std::chrono::steady_clock::now();
        long found = 0;
        for (int y = 0; y < height; ++y)
            for (int first = 0; first < width; first += run) {
                SurfaceHit hits[run];
                const int count = std::min(run, width - first);
                castRun(f, geometry, y, first, count, hits);
                for (int x = 0; x < count; ++x)
                    found += hits[x].hit;
            }
        benchmark::DoNotOptimize(found);
        const auto traced = std::chrono::steady_clock::now();
        buildSeconds += std::chrono::duration<double>(built - start).count();
        traceSeconds += std::chrono::duration<double>(traced - built).count();
    }
    state.counters["build ms"] = 1000.0 * buildSeconds / state.iterations();
    state.counters["trace ms"] = 1000.0 * traceSeconds / state.iterations();
}

void PeakMemory(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.geometry.get());
    state.counters["MB per million segments"] = f.megabytesPerMillionSegments;
    state.counters["segments"] = static_cast<double>(f.geometry->segmentCount());
    state.counters["triangles"] = static_cast<double>(f.geometry->triangleCount());
}

// 1: one core; 0: every core.
BENCHMARK(PeakMemory)->Iterations(1);
BENCHMARK(Embree)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HostHits)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SameHits)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Build)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BuildQuality)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Frame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    fixture(); // the memory figure is taken before anything else grows the process
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
