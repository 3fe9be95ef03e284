#include "plexmod/panel/guide_tools.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdlib>
#include <type_traits>

#include "math/vec3.h"
#include "plexmod/core/layer_polygons.h"
#include "plexmod/core/surface_guide.h"
#include "plexmod/panel/modeler_panel.h"
#include "plexmod/panel/panel_sync.h"
#include "plexmod/preview/guide_drawing.h"
#include "plexmod/preview/preview_views.h"
#include "plexmod/util/messages.h"

namespace kempt::plexmod {

namespace {

static_assert(std::is_same_v<GLuint, std::uint32_t>, "the selection buffer holds GLuint words");

// The name under which a selection render starts, before the first polygon or point: -1.
constexpr GLuint NO_NAME = ~GLuint{0};
constexpr double POLYGON_PICK_SIZE = 0.01;
constexpr double POINT_PICK_SIZE = 5.0;

// The main view's hot area, where the panel's mouse coordinates meet its window.
struct ViewOrigin {
    int left;
    int top;
};

ViewOrigin mainViewOrigin(const ModelerState &state)
{
    HostControl *view = state.controls[CONTROL_MAIN_VIEW];
    return ViewOrigin{controlInt(state, view, HOST_CONTROL_HOT_X),
                      controlInt(state, view, HOST_CONTROL_HOT_Y)};
}

// A selection render of what `drawNamed` draws, in a pick region of size x size pixels centred
// on the panel point (x, y), with the projection and model view of the main view's last draw.
// Returns the number of hit records, -1 when they overflowed the buffer.
template <typename DrawNamed>
int selectionRender(ModelerState &state, int x, int y, double size, DrawNamed drawNamed)
{
    const ViewOrigin origin = mainViewOrigin(state);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);

