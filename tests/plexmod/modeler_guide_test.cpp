// Guides end to end through plexmod.p: a panel script ticks "guide", picks the floor from
// above, looks from the side and drags a guide point with the control key; the build then
// writes fibers of the guide's shape. The floor faces +Y, so both the guide's frame and the
// frame of every fiber (growing straight up) are the ones the Y axis needs a fallback for.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "math/vec3.h"
#include "modeler_harness.h"

namespace kempt::plexmod::test {
namespace {

constexpr int S = 6;

// The 2 x 2 floor around the origin, facing +Y.
Mesh floorSquare()
{
    Mesh mesh;
    const double c[3] = {0, 0, 0}, u[3] = {0, 0, 1}, v[3] = {1, 0, 0};
    addSquare(mesh, c, u, v, "Skin");
    return mesh;
}

// The main view from the side (no rotation), as the tool sets it up for this floor: the box
// centre at the origin; extent 1.1 x half the distance of the two x extremes (-1, 0, 1) and
// (1, 0, -1); the camera 3.1 extent away with a field of view of 45 degrees. A point of
// preview depth z at window row (from the top) `row` lies at this height, and a window column
// `column` at this x.
double focal()
{
    return 1.0 / std::tan(22.5 * std::numbers::pi / 180.0);
}
double eyeDepth(double zPreview)
{
    const double extent = 1.1 * std::sqrt(8.0) / 2.0;
    return 3.1 * extent - zPreview;
}
double heightAtRow(int row, double zPreview)
{
    return ((360.0 - row) / 180.0 - 1.0) * eyeDepth(zPreview) / focal();
}
double xAtColumn(int column, double zPreview)
{
    return (column / 180.0 - 1.0) * eyeDepth(zPreview) / focal();
}
int rowOfHeight(double y, double zPreview)
{
    return static_cast<int>(std::lround(360.0 - 180.0 * (1.0 + focal() * y / eyeDepth(zPreview))));
}

std::string guideScript(int fromRow, int toColumn)
{
    return "set grow 1\nset \"fiber qty\" 40\nset \"segment qty\" 6\nset \"fiber length\" 1\n"
           "set \"strength %\" 0\n"
           "key f4\npress guide\nclick OpenGLControl#1 180 180\nkey f1\n"
           "drag OpenGLControl#1 180 " +
           std::to_string(fromRow) + " " + std::to_string(toColumn) + " " +
           std::to_string(fromRow) + " ctrl\n";
}

struct PreviewColours {
    int guideCurve = 0;  // yellow
    int guidePoints = 0; // green
    int guideRoot = 0;   // magenta
};

PreviewColours countGuideColours(host::Panel &panel)
{
    PreviewColours counts;
    host::Control *view = panel.nthOfKind(host::ControlKind::OpenGL, 1);
    if (!view || !view->surface)
        return counts;
    view->surface->finish();
    for (int y = 0; y < view->surface->height(); ++y)
        for (int x = 0; x < view->surface->width(); ++x) {
            std::uint8_t rgba[4];
            view->surface->pixelTopDown(x, y, rgba);
            counts.guideCurve += rgba[0] == 255 && rgba[1] == 255 && rgba[2] == 0;
            counts.guidePoints += rgba[0] == 0 && rgba[1] == 255 && rgba[2] == 0;
            counts.guideRoot += rgba[0] == 255 && rgba[1] == 0 && rgba[2] == 255;
        }
    return counts;
}

// The cubic Bezier curve on four points at t.
Vec3 bezier(const float points[4][3], double t)
{
    const double w[4] = {(1 - t) * (1 - t) * (1 - t), 3 * t * (1 - t) * (1 - t),
                         3 * t * t * (1 - t), t * t * t};
    Vec3 out;
    for (int i = 0; i < 4; ++i) {
        out.x += w[i] * points[i][0];
        out.y += w[i] * points[i][1];
        out.z += w[i] * points[i][2];
    }
    return out;
}

// The guide as placed on the floor (root (0, 0, -0.5) in preview coordinates, points a
// quarter of the fiber length apart straight up), its last point dragged to `last`; relative
// to the root.
void expectedGuide(const Vec3 &last, float points[4][3])
{
    for (int i = 0; i < 4; ++i) {
        points[i][0] = 0.0f;
        points[i][1] = static_cast<float>(i / 4.0);
        points[i][2] = 0.0f;
    }
    points[3][0] = static_cast<float>(last.x);
    points[3][1] = static_cast<float>(last.y);
}

TEST(ModelerGuide, FibersOnALevelFloorCopyTheDraggedGuideTheSameWayEveryRun)
{
    const double rootZ = -0.5;
    const int lastRow = rowOfHeight(0.75, rootZ);
    struct Case {
        const char *what;
        int fromRow;
        Vec3 last; // the guide's last point afterwards, relative to the root
    };
    const Case cases[] = {
        {"the last point dragged sideways",
         lastRow,
         {xAtColumn(240, rootZ), heightAtRow(lastRow, rootZ), 0}},
        {"a drag from the root", 180, {0, 0.75, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Mesh> builds;
        for (int rerun = 0; rerun < 2; ++rerun) {
            ModelerRun run(floorSquare());
            PreviewColours colours;
            run.afterScript = [&](host::Panel &panel) { colours = countGuideColours(panel); };
            ASSERT_EQ(run.run(guideScript(c.fromRow, 240)), 0);
            EXPECT_TRUE(run.panels.finishScript()) << run.panels.scriptError();
            EXPECT_GT(colours.guideCurve, 20);
            EXPECT_GT(colours.guidePoints, 0);
            EXPECT_GT(colours.guideRoot, 0);
            builds.push_back(run.added());
        }
        const Mesh &fibers = builds[0];
        ASSERT_EQ(fibers.points.size(), builds[1].points.size());
        for (std::size_t i = 0; i < fibers.points.size(); ++i) {
            EXPECT_EQ(fibers.points[i].x, builds[1].points[i].x);
            EXPECT_EQ(fibers.points[i].y, builds[1].points[i].y);
            EXPECT_EQ(fibers.points[i].z, builds[1].points[i].z);
        }

        float guide[4][3];
        expectedGuide(c.last, guide);
        ASSERT_EQ(fibers.points.size(), 40u * (S + 1));
        for (std::size_t first = 0; first < fibers.points.size(); first += S + 1) {
            const host::MeshPoint &root = fibers.points[first];
            for (int j = 1; j <= S; ++j) {
                const host::MeshPoint &p = fibers.points[first + j];
                const host::MeshPoint &before = fibers.points[first + j - 1];
                ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
                EXPECT_GT(std::hypot(p.x - before.x, p.y - before.y, p.z - before.z), 0.05);
                const Vec3 expected = bezier(guide, double(j) / S);
                EXPECT_NEAR(p.x - root.x, expected.x, 1e-4) << j;
                EXPECT_NEAR(p.y - root.y, expected.y, 1e-4) << j;
                EXPECT_NEAR(p.z - root.z, -expected.z, 1e-4) << j;
            }
        }
    }
}

} // namespace
} // namespace kempt::plexmod::test
