// The rasterizer's pieces on their own, where a fault shows plainer than in a whole frame: the
// line drawer, the view clipping, the light sums, texture coordinates, the plate reduction and
// the sort of the segments on several threads.
#include "comptress/fiber_rasterizer.h"
#include "comptress/fiber_texture.h"
#include "comptress/pixel_filters.h"
#include "comptress/plate_reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace kempt::comptress {
namespace {

// Owns the planes one test draws into, each a row-by-row array of w * h values. `fill` sets the
// three colours only. Alpha starts at 0 whatever the fill, so a test can read the summed coverage
// straight from it.
struct Planes {
    explicit Planes(int w, int h, unsigned char fill = 0, float depth = 1.3e12f)
        : width(w), red(w * h, fill), green(w * h, fill), blue(w * h, fill), alpha(w * h, 0),
          depth(w * h, depth)
    {
    }
    // Lends out pointers into the vectors, with the width as the row stride. The view stays good
    // only while this object lives and its vectors keep their size.
    RasterPlanes view()
    {
        return {red.data(), green.data(), blue.data(), alpha.data(), depth.data(), width};
    }
    int width;
    std::vector<unsigned char> red, green, blue, alpha;
    std::vector<float> depth;
};

const unsigned char WHITE[3] = {255, 255, 255};
const unsigned char BLACK[3] = {0, 0, 0};

// Both ends fall on pixel (2, 1), index 1 * 4 + 2 = 6. At coverage 255 the colour replaces the
// plane's, so the bytes show directly which end was taken: the second colour and the second depth,
// here 5 - 0.002 = 4.998.
TEST(DrawLine, OnePixelTakesTheFarEndsColourAndBiasedDepth)
{
    Planes p(4, 4);
    const unsigned char c0[3] = {10, 20, 30};
    const unsigned char c1[3] = {200, 100, 50};
    drawLine(p.view(), 2, 1, 2, 1, c0, 255, c1, 3.0f, 5.0f);
    const int i = 1 * 4 + 2;
    EXPECT_EQ(p.red[i], 200);
    EXPECT_EQ(p.green[i], 100);
    EXPECT_EQ(p.blue[i], 50);
    EXPECT_FLOAT_EQ(p.depth[i], 5.0f - 0.002f);
}

TEST(DrawLine, OnlyTheFirstPixelGoesWithoutTheBias)
{
    // A plane already at depth 2 everywhere: a line at depth 2 fails at its first pixel
    // (2 < 2) and passes at the later ones (2 - 0.002); at 2.01 all fail, at 1.5 all pass.
    const struct {
        float z;
        std::vector<int> drawn;
    } cases[] = {
        {2.0f, {1, 2, 3}},
        {2.01f, {}},
        {1.5f, {0, 1, 2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.z);
        Planes p(4, 1, 0, 2.0f);
        drawLine(p.view(), 0, 0, 3, 0, WHITE, 255, WHITE, c.z, c.z);
        std::vector<int> drawn;
        // White at coverage 255 over a plane of zeros leaves exactly 255, so the red byte alone
        // tells whether the depth test let a pixel through.
        for (int x = 0; x < 4; ++x)
            if (p.red[x] == 255)
                drawn.push_back(x);
        EXPECT_EQ(drawn, c.drawn);
    }
}

// Coverage 200 gives g = 0.784, so white over 100 becomes 100 + 0.784 * 155 = 221.57, cut to 221
// and not rounded. Changing the order of the float operations or the truncation can shift the byte
// by one.
TEST(DrawLine, BlendsByCoverageAndSumsAlpha)
{
    Planes p(3, 1, 100);
    drawLine(p.view(), 0, 0, 0, 0, WHITE, 200, WHITE, 5.0f, 5.0f);
    const float g = static_cast<float>(200 / 255.0);
    EXPECT_EQ(p.red[0], static_cast<int>(100 + g * 155.0f));
    EXPECT_EQ(p.alpha[0], 200);
    // The second line has to be nearer than the first one, which left a depth of about 5. At depth
    // 4 it passes the test and its coverage is added as well.
    drawLine(p.view(), 0, 0, 0, 0, BLACK, 200, BLACK, 4.0f, 4.0f);
    EXPECT_EQ(p.alpha[0], 255) << "200 + 200, held at 255";
}

TEST(DrawLine, StaysInsideTheBoxOfItsEnds)
{
    // Every direction and slope from the centre of a 9 x 9 plane: exactly the pixels the
    // stepping reaches, never past an end, both ends drawn.
    for (int x1 = 0; x1 < 9; ++x1)
        for (int y1 = 0; y1 < 9; ++y1) {
            // A fresh plane for each end point, as pixels left from an earlier line would be
            // counted again.
            Planes p(9, 9);
            drawLine(p.view(), 4, 4, x1, y1, WHITE, 255, WHITE, 1.0f, 1.0f);
            int drawn = 0;
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 9; ++x)
                    if (p.red[y * 9 + x] != 0) {
                        ++drawn;
                        EXPECT_LE(std::abs(x - 4), std::abs(x1 - 4));
                        EXPECT_LE(std::abs(y - 4), std::abs(y1 - 4));
                        // The two comparisons before this bound the distance only. The products
                        // check the side: a pixel left of the centre gives a negative product when
                        // the line runs to the right, and 0 is allowed for pixels still in the
                        // centre's row or column.
                        EXPECT_TRUE((x - 4) * (x1 - 4) >= 0 && (y - 4) * (y1 - 4) >= 0);
                    }
            // One pixel for each step along the longer axis, plus the start. A line to (8, 6) runs
            // 4 across and 2 down, so it has 5 pixels; a line to the centre itself has 1.
            EXPECT_EQ(drawn, std::max(std::abs(x1 - 4), std::abs(y1 - 4)) + 1)
                << "to " << x1 << ", " << y1;
            EXPECT_NE(p.red[4 * 9 + 4], 0);
        }
}

TEST(DrawLine, ColourAndDepthFollowThePerspective)
{
    // From depth 1 to depth 3 over five pixels: the parameter of pixel i is u = z0 / (z1 / o +
    // z0 - z1) with o = i / 5, and the colour runs with u, not with o.
    Planes p(5, 1);
    // The near end is black, so the red of a pixel is simply 250 * u, without a share of the first
    // colour.
    const unsigned char c1[3] = {250, 250, 250};
    drawLine(p.view(), 0, 0, 4, 0, BLACK, 255, c1, 1.0f, 3.0f);
    // Pixel 0 is left out because the formula divides by o, which is 0 there. For i = 4, o = 0.8
    // and u = 1 / (3.75 - 2) = 0.571, which gives depth 2.141 and red 142. Dividing by the 5
    // pixels and not by the 4 steps means that even the last pixel stops short of the far end's
    // values.
    for (int i = 1; i < 5; ++i) {
        const double o = i / 5.0;
        const double u = 1.0 / (3.0 / o + 1.0 - 3.0);
        EXPECT_FLOAT_EQ(p.depth[i], static_cast<float>(1.0 + 2.0 * u - 0.002));
        EXPECT_EQ(p.red[i], static_cast<int>(250 * u)) << i;
    }
}

// The view is the square from -1 to 1 on both axes, its edges included. A segment that crosses it
// is cut at the edge, as (-2, 0) to (2, 0) becomes (-1, 0) to (1, 0). A segment of no length
// inside it is kept, while an end that is infinite or not a number has the whole segment refused.
TEST(ClipSegmentToView, Cases)
{
    const struct {
        Point2 a, b;
        bool kept;
        Point2 a2, b2;
    } cases[] = {
        {{-0.5, 0}, {0.5, 0}, true, {-0.5, 0}, {0.5, 0}},
        {{-2, 0}, {2, 0}, true, {-1, 0}, {1, 0}},
        {{0, -3}, {0, 0.5}, true, {0, -1}, {0, 0.5}},
        {{1.5, 0}, {3, 0}, false, {}, {}},
        {{-0.5, 1.5}, {0.5, 1.2}, false, {}, {}},
        {{2, 2}, {2, 3}, false, {}, {}},     // vertical, outside on the right
        {{1, 0}, {2, 0}, true, {1, 0}, {1, 0}}, // touches the edge
        {{0.5, 0.5}, {0.5, 0.5}, true, {0.5, 0.5}, {0.5, 0.5}},
        {{NAN, 0}, {0, 0}, false, {}, {}},
        {{0, 0}, {INFINITY, 0}, false, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.a.x) + "," + std::to_string(c.a.y) + " - " +
                     std::to_string(c.b.x) + "," + std::to_string(c.b.y));
        // The clipping moves the ends in place, so it works on copies and the table keeps its
        // input.
        Point2 a = c.a;
        Point2 b = c.b;
        ASSERT_EQ(clipSegmentToView(a, b), c.kept);
        // For a refused segment only the return value is checked; callers should not count on what
        // its ends hold.
        if (!c.kept)
            continue;
        EXPECT_DOUBLE_EQ(a.x, c.a2.x);
        EXPECT_DOUBLE_EQ(a.y, c.a2.y);
        EXPECT_DOUBLE_EQ(b.x, c.b2.x);
        EXPECT_DOUBLE_EQ(b.y, c.b2.y);
    }
}

