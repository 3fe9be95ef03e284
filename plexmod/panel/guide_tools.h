// The guide tools of the Modeler panel: the click of the polygon pick that places the current
// surface's guide, the pick and drag of its control points, and the three guide controls of
// the panel ("guide", "guide spline type", "scale"). The guide's drawing is the preview's
// (guide_drawing.h).
//
// Both picks render in OpenGL selection mode into the selection buffer of the state's
// ToolState, with the matrices the main view's last draw left in its context. Everything here
// is in preview coordinates (the host's z negated).
#pragma once

#include "host/mesh_edit.h"
#include "host/panels.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/modeler_state.h"

namespace kempt::plexmod {

/// Polygon-scan callback (data: the ModelerState): at the current surface's polygon whose
/// running index (pickCounter, counted as drawPickPolygon counts) is guidePolygonIndex, stores
/// its normal, vertex count and vertices as the record's guideNormal, guideVertexCount and
/// guideVertices (a new array; the old one is released). Returns 1, after "no memory", when
/// the array cannot be allocated; otherwise 0.
int captureGuidePolygon(void *state, const HostPolygonInfo *polygon);

/// The click of the polygon pick at panel point (x, y): a selection render of the current
/// surface's polygons, filled, in a pick region of 0.01 x 0.01 pixels. On a hit the first hit
/// record names the polygon, the first under the cursor in the host's polygon order (not the
/// nearest); it is captured and the main view redrawn, which starts the guide. A capture that
/// fails ends the mesh edit with the scan's code and closes the panel, so nothing is built.
/// \pre the main view's context is current.
void pickGuidePolygon(ModelerState &state, int x, int y);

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
