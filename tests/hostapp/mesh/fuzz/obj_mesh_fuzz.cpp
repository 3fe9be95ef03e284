// libFuzzer target for the OBJ reader: any text is parsed (no material library is read); a mesh
// that parses must be consistent, every index in range.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hostapp/mesh/obj_file.h"

using namespace kempt::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Mesh mesh;
    try {
        mesh = parseObj(std::string_view(reinterpret_cast<const char *>(data), size), "fuzz.obj");
    } catch (const MeshError &) {
        return 0;
    }
    for (const MeshPolygon &polygon : mesh.polygons) {
        if (polygon.surface >= mesh.surfaces.size() ||
            polygon.firstPoint + polygon.pointCount > mesh.polygonPoints.size())
            std::abort();
        for (const std::uint32_t index : pointsOf(mesh, polygon)) {
            if (index >= mesh.points.size())
                std::abort();
        }
    }
    return 0;
}
