/*
 * Checks the plug-in's handler as a host would use it: activation, saving and loading, and the
 * callbacks on an instance. The activation tests start the module themselves, let
 * activateDisplacementHandler fill a table and then read the table and the module's registry. The
 * later tests go through AnchorHarness, whose handler they call with instances made by create().
 * Saved text passes through SavedLines and LinesToLoad, which stand in for the host's file and
 * also show how many lines were read and with what length.
 */
#include "anchor/anchor_module.h"
#include "anchor/displacement_handler.h"
#include "anchor_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kempt::anchor::test {
namespace {

// The module is started after host and table are built and stopped before they are destroyed, so
// it does not outlive the host it was activated with.
struct HandlerActivation : ::testing::Test {
    HandlerActivation() { startAnchorModule(); }
    ~HandlerActivation() override { stopAnchorModule(); }
    int activate(int version)
    {
        return activateDisplacementHandler(version, host.global(), &table, nullptr);
    }

    FakeLayoutHost host;
    // Starts with empty slots, so a slot that is not null afterwards was filled by the activation.
    HostDisplacementHandler table{};
};

// Put into the describe slot before activation, it shows whether the slot was written: a null slot
// alone would not show that an existing entry is kept.
const char *sentinelDescribe(HostInstance)
{
    return "host's own";
}

TEST_F(HandlerActivation, VersionBelowOneIsRefused)
{
    // A refused version must leave the table untouched, which the create slot stands for here.
    EXPECT_EQ(activate(0), HOST_BAD_VERSION);
    EXPECT_EQ(table.create, nullptr);
}

// An older host's table ends before the later slots, so they must stay as they are.
TEST_F(HandlerActivation, FillsOnlyTheSlotsOfItsVersion)
{
    struct Case {
        int version;
        bool describe, useItems;
    };
    for (const Case c : {Case{1, false, false}, Case{2, true, false}, Case{3, true, true}}) {
        // Cleared for each version, or slots filled for an earlier case would hide one that is
        // missing now.
        table = HostDisplacementHandler{};
        table.describe = sentinelDescribe;
        ASSERT_EQ(activate(c.version), HOST_DONE);
        SCOPED_TRACE(c.version);
        EXPECT_NE(table.create, nullptr);
        EXPECT_NE(table.newTime, nullptr);
        EXPECT_NE(table.evaluate, nullptr);
        EXPECT_NE(table.flags, nullptr);
        // Version 1 leaves the sentinel in place and version 2 replaces it. The slots for used
        // items and id changes come together with version 3.
        EXPECT_EQ(table.describe != sentinelDescribe, c.describe);
        EXPECT_EQ(table.useItems != nullptr, c.useItems);
        EXPECT_EQ(table.changeId != nullptr, c.useItems);
        EXPECT_EQ(anchorModule()->registry.version, c.version);
    }
}

TEST_F(HandlerActivation, LooksTheServicesUpInOrderAndTakesTheFrameTime)
{
    // Must be set before activation, which reads the rate and stores its inverse: 25 frames per
    // second give a frame time of 0.04.
    host.sceneInfo.framesPerSecond = 25.0;
    ASSERT_EQ(activate(3), HOST_DONE);
    const std::vector<std::pair<std::string, int>> expected = {{"Info Messages", 0},
                                                               {"LW Object Info", 0},
                                                               {"LW Item Info", 0},
                                                               {"LW Scene Info", 0},
                                                               {"LW Light Info", 0}};
    EXPECT_EQ(host.lookups, expected);
    const FiberRegistry &registry = anchorModule()->registry;
    EXPECT_EQ(registry.global, host.global());
    EXPECT_NE(registry.messages, nullptr);
    EXPECT_NE(registry.objectInfo, nullptr);
    EXPECT_NE(registry.itemInfo, nullptr);
    EXPECT_NE(registry.sceneInfo, nullptr);
    EXPECT_NE(registry.lightInfo, nullptr);
    EXPECT_EQ(anchorModule()->frameTime, 1.0 / 25.0);
}

TEST_F(HandlerActivation, MissingRequiredServicesGiveTwoButMessagesAreOptional)
{
    for (const char *name : {"LW Object Info", "LW Item Info", "LW Scene Info", "LW Light Info"}) {
        // Replaces the whole set, so exactly one service is absent in each round.
        host.withheld = {name};
        EXPECT_EQ(activate(3), HOST_BAD_GLOBAL) << name;
    }
    host.withheld = {"Info Messages"};
    EXPECT_EQ(activate(3), HOST_DONE);
    EXPECT_EQ(anchorModule()->registry.messages, nullptr);
}

TEST_F(HandlerActivation, SceneWithoutAPositiveFrameRateIsRefused)
{
    // The frame time is 1 / rate: 0 has no finite one and a negative rate would run time
    // backwards.
    for (double fps : {0.0, -24.0}) {
        host.sceneInfo.framesPerSecond = fps;
        EXPECT_EQ(activate(3), HOST_BAD_GLOBAL) << fps;
    }
    // One message for each refused rate. The assertion stops the test before errors[0] is read
    // from an empty list.
    ASSERT_EQ(host.errors.size(), 2u);
    EXPECT_EQ(host.errors[0].first, "ZANTO_Anchor needs a frame rate above 0");
}

struct Persistence : ::testing::Test {
    // Collects what the save callback writes, one entry per call; a null result from the handler
    // means success.
    std::vector<std::string> save(AnchorInstance *instance)
    {
        SavedLines saved;
        EXPECT_EQ(anchor.handler.save(instance, &saved.state), nullptr);
        return saved.lines;
    }

