/*
 * Evaluates guide curves, builds guide frames and spreads a cut fiber's points over the part kept.
 * The interpolating path hands catmullRom one coordinate at a time, and resampleFiber reuses it on
 * the fiber's own points. The approximating path depends on a module-wide binomial table that
 * holds one point count at a time, so a change of count rewrites what an earlier binomialTable
 * pointer shows. Offsets stored by prepareGuideOffsets can be turned back into object space with
 * guideFrameInverted for a growth direction.
 */
#include "plexmod/geometry/guide_spline.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kempt::plexmod {

namespace {

struct BinomialTable {
    int count = 0;
    int32_t entries[MAX_GUIDE_POINTS] = {};
};

// Filled for each fiber that uses an approximating guide; never released.
BinomialTable guideBinomials;

// Values of one coordinate for the interpolating spline: a stack buffer for guides and
// ordinary fibers, the heap only for paths longer than any panel allows.
class SplineValues {
public:
    explicit SplineValues(int count)
        : data_(count <= STACK_SIZE ? stack_ : (heap_.resize(count), heap_.data()))
    {
    }
    double *data() { return data_; }

private:
    static constexpr int STACK_SIZE = 128;
    double stack_[STACK_SIZE];
    std::vector<double> heap_;
    // Must stay declared after heap_: members are initialized in declaration order, and the
    // constructor resizes heap_ while setting this pointer.
    double *data_;
};

} // namespace

double catmullRom(double t, int count, const double *values)
{
    const int segments = count - 3;
    if (segments < 1)
        return 0.0;
    // Written as a negation so that NaN, which fails every comparison, also ends up as 0.
    if (!(t > 0.0))
        t = 0.0;
    if (t > 0.999)
        t = 0.999;
    // Each segment takes an equal share of t. With 6 values there are 3 segments, so t = 0.5 gives
    // 1.5: i = 1 and f = 0.5, halfway between values[2] and values[3]. At f = 0 the cubic gives p1
    // and at f = 1 it gives p2, so neighbouring segments meet.
    int i = int(t * segments);
    // t is at most 0.999, so i stays below segments; the guard keeps p[i + 3] inside the values.
    if (i >= segments)
        i = segments - 1;
    const double f = t * segments - i;
    const double p0 = values[i], p1 = values[i + 1], p2 = values[i + 2], p3 = values[i + 3];
    const double a1 = 0.5 * p2 - 0.5 * p0;
    const double a2 = p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3;
    const double a3 = 0.5 * p3 - 0.5 * p0 - 1.5 * p2 + 1.5 * p1;
    return p1 + f * (a1 + f * (a2 + f * a3));
}

void evalInterpolatingGuide(double t, int count, const float (*points)[3], Vec3 &out)
{
    if (count < 1) {
        out = Vec3{};
        return;
    }
    SplineValues values(count + 2);
    double *v = values.data();
    double result[3];
    for (int axis = 0; axis < 3; ++axis) {
        // Doubling the end points gives the first and last segments the outer neighbour they need.
        // Three points become p0, p0, p1, p2, p2, and t = 0.5 lands exactly on p1.
        v[0] = points[0][axis];
        for (int k = 0; k < count; ++k)
            v[k + 1] = points[k][axis];
        v[count + 1] = points[count - 1][axis];
        result[axis] = catmullRom(t, count + 2, v);
    }
    out = Vec3{result[0], result[1], result[2]};
}

const int32_t *binomialTable(int count)
{
    count = std::clamp(count, 1, MAX_GUIDE_POINTS);
    const int n = count - 1;
    for (int i = 0; i <= n; ++i) {
        // The product n! / i! is built first and then divided by (n - i)!. For count = 5 and i = 2
        // that is 4 * 3 = 12, then 12 / 2 = 6. Entries past the current count keep their older
        // values.
        int32_t value = 1;
        for (int factor = n; factor > i; --factor)
            value *= factor;
        for (int divisor = n - i; divisor >= 2; --divisor)
            value /= divisor;
        guideBinomials.entries[i] = value;
    }
    guideBinomials.count = count;
    return guideBinomials.entries;
}

