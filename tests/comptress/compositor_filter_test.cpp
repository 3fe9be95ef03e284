// ZANTO_Vcomp and ZANTO_Vcomp_pre through comptress.p: activation, the render's start and end,
// and the merge of the virtual fibers into frames that a pixel loop hands to the filters.
#include "compositor_host.h"
#include "scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace kempt::comptress::test {
namespace {

const std::array<unsigned char, 4> GREY = {90, 90, 90, 255};

// The columns of row y whose pixel differs from `background`.
std::vector<int> changedColumns(FrameBuffer &frame, int y, std::array<unsigned char, 4> background)
{
    std::vector<int> columns;
    for (int x = 0; x < frame.width; ++x)
        if (std::memcmp(frame.at(x, y), background.data(), 4) != 0)
            columns.push_back(x);
    return columns;
}

struct Rendered {
    FrameBuffer frame{64, 48, GREY};
    Vec3 cameraPosition; // the instance's work field after the render
};

// A render of frame 0 of the fiber scene with the object switched on and lit by its own
// luminosity; `setUp` adjusts the instance first. The plug-ins are unloaded afterwards, so
// every render starts from a freshly loaded module (the first pixel after loading has no
// sub-pixel offset).
Rendered renderOnce(const std::function<void(AnchorInstance &)> &setUp = {},
                    const std::string &cameraExtra = "", bool preFilter = false,
                    const std::string &meshes = "two_fibers.lwo", int segments = 2)
{
    Rendered result;
    CompositorHost host(fiberScene(cameraExtra, meshes, segments));
    host.pass->run(0, 0.0);
    AnchorInstance &instance = host.instance(0);
    instance.compositorOn = 1;
    instance.vQty = 1;
    shadeInstance(instance, 1.0, 0.5, 0.25, 1.0);
    if (setUp)
        setUp(instance);
    if (preFilter)
        host.addFilter("ZANTO_Vcomp_pre");
    host.addFilter("ZANTO_Vcomp");
    EXPECT_EQ(host.startRender(), "");
    // Rendered depth of the background: every fiber in front of it.
    host.renderFrame(0, result.frame);
    host.endRender();
    result.cameraPosition = host.instance(0).cameraPosition;
    return result;
}

TEST(CompositorActivation, FillsTheTableByVersion)
{
    CompositorHost host(fiberScene(), false);
    const struct {
        const char *server;
        int version;
        int status;
        bool filled, described, itemSlots;
        const char *message;
    } cases[] = {
        {"ZANTO_Vcomp", 0, 1, false, false, false, nullptr},
        {"ZANTO_Vcomp", 1, 1, true, false, false, "You need at least v5.0 LW / "},
        {"ZANTO_Vcomp", 2, 0, true, true, false, nullptr},
        {"ZANTO_Vcomp", 3, 0, true, true, true, nullptr},
        {"ZANTO_Vcomp_pre", 0, 1, false, false, false, nullptr},
        {"ZANTO_Vcomp_pre", 1, 0, true, false, false, nullptr},
        {"ZANTO_Vcomp_pre", 3, 0, true, true, true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.server) + " version " + std::to_string(c.version));
        host.clearMessages();
        HostPixelFilterHandler table{};
        const int status = host.session.plugins().activate(
            HOST_CLASS_PIXEL_FILTER_HANDLER, c.server, c.version,
            host::HostSession::globalFunction(), &table);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(table.evaluate != nullptr, c.filled);
        EXPECT_EQ(table.describe != nullptr, c.described);
        EXPECT_EQ(table.useItems != nullptr && table.changeId != nullptr, c.itemSlots);
        if (c.filled) {
            EXPECT_EQ(table.flags(nullptr), 4096);
        }
        if (c.described) {
            EXPECT_STREQ(table.describe(nullptr), std::string(c.server) == "ZANTO_Vcomp"
                                                      ? "Virtual fiber compositor"
                                                      : "get background plate");
        }
        if (c.itemSlots) {
            ASSERT_NE(table.useItems(nullptr), nullptr);
            EXPECT_EQ(table.useItems(nullptr)[0], nullptr) << "an empty list";
        }
        const std::vector<std::string> errors = host.errors();
        EXPECT_EQ(errors, c.message ? std::vector<std::string>{c.message}
                                    : std::vector<std::string>{});
    }
}

