#include "plexmod/fiber_growth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fiber/fiber_layout.h"
#include "growth_fixture.h"
#include "hostapp/mesh_edit/polygon_normal.h"

namespace kempt::plexmod::test {
namespace {

using Indices = std::vector<std::vector<std::uint32_t>>;

// Straight fibers: no gravity, so nothing bends them.
void straighten(SurfaceSettings &surface)
{
    surface.gravityStrength = 0.0;
}

Vec3 minus(const Vec3 &a, const Vec3 &b)
{
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 unit(Vec3 v)
{
    return normalize(v);
}

void expectNear(const Vec3 &actual, const Vec3 &expected, double tolerance, const char *what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// A tilted quad (a parallelogram in a general plane) on surface "Skin".
Mesh tiltedQuad()
{
    Mesh mesh;
    addQuad(mesh, {0.3, -0.2, 0.5}, unit({0.8, 0.3, -0.2}), unit({0.1, -0.4, 0.9}), "Skin");
    return mesh;
}

Vec3 frontNormal(const Mesh &mesh, std::size_t polygon)
{
    double n[3];
    host::polygonFrontNormal(mesh, mesh.polygons[polygon], n);
    return Vec3{n[0], n[1], n[2]};
}

// ----------------------------------------------------------------------------------------------

// Eight unit squares share a surface's fibers: whatever is below one fiber on a square is
// carried to the next. Shares are exact binary fractions, so the counts are exact.
TEST(FiberCount, FractionsCarryFromPolygonToPolygon)
{
    struct Case {
        int fiberQty;
        std::vector<int> perSquare;
    };
    const Case cases[] = {
        {6, {0, 1, 1, 1, 0, 1, 1, 1}}, // 0.75 each
        {3, {0, 0, 1, 0, 0, 1, 0, 1}}, // 0.375 each: fewer fibers than polygons
        {12, {1, 2, 1, 2, 1, 2, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fiberQty);
        GrowthRun run(floorRow(8));
        SurfaceSettings &skin = run.surface("Skin");
        skin.fiberQty = c.fiberQty;
        skin.segmentQty = 1;
        // A carry left over from an earlier pass must not leak into this one.
        run.state.fiberCarry = 0.9;
        ASSERT_EQ(run.build(skin), 0);
        const Mesh fibers = run.added();
        std::vector<int> perSquare(8, 0);
        for (std::size_t f = 0; f < fibers.points.size() / 2; ++f)
            ++perSquare[static_cast<int>(fibers.points[2 * f].x)];
        EXPECT_EQ(perSquare, c.perSquare);
        EXPECT_NEAR(run.state.fiberCarry, 0.0, 1e-12);
    }
}

// The points and polygons of one and of two fibers, in the order they are written.
TEST(FiberLayout, PointsAndPolygonsFollowTheLayoutTable)
{
    struct Case {
        int S;
        int M;
        int pointsPerFiber;
        Indices polygons;
        const char *surface;
    };
    const Case cases[] = {
        {3, 1, 4, {{0, 1}, {1, 2}, {2, 3}}, "Fiber_Skin"},
        {2, 2, 5, {{0, 1, 3, 2}, {2, 3, 4}}, "Fiber_Skin"},
        {2, 3, 7, {{0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}, {3, 4, 6}, {4, 5, 6}, {5, 3, 6}},
         "Fiber_Skin"},
        {1, 4, 5, {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}, "Fiber_Skin"},
        {0, 1, 1, {{0}}, "Skin"},
        {0, 6, 1, {{0}}, "Skin"},
    };
    for (const Case &c : cases) {
        for (int fiberQty : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "S " << c.S << " M " << c.M << " fibers " << fiberQty);
            GrowthRun run(floorQuad("Skin"));
            SurfaceSettings &skin = run.surface("Skin");
            skin.segmentQty = static_cast<std::int16_t>(c.S);
            skin.fiberSides = static_cast<std::int16_t>(c.M);
            skin.fiberQty = fiberQty;
            skin.fiberLength = 0.6;
            straighten(skin);
            ASSERT_EQ(run.build(skin), 0);
            const Mesh fibers = run.added();

            EXPECT_EQ(static_cast<long long>(fibers.points.size()),
                      fiberQty * pointsPerFiber(c.S, c.M));
            EXPECT_EQ(static_cast<int>(fibers.points.size()), fiberQty * c.pointsPerFiber);
            Indices expected;
            for (int f = 0; f < fiberQty; ++f)
                for (std::vector<std::uint32_t> polygon : c.polygons) {
                    for (std::uint32_t &index : polygon)
                        index += static_cast<std::uint32_t>(f * c.pointsPerFiber);
                    expected.push_back(polygon);
                }
            EXPECT_EQ(polygonIndices(fibers), expected);
            ASSERT_EQ(fibers.surfaces.size(), 1u);
            EXPECT_EQ(fibers.surfaces[0].name, c.surface);

            // The last point of a fiber is its tip: the whole length above the root, or the
            // lift of a one-point fiber.
            for (int f = 0; f < fiberQty; ++f) {
                const double tipY = fibers.points[(f + 1) * c.pointsPerFiber - 1].y;
                EXPECT_NEAR(tipY, c.S == 0 ? SINGLE_POINT_LIFT : 0.6, 1e-12);
            }
        }
    }
}

TEST(FiberPath, WithoutShapingAFiberRisesAlongTheNormalInEqualSegments)
{
    const std::vector<std::string> faces = {"PosY", "NegY", "PosX", "NegX", "PosZ", "NegZ"};
    struct Case {
        const char *what;
        Mesh mesh;
        std::vector<std::string> surfaces;
    };
    const Case cases[] = {{"cube", cube(faces), faces}, {"tilted", tiltedQuad(), {"Skin"}}};
    for (const Case &c : cases) {
        for (std::size_t face = 0; face < c.surfaces.size(); ++face) {
            SCOPED_TRACE(c.surfaces[face]);
            GrowthRun run(c.mesh);
            SurfaceSettings &surface = run.surface(c.surfaces[face]);
            surface.segmentQty = 5;
            surface.fiberQty = 3;
            surface.fiberLength = 1.5;
            straighten(surface);
            ASSERT_EQ(run.build(surface), 0);
            const Mesh fibers = run.added();
            ASSERT_EQ(fibers.points.size(), 18u);
            const Vec3 n = frontNormal(c.mesh, face);
            for (std::size_t p = 0; p < fibers.points.size(); ++p) {
                if (p % 6 == 0)
                    continue;
                const Vec3 step = minus(toVec3(fibers.points[p]), toVec3(fibers.points[p - 1]));
                expectNear(step, Vec3{0.3 * n.x, 0.3 * n.y, 0.3 * n.z}, 1e-12, c.what);
            }
        }
    }
}

// Default gravity (0.3 towards -Y) leaves a fiber standing on a floor straight, and bends one
// growing sideways further down with every segment.
TEST(FiberPath, GravityBendsHorizontalFibersOnly)
{
    GrowthRun run(cube({"Top", "Bottom", "Side", "Back", "Front", "Rear"}));
    SurfaceSettings &top = run.surface("Top");
    top.fiberQty = 2;
    top.segmentQty = 4;
    ASSERT_EQ(run.build(top), 0);
    Mesh fibers = run.added();
    for (std::size_t p = 1; p < 5; ++p) {
        EXPECT_EQ(fibers.points[p].x, fibers.points[0].x);
        EXPECT_EQ(fibers.points[p].z, fibers.points[0].z);
        EXPECT_GT(fibers.points[p].y, fibers.points[p - 1].y);
    }

    SurfaceSettings &side = run.surface("Side");
    side.fiberQty = 2;
    side.segmentQty = 4;
    side.fiberLength = 1.0;
    ASSERT_EQ(run.build(side), 0);
    fibers = run.added();
    const Vec3 first = minus(toVec3(fibers.points[1]), toVec3(fibers.points[0]));
    // c + (g - c) x 0.3 x 0.5 from c = +X.
    Vec3 bent{0.85, -0.15, 0.0};
    expectNear(first, setLength(bent, 0.25), 1e-12, "first segment");
    double previousDrop = 0.0;
    for (std::size_t p = 1; p < 5; ++p) {
        const Vec3 step = minus(toVec3(fibers.points[p]), toVec3(fibers.points[p - 1]));
        EXPECT_GT(step.x, 0.0);
        EXPECT_LT(step.y, previousDrop) << "segment " << p;
        EXPECT_NEAR(length(step), 0.25, 1e-12);
        previousDrop = step.y;
    }
}

} // namespace
} // namespace kempt::plexmod::test
