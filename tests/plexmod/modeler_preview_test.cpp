// The Modeler tool's preview through plexmod.p: the fibers its display lists hold are the
// fibers the build writes, and the main view shows the layer and its fibers.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "modeler_harness.h"

namespace kempt::plexmod::test {
namespace {

// Display list of the fibers of surface k (k = 1, 2, ... in list order).
GLuint fiberList(int k)
{
    // Surface 1 has list 1001 and surface 2 list 1002. The numbers must match those the tool uses,
    // and since display lists belong to a GL context, the main view's context has to be current
    // when one is called.
    return static_cast<GLuint>(1000 + k);
}

// Feedback output is clipped to this volume. A fiber crossing its edge would come back shortened
// or not at all, and the comparison with the build would fail.
constexpr double BOX = 4.0; // feedback box, larger than every test layer and its fibers
constexpr int VIEWPORT = 1024;

// One vertex for a point, two for a line segment when read from feedback; for the build, the
// points of one polygon.
struct Primitive {
    std::vector<host::MeshPoint> verticesObject;
};

// Plays a list back in feedback mode with an orthographic box over -BOX..BOX and a square
// viewport, and turns the window coordinates back into the host's object space.
std::vector<Primitive> playBack(GLuint list)
{
    // A GL_3D line takes 7 floats, a token and two vertices of three coordinates, so 4194304
    // floats hold about 599000 segments.
    std::vector<GLfloat> buffer(1 << 22);
    // The viewport may be larger than the view's surface, because feedback mode writes no pixels.
    glViewport(0, 0, VIEWPORT, VIEWPORT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-BOX, BOX, -BOX, BOX, -BOX, BOX);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Culling would silently drop back-facing polygons; with it off, a polygon in the list reaches
    // the parser and fails as an unexpected token.
    glDisable(GL_CULL_FACE);
    // The buffer has to be set before feedback mode is entered; OpenGL rejects the mode otherwise.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glCallList(list);
    // Leaving feedback mode returns the number of floats written, or a negative number on
    // overflow. In that case the loop below does not run and the result is empty.
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflow";
    std::vector<Primitive> primitives;
    for (GLint i = 0; i < used;) {
        const auto token = static_cast<GLenum>(buffer[i++]);
        int count = 0;
        // A line strip arrives as separate segments, the first often marked by the reset token. A
        // fiber of three segments thus gives three primitives of two vertices, the same form as
        // the build's two-point polygons.
        if (token == GL_POINT_TOKEN)
            count = 1;
        else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
            count = 2;
        else if (token == GL_PASS_THROUGH_TOKEN) {
            // A pass-through token is followed by a single value, which is skipped.
            ++i;
            continue;
        } else {
            // The length of an unknown token's data is unknown too, so reading cannot go on from
            // here.
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        Primitive primitive;
        // Undoes the viewport and projection: window x 768 becomes 768 x 2 / 1024 - 1 = 0.5, times
        // BOX gives 2. Depth 0.25 stands for z = 2 in GL's space and is returned as -2, because
        // the host's z axis runs the other way.
        for (int v = 0; v < count; ++v, i += 3)
            primitive.verticesObject.push_back({(buffer[i] * 2.0 / VIEWPORT - 1.0) * BOX,
                                                (buffer[i + 1] * 2.0 / VIEWPORT - 1.0) * BOX,
                                                -(1.0 - 2.0 * buffer[i + 2]) * BOX});
        primitives.push_back(primitive);
    }
    return primitives;
}

// The build's polygons of one fiber surface, in order.
std::vector<Primitive> builtOn(const Mesh &added, const std::string &surface)
{
    std::vector<Primitive> primitives;
    // Mesh order is kept, since the comparison pairs primitives by position. A surface that got no
    // polygons gives an empty result.
    for (const host::MeshPolygon &polygon : added.polygons) {
        if (added.surfaces[polygon.surface].name != surface)
            continue;
        Primitive primitive;
        for (std::uint32_t point : host::pointsOf(added, polygon))
            primitive.verticesObject.push_back(added.points[point]);
        primitives.push_back(primitive);
    }
    return primitives;
}

void expectSamePrimitives(const std::vector<Primitive> &drawn, const std::vector<Primitive> &built)
{
    ASSERT_EQ(drawn.size(), built.size());
    for (size_t p = 0; p < drawn.size(); ++p) {
        ASSERT_EQ(drawn[p].verticesObject.size(), built[p].verticesObject.size()) << p;
        for (size_t v = 0; v < drawn[p].verticesObject.size(); ++v) {
            const host::MeshPoint &a = drawn[p].verticesObject[v];
            const host::MeshPoint &b = built[p].verticesObject[v];
            // Feedback coordinates are floats.
            EXPECT_NEAR(a.x, b.x, 1e-5) << "primitive " << p << " vertex " << v;
            EXPECT_NEAR(a.y, b.y, 1e-5) << "primitive " << p << " vertex " << v;
            EXPECT_NEAR(a.z, b.z, 1e-5) << "primitive " << p << " vertex " << v;
        }
    }
}

TEST(ModelerPreview, TheLastPreviewIsWhatTheBuildWrites)
{
    struct Case {
        const char *what;
        const char *script;
    };
    // The last case ends at jitter 30 and 80 fibers after other values were tried. A preview whose
    // random numbers depended on earlier redraws would differ from the build there.
    const Case cases[] = {
        {"defaults", "set grow 1\n"},
        {"every random and shaping control",
         "set grow 1\nset \"fiber qty\" 150\nset \"segment qty\" 5\nset \"length %\" 40\n"
         "set \"jitter x%\" 30\nset \"jitter y%\" 20\nset \"jitter z%\" 10\n"
         "set \"strength %\" 60\nset \"curl %\" 50\nset \"curl turns\" 25\n"
         "set \"randomize curling\" 1\nset \"kink %\" 20\n"},
        {"one-point fibers", "set grow 1\nset \"segment qty\" 0\n"},
        {"settings changed back and forth",
         "set grow 1\nset \"jitter x%\" 90\nset \"fiber qty\" 20\nset \"jitter x%\" 30\n"
         "set \"fiber qty\" 80\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ModelerRun run(cube("Cube"));
        std::vector<Primitive> drawn;
        // The list is read while the panel and its context are alive, but the built mesh can be
        // read only after run returns, so the drawn fibers are kept outside the hook.
        run.afterScript = [&drawn](host::Panel &panel) {
            host::Control *view = panel.nthOfKind(host::ControlKind::OpenGL, 1);
            ASSERT_TRUE(view && view->surface && view->surface->makeCurrent());
            drawn = playBack(fiberList(1));
        };
        ASSERT_EQ(run.run(c.script), 0);
        // One-point fibers sit on the source surface, the others on "Fiber_Cube".
        std::vector<Primitive> built = builtOn(run.added(), "Fiber_Cube");
        if (built.empty())
            built = builtOn(run.added(), "Cube");
        // Two empty lists would compare as equal, so the build must have written something.
        EXPECT_GT(built.size(), 0u);
        expectSamePrimitives(drawn, built);
    }
}

TEST(ModelerPreview, EachSurfacesListHoldsItsOwnFibers)
{
    ModelerRun run(squareRow({"A", "B"}));
    std::vector<Primitive> drawnA, drawnB;
    run.afterScript = [&](host::Panel &panel) {
        host::Control *view = panel.nthOfKind(host::ControlKind::OpenGL, 1);
        ASSERT_TRUE(view && view->surface && view->surface->makeCurrent());
        drawnA = playBack(fiberList(1));
        drawnB = playBack(fiberList(2));
    };
    // Different settings make swapped lists visible: A has 100 fibers of 3 segments, 300
    // primitives, and B has 30 fibers, 90 primitives.
    ASSERT_EQ(run.run("set grow 1\nset \"kink %\" 30\n"
                      "surface B\nset grow 1\nset \"fiber qty\" 30\nset \"jitter z%\" 50\n"),
              0);
    expectSamePrimitives(drawnA, builtOn(run.added(), "Fiber_A"));
    expectSamePrimitives(drawnB, builtOn(run.added(), "Fiber_B"));
}

// What the main view shows after the script: pixels of the fiber colour, of the layer, and the
// background colour in a corner.
struct ViewPixels {
    int fiberColoured = 0;
    // Counts each pixel that is neither near the fiber colour nor equal to the corner, whatever
    // drew it.
    int layer = 0;
    std::uint8_t corner[4] = {};
};

ViewPixels countPixels(host::Panel &panel, const int fiber[3])
{
    ViewPixels counts;
    host::Control *view = panel.nthOfKind(host::ControlKind::OpenGL, 1);
    if (!view || !view->surface)
        return counts;
    view->surface->finish();
    // The corner is read first because the loop takes it as the background; the layer and its
    // fibers must therefore leave the top left pixel free.
    view->surface->pixelTopDown(0, 0, counts.corner);
    for (int y = 0; y < view->surface->height(); ++y)
        for (int x = 0; x < view->surface->width(); ++x) {
            std::uint8_t rgba[4];
            view->surface->pixelTopDown(x, y, rgba);
            // Each channel may be off by 2, while the background must match exactly. A pixel near
            // the fiber colour counts as fiber even if the background is equal to it.
            const bool isFiber = std::abs(rgba[0] - fiber[0]) <= 2 &&
                                 std::abs(rgba[1] - fiber[1]) <= 2 &&
                                 std::abs(rgba[2] - fiber[2]) <= 2;
            const bool background = rgba[0] == counts.corner[0] && rgba[1] == counts.corner[1] &&
                                    rgba[2] == counts.corner[2];
            counts.fiberColoured += isFiber;
            counts.layer += !isFiber && !background;
        }
    return counts;
}

TEST(ModelerPreview, TheMainViewShowsTheLayerAndTheFibersOfGrowingSurfaces)
{
    const int defaultFiber[3] = {204, 204, 127};
    const int red[3] = {254, 0, 0};
    struct Case {
        const char *what;
        const char *script;
        const int *fiber;
        bool fibersShown;
        bool layerShown;
        int background; // red channel of the corner
    };
    // A component of 255 set in a requester is expected as 254 in the view. The tolerance would
    // absorb that for fibers, but the corner is compared exactly.
    const Case cases[] = {
        {"growing", "set grow 1\n", defaultFiber, true, true, 0},
        {"not growing", "", defaultFiber, false, true, 0},
        {"hidden", "set grow 1\nset hide 1\n", defaultFiber, false, false, 0},
        {"fiber colour chosen",
         "set grow 1\ntab options\npress \"fiber color\"\nok\n"
         "panel \"Fiber Color\"\nset RGBControl#1 255 0 0\nend\n",
         red, true, true, 0},
        {"background colour chosen",
         "set grow 1\ntab options\npress \"bkg color\"\nok\n"
         "panel \"Background Color\"\nset RGBControl#1 255 0 0\nend\n",
         defaultFiber, true, true, 254},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ModelerRun run(cube("Cube"));
        ViewPixels pixels;
        run.afterScript = [&](host::Panel &panel) { pixels = countPixels(panel, c.fiber); };
        ASSERT_EQ(run.run(c.script), 0);
        EXPECT_TRUE(run.panels.finishScript()) << run.panels.scriptError();
        // Comparing the result of the threshold test with the expected flag checks presence and
        // absence in one line: more than 20 fiber pixels when shown, at most 20 when not.
        EXPECT_EQ(pixels.fiberColoured > 20, c.fibersShown) << pixels.fiberColoured;
        EXPECT_EQ(pixels.layer > 2000, c.layerShown) << pixels.layer;
        EXPECT_EQ(pixels.corner[0], c.background);
    }
}

} // namespace
} // namespace kempt::plexmod::test
