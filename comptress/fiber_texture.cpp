/*
 * Turns a point in an object's space into a position in an image, and looks after the record that
 * holds the mapping. textureCoordinates takes the point's offset from the record's centre, forms
 * size quotients or angles from it and wraps both results into one image tile. The record hangs on
 * its AnchorInstance: ensureTexture puts it there, removeTexture takes it off, and automaticSizing
 * fits a centre and size to the fibers.
 */
#include "comptress/fiber_texture.h"

#include <cmath>
#include <new>

namespace kempt::comptress {

namespace {

// The mappings' constants, as the angle functions have always used them.
constexpr double HALF_TURN = 3.141592;
constexpr double QUARTER_TURN = 1.570796;
// Reciprocal of 6.283185: it turns an angle in radians into a fraction of a full turn.
constexpr double INVERSE_TURN = 0.15915495087284556;
constexpr double INVERSE_HALF_TURN = 0.3183099524062959;

void releaseTexture(CompositorTextureHeader *header)
{
    delete reinterpret_cast<CompositorTexture *>(header);
}

double frac(double x)
{
    // A tiny negative x such as -1e-20 rounds to exactly 1 here, which the test below turns into
    // 0; -0.25 gives 0.75.
    const double f = x - std::floor(x);
    // A quotient that overflowed leaves no fraction to take; 0 keeps the sampling in range.
    return std::isfinite(f) && f < 1.0 ? f : 0.0;
}

double quotient(double a, double b)
{
    return b != 0.0 ? a / b : 0.0;
}

} // namespace

CompositorTexture *createTexture()
{
    CompositorTexture *texture = new (std::nothrow) CompositorTexture{};
    if (texture != nullptr)
        texture->header.release = releaseTexture;
    return texture;
}

CompositorTexture *textureOf(const AnchorInstance &instance)
{
    return reinterpret_cast<CompositorTexture *>(instance.compositorTexture);
}

void removeTexture(AnchorInstance &instance)
{
    CompositorTextureHeader *header = instance.compositorTexture;
    // Cleared before the release, so the instance never points at a freed record and a second call
    // does nothing.
    instance.compositorTexture = nullptr;
    if (header != nullptr && header->release != nullptr)
        header->release(header);
}

CompositorTexture *ensureTexture(AnchorInstance &instance)
{
    if (CompositorTexture *texture = textureOf(instance))
        return texture;
    CompositorTexture *texture = createTexture();
    if (texture != nullptr)
        instance.compositorTexture = &texture->header;
    return texture;
}

double headingAngle(double a, double b)
{
    if (a == 0.0 && b == 0.0)
        return 0.0;
    if (b == 0.0)
        return a < 0.0 ? QUARTER_TURN : -QUARTER_TURN;
    const double angle = -std::atan(a / b);
    // The arctangent covers half a turn, so points with negative b are shifted by the other half:
    // (-1, -1) gives -45 + 180 = 135 degrees. Results span -90 to 270 degrees; the callers wrap
    // them with frac.
    return b < 0.0 ? angle + HALF_TURN : angle;
}

void sphereAngles(double a, double b, double c, double &longitude, double &latitude)
{
    if (a == 0.0 && c == 0.0) {
        longitude = 0.0;
        latitude = b == 0.0 ? 0.0 : (b < 0.0 ? -QUARTER_TURN : QUARTER_TURN);
        return;
    }
    longitude = headingAngle(a, c);
    // The squares of very small a and c can underflow to 0 even though the values are not 0, hence
    // the test before the division.
    const double r = std::sqrt(a * a + c * c);
    if (r == 0.0)
        latitude = b < 0.0 ? -QUARTER_TURN : QUARTER_TURN;
    else
        latitude = std::atan(b / r);
}

void textureCoordinates(const CompositorTexture &texture, const Vec3 &point, double &u, double &v)
{
    Vec3 d;
    subtract(point, texture.centre, d);
    const Vec3 &s = texture.size;
    const int axis = texture.mappingAxis;
    switch (texture.mappingType) {
    case MAPPING_PLANAR:
        if (axis == AXIS_X) {
            // The centre lands on 0.5. With a size of 2, an offset of 0.5 gives u = 0.75 but v =
            // 0.25, because v runs against the coordinate.
            u = frac(quotient(d.z, s.z) + 0.5);
            v = frac(0.5 - quotient(d.y, s.y));
        } else if (axis == AXIS_Y) {
            u = frac(quotient(d.x, s.x) + 0.5);
            v = frac(0.5 - quotient(d.z, s.z));
        } else {
            u = frac(quotient(d.x, s.x) + 0.5);
            v = frac(0.5 - quotient(d.y, s.y));
        }
        return;
    case MAPPING_CYLINDRICAL: {
        double theta;
        double h;
        if (axis == AXIS_X) {
            theta = headingAngle(d.z, -d.y);
            h = quotient(d.x, s.x);
        } else if (axis == AXIS_Y) {
            theta = headingAngle(-d.x, d.z);
            h = quotient(d.y, s.y);
        } else {
            theta = headingAngle(-d.x, -d.y);
            h = quotient(d.z, s.z);
        }
        // Only the size along the axis counts in this mapping; the angle ignores the distance from
        // it.
        u = frac(1.0 - theta * INVERSE_TURN);
        v = frac(0.5 - h);
        return;
    }
    default: {
        double longitude;
        double latitude;
        if (axis == AXIS_X)
            sphereAngles(d.z, d.x, -d.y, longitude, latitude);
        else if (axis == AXIS_Y)
            sphereAngles(-d.x, d.y, d.z, longitude, latitude);
        else
            sphereAngles(-d.x, d.z, -d.y, longitude, latitude);
        u = frac(1.0 - longitude * INVERSE_TURN);
        v = frac(0.5 - latitude * INVERSE_HALF_TURN);
        return;
    }
    }
}

void automaticSizing(const AnchorInstance &instance, CompositorTexture &texture)
{
    Vec3 low;
    Vec3 high;
    // A fiber takes segments + 1 consecutive points, root first: with 4 segments the loop visits
    // points 0, 5, 10 and so on.
    const int stride = instance.segments + 1;
    if (instance.pointPositions != nullptr && stride > 0) {
        for (int i = 0; i < instance.pointCount; i += stride) {
            const Vec3 &p = instance.pointPositions[i];
            low = {std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z)};
            high = {std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z)};
        }
    }
    // Roots with x from 2 to 6 give low 0 and high 6, so size 6 and centre 3.
    subtract(high, low, texture.size);
    texture.centre = {low.x + texture.size.x * 0.5, low.y + texture.size.y * 0.5,
                      low.z + texture.size.z * 0.5};
}

} // namespace kempt::comptress
