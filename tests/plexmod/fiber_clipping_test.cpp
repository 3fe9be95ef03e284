// Cutting fibers at the clip object and the clip quad, the quad where the preview shows it, and
// deflection off the layer's own geometry: on hand-made paths and through growth.
#include "plexmod/geometry/fiber_clipping.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "bsp_test_meshes.h"
#include "growth_fixture.h"
#include "math/geometry.h"
#include "plexmod/core/surface_clip.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/geometry/bsp_tree.h"
#include "plexmod/geometry/clip_object.h"
#include "plexmod/geometry/clip_quad.h"
#include "plexmod/preview/clip_drawing.h"

namespace kempt::plexmod::test {
namespace {

constexpr double PI = std::numbers::pi;

// A straight fiber of 4 segments rising 2 units from `root`.
std::vector<Vec3> risingPath(double x, double z)
{
    std::vector<Vec3> path;
    for (int j = 0; j <= 4; ++j)
        path.push_back(Vec3{x, 0.5 * j, z});
    return path;
}

// The closed box [lo, hi] with outward faces.
BspNode *boxTree(const Vec3 &lo, const Vec3 &hi)
{
    const Vec3 c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    const Vec3 h{(hi.x - lo.x) / 2, (hi.y - lo.y) / 2, (hi.z - lo.z) / 2};
    const Vec3 x{h.x, 0, 0}, y{0, h.y, 0}, z{0, 0, h.z};
    auto at = [&](const Vec3 &offset, double sign) {
        return Vec3{c.x + sign * offset.x, c.y + sign * offset.y, c.z + sign * offset.z};
    };
    const testing::Quad quads[6] = {
        testing::quadAround(at(x, 1), y, z), testing::quadAround(at(x, -1), z, y),
        testing::quadAround(at(y, 1), z, x), testing::quadAround(at(y, -1), x, z),
        testing::quadAround(at(z, 1), x, y), testing::quadAround(at(z, -1), y, x)};
    std::vector<std::vector<Vec3>> polygons;
    for (const testing::Quad &q : quads)
        polygons.push_back({q.corners[0], q.corners[1], q.corners[2], q.corners[3]});
    BspFace *faces = testing::faceList(polygons);
    return bspBuild(faces);
}

// A record with the clip fields only; everything else zero.
struct ClipRecord {
    SurfaceSettings record{};
    ClipRecord() { record.clipPlaneSize = 1.0; }
    ~ClipRecord() { bspFree(record.clipTree); }
    ClipRecord(const ClipRecord &) = delete;
    ClipRecord &operator=(const ClipRecord &) = delete;
};

// Which rising fibers a cut stops and where their tip ends. The clip quad is given in preview
// orientation (z negated); the paths in object space.
TEST(FiberClipping, CutsAtTheFirstCrossingOnlyWhereTheClipIs)
{
    struct Case {
        const char *what;
        bool clipObject; // the box [0.2, 0.8] x [0.3, 1] x [0.2, 0.8]
        bool lengthClip;
        double angles[3]; // quad rotation about x, y, z
        double point[3];  // quad centre, preview
        double size;
        double x, z; // the fiber
        double tipY; // 2: not cut
    };
    const double turn = PI / 2;
    const Case cases[] = {
        {"box: through its lower face", true, false, {0, 0, 0}, {0, 0, 0}, 1, 0.5, 0.5, 0.276},
        {"box: beside it", true, false, {0, 0, 0}, {0, 0, 0}, 1, 0.9, 0.5, 2.0},
        // Unturned quad at height 0.3, centre (0.5, -0.5) preview = object z 0.5: it spans
        // x 0.23 .. 0.95 and object z 0.32 .. 0.68.
        {"quad: inside", false, true, {0, 0, 0}, {0.5, 0.3, -0.5}, 1, 0.5, 0.5, 0.276},
        {"quad: past its x corners", false, true, {0, 0, 0}, {0.5, 0.3, -0.5}, 1, 0.1, 0.5, 2.0},
        {"quad: past its z corners", false, true, {0, 0, 0}, {0.5, 0.3, -0.5}, 1, 0.5, 0.8, 2.0},
        {"quad: at the preview's z", false, true, {0, 0, 0}, {0.5, 0.3, -0.5}, 1, 0.5, -0.5, 2.0},
        {"quad: smaller", false, true, {0, 0, 0}, {0.5, 0.3, -0.5}, 0.5, 0.9, 0.5, 2.0},
        // A quarter turn about y shows the quad along preview z from -0.45 to 0.27 of its
        // size around the centre: object z 0.23 .. 0.95, x 0.32 .. 0.68.
        {"turned quad: inside", false, true, {0, turn, 0}, {0.5, 0.3, -0.5}, 1, 0.5, 0.9, 0.276},
        {"turned quad: outside", false, true, {0, turn, 0}, {0.5, 0.3, -0.5}, 1, 0.5, 0.1, 2.0},
        {"turned quad: past x", false, true, {0, turn, 0}, {0.5, 0.3, -0.5}, 1, 0.75, 0.5, 2.0},
        // Both on: the clip object cuts, even where the quad lies lower.
        {"both: the box wins", true, true, {0, 0, 0}, {0.5, 0.1, -0.5}, 1, 0.5, 0.5, 0.276},
        {"both: box missed, quad not used",
         true,
         true,
         {0, 0, 0},
         {0.9, 0.1, -0.5},
         1,
         0.9,
         0.5,
         2.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ClipRecord clip;
        SurfaceSettings &record = clip.record;
        if (c.clipObject) {
            record.clipObjectOn = 1;
            record.clipTree = boxTree({0.2, 0.3, 0.2}, {0.8, 1.0, 0.8});
            ASSERT_NE(record.clipTree, nullptr);
        }
        record.lengthClipOn = c.lengthClip;
        for (int i = 0; i < 3; ++i) {
            record.clipPlaneAngles[i] = c.angles[i];
            record.clipPlanePoint[i] = c.point[i];
        }
        record.clipPlaneSize = c.size;

        std::vector<Vec3> path = risingPath(c.x, c.z);
        EXPECT_EQ(clipFiberPath(record, path.data(), 4), c.tipY < 2.0);
        ASSERT_EQ(path.size(), 5u);
        // The cut keeps four segments along the fiber, spread up to the cut.
        for (int j = 1; j <= 4; ++j) {
            EXPECT_NEAR(path[j].x, c.x, 1e-6);
            EXPECT_NEAR(path[j].z, c.z, 1e-6);
            EXPECT_GT(path[j].y, path[j - 1].y);
        }
        EXPECT_NEAR(path[4].y, c.tipY, 5e-4);
    }
}

TEST(FiberClipping, ClipObjectSwitchedOnWithoutATreeLeavesTheQuad)
{
    ClipRecord clip;
    clip.record.clipObjectOn = 1; // the requester was cancelled: no tree
    clip.record.lengthClipOn = 1;
    clip.record.clipPlanePoint[1] = 0.3;
    std::vector<Vec3> path = risingPath(0.0, 0.0);
    EXPECT_TRUE(clipFiberPath(clip.record, path.data(), 4));
    EXPECT_NEAR(path[4].y, 0.276, 5e-4);
}

// A segment that starts on the quad's plane does not cross it there: a fiber rooted on the
// plane, as on a flat layer whose quad sits at the layer's lowest point, keeps its length.
TEST(FiberClipping, AFiberRootedOnTheQuadIsNotCutAtItsRoot)
{
    ClipRecord clip;
    clip.record.lengthClipOn = 1;
    for (double tipDirection : {1.0, -1.0}) {
        std::vector<Vec3> path;
        for (int j = 0; j <= 4; ++j)
            path.push_back(Vec3{0.0, tipDirection * 0.5 * j, 0.0});
        EXPECT_FALSE(clipFiberPath(clip.record, path.data(), 4)) << tipDirection;
        EXPECT_DOUBLE_EQ(path[4].y, tipDirection * 2.0);
    }
}

// --- The quad's data ---------------------------------------------------------------------------

TEST(ClipQuadData, NormalAndDroppedAxis)
{
    struct Case {
        double angles[3];
        Vec3 normal;
        int dropAxis;
    };
    const double s = std::sqrt(0.5);
    const Case cases[] = {
        {{0, 0, 0}, {0, 1, 0}, 1},
        {{0, 1.0, 0}, {0, 1, 0}, 1},     // the default turn about y keeps the quad level
        {{0, 0, PI / 2}, {-1, 0, 0}, 0}, // about z: the normal turns towards -x
        {{PI / 2, 0, 0}, {0, 0, -1}, 2}, // about x: preview +z, object -z
        {{0, 0, PI / 4}, {-s, s, 0}, 1}, // a tie of x and y drops y
        {{PI / 4, 0, 0}, {0, s, -s}, 1}, // a tie of y and z drops y
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.angles[0] << " " << c.angles[1] << " " << c.angles[2]);
        SurfaceSettings record{};
        record.clipPlaneSize = 1.0;
        for (int i = 0; i < 3; ++i)
            record.clipPlaneAngles[i] = c.angles[i];
        const ClipQuadData quad = computeClipQuadData(record);
        EXPECT_NEAR(quad.clipPlaneNormal.x, c.normal.x, 1e-9);
        EXPECT_NEAR(quad.clipPlaneNormal.y, c.normal.y, 1e-9);
        EXPECT_NEAR(quad.clipPlaneNormal.z, c.normal.z, 1e-9);
        EXPECT_EQ(quad.clipDropAxis, c.dropAxis);
    }
}

TEST(ClipQuadData, UnturnedQuadHoldsTheMovedCornersInXAndZ)
{
    SurfaceSettings record{};
    record.clipPlaneSize = 2.0;
    const double point[3] = {0.5, -1.0, 3.0};
    for (int i = 0; i < 3; ++i)
        record.clipPlanePoint[i] = point[i];
    const ClipQuadData quad = computeClipQuadData(record);
    EXPECT_EQ(quad.clipDropAxis, 1);
    // Object z is the preview's negated: the centre sits at z = -3.
    const double lo[2] = {0.5 - 0.54, -3.0 - 0.36};
    const double hi[2] = {0.5 + 0.90, -3.0 + 0.36};
    for (const auto &corner : quad.clipQuad2D) {
        EXPECT_TRUE(std::fabs(corner[0] - lo[0]) < 1e-12 || std::fabs(corner[0] - hi[0]) < 1e-12)
            << corner[0];
        EXPECT_TRUE(std::fabs(corner[1] - lo[1]) < 1e-12 || std::fabs(corner[1] - hi[1]) < 1e-12)
            << corner[1];
    }
    EXPECT_NEAR(quad.clipPlaneOrigin.z, -3.0, 1e-12);
}

// --- The quad growth cuts with is the quad the preview shows ----------------------------------

constexpr int VIEW = 128;
constexpr double HALF_WIDTH = 1.0; // the view shows preview x and z in -1 .. 1

class GlContext {
public:
    GlContext() : pixels_(VIEW * VIEW * 4)
    {
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
        current_ =
            context_ && OSMesaMakeCurrent(context_, pixels_.data(), GL_UNSIGNED_BYTE, VIEW, VIEW);
    }
    ~GlContext()
    {
        if (context_)
            OSMesaDestroyContext(context_);
    }
    GlContext(const GlContext &) = delete;
    GlContext &operator=(const GlContext &) = delete;
    bool current() const { return current_; }
    const unsigned char *pixel(int x, int y) const { return &pixels_[4 * (y * VIEW + x)]; }

private:
    OSMesaContext context_ = nullptr;
    std::vector<unsigned char> pixels_;
    bool current_ = false;
};

// Pixel centre (column, row from the bottom) to preview x and z, looking down -y with preview
// -z up the view.
void previewOfPixel(int column, int row, double &x, double &z)
{
    const double step = 2 * HALF_WIDTH / VIEW;
    x = -HALF_WIDTH + (column + 0.5) * step;
    z = -(-HALF_WIDTH + (row + 0.5) * step);
}

double distanceToSegment(const double p[2], const double a[2], const double b[2])
{
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double t =
        std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

// Draws the glyph as the main view does, from straight above, and checks that every pixel of it
// lies in the quad growth tests (object x and z, the quad level enough to drop y), and that the
// quad's outline runs through pixels of the glyph.
TEST(ClipQuadData, TheQuadGrowthCutsWithIsTheOneTheGlyphShows)
{
    GlContext gl;
    ASSERT_TRUE(gl.current());
    struct Case {
        double angles[3];
        double point[3];
        double size;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 1.5},
        {{0, 1.0, 0}, {0.1, 0, 0.2}, 1.5}, // the default angles
        {{0, 2.5, 0}, {-0.2, 0.3, -0.1}, 1.2},
        {{0.3, -0.8, 0.2}, {0.1, 0.2, 0.1}, 1.4},
    };
    const double pixelSize = 2 * HALF_WIDTH / VIEW;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "angles " << c.angles[0] << " " << c.angles[1] << " " << c.angles[2]);
        SurfaceSettings record{};
        record.previewList[2] = 3001;
        record.clipPlaneSize = c.size;
        for (int i = 0; i < 3; ++i) {
            record.clipPlaneAngles[i] = c.angles[i];
            record.clipPlanePoint[i] = c.point[i];
        }
        compileClipGlyph(record);

