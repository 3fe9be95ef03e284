// Pointing the gravity and direction arrows along loaded vectors: the next preview rebuild reads
// the vectors back from the arrows, so they must come back exactly.
#include "plexmod/panel/tools2_handlers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plexmod/preview/preview_views.h"

namespace kempt::plexmod::test {
namespace {

TEST(ArrowFromVector, ArrowAxisGivesTheVectorBackOnARotation)
{
    const double s = std::sqrt(1.0 / 3.0);
    const Vec3 axes[] = {{0, 1, 0},  {0, -1, 0},      {1, 0, 0},         {0, 0, -1},
                         {s, -s, s}, {0.6, 0.0, 0.8}, {-0.28, 0.96, 0.0}};
    for (const Vec3 &axis : axes) {
        SCOPED_TRACE(::testing::Message() << axis.x << " " << axis.y << " " << axis.z);
        PreviewView view;
        ASSERT_TRUE(pointArrowAlong(view, axis));
        const Vec3 back = arrowAxis(view);
        EXPECT_EQ(back.x, axis.x);
        EXPECT_EQ(back.y, axis.y);
        EXPECT_EQ(back.z, axis.z);
        // Columns of unit length, at right angles, turning right-handed (no mirror).
        const double *m = view.rotation;
        const Vec3 c0{m[0], m[1], m[2]}, c1{m[4], m[5], m[6]}, c2{m[8], m[9], m[10]};
        EXPECT_NEAR(length(c0), 1.0, 1e-12);
        EXPECT_NEAR(length(c2), 1.0, 1e-12);
        EXPECT_NEAR(dot(c0, c1), 0.0, 1e-12);
        EXPECT_NEAR(dot(c1, c2), 0.0, 1e-12);
        EXPECT_NEAR(dot(c0, c2), 0.0, 1e-12);
        Vec3 c0xc1;
        cross(c0, c1, c0xc1);
        EXPECT_NEAR(dot(c0xc1, c2), 1.0, 1e-12);
        EXPECT_EQ(m[15], 1.0);
    }
}

TEST(ArrowFromVector, AVectorWithoutADirectionLeavesTheView)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Vec3 &axis : {Vec3{0, 0, 0}, Vec3{nan, 1, 0}}) {
        PreviewView view;
        view.rotation[0] = 7.0;
        EXPECT_FALSE(pointArrowAlong(view, axis));
        EXPECT_EQ(view.rotation[0], 7.0);
    }
    PreviewView view;
    ASSERT_TRUE(pointArrowAlong(view, Vec3{0, -3, 0})); // normalised first
    EXPECT_NEAR(arrowAxis(view).y, -1.0, 1e-15);
}

} // namespace
} // namespace kempt::plexmod::test
