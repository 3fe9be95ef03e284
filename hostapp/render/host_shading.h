// Samples and the host's own shading: where a pixel's samples lie, what shades a sample (the
// surface values as the look gives them or as a shader left them), and the host's shading of
// a sample under the frame's lights. Everything here may run on any thread.
#pragma once

#include "hostapp/render/frame_geometry.h"
#include "hostapp/render/frame_lights.h"
#include "math/vec3.h"

#include <cstdint>

namespace kempt::host::render {

/// What shades a sample: the surface values, as the look gives them or as a shader left them.
struct ShadeValues {
    Vec3 color;
    double luminous = 0.0, diffuse = 0.0, specular = 0.0, glossiness = 0.0;
    Vec3 normal;
};

struct Sample {
    SurfaceHit hit;
    double px = 0.0, py = 0.0;
    ShadeValues values;
    Vec3 result;
};

/// A colour channel within 0..1; a value that is not a number (a plug-in's doing) counts as 0.
inline double clamp01(double value)
{
    return value > 0.0 ? (value < 1.0 ? value : 1.0) : 0.0;
}

/// A stratified sample of pixel (x, y): cell (i, j) of an n × n grid, at a point within the
/// cell that depends only on the pixel and the cell. With n = 1 the pixel's centre.
void samplePosition(int x, int y, int i, int j, int n, double &px, double &py);

/// Ambient plus, per light that reaches the spot and faces it, Lambert diffuse and a
/// Blinn-Phong highlight:
///   colour · (luminosity + diffuse · ambient + Σ diffuse · max(0, N·L) · Lc)
///   + Σ specular · max(0, N·H)^glossiness · Lc
/// Lights with any of flag bits 0..27 add nothing; bits 28 and 29 take away their diffuse.
Vec3 hostShade(const ShadeValues &v, const SurfaceHit &hit, const Vec3 &eye,
               const FrameLights &lights);

} // namespace kempt::host::render
