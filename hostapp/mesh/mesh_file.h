// Mesh files by name: the one entry the host's commands use to open and save meshes.
#pragma once

#include <string>

#include "hostapp/mesh/mesh.h"

namespace kempt::host {

enum class MeshFormat { Lwob, Obj };

// The format for writing `path`, by its extension (.lwo or .obj, any letter case). Throws
// MeshError for any other name.
MeshFormat writeFormatOf(const std::string &path);

// Reads an LWOB or OBJ mesh: LWOB when the bytes start with "FORM", whatever the name (objects
// are often saved without an extension), otherwise by extension, .lwo or .obj in any letter
// case. Throws MeshError with a one-line message, problem first.
Mesh readMesh(const std::string &path);

// Writes an LWOB or OBJ mesh through a temporary file and a rename; on failure the target is
// left as it was. Throws MeshError with a one-line message, problem first.
void writeMesh(const Mesh &mesh, const std::string &path);

} // namespace kempt::host
