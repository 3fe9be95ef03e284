// Per-surface fiber settings: one SurfaceSettings record per surface of the edited layer, in a
// list kept by the ModelerCore in the order the polygon scan first meets the surfaces.
//
// Growth reads only these records, the panel shows and edits the current one, and the surface
// settings file saves and loads one. Percent controls are stored as fractions, angles in
// radians unless a field says degrees, lengths in the layer's units. The field order is the
// record's definition; do not reorder.
//
// Ownership: a record owns hostSurfaceData, guideVertices, clipTree and clipFaces. The two
// plain blocks are malloc'd (the host allocates hostSurfaceData) and released with free.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/mesh_edit.h"
#include "math/fiber_rng.h"
#include "math/vec3.h"
#include "plexmod/core/modeler_core.h"

namespace kempt::plexmod {

struct BspNode;
struct BspFace;

inline constexpr int SURFACE_NAME_SIZE = 64;

struct SurfaceSettings {
    char name[SURFACE_NAME_SIZE]; // zero-terminated surface name, the record's key
    std::int16_t segmentQty;      // segments per fiber (S)
    std::int16_t fiberSides;      // cross-section sides (M): 1 line, 2 ribbon, 3+ tube
    double surfaceArea;           // summed area of the surface's qualifying polygons
    std::int32_t fiberQty;        // fibers for the whole surface
    double fiberLength;
    double fiberRadius;
    double taper;           // radius reduction at the tip (fraction)
    std::int32_t sideAngle; // cross-section rotation, degrees
    double uvBiasPoint[2];  // UV bias marker, -1..1 from the canvas centre, y up
    double uvBiasHeading;   // radians
    double uvBiasTilt;      // radians, from the normal
    double curl;            // fraction
    double curlTurns;       // turns over the whole fiber
    double kink;            // fraction
    double jitter[3];       // root direction jitter x, y, z (fractions)
    double gravityStrength; // fraction
    Vec3 gravityDir;
    Vec3 dirBias;
    std::int32_t guideCount;
    std::int32_t guidePolygonIndex;
    float guidePoints[4][3];  // guide control points, preview coordinates (z negated)
    float guideOffsets[4][3]; // relative to the first point, in the guide frame
    std::int32_t guideVertexCount;
    Vec3 guideNormal;
    double *guideVertices; // owned (malloc): vertices of the picked guide polygon
    FiberRng placementRng;
    std::int32_t polygonCount;    // qualifying polygons of the surface
    std::int32_t previewList[3];  // display lists k+1 (polygons), k+1000 (fibers), k+3000
    std::int32_t clipOutlineList; // display list k+6000
    BspNode *clipTree;            // owned: tree of the clip object
    BspFace *clipFaces;           // owned: faces read from the clip object
    std::int16_t reserved16;      // kept for the settings file only
    FiberRng spareRng;            // reseeded with the others, never drawn
    std::int16_t lengthVariation; // percent (an integer, not a fraction)
    FiberRng lengthRng;
    FiberRng jitterRng[3];
    FiberRng curlRng;
    float fiberColor[4]; // preview fiber colour, red, green, blue, alpha
    float fiberSpecular;
    float fiberShininess;
    float surfaceColor[3]; // host surface colour, 0..1
    float surfaceDiffuse;
    float surfaceSpecular;
    float surfaceGlossiness;
    std::int32_t randomizeCurling;
    std::int32_t guideSplineType; // 0 interpolating, 1 approximating
    std::int32_t hidden;          // fibers not drawn in the preview
    std::int32_t grow;            // the build pass grows this surface
    std::int32_t guideOn;
    std::int32_t previewDirty;       // the preview geometry must be rebuilt
    std::int32_t guidePickPending;   // the next main-view click picks the guide polygon
    std::int32_t selectedGuidePoint; // 1-based guide point being dragged; 0 none
    std::int32_t lengthClipOn;
    std::int32_t clipObjectOn;
    std::int32_t clipOutlineHidden;
    double clipPlaneAngles[3]; // clip quad rotation about x, y, z, radians
    double clipPlanePoint[3];  // clip quad centre, preview orientation (z negated)
    double clipPlaneSize;
    std::int32_t hostSurfaceSize; // bytes of hostSurfaceData; 0 when the host has none
    void *hostSurfaceData;        // owned (malloc, from the host): the surface's SURF data
    SurfaceSettings *next;
};

/// A new record, every field 0; null when memory runs out.
SurfaceSettings *createSurfaceSettings();

/// Frees the record and the blocks it owns. Null is allowed.
void releaseSurfaceSettings(SurfaceSettings *record);

/// Releases every record of the list and empties it (surfaceList, currentSurface,
/// surfaceCount).
void releaseSurfaceList(ModelerCore &state);

/// Releases the record's clip tree and its pending clip faces (both become null).
void releaseClipObject(SurfaceSettings &record);

/// Releases the run's self-collision tree (it becomes null).
void releaseSelfCollision(ModelerCore &core);

/// Writes every default except the name and the host surface fields and reseeds the record's
/// generators. The display lists are numbered from k = state.surfaceCount (so count the record
/// first); the fiber length is state.extent when that is above 0, else 0.2.
void initSurfaceSettings(SurfaceSettings &record, const ModelerCore &state);

/// Sets each of the seven generators to seed 33, multiplier 16807.
void resetSurfaceRngs(SurfaceSettings &record);

/// Reads surfaceColor, surfaceDiffuse, surfaceSpecular and surfaceGlossiness from the COLR,
/// DIFF, SPEC and GLOS sub-chunks of hostSurfaceData. A tag that does not occur, or whose value
/// would lie past the end of the block, leaves its field as it was; the last occurrence wins.
void readSurfaceAttributes(SurfaceSettings &record);

/// Polygon-scan callback of collectSurfaces that builds the surface list from the qualifying
/// polygons, in first-use order, and adds each polygon's area (from its PolygonUserData, so
/// measurePolygon must have run) to its record.
/// Returns 0, or 1 when a record cannot be allocated (the scan stops after a "no memory"
/// message).
int collectSurface(void *collection, const HostPolygonInfo *polygon);

/// Runs collectSurface over the layer's polygons. Returns the scan's result.
int collectSurfaces(ModelerCore &state);

/// True when the polygon surface name `surfaceName` names the record: byte for byte and case
/// sensitive, over the bytes a record's name can hold (SURFACE_NAME_SIZE - 1).
bool surfaceNameMatches(const SurfaceSettings &record, const char *surfaceName);

/// The bytes of `surfaceName` (not null) that surfaceNameMatches compares: two names match
/// exactly when their keys are equal.
std::string_view surfaceNameKey(const char *surfaceName);

/// A hash map from surface name keys to T, looked up by string_view without a copy.
struct SurfaceNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const
    {
        return std::hash<std::string_view>{}(key);
    }
};
template <typename T>
using SurfaceNameIndex = std::unordered_map<std::string, T, SurfaceNameHash, std::equal_to<>>;

/// The first record whose name matches, or null.
SurfaceSettings *findSurfaceSettings(const ModelerCore &state, const char *surfaceName);

/// The record at 0-based list position `position`, or null.
SurfaceSettings *surfaceAtPosition(const ModelerCore &state, int position);

/// Makes the record at `position` the current surface. Returns false (nothing changes) when
/// there is no such record.
bool selectSurface(ModelerCore &state, int position);

/// The GL shininess of a record's host surface: 256 - glossiness / 2, limited to the 0..128
/// that GL accepts.
float surfaceShininess(const SurfaceSettings &record);

} // namespace kempt::plexmod
