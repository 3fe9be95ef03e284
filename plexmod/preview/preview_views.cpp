#include "plexmod/preview/preview_views.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <string_view>
#include <vector>

#include "plexmod/core/fiber_growth.h"
#include "plexmod/core/layer_polygons.h"
#include "plexmod/core/surface_guide.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/preview/clip_drawing.h"
#include "plexmod/preview/display_lists.h"
#include "plexmod/preview/fiber_lists.h"
#include "plexmod/preview/guide_drawing.h"

namespace kempt::plexmod {

namespace {

// Starting bound for the search of the layer's extremes. The first point with coordinates between
// -1000000 and 1000000 replaces both the smallest and the largest of all three axes.
constexpr double FAR_COORDINATE = 1000000.0;
constexpr double SMALL_VIEW_EXTENT = 0.3;
// The small views' camera: 1.5, 5 and 3.1 x their extent, taken as the decimal values, which
// the products miss by one unit in the last place.
constexpr double SMALL_VIEW_Z_NEAR = 0.45;
constexpr double SMALL_VIEW_Z_FAR = 1.5;
constexpr double SMALL_VIEW_DISTANCE = 0.93;
constexpr int GRID_DIVISIONS = 4;
constexpr double SMALL_GRID_EXTENT = 1.0;

// The arrow of the small views, a closed outline in the plane z = 0 pointing along +y.
constexpr double ARROW[8][2] = {{0.0, 0.3},   {-0.15, 0.15}, {-0.05, 0.15}, {-0.05, -0.3},
                                {0.05, -0.3}, {0.05, 0.15},  {0.15, 0.15},  {0.0, 0.3}};

void setIdentity(double m[16])
{
    // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

// Resets the whole record, so initialised is false again and the camera of a small view is set
// afresh at its next draw. It also zeroes extremePoints, which the main view must then have reset
// to the far bounds.
void initView(PreviewView &view, double trackballRadius)
{
    view = PreviewView{};
    view.fovy = 45.0;
    view.trackballRadius = trackballRadius;
    setIdentity(view.rotation);
}

// One filled polygon in preview coordinates (z negated), with the host's polygon normal.
void drawLayerPolygon(const HostMeshEditOp *edit, HostPolygonID id, const HostPointID *vertices,
                      int vertexCount)
{
    // Points and normal are asked of the host by ID at drawing time, so the IDs must still be
    // valid in the current mesh edit.
    double normalObject[3] = {0.0, 0.0, 0.0};
    edit->polygonNormal(edit->state, id, normalObject);
    glBegin(GL_POLYGON);
    for (int i = 0; i < vertexCount; ++i) {
        const HostPointInfo *point = edit->pointInfo(edit->state, vertices[i]);
        if (!point)
            continue;
        glNormal3d(normalObject[0], normalObject[1], -normalObject[2]);
        glVertex3d(point->position[0], point->position[1], -point->position[2]);
    }
    glEnd();
}

// Polygon-scan data of the polygon lists: the state and the record whose polygons are drawn.
struct SurfaceDrawScan {
    PreviewState *state;
    const SurfaceSettings *record;
};

// The slower way, used when the groups could not be built: one scan per record, with the name
// compared for each qualifying polygon.
int drawSurfacePolygon(void *data, const HostPolygonInfo *polygon)
{
    const auto &scan = *static_cast<SurfaceDrawScan *>(data);
    if (!isGrowablePolygon(*polygon) || !surfaceNameMatches(*scan.record, polygon->surface))
        return 0;
    drawLayerPolygon(scan.state->meshEdit, polygon->id, polygon->vertices, polygon->vertexCount);
    return 0;
}

// The layer's qualifying polygons grouped by surface name, from one polygon scan, so that the
// polygon lists of all records are compiled without a scan per record. Every record of a name
// draws that name's group, in scan order.
struct PolygonsByName {
    struct Polygon {
        HostPolygonID id;
        // An index and not a pointer, because `vertices` may move as it grows. A triangle followed
        // by a quad gives firstVertex 0 and 3, with 7 IDs stored in all.
        std::size_t firstVertex; // in `vertices`
        int vertexCount;
    };
    SurfaceNameIndex<std::size_t> groupOf;       // name key -> index in `groups`
    std::vector<std::vector<std::size_t>> groups; // numbers in `polygons`
    std::vector<Polygon> polygons;
    std::vector<HostPointID> vertices;
    // Set when an allocation failed during the scan; the groups are then incomplete and must not
    // be drawn from.
    bool outOfMemory = false;
};

int gatherPolygon(void *data, const HostPolygonInfo *polygon)
{
    auto &byName = *static_cast<PolygonsByName *>(data);
    // A polygon without a name matches no record and is drawn in no list.
    if (!isGrowablePolygon(*polygon) || !polygon->surface)
        return 0;
    try {
        const std::string_view key = surfaceNameKey(polygon->surface);
        auto group = byName.groupOf.find(key);
        if (group == byName.groupOf.end()) {
            byName.groups.emplace_back();
            group = byName.groupOf.emplace(key, byName.groups.size() - 1).first;
        }
        // Records the number the polygon is about to get. The push must therefore come before the
        // one into `polygons`, whose size is still that number.
        byName.groups[group->second].push_back(byName.polygons.size());
        byName.polygons.push_back({polygon->id, byName.vertices.size(), polygon->vertexCount});
        byName.vertices.insert(byName.vertices.end(), polygon->vertices,
                               polygon->vertices + polygon->vertexCount);
    } catch (const std::bad_alloc &) {
        // The exception is stopped here because the host's scan lies between this callback and
        // firstMainDraw. The flag reports the failure even if the scan's result does not.
        byName.outOfMemory = true;
        return 1;
    }
    return 0;
}

// Draws the record's polygons into the open list: from the groups when they were gathered,
// else with a polygon scan of its own.
void drawRecordPolygons(PreviewState &state, const SurfaceSettings &record,
                        const PolygonsByName *byName)
{
    const HostMeshEditOp *edit = state.meshEdit;
    if (!byName) {
        SurfaceDrawScan scan{&state, &record};
        edit->polygonScan(edit->state, drawSurfacePolygon, &scan, HOST_LAYER_ACTIVE);
        return;
    }
    const auto group = byName->groupOf.find(surfaceNameKey(record.name));
    // A surface without qualifying polygons gets an empty list.
    if (group == byName->groupOf.end())
        return;
    for (std::size_t number : byName->groups[group->second]) {
        const PolygonsByName::Polygon &polygon = byName->polygons[number];
        drawLayerPolygon(edit, polygon.id, byName->vertices.data() + polygon.firstVertex,
                         polygon.vertexCount);
    }
}

// Keeps, per axis, the first point with the smallest and the first with the largest
// coordinate, in preview coordinates.
int scanExtremePoint(void *data, const HostPointInfo *point)
{
    auto &view = *static_cast<PreviewView *>(data);
    const double preview[3] = {point->position[0], point->position[1], -point->position[2]};
    for (int axis = 0; axis < 3; ++axis) {
        double *smallest = view.extremePoints[2 * axis];
        double *largest = view.extremePoints[2 * axis + 1];
        // Two separate tests and no else: the first point scanned has to become both the smallest
        // and the largest. The whole point is copied because firstMainDraw measures distances
        // between these points.
        if (preview[axis] < smallest[axis])
            std::memcpy(smallest, preview, sizeof preview);
        if (preview[axis] > largest[axis])
            std::memcpy(largest, preview, sizeof preview);
    }
    return 0;
}

double pointDistance(const double a[3], const double b[3])
{
    const double dx = a[0] - b[0];
    const double dy = a[1] - b[1];
    const double dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void setupMainGlState(const PreviewState &state)
{
    // Clockwise polygons are front faces and the others are culled, which is why setting materials
    // for GL_FRONT is enough. The clip lists switch culling and lighting back on at their end to
    // return to this state.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glClearColor(state.backgroundColor[0], state.backgroundColor[1], state.backgroundColor[2],
                 1.0f);
    glEnable(GL_MAP1_VERTEX_3);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    const GLfloat diffuse[4] = {0.7f, 0.7f, 0.7f, 1.0f};
    const GLfloat specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
}

// The main view's first draw: its GL state, the polygon lists of the records, the clip
// outlines read before any context was current, and the floor grid.
void firstMainDraw(PreviewState &state)
{
    setupMainGlState(state);
    const HostMeshEditOp *edit = state.meshEdit;

    // List numbers are fixed, so lists of an earlier run may still exist under them.
    for (const SurfaceSettings *record = state.surfaceList; record; record = record->next) {
        glDeleteLists(record->previewList[1], 1);
        glDeleteLists(record->previewList[2], 1);
        glDeleteLists(record->clipOutlineList, 1);
    }
    compilePendingOutlines(state.pendingOutlines);

    // Without the memory for the groups, each record scans the layer itself.
    std::unique_ptr<PolygonsByName> byName(new (std::nothrow) PolygonsByName);
    if (byName && (edit->polygonScan(edit->state, gatherPolygon, byName.get(),
                                     HOST_LAYER_ACTIVE) != 0 ||
                   byName->outOfMemory))
        byName.reset();
    for (SurfaceSettings *record = state.surfaceList; record; record = record->next) {
        glNewList(record->previewList[0], GL_COMPILE);
        const GLfloat colour[4] = {record->surfaceColor[0], record->surfaceColor[1],
                                   record->surfaceColor[2], record->surfaceDiffuse};
        glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
        glMaterialf(GL_FRONT, GL_SHININESS, surfaceShininess(*record));
        drawRecordPolygons(state, *record, byName.get());
        glEndList();
    }
    byName.reset();

    compileGrid(GRID_DIVISIONS, 2.0 * state.mainView.extent, MAIN_GRID_LIST);
}

void loadProjection(const PreviewView &view)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(view.fovy, view.aspect, view.zNear, view.zFar);
    // Callers go on with glLoadIdentity and rely on the model view being the selected matrix here.
    glMatrixMode(GL_MODELVIEW);
}

// Camera distance and pan, the pending trackball turn, the stored rotation, and the box
// centre moved to the origin.
void loadViewTransform(PreviewView &view)
{
    glTranslated(view.pan[0], view.pan[1], view.pan[2] - view.distance);
    // The pending drag has to be folded into view.rotation before that matrix is multiplied in, or
    // the picture would lag one draw behind the mouse.
    if (view.dragDx != 0 || view.dragDy != 0)
        applyTrackball(view);
    glMultMatrixd(view.rotation);
    // Being the last call, this acts on the vertices first, so the layer turns about its box
    // centre. For x from -1 to 3 the box side is 4 and the shift is -(2 - 1) = -1, which takes the
    // centre 1 to 0.
    glTranslated(-(view.boxSize[0] / 2.0 + view.extremePoints[0][0]),
                 -(view.boxSize[1] / 2.0 + view.extremePoints[2][1]),
                 -(view.boxSize[2] / 2.0 + view.extremePoints[4][2]));
}

void regularMainDraw(PreviewState &state)
{
    PreviewView &view = state.mainView;
    glViewport(0, 0, MAIN_VIEW_SIZE, MAIN_VIEW_SIZE);
    glClearColor(state.backgroundColor[0], state.backgroundColor[1], state.backgroundColor[2],
                 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    loadProjection(view);
    glLoadIdentity();
    loadViewTransform(view);
    // The grid is drawn under the view transform and turns with the layer, unlike the floor of the
    // small views.
    if (state.gridOn)
        glCallList(MAIN_GRID_LIST);
    for (const SurfaceSettings *record = state.surfaceList; record; record = record->next) {
        if (record->hidden)
            continue;
        glCallList(record->previewList[0]);
        // GL ignores a call to a list that does not exist, so a surface whose fiber list was
        // deleted simply shows its polygons.
        glCallList(record->previewList[1]);
        if (record->clipObjectOn && !record->clipOutlineHidden)
            glCallList(record->clipOutlineList);
        if (record->lengthClipOn)
            drawClipQuad(*record);
        if (record->guideOn == 1 && record == state.currentSurface)
            drawGuide(*record);
    }
    glFinish();
    glFlush();
}

void firstSmallDraw(PreviewView &view, double trackballRadius)
{
    view.extent = SMALL_VIEW_EXTENT;
    view.zNear = SMALL_VIEW_Z_NEAR;
    view.zFar = SMALL_VIEW_Z_FAR;
    view.distance = SMALL_VIEW_DISTANCE;
    view.aspect = 1.0;
    view.trackballRadius = trackballRadius;
    // Keeps later draws from setting the camera again.
    view.initialised = true;
}

void drawSmallView(PreviewState &state, PreviewView &view, int size, double trackballRadius)
{
    if (!view.initialised)
        firstSmallDraw(view, trackballRadius);
    glViewport(0, 0, size, size);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    loadProjection(view);

    // The floor stays level whatever the arrow's rotation.
    glLoadIdentity();
    glTranslated(0.0, 0.0, view.pan[2] - view.distance);
    glTranslated(0.0, -view.boxSize[1] / 2.0, 0.0);
    // Both small views use this list number, so it is compiled right before it is called.
    compileGrid(GRID_DIVISIONS, SMALL_GRID_EXTENT, SMALL_GRID_LIST);
    glCallList(SMALL_GRID_LIST);

    glLoadIdentity();
    loadViewTransform(view);
    glDisable(GL_LIGHTING);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_LINE_STRIP);
    for (const auto &corner : ARROW)
        glVertex3d(corner[0], corner[1], 0.0);
    glEnd();
    glFinish();
    glFlush();

    // This comes after the drawing because loadViewTransform has by then turned the arrow, and the
    // main view's rebuild reads the new axis. A surface with grow off stays dirty through
    // rebuilds; without the grow test it would trigger the hook at each draw of a small view.
    const SurfaceSettings *current = state.currentSurface;
    if (current && current->previewDirty && current->grow && state.hooks.mainViewStale)
        state.hooks.mainViewStale(state.hooks.owner);
}

} // namespace

void initPreviewState(PreviewState &state)
{
    // A smaller radius makes the same drag turn the view further: 50 pixels turn the direction
    // arrow by 45 degrees but the main view by about 17.
    initView(state.mainView, 160.0);
    initView(state.gravityView, 70.0);
    initView(state.directionView, 50.0);
    // With this element at -1, arrowAxis gives (0, -1, 0), so gravity starts out pointing down.
    // The direction arrow keeps the identity and starts along +y.
    state.gravityView.rotation[5] = -1.0;
    // Has to follow initView, whose zeroed extremes would draw the origin into the layer's box.
    resetLayerExtremes(state);
}

void resetLayerExtremes(PreviewState &state)
{
    for (int axis = 0; axis < 3; ++axis)
        for (int c = 0; c < 3; ++c) {
            state.mainView.extremePoints[2 * axis][c] = FAR_COORDINATE;
            state.mainView.extremePoints[2 * axis + 1][c] = -FAR_COORDINATE;
        }
}

// Compiles a square floor in the plane y = 0, centred on the origin. Four divisions over an extent
// of 1.0 give five lines each way, at -0.5, -0.25, 0, 0.25 and 0.5. No other list may be open at
// the call, since GL does not nest list compilation, and divisions must not be 0.
void compileGrid(int divisions, double extent, int list)
{
    const double half = extent / 2.0;
    const double spacing = extent / divisions;
    glNewList(list, GL_COMPILE);
    // Saved and restored inside the list, so playing it leaves the caller's lighting and colour
    // unchanged.
    glPushAttrib(GL_LIGHTING_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_LINES);
    for (int i = 0; i <= divisions; ++i) {
        const double at = -half + i * spacing;
        glVertex3d(at, 0.0, -half);
        glVertex3d(at, 0.0, half);
    }
    for (int i = 0; i <= divisions; ++i) {
        const double at = -half + i * spacing;
        glVertex3d(-half, 0.0, at);
        glVertex3d(half, 0.0, at);
    }
    glEnd();
    glPopAttrib();
    glEndList();
}

bool setUpPreview(PreviewState &state)
{
    collectSurfaces(state);
    state.previewSetUp = true;

    const HostMeshEditOp *edit = state.meshEdit;
    PreviewView &view = state.mainView;
    edit->pointScan(edit->state, scanExtremePoint, &view, HOST_LAYER_ACTIVE);
    double greatest = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        view.boxSize[axis] =
            view.extremePoints[2 * axis + 1][axis] - view.extremePoints[2 * axis][axis];
        const double spread =
            pointDistance(view.extremePoints[2 * axis], view.extremePoints[2 * axis + 1]);
        if (spread > greatest)
            greatest = spread;
    }
    view.extent = 1.1 * greatest * 0.5;
    state.extent = view.extent;
    view.zNear = 1.5 * view.extent;
    view.zFar = 4.6 * view.extent;
    view.distance = 3.1 * view.extent;
    view.aspect = 1.0;
    view.trackballRadius = 160.0;
    for (SurfaceSettings *record = state.surfaceList; record; record = record->next) {
        record->clipPlanePoint[1] = view.extremePoints[2][1];
        record->clipPlaneSize = view.extent;
    }

