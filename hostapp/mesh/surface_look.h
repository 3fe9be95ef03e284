// A surface's look as other tools' material files hold it: colour, diffuse, specular and
// glossiness, read from and written as the LWOB SURF sub-chunks COLR, DIFF, SPEC and GLOS.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kempt::host {

struct SurfaceLook {
    // The host's look of a surface that carries no attributes: light grey, fully diffuse (255,
    // the level the Modeler tool reads as 1.0), no highlights.
    std::array<std::uint8_t, 3> colour{200, 200, 200};
    std::uint16_t diffuse = 255; // levels as LWOB stores them: 256 is 100%
    std::uint16_t specular = 0;
    std::uint16_t glossiness = 16;
    bool operator==(const SurfaceLook &) const = default;
};

// The look a SURF data block gives: each of COLR, DIFF, SPEC and GLOS that the block holds (at
// its full size) replaces the default.
SurfaceLook surfaceLookOf(std::span<const std::uint8_t> block);

// A SURF data block of COLR, DIFF, SPEC and GLOS.
std::vector<std::uint8_t> surfaceBlockOf(const SurfaceLook &look);

// What the host gives a surface without a data block of its own, written out for the readers
// that take a missing sub-chunk as zero: COLR and DIFF of the default look.
const std::vector<std::uint8_t> &defaultSurfaceData();

} // namespace kempt::host
