// The front normal of a mesh polygon, as the mesh edit reports it to plug-ins.
#pragma once

#include "hostapp/mesh/mesh.h"

namespace kempt::host {

/// Writes the unit normal of the polygon's front side (the side from which its vertices run
/// clockwise in the host's left-handed coordinates) into `normal` and returns true.
///
/// The rule: t = (v1 - v0) x (v2 - v1) of the first three vertices (the ordinary cross product)
/// and the Newell normal N = sum over the edges of (vi - v0) x (vi+1 - v0), which for a
/// triangle is t. When t is not zero and dot(t, N) > 0 the result is normalize(t); otherwise
/// normalize(N). A planar convex polygon therefore gets exactly normalize(t), and one whose
/// first corner is straight or reflex still gets the normal of its true front side.
/// Fewer than three vertices, or N = 0 (no area), write the zero vector and return false.
bool polygonFrontNormal(const Mesh &mesh, const MeshPolygon &polygon, double normal[3]);

} // namespace kempt::host