// The exponent is one over the roughness, so roughness 0 makes it infinite. The third check fits t
// / (t + n - n * t), here 0.5 / 1.5. With t = 1 and n infinite that form subtracts infinity from
// infinity, and with t = 0.5 and n = -1 it divides by zero, so both need a defined answer or one
// pixel's sum would stop being a number.
TEST(LightSums, StayFiniteAtRoughnessZero)
{
    const double n = 1.0 / 0.0;
    EXPECT_EQ(highlightTerm(0.5, n), 0.0);
    EXPECT_EQ(highlightTerm(1.0, n), 1.0);
    EXPECT_DOUBLE_EQ(highlightTerm(0.5, 2.0), 0.5 / (0.5 + 2.0 - 1.0));
    EXPECT_EQ(highlightTerm(0.5, -1.0), 0.0) << "a zero denominator";
    EXPECT_TRUE(std::isfinite(highlightTerm(0.0, 0.0)));
}

// Item information with one light and a camera, for the preview variant of the sums.
namespace fake {
// A handle that is only compared and passed back, never followed. It must not be null, since null
// ends the item list.
HostItemID lightId()
{
    return reinterpret_cast<HostItemID>(1);
}
// Lights are the only items listed. Together with `next`, which answers null at once, a walk over
// the lights visits exactly one.
HostItemID first(int type, HostItemID)
{
    return type == HOST_ITEM_LIGHT ? lightId() : nullptr;
}
HostItemID next(HostItemID)
{
    return nullptr;
}
const char *name(HostItemID)
{
    return "light";
}
int type(HostItemID)
{
    return HOST_ITEM_LIGHT;
}
HostItemID parent(HostItemID)
{
    return nullptr;
}
// Shared by the whole test program and changed by the tests, so a test that moves the light has to
// put it back.
Vec3 lightPosition{0, 10, 0};
unsigned int lightFlags = 0;
// Position and scaling get real answers and every other parameter is zero. Scaling is 1 because a
// scale of zero would flatten whatever is transformed with it.
void param(HostItemID, int param, double, double v[3])
{
    const Vec3 value = param == HOST_PARAM_POSITION ? lightPosition
                       : param == HOST_PARAM_SCALING ? Vec3{1, 1, 1}
                                                     : Vec3{};
    v[0] = value.x;
    v[1] = value.y;
    v[2] = value.z;
}
// No ambient light, so what the sums return comes from the one light alone.
void ambient(double, double c[3])
{
    c[0] = c[1] = c[2] = 0.0;
}
int lightType(HostItemID)
{
    return HOST_LIGHT_POINT;
}
// Three different channels, so a swapped or repeated one shows up: green has to be half of red.
void color(HostItemID, double, double c[3])
{
    c[0] = 1.0;
    c[1] = 0.5;
    c[2] = 0.25;
}
unsigned int flags(HostItemID)
{
    return lightFlags;
}
// Both tables are filled by position, so the functions must stay in the order of the structures'
// fields.
const HostItemInfo itemInfo = {first, next, name, type, parent, param};
const HostLightInfo lightInfo = {ambient, lightType, color, flags};
} // namespace fake

