/*
 * Computes a polygon's front normal by summing cross products over the whole outline, which
 * settles whether there is an area and which side is front, and then preferring the first corner's
 * own product when it points to that side.
 */
#include "hostapp/mesh_edit/polygon_normal.h"

#include <cmath>

namespace kempt::host {

namespace {

struct Vector {
    double x, y, z;
};

Vector difference(const MeshPoint &a, const MeshPoint &b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vector crossProduct(const Vector &a, const Vector &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double lengthOf(const Vector &v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

} // namespace

bool polygonFrontNormal(const Mesh &mesh, const MeshPolygon &polygon, double normal[3])
{
    normal[0] = normal[1] = normal[2] = 0.0;
    if (polygon.pointCount < 3)
        return false;
    const auto indices = pointsOf(mesh, polygon);
    const MeshPoint &v0 = mesh.points[indices[0]];

    // Relative to v0 the two edges that touch it add nothing, so the loop can start at vertex 2.
    Vector newell{0.0, 0.0, 0.0};
    Vector previous = difference(mesh.points[indices[1]], v0);
    for (std::size_t i = 2; i < indices.size(); ++i) {
        const Vector next = difference(mesh.points[indices[i]], v0);
        const Vector area = crossProduct(previous, next);
        newell = {newell.x + area.x, newell.y + area.y, newell.z + area.z};
        previous = next;
    }
    const double newellLength = lengthOf(newell);
    // Negated so that a NaN length is refused too, with the zeros written above left in place.
    if (!(newellLength > 0.0))
        return false;

    const Vector start = crossProduct(difference(mesh.points[indices[1]], v0),
                                      difference(mesh.points[indices[2]], mesh.points[indices[1]]));
    const double startLength = lengthOf(start);
    const double agreement = start.x * newell.x + start.y * newell.y + start.z * newell.z;
    // With (0,0,0), (1,0,0), (2,0,0), (2,2,0) the corner product is zero and the sum is (0,0,4),
    // so the result is (0,0,1).
    if (startLength > 0.0 && agreement > 0.0) {
        normal[0] = start.x / startLength;
        normal[1] = start.y / startLength;
        normal[2] = start.z / startLength;
    } else {
        normal[0] = newell.x / newellLength;
        normal[1] = newell.y / newellLength;
        normal[2] = newell.z / newellLength;
    }
    return true;
}

} // namespace kempt::host
