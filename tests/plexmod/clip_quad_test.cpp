// The transform tool and "reset" of the clip quad, by transform mode and drag state.
#include "plexmod/geometry/clip_quad.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <vector>

#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/clip_transform.h"
#include "plexmod/panel/modeler_state.h"
#include "plexmod/preview/preview_views.h"

namespace kempt::plexmod::test {
namespace {

// A run's state with one current record and a main view of extent 2; no panel, so the redraws
// do nothing.
struct QuadState {
    ModelerState state;
    SurfaceSettings record{};
    QuadState()
    {
        record.clipPlaneAngles[1] = 1.0;
        record.clipPlaneSize = 1.0;
        record.clipPlanePoint[0] = 0.2;
        record.clipPlanePoint[1] = 0.3;
        record.clipPlanePoint[2] = 0.4;
        state.currentSurface = &record;
        state.mainView.extent = 2.0;
    }
};

struct Placement {
    double angles[3];
    double point[3];
    double size;
};

void expectPlacement(const SurfaceSettings &r, const Placement &p)
{
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(r.clipPlaneAngles[i], p.angles[i]) << "angle " << i;
        EXPECT_DOUBLE_EQ(r.clipPlanePoint[i], p.point[i]) << "point " << i;
    }
    EXPECT_DOUBLE_EQ(r.clipPlaneSize, p.size);
}

TEST(TransformTool, RotateAndScaleByModeAndDragState)
{
    struct Case {
        const char *what;
        int mode;
        bool aboutZ;
        int dx, dy;
        Placement after;
    };
    const Case cases[] = {
        {"rotate", 1, false, 10, 20, {{0.1, 1.05, 0}, {0.2, 0.3, 0.4}, 1.0}},
        {"rotate about z", 1, true, 10, 20, {{0, 1.0, 0.05}, {0.2, 0.3, 0.4}, 1.0}},
        {"scale", 2, false, 40, 7, {{0, 1.0, 0}, {0.2, 0.3, 0.4}, 1.2}},
        {"scale below a tenth of the extent",
         2,
         false,
         -1000,
         0,
         {{0, 1.0, 0}, {0.2, 0.3, 0.4}, 0.2}},
        {"scale about z does nothing", 2, true, 40, 0, {{0, 1.0, 0}, {0.2, 0.3, 0.4}, 1.0}},
        {"move about z does nothing", 0, true, 40, 40, {{0, 1.0, 0}, {0.2, 0.3, 0.4}, 1.0}},
        {"no such mode", 5, false, 40, 40, {{0, 1.0, 0}, {0.2, 0.3, 0.4}, 1.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QuadState q;
        q.state.transformMode = c.mode;
        applyTransformTool(q.state, 100, 100, c.dx, c.dy, c.aboutZ);
        expectPlacement(q.record, c.after);
        EXPECT_EQ(q.record.previewDirty, 1);
    }
}

TEST(TransformTool, ResetPutsBackThePartTheModeNames)
{
    struct Case {
        int mode;
        Placement after;
    };
    const Case cases[] = {
        {0, {{0, 1.0, 0}, {0, 0, 0}, 1.0}}, // the origin, not the layer's lowest point
        {1, {{0, 0, 0}, {0.2, 0.3, 0.4}, 1.0}},
        {2, {{0, 1.0, 0}, {0.2, 0.3, 0.4}, 2.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        QuadState q;
        q.state.transformMode = c.mode;
        resetTransform(q.state);
        expectPlacement(q.record, c.after);
        EXPECT_EQ(q.record.previewDirty, 1);
    }
}

// Move: the centre goes under the mouse at the depth it had. The view here shows -1 .. 1 in x
// and y over its 360 pixels, and the main view sits at the panel's origin.
TEST(TransformTool, MovePutsTheCentreUnderTheMouseAtItsDepth)
{
    std::vector<unsigned char> pixels(MAIN_VIEW_SIZE * MAIN_VIEW_SIZE * 4);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, MAIN_VIEW_SIZE,
                                  MAIN_VIEW_SIZE));
    glViewport(0, 0, MAIN_VIEW_SIZE, MAIN_VIEW_SIZE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    QuadState q;
    q.state.transformMode = 0;
    applyTransformTool(q.state, 270, 90, 5, 5, false);
    EXPECT_NEAR(q.record.clipPlanePoint[0], 0.5, 1e-6);
    EXPECT_NEAR(q.record.clipPlanePoint[1], 0.5, 1e-6);
    EXPECT_NEAR(q.record.clipPlanePoint[2], 0.4, 1e-6);
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(context);
}

} // namespace
} // namespace kempt::plexmod::test
