// libFuzzer target for the LWOB mesh reader: any byte string is decoded; a mesh that decodes
// is written again (unless the writer refuses it) and must decode to the same mesh, its names in
// the writer's Latin-1 and its surfaces without data carrying the host's defaults.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "hostapp/mesh/lwob.h"
#include "hostapp/mesh/name_encoding.h"
#include "hostapp/mesh/surface_look.h"

using namespace kempt::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Mesh mesh;
    try {
        mesh = decodeLwob(std::span<const std::uint8_t>(data, size), "fuzz.lwo");
    } catch (const MeshError &) {
        return 0;
    }
    std::vector<std::uint8_t> written;
    try {
        written = encodeLwob(mesh, "fuzz.lwo");
    } catch (const MeshError &) {
        return 0; // beyond what the writer holds (a polygon of more than 200 points, say)
    }
    Mesh expected = mesh;
    for (MeshSurface &surface : expected.surfaces) {
        surface.name = latin1Name(surface.name);
        if (surface.data.empty())
            surface.data = defaultSurfaceData();
    }
    if (decodeLwob(written, "again.lwo") != expected)
        std::abort();
    return 0;
}