TEST(CompositorActivation, EveryInstanceIsTheSameHandle)
{
    CompositorHost host(fiberScene());
    Filter &a = host.addFilter("ZANTO_Vcomp");
    Filter &b = host.addFilter("ZANTO_Vcomp");
    EXPECT_NE(a.instance, nullptr);
    EXPECT_EQ(a.instance, b.instance);
    EXPECT_EQ(a.table.copy(a.instance, b.instance, nullptr), nullptr);
}

TEST(CompositorRender, StartWithoutTheRegistryReportsIt)
{
    CompositorHost host(fiberScene(), false);
    host.addFilter("ZANTO_Vcomp");
    EXPECT_EQ(host.startRender(), "Failed to find KEMPT_Server");
    EXPECT_EQ(host.errors(),
              std::vector<std::string>{"Failed to find KEMPT_Server / Insure Anchor.p is loaded"});
    FrameBuffer frame(64, 48, GREY);
    const std::vector<unsigned char> before = frame.rgba;
    host.renderFrame(0, frame);
    EXPECT_EQ(frame.rgba, before) << "the render goes on without the filter's work";
    host.endRender();
}

TEST(CompositorRender, ClonesCoverTheFibersAndBlendAgainstBlack)
{
    Rendered r = renderOnce();
    // The fibers stand at x = -0.5 and 0.5, z = 5: ndc -0.1 and 0.1, pixels
    // (ndc + 1) * 63 / 2 + 1 = 29.35 and 35.65, plus the pixel centre's 0.5 of the sample
    // position, one clone of each offset by at most 5 mm.
    const std::vector<int> columns = changedColumns(r.frame, 24, GREY);
    EXPECT_EQ(columns, (std::vector<int>{29, 36}));
    // Colour (1, 0.5, 0.25), luminous 1: bytes (255, 127, 63), coverage 255 / (1 + hfov * 5)
    // against the black plane.
    const double hfov = 2.0 * std::atan(1.0);
    const float g = static_cast<float>(static_cast<int>(255.0 / (1.0 + hfov * 5.0)) / 255.0);
    const unsigned char *pixel = r.frame.at(29, 24);
    EXPECT_EQ(pixel[0], static_cast<int>(g * 255.0f));
    EXPECT_EQ(pixel[1], static_cast<int>(g * 127.0f));
    EXPECT_EQ(pixel[2], static_cast<int>(g * 63.0f));
    EXPECT_EQ(pixel[3], static_cast<int>(255.0 / (1.0 + hfov * 5.0)));
    // Above the fibers (y < -1) nothing changes.
    EXPECT_TRUE(changedColumns(r.frame, 5, GREY).empty());
}

TEST(CompositorRender, ThePreFilterLetsEdgesBlendIntoTheBackground)
{
    Rendered r = renderOnce({}, "", true);
    const double hfov = 2.0 * std::atan(1.0);
    const float g = static_cast<float>(static_cast<int>(255.0 / (1.0 + hfov * 5.0)) / 255.0);
    const unsigned char *pixel = r.frame.at(29, 24);
    EXPECT_EQ(pixel[0], static_cast<int>(90 + g * (255 - 90)));
    EXPECT_EQ(pixel[1], static_cast<int>(90 + g * (127 - 90)));
    EXPECT_EQ(pixel[2], static_cast<int>(90 + g * (63 - 90)));
    EXPECT_EQ(pixel[3], 255) << "the plate's alpha plus the coverage, at most 255";
    // Rows 18.7 to 31.3 (y = 1 and -1 at ndc -+0.267 of a 0.75 half-height, plus the pixel
    // centre's 0.5): 14 rows a fiber.
    EXPECT_EQ(changedPixels(r.frame, GREY), 2 * 14) << "the rest passes through exactly";
}

