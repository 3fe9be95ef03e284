// MTL material libraries, as OBJ files name them with `mtllib`: each surface's look (colour,
// diffuse, specular, glossiness) written beside an OBJ file and read back into SURF data.
//
// A material is written as
//     newmtl NAME
//     Kd r g b              the surface colour, COLR / 255
//     Ks s s s              the specular level, SPEC / 256
//     Ns n                  the glossiness, GLOS
//     illum 2
//     # kempt_diffuse d     the diffuse level, DIFF / 256
// MTL has no statement for a diffuse level apart from the colour, and some readers stop at a
// statement they do not know, so the level goes in a comment that other readers skip.
#pragma once

#include <string>
#include <vector>

#include "hostapp/mesh/mesh.h"

namespace kempt::host {

// Gives each surface of the mesh that has no data yet and that one of the libraries (file
// names, looked up in `folder`) defines a SURF block of COLR, DIFF, SPEC and GLOS. Reading is
// lenient, as a library only colours: a library that is missing or unreadable, statements the
// host does not use, malformed or non-finite values are skipped; the first definition of a
// name counts; a material without the diffuse comment is fully diffuse (DIFF 256), and what it
// leaves out takes the host's defaults (surface_look.h).
void applyMaterialLibraries(Mesh &mesh, const std::vector<std::string> &libraries,
                            const std::string &folder);

// The library of the mesh's surfaces, under the names given (one per surface, as the OBJ file
// writes them); a surface without data gets the host's defaults.
std::string materialLibraryText(const Mesh &mesh, const std::vector<std::string> &names);

// The library beside the OBJ file at `objPath`: the same name with .mtl for its extension,
// blanks made underscores (mtllib lists file names separated by blanks).
std::string materialPathFor(const std::string &objPath);

} // namespace kempt::host