        glViewport(0, 0, VIEW, VIEW);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-HALF_WIDTH, HALF_WIDTH, -HALF_WIDTH, HALF_WIDTH, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotated(90, 1, 0, 0); // look down -y; preview -z points up the view
        drawClipQuad(record);
        glFinish();
        glDeleteLists(record.previewList[2], 1);

        const ClipQuadData quad = computeClipQuadData(record);
        ASSERT_EQ(quad.clipDropAxis, 1);
        int glyphPixels = 0;
        double cornerNearest[4] = {1e9, 1e9, 1e9, 1e9};
        for (int row = 0; row < VIEW; ++row)
            for (int column = 0; column < VIEW; ++column) {
                const unsigned char *rgba = gl.pixel(column, row);
                if (rgba[0] < 200 || rgba[1] > 100)
                    continue;
                ++glyphPixels;
                double x, z;
                previewOfPixel(column, row, x, z);
                const double object[2] = {x, -z};
                double nearestEdge = 1e9;
                for (int i = 0; i < 4; ++i) {
                    nearestEdge =
                        std::min(nearestEdge, distanceToSegment(object, quad.clipQuad2D[i],
                                                                quad.clipQuad2D[(i + 1) % 4]));
                    cornerNearest[i] =
                        std::min(cornerNearest[i], std::hypot(object[0] - quad.clipQuad2D[i][0],
                                                              object[1] - quad.clipQuad2D[i][1]));
                }
                EXPECT_TRUE(pointInPolygon2D(quad.clipQuad2D, 4, object) ||
                            nearestEdge < 1.5 * pixelSize)
                    << "glyph pixel at object x " << object[0] << " z " << object[1];
            }
        EXPECT_GT(glyphPixels, 200);
        for (double nearest : cornerNearest)
            EXPECT_LT(nearest, 2.0 * pixelSize);
    }
}