    state.currentSurface = state.surfaceList;
    if (!state.currentSurface)
        return false;
    state.currentSurface->guidePickPending = 0;
    if (state.hooks.surfacesCollected)
        state.hooks.surfacesCollected(state.hooks.owner);
    return true;
}

void drawMainView(PreviewState &state)
{
    if (!state.previewSetUp)
        return;
    // The lists first, then the rebuild: a view first drawn late (its host put its draws off
    // while no one could see it) shows the dirty surfaces' fibers at once.
    if (!state.previewInitialised) {
        state.previewInitialised = true;
        firstMainDraw(state);
    }
    if (state.currentSurface) {
        if (state.currentSurface->guidePickPending)
            preparePolygonPick(state);
        if (state.currentSurface->previewDirty)
            rebuildPreview(state);
    }
    // While the guide polygon pick waits for a hit, the pick wireframe stays on screen.
    if (state.tools.pickMode == 1) {
        if (state.tools.pickHits <= 0)
            return;
        startGuide(state);
    }
    if (!state.surfaceList)
        return;
    regularMainDraw(state);
}

void drawGravityView(PreviewState &state)
{
    drawSmallView(state, state.gravityView, GRAVITY_VIEW_SIZE, 70.0);
}

void drawDirectionView(PreviewState &state)
{
    drawSmallView(state, state.directionView, DIRECTION_VIEW_SIZE, 50.0);
}

