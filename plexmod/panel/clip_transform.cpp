/*
 * Edits the clip quad of the current surface: its centre, its three angles or its size, as
 * transformMode selects. Mouse moves arrive in applyTransformTool, which hands mode 0 to moveTo
 * and applies the other modes itself; resetTransform uses the same mode numbers to restore
 * defaults. Without a current surface both return at once, and otherwise both end by marking the
 * preview dirty.
 */
#include "plexmod/panel/clip_transform.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/modeler_panel.h"
#include "plexmod/panel/panel_sync.h"
#include "plexmod/preview/preview_views.h"

namespace kempt::plexmod {

namespace {

// A drag of 100 pixels therefore turns the quad by 0.5 radians or changes its size by 0.5.
constexpr double TRANSFORM_STEP = 0.005;    // radians or size units per pixel dragged
constexpr double SMALLEST_SIZE_SHARE = 0.1; // of the main view's extent

SurfaceSettings *currentRecord(ModelerState &state)
{
    return state.currentSurface;
}

// Moves the quad's centre under the mouse, at the depth the centre has on the screen now.
void moveTo(ModelerState &state, SurfaceSettings &record, int x, int y)
{
    if (!glContextCurrent())
        return;
    GLdouble modelView[16];
    GLdouble projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble windowX = 0.0;
    GLdouble windowY = 0.0;
    GLdouble depth = 0.0;
    const double *point = record.clipPlanePoint;
    // Projecting the old centre supplies the depth that a 2D mouse position lacks; reusing it
    // below moves the centre parallel to the screen.
    if (gluProject(point[0], point[1], point[2], modelView, projection, viewport, &windowX,
                   &windowY, &depth) != GL_TRUE)
        return;
    HostControl *view = state.controls[CONTROL_MAIN_VIEW];
    const int left = controlInt(state, view, HOST_CONTROL_HOT_X);
    const int top = controlInt(state, view, HOST_CONTROL_HOT_Y);
    GLdouble moved[3];
    // Panel y grows downwards and OpenGL window y upwards, hence the flip: with top at 40 and a
    // view size of 360, a mouse y of 100 becomes 300.
    if (gluUnProject(x - left, MAIN_VIEW_SIZE - (y - top), depth, modelView, projection, viewport,
                     &moved[0], &moved[1], &moved[2]) != GL_TRUE)
        return;
    // A non-finite centre would be stored and then spoil the projection of every later move, so
    // the old one is kept.
    if (!(std::isfinite(moved[0]) && std::isfinite(moved[1]) && std::isfinite(moved[2])))
        return;
    for (int axis = 0; axis < 3; ++axis)
        record.clipPlanePoint[axis] = moved[axis];
}

} // namespace

void applyTransformTool(ModelerState &state, int x, int y, int dx, int dy, bool aboutZ)
{
    SurfaceSettings *record = currentRecord(state);
    if (!record)
        return;
    switch (state.transformMode) {
    case 0:
        // Moving uses the absolute mouse position, not dx and dy, so the centre jumps to the
        // cursor on the first move.
        if (!aboutZ)
            moveTo(state, *record, x, y);
        break;
    case 1:
        if (aboutZ) {
            record->clipPlaneAngles[2] += TRANSFORM_STEP * dx;
        } else {
            record->clipPlaneAngles[0] += TRANSFORM_STEP * dy;
            record->clipPlaneAngles[1] += TRANSFORM_STEP * dx;
        }
        break;
    case 2:
        // The floor keeps the quad from shrinking to nothing or turning negative: with an extent
        // of 2, a size of 1 dragged by -200 pixels stops at 0.2.
        if (!aboutZ)
            record->clipPlaneSize = std::max(record->clipPlaneSize + TRANSFORM_STEP * dx,
                                             SMALLEST_SIZE_SHARE * state.mainView.extent);
        break;
    default:
        break;
    }
    markPreviewDirty(state);
}

void resetTransform(ModelerState &state)
{
    SurfaceSettings *record = currentRecord(state);
    if (!record)
        return;
    switch (state.transformMode) {
    case 0:
        for (double &coordinate : record->clipPlanePoint)
            coordinate = 0.0;
        break;
    case 1:
        for (double &angle : record->clipPlaneAngles)
            angle = 0.0;
        break;
    case 2:
        record->clipPlaneSize = state.mainView.extent;
        break;
    default:
        break;
    }
    markPreviewDirty(state);
}

} // namespace kempt::plexmod
