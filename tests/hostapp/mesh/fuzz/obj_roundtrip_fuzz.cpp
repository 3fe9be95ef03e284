// libFuzzer target for an OBJ write-read round trip: a mesh that parses and that the writer
// accepts must read back with the same points (to the bit), polygons, surface list and parts,
// its names in UTF-8. What the writer cannot hold it must refuse, never write differently.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hostapp/mesh/name_encoding.h"
#include "hostapp/mesh/obj_file.h"

using namespace kempt::host;

namespace {

bool sameBits(const MeshPoint &a, const MeshPoint &b)
{
    return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
           std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y) &&
           std::bit_cast<std::uint64_t>(a.z) == std::bit_cast<std::uint64_t>(b.z);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Mesh mesh;
    try {
        mesh = parseObj(std::string_view(reinterpret_cast<const char *>(data), size), "fuzz.obj");
    } catch (const MeshError &) {
        return 0;
    }
    ObjText text;
    try {
        text = encodeObj(mesh, "fuzz.obj");
    } catch (const MeshError &) {
        return 0;
    }
    const Mesh back = parseObj(text.obj, "again.obj"); // throws (and fails) if unreadable
    if (back.points.size() != mesh.points.size() || back.polygons != mesh.polygons ||
        back.polygonPoints != mesh.polygonPoints || back.surfaces.size() != mesh.surfaces.size() ||
        back.parts.size() != mesh.parts.size())
        std::abort();
    for (std::size_t i = 0; i < mesh.points.size(); ++i) {
        if (!sameBits(back.points[i], mesh.points[i]))
            std::abort();
    }
    for (std::size_t i = 0; i < mesh.surfaces.size(); ++i) {
        if (back.surfaces[i].name != utf8Name(mesh.surfaces[i].name))
            std::abort();
    }
    for (std::size_t i = 0; i < mesh.parts.size(); ++i) {
        const MeshPart &a = mesh.parts[i], &b = back.parts[i];
        if (b.name != utf8Name(a.name) || b.firstPoint != a.firstPoint ||
            b.firstPolygon != a.firstPolygon)
            std::abort();
    }
    return 0;
}
