// The anchor panel through the host's headless panel services, answered by panel scripts.
#include "anchor/anchor_panel.h"
#include "anchor/fiber_registry_service.h"
#include "anchor_harness.h"
#include "hostapp/panels/panel_service.h"

#include <gtest/gtest.h>

#include <string>

namespace kempt::anchor::test {
namespace {

using host::Control;
using host::Panel;
using host::PanelScript;
using host::PanelService;

// Panels the plug-in destroys are kept alive here until the test has looked at them.
HostPanelID keptPanel = nullptr;

// Takes the place of the service's destroy: it only notes the panel, so whoever reads it must free
// it later through panels.table().
void keepPanel(HostPanelID panel)
{
    keptPanel = panel;
}

// Gives the plug-in a copy of the panel service table in which only destroy is replaced. The
// plug-in's own destroy call thus leaves the panel readable, while panels.table() still holds the
// real destroy for the tests and the destructor.
struct AnchorPanel : ::testing::Test {
    AnchorPanel()
    {
        panels.setHostLookup(FakeLayoutHost::global());
        inspecting = *panels.table();
        inspecting.destroy = keepPanel;
        host.extraServices[HOST_PANEL_SERVICES_NAME] = &inspecting;
        // The variable outlives the fixture, so a value from an earlier test must not reach this
        // one.
        keptPanel = nullptr;
    }
    // The body runs before the members are destroyed, so `panels` still exists when the panel is
    // freed.
    ~AnchorPanel() override
    {
        if (keptPanel != nullptr)
            panels.table()->destroy(keptPanel);
    }

    // Opens the panel on the instance, answered by the script; returns the activation's result.
    int edit(AnchorInstance *instance, const std::string &script)
    {
        // The script has to be in place before the activation, which runs the panel to its end;
        // only then can finishScript tell whether it went through.
        EXPECT_TRUE(panels.setScript(PanelScript::parse(script)));
        const int result = activateAnchorInterface(3, FakeLayoutHost::global(), instance, nullptr);
        scriptOk = panels.finishScript();
        return result;
    }
    Panel &shown()
    {
        Panel *panel = PanelService::livePanel(keptPanel);
        EXPECT_NE(panel, nullptr);
        return *panel;
    }
    Control &control(const char *label)
    {
        for (const auto &c : shown().controls())
            if (c->label() == label)
                return *c;
        // A reference has to be returned, so after the failure is recorded the first control
        // stands in.
        ADD_FAILURE() << "no control " << label;
        return *shown().controls().front();
    }

