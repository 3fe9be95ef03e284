// Preview mode draws exactly the fibers a build writes: the display list a preview pass
// compiles is played back in GL feedback mode, and its primitives are compared with the
// polygons of a build of the same settings.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "growth_fixture.h"
#include "plexmod/preview/fiber_lists.h"

namespace kempt::plexmod::test {
namespace {

constexpr int VIEW_SIZE = 64;
// The orthographic box that holds every fiber: -BOX..BOX on each axis.
constexpr double BOX = 4.0;
constexpr GLuint FIBER_LIST = 1001;

class OffscreenGl {
public:
    OffscreenGl() : pixels_(VIEW_SIZE * VIEW_SIZE * 4)
    {
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
        if (context_ &&
            OSMesaMakeCurrent(context_, pixels_.data(), GL_UNSIGNED_BYTE, VIEW_SIZE, VIEW_SIZE)) {
            glViewport(0, 0, VIEW_SIZE, VIEW_SIZE);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(-BOX, BOX, -BOX, BOX, -BOX, BOX);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            current_ = true;
        }
    }
    ~OffscreenGl()
    {
        if (context_)
            OSMesaDestroyContext(context_);
    }
    bool current() const { return current_; }

private:
    OSMesaContext context_ = nullptr;
    std::vector<unsigned char> pixels_;
    bool current_ = false;
};

// One primitive of the feedback stream, its vertices back in host coordinates.
struct Primitive {
    int vertexCount = 0; // 1 point, 2 line, 3+ polygon
    std::vector<Vec3> verticesObject;
};

// Feedback window coordinates back to the host's object space: the ortho box maps -BOX..BOX
// to the viewport and to depth 0..1 (depth runs along -z of the preview, so along +z of the
// host).
Vec3 fromWindow(const GLfloat *v)
{
    const double x = (v[0] / VIEW_SIZE * 2.0 - 1.0) * BOX;
    const double y = (v[1] / VIEW_SIZE * 2.0 - 1.0) * BOX;
    const double zObject = (v[2] * 2.0 - 1.0) * BOX;
    return Vec3{x, y, zObject};
}

std::vector<Primitive> playBack(GLuint list)
{
    std::vector<GLfloat> buffer(1 << 22);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glCallList(list);
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflow";
    std::vector<Primitive> primitives;
    for (GLint i = 0; i < used;) {
        const auto token = static_cast<GLenum>(buffer[i++]);
        Primitive primitive;
        switch (token) {
        case GL_POINT_TOKEN:
            primitive.vertexCount = 1;
            break;
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN:
            primitive.vertexCount = 2;
            break;
        case GL_POLYGON_TOKEN:
            primitive.vertexCount = static_cast<int>(buffer[i++]);
            break;
        default:
            ADD_FAILURE() << "unexpected feedback token " << token;
            return primitives;
        }
        for (int v = 0; v < primitive.vertexCount; ++v, i += 3)
            primitive.verticesObject.push_back(fromWindow(&buffer[i]));
        primitives.push_back(primitive);
    }
    return primitives;
}

// The polygons of a build as the primitives the preview draws: two-point polygons are the
// segments of a line strip, the others are drawn as they are.
std::vector<Primitive> buildPrimitives(const Mesh &fibers)
{
    std::vector<Primitive> primitives;
    for (const host::MeshPolygon &polygon : fibers.polygons) {
        Primitive primitive;
        for (const std::uint32_t index : host::pointsOf(fibers, polygon))
            primitive.verticesObject.push_back(toVec3(fibers.points[index]));
        primitive.vertexCount = static_cast<int>(primitive.verticesObject.size());
        primitives.push_back(primitive);
    }
    return primitives;
}

// GL may hand a quad back as the triangles of its fan (v0, v1, v2), (v0, v2, v3), each
// starting at any of its corners; see sameCycle.
std::vector<Primitive> asFeedbackShapes(const std::vector<Primitive> &built, bool polygonsSplit)
{
    if (!polygonsSplit)
        return built;
    std::vector<Primitive> split;
    for (const Primitive &p : built) {
        if (p.vertexCount <= 3) {
            split.push_back(p);
            continue;
        }
        for (int k = 1; k + 1 < p.vertexCount; ++k)
            split.push_back(
                Primitive{3, {p.verticesObject[0], p.verticesObject[k], p.verticesObject[k + 1]}});
    }
    return split;
}

bool samePoint(const Vec3 &a, const Vec3 &b)
{
    // Window coordinates come back as floats.
    return std::fabs(a.x - b.x) < 1e-5 && std::fabs(a.y - b.y) < 1e-5 &&
           std::fabs(a.z - b.z) < 1e-5;
}

// The same vertices in the same cyclic order (so the same winding), from any start.
bool sameCycle(const Primitive &drawn, const Primitive &expected)
{
    const int n = drawn.vertexCount;
    if (n != expected.vertexCount)
        return false;
    for (int start = 0; start < n; ++start) {
        bool all = true;
        for (int v = 0; v < n && all; ++v)
            all = samePoint(drawn.verticesObject[(start + v) % n], expected.verticesObject[v]);
        if (all)
            return true;
    }
    return false;
}

TEST(PreviewGrowth, PreviewDrawsTheFibersABuildWrites)
{
    OffscreenGl gl;
    ASSERT_TRUE(gl.current()) << "no OSMesa context";

    struct Case {
        const char *what;
        int S;
        int M;
    };
    const Case cases[] = {
        {"lines", 4, 1}, {"ribbons", 3, 2}, {"tubes", 3, 5}, {"cones", 1, 4}, {"points", 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GrowthRun run(cube({"Hull", "Hull", "Hull", "Hull", "Hull", "Hull"}));
        SurfaceSettings &hull = run.surface("Hull");
        hull.fiberQty = 25;
        hull.segmentQty = static_cast<std::int16_t>(c.S);
        hull.fiberSides = static_cast<std::int16_t>(c.M);
        hull.fiberLength = 1.2;
        hull.fiberRadius = 0.08;
        hull.taper = 0.4;
        hull.jitter[1] = 0.2;
        hull.curl = 0.3;
        hull.randomizeCurling = 1;
        hull.kink = 0.1;
        hull.lengthVariation = 20;

        GrowthPass preview(run.state, &previewFiberDrawing());
        glNewList(FIBER_LIST, GL_COMPILE);
        ASSERT_EQ(growSurface(preview, hull), 0);
        glEndList();
        const std::int64_t previewPoints = preview.grownPointCount;
        const std::int64_t previewPolygons = preview.grownPolygonCount;
        const std::vector<Primitive> drawn = playBack(FIBER_LIST);
        glDeleteLists(FIBER_LIST, 1);

        ASSERT_EQ(run.build(hull), 0);
        const Mesh fibers = run.added();
        EXPECT_EQ(previewPoints, static_cast<std::int64_t>(fibers.points.size()));
        EXPECT_EQ(previewPolygons, static_cast<std::int64_t>(fibers.polygons.size()));

        const std::vector<Primitive> built = buildPrimitives(fibers);
        const std::vector<Primitive> expected =
            asFeedbackShapes(built, drawn.size() != built.size());
        ASSERT_EQ(drawn.size(), expected.size());
        for (std::size_t p = 0; p < drawn.size(); ++p)
            ASSERT_TRUE(sameCycle(drawn[p], expected[p])) << "primitive " << p;
    }
}

} // namespace
} // namespace kempt::plexmod::test
