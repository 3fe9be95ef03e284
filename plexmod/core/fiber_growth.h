// Fiber growth: the two polygon-scan callbacks that turn the current surface's settings into
// fibers on the polygons of that surface, and the passes built on them.
//
// measurePolygon stores each polygon's area and fan-triangle weights in its user buffer once
// per run. growFibersOnPolygon grows the current surface's fibers on one polygon; in build mode
// (previewMode 0) it adds them to the open mesh edit in the fiber layout of fiber_layout.h, in
// preview mode (1) it draws the same geometry with GL immediate-mode calls into whatever
// display list the caller has open, in preview coordinates (z negated). Everything before the
// output step is shared, so a preview shows exactly the fibers a build writes.
#pragma once

#include "host/mesh_edit.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/modeler_state.h"

namespace kempt::plexmod {

/// The 16-byte user buffer the host keeps for every polygon of the edited layer.
struct PolygonUserData {
    double area;     // 0 until measured, and for a degenerate polygon
    double *weights; // malloc'd: n - 2 fan-triangle area shares summing to 1; null when the
                     // polygon is degenerate or does not qualify
};
static_assert(sizeof(PolygonUserData) == 16, "the host is asked for 16 bytes per polygon");

/// Bytes of polygon user data to ask for when the mesh edit begins.
inline constexpr int POLYGON_USER_DATA_BYTES = static_cast<int>(sizeof(PolygonUserData));

/// True for the polygons fibers grow on: an ordinary face (flag bit 0 set, bit 4 clear) of at
/// least three vertices.
bool isGrowablePolygon(const HostPolygonInfo &polygon);

/// Shows "no memory" through the host's message service and returns 1 (the abort value).
int reportNoMemory(const ModelerState &state);

/// Polygon-scan callback (data: the ModelerState). Counts the qualifying polygon in
/// polygonTotal, stores its area and fan-triangle weights in its PolygonUserData and adds the
/// area to totalArea. A polygon whose fan triangles all have zero area is degenerate: it keeps
/// area 0 and no weight table, so growth skips it.
/// Returns 0, or 1 when the weight table cannot be allocated; the tables written so far stay
/// in the user buffers, so the release scan must still run.
int measurePolygon(void *state, const HostPolygonInfo *polygon);

/// Polygon-scan callback (data: the ModelerState) that frees a polygon's weight table and
/// clears its user buffer. Always returns 0.
int releasePolygonData(void *state, const HostPolygonInfo *polygon);

/// Polygon-scan callback (data: the ModelerState): grows the fibers of currentSurface on one
/// qualifying polygon of that surface, using and updating fiberCarry for the error diffusion
/// of the fiber count from polygon to polygon.
/// \pre measurePolygon and the surface collection have run; a build (previewMode 0) needs an
/// open mesh edit, a preview (previewMode 1) a current GL context.
/// Returns 0 to go on, 1 to stop the scan: storage could not be allocated ("no memory" is
/// shown when the path storage fails) or the host refused to add a point or polygon.
int growFibersOnPolygon(void *state, const HostPolygonInfo *polygon);

/// Zeroes polygonTotal and totalArea and scans every polygon with measurePolygon. Returns the
/// scan's result.
int measureLayer(ModelerState &state);

/// Scans every polygon with releasePolygonData.
void releaseLayerData(ModelerState &state);

/// One growth pass of a surface in the state's current previewMode: makes it currentSurface,
/// reseeds its generators, restarts the fiber carry and the grown counts, and scans every
/// polygon with growFibersOnPolygon. The build pass and the preview rebuild both go through
/// here, so they draw the same random numbers. Returns the scan's result.
int growSurface(ModelerState &state, SurfaceSettings &surface);

} // namespace kempt::plexmod
