// The preview views of the Modeler panel: the main view (the layer by surface, the fibers of
// every surface with "grow" on, the floor grid), the gravity and direction views (an arrow
// whose axis sets gravityDir and dirBias).
//
// Geometry is drawn in preview coordinates: the host's x and y and the host's z negated.
// Display lists have fixed numbers (display_lists.h).
//
// The draw functions need the GL context of their control to be current; the panel service
// makes it so before it calls a control's draw.
#pragma once

#include "math/vec3.h"
#include "plexmod/preview/display_lists.h"
#include "plexmod/preview/fiber_lists.h"
#include "plexmod/preview/preview_state.h"
#include "plexmod/preview/preview_view.h"

namespace kempt::plexmod {

inline constexpr int MAIN_VIEW_SIZE = 360;
inline constexpr int GRAVITY_VIEW_SIZE = 140;
inline constexpr int DIRECTION_VIEW_SIZE = 100;
inline constexpr int BIAS_CANVAS_SIZE = 100;

/// Sets the three view records to their state at activation: fovy 45, trackball radii 160, 70
/// and 50, rotations identity (main, direction) and diag(1, -1, 1, 1) (gravity, arrow down).
void initPreviewState(PreviewState &state);

/// Resets the main view's extreme points: smallest ones to (1e6, 1e6, 1e6), largest ones to
/// (-1e6, -1e6, -1e6), so that the first point scanned replaces them.
void resetLayerExtremes(PreviewState &state);

/// Compiles list `list`: a white, unlit floor grid in the plane y = 0 of divisions + 1 lines
/// along z and divisions + 1 along x, spanning -extent/2 .. extent/2.
void compileGrid(int divisions, double extent, int list);

/// What the preview needs before anything is drawn, once a run, drawing nothing: collects the
/// layer's surfaces into the records, measures the layer's box (its extreme points), sets the
/// main view's extent and camera and every record's clip quad start, makes the first record
/// current and runs the surfacesCollected hook, through which the panel shows the surfaces.
/// Returns false when the layer has no surface (the hook does not run then).
/// \pre the mesh edit is open and the layer measured.
bool setUpPreview(PreviewState &state);

/// The main view's draw, after setUpPreview (before it, nothing is drawn): at the first draw
/// the GL state, the polygon lists, the clip outlines read before and the grid; then the guide
/// polygon pick's outlines while "guide" was just ticked, rebuild of dirty surfaces, nothing
/// more while the pick waits for a hit, and the new guide after one; then the regular draw,
/// with the current surface's guide.
void drawMainView(PreviewState &state);

/// The two small views: the floor and the arrow. While the current surface has "grow" on and
/// is dirty, the mainViewStale hook follows, so the main view regrows it.
void drawGravityView(PreviewState &state);
void drawDirectionView(PreviewState &state);

/// Deletes the display lists of the run, while a context is current, so that a later run never
/// calls a list left from this one.
void deletePreviewLists(const PreviewState &state);

/// Folds the view's pending drag (dragDx, dragDy) into its rotation: a turn of
/// asin(d / sqrt(d^2 + r^2)) degrees about (dy/d, dx/d, 0), applied after the stored rotation;
/// then clears the drag. Uses the current GL context's matrix stack.
void applyTrackball(PreviewView &view);

} // namespace kempt::plexmod
