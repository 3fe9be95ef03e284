#pragma once

#include "fiber/fiber_registry.h"

namespace kempt::anchor {

/// The running frames of the fiber being evaluated in dynamic mode, shared by all instances
/// and reset at every fiber root (the host evaluates the points of one object consecutively).
/// `chainFrame` maps the frame of the current segment to the object's space. The other two
/// are kept for fibers with more than one side only: `restChainFrame` is the same frame built
/// from the rest angles, and `ringFromRest` carries a ring's rest offsets (object space) to
/// their place in the current frame.
struct DynamicsChain {
    Mat4 chainFrame;
    Mat4 restChainFrame;
    Mat4 ringFromRest;
};

/// Module-wide values of anchor.p. One host thread calls everything, so nothing is locked.
struct AnchorModule {
    FiberRegistry registry;
    double frameTime = 0.0; // seconds per frame, 1 / frames per second of the scene
    DynamicsChain chain;
    char description[128] = {};   // the description line, shared by all instances
    HostItemID usedItems[2] = {}; // the used-items answer: the gravity object, then 0
};

/// The module of the loaded anchor.p; null before start-up and after shut-down.
AnchorModule *anchorModule();

/// Module start-up: creates the module (and its empty registry) on the first call; later
/// calls (the file loaded again) share it. Null when it cannot be allocated.
AnchorModule *startAnchorModule();

/// Module shut-down: the last call releases the module, every instance still listed and the
/// registry.
void stopAnchorModule();

/// Looks "LW Item Info" up again into the registry, as every use of item names or parameters
/// does (without a global look-up, the known table stays). Returns the table or null.
const HostItemInfo *refreshItemInfo(FiberRegistry &registry);

} // namespace kempt::anchor
