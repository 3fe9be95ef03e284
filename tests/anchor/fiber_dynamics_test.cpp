/*
 * Runs the fiber physics frame by frame against the fake host and checks where the points end up.
 * A test builds a rest shape, adds an object with matching counts, creates an instance and feeds
 * the rest points through the harness; the displaced points come back, while the angles stay in
 * the instance's segment states for the next step. Frames therefore have to run in order, and the
 * first pass records the rest. Results are relative to the object, so a fiber that lags behind a
 * move along +X shows a negative x offset.
 */
#include "anchor_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

namespace kempt::anchor::test {
namespace {

// Shared by the rest shapes and the index arithmetic in tipOf. A line fiber has one point more
// than it has segments, 9 here, but one state per segment, 8.
constexpr int SEGMENTS = 8;

Vec3 minus(const Vec3 &a, const Vec3 &b)
{
    Vec3 d;
    subtract(a, b, d);
    return d;
}

double distance(const Vec3 &a, const Vec3 &b)
{
    return length(minus(a, b));
}

// Two horizontal line fibers, along +Z and -Z, of SEGMENTS steps of 0.1.
std::vector<Vec3> horizontalFibers()
{
    return lineFibers({{0, 0, 0.5}, {0, 0, -0.5}}, {{0, 0, 0.1}, {0, 0, -0.1}}, SEGMENTS);
}

// Points are stored fiber after fiber, root first, so the tip of fiber 1 is 1 * 9 + 8 = 17. This
// holds for line fibers only; ribbons and tubes have more points per ring.
int tipOf(int fiber)
{
    return fiber * (SEGMENTS + 1) + SEGMENTS;
}

// Still until 0.2 s, then 2 units per second along +X until 0.7 s, then still again.
Vec3 startAndStop(double time)
{
    // The pieces meet without a jump: (0.7 - 0.2) * 2 = 1.0 is where the object stops. A jump
    // would act on the fibers like an extra kick.
    const double x = time < 0.2 ? 0.0 : time < 0.7 ? (time - 0.2) * 2.0 : 1.0;
    return Vec3{x, 0, 0};
}

// The host is declared before the harness because the harness is built on it, and members are
// constructed in order and destroyed in reverse.
struct Dynamics : ::testing::Test {
    // Only the counts go to the host. The rest positions travel separately, with each call of
    // frame, so both have to come from the same shape.
    FakeItem &fiberObject(const std::string &name, const std::vector<Vec3> &rest, int polygons)
    {
        return host.addObject(name, static_cast<int>(rest.size()), polygons);
    }
    // Copies the states, so a later pass cannot change what a test has kept for comparison. It
    // needs an instance whose arrays a pass has already built, with one state per polygon.
    std::vector<SegmentState> states(const AnchorInstance *instance)
    {
        return {instance->segmentStates, instance->segmentStates + instance->polygonCount};
    }

