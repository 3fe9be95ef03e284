/*
 * Turns a SurfaceLook into SURF sub-chunk bytes and back. Reading starts from the default look and
 * overwrites just what the block supplies, so an incomplete block still gives a full look. Both
 * writers share one helper for COLR and DIFF.
 */
#include "hostapp/mesh/surface_look.h"

#include "hostapp/mesh/big_endian.h"
#include "hostapp/mesh/lwob.h"

namespace kempt::host {

namespace {

void readLevel(std::span<const std::uint8_t> block, const char *tag, std::uint16_t &level)
{
    // A sub-chunk that is missing or shorter than two bytes leaves level as it was, which is how
    // the defaults survive.
    if (const auto data = findSurfSubchunk(block, tag); data && data->size() >= 2)
        level = readU2(data->data());
}

void appendLevel(std::vector<std::uint8_t> &block, const char *tag, std::uint16_t level)
{
    std::vector<std::uint8_t> data;
    putU2(data, level);
    appendSurfSubchunk(block, tag, data);
}

std::vector<std::uint8_t> colourAndDiffuse(const SurfaceLook &look)
{
    std::vector<std::uint8_t> block;
    // COLR is written with a fourth byte of zero; the reader needs three bytes and ignores the
    // rest.
    const std::uint8_t colour[4] = {look.colour[0], look.colour[1], look.colour[2], 0};
    appendSurfSubchunk(block, "COLR", colour);
    appendLevel(block, "DIFF", look.diffuse);
    return block;
}

} // namespace

SurfaceLook surfaceLookOf(std::span<const std::uint8_t> block)
{
    SurfaceLook look;
    if (const auto colour = findSurfSubchunk(block, "COLR"); colour && colour->size() >= 3)
        look.colour = {(*colour)[0], (*colour)[1], (*colour)[2]};
    readLevel(block, "DIFF", look.diffuse);
    readLevel(block, "SPEC", look.specular);
    readLevel(block, "GLOS", look.glossiness);
    return look;
}

std::vector<std::uint8_t> surfaceBlockOf(const SurfaceLook &look)
{
    std::vector<std::uint8_t> block = colourAndDiffuse(look);
    appendLevel(block, "SPEC", look.specular);
    appendLevel(block, "GLOS", look.glossiness);
    return block;
}

const std::vector<std::uint8_t> &defaultSurfaceData()
{
    // Built on the first call and kept, so the returned reference stays valid between calls.
    static const std::vector<std::uint8_t> block = colourAndDiffuse(SurfaceLook{});
    return block;
}

} // namespace kempt::host
