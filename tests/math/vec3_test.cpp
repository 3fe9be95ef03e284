/*
 * Exercises the free functions on Vec3: arithmetic, lengths, products, triangle helpers and the
 * conversion to heading, pitch and length. Many write their result through a reference parameter,
 * so several tests pass the same vector as input and output to show that the inputs are read in
 * time. The zero vector and collinear corners are included because a division by their length
 * would give NaN.
 */
#include "math/vec3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kempt {
namespace {

constexpr double kPi = std::numbers::pi;

void expectVecNear(const Vec3 &actual, const Vec3 &expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(Vec3Length, NormalizeGivesUnitLengthAndKeepsZero)
{
    Vec3 v{3.0, 0.0, -4.0};
    normalize(v);
    // 3 * 0.2 rounds to 0.6000000000000001, so the zero tolerance tells the two methods apart.
    expectVecNear(v, {0.6, 0.0, -0.8}, 0.0); // divided by 5, not multiplied by 0.2

    Vec3 zero{};
    Vec3 &result = normalize(zero);
    // normalize hands back its own argument, which allows chained calls; comparing addresses rules
    // out a copy.
    EXPECT_EQ(&result, &zero);
    EXPECT_EQ(zero.x, 0.0);
    EXPECT_EQ(zero.y, 0.0);
    EXPECT_EQ(zero.z, 0.0);
    EXPECT_FALSE(std::isnan(zero.x));
}

TEST(Vec3Length, SetLengthScalesAndKeepsZero)
{
    Vec3 v{0.0, 2.0, 0.0};
    setLength(v, 5.0);
    expectVecNear(v, {0.0, 5.0, 0.0});
    EXPECT_DOUBLE_EQ(length(v), 5.0);

    Vec3 w{1.0, 1.0, 1.0};
    // A negative length flips the direction: each component becomes about -1.155 and the length is
    // 2.
    setLength(w, -2.0);
    EXPECT_DOUBLE_EQ(length(w), 2.0);
    EXPECT_LT(w.x, 0.0);

    Vec3 zero{};
    setLength(zero, 3.0);
    EXPECT_EQ(lengthSquared(zero), 0.0);
}

TEST(Vec3Arithmetic, OutputMayAliasInputs)
{
    Vec3 a{1.0, 2.0, 3.0};
    const Vec3 b{10.0, 20.0, 30.0};
    add(a, b, a);
    expectVecNear(a, {11.0, 22.0, 33.0}, 0.0);

    Vec3 c{1.0, 2.0, 3.0};
    subtract(c, c, c);
    expectVecNear(c, {0.0, 0.0, 0.0}, 0.0);

    Vec3 d{0.0, 0.0, 0.0};
    const Vec3 e{4.0, -8.0, 2.0};
    lerp(d, e, 0.25, d);
    expectVecNear(d, {1.0, -2.0, 0.5}, 0.0);

    Vec3 f{1.0, 1.0, 1.0};
    const Vec3 g{0.0, 2.0, 4.0};
    // blend weighs both inputs: 3 * f + 0.5 * g = (3+0, 3+1, 3+2).
    blend(f, g, f, 3.0, 0.5);
    expectVecNear(f, {3.0, 4.0, 5.0}, 0.0);

    Vec3 h{1.0, 2.0, 3.0};
    negate(h);
    expectVecNear(h, {-1.0, -2.0, -3.0}, 0.0);
}

TEST(Vec3Arithmetic, LerpExtrapolatesOutsideUnitInterval)
{
    Vec3 out;
    // The parameter is not clamped: 1 + 1.5 * 2 = 4 and 1 - 1 * 2 = -1.
    lerp({1.0, 0.0, 0.0}, {3.0, 0.0, 0.0}, 1.5, out);
    EXPECT_EQ(out.x, 4.0);
    lerp({1.0, 0.0, 0.0}, {3.0, 0.0, 0.0}, -1.0, out);
    EXPECT_EQ(out.x, -1.0);
}

TEST(Vec3Products, DotAndCrossOfAxes)
{
    EXPECT_EQ(dot({1.0, 2.0, 3.0}, {4.0, -5.0, 6.0}), 12.0);

    Vec3 out;
    cross({1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, out);
    expectVecNear(out, {0.0, 0.0, 1.0}, 0.0);
    cross({0.0, 1.0, 0.0}, {1.0, 0.0, 0.0}, out);
    expectVecNear(out, {0.0, 0.0, -1.0}, 0.0);
    cross({1.0, 2.0, 3.0}, {4.0, 5.0, 6.0}, out);
    expectVecNear(out, {-3.0, 6.0, -3.0}, 0.0);
}

TEST(Vec3Triangles, ThreePointCenterWeightsTheThirdPointByHalf)
{
    Vec3 p0{4.0, 0.0, 0.0};
    const Vec3 p1{0.0, 8.0, 0.0};
    const Vec3 p2{0.0, 0.0, 2.0};
    // The midpoint of the first two is (2,4,0); halfway from there to p2 is (1,2,1), so the
    // weights are 1/4, 1/4, 1/2 and the argument order matters.
    threePointCenter(p0, p1, p2, p0);
    expectVecNear(p0, {1.0, 2.0, 1.0}, 0.0);

    // Rounded as the nested lerps: 0.1 + (0.7 - 0.1) * 0.5 = 0.4, where the reversed lerp
    // gives 0.39999999999999997.
    Vec3 out;
    threePointCenter({0.1, 0.0, 0.0}, {0.1, 0.0, 0.0}, {0.7, 0.0, 0.0}, out);
    EXPECT_EQ(out.x, 0.4);
}

TEST(Vec3Triangles, TriangleNormalFollowsWinding)
{
    Vec3 n;
    // Both normals have length 1 although the cross product has length 6; swapping the last two
    // corners flips the sign.
    triangleNormal({0.0, 0.0, 0.0}, {2.0, 0.0, 0.0}, {2.0, 3.0, 0.0}, n);
    expectVecNear(n, {0.0, 0.0, 1.0});
    triangleNormal({0.0, 0.0, 0.0}, {2.0, 3.0, 0.0}, {2.0, 0.0, 0.0}, n);
    expectVecNear(n, {0.0, 0.0, -1.0});

    // Collinear corners: the zero cross product stays zero instead of becoming NaN.
    triangleNormal({0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, {2.0, 2.0, 2.0}, n);
    expectVecNear(n, {0.0, 0.0, 0.0}, 0.0);
}

// The last three fields are the expected x, y and z of toSpherical's output, angles in radians.
struct SphericalCase {
    Vec3 v;
    double heading;
    double pitch;
    double length;
};

TEST(Vec3Spherical, HeadingPitchLengthTable)
{
    // Heading follows atan2(x, z) and pitch acos(y / length). With x and z both zero heading has
    // no meaning and is fixed at 0; the zero vector gives all zeros.
    const SphericalCase cases[] = {
        {{0.0, 1.0, 0.0}, 0.0, 0.0, 1.0},
        {{0.0, -2.0, 0.0}, 0.0, kPi, 2.0},
        {{1.0, 0.0, 0.0}, kPi / 2, kPi / 2, 1.0},
        {{-1.0, 0.0, 0.0}, -kPi / 2, kPi / 2, 1.0},
        {{0.0, 0.0, 3.0}, 0.0, kPi / 2, 3.0},
        {{0.0, 0.0, -1.0}, kPi, kPi / 2, 1.0},
        {{1.0, 1.0, 1.0}, kPi / 4, std::acos(1.0 / std::sqrt(3.0)), std::sqrt(3.0)},
        {{0.0, 0.0, 0.0}, 0.0, 0.0, 0.0},
        // Signed zeros in x and z still give heading 0 (atan2 alone would give +-pi).
        {{-0.0, 1.0, -0.0}, 0.0, 0.0, 1.0},
        {{0.0, -1.0, -0.0}, 0.0, kPi, 1.0},
        // y * y is subnormal, so the rounded length falls below |y|; pitch must stay 0 / pi.
        {{0.0, 1e-160, 0.0}, 0.0, 0.0, std::sqrt(1e-160 * 1e-160)},
        {{0.0, -1e-160, 0.0}, 0.0, kPi, std::sqrt(1e-160 * 1e-160)},
    };
    for (const SphericalCase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "v = (" << c.v.x << ", " << c.v.y << ", " << c.v.z << ")");
        Vec3 out;
        toSpherical(c.v, out);
        EXPECT_NEAR(out.x, c.heading, 1e-12);
        EXPECT_NEAR(out.y, c.pitch, 1e-12);
        EXPECT_NEAR(out.z, c.length, 1e-12);
    }
}

TEST(Vec3Spherical, OutputMayBeTheInput)
{
    Vec3 v{1.0, 0.0, 0.0};
    // Heading needs the old z and length needs the old x, so the components must be read before
    // the first write.
    toSpherical(v, v);
    EXPECT_NEAR(v.x, kPi / 2, 1e-15);
    EXPECT_NEAR(v.y, kPi / 2, 1e-15);
    EXPECT_EQ(v.z, 1.0);
}

TEST(Vec3Spherical, RoundTripsThroughHeadingAndPitch)
{
    // Signs are mixed and some components are zero, so the headings fall in different quadrants.
    const Vec3 vectors[] = {{0.3, -0.2, 0.9}, {-2.0, 1.0, -0.5}, {0.0, -1.0, 4.0}, {5.0, 5.0, 0.0}};
    for (const Vec3 &v : vectors) {
        Vec3 s;
        toSpherical(v, s);
        // Heading turns around +Y starting from +Z towards +X; pitch is measured from +Y.
        const Vec3 back{s.z * std::sin(s.y) * std::sin(s.x), s.z * std::cos(s.y),
                        s.z * std::sin(s.y) * std::cos(s.x)};
        expectVecNear(back, v);
    }
}

} // namespace
} // namespace kempt
