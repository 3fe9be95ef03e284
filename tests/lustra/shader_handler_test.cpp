// The shader handler of lustra.p as the host sees it: activation and the binding to
// KEMPT_Server, the instance callbacks and the data block, byte for byte.
#include "hostapp/scene/state_io.h"
#include "lustra_host.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kempt::lustra::test {
namespace {

// A small fiber scene with no images of its own, which the image tests rely on: the first image
// they push onto its list answers to imageId(0). It is returned by value, so a test can add to it
// before handing it to its LustraHost.
host::Scene plainScene()
{
    return fiberScene(fiberMesh(2, 4), 4, 1, ANCHOR_COORD_NONE);
}

TEST(ShaderActivation, FillsTheSlotsOfItsVersionAndRefusesOldHosts)
{
    // Each higher version fills more slots. Version 1 gets `evaluate` but is still refused with a
    // message, 2 adds `flags` and `describe`, and 3 adds `useItems` and `changeId`. Version 0
    // fills none of them and is refused silently.
    const struct {
        int version;
        int status;
        bool describe; // flags and description line
        bool items;    // used items and id changes
        std::vector<std::string> errors;
    } cases[] = {
        {0, HOST_BAD_VERSION, false, false, {}},
        {1, HOST_BAD_VERSION, false, false, {"You need at least v5.0 LW"}},
        {2, HOST_DONE, true, false, {}},
        {3, HOST_DONE, true, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        // A new host for each row: slots or messages left by one activation would otherwise count
        // for the next version.
        LustraHost host(plainScene());
        EXPECT_EQ(host.activate(c.version), c.status);
        // Holds for version 1 too, although its activation fails, so a filled `evaluate` alone
        // does not show that activation succeeded. The status does.
        EXPECT_EQ(host.handler.evaluate != nullptr, c.version >= 1);
        EXPECT_EQ(host.handler.flags != nullptr, c.describe);
        EXPECT_EQ(host.handler.describe != nullptr, c.describe);
        EXPECT_EQ(host.handler.useItems != nullptr, c.items);
        EXPECT_EQ(host.handler.changeId != nullptr, c.items);
        EXPECT_EQ(host.errors(), c.errors);
    }
}

TEST(ShaderActivation, WithoutAnchorItAsksForIt)
{
    // The second argument leaves the anchor plugin out. The host's own services are there, so the
    // failure and its message can only come from the absent KEMPT_Server.
    LustraHost host(plainScene(), false);
    EXPECT_EQ(host.activate(), HOST_BAD_GLOBAL);
    EXPECT_EQ(host.errors(),
              std::vector<std::string>{"No KEMPT_Server available / run ZANTO_Anchor first."});
}

TEST(ShaderActivation, AMissingLayoutServiceRefusesWithoutAMessage)
{
    for (const char *name :
         {HOST_IMAGE_LIST_NAME, HOST_SCENE_INFO_NAME, HOST_LIGHT_INFO_NAME, HOST_ITEM_INFO_NAME}) {
        SCOPED_TRACE(name);
        LustraHost host(plainScene());
        // Only one service is withdrawn for each host, so each of the four must be enough to
        // refuse activation by itself.
        host.session.globals().withdraw(name);
        EXPECT_EQ(host.activate(), HOST_BAD_GLOBAL);
        EXPECT_TRUE(host.errors().empty());
        // A refused activation must leave no hold on the registry service, whichever service was
        // absent. A hold taken before the failure was found has to be given back.
        EXPECT_EQ(host.session.globals().holdCount(FIBER_REGISTRY_SERVICE_NAME), 0);
    }
}

TEST(ShaderActivation, HoldsKemptServerOnceAndReleasesItAtUnload)
{
    LustraHost host(plainScene());
    // The host may activate the handler many times. The hold belongs to the plugin and not to an
    // activation, so three calls must still count as one; otherwise a single release at unload
    // could not bring the count back to 0.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(host.activate(), HOST_DONE);
    EXPECT_EQ(host.session.globals().holdCount(FIBER_REGISTRY_SERVICE_NAME), 1);
    ShaderInstance *instance = host.create();
    host.beginRender(instance);
    // Activated once more with an instance alive and its rendering begun: this must not take a
    // second hold either.
    ASSERT_EQ(host.activate(), HOST_DONE);
    EXPECT_EQ(host.session.globals().holdCount(FIBER_REGISTRY_SERVICE_NAME), 1);

    host.destroy(instance);
    // lustra.p was loaded after anchor.p, so it is unloaded first, with anchor.p still there.
    host.unloadPlugins();
    EXPECT_EQ(host.session.globals().holdCount(FIBER_REGISTRY_SERVICE_NAME), 0);
}

TEST(ShaderInstances, DescribeCopyFlagsItemsAndIdChanges)
{
    LustraHost host(plainScene());
    ShaderInstance *a = host.create();
    ShaderInstance *b = host.create();
    // The flags are pinned as one number, so adding or dropping a single bit shows up here.
    EXPECT_EQ(host.handler.flags(a), 1535);
    // Asked of a new instance, whose objectId is still null, `useItems` answers with a null
    // pointer and not with an empty list.
    EXPECT_EQ(host.handler.useItems(a), nullptr);

    // Model 0 reads as light and both 1 and 2 read as dark. Ambient light adds ",ambient" with no
    // space after the comma, and the text must match exactly.
    const struct {
        int model;
        int ambient;
        const char *text;
    } descriptions[] = {
        {0, 0, "light hair"},        {0, 1, "light hair,ambient"}, {1, 0, "dark hair"},
        {1, 1, "dark hair,ambient"}, {2, 0, "dark hair"},
    };
    for (const auto &d : descriptions) {
        a->lightingModel = d.model;
        a->useAmbient = d.ambient;
        EXPECT_STREQ(host.handler.describe(a), d.text);
    }

    // The two instances differ in all three settings. The loop above left a->useAmbient at 0, so a
    // copy in the wrong direction would turn b's 1, 20, 1 into 0, 70, 0. This shows that the
    // second argument is only read.
    b->lightingModel = 1;
    b->colorRandomize = 20;
    b->useAmbient = 1;
    a->lightingModel = 0;
    a->colorRandomize = 70;
    EXPECT_EQ(host.handler.copy(a, b, nullptr), nullptr);
    EXPECT_EQ(b->lightingModel, 1);
    EXPECT_EQ(b->colorRandomize, 20);
    EXPECT_EQ(b->useAmbient, 1);

    const HostItemID hair = host.hair();
    const HostItemID plain = host.plain();
    a->objectId = hair;
    // The list holds pairs of old and new id and ends with a null. With objectId at `hair`, the
    // first pair (plain to hair) does not match and the second (hair to plain) does, which leaves
    // `plain`.
    const HostItemID swap[] = {plain, hair, hair, plain, nullptr};
    host.handler.changeId(a, swap);
    EXPECT_EQ(a->objectId, plain) << "one pair applies, a swap does not turn back";
    // objectId is `plain` by now, which appears here only as a new id. Matching on that side of
    // the pair would wrongly turn it into `hair`.
    const HostItemID unrelated[] = {hair, plain, nullptr};
    host.handler.changeId(a, unrelated);
    EXPECT_EQ(a->objectId, plain);
}

TEST(ShaderInstances, LeaveTheListInAnyOrder)
{
    // Destroyed from the middle, the end and the front, with one appended after the end left:
    // every instance still listed is released once at unload (the sanitizers see any other).
    LustraHost host(plainScene());
    // New instances are appended, so the list reads a, b, c, d. The `next` and `previous` links
    // are checked after each removal, because unload depends on the chain being whole.
    ShaderInstance *a = host.create();
    ShaderInstance *b = host.create();
    ShaderInstance *c = host.create();
    ShaderInstance *d = host.create();
    EXPECT_EQ(a->next, b);
    host.destroy(b);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->previous, a);
    host.destroy(d);
    EXPECT_EQ(c->next, nullptr);
    // With d gone, c is the end of the list. If the plugin still took d for its last instance, e
    // would be linked to freed memory instead of to c.
    ShaderInstance *e = host.create();
    EXPECT_EQ(c->next, e);
    EXPECT_EQ(e->previous, c);
    // Removing the front must clear the new first instance's `previous`, or c would go on pointing
    // at the destroyed a.
    host.destroy(a);
    EXPECT_EQ(c->previous, nullptr);
    host.destroy(e);
    EXPECT_EQ(c->next, nullptr);
    // Leaves two instances listed, c and this one, so the unload has more than one to release.
    host.create();
    host.unloadPlugins();
}

TEST(ShaderInstances, StartWithTheDefaults)
{
    LustraHost host(plainScene());
    ShaderInstance *instance = host.create();
    EXPECT_EQ(instance->objectId, nullptr);
    EXPECT_EQ(instance->useAmbient, 0);
    EXPECT_EQ(instance->lightingModel, 0);
    EXPECT_EQ(instance->colorRandomize, 0);
    EXPECT_EQ(instance->mapImage, nullptr);
    // The defaults are checked in saved form as well: a new instance writes the same block as zero
    // settings with no image.
    EXPECT_EQ(host.save(instance), blockBytes(0, 0, 0));
}

TEST(ShaderBlock, SavesAndLoadsEverySettingByteForByte)
{
    // The first row is spelled out by hand, so the layout is not checked against blockBytes alone.
    // Byte 0 is the version, 1 and 2 are ambient and model as '1' or zero, and 3 to 8 are zero.
    // Byte 9 is the randomize value (35 is 0x23), then come the tag, the length "0006" and the six
    // characters of "(none)".
    const struct {
        const char *what;
        int ambient, model, randomize;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"ambient, dark hair, 35, no image", 1, 1, 35, {0x01, 0x31, 0x31, 0,   0,   0,   0,   0,
                                                        0,    0x23, 'B',  'I', 'M', 'G', '0', '0',
                                                        '0',  '6',  '(',  'n', 'o', 'n', 'e', ')'}},
        {"light hair, randomize 100", 0, 0, 100, blockBytes(0, 0, 0x64)},
        {"light hair with ambient", 1, 0, 0, blockBytes('1', 0, 0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LustraHost host(plainScene());
        ShaderInstance *written = host.create();
        written->useAmbient = c.ambient;
        written->lightingModel = c.model;
        written->colorRandomize = c.randomize;
        EXPECT_EQ(host.save(written), c.bytes);

        ShaderInstance *read = host.create();
        // A made-up non-null image, so that the null expected after the load must come from
        // reading "(none)" and not from the instance's default.
        read->mapImage = reinterpret_cast<HostImageID>(1);
        EXPECT_EQ(host.load(read, c.bytes), nullptr);
        EXPECT_EQ(read->useAmbient, c.ambient);
        EXPECT_EQ(read->lightingModel, c.model);
        EXPECT_EQ(read->colorRandomize, c.randomize);
        EXPECT_EQ(read->mapImage, nullptr);
        EXPECT_TRUE(host.errors().empty());
    }
}

TEST(ShaderBlock, OnlyTheValueOneIsSavedAsTheCharacterOne)
{
    LustraHost host(plainScene());
    ShaderInstance *instance = host.create();
    // Anything but 1 is written as a zero byte, so ambient 7 and model 2 both come back as 0 after
    // a save and a load. The randomize value is kept as a signed byte: -5 is stored as 0xFB.
    instance->useAmbient = 7;
    instance->lightingModel = 2;
    instance->colorRandomize = -5;
    EXPECT_EQ(host.save(instance), blockBytes(0, 0, -5));
}

std::vector<std::uint8_t> withTail(std::vector<std::uint8_t> bytes, const std::string &tail)
{
    // The bytes go in after the whole block, so the length field inside it does not count them.
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

/// The block with its image part's tag (bytes 10 to 13) or length (14 to 17) replaced.
std::vector<std::uint8_t> retagged(std::vector<std::uint8_t> bytes, const std::string &tag)
{
    // Overwrites in place and does not grow the block. The text must be exactly four characters: a
    // longer one would run into the length field, a shorter one would leave part of the old tag.
    std::copy(tag.begin(), tag.end(), bytes.begin() + 10);
    return bytes;
}
std::vector<std::uint8_t> relength(std::vector<std::uint8_t> bytes, const std::string &length)
{
    // Only the four length characters change. The name after them stays as it was, so length and
    // name now disagree.
    std::copy(length.begin(), length.end(), bytes.begin() + 14);
    return bytes;
}

TEST(ShaderBlock, ReadsDamagedAndLaterBlocksAsWellAsItCan)
{
    // Settings and image part are read in two steps. A block cut inside the settings changes none
    // of them, though its ambient and model bytes are present, while one cut or damaged in the
    // image part keeps the settings already read and still returns an error. An empty block is no
    // error and leaves the defaults.
    const struct {
        const char *what;
        std::vector<std::uint8_t> bytes;
        int ambient, model, randomize;
        // Whether `load` returns an error. `messages` are the texts shown to the user instead, and
        // no row expects both: a later version is reported but still loads.
        bool error;
        std::vector<std::string> messages;
    } cases[] = {
        {"version 2",
         blockBytes('1', '1', 12, "(none)", 2),
         1,
         1,
         12,
         false,
         {"This fiber shader is for a older version of LW / Update PX if you have problems"}},
        {"model 2 from damaged data", blockBytes(0, '2', 0), 0, 2, 0, false, {}},
        {"a character that is no digit", blockBytes('x', 'y', 0), 0, 0, 0, false, {}},
        {"a negative randomize byte", blockBytes(0, 0, -100), 0, 0, -100, false, {}},
        {"no block at all", {}, 0, 0, 0, false, {}},
        {"cut inside the settings", {1, '1', '1'}, 0, 0, 0, true, {}},
        {"cut inside the image part",
         {1, '1', '1', 0, 0, 0, 0, 0, 0, 9, 'B', 'I'},
         1,
         1,
         9,
         true,
         {}},
        {"a name longer than the block",
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'B', 'I', 'M', 'G', '0', '0', '1', '0', 'a', 'b'},
         0,
         0,
         0,
         true,
         {}},
        // Version 255 is a later version (not -1): said, and read on; its extra bytes are left.
        {"version 255 with more after the image part",
         withTail(blockBytes('1', 0, 5, "(none)", 255), "XY"),
         1,
         0,
         5,
         false,
         {"This fiber shader is for a older version of LW / Update PX if you have problems"}},
        {"a tag other than BIMG", retagged(blockBytes('1', '1', 3), "XXXX"), 1, 1, 3, true, {}},
        {"a length that is no number", relength(blockBytes(0, 0, 0, "ab.png"), "abcd"), 0, 0, 0,
         true, {}},
        {"a length of digits and letters", relength(blockBytes(0, 0, 0, "ab.png"), "00x6"), 0, 0,
         0, true, {}},
        {"a length written short (the name goes on after it)",
         relength(blockBytes(0, 0, 0, "fifo.png"), "0002"), 0, 0, 0, true, {}},
        {"an odd length written short (the pad byte is a letter)",
         relength(blockBytes(0, 0, 0, "abcd"), "0003"), 0, 0, 0, true, {}},
        {"a name with a zero byte", blockBytes(0, 0, 0, std::string("ab\0d", 4)), 0, 0, 0, true,
         {}},
        {"version 1 with bytes after its image part", withTail(blockBytes(0, 0, 0), "Z"), 0, 0, 0,
         true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LustraHost host(plainScene());
        ShaderInstance *instance = host.create();
        const HostError error = host.load(instance, c.bytes);
        EXPECT_EQ(error != nullptr, c.error) << (error ? error : "");
        EXPECT_EQ(instance->useAmbient, c.ambient);
        EXPECT_EQ(instance->lightingModel, c.model);
        EXPECT_EQ(instance->colorRandomize, c.randomize);
        // No row ends with an image. Rows that load without error name none, and a damaged image
        // part must not leave a half-read one behind.
        EXPECT_EQ(instance->mapImage, nullptr);
        EXPECT_EQ(host.errors(), c.messages);
    }
}

// Image names through the scene's image list: the name is the frame-0 file name as the list
// reports it (the scene's `file` text).
TEST(ShaderBlock, ImagePartNamesTheImageAndFindsItAgain)
{
    const std::string gradient = std::string(KEMPT_FIXTURE_DIR) + "/gradient.png";
    host::Scene scene = plainScene();
    // The odd length matters: the length field counts the 11 characters but not the zero byte that
    // pads them to 12.
    scene.images.push_back({"odd", "abcdefg.png", 0}); // 11 characters, need not exist
    scene.images.push_back({"gradient", gradient, 0});
    LustraHost host(std::move(scene));
    ShaderInstance *instance = host.create();

    instance->mapImage = host.services->imageId(0);
    const std::vector<std::uint8_t> odd = host.save(instance);
    EXPECT_EQ(odd, blockBytes(0, 0, 0, "abcdefg.png"));
    EXPECT_EQ(odd.back(), 0) << "a zero pad byte follows the odd name";

    // Read back: the pad is skipped, and the image already in the list is reused.
    std::vector<std::uint8_t> followed = odd;
    ShaderInstance *read = host.create();
    EXPECT_EQ(host.load(read, followed), nullptr);
    EXPECT_EQ(read->mapImage, host.services->imageId(0));
    // The second entry of the list is looked up as well, so a reader that always took the first
    // image would fail here.
    instance->mapImage = host.services->imageId(1);
    EXPECT_EQ(host.load(read, host.save(instance)), nullptr);
    EXPECT_EQ(read->mapImage, host.services->imageId(1));
    EXPECT_EQ(host.services->images().size(), 2u) << "nothing was loaded again";

    // A name the list does not hold is loaded; one that cannot be read gives no image.
    const std::string other = std::string(KEMPT_FIXTURE_DIR) + "/gradient-copy.png";
    EXPECT_EQ(host.load(read, blockBytes(0, 0, 0, other)), nullptr);
    ASSERT_EQ(host.services->images().size(), 3u);
    EXPECT_EQ(read->mapImage, host.services->imageId(2));
    // `read` still has the image loaded just before, so the null below shows that a failed load
    // clears the old image. It is neither an error nor a message, and the list stays at three.
    EXPECT_EQ(host.load(read, blockBytes(0, 0, 0, "/no/such/image.png")), nullptr);
    EXPECT_EQ(read->mapImage, nullptr);
    EXPECT_EQ(host.load(read, blockBytes(0, 0, 0, "")), nullptr);
    EXPECT_EQ(read->mapImage, nullptr);
    EXPECT_EQ(host.services->images().size(), 3u);
    EXPECT_TRUE(host.errors().empty());
}

TEST(ShaderBlock, LongNamesAreKeptWhereTheLengthFieldHoldsThem)
{
    // 304 characters, which the four-digit length field holds as "0304". The other name has 10004,
    // above the 9999 that four digits can express.
    const std::string longName = std::string(300, 'n') + ".png";
    const std::string tooLong = std::string(10000, 'n') + ".png";
    host::Scene scene = plainScene();
    scene.images.push_back({"long", longName, 0});
    scene.images.push_back({"too long", tooLong, 0});
    LustraHost host(std::move(scene));
    ShaderInstance *instance = host.create();

    instance->mapImage = host.services->imageId(0);
    const std::vector<std::uint8_t> saved = host.save(instance);
    EXPECT_EQ(saved, blockBytes(0, 0, 0, longName));
    ShaderInstance *read = host.create();
    EXPECT_EQ(host.load(read, saved), nullptr);
    EXPECT_EQ(read->mapImage, host.services->imageId(0));

    // Too long: the save fails, so that the host keeps what it had; the block it hands back
    // still reads (without the image) for a host that keeps it anyway.
    instance->mapImage = host.services->imageId(1);
    // The handler is called directly with its own writer, because this test needs both the
    // returned error and the bytes written despite it.
    host::StateWriter writer(HOST_IO_BINARY);
    const HostError error = host.handler.save(instance, writer.state());
    EXPECT_STREQ(error, "The fiber mapping image's file name is too long to save (more than 9999 "
                        "characters)");
    EXPECT_EQ(writer.bytes(), blockBytes(0, 0, 0));
    // The failure is reported through the return value only. A message as well would tell the user
    // twice.
    EXPECT_TRUE(host.errors().empty());
}

TEST(ShaderBlock, RenderInitialisationFetchesTheMapSize)
{
    host::Scene scene = plainScene();
    scene.images.push_back({"gradient", std::string(KEMPT_FIXTURE_DIR) + "/gradient.png", 0});
    scene.images.push_back({"missing", "/no/such/image.png", 0});
    LustraHost host(std::move(scene));
    ShaderInstance *instance = host.create();
    instance->mapImage = host.services->imageId(0);
    // The size is fetched when rendering begins and not when the image is set, so each change of
    // mapImage below needs its own beginRender.
    host.beginRender(instance);
    EXPECT_EQ(instance->mapWidth, 16);
    EXPECT_EQ(instance->mapHeight, 4);
    // The same instance again, still holding 16 by 4 from the first image. An unreadable image
    // must reset the size to 0 by 0 and not leave the old one.
    instance->mapImage = host.services->imageId(1);
    host.beginRender(instance);
    EXPECT_EQ(instance->mapWidth, 0);
    EXPECT_EQ(instance->mapHeight, 0);
    instance->mapImage = nullptr;
    host.beginRender(instance);
    EXPECT_EQ(instance->mapWidth, 0);
}

} // namespace
} // namespace kempt::lustra::test
