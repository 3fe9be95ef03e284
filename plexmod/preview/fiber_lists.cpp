#include "plexmod/preview/fiber_lists.h"

#include <GL/gl.h>

#include <cstdio>

#include "math/vec3.h"
#include "plexmod/core/fiber_growth.h"
#include "plexmod/core/surface_guide.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/preview/clip_drawing.h"
#include "plexmod/preview/display_lists.h"

namespace kempt::plexmod {

namespace {

// The fibers of a preview pass, as GL immediate-mode calls in preview coordinates.
void vertexPreview(const Vec3 &pointObject)
{
    glVertex3d(pointObject.x, pointObject.y, -pointObject.z);
}

void drawFiberPoint(const Vec3 &pointObject)
{
    glBegin(GL_POINTS);
    vertexPreview(pointObject);
    glEnd();
}

void drawFiberLine(const Vec3 *pathObject, int pointCount)
{
    glBegin(GL_LINE_STRIP);
    for (int j = 0; j < pointCount; ++j)
        vertexPreview(pathObject[j]);
    glEnd();
}

void drawFiberPolygon(const Vec3 &normalObject, const Vec3 *pointsObject, const int *vertices,
                      int vertexCount)
{
    glBegin(GL_POLYGON);
    glNormal3d(normalObject.x, normalObject.y, -normalObject.z);
    for (int v = 0; v < vertexCount; ++v)
        vertexPreview(pointsObject[vertices[v]]);
    glEnd();
}

const FiberDrawing FIBER_DRAWING{drawFiberPoint, drawFiberLine, drawFiberPolygon};

} // namespace

const FiberDrawing &previewFiberDrawing()
{
    return FIBER_DRAWING;
}

namespace {

// The part of a rebuild that does not wait for a draw: the growth limits (a surface beyond
// them shows no fibers, loses its list and becomes clean; the message comes once a change),
// then what the build reads too, the guide's offsets and the current surface's gravity and
// direction from the small views. False for a surface beyond the limits.
bool prepareRecord(PreviewState &state, SurfaceSettings &record)
{
    char what[SURFACE_NAME_SIZE + 32];
    std::snprintf(what, sizeof what, "The fibers of \"%s\"", record.name);
    if (!checkGrowthLimits(state, estimateGrowth(record), what)) {
        if (glContextCurrent())
            glDeleteLists(record.previewList[1], 1);
        record.previewDirty = 0;
        return false;
    }
    if (record.guideOn == 1)
        prepareGuideOffsets(record);
    // The small views show the current surface's vectors; another surface keeps its own.
    if (&record == state.currentSurface) {
        record.gravityDir = arrowAxis(state.gravityView);
        record.dirBias = arrowAxis(state.directionView);
    }
    return true;
}

} // namespace

void preparePreview(PreviewState &state)
{
    for (SurfaceSettings *record = state.surfaceList; record; record = record->next)
        if (record->previewDirty && record->grow)
            prepareRecord(state, *record);
}

void rebuildPreview(PreviewState &state)
{
    if (!glContextCurrent())
        return;
    for (SurfaceSettings *record = state.surfaceList; record; record = record->next) {
        if (!record->previewDirty)
            continue;
        if (!record->grow) {
            glDeleteLists(record->previewList[1], 1);
            continue;
        }
        if (!prepareRecord(state, *record))
            continue;
        glNewList(record->previewList[1], GL_COMPILE);
        glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, record->fiberColor);
        glMaterialf(GL_FRONT, GL_SHININESS, 128.0f);
        glColor4fv(record->fiberColor);
        if (record->fiberSides <= 1)
            glDisable(GL_LIGHTING);
        if (record->fiberSides < 3)
            glDisable(GL_CULL_FACE);
        GrowthPass pass(state, &FIBER_DRAWING);
        growSurface(pass, *record);
        glPopAttrib();
        glEndList();
        compileClipGlyph(*record);
        record->previewDirty = 0;
    }
}

} // namespace kempt::plexmod