    FakeLayoutHost host;
    AnchorHarness anchor{host};
    // 18 points and 16 polygons fit two single lines of 8 segments: 2 * 9 points and 2 * 8
    // polygons. The fibers used for the frames below have this shape.
    FakeItem &hair = host.addObject("hair", 18, 16);
    FakeItem &ball = host.addObject("Ball");
};

TEST_F(Persistence, BallExampleSavesItsLinesAndComesBack)
{
    AnchorInstance *saved = anchor.create(hair);
    saved->sides = 1;
    saved->segments = 8;
    saved->gravityObject = ball.id();
    saved->damping = 0.25;
    saved->restoringForce = 0.4;
    saved->coordType = ANCHOR_COORD_DYNAMIC;
    saved->segmentDensity = 1.5;
    const std::vector<std::string> lines = save(saved);
    EXPECT_EQ(lines, (std::vector<std::string>{"Version 2.00", "Sides 1", "Segs 8", "Ball",
                                               "Damping 0.250000", "Spring 0.400000", "Type 2",
                                               "Density 1.500000"}));

    AnchorInstance *loaded = anchor.create(hair);
    LinesToLoad load(lines);
    EXPECT_EQ(anchor.handler.load(loaded, &load.state), nullptr);
    // Eight reads of 64 for eight lines: loading stops after the density and does not try to read
    // a ninth.
    EXPECT_EQ(load.readLengths, std::vector<int>(8, 64));
    EXPECT_EQ(loaded->sides, 1);
    EXPECT_EQ(loaded->segments, 8);
    EXPECT_STREQ(loaded->gravityName, "Ball");
    // Loading keeps only the name; the id stays null until an update looks it up.
    EXPECT_EQ(loaded->gravityObject, nullptr);
    EXPECT_EQ(loaded->damping, 0.25);
    EXPECT_EQ(loaded->restoringForce, 0.4);
    EXPECT_EQ(loaded->coordType, ANCHOR_COORD_DYNAMIC);
    EXPECT_EQ(loaded->segmentDensity, 1.5);

    // The next update finds the gravity object by name, and stops searching.
    anchor.frame(loaded, hair, 0, lineFibers({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 1, 0}}, 8));
    EXPECT_EQ(loaded->gravityObject, ball.id());
    // Counts how often the host was asked for its first object, so an unchanged number means no
    // new search.
    const int scans = host.objectScans;
    anchor.frame(loaded, hair, 1, lineFibers({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 1, 0}}, 8));
    EXPECT_EQ(host.objectScans, scans);
}

TEST_F(Persistence, NoGravityObjectSavesNoneInBracketsWhichNeverResolves)
{
    AnchorInstance *saved = anchor.create(hair);
    // The saved text differs from the default name "none", which is not searched for. After
    // loading, "(none)" is therefore treated as an object name that no item has.
    EXPECT_EQ(save(saved)[3], "(none)");

    AnchorInstance *loaded = anchor.create(hair);
    LinesToLoad load(save(saved));
    anchor.handler.load(loaded, &load.state);
    EXPECT_STREQ(loaded->gravityName, "(none)");
    const std::vector<Vec3> rest = lineFibers({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 1, 0}}, 8);
    for (int frame = 0; frame < 3; ++frame) {
        const int scans = host.objectScans;
        anchor.frame(loaded, hair, frame, rest);
        EXPECT_EQ(host.objectScans, scans + 1) << "searched again on every update";
    }
    EXPECT_EQ(loaded->gravityObject, nullptr);
}

