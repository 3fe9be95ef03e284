/*
 * Runs the anchor plug-in over small fiber models in a fake host and checks where its coordinate
 * types put the points. A test takes or builds a model, load() creates a host object with matching
 * counts and an instance for it, and a pass then hands the points over in model order. The pass
 * changes the points in place through their source, and the result is compared with the rest pose
 * or with a value worked out by hand. The expected values rely on the point order: ring by ring
 * from the root to the tip, one fiber after another.
 */
#include "anchor_harness.h"

#include <gtest/gtest.h>

namespace kempt::anchor::test {
namespace {

// A tolerance of 0.0 asks for exact equality, for points that must come through untouched; +0 and
// -0 still count as equal. The text in what tells apart the many points checked in one loop.
void expectNear(const Vec3 &actual, const Vec3 &expected, double tolerance, const std::string &what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Wraps the out-parameter form of subtract so that a difference can stand inside an expression.
Vec3 minus(const Vec3 &a, const Vec3 &b)
{
    Vec3 d;
    subtract(a, b, d);
    return d;
}

// Fibers that bend: each step turns a little from the previous one.
std::vector<Vec3> bentLineFibers(int fibers, int segments)
{
    std::vector<Vec3> points;
    for (int f = 0; f < fibers; ++f) {
        Vec3 p{0.3 * f, 0.1 * f, -0.2 * f};
        // The root is stored before the steps, so a fiber has segments + 1 points: 3 fibers of 5
        // segments give 18.
        points.push_back(p);
        for (int j = 1; j <= segments; ++j) {
            // Adding f makes the fibers bend differently: the first step has a = 0.4 in fiber 0
            // and a = 1.4 in fiber 1. The sideways part of a step is 0.05 long for either, so the
            // step length stays at about 0.112.
            const double a = 0.4 * j + f;
            const Vec3 step{0.05 * std::sin(a), 0.1, 0.05 * std::cos(a)};
            add(p, step, p);
            points.push_back(p);
        }
    }
    return points;
}

// A fiber takes sides * segments + 1 entries of rest, because the rings below the tip have sides
// points and the tip has one. With 2 sides and 4 segments that is 9 points.
struct Model {
    const char *name;
    int sides;
    int segments;
    std::vector<Vec3> rest;
};

// The models cover 1, 2 and 3 points per ring. Several tests take models()[0] and one of them has
// its 6 points per fiber written in, so the lines must stay first and keep 5 segments.
std::vector<Model> models()
{
    return {
        {"lines", 1, 5, bentLineFibers(3, 5)},
        {"ribbons", 2, 4,
         ringFibers({{0, 0, 0}, {1, 0, 0}}, {{0, 0.2, 0.1}, {0.1, 0.2, 0}}, 4, 2, 0.02)},
        {"tubes", 3, 400, ringFibers({{0, 0, 0}}, {{0, 0.01, 0.002}}, 400, 3, 0.01)},
    };
}

// A tube has three faces per segment, a line or ribbon one. The lines model has 18 / 6 = 3 fibers
// and so 15 polygons; the tube has 1201 / 1201 = 1 fiber and 1200 polygons.
int polygonsOf(const Model &model)
{
    const int pointsPerFiber = model.sides * model.segments + 1;
    const int fibers = static_cast<int>(model.rest.size()) / pointsPerFiber;
    return fibers * model.segments * (model.sides == 3 ? 3 : 1);
}

struct CoordinateTypes : ::testing::Test {
    // Sets neither sides nor segments on the instance: the plug-in is given only the point and
    // polygon counts of the object. The coordinate type replaces the one from create, so this has
    // to happen before the first pass.
    AnchorInstance *load(const Model &model, int coordType)
    {
        FakeItem &object =
            host.addObject(model.name, static_cast<int>(model.rest.size()), polygonsOf(model));
        objects.push_back(&object);
        AnchorInstance *instance = anchor.create(object);
        instance->coordType = coordType;
        return instance;
    }
    FakeItem &objectOf(AnchorInstance *instance) { return FakeLayoutHost::item(instance->object); }

    // Every point moved by `offset` before the plug-in sees it.
    std::vector<HostDisplacementAccess> displaced(const std::vector<Vec3> &rest, const Vec3 &offset)
    {
        // Only source is moved; orig keeps the rest position, so the plug-in can tell the two
        // apart.
        std::vector<HostDisplacementAccess> points = accessAt(rest);
        for (HostDisplacementAccess &p : points) {
            p.source[0] += offset.x;
            p.source[1] += offset.y;
            p.source[2] += offset.z;
        }
        return points;
    }

    FakeLayoutHost host;
    // Declared after host because members are built in order and the harness needs a live host; it
    // is also destroyed first.
    AnchorHarness anchor{host};
    std::vector<FakeItem *> objects;
};

TEST_F(CoordinateTypes, NonePassesThePointsThroughAndRecordsThem)
{
    const Model model = models()[0];
    AnchorInstance *instance = load(model, ANCHOR_COORD_NONE);
    std::vector<HostDisplacementAccess> points = displaced(model.rest, {0.5, -1, 2});
    // Taken before the pass, which may rewrite source in points.
    const std::vector<Vec3> incoming = sources(points);
    anchor.pass(instance, objectOf(instance), 0, 0.0, points);
    EXPECT_EQ(instance->pointCursor, instance->pointCount);
    for (std::size_t i = 0; i < incoming.size(); ++i) {
        expectNear(sources(points)[i], incoming[i], 0.0, "point " + std::to_string(i));
        expectNear(instance->pointPositions[i], incoming[i], 0.0, "recorded " + std::to_string(i));
    }
}

TEST_F(CoordinateTypes, CartesianBlendsTheDisplacementByRing)
{
    const Vec3 offset{0.3, -0.6, 0.9};
    for (const Model &model : models()) {
        AnchorInstance *instance = load(model, ANCHOR_COORD_CARTESIAN);
        std::vector<HostDisplacementAccess> points = displaced(model.rest, offset);
        anchor.pass(instance, objectOf(instance), 0, 0.0, points);
        ASSERT_EQ(instance->sides, model.sides) << model.name;
        const int pointsPerFiber = model.sides * model.segments + 1;
        for (std::size_t i = 0; i < points.size(); ++i) {
            // The remainder is the place within the fiber, and dividing by sides gives its ring.
            // In the ribbons point 5 is on ring 2, and point 8, the tip, is on ring 4.
            const int ring = static_cast<int>(i % pointsPerFiber) / model.sides;
            Vec3 expected;
            // The offset is weighted by ring / segments, so it grows from 0 at the root to the
            // full offset at the tip. Ring 2 of 4 gets half of it.
            blend(model.rest[i], offset, expected, 1.0, static_cast<double>(ring) / model.segments);
            expectNear(sources(points)[i], expected, 1e-12,
                       std::string(model.name) + " point " + std::to_string(i));
        }
    }
}

TEST_F(CoordinateTypes, SphericalWithoutDeformationReproducesTheModel)
{
    for (const Model &model : models()) {
        AnchorInstance *instance = load(model, ANCHOR_COORD_SPHERICAL);
        // The second frame shows that what the instance kept from the first does not shift the
        // result.
        for (int frame = 0; frame < 2; ++frame) {
            const std::vector<Vec3> out =
                anchor.frame(instance, objectOf(instance), frame, model.rest);
            for (std::size_t i = 0; i < out.size(); ++i)
                expectNear(out[i], model.rest[i], 1e-9,
                           std::string(model.name) + " " + std::to_string(i));
        }
    }
}

// Bending keeps every step's length: the fiber turns toward the deformation, it does not stretch.
TEST_F(CoordinateTypes, SphericalKeepsTheLengthsOfTheSteps)
{
    const Model model = models()[0];
    AnchorInstance *instance = load(model, ANCHOR_COORD_SPHERICAL);
    std::vector<HostDisplacementAccess> points = accessAt(model.rest);
    // The roots of fibers 1 and 2 lie at heights 0.1 and 0.2, so the host moves them by 0.3 and
    // 0.6. They must still come out at their rest positions.
    for (std::size_t i = 0; i < points.size(); ++i) // a shear that grows with height
        points[i].source[0] += 3.0 * points[i].orig[1];
    anchor.pass(instance, objectOf(instance), 0, 0.0, points);
    const std::vector<Vec3> out = sources(points);
    // Unchanged rest points would pass the length checks too, so at least one point has to move
    // visibly.
    bool moved = false;
    for (std::size_t i = 1; i < out.size(); ++i) {
        // Every sixth point starts a new fiber, and the distance to the point before it is no step
        // of a fiber.
        if (i % 6 == 0) {
            expectNear(out[i], model.rest[i], 0.0, "root stays");
            continue;
        }
        EXPECT_NEAR(length(minus(out[i], out[i - 1])),
                    length(minus(model.rest[i], model.rest[i - 1])), 1e-12);
        moved = moved || std::fabs(out[i].x - model.rest[i].x) > 1e-3;
    }
    EXPECT_TRUE(moved);
}

TEST_F(CoordinateTypes, SphericalHeadingIsInterpolatedNumericallyThroughZero)
{
    // One fiber of two segments lying along -Z, its heading just below +pi at rest and just
    // above -pi deformed: half way (ring 1) the heading passes 0, which points along +Z.
    const Model model{"line", 1, 2, {{0, 0, 0}, {0.01, 0, -1}, {0.02, 0, -2}}};
    AnchorInstance *instance = load(model, ANCHOR_COORD_SPHERICAL);
    std::vector<HostDisplacementAccess> points = accessAt(model.rest);
    // The heading is atan2(x, z), so it goes from about pi - 0.01 at rest to -pi + 0.01 deformed,
    // and their plain average is 0. Turning the short way round would keep the point near z = -1.
    points[1].source[0] = -0.01;
    anchor.pass(instance, objectOf(instance), 0, 0.0, points);
    EXPECT_GT(points[1].source[2], 0.99);
}

TEST_F(CoordinateTypes, SphericalHeadingOfAStepWithNegativeZerosIsMinusPi)
{
    // The rest step to ring 1 is (-0, 1, -0): its heading is atan2(-0, -0) = -pi, not 0. The
    // deformed step (1, 1, 0) has heading pi/2 and pitch pi/4, so half way (ring 1 of 2) the
    // heading is -pi/4 and the pitch pi/8.
    const Model model{"line", 1, 2, {{0, 0, 0}, {-0.0, 1, -0.0}, {-0.0, 2, -0.0}}};
    AnchorInstance *instance = load(model, ANCHOR_COORD_SPHERICAL);
    std::vector<HostDisplacementAccess> points = accessAt(model.rest);
    // The root must be +0 in x and z: -0 - (+0) stays -0, while -0 - (-0) would give +0 and a rest
    // heading of 0.
    points[1].source[0] = 1.0;
    anchor.pass(instance, objectOf(instance), 0, 0.0, points);
    const double pi = std::acos(-1.0);
    const double pitch = pi / 8;
    const double heading = -pi / 4;
    // The expected point has length 1, that of the rest step, although the deformed step is
    // sqrt(2) long.
    expectNear(
        sources(points)[1],
        {std::sin(pitch) * std::sin(heading), std::cos(pitch), std::sin(pitch) * std::cos(heading)},
        1e-12, "ring 1");
}

TEST_F(CoordinateTypes, UnknownTypeChangesNothingAndRecordsNothing)
{
    const Model model = models()[0];
    // 7 is outside the types the plug-in knows.
    AnchorInstance *instance = load(model, 7);
    std::vector<HostDisplacementAccess> points = displaced(model.rest, {1, 1, 1});
    anchor.pass(instance, objectOf(instance), 0, 0.0, points);
    EXPECT_EQ(instance->pointCursor, 0);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].source[0], model.rest[i].x + 1);
        EXPECT_EQ(instance->pointPositions[i].x, 0.0);
    }
}

