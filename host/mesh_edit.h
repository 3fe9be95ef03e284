/* Modeler mesh editing: the operation table a "MeshDataEdit" server works through, the point
 * and polygon records its scans hand out, and the Modeler-only services. */
#ifndef KEMPT_HOST_MESH_EDIT_H
#define KEMPT_HOST_MESH_EDIT_H

#ifdef __cplusplus
extern "C" {
#endif

#define HOST_SURFACE_LIST_NAME "LWM: Surface List"
#define HOST_STATE_QUERY_NAME "LWM: State Query"
/* Optional: the most points and polygons one growth (the build, or one surface's preview) may
 * add. A host serves a HostGrowthLimits under this name to raise or lower the tool's own
 * limits; a field of 0 or less keeps the tool's default for it. */
#define HOST_GROWTH_LIMITS_NAME "KEMPT Growth Limits"

typedef struct HostGrowthLimits {
    long long maxPoints;
    long long maxPolygons;
} HostGrowthLimits;

/* Identifiers of points and polygons of the edited mesh; null is never a valid identifier. */
typedef struct HostPointTag *HostPointID;
typedef struct HostPolygonTag *HostPolygonID;
typedef struct HostMeshEditTag *HostMeshEditState;

/* Polygon flag bits. A polygon is an ordinary face of the edited layer when FACE is set and
 * DETAIL is clear. */
#define HOST_POLYGON_FACE 0x01u
#define HOST_POLYGON_DETAIL 0x10u

/* Point flag bits. */
#define HOST_POINT_SELECTED 0x01u

/* Selection mode of begin: 1 works on the whole active layer. */
#define HOST_SELECT_ALL 1
/* Layer mode of the scans: 3 visits every point or polygon of the active layer. */
#define HOST_LAYER_ACTIVE 3

typedef struct HostPointInfo {
    HostPointID id;
    void *userData; /* pointDataBytes zeroed bytes, or null */
    unsigned int flags;
    double position[3];
} HostPointInfo;

typedef struct HostPolygonInfo {
    HostPolygonID id;
    void *userData; /* polygonDataBytes zeroed bytes, or null */
    unsigned int flags;
    int vertexCount;
    const HostPointID *vertices;
    const char *surface; /* surface name */
} HostPolygonInfo;

/* Scan callbacks return 0 to go on and non-zero to stop the scan with that value. */
typedef int (*HostPointScanFunc)(void *data, const HostPointInfo *point);
typedef int (*HostPolygonScanFunc)(void *data, const HostPolygonInfo *polygon);

typedef struct HostMeshEditOp {
    HostMeshEditState state;
    /* Ends the edit: error 0 keeps the changes, any other code discards them. */
    void (*done)(HostMeshEditState state, int error, int selectionFlags);
    /* Return 0 after a full scan, or the callback's non-zero abort value. */
    int (*pointScan)(HostMeshEditState state, HostPointScanFunc scan, void *data, int layerMode);
    int (*polygonScan)(HostMeshEditState state, HostPolygonScanFunc scan, void *data,
                       int layerMode);
    /* Null for an unknown point. The record stays valid until the next call into the edit. */
    const HostPointInfo *(*pointInfo)(HostMeshEditState state, HostPointID point);
    /* Writes the unit normal of the polygon's front side (the side from which its vertices run
     * clockwise) into normal; returns 0 and writes a zero vector for a degenerate polygon. */
    int (*polygonNormal)(HostMeshEditState state, HostPolygonID polygon, double normal[3]);
    /* Null on failure. */
    HostPointID (*addPoint)(HostMeshEditState state, const double position[3]);
    HostPolygonID (*addPolygon)(HostMeshEditState state, const char *surface, int vertexCount,
                                const HostPointID *vertices);
} HostMeshEditOp;

/* The local data of a "MeshDataEdit" activation. Null when the edit cannot begin. */
typedef HostMeshEditOp *(*HostMeshEditBegin)(int pointDataBytes, int polygonDataBytes,
                                             int selectionMode);

/* "LWM: Surface List": the surfaces of the edited object and their data blocks (a sequence of
 * surface sub-chunks: four-letter tag, 16-bit big-endian size, data). */
typedef struct HostSurfaceListFuncs {
    const char *(*first)(void);
    const char *(*next)(const char *previous);
    /* The data block of the named surface and its size in bytes; size 0 (and a null block)
     * when the surface has none. The block belongs to the caller, who releases it with free. */
    void *(*data)(const char *surfaceName, int *size);
} HostSurfaceListFuncs;

/* "LWM: State Query": the layer state of the edited object. */
typedef struct HostStateQueryFuncs {
    int (*layerCount)(void);
    /* Bit i set when layer i+1 is in the given set (0 foreground, 1 background). */
    unsigned int (*layerMask)(int which);
    const char *(*objectName)(void);
} HostStateQueryFuncs;

#ifdef __cplusplus
}
#endif

#endif
