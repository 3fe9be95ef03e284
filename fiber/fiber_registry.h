// The fiber registry: the records that anchor.p shares with comptress.p and lustra.p.
//
// Every object that carries the ZANTO_Anchor displacement owns one AnchorInstance. anchor.p
// creates, fills and destroys the instances and keeps them in the FiberRegistry's list; the
// other two Layout plug-ins reach the registry at run time through the global service
// KEMPT_Server (a RegistryServiceTable) and write only the fields they own. This is the one
// declaration all three plug-ins compile, so the records must stay standard-layout and every
// plug-in must be built from the same version of this file.
//
// Spaces: `pointPositions` are in the object space of `object`; the world matrices map object
// space to world space (points are row vectors, p x M).
#pragma once

#include "host/layout.h"
#include "host/module.h"
#include "host/services.h"
#include "math/mat4.h"
#include "math/vec3.h"

#include <type_traits>

namespace kempt {

/// The name of the global service anchor.p answers (byte-wise, case-sensitive).
inline constexpr const char *FIBER_REGISTRY_SERVICE_NAME = "KEMPT_Server";

/// Values of AnchorInstance::coordType.
enum AnchorCoordType {
    ANCHOR_COORD_SPHERICAL = 0,
    ANCHOR_COORD_CARTESIAN = 1,
    ANCHOR_COORD_DYNAMIC = 2,
    ANCHOR_COORD_NONE = 3
};

/// Bytes of AnchorInstance::gravityName, terminator included (63 characters of text).
inline constexpr int GRAVITY_NAME_SIZE = 64;

/// The head of the compositor's texture record. comptress.p allocates the record, puts this
/// header first in it and fills `release`; anchor.p releases an instance's record by calling
/// `release` with it, so the record always goes back to the allocator that made it.
struct CompositorTextureHeader {
    void (*release)(CompositorTextureHeader *texture);
};

/// Per polygon of the object; the dynamic coordinate type keeps one per fiber segment.
/// Angles are radians in the frame of the segment's parent: azimuth is the heading about +Y,
/// polar the angle from +Y.
struct SegmentState {
    double restAzimuth = 0.0;
    double restPolar = 0.0;
    double length = 0.0;
    double mass = 0.0;
    double azimuth = 0.0;
    double polar = 0.0;
    double prevAzimuth = 0.0;
    double prevPolar = 0.0;
};

/// One object carrying the displacement. The comment of each field names the plug-in that
/// writes it; all others only read it.
struct AnchorInstance {
    AnchorInstance *next = nullptr; // anchor: list link
    HostItemID object = nullptr;    // anchor: the object that carries the displacement
    CompositorTextureHeader *compositorTexture = nullptr; // comptress; released by anchor
    Vec3 cameraPosition;                                  // comptress
    Vec3 shadeColor;                                      // lustra: last shaded spot
    double shadeLuminous = 0.0;                           // lustra
    double shadeDiffuse = 0.0;                            // lustra
    double shadeSpecular = 0.0;                           // lustra
    double shadeTransparency = 0.0;                       // lustra
    double shadeRoughness = 0.0;                          // lustra
    double vRadius = 5.0;                                 // comptress: cluster radius, mm
    double vWidth = 1.0;                                  // comptress: fiber width, mm
    int lightingModel = 0;                                // lustra: 0 light hair, 1 dark hair
    int vQty = 10;                                        // comptress: clones per segment
    int pointCursor = 0;                  // anchor: the point the next evaluation call belongs to
    int segments = 0;                     // anchor: segments per fiber
    int sides = 1;                        // anchor: sides per fiber
    int pointCount = 0;                   // anchor: points of the object
    int polygonCount = 0;                 // anchor: polygons of the object
    int coordType = ANCHOR_COORD_DYNAMIC; // anchor: AnchorCoordType
    int passInFrame = 0; // anchor: 1 on the pass at the frame's own time, then +1 per pass
    int valueJitter = 0; // comptress
    HostImageID mapImage = nullptr;  // lustra: fiber mapping image
    int mapWidth = 0;                // lustra
    int mapHeight = 0;               // lustra
    int compositorOn = 0;            // comptress
    int useAmbient = 0;              // lustra
    double damping = 0.5;            // anchor
    double restoringForce = 0.5;     // anchor
    double gravityStep = 0.0;        // anchor: y scale of the gravity object x frameTime x -9.78
    double segmentDensity = 1.0;     // anchor
    double subFrameOffset = 0.0;     // anchor: frame x frameTime - time of the current pass
    Mat4 worldBack2;                 // anchor: worldFromObject two frames before the current frame
    Mat4 worldBack1;                 // anchor: one frame before
    Mat4 worldNow;                   // anchor: at the current frame
    Mat4 worldAhead1;                // anchor: one frame after
    Mat4 inverseRotation;            // anchor: inverse of worldNow without its translation
    Vec3 *pointPositions = nullptr;  // anchor: pointCount displaced points, object space
    Vec3 gravityAxis{0.0, 1.0, 0.0}; // anchor
    Vec3 wind;                       // anchor
    Vec3 parentSource;               // anchor: chain value of the previous point
    Vec3 parentRest;                 // anchor: chain value of the previous point
    SegmentState *segmentStates = nullptr;        // anchor: polygonCount states
    HostItemID gravityObject = nullptr;           // anchor: 0 for none
    char gravityName[GRAVITY_NAME_SIZE] = "none"; // anchor: as read from the scene
    Mat4 objectToCamera;                          // comptress: work matrices
    Mat4 objectRotation;                          // comptress
    Mat4 objectWorld;                             // comptress

    // anchor's own bookkeeping, not read by the other plug-ins.
    int modelFits = 0;    // segments and sides fit the counts and both arrays exist
    int restRecorded = 0; // segmentStates hold a rest state of the current model
    int restPass = 0;     // the current pass records the rest state (dynamic type)
};

/// One per loaded anchor.p, from module start-up to shut-down.
struct FiberRegistry {
    int version = 0;                            // of the last displacement handler activation
    HostGlobalFunc global = nullptr;            // passed to that activation
    const HostObjectInfo *objectInfo = nullptr; // "LW Object Info"
    const HostMessageFuncs *messages = nullptr; // "Info Messages"
    const HostSceneInfo *sceneInfo = nullptr;   // "LW Scene Info"
    const HostLightInfo *lightInfo = nullptr;   // "LW Light Info"
    const HostItemInfo *itemInfo = nullptr;     // "LW Item Info", looked up again before use
    AnchorInstance *first = nullptr;            // all instances, in creation order
    double time = 0.0;                          // seconds, of the current displacement pass
};

/// What KEMPT_Server hands out.
struct RegistryServiceTable {
    /// Opens the anchor panel on the instance, as the host's DisplacementInterface activation
    /// with interface version 3 would; returns that activation's status.
    int (*editAnchor)(AnchorInstance *instance);
    /// The registry; never null while anchor.p is loaded.
    FiberRegistry *(*getRegistry)();
};

static_assert(std::is_standard_layout_v<SegmentState>);
static_assert(std::is_standard_layout_v<AnchorInstance>);
static_assert(std::is_standard_layout_v<FiberRegistry>);
static_assert(std::is_standard_layout_v<RegistryServiceTable>);

} // namespace kempt
