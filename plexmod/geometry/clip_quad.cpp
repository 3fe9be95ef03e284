#include "plexmod/geometry/clip_quad.h"

#include "plexmod/panel/panel_handlers.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "math/mat4.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/modeler_panel.h"
#include "plexmod/panel/modeler_state.h"
#include "plexmod/preview/preview_views.h"

namespace kempt::plexmod {

namespace {

constexpr double RADIANS_TO_DEGREES = 57.29578;
constexpr double TRANSFORM_STEP = 0.005;    // radians or size units per pixel dragged
constexpr double SMALLEST_SIZE_SHARE = 0.1; // of the main view's extent

// The quad's corners in its own plane y = 0, as (x, z), in units of the size.
constexpr double QUAD_CORNERS[4][2] = {{-0.27, 0.18}, {-0.27, -0.18}, {0.45, -0.18}, {0.45, 0.18}};

// The glyph: a flat shape in the plane y = 0, as (x, z) in units of the size, and its filled
// polygons as vertex numbers (at most five each, -1 after the last).
constexpr double GLYPH_VERTICES[33][2] = {
    {0.1, 0.0},       {0.45, 0.1},    {0.35, 0.15},   {0.0, 0.05},    {-0.1, 0.15},   {-0.25, 0.15},
    {-0.25, 0.05},    {-0.22, 0.13},  {-0.25, -0.05}, {-0.25, -0.15}, {-0.1, -0.15},  {0.0, -0.05},
    {0.35, -0.15},    {0.45, -0.1},   {-0.17, 0.18},  {-0.17, -0.18}, {-0.27, -0.1},  {-0.27, 0.1},
    {-0.1, 0.0},      {-0.1, 0.03},   {-0.22, 0.07},  {-0.23, 0.1},   {-0.17, 0.15},  {-0.1, 0.05},
    {-0.1, -0.05},    {-0.1, 0.0},    {-0.12, 0.11},  {-0.1, -0.03},  {-0.22, -0.07}, {-0.23, -0.1},
    {-0.224, -0.132}, {-0.17, -0.15}, {-0.12, -0.11}};
constexpr int GLYPH_POLYGONS[15][5] = {
    {8, 18, 25, 27, 28},  {16, 8, 28, 29, -1},  {9, 16, 29, 30, -1}, {15, 9, 30, 31, -1},
    {10, 15, 31, 32, -1}, {11, 10, 32, 24, -1}, {20, 19, 25, 18, 6}, {21, 20, 6, 17, -1},
    {7, 21, 17, 5, -1},   {22, 7, 5, 14, -1},   {4, 26, 22, 14, -1}, {3, 23, 26, 4, -1},
    {3, 0, 11, 24, 23},   {0, 13, 12, 11, -1},  {3, 2, 1, 0, -1}};

// The quad's own frame in preview orientation, as the main view draws it (drawClipQuad): the
// rotation about z first, then about x, then about y, then the move to clipPlanePoint.
Mat4 previewFromQuad(const SurfaceSettings &record, bool withMove)
{
    Mat4 m = identityMatrix();
    rotateZ(m, record.clipPlaneAngles[2]);
    rotateX(m, record.clipPlaneAngles[0]);
    rotateY(m, record.clipPlaneAngles[1]);
    if (withMove)
        translate(m, record.clipPlanePoint[0], record.clipPlanePoint[1], record.clipPlanePoint[2]);
    return m;
}

Vec3 objectFromPreview(const Vec3 &preview)
{
    return Vec3{preview.x, preview.y, -preview.z};
}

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
    if (gluProject(point[0], point[1], point[2], modelView, projection, viewport, &windowX,
                   &windowY, &depth) != GL_TRUE)
        return;
    HostControl *view = state.controls[CONTROL_MAIN_VIEW];
    const int left = controlInt(state, view, HOST_CONTROL_HOT_X);
    const int top = controlInt(state, view, HOST_CONTROL_HOT_Y);
    GLdouble moved[3];
    if (gluUnProject(x - left, MAIN_VIEW_SIZE - (y - top), depth, modelView, projection, viewport,
                     &moved[0], &moved[1], &moved[2]) != GL_TRUE)
        return;
    if (!(std::isfinite(moved[0]) && std::isfinite(moved[1]) && std::isfinite(moved[2])))
        return;
    for (int axis = 0; axis < 3; ++axis)
        record.clipPlanePoint[axis] = moved[axis];
}

} // namespace

