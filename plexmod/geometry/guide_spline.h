// Guide curves: the interpolating (Catmull-Rom) and approximating (Bezier) splines over a
// guide's control points, the guide frame of a growth direction, and the resampling of a cut
// fiber along its own spline.
#pragma once

#include "math/mat4.h"
#include "math/vec3.h"

#include <cstdint>

namespace kempt::plexmod {

/// Room of the binomial table: more control points than any guide has.
constexpr int MAX_GUIDE_POINTS = 16;

/// One coordinate of the Catmull-Rom spline through values[0..count-1] at t, with t clamped to
/// [0, 0.999] (a NaN t counts as 0). The spline runs from values[1] to values[count-2]; fewer
/// than four values give 0.
double catmullRom(double t, int count, const double *values);

/// The interpolating guide curve through points[0..count-1] (first and last point doubled, so
/// the curve passes through every point, reaching points[k] at t = k / (count - 1); because t
/// is clamped to 0.999 it ends just short of the last point).
void evalInterpolatingGuide(double t, int count, const float (*points)[3], Vec3 &out);

/// Fills the module's binomial table with C(count - 1, i), i = 0..count-1, in 32-bit integers
/// (multiplications first, then the divisions one after another). count is clamped to
/// 1..MAX_GUIDE_POINTS. Returns the table.
const int32_t *binomialTable(int count);

/// k t^i (1 - t)^(degree - i).
double bernsteinWeight(double t, int degree, int32_t k, int i);

/// The Bezier curve of degree count - 1 on points[0..count-1] at t (not clamped). Uses the
/// binomial table of `count` points, filling it first when it holds another count.
void evalApproximatingGuide(double t, int count, const float (*points)[3], Vec3 &out);

/// The plain guide frame of a unit direction d: the matrix whose columns are a, d, b with
/// a = normalize((0, 1, 0) x d) and b = normalize(d x a), so that transforming v by it gives
/// (v . a, v . d, v . b). For d along +Y or -Y, where that cross product vanishes, a is the
/// X axis instead, so that a guide picked on a level polygon and fibers growing straight up or
/// down still get a proper frame.
void guideFrameFromDirection(const Vec3 &d, Mat4 &plain);

/// The inverted guide frame of d (rows a, d, b): transforming local (x, y, z) by it gives
/// x a + y d + z b.
void guideFrameInverted(const Vec3 &d, Mat4 &inverted);

/// Offsets of the guide's control points relative to the first one, expressed in the plain
/// guide frame of the normal: offset 0 is the origin, offset i = frame(points[i] - points[0]).
void prepareGuideOffsets(const float (*points)[3], int count, const Vec3 &normal,
                         float (*offsets)[3]);

/// Shortens a path of segmentCount + 1 points to the fraction `fraction` of its interpolating
/// spline's parameter, keeping the root and the number of segments.
void resampleFiber(Vec3 *path, int segmentCount, double fraction);

} // namespace kempt::plexmod
