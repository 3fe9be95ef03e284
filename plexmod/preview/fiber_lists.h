// The fiber lists of the preview: every surface's fibers, grown by a preview pass into its list
// k + 1000, and the clip quad glyph beside them.
#pragma once

#include "plexmod/core/fiber_growth.h"
#include "plexmod/preview/preview_state.h"

namespace kempt::plexmod {

/// The preview's FiberDrawing: GL immediate-mode points, line strips and lit polygons in
/// preview coordinates (z negated), into whatever display list the caller has open.
const FiberDrawing &previewFiberDrawing();

/// Recompiles the fiber lists of the dirty surfaces: a surface with "grow" off loses its fiber
/// list and stays dirty; one with "grow" on is regrown in preview mode into list k + 1000 and
/// becomes clean; one whose estimate is beyond the growth limits loses its fiber list, shows
/// the limits' message and becomes clean. Does nothing without a current GL context (the surfaces
/// stay dirty, so the next main view draw rebuilds them).
void rebuildPreview(PreviewState &state);

/// Of a rebuild, only what a build reads as well (the guides' offsets, the current surface's
/// gravity and direction from the small views), for the dirty surfaces with "grow" on; their
/// lists stay dirty for the next main view draw. Needs no GL context.
void preparePreview(PreviewState &state);

} // namespace kempt::plexmod
