/*
 * Checks how the number of sides and segments is worked out from nothing but an object's point and
 * polygon counts, and when the result may be used. The first tests call the recognition directly
 * on a bare instance. The ModelRefresh tests reach it through the handler's newTime, where a
 * changed point count triggers a rebuild and an unknown layout an error message. The last test
 * covers the check that guards the arrays against counts that do not fit.
 */
#include "anchor/fiber_model.h"
#include "anchor_harness.h"
#include "fiber/fiber_layout.h"

#include <gtest/gtest.h>

namespace kempt::anchor::test {
namespace {

// Several layouts can share the same counts, so a row expects what the reader settles on, which is
// not always what was modelled.
struct RecognitionCase {
    const char *model;
    int points, polygons;
    int sides, segments; // recognised, or the starting values when nothing matches
};

// Counts as the Modeler tool writes them (fiber_layout.h), and what the reader makes of them.
const RecognitionCase recognitionCases[] = {
    {"10 lines of 5 segments", 60, 50, 1, 5},
    {"1 line of 1 segment", 2, 1, 1, 1},
    {"3 lines of 999 segments", 3000, 2997, 1, 999},
    {"4 ribbons of 4 segments", 36, 16, 2, 4},
    {"2 ribbons of 1 segment", 6, 2, 2, 1},
    {"1 ribbon of 999 segments", 1999, 999, 2, 999},
    {"3-sided tube of 4 segments: a line of 12", 13, 12, 1, 12},
    {"5-sided tube of 3 segments: a line of 15", 16, 15, 1, 15},
    {"3-sided tube of 400 segments", 1201, 1200, 3, 400},
    {"4-sided tube of 300 segments: 3 sides of 400", 1201, 1200, 3, 400},
    {"7-sided tube of 200 segments: no match", 1401, 1400, 1, 0},
    {"line of 1000 segments: no match", 1001, 1000, 1, 0},
    {"50 one-point fibers: no match", 50, 50, 1, 0},
    {"points without polygons: no match", 10, 0, 1, 0},
};

// For lines and tubes the number of fibers is points - polygons, for ribbons points - 2 *
// polygons: 36 - 2 * 16 = 4 ribbons of 16 / 4 = 4 segments. A line is preferred up to 999
// segments; beyond that, 1200 polygons per fiber are read as 3 sides of 400, while 1400 do not
// divide by 3 and match nothing.
TEST(RecogniseFiberModel, ReadsTheLayoutFromTheCounts)
{
    for (const RecognitionCase &c : recognitionCases) {
        // New for each row, so a row without a match shows the starting values and not those of
        // the row before.
        AnchorInstance instance;
        instance.pointCount = c.points;
        instance.polygonCount = c.polygons;
        recogniseFiberModel(instance);
        EXPECT_EQ(instance.sides, c.sides) << c.model;
        EXPECT_EQ(instance.segments, c.segments) << c.model;
    }
}

// Takes the counts from the same functions that define the Modeler layout, so the two sides cannot
// drift apart unnoticed.
TEST(RecogniseFiberModel, AgreesWithTheModelerLayoutForLinesAndRibbons)
{
    // Tubes are left out because the counts of a short one are also those of a line.
    for (int sides : {1, 2}) {
        for (int segments : {1, 2, 7, 64, 999}) {
            for (int fibers : {1, 3, 10}) {
                AnchorInstance instance;
                // For 3 ribbons of 7 segments this gives 3 * 15 = 45 points, and 21 polygons
                // below.
                instance.pointCount = static_cast<int>(fibers * pointsPerFiber(segments, sides));
                instance.polygonCount =
                    static_cast<int>(fibers * polygonsPerFiber(segments, sides));
                recogniseFiberModel(instance);
                EXPECT_EQ(instance.sides, sides) << segments << " x " << fibers;
                EXPECT_EQ(instance.segments, segments) << sides << " x " << fibers;
            }
        }
    }
}

TEST(RecogniseFiberModel, NoMatchKeepsThePreviousValues)
{
    AnchorInstance instance;
    // Differs from the starting values 1 and 0, so a reset would be noticed as well as a wrong
    // match.
    instance.sides = 2;
    instance.segments = 6;
    instance.pointCount = 50;
    instance.polygonCount = 50;
    recogniseFiberModel(instance);
    EXPECT_EQ(instance.sides, 2);
    EXPECT_EQ(instance.segments, 6);
    // No points: nothing to compare (0 polygons of 0 points would fit every ratio).
    instance.pointCount = 0;
    instance.polygonCount = 0;
    recogniseFiberModel(instance);
    EXPECT_EQ(instance.segments, 6);
}

struct ModelRefresh : ::testing::Test {
    // Announces a new time without handing over any points, which is enough to make the handler
    // look at the object's counts again.
    void update(AnchorInstance *instance, FakeItem &object, int frame = 0)
    {
        anchor.handler.newTime(instance, object.id(), frame, frame * anchor.frameTime());
    }

