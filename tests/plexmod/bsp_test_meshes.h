// Closed solids and face lists for the BSP tree and clip object tests.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "plexmod/geometry/bsp_tree.h"

namespace kempt::plexmod::testing {

struct Quad {
    Vec3 corners[4];
};

// A quad around `centre` spanned by t1 and t2; its plane's normal is t1 x t2.
inline Quad quadAround(const Vec3 &centre, const Vec3 &t1, const Vec3 &t2)
{
    auto corner = [&](double s1, double s2) {
        return Vec3{centre.x + s1 * t1.x + s2 * t2.x, centre.y + s1 * t1.y + s2 * t2.y,
                    centre.z + s1 * t1.z + s2 * t2.z};
    };
    return Quad{{corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)}};
}

// The six outward-facing quads of the box [-h, h]^3 in the order +x, -x, +y, -y, +z, -z.
inline std::vector<Quad> boxQuads(double h)
{
    const Vec3 x{h, 0, 0}, y{0, h, 0}, z{0, 0, h};
    const Vec3 mx{-h, 0, 0}, my{0, -h, 0}, mz{0, 0, -h};
    return {quadAround(x, y, z),  quadAround(mx, z, y), quadAround(y, z, x),
            quadAround(my, x, z), quadAround(z, x, y),  quadAround(mz, y, x)};
}

// Appends faces in list order; returns the head.
inline BspFace *faceList(const std::vector<std::vector<Vec3>> &polygons)
{
    BspFace *head = nullptr;
    BspFace **tail = &head;
    for (const std::vector<Vec3> &polygon : polygons) {
        BspFace *face = makeBspFace(polygon.data(), int(polygon.size()));
        *tail = face;
        tail = &face->next;
    }
    return head;
}

inline BspFace *boxFaces(double h)
{
    std::vector<std::vector<Vec3>> polygons;
    for (const Quad &q : boxQuads(h))
        polygons.push_back({q.corners[0], q.corners[1], q.corners[2], q.corners[3]});
    return faceList(polygons);
}

// Winds the triangle a, b, c so that its plane's normal points away from the origin.
inline std::vector<Vec3> outwardTriangle(Vec3 a, Vec3 b, Vec3 c)
{
    const Plane plane = planeFromPoints(a, b, c);
    const Vec3 centre{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3};
    if (plane.a * centre.x + plane.b * centre.y + plane.c * centre.z < 0)
        std::swap(b, c);
    return {a, b, c};
}

// Triangles of a closed UV sphere of radius r around the origin: 2 segments (rings - 1) of
// them. A non-zero `bumps` scales the radius by 1 + bumps sin(6 theta) sin(5 phi), which makes
// the solid concave (still star-shaped, so the outward winding holds).
inline std::vector<std::vector<Vec3>> sphereTriangles(int segments, int rings, double r,
                                                      double bumps = 0.0)
{
    const double pi = 3.14159265358979323846;
    auto point = [&](int ring, int segment) {
        const double theta = pi * ring / rings;
        const double phi = 2 * pi * segment / segments;
        const double radius = r * (1.0 + bumps * std::sin(6 * theta) * std::sin(5 * phi));
        return Vec3{radius * std::sin(theta) * std::cos(phi), radius * std::cos(theta),
                    radius * std::sin(theta) * std::sin(phi)};
    };
    std::vector<std::vector<Vec3>> triangles;
    for (int s = 0; s < segments; ++s) {
        const int t = (s + 1) % segments;
        triangles.push_back(outwardTriangle(point(0, s), point(1, s), point(1, t)));
        for (int ring = 1; ring < rings - 1; ++ring) {
            triangles.push_back(
                outwardTriangle(point(ring, s), point(ring + 1, s), point(ring + 1, t)));
            triangles.push_back(
                outwardTriangle(point(ring, s), point(ring + 1, t), point(ring, t)));
        }
        triangles.push_back(
            outwardTriangle(point(rings, s), point(rings - 1, t), point(rings - 1, s)));
    }
    return triangles;
}

// The triangles scaled by `scale` about the origin, then moved by `at`.
inline std::vector<std::vector<Vec3>> scaledAndMoved(std::vector<std::vector<Vec3>> triangles,
                                                     double scale, const Vec3 &at)
{
    for (std::vector<Vec3> &t : triangles)
        for (Vec3 &p : t)
            p = Vec3{p.x * scale + at.x, p.y * scale + at.y, p.z * scale + at.z};
    return triangles;
}

