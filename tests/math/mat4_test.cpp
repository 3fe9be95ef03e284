/*
 * Checks 4x4 matrix routines that treat points as row vectors, using inputs small enough to work
 * out by hand. The sixteen entries lie row by row in m, so m[12] to m[14] hold the translation. A
 * typical test starts from the identity, lets routines change the matrix in place, then compares
 * entries or sends a point through it. Rotations and column scaling act after what the matrix
 * already holds, so call order is part of what is tested.
 */
#include "math/mat4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace kempt {
namespace {

constexpr double kPi = std::numbers::pi;

// The values go in row by row, four to a row. Callers pass exactly sixteen, because the loop has
// no bound of its own.
Mat4 rows(std::initializer_list<double> values)
{
    Mat4 M;
    int i = 0;
    for (double v : values)
        M.m[i++] = v;
    return M;
}

// With a tolerance of 0.0 the values must be equal, though -0.0 still passes for 0.0; NaN fails.
void expectVecNear(const Vec3 &actual, const Vec3 &expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Equality of doubles accepts -0.0 for 0.0, so a zero entry may carry either sign after a
// rotation. The message turns the flat index into row and column: i = 6 prints [1][2].
void expectMatrixEq(const Mat4 &actual, const Mat4 &expected)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(actual.m[i], expected.m[i]) << "element [" << i / 4 << "][" << i % 4 << "]";
    }
}

void expectMatrixNear(const Mat4 &actual, const Mat4 &expected, double tolerance)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance)
            << "element [" << i / 4 << "][" << i % 4 << "]";
    }
}

TEST(Mat4Basics, IdentityAndMultiply)
{
    Mat4 I;
    // Filling with 7.0 first shows that identity writes all sixteen entries and does not rely on
    // zeros being there.
    for (double &v : I.m)
        v = 7.0;
    identity(I);
    expectMatrixEq(I, rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    expectMatrixEq(identityMatrix(), I);

    // A and B do not commute, so swapped operands would show. Row 3 of AB is 3 * (0,1,0,0) +
    // (0,0,0,1) = (0,3,0,1), while row 3 of BA is A's own row 3, (3,0,0,1).
    const Mat4 A = rows({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1});
    const Mat4 B = rows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    Mat4 AB;
    matMultiply(A, B, AB);
    expectMatrixEq(AB, rows({2, 1, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 3, 0, 1}));
    Mat4 BA;
    matMultiply(B, A, BA);
    expectMatrixEq(BA, rows({0, 1, 0, 0, 1, 2, 0, 0, 0, 0, 2, 0, 3, 0, 0, 1}));

    Mat4 copy;
    copyMatrix(A, copy);
    expectMatrixEq(copy, A);
}

TEST(Mat4Transform, TranslationRowMovesPointsNotItsOwnW)
{
    Mat4 M = identityMatrix();
    translate(M, 1.0, -2.0, 3.0);
    expectMatrixEq(M, rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, -2, 3, 1}));
    Vec3 out;
    transformPoint({10.0, 20.0, 30.0}, M, out);
    expectVecNear(out, {11.0, 18.0, 33.0}, 0.0);
}

TEST(Mat4Transform, TransformPointDividesByW)
{
    // Column 3 makes w = 1 + x; the translation row adds (1, 1, 1).
    const Mat4 M = rows({2, 0, 0, 1, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1});
    // The point is input and output at once. Here w = 1 + 1 = 2 and the undivided result is (3, 5,
    // 7), giving (1.5, 2.5, 3.5).
    Vec3 p{1.0, 2.0, 3.0};
    transformPoint(p, M, p);
    expectVecNear(p, {1.5, 2.5, 3.5}, 0.0);

    // w = 0 leaves the undivided coordinates.
    const Mat4 N = rows({1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1});
    Vec3 q;
    transformPoint({1.0, 5.0, 6.0}, N, q);
    expectVecNear(q, {1.0, 5.0, 6.0}, 0.0);
}

