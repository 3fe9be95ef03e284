// The preview views of the Modeler panel: the main view (the layer by surface, the fibers of
// every surface with "grow" on, the floor grid), the gravity and direction views (an arrow
// whose axis sets gravityDir and dirBias), the UV bias canvas and the colour swatches.
//
// Geometry is drawn in preview coordinates: the host's x and y and the host's z negated.
// Display lists have fixed numbers: 1 the main floor grid, k + 1 the polygons of surface k,
// k + 1000 its fibers, k + 3000 its clip quad glyph, k + 6000 its clip object outline, and
// SMALL_GRID_LIST the floor of the two small views; list 2 is also the scratch target of the
// surface collection (surface 1's polygons then take that number over).
//
// The draw functions need the GL context of their control to be current; the panel service
// makes it so before it calls a control's draw.
#pragma once

#include "host/panels.h"
#include "math/vec3.h"
#include "plexmod/panel/modeler_state.h"
#include "plexmod/preview/preview_view.h"

namespace kempt::plexmod {

inline constexpr int MAIN_GRID_LIST = 1;
inline constexpr int SMALL_GRID_LIST = 2001;

inline constexpr int MAIN_VIEW_SIZE = 360;
inline constexpr int GRAVITY_VIEW_SIZE = 140;
inline constexpr int DIRECTION_VIEW_SIZE = 100;
inline constexpr int BIAS_CANVAS_SIZE = 100;

/// Sets the three view records to their state at activation: fovy 45, trackball radii 160, 70
/// and 50, rotations identity (main, direction) and diag(1, -1, 1, 1) (gravity, arrow down).
void initPreviewState(ModelerState &state);

/// Resets the main view's extreme points: smallest ones to (1e6, 1e6, 1e6), largest ones to
/// (-1e6, -1e6, -1e6), so that the first point scanned replaces them.
void resetLayerExtremes(ModelerState &state);

/// Compiles list `list`: a white, unlit floor grid in the plane y = 0 of divisions + 1 lines
/// along z and divisions + 1 along x, spanning -extent/2 .. extent/2.
void compileGrid(int divisions, double extent, int list);

/// The main view's draw: the guide polygon pick's outlines while "guide" was just ticked,
/// rebuild of dirty surfaces, nothing more while the pick waits for a hit, and the new guide
/// after one; the first draw (surface collection, polygon lists, the layer's box, the camera,
/// the grid, the panel's surface controls); then the regular draw, with the current surface's
/// guide.
void drawMainView(ModelerState &state);

void drawGravityView(ModelerState &state);
void drawDirectionView(ModelerState &state);

/// Draw callback of the "UV bias" canvas: its frame and the marker of the current surface's
/// uvBiasPoint.
void drawBiasCanvas(ModelerState &state, HostControl *canvas);

/// Draw callback of the swatches beside "fiber color" and "bkg color".
void drawColourSwatch(ModelerState &state, HostControl *swatch);

/// Recompiles the fiber lists of the dirty surfaces: a surface with "grow" off loses its fiber
/// list and stays dirty; one with "grow" on is regrown in preview mode into list k + 1000 and
/// becomes clean. Does nothing without a current GL context (the surfaces stay dirty, so the
/// next main view draw rebuilds them).
void rebuildPreview(ModelerState &state);

/// Folds the view's pending drag (dragDx, dragDy) into its rotation: a turn of
/// asin(d / sqrt(d^2 + r^2)) degrees about (dy/d, dx/d, 0), applied after the stored rotation;
/// then clears the drag. Uses the current GL context's matrix stack.
void applyTrackball(PreviewView &view);

/// The axis of a small view's arrow in the host's coordinates: (M[4], M[5], -M[6]).
Vec3 arrowAxis(const PreviewView &view);

/// True when a GL context is current on this thread.
bool glContextCurrent();

} // namespace kempt::plexmod
