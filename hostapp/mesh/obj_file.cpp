#include "hostapp/mesh/obj_file.h"

#include <tiny_obj_loader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "hostapp/mesh/file_io.h"
#include "hostapp/mesh/lwob.h"
#include "hostapp/mesh/message_text.h"

namespace kempt::host {

namespace {

constexpr std::string_view BLANKS = " \t";

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(BLANKS);
    return text.substr(first, last - first + 1);
}

// Splits off the next blank-separated token; empty at the end of the line.
std::string_view nextToken(std::string_view &rest)
{
    const std::size_t first = rest.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(first);
    const std::size_t end = std::min(rest.find_first_of(BLANKS), rest.size());
    const std::string_view token = rest.substr(0, end);
    rest.remove_prefix(end);
    return token;
}

// Like nextToken, but a token starting with '#' begins a trailing comment and ends the values.
std::string_view nextValue(std::string_view &rest)
{
    const std::string_view token = nextToken(rest);
    if (!token.empty() && token.front() == '#') {
        rest = {};
        return {};
    }
    return token;
}

std::string shown(std::string_view token)
{
    return "\"" + escapedBytes(token) + "\"";
}

// A vertex index used before the line that defines its vertex; checked at the end.
struct ForwardUse {
    std::size_t line;
    std::uint32_t index;
};

class ObjParser {
public:
    ObjParser(std::string_view text, const std::string &fileName) : text_(text), fileName_(fileName)
    {
    }

    Mesh parse()
    {
        std::string joined; // a statement continued over lines ending in a backslash
        std::size_t pos = text_.starts_with("\xEF\xBB\xBF") ? 3 : 0; // a UTF-8 byte order mark
        std::size_t lineNumber = 0;
        while (pos < text_.size()) {
            std::size_t end = text_.find('\n', pos);
            if (end == std::string_view::npos)
                end = text_.size();
            std::string_view line = text_.substr(pos, end - pos);
            pos = end + 1;
            ++lineNumber;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (joined.empty())
                line_ = lineNumber;
            const bool comment = joined.empty() && trimmed(line).starts_with('#');
            if (!comment && !line.empty() && line.back() == '\\') {
                joined.append(line.substr(0, line.size() - 1));
                joined += ' ';
                continue;
            }
            if (!joined.empty()) {
                joined.append(line);
                statement(joined);
                joined.clear();
            } else {
                statement(line);
            }
        }
        if (!joined.empty())
            statement(joined);
        checkForwardUses();
        return std::move(mesh_);
    }

    const std::vector<std::string> &materialLibraries() const { return materialLibraries_; }

private:
    [[noreturn]] void fail(const std::string &problem) const { failAt(line_, problem); }

    [[noreturn]] void failAt(std::size_t line, const std::string &problem) const
    {
        throw MeshError(problem, "line " + std::to_string(line) + " of " + fileName_);
    }

    void statement(std::string_view line)
    {
        std::string_view rest = line;
        const std::string_view keyword = nextToken(rest);
        if (keyword.empty() || keyword.front() == '#')
            return;
        if (keyword == "v") {
            vertex(rest);
        } else if (keyword == "f") {
            face(rest);
        } else if (keyword == "l") {
            polyline(rest);
        } else if (keyword == "p") {
            pointElements(rest);
        } else if (keyword == "usemtl") {
            const std::string_view name = trimmed(rest);
            if (name.empty())
                fail("usemtl without a material name");
            currentSurface_ = surfaceFor(name);
        } else if (keyword == "mtllib") {
            for (std::string_view file = nextToken(rest); !file.empty(); file = nextToken(rest)) {
                materialLibraries_.emplace_back(file);
            }
        }
        // Normals, texture coordinates, groups, smoothing and free-form geometry are not kept.
    }

    double number(std::string_view token, const char *what) const
    {
        std::string_view digits = token;
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        double value = 0.0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
            fail(std::string(what) + ": " + shown(token) + " is not a number");
        }
        return value;
    }

    void vertex(std::string_view rest)
    {
        double xyz[3] = {};
        int count = 0;
        for (std::string_view token = nextValue(rest); !token.empty(); token = nextValue(rest)) {
            const double value = number(token, "vertex coordinate");
            if (count < 3)
                xyz[count] = value;
            ++count;
        }
        if (count < 3)
            fail("a vertex needs x, y and z; this one has " + std::to_string(count));
        mesh_.points.push_back({xyz[0], xyz[1], xyz[2]});
    }

