/*
 * Places samples within a pixel and turns a sample's surface values into a colour under the
 * frame's lights. Neither function keeps state between calls, so a result does not depend on the
 * order in which samples are worked. hostShade starts from the luminous and ambient part and adds
 * to it light by light, leaving the call to illuminate, which may cast a shadow ray, until the
 * cheap rejections are done.
 */
#include "hostapp/render/host_shading.h"

#include "hostapp/render/render_math.h"

#include <cmath>

namespace kempt::host::render {

void samplePosition(int x, int y, int i, int j, int n, double &px, double &py)
{
    if (n == 1) {
        px = x + 0.5;
        py = y + 0.5;
        return;
    }
    // i * n + j differs for each cell of the grid, so the cells of one pixel start from different
    // seeds.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^
                      static_cast<std::uint32_t>(y) * 19349663u ^
                      static_cast<std::uint32_t>(i * n + j) * 83492791u;
    auto next = [&h] {
        h ^= h >> 16;
        h *= 0x7feb352du;
        h ^= h >> 15;
        h *= 0x846ca68bu;
        h ^= h >> 16;
        // The top 24 bits over 2^24 give a value from 0 up to but not including 1. h carries over,
        // so the second call gives y its own jitter.
        return (h >> 8) * (1.0 / 16777216.0);
    };
    // Jitter within the middle 80% of the cell keeps samples off the cell borders.
    px = x + (i + 0.1 + 0.8 * next()) / n;
    // With n = 2, j = 1 and a draw of 0.5 this is y + (1 + 0.1 + 0.4) / 2 = y + 0.75.
    py = y + (j + 0.1 + 0.8 * next()) / n;
}

Vec3 hostShade(const ShadeValues &v, const SurfaceHit &hit, const Vec3 &eye,
               const FrameLights &lights)
{
    const Vec3 &position = hit.worldPos;
    const RayOrigin skip{hit.geometry, hit.primitive};
    Vec3 lit = v.color * v.luminous + mul(v.color, lights.ambient()) * v.diffuse;
    const Vec3 toEye = unit(eye - position);
    const auto &all = lights.lights();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const unsigned flags = all[i].flags;
        if (flags & 0x0FFFFFFFu)
            continue;
        const bool diffuseOn = (flags & 0x30000000u) == 0;
        // Neither term could add anything, so the light is dropped before illuminate is called.
        if ((!diffuseOn || v.diffuse == 0.0) && v.specular == 0.0)
            continue;
        Vec3 dir, color;
        // A light behind the surface adds nothing; skip its shadow ray.
        if (all[i].type == LightType::Distant && dot(v.normal, all[i].axis) >= 0.0)
            continue;
        if (!lights.illuminate(i, position, hit.shadowOrigin, skip, dir, color))
            continue;
        const Vec3 toLight = -dir;
        const double ndl = dot(v.normal, toLight);
        // For lights with a position the direction is known only after illuminate, so their facing
        // test has to wait until here.
        if (ndl <= 0.0)
            continue;
        if (diffuseOn)
            lit = lit + mul(v.color, color) * (v.diffuse * ndl);
        if (v.specular > 0.0) {
            const double ndh = dot(v.normal, unit(toLight + toEye));
            if (ndh > 0.0)
                lit = lit + color * (v.specular * std::pow(ndh, v.glossiness));
        }
    }
    return lit;
}

} // namespace kempt::host::render
