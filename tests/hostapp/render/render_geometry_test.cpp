// What the renderer sees: silhouettes and depths against the analytic camera, line fibers one
// pixel wide near and far, polygon splitting, shadows and the lights' reach.
#include "render_fixture.h"

#include "hostapp/render/frame_geometry.h"
#include "hostapp/render/frame_lights.h"
#include "hostapp/render/triangulate.h"
#include "hostapp/render/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <ostream>

namespace kempt::host::render::test {
namespace {

// Compares rendered alpha and depth with positions worked out in double precision, then tests the
// parts under the renderer on their own. The parameterized tests build a scene from a case, render
// frame 0 through renderScene, and hold the pixels against AnalyticCamera, which copies the camera
// when constructed and so must be built after the scene's camera is set. The cube test projects
// corners to pixels, the depth test sends rays from pixels into a box, and the line test places
// world points from chosen pixels. The remaining tests call triangulatePolygon, FrameLights and
// FrameGeometry directly, without rendering an image.
struct CubeCase {
    const char *name;
    Vec3 cameraPosition;
    Vec3 cameraRotation;
    Vec3 cubePosition;
    Vec3 cubeRotation;
    double zoom;
};

// GoogleTest prints a failing case through this operator instead of dumping the struct's bytes. It
// is found by argument-dependent lookup, so it has to stay in the namespace of CubeCase.
std::ostream &operator<<(std::ostream &out, const CubeCase &c)
{
    return out << c.name;
}

// Each cube has to lie wholly in front of the camera and inside the frame: the rendered bounds
// stop at the image's border, while the projected corners they are compared with are not clamped.
const CubeCase cubeCases[] = {
    {"straight", {0, 0, 0}, {0, 0, 0}, {0, 0, 5}, {0, 0, 0}, 3.2},
    {"turned cube", {0, 0, 0}, {0, 0, 0}, {0.3, -0.2, 6}, {0.5, 0.3, 0.2}, 2.0},
    {"turned camera", {1, 1.5, -2}, {-0.2, 0.25, 0.1}, {0, 0, 4}, {0.9, 0, 0}, 1.5},
    {"wide lens", {0, 0, 0}, {0, 0, 0}, {0.5, 0.2, 3}, {0.2, 0.7, 0}, 0.9},
};

class CubeProjection : public testing::TestWithParam<CubeCase> {};

TEST_P(CubeProjection, SilhouetteBoundsMatchTheProjectedCornersWithinAPixel)
{
    const CubeCase &c = GetParam();
    Scene scene = emptyScene(96, 72);
    scene.camera.motion.position.value = c.cameraPosition;
    scene.camera.motion.rotation.value = c.cameraRotation;
    // AnalyticCamera takes 1 / zoom as the tangent of the half angle, so 3.2 gives 0.3125 and the
    // wide 0.9 gives about 1.11.
    scene.camera.lens.value = c.zoom;
    SceneObject cube = object("cube", boxMesh({-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}));
    cube.motion.position.value = c.cubePosition;
    cube.motion.rotation.value = c.cubeRotation;
    scene.objects.push_back(cube);

    HostSession session;
    const std::vector<FrameImage> images = renderScene(scene, session);
    ASSERT_EQ(images.size(), 1u);
    const FrameImage &image = images[0];

    // The minimums start above any pixel index and the maximums below, so the first covered pixel
    // replaces all four. With nothing covered maxX stays -1, which the assertion after the loop
    // catches before the bounds are compared.
    int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.rgba[4 * (y * image.width + x) + 3] == 255) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "the cube was not seen";

