/*
 * Builds polygons and surfaces into the flat mesh and answers questions about them. addPolygon and
 * surfaceNamed append, so the indices they return stay right as long as nothing is removed or
 * reordered. polygonNormal and polygonCentre read point indices unchecked and need a polygon whose
 * run and indices are valid.
 */
#include "hostapp/mesh/mesh.h"

#include <cmath>

namespace kempt::host {

std::size_t addPolygon(Mesh &mesh, std::span<const std::uint32_t> pointIndices,
                       std::uint32_t surface, std::uint32_t flags)
{
    MeshPolygon polygon;
    // Taken before the insert, while the size is still the place where the new run begins.
    polygon.firstPoint = mesh.polygonPoints.size();
    polygon.pointCount = static_cast<std::uint32_t>(pointIndices.size());
    polygon.surface = surface;
    polygon.flags = flags;
    mesh.polygonPoints.insert(mesh.polygonPoints.end(), pointIndices.begin(), pointIndices.end());
    mesh.polygons.push_back(polygon);
    return mesh.polygons.size() - 1;
}

std::optional<std::uint32_t> findSurface(const Mesh &mesh, std::string_view name)
{
    // A linear search; if two surfaces share a name, the lower index wins.
    for (std::size_t i = 0; i < mesh.surfaces.size(); ++i) {
        if (mesh.surfaces[i].name == name)
            return static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

std::uint32_t surfaceNamed(Mesh &mesh, std::string_view name)
{
    if (auto found = findSurface(mesh, name))
        return *found;
    mesh.surfaces.push_back(MeshSurface{std::string(name), {}});
    return static_cast<std::uint32_t>(mesh.surfaces.size() - 1);
}

MeshPoint polygonNormal(const Mesh &mesh, const MeshPolygon &polygon)
{
    if (polygon.pointCount < 3)
        return {};
    const auto indices = pointsOf(mesh, polygon);
    const MeshPoint &v0 = mesh.points[indices[0]];
    const MeshPoint &v1 = mesh.points[indices[1]];
    const MeshPoint &v2 = mesh.points[indices[2]];
    const MeshPoint a{v1.x - v0.x, v1.y - v0.y, v1.z - v0.z};
    // The second edge starts at v1, not v0. For (0,0,0), (0,1,0), (1,1,0) the edges are (0,1,0)
    // and (1,0,0) and the normal is (0,0,-1).
    const MeshPoint b{v2.x - v1.x, v2.y - v1.y, v2.z - v1.z};
    MeshPoint n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Repeated or collinear points give no direction, and dividing by zero would yield NaN.
    if (len == 0.0)
        return {};
    n.x /= len;
    n.y /= len;
    n.z /= len;
    return n;
}

MeshPoint polygonCentre(const Mesh &mesh, const MeshPolygon &polygon)
{
    MeshPoint sum;
    if (polygon.pointCount == 0)
        return sum;
    for (const std::uint32_t index : pointsOf(mesh, polygon)) {
        sum.x += mesh.points[index].x;
        sum.y += mesh.points[index].y;
        sum.z += mesh.points[index].z;
    }
    const double count = polygon.pointCount;
    return {sum.x / count, sum.y / count, sum.z / count};
}

} // namespace kempt::host
