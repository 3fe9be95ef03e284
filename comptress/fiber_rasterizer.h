// The fiber rasterizer: once per rendered frame (or per "refresh" of the panel's preview) it
// draws, for every real segment of every object with its compositor switched on, vQty thin
// clones offset within the object's cluster radius, shaded like the real fiber, into depth-tested
// byte planes. Nothing here allocates: the planes, the preview buffers and the sort entries are
// sized before the pass.
//
// Spaces: pointPositions are object space; objectWorld maps object to world, objectToCamera
// object to camera space (x right, y up, z forward); ndc is -1..1 across the view with y down.
#pragma once

#include "comptress/compositor_module.h"
#include "math/vec3.h"

#include <functional>

namespace kempt::comptress {

/// The most clones a real segment gets. A clone costs as much as drawing a segment, so a frame's
/// time grows with vQty; 10,000 clones of a few dozen guide fibers are already a full head of
/// hair, and more would take hours a frame. Saved lines and the panel keep vQty within it.
constexpr int MAX_VQTY = 10000;

/// Target of the line drawer: byte planes and a float depth plane of `width` pixels a row. The
/// preview has no alpha plane.
struct RasterPlanes {
    unsigned char *red = nullptr;
    unsigned char *green = nullptr;
    unsigned char *blue = nullptr;
    unsigned char *alpha = nullptr;
    float *depth = nullptr;
    int width = 0;
};

struct Point2 {
    double x = 0.0;
    double y = 0.0;
};

/// What a clone's shading needs.
struct ShadeContext {
    Vec3 position;       // world position of the clone's first end
    Vec3 cameraPosition; // world
    Vec3 colour;         // channels 0..1
    double luminous = 0.0;
    double diffuse = 0.0;
    double specular = 0.0;
    double roughness = 0.0;
};

/// Where the light sums take their lights from. With `access` (the render variant) each light's
/// direction and colour come from the host's illuminate, which also says whether the light
/// reaches the point; without it (the preview variant) every light reaches the point along the
/// line from the light's position, with its plain colour.
struct LightSource;

/// The scene's lights as a pass finds them at its start: their ids and flag words, and for the
/// preview variant their positions and colours at the pass's time. Clones then need not walk
/// the item list; the values are those the walk would give, the scene being still during a
/// pass. A scene with more than LIGHT_LIST_SIZE lights is walked instead.
inline constexpr int LIGHT_LIST_SIZE = 64;
struct LightList {
    int count = -1; // -1: not listed
    HostItemID ids[LIGHT_LIST_SIZE];
    unsigned int flags[LIGHT_LIST_SIZE];
    Vec3 position[LIGHT_LIST_SIZE];
    Vec3 colour[LIGHT_LIST_SIZE];
};

struct LightSource {
    const HostItemInfo *itemInfo = nullptr;
    const HostLightInfo *lightInfo = nullptr;
    const HostPixelAccess *access = nullptr;
    double time = 0.0;
    const LightList *list = nullptr; // null: walk the item list for every clone
};

/// Fills `list` from the lights' host services (count stays -1 when there are too many).
void listLights(const LightSource &lights, LightList &list);

/// Draws the line between two pixels into the planes. The ends must lie inside the planes
/// (0 <= x < width, rows the planes hold); the first pixel is tested with depth z0, every later
/// one with the perspective-correct depth less 0.002.
void drawLine(const RasterPlanes &planes, int x0, int y0, int x1, int y1, const unsigned char c0[3],
              int alpha, const unsigned char c1[3], float z0, float z1);

/// drawLine into the context's full-frame planes, or into the preview buffers (no alpha).
void drawFiberLine(CompositorContext &context, int x0, int y0, int x1, int y1,
                   const unsigned char c0[3], int alpha, const unsigned char c1[3], float z0,
                   float z1);
void drawPreviewLine(PreviewBuffers &preview, int x0, int y0, int x1, int y1,
                     const unsigned char c0[3], int alpha, const unsigned char c1[3], float z0,
                     float z1);

/// Clips the segment to the square -1..1 in x and y, moving its ends in place. False when
/// nothing of it lies inside; a segment with an end that is not a finite number is rejected.
bool clipSegmentToView(Point2 &p0, Point2 &p1);

/// Light sums over the scene's lights for a unit tangent T (world space). A roughness of 0 (an
/// infinitely sharp highlight) gives the highlight term 1 where it is exactly aligned and 0
/// elsewhere, so every sum stays finite.
Vec3 lightModelA(const LightSource &lights, const Vec3 &tangent, const ShadeContext &shade);
Vec3 lightHighlightB(const LightSource &lights, const Vec3 &tangent, const ShadeContext &shade);
Vec3 lightDiffuseB(const LightSource &lights, const Vec3 &tangent, const ShadeContext &shade);

/// The highlight term t / (t + n - n t) with n = 1 / roughness.
double highlightTerm(double t, double n);

/// Sorts the context's first `filled` sort entries farthest first, into the order std::sort
/// gives them, on the host's threads when the context has "Host MultiThread" and the entries are
/// many: the threads sort runs, which are merged. That order is the only one where every two
/// depths are distinct numbers; otherwise (equal depths, or one that is not a number)
/// `collectAgain` must fill the entries as they were, and std::sort orders them on this thread.
void sortFarthestFirst(const CompositorContext &context, int filled,
                       const std::function<void()> &collectAgain);

/// Draws the virtual fibers of the frame at `time`: previewMode 0 into the full-frame planes
/// (the render pass), 1 into the preview buffers (the panel's pass).
///
/// Left open by the rules the pass follows otherwise, it does this:
/// - when more segments take part than `sortCapacity` (shown as "mismatch!"), only the first
///   `sortCapacity` are kept; with fewer, only the filled entries are drawn;
/// - an instance whose segments are 0, whose points are missing or fewer than its segments
///   need adds no entries;
/// - a camera whose matrix has a zero first row, or whose field of view is not a positive
///   angle, draws nothing (the pass is skipped).
/// Clones are cut off where they pass behind the camera (a tenth of a millimetre in front of
/// it), so that nothing behind the camera reaches the planes.
void rasterizeFibers(CompositorModule &module, double time, int previewMode);

} // namespace kempt::comptress
