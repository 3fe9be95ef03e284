// The polygons of the edited layer that fibers grow on, and what is measured of them once per
// run: each polygon's area and fan-triangle weights, kept in the 16-byte user buffer the host
// holds for every polygon, and the layer's totals in the ModelerCore.
#pragma once

#include "host/mesh_edit.h"
#include "plexmod/core/modeler_core.h"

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

/// Polygon-scan callback (data: the ModelerCore). Counts the qualifying polygon in
/// polygonTotal, stores its area and fan-triangle weights in its PolygonUserData and adds the
/// area to totalArea. A polygon whose fan triangles all have zero area is degenerate: it keeps
/// area 0 and no weight table, so growth skips it.
/// Returns 0, or 1 after "no memory" when the weight table cannot be allocated; the tables
/// written so far stay in the user buffers, so the release scan must still run.
int measurePolygon(void *core, const HostPolygonInfo *polygon);

/// Polygon-scan callback that frees a polygon's weight table and clears its user buffer.
/// Always returns 0.
int releasePolygonData(void *core, const HostPolygonInfo *polygon);

/// Zeroes polygonTotal and totalArea and scans every polygon with measurePolygon. Returns the
/// scan's result.
int measureLayer(ModelerCore &core);

/// Scans every polygon with releasePolygonData.
void releaseLayerData(ModelerCore &core);

} // namespace kempt::plexmod