double bernsteinWeight(double t, int degree, int32_t k, int i)
{
    return k * std::pow(t, i) * std::pow(1.0 - t, degree - i);
}

void evalApproximatingGuide(double t, int count, const float (*points)[3], Vec3 &out)
{
    if (count < 1) {
        out = Vec3{};
        return;
    }
    // Limited before the comparison, because the table stores the clamped count; a larger count
    // would never match and would refill the table on every call.
    count = std::min(count, MAX_GUIDE_POINTS);
    if (guideBinomials.count != count)
        binomialTable(count);
    const Vec3 first{points[0][0], points[0][1], points[0][2]};
    // The weights add up to 1, so adding weighted differences from the first point gives the
    // Bezier sum without computing weight 0. With three points and t = 0.5 the others weigh 0.5
    // and 0.25, leaving 0.25 for the first.
    Vec3 sum = first;
    for (int i = 1; i < count; ++i) {
        const double w = bernsteinWeight(t, count - 1, guideBinomials.entries[i], i);
        sum.x += w * (points[i][0] - first.x);
        sum.y += w * (points[i][1] - first.y);
        sum.z += w * (points[i][2] - first.z);
    }
    out = sum;
}

void guideFrameFromDirection(const Vec3 &d, Mat4 &plain)
{
    const Vec3 up{0.0, 1.0, 0.0};
    Vec3 a;
    cross(up, d, a);
    // Directions this close to the Y axis have no usable cross product with it.
    if (lengthSquared(a) < 1e-24)
        a = Vec3{1.0, 0.0, 0.0};
    normalize(a);
    Vec3 b;
    cross(d, a, b);
    normalize(b);
    identity(plain);
    // The local y coordinate is the one along d. For d = (0, 0, 1), a is the X axis and b is the Y
    // axis.
    plain.m[0] = a.x, plain.m[1] = d.x, plain.m[2] = b.x;
    plain.m[4] = a.y, plain.m[5] = d.y, plain.m[6] = b.y;
    plain.m[8] = a.z, plain.m[9] = d.z, plain.m[10] = b.z;
}

void guideFrameInverted(const Vec3 &d, Mat4 &inverted)
{
    Mat4 plain;
    guideFrameFromDirection(d, plain);
    if (!inverseAnglePreserving(plain, inverted))
        identity(inverted); // only for a zero direction, which has no frame at all
}

void prepareGuideOffsets(const float (*points)[3], int count, const Vec3 &normal,
                         float (*offsets)[3])
{
    Mat4 frame;
    guideFrameFromDirection(normal, frame);
    // points[0] is read again for each later point, so `offsets` must not be the same array as
    // `points`.
    for (int i = 0; i < count; ++i) {
        Vec3 offset{0.0, 0.0, 0.0};
        if (i > 0)
            offset = Vec3{double(points[i][0]) - points[0][0], double(points[i][1]) - points[0][1],
                          double(points[i][2]) - points[0][2]};
        transformPoint(offset, frame, offset);
        offsets[i][0] = float(offset.x);
        offsets[i][1] = float(offset.y);
        offsets[i][2] = float(offset.z);
    }
}

void resampleFiber(Vec3 *path, int segmentCount, double fraction)
{
    if (segmentCount < 1)
        return;
    // The curve is read from a copy because the loop below overwrites path points that later
    // evaluations still need.
    std::vector<float> copy(size_t(segmentCount + 1) * 3);
    for (int k = 0; k <= segmentCount; ++k) {
        copy[3 * k] = float(path[k].x);
        copy[3 * k + 1] = float(path[k].y);
        copy[3 * k + 2] = float(path[k].z);
    }
    auto points = reinterpret_cast<const float(*)[3]>(copy.data());
    // Starting at 1 leaves the root untouched. With 4 segments and fraction 0.5, k = 2 evaluates t
    // = 0.25, so the new point 2 is the old point 1, and the tip moves to the old point 2.
    for (int k = 1; k <= segmentCount; ++k)
        evalInterpolatingGuide(double(k) / segmentCount * fraction, segmentCount + 1, points,
                               path[k]);
}

} // namespace kempt::plexmod