TEST_F(Persistence, GravityNameNoneIsNeverSearchedFor)
{
    AnchorInstance *instance = anchor.create(hair);
    const int scans = host.objectScans;
    anchor.frame(instance, hair, 0, lineFibers({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, 1, 0}}, 8));
    EXPECT_EQ(host.objectScans, scans);
}

TEST_F(Persistence, VersionOneBlockLoadsOnlySidesAndSegments)
{
    AnchorInstance *instance = anchor.create(hair);
    LinesToLoad load({"Version 1.00", "Sides 2", "Segs 4", "Ball", "Damping 0.1"});
    anchor.handler.load(instance, &load.state);
    // The line with the name is still unread: version 1.00 ends the block after the segments, and
    // the other settings keep their defaults.
    EXPECT_EQ(load.next, 3u);
    EXPECT_EQ(instance->sides, 2);
    EXPECT_EQ(instance->segments, 4);
    EXPECT_STREQ(instance->gravityName, "none");
    EXPECT_EQ(instance->damping, 0.5);
    EXPECT_EQ(instance->coordType, ANCHOR_COORD_DYNAMIC);
}

TEST_F(Persistence, ValuesComeFromFixedColumnsWhateverTheKeyword)
{
    AnchorInstance *instance = anchor.create(hair);
    // The digit in "Sidesx3" stands at index 6, as in "Sides 1", so the letters before it do not
    // matter. Number parsing stops at the first character that does not fit: "0.75xx" gives 0.75
    // and "7.9" read as an integer gives 7. The version 2.5 makes the lines after the segments
    // count.
    LinesToLoad load({"Vxxxxxx 2.5", "Sidesx3", "Segs", "  Ball 2", "Dampingx0.75xx", "Spring",
                      "Type 7.9", "Density 2e-1"});
    anchor.handler.load(instance, &load.state);
    EXPECT_EQ(instance->sides, 3);
    EXPECT_EQ(instance->segments, 0); // the line ends before its column
    // The name is the whole line, leading blanks included.
    EXPECT_STREQ(instance->gravityName, "  Ball 2");
    EXPECT_EQ(instance->damping, 0.75);
    EXPECT_EQ(instance->restoringForce, 0.0);
    EXPECT_EQ(instance->coordType, 7);
    EXPECT_EQ(instance->segmentDensity, 0.2);
}

TEST_F(Persistence, BlockThatEndsEarlyKeepsTheRest)
{
    AnchorInstance *instance = anchor.create(hair);
    LinesToLoad load({"Version 2.00", "Sides 1", "Segs 3", "Ball", "Damping 0.125"});
    anchor.handler.load(instance, &load.state);
    // The last line present is still used; from the failed read on, the settings keep their
    // earlier values.
    EXPECT_EQ(instance->damping, 0.125);
    EXPECT_EQ(instance->restoringForce, 0.5);
    EXPECT_EQ(instance->segmentDensity, 1.0);
}

TEST_F(Persistence, LongGravityNameIsCutToTheReadLength)
{
    AnchorInstance *instance = anchor.create(hair);
    const std::string longName(100, 'g');
    LinesToLoad load({"Version 2.00", "Sides 1", "Segs 3", longName});
    anchor.handler.load(instance, &load.state);
    // A read of 64 includes the terminating zero, which leaves 63 characters.
    EXPECT_EQ(std::string(instance->gravityName), std::string(63, 'g'));
}

TEST_F(Persistence, NullInstanceIsIgnored)
{
    SavedLines saved;
    EXPECT_EQ(anchor.handler.save(nullptr, &saved.state), nullptr);
    EXPECT_TRUE(saved.lines.empty());
    LinesToLoad load({"Version 2.00"});
    EXPECT_EQ(anchor.handler.load(nullptr, &load.state), nullptr);
    // Without an instance the handler must not consume lines from the host either.
    EXPECT_EQ(load.next, 0u);
}

TEST(PersistenceBeforeVersionTwo, SkipsOneShortLeadingLine)
{
    FakeLayoutHost host;
    // Activates the handler with version 1, which the shared fixture does not do, so host and
    // harness are built here.
    AnchorHarness anchor{host, 1};
    FakeItem &hair = host.addObject("hair");
    AnchorInstance *instance = anchor.create(hair);
    LinesToLoad load({"ZANTO_Anchor", "Version 1.00", "Sides 2", "Segs 6"});
    anchor.handler.load(instance, &load.state);
    // The extra line is read with length 32 and dropped; the block proper starts at the second
    // line with reads of 64.
    EXPECT_EQ(load.readLengths, (std::vector<int>{32, 64, 64, 64}));
    EXPECT_EQ(instance->sides, 2);
    EXPECT_EQ(instance->segments, 6);
    anchor.destroy(instance);
}

