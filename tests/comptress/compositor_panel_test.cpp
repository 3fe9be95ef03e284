// The compositor's panels through comptress.p and the host's headless panel services,
// answered by panel scripts.
#include "compositor_host.h"
#include "comptress/fiber_texture.h"
#include "hostapp/panels/panel_script.h"
#include "hostapp/panels/panel_service.h"
#include "hostapp/panels/serve_panels.h"
#include "scenes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kempt::comptress::test {
namespace {

// Runs the compositor's interface with no window: a script stands in for the user, and each test
// checks the settings left in the fiber instances or the pixels of a saved preview. A test calls
// open to build the host and connect the panel service, may call renderFirst so that a finished
// frame exists, then calls edit. That call loads the script, activates the interface and
// afterwards records in scriptOk whether the script was carried out. The activation's status and
// scriptOk are separate results, since the activation can return 0 while the script fails.
class CompositorPanel : public testing::Test {
protected:
    void open(const std::string &sceneText)
    {
        host = std::make_unique<CompositorHost>(sceneText);
        host::servePanels(host->session, panels);
    }
    // Opens the interface answered by the script; the activation's status.
    int edit(const std::string &script)
    {
        EXPECT_TRUE(panels.setScript(host::PanelScript::parse(script)));
        const int status = host->session.activate(HOST_CLASS_PIXEL_FILTER_INTERFACE,
                                                  "ZANTO_Vcomp", nullptr);
        // Asked for only after the activation returns, when the panel has had its chance to take
        // the actions. False covers both a panel that never opened and an action naming a control
        // that is not there; scriptError tells which.
        scriptOk = panels.finishScript();
        return status;
    }
    // A frame rendered through the pre-filter and the compositor, as before opening the panel.
    void renderFirst()
    {
        // The pass runs before the instance is touched, and the settings and shading are in place
        // before the render starts.
        host->pass->run(0, 0.0);
        AnchorInstance &instance = host->instance(0);
        // Exactly 1, the value "refresh" counts when it sizes its entries. Only the first object
        // is set up here, so a test with two objects must turn on the second itself.
        instance.compositorOn = 1;
        instance.vQty = 1;
        shadeInstance(instance, 1.0, 1.0, 1.0, 1.0);
        // The pre-filter goes in ahead of the compositor, the same order the scene files of the
        // other tests use.
        host->addFilter("ZANTO_Vcomp_pre");
        host->addFilter("ZANTO_Vcomp");
        ASSERT_EQ(host->startRender(), "");
        // Three different channel values, so a swapped or dropped channel shows.
        // RefreshRecompositesTheLastFrame looks for this same colour in the preview's corner.
        FrameBuffer frame(host->scene.frameWidth, host->scene.frameHeight, {40, 80, 120, 255});
        host->renderFrame(0, frame);
        host->endRender();
    }
    std::string snapshotPath(const std::string &name)
    {
        return scratchFolder() + "/" + name;
    }