// Triangles of a closed prism of `sides` sides around the y axis (radius r, from y = -h/2 to
// h/2): each side cut into `strips` planar quads of two triangles, each cap a fan. 2 sides
// (strips + 1) triangles in all, in about sides + 2 planes.
inline std::vector<std::vector<Vec3>> prismTriangles(int sides, int strips, double r, double h)
{
    const double pi = 3.14159265358979323846;
    auto point = [&](int side, double y) {
        const double a = 2 * pi * side / sides;
        return Vec3{r * std::cos(a), y, r * std::sin(a)};
    };
    std::vector<std::vector<Vec3>> triangles;
    for (int s = 0; s < sides; ++s) {
        for (int k = 0; k < strips; ++k) {
            const double y0 = -h / 2 + h * k / strips;
            const double y1 = -h / 2 + h * (k + 1) / strips;
            triangles.push_back(outwardTriangle(point(s, y0), point(s + 1, y0), point(s + 1, y1)));
            triangles.push_back(outwardTriangle(point(s, y0), point(s + 1, y1), point(s, y1)));
        }
        triangles.push_back(
            outwardTriangle(Vec3{0, h / 2, 0}, point(s, h / 2), point(s + 1, h / 2)));
        triangles.push_back(
            outwardTriangle(Vec3{0, -h / 2, 0}, point(s, -h / 2), point(s + 1, -h / 2)));
    }
    return triangles;
}

// Triangles of a closed torus around the y axis (tube radius `tube` around a circle of radius
// `ring`), `around` x `across` quads of two, wound outwards from the tube's core.
inline std::vector<std::vector<Vec3>> torusTriangles(int around, int across, double ring,
                                                     double tube)
{
    const double pi = 3.14159265358979323846;
    auto point = [&](int i, int j) {
        const double u = 2 * pi * i / around;
        const double v = 2 * pi * j / across;
        const double radial = ring + tube * std::cos(v);
        return Vec3{radial * std::cos(u), tube * std::sin(v), radial * std::sin(u)};
    };
    auto outward = [&](int i, Vec3 a, Vec3 b, Vec3 c) {
        const double u = 2 * pi * (i + 0.5) / around;
        const Vec3 core{ring * std::cos(u), 0, ring * std::sin(u)};
        const Plane plane = planeFromPoints(a, b, c);
        const Vec3 centre{(a.x + b.x + c.x) / 3 - core.x, (a.y + b.y + c.y) / 3 - core.y,
                          (a.z + b.z + c.z) / 3 - core.z};
        if (plane.a * centre.x + plane.b * centre.y + plane.c * centre.z < 0)
            std::swap(b, c);
        return std::vector<Vec3>{a, b, c};
    };
    std::vector<std::vector<Vec3>> triangles;
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < across; ++j) {
            const Vec3 p00 = point(i, j), p10 = point(i + 1, j), p11 = point(i + 1, j + 1),
                       p01 = point(i, j + 1);
            triangles.push_back(outward(i, p00, p10, p11));
            triangles.push_back(outward(i, p00, p11, p01));
        }
    return triangles;
}

inline int faceCount(const BspFace *faces)
{
    int count = 0;
    for (; faces; faces = faces->next)
        ++count;
    return count;
}

inline std::vector<Vec3> verticesOf(const BspFace &face)
{
    std::vector<Vec3> out;
    for (const BspVertex *v = face.vertices; v; v = v->next)
        out.push_back(Vec3{v->x, v->y, v->z});
    return out;
}

// Four solids of a few thousand triangles whose trees have cuts of space, a grid and face
// planes in every cell: smooth and bumpy spheres, a torus, and a bumpy sphere far from the
// origin, each with the radius of a sphere around it and its centre.
struct TestSolid {
    const char *name;
    std::vector<std::vector<Vec3>> triangles;
    double radius;
    Vec3 centre;
};

inline std::vector<TestSolid> fourTestSolids()
{
    return {
        {"smooth sphere", sphereTriangles(60, 41, 1.0), 1.0, {}},
        {"bumpy sphere", sphereTriangles(60, 41, 1.0, 0.08), 1.1, {}},
        {"torus", torusTriangles(48, 16, 1.0, 0.35), 1.4, {}},
        {"bumpy sphere of radius 40 away from the origin",
         scaledAndMoved(sphereTriangles(60, 41, 1.0, 0.08), 40.0, Vec3{30.0, -12.5, 7.25}), 44.0,
         Vec3{30.0, -12.5, 7.25}},
    };
}

// Whether two values are the same to the bit (a NaN equals itself, 0 and -0 differ).
inline bool sameBits(const void *a, const void *b, std::size_t bytes)
{
    return std::memcmp(a, b, bytes) == 0;
}

} // namespace kempt::plexmod::testing
