#include "hostapp/mesh/material_library.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "hostapp/mesh/file_io.h"
#include "hostapp/mesh/obj_text.h"
#include "hostapp/mesh/surface_look.h"

namespace kempt::host {

using obj_text::nextToken;
using obj_text::nextValue;
using obj_text::trimmed;

namespace {

// What one `newmtl` of a material library says; what it leaves out keeps the default.
struct Material {
    std::optional<std::array<double, 3>> diffuseColour;  // Kd
    std::optional<std::array<double, 3>> specularColour; // Ks
    std::optional<double> exponent;                      // Ns
    std::optional<double> diffuseLevel;                  // our "# kempt_diffuse" comment
};

// The diffuse level of a surface (the share of its colour reflected diffusely) has no MTL
// statement; it goes in a comment of this word and the level, which other readers skip.
constexpr std::string_view DIFFUSE_COMMENT = "kempt_diffuse";

// The numbers of a statement, when they are all finite numbers; nothing otherwise (`Kd spectral
// file.rfl` and other forms the host does not use).
std::optional<std::vector<double>> finiteNumbers(std::string_view rest)
{
    std::vector<double> values;
    for (std::string_view token = nextValue(rest); !token.empty(); token = nextValue(rest)) {
        if (token.front() == '+')
            token.remove_prefix(1);
        double value = 0.0;
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (error != std::errc() || end != token.data() + token.size() || !std::isfinite(value))
            return std::nullopt;
        values.push_back(value);
    }
    return values;
}

// An RGB statement: three numbers, or one that stands for all three.
std::optional<std::array<double, 3>> colourOf(std::string_view rest)
{
    const auto values = finiteNumbers(rest);
    if (!values || (values->size() != 1 && values->size() != 3))
        return std::nullopt;
    if (values->size() == 1)
        return std::array<double, 3>{(*values)[0], (*values)[0], (*values)[0]};
    return std::array<double, 3>{(*values)[0], (*values)[1], (*values)[2]};
}

std::optional<double> scalarOf(std::string_view rest)
{
    const auto values = finiteNumbers(rest);
    if (!values || values->size() != 1)
        return std::nullopt;
    return (*values)[0];
}

// The materials of a library by name; the first definition of a name counts. Statements the
// host has no use for, and malformed ones, are skipped: a material library only colours.
std::unordered_map<std::string, Material> parseMaterials(std::string_view text)
{
    std::unordered_map<std::string, Material> materials;
    Material *current = nullptr;
    std::size_t pos = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view rest = text.substr(pos, end - pos);
        pos = end + 1;
        if (!rest.empty() && rest.back() == '\r')
            rest.remove_suffix(1);
        std::string_view keyword = nextToken(rest);
        if (keyword == "#" && trimmed(rest).starts_with(DIFFUSE_COMMENT))
            keyword = nextToken(rest);
        if (keyword == "newmtl") {
            const std::string_view name = trimmed(rest);
            current = nullptr;
            if (!name.empty()) {
                const auto [found, added] = materials.try_emplace(std::string(name));
                current = added ? &found->second : nullptr;
            }
        } else if (current == nullptr) {
            continue;
        } else if (keyword == "Kd") {
            if (auto colour = colourOf(rest))
                current->diffuseColour = colour;
        } else if (keyword == "Ks") {
            if (auto colour = colourOf(rest))
                current->specularColour = colour;
        } else if (keyword == "Ns") {
            if (auto value = scalarOf(rest))
                current->exponent = value;
        } else if (keyword == DIFFUSE_COMMENT) {
            if (auto value = scalarOf(rest))
                current->diffuseLevel = value;
        }
    }
    return materials;
}

std::uint8_t colourByte(double value)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

// A fraction as an LWOB level (256 = 100%).
std::uint16_t levelOf(double fraction)
{
    return static_cast<std::uint16_t>(std::lround(std::clamp(fraction * 256.0, 0.0, 65535.0)));
}

// A material's Kd is its full diffuse reflection unless our diffuse comment says how much of the
// colour is reflected; Ks becomes the specular level (the mean of its three), Ns the
// glossiness.
SurfaceLook lookOf(const Material &material)
{
    SurfaceLook look;
    look.diffuse = 256;
    if (material.diffuseColour) {
        const auto &kd = *material.diffuseColour;
        look.colour = {colourByte(kd[0]), colourByte(kd[1]), colourByte(kd[2])};
    }
    if (material.diffuseLevel)
        look.diffuse = levelOf(*material.diffuseLevel);
    if (material.specularColour) {
        const auto &ks = *material.specularColour;
        look.specular = levelOf((ks[0] + ks[1] + ks[2]) / 3.0);
    }
    if (material.exponent) {
        look.glossiness =
            static_cast<std::uint16_t>(std::lround(std::clamp(*material.exponent, 0.0, 65535.0)));
    }
    return look;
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

// A level (256 = 100%) as a fraction, in the shortest form that reads back to the same level.
void appendLevel(std::string &out, std::uint16_t level)
{
    appendNumber(out, level / 256.0);
}

} // namespace

// Gives the surfaces that a readable material library defines their looks. A library that is
// missing or unreadable leaves the surfaces with the host's defaults, as OBJ readers commonly do.
void applyMaterialLibraries(Mesh &mesh, const std::vector<std::string> &libraries,
                            const std::string &materialDir)
{
    if (materialDir.empty())
        return;
    for (const std::string &library : libraries) {
        std::vector<std::uint8_t> bytes;
        try {
            bytes = readFileBytes(materialDir + "/" + library);
        } catch (const MeshError &) {
            continue;
        }
        const auto materials = parseMaterials(
            std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
        for (MeshSurface &surface : mesh.surfaces) {
            const auto found = materials.find(surface.name);
            if (surface.data.empty() && found != materials.end())
                surface.data = surfaceBlockOf(lookOf(found->second));
        }
    }
}

// The material library beside `path`: the same name with .mtl for its extension, blanks made
// underscores (mtllib lists file names separated by blanks).
std::string materialPathFor(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::string name = path.substr(nameStart);
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == ' ' || c == '\t'; }, '_');
    return path.substr(0, nameStart) + name + ".mtl";
}

std::string materialLibraryText(const Mesh &mesh, const std::vector<std::string> &names)
{
    std::string out = "# " + std::to_string(mesh.surfaces.size()) +
                      " materials; Kd is the surface colour, the kempt_diffuse comment the "
                      "share of it reflected diffusely\n";
    for (std::size_t i = 0; i < mesh.surfaces.size(); ++i) {
        const SurfaceLook look = surfaceLookOf(mesh.surfaces[i].data);
        out += "\nnewmtl " + names[i] + "\nKd ";
        for (int c = 0; c < 3; ++c) {
            if (c > 0)
                out += ' ';
            appendNumber(out, look.colour[c] / 255.0);
        }
        out += "\nKs ";
        for (int c = 0; c < 3; ++c) {
            if (c > 0)
                out += ' ';
            appendLevel(out, look.specular);
        }
        out += "\nNs ";
        appendIndex(out, look.glossiness);
        out += "\nillum 2\n# kempt_diffuse ";
        appendLevel(out, look.diffuse);
        out += '\n';
    }
    return out;
}

} // namespace kempt::host
