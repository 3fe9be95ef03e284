#include "plexmod/core/fiber_growth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fiber/fiber_layout.h"
#include "growth_fixture.h"
#include "hostapp/mesh_edit/polygon_normal.h"
#include "math/fiber_rng.h"
#include "math/mat4.h"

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
        run.pass.fiberCarry = 0.9;
        ASSERT_EQ(run.build(skin), 0);
        const Mesh fibers = run.added();
        std::vector<int> perSquare(8, 0);
        for (std::size_t f = 0; f < fibers.points.size() / 2; ++f)
            ++perSquare[static_cast<int>(fibers.points[2 * f].x)];
        EXPECT_EQ(perSquare, c.perSquare);
        EXPECT_NEAR(run.pass.fiberCarry, 0.0, 1e-12);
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
        {2,
         3,
         7,
         {{0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}, {3, 4, 6}, {4, 5, 6}, {5, 3, 6}},
         "Fiber_Skin"},
        {1, 4, 5, {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}, "Fiber_Skin"},
        {0, 1, 1, {{0}}, "Skin"},
        {0, 6, 1, {{0}}, "Skin"},
    };
    for (const Case &c : cases) {
        for (int fiberQty : {1, 2}) {
            SCOPED_TRACE(testing::Message()
                         << "S " << c.S << " M " << c.M << " fibers " << fiberQty);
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

// Every shaping option draws from the generators; growing the same settings again (the pass
// reseeds them) writes the same points bit for bit.
TEST(FiberPath, SameSettingsGrowIdenticalFibers)
{
    GrowthRun run(cube({"Hull", "Hull", "Hull", "Hull", "Hull", "Hull"}));
    SurfaceSettings &hull = run.surface("Hull");
    hull.fiberQty = 40;
    hull.segmentQty = 4;
    hull.fiberSides = 3;
    hull.jitter[0] = 0.3;
    hull.jitter[2] = 0.1;
    hull.curl = 0.4;
    hull.curlTurns = 2.5;
    hull.randomizeCurling = 1;
    hull.kink = 0.2;
    hull.lengthVariation = 30;
    hull.taper = 0.5;
    hull.sideAngle = 15;
    hull.uvBiasHeading = 0.3;
    hull.uvBiasTilt = 0.2;
    hull.dirBias = unit({0.3, 0.9, 0.1});
    ASSERT_EQ(run.build(hull), 0);
    const Mesh first = run.added();
    ASSERT_EQ(run.build(hull), 0);
    const Mesh second = run.added();
    ASSERT_EQ(first.points.size(), 40u * 13u);
    EXPECT_EQ(first, second);
    for (const MeshPoint &p : first.points)
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

// Ring geometry of tubes on faces of every orientation, straight and bent by gravity: each
// ring is perpendicular to its segment at the fiber radius (scaled by the taper), and every
// tube polygon shows its front side outwards.
TEST(FiberRings, RingsArePerpendicularAndTubesFaceOutwards)
{
    const std::vector<std::string> faces = {"PosY", "NegY", "PosX", "NegX", "PosZ", "NegZ"};
    struct Case {
        const char *what;
        int S;
        int M;
        double gravity;
        double taper;
    };
    const Case cases[] = {
        {"straight hexagonal tube", 3, 6, 0.0, 0.0}, {"bent triangular tube", 4, 3, 0.3, 0.0},
        {"tapered to a point", 4, 4, 0.0, 1.0},      {"cone", 1, 5, 0.0, 0.0},
        {"half-tapered bent", 5, 8, 0.6, 0.5},
    };
    const double radius = 0.05;
    for (const Case &c : cases) {
        for (std::size_t face = 0; face < faces.size(); ++face) {
            SCOPED_TRACE(testing::Message() << c.what << " on " << faces[face]);
            GrowthRun run(cube(faces));
            SurfaceSettings &surface = run.surface(faces[face]);
            surface.segmentQty = static_cast<std::int16_t>(c.S);
            surface.fiberSides = static_cast<std::int16_t>(c.M);
            surface.fiberQty = 2;
            surface.fiberLength = 1.0;
            surface.fiberRadius = radius;
            surface.gravityStrength = c.gravity;
            surface.taper = c.taper;
            ASSERT_EQ(run.build(surface), 0);
            const Mesh fibers = run.added();
            const int perFiber = c.S * c.M + 1;
            ASSERT_EQ(static_cast<int>(fibers.points.size()), 2 * perFiber);

            for (int f = 0; f < 2; ++f) {
                const MeshPoint *points = fibers.points.data() + f * perFiber;
                // Ring centres; the tip closes the last segment.
                std::vector<Vec3> centres;
                for (int W = 0; W < c.S; ++W) {
                    Vec3 sum;
                    for (int k = 0; k < c.M; ++k)
                        add(sum, toVec3(points[W * c.M + k]), sum);
                    centres.push_back(Vec3{sum.x / c.M, sum.y / c.M, sum.z / c.M});
                }
                centres.push_back(toVec3(points[c.S * c.M]));
                // The profile's angles step by 6.283185 / M, a hair short of a full turn, so a
                // ring's mean misses its centre by about 1e-7 of the radius.
                for (int W = 0; W < c.S; ++W) {
                    const Vec3 along = unit(minus(centres[W + 1], centres[W]));
                    const double ringRadius = radius * (1 - static_cast<double>(W) / c.S * c.taper);
                    for (int k = 0; k < c.M; ++k) {
                        const Vec3 offset = minus(toVec3(points[W * c.M + k]), centres[W]);
                        EXPECT_NEAR(length(offset), ringRadius, 1e-7) << "ring " << W;
                        EXPECT_NEAR(dot(offset, along), 0.0, 1e-7) << "ring " << W;
                    }
                }
            }

            for (std::size_t p = 0; p < fibers.polygons.size(); ++p) {
                const auto indices = host::pointsOf(fibers, fibers.polygons[p]);
                const int fiber = static_cast<int>(indices[0]) / perFiber;
                const int ring = (static_cast<int>(indices[0]) % perFiber) / c.M;
                // The polygon's centre against the axis of its segment.
                Vec3 centre;
                for (std::uint32_t i : indices)
                    add(centre, toVec3(fibers.points[i]), centre);
                const double n = static_cast<double>(indices.size());
                centre = Vec3{centre.x / n, centre.y / n, centre.z / n};
                Vec3 axisStart;
                for (int k = 0; k < c.M; ++k)
                    add(axisStart, toVec3(fibers.points[fiber * perFiber + ring * c.M + k]),
                        axisStart);
                axisStart = Vec3{axisStart.x / c.M, axisStart.y / c.M, axisStart.z / c.M};
                const Vec3 outwards = minus(centre, axisStart);
                if (c.taper == 1.0 && ring == c.S - 1)
                    continue; // a ring of radius 0 has no sides
                EXPECT_GT(dot(frontNormal(fibers, p), outwards), 0.0) << "polygon " << p;
            }
        }
    }
}

// Kinked segments alternate their side, starting on the same side at every polygon and
// carrying the alternation from fiber to fiber within a polygon.
TEST(FiberPath, KinkAlternatesPerPolygon)
{
    struct Case {
        int squares;
        int fiberQty;
        std::vector<int> drops; // sign of each segment's y step, in emission order
    };
    const Case cases[] = {
        {2, 2, {-1, 1, -1, -1, 1, -1}}, // one fiber on each of two squares
        {1, 2, {-1, 1, -1, 1, -1, 1}},  // two fibers on one square
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.squares);
        Mesh wall;
        for (int i = 0; i < c.squares; ++i)
            addQuad(wall, {2.0 * i, 0, 0}, {0, 1, 0}, {1, 0, 0}, "Wall"); // faces +Z
        GrowthRun run(wall);
        SurfaceSettings &surface = run.surface("Wall");
        surface.fiberQty = c.fiberQty;
        surface.segmentQty = 3;
        surface.kink = 0.5;
        straighten(surface);
        ASSERT_EQ(run.build(surface), 0);
        const Mesh fibers = run.added();
        std::vector<int> drops;
        for (std::size_t p = 0; p < fibers.points.size(); ++p) {
            if (p % 4 == 0)
                continue;
            const double dy = fibers.points[p].y - fibers.points[p - 1].y;
            drops.push_back(dy < 0 ? -1 : 1);
            const Vec3 step = minus(toVec3(fibers.points[p]), toVec3(fibers.points[p - 1]));
            EXPECT_NEAR(std::fabs(step.y), std::fabs(step.z), 1e-12) << "45 degrees off";
        }
        EXPECT_EQ(drops, c.drops);
    }
}

// A polygon of no area grows nothing; a polygon whose first fan triangle has no area (its
// first three corners on a line) still places every root on its surface.
TEST(FiberRoots, ZeroAreaTrianglesHoldNoFibers)
{
    Mesh mesh;
    mesh.surfaces.push_back({"Skin", {'C', 'O', 'L', 'R', 0, 4, 1, 2, 3, 0}});
    const MeshPoint flat[] = {{0, 0, 5}, {1, 0, 5}, {2, 0, 5}, {3, 0, 5}};
    const MeshPoint straightCorner[] = {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}};
    for (const auto &polygon :
         {std::vector<MeshPoint>(std::begin(flat), std::end(flat)),
          std::vector<MeshPoint>(std::begin(straightCorner), std::end(straightCorner))}) {
        std::vector<std::uint32_t> indices;
        for (const MeshPoint &p : polygon)
            indices.push_back(host::addPoint(mesh, p));
        host::addPolygon(mesh, indices, 0);
    }
    GrowthRun run(mesh);
    EXPECT_EQ(run.state.polygonTotal, 2);
    EXPECT_EQ(run.state.totalArea, 4.0);
    SurfaceSettings &skin = run.surface("Skin");
    skin.fiberQty = 5;
    skin.segmentQty = 1;
    ASSERT_EQ(run.build(skin), 0);
    const Mesh fibers = run.added();
    ASSERT_EQ(fibers.points.size(), 10u);
    for (std::size_t f = 0; f < 5; ++f) {
        const MeshPoint &root = fibers.points[2 * f];
        EXPECT_TRUE(root.x >= 0.0 && root.x <= 2.0 && root.z >= 0.0 && root.z <= 2.0)
            << root.x << " " << root.z;
        EXPECT_EQ(root.y, 0.0);
    }
}

// Fibers grow only on the ordinary polygons of the current surface.
TEST(FiberRoots, OnlyTheCurrentSurfacesFacesGrow)
{
    Mesh mesh = cube({"A", "A", "B", "B", "A", "B"});
    mesh.polygons[4].flags |= host::POLYGON_DETAIL;
    GrowthRun run(mesh);
    SurfaceSettings &a = run.surface("A");
    a.fiberQty = 30;
    a.segmentQty = 1;
    straighten(a);
    ASSERT_EQ(run.build(a), 0);
    const Mesh fibers = run.added();
    ASSERT_EQ(fibers.points.size(), 60u);
    for (std::size_t f = 0; f < 30; ++f) {
        const Vec3 along = minus(toVec3(fibers.points[2 * f + 1]), toVec3(fibers.points[2 * f]));
        EXPECT_NEAR(std::fabs(along.y), a.fiberLength, 1e-12) << "fiber " << f;
    }
    EXPECT_EQ(fibers.surfaces[0].name, "Fiber_A");
}

// A host that refuses an add stops the scan at once. The points of a line fiber are added
// interleaved with its polygons, so the refusal of the third polygon comes after five points.
TEST(FiberOutput, ARefusedAddStopsTheScan)
{
    static int polygonsLeft;
    static HostPolygonID (*realAddPolygon)(HostMeshEditState, const char *, int,
                                           const HostPointID *);
    GrowthRun run(floorRow(4));
    HostMeshEditOp refusing = *run.state.meshEdit;
    realAddPolygon = refusing.addPolygon;
    refusing.addPolygon = [](HostMeshEditState state, const char *surface, int count,
                             const HostPointID *ids) -> HostPolygonID {
        return polygonsLeft-- > 0 ? realAddPolygon(state, surface, count, ids) : nullptr;
    };
    HostMeshEditOp *real = run.state.meshEdit;
    run.state.meshEdit = &refusing;
    polygonsLeft = 2;
    SurfaceSettings &skin = run.surface("Skin");
    skin.fiberQty = 4;
    skin.segmentQty = 2;
    EXPECT_EQ(run.build(skin), 1);
    run.state.meshEdit = real;
    const Mesh fibers = run.added();
    EXPECT_EQ(fibers.polygons.size(), 2u);
    EXPECT_EQ(run.mesh().points.size(), 16u + 5u);
}

// ----------------------------------------------------------------------------------------------
// The growth rules step by step, for the paths of a surface of one polygon: roots by fan
// triangle share and the square root of the placement draw, segment lengths, the root
// direction turned by the direction and UV biases and jittered, then per segment gravity,
// curl and kink. The tests below compare the grown points with these to 1e-12: 2 pi in place
// of 6.28308 or 6.283185, pi / 180 in place of 0.017453, or a draw from the wrong generator
// moves a point by far more than that.

struct ReferencePolygon {
    std::vector<Vec3> corners;
    Vec3 normal;
};

ReferencePolygon onlyPolygon(const GrowthRun &run)
{
    ReferencePolygon polygon;
    const Indices indices = polygonIndices(run.mesh());
    for (std::uint32_t index : indices[0])
        polygon.corners.push_back(toVec3(run.mesh().points[index]));
    polygon.normal = frontNormal(run.mesh(), 0);
    return polygon;
}

Vec3 scaled(const Vec3 &v, double s)
{
    return Vec3{v.x * s, v.y * s, v.z * s};
}

Vec3 plus(const Vec3 &a, const Vec3 &b)
{
    return Vec3{a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 crossed(const Vec3 &a, const Vec3 &b)
{
    Vec3 out;
    cross(a, b, out);
    return out;
}

Vec3 transformed(const Vec3 &v, const Mat4 &m)
{
    Vec3 out;
    transformPoint(v, m, out);
    return out;
}

// The paths (S + 1 points each) of every fiber of the polygon, root first.
std::vector<std::vector<Vec3>> referencePaths(SurfaceSettings s, const ReferencePolygon &polygon)
{
    resetSurfaceRngs(s);
    const std::vector<Vec3> &V = polygon.corners;
    const Vec3 &n = polygon.normal;
    std::vector<double> weights;
    double sum = 0.0;
    for (std::size_t i = 0; i + 2 < V.size(); ++i) {
        weights.push_back(length(crossed(minus(V[i + 1], V[0]), minus(V[i + 2], V[0]))));
        sum += weights.back();
    }
    for (double &w : weights)
        w /= sum;
    const double area = sum * 0.5;
    const int N = static_cast<int>(s.fiberQty / s.surfaceArea * area);
    const int S = s.segmentQty;

    Vec3 biasAngles;
    toSpherical(s.dirBias, biasAngles);
    Mat4 K = identityMatrix();
    rotateX(K, biasAngles.y);
    rotateZ(K, biasAngles.x);
    Mat4 Kinv = identityMatrix();
    inverseAnglePreserving(K, Kinv);
    Vec3 normalAngles;
    toSpherical(transformed(n, K), normalAngles);
    Mat4 L1 = identityMatrix();
    rotateX(L1, normalAngles.y);
    rotateY(L1, normalAngles.x);
    const double a = s.uvBiasHeading;
    const double b = s.uvBiasTilt;
    const Vec3 u{std::sin(a) * std::sin(-b), std::cos(-b), std::cos(a) * std::sin(-b)};
    const Vec3 biased = transformed(transformed(u, L1), Kinv);

    std::vector<std::vector<Vec3>> paths;
    int kinkSign = 1;
    double stratum = 0.0;
    for (int f = 0; f < N; ++f) {
        const double r = rngNext(s.placementRng);
        double running = 0.0;
        std::size_t i = 0;
        for (; i < weights.size(); ++i) {
            running += weights[i];
            if (running >= stratum)
                break;
        }
        i = std::min(i, weights.size() - 1);
        const double t = (stratum - (running - weights[i])) / weights[i];
        const double q = std::sqrt(r);
        std::vector<Vec3> path{plus(plus(scaled(V[0], 1 - q), scaled(V[i + 1], q * (1 - t))),
                                    scaled(V[i + 2], q * t))};
        stratum += 1.0 / N;

        double L = s.fiberLength / S;
        if (s.lengthVariation > 0)
            L = s.fiberLength * (1 + (1 - 2 * rngNext(s.lengthRng)) * s.lengthVariation * 0.01) / S;
        Vec3 c = biased;
        if (s.jitter[0] > 0 || s.jitter[1] > 0 || s.jitter[2] > 0) {
            const double rx = rngNext(s.jitterRng[0]);
            const double ry = rngNext(s.jitterRng[1]);
            const double rz = rngNext(s.jitterRng[2]);
            const Vec3 J{(1 - 2 * rx) * s.jitter[0], (1 - 2 * ry) * s.jitter[1],
                         (1 - 2 * rz) * s.jitter[2]};
            c = plus(scaled(c, 0.5), scaled(J, 0.5));
            normalize(c);
        }
        Mat4 curlMatrix = identityMatrix();
        if (s.curl > 0 && s.randomizeCurling == 1)
            rotateY(curlMatrix, rngNext(s.curlRng) * 6.28308);
        for (int j = 1; j <= S; ++j) {
            if (s.gravityStrength > 0) {
                c = plus(c, scaled(minus(s.gravityDir, c), s.gravityStrength * 0.5));
                normalize(c);
            }
            Vec3 o = c;
            if (s.curl > 0) {
                rotateY(curlMatrix, s.curlTurns * 6.283185 / std::max(1, S));
                Mat4 C = curlMatrix;
                rotateX(C, std::acos(c.y));
                rotateZ(C, std::asin(c.x));
                rotateY(C, std::acos(c.z));
                const Vec3 e{C.m[0], C.m[1], C.m[2]};
                o = plus(scaled(e, s.curl), scaled(c, 1 - s.curl));
                normalize(o);
            }
            if (s.kink > 0) {
                const Vec3 k1 = scaled(crossed(o, Vec3{0, 1, 0}), kinkSign);
                kinkSign = -kinkSign;
                o = plus(o, scaled(minus(crossed(o, k1), o), s.kink));
                normalize(o);
            }
            path.push_back(plus(path.back(), scaled(o, L)));
        }
        paths.push_back(path);
    }
    return paths;
}

// Every shaping option on a polygon in a general plane: each point of each line fiber is
// where the rules put it.
TEST(FiberPath, LineFibersFollowTheGrowthRulesStepByStep)
{
    struct Case {
        const char *what;
        int randomizeCurling;
        int lengthVariation;
        double kink;
    };
    const Case cases[] = {{"random curl phase, length variation", 1, 35, 0.25},
                          {"fixed curl phase, no length variation", 0, 0, 0.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GrowthRun run(tiltedQuad());
        SurfaceSettings &skin = run.surface("Skin");
        skin.fiberQty = 6;
        skin.segmentQty = 4;
        skin.fiberLength = 2.0;
        skin.jitter[0] = 0.3;
        skin.jitter[1] = 0.15;
        skin.jitter[2] = 0.1;
        skin.curl = 0.4;
        skin.curlTurns = 2.5;
        skin.randomizeCurling = c.randomizeCurling;
        skin.kink = c.kink;
        skin.lengthVariation = static_cast<std::int16_t>(c.lengthVariation);
        skin.uvBiasHeading = 0.3;
        skin.uvBiasTilt = 0.2;
        skin.dirBias = unit({0.3, 0.9, 0.1});
        skin.gravityDir = unit({0.2, -1.0, 0.3});
        const auto expected = referencePaths(skin, onlyPolygon(run));
        ASSERT_EQ(expected.size(), 6u);
        ASSERT_EQ(run.build(skin), 0);
        const Mesh fibers = run.added();
        ASSERT_EQ(fibers.points.size(), 6u * 5u);
        for (std::size_t f = 0; f < expected.size(); ++f)
            for (std::size_t j = 0; j < expected[f].size(); ++j)
                expectNear(toVec3(fibers.points[5 * f + j]), expected[f][j], 1e-12,
                           ("fiber " + std::to_string(f) + " point " + std::to_string(j)).c_str());
    }
}

// The cross-section of a tube on a level floor: profile angle a_k = 6.283185 / (M / k) +
// sideAngle x 0.017453 (M / k in doubles), radius scaled by 1 - W/S x taper per ring, in the
// frame of the normal (x across, z = y x x), and the tip on the path's last point.
TEST(FiberRings, RingVerticesFollowTheProfileAnglesAndTaper)
{
    GrowthRun run(floorQuad());
    SurfaceSettings &skin = run.surface("Skin");
    skin.fiberQty = 4;
    skin.segmentQty = 3;
    skin.fiberSides = 3;
    skin.fiberRadius = 0.25;
    skin.sideAngle = 90;
    skin.taper = 0.6;
    straighten(skin);
    const auto paths = referencePaths(skin, onlyPolygon(run));
    ASSERT_EQ(paths.size(), 4u);
    ASSERT_EQ(run.build(skin), 0);
    const Mesh fibers = run.added();
    const int M = 3;
    const int S = 3;
    const std::size_t perFiber = S * M + 1;
    ASSERT_EQ(fibers.points.size(), 4 * perFiber);
    for (std::size_t f = 0; f < paths.size(); ++f) {
        for (int W = 0; W < S; ++W) {
            const double scale = 1 - static_cast<double>(W) / S * skin.taper;
            for (int k = 0; k < M; ++k) {
                const double angle =
                    (k == 0 ? 0.0 : 6.283185 / (static_cast<double>(M) / k)) + 90 * 0.017453;
                const Vec3 offset{0.25 * std::cos(angle) * scale, 0.0,
                                  -0.25 * std::sin(angle) * scale};
                expectNear(toVec3(fibers.points[f * perFiber + W * M + k]),
                           plus(paths[f][W], offset), 1e-12,
                           ("fiber " + std::to_string(f) + " ring " + std::to_string(W)).c_str());
            }
        }
        expectNear(toVec3(fibers.points[f * perFiber + S * M]), paths[f][S], 1e-12, "tip");
    }
}

} // namespace
} // namespace kempt::plexmod::test
