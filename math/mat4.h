// 4x4 and 3x3 double matrices in the row-vector convention.
//
// Storage is row-major: element [r][c] of a Mat4 sits at m[4 * r + c]. A point p is transformed
// as the row vector p x M, so rows 0..2 are the images of the X, Y and Z axes and row 3 holds
// the translation. The rotation, scaling and translation operations post-multiply M in place
// (M := M x R), so a chain identity, rotateX, rotateZ applies the X rotation to a point first.
#pragma once

#include <cassert>
#include <cmath>
#include <cstdio>

#include "math/vec3.h"

namespace kempt {

struct Mat4 {
    double m[16] = {};
};

struct Mat3 {
    double m[9] = {};
};

inline void identity(Mat4 &M)
{
    for (int i = 0; i < 16; ++i)
        M.m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

inline Mat4 identityMatrix()
{
    Mat4 M;
    identity(M);
    return M;
}

inline void copyMatrix(const Mat4 &src, Mat4 &dst)
{
    dst = src;
}

// out = A x B.
// \pre out is neither A nor B.
inline void matMultiply(const Mat4 &A, const Mat4 &B, Mat4 &out)
{
    assert(&out != &A && &out != &B);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int j = 0; j < 4; ++j)
                sum += A.m[4 * r + j] * B.m[4 * j + c];
            out.m[4 * r + c] = sum;
        }
    }
}

// Row vector (p, 1) x M, divided by the resulting w unless w is 0.
inline void transformPoint(const Vec3 &p, const Mat4 &M, Vec3 &out)
{
    const double *m = M.m;
    const double x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    const double y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    const double z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    const double w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    if (w != 0.0) {
        out.x = x / w;
        out.y = y / w;
        out.z = z / w;
    } else {
        out.x = x;
        out.y = y;
        out.z = z;
    }
}

// Row vector v x M3: no translation, no division.
inline void transformVector3(const Vec3 &v, const Mat3 &M3, Vec3 &out)
{
    const double *m = M3.m;
    const double x = v.x * m[0] + v.y * m[3] + v.z * m[6];
    const double y = v.x * m[1] + v.y * m[4] + v.z * m[7];
    const double z = v.x * m[2] + v.y * m[5] + v.z * m[8];
    out.x = x;
    out.y = y;
    out.z = z;
}

namespace detail {

// A sine or cosine below 1e-5 in magnitude is taken as exactly 0, so that quarter turns leave
// exact zeros and ones instead of 6.1e-17 residues. Sine and cosine snap independently.
inline double snapTiny(double value)
{
    return std::fabs(value) < 0.00001 ? 0.0 : value;
}

} // namespace detail

// M := M x RotX(angle): on every row, y' = y c - z s, z' = y s + z c.
inline void rotateX(Mat4 &M, double angle)
{
    const double c = detail::snapTiny(std::cos(angle));
    const double s = detail::snapTiny(std::sin(angle));
    for (int r = 0; r < 4; ++r) {
        double *row = M.m + 4 * r;
        const double y = row[1];
        const double z = row[2];
        row[1] = y * c - z * s;
        row[2] = y * s + z * c;
    }
}

// M := M x RotY(angle): on every row, x' = x c + z s, z' = z c - x s.
inline void rotateY(Mat4 &M, double angle)
{
    const double c = detail::snapTiny(std::cos(angle));
    const double s = detail::snapTiny(std::sin(angle));
    for (int r = 0; r < 4; ++r) {
        double *row = M.m + 4 * r;
        const double x = row[0];
        const double z = row[2];
        row[0] = x * c + z * s;
        row[2] = z * c - x * s;
    }
}

// M := M x RotZ(angle): on every row, x' = x c - y s, y' = x s + y c.
inline void rotateZ(Mat4 &M, double angle)
{
    const double c = detail::snapTiny(std::cos(angle));
    const double s = detail::snapTiny(std::sin(angle));
    for (int r = 0; r < 4; ++r) {
        double *row = M.m + 4 * r;
        const double x = row[0];
        const double y = row[1];
        row[0] = x * c - y * s;
        row[1] = x * s + y * c;
    }
}

// M := M x Scale(sx, sy, sz): columns 0..2 of every row, the translation row included.
inline void scaleColumns(Mat4 &M, double sx, double sy, double sz)
{
    for (int r = 0; r < 4; ++r) {
        double *row = M.m + 4 * r;
        row[0] *= sx;
        row[1] *= sy;
        row[2] *= sz;
    }
}

// M := M x Translate(tx, ty, tz): every row gains the offset weighted by its fourth element.
inline void translate(Mat4 &M, double tx, double ty, double tz)
{
    for (int r = 0; r < 4; ++r) {
        double *row = M.m + 4 * r;
        const double w = row[3];
        row[0] += tx * w;
        row[1] += ty * w;
        row[2] += tz * w;
    }
}

// Inverse of a rotation times a uniform scale: the transposed upper 3x3 block divided by the
// squared length of row 0. Column 3 of out is derived from column 3 of M (zero for the affine
// matrices the suite builds) and row 3 of out is (0, 0, 0, 1): a translation in row 3 of M is
// not inverted, so callers pass matrices without translation or subtract it themselves.
// out may be M.
// Returns 1 on success. When row 0 of M is zero it reports the singular matrix on standard
// error, leaves out untouched and returns 0.
inline int inverseAnglePreserving(const Mat4 &M, Mat4 &out)
{
    const double *m = M.m;
    const double d = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
    if (d == 0.0) {
        std::fputs("angle_preserving_matrix4_inverse: singular matrix\n", stderr);
        return 0;
    }
    const double k = 1.0 / d;
    Mat4 inv;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            inv.m[4 * r + c] = m[4 * c + r] * k;
    }
    for (int r = 0; r < 3; ++r) {
        const double *row = inv.m + 4 * r;
        inv.m[4 * r + 3] = -(row[0] * m[3] + row[1] * m[7] + row[2] * m[11]);
    }
    inv.m[12] = 0.0;
    inv.m[13] = 0.0;
    inv.m[14] = 0.0;
    inv.m[15] = 1.0;
    out = inv;
    return 1;
}

} // namespace kempt
