// BSP tree: construction time for closed meshes of 5,000 and 50,000 triangles, and segment
// queries per second for 1,000,000 fiber-length segments against them, half of which cross
// the boundary; beside them a ray-tracing kernel (Embree 3) building its scene from the same
// triangles and intersecting the same segments (rtcIntersect1, tfar 1), as the reference.
//
// Two closed solids of radius about 1: a UV sphere (convex, so every face plane splits nothing
// and a tree of face planes alone is a chain as deep as the mesh has planes) and the same
// sphere with bumps (concave, so planes straddle faces). The segments are 0.05 long (a 0.2
// fiber of four segments), growing roughly outwards from just inside the surface (crossing)
// or from just outside it (not crossing). BM_BspBuildLiteral builds the reference tree of
// face planes alone (5,000 triangles only: it is quadratic). BM_BspBuild times builds that
// follow each other, each in the heap the previous one freed; BM_BspBuildFresh times one
// build, which run alone (--benchmark_filter naming one mesh, as bench/compare-peers does) is
// the first of its process, in a heap no build has used.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "plexmod/geometry/bsp_tree.h"

#ifdef KEMPT_BENCH_EMBREE
#include <embree3/rtcore.h>
#endif

using namespace kempt;
using namespace kempt::plexmod;

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double segmentLength = 0.05;
constexpr int segmentCount = 1000000;

enum Shape { sphere = 0, bumpy = 1 };

double radiusAt(Shape shape, double theta, double phi)
{
    return shape == sphere ? 1.0 : 1.0 + 0.08 * std::sin(6 * theta) * std::sin(5 * phi);
}

Vec3 surfacePoint(Shape shape, double theta, double phi, double scale = 1.0)
{
    const double r = radiusAt(shape, theta, phi) * scale;
    return Vec3{r * std::sin(theta) * std::cos(phi), r * std::cos(theta),
                r * std::sin(theta) * std::sin(phi)};
}

// 2 segments (rings - 1) triangles, wound so that each normal points away from the centre.
std::vector<std::vector<Vec3>> meshTriangles(Shape shape, int triangleCount)
{
    const int rings = triangleCount == 5000 ? 51 : 101;
    const int segments = triangleCount / (2 * (rings - 1));
    auto point = [&](int ring, int segment) {
        return surfacePoint(shape, pi * ring / rings, 2 * pi * segment / segments);
    };
    std::vector<std::vector<Vec3>> triangles;
    auto add = [&](Vec3 a, Vec3 b, Vec3 c) {
        const Plane plane = planeFromPoints(a, b, c);
        const Vec3 centre{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
        if (plane.a * centre.x + plane.b * centre.y + plane.c * centre.z < 0)
            std::swap(b, c);
        triangles.push_back({a, b, c});
    };
    for (int s = 0; s < segments; ++s) {
        const int t = (s + 1) % segments;
        add(point(0, s), point(1, s), point(1, t));
        for (int ring = 1; ring < rings - 1; ++ring) {
            add(point(ring, s), point(ring + 1, s), point(ring + 1, t));
            add(point(ring, s), point(ring + 1, t), point(ring, t));
        }
        add(point(rings, s), point(rings - 1, t), point(rings - 1, s));
    }
    return triangles;
}

BspFace *faceList(const std::vector<std::vector<Vec3>> &triangles)
{
    BspFace *head = nullptr;
    BspFace **tail = &head;
    for (const std::vector<Vec3> &t : triangles) {
        *tail = makeBspFace(t.data(), 3);
        tail = &(*tail)->next;
    }
    return head;
}

struct Segment {
    Vec3 from;
    Vec3 to;
};

// Even segments start 0.02 inside the surface and cross it; odd ones start 0.01 outside.
std::vector<Segment> fiberSegments(Shape shape)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::vector<Segment> out(segmentCount);
    for (int i = 0; i < segmentCount; ++i) {
        // Keep away from the poles, where the faceting is coarse.
        const double theta = std::acos(0.9 - 1.8 * unit(rng));
        const double phi = 2 * pi * unit(rng);
        const Vec3 onSurface = surfacePoint(shape, theta, phi);
        Vec3 out_ = onSurface;
        normalize(out_);
        Vec3 growth{out_.x + jitter(rng), out_.y + jitter(rng), out_.z + jitter(rng)};
        setLength(growth, segmentLength);
        const double start = i % 2 == 0 ? -0.02 : 0.01;
        Vec3 from{onSurface.x + start * out_.x, onSurface.y + start * out_.y,
                  onSurface.z + start * out_.z};
        Vec3 to;
        add(from, growth, to);
        out[i] = Segment{from, to};
    }
    return out;
}

// Nodes and greatest depth of a tree.
void treeShape(const BspNode *root, int &nodes, int &depth)
{
    nodes = 0;
    depth = 0;
    std::vector<std::pair<const BspNode *, int>> stack{{root, 1}};
    while (!stack.empty()) {
        const auto [node, level] = stack.back();
        stack.pop_back();
        if (!node || !node->partition)
            continue;
        ++nodes;
        depth = std::max(depth, level);
        stack.push_back({node->partition->negative, level + 1});
        stack.push_back({node->partition->positive, level + 1});
    }
}