    FakeLayoutHost host;
    AnchorHarness anchor{host};
};

// The message depends on a change of the point count, so an animation over a bad model does not
// repeat it for each frame. It appears while no segment count is known.
TEST_F(ModelRefresh, BadModelIsReportedOncePerChangeOfThePointCount)
{
    FakeItem &dots = host.addObject("dots", 50, 50);
    AnchorInstance *instance = anchor.create(dots);
    update(instance, dots, 0);
    // Stops the test here on failure, since the next check reads the first entry.
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0],
              (std::pair<std::string, std::string>{"Bad model", "wrong poly/point count"}));
    EXPECT_EQ(instance->segments, 0);
    EXPECT_EQ(instance->pointCount, 50);
    EXPECT_FALSE(instance->modelFits);

    // The points stay where the host puts them.
    std::vector<Vec3> rest;
    for (int i = 0; i < 50; ++i)
        rest.push_back({0.1 * i, 1, 0});
    std::vector<HostDisplacementAccess> points = accessAt(rest);
    anchor.pass(instance, dots, 1, anchor.frameTime(), points);
    EXPECT_EQ(host.errors.size(), 1u) << "same count: no rebuild, no message";
    // The pass has to leave the positions exactly as they came in, because no fiber can be placed
    // without a layout.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(points[i].source[0], 0.1 * i);

    dots.pointCount = 60;
    // Still no match, but a new point count, so the model is tried again and reported again.
    dots.polygonCount = 60;
    update(instance, dots, 2);
    EXPECT_EQ(host.errors.size(), 2u);
}

// With no points there is nothing to recognise or allocate, and an empty object is not reported as
// a bad model.
TEST_F(ModelRefresh, EmptyObjectOnANewInstanceIsNotRebuilt)
{
    FakeItem &empty = host.addObject("empty", 0, 0);
    AnchorInstance *instance = anchor.create(empty);
    update(instance, empty);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(instance->pointPositions, nullptr);
}

TEST_F(ModelRefresh, RebuildTakesTheCountsAndArraysOfTheNewModel)
{
    FakeItem &hair = host.addObject("hair", 60, 50);
    AnchorInstance *instance = anchor.create(hair);
    update(instance, hair);
    EXPECT_EQ(instance->pointCount, 60);
    EXPECT_EQ(instance->polygonCount, 50);
    EXPECT_EQ(instance->segments, 5);
    EXPECT_NE(instance->pointPositions, nullptr);
    EXPECT_NE(instance->segmentStates, nullptr);
    EXPECT_TRUE(instance->modelFits);

    // A model the reader cannot place keeps the previous counts, which now do not fit.
    hair.pointCount = 50;
    hair.polygonCount = 50;
    update(instance, hair, 1);
    EXPECT_TRUE(host.errors.empty()) << "a segment count is known from before";
    EXPECT_EQ(instance->segments, 5);
    EXPECT_EQ(instance->pointCount, 50);
    // The kept layout needs 1 * 5 + 1 = 6 points per fiber, and 50 is not a multiple of 6.
    EXPECT_FALSE(instance->modelFits);
}

// A scene's loaded counts hold until the first update re-recognises the model.
TEST_F(ModelRefresh, LoadedCountsGiveWayToTheModel)
{
    FakeItem &ribbons = host.addObject("ribbons", 36, 16);
    AnchorInstance *instance = anchor.create(ribbons);
    // Both layouts have 9 points per fiber, 1 * 8 + 1 and 2 * 4 + 1, so the 36 points alone would
    // not give the loaded values away.
    LinesToLoad load({"Version 2.00", "Sides 1", "Segs 8"});
    anchor.handler.load(instance, &load.state);
    update(instance, ribbons);
    EXPECT_EQ(instance->sides, 2);
    EXPECT_EQ(instance->segments, 4);
}

struct FitCase {
    const char *what;
    int sides, segments, points, polygons;
    bool fits;
};

// A fiber takes sides * segments + 1 points and one state per segment. 60 points in fibers of 6
// make 10 fibers, which need 50 states: 50 polygons are enough, 40 are not. Zero or negative
// counts are refused.
TEST(FiberModelFits, CountsMustDivideIntoWholeFibersWithTheirStates)
{
    const FitCase cases[] = {
        {"lines", 1, 5, 60, 50, true},
        {"ribbons", 2, 4, 36, 16, true},
        {"tubes", 3, 400, 1201, 1200, true},
        {"points not whole fibers", 1, 5, 50, 50, false},
        {"too few segment states", 1, 5, 60, 40, false},
        {"no segments", 1, 0, 60, 50, false},
        {"no sides", 0, 5, 60, 50, false},
        {"negative sides", -2, 5, 60, 50, false},
        {"fiber larger than the object", 1000, 1000, 60, 50, false},
    };
    for (const FitCase &c : cases) {
        AnchorInstance instance;
        instance.sides = c.sides;
        instance.segments = c.segments;
        instance.pointCount = c.points;
        instance.polygonCount = c.polygons;
        // One point and one state are enough, as the check needs the arrays to be present and does
        // not read them.
        Vec3 point;
        SegmentState state;
        instance.pointPositions = &point;
        instance.segmentStates = &state;
        EXPECT_EQ(fiberModelFits(instance), c.fits) << c.what;
    }
    // The same counts as the "lines" case, but with null arrays, so only their absence can make
    // the answer false.
    AnchorInstance withoutArrays;
    withoutArrays.segments = 5;
    withoutArrays.pointCount = 60;
    withoutArrays.polygonCount = 50;
    EXPECT_FALSE(fiberModelFits(withoutArrays));
}

} // namespace
} // namespace kempt::anchor::test
