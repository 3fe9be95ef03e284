// The host's mesh: one layer of points, polygons and surfaces, as Modeler edits it and as the
// object files hold it.
//
// Points are in object space, left-handed: y up, the camera looks along +z. A polygon's front
// is the side from which its vertices run clockwise; its normal is
// normalize((v1 - v0) x (v2 - v1)) with the ordinary cross product (see polygonNormal).
//
// The storage is flat so that a fiber object of millions of points and polygons costs a few
// allocations: every polygon's point indices sit back to back in `polygonPoints`, and a polygon
// records where its run starts. Append through addPolygon to keep the runs in polygon order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kempt::host {

// Polygon flag bits. The host's own choice; the Modeler plug-in only tests that a polygon has
// POLYGON_FACE set and POLYGON_DETAIL clear before it grows fibers on it (isUsableFace).
inline constexpr std::uint32_t POLYGON_FACE = 1u << 0;   // an ordinary polygon of the layer
inline constexpr std::uint32_t POLYGON_DETAIL = 1u << 4; // an LWOB detail polygon

inline bool isUsableFace(std::uint32_t flags)
{
    return (flags & POLYGON_FACE) != 0 && (flags & POLYGON_DETAIL) == 0;
}

struct MeshPoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    bool operator==(const MeshPoint &) const = default;
};

struct MeshPolygon {
    std::size_t firstPoint = 0; // start of this polygon's run in Mesh::polygonPoints
    std::uint32_t pointCount = 0;
    std::uint32_t surface = 0; // index into Mesh::surfaces
    std::uint32_t flags = POLYGON_FACE;
    bool operator==(const MeshPolygon &) const = default;
};

struct MeshSurface {
    // Bytes as the file gave them: UTF-8 from OBJ, Latin-1 (or UTF-8) from LWOB; the writers
    // convert (name_encoding.h).
    std::string name;
    // The LWOB SURF sub-chunks after the name, unchanged. Empty means the host's defaults
    // (surface_look.h), which the writers then write out.
    std::vector<std::uint8_t> data;
    bool operator==(const MeshSurface &) const = default;
};

// A named part of the mesh (an OBJ `o` object, a scene object in a frame): the points and
// polygons from its first ones up to the next part's first ones (or the end) belong to it.
struct MeshPart {
    std::string name;
    std::size_t firstPoint = 0;
    std::size_t firstPolygon = 0;
    bool operator==(const MeshPart &) const = default;
};

struct Mesh {
    std::vector<MeshPoint> points;
    std::vector<std::uint32_t> polygonPoints; // point indices of all polygons, back to back
    std::vector<MeshPolygon> polygons;
    std::vector<MeshSurface> surfaces;
    // Empty for a mesh of one unnamed part; LWOB keeps no parts. Points and polygons before
    // the first part's belong to no part.
    std::vector<MeshPart> parts;
    // Compares storage: two meshes built by the same appends in the same order are equal.
    bool operator==(const Mesh &) const = default;
};

// Bad input or a failed file operation. what() is one line, the problem first and then where
// it was found: "point index 70 is past the 64 points (POLS chunk at byte 332 of head.lwo)".
class MeshError : public std::runtime_error {
public:
    MeshError(const std::string &problem, const std::string &where)
        : std::runtime_error(problem + " (" + where + ")"), problem_(problem), where_(where)
    {
    }
    const std::string &problem() const { return problem_; }
    const std::string &where() const { return where_; }

private:
    std::string problem_;
    std::string where_;
};

inline std::span<const std::uint32_t> pointsOf(const Mesh &mesh, const MeshPolygon &polygon)
{
    return {mesh.polygonPoints.data() + polygon.firstPoint, polygon.pointCount};
}

inline std::uint32_t addPoint(Mesh &mesh, const MeshPoint &point)
{
    mesh.points.push_back(point);
    return static_cast<std::uint32_t>(mesh.points.size() - 1);
}

// Appends a polygon whose point indices are `pointIndices`, in that order; returns its index.
// \pre every index is below mesh.points.size() and surface below mesh.surfaces.size()
// (the writers check and refuse a mesh that breaks this).
std::size_t addPolygon(Mesh &mesh, std::span<const std::uint32_t> pointIndices,
                       std::uint32_t surface, std::uint32_t flags = POLYGON_FACE);

std::optional<std::uint32_t> findSurface(const Mesh &mesh, std::string_view name);

// The index of the surface named `name`, appended with an empty data block if there is none.
std::uint32_t surfaceNamed(Mesh &mesh, std::string_view name);

// normalize((v1 - v0) x (v2 - v1)) from the first three points; zero for fewer than three
// points or a degenerate start.
MeshPoint polygonNormal(const Mesh &mesh, const MeshPolygon &polygon);

// Mean of the polygon's points.
MeshPoint polygonCentre(const Mesh &mesh, const MeshPolygon &polygon);

} // namespace kempt::host