// --- Through growth -------------------------------------------------------------------------

void growStraight(SurfaceSettings &skin, int fibers, int segments, double length)
{
    skin.fiberQty = fibers;
    skin.segmentQty = static_cast<std::int16_t>(segments);
    skin.fiberSides = 1;
    skin.fiberLength = length;
    skin.gravityStrength = 0.0;
}

TEST(ClippedGrowth, TheClipObjectCutsTheFibersThatCrossIt)
{
    GrowthRun run(floorQuad());
    SurfaceSettings &skin = run.surface("Skin");
    growStraight(skin, 40, 4, 2.0);
    skin.clipObjectOn = 1;
    skin.clipTree = boxTree({-1.0, 0.3, -1.0}, {0.5, 1.0, 2.0}); // over x < 0.5 only
    ASSERT_EQ(run.build(skin), 0);
    const Mesh added = run.added();
    ASSERT_EQ(added.points.size(), 40u * 5);
    int cut = 0;
    int whole = 0;
    for (std::size_t f = 0; f < 40; ++f) {
        const Vec3 root = toVec3(added.points[5 * f]);
        const Vec3 tip = toVec3(added.points[5 * f + 4]);
        if (root.x < 0.5) {
            EXPECT_NEAR(tip.y, 0.276, 5e-4) << "root x " << root.x;
            ++cut;
        } else {
            EXPECT_NEAR(tip.y, 2.0, 1e-9) << "root x " << root.x;
            ++whole;
        }
    }
    EXPECT_GT(cut, 5);
    EXPECT_GT(whole, 5);
}

