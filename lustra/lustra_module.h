// The module state of lustra.p and the shader instance record.
//
// One LustraModule lives from module start-up to shut-down; it holds the host services of the
// last handler activation, the registry of anchor.p (reached through KEMPT_Server) and the list
// of shader instances, one per surface that uses the shader. One host thread calls everything,
// so nothing is locked.
#pragma once

#include "fiber/fiber_registry.h"
#include "host/layout.h"
#include "host/module.h"
#include "host/services.h"
#include "math/mat4.h"

namespace kempt::lustra {

/// Bytes of ShaderInstance::description, terminator included.
inline constexpr int DESCRIPTION_SIZE = 32;

/// Values of ShaderInstance::lightingModel.
enum LightingModel { LIGHT_HAIR = 0, DARK_HAIR = 1 };

/// One surface that uses the shader.
struct ShaderInstance {
    HostItemID objectId = nullptr;  // object of the last shaded sample
    int useAmbient = 0;             // "use ambient light"
    int lightingModel = LIGHT_HAIR; // LightingModel; other values only come from damaged data
    int colorRandomize = 0;         // percent, 0..100
    HostImageID mapImage = nullptr; // fiber mapping image, 0 for none
    int mapWidth = 0;               // pixels, fetched at every per-render initialisation
    int mapHeight = 0;
    char description[DESCRIPTION_SIZE] = {};
    ShaderInstance *next = nullptr;
    ShaderInstance *previous = nullptr; // so that an instance leaves the list in constant time
};

struct LustraModule {
    int version = 0;                 // interface version of the last handler activation
    HostGlobalFunc global = nullptr; // of the last handler activation
    const HostMessageFuncs *messages = nullptr;
    const HostSceneInfo *sceneInfo = nullptr; // required at activation, not otherwise used
    const HostItemInfo *itemInfo = nullptr;
    const HostImageList *imageList = nullptr;
    const HostLightInfo *lightInfo = nullptr;
    FiberRegistry *registry = nullptr; // from the first per-render initialisation on
    ShaderInstance *first = nullptr;   // in creation order
    ShaderInstance *last = nullptr;    // where the next instance is appended
    double time = 0.0;                 // seconds, of the current shading pass
    // The world matrix of the object shaded last, at matrixTime: the samples of an object in a
    // pass share it, so it is worked out once (newTime and init forget it).
    bool matrixKnown = false;
    HostItemID matrixObject = nullptr;
    double matrixTime = 0.0;
    Mat4 worldFromObject;
    int instanceCount = 0;
    /// KEMPT_Server, acquired through the global look-up while non-null and released once at
    /// shut-down.
    const RegistryServiceTable *serviceTable = nullptr;
};

/// The module of the loaded lustra.p; null before start-up and after shut-down.
LustraModule *lustraModule();

/// Module start-up: creates the module on the first call; later calls (the file loaded again)
/// share it. Null when it cannot be allocated.
LustraModule *startLustraModule();

/// Module shut-down: the last call destroys the instances still listed, releases KEMPT_Server
/// when it is held and releases the module.
void stopLustraModule();

/// An error message through the module's message service, when there is one.
void reportError(const LustraModule &module, const char *line1, const char *line2);

/// Looks "LW Image List" up again (without a global look-up the known table stays). Returns the
/// table or null.
const HostImageList *refreshImageList(LustraModule &module);

} // namespace kempt::lustra