    // Declared before host because open hands it to the host's session: members are destroyed in
    // reverse order, so the session goes first and the service outlives it.
    host::PanelService panels;
    std::unique_ptr<CompositorHost> host;
    bool scriptOk = false;
};

TEST_F(CompositorPanel, WithoutFiberObjectsNothingIsShown)
{
    open("[scene]\n[[objects]]\nname = \"Ball\"\n");
    // The status is 0 although no panel appears, so only scriptOk can tell this case from an
    // accepted panel.
    EXPECT_EQ(edit("ok\n"), 0);
    EXPECT_FALSE(scriptOk) << "no panel opened to take the actions";
}

TEST_F(CompositorPanel, StoresTheSettingsWhenItCloses)
{
    open(fiberScene());
    EXPECT_EQ(edit("set \"cloned fiber qty\" 20\nset \"fiber width mm\" 0.5\n"
                   "set \"cluster radius mm\" 30\nset \"value jitter\" 250\nset on 1\n"
                   "ok\n"),
              0);
    EXPECT_TRUE(scriptOk) << panels.scriptError();
    const AnchorInstance &instance = host->instance(0);
    EXPECT_EQ(instance.vQty, 20);
    // 0.5 and 30 have exact binary forms, so plain equality holds without a tolerance.
    EXPECT_EQ(instance.vWidth, 0.5);
    EXPECT_EQ(instance.vRadius, 30.0);
    EXPECT_EQ(instance.valueJitter, 100) << "the mini slider keeps 0..100";
    EXPECT_EQ(instance.compositorOn, 1);
}

TEST_F(CompositorPanel, WithoutAPreFilterThereIsNoPreview)
{
    open(fiberScene());
    // The scene is opened without adding any filter. The script stops at its first action, yet the
    // activation still returns 0.
    EXPECT_EQ(edit("press refresh\n"), 0);
    EXPECT_FALSE(scriptOk);
    EXPECT_NE(panels.scriptError().find("no control labelled \"refresh\""), std::string::npos)
        << panels.scriptError();
}

TEST_F(CompositorPanel, ThePopupSwitchesObjectsAndKeepsEdits)
{
    open(fiberScene("", "two_fibers.lwo", 2, 2));
    // The edits go to hair1 (7), hair2 (9) and hair1 again (1.5). Coming back to hair1 must
    // neither lose its 7 nor send the radius to hair2.
    EXPECT_EQ(edit("set \"cloned fiber qty\" 7\nset PopupControl#1 hair2\n"
                   "set \"cloned fiber qty\" 9\nset PopupControl#1 hair1\n"
                   "set \"cluster radius mm\" 1.5\nok\n"),
              0);
    EXPECT_TRUE(scriptOk) << panels.scriptError();
    EXPECT_EQ(host->instance(0).vQty, 7);
    EXPECT_EQ(host->instance(0).vRadius, 1.5);
    EXPECT_EQ(host->instance(1).vQty, 9);
    // The radius hair2 started with: the 1.5 was entered after the popup had gone back to hair1.
    EXPECT_EQ(host->instance(1).vRadius, 5.0);
}

TEST_F(CompositorPanel, TheTexturePanelEditsAndRemovesTheRecord)
{
    open(fiberScene());
    // Automatic sizing reads the root positions of the fibers, so the pass runs before the panel
    // opens.
    host->pass->run(0, 0.0);
    // The order inside the block matters: sizing first sets the centre to the middle of the box, z
    // = 2.5 for 0 to 5, and the centre entered afterwards replaces it with 1. Actions after "end"
    // go to the main panel.
    EXPECT_EQ(edit("press \"texture mapping\"\n"
                   "panel \"Texture panel\"\n"
                   "  set \"texture type\" Cylindrical\n  set \"texture axis\" Y\n"
                   "  press \"automatic sizing\"\n  set \"texture center\" 0 0 1\n"
                   "  ok\nend\n"
                   "set \"cloned fiber qty\" 4\nok\n"),
              0);
    EXPECT_TRUE(scriptOk) << panels.scriptError();
    const CompositorTexture *texture = textureOf(host->instance(0));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->mappingType, MAPPING_CYLINDRICAL);
    EXPECT_EQ(texture->mappingAxis, AXIS_Y);
    // Roots (-0.5, -1, 5) and (0.5, -1, 5) with the origin: size (1, 1, 5).
    EXPECT_EQ(texture->size.x, 1.0);
    EXPECT_EQ(texture->size.y, 1.0);
    EXPECT_EQ(texture->size.z, 5.0);
    EXPECT_EQ(texture->centre.z, 1.0) << "the field as the user left it";
    EXPECT_EQ(host->instance(0).vQty, 4) << "the main panel came back for the rest";

