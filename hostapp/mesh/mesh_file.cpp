/*
 * Picks the LWOB or OBJ code for a path. Reading loads the whole file and lets its first bytes
 * decide before the extension; writing has only the extension to go by. A format that cannot be
 * told throws MeshError in both directions.
 */
#include "hostapp/mesh/mesh_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "hostapp/mesh/file_io.h"
#include "hostapp/mesh/lwob.h"
#include "hostapp/mesh/obj_file.h"

namespace kempt::host {

namespace {

std::optional<MeshFormat> formatByExtension(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: scans.lwo/head has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::nullopt;
    std::string extension = path.substr(dot + 1);
    // The lambda takes unsigned char because tolower is undefined for most negative values, which
    // a plain char can hold.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "lwo")
        return MeshFormat::Lwob;
    if (extension == "obj")
        return MeshFormat::Obj;
    return std::nullopt;
}

bool startsWithForm(const std::vector<std::uint8_t> &bytes)
{
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "FORM", 4) == 0;
}

MeshFormat formatOf(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    // Content wins over the name, so a FORM file called head.obj is read as LWOB. A .lwo file
    // without FORM still goes to the LWOB decoder.
    if (startsWithForm(bytes))
        return MeshFormat::Lwob;
    if (auto byName = formatByExtension(path))
        return *byName;
    throw MeshError("unknown mesh format: neither an LWOB object nor named .obj", path);
}

} // namespace

MeshFormat writeFormatOf(const std::string &path)
{
    if (auto byName = formatByExtension(path))
        return *byName;
    throw MeshError("cannot tell the mesh format from the name; name the file .lwo or .obj",
                    "writing " + path);
}

Mesh readMesh(const std::string &path)
{
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    if (formatOf(path, bytes) == MeshFormat::Lwob)
        return decodeLwob(bytes, path);
    // A view into bytes, which therefore has to live until parseObj returns.
    const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    return parseObj(text, path, folderOf(path));
}

void writeMesh(const Mesh &mesh, const std::string &path)
{
    if (writeFormatOf(path) == MeshFormat::Lwob) {
        writeLwob(mesh, path);
    } else {
        writeObj(mesh, path);
    }
}

} // namespace kempt::host
