// The built-in mesh that commands use when no mesh file is given.
#pragma once

#include "hostapp/mesh/mesh.h"

namespace kempt::host {

// A closed head-like ellipsoid, centred at the origin, about 2 units tall, made of 384
// polygons (quads, and triangles at the poles) facing outward: the crown, back and sides on
// surface "Scalp", the chin and neck and a patch of face (toward -z, where the camera sits) on
// surface "Skin". Both surfaces carry SURF blocks with COLR, FLAG, DIFF, SPEC, GLOS and SMAN.
// Coordinates are float32 values, so the mesh writes to LWOB and reads back unchanged.
Mesh sampleMesh();

} // namespace kempt::host