// The light is 10 above the shaded point, so its direction of travel Dl is (0, -1, 0). A tangent
// of (0, 1, 0) then gives T . (-Dl) = 1 and (1, 0, 0) gives 0. The flags are a global that the
// fake light reports, so each case sets them before it calls the sums.
TEST(LightSums, PreviewVariantAndFlagMasks)
{
    LightSource lights{&fake::itemInfo, &fake::lightInfo, nullptr, 0.0};
    ShadeContext shade;
    shade.position = {0, 0, 0};
    shade.cameraPosition = {0, 0, -5};
    shade.diffuse = 1.0;
    shade.specular = 1.0;
    shade.roughness = 0.5;
    const Vec3 along{1, 0, 0};
    const Vec3 toward{0, 1, 0}; // pointing at the light: a = T . (-Dl) = 1
    const struct {
        unsigned int flags;
        Vec3 tangent;
        double diffuse; // expected red of lightDiffuseB
    } cases[] = {
        {0u, toward, 1.0},
        {0u, along, 0.0},
        {0x10000000u, toward, 0.0}, // no diffuse
        {0x00000001u, toward, 0.0}, // off
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        fake::lightFlags = c.flags;
        const Vec3 diffuse = lightDiffuseB(lights, c.tangent, shade);
        EXPECT_NEAR(diffuse.x, c.diffuse, 1e-12);
        EXPECT_NEAR(diffuse.y, c.diffuse * 0.5, 1e-12);
        const Vec3 a = lightModelA(lights, c.tangent, shade);
        const Vec3 highlight = lightHighlightB(lights, c.tangent, shade);
        EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(highlight.x));
        // A light that is switched off must drop out of all three sums, not only the diffuse one
        // checked above.
        if (c.flags == 1u) {
            EXPECT_EQ(a.x, 0.0);
            EXPECT_EQ(highlight.x, 0.0);
        }
        if (c.flags == 0x10000000u) {
            EXPECT_GT(highlight.x, 0.0) << "highlights stay";
        }
    }
    // A light behind the tangent subtracts in the dark model.
    fake::lightFlags = 0;
    // Here T . (-Dl) = -1, and the result is expected below zero: the diffuse sum is not held at
    // 0, so a light can take away from what others add.
    const Vec3 away{0, -1, 0};
    EXPECT_LT(lightDiffuseB(lights, away, shade).x, 0.0);
    // A light at the shaded point: a zero direction, finite sums.
    fake::lightPosition = shade.position;
    // Roughness 0 comes on top of the zero direction, so the infinite exponent and the missing
    // direction are tried together.
    shade.roughness = 0.0;
    for (const Vec3 &t : {along, toward}) {
        EXPECT_TRUE(std::isfinite(lightModelA(lights, t, shade).x));
        EXPECT_TRUE(std::isfinite(lightHighlightB(lights, t, shade).x));
    }
    // Back to the shared starting position, so the outcome of other tests does not depend on the
    // order they run in.
    fake::lightPosition = {0, 10, 0};
}

