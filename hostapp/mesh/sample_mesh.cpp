#include "hostapp/mesh/sample_mesh.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "hostapp/mesh/big_endian.h"
#include "hostapp/mesh/lwob.h"

namespace kempt::host {

namespace {

constexpr int RINGS = 32;    // bands from crown to chin (even: the equator is a ring)
constexpr int SEGMENTS = 64; // points around each band
constexpr MeshPoint RADII{0.09, 0.1, 0.095}; // a head's size, in metres

} // namespace

std::vector<std::uint8_t> sampleSurfaceBlock(const SampleSurfaceLook &look)
{
    std::vector<std::uint8_t> block;
    const std::uint8_t colour[4] = {look.red, look.green, look.blue, 0};
    appendSurfSubchunk(block, "COLR", colour);
    auto level = [&](std::string_view tag, std::uint16_t value) {
        std::vector<std::uint8_t> data;
        putU2(data, value);
        appendSurfSubchunk(block, tag, data);
    };
    level("FLAG", 4); // smoothing
    level("DIFF", look.diffuse);
    level("SPEC", look.specular);
    level("GLOS", look.glossiness);
    std::vector<std::uint8_t> angle;
    putF4(angle, static_cast<float>(89.5 * std::numbers::pi / 180.0));
    appendSurfSubchunk(block, "SMAN", angle);
    return block;
}

namespace {

// Coordinates rounded to float, as LWOB stores them, so the sample survives a write unchanged.
MeshPoint floatPoint(double x, double y, double z)
{
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// Point j of band boundary i (1 .. RINGS - 1); the poles are added separately.
std::uint32_t ringPoint(int i, int j)
{
    return static_cast<std::uint32_t>(1 + (i - 1) * SEGMENTS + (j % SEGMENTS));
}

// The upper half grows hair, the lower half is skin.
bool isSkin(const MeshPoint &centre)
{
    return centre.y < 0.0;
}

} // namespace

Mesh sampleMesh()
{
    Mesh mesh;
    mesh.surfaces.push_back({"Scalp", sampleSurfaceBlock({0x4a, 0x32, 0x24, 204, 26, 64})});
    mesh.surfaces.push_back({"Skin", sampleSurfaceBlock({0xe8, 0xbe, 0xa0, 230, 51, 16})});

    addPoint(mesh, floatPoint(0.0, RADII.y, 0.0));
    for (int i = 1; i < RINGS; ++i) {
        const double polar = std::numbers::pi * i / RINGS;
        for (int j = 0; j < SEGMENTS; ++j) {
            const double around = 2.0 * std::numbers::pi * j / SEGMENTS;
            addPoint(mesh, floatPoint(RADII.x * std::sin(polar) * std::cos(around),
                                      RADII.y * std::cos(polar),
                                      RADII.z * std::sin(polar) * std::sin(around)));
        }
    }
    const std::uint32_t bottom = addPoint(mesh, floatPoint(0.0, -RADII.y, 0.0));

    // Vertex order: seen from outside the points run clockwise, so that
    // (v1 - v0) x (v2 - v1) points away from the centre.
    auto add = [&](std::initializer_list<std::uint32_t> points) {
        const std::size_t index =
            addPolygon(mesh, std::span<const std::uint32_t>(points.begin(), points.size()), 0);
        MeshPolygon &polygon = mesh.polygons[index];
        if (isSkin(polygonCentre(mesh, polygon)))
            polygon.surface = 1;
    };
    for (int j = 0; j < SEGMENTS; ++j)
        add({0, ringPoint(1, j + 1), ringPoint(1, j)});
    for (int i = 1; i + 1 < RINGS; ++i) {
        for (int j = 0; j < SEGMENTS; ++j) {
            add({ringPoint(i, j), ringPoint(i, j + 1), ringPoint(i + 1, j + 1),
                 ringPoint(i + 1, j)});
        }
    }
    for (int j = 0; j < SEGMENTS; ++j)
        add({ringPoint(RINGS - 1, j), ringPoint(RINGS - 1, j + 1), bottom});
    return mesh;
}

} // namespace kempt::host