    FakeLayoutHost host;
    AnchorHarness anchor{host};
};

struct Model {
    const char *name;
    std::vector<Vec3> rest;
    // Has to agree with the shape, as the layout is recognised from the counts: fibers * segments
    // for lines and ribbons, times the number of sides for tubes.
    int polygons;
};

// One shape for each layout the reader tells apart. The tube is long on purpose: 400 segments of 3
// sides give 1201 points and 1200 polygons, too many for a single line, whereas a short tube would
// be recognised as lines and its rings never tested.
std::vector<Model> models()
{
    return {
        {"lines",
         lineFibers({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0.1, 0.02}, {0.1, 0, 0}, {0, 0, 0.1}},
                    SEGMENTS),
         3 * SEGMENTS},
        {"ribbons",
         ringFibers({{0, 0, 0}, {1, 0, 0}}, {{0, 0.1, 0.02}, {0.1, 0.01, 0}}, SEGMENTS, 2, 0.01),
         2 * SEGMENTS},
        {"tubes", ringFibers({{0, 0, 0}}, {{0.002, 0, 0.01}}, 400, 3, 0.005), 1200},
    };
}

// A placed, turned and scaled object that does not move must leave its points alone. The way into
// world space and back has to cancel out, scale included, and no step may add drift.
TEST_F(Dynamics, ObjectAtRestKeepsItsModelledShape)
{
    for (const Model &model : models()) {
        FakeItem &object = fiberObject(model.name, model.rest, model.polygons);
        object.position = constant({3, -1, 2});
        object.rotation = constant({0.4, -0.3, 0.2});
        object.scaling = constant({2, 2, 2});
        AnchorInstance *instance = anchor.create(object);
        anchor.frame(instance, object, 0, model.rest);
        // Taken after the pass at time 0, which records the rest angles that later frames are held
        // against.
        const std::vector<SegmentState> atRest = states(instance);
        for (int frame = 1; frame <= 20; ++frame) {
            const std::vector<Vec3> out = anchor.frame(instance, object, frame, model.rest);
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_LT(distance(out[i], model.rest[i]), 1e-9)
                    << model.name << " frame " << frame << " point " << i;
        }
        // The angles are compared exactly, unlike the points: with no force, twenty steps must not
        // change even the last bit, or small errors would build up over a long animation.
        for (std::size_t s = 0; s < atRest.size(); ++s) {
            EXPECT_EQ(instance->segmentStates[s].azimuth, atRest[s].restAzimuth) << model.name << s;
            EXPECT_EQ(instance->segmentStates[s].polar, atRest[s].restPolar) << model.name << s;
        }
    }
}

// Checks the recorded values on the second fiber, whose states begin at index SEGMENTS, so a
// mistake in the step from fiber to fiber would show as well.
TEST_F(Dynamics, RestPassRecordsLengthsAndMasses)
{
    const std::vector<Vec3> rest = horizontalFibers();
    FakeItem &object = fiberObject("hair", rest, 2 * SEGMENTS);
    AnchorInstance *instance = anchor.create(object);
    // Set before the first pass, because the masses are worked out from the density while the rest
    // is recorded.
    instance->segmentDensity = 1.5;
    anchor.frame(instance, object, 0, rest);
    for (int ring = 1; ring <= SEGMENTS; ++ring) {
        const SegmentState &state = instance->segmentStates[SEGMENTS + ring - 1];
        EXPECT_NEAR(state.length, 0.1, 1e-15);
        // The mass falls toward the tip. Here 8^4 * 0.1^3 * 1.5 = 6.144, which gives 6.144 / 6 =
        // 1.024 for ring 1 and 6.144 / 27 = 0.228 for ring 8.
        EXPECT_NEAR(state.mass, std::pow(SEGMENTS, 4) * std::pow(0.1, 3) * 1.5 / (3.0 * (ring + 1)),
                    1e-12);
    }
    // The first segment of the +Z fiber leaves the root frame at a right angle from +Y.
    EXPECT_NEAR(instance->segmentStates[0].restPolar, std::numbers::pi / 2, 1e-15);
    EXPECT_EQ(instance->segmentStates[0].restAzimuth, 0.0);
}

// The tips of fibers across the motion lag behind while the object speeds up, swing ahead when
// it stops, and come back to rest.
TEST_F(Dynamics, MovingObjectsFibersTrailAndSwingBack)
{
    const std::vector<Vec3> rest = horizontalFibers();
    FakeItem &object = fiberObject("hair", rest, 2 * SEGMENTS);
    object.position = startAndStop;
    AnchorInstance *instance = anchor.create(object);

    // Keeps the points of all frames, since the checks below look at one fiber over the whole run.
    std::vector<std::vector<Vec3>> frames;
    for (int frame = 0; frame < 60; ++frame)
        frames.push_back(anchor.frame(instance, object, frame, rest));

    const int startFrame = 6; // the first frame past 0.2 s
    const int stopFrame = 21; // the first frame past 0.7 s
    for (int fiber = 0; fiber < 2; ++fiber) {
        const int tip = tipOf(fiber);
        SCOPED_TRACE(fiber);
        for (int frame = 0; frame < startFrame; ++frame)
            EXPECT_LT(distance(frames[frame][tip], rest[tip]), 1e-12) << "still";
        EXPECT_LT(frames[startFrame][tip].x - rest[tip].x, -0.02) << "trails";
        EXPECT_GT(frames[stopFrame][tip].x - rest[tip].x, 0.02) << "swings ahead";
        // Damping has to bring the swing to an end: by the last frame the tip may be off by no
        // more than 1e-5.
        EXPECT_LT(distance(frames[59][tip], rest[tip]), 1e-5) << "back at rest";
        // The root is fixed to the object, so its distance from the rest is exactly 0.0 in each
        // frame, even while the tip swings.
        for (const std::vector<Vec3> &points : frames)
            EXPECT_EQ(distance(points[fiber * (SEGMENTS + 1)], rest[fiber * (SEGMENTS + 1)]), 0.0)
                << "root";
    }
}

// A rest pass in the middle of an animation puts the fibers back to their modelled shape.
TEST_F(Dynamics, PassAtTimeZeroRecordsTheRestAgain)
{
    const std::vector<Vec3> rest = horizontalFibers();
    FakeItem &object = fiberObject("hair", rest, 2 * SEGMENTS);
    object.position = startAndStop;
    AnchorInstance *instance = anchor.create(object);
    // Runs until the object is moving, so the fibers are already bent when the pass at time 0
    // comes.
    for (int frame = 0; frame <= 7; ++frame)
        anchor.frame(instance, object, frame, rest);
    const std::vector<Vec3> out = anchor.frame(instance, object, 0, rest);
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(distance(out[i], rest[i]), 0.0) << i;
}

// Segment states are never used unrecorded: the first dynamic pass of a model records them
// even away from time 0.0, and the physics starts from there.
TEST_F(Dynamics, FirstPassAwayFromTimeZeroRecordsTheRest)
{
    const std::vector<Vec3> rest = horizontalFibers();
    FakeItem &object = fiberObject("hair", rest, 2 * SEGMENTS);
    // The speed keeps growing, so the step after the recording still finds a change of motion to
    // react to, and the tip has to lag.
    object.position = [](double time) { return Vec3{4.0 * time * time, 0, 0}; };
    AnchorInstance *instance = anchor.create(object);
    const std::vector<Vec3> first = anchor.frame(instance, object, 10, rest);
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(distance(first[i], rest[i]), 0.0) << i;
    // This step proves that the first pass did more than copy the points: the recorded states must
    // be usable as the start of the physics.
    const std::vector<Vec3> next = anchor.frame(instance, object, 11, rest);
    EXPECT_LT(next[tipOf(0)].x - rest[tipOf(0)].x, -1e-3);
}

struct WindCase {
    const char *lightName;
    // Red sets the strength of the wind, so 0.5 blows half as hard as 1.0 and 0.0 does not blow at
    // all.
    double red;
    bool blows;
};

// A light counts when its name begins with "wind" in lower case; what follows does not matter, but
// a word in front or a capital letter rules it out.
TEST_F(Dynamics, LightsNamedWindBlowAlongTheirForwardAxis)
{
    const WindCase cases[] = {
        {"wind", 1.0, true}, {"windy gust", 0.5, true}, {"Wind", 1.0, false}, {"WIND", 1.0, false},
        {"win", 1.0, false}, {"a wind", 1.0, false},    {"wind", 0.0, false},
    };
    // Fibers along +X and -X; the light looks along +Z (heading 0).
    const std::vector<Vec3> rest =
        lineFibers({{0.5, 0, 0}, {-0.5, 0, 0}}, {{0.1, 0, 0}, {-0.1, 0, 0}}, SEGMENTS);
    for (const WindCase &c : cases) {
        // A new host for each case, so that no light of an earlier case goes on blowing. It takes
        // the place of the fixture's host as the current one until the end of the loop body.
        FakeLayoutHost scene;
        AnchorHarness sceneAnchor{scene};
        FakeItem &light = scene.addLight(c.lightName);
        // Green and blue stay at 0.7 in all cases, so a strength taken from them would show in the
        // cases with another red.
        light.color = {c.red, 0.7, 0.7};
        FakeItem &object = scene.addObject("hair", static_cast<int>(rest.size()), 2 * SEGMENTS);
        AnchorInstance *instance = sceneAnchor.create(object);
        std::vector<Vec3> out;
        for (int frame = 0; frame <= 10; ++frame)
            out = sceneAnchor.frame(instance, object, frame, rest);
        SCOPED_TRACE(c.lightName);
        EXPECT_EQ(instance->wind.z, c.red * (c.blows ? 1.0 : 0.0));
        for (int fiber = 0; fiber < 2; ++fiber) {
            // The fibers lie across the wind, so a push moves both tips toward +Z, whichever way
            // they point along X.
            const double pushed = out[tipOf(fiber)].z - rest[tipOf(fiber)].z;
            if (c.blows)
                EXPECT_GT(pushed, 1e-3) << fiber;
            else
                EXPECT_LT(std::fabs(pushed), 1e-12) << fiber;
        }
    }
}

// The puller is found by the name stored in the instance. Its up axis gives the direction and its
// y scaling the strength.
TEST_F(Dynamics, GravityObjectPullsAlongItsUpAxisByItsScale)
{
    const std::vector<Vec3> rest = horizontalFibers();
    FakeItem &ball = host.addObject("Ball");
    // Only y differs from 1, so the factor 2.0 expected in gravityStep can come from no other
    // axis.
    ball.scaling = constant({1, 2, 1});
    FakeItem &object = fiberObject("hair", rest, 2 * SEGMENTS);
    AnchorInstance *instance = anchor.create(object);
    // The name has to be in place before the frames run; snprintf keeps it within the array and
    // terminated.
    std::snprintf(instance->gravityName, sizeof instance->gravityName, "Ball");
    std::vector<Vec3> out;
    for (int frame = 0; frame <= 10; ++frame)
        out = anchor.frame(instance, object, frame, rest);
    EXPECT_EQ(instance->gravityObject, ball.id());
    // The step is a change of speed per frame, negative so that it points against the up axis: an
    // unturned ball pulls toward -Y.
    EXPECT_EQ(instance->gravityStep, 2.0 * anchor.frameTime() * -9.78);
    EXPECT_EQ(instance->gravityAxis.y, 1.0);
    for (int fiber = 0; fiber < 2; ++fiber)
        EXPECT_LT(out[tipOf(fiber)].y - rest[tipOf(fiber)].y, -1e-3) << fiber;

    // Without a gravity object nothing pulls.
    FakeItem &other = fiberObject("other", rest, 2 * SEGMENTS);
    // "Ball" is still in the scene, but this instance does not name it, so its presence alone must
    // have no effect.
    AnchorInstance *free = anchor.create(other);
    for (int frame = 0; frame <= 10; ++frame)
        out = anchor.frame(free, other, frame, rest);
    EXPECT_EQ(free->gravityStep, 0.0);
    EXPECT_LT(distance(out[tipOf(0)], rest[tipOf(0)]), 1e-12);
}

// A pass at a sub-frame time (motion blur) takes no physics step: the angles stay as the
// frame's pass left them and the points are placed at angles interpolated toward the previous
// step, by how far the pass lies before the frame.
TEST_F(Dynamics, SubFramePassesInterpolateWithoutAPhysicsStep)
{
    const std::vector<Vec3> rest = horizontalFibers();
    // Two objects with the same shape and motion. Only the first gets extra passes between frames,
    // so a physics step taken by one of them would drive the two apart.
    FakeItem &blurred = fiberObject("blurred", rest, 2 * SEGMENTS);
    FakeItem &sharp = fiberObject("sharp", rest, 2 * SEGMENTS);
    blurred.position = sharp.position = startAndStop;
    AnchorInstance *blurredInstance = anchor.create(blurred);
    AnchorInstance *sharpInstance = anchor.create(sharp);
    const double frameTime = anchor.frameTime();

    std::vector<Vec3> previous;
    for (int frame = 0; frame <= 12; ++frame) {
        const std::vector<Vec3> withBlur = anchor.frame(blurredInstance, blurred, frame, rest);
        const std::vector<Vec3> withoutBlur = anchor.frame(sharpInstance, sharp, frame, rest);
        for (std::size_t i = 0; i < rest.size(); ++i)
            ASSERT_LT(distance(withBlur[i], withoutBlur[i]), 1e-12)
                << "frame " << frame << " point " << i;
        // The early frames only supply a previous step; the extra passes begin once the motion is
        // under way.
        if (frame < 7) {
            previous = withBlur;
            continue;
        }
        const std::vector<SegmentState> before = states(blurredInstance);
        for (double back : {1.0, 0.5}) {
            std::vector<HostDisplacementAccess> points = accessAt(rest);
            // The frame number stays the same and only the time goes back: for frame 7 and back
            // 0.5 the pass lies at 6.5 frame times. The points start from the rest again, as the
            // host hands them out for each pass.
            anchor.pass(blurredInstance, blurred, frame, (frame - back) * frameTime, points);
            const std::vector<Vec3> out = sources(points);
            EXPECT_GE(blurredInstance->passInFrame, 2);
            for (int fiber = 0; fiber < 2; ++fiber) {
                const int tip = tipOf(fiber);
                // A whole frame back must give the previous step's points.
                if (back == 1.0) {
                    EXPECT_LT(distance(out[tip], previous[tip]), 1e-12) << "frame " << frame;
                } else {
                    // The angles are interpolated, not the points, so the tip moves on a curve and
                    // need not lie halfway along the straight line. It may only be no further from
                    // either end than the ends are from each other.
                    const double span = distance(previous[tip], withBlur[tip]);
                    EXPECT_LE(distance(out[tip], previous[tip]), span + 1e-12);
                    EXPECT_LE(distance(out[tip], withBlur[tip]), span + 1e-12);
                }
            }
        }
        // Comparing the raw bytes catches a change in any field of the states, not just in the
        // angles.
        const std::vector<SegmentState> after = states(blurredInstance);
        EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof(SegmentState)),
                  0);
        previous = withBlur;
    }
}