template <BspNode *(*build)(BspFace *&)> void buildBench(benchmark::State &state)
{
    const Shape shape = Shape(state.range(0));
    const auto triangles = meshTriangles(shape, int(state.range(1)));
    int nodes = 0;
    int depth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BspFace *faces = faceList(triangles);
        state.ResumeTiming();
        BspNode *tree = build(faces);
        benchmark::DoNotOptimize(tree);
        state.PauseTiming();
        treeShape(tree, nodes, depth);
        bspFree(tree);
        state.ResumeTiming();
    }
    state.counters["triangles"] = double(triangles.size());
    state.counters["nodes"] = nodes;
    state.counters["depth"] = depth;
}

void BM_BspBuild(benchmark::State &state)
{
    buildBench<bspBuild>(state);
}

void BM_BspBuildFresh(benchmark::State &state)
{
    buildBench<bspBuild>(state);
}

void BM_BspBuildLiteral(benchmark::State &state)
{
    buildBench<bspBuildLiteral>(state);
}

// One tree per mesh, kept for the query runs.
BspNode *treeFor(Shape shape, int triangleCount)
{
    static std::map<std::pair<int, int>, BspNode *> trees;
    BspNode *&tree = trees[{shape, triangleCount}];
    if (!tree) {
        BspFace *faces = faceList(meshTriangles(shape, triangleCount));
        tree = bspBuild(faces);
    }
    return tree;
}

void BM_BspSegmentQueries(benchmark::State &state)
{
    const Shape shape = Shape(state.range(0));
    const BspNode *tree = treeFor(shape, int(state.range(1)));
    const std::vector<Segment> segments = fiberSegments(shape);
    CollisionRecord record;
    long hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const Segment &s : segments) {
            resetCollisionRecord(record, s.from);
            hits += bspSegmentCollides(s.from, s.to, tree, record);
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(segments.size()));
    state.counters["hitFraction"] = double(hits) / double(segments.size());
}

#ifdef KEMPT_BENCH_EMBREE
// The same triangles as one Embree scene of single-precision vertices, built with Embree's
// default quality (medium) and no scene flags, on the device's one thread.
RTCScene embreeScene(RTCDevice device, const std::vector<std::vector<Vec3>> &triangles)
{
    RTCScene scene = rtcNewScene(device);
    rtcSetSceneBuildQuality(scene, RTC_BUILD_QUALITY_MEDIUM);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    auto *vertices = static_cast<float *>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float),
        3 * triangles.size()));
    auto *indices = static_cast<unsigned *>(rtcSetNewGeometryBuffer(
        geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned),
        triangles.size()));
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (int k = 0; k < 3; ++k) {
            const Vec3 &p = triangles[t][k];
            float *v = vertices + 9 * t + 3 * k;
            v[0] = float(p.x);
            v[1] = float(p.y);
            v[2] = float(p.z);
            indices[3 * t + k] = unsigned(3 * t + k);
        }
    }
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);
    return scene;
}

RTCDevice embreeDevice()
{
    static RTCDevice device = rtcNewDevice("threads=1");
    return device;
}

void BM_EmbreeBuild(benchmark::State &state)
{
    const auto triangles = meshTriangles(Shape(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        RTCScene scene = embreeScene(embreeDevice(), triangles);
        benchmark::DoNotOptimize(scene);
        state.PauseTiming();
        rtcReleaseScene(scene);
        state.ResumeTiming();
    }
    state.counters["triangles"] = double(triangles.size());
}

void BM_EmbreeSegments(benchmark::State &state)
{
    const Shape shape = Shape(state.range(0));
    RTCScene scene = embreeScene(embreeDevice(), meshTriangles(shape, int(state.range(1))));
    const std::vector<Segment> segments = fiberSegments(shape);
    RTCIntersectContext context;
    long hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const Segment &s : segments) {
            rtcInitIntersectContext(&context);
            RTCRayHit ray{};
            ray.ray.org_x = float(s.from.x);
            ray.ray.org_y = float(s.from.y);
            ray.ray.org_z = float(s.from.z);
            ray.ray.dir_x = float(s.to.x - s.from.x);
            ray.ray.dir_y = float(s.to.y - s.from.y);
            ray.ray.dir_z = float(s.to.z - s.from.z);
            ray.ray.tnear = 0.0f;
            ray.ray.tfar = 1.0f;
            ray.ray.mask = ~0u;
            ray.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene, &context, &ray);
            hits += ray.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        }
        benchmark::DoNotOptimize(hits);
    }
    rtcReleaseScene(scene);
    state.SetItemsProcessed(state.iterations() * std::int64_t(segments.size()));
    state.counters["hitFraction"] = double(hits) / double(segments.size());
}
#endif

} // namespace

#define MESHES                                                                                 \
    ArgNames({"bumpy", "triangles"})                                                           \
        ->Args({sphere, 5000})                                                                 \
        ->Args({bumpy, 5000})                                                                  \
        ->Args({sphere, 50000})                                                                \
        ->Args({bumpy, 50000})

BENCHMARK(BM_BspBuildLiteral)
    ->ArgNames({"bumpy", "triangles"})
    ->Args({sphere, 5000})
    ->Args({bumpy, 5000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

#ifdef KEMPT_BENCH_EMBREE
BENCHMARK(BM_EmbreeBuild)->MESHES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbreeSegments)->MESHES->Iterations(3)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_BspBuild)->MESHES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BspBuildFresh)->MESHES->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BspSegmentQueries)->MESHES->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