TEST(CompositorRender, FollowsTheFibersWhateverTheFocalDistance)
{
    // The host projects with the field of view alone; so must the clones.
    Rendered near = renderOnce();
    Rendered far = renderOnce({}, "focal_distance = 3.0\n");
    EXPECT_EQ(far.frame.rgba, near.frame.rgba);
    EXPECT_EQ(changedColumns(far.frame, 24, GREY), (std::vector<int>{29, 36}));
}

TEST(CompositorRender, CloneCountsAndRadii)
{
    auto rows = [](Rendered &r) { return changedPixels(r.frame, GREY); };
    Rendered one = renderOnce([](AnchorInstance &i) { i.vQty = 1; });
    Rendered none = renderOnce([](AnchorInstance &i) { i.vQty = 0; });
    EXPECT_EQ(none.frame.rgba, one.frame.rgba) << "vQty 0 draws one clone, as 1 does";

    Rendered stacked = renderOnce([](AnchorInstance &i) {
        i.vQty = 6;
        i.vRadius = 0.0;
        i.valueJitter = 80;
    });
    Rendered single = renderOnce([](AnchorInstance &i) {
        i.vRadius = 0.0;
        i.valueJitter = 80;
    });
    EXPECT_EQ(stacked.frame.rgba, single.frame.rgba)
        << "clones on top of clone 1 fail the strict depth test";

    Rendered spread = renderOnce([](AnchorInstance &i) {
        i.vQty = 40;
        i.vRadius = 1000.0; // a metre: about six pixels either way
    });
    EXPECT_GT(rows(spread), 4 * rows(one)) << "a wide cluster covers many more pixels";
}

TEST(CompositorRender, ValueJitterZeroKeepsTheColour)
{
    Rendered plain = renderOnce([](AnchorInstance &i) { i.vQty = 5; });
    Rendered jittered = renderOnce([](AnchorInstance &i) {
        i.vQty = 5;
        i.valueJitter = 60;
    });
    EXPECT_NE(plain.frame.rgba, jittered.frame.rgba);
    // Without jitter every clone carries the shaded colour's ratios (255 : 127 : 63).
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const unsigned char *p = plain.frame.at(x, y);
            if (std::memcmp(p, GREY.data(), 4) == 0)
                continue;
            EXPECT_GE(p[0], p[1]);
            EXPECT_GE(p[1], p[2]);
        }
}

TEST(CompositorRender, SwitchedOffAndUnshadedObjects)
{
    Rendered off = renderOnce([](AnchorInstance &i) {
        i.compositorOn = 0;
        i.cameraPosition = {7.0, 7.0, 7.0};
    });
    EXPECT_EQ(changedPixels(off.frame, GREY), 0);
    EXPECT_EQ(off.cameraPosition.x, 7.0) << "work fields are not refreshed";

    Rendered unshaded = renderOnce([](AnchorInstance &i) { shadeInstance(i, 1, 1, 1, 0.0); });
    const unsigned char *pixel = unshaded.frame.at(29, 24);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_GT(pixel[3], 0) << "drawn, in black";
}

TEST(CompositorRender, ViewEdgesMapOnePixelIn)
{
    // ndc -1 lands on pixel 1; +1 lands on 64 and is held at 63.
    Rendered r = renderOnce({}, "", false, "edge_lines.lwo", 1);
    const std::vector<int> left = changedColumns(r.frame, 24, GREY);
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.front(), 1);
    const std::vector<int> right = changedColumns(r.frame, 21, GREY);
    ASSERT_FALSE(right.empty());
    EXPECT_EQ(right.back(), 63);
}