// Counts kept from a previous model that do not fit the new one: the points stay where the
// host put them rather than the index arithmetic running past the arrays.
TEST_F(CoordinateTypes, ModelThatDoesNotFitItsCountsIsLeftAlone)
{
    const Model model = models()[0];
    for (int coordType = 0; coordType < 4; ++coordType) {
        AnchorInstance *instance = load(model, coordType);
        // A first frame with matching counts makes the instance settle on a layout, so that the
        // next pass meets counts kept from it.
        anchor.frame(instance, objectOf(instance), 0, model.rest);
        ASSERT_TRUE(instance->modelFits);
        objectOf(instance).pointCount = 17; // 15 polygons of 17 points: no layout matches
        std::vector<Vec3> shorter(model.rest.begin(), model.rest.begin() + 17);
        std::vector<HostDisplacementAccess> points = displaced(shorter, {0, 1, 0});
        anchor.pass(instance, objectOf(instance), 1, anchor.frameTime(), points);
        EXPECT_FALSE(instance->modelFits);
        for (std::size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(points[i].source[1], shorter[i].y + 1) << coordType << " point " << i;
    }
}

TEST_F(CoordinateTypes, EvaluationsBeyondThePointCountAreIgnored)
{
    const Model model = models()[0];
    AnchorInstance *instance = load(model, ANCHOR_COORD_CARTESIAN);
    std::vector<Vec3> longer = model.rest;
    // Makes 22 evaluations for an object of 18 points. The cursor has to stop at 18, and the last
    // four keep the host's position.
    longer.insert(longer.end(), model.rest.begin(), model.rest.begin() + 4);
    std::vector<HostDisplacementAccess> points = displaced(longer, {0, 2, 0});
    anchor.pass(instance, objectOf(instance), 0, 0.0, points);
    EXPECT_EQ(instance->pointCursor, instance->pointCount);
    for (std::size_t i = model.rest.size(); i < longer.size(); ++i)
        EXPECT_EQ(points[i].source[1], longer[i].y + 2);
}

} // namespace
} // namespace kempt::anchor::test
