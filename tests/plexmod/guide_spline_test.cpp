/*
 * Checks the curve and frame maths behind guides with inputs whose results can be worked out by
 * hand. Control points are floats while evaluated points and frames are doubles, so curve checks
 * mostly allow 1e-6 and frame checks 1e-12. One bent guide feeds both the interpolating and the
 * approximating evaluator, which treat its last point differently. Guide offsets are guide points
 * seen in a frame built from the polygon's normal.
 */
#include "plexmod/geometry/guide_spline.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kempt;
using namespace kempt::plexmod;

namespace {

// A bent guide: up the local Y axis, then off to the side.
const float bentGuide[4][3] = {{0, 0, 0}, {0, 1, 0}, {0.5f, 1.5f, 0}, {1.5f, 1.5f, 0.5f}};

// Reads column c of a matrix stored row by row: c = 1 takes elements 1, 5 and 9. In the plain
// guide frame the columns are the axes, the middle one being the direction itself.
Vec3 column(const Mat4 &m, int c)
{
    return Vec3{m.m[c], m.m[4 + c], m.m[8 + c]};
}

} // namespace

TEST(CatmullRom, NeedsFourValues)
{
    const double values[] = {1, 2, 3};
    for (int count = 0; count <= 3; ++count)
        EXPECT_EQ(catmullRom(0.5, count, values), 0.0) << count;
}

TEST(CatmullRom, ClampsTheParameterAndReadsInsideTheValues)
{
    const double values[] = {0, 0, 1, 2, 2};
    EXPECT_EQ(catmullRom(-3.0, 5, values), catmullRom(0.0, 5, values));
    // The upper limit is 0.999, not 1, so 7.0 gives exactly the value at 0.999.
    EXPECT_EQ(catmullRom(7.0, 5, values), catmullRom(0.999, 5, values));
    // NaN fails every ordered comparison, so a clamp has to catch it on purpose; it counts as 0.
    EXPECT_EQ(catmullRom(std::nan(""), 5, values), catmullRom(0.0, 5, values));
}

TEST(InterpolatingGuide, PassesThroughEveryPointButEndsShortOfTheLast)
{
    // Four points span three segments, so t = k / 3 falls on point k. k = 3 is left out because t
    // = 1 is pulled back to 0.999.
    for (int k = 0; k < 3; ++k) {
        Vec3 p;
        evalInterpolatingGuide(k / 3.0, 4, bentGuide, p);
        EXPECT_NEAR(p.x, bentGuide[k][0], 1e-6) << k;
        EXPECT_NEAR(p.y, bentGuide[k][1], 1e-6) << k;
        EXPECT_NEAR(p.z, bentGuide[k][2], 1e-6) << k;
    }
    Vec3 end, nearEnd;
    evalInterpolatingGuide(1.0, 4, bentGuide, end);
    evalInterpolatingGuide(0.999, 4, bentGuide, nearEnd);
    EXPECT_EQ(end.x, nearEnd.x);
    EXPECT_EQ(end.y, nearEnd.y);
    EXPECT_EQ(end.z, nearEnd.z);
    EXPECT_GT(std::fabs(end.x - bentGuide[3][0]), 1e-4);
}

TEST(ApproximatingGuide, BinomialTablesAndEndPoints)
{
    struct Case {
        int count;
        std::vector<int32_t> entries;
    } cases[] = {{1, {1}},
                 {2, {1, 1}},
                 {4, {1, 3, 3, 1}},
                 {5, {1, 4, 6, 4, 1}},
                 {7, {1, 6, 15, 20, 15, 6, 1}}};
    for (const Case &c : cases) {
        const int32_t *table = binomialTable(c.count);
        EXPECT_EQ(std::vector<int32_t>(table, table + c.count), c.entries) << c.count;
    }

    Vec3 start, end, middle;
    evalApproximatingGuide(0.0, 4, bentGuide, start); // fills the 4-point table itself
    evalApproximatingGuide(1.0, 4, bentGuide, end);
    evalApproximatingGuide(0.5, 4, bentGuide, middle);
    EXPECT_NEAR(start.y, 0.0, 1e-12);
    EXPECT_NEAR(end.x, 1.5, 1e-6);
    EXPECT_NEAR(end.y, 1.5, 1e-6);
    EXPECT_NEAR(end.z, 0.5, 1e-6);
    // Bezier at 1/2: (p0 + 3 p1 + 3 p2 + p3) / 8.
    EXPECT_NEAR(middle.x, (0 + 0 + 1.5 + 1.5) / 8.0, 1e-6);
    EXPECT_NEAR(middle.y, (0 + 3 + 4.5 + 1.5) / 8.0, 1e-6);
}

