// The part of a run's state that the settings and the growth use: the host services, the
// layer's measurement, the surface records and the self-collision tree. It lives from the start
// of an activation to its end; the preview (PreviewState) and the panel (ModelerState) build
// on it. The scratch of one growth pass is not here but in its GrowthPass (fiber_growth.h).
#pragma once

#include <cstdint>

#include "host/mesh_edit.h"
#include "host/module.h"
#include "host/services.h"

namespace kempt::plexmod {

struct SurfaceSettings;
struct BspNode;

/// The most points and polygons one growth may add unless the host serves other limits
/// (HOST_GROWTH_LIMITS_NAME): about 2.3 GB in the host's mesh at some 115 bytes a point or
/// polygon. The panel's ranges alone allow 64000 fibers of 100 segments and 16 sides, over
/// 100 million of each.
inline constexpr std::int64_t DEFAULT_MAX_GROWN_POINTS = 10'000'000;
inline constexpr std::int64_t DEFAULT_MAX_GROWN_POLYGONS = 10'000'000;

struct ModelerCore {
    // --- Host services, looked up at activation --------------------------------------------
    HostMeshEditOp *meshEdit = nullptr;           // the open mesh edit; null until it begins
    HostMessageFuncs *messages = nullptr;         // "Info Messages"
    HostStateQueryFuncs *stateQuery = nullptr;    // "LWM: State Query"
    HostFileRequestFunc fileRequest = nullptr;    // "File Request"
    HostSurfaceListFuncs *surfaceFuncs = nullptr; // "LWM: Surface List"
    HostGlobalFunc global = nullptr;              // the global look-up, kept for later look-ups

    // --- Polygon measurement (measurePolygon) ------------------------------------------------
    int polygonTotal = 0;   // qualifying polygons of the layer
    double totalArea = 0.0; // their summed area

    // --- Surface settings list (collectSurface) ----------------------------------------------
    SurfaceSettings *surfaceList = nullptr;    // head; records in first-use order
    SurfaceSettings *currentSurface = nullptr; // the record the panel shows and edits
    int surfaceCount = 0;                      // records created so far

    // Layer size estimate of the main preview view; 0 until the preview has measured the
    // layer. New records take it as their default fiber length when it is above 0.
    double extent = 0.0;

    // The layer's own geometry for self-collision, shared by every surface; null: off.
    BspNode *selfCollisionTree = nullptr;

    // What one growth may add (checkGrowthLimits), the defaults or what the host serves.
    std::int64_t maxGrownPoints = DEFAULT_MAX_GROWN_POINTS;
    std::int64_t maxGrownPolygons = DEFAULT_MAX_GROWN_POLYGONS;
};

} // namespace kempt::plexmod
