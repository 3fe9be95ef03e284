// The compositor's scene lines through comptress.p: one block per anchor instance, saved and
// loaded by fixed positions, textures with their image looked up or loaded.
#include "compositor_host.h"
#include "comptress/fiber_texture.h"
#include "hostapp/panels/panel_image.h"
#include "hostapp/scene/scene_file.h"
#include "hostapp/scene/state_io.h"
#include "scenes.h"

#include <gtest/gtest.h>

namespace kempt::comptress::test {
namespace {

using Lines = std::vector<std::string>;

// A 2 x 2 picture, left column red, right column blue, in the scratch folder.
std::string writeImage(const std::string &name)
{
    host::PanelImage image(2, 2, {255, 0, 0});
    image.setPixel(1, 0, {0, 0, 255});
    image.setPixel(1, 1, {0, 0, 255});
    // The picture is written into the scratch folder, but callers get the bare name back, because
    // the scene texts and the saved lines carry it that way.
    image.writePng(scratchFolder() + "/" + name);
    return name;
}

// Two objects, hair1 and hair2, share one mesh file and carry the anchor each, which gives the
// filter two instances to write blocks for. `extra` lands after the last object's displacement
// table, so it must open with a table header of its own, such as [[images]]; bare keys would
// become part of that displacement table.
std::string twoObjects(const std::string &extra = "")
{
    return fiberScene("", "two_fibers.lwo", 2, 2) + extra;
}

// What an untouched instance saves. The seventh line is a switch: "Texture 0" ends the block
// there, while "Texture 1" is followed by five more lines.
const Lines DEFAULT_BLOCK = {"Version 1.0",   "Vradius 5.000000", "Vwidth 1.000000", "Vqty 10",
                             "ValueJitter 0", "On 0",             "Texture 0"};

TEST(CompositorLines, TwoObjectsWriteTwoBlocksInRegistryOrder)
{
    CompositorHost host(twoObjects());
    Filter &filter = host.addFilter("ZANTO_Vcomp");
    // Only the second instance is changed, and each of its five numbers differs from the default,
    // so swapped blocks or a value taken from the wrong instance would show.
    AnchorInstance &second = host.instance(1);
    second.vRadius = 2.5;
    second.vWidth = 0.25;
    second.vQty = 3;
    second.valueJitter = 40;
    second.compositorOn = 1;
    Lines expected = DEFAULT_BLOCK;
    expected.insert(expected.end(), {"Version 1.0", "Vradius 2.500000", "Vwidth 0.250000", "Vqty 3",
                                     "ValueJitter 40", "On 1", "Texture 0"});
    EXPECT_EQ(host.save(filter), expected);
}

TEST(CompositorLines, ATextureBlockHasTwelveLines)
{
    CompositorHost host(twoObjects("[[images]]\nfile = \"" + writeImage("stripes.png") + "\"\n"));
    Filter &filter = host.addFilter("ZANTO_Vcomp");
    CompositorTexture *texture = ensureTexture(host.instance(0));
    ASSERT_NE(texture, nullptr);
    texture->centre = {1, 2, 3};
    texture->size = {0.5, 0.25, 4};
    texture->mappingType = MAPPING_CYLINDRICAL;
    texture->mappingAxis = AXIS_Y;
    // With an empty image list the image stays null and the block's last line becomes "(none)",
    // which fails the comparison below instead of asking for an image the scene does not have.
    texture->image = host.scene.images.empty() ? nullptr : host.services->imageId(0);
    const Lines lines = host.save(filter);
    ASSERT_EQ(lines.size(), 12u + 7u);
    EXPECT_EQ(Lines(lines.begin() + 6, lines.begin() + 12),
              (Lines{"Texture 1", "TC 1.000000 2.000000 3.000000", "TS 0.500000 0.250000 4.000000",
                     "Type 1", "Axis 1", "stripes.png"}));
    EXPECT_EQ(Lines(lines.begin() + 12, lines.end()), DEFAULT_BLOCK);
}

TEST(CompositorLines, LoadsNumbersFromTheirColumns)
{
    // The columns follow from the saved labels and one blank: counted from 0, the numbers start at
    // 8 for Vradius, 7 for Vwidth, 5 for Vqty, 12 for ValueJitter and 3 for On. The x labels of
    // the second case have the same lengths. There "-1e1" reads as -10, and "42abc" as 42 because
    // the letters after the digits are ignored.
    const struct {
        Lines lines;
        double vRadius, vWidth;
        int vQty, valueJitter, on;
    } cases[] = {
        {{"Version 1.0", "Vradius 2.500000", "Vwidth 0.300000", "Vqty 3", "ValueJitter 12", "On 1",
          "Texture 0"},
         2.5, 0.3, 3, 12, 1},
        // Labels are not compared; a field without digits at its column reads 0.
        {{"whatever", "XXXXXXX 7.25", "xxxxxx -1e1", "xxxx 42abc", "xxxxxxxxxxx 99", "xx 0",
          "Texture 0"},
         7.25, -10.0, 42, 99, 0},
        {{"Version 1.0", "Vradius", "Vwidth nan", "Vqty", "ValueJitter x", "On", "Texture 0"},
         0.0, std::nan(""), 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines[1]);
        CompositorHost host(fiberScene());
        host.addFilter("ZANTO_Vcomp", c.lines);
        const AnchorInstance &instance = host.instance(0);
        EXPECT_DOUBLE_EQ(instance.vRadius, c.vRadius);
        // NaN compares unequal to everything, itself included, so EXPECT_DOUBLE_EQ would fail even
        // on the right value.
        if (std::isnan(c.vWidth)) {
            EXPECT_TRUE(std::isnan(instance.vWidth));
        } else {
            EXPECT_DOUBLE_EQ(instance.vWidth, c.vWidth);
        }
        EXPECT_EQ(instance.vQty, c.vQty);
        EXPECT_EQ(instance.valueJitter, c.valueJitter);
        EXPECT_EQ(instance.compositorOn, c.on);
    }
}

TEST(CompositorLines, FewerBlocksThanInstancesLeaveTheRestAsTheyWere)
{
    CompositorHost host(twoObjects());
    host.addFilter("ZANTO_Vcomp", {"Version 1.0", "Vradius 1.0", "Vwidth 2.0", "Vqty 4",
                                   "ValueJitter 5", "On 1", "Texture 0"});
    EXPECT_EQ(host.instance(0).vQty, 4);
    // The single block went to the first instance. The second must keep its defaults rather than
    // be zeroed or given the same block again.
    EXPECT_EQ(host.instance(1).vQty, 10);
    EXPECT_EQ(host.instance(1).vRadius, 5.0);
    EXPECT_EQ(host.instance(1).compositorOn, 0);
}

TEST(CompositorLines, TexturesLoadBack)
{
    const std::string image = writeImage("red.png");
    // The first eleven lines of a textured block; each case adds its image name as the twelfth.
    const Lines head = {"Version 1.0",   "Vradius 5.000000", "Vwidth 1.000000", "Vqty 10",
                        "ValueJitter 0", "On 0",             "Texture 1",
                        "TC 1.5 -2 3",   "TS 4 5 6",         "Type 2",
                        "Axis 1"};
    // In the second case the list calls the image "listed", yet the stored name must be the
    // file's. A file that cannot be loaded costs the instance its whole texture, although the
    // mapping lines before it are good, and reports one error; "(none)" keeps the texture without
    // an image.
    const struct {
        std::string name;
        std::string images; // the scene's image list
        bool kept;          // the instance keeps a texture
        bool hasImage;
        std::string storedName;
        std::vector<std::string> errors;
    } cases[] = {
        {"(none)", "", true, false, "none", {}},
        {image, "[[images]]\nname = \"listed\"\nfile = \"" + image + "\"\n", true, true, image, {}},
        {image, "", true, true, "red.png", {}}, // loaded: the list's name for it
        {"missing.png", "", false, false, "", {"cant load image / missing.png"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name + (c.images.empty() ? "" : " (listed)"));
        CompositorHost host(fiberScene() + c.images);
        Lines lines = head;
        lines.push_back(c.name);
        host.addFilter("ZANTO_Vcomp", lines);
        EXPECT_EQ(host.errors(), c.errors);
        const CompositorTexture *texture = textureOf(host.instance(0));
        ASSERT_EQ(texture != nullptr, c.kept);
        if (!c.kept)
            continue;
        EXPECT_EQ(texture->image != nullptr, c.hasImage);
        EXPECT_STREQ(texture->imageName, c.storedName.c_str());
        EXPECT_EQ(texture->centre.x, 1.5);
        EXPECT_EQ(texture->centre.y, -2.0);
        EXPECT_EQ(texture->centre.z, 3.0);
        EXPECT_EQ(texture->size.z, 6.0);
        EXPECT_EQ(texture->mappingType, 2);
        EXPECT_EQ(texture->mappingAxis, 1);
        // Saved again as the image list reports the file, or "(none)".
        const Lines saved = host.save(*host.filters.back());
        EXPECT_EQ(saved[11], c.hasImage ? image : "(none)");
    }
}

TEST(CompositorLines, TextureZeroKeepsAnExistingRecord)
{
    CompositorHost host(fiberScene());
    CompositorTexture *texture = ensureTexture(host.instance(0));
    ASSERT_NE(texture, nullptr);
    texture->centre = {9, 8, 7};
    host.addFilter("ZANTO_Vcomp", DEFAULT_BLOCK);
    // The pointer is compared first and stops the test on a mismatch: had the load replaced or
    // dropped the record, reading the centre through the old pointer could touch freed memory.
    ASSERT_EQ(textureOf(host.instance(0)), texture);
    EXPECT_EQ(texture->centre.x, 9.0);
}

TEST(CompositorLines, TextureColoursTheClones)
{
    // Planar Z over the two fibers: the left one's root maps to the red column, the right
    // one's to the blue column.
    const std::string image = writeImage("halves.png");
    CompositorHost host(fiberScene() + "[[images]]\nfile = \"" + image + "\"\n");
    host.pass->run(0, 0.0);
    AnchorInstance &instance = host.instance(0);
    instance.compositorOn = 1;
    instance.vQty = 1;
    shadeInstance(instance, 0.2, 0.9, 0.2, 1.0);
    CompositorTexture *texture = ensureTexture(instance);
    texture->mappingType = MAPPING_PLANAR;
    texture->mappingAxis = AXIS_Z;
    // A texture 2 wide and centred on x = 0 spans x = -1 to 1, so the fibers at -0.5 and 0.5 sit a
    // quarter and three quarters across, each in the middle of one pixel column of the image.
    texture->size = {2, 4, 1};
    texture->image = host.services->imageId(0);
    host.addFilter("ZANTO_Vcomp");
    ASSERT_EQ(host.startRender(), "");
    FrameBuffer frame(64, 48, {0, 0, 0, 255});
    host.renderFrame(0, frame);
    host.endRender();
    // At zoom 1 a point projects to column 32 + 32 * x / z, so the fibers at x = -0.5 and 0.5, z =
    // 5 fall at 28.8 and 35.2. Columns 29 and 36 lie within a pixel of them, and row 24 is the
    // middle of the frame's height.
    const unsigned char *left = frame.at(29, 24);
    const unsigned char *right = frame.at(36, 24);
    // The frame was cleared to black, so colour in these pixels can come only from what was
    // rendered, and a zero channel means the image's other column did not bleed in.
    EXPECT_GT(left[0], 0);
    EXPECT_EQ(left[1], 0);
    EXPECT_EQ(left[2], 0);
    EXPECT_EQ(right[0], 0);
    EXPECT_GT(right[2], 0);
}

} // namespace
} // namespace kempt::comptress::test

namespace kempt::comptress::test {
namespace {

TEST(CompositorUnload, TakesBackItsTexturesBeforeTheAnchorReleasesThem)
{
    // The anchor's instance outlives comptress.p here: the plug-ins unload in reverse load
    // order and the instance is still alive when comptress.p goes. Its texture record's
    // release function lives in comptress.p, so the record must be gone before.
    host::HostSession session;
    // The order of these two loads is what the test depends on: anchor.p goes first so that it is
    // unloaded last.
    session.plugins().load(std::string(KEMPT_PLUGIN_DIR) + "/anchor.p");
    session.plugins().load(std::string(KEMPT_PLUGIN_DIR) + "/comptress.p");
    host::Scene scene = host::parseScene("[scene]\n", scratchFolder() + "/unload.toml");
    host::SceneServices services(scene, session);
    HostDisplacementHandler anchor{};
    ASSERT_EQ(session.activate(HOST_CLASS_DISPLACEMENT_HANDLER, "ZANTO_Anchor", &anchor), 0);
    HostError error = nullptr;
    auto *instance = static_cast<AnchorInstance *>(
        anchor.create(&error, reinterpret_cast<HostItemID>(1)));
    ASSERT_NE(instance, nullptr);
    HostPixelFilterHandler filter{};
    ASSERT_EQ(session.activate(HOST_CLASS_PIXEL_FILTER_HANDLER, "ZANTO_Vcomp", &filter), 0);
    // "Texture 1" makes the load attach a texture record to the instance, and "(none)" lets it do
    // so without an image file.
    const Lines lines = {"Version 1.0", "Vradius 5", "Vwidth 1", "Vqty 10", "ValueJitter 0",
                         "On 0",        "Texture 1", "TC 0 0 0",  "TS 1 1 1", "Type 0",
                         "Axis 0",      "(none)"};
    host::StateReader reader(lines);
    filter.load(filter.create(&error, nullptr), reader.state());
    ASSERT_NE(instance->compositorTexture, nullptr);
    // No expectation follows: the test passes when this call returns without crashing. The
    // instance must not be used afterwards.
    session.plugins().clear(); // comptress.p first, then anchor.p with the instance
}

} // namespace
} // namespace kempt::comptress::test