TEST(CompositorRender, PlaneDepthEqualToTheRenderedOneKeepsItsColour)
{
    CompositorHost host(fiberScene());
    host.pass->run(0, 0.0);
    host.addFilter("ZANTO_Vcomp_pre");
    host.addFilter("ZANTO_Vcomp");
    ASSERT_EQ(host.startRender(), "");
    // With the pre-filter and no fiber switched on the plane is the rendered frame itself.
    FrameBuffer frame(64, 48, GREY, 3.0f);
    frame.at(3, 3)[0] = 200;
    const std::vector<unsigned char> before = frame.rgba;
    host.renderFrame(0, frame);
    EXPECT_EQ(frame.rgba, before);
    host.endRender();

    FrameBuffer after(64, 48, GREY, 3.0f);
    host.renderFrame(1, after);
    EXPECT_EQ(after.rgba, FrameBuffer(64, 48, GREY, 3.0f).rgba)
        << "between renders every pixel stays as rendered";
}

TEST(CompositorRender, RemovingThePreFilterClearsThePlanes)
{
    CompositorHost host(fiberScene());
    host.pass->run(0, 0.0);
    Filter &pre = host.addFilter("ZANTO_Vcomp_pre");
    host.addFilter("ZANTO_Vcomp");
    ASSERT_EQ(host.startRender(), "");
    FrameBuffer first(64, 48, {200, 10, 10, 255}, 1.0f);
    host.renderFrame(0, first);
    host.destroyFilter(pre);
    // The planes still hold the red plate; without the pre-filter they are cleared first, so a
    // farther background shows through unchanged.
    FrameBuffer second(64, 48, GREY, 2.0f);
    host.renderFrame(1, second);
    EXPECT_EQ(changedPixels(second, GREY), 0);
    host.endRender();
}

TEST(CompositorRender, SegmentCountsAreTakenAtTheFirstPixel)
{
    // The host's first displacement pass comes after the render's start: an object switched on
    // (or off) in between is drawn as it stands at the frame, without a mismatch.
    auto render = [](int onAtStart, int onAtFrame) {
        CompositorHost host(fiberScene("", "two_fibers.lwo", 2, 2));
        host.pass->run(0, 0.0);
        for (int n = 0; n < 2; ++n) {
            shadeInstance(host.instance(n), 1, 1, 1, 1.0);
            host.instance(n).vQty = 1;
            host.instance(n).vRadius = 250.0 * (n + 1); // the objects' clones apart
        }
        host.instance(0).compositorOn = 1;
        host.instance(1).compositorOn = onAtStart;
        host.addFilter("ZANTO_Vcomp");
        EXPECT_EQ(host.startRender(), "");
        host.instance(1).compositorOn = onAtFrame;
        FrameBuffer frame(64, 48, GREY);
        host.renderFrame(0, frame);
        EXPECT_EQ(host.errors(), std::vector<std::string>{});
        host.endRender();
        return changedPixels(frame, GREY);
    };
    const int one = render(0, 0);
    const int both = render(1, 1);
    EXPECT_GT(both, one);
    EXPECT_EQ(render(0, 1), both);
    EXPECT_EQ(render(1, 0), one);
}

TEST(CompositorRender, NothingBehindTheCameraReachesTheImage)
{
    // The segment's front part lies right of the centre (x / z > 0). Its part behind the camera
    // would project mirrored to the left and, at negative depths, win every depth test.
    Rendered r = renderOnce({}, "", false, "through_camera.lwo", 1);
    int right = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            if (std::memcmp(r.frame.at(x, y), GREY.data(), 4) == 0)
                continue;
            EXPECT_GE(x, 32) << "pixel " << x << ", " << y;
            EXPECT_GT(r.frame.at(x, y)[3], 0) << "pixel " << x << ", " << y;
            ++right;
        }
    EXPECT_GT(right, 10) << "the part in front is drawn";
}

TEST(CompositorRender, ASingularCameraSkipsThePass)
{
    Rendered r = renderOnce({}, "scaling = [0.0, 1.0, 1.0]\n");
    EXPECT_EQ(changedPixels(r.frame, GREY), 0);
}

} // namespace
} // namespace kempt::comptress::test
