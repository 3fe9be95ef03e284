// The built-in render scene: the sample head with fibers grown on its scalp by the Modeler
// tool (plexmod.p, run in-process as `kempt grow` runs it), a camera and two lights.
#pragma once

#include "hostapp/scene/scene.h"

#include <string>

namespace kempt::host::render {

/// How the sample's hair is grown: panel-script `set` actions for the "Scalp" surface.
struct SampleHair {
    int fiberQuantity = 6000;  // "fiber qty": fibers on the scalp
    int segments = 8;        // "segment qty"
    double length = 0.055;   // "fiber length", metres
    int gravity = 40;        // "strength %" of the gravity tab
    int curl = 0;            // "curl %"
};

/// Frame 0 only, 640 × 480, 2 × 2 samples a pixel. Objects "head" (the sample mesh, surfaces
/// "Scalp" and "Skin") and "hair" (the line fibers on surface "Fiber_Scalp", parented to the
/// head); a key light (distant, from the upper left front, with shadows) and a fill light
/// (point, dimmer, without shadows). No plug-in runs while it renders. Throws RenderError when
/// plexmod.p in `pluginFolder` cannot be loaded or grows nothing.
Scene sampleRenderScene(const std::string &pluginFolder, const SampleHair &hair = {});

} // namespace kempt::host::render