TEST(GuideFrame, IsARightAngledFrameAroundEveryDirection)
{
    // The list holds both directions along Y and one 1e-13 away from it, where a cross product
    // with the Y axis vanishes or nearly does and gives no usable side axis.
    const Vec3 directions[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0},     {0.6, 0.8, 0},
                               {0, 1, 0}, {0, -1, 0}, {1e-13, 1, 0}, {0.3, -0.5, 0.81}};
    for (Vec3 d : directions) {
        normalize(d);
        SCOPED_TRACE(testing::Message() << d.x << " " << d.y << " " << d.z);
        Mat4 plain, inverted;
        guideFrameFromDirection(d, plain);
        guideFrameInverted(d, inverted);
        const Vec3 a = column(plain, 0), n = column(plain, 1), b = column(plain, 2);
        EXPECT_NEAR(length(a), 1.0, 1e-12);
        EXPECT_NEAR(length(b), 1.0, 1e-12);
        EXPECT_NEAR(dot(a, n), 0.0, 1e-12);
        EXPECT_NEAR(dot(a, b), 0.0, 1e-12);
        EXPECT_NEAR(dot(n, b), 0.0, 1e-12);
        EXPECT_EQ(n.x, d.x);
        EXPECT_EQ(n.y, d.y);
        EXPECT_EQ(n.z, d.z);
        // Local (x, y, z) maps back to x a + y d + z b.
        Vec3 local{0.25, 2.0, -0.5}, world;
        transformPoint(local, inverted, world);
        EXPECT_NEAR(world.x, 0.25 * a.x + 2.0 * d.x - 0.5 * b.x, 1e-12);
        EXPECT_NEAR(world.y, 0.25 * a.y + 2.0 * d.y - 0.5 * b.y, 1e-12);
        EXPECT_NEAR(world.z, 0.25 * a.z + 2.0 * d.z - 0.5 * b.z, 1e-12);
    }
}

TEST(GuideOffsets, ExpressTheGuideInTheFrameOfItsNormal)
{
    // A guide placed straight along its polygon's normal has all of its length on local Y,
    // whichever way the polygon faces: level ones included.
    const double fiberLength = 2.0;
    const Vec3 normals[] = {{0, 0, 1}, {0, 1, 0}, {0, -1, 0}, {0.6, 0, 0.8}};
    for (const Vec3 &normal : normals) {
        SCOPED_TRACE(testing::Message() << normal.x << " " << normal.y << " " << normal.z);
        float points[4][3], offsets[4][3];
        for (int i = 0; i < 4; ++i) {
            const double along = i / 4.0 * fiberLength;
            points[i][0] = float(3 + along * normal.x);
            points[i][1] = float(-1 + along * normal.y);
            points[i][2] = float(5 + along * normal.z);
        }
        // Point 0 sits at (3, -1, 5), so the offsets must be taken from the root to be zero there.
        // The last one is 1.5 along Y, three quarters of the length.
        prepareGuideOffsets(points, 4, normal, offsets);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(offsets[i][0], 0.0, 1e-6);
            EXPECT_NEAR(offsets[i][1], i / 4.0 * fiberLength, 1e-6);
            EXPECT_NEAR(offsets[i][2], 0.0, 1e-6);
        }
    }
}

TEST(ResampleFiber, ShortensAlongTheSplineAndKeepsTheSegmentCount)
{
    // A straight fiber of 4 segments rising 2 units, cut where it crosses height 0.3: the
    // fraction is 0.3 / 0.5 of the first of four segments.
    Vec3 path[5];
    for (int k = 0; k <= 4; ++k)
        path[k] = Vec3{1.0, 0.5 * k, -2.0};
    resampleFiber(path, 4, 0.3 / 0.5 * 0.25);
    EXPECT_EQ(path[0].y, 0.0);
    // The tip is not at the linear 0.3: with the root repeated as the missing neighbour, the
    // Catmull-Rom values 0, 0, 0.5, 1 at 0.6 give 0.5 * (0.3 + 0.36 - 0.108) = 0.276.
    EXPECT_NEAR(path[4].y, 0.276, 1e-6);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_GT(path[k].y, path[k - 1].y) << k;
        EXPECT_NEAR(path[k].x, 1.0, 1e-6);
        EXPECT_NEAR(path[k].z, -2.0, 1e-6);
    }
}
