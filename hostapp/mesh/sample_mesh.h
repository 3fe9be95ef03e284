// The built-in mesh that commands use when no mesh file is given.
#pragma once

#include "hostapp/mesh/mesh.h"

namespace kempt::host {

// A closed head-sized ellipsoid, centred at the origin, 0.2 units (metres) tall, made of 2048
// polygons (quads, and triangles at the poles) facing outward: the upper half on surface
// "Scalp" (so it is the first surface the polygons meet), the lower half on surface "Skin". Both
// surfaces carry SURF blocks with COLR, FLAG, DIFF, SPEC, GLOS and SMAN. Coordinates are float32
// values, so the mesh writes to LWOB and reads back unchanged.
Mesh sampleMesh();

} // namespace kempt::host
