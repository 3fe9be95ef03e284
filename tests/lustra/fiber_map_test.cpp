// The shader's own functions on hand-built records: where a sample sits on its fiber, where it
// reads the mapping image, and the highlight shape at the edges of its range.
#include "lustra/fiber_map.h"
#include "lustra/fiber_spot.h"
#include "lustra/hair_lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kempt::lustra::test {
namespace {

// An anchor instance over `points`, with `segments` segments and `sides` sides.
struct HandBuiltAnchor {
    HandBuiltAnchor(int segments, int sides, std::vector<Vec3> pointsToUse, int polygons)
        : points(std::move(pointsToUse)), states(static_cast<std::size_t>(polygons))
    {
        anchor.segments = segments;
        anchor.sides = sides;
        anchor.pointCount = static_cast<int>(points.size());
        anchor.polygonCount = polygons;
        anchor.pointPositions = points.data();
        anchor.segmentStates = states.data();
        anchor.coordType = ANCHOR_COORD_CARTESIAN;
    }
    std::vector<Vec3> points;
    std::vector<SegmentState> states;
    AnchorInstance anchor;
};

// Line fibers along +y with unit segments, fiber f at x = f.
HandBuiltAnchor lineFibers(int fibers, int segments)
{
    std::vector<Vec3> points;
    for (int f = 0; f < fibers; ++f)
        for (int j = 0; j <= segments; ++j)
            points.push_back({static_cast<double>(f), static_cast<double>(j), 0.0});
    return HandBuiltAnchor(segments, 1, points, fibers * segments);
}

TEST(FiberSpot, NamesOnlyPointsOfTheSamplesOwnFiber)
{
    HandBuiltAnchor lines = lineFibers(3, 4);
    FiberSpot spot;
    ASSERT_TRUE(locateFiberSpot(lines.anchor, 9, spot)); // fiber 2, segment 1
    EXPECT_EQ(spot.fiber, 2);
    EXPECT_EQ(spot.segment, 1);
    EXPECT_EQ(spot.stateIndex, 9);
    EXPECT_EQ(spot.startObject.x, 2.0);
    EXPECT_EQ(spot.startObject.y, 1.0);
    EXPECT_EQ(spot.endObject.y, 2.0);

    const struct {
        const char *what;
        int segments, sides, polygon;
        bool points;
    } refused[] = {
        {"segments 0", 0, 1, 0, true},
        {"sides 0", 4, 0, 0, true},
        {"a polygon past the last fiber", 4, 1, 12, true},
        {"a negative polygon", 4, 1, -3, true},
        {"no displaced points yet", 4, 1, 0, false},
        // 15 points read as tubes of 4 segments and 3 sides (13 points each): the second fiber
        // would run past the points.
        {"a tube layout past the points", 4, 3, 12, true},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.what);
        HandBuiltAnchor bad = lineFibers(3, 4);
        bad.anchor.segments = r.segments;
        bad.anchor.sides = r.sides;
        if (!r.points)
            bad.anchor.pointPositions = nullptr;
        EXPECT_FALSE(locateFiberSpot(bad.anchor, r.polygon, spot));
    }
}

TEST(FiberSpot, RibbonAndTubeSegmentsRunBetweenRingCentres)
{
    // One tube of 2 segments and 3 sides: ring 0 around (0, 0, 0), ring 1 around (0, 1, 0),
    // the tip at (0, 2, 0).
    std::vector<Vec3> points;
    for (int ring = 0; ring < 2; ++ring)
        for (int k = 0; k < 3; ++k)
            points.push_back({std::cos(2.0943951023931953 * k) * 0.1, static_cast<double>(ring),
                              std::sin(2.0943951023931953 * k) * 0.1});
    points.push_back({0, 2, 0});
    HandBuiltAnchor tube(2, 3, points, 6);
    FiberSpot spot;
    ASSERT_TRUE(locateFiberSpot(tube.anchor, 4, spot)); // segment 1, side 1: the last ring
    EXPECT_EQ(spot.segment, 1);
    EXPECT_FALSE(spot.line);
    EXPECT_NEAR(spot.startObject.x, 0.0, 1e-4);
    EXPECT_NEAR(spot.startObject.y, 1.0, 1e-12);
    EXPECT_EQ(spot.endObject.y, 2.0);
    // A spot on the tube's wall a quarter up the segment is a quarter up the axis too.
    EXPECT_NEAR(fiberFraction(tube.anchor, spot, {0.08, 1.25, 0.0}), 0.625, 1e-12);
}