    const AnalyticCamera camera(scene);
    // A cube is convex, so with all of it in front of the camera the extremes of its silhouette
    // fall on projected corners. Eight points are enough; edges and faces need no sampling.
    double lowX = 1e9, highX = -1e9, lowY = 1e9, highY = -1e9;
    {
        SceneServices services(scene, session);
        const Mat4 world = services.worldMatrix(services.objectId(0), 0.0);
        for (const MeshPoint &p : scene.objects[0].mesh.points) {
            Vec3 w;
            transformPoint({p.x, p.y, p.z}, world, w);
            const double wp[3] = {w.x, w.y, w.z};
            double px, py;
            camera.project(wp, px, py);
            lowX = std::min(lowX, px), highX = std::max(highX, px);
            lowY = std::min(lowY, py), highY = std::max(highY, py);
        }
    }
    // Pixel x is covered when its centre x + 0.5 lies inside the silhouette.
    EXPECT_NEAR(minX, lowX - 0.5, 1.0);
    // In the "straight" case the near face at z = 4.5 projects to x from 30.93 to 65.07. The
    // centres inside run from 31.5 to 64.5, so minX is 31 against 30.43 and maxX is 64 against
    // 64.57, both within the one pixel allowed.
    EXPECT_NEAR(maxX, highX - 0.5, 1.0);
    EXPECT_NEAR(minY, lowY - 0.5, 1.0);
    EXPECT_NEAR(maxY, highY - 0.5, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CubeProjection, testing::ValuesIn(cubeCases),
                         [](const auto &info) {
                             // GoogleTest builds the test's name from this string and does not
                             // accept spaces, so "turned cube" becomes "turned_cube".
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

/// The first hit of a ray on an axis-aligned box, by slabs; false when it misses.
bool rayBox(const double o[3], const double d[3], const double low[3], const double high[3],
            double &t)
{
    // The interval [t0, t1] is where the ray is inside every slab seen so far. Starting t0 at 0
    // drops what lies behind the origin: a box there ends with t1 below 0 and misses, and an
    // origin inside the box gives t = 0.
    double t0 = 0.0, t1 = std::numeric_limits<double>::infinity();
    for (int a = 0; a < 3; ++a) {
        // A ray parallel to this pair of planes stays between them or outside them for its whole
        // length. Dividing would give 0 / 0, not a number, for an origin exactly on a plane.
        if (d[a] == 0.0) {
            if (o[a] < low[a] || o[a] > high[a])
                return false;
            continue;
        }
        double ta = (low[a] - o[a]) / d[a], tb = (high[a] - o[a]) / d[a];
        // A negative direction component meets the high plane first. From 0 with d = -0.5 and
        // planes at -1 and 0.8, ta is 2 and tb is -1.6, so they change places.
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    // t is written here even when the interval is empty, and not at all on the early return, so it
    // means something only when the result is true.
    t = t0;
    return t0 <= t1;
}

struct DepthCase {
    const char *name;
    Vec3 cameraPosition;
    Vec3 cameraRotation;
};

std::ostream &operator<<(std::ostream &out, const DepthCase &c)
{
    return out << c.name;
}

class DepthBuffer : public testing::TestWithParam<DepthCase> {};

TEST_P(DepthBuffer, HoldsTheForwardDistanceOfTheFirstHitAndTheBackgroundDepthElsewhere)
{
    const DepthCase &c = GetParam();
    Scene scene = emptyScene(64, 48);
    scene.background = {0.2, 0.4, 0.6};
    scene.camera.motion.position.value = c.cameraPosition;
    scene.camera.motion.rotation.value = c.cameraRotation;
    // One pair of corners feeds both the mesh and rayBox. The object gets no motion of its own, so
    // its mesh coordinates serve as world coordinates; moving the box would break the comparison.
    const double low[3] = {-1.0, -0.6, 4.0}, high[3] = {0.8, 0.7, 5.5};
    scene.objects.push_back(object("box", boxMesh({low[0], low[1], low[2]}, {high[0], high[1], high[2]})));
    HostSession session;
    const FrameImage image = renderScene(scene, session).at(0);
    const AnalyticCamera camera(scene);

    int hits = 0, misses = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * image.width + x;
            double d[3], t;
            camera.ray(x + 0.5, y + 0.5, d);
            const bool hit = rayBox(camera.position, d, low, high, t);
            // Rays that graze an edge may go either way.
            double tNear;
            // The four extra rays sit 0.02 pixel to either side of the centre in both x and y. If
            // one of them disagrees with the centre ray about hitting, the pixel is left out, so
            // rounding at the box's outline cannot decide the test.
            const double nudge = 0.02;
            double dn[3];
            bool stable = true;
            for (double ox : {-nudge, nudge})
                for (double oy : {-nudge, nudge}) {
                    camera.ray(x + 0.5 + ox, y + 0.5 + oy, dn);
                    stable = stable && rayBox(camera.position, dn, low, high, tNear) == hit;
                }
            if (!stable)
                continue;
            if (hit) {
                ++hits;
                double p[3];
                for (int k = 0; k < 3; ++k)
                    p[k] = camera.position[k] + t * d[k];
                // t is a distance along the unit ray, while the buffer holds the distance along
                // the camera's forward axis. With the straight camera the corner (-1, -0.6, 4) is
                // 4.17 away along its ray but at depth 4, like the rest of that face. The
                // tolerance is relative because the buffer stores floats.
                const double expected = camera.depth(p);
                EXPECT_NEAR(image.depth[i], expected, 1e-5 * expected) << "pixel " << x << ", " << y;
                EXPECT_EQ(image.rgba[4 * i + 3], 255);
            } else {
                ++misses;
                EXPECT_EQ(image.depth[i], BACKGROUND_DEPTH) << "pixel " << x << ", " << y;
                // The background's 0.2, 0.4 and 0.6 times 255 give 51, 102 and 153. The colour is
                // filled in even though alpha marks the pixel as uncovered.
                EXPECT_EQ(image.rgba[4 * i + 0], 51);
                EXPECT_EQ(image.rgba[4 * i + 1], 102);
                EXPECT_EQ(image.rgba[4 * i + 2], 153);
                EXPECT_EQ(image.rgba[4 * i + 3], 0);
            }
        }
    // Pixels can be skipped as unstable and either branch could go unvisited, so these counts make
    // sure both hits and background were really compared.
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 100);
}

INSTANTIATE_TEST_SUITE_P(Cases, DepthBuffer,
                         testing::Values(DepthCase{"straight", {0, 0, 0}, {0, 0, 0}},
                                         DepthCase{"turned", {-1.5, 1.0, 0.5}, {0.3, 0.2, 0.4}}),
                         [](const auto &info) { return std::string(info.param.name); });

// A plain TEST may share the suite name with the fixture above because the parameterized tests are
// registered under "Cases/DepthBuffer".
TEST(DepthBuffer, ScalesWithAScaledCameraAsTheCompositorsDepthDoes)
{
    Scene scene = emptyScene(32, 24);
    scene.camera.motion.scaling.value = {2.0, 2.0, 2.0};
    scene.objects.push_back(object("box", boxMesh({-1, -1, 3}, {1, 1, 4})));
    HostSession session;
    const FrameImage image = renderScene(scene, session).at(0);
    // camFwd = (0, 0, 2): the face at z = 3 lies at depth 6.
    EXPECT_NEAR(image.depth[12 * 32 + 16], 6.0, 1e-5);
}

struct LineCase {
    const char *name;
    // Measured along z, not along the ray, so both ends of a line lie at the same depth.
    double distance;
    bool diagonal;
};

std::ostream &operator<<(std::ostream &out, const LineCase &c)
{
    return out << c.name;
}

class LineFiber : public testing::TestWithParam<LineCase> {};

TEST_P(LineFiber, RendersOnePixelWideAlongItsProjection)
{
    const LineCase &c = GetParam();
    Scene scene = emptyScene(64, 48);
    scene.camera.lens.value = 2.0;
    // The constructor copies the lens and the frame's size, so the zoom has to be set before this
    // line. Objects added later do not affect it.
    const AnalyticCamera camera(scene);
    // Ends chosen in pixels, put at the distance asked for.
    const double from[2] = {6.5, 20.5};
    // The flat line runs through the centres of row 20. The diagonal falls 21 pixels over 44
    // columns, a slope below 1, which is what lets the loop below judge the width by counting
    // pixels per column.
    const double to[2] = {c.diagonal ? 50.5 : 57.5, c.diagonal ? 41.5 : 20.5};
    // The ends are fixed in pixels, so the lines at 0.5 and at 400 should cover the same pixels; a
    // width that depended on distance would show up as extra or absent ones.
    auto world = [&](const double pixel[2]) {
        double d[3];
        camera.ray(pixel[0], pixel[1], d);
        const double t = c.distance / d[2]; // camera at the origin looking along +z
        return MeshPoint{d[0] * t, d[1] * t, d[2] * t};
    };
    Mesh mesh;
    mesh.surfaces.push_back({"Fiber", surfBlock(255, 255, 255)});
    addPoint(mesh, world(from));
    addPoint(mesh, world(to));
    // A polygon of two points is how a mesh holds a line fiber segment.
    const std::uint32_t segment[2] = {0, 1};
    addPolygon(mesh, segment, 0);
    scene.objects.push_back(object("line", mesh));
    HostSession session;
    const FrameImage image = renderScene(scene, session).at(0);

    const double slope = (to[1] - from[1]) / (to[0] - from[0]);
    for (int x = 0; x < image.width; ++x) {
        int covered = 0;
        for (int y = 0; y < image.height; ++y) {
            if (image.rgba[4 * (y * image.width + x) + 3] == 0)
                continue;
            ++covered;
            // The line's height at the column's centre. On the diagonal at x = 28 it is 20.5 + 21
            // / 44 * 22 = 31, midway between the centres of rows 30 and 31, which is why two
            // covered pixels are allowed there.
            const double lineY = from[1] + slope * (x + 0.5 - from[0]);
            EXPECT_LE(std::fabs(y + 0.5 - lineY), 1.0) << "pixel " << x << ", " << y;
            EXPECT_GE(x + 0.5, from[0] - 1.0);
            EXPECT_LE(x + 0.5, to[0] + 1.0);
        }
        // Columns within a pixel of either end may or may not be covered. For the flat line this
        // leaves columns 8 to 55 to be checked for gaps and width.
        const bool inside = x + 0.5 > from[0] + 1.0 && x + 0.5 < to[0] - 1.0;
        if (inside) {
            // One pixel per column; two where the line passes between two pixel centres.
            EXPECT_GE(covered, 1) << "column " << x;
            EXPECT_LE(covered, c.diagonal ? 2 : 1) << "column " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineFiber,
                         testing::Values(LineCase{"near", 0.5, false}, LineCase{"far", 400.0, false},
                                         LineCase{"near_diagonal", 0.5, true},
                                         LineCase{"far_diagonal", 400.0, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LineFiber, OnePointPolygonsAreNotDrawn)
{
    Scene scene = emptyScene(16, 12);
    Mesh mesh;
    mesh.surfaces.push_back({"Dot", {}});
    // The point is on the camera's axis at depth 2, in the middle of the view, so it would show up
    // if it were drawn.
    addPoint(mesh, {0, 0, 2});
    const std::uint32_t one[1] = {0};
    addPolygon(mesh, one, 0);
    scene.objects.push_back(object("dot", mesh));
    HostSession session;
    const FrameImage image = renderScene(scene, session).at(0);
    for (std::size_t i = 0; i < image.depth.size(); ++i)
        ASSERT_EQ(image.rgba[4 * i + 3], 0);
}

// ----- polygon splitting -----------------------------------------------------------------

double area2(const std::vector<Vec3> &p, const std::array<std::uint32_t, 3> &t)
{
    // Twice the signed area in the xy plane.
    return (p[t[1]].x - p[t[0]].x) * (p[t[2]].y - p[t[0]].y) -
           (p[t[2]].x - p[t[0]].x) * (p[t[1]].y - p[t[0]].y);
}

struct SplitCase {
    const char *name;
    std::vector<Vec3> points;
    // Signed like area2: positive for a counter-clockwise outline, negative for a clockwise one
    // such as clockwise_quad.
    double area; // of the outline in the xy plane
};

std::ostream &operator<<(std::ostream &out, const SplitCase &c)
{
    return out << c.name;
}

class PolygonSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(PolygonSplit, CoversTheOutlineWithTrianglesOfItsOwnWinding)
{
    const SplitCase &c = GetParam();
    std::vector<std::array<std::uint32_t, 3>> triangles;
    triangulatePolygon(c.points, triangles);
    // Splitting a simple polygon without adding points gives n - 2 triangles, so the six-point L
    // gives 4. The subtraction is unsigned, so a case needs at least three points.
    ASSERT_EQ(triangles.size(), c.points.size() - 2);
    double total = 0.0;
    for (const auto &t : triangles) {
        const double a = area2(c.points, t) / 2.0;
        // The total alone would not expose a bad split, since the signed areas of a fan add up to
        // the outline's from whichever corner it starts. Fanned from (2, 0), the L still totals 3,
        // but the triangle (2, 0), (1, 1), (1, 2) measures -0.5. A triangle with no area fails
        // here as well.
        EXPECT_GT(a * c.area, 0.0) << "a triangle turned the other way";
        total += a;
    }
    EXPECT_NEAR(total, c.area, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PolygonSplit,
    testing::Values(
        SplitCase{"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0.5},
        SplitCase{"convex_quad", {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, 2.0},
        SplitCase{"clockwise_quad", {{0, 0, 0}, {0, 1, 0}, {2, 1, 0}, {2, 0, 0}}, -2.0},
        // An L: the fan from point 0 would cover the notch.
        SplitCase{"l_shape",
                  {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}},
                  3.0},
        // Reflex first corner.
        SplitCase{"arrow", {{1, 1, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, 3.0},
        // Not planar: the z values bend it, the split follows its xy outline.
        SplitCase{"bent_quad", {{0, 0, 0}, {1, 0, 0.4}, {1, 1, 0}, {0, 1, 0.4}}, 1.0}),
    [](const auto &info) { return std::string(info.param.name); });

// ----- lights -------------------------------------------------------------------------------

TEST(Lights, SpotConeEdgeAndFalloffScaleTheColour)
{
    Scene scene = emptyScene(8, 8);
    SceneLight spot;
    spot.name = "spot";
    spot.type = LightType::Spot;
    spot.coneAngle = 0.3;
    spot.edgeAngle = 0.1;
    spot.color.value = {1.0, 0.5, 0.25};
    spot.intensity.value = 2.0;
    scene.lights.push_back(spot);
    SceneLight point;
    point.name = "point";
    point.type = LightType::Point;
    point.motion.position.value = {0, 0, 0};
    point.falloffDistance = 2.0;
    scene.lights.push_back(point);
    HostSession session;
    SceneServices services(scene, session);
    const FrameLights lights(services, 0.0, nullptr);

    struct Probe {
        double angle;
        double scale; // of the spot's colour; 0: does not reach
    };
    // The edge fades inside the cone, from 0.3 - 0.1 = 0.2 out to 0.3. So 0.15 still gets full
    // light, 0.25 is half way through the fade and gets half, and 0.31 is outside.
    for (const Probe &probe : {Probe{0.0, 1.0}, Probe{0.15, 1.0}, Probe{0.25, 0.5}, Probe{0.31, 0.0}}) {
        const Vec3 at{4.0 * std::sin(probe.angle), 0.0, 4.0 * std::cos(probe.angle)};
        Vec3 direction, color;
        // The first argument is the light's place in scene.lights: 0 is the spot, 1 the point
        // light.
        const bool reached = lights.illuminate(0, at, at, {}, direction, color);
        EXPECT_EQ(reached, probe.scale > 0.0) << "angle " << probe.angle;
        if (!reached)
            continue;
        // Colour times intensity times the cone's scale: red 1.0 * 2 and green 0.5 * 2. The probes
        // are 4 units away, yet distance does not dim them because the spot sets no falloff
        // distance.
        EXPECT_NEAR(color.x, 2.0 * probe.scale, 1e-9);
        EXPECT_NEAR(color.y, 1.0 * probe.scale, 1e-9);
        EXPECT_NEAR(dot(direction, direction), 1.0, 1e-12);
        EXPECT_NEAR(direction.x, std::sin(probe.angle), 1e-12);
    }
    // The light scales with (2 / distance) squared, which gives 4, 1 and 0.25. It equals the
    // light's own colour at the falloff distance and is not capped closer in.
    for (double distance : {1.0, 2.0, 4.0}) {
        Vec3 direction, color;
        const Vec3 at{0.0, -distance, 0.0};
        ASSERT_TRUE(lights.illuminate(1, at, at, {}, direction, color));
        EXPECT_NEAR(color.x, 4.0 / (distance * distance), 1e-12);
        EXPECT_NEAR(direction.y, -1.0, 1e-12) << "light travels from the light to the spot";
    }
}

// A plug-in may ask for light at any spot (the compositor's clones lie where its panel puts
// them). Shadow rays from spots the ray caster cannot take (not finite, or past the farthest a
// camera may be) find nothing in the way instead of failing its checks, and a spot as far as a
// camera may be is still shadowed.
TEST(Shadows, RaysFromSpotsBeyondTheRayCastersRangeFindNothingInTheWay)
{
    const Mesh box = boxMesh({-1, -1, -1}, {1, 1, 1});
    std::vector<ObjectInput> inputs(1);
    // The input refers to the box by address, so the mesh has to outlive it.
    inputs[0] = {&box, box.points, identityMatrix()};
    const std::vector<std::vector<std::pair<bool, double>>> smoothing{{}};
    Mat4 cameraWorld = identityMatrix();
    translate(cameraWorld, 0.0, 0.0, -5.0);
    const RenderCamera camera(cameraWorld, 0.7, 0.7, 8, 8);
    const RayDevice device(1);
    WorkerPool pool(1);
    const FrameGeometry geometry(device, pool, inputs, camera, smoothing);

    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        Vec3 origin;
        Vec3 direction;
        double tfar;
        bool occluded;
    };
    // An infinite reach is valid, one that is not a number is not. The origin at -2e18 would be
    // finite even as a float, so that case tests the range limit itself and not merely a check for
    // infinity. The spot at -1e15 lies exactly on the z axis, so its ray still meets the box.
    const Case cases[] = {
        {"through the box", {0, 0, -5}, {0, 0, 1}, inf, true},
        {"as far as a camera may be", {0, 0, -1e15}, {0, 0, 1}, inf, true},
        {"past the ray caster's range", {0, 0, -1e300}, {0, 0, 1}, inf, false},
        {"just past a camera's reach", {0, 0, -2e18}, {0, 0, 1}, inf, false},
        {"infinitely far", {-inf, 0, 0}, {1, 0, 0}, inf, false},
        {"not a number", {nan, 0, 0}, {1, 0, 0}, inf, false},
        {"direction not a number", {0, 0, -5}, {nan, nan, nan}, inf, false},
        {"reach not a number", {0, 0, -5}, {0, 0, 1}, nan, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(geometry.occluded(c.origin, c.direction, 1e-4, c.tfar, {}), c.occluded)
            << c.name;
}

} // namespace
} // namespace kempt::host::render::test