    // Members are destroyed in reverse order, so the module that `anchor` runs stops while `host`
    // still exists.
    FakeLayoutHost host;
    AnchorHarness anchor{host};
    PanelService panels;
    HostPanelServices inspecting{};
    bool scriptOk = false;
    FakeItem &hair = host.addObject("hair");
    FakeItem &ball = host.addObject("Ball");
};

const char *const dynamicsControls[] = {"damping", "restoring force", "segment density",
                                        "gravity object"};

TEST_F(AnchorPanel, ShowsWholePercentsAndStoresWhatItShows)
{
    AnchorInstance *instance = anchor.create(hair);
    // Percents are cut, not rounded: 0.257 shows as 25 and comes back as 0.25, although nobody
    // touched the control.
    instance->damping = 0.257;
    instance->restoringForce = 0.57; // 56.99999999999999 as a product: still shown as 57
    instance->segmentDensity = 1.25;
    instance->gravityObject = ball.id();
    EXPECT_EQ(edit(instance, "ok\n"), HOST_DONE);
    EXPECT_TRUE(scriptOk) << panels.scriptError();
    EXPECT_EQ(control("damping").intValue(), 25);
    EXPECT_EQ(control("restoring force").intValue(), 57);
    EXPECT_EQ(instance->damping, 0.25);
    // EXPECT_EQ compares doubles exactly, and 57 * 0.01 differs from the literal 0.57 in the last
    // bit, so the expected value is written as the product.
    EXPECT_EQ(instance->restoringForce, 57 * 0.01);
    EXPECT_EQ(instance->segmentDensity, 1.25);
    EXPECT_EQ(instance->gravityObject, ball.id());
    EXPECT_EQ(instance->coordType, ANCHOR_COORD_DYNAMIC);
    // A match at position 0 makes this a prefix test; the rest of the title is free to change.
    EXPECT_EQ(shown().title().rfind("Anchor", 0), 0u);
}

TEST_F(AnchorPanel, ChangedValuesReachTheSceneLinesAndTheDescription)
{
    AnchorInstance *instance = anchor.create(hair);
    // The script has neither "ok" nor "cancel"; running out of lines closes the panel too, and the
    // values are stored.
    edit(instance, "set damping 30\n"
                   "set \"segment density\" 2.5\n"
                   "set \"gravity object\" Ball\n");
    EXPECT_TRUE(scriptOk) << panels.scriptError();
    SavedLines saved;
    anchor.handler.save(instance, &saved.state);
    // This is an ASSERT because the checks below index into the lines.
    ASSERT_EQ(saved.lines.size(), 8u);
    EXPECT_EQ(saved.lines[3], "Ball");
    EXPECT_EQ(saved.lines[4], "Damping 0.300000");
    EXPECT_EQ(saved.lines[7], "Density 2.500000");
    // Restore is the value a new instance starts with, since the script leaves it alone.
    EXPECT_STREQ(anchor.handler.describe(instance), "Damping=0.300 Restore=0.500");
}

// Cancel is no undo: both edits made before it stay in the instance.
TEST_F(AnchorPanel, CancelStillStoresTheShownValues)
{
    AnchorInstance *instance = anchor.create(hair);
    edit(instance, "set damping 40\nset \"coordinate type\" none\ncancel\n");
    EXPECT_TRUE(scriptOk) << panels.scriptError();
    EXPECT_EQ(instance->damping, 40 * 0.01);
    EXPECT_EQ(instance->coordType, ANCHOR_COORD_NONE);
}

TEST_F(AnchorPanel, DynamicsControlsAreGhostedUnlessTheTypeIsDynamic)
{
    AnchorInstance *instance = anchor.create(hair);
    instance->coordType = ANCHOR_COORD_SPHERICAL;
    // The script stops at the ghosted control, so damping keeps its initial 0.5.
    edit(instance, "set damping 30\n");
    EXPECT_FALSE(scriptOk) << "a ghosted control cannot be changed";
    EXPECT_NE(panels.scriptError().find("ghosted"), std::string::npos) << panels.scriptError();
    for (const char *label : dynamicsControls)
        EXPECT_TRUE(control(label).ghosted) << label;
    EXPECT_EQ(instance->damping, 0.5);
    EXPECT_EQ(instance->coordType, ANCHOR_COORD_SPHERICAL);
    // The first panel is freed here because the second edit overwrites `keptPanel`; clearing it
    // keeps the destructor from freeing the same panel twice.
    panels.table()->destroy(keptPanel);
    keptPanel = nullptr;

    // Choosing "dynamic" brings them back at once.
    edit(instance, "set \"coordinate type\" dynamic\nset damping 30\n");
    EXPECT_TRUE(scriptOk) << panels.scriptError();
    for (const char *label : dynamicsControls)
        EXPECT_FALSE(control(label).ghosted) << label;
    EXPECT_EQ(instance->coordType, ANCHOR_COORD_DYNAMIC);
    EXPECT_EQ(instance->damping, 30 * 0.01);
}

TEST_F(AnchorPanel, CoordinateTypeItemsInTheirOrder)
{
    AnchorInstance *instance = anchor.create(hair);
    // The index of an item is the coordType it must store, as "dynamic" at 2, and the spelling
    // must match the panel's item text. One instance serves all four rounds, so each starts from
    // the type chosen before.
    const char *const items[] = {"spherical", "cartestion", "dynamic", "none"};
    for (int type = 0; type < 4; ++type) {
        edit(instance, std::string("set \"coordinate type\" ") + items[type] + "\n");
        EXPECT_TRUE(scriptOk) << panels.scriptError();
        EXPECT_EQ(instance->coordType, type);
        panels.table()->destroy(keptPanel);
        keptPanel = nullptr;
    }
}

TEST_F(AnchorPanel, LabelsEndAtOneColumnAndAboutSitsBesideTheCoordinateType)
{
    AnchorInstance *instance = anchor.create(hair);
    edit(instance, "ok\n");
    // The column is the widest label, measured from the left edge of "segment density".
    int column = 0;
    for (const char *label :
         {"segment density", "damping", "restoring force", "gravity object", "coordinate type"})
        column = std::max(column, control(label).labelWidth());
    for (const char *label : {"damping", "restoring force", "gravity object", "coordinate type"}) {
        const Control &c = control(label);
        // A narrower label starts further right: if the widest is 90 and this one 40, its control
        // begins 50 to the right of "segment density".
        EXPECT_EQ(c.x() + c.labelWidth(), control("segment density").x() + column) << label;
    }
    const Control &about = control("about");
    const Control &damping = control("damping");
    EXPECT_EQ(about.x() + about.width(), damping.x() + damping.width());
    EXPECT_EQ(about.y(), control("coordinate type").y());

    Panel &panel = shown();
    // Below the about button there is room for exactly one more button height.
    EXPECT_EQ(panel.height(), about.y() + 2 * about.height());
    const HostDisplayMetrics screen = panels.displayMetrics();
    EXPECT_EQ(panel.x, (screen.width - panel.width()) / 2);
}

TEST_F(AnchorPanel, AboutOpensItsOwnPanel)
{
    AnchorInstance *instance = anchor.create(hair);
    // Pressing about opens a second panel while the first is still open; the lines from "panel" to
    // "end" answer that one.
    edit(instance, "press about\n"
                   "panel \"About Anchor\"\n"
                   "ok\n"
                   "end\n");
    EXPECT_TRUE(scriptOk) << panels.scriptError();
}

TEST_F(AnchorPanel, ServicesAreAcquiredAndReleased)
{
    AnchorInstance *instance = anchor.create(hair);
    edit(instance, "ok\n");
    int held = 0;
    // Acquiring counts +1, releasing -1 and other modes 0, so a sum of zero means that acquires
    // and releases of the panel service balance.
    for (const auto &[name, mode] : host.lookups) {
        if (name == HOST_PANEL_SERVICES_NAME)
            held += mode == HOST_GLOBAL_ACQUIRE ? 1 : mode == HOST_GLOBAL_RELEASE ? -1 : 0;
    }
    EXPECT_EQ(held, 0);
    EXPECT_EQ(inspecting.globalFun, FakeLayoutHost::global());
}

TEST_F(AnchorPanel, EditAnchorOpensTheSamePanel)
{
    AnchorInstance *instance = anchor.create(hair);
    // editAnchor takes no lookup function, so this test arms and finishes the script itself
    // instead of calling edit().
    ASSERT_TRUE(panels.setScript(PanelScript::parse("set \"restoring force\" 10\n")));
    EXPECT_EQ(editAnchor(instance), HOST_DONE);
    EXPECT_TRUE(panels.finishScript()) << panels.scriptError();
    EXPECT_EQ(instance->restoringForce, 10 * 0.01);
}

TEST_F(AnchorPanel, WithoutPanelServicesTheUserIsToldAndNothingChanges)
{
    host.withheld = {HOST_PANEL_SERVICES_NAME};
    AnchorInstance *instance = anchor.create(hair);
    instance->damping = 0.257;
    // A missing service still returns HOST_DONE: the user learns of it from the message, not the
    // host from the result.
    EXPECT_EQ(activateAnchorInterface(3, FakeLayoutHost::global(), instance, nullptr), HOST_DONE);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].first, "Please install lwpanel.p plugin.");
    EXPECT_EQ(host.errors[0].second, "");
    // The value stays uncut, as no panel was there to turn it into 0.25.
    EXPECT_EQ(instance->damping, 0.257);
}

TEST_F(AnchorPanel, NoInstanceIsUnusableLocalData)
{
    // A null instance, by contrast, is refused through the return value.
    EXPECT_EQ(activateAnchorInterface(3, FakeLayoutHost::global(), nullptr, nullptr),
              HOST_BAD_LOCAL);
}

} // namespace
} // namespace kempt::anchor::test