    glSelectBuffer(SELECTION_BUFFER_WORDS, state.tools.selectionBuffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(NO_NAME);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPickMatrix(x - origin.left, MAIN_VIEW_SIZE - (y - origin.top), size, size, viewport);
    glMultMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
    drawNamed();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    return glRenderMode(GL_RENDER);
}

// The name of the first hit record (names, zmin, zmax, then the names), or NO_NAME.
GLuint firstHitName(const ToolState &tools, int hits)
{
    if (hits <= 0)
        return NO_NAME;
    const std::uint32_t nameCount = tools.selectionBuffer[0];
    if (nameCount < 1 || nameCount > SELECTION_BUFFER_WORDS - 3)
        return NO_NAME;
    return tools.selectionBuffer[3 + nameCount - 1];
}

// A capture that could not store the polygon leaves the run unable to go on: the mesh edit
// ends with the scan's code (after the polygons' own data is released, which needs the edit)
// and the panel closes as if cancelled, so that no build runs on it.
void endEditAfterFailedScan(ModelerState &state, int code)
{
    releaseLayerData(state);
    state.meshEdit->done(state.meshEdit->state, code, 0);
    state.meshEdit = nullptr;
    if (state.panel && state.panelServices)
        state.panelServices->close(state.panel);
}

} // namespace

int captureGuidePolygon(void *data, const HostPolygonInfo *polygon)
{
    auto &state = *static_cast<ModelerState *>(data);
    if (!polygon || !pickablePolygon(state, *polygon))
        return 0;
    SurfaceSettings &record = *state.currentSurface;
    if (state.tools.pickCounter++ != record.guidePolygonIndex)
        return 0;
    const HostMeshEditOp &edit = *state.meshEdit;
    const int count = polygon->vertexCount;
    auto *verticesPreview = static_cast<double *>(std::malloc(sizeof(double) * 3 * count));
    if (!verticesPreview)
        return reportNoMemory(state.messages);
    for (int i = 0; i < count; ++i) {
        const HostPointInfo *point = edit.pointInfo(edit.state, polygon->vertices[i]);
        const double zero[3] = {0.0, 0.0, 0.0};
        const double *position = point ? point->position : zero;
        verticesPreview[3 * i] = position[0];
        verticesPreview[3 * i + 1] = position[1];
        verticesPreview[3 * i + 2] = -position[2];
    }
    double normalObject[3] = {0.0, 0.0, 0.0};
    edit.polygonNormal(edit.state, polygon->id, normalObject);
    std::free(record.guideVertices);
    record.guideVertices = verticesPreview;
    record.guideVertexCount = count;
    record.guideNormal = Vec3{normalObject[0], normalObject[1], -normalObject[2]};
    return 0;
}

void pickGuidePolygon(ModelerState &state, int x, int y)
{
    SurfaceSettings *record = state.currentSurface;
    if (!record || !state.meshEdit)
        return;
    const HostMeshEditOp &edit = *state.meshEdit;
    ToolState &tools = state.tools;
    tools.pickHits = selectionRender(state, x, y, POLYGON_PICK_SIZE, [&] {
        glPushAttrib(GL_POLYGON_BIT);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        tools.pickCounter = 0;
        edit.polygonScan(edit.state, drawPickPolygon, &state, HOST_LAYER_ACTIVE);
        glPopAttrib();
    });
    const GLuint name = firstHitName(tools, tools.pickHits);
    if (name == NO_NAME) {
        tools.pickHits = 0;
        return;
    }
    record->guidePolygonIndex = static_cast<std::int32_t>(name);
    tools.pickCounter = 0;
    if (const int code =
            edit.polygonScan(edit.state, captureGuidePolygon, &state, HOST_LAYER_ACTIVE)) {
        tools.pickHits = 0;
        endEditAfterFailedScan(state, code);
        return;
    }
    redrawControl(state, CONTROL_MAIN_VIEW);
}

void pickGuidePoint(ModelerState &state, int x, int y)
{
    SurfaceSettings *record = state.currentSurface;
    if (!record)
        return;
    ToolState &tools = state.tools;
    tools.pickHits =
        selectionRender(state, x, y, POINT_PICK_SIZE, [&] { drawGuidePointsForPick(*record); });
    record->selectedGuidePoint = 0;
    const GLuint name = firstHitName(tools, tools.pickHits);
    if (name == NO_NAME)
        return;
    const int selected = static_cast<int>(name) + 1;
    // The root stays where the pick put it.
    if (selected <= 1 || selected > guidePointCount(*record))
        return;
    record->selectedGuidePoint = selected;
    tools.dragState = DRAG_GUIDE_POINT;
    redrawControl(state, CONTROL_MAIN_VIEW);
}

void dragGuidePoint(ModelerState &state, int x, int y)
{
    SurfaceSettings *record = state.currentSurface;
    if (!record)
        return;
    const int selected = record->selectedGuidePoint;
    if (selected < 2 || selected > guidePointCount(*record))
        return;
    GLdouble modelview[16];
    GLdouble projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    float *pointPreview = record->guidePoints[selected - 1];
    GLdouble window[3];
    if (!gluProject(pointPreview[0], pointPreview[1], pointPreview[2], modelview, projection,
                    viewport, &window[0], &window[1], &window[2]))
        return;
    const ViewOrigin origin = mainViewOrigin(state);
    GLdouble moved[3];
    if (!gluUnProject(x - origin.left, MAIN_VIEW_SIZE - (y - origin.top), window[2], modelview,
                      projection, viewport, &moved[0], &moved[1], &moved[2]))
        return;
    for (int axis = 0; axis < 3; ++axis)
        pointPreview[axis] = static_cast<float>(moved[axis]);
}

void onGuideToggled(ModelerState &state, HostControl *)
{
    SurfaceSettings *record = state.currentSurface;
    if (!record)
        return;
    record->guideOn = controlValueInt(state, CONTROL_GUIDE);
    record->guidePickPending = record->guideOn != 0 ? 1 : 0;
    if (record->guideOn == 0) {
        // A pick still waiting for its click would keep the main view in wireframe.
        state.tools.pickMode = 0;
        state.tools.pickHits = 0;
    }
    markPreviewDirty(state);
}

void onGuideSplineTypeChanged(ModelerState &state, HostControl *)
{
    SurfaceSettings *record = state.currentSurface;
    if (!record)
        return;
    record->guideSplineType = controlValueInt(state, CONTROL_GUIDE_SPLINE_TYPE);
    record->previewDirty = 1;
}

void onGuideScaled(ModelerState &state, HostControl *)
{
    SurfaceSettings *record = state.currentSurface;
    if (!record)
        return;
    scaleGuide(*record, controlValueInt(state, CONTROL_GUIDE_SCALE));
    setControlInt(state, CONTROL_GUIDE_SCALE, 100);
    redrawControl(state, CONTROL_MAIN_VIEW);
}

} // namespace kempt::plexmod
