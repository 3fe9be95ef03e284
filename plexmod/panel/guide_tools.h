// The guide of the current surface in the main view: the polygon pick that places it, its
// drawing, the pick and drag of its control points, and the three guide controls of the panel
// ("guide", "guide spline type", "scale").
//
// Both picks render in OpenGL selection mode into the ModelerState's selection buffer, with the
// matrices the main view's last draw left in its context. Each polygon or point is drawn under
// its own name, loaded in place of the one before, so a hit record holds exactly one name: the
// running index (a stack that grows by one name per polygon would stop growing at the GL's
// name stack depth, 64 in Mesa, and misread every later polygon).
//
// Everything here is in preview coordinates (the host's z negated).
#pragma once

#include "host/mesh_edit.h"
#include "host/panels.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/modeler_state.h"

namespace kempt::plexmod {

/// The guide of `record` in the main view: lighting off, 5-pixel control points (white for the
/// selected one, magenta for the root, green for the others), the curve of its spline type in
/// yellow as a strip of 31 samples, the control polygon in dark yellow. GL state and the model
/// view are left as they were.
void drawGuide(const SurfaceSettings &record);

/// Polygon-scan callback (data: the ModelerState): each qualifying polygon of the current
/// surface is drawn as one GL polygon with its host normal, under the name pickCounter, which
/// then counts on. Returns 0.
int drawPickPolygon(void *state, const HostPolygonInfo *polygon);

/// Polygon-scan callback (data: the ModelerState): at the current surface's polygon whose
/// running index (pickCounter, counted as drawPickPolygon counts) is guidePolygonIndex, stores
/// its normal, vertex count and vertices as the record's guideNormal, guideVertexCount and
/// guideVertices (a new array; the old one is released). Returns 1, after "no memory", when
/// the array cannot be allocated; otherwise 0.
int captureGuidePolygon(void *state, const HostPolygonInfo *polygon);

/// Draws `record`'s guide points as 5-pixel points, point i under the name i; nothing unless
/// guideOn is 1.
void drawGuidePointsForPick(const SurfaceSettings &record);

/// The step of the main view draw while the current surface has guidePickPending: pickMode 1,
/// the view cleared and the current surface's front faces drawn as white outlines with the
/// matrices of the last draw; guidePickPending is cleared.
/// \pre the main view's context is current.
void preparePolygonPick(ModelerState &state);

/// The click of the polygon pick at panel point (x, y): a selection render of the current
/// surface's polygons, filled, in a pick region of 0.01 x 0.01 pixels. On a hit the first hit
/// record names the polygon, the first under the cursor in the host's polygon order (not the
/// nearest); it is captured and the main view redrawn, which starts the guide. A capture that
/// fails ends the mesh edit with the scan's code and closes the panel, so nothing is built.
/// \pre the main view's context is current.
void pickGuidePolygon(ModelerState &state, int x, int y);

/// The step of the main view draw after a polygon pick hit: the picked polygon drawn filled in
/// (1, 0.5, 0.5), the guide placed on it (placeGuide), pickMode and pickHits cleared, and the
/// fibers regrown along the new guide.
/// \pre the main view's context is current.
void startGuide(ModelerState &state);

/// The control-click on the main view at panel point (x, y): a selection render of the guide
/// points in a 5 x 5 pixel region. A hit on any point but the root selects it
/// (selectedGuidePoint, 1-based), starts a guide point drag and redraws the main view; the
/// root, or no hit, selects nothing.
/// \pre the main view's context is current.
void pickGuidePoint(ModelerState &state, int x, int y);

/// A move of the guide point drag: the selected point goes under the mouse at its own depth
/// (projected with the current matrices, unprojected at (x - left, 360 - (y - top))). The
/// fibers are not regrown until the drag ends.
/// \pre the main view's context is current.
void dragGuidePoint(ModelerState &state, int x, int y);

/// "guide": stores guideOn and asks for a polygon pick when it is on (guidePickPending);
/// switching it off ends a pick still waiting for its click. Mark.
void onGuideToggled(ModelerState &state, HostControl *control);
/// "guide spline type": stores guideSplineType and marks the record dirty, without a redraw.
void onGuideSplineTypeChanged(ModelerState &state, HostControl *control);
/// "scale": scales the guide about its root by the slider's percent, sets the slider back to
/// 100 and redraws the main view (the fibers follow at the next rebuild).
void onGuideScaled(ModelerState &state, HostControl *control);

} // namespace kempt::plexmod