TEST(Mat4Transform, TransformVector3UsesRowVectors)
{
    Mat3 M3;
    const double values[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    for (int i = 0; i < 9; ++i)
        M3.m[i] = values[i];
    // As a row vector, v picks row 0 minus row 2: (1-7, 2-8, 3-10) = (-6, -6, -7). Multiplying
    // from the other side would give (-2, -2, -3).
    Vec3 v{1.0, 0.0, -1.0};
    transformVector3(v, M3, v);
    expectVecNear(v, {-6.0, -6.0, -7.0}, 0.0);
}

TEST(Mat4Scale, ScaleColumnsScalesTranslationRowToo)
{
    Mat4 M = identityMatrix();
    translate(M, 1.0, 1.0, 1.0);
    // Scaling after the translation stretches the offset from (1,1,1) to (2,3,4), so the point
    // goes to (1+1)*2, (1+1)*3, (1+1)*4.
    scaleColumns(M, 2.0, 3.0, 4.0);
    expectMatrixEq(M, rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 3, 4, 1}));
    Vec3 out;
    transformPoint({1.0, 1.0, 1.0}, M, out);
    expectVecNear(out, {4.0, 6.0, 8.0}, 0.0);
}

enum class Axis { X, Y, Z };

void rotate(Mat4 &M, Axis axis, double angle)
{
    switch (axis) {
    case Axis::X:
        rotateX(M, angle);
        break;
    case Axis::Y:
        rotateY(M, angle);
        break;
    case Axis::Z:
        rotateZ(M, angle);
        break;
    }
}

struct QuarterTurnCase {
    Axis axis;
    double angle;
    Mat4 expected;
};

TEST(Mat4Rotation, QuarterTurnsGiveExactEntries)
{
    // cos(kPi / 2) computes to about 6e-17 in doubles, so these exact tables hold because the
    // rotation routines snap tiny sines and cosines to 0.
    const QuarterTurnCase cases[] = {
        {Axis::X, kPi / 2, rows({1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1})},
        {Axis::X, -kPi / 2, rows({1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1})},
        {Axis::X, kPi, rows({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1})},
        {Axis::Y, kPi / 2, rows({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1})},
        {Axis::Y, 3 * kPi / 2, rows({0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1})},
        {Axis::Z, kPi / 2, rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
        {Axis::Z, 2 * kPi, rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})},
    };
    for (const QuarterTurnCase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "axis " << static_cast<int>(c.axis) << ", angle " << c.angle);
        Mat4 M = identityMatrix();
        rotate(M, c.axis, c.angle);
        expectMatrixEq(M, c.expected);
    }
}

TEST(Mat4Rotation, SineAndCosineSnapIndependently)
{
    // Tiny angle: the sine snaps to 0 but the cosine stays just below 1.
    Mat4 M = identityMatrix();
    rotateZ(M, 5e-6);
    EXPECT_EQ(M.m[1], 0.0);
    EXPECT_EQ(M.m[4], 0.0);
    EXPECT_EQ(M.m[0], std::cos(5e-6));
    EXPECT_LT(M.m[0], 1.0);

    // Just short of a quarter turn: the cosine snaps, the sine is kept as computed.
    Mat4 N = identityMatrix();
    rotateX(N, kPi / 2 - 5e-6);
    EXPECT_EQ(N.m[5], 0.0);
    EXPECT_EQ(N.m[6], std::sin(kPi / 2 - 5e-6));

    // Above the threshold nothing snaps.
    Mat4 P = identityMatrix();
    rotateY(P, 2e-5);
    EXPECT_EQ(P.m[2], -std::sin(2e-5));
}

TEST(Mat4Rotation, RotateYTurnsXTowardsMinusZ)
{
    Mat4 M = identityMatrix();
    rotateY(M, kPi / 2);
    Vec3 out;
    transformPoint({1.0, 0.0, 0.0}, M, out);
    expectVecNear(out, {0.0, 0.0, -1.0}, 0.0);
    transformPoint({0.0, 0.0, 1.0}, M, out);
    expectVecNear(out, {1.0, 0.0, 0.0}, 0.0);
}