    // A second activation starts from the record the first one left. The block holds no "ok" after
    // the removal, and the main panel still takes the one that follows.
    EXPECT_EQ(edit("press \"texture mapping\"\n"
                   "panel \"Texture panel\"\n  press \"remove texture\"\nend\n"
                   "ok\n"),
              0);
    EXPECT_TRUE(scriptOk) << panels.scriptError();
    EXPECT_EQ(host->instance(0).compositorTexture, nullptr);
}

TEST_F(CompositorPanel, RefreshBeforeAnyRenderShowsThePlate)
{
    open(fiberScene());
    // The pre-filter alone brings the "refresh" control; the compositor filter is not needed for
    // it.
    host->addFilter("ZANTO_Vcomp_pre");
    const std::string path = snapshotPath("before.png");
    EXPECT_EQ(edit("press refresh\nsnapshot AreaControl#1 " + path + "\nok\n"), 0);
    EXPECT_TRUE(scriptOk) << panels.scriptError();
    const Picture picture = readPng(path);
    ASSERT_EQ(picture.width, 300);
    ASSERT_EQ(picture.height, 225);
    for (unsigned char byte : picture.rgb)
        ASSERT_EQ(byte, 0) << "black: nothing was ever rendered";
}

TEST_F(CompositorPanel, RefreshReportsSegmentsBeyondItsEntries)
{
    // "refresh" sizes its entries by the objects whose "on" is exactly 1; the pass draws every
    // object that is on at all. The second object's segments find no entry.
    open(fiberScene("", "two_fibers.lwo", 2, 2));
    renderFirst();
    // On, but not exactly 1: the pass draws this object while "refresh" leaves it out of its
    // count.
    host->instance(1).compositorOn = 2;
    // Drops whatever the first render reported, so that the list compared below comes from
    // "refresh" alone.
    host->clearMessages();
    EXPECT_EQ(edit("press refresh\nok\n"), 0);
    EXPECT_TRUE(scriptOk) << panels.scriptError();
    EXPECT_EQ(host->errors(), std::vector<std::string>{"mismatch! / "});
}

TEST_F(CompositorPanel, RefreshRecompositesTheLastFrame)
{
    // Wider than the plate, so that the reduction averages every column into it.
    const std::string small = "frame_width = 64\nframe_height = 48";
    std::string scene = fiberScene();
    // If the fixture's wording changes, find gives npos and replace throws, so the test cannot
    // quietly run at the small size.
    scene.replace(scene.find(small), small.size(), "frame_width = 320\nframe_height = 240");
    open(scene);
    renderFirst();
    const std::string path = snapshotPath("after.png");
    // Both values are set before "refresh", so the preview must use the panel's current numbers
    // and not the single clone of the first render. The snapshot has to follow the refresh.
    EXPECT_EQ(edit("set \"cluster radius mm\" 400\nset \"cloned fiber qty\" 30\npress refresh\n"
                   "snapshot AreaControl#1 " +
                   path + "\nok\n"),
              0);
    EXPECT_TRUE(scriptOk) << panels.scriptError();
    const Picture picture = readPng(path);
    ASSERT_EQ(picture.width, 300);
    ASSERT_EQ(picture.height, 225);
    const unsigned char *corner = picture.at(5, 5);
    EXPECT_EQ(corner[0], 40) << "the plate: the rendered background";
    EXPECT_EQ(corner[1], 80);
    EXPECT_EQ(corner[2], 120);
    // The two fibers sit at ndc -0.1 and 0.1: columns near 135 and 165, rows 83 to 142.
    int lighter = 0;
    // A window around both fibers with a margin on each side, 60 by 65 pixels. Red above 40 marks
    // a pixel changed from the background.
    for (int y = 80; y < 145; ++y)
        for (int x = 120; x < 180; ++x)
            if (picture.at(x, y)[0] > 40)
                ++lighter;
    EXPECT_GT(lighter, 100) << "thirty clones a fiber, brighter than the background";
    EXPECT_EQ(host->instance(0).vQty, 30);
}

} // namespace
} // namespace kempt::comptress::test
