// Guided growth: a guide placed on a polygon the way a pick places it (captured by the pick's
// own scan callback, then placed and prepared as the preview does) and the fibers a build
// grows from it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "growth_fixture.h"
#include "hostapp/mesh_edit/polygon_normal.h"
#include "math/fiber_rng.h"
#include "plexmod/core/surface_guide.h"
#include "plexmod/geometry/guide_spline.h"
#include "plexmod/panel/guide_tools.h"

namespace kempt::plexmod::test {
namespace {

// A regular polygon of `corners` corners around `centre` in the plane of u and v, facing
// u x v (corners run from u towards v).
void addRegularPolygon(Mesh &mesh, const Vec3 &centre, const Vec3 &u, const Vec3 &v, int corners,
                       const std::string &surface)
{
    std::vector<std::uint32_t> indices;
    for (int k = 0; k < corners; ++k) {
        const double a = 2.0 * std::numbers::pi * k / corners;
        const double cu = 0.5 * std::cos(a);
        const double cv = 0.5 * std::sin(a);
        indices.push_back(
            host::addPoint(mesh, {centre.x + cu * u.x + cv * v.x, centre.y + cu * u.y + cv * v.y,
                                  centre.z + cu * u.z + cv * v.z}));
    }
    host::addPolygon(mesh, indices, host::surfaceNamed(mesh, surface));
    mesh.surfaces[*host::findSurface(mesh, surface)].data = {'C', 'O', 'L', 'R', 0,
                                                             4,   200, 200, 200, 0};
}

// Two axes across a unit normal n with u x v = n.
void axesAcross(const Vec3 &n, Vec3 &u, Vec3 &v)
{
    const Vec3 reference = std::fabs(n.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
    cross(n, reference, u);
    normalize(u);
    cross(n, u, v);
    normalize(v);
}

// The guide on polygon `index` of the current surface, as a pick leaves it: captured by
// captureGuidePolygon, placed along the normal, offsets prepared.
void placeGuideOn(GrowthRun &run, SurfaceSettings &surface, int index)
{
    surface.guideOn = 1;
    surface.guidePolygonIndex = index;
    run.state.currentSurface = &surface;
    run.state.tools.pickCounter = 0;
    const HostMeshEditOp &edit = *run.state.meshEdit;
    ASSERT_EQ(edit.polygonScan(edit.state, captureGuidePolygon, &run.state, HOST_LAYER_ACTIVE), 0);
    ASSERT_TRUE(placeGuide(surface));
    prepareGuideOffsets(surface);
}

// The fibers of a line build, S + 1 points each.
std::vector<std::vector<Vec3>> lineFibers(const Mesh &added, int segments)
{
    std::vector<std::vector<Vec3>> fibers;
    const std::size_t perFiber = static_cast<std::size_t>(segments) + 1;
    for (std::size_t first = 0; first + perFiber <= added.points.size(); first += perFiber) {
        std::vector<Vec3> fiber;
        for (std::size_t k = 0; k < perFiber; ++k)
            fiber.push_back(toVec3(added.points[first + k]));
        fibers.push_back(fiber);
    }
    return fibers;
}

Vec3 minus(const Vec3 &a, const Vec3 &b)
{
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

bool finite(const Vec3 &v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// ----------------------------------------------------------------------------------------------

// A guide just placed on a polygon facing +Z, approximating, without gravity: every fiber of
// the surface, on the guide's own polygon and on the other one, rises straight along +Z in S
// equal steps to three quarters of the fiber length, whatever the guide polygon's corner count.
TEST(GuidedGrowth, AFreshGuideGrowsStraightFibersOfThreeQuartersTheLength)
{
    const double fiberLength = 0.8;
    const int S = 5;
    for (int corners : {3, 4, 6}) {
        SCOPED_TRACE(testing::Message() << corners << " corners");
        Mesh mesh;
        addRegularPolygon(mesh, {0.3, 0.2, 0.0}, {1, 0, 0}, {0, 1, 0}, corners, "Skin");
        addQuad(mesh, {2.0, 0.0, 0.5}, {0, 0.5, 0}, {0.5, 0, 0}, "Skin");
        for (const host::MeshPolygon &polygon : mesh.polygons) {
            double n[3];
            ASSERT_TRUE(host::polygonFrontNormal(mesh, polygon, n));
            ASSERT_NEAR(n[2], 1.0, 1e-12);
        }
        GrowthRun run(std::move(mesh));
        SurfaceSettings &skin = run.surface("Skin");
        skin.fiberLength = fiberLength;
        skin.segmentQty = S;
        skin.fiberQty = 12;
        skin.gravityStrength = 0.0;
        skin.guideSplineType = 1;
        placeGuideOn(run, skin, 0);

        EXPECT_EQ(skin.guideVertexCount, corners);
        EXPECT_EQ(skin.guideNormal.z, -1.0); // preview coordinates
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(skin.guideOffsets[i][0], 0.0f);
            EXPECT_NEAR(skin.guideOffsets[i][1], i / 4.0 * fiberLength, 1e-6);
            EXPECT_NEAR(skin.guideOffsets[i][2], 0.0f, 1e-7);
        }

        ASSERT_EQ(run.build(skin), 0);
        const auto fibers = lineFibers(run.added(), S);
        ASSERT_GE(fibers.size(), 10u);
        for (const auto &fiber : fibers)
            for (int j = 1; j <= S; ++j) {
                const Vec3 rise = minus(fiber[j], fiber[0]);
                EXPECT_NEAR(rise.x, 0.0, 1e-6);
                EXPECT_NEAR(rise.y, 0.0, 1e-6);
                EXPECT_NEAR(rise.z, 0.75 * fiberLength * j / S, 1e-6);
            }
    }
}

// With length variation every guided segment draws one more value of lengthRng, after the one
// for the fiber's segment length: fiber f reads draws f (S + 1) + 1 .. f (S + 1) + S, and
// segment j reaches the guide at (1 - r 0.01 lengthVariation) j / S. The straight guide
// (control points equally spaced on a line) is linear in t, so a point's height shows t.
TEST(GuidedGrowth, LengthVariationDrawsOneMoreLengthValuePerSegment)
{
    const double fiberLength = 0.8;
    const int S = 4;
    GrowthRun run(floorQuad("Skin"));
    SurfaceSettings &skin = run.surface("Skin");
    skin.fiberLength = fiberLength;
    skin.segmentQty = S;
    skin.fiberQty = 6;
    skin.gravityStrength = 0.0;
    skin.lengthVariation = 40;
    placeGuideOn(run, skin, 0);
    ASSERT_EQ(run.build(skin), 0);
    const auto fibers = lineFibers(run.added(), S);
    ASSERT_EQ(fibers.size(), 6u);

    FiberRng lengths;
    for (const auto &fiber : fibers) {
        rngNext(lengths); // the fiber's segment length, unused by a guided step
        for (int j = 1; j <= S; ++j) {
            const double t = (1 - rngNext(lengths) * 40 * 0.01) * j / S;
            EXPECT_NEAR(fiber[j].y - fiber[0].y, 0.75 * fiberLength * t, 1e-6) << j;
        }
    }
}

// A fiber whose growth direction equals its guide polygon's normal reproduces the guide, bent
// as the user dragged it: its points minus its root are the guide curve's points minus the
// guide root, mirrored back from preview coordinates. This holds along the Y axis too, where
// the guide frame falls back to a fixed axis, for a guide polygon facing up or down and fibers
// growing straight up or down.
TEST(GuidedGrowth, FibersAlongTheGuidesNormalCopyItsShape)
{
    struct Case {
        const char *what;
        Vec3 normal;
        int splineType;
    };
    const Case cases[] = {
        {"up", {0, 1, 0}, 1},
        {"up, interpolating", {0, 1, 0}, 0},
        {"down", {0, -1, 0}, 1},
        {"+z", {0, 0, 1}, 1},
        {"tilted", {0.36, 0.48, -0.8}, 1},
        {"tilted, interpolating", {-0.6, 0.0, 0.8}, 0},
    };
    const int S = 6;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Vec3 u, v;
        axesAcross(c.normal, u, v);
        Mesh mesh;
        addRegularPolygon(mesh, {0, 0, 0}, u, v, 4, "Skin");
        GrowthRun run(std::move(mesh));
        SurfaceSettings &skin = run.surface("Skin");
        skin.fiberLength = 1.0;
        skin.segmentQty = S;
        skin.fiberQty = 5;
        skin.gravityStrength = 0.0;
        skin.guideSplineType = c.splineType;
        placeGuideOn(run, skin, 0);
        // Bend the guide sideways, as a drag of points 3 and 4 would.
        const float side[3] = {0.3f, 0.2f, -0.25f};
        for (int i = 2; i < 4; ++i)
            for (int axis = 0; axis < 3; ++axis)
                skin.guidePoints[i][axis] += (i - 1) * side[axis];
        prepareGuideOffsets(skin);

        ASSERT_EQ(run.build(skin), 0);
        const auto fibers = lineFibers(run.added(), S);
        ASSERT_EQ(fibers.size(), 5u);
        for (const auto &fiber : fibers)
            for (int j = 1; j <= S; ++j) {
                Vec3 curvePreview;
                if (c.splineType == 1)
                    evalApproximatingGuide(double(j) / S, 4, skin.guidePoints, curvePreview);
                else
                    evalInterpolatingGuide(double(j) / S, 4, skin.guidePoints, curvePreview);
                const float *rootPreview = skin.guidePoints[0];
                const Vec3 expected{curvePreview.x - rootPreview[0],
                                    curvePreview.y - rootPreview[1],
                                    -(curvePreview.z - rootPreview[2])};
                const Vec3 grown = minus(fiber[j], fiber[0]);
                ASSERT_TRUE(finite(grown));
                EXPECT_NEAR(grown.x, expected.x, 1e-5) << j;
                EXPECT_NEAR(grown.y, expected.y, 1e-5) << j;
                EXPECT_NEAR(grown.z, expected.z, 1e-5) << j;
                EXPECT_GT(length(minus(fiber[j], fiber[j - 1])), 0.01);
            }
    }
}

// A guide placed on a level polygon, bent, copied by fibers that grow in other directions: the
// shape turns with them, so every segment keeps the length of its guide step and none is
// degenerate.
TEST(GuidedGrowth, AGuideFromALevelPolygonTurnsWithEveryFiber)
{
    const int S = 5;
    Mesh mesh = cube({"Skin", "Skin", "Skin", "Skin", "Skin", "Skin"});
    GrowthRun run(std::move(mesh));
    SurfaceSettings &skin = run.surface("Skin");
    skin.fiberLength = 1.0;
    skin.segmentQty = S;
    skin.fiberQty = 60;
    skin.gravityStrength = 0.0;
    placeGuideOn(run, skin, 0); // the +Y face
    EXPECT_EQ(skin.guideNormal.y, 1.0);
    skin.guidePoints[3][0] += 0.5f;
    prepareGuideOffsets(skin);

    std::vector<double> guideSteps;
    Vec3 previous;
    for (int j = 1; j <= S; ++j) {
        Vec3 point;
        evalApproximatingGuide(double(j) / S, 4, skin.guideOffsets, point);
        guideSteps.push_back(length(minus(point, previous)));
        previous = point;
    }
    ASSERT_EQ(run.build(skin), 0);
    const auto fibers = lineFibers(run.added(), S);
    ASSERT_GE(fibers.size(), 50u);
    for (const auto &fiber : fibers)
        for (int j = 1; j <= S; ++j) {
            ASSERT_TRUE(finite(fiber[j]));
            EXPECT_NEAR(length(minus(fiber[j], fiber[j - 1])), guideSteps[j - 1], 1e-6);
        }
}

// Gravity bends a guided step towards gravityDir by 0.8 x strength and keeps its length. With
// a straight guide each step lies along the carried direction c, which gravity itself turns by
// 0.5 x strength per segment.
TEST(GuidedGrowth, GravityPullsEachGuidedStepAndKeepsItsLength)
{
    const double fiberLength = 0.9;
    const double strength = 0.4;
    const int S = 4;
    Mesh mesh;
    addQuad(mesh, {0, 0, 0}, {0, 0, 0.5}, {0, 0.5, 0}, "Skin"); // faces +X
    GrowthRun run(std::move(mesh));
    SurfaceSettings &skin = run.surface("Skin");
    skin.fiberLength = fiberLength;
    skin.segmentQty = S;
    skin.fiberQty = 3;
    skin.gravityStrength = strength;
    placeGuideOn(run, skin, 0);
    ASSERT_EQ(run.build(skin), 0);
    const auto fibers = lineFibers(run.added(), S);
    ASSERT_EQ(fibers.size(), 3u);

    const Vec3 g = skin.gravityDir;
    for (const auto &fiber : fibers) {
        Vec3 c{1, 0, 0};
        for (int j = 1; j <= S; ++j) {
            c = Vec3{c.x + (g.x - c.x) * strength * 0.5, c.y + (g.y - c.y) * strength * 0.5,
                     c.z + (g.z - c.z) * strength * 0.5};
            normalize(c);
            Vec3 s{c.x + (g.x - c.x) * strength * 0.8, c.y + (g.y - c.y) * strength * 0.8,
                   c.z + (g.z - c.z) * strength * 0.8};
            setLength(s, 0.75 * fiberLength / S);
            const Vec3 step = minus(fiber[j], fiber[j - 1]);
            EXPECT_NEAR(step.x, s.x, 1e-6) << j;
            EXPECT_NEAR(step.y, s.y, 1e-6) << j;
            EXPECT_NEAR(step.z, s.z, 1e-6) << j;
        }
    }
}

} // namespace
} // namespace kempt::plexmod::test
