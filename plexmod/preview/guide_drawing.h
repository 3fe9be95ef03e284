// The guide of the current surface in the main view: its drawing, and the drawing steps of the
// guide polygon pick (the outlines while the pick waits, the named polygons of a selection
// render, the picked polygon once it hit). The picks themselves, the guide point drag and the
// guide controls are the panel's (guide_tools.h).
//
// Each polygon or point is drawn under its own name, loaded in place of the one before, so a
// hit record holds exactly one name: the running index (a stack that grows by one name per
// polygon would stop growing at the GL's name stack depth, 64 in Mesa, and misread every later
// polygon). Everything here is in preview coordinates (the host's z negated).
#pragma once

#include "host/mesh_edit.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/preview/preview_state.h"

namespace kempt::plexmod {

/// True for a qualifying polygon of the current surface: what the pick draws and captures.
bool pickablePolygon(const PreviewState &state, const HostPolygonInfo &polygon);

/// The guide of `record` in the main view: lighting off, 5-pixel control points (white for the
/// selected one, magenta for the root, green for the others), the curve of its spline type in
/// yellow as a strip of 31 samples, the control polygon in dark yellow. GL state and the model
/// view are left as they were.
void drawGuide(const SurfaceSettings &record);

/// Polygon-scan callback (data: the PreviewState): each qualifying polygon of the current
/// surface is drawn as one GL polygon with its host normal, under the name pickCounter, which
/// then counts on. Returns 0.
int drawPickPolygon(void *state, const HostPolygonInfo *polygon);

/// Draws `record`'s guide points as 5-pixel points, point i under the name i; nothing unless
/// guideOn is 1.
void drawGuidePointsForPick(const SurfaceSettings &record);

/// The step of the main view draw while the current surface has guidePickPending: pickMode 1,
/// the view cleared and the current surface's front faces drawn as white outlines with the
/// matrices of the last draw; guidePickPending is cleared.
/// \pre the main view's context is current.
void preparePolygonPick(PreviewState &state);

/// The step of the main view draw after a polygon pick hit: the picked polygon drawn filled in
/// (1, 0.5, 0.5), the guide placed on it (placeGuide), pickMode and pickHits cleared, and the
/// fibers regrown along the new guide.
/// \pre the main view's context is current.
void startGuide(PreviewState &state);

} // namespace kempt::plexmod
