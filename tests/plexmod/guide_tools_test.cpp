// The mouse and key tools and the guide tools on the Modeler panel, built from the tool's core
// in the test's own process: the real mesh edit, the headless panel service with its OSMesa
// controls, and panel scripts acting as the user. The state stays readable between and after
// the scripts, and the main view's context can be made current to act in the middle of a drag
// and to read its matrices and pixels. Picks run through real OpenGL selection.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "hostapp/gl/osmesa_context.h"
#include "hostapp/mesh/mesh.h"
#include "hostapp/mesh_edit/mesh_edit_session.h"
#include "hostapp/panels/panel_service.h"
#include "hostapp/services/host_session.h"
#include "plexmod/core/fiber_growth.h"
#include "plexmod/core/layer_polygons.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/counters.h"
#include "plexmod/panel/modeler_panel.h"
#include "plexmod/panel/mouse_tools.h"
#include "plexmod/panel/panel_handlers.h"
#include "plexmod/preview/preview_views.h"

namespace kempt::plexmod {
namespace {

using host::Mesh;

// Drives the Modeler panel by scripts and by direct handler calls, then checks the tool state, the
// guide data and the drawn pixels that result. Small meshes are built first and handed to a
// ToolRun, whose constructor sets up edit, panel and preview and whose destructor takes them down.
// run() opens the panel for one script; the state outlives it, so a later script or handler call
// carries on where the last one stopped. Reading pixels or matrices needs the main view's context,
// which the tests hold through a GlCurrentScope between scripts.
constexpr int PANEL_FLAGS = HOST_PANEL_BLOCKING | HOST_PANEL_CANCEL | HOST_PANEL_INPUT;
// A press is a button event with the left button down; the same event without the down bit is the
// release, and the down bit without the event is a move.
constexpr int LEFT_PRESS = HOST_QUALIFIER_BUTTON_EVENT | HOST_QUALIFIER_LEFT_DOWN;

// A square of half size 0.5 around c in the plane of the unit axes u and v, facing v x u.
void addSquare(Mesh &mesh, const Vec3 &c, const Vec3 &u, const Vec3 &v, const std::string &surface)
{
    const double h = 0.5;
    // Taken before the points are added, so the four corners are first to first + 3.
    const std::uint32_t first = static_cast<std::uint32_t>(mesh.points.size());
    for (const auto &[su, sv] : {std::pair{-1, -1}, {-1, 1}, {1, 1}, {1, -1}})
        host::addPoint(mesh, {c.x + h * (su * u.x + sv * v.x), c.y + h * (su * u.y + sv * v.y),
                              c.z + h * (su * u.z + sv * v.z)});
    // Asked before surfaceNamed, which makes the name known: asked afterwards, the answer would be
    // yes for a new surface too, and it would get no data.
    const bool known = host::findSurface(mesh, surface).has_value();
    const std::uint32_t index = host::surfaceNamed(mesh, surface);
    if (!known)
        mesh.surfaces[index].data = {'C', 'O', 'L', 'R', 0, 4, 200, 120, 60, 0};
    const std::uint32_t corners[4] = {first, first + 1, first + 2, first + 3};
    host::addPolygon(mesh, corners, index);
}

const Vec3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};

// Faces the default main view (the host's -z, the preview's +z).
void addFacingViewer(Mesh &mesh, const Vec3 &c, const std::string &surface)
{
    // The front is v x u = Y x X = (0, 0, -1), the host's -z.
    addSquare(mesh, c, X, Y, surface);
}

// A 2 x 2 floor at y = 0 facing +y, centred on the origin.
Mesh floorSquare()
{
    Mesh mesh;
    const double h = 1.0;
    // A braced list is evaluated from left to right, so the points are added in this order. The
    // first two edges, (0, 0, 2) and (2, 0, 0), have the cross product (0, 4, 0), which makes +y
    // the front.
    const std::uint32_t corners[4] = {
        host::addPoint(mesh, {-h, 0, -h}), host::addPoint(mesh, {-h, 0, h}),
        host::addPoint(mesh, {h, 0, h}), host::addPoint(mesh, {h, 0, -h})};
    const std::uint32_t index = host::surfaceNamed(mesh, "Skin");
    mesh.surfaces[index].data = {'C', 'O', 'L', 'R', 0, 4, 200, 120, 60, 0};
    host::addPolygon(mesh, corners, index);
    return mesh;
}

// The Modeler panel of one run of the tool's core, opened as often as a test likes.
class ToolRun {
public:
    // The order matters: the edit session is served to the host's globals before anything is
    // looked up there, and the panel is built before handlers are installed on it. The checks are
    // EXPECT because gtest's ASSERT cannot be used in a constructor, so after a failed step the
    // setup still goes on.
    explicit ToolRun(Mesh mesh) : mesh_(std::move(mesh))
    {
        edit_ = std::make_unique<host::MeshEditSession>(mesh_, "test.lwo");
        host::MeshEditSession::serve(host_.globals());
        panels_.setHostLookup(host::HostSession::globalFunction());
        HostGlobalFunc global = host::HostSession::globalFunction();
        state.global = global;
        state.messages = static_cast<HostMessageFuncs *>(global(HOST_MESSAGES_NAME, 0));
        state.stateQuery = static_cast<HostStateQueryFuncs *>(global(HOST_STATE_QUERY_NAME, 0));
        state.surfaceFuncs = static_cast<HostSurfaceListFuncs *>(global(HOST_SURFACE_LIST_NAME, 0));
        state.panelServices = panels_.table();
        // The service table carries the lookup function too, so it must be set before the panel is
        // built from that table.
        state.panelServices->globalFun = global;
        initPreviewState(state);
        state.meshEdit =
            host::MeshEditSession::beginFunction()(0, POLYGON_USER_DATA_BYTES, HOST_SELECT_ALL);
        EXPECT_NE(state.meshEdit, nullptr);
        EXPECT_EQ(measureLayer(state), 0);
        EXPECT_EQ(buildModelerPanel(state), PanelBuild::Built);
        clearCounters(state);
        installHandlers(state);
        setUpPreview(state);
    }
    // The body runs before any member is destroyed, so the panel service and the edit session
    // still answer these calls. The panel and the edit are tested for null because the constructor
    // goes on after a failure. The edit is closed last, after the layer data and the surface list
    // are released.
    ~ToolRun()
    {
        if (state.panel)
            state.panelServices->destroy(state.panel);
        releaseLayerData(state);
        releaseSurfaceList(state);
        if (state.meshEdit)
            state.meshEdit->done(state.meshEdit->state, 0, 0);
    }
    // The state points into this object's own panel service and open edit; a copy would destroy
    // the same panel and end the same edit a second time.
    ToolRun(const ToolRun &) = delete;
    ToolRun &operator=(const ToolRun &) = delete;

