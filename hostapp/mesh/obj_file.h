// Wavefront OBJ meshes.
//
// Reading keeps what the host's mesh can hold: `v` points (x y z; a w or vertex colour after
// them is ignored), `f` polygons with their vertices in file order (only the vertex part of
// v/vt/vn is used), `l` polylines as one two-point polygon per segment, `p` as one-point
// polygons, and `usemtl` names as surfaces, in the order they are first named. Polygons before
// any `usemtl` go on the surface "Default". Indices are 1-based or negative (relative); a
// vertex may be used before the line that defines it. Every polygon is flagged POLYGON_FACE.
// When a `mtllib` file can be read (with tinyobjloader), a surface whose name it defines gets a
// SURF data block with COLR and DIFF (and SPEC and GLOS) from Kd, Ks and Ns, so the surface
// colours show. Other statements (normals, texture coordinates, groups, smoothing, free-form
// geometry) are skipped.
//
// Errors name the file and line: a malformed number or index, index 0, an index past the
// points, a line with fewer than two vertices, a `usemtl` without a name.
#pragma once

#include <string>
#include <string_view>

#include "hostapp/mesh/mesh.h"

namespace kempt::host {

// Reads the OBJ file at `path`; material libraries are looked up beside it. Throws MeshError.
Mesh readObj(const std::string &path);

// Parses OBJ text; `fileName` only names the file in messages, material libraries are looked
// up in `materialDir` (none are read when it is empty). Throws MeshError.
Mesh parseObj(std::string_view text, const std::string &fileName,
              const std::string &materialDir = {});

// Writes `v` lines, then every surface name once with `usemtl` in surface order (so the list
// and its order survive a round trip, unused surfaces too), then the polygons in mesh order with
// a `usemtl` wherever the surface changes: `f` for three or more points, `l` for two, `p` for
// one. Coordinates are written in the shortest form that reads back to the same double. The
// file goes through a temporary name and a rename. SURF data blocks and flags are not kept.
// Refuses (MeshError, nothing written) polygons without points, indices out of range and
// surface names that are empty or hold a line break.
void writeObj(const Mesh &mesh, const std::string &path);

} // namespace kempt::host