// With the texture's default size and centre, the planar cases give u = x + 0.5 and v = 0.5 - y:
// (0.25, 0.25) becomes (0.75, 0.25), v running downwards. x = 0.5 reaches 1 and wraps to 0, so
// results stay in the range from 0 up to but not including 1.
TEST(TextureCoordinates, MappingsAndAxes)
{
    const struct {
        int type, axis;
        Vec3 point;
        double u, v;
    } cases[] = {
        {MAPPING_PLANAR, AXIS_Z, {0, 0, 0}, 0.5, 0.5},
        {MAPPING_PLANAR, AXIS_Z, {0.25, 0.25, 0}, 0.75, 0.25},
        {MAPPING_PLANAR, AXIS_Z, {0.5, 0, 0}, 0.0, 0.5}, // on a tile edge: wraps to 0
        {MAPPING_PLANAR, AXIS_X, {0, 0.25, 0.25}, 0.75, 0.25},
        {MAPPING_PLANAR, AXIS_Y, {0.25, 0, 0.25}, 0.75, 0.25},
        {MAPPING_PLANAR, 7, {0.25, 0.25, 0}, 0.75, 0.25}, // other axes behave as Z
        {MAPPING_CYLINDRICAL, AXIS_Y, {0, 0, 1}, 0.0, 0.5},
        {MAPPING_CYLINDRICAL, AXIS_Y, {1, 0, 0}, 1.0 - 1.570796 * 0.15915495087284556, 0.5},
        {MAPPING_SPHERICAL, AXIS_Y, {0, 0, 0}, 0.0, 0.5},
        {5, AXIS_Y, {0, 0, 0}, 0.0, 0.5}, // other types behave as spherical
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.axis));
        CompositorTexture texture;
        texture.mappingType = c.type;
        texture.mappingAxis = c.axis;
        // -1 lies outside the valid range, so an output that was never written fails the check.
        double u = -1.0;
        double v = -1.0;
        textureCoordinates(texture, c.point, u, v);
        EXPECT_NEAR(u, c.u, 1e-12);
        EXPECT_NEAR(v, c.v, 1e-12);
    }
    CompositorTexture flat;
    flat.size = {0, 0, 0};
    double u = -1.0;
    double v = -1.0;
    textureCoordinates(flat, {3, 4, 5}, u, v);
    EXPECT_TRUE(u >= 0.0 && u < 1.0 && v >= 0.0 && v < 1.0) << "a zero size stays finite";
    // The angles are held to 1e-12 against constants of six decimals. The exact pi differs from
    // 3.141592 by about 6.5e-7, so putting it in would fail here and would also move the
    // cylindrical coordinates.
    EXPECT_NEAR(headingAngle(0, -1), 3.141592, 1e-12);
    EXPECT_NEAR(headingAngle(-1, 0), 1.570796, 1e-12);
}

