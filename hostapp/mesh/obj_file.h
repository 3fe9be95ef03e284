// Wavefront OBJ meshes (their MTL material libraries: material_library.h).
//
// OBJ files are right-handed, the host left-handed: a vertex's z changes sign and a face's
// vertex order is reversed both ways, so a round trip is exact and models arrive unmirrored in
// other tools.
//
// Reading keeps what the host's mesh can hold: `v` points (x y z; a w or vertex colour after
// them is ignored), `f` polygons, `l` polylines as one two-point polygon per segment (in file
// order), `p` as one-point polygons, `o` objects as parts, and `usemtl` names as surfaces, in the
// order they are first named. Polygons before any `usemtl` go on the surface "Default". Indices
// are 1-based or negative (relative); a vertex may be used before the line that defines it.
// Every polygon is flagged POLYGON_FACE. A surface whose name a readable `mtllib` library
// defines gets a SURF data block of COLR, DIFF, SPEC and GLOS from its Kd, `# kempt_diffuse`
// comment, Ks and Ns; the others keep an empty block (the host's defaults). Other statements
// (normals, texture coordinates, groups, smoothing, free-form geometry) are skipped.
//
// Errors name the file and line: a malformed or non-finite number, a malformed index, index 0,
// an index past the points, a line with fewer than two vertices, a `usemtl` without a name, a
// name with a zero byte. A file with no vertex and no face is "not an OBJ mesh".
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

// Writes the mesh, and beside it (when it has surfaces) a material library of the same name
// with .mtl for its extension that holds each surface's colour (Kd), specular level (Ks),
// glossiness (Ns) and diffuse level (a `# kempt_diffuse` comment, as MTL has no statement for it)
// from its SURF data or the host's defaults. The OBJ file names the library with `mtllib`, then
// writes the points and polygons before the first part and each part under an `o` line: `v` lines,
// then the polygons in mesh order with a `usemtl` wherever the surface changes: `f` for three or
// more points, `l` for two, `p` for one. When the polygons would not name the surfaces first in
// list order, or leave some unused, every name is named once up front so that the list reads back
// the same. Coordinates are written in the shortest form that reads back to the same double. Names
// are written as UTF-8 (others are taken for Latin-1). Both files go through temporary names and
// renames. Other SURF data and the flags are not kept. Refuses (MeshError, nothing written)
// polygons without points, indices out of range, non-finite coordinates, and names OBJ cannot
// hold: empty, with a line break or zero byte, blanks at either end, a final backslash.
void writeObj(const Mesh &mesh, const std::string &path);

// What writeObj writes for `path`: the OBJ text and the material library's (empty for a mesh
// without surfaces). Throws MeshError as writeObj does.
struct ObjText {
    std::string obj;
    std::string materials;
};
ObjText encodeObj(const Mesh &mesh, const std::string &path);

} // namespace kempt::host
