/*
 * Turns a surface's saved block of tagged sub-chunks into the numbers shading works with. It
 * starts from the defaults of SurfaceLook and overwrites only what the block supplies, so an
 * absent or too short entry leaves its default standing. Roughness is derived separately, from
 * glossiness.
 */
#include "hostapp/render/surface_look.h"

#include "hostapp/mesh/big_endian.h"
#include "hostapp/mesh/lwob.h"

#include <cmath>
#include <optional>
#include <string_view>

namespace kempt::host::render {

namespace {

std::optional<double> level(std::span<const std::uint8_t> block, std::string_view tag)
{
    const auto data = findSurfSubchunk(block, tag);
    if (!data || data->size() < 2)
        return std::nullopt;
    // 8.8 fixed point, not clamped: 256 is 1.0 and 220 is about 0.86.
    return readU2(data->data()) / 256.0;
}

std::optional<double> number(std::span<const std::uint8_t> block, std::string_view tag)
{
    const auto data = findSurfSubchunk(block, tag);
    if (!data || data->size() < 4)
        return std::nullopt;
    const double value = readF4(data->data());
    // NaN or infinity counts as not given, so take can still fall back to the level form.
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

/// The float form where given, else the 8.8 level, else the default.
void take(std::span<const std::uint8_t> block, std::string_view levelTag,
          std::string_view floatTag, double &value)
{
    // Tests the optional, not the number, so a stored 0.0 still wins over the level.
    if (const auto given = number(block, floatTag))
        value = *given;
    else if (const auto given = level(block, levelTag))
        value = *given;
}

} // namespace

SurfaceLook surfaceLook(std::span<const std::uint8_t> block)
{
    SurfaceLook look;
    if (const auto colour = findSurfSubchunk(block, "COLR"); colour && colour->size() >= 3)
        look.color = {(*colour)[0] / 255.0, (*colour)[1] / 255.0, (*colour)[2] / 255.0};
    take(block, "LUMI", "VLUM", look.luminosity);
    take(block, "DIFF", "VDIF", look.diffuse);
    take(block, "SPEC", "VSPC", look.specular);
    take(block, "REFL", "VRFL", look.mirror);
    take(block, "TRAN", "VTRN", look.transparency);
    // Unlike the levels above, not divided by 256: a stored 24 stays 24.
    if (const auto gloss = findSurfSubchunk(block, "GLOS"); gloss && gloss->size() >= 2)
        look.glossiness = readU2(gloss->data());
    if (const auto eta = number(block, "RIND"))
        look.eta = *eta;
    // A flag word without the smoothing bit turns smoothing off, whatever the default.
    if (const auto flags = findSurfSubchunk(block, "FLAG"); flags && flags->size() >= 2)
        look.smoothing = (readU2(flags->data()) & SURF_FLAG_SMOOTHING) != 0;
    if (const auto angle = number(block, "SMAN"))
        look.smoothingAngle = *angle;
    return look;
}

double roughnessOf(double glossiness)
{
    // Glossiness 0 gives 1, and 24 gives sqrt(2/26), about 0.28. Negative values are treated as 0,
    // which keeps the divisor at 2 or more.
    return std::sqrt(2.0 / (std::max(glossiness, 0.0) + 2.0));
}

} // namespace kempt::host::render
