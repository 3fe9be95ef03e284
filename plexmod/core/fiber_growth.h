// Fiber growth: the polygon-scan callback that turns one surface's settings into fibers on the
// polygons of that surface, and the pass built on it.
//
// A pass runs in build mode (previewMode false) or preview mode (true). In build mode it adds the
// fibers to the open mesh edit in the fiber layout of fiber_layout.h; in preview mode it hands
// the same geometry, in object space, to the FiberDrawing it was given (the preview draws it
// into a display list). Everything before the output step is shared, so a preview shows
// exactly the fibers a build writes.
#pragma once

#include <cstdint>

#include "host/mesh_edit.h"
#include "math/mat4.h"
#include "math/vec3.h"
#include "plexmod/core/modeler_core.h"
#include "plexmod/core/surface_settings.h"

namespace kempt::plexmod {

/// Where a preview pass sends its fibers; every point and normal is in object space.
struct FiberDrawing {
    void (*point)(const Vec3 &pointObject);               // a one-point fiber
    void (*line)(const Vec3 *pathObject, int pointCount); // a line fiber
    void (*polygon)(const Vec3 &normalObject, const Vec3 *pointsObject, const int *vertices,
                    int vertexCount); // one ribbon or tube face
};

/// The scratch of one growth pass over one surface. growSurface restarts it, so nothing of an
/// earlier pass carries into the next.
struct GrowthPass {
    /// A build pass (no drawing) or a preview pass over the core's layer.
    explicit GrowthPass(const ModelerCore &core, const FiberDrawing *drawing = nullptr);

    const ModelerCore *core;            // the mesh edit, the messages, the self-collision tree
    const FiberDrawing *drawing;        // the preview's output; null in build mode
    bool previewMode;                   // draw through `drawing`; false: add to the mesh edit
    SurfaceSettings *surface = nullptr; // the surface grown

    double fiberCarry = 0.0; // fraction of a fiber passed on to the next polygon
    double fibersLeft = 0.0; // fibers still to grow on the current polygon
    Mat4 curlMatrix;         // running curl rotation of the current fiber
    int kinkSign = 1;        // sign of the next kinked segment; +1 at every polygon's start
    // Points and polygons the pass has produced so far (both modes).
    std::int64_t grownPointCount = 0;
    std::int64_t grownPolygonCount = 0;
};

/// Polygon-scan callback (data: a GrowthPass): grows the fibers of the pass's surface on one
/// qualifying polygon of that surface, using and updating fiberCarry for the error diffusion of
/// the fiber count from polygon to polygon.
/// \pre measurePolygon and the surface collection have run; a build needs an open mesh edit, a
/// preview a drawing that can take the calls (a current GL context for the preview's).
/// Returns 0 to go on, 1 to stop the scan: storage could not be allocated ("no memory" is
/// shown) or the host refused to add a point or polygon.
int growFibersOnPolygon(void *pass, const HostPolygonInfo *polygon);

/// One growth pass of `surface`: reseeds its generators, restarts the pass's scratch and scans
/// every polygon with growFibersOnPolygon. The build pass and the preview rebuild both go
/// through here, so they draw the same random numbers. Returns the scan's result.
int growSurface(GrowthPass &pass, SurfaceSettings &surface);

/// The points and polygons a growth adds, estimated before it starts.
struct GrowthEstimate {
    double points = 0.0;
    double polygons = 0.0;
};

/// What a build of `surface` adds at most: fiberQty fibers (the error diffusion never grows
/// more) times the points and polygons of one fiber of its segmentQty and fiberSides; nothing
/// while "grow" is off.
GrowthEstimate estimateGrowth(const SurfaceSettings &surface);

/// True when `estimate` fits the core's maxGrownPoints and maxGrownPolygons. Otherwise shows
/// the error "`what` would add P points and Q polygons" with the limits, and returns false.
bool checkGrowthLimits(const ModelerCore &core, const GrowthEstimate &estimate, const char *what);

/// Takes the limits the host serves under HOST_GROWTH_LIMITS_NAME, if it serves any, into the
/// core.
void lookUpGrowthLimits(ModelerCore &core);

} // namespace kempt::plexmod
