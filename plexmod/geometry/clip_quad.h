// The clip quad of "length clip": a finite rectangle the user places in the main view with the
// transform tool, its glyph in the preview, and the plane data growth cuts fibers with.
//
// The quad lies in its own plane y = 0 with the corners (-0.27s, 0, 0.18s), (-0.27s, 0, -0.18s),
// (0.45s, 0, -0.18s), (0.45s, 0, 0.18s) for the size s = clipPlaneSize; clipPlaneAngles turn
// it and clipPlanePoint (preview orientation, z as displayed) places its centre.
#pragma once

#include "math/vec3.h"

namespace kempt::plexmod {

struct ModelerState;
struct SurfaceSettings;

/// The quad of one surface record as growth tests it, in object space (z not negated).
struct ClipQuadData {
    Vec3 clipPlaneNormal;         // unit normal of the quad's plane
    int clipDropAxis = 1;         // 0, 1 or 2: the axis left out of the two-dimensional test
    double clipQuad2D[4][2] = {}; // the corners in corner order without the dropped coordinate
    Vec3 clipPlaneOrigin;         // the quad's centre, a point of its plane
};

/// The quad data of `record`'s clipPlaneAngles, clipPlanePoint and clipPlaneSize: the quad
/// exactly where drawClipQuad shows it, mirrored into object space. The dropped axis is the
/// normal's largest component (y before x, x or y before z on ties).
///
/// Growth computes it from the record it grows, so every surface is cut by its own quad as it
/// stands now, in the build pass as in the preview.
ClipQuadData computeClipQuadData(const SurfaceSettings &record);

/// The mouse-move part of the transform tool for the current surface's clip quad, called in
/// drag state 8 (aboutZ false) and 9 (aboutZ true) with the mouse position (x, y) in panel
/// coordinates and the main view's movement (dx, dy). What it changes depends on
/// state.transformMode (0 move, 1 rotate, 2 scale); afterwards the record's previewDirty is 1
/// and the main view is redrawn.
/// \pre the main view's GL context is current (move reads its matrices and viewport).
void applyTransformTool(ModelerState &state, int x, int y, int dx, int dy, bool aboutZ);

/// The "reset" button of the tools2 tab, by transformMode: rotate sets the three angles to 0,
/// move puts the quad's centre at the origin, scale sets its size to the main view's extent.
void resetTransform(ModelerState &state);

/// Compiles the glyph of `record`'s clip quad into previewList[2] (list k + 3000).
/// \pre a GL context is current.
void compileClipGlyph(const SurfaceSettings &record);

/// Draws `record`'s glyph list at the quad's place: moved to clipPlanePoint, turned about y,
/// then x, then z. The model view is restored afterwards.
/// \pre the main view's context is current and its model view holds the view transform.
void drawClipQuad(const SurfaceSettings &record);

} // namespace kempt::plexmod