    ModelerState state;

    /// Opens the panel and answers it with `script`, one action a line.
    void run(const std::string &script)
    {
        // A script that does not parse fails the test, but ASSERT only returns from run(): the
        // calling test goes on with its next line.
        host::PanelScript parsed = host::PanelScript::parse(script, "test script");
        ASSERT_FALSE(parsed.hasError()) << parsed.error();
        // The script has to be in place before open(), which plays it while the panel is up.
        panels_.setScript(std::move(parsed));
        state.panelServices->open(state.panel, PANEL_FLAGS);
        EXPECT_TRUE(panels_.finishScript()) << panels_.scriptError();
    }

    // Without a current surface the test is marked as failed and gets a zeroed stand-by record. It
    // is static so that the returned reference outlives the call.
    SurfaceSettings &current()
    {
        if (!state.currentSurface) {
            ADD_FAILURE() << "no current surface";
            static SurfaceSettings none{};
            return none;
        }
        return *state.currentSurface;
    }

    // Returns the first control whose trimmed label matches. With no match it reports a failure
    // and returns the panel's first control, because a reference must refer to something; the
    // panel therefore needs at least one control.
    host::Control &control(const std::string &label)
    {
        host::Panel *panel = host::PanelService::livePanel(state.panel);
        for (const auto &control : panel->controls())
            if (control->trimmedLabel() == label)
                return *control;
        ADD_FAILURE() << "no control " << label;
        return *panel->controls().front();
    }

