// The shader panel of lustra.p through the host's headless panel services, answered by panel
// scripts as a user would answer it.
#include "hostapp/panels/panel_service.h"
#include "hostapp/panels/serve_panels.h"
#include "lustra_host.h"

#include <gtest/gtest.h>

namespace kempt::lustra::test {
namespace {

using host::Control;
using host::Panel;
using host::PanelScript;
using host::PanelService;

// The panel the plug-in destroys is kept alive until the test has looked at it.
HostPanelID keptPanel = nullptr;

// Takes the place of the table's destroy entry and only remembers the panel. The entry receives
// nothing but the panel id, hence the file-level variable. It holds one panel, so a test that
// edits repeatedly must destroy the kept one before the next edit.
void keepPanel(HostPanelID panel)
{
    keptPanel = panel;
}

// Serves a changed copy of the panel table to the plug-in, so that a closed panel can still be
// inspected. A test normally calls edit, then looks at shown and at the instance; the destructor
// frees a panel that is still kept.
struct ShaderPanel : testing::Test {
    // Static because it runs while the host member is being built. Tests refer to the images by
    // position: 0 is gradient, 1 is streaks.
    static host::Scene sceneWithImages()
    {
        host::Scene scene = fiberScene(fiberMesh(2, 4), 4, 1, ANCHOR_COORD_NONE);
        scene.images.push_back({"gradient", std::string(KEMPT_FIXTURE_DIR) + "/gradient.png", 0});
        scene.images.push_back({"streaks", "streaks.png", 0});
        return scene;
    }

    ShaderPanel()
    {
        host::servePanels(host.session, panels);
        // The table is copied by value, so panels.table() keeps the real destroy, which the tests
        // need to free the panel later. The copy is served after servePanels under the same name,
        // so that the plug-in finds this one.
        inspecting = *panels.table();
        inspecting.destroy = keepPanel;
        host.session.globals().serve(HOST_PANEL_SERVICES_NAME, &inspecting);
        // The variable outlives the fixture, so a pointer from an earlier test must not be taken
        // for this test's panel.
        keptPanel = nullptr;
    }
    ~ShaderPanel() override
    {
        if (keptPanel != nullptr)
            panels.table()->destroy(keptPanel);
        // The served table is a member of this fixture and is destroyed before the host, which is
        // declared first. Without the withdrawal the host would be left with a pointer to a dead
        // table.
        host.session.globals().withdraw(HOST_PANEL_SERVICES_NAME);
    }

    // The script must be in place before activation, because the panel is answered while the
    // plug-in runs. The result is the plug-in's status; whether the script ran through is kept
    // apart in scriptOk.
    int edit(ShaderInstance *instance, const std::string &script)
    {
        EXPECT_TRUE(panels.setScript(PanelScript::parse(script, "test")));
        const int status =
            host.session.activate(HOST_CLASS_SHADER_INTERFACE, "ZANTO_Lustra", instance);
        scriptOk = panels.finishScript();
        return status;
    }
    // Needs a kept panel that is still alive, so call it after an edit and before the panel is
    // destroyed.
    Panel &shown()
    {
        Panel *panel = PanelService::livePanel(keptPanel);
        EXPECT_NE(panel, nullptr);
        return *panel;
    }

    LustraHost host{sceneWithImages()};
    PanelService panels;
    HostPanelServices inspecting{};
    bool scriptOk = false;
};

TEST_F(ShaderPanel, ShowsTheFourControlsWithTheInstancesValues)
{
    ShaderInstance *instance = host.create();
    instance->lightingModel = 1;
    instance->useAmbient = 1;
    instance->colorRandomize = 42;
    instance->mapImage = host.services->imageId(1);
    ASSERT_EQ(edit(instance, "ok\n"), HOST_DONE);
    ASSERT_TRUE(scriptOk) << panels.scriptError();

    Panel &panel = shown();
    EXPECT_EQ(panel.title().rfind("Lustra", 0), 0u) << panel.title();
    // The rows are in panel order and compared by index. The blanks around the labels and the
    // popup texts are part of what is compared.
    const struct {
        const char *label;
        host::ControlKind kind;
        std::string shows;
    } expected[] = {
        {"lighting model ", host::ControlKind::Popup, " dark hair "},
        {" use ambient light", host::ControlKind::Bool, "1"},
        {"Color randomize", host::ControlKind::MiniSlider, "42"},
        {"Fiber mapping", host::ControlKind::ItemList, "streaks"},
    };
    ASSERT_EQ(panel.controls().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Control &control = *panel.controls()[i];
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(control.label(), expected[i].label);
        EXPECT_EQ(control.kind(), expected[i].kind);
        EXPECT_EQ(control.displayText(), expected[i].shows);
    }
    const std::vector<host::ControlItem> models = panel.controls()[0]->items();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].text, " light hair ");
    EXPECT_EQ(models[1].text, " dark hair ");
    EXPECT_EQ(panel.controls()[2]->desc().u.range.maximum, 100);
    EXPECT_EQ(panel.controls()[2]->desc().u.range.width, 100);