TEST(FiberFraction, DynamicLineFibersMeasureWithTheRestLength)
{
    HandBuiltAnchor lines = lineFibers(1, 4);
    FiberSpot spot;
    ASSERT_TRUE(locateFiberSpot(lines.anchor, 2, spot));
    const Vec3 halfway{0.0, 2.5, 0.0};
    EXPECT_DOUBLE_EQ(fiberFraction(lines.anchor, spot, halfway), 0.625);
    lines.anchor.coordType = ANCHOR_COORD_DYNAMIC;
    lines.states[2].length = 2.0;
    EXPECT_DOUBLE_EQ(fiberFraction(lines.anchor, spot, halfway), 0.5 + 0.25 / 4);
    lines.states[2].length = 0.0; // no length: the spot counts as at the segment's start
    EXPECT_DOUBLE_EQ(fiberFraction(lines.anchor, spot, halfway), 0.5);
}

// An image list that answers every pixel with its own coordinates and records the asks.
struct RecordingImage {
    static inline int lastX = -1;
    static inline int lastY = -1;
    static void rgb(HostImageID, int x, int y, unsigned char out[3])
    {
        lastX = x;
        lastY = y;
        out[0] = static_cast<unsigned char>(x);
        out[1] = static_cast<unsigned char>(y);
        out[2] = 7;
    }
};

TEST(SampleFiberMap, ReadsRowAndColumnWithinTheImage)
{
    HostImageList list{};
    list.rgb = RecordingImage::rgb;
    LustraModule module;
    module.imageList = &list;
    ShaderInstance shader;
    shader.mapImage = reinterpret_cast<HostImageID>(1);

    HandBuiltAnchor lines = lineFibers(71, 4);
    const struct {
        const char *what;
        int width, height;
        int fiber, segment;
        double along;    // dist / len
        int column, row; // -1: the colour is left alone
    } cases[] = {
        {"fiber 70 halfway along its third segment", 256, 64, 70, 2, 0.5, 160, 6},
        {"the root", 256, 64, 3, 0, 0.0, 0, 3},
        {"the tip reads the last column", 256, 64, 5, 3, 1.0, 255, 5},
        {"a spot just past the tip", 256, 64, 5, 3, 1.25, 255, 5},
        {"an image of height 0", 256, 0, 70, 2, 0.5, -1, -1},
        {"an image of width 0", 0, 64, 70, 2, 0.5, -1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        shader.mapWidth = c.width;
        shader.mapHeight = c.height;
        RecordingImage::lastX = RecordingImage::lastY = -1;
        FiberSpot spot;
        ASSERT_TRUE(locateFiberSpot(lines.anchor, c.fiber * 4 + c.segment, spot));
        HostShaderAccess sample{};
        sample.oPos[0] = c.fiber;
        sample.oPos[1] = c.segment + c.along;
        sample.color[0] = sample.color[1] = sample.color[2] = 0.5;
        sampleFiberMap(module, shader, lines.anchor, spot, sample);
        EXPECT_EQ(RecordingImage::lastX, c.column);
        EXPECT_EQ(RecordingImage::lastY, c.row);
        if (c.column < 0) {
            EXPECT_EQ(sample.color[0], 0.5);
        } else {
            EXPECT_EQ(sample.color[0], c.column % 256 / 255.0);
            EXPECT_EQ(sample.color[2], 7 / 255.0);
        }
    }
}

TEST(HighlightShape, MatchesTheRationalFormAndItsLimitAtRoughnessZero)
{
    const struct {
        double c, roughness, expected;
    } cases[] = {
        {0.5, 0.5, 0.5 / (0.5 + 2.0 - 1.0)}, // c / (c + k - k c), k = 2
        {0.25, 0.1, 0.25 / (0.25 + 10.0 - 2.5)},
        {1.0, 0.3, 1.0},
        {0.0, 0.3, 0.0},
        {0.999, 0.0, 0.0},
        {1.0, 0.0, 1.0},
        {0.5, -1.0, 0.0},
        {0.5, std::nan(""), 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.c << " " << c.roughness);
        EXPECT_NEAR(highlightShape(c.c, c.roughness), c.expected, 1e-15);
    }
}

} // namespace
} // namespace kempt::lustra::test