ClipQuadData computeClipQuadData(const SurfaceSettings &record)
{
    ClipQuadData quad;
    Vec3 normalPreview;
    transformPoint(Vec3{0.0, 1.0, 0.0}, previewFromQuad(record, false), normalPreview);
    quad.clipPlaneNormal = objectFromPreview(normalPreview);
    normalize(quad.clipPlaneNormal);

    const double ax = std::fabs(quad.clipPlaneNormal.x);
    const double ay = std::fabs(quad.clipPlaneNormal.y);
    const double az = std::fabs(quad.clipPlaneNormal.z);
    if (ay >= ax)
        quad.clipDropAxis = az > ay ? 2 : 1;
    else
        quad.clipDropAxis = az > ax ? 2 : 0;

    const Mat4 placement = previewFromQuad(record, true);
    const double size = record.clipPlaneSize;
    for (int i = 0; i < 4; ++i) {
        Vec3 cornerPreview;
        transformPoint(Vec3{QUAD_CORNERS[i][0] * size, 0.0, QUAD_CORNERS[i][1] * size}, placement,
                       cornerPreview);
        const Vec3 corner = objectFromPreview(cornerPreview);
        const double kept[3][2] = {
            {corner.y, corner.z}, {corner.x, corner.z}, {corner.x, corner.y}};
        quad.clipQuad2D[i][0] = kept[quad.clipDropAxis][0];
        quad.clipQuad2D[i][1] = kept[quad.clipDropAxis][1];
    }
    quad.clipPlaneOrigin = objectFromPreview(
        Vec3{record.clipPlanePoint[0], record.clipPlanePoint[1], record.clipPlanePoint[2]});
    return quad;
}

void applyTransformTool(ModelerState &state, int x, int y, int dx, int dy, bool aboutZ)
{
    SurfaceSettings *record = currentRecord(state);
    if (!record)
        return;
    switch (state.transformMode) {
    case 0:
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

void compileClipGlyph(const SurfaceSettings &record)
{
    const double size = record.clipPlaneSize;
    glNewList(record.previewList[2], GL_COMPILE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glColor3f(1.0f, 0.2f, 0.2f);
    for (const auto &polygon : GLYPH_POLYGONS) {
        glBegin(GL_POLYGON);
        for (int vertex : polygon) {
            if (vertex < 0)
                break;
            glVertex3d(GLYPH_VERTICES[vertex][0] * size, 0.0, GLYPH_VERTICES[vertex][1] * size);
        }
        glEnd();
    }
    glBegin(GL_LINE_LOOP);
    for (const auto &corner : QUAD_CORNERS)
        glVertex3d(corner[0] * size, 0.0, corner[1] * size);
    glEnd();
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEndList();
}

void drawClipQuad(const SurfaceSettings &record)
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslated(record.clipPlanePoint[0], record.clipPlanePoint[1], record.clipPlanePoint[2]);
    glRotated(record.clipPlaneAngles[1] * RADIANS_TO_DEGREES, 0.0, 1.0, 0.0);
    glRotated(record.clipPlaneAngles[0] * RADIANS_TO_DEGREES, 1.0, 0.0, 0.0);
    glRotated(record.clipPlaneAngles[2] * RADIANS_TO_DEGREES, 0.0, 0.0, 1.0);
    glCallList(record.previewList[2]);
    glPopMatrix();
}

} // namespace kempt::plexmod
