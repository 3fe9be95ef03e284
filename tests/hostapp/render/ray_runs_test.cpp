// The renderer's runs of primary rays: every hit of a run is the hit of the same ray cast alone
// and names the primitive Embree's own rtcIntersect1 finds on the same query, whatever the run's
// length and wherever its hits are written.
#include "hostapp/mesh/sample_mesh.h"
#include "hostapp/render/camera.h"
#include "hostapp/render/frame_geometry.h"
#include "hostapp/render/render_math.h"
#include "hostapp/render/worker_pool.h"
#include "math/mat4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kempt::host::render::test {
namespace {

constexpr int WIDTH = 160;
constexpr int HEIGHT = 120;

/// Line fibers standing out of the upper half of a sphere of radius 0.1, 8 segments each, in
/// the layout growth writes (a fiber's points one after another), and every 7th fiber also with
/// a polygon from its root to its third point, whose points are not consecutive.
Mesh fiberMesh()
{
    Mesh mesh;
    mesh.surfaces.push_back({"Fiber", {}});
    for (int f = 0; f < 400; ++f) {
        const double theta = 0.1 + 1.4 * ((f * 37) % 400) / 400.0;
        const double phi = 6.283185307179586 * ((f * 113) % 400) / 400.0;
        const Vec3 n{std::sin(theta) * std::cos(phi), std::cos(theta),
                     std::sin(theta) * std::sin(phi)};
        const std::uint32_t root = addPoint(mesh, {0.1 * n.x, 0.1 * n.y, 0.1 * n.z});
        std::uint32_t previous = root;
        for (int s = 1; s <= 8; ++s) {
            const double r = 0.1 + 0.01 * s;
            const std::uint32_t next =
                addPoint(mesh, {r * n.x, r * n.y - 0.002 * s * s, r * n.z});
            const std::uint32_t segment[2] = {previous, next};
            addPolygon(mesh, segment, 0);
            previous = next;
        }
        if (f % 7 == 0) {
            const std::uint32_t chord[2] = {root, root + 3};
            addPolygon(mesh, chord, 0);
        }
    }
    return mesh;
}

/// A caller's record with the hit inside it, as the renderer's samples hold theirs.
struct Record {
    int before = 0;
    SurfaceHit hit;
    double after = 0.0;
};

TEST(RayRuns, EveryHitOfARunIsTheHitOfItsRayCastAloneAndEmbreesOwn)
{
    const Mesh head = sampleMesh();
    const Mesh fibers = fiberMesh();
    Mat4 headWorld = identityMatrix();
    rotateY(headWorld, 0.3);
    translate(headWorld, 0.01, 0.0, 0.02);
    Mat4 cameraWorld = identityMatrix();
    rotateX(cameraWorld, 0.25);
    translate(cameraWorld, 0.0, 0.12, -0.42);
    const RenderCamera camera(cameraWorld, 0.7, 0.7 * HEIGHT / WIDTH, WIDTH, HEIGHT);
    std::vector<ObjectInput> inputs(2);
    inputs[0] = {&head, head.points, headWorld};
    inputs[1] = {&fibers, fibers.points, headWorld};
    // The head's surfaces smooth, so hits read its point normals too.
    const std::vector<std::vector<std::pair<bool, double>>> smoothing{
        {{true, 1.5}, {true, 1.5}}, {}};
    const RayDevice device(1);
    WorkerPool pool(1);
    const FrameGeometry geometry(device, pool, inputs, camera, smoothing);

    std::vector<Vec3> directions;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            directions.push_back(camera.direction(x + 0.5, y + 0.5));
    std::vector<SurfaceHit> alone(directions.size());
    for (std::size_t i = 0; i < directions.size(); ++i)
        alone[i] = geometry.intersect(camera.position, directions[i]);

    // Rays cast alone name Embree's own hits, and the scene shows both kinds and background.
    int lines = 0, triangles = 0, misses = 0;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    for (std::size_t i = 0; i < directions.size(); ++i) {
        RTCRayHit query = rayQuery(camera.position, unit(directions[i]));
        rtcIntersect1(geometry.scene(), &context, &query);
        const SurfaceHit &hit = alone[i];
        ASSERT_EQ(hit.hit, query.hit.geomID != RTC_INVALID_GEOMETRY_ID) << "ray " << i;
        if (!hit.hit) {
            ++misses;
            continue;
        }
        ASSERT_EQ(hit.geometry, query.hit.geomID) << "ray " << i;
        ASSERT_EQ(hit.primitive, query.hit.primID) << "ray " << i;
        if (hit.line) {
            ++lines;
        } else {
            ++triangles;
            ASSERT_EQ(hit.distance, double(query.ray.tfar)) << "ray " << i;
        }
    }
    EXPECT_GT(lines, 500);
    EXPECT_GT(triangles, 2000);
    EXPECT_GT(misses, 2000);

    // Runs of every length the pipeline treats apart (shorter than it, as long, longer), into
    // an array and into the hit member of records.
    for (std::size_t length : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(4),
                               std::size_t(64), directions.size()}) {
        std::vector<SurfaceHit> runs(directions.size());
        std::vector<Record> records(directions.size());
        for (std::size_t first = 0; first < directions.size(); first += length) {
            const std::size_t count = std::min(length, directions.size() - first);
            const std::span<const Vec3> run(directions.data() + first, count);
            geometry.intersect(camera.position, run, std::span(runs.data() + first, count));
            geometry.intersect(camera.position, run,
                               HitSlots(&records[first].hit, count, sizeof(Record)));
        }
        for (std::size_t i = 0; i < directions.size(); ++i) {
            ASSERT_TRUE(runs[i] == alone[i]) << "runs of " << length << ", ray " << i;
            ASSERT_TRUE(records[i].hit == alone[i]) << "records, runs of " << length
                                                           << ", ray " << i;
            ASSERT_EQ(records[i].before, 0);
            ASSERT_EQ(records[i].after, 0.0);
        }
    }
}

} // namespace
} // namespace kempt::host::render::test