    /// The main view's surface, for a GlCurrentScope.
    host::GlSurface *mainSurface()
    {
        host::Panel *panel = host::PanelService::livePanel(state.panel);
        // Counting starts at 1: this is the view the scripts call OpenGLControl#1. The returned
        // surface stays owned by its control.
        host::Control *view = panel->nthOfKind(host::ControlKind::OpenGL, 1);
        return view ? view->surface.get() : nullptr;
    }

    int mainLeft() const
    {
        return controlInt(state, state.controls[CONTROL_MAIN_VIEW], HOST_CONTROL_HOT_X);
    }
    int mainTop() const
    {
        return controlInt(state, state.controls[CONTROL_MAIN_VIEW], HOST_CONTROL_HOT_Y);
    }

    /// Where a preview point shows in the main view's last draw, in panel coordinates.
    /// \pre the main view's context is current.
    void onPanel(const float pointPreview[3], double &x, double &y, double &depth) const
    {
        // The matrices are whatever the last draw left in the context, so after a change of view a
        // point is projected correctly only once the view has been redrawn.
        GLdouble modelview[16], projection[16];
        GLint viewport[4];
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        double wx = 0, wy = 0;
        gluProject(pointPreview[0], pointPreview[1], pointPreview[2], modelview, projection,
                   viewport, &wx, &wy, &depth);
        x = mainLeft() + wx;
        // OpenGL counts window rows from the bottom and the panel from the top. A point 10 pixels
        // above the view's bottom edge has wy = 10 and lies at mainTop() + MAIN_VIEW_SIZE - 10.
        y = mainTop() + (MAIN_VIEW_SIZE - wy);
    }

private:
    // Members are destroyed in reverse order: the panel service first, then the edit session, the
    // host session and last the mesh the edit session was made from.
    Mesh mesh_;
    host::HostSession host_;
    std::unique_ptr<host::MeshEditSession> edit_;
    host::PanelService panels_;
};

// The pixel of the main view at panel point (x, y).
void pixelAt(ToolRun &run, double x, double y, GLubyte rgb[3])
{
    // Undoes the last step of onPanel, with the same flip of the rows, and drops the fraction. The
    // main view's context must be current, or the pixel is read from another one.
    const int wx = static_cast<int>(x - run.mainLeft());
    const int wy = static_cast<int>(MAIN_VIEW_SIZE - (y - run.mainTop()));
    glReadPixels(wx, wy, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

bool isRgb(const GLubyte rgb[3], int r, int g, int b)
{
    return rgb[0] == r && rgb[1] == g && rgb[2] == b;
}

// A tolerance of 0 demands equal values, yet still accepts -0 for 0, which a change of sign
// between host and preview coordinates can produce.
void expectVec(const Vec3 &actual, const Vec3 &expected, double tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// ----------------------------------------------------------------------------------------------

TEST(MouseTools, ZoomFollowsTheRightButtonBetweenOneAndAThousandDegrees)
{
    struct Case {
        int toX;
        double fovy;
    };
    // The view starts at 45 degrees and gains 0.1 per pixel to the right. From x = 100 to 150 is
    // 50 pixels, so 45 + 5 = 50. The long drags would reach 45 + 1000 = 1045 and 45 - 1000 = -955,
    // and are held at 1000 and 1.
    const Case cases[] = {{150, 50.0}, {10100, 1000.0}, {-9900, 1.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.toX);
        // A new run for each case, since the zoom adds to the angle the view already has.
        ToolRun run(floorSquare());
        run.run("drag OpenGLControl#1 100 100 " + std::to_string(c.toX) + " 100 right");
        EXPECT_DOUBLE_EQ(run.state.mainView.fovy, c.fovy);
        EXPECT_EQ(run.state.tools.dragState, DRAG_IDLE);
    }
}

TEST(MouseTools, TheUvBiasCanvasPlacesThePointInsideItsCircle)
{
    // The tool's quarter turn has just these six decimals; the exact comparison below would fail
    // against a full-precision pi / 2.
    const double quarter = 1.570796;
    const double diagonal = std::sqrt(0.5);
    struct Case {
        const char *action;
        Vec3 point; // x, y of uvBiasPoint
        double tilt;
        double heading; // checked when not NaN
    };
    // The canvas centre is (50, 50), its radius 50, and y grows upwards in the point: a click at
    // (50, 1) gives (50 - 1) / 50 = 0.98. Outside the circle the point is pulled back along its
    // ray: (95, 5) gives (0.9, 0.9), of length 1.27, which shrinks to (0.707, 0.707). The tilt is
    // the point's distance from the centre times the quarter turn.
    const Case cases[] = {
        {"click \"UV bias\" 50 50", {0, 0, 0}, 0.0, NAN},
        {"click \"UV bias\" 50 1", {0, 0.98, 0}, 0.98 * quarter, 3.141592},
        {"click \"UV bias\" 95 5", {diagonal, diagonal, 0}, quarter, NAN},
        {"drag \"UV bias\" 50 50 140 50", {1, 0, 0}, quarter, NAN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        ToolRun run(floorSquare());
        run.run(std::string("set grow 1\ntab tools1\n") + c.action);
        const SurfaceSettings &record = run.current();
        EXPECT_NEAR(record.uvBiasPoint[0], c.point.x, 1e-12);
        EXPECT_NEAR(record.uvBiasPoint[1], c.point.y, 1e-12);
        if (c.tilt == quarter) {
            EXPECT_EQ(record.uvBiasTilt, quarter); // exactly, on the circle
        } else {
            EXPECT_NEAR(record.uvBiasTilt, c.tilt, 1e-12);
        }
        // NAN equals nothing, not even itself, so the unchecked cases can only be told apart by
        // isnan.
        if (!std::isnan(c.heading)) {
            EXPECT_EQ(record.uvBiasHeading, c.heading);
        }
        EXPECT_EQ(record.previewDirty, 0); // the fibers were regrown with the bias
    }
}

// glRotate's matrix, column-major, for an angle in degrees about a unit axis.
void rotationMatrix(double degrees, const Vec3 &a, double m[16])
{
    const double r = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(r), s = std::sin(r), k = 1 - c;
    const double rows[3][3] = {
        {a.x * a.x * k + c, a.x * a.y * k - a.z * s, a.x * a.z * k + a.y * s},
        {a.y * a.x * k + a.z * s, a.y * a.y * k + c, a.y * a.z * k - a.x * s},
        {a.z * a.x * k - a.y * s, a.z * a.y * k + a.x * s, a.z * a.z * k + c}};
    // Fills the fourth row and column, which a rotation leaves as 0, 0, 0, 1; the loops below then
    // write the other nine entries.
    for (int i = 0; i < 16; ++i)
        m[i] = (i == 15) ? 1.0 : 0.0;
    // The rows are written as on paper and stored by column: rows[2][0], which is -sin for a turn
    // about y, lands in m[2].
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m[4 * column + row] = rows[row][column];
}

TEST(MouseTools, ArrowKeysTurnTheMainViewByOneThreePixelTrackballStep)
{
    struct Case {
        const char *key;
        int dx, dy;
    };
    const Case cases[] = {{"left", -3, 0}, {"right", 3, 0}, {"up", 0, -3}, {"down", 0, 3}};
    // A step of 3 pixels on a ball of radius 160 turns by asin(3 / 160.03), about 1.07 degrees.
    const double degrees =
        std::asin(3.0 / std::sqrt(9.0 + 160.0 * 160.0)) * 180.0 / std::numbers::pi;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        ToolRun run(floorSquare());
        run.run(std::string("key ") + c.key);
        double expected[16];
        // The axis lies across the step: right, (3, 0), turns about +y, and up, (0, -3), turns
        // about -x. Dividing by 3 gives it unit length.
        rotationMatrix(degrees, Vec3{c.dy / 3.0, c.dx / 3.0, 0}, expected);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(run.state.mainView.rotation[i], expected[i], 1e-6) << i;
        // The step has been taken into the rotation; left here, it would still count as a pending
        // drag.
        EXPECT_EQ(run.state.mainView.dragDx, 0);
        EXPECT_EQ(run.state.mainView.dragDy, 0);
    }
}

// Main presets by the image of the x and y axes; gravity presets by the gravity direction the
// next rebuild takes from the arrow, in the host's coordinates.
TEST(MouseTools, PresetKeysSetTheMainViewAndTheGravityArrow)
{
    struct MainCase {
        const char *key;
        Vec3 xImage, yImage;
    };
    // The third axis follows from the two images. For f4 it is X x (0, 0, 1) = (0, -1, 0), so host
    // +y points at the viewer and the floor is seen from above.
    const MainCase mainCases[] = {
        {"f1", X, Y},         {"f2", {0, 0, -1}, Y}, {"f3", {0, 0, 1}, Y},
        {"f4", X, {0, 0, 1}}, {"f5", X, {0, 0, -1}},
    };
    for (const MainCase &c : mainCases) {
        SCOPED_TRACE(c.key);
        ToolRun run(floorSquare());
        // The view is turned first, so a preset that multiplied the old rotation instead of
        // replacing it would miss the exact values.
        run.run(std::string("key right\nkey ") + c.key);
        // The matrix is stored by column, so m[0..2] is where the x axis goes and m[4..6] where
        // the y axis goes.
        const double *m = run.state.mainView.rotation;
        expectVec(Vec3{m[0], m[1], m[2]}, c.xImage, 0.0);
        expectVec(Vec3{m[4], m[5], m[6]}, c.yImage, 0.0);
    }
    struct GravityCase {
        const char *key;
        Vec3 gravity;
    };
    const GravityCase gravityCases[] = {
        {"-", {0, 0, 1}},   {"0", {0, 0, -1}}, {"f6", {0, 1, 0}},
        {"f7", {0, -1, 0}}, {"f8", {1, 0, 0}}, {"f9", {-1, 0, 0}},
    };
    for (const GravityCase &c : gravityCases) {
        SCOPED_TRACE(c.key);
        ToolRun run(floorSquare());
        run.run(std::string("set grow 1\nkey ") + c.key);
        expectVec(run.current().gravityDir, c.gravity, 0.0);
        // A cleared mark shows that the rebuild has run, and gravityDir is only taken from the
        // arrow there.
        EXPECT_EQ(run.current().previewDirty, 0);
    }
}

// Each drag of the main view and the two small views, by what it changes.
TEST(MouseTools, DragsRotatePanTurnTheArrowsAndDriveTheClipQuad)
{
    struct Case {
        const char *what;
        const char *script;
        std::function<void(ToolRun &)> check;
    };
    const Case cases[] = {
        {"rotate", "drag OpenGLControl#1 100 100 160 100",
         [](ToolRun &run) {
             // Turned about y: the x axis swings towards -z.
             EXPECT_LT(run.state.mainView.rotation[2], -0.1);
             EXPECT_EQ(run.state.mainView.dragDx, 0);
         }},
        {"pan", "drag OpenGLControl#1 100 100 160 120 alt",
         [](ToolRun &run) {
             // The drag is 60 pixels right and 20 down, so the pan is 0.6 and -0.2 of the extent;
             // y changes sign because panel rows grow downwards. The rotation must stay as it was,
             // since only alt separates this drag from the one above.
             const PreviewView &view = run.state.mainView;
             EXPECT_NEAR(view.pan[0], 0.01 * view.extent * 60, 1e-12);
             EXPECT_NEAR(view.pan[1], -0.01 * view.extent * 20, 1e-12);
             EXPECT_EQ(view.rotation[2], 0.0);
         }},
        {"gravity arrow", "set grow 1\ntab gravity\ndrag OpenGLControl#2 70 70 70 100",
         [](ToolRun &run) {
             EXPECT_GT(std::fabs(run.current().gravityDir.z), 0.1);
             // Both arrows are turned by a similar drag, so each case also checks that the other
             // arrow's direction has not moved.
             EXPECT_EQ(run.current().dirBias.z, 0.0);
         }},
        {"direction arrow", "set grow 1\ntab tools1\ndrag \"Dir bias\" 50 50 50 80",
         [](ToolRun &run) {
             EXPECT_GT(std::fabs(run.current().dirBias.z), 0.1);
             EXPECT_EQ(run.current().gravityDir.z, 0.0);
         }},
        {"transform tool",
         "tab tools2\nset \"length clip\" 1\n"
         "drag OpenGLControl#1 150 150 200 150 shift",
         [](ToolRun &run) {
             EXPECT_GT(std::fabs(run.current().clipPlanePoint[0]), 0.01);
             // Shift hands the drag to the clip quad; without it the same left drag would have
             // turned the view.
             EXPECT_EQ(run.state.mainView.rotation[2], 0.0);
         }},
        {"transform tool about z",
         "tab tools2\nset \"length clip\" 1\nset transform rotate\n"
         "drag OpenGLControl#1 150 150 200 150 shift+right",
         [](ToolRun &run) {
             EXPECT_NE(run.current().clipPlaneAngles[2], 0.0);
             // An unshifted right drag zooms, so the angle must still be the initial 45.
             EXPECT_EQ(run.state.mainView.fovy, 45.0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun run(floorSquare());
        run.run(c.script);
        c.check(run);
        EXPECT_EQ(run.state.tools.dragState, DRAG_IDLE);
    }
}

// ----------------------------------------------------------------------------------------------

// The click picks the first polygon of the current surface under the cursor in the host's
// polygon order, not the nearest, and only the current surface's polygons count. The index
// holds far down the order too, beyond the GL's name stack depth.
TEST(GuidePick, TheFirstPolygonUnderTheCursorInScanOrderCarriesTheGuide)
{
    struct Case {
        const char *what;
        std::function<Mesh()> mesh;
        int index;
        double zPreview; // of the picked square
    };
    // The viewer looks from the preview's +z, the host's -z, and z changes sign between the two: a
    // square at host z = 0.5 is the far one, at preview -0.5. The index counts the current
    // surface's polygons only, so in the third case the first Skin square is 0 although the mesh
    // holds another polygon before it.
    const Case cases[] = {
        {"far square first",
         [] {
             Mesh mesh;
             addFacingViewer(mesh, {0, 0, 0.5}, "Skin");
             addFacingViewer(mesh, {0, 0, -0.5}, "Skin");
             return mesh;
         },
         0, -0.5},
        {"near square first",
         [] {
             Mesh mesh;
             addFacingViewer(mesh, {0, 0, -0.5}, "Skin");
             addFacingViewer(mesh, {0, 0, 0.5}, "Skin");
             return mesh;
         },
         0, 0.5},
        {"another surface in front",
         [] {
             Mesh mesh;
             addFacingViewer(mesh, {0, 0, -1.0}, "Other");
             addFacingViewer(mesh, {0, 0, 0.5}, "Skin");
             addFacingViewer(mesh, {0, 0, -0.5}, "Skin");
             return mesh;
         },
         0, -0.5},
        {"seventy squares before it",
         [] {
             Mesh mesh;
             // Gives 35 x 2 = 70 squares in two rows, covering y from 2.5 to 3.5 and from -3.5 to
             // -2.5. None lies under the cursor at the centre, so the square added next is picked,
             // with index 70; OpenGL guarantees a name stack of only 64.
             for (int i = 0; i < 35; ++i)
                 for (double y : {3.0, -3.0})
                     addFacingViewer(mesh, {i - 17.0, y, 0}, "Skin");
             addFacingViewer(mesh, {0, 0, 0.25}, "Skin");
             return mesh;
         },
         70, -0.25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun run(c.mesh());
        // The surface is chosen by name because a mesh may hold two. Pressing guide makes the next
        // click in the main view a pick.
        run.run("surface Skin\npress guide\nclick OpenGLControl#1 180 180");
        const SurfaceSettings &record = run.current();
        EXPECT_EQ(run.state.tools.pickMode, 0);
        EXPECT_EQ(record.guidePolygonIndex, c.index);
        // Must hold before the loops read four corners from the flat x, y, z list.
        ASSERT_EQ(record.guideVertexCount, 4);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(record.guideVertices[3 * k + 2], c.zPreview);
            EXPECT_LE(std::fabs(record.guideVertices[3 * k + 1]), 0.5);
        }
        expectVec(record.guideNormal, Z, 0.0);
        // The guide starts at the polygon's three-point centre, straight along its normal.
        const double *v = record.guideVertices;
        // Weights of 0.25, 0.25 and 0.5 on the first three corners, not the average of all four.
        // For a unit square about the origin x is -0.125 - 0.125 + 0.25 = 0 and y is -0.125 +
        // 0.125 + 0.25 = 0.25.
        const double rootX = 0.25 * v[0] + 0.25 * v[3] + 0.5 * v[6];
        const double rootY = 0.25 * v[1] + 0.25 * v[4] + 0.5 * v[7];
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(record.guidePoints[i][0], static_cast<float>(rootX));
            EXPECT_FLOAT_EQ(record.guidePoints[i][1], static_cast<float>(rootY));
            // The four points stand at 0, 1/4, 2/4 and 3/4 of the fiber length, so the guide's
            // last point is short of a full fiber.
            EXPECT_FLOAT_EQ(record.guidePoints[i][2],
                            static_cast<float>(c.zPreview + i / 4.0 * record.fiberLength));
        }
    }
}

TEST(GuidePick, AClickBesideThePolygonsKeepsTheWireframeForTheNextClick)
{
    Mesh mesh;
    addFacingViewer(mesh, {0, 0, 0}, "Skin");
    ToolRun run(std::move(mesh));
    run.run("press guide\nclick OpenGLControl#1 5 5");
    EXPECT_EQ(run.state.tools.pickMode, 1);
    EXPECT_EQ(run.current().guideVertexCount, 0);
    {
        // The scope ends with this block, before the next script opens the panel again.
        host::GlCurrentScope scope(run.mainSurface());
        GLubyte centre[3];
        pixelAt(run, run.mainLeft() + 180, run.mainTop() + 180, centre);
        EXPECT_TRUE(isRgb(centre, 0, 0, 0)) << "the square is shown as its outline only";
    }
    // Guide is not pressed again, since a second press would untick it: the waiting pick has to
    // survive from one opening of the panel to the next.
    run.run("click OpenGLControl#1 180 180");
    EXPECT_EQ(run.state.tools.pickMode, 0);
    EXPECT_EQ(run.current().guideVertexCount, 4);
    {
        host::GlCurrentScope scope(run.mainSurface());
        GLubyte centre[3];
        pixelAt(run, run.mainLeft() + 180, run.mainTop() + 180, centre);
        EXPECT_FALSE(isRgb(centre, 0, 0, 0)) << "the regular view is back";
    }
}

TEST(GuidePick, UntickingGuideEndsAPickThatWaitsForItsClick)
{
    Mesh mesh;
    addFacingViewer(mesh, {0, 0, 0}, "Skin");
    ToolRun run(std::move(mesh));
    // The first press starts the pick and the second takes it back; the tick, the surface's
    // pending mark and the tool's pick mode must all be cleared together.
    run.run("press guide\npress guide");
    EXPECT_EQ(run.current().guideOn, 0);
    EXPECT_EQ(run.current().guidePickPending, 0);
    EXPECT_EQ(run.state.tools.pickMode, 0);
    host::GlCurrentScope scope(run.mainSurface());
    GLubyte centre[3];
    pixelAt(run, run.mainLeft() + 180, run.mainTop() + 180, centre);
    EXPECT_FALSE(isRgb(centre, 0, 0, 0)) << "the regular view is back";
}

// A guide picked on the floor from above, looked at from the side. A control-click on the root
// selects nothing; on any other point it starts a drag with the point shown white, the point
// follows the mouse at its own depth, and the release marks the surface for one rebuild.
TEST(GuidePoints, TheRootSelectsNothingAndEveryOtherPointIsDragged)
{
    ToolRun run(floorSquare());
    // f4 shows the floor from above so that the click can hit it, and f1 then shows the guide
    // upright from the side, with its points at heights 0, 0.25, 0.5 and 0.75.
    run.run("set grow 1\nset \"fiber qty\" 3\nset \"fiber length\" 1\nkey f4\npress guide\n"
            "click OpenGLControl#1 180 180\nkey f1");
    SurfaceSettings &record = run.current();
    ASSERT_EQ(record.guideVertexCount, 4);
    // Held through the whole loop because the handlers are called directly here, outside a script,
    // while matrices and pixels are read in between.
    host::GlCurrentScope scope(run.mainSurface());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // From the third point on, this holds only because the draw after the previous release did
        // the rebuild and cleared the mark.
        ASSERT_EQ(record.previewDirty, 0);
        double x, y, depth;
        run.onPanel(record.guidePoints[i], x, y, depth);
        onMouseButton(run.state, LEFT_PRESS | HOST_QUALIFIER_CONTROL, int(std::lround(x)),
                      int(std::lround(y)));
        // Selected points are numbered from 1, with 0 for none, so point i shows as i + 1 and the
        // root's own number never appears.
        const int expected = i == 0 ? 0 : i + 1;
        EXPECT_EQ(record.selectedGuidePoint, expected);
        EXPECT_EQ(run.state.tools.dragState, i == 0 ? DRAG_IDLE : DRAG_GUIDE_POINT);

        // The press changes only the state; the colour can be read after a redraw.
        drawMainView(run.state);
        GLubyte colour[3];
        pixelAt(run, x, y, colour);
        if (i == 0)
            EXPECT_TRUE(isRgb(colour, 255, 0, 255)) << "the root is magenta";
        else
            EXPECT_TRUE(isRgb(colour, 255, 255, 255)) << "the dragged point is white";
        if (i == 0)
            continue;

        // A copy, because the drag moves the point inside this same record.
        const float before[3] = {record.guidePoints[i][0], record.guidePoints[i][1],
                                 record.guidePoints[i][2]};
        const int toX = int(std::lround(x)) + 40, toY = int(std::lround(y)) + 10;
        onMouseMove(run.state, HOST_QUALIFIER_LEFT_DOWN | HOST_QUALIFIER_CONTROL, toX, toY);
        double movedX, movedY, movedDepth;
        run.onPanel(record.guidePoints[i], movedX, movedY, movedDepth);
        // The point goes to the cursor itself. If it kept its distance from where it was grabbed,
        // the rounding of x and y, up to half a pixel, would exceed this tolerance.
        EXPECT_NEAR(movedX, toX, 0.01);
        EXPECT_NEAR(movedY, toY, 0.01);
        EXPECT_NEAR(movedDepth, depth, 1e-6);
        EXPECT_NE(record.guidePoints[i][0], before[0]);
        EXPECT_EQ(record.previewDirty, 0) << "no rebuild during the drag";

        // No button is down in this event, which makes it the release that ends the drag.
        onMouseButton(run.state, HOST_QUALIFIER_BUTTON_EVENT | HOST_QUALIFIER_CONTROL, toX, toY);
        EXPECT_EQ(record.selectedGuidePoint, 0);
        EXPECT_EQ(run.state.tools.dragState, DRAG_IDLE);
        EXPECT_EQ(record.previewDirty, 1);
        // This draw also rebuilds the marked surface, which the check at the top of the next pass
        // relies on.
        drawMainView(run.state);
        pixelAt(run, toX, toY, colour);
        EXPECT_TRUE(isRgb(colour, 0, 255, 0)) << "green again after the drag";
    }
}

TEST(GuideControls, ScaleResizesTheGuideAboutItsRootAndTheSplineTypeMarks)
{
    ToolRun run(floorSquare());
    run.run("set grow 1\nset \"fiber length\" 1\nkey f4\npress guide\n"
            "click OpenGLControl#1 180 180");
    SurfaceSettings &record = run.current();
    ASSERT_EQ(record.guideVertexCount, 4);
    EXPECT_EQ(run.control("scale").intValue(), 100);
    // Bends the guide so that the scaling is tested sideways as well as along the normal: at 50
    // percent the offset of 0.4 becomes 0.2 and the height of 0.75 becomes 0.375. The root is its
    // own fixed point.
    record.guidePoints[3][0] += 0.4f;
    float before[4][3];
    std::memcpy(before, record.guidePoints, sizeof before);

    run.run("tab guides\nset scale 50");
    for (int i = 0; i < 4; ++i)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FLOAT_EQ(record.guidePoints[i][axis],
                            before[0][axis] + 0.5f * (before[i][axis] - before[0][axis]));
    // The control returns to 100 because a scale applies to the guide as it now stands, including
    // the bend made above, and not to its size when it was picked.
    EXPECT_EQ(run.control("scale").intValue(), 100);

    EXPECT_EQ(record.guideSplineType, 1);
    // Checked first, so that the mark found below can only come from the change of type.
    EXPECT_EQ(record.previewDirty, 0);
    run.run("tab guides\nset \"guide spline type\" interpolating");
    EXPECT_EQ(record.guideSplineType, 0);
    // The mark is still set when the script has ended: changing the type asks for a rebuild but
    // does not run it.
    EXPECT_EQ(record.previewDirty, 1);
}

} // namespace
} // namespace kempt::plexmod
