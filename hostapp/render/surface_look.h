// A surface's look as the host shades it, read from the surface's LWOB SURF sub-chunks.
#pragma once

#include "math/vec3.h"

#include <cstdint>
#include <span>

namespace kempt::host::render {

/// What the host knows of a surface. Levels are fractions (1 is 100%).
struct SurfaceLook {
    Vec3 color{200.0 / 255.0, 200.0 / 255.0, 200.0 / 255.0};
    double luminosity = 0.0;
    double diffuse = 1.0;
    double specular = 0.0;
    double glossiness = 40.0; // the highlight's exponent
    double mirror = 0.0;
    double transparency = 0.0;
    double eta = 1.0;
    bool smoothing = false;
    double smoothingAngle = 1.5608529; // radians; 89.43 degrees
};

/// SURF bits of the FLAG sub-chunk the renderer reads.
inline constexpr std::uint16_t SURF_FLAG_SMOOTHING = 1u << 2;

/// The look from a SURF block (the sub-chunks after the name). COLR gives the colour; LUMI,
/// DIFF, SPEC, REFL and TRAN levels (256 is 100%), or their float forms VLUM, VDIF, VSPC, VRFL
/// and VTRN, which win where both are given; GLOS the highlight exponent; RIND the refraction
/// index; FLAG bit 2 and SMAN smoothing and its angle. A missing sub-chunk keeps the default
/// above; a malformed block stops reading where it breaks.
SurfaceLook surfaceLook(std::span<const std::uint8_t> block);

/// The roughness handed to shaders for a highlight exponent n: sqrt(2 / (n + 2)), the slope
/// spread of a surface with a highlight that sharp (1 for n = 0, small for sharp highlights).
double roughnessOf(double glossiness);

} // namespace kempt::host::render