    // The point index of one v, v/vt, v//vn or v/vt/vn reference.
    std::uint32_t pointIndex(std::string_view token)
    {
        const std::size_t slash = token.find('/');
        const std::string_view part = token.substr(0, slash);
        if (slash != std::string_view::npos)
            checkAttributeIndices(token, token.substr(slash + 1));
        long long value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || error != std::errc() || end != part.data() + part.size()) {
            fail("vertex reference " + shown(token) + " does not start with a whole number");
        }
        if (value == 0)
            fail("vertex index 0 in " + shown(token) + "; OBJ indices start at 1");
        const long long defined = static_cast<long long>(mesh_.points.size());
        if (value < 0) {
            if (-value > defined) {
                fail("relative vertex index " + std::to_string(value) +
                     " reaches before the first of the " + std::to_string(defined) +
                     " vertices defined so far");
            }
            return static_cast<std::uint32_t>(defined + value);
        }
        if (value > 0xFFFFFFFFLL)
            fail("vertex index " + std::to_string(value) + " is too large");
        const auto index = static_cast<std::uint32_t>(value - 1);
        if (index >= mesh_.points.size())
            forwardUses_.push_back({line_, index});
        return index;
    }

    // Texture and normal indices are not kept, but must be well-formed.
    void checkAttributeIndices(std::string_view token, std::string_view attributes) const
    {
        int parts = 0;
        while (true) {
            const std::size_t slash = attributes.find('/');
            const std::string_view part = attributes.substr(0, slash);
            long long value = 0;
            const auto [end, error] =
                std::from_chars(part.data(), part.data() + part.size(), value);
            const bool wellFormed = error == std::errc() && end == part.data() + part.size();
            if (++parts > 2 || (!part.empty() && !wellFormed) || (part.empty() && parts == 2)) {
                fail("vertex reference " + shown(token) +
                     " is not of the form v, v/vt, v//vn or v/vt/vn");
            }
            if (slash == std::string_view::npos)
                return;
            attributes.remove_prefix(slash + 1);
        }
    }

    std::vector<std::uint32_t> &references(std::string_view rest)
    {
        scratch_.clear();
        for (std::string_view token = nextValue(rest); !token.empty(); token = nextValue(rest)) {
            scratch_.push_back(pointIndex(token));
        }
        return scratch_;
    }

    std::uint32_t surfaceFor(std::string_view name)
    {
        const auto [found, added] = surfaceIndex_.try_emplace(
            std::string(name), static_cast<std::uint32_t>(mesh_.surfaces.size()));
        if (added)
            mesh_.surfaces.push_back(MeshSurface{std::string(name), {}});
        return found->second;
    }

    std::uint32_t polygonSurface()
    {
        if (!currentSurface_)
            currentSurface_ = surfaceFor("Default");
        return *currentSurface_;
    }

    void face(std::string_view rest)
    {
        const auto &indices = references(rest);
        if (indices.empty())
            fail("a face without vertices");
        addPolygon(mesh_, indices, polygonSurface());
    }

    void polyline(std::string_view rest)
    {
        const auto &indices = references(rest);
        if (indices.size() < 2) {
            fail("a line needs at least two vertices; this one has " +
                 std::to_string(indices.size()));
        }
        const std::uint32_t surface = polygonSurface();
        for (std::size_t i = 0; i + 1 < indices.size(); ++i) {
            addPolygon(mesh_, std::span<const std::uint32_t>(indices.data() + i, 2), surface);
        }
    }

    void pointElements(std::string_view rest)
    {
        const auto &indices = references(rest);
        if (indices.empty())
            fail("a point statement without vertices");
        const std::uint32_t surface = polygonSurface();
        for (const std::uint32_t &index : indices)
            addPolygon(mesh_, {&index, 1}, surface);
    }

    void checkForwardUses() const
    {
        for (const ForwardUse &use : forwardUses_) {
            if (use.index >= mesh_.points.size()) {
                failAt(use.line, "vertex index " + std::to_string(use.index + 1) + " is past the " +
                                     std::to_string(mesh_.points.size()) + " vertices of the file");
            }
        }
    }

    std::string_view text_;
    const std::string &fileName_;
    std::size_t line_ = 0;
    Mesh mesh_;
    std::optional<std::uint32_t> currentSurface_;
    std::unordered_map<std::string, std::uint32_t> surfaceIndex_;
    std::vector<std::uint32_t> scratch_;
    std::vector<ForwardUse> forwardUses_;
    std::vector<std::string> materialLibraries_;
};

std::uint8_t colourByte(double value)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

void appendU2Subchunk(std::vector<std::uint8_t> &block, std::string_view tag, long value)
{
    const auto word = static_cast<std::uint16_t>(std::clamp(value, 0L, 65535L));
    const std::uint8_t data[2] = {static_cast<std::uint8_t>(word >> 8),
                                  static_cast<std::uint8_t>(word)};
    appendSurfSubchunk(block, tag, data);
}

// LWOB levels are 16-bit with 256 = 100%.
std::vector<std::uint8_t> surfaceBlock(const tinyobj::material_t &material)
{
    std::vector<std::uint8_t> block;
    const std::uint8_t colour[4] = {colourByte(material.diffuse[0]),
                                    colourByte(material.diffuse[1]),
                                    colourByte(material.diffuse[2]), 0};
    appendSurfSubchunk(block, "COLR", colour);
    appendU2Subchunk(block, "DIFF", 256);
    const double specular =
        (material.specular[0] + material.specular[1] + material.specular[2]) / 3;
    appendU2Subchunk(block, "SPEC", std::lround(std::clamp(specular, 0.0, 1.0) * 256.0));
    appendU2Subchunk(block, "GLOS",
                     std::lround(std::clamp<double>(material.shininess, 0.0, 1024.0)));
    return block;
}