void deletePreviewLists(const PreviewState &state)
{
    if (!glContextCurrent())
        return;
    // Deletes the two numbers 1 and 2: the main grid and the scratch list. The loop may name list
    // 2 again, which does no harm because GL ignores numbers without a list.
    glDeleteLists(MAIN_GRID_LIST, 2);
    for (const SurfaceSettings *record = state.surfaceList; record; record = record->next) {
        for (int list : record->previewList)
            glDeleteLists(list, 1);
        glDeleteLists(record->clipOutlineList, 1);
    }
}

// Turns the pending drag into a rotation, using GL's matrix stack for the multiplication, so a
// context must be current. The caller's model view and matrix mode are put back.
void applyTrackball(PreviewView &view)
{
    const double dx = view.dragDx;
    const double dy = view.dragDy;
    const double d = std::sqrt(dx * dx + dy * dy);
    const double r = view.trackballRadius;
    view.dragDx = 0;
    view.dragDy = 0;
    // Without this, a zero drag would divide by zero in the axis below.
    if (d == 0.0)
        return;
    // The angle whose tangent is d / r: a drag as long as the radius gives 45 degrees, and longer
    // ones approach 90 without reaching it.
    const double angle = std::asin(d / std::sqrt(d * d + r * r)) * 180.0 / std::numbers::pi;
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The axis lies in the screen plane at right angles to the drag: a purely horizontal drag of
    // (10, 0) turns about (0, 1, 0).
    glRotated(angle, dy / d, dx / d, 0.0);
    // The old rotation is multiplied in after the new turn, so the turn follows the screen's axes
    // and not those of the already rotated scene.
    glMultMatrixd(view.rotation);
    glGetDoublev(GL_MODELVIEW_MATRIX, view.rotation);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(mode));
}

} // namespace kempt::plexmod
