/*
 * Connects the clip, transform, collision and settings file controls to the current surface
 * record. A handler stores the control's value or calls the routine behind it, then marks the
 * preview dirty or rebuilds it. The file buttons share one handler, told apart by comparing the
 * control pointer with the two stored buttons. A successful load also turns the two small-view
 * arrows, because the next rebuild copies gravityDir and dirBias back from them.
 */
#include "plexmod/panel/tools2_handlers.h"

#include <cmath>
#include <cstring>

#include "plexmod/core/settings_file.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/clip_flows.h"
#include "plexmod/panel/clip_transform.h"
#include "plexmod/panel/modeler_panel.h"
#include "plexmod/panel/modeler_state.h"
#include "plexmod/panel/panel_sync.h"
#include "plexmod/preview/preview_views.h"

namespace kempt::plexmod {

namespace {

// A file button holds a path of up to 256 characters.
constexpr int FILE_BUTTON_PATH_SIZE = 257;
// An arrow axis this close to unit length is taken as it is.
constexpr double UNIT_LENGTH_SLACK = 1e-6;
// Below this, 1 + cos of the turn counts as a half turn.
constexpr double HALF_TURN_SLACK = 1e-12;

// Emptying the buffer first makes a call that writes nothing read as "no path". The last byte is
// set to zero afterwards, so a text that fills the buffer still ends inside it.
bool controlPath(const ModelerState &state, HostControl *control,
                 char (&path)[FILE_BUTTON_PATH_SIZE])
{
    path[0] = '\0';
    HostPanelValue value{};
    value.type = HOST_VALUE_TEXT;
    value.v.text.buffer = path;
    value.v.text.length = FILE_BUTTON_PATH_SIZE;
    state.panelServices->controlGet(control, HOST_CONTROL_VALUE, &value);
    path[FILE_BUTTON_PATH_SIZE - 1] = '\0';
    return value.type == HOST_VALUE_TEXT && path[0] != '\0';
}

} // namespace

void onLengthClipChanged(ModelerState &state, HostControl *)
{
    if (!state.currentSurface)
        return;
    state.currentSurface->lengthClipOn = controlValueInt(state, CONTROL_LENGTH_CLIP);
    markPreviewDirty(state);
}

void onTransformChanged(ModelerState &state, HostControl *)
{
    // transformMode belongs to the panel state and not to a record, so it is stored without a test
    // for a current surface.
    state.transformMode = controlValueInt(state, CONTROL_TRANSFORM);
    markPreviewDirty(state);
}

void onClipResetPressed(ModelerState &state, HostControl *)
{
    resetTransform(state);
}

void onClipObjectChanged(ModelerState &state, HostControl *)
{
    if (!state.currentSurface)
        return;
    onClipObjectToggled(state);
    markPreviewDirty(state);
}

void onClipHideChanged(ModelerState &state, HostControl *)
{
    if (!state.currentSurface)
        return;
    state.currentSurface->clipOutlineHidden = controlValueInt(state, CONTROL_CLIP_HIDE);
    markPreviewDirty(state);
}

void onSelfCollisionChanged(ModelerState &state, HostControl *)
{
    // A false return means there is nothing new to grow from, so the preview stays as it is.
    if (onSelfCollisionToggled(state))
        rebuildPreviewNow(state);
}

void onSettingsFileButton(ModelerState &state, HostControl *control)
{
    SurfaceSettings *record = state.currentSurface;
    if (!record || !control)
        return;
    char path[FILE_BUTTON_PATH_SIZE];
    const bool named = controlPath(state, control, path);
    if (control == state.controls[CONTROL_SAVE_SURFACE]) {
        if (named)
            saveSurfaceSettings(*record, path);
        return;
    }
    if (control != state.controls[CONTROL_LOAD_SURFACE])
        return;
    if (named && loadSurfaceSettings(*record, path, state.messages)) {
        // Without these two calls the rebuild would overwrite the loaded vectors with the axes the
        // arrows had before.
        pointArrowAlong(state.gravityView, record->gravityDir);
        pointArrowAlong(state.directionView, record->dirBias);
        redrawControl(state, CONTROL_GRAVITY_VIEW);
        redrawControl(state, CONTROL_DIRECTION_VIEW);
    }
    // The flag has to be set before the main view is redrawn, since drawMainView regrows the
    // fibers when it finds it set.
    record->previewDirty = 1;
    refreshControls(state);
    redrawControl(state, CONTROL_MAIN_VIEW);
}

bool pointArrowAlong(PreviewView &view, const Vec3 &axis)
{
    // Nothing has been written to the view yet, so these early returns leave its old rotation
    // whole.
    if (!(std::isfinite(axis.x) && std::isfinite(axis.y) && std::isfinite(axis.z)))
        return false;
    const double axisLength = length(axis);
    if (!(axisLength > 0.0))
        return false;
    // The arrow's axis is column 1 of the rotation, in preview orientation (z negated).
    Vec3 column1{axis.x, axis.y, -axis.z};
    if (std::fabs(axisLength - 1.0) > UNIT_LENGTH_SLACK)
        normalize(column1);
    // The turn formula needs a unit vector, while column1 may keep its tiny length error, so t is
    // a separate copy.
    Vec3 t = column1;
    normalize(t);

    // The turn of least angle taking +y to t: I + K + K^2 / (1 + cos), K the cross matrix of
    // y x t = (tz, 0, -tx).
    Vec3 column0{1.0, 0.0, 0.0};
    Vec3 column2{0.0, 0.0, -1.0};
    const double onePlusCos = 1.0 + t.y;
    if (onePlusCos > HALF_TURN_SLACK) {
        // For the host axis (0, 0, -1), t is (0, 0, 1) and onePlusCos is 1, which gives column0 =
        // (1, 0, 0) and column2 = (0, -1, 0).
        column0 = Vec3{1.0 - t.x * t.x / onePlusCos, -t.x, -t.x * t.z / onePlusCos};
        column2 = Vec3{-t.x * t.z / onePlusCos, -t.z, 1.0 - t.z * t.z / onePlusCos};
    } else {
        // Near -y the division above would blow up, so column0 stays at +x and column2 is made
        // perpendicular to it and to t.
        cross(column0, t, column2);
        normalize(column2);
    }
    double *m = view.rotation;
    const Vec3 columns[3] = {column0, column1, column2};
    for (int c = 0; c < 3; ++c) {
        // Column-major order puts column1 into m[4] to m[6], where arrowAxis reads it and negates
        // z back.
        m[4 * c] = columns[c].x;
        m[4 * c + 1] = columns[c].y;
        m[4 * c + 2] = columns[c].z;
        m[4 * c + 3] = 0.0;
    }
    m[12] = 0.0;
    m[13] = 0.0;
    m[14] = 0.0;
    m[15] = 1.0;
    return true;
}

} // namespace kempt::plexmod