TEST(AutomaticSizing, TheBoxHoldsTheRootsAndTheOrigin)
{
    // Two fibers of one segment with roots at x = 2 and 4; the tips far out do not count.
    std::vector<Vec3> points = {{2, 1, 0}, {50, 50, 50}, {4, 3, -1}, {-50, -50, -50}};
    AnchorInstance instance;
    // One segment means two points a fiber, so the roots are points 0 and 2.
    instance.segments = 1;
    instance.pointCount = 4;
    instance.pointPositions = points.data();
    CompositorTexture texture;
    automaticSizing(instance, texture);
    // In x the box runs from the origin's 0 to the root at 4, not from 2 to 4: size 4, centre 2.
    // In z it runs from -1 to 0, hence the centre at -0.5.
    EXPECT_DOUBLE_EQ(texture.size.x, 4.0);
    EXPECT_DOUBLE_EQ(texture.centre.x, 2.0);
    EXPECT_DOUBLE_EQ(texture.size.y, 3.0);
    EXPECT_DOUBLE_EQ(texture.centre.z, -0.5);
    // The points belong to the vector, so the instance lets go of them before it is destroyed.
    instance.pointPositions = nullptr;
}

// The source holds one value throughout, so every average is exactly that value however many
// pixels go into it. Any other number in the plate means that a pixel was skipped or divided by
// the wrong count.
TEST(PlateReduction, FullFramesFillThePlateExactly)
{
    const struct {
        int width, height, rows; // rows of the plate written
    } cases[] = {
        {640, 480, 225},
        {1280, 720, 225},
        {300, 225, 225},
        {64, 48, 225}, // lower than 226 rows: more outputs per row than fit, the rest dropped
        {1, 1, 225},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::vector<unsigned char> source(c.width * c.height, 77);
        // A guard row after the plate catches writes past it.
        std::vector<unsigned char> target(300 * 226, 0);
        downsampleBytes(c.width, c.height, source.data(), 300, 225, target.data());
        std::vector<float> depths(c.width * c.height, 4.0f);
        std::vector<float> depthTarget(300 * 226, 0.0f);
        downsampleFloats(c.width, c.height, depths.data(), 300, 225, depthTarget.data());
        for (int i = 300 * 225; i < 300 * 226; ++i) {
            ASSERT_EQ(target[i], 0) << "written past the plate";
            ASSERT_EQ(depthTarget[i], 0.0f);
        }
        int rowsWritten = 0;
        // Only the first column is looked at here, in the byte and the float plate at once,
        // because a source narrower than the plate is not required to fill its rows.
        for (int y = 0; y < 225; ++y)
            if (target[y * 300] == 77 && depthTarget[y * 300] == 4.0f)
                ++rowsWritten;
        EXPECT_EQ(rowsWritten, c.rows);
        if (c.width >= 300) {
            for (int i = 0; i < 300 * 225; ++i)
                ASSERT_EQ(target[i], 77) << i;
        }
    }
}

