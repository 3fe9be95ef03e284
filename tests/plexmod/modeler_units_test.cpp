// Pieces of the Modeler panel and preview that are checked best on their own: the counter
// estimate and its text, the values percent sliders show, the small views' vectors and the
// trackball.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <climits>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/counters.h"
#include "plexmod/panel/modeler_state.h"
#include "plexmod/panel/panel_handlers.h"
#include "plexmod/preview/preview_views.h"
#include "plexmod/util/numeric.h"

namespace kempt::plexmod {
namespace {

TEST(ModelerCounters, EstimateAndTextPerFiberKind)
{
    struct Case {
        int grow, fibers, segments, sides;
        const char *text;
    };
    const Case cases[] = {
        {1, 100, 3, 1, "400pnts, 300pols"},
        {1, 100, 3, 2, "400pnts, 300pols"}, // a ribbon is counted as a line
        {1, 100, 3, 3, "1000pnts, 900pols"},
        {1, 7, 0, 6, "7pnts, 0pols"},
        {0, 100, 3, 1, "0pnts, 0pols"},
        {1, 64000, 100, 16, "102464000pnts, 102400000pols"},
    };
    for (const Case &c : cases) {
        SurfaceSettings record{};
        record.grow = c.grow;
        record.fiberQty = c.fibers;
        record.segmentQty = static_cast<std::int16_t>(c.segments);
        record.fiberSides = static_cast<std::int16_t>(c.sides);
        char text[COUNTER_TEXT_SIZE];
        formatCounter(text, counterEstimate(record), "");
        EXPECT_EQ(std::string(text), c.text);
    }
    // The largest total of two surfaces still fits whole.
    char total[COUNTER_TEXT_SIZE];
    formatCounter(total, FiberCounts{2 * 102464000LL, 2 * 102400000LL}, " tot");
    EXPECT_EQ(std::string(total), "204928000pnts, 204800000pols tot");
}

TEST(ModelerRefresh, EverySliderValueShowsAgainAfterItsConversion)
{
    for (int v = 0; v <= 100; ++v)
        EXPECT_EQ(shownPercent(0.01 * v), v) << v;
    for (int v = 0; v <= 500; ++v)
        EXPECT_EQ(shownTenths(0.1 * v), v) << v;
    // A field that really lies below a whole percent is truncated, not rounded.
    EXPECT_EQ(shownPercent(0.2899), 28);
    EXPECT_EQ(shownPercent(0.285), 28);
    EXPECT_EQ(shownTenths(2.49), 24);
}

// A damaged settings file or a host may hand over any double: the shown value and every other
// conversion to an int stay defined, NaN as the fallback and the rest at the int's ends.
TEST(ModelerRefresh, ShownValuesOfNonFiniteOrHugeFieldsStayInTheIntRange)
{
    const double nan = std::nan("");
    struct Case {
        double value;
        int percent;
        int truncated;
    };
    const Case cases[] = {
        {nan, 0, 0},
        {HUGE_VAL, INT_MAX, INT_MAX},
        {-HUGE_VAL, INT_MIN, INT_MIN},
        {1e300, INT_MAX, INT_MAX},
        {-3e9, INT_MIN, INT_MIN},
        {21474836.47, INT_MAX, 21474836},
        {-0.75, -75, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(shownPercent(c.value), c.percent);
        EXPECT_EQ(truncateToInt(c.value), c.truncated);
    }
    EXPECT_EQ(truncateToInt(nan, 0, 255, 7), 7);
    EXPECT_EQ(truncateToInt(300.5, 0, 255), 255);
    EXPECT_EQ(truncateToInt(-1.5, 0, 255), 0);
}

TEST(ModelerViews, SmallViewsStartWithGravityDownAndBiasUp)
{
    ModelerState state;
    initPreviewState(state);
    const Vec3 gravity = arrowAxis(state.gravityView);
    const Vec3 bias = arrowAxis(state.directionView);
    EXPECT_EQ(gravity.x, 0.0);
    EXPECT_EQ(gravity.y, -1.0);
    EXPECT_EQ(gravity.z, 0.0);
    EXPECT_EQ(bias.x, 0.0);
    EXPECT_EQ(bias.y, 1.0);
    EXPECT_EQ(bias.z, 0.0);
    EXPECT_EQ(state.mainView.fovy, 45.0);
    EXPECT_EQ(state.mainView.trackballRadius, 160.0);
    EXPECT_EQ(state.gravityView.trackballRadius, 70.0);
    EXPECT_EQ(state.directionView.trackballRadius, 50.0);
    EXPECT_EQ(state.mainView.extremePoints[0][0], 1000000.0);
    EXPECT_EQ(state.mainView.extremePoints[1][0], -1000000.0);
}

// A 1 x 1 off-screen context for the matrix stack.
class GlContext {
public:
    GlContext()
    {
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
        current_ = context_ && OSMesaMakeCurrent(context_, pixel_, GL_UNSIGNED_BYTE, 1, 1);
    }
    ~GlContext()
    {
        if (context_)
            OSMesaDestroyContext(context_);
    }
    bool current() const { return current_; }

private:
    OSMesaContext context_ = nullptr;
    unsigned char pixel_[4] = {};
    bool current_ = false;
};

// Column-major product a * b.
std::vector<double> product(const double a[16], const double b[16])
{
    std::vector<double> out(16, 0.0);
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                out[column * 4 + row] += a[k * 4 + row] * b[column * 4 + k];
    return out;
}

TEST(ModelerViews, TrackballTurnsAfterTheStoredRotation)
{
    GlContext gl;
    ASSERT_TRUE(gl.current());
    PreviewView view;
    view.trackballRadius = 160.0;
    // Stored: a quarter turn about z.
    const double quarterZ[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(std::begin(quarterZ), std::end(quarterZ), view.rotation);
    // A drag of r pixels straight down turns asin(r / sqrt(2 r^2)) = 45 degrees about x.
    view.dragDx = 0;
    view.dragDy = 160;
    applyTrackball(view);
    EXPECT_EQ(view.dragDx, 0);
    EXPECT_EQ(view.dragDy, 0);
    const double c = std::cos(std::numbers::pi / 4);
    const double turnX[16] = {1, 0, 0, 0, 0, c, c, 0, 0, -c, c, 0, 0, 0, 0, 1};
    const std::vector<double> expected = product(turnX, quarterZ);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(view.rotation[i], expected[i], 1e-6) << i; // the GL stack is float
}

TEST(ModelerViews, SmallViewsTakeTheirCameraAtTheFirstDraw)
{
    GlContext gl;
    ASSERT_TRUE(gl.current());
    ModelerState state;
    initPreviewState(state);
    drawGravityView(state);
    drawDirectionView(state);
    const struct {
        const PreviewView &view;
        double trackballRadius;
    } views[] = {{state.gravityView, 70.0}, {state.directionView, 50.0}};
    for (const auto &[view, trackballRadius] : views) {
        // Exactly these values: 1.5 x 0.3 and 3.1 x 0.3 come out one unit in the last place
        // below 0.45 and 0.93.
        EXPECT_EQ(view.extent, 0.3);
        EXPECT_EQ(view.zNear, 0.45);
        EXPECT_EQ(view.zFar, 1.5);
        EXPECT_EQ(view.distance, 0.93);
        EXPECT_EQ(view.aspect, 1.0);
        EXPECT_EQ(view.trackballRadius, trackballRadius);
    }
    // The main view is untouched by the small views' draws.
    EXPECT_EQ(state.mainView.distance, 0.0);
}

} // namespace
} // namespace kempt::plexmod