TEST(Mat4Rotation, ChainAppliesFirstRotationFirst)
{
    // identity, rotateX, rotateZ builds RotX x RotZ: a point turns about X, then about Z.
    Mat4 M = identityMatrix();
    rotateX(M, kPi / 2);
    rotateZ(M, kPi / 2);
    Vec3 out;
    transformPoint({0.0, 0.0, 1.0}, M, out);
    expectVecNear(out, {1.0, 0.0, 0.0}, 0.0); // (0,0,1) -X-> (0,-1,0) -Z-> (1,0,0)

    // The opposite order gives a different image of the same point.
    Mat4 N = identityMatrix();
    // (0,0,1) lies on the Z axis, so the first turn leaves it alone and the X turn takes it to
    // (0,-1,0).
    rotateZ(N, kPi / 2);
    rotateX(N, kPi / 2);
    transformPoint({0.0, 0.0, 1.0}, N, out);
    expectVecNear(out, {0.0, -1.0, 0.0}, 0.0);

    // Rotations act on the translation row too: translate then rotate moves the offset.
    Mat4 T = identityMatrix();
    translate(T, 1.0, 0.0, 0.0);
    rotateZ(T, kPi / 2);
    transformPoint({0.0, 0.0, 0.0}, T, out);
    expectVecNear(out, {0.0, 1.0, 0.0}, 0.0);
}

TEST(Mat4Rotation, GeneralAnglesMatchTheAxisFormulas)
{
    const double a = 0.7;
    Mat4 M = identityMatrix();
    rotateX(M, a);
    Vec3 out;
    transformPoint({0.0, 2.0, 3.0}, M, out);
    expectVecNear(out, {0.0, 2 * std::cos(a) - 3 * std::sin(a), 2 * std::sin(a) + 3 * std::cos(a)});
}

TEST(Mat4Inverse, InvertsRotationTimesUniformScale)
{
    Mat4 M = identityMatrix();
    // With equal factors on the three columns M stays angle-preserving: its inverse is the
    // transpose of the 3x3 block divided by the squared scale, 6.25.
    scaleColumns(M, 2.5, 2.5, 2.5);
    rotateZ(M, -0.7);
    rotateX(M, 0.3);
    rotateY(M, 1.1);
    Mat4 inv;
    ASSERT_EQ(inverseAnglePreserving(M, inv), 1);
    Mat4 product;
    matMultiply(M, inv, product);
    expectMatrixNear(product, identityMatrix(), 1e-14);
    matMultiply(inv, M, product);
    expectMatrixNear(product, identityMatrix(), 1e-14);

    // The output may be the input.
    Mat4 inPlace = M;
    ASSERT_EQ(inverseAnglePreserving(inPlace, inPlace), 1);
    // Exact equality, since reusing the storage must not change any value of the result.
    expectMatrixEq(inPlace, inv);
}

TEST(Mat4Inverse, IgnoresTheTranslationRow)
{
    Mat4 M = identityMatrix();
    rotateY(M, 0.4);
    translate(M, 5.0, 6.0, 7.0);
    Mat4 inv;
    ASSERT_EQ(inverseAnglePreserving(M, inv), 1);
    // The inverse gets the last row and column of an identity: the offset (5,6,7) is dropped, not
    // inverted.
    EXPECT_EQ(inv.m[12], 0.0);
    EXPECT_EQ(inv.m[13], 0.0);
    EXPECT_EQ(inv.m[14], 0.0);
    EXPECT_EQ(inv.m[15], 1.0);
    EXPECT_EQ(inv.m[3], 0.0);
    EXPECT_EQ(inv.m[7], 0.0);
    EXPECT_EQ(inv.m[11], 0.0);
}

TEST(Mat4Inverse, ZeroRowZeroIsSingularAndLeavesOutput)
{
    Mat4 M = identityMatrix();
    M.m[0] = 0.0; // rows 1 and 2 stay non-zero: only row 0 decides
    Mat4 out = rows({9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, -6});
    const Mat4 before = out;
    // Capture has to start before the call, as the failure is reported on stderr as well as by the
    // return value 0.
    testing::internal::CaptureStderr();
    const int result = inverseAnglePreserving(M, out);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(message, "angle_preserving_matrix4_inverse: singular matrix\n");
    expectMatrixEq(out, before);
}

} // namespace
} // namespace kempt