TEST(PlateReduction, AveragesTheGatheredPixels)
{
    // 640 columns step 4703 per pixel: outputs at pixels 2, 4, 6, 8, 10, 12, 14, 17, ... so the
    // first output averages pixels 0..2.
    std::vector<unsigned char> source(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            source[y * 640 + x] = static_cast<unsigned char>(x < 3 ? x * 30 : 200);
    std::vector<unsigned char> target(300 * 225, 0);
    downsampleBytes(640, 480, source.data(), 300, 225, target.data());
    // Pixels 0 to 2 hold 0, 30 and 60, average 30. The next output starts at pixel 3, where
    // everything is 200; a gather that began one pixel early would mix in the 60.
    EXPECT_EQ(target[0], (0 + 30 + 60) / 3);
    EXPECT_EQ(target[1], 200);
}

// "Host MultiThread" over threads of the test's own: four, each call on a thread of its own.
int fourThreads()
{
    return 4;
}

// Calls the function once for each index from 0 to n - 1 and returns only when all calls are done,
// so `data` may live on the caller's stack. A count of zero or less, or above 4, means all four.
void runOnThreads(HostThreadFunc function, void *data, int threads)
{
    const int n = threads <= 0 || threads > 4 ? 4 : threads;
    std::vector<std::thread> others;
    // Index 0 is kept for the calling thread. The lambda copies its values, as a reference to i
    // would see the loop move on.
    for (int i = 1; i < n; ++i)
        others.emplace_back([=] { function(data, i, n); });
    function(data, 0, n);
    for (std::thread &t : others)
        t.join();
}

const HostMultiThread testThreads = {fourThreads, runOnThreads};

// Entries in a shuffled order whose depths are drawn from `depths` values (0: every depth its
// own), every `notANumberEvery`-th one not a number.
std::vector<SortEntry> entriesOf(int count, int depths, int notANumberEvery)
{
    // A fixed seed, so a failure comes back on the next run.
    std::mt19937 random(7);
    std::vector<SortEntry> entries(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        SortEntry &e = entries[static_cast<std::size_t>(i)];
        // With 300 depths, entries 1 and 301 both get 0.001. With 0 each entry has a depth of its
        // own.
        e.depth = (depths > 0 ? i % depths : i) * 0.001;
        if (notANumberEvery > 0 && i % notANumberEvery == 0)
            e.depth = std::numeric_limits<double>::quiet_NaN();
    }
    std::shuffle(entries.begin(), entries.end(), random);
    // Numbered after the shuffle, so the index is the entry's place in the unsorted input. It
    // tells entries of equal depth apart in the result.
    for (int i = 0; i < count; ++i)
        entries[static_cast<std::size_t>(i)].segmentIndex = i;
    return entries;
}

// Ties, and depths that are not numbers, leave the order to the sort's own steps, and those depend
// on the order of the input. The parallel sort has already moved the entries when it meets such
// depths, so it asks for them to be collected again. 16391 entries do not divide evenly by four,
// which tries parts of unequal length.
TEST(SortFarthestFirst, GivesStdSortsOrderOnAnyNumberOfThreads)
{
    const struct {
        const char *name;
        int count;
        int depths;
        int notANumberEvery;
        bool collectedAgain; // only where depths do not order every two entries
    } cases[] = {
        {"distinct depths, many", 100000, 0, 0, false},
        {"distinct depths, an odd count", 16391, 0, 0, false},
        {"equal depths", 50000, 300, 0, true},
        {"depths that are not numbers", 40000, 0, 997, true},
        {"too few for the threads, equal depths", 1000, 10, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SortEntry> original = entriesOf(c.count, c.depths, c.notANumberEvery);
        std::vector<SortEntry> expected = original;
        std::sort(expected.begin(), expected.end(),
                  [](const SortEntry &a, const SortEntry &b) { return a.depth > b.depth; });
        for (const HostMultiThread *threads : {static_cast<const HostMultiThread *>(nullptr),
                                               &testThreads}) {
            CompositorContext context;
            context.multiThread = threads;
            ASSERT_TRUE(allocateSortEntries(context, c.count));
            // Puts the entries back in their first order. It serves both as the initial fill and
            // as the callback's refill, so both start from the same input.
            auto collect = [&] { std::copy(original.begin(), original.end(), context.sortEntries); };
            collect();
            bool again = false;
            sortFarthestFirst(context, c.count, [&] {
                again = true;
                collect();
            });
            // The refill is expected only when threads took part. The 1000 entries have ties too,
            // but are too few to be split, so nothing is collected twice.
            EXPECT_EQ(again, c.collectedAgain && threads != nullptr);
            // Compares indexes and not depths: two swapped entries of equal depth would look the
            // same, and a depth that is not a number equals nothing, itself included.
            for (int i = 0; i < c.count; ++i)
                ASSERT_EQ(context.sortEntries[i].segmentIndex,
                          expected[static_cast<std::size_t>(i)].segmentIndex)
                    << "entry " << i << (threads ? ", four threads" : ", one thread");
            releaseSortEntries(context);
        }
    }
}

// Each plane repeats with a period of its own (251, 241, 239, 233), so a plane reduced into
// another's copy cannot match. The expected copies come from direct calls, one plane after the
// other.
TEST(PlateReduction, EachPlaneGoesToItsOwnCopyOnTheHostsThreads)
{
    constexpr int W = 640, H = 480;
    std::vector<unsigned char> red(W * H), green(W * H), blue(W * H), alpha(W * H);
    std::vector<float> depth(W * H);
    for (int i = 0; i < W * H; ++i) {
        red[i] = static_cast<unsigned char>(i % 251);
        green[i] = static_cast<unsigned char>(i % 241);
        blue[i] = static_cast<unsigned char>(i % 239);
        depth[i] = static_cast<float>(i % 233);
    }
    std::vector<unsigned char> expected[3];
    for (auto &copy : expected)
        copy.assign(PREVIEW_PIXELS, 0);
    std::vector<float> expectedDepth(PREVIEW_PIXELS, 0.0f);
    downsampleBytes(W, H, red.data(), PREVIEW_WIDTH, PREVIEW_HEIGHT, expected[0].data());
    downsampleBytes(W, H, green.data(), PREVIEW_WIDTH, PREVIEW_HEIGHT, expected[1].data());
    downsampleBytes(W, H, blue.data(), PREVIEW_WIDTH, PREVIEW_HEIGHT, expected[2].data());
    downsampleFloats(W, H, depth.data(), PREVIEW_WIDTH, PREVIEW_HEIGHT, expectedDepth.data());
    for (const HostMultiThread *threads : {static_cast<const HostMultiThread *>(nullptr),
                                           &testThreads}) {
        SCOPED_TRACE(threads ? "four threads" : "one thread");
        // A new module for each run, so the copies made without threads cannot stand in for those
        // the threads should write.
        auto module = std::make_unique<CompositorModule>();
        CompositorContext &context = module->context;
        context.multiThread = threads;
        context.frameWidth = W;
        context.frameHeight = H;
        context.planeRed = red.data();
        context.planeGreen = green.data();
        context.planeBlue = blue.data();
        context.planeAlpha = alpha.data();
        context.planeDepth = depth.data();
        reducePlate(*module);
        const PlateCopies &plate = module->plate;
        EXPECT_TRUE(std::equal(expected[0].begin(), expected[0].end(), plate.red));
        EXPECT_TRUE(std::equal(expected[1].begin(), expected[1].end(), plate.green));
        EXPECT_TRUE(std::equal(expected[2].begin(), expected[2].end(), plate.blue));
        EXPECT_TRUE(std::equal(expectedDepth.begin(), expectedDepth.end(), plate.depth));
        // The module does not own the planes.
        context.planeRed = context.planeGreen = context.planeBlue = context.planeAlpha = nullptr;
        context.planeDepth = nullptr;
    }
}

} // namespace
} // namespace kempt::comptress
