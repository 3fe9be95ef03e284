// The part of a run's state that the preview views use, on top of ModelerCore: the three view
// records, the guide pick, the main view's colours and grid, and the two hooks through which
// the preview tells the panel above it what changed (the preview does not know the panel).
#pragma once

#include <vector>

#include "plexmod/core/modeler_core.h"
#include "plexmod/preview/clip_drawing.h"
#include "plexmod/preview/preview_view.h"
#include "plexmod/preview/tool_state.h"

namespace kempt::plexmod {

/// What the preview tells the layer above it. Unset hooks are skipped.
struct PreviewHooks {
    void *owner = nullptr; // handed back to every hook
    // The surfaces have been collected (setUpPreview): the panel shows them.
    void (*surfacesCollected)(void *owner) = nullptr;
    // A small view's arrow changed what the current surface's fibers look like.
    void (*mainViewStale)(void *owner) = nullptr;
};

struct PreviewState : ModelerCore {
    PreviewView mainView;                          // the large view: layer, fibers, grid
    PreviewView gravityView;                       // its arrow's axis is gravityDir
    PreviewView directionView;                     // its arrow's axis is dirBias
    ToolState tools;                               // drag in progress, guide polygon pick
    float backgroundColor[3] = {0.0f, 0.0f, 0.0f}; // main view clear colour
    bool gridOn = false;                           // "grid": main view floor grid
    bool previewSetUp = false;       // setUpPreview has collected the surfaces, set the camera
    bool previewInitialised = false; // the main view's first draw has compiled the layer's lists
    PreviewHooks hooks;
    // Clip object outlines read while no GL context was current, for the main view's first
    // draw to compile.
    std::vector<ClipOutline> pendingOutlines;
};

} // namespace kempt::plexmod