// Ribbons and tubes: the chain runs along each ring's first vertex; the other vertices keep
// their distance from it and their angle to the segment that ends there.
TEST_F(Dynamics, RingsOfRibbonsAndTubesTurnWithTheirSpine)
{
    for (const Model &model : models()) {
        FakeItem &object = fiberObject(model.name, model.rest, model.polygons);
        object.position = startAndStop;
        object.rotation = [](double t) { return Vec3{t, 0.5 * t, 0}; };
        AnchorInstance *instance = anchor.create(object);
        anchor.frame(instance, object, 0, model.rest);
        // Read from the instance after the first pass, because that pass recognises the layout.
        const int sides = instance->sides;
        // Each ring has as many points as there are sides, except for the single point at the tip:
        // a ribbon of 8 segments has 2 * 8 + 1 = 17.
        const int pointsPerFiber = sides * instance->segments + 1;
        for (int frame = 1; frame <= 24; ++frame) {
            const std::vector<Vec3> out = anchor.frame(instance, object, frame, model.rest);
            for (std::size_t i = 0; i < out.size(); ++i) {
                const int k = static_cast<int>(i % pointsPerFiber);
                const int ring = k / sides;
                const int vertex = k % sides;
                // The root ring has no segment ending at it, and vertex 0 is the spine itself. For
                // lines each point is vertex 0, so they are checked by modelFits alone.
                if (ring == 0 || vertex == 0)
                    continue;
                // With 3 sides, point 5 of a fiber is vertex 2 of ring 1; its spine point is 3 and
                // the one before is 0.
                const std::size_t spine = i - vertex;
                const std::size_t previousSpine = spine - sides;
                EXPECT_NEAR(distance(out[i], out[spine]),
                            distance(model.rest[i], model.rest[spine]), 1e-9);
                // The dot product stands in for the angle: as long as both lengths are kept, an
                // equal product means an equal angle.
                const double restAngle = dot(minus(model.rest[i], model.rest[spine]),
                                             minus(model.rest[spine], model.rest[previousSpine]));
                const double angle =
                    dot(minus(out[i], out[spine]), minus(out[spine], out[previousSpine]));
                EXPECT_NEAR(angle, restAngle, 1e-9)
                    << model.name << " frame " << frame << " point " << i;
            }
        }
        EXPECT_TRUE(instance->modelFits) << model.name;
    }
}

} // namespace
} // namespace kempt::anchor::test