// A wall of the layer stands beside the floor the fibers grow on; gravity pulls them into it.
// With self-collision every segment that would pass through the wall slides along it with its
// own length, so no fiber gets behind the wall; a fiber that never reaches the wall, and every
// fiber up to the wall, grows as without self-collision (the floor under the roots deflects
// nothing).
TEST(ClippedGrowth, SelfCollisionKeepsFibersInFrontOfAWallOfTheLayer)
{
    constexpr double WALL_X = 1.6;
    constexpr int SEGMENTS = 8;
    constexpr int FIBERS = 30;
    constexpr double LENGTH = 2.0;
    Mesh mesh = floorQuad();
    // Facing -x, towards the floor: front = v x u = z x y.
    addQuad(mesh, {WALL_X, 1.0, 0.5}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.5}, "Wall");

    auto grow = [&](bool collide) {
        GrowthRun run(mesh);
        SurfaceSettings &skin = run.surface("Skin");
        growStraight(skin, FIBERS, SEGMENTS, LENGTH);
        skin.gravityStrength = 0.3;
        skin.gravityDir = Vec3{1.0, 0.0, 0.0};
        if (collide) {
            SelfCollisionFaces faces;
            faces.meshEdit = run.state.meshEdit;
            run.state.meshEdit->polygonScan(run.state.meshEdit->state, collectSelfCollisionFace,
                                            &faces, HOST_LAYER_ACTIVE);
            run.state.selfCollisionTree = bspBuild(faces.head);
            EXPECT_NE(run.state.selfCollisionTree, nullptr);
        }
        EXPECT_EQ(run.build(skin), 0);
        bspFree(run.state.selfCollisionTree);
        std::vector<Vec3> points;
        for (const host::MeshPoint &p : run.added().points)
            points.push_back(toVec3(p));
        return points;
    };
    const std::vector<Vec3> free = grow(false);
    const std::vector<Vec3> collided = grow(true);
    ASSERT_EQ(free.size(), std::size_t(FIBERS) * (SEGMENTS + 1));
    ASSERT_EQ(collided.size(), free.size());

    int reaching = 0;
    int slid = 0;
    for (int f = 0; f < FIBERS; ++f) {
        const Vec3 *freeFiber = &free[std::size_t(f) * (SEGMENTS + 1)];
        const Vec3 *fiber = &collided[std::size_t(f) * (SEGMENTS + 1)];
        // Up to the first point the free fiber puts behind the wall, both are the same.
        int firstBehind = SEGMENTS + 1;
        for (int j = 0; j <= SEGMENTS; ++j)
            if (freeFiber[j].x > WALL_X) {
                firstBehind = j;
                break;
            }
        reaching += firstBehind <= SEGMENTS;
        for (int j = 0; j < firstBehind; ++j) {
            EXPECT_DOUBLE_EQ(fiber[j].x, freeFiber[j].x) << "fiber " << f << " point " << j;
            EXPECT_DOUBLE_EQ(fiber[j].y, freeFiber[j].y) << "fiber " << f << " point " << j;
        }
        for (int j = 1; j <= SEGMENTS; ++j) {
            const Vec3 &from = fiber[j - 1];
            const Vec3 &to = fiber[j];
            EXPECT_LE(to.x, WALL_X + 1e-9) << "fiber " << f << " point " << j;
            EXPECT_NEAR(length(Vec3{to.x - from.x, to.y - from.y, to.z - from.z}),
                        LENGTH / SEGMENTS, 1e-9);
            slid += j >= firstBehind && std::fabs(to.x - from.x) < 1e-9;
        }
    }
    EXPECT_GT(reaching, 5);
    EXPECT_LT(reaching, FIBERS);
    EXPECT_GT(slid, 10);
}

} // namespace
} // namespace kempt::plexmod::test
