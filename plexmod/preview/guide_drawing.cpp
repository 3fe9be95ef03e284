/*
 * Draws the current surface's guide and carries out the drawing side of picking a polygon for it.
 * A pick starts in preparePolygonPick, which sets pickMode and draws the candidates as outlines;
 * drawMainView then keeps that picture until pickHits is positive and calls startGuide, which
 * places the guide, ends the pick and regrows the fibers. Names for selection come from a running
 * counter in the shared tool state, so it must restart at 0 before a scan.
 */
#include "plexmod/preview/guide_drawing.h"

#include <GL/gl.h>

#include "plexmod/core/layer_polygons.h"
#include "plexmod/core/surface_guide.h"
#include "plexmod/geometry/guide_spline.h"
#include "plexmod/preview/fiber_lists.h"

namespace kempt::plexmod {

namespace {

constexpr float GUIDE_POINT_SIZE = 5.0f;
constexpr int GUIDE_CURVE_SAMPLES = 30;

// Guide points are stored in preview coordinates and go out unchanged, unlike the host's points in
// drawPickPolygon.
void sendPoint(const float point[3])
{
    glVertex3f(point[0], point[1], point[2]);
}

} // namespace

bool pickablePolygon(const PreviewState &state, const HostPolygonInfo &polygon)
{
    // The test for a current surface comes first because the name comparison dereferences it.
    return state.currentSurface && isGrowablePolygon(polygon) &&
           surfaceNameMatches(*state.currentSurface, polygon.surface);
}

void drawGuide(const SurfaceSettings &record)
{
    const int count = guidePointCount(record);
    const auto points = record.guidePoints;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POINT_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glPointSize(GUIDE_POINT_SIZE);
    glBegin(GL_POINTS);
    for (int i = 0; i < count; ++i) {
        // selectedGuidePoint counts from 1: the value 1 selects point 0, and 0 matches no point.
        // This test precedes the root's, so a selected root shows white.
        if (i + 1 == record.selectedGuidePoint)
            glColor3f(1.0f, 1.0f, 1.0f);
        else if (i == 0)
            glColor3f(1.0f, 0.0f, 1.0f);
        else
            glColor3f(0.0f, 1.0f, 0.0f);
        sendPoint(points[i]);
    }
    glEnd();

    glColor3f(1.0f, 1.0f, 0.0f);
    glBegin(GL_LINE_STRIP);
    const double step = 1.0f / GUIDE_CURVE_SAMPLES;
    for (int i = 0; i <= GUIDE_CURVE_SAMPLES; ++i) {
        // The parameter i * step runs from 0 to about 1 in 30 steps.
        Vec3 samplePreview;
        if (record.guideSplineType == 1)
            evalApproximatingGuide(i * step, count, points, samplePreview);
        else
            evalInterpolatingGuide(i * step, count, points, samplePreview);
        glVertex3d(samplePreview.x, samplePreview.y, samplePreview.z);
    }
    glEnd();

    glColor3f(0.5f, 0.5f, 0.0f);
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < count; ++i)
        sendPoint(points[i]);
    glEnd();
    glPopAttrib();
}

int drawPickPolygon(void *data, const HostPolygonInfo *polygon)
{
    auto &state = *static_cast<PreviewState *>(data);
    if (!polygon || !pickablePolygon(state, *polygon))
        return 0;
    const HostMeshEditOp &edit = *state.meshEdit;
    double normalObject[3] = {0.0, 0.0, 0.0};
    edit.polygonNormal(edit.state, polygon->id, normalObject);
    // A name cannot be loaded between glBegin and glEnd. It replaces the top of the name stack, so
    // a selection render must have pushed a name beforehand; in an ordinary render GL ignores it.
    glLoadName(static_cast<GLuint>(state.tools.pickCounter));
    glBegin(GL_POLYGON);
    for (int i = 0; i < polygon->vertexCount; ++i) {
        const HostPointInfo *point = edit.pointInfo(edit.state, polygon->vertices[i]);
        // A corner whose point the host does not return is left out and the polygon is drawn with
        // the rest.
        if (!point)
            continue;
        glNormal3d(normalObject[0], normalObject[1], -normalObject[2]);
        glVertex3d(point->position[0], point->position[1], -point->position[2]);
    }
    glEnd();
    // Counting just the polygons drawn makes the name the polygon's position among the qualifying
    // ones, in scan order.
    ++state.tools.pickCounter;
    return 0;
}

void drawGuidePointsForPick(const SurfaceSettings &record)
{
    if (record.guideOn != 1)
        return;
    glPushAttrib(GL_POINT_BIT);
    glPointSize(GUIDE_POINT_SIZE);
    for (int i = 0; i < guidePointCount(record); ++i) {
        glLoadName(static_cast<GLuint>(i));
        // One glBegin and glEnd pair per point, since the name has to change between points.
        glBegin(GL_POINTS);
        sendPoint(record.guidePoints[i]);
        glEnd();
    }
    glPopAttrib();
}

void preparePolygonPick(PreviewState &state)
{
    SurfaceSettings *record = state.currentSurface;
    if (!record)
        return;
    state.tools.pickMode = 1;
    state.tools.pickHits = 0;
    // Cleared so that the next draw does not start the pick again and wipe its hit count.
    record->guidePickPending = 0;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!state.meshEdit)
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT);
    glDisable(GL_LIGHTING);
    glColor3f(1.0f, 1.0f, 1.0f);
    glPolygonMode(GL_FRONT, GL_LINE);
    state.tools.pickCounter = 0;
    const HostMeshEditOp &edit = *state.meshEdit;
    edit.polygonScan(edit.state, drawPickPolygon, &state, HOST_LAYER_ACTIVE);
    glPopAttrib();
    glFinish();
}

void startGuide(PreviewState &state)
{
    SurfaceSettings *record = state.currentSurface;
    // With no captured polygon, or fewer than three corners, no guide is placed, but the pick
    // still ends below.
    if (record && record->guideVertices && record->guideVertexCount >= 3) {
        glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_POLYGON_BIT);
        glDisable(GL_LIGHTING);
        glColor3f(1.0f, 0.5f, 0.5f);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glBegin(GL_POLYGON);
        // The corners are stored as packed x, y, z triples, so corner 2 starts at element 6.
        for (int i = 0; i < record->guideVertexCount; ++i)
            glVertex3dv(record->guideVertices + 3 * i);
        glEnd();
        glPopAttrib();
        placeGuide(*record);
        // The fibers follow the new guide at once: a build right after the pick grows them
        // from the guideOffsets of this rebuild.
        record->previewDirty = 1;
    }
    state.tools.pickMode = 0;
    state.tools.pickHits = 0;
    // drawMainView has already passed its own dirty test when it calls this function, so the
    // rebuild happens here, in time for the draw that follows.
    if (record && record->previewDirty && state.previewInitialised)
        rebuildPreview(state);
}

} // namespace kempt::plexmod
