// The built-in meshes: the sample that commands use when no mesh file is given, and the head of
// `kempt demo`.
#pragma once

#include "hostapp/mesh/mesh.h"

namespace kempt::host {

// A closed head-sized ellipsoid, centred at the origin, 0.2 units (metres) tall, made of 2048
// polygons (quads, and triangles at the poles) facing outward: the upper half on surface
// "Scalp" (so it is the first surface the polygons meet), the lower half on surface "Skin". Both
// surfaces carry SURF blocks with COLR, FLAG, DIFF, SPEC, GLOS and SMAN. Coordinates are float32
// values, so the mesh writes to LWOB and reads back unchanged.
Mesh sampleMesh();

// The head of `kempt demo`: a closed head with a neck, 19,200 polygons facing outward, with a
// skull longer front to back than across, a brow, eye sockets, a nose, lips, a chin and ears,
// 0.23 units (metres) from crown to chin, its face toward -z and the origin between the ears.
// Surface "Scalp" (the first the polygons meet) covers where hair grows on a head: above a
// hairline over the forehead, in front of, over and behind the ears and down to the nape;
// "Skin" the rest. The eyes are closed balls of their own (384 polygons each) in the sockets,
// "Eyes" with an "Iris" at the front. Surfaces and coordinates as in sampleMesh.
Mesh demoHeadMesh();

// A SURF block with COLR, FLAG (smoothing), DIFF, SPEC, GLOS and SMAN (89.5 degrees).
struct SampleSurfaceLook {
    std::uint8_t red, green, blue;
    std::uint16_t diffuse, specular, glossiness; // LWOB levels, 256 = 100%
};
std::vector<std::uint8_t> sampleSurfaceBlock(const SampleSurfaceLook &look);

} // namespace kempt::host