// Reuses the hair and ball objects under a suite name of its own.
struct InstanceCallbacks : Persistence {};

TEST_F(InstanceCallbacks, DescriptionByCoordinateType)
{
    AnchorInstance *instance = anchor.create(hair);
    instance->damping = 0.5;
    instance->restoringForce = 0.25;
    // The order matters: an unknown type shows the text of the call before it, so 7 and -1 must
    // follow the type whose text they repeat.
    const std::pair<int, const char *> cases[] = {
        {ANCHOR_COORD_DYNAMIC, "Damping=0.500 Restore=0.250"},
        {ANCHOR_COORD_SPHERICAL, " Anchor spherical"},
        {ANCHOR_COORD_CARTESIAN, "Anchor cartesion"},
        {ANCHOR_COORD_NONE, "Anchor none"},
        {7, "Anchor none"}, // an unknown type leaves the previous text
        {-1, "Anchor none"},
    };
    for (const auto &[coordType, text] : cases) {
        instance->coordType = coordType;
        EXPECT_STREQ(anchor.handler.describe(instance), text) << coordType;
    }
}

TEST_F(InstanceCallbacks, DescriptionOfHugeValuesStaysWithinItsBuffer)
{
    AnchorInstance *instance = anchor.create(hair);
    instance->damping = 1e300;
    const std::string text = anchor.handler.describe(instance);
    // Written out with three decimals, 1e300 has over 300 digits. The start must be right and the
    // rest cut, with room left for the terminating zero.
    EXPECT_EQ(text.rfind("Damping=1000000", 0), 0u);
    EXPECT_LT(text.size(), sizeof anchorModule()->description);
}

TEST_F(InstanceCallbacks, UsedItemsAreTheGravityObject)
{
    AnchorInstance *instance = anchor.create(hair);
    // The list ends at the first null, so without a gravity object it is empty.
    const HostItemID *items = anchor.handler.useItems(instance);
    EXPECT_EQ(items[0], nullptr);
    EXPECT_EQ(items[1], nullptr);
    instance->gravityObject = ball.id();
    items = anchor.handler.useItems(instance);
    EXPECT_EQ(items[0], ball.id());
    EXPECT_EQ(items[1], nullptr);
}

TEST_F(InstanceCallbacks, IdChangesRenameTheObjectOrElseTheGravityObject)
{
    FakeItem &renamedHair = host.addObject("hair 2");
    FakeItem &renamedBall = host.addObject("Ball 2");
    AnchorInstance *instance = anchor.create(hair);
    instance->gravityObject = ball.id();
    // Pairs of old and new id, closed by a null. Each pair is compared with the object first and
    // with the gravity object only if that did not match.
    const HostItemID pairs[] = {hair.id(), renamedHair.id(), ball.id(), renamedBall.id(), nullptr};
    anchor.handler.changeId(instance, pairs);
    EXPECT_EQ(instance->object, renamedHair.id());
    EXPECT_EQ(instance->gravityObject, renamedBall.id());

    // The object is its own gravity object: only the object changes.
    instance->object = hair.id();
    instance->gravityObject = hair.id();
    // The single pair is used up by the object, so the gravity object keeps the old id.
    const HostItemID same[] = {hair.id(), renamedHair.id(), nullptr};
    anchor.handler.changeId(instance, same);
    EXPECT_EQ(instance->object, renamedHair.id());
    EXPECT_EQ(instance->gravityObject, hair.id());
}

TEST_F(InstanceCallbacks, CopyGivesOnlyTheObjectAndTheModelCounts)
{
    FakeItem &clone = host.addObject("hair clone");
    AnchorInstance *source = anchor.create(hair);
    source->segments = 8;
    source->sides = 2;
    source->damping = 0.25;
    source->coordType = ANCHOR_COORD_SPHERICAL;
    source->gravityObject = ball.id();
    AnchorInstance *destination = anchor.create(hair);
    // The object comes from the id passed in, not from the source. Of the source's settings only
    // segments and sides are taken over; the rest keep their defaults from create.
    EXPECT_EQ(anchor.handler.copy(source, destination, clone.id()), nullptr);
    EXPECT_EQ(destination->object, clone.id());
    EXPECT_EQ(destination->segments, 8);
    EXPECT_EQ(destination->sides, 2);
    EXPECT_EQ(destination->damping, 0.5);
    EXPECT_EQ(destination->coordType, ANCHOR_COORD_DYNAMIC);
    EXPECT_EQ(destination->gravityObject, nullptr);
    EXPECT_EQ(anchor.handler.flags(destination), 0);
}

} // namespace
} // namespace kempt::anchor::test
