/*
 * Supplies mesh tests with temporary files, hand-built LWOB bytes and checks on finished meshes.
 * The byte builders nest: appendU2 serves appendU4, both serve the data and chunk builders, and
 * lwobForm wraps finished chunks joined by cat. Sizes are taken from the data passed in, so inner
 * pieces must be complete before they are wrapped. Failures to create the folder or to open a file
 * for reading are thrown as std::runtime_error, which ends the test that asked.
 */
#include "mesh_test_support.h"

#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "hostapp/mesh/surface_look.h"

namespace kempt::host {

void PrintTo(const Mesh &mesh, std::ostream *out)
{
    *out << "Mesh{" << mesh.points.size() << " points, " << mesh.polygons.size() << " polygons, "
         << mesh.polygonPoints.size() << " polygon points, " << mesh.surfaces.size()
         << " surfaces}";
}

} // namespace kempt::host

namespace kempt::host::testing {

ScratchDir::ScratchDir()
{
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and path_ is
    // taken from it only after success.
    std::string pattern = (std::filesystem::temp_directory_path() / "kempt-mesh-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir()
{
    // The error_code overload reports failure without throwing; an exception leaving this
    // destructor would terminate the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::entries() const
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no specified order. Sorting by byte value lets tests compare with a
    // fixed list, in which head.LWO comes before head.mtl.
    std::sort(names.begin(), names.end());
    return names;
}

Bytes fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    // Stream buffer iterators take raw characters, so whitespace bytes are kept. An empty file
    // gives an empty vector.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void appendU2(Bytes &out, std::uint16_t value)
{
    // High byte first: 0x1234 becomes 12 34, the second cast dropping the upper bits.
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void appendU4(Bytes &out, std::uint32_t value)
{
    appendU2(out, static_cast<std::uint16_t>(value >> 16));
    appendU2(out, static_cast<std::uint16_t>(value));
}

Bytes u2s(std::initializer_list<int> words)
{
    Bytes out;
    for (const int word : words)
        appendU2(out, static_cast<std::uint16_t>(word));
    return out;
}

Bytes pointsData(const std::vector<std::array<float, 3>> &points)
{
    Bytes out;
    for (const auto &point : points) {
        // The bit pattern of the float is stored, not its numeric value converted to an integer:
        // 1.0f becomes 3F 80 00 00.
        for (const float coordinate : point)
            appendU4(out, std::bit_cast<std::uint32_t>(coordinate));
    }
    return out;
}

Bytes namesData(const std::vector<std::string> &names)
{
    Bytes out;
    for (const std::string &name : names) {
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
        // Testing the total length works because each name starts at an even offset. "Hair" and
        // its zero take 5 bytes and get a pad; "abc" takes 4 and gets none.
        if (out.size() % 2 == 1)
            out.push_back(0);
    }
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes subchunk(const std::string &tag, const Bytes &data)
{
    Bytes out(tag.begin(), tag.end());
    // The field has 16 bits, so the data must stay below 65536 bytes for the size to match it.
    appendU2(out, static_cast<std::uint16_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes chunk(const std::string &tag, const Bytes &data)
{
    Bytes out(tag.begin(), tag.end());
    appendU4(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // The pad byte is left out of the stored size: 3 bytes of data give size 3 but occupy 4.
    if (data.size() % 2 == 1)
        out.push_back(0);
    return out;
}

Bytes lwobForm(std::initializer_list<Bytes> chunks)
{
    const Bytes body = cat(chunks);
    Bytes out{'F', 'O', 'R', 'M'};
    // The 4 added bytes are the LWOB tag, which the FORM size includes. A 12-byte body gives size
    // 16 and a file of 24 bytes.
    appendU4(out, static_cast<std::uint32_t>(body.size() + 4));
    out.insert(out.end(), {'L', 'W', 'O', 'B'});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::string realLwobPath(const std::string &fileName)
{
    return std::string(KEMPT_TESTDATA_DIR) + "/lwob/" + fileName;
}

Mesh withDefaultSurfaceData(Mesh mesh)
{
    for (MeshSurface &surface : mesh.surfaces) {
        if (surface.data.empty())
            surface.data = defaultSurfaceData();
    }
    return mesh;
}

bool isConsistent(const Mesh &mesh)
{
    for (const MeshPolygon &polygon : mesh.polygons) {
        // The start is checked first because the unsigned subtraction would wrap if firstPoint
        // exceeded the size. Subtracting also avoids overflow in firstPoint + pointCount. With 5
        // entries, a run from 3 may hold 2 points but not 3.
        if (polygon.firstPoint > mesh.polygonPoints.size() ||
            polygon.pointCount > mesh.polygonPoints.size() - polygon.firstPoint) {
            return false;
        }
        if (polygon.surface >= mesh.surfaces.size())
            return false;
        // pointsOf views a run of polygonPoints, so it is called only after that run has been
        // found to be in range.
        for (const std::uint32_t index : pointsOf(mesh, polygon)) {
            if (index >= mesh.points.size())
                return false;
        }
    }
    return true;
}

} // namespace kempt::host::testing
