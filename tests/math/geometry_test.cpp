#include "math/geometry.h"

#include <gtest/gtest.h>

namespace kempt {
namespace {

struct SideCase {
    Vec3 p;
    int side;
};

TEST(PointSideOfPlane, OnPlaneCountsAsPositive)
{
    const Plane plane{0.0, 1.0, 0.0, -2.0}; // y = 2
    const SideCase cases[] = {
        {{0.0, 3.0, 0.0}, 1},
        {{5.0, 2.0, -7.0}, 1},
        {{0.0, 1.999, 0.0}, 0},
        {{0.0, -10.0, 0.0}, 0},
    };
    for (const SideCase &c : cases) {
        EXPECT_EQ(pointSideOfPlane(c.p, plane), c.side) << "y = " << c.p.y;
    }
    const Plane slanted{0.6, 0.0, 0.8, 0.0};
    EXPECT_EQ(pointSideOfPlane({1.0, 0.0, -0.7}, slanted), 1);
    EXPECT_EQ(pointSideOfPlane({1.0, 0.0, -0.8}, slanted), 0);
}

struct PolygonCase {
    double x;
    double y;
    int inside;
};

const double kUnitSquare[4][2] = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}};

TEST(PointInPolygon2D, AxisAlignedSquare)
{
    const PolygonCase cases[] = {
        {0.5, 0.5, 1},                  // centre
        {0.99, 0.01, 1}, {1.0, 0.5, 1}, // right-hand edge counts as inside
        {0.0, 0.5, 0},                  // left-hand edge is outside
        {1.5, 0.5, 0},   {-0.5, 0.5, 0}, {0.5, 1.5, 0}, {0.5, -0.5, 0}, {2.0, 2.0, 0},
    };
    for (const PolygonCase &c : cases) {
        const double p[2] = {c.x, c.y};
        EXPECT_EQ(pointInPolygon2D(kUnitSquare, 4, p), c.inside)
            << "p = (" << c.x << ", " << c.y << ")";
    }
}

TEST(PointInPolygon2D, WindingDoesNotMatter)
{
    const double clockwise[4][2] = {{0.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}};
    const double inside[2] = {0.25, 0.75};
    const double outside[2] = {1.25, 0.75};
    EXPECT_EQ(pointInPolygon2D(clockwise, 4, inside), 1);
    EXPECT_EQ(pointInPolygon2D(clockwise, 4, outside), 0);
}

TEST(PointInPolygon2D, SlantedEdgesUseTheCrossingX)
{
    // Triangle whose edges straddle p.x, so the crossing's x decides.
    const double triangle[3][2] = {{0.0, 0.0}, {4.0, 0.0}, {2.0, 4.0}};
    const PolygonCase cases[] = {
        {2.0, 2.0, 1}, {2.9, 2.0, 1}, // right edge crosses y = 2 at x = 3
        {3.0, 2.0, 1},                // exactly on the slanted right edge: inside
        {1.0, 2.0, 0},                // exactly on the slanted left edge: outside
        {3.1, 2.0, 0}, {1.1, 2.0, 1}, // left edge crosses at x = 1
        {0.9, 2.0, 0}, {2.0, 3.9, 1}, {2.0, 4.1, 0},
    };
    for (const PolygonCase &c : cases) {
        const double p[2] = {c.x, c.y};
        EXPECT_EQ(pointInPolygon2D(triangle, 3, p), c.inside)
            << "p = (" << c.x << ", " << c.y << ")";
    }
}

TEST(PointInPolygon2D, RotatedQuad)
{
    const double diamond[4][2] = {{0.0, -1.0}, {1.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}};
    const double centre[2] = {0.0, 0.0};
    const double nearCorner[2] = {0.45, 0.45};
    const double beyondEdge[2] = {0.55, 0.55};
    EXPECT_EQ(pointInPolygon2D(diamond, 4, centre), 1);
    EXPECT_EQ(pointInPolygon2D(diamond, 4, nearCorner), 1);
    EXPECT_EQ(pointInPolygon2D(diamond, 4, beyondEdge), 0);
}

TEST(PointInPolygon2D, ConcaveQuadCountsOnlyTheFirstTwoCrossings)
{
    // Outside the convex precondition: (3, 0.75) lies inside the right wing of this dart, but
    // the walk ends after the edges (2,3)-(0,0) and (0,0)-(2,1), which sum to 0.
    const double dart[4][2] = {{0.0, 0.0}, {2.0, 1.0}, {4.0, 0.0}, {2.0, 3.0}};
    const double rightWing[2] = {3.0, 0.75};
    const double body[2] = {2.0, 2.0};
    EXPECT_EQ(pointInPolygon2D(dart, 4, rightWing), 0);
    EXPECT_EQ(pointInPolygon2D(dart, 4, body), 1);
}

TEST(PointInPolygon2D, NoCornersIsOutside)
{
    const double p[2] = {0.0, 0.0};
    EXPECT_EQ(pointInPolygon2D(kUnitSquare, 0, p), 0);
    EXPECT_EQ(pointInPolygon2D(kUnitSquare, -3, p), 0);
}

} // namespace
} // namespace kempt