// Gives the surfaces that a readable material library defines their colours. A library that
// is missing or unreadable leaves the surfaces without data, as OBJ readers commonly do.
void applyMaterials(Mesh &mesh, const std::vector<std::string> &libraries,
                    const std::string &materialDir)
{
    if (materialDir.empty())
        return;
    for (const std::string &library : libraries) {
        std::ifstream stream(materialDir + "/" + library);
        if (!stream)
            continue;
        std::map<std::string, int> materialIndex;
        std::vector<tinyobj::material_t> materials;
        std::string warning;
        std::string error;
        tinyobj::LoadMtl(&materialIndex, &materials, &stream, &warning, &error);
        for (MeshSurface &surface : mesh.surfaces) {
            const auto found = materialIndex.find(surface.name);
            if (surface.data.empty() && found != materialIndex.end()) {
                surface.data = surfaceBlock(materials[static_cast<std::size_t>(found->second)]);
            }
        }
    }
}

void checkWritable(const Mesh &mesh, const std::string &path)
{
    auto fail = [&](const std::string &problem) { throw MeshError(problem, "writing " + path); };
    for (const MeshSurface &surface : mesh.surfaces) {
        if (trimmed(surface.name).empty()) {
            fail("surface name " + quotedName(surface.name) +
                 " is empty; OBJ material names cannot be");
        }
        if (surface.name.find_first_of("\r\n") != std::string::npos) {
            fail("surface name " + quotedName(surface.name) + " holds a line break");
        }
    }
    for (std::size_t i = 0; i < mesh.polygons.size(); ++i) {
        const MeshPolygon &polygon = mesh.polygons[i];
        const std::string name = "polygon " + std::to_string(i);
        if (polygon.pointCount == 0)
            fail(name + " has no points");
        if (polygon.firstPoint > mesh.polygonPoints.size() ||
            polygon.pointCount > mesh.polygonPoints.size() - polygon.firstPoint) {
            fail(name + " runs past the end of the mesh's polygon point list");
        }
        if (polygon.surface >= mesh.surfaces.size()) {
            fail(name + " uses surface " + std::to_string(polygon.surface) + ", but the mesh has " +
                 std::to_string(mesh.surfaces.size()) + " surfaces");
        }
        for (const std::uint32_t index : pointsOf(mesh, polygon)) {
            if (index >= mesh.points.size()) {
                fail(name + " uses point " + std::to_string(index) + ", but the mesh has " +
                     std::to_string(mesh.points.size()) + " points");
            }
        }
    }
}

void appendNumber(std::string &out, double value)
{
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void appendIndex(std::string &out, std::uint64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

} // namespace

Mesh parseObj(std::string_view text, const std::string &fileName, const std::string &materialDir)
{
    ObjParser parser(text, fileName);
    Mesh mesh = parser.parse();
    applyMaterials(mesh, parser.materialLibraries(), materialDir);
    return mesh;
}

Mesh readObj(const std::string &path)
{
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    return parseObj(text, path, folderOf(path));
}

void writeObj(const Mesh &mesh, const std::string &path)
{
    checkWritable(mesh, path);
    AtomicFile file(path);
    std::string out;
    constexpr std::size_t FLUSH_SIZE = 1 << 20;
    auto flushIfFull = [&] {
        if (out.size() >= FLUSH_SIZE) {
            file.write(out);
            out.clear();
        }
    };
    out += "# " + std::to_string(mesh.points.size()) + " points, " +
           std::to_string(mesh.polygons.size()) + " polygons, " +
           std::to_string(mesh.surfaces.size()) + " surfaces\n";
    for (const MeshPoint &p : mesh.points) {
        out += "v ";
        appendNumber(out, p.x);
        out += ' ';
        appendNumber(out, p.y);
        out += ' ';
        appendNumber(out, p.z);
        out += '\n';
        flushIfFull();
    }
    // Every surface once, in order, so that the surface list reads back the same.
    for (const MeshSurface &surface : mesh.surfaces)
        out += "usemtl " + surface.name + '\n';
    std::optional<std::uint32_t> current;
    if (!mesh.surfaces.empty())
        current = static_cast<std::uint32_t>(mesh.surfaces.size() - 1);
    for (const MeshPolygon &polygon : mesh.polygons) {
        if (polygon.surface != current) {
            out += "usemtl " + mesh.surfaces[polygon.surface].name + '\n';
            current = polygon.surface;
        }
        out += polygon.pointCount >= 3 ? "f" : polygon.pointCount == 2 ? "l" : "p";
        for (const std::uint32_t index : pointsOf(mesh, polygon)) {
            out += ' ';
            appendIndex(out, std::uint64_t{index} + 1);
        }
        out += '\n';
        flushIfFull();
    }
    file.write(out);
    file.commit();
}

} // namespace kempt::host
