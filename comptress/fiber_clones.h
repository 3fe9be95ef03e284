// The parts of the rasterizer below the draw pass: the pass's camera, the light sums of a clone,
// and everything a clone's line needs that does not depend on the order lines are drawn in
// (its colour, offset, projection, depths, shading and coverage). These run on any thread;
// they read the instance and the host's thread-safe services and write only their results.
//
// Spaces: pointPositions are object space; objectWorld maps object to world, objectToCamera
// object to camera space (x right, y up, z forward); ndc is -1..1 across the view with y down.
#pragma once

#include "comptress/clone_line.h"
#include "comptress/compositor_module.h"
#include "comptress/fiber_rasterizer.h"
#include "math/fiber_rng.h"
#include "math/mat4.h"
#include "math/vec3.h"

#include <cfloat>

namespace kempt::comptress {

// Depths are kept as floats; a depth beyond float's range is held at its largest value.
inline float toFloat(double value)
{
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(value);
}

// Clamped to 0..high and truncated; not a number gives 0.
inline int clampedPixel(double value, int high)
{
    if (!(value > 0.0))
        return 0;
    if (value > high)
        return high;
    return static_cast<int>(value);
}

// The per-pass camera: world to camera space, the depth of a world point, the projection.
struct View {
    Mat4 worldToCamera;
    Vec3 camPos;
    Vec3 camFwd; // C's third row, not normalised: a scaled camera scales depths
    double d0 = 0.0;
    double hx = 1.0;
    double hy = 1.0;
    double hfov = 0.0;
    double x1 = 0.0; // viewport: the largest pixel column and row
    double y1 = 0.0;

    double depth(const Vec3 &world) const { return dot(camFwd, world) + d0; }

    // Camera coordinates to ndc. No near-plane test: points behind the camera go through the
    // same formula.
    Point2 project(const Vec3 &c) const
    {
        if (-c.z != 0.0)
            return {c.x / (hx * c.z), -c.y / (hy * c.z)};
        return {-c.x / hx, c.y / hy};
    }

    // ndc to pixels: -1 lands on pixel 1 and +1 on x1 + 1, which the clamp pulls back to x1.
    double pixelX(double ndcX) const { return (ndcX + 1.0) * x1 / 2.0 + 1.0; }
    double pixelY(double ndcY) const { return (ndcY + 1.0) * y1 / 2.0 + 1.0; }
};

/// The camera of the scene at `time`; false when the view is not defined (a camera matrix
/// with a zero first row, a field of view that is not a positive angle).
bool setUpView(const CompositorContext &context, double time, bool preview, View &view);

/// How an instance's clones are lit.
struct Shading {
    const LightSource *lights;
    Vec3 ambient;
    int lightingModel;
};

/// The bytes of one or two tangents at the shaded point.
void shadeBytes(const Shading &shading, const Vec3 *T, int count, const ShadeContext &shade,
                unsigned char out[][3]);

/// What every clone of one sort entry shares: the real segment, its tangents, the fiber's base
/// colour and the instance's shading values.
struct EntryClones {
    const AnchorInstance *instance = nullptr;
    Shading shading{};
    int S = 0, k = 0, s = 0, i = 0;
    Vec3 base;
    double hue = 0.0, saturation = 0.0, value = 0.0;
    bool mapped = false;
    int mapX = 0;
    Vec3 T0, T1;
    bool lastSegment = false;
    ShadeContext shade;
    double radius = 0.0;
    int clones = 1; // vQty, within 1 .. MAX_VQTY
};

void prepareEntry(const CompositorContext &context, const SortEntry &entry,
                  const Shading &shading, EntryClones &out);

/// Clone w restarts the generator and takes its w-th value as the value jitter and the next
/// three as the offset. Consecutive clones thus share three of their four values, so one
/// generator sliding over a window of four gives every clone its values at one step a clone.
struct CloneDraws {
    FiberRng rng;
    double window[4];
    int clone = 1; // the clone whose values the window holds

    CloneDraws()
    {
        for (double &drawn : window)
            drawn = rngNextSigned(rng);
    }
    void advance()
    {
        window[0] = window[1];
        window[1] = window[2];
        window[2] = window[3];
        window[3] = rngNextSigned(rng);
        ++clone;
    }
};

/// The line of clone `draws.clone` of the entry.
void computeClone(const CompositorContext &context, const View &view, double subpixelX,
                  double subpixelY, const EntryClones &entry, const CloneDraws &draws,
                  CloneLine &line);

} // namespace kempt::comptress