    HostPanelValue value{};
    value.type = HOST_VALUE_INT;
    panels.table()->get(keptPanel, HOST_PANEL_X, &value);
    // The same value object is used for both queries, so x has to be saved before the width
    // overwrites it. On a display 1000 wide, a panel 400 wide belongs at (1000 - 400) / 2 = 300.
    const int x = value.v.intValue;
    panels.table()->get(keptPanel, HOST_PANEL_WIDTH, &value);
    EXPECT_EQ(x, (host.session.displayInfo().width - value.v.intValue) / 2) << "centred";
}

TEST_F(ShaderPanel, StoresWhatItShowsHoweverItCloses)
{
    // Two scripts end in cancel and still expect their values to be stored. Labels and item texts
    // match with or without their outer blanks, an item can be chosen by its index, as with 1 for
    // dark hair, and 150 on the slider is held at its maximum of 100.
    const struct {
        const char *script;
        int model, ambient, randomize;
        int image; // index into the scene's images, -1 for none; the panel opens on 1
    } cases[] = {
        {"set \"lighting model\" \"dark hair\"\nok\n", 1, 0, 0, 1},
        {"set \"lighting model \" \" light hair \"\nset \" use ambient light\" on\nok\n", 0, 1, 0,
         1},
        {"set \"Color randomize\" 35\nset \"Fiber mapping\" gradient\ncancel\n", 0, 0, 35, 0},
        {"set \"Color randomize\" 150\nset \"Fiber mapping\" streaks\nok\n", 0, 0, 100, 1},
        {"set \"lighting model\" 1\nset \"Fiber mapping\" (none)\ncancel\n", 1, 0, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        ShaderInstance *instance = host.create();
        instance->mapImage = host.services->imageId(1);
        ASSERT_EQ(edit(instance, c.script), HOST_DONE);
        ASSERT_TRUE(scriptOk) << panels.scriptError();
        EXPECT_EQ(instance->lightingModel, c.model);
        EXPECT_EQ(instance->useAmbient, c.ambient);
        EXPECT_EQ(instance->colorRandomize, c.randomize);
        EXPECT_EQ(instance->mapImage,
                  c.image < 0 ? nullptr
                              : host.services->imageId(static_cast<std::size_t>(c.image)));
        // Frees this round's panel with the real destroy before the next edit overwrites the
        // pointer. Clearing it afterwards keeps the fixture's destructor from destroying the panel
        // a second time.
        panels.table()->destroy(keptPanel);
        keptPanel = nullptr;
    }
}

TEST_F(ShaderPanel, DarkHairChangesTheBlockAndTheDescription)
{
    ShaderInstance *instance = host.create();
    instance->mapImage = host.services->imageId(0);
    ASSERT_EQ(edit(instance, "set \"lighting model\" \"dark hair\"\n"
                             "set \"Fiber mapping\" (none)\nok\n"),
              HOST_DONE);
    EXPECT_STREQ(host.handler.describe(instance), "dark hair");
    EXPECT_EQ(host.save(instance), blockBytes(0, '1', 0));
    // The plug-in must have given its hold on the panel services back by the time the edit
    // returns.
    EXPECT_EQ(host.session.globals().holdCount(HOST_PANEL_SERVICES_NAME), 0);
}

// Opening the panel and pressing ok is enough to turn model 2 into 0, since what is shown is
// stored. An instance described as dark hair before becomes light hair this way.
TEST_F(ShaderPanel, DamagedModelsShowAsLightHair)
{
    ShaderInstance *instance = host.create();
    instance->lightingModel = 2;
    ASSERT_EQ(edit(instance, "ok\n"), HOST_DONE);
    EXPECT_EQ(shown().controls()[0]->displayText(), " light hair ");
    EXPECT_EQ(instance->lightingModel, 0);
}

// The interface is activated directly instead of through edit, as no panel can open to answer a
// script. The plug-in still reports HOST_DONE and gives no message, so the unchanged settings are
// the only sign that nothing was edited.
TEST_F(ShaderPanel, WithoutPanelServicesNothingChanges)
{
    host.session.globals().withdraw(HOST_PANEL_SERVICES_NAME);
    ShaderInstance *instance = host.create();
    instance->colorRandomize = 12;
    instance->lightingModel = 1;
    EXPECT_EQ(host.session.activate(HOST_CLASS_SHADER_INTERFACE, "ZANTO_Lustra", instance),
              HOST_DONE);
    EXPECT_EQ(instance->colorRandomize, 12);
    EXPECT_EQ(instance->lightingModel, 1);
    EXPECT_TRUE(host.errors().empty());
}

} // namespace
} // namespace kempt::lustra::test
