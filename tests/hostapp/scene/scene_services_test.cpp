// The Layout services as plug-ins see them: looked up by name in the session, answering for the
// scene's items at a time.
#include "hostapp/scene/scene_file.h"
#include "hostapp/scene/scene_services.h"
#include "hostapp/services/host_session.h"
#include "math/item_transform.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <unistd.h>

namespace kempt::host {
namespace {

// The tests put a parsed scene behind a SceneServices object, then fetch the service tables by
// name from the session, as a plug-in does, and check the answers. Constructing SceneServices is
// what makes the tables available, and destroying it takes them away again or uncovers those of an
// outer scene. Items are passed around as opaque ids, obtained from the services or by walking
// first and next. Times are in seconds and keys in frames, so the scene's rate enters the animated
// values. Image tests add real PNG files, since pixels are read from disk.
constexpr double pi = std::numbers::pi;

// Lights and a camera in a small hierarchy: "arm" hangs from "base", "tip" from "arm"; the
// camera rides on "tip".
const char *const hierarchyScene = R"(
[scene]
fps = 10
frame_width = 400
frame_height = 200
pixel_aspect = 1.0

[ambient]
color = [1, 0.5, 0.25]
intensity = 0.5

[camera]
name = "eye"
parent = "tip"
zoom = 2

[[lights]]
name = "wind"
color = [0.5, 1, 1]
no_diffuse = true

[[lights.keys]]
frame = 0
intensity = 1

[[lights.keys]]
frame = 10
intensity = 3

[[lights]]
name = "lamp"
type = "spot"
parent = "arm"
off = true

[[objects]]
name = "base"
pivot = [1, 0, 0]
scaling = [2, 2, 2]

[[objects.keys]]
frame = 0
position = [0, 0, 0]

[[objects.keys]]
frame = 10
position = [10, 0, 0]

[[objects]]
name = "arm"
parent = "base"
rotation = [0, 0, 1.5707963267948966]

[[objects]]
name = "tip"
parent = "arm"
position = [0, 1, 0]
)";

// The member order matters: services_ refers to the session and the scene, so it is declared last,
// which makes it the last to be built and the first to be destroyed.
class SceneServicesTest : public testing::Test {
protected:
    SceneServicesTest()
        : scene_(parseScene(hierarchyScene, "hierarchy.toml")), services_(scene_, session_)
    {
    }

    // The lookup returns an untyped pointer, so the caller must pair T with the right service
    // name; nothing checks that the two match.
    template <class T> const T &service(const char *name)
    {
        void *table = session_.globals().lookup(name, HOST_GLOBAL_TRANSIENT);
        EXPECT_NE(table, nullptr) << name;
        return *static_cast<const T *>(table);
    }

    Vec3 param(HostItemID item, int which, double time)
    {
        // Starts at -1 so that a service that leaves the vector unwritten is noticed where zeros
        // are expected.
        double vector[3] = {-1, -1, -1};
        service<HostItemInfo>(HOST_ITEM_INFO_NAME).param(item, which, time, vector);
        return {vector[0], vector[1], vector[2]};
    }

    HostSession session_;
    Scene scene_;
    SceneServices services_;
};

// The tolerance takes up rounding in the rotations: the cosine of the double nearest pi/2 is about
// 6e-17, not zero.
void expectNear(const Vec3 &actual, const Vec3 &expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-12);
    EXPECT_NEAR(actual.y, expected.y, 1e-12);
    EXPECT_NEAR(actual.z, expected.z, 1e-12);
}

TEST_F(SceneServicesTest, WalksTheItemsOfEachTypeInSceneOrder)
{
    const HostItemInfo &info = service<HostItemInfo>(HOST_ITEM_INFO_NAME);
    // Walks from first through next until null and joins the names; an item whose own type differs
    // from the one asked for is marked with "?", which makes the comparison fail.
    auto names = [&](int type, HostItemID parent) {
        std::string text;
        for (HostItemID item = info.first(type, parent); item; item = info.next(item))
            text += std::string(info.name(item)) + (info.type(item) == type ? " " : "? ");
        return text;
    };
    EXPECT_EQ(names(HOST_ITEM_OBJECT, nullptr), "base arm tip ");
    EXPECT_EQ(names(HOST_ITEM_LIGHT, nullptr), "wind lamp ");
    EXPECT_EQ(names(HOST_ITEM_CAMERA, nullptr), "eye ");
    // A type the scene has no items of gives null from first, so the walk ends at once.
    EXPECT_EQ(names(HOST_ITEM_BONE, nullptr), "");
    EXPECT_EQ(info.name(info.first(HOST_ITEM_LIGHT, services_.findItem("arm"))),
              std::string("lamp"))
        << "a parent limits the first item to its children";

    EXPECT_EQ(info.parent(services_.findItem("tip")), services_.findItem("arm"));
    EXPECT_EQ(info.parent(services_.findItem("arm")), services_.findItem("base"));
    EXPECT_EQ(info.parent(services_.findItem("base")), nullptr);
    // The camera stands in the same parent chain as the objects, although its parent is of another
    // item type.
    EXPECT_EQ(info.parent(services_.cameraId()), services_.findItem("tip"));
}

TEST_F(SceneServicesTest, IdsThatNameNoItemAnswerAsNone)
{
    const HostItemInfo &info = service<HostItemInfo>(HOST_ITEM_INFO_NAME);
    const HostObjectInfo &objects = service<HostObjectInfo>(HOST_OBJECT_INFO_NAME);
    // None of these ids points at an item, so a service must check an id before using it. A
    // plug-in may pass such values and should get the neutral answer: empty name, type -1, null,
    // zeros.
    for (HostItemID bad : {HostItemID(nullptr), reinterpret_cast<HostItemID>(std::uintptr_t(99)),
                           reinterpret_cast<HostItemID>(std::uintptr_t(-1))}) {
        EXPECT_STREQ(info.name(bad), "");
        EXPECT_EQ(info.type(bad), -1);
        EXPECT_EQ(info.parent(bad), nullptr);
        EXPECT_EQ(info.next(bad), nullptr);
        expectNear(param(bad, HOST_PARAM_POSITION, 0.0), {0, 0, 0});
        EXPECT_EQ(objects.pointCount(bad), 0);
        EXPECT_STREQ(objects.fileName(bad), "");
    }
    EXPECT_EQ(objects.pointCount(services_.lightId(0)), 0) << "a light is no object";
}

TEST_F(SceneServicesTest, ParametersFollowTheKeysAtTheTime)
{
    const HostItemID base = services_.findItem("base");
    expectNear(param(base, HOST_PARAM_POSITION, 0.0), {0, 0, 0});
    // At 10 frames per second 0.25 s is frame 2.5, a quarter of the way from x = 0 at frame 0 to x
    // = 10 at frame 10.
    expectNear(param(base, HOST_PARAM_POSITION, 0.25), {2.5, 0, 0});
    // 5 s is frame 50, beyond the last key, where the last value holds.
    expectNear(param(base, HOST_PARAM_POSITION, 5.0), {10, 0, 0});
    expectNear(param(base, HOST_PARAM_SCALING, 0.3), {2, 2, 2});
    expectNear(param(base, HOST_PARAM_PIVOT, 0.3), {1, 0, 0});
    expectNear(param(services_.findItem("arm"), HOST_PARAM_ROTATION, 0.0), {0, 0, pi / 2});
    // The arm gives no scaling, so it answers 1 on each axis and not 0.
    expectNear(param(services_.findItem("arm"), HOST_PARAM_SCALING, 0.0), {1, 1, 1});
    expectNear(param(services_.lightId(1), HOST_PARAM_PIVOT, 0.0), {0, 0, 0});
    // A parameter number without a meaning writes zeros.
    expectNear(param(services_.findItem("tip"), 99, 0.0), {0, 0, 0});
}

// "up" is the item's world Y axis: the arm is banked a quarter turn, so its +Y and that of
// everything below it points along world -X; the base's scaling does not lengthen it.
TEST_F(SceneServicesTest, AxesAreTheWorldAxesOfTheItem)
{
    // The tip and the camera have no rotation of their own, so their rows repeat the arm's; the
    // light has no parent and keeps the plain world axes.
    const struct {
        const char *item;
        Vec3 right, up, forward;
    } cases[] = {
        {"base", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {"arm", {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {"tip", {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {"eye", {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {"wind", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        const HostItemID item = services_.findItem(c.item);
        expectNear(param(item, HOST_PARAM_RIGHT, 0.5), c.right);
        expectNear(param(item, HOST_PARAM_UP, 0.5), c.up);
        expectNear(param(item, HOST_PARAM_FORWARD, 0.5), c.forward);
    }
}

// The world matrix comes from the parameters through the shared itemWorldMatrix, with the
// pivot rule: "base" has pivot (1, 0, 0) at scaling 2, which moves its children by (-2, 0, 0).
TEST_F(SceneServicesTest, WorldMatricesChainTheParents)
{
    const double time = 0.5; // base at x = 5
    const Mat4 tip = services_.worldMatrix(services_.findItem("tip"), time);
    Vec3 origin;
    // Transforming the zero point gives the place of the tip's own origin in the world.
    transformPoint(Vec3{}, tip, origin);
    // tip at (0, 1, 0) in the arm, banked a quarter turn: (-1, 0, 0) in the base; pivot
    // correction (-2, 0, 0); base scaling 2 then its position (5, 0, 0).
    expectNear(origin, {5 + 2 * (-1 - 2), 0, 0});
    // Compared without tolerance: the services and the shared function must calculate in the same
    // way, so that plug-ins and host agree to the last bit.
    const Mat4 same = itemWorldMatrix(services_.itemInfo(), services_.findItem("tip"), time);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(tip.m[i], same.m[i]);
}

TEST_F(SceneServicesTest, LightsGiveColourTimesIntensityFlagsAndAmbient)
{
    const HostLightInfo &lights = service<HostLightInfo>(HOST_LIGHT_INFO_NAME);
    const HostItemID wind = services_.lightId(0);
    const HostItemID lamp = services_.lightId(1);
    double color[3];
    // Intensity is 1 + (3 - 1) * 0.5 = 2, so the colour (0.5, 1, 1) becomes (1, 2, 2).
    lights.color(wind, 0.5, color); // intensity 2 halfway between the keys
    EXPECT_DOUBLE_EQ(color[0], 1.0);
    EXPECT_DOUBLE_EQ(color[1], 2.0);
    EXPECT_DOUBLE_EQ(color[2], 2.0);
    // The lamp is switched off and still reports its full colour; being off is told through the
    // flags alone.
    lights.color(lamp, 0.5, color);
    EXPECT_EQ(color[0], 1.0);
    // Ambient light is multiplied out too: (1, 0.5, 0.25) at intensity 0.5.
    lights.ambient(0.0, color);
    EXPECT_EQ(color[0], 0.5);
    EXPECT_EQ(color[1], 0.25);
    EXPECT_EQ(color[2], 0.125);
    EXPECT_EQ(lights.flags(wind), HOST_LIGHT_NO_DIFFUSE);
    EXPECT_EQ(lights.flags(lamp), HOST_LIGHT_OFF);
    EXPECT_EQ(lights.type(wind), HOST_LIGHT_DISTANT);
    EXPECT_EQ(lights.type(lamp), HOST_LIGHT_SPOT);
    // An object asked for its light type gets -1, the answer for an id of the wrong kind.
    EXPECT_EQ(lights.type(services_.objectId(0)), -1);
}

TEST_F(SceneServicesTest, CameraFieldOfViewFollowsTheFrameShape)
{
    const HostCameraInfo &camera = service<HostCameraInfo>(HOST_CAMERA_INFO_NAME);
    double horizontal = 0.0, vertical = 0.0;
    camera.fovAngles(services_.cameraId(), 0.0, &horizontal, &vertical);
    // Half the frame's width is seen at a tangent of 1 / zoom = 0.5. With square pixels the height
    // is 200 / 400 of the width, which halves the vertical tangent to 0.25.
    EXPECT_DOUBLE_EQ(horizontal, 2.0 * std::atan(0.5)); // zoom 2
    EXPECT_DOUBLE_EQ(std::tan(vertical / 2.0), 0.25);   // a frame twice as wide as high
    EXPECT_EQ(camera.focalDistance(services_.cameraId(), 0.0), 1.0);
    // Both variables still hold the camera's angles, so the zero shows that the call wrote its
    // answer for an item that is no camera.
    camera.fovAngles(services_.objectId(0), 0.0, &horizontal, &vertical);
    EXPECT_EQ(horizontal, 0.0);
}

// A plug-in may keep the pointer it looked up once, so refresh has to update the same structure in
// place. The test reads through the old reference to prove it.
TEST_F(SceneServicesTest, SceneInfoIsKeptCurrent)
{
    const HostSceneInfo &info = service<HostSceneInfo>(HOST_SCENE_INFO_NAME);
    EXPECT_EQ(info.framesPerSecond, 10.0);
    EXPECT_EQ(info.frameWidth, 400);
    EXPECT_EQ(info.frameHeight, 200);
    EXPECT_STREQ(info.fileName, "hierarchy.toml");
    scene_.framesPerSecond = 25.0;
    // The changed rate is checked only after this call, which carries the scene's new values into
    // the table.
    services_.refresh();
    EXPECT_EQ(info.framesPerSecond, 25.0);
}

// Services for a second scene may be set up while the first are still alive. The inner ones cover
// the outer ones and must end first, which the nested blocks ensure.
TEST(SceneServicesNesting, AnInnerSceneIsServedUntilItEnds)
{
    HostSession session;
    Scene outer = parseScene("[scene]\nfps = 24\n[[objects]]\nname = \"outer\"\n", "outer.toml");
    Scene inner = parseScene("[scene]\nfps = 50\n[[objects]]\nname = \"inner\"\n", "inner.toml");
    // Looks the table up again on each call, because the point is which scene answers to the name
    // at that moment.
    auto fps = [&] {
        return static_cast<const HostSceneInfo *>(
                   session.globals().lookup(HOST_SCENE_INFO_NAME, HOST_GLOBAL_TRANSIENT))
            ->framesPerSecond;
    };
    auto firstName = [&] {
        auto *info = static_cast<const HostItemInfo *>(
            session.globals().lookup(HOST_ITEM_INFO_NAME, HOST_GLOBAL_TRANSIENT));
        return std::string(info->name(info->first(HOST_ITEM_OBJECT, nullptr)));
    };
    {
        SceneServices outerServices(outer, session);
        {
            SceneServices innerServices(inner, session);
            EXPECT_EQ(fps(), 50.0);
            EXPECT_EQ(firstName(), "inner");
        }
        EXPECT_EQ(fps(), 24.0);
        EXPECT_EQ(firstName(), "outer");
    }
    // With both gone the name finds nothing, so no table is left that would refer to an ended
    // scene.
    EXPECT_EQ(session.globals().lookup(HOST_SCENE_INFO_NAME, HOST_GLOBAL_TRANSIENT), nullptr);
    EXPECT_EQ(SceneServices::current(), nullptr);
}

// Each test gets a folder with two small images, one of them in a subfolder to exercise relative
// paths.
class ImageListTest : public testing::Test {
protected:
    void SetUp() override
    {
        scratch_ = std::make_unique<kempt::test::ScratchFolder>("kempt-images");
        folder_ = scratch_->path();
        // The subfolder has to exist before the PNG is written, as the writer creates files but no
        // folders.
        std::filesystem::create_directories(folder_ / "maps");
        // 2 x 1: red, then green.
        const unsigned char pixels[] = {255, 0, 0, 0, 255, 0};
        // The last argument is the bytes per row: 2 pixels of 3 channels make 6. The writer
        // returns 0 on failure.
        ASSERT_NE(stbi_write_png((folder_ / "maps/two.png").c_str(), 2, 1, 3, pixels, 6), 0);
        const unsigned char blue[] = {0, 0, 255};
        ASSERT_NE(stbi_write_png((folder_ / "blue.png").c_str(), 1, 1, 3, blue, 3), 0);
    }
    void TearDown() override { scratch_.reset(); }

    std::unique_ptr<kempt::test::ScratchFolder> scratch_;

    std::filesystem::path folder_;
};

TEST_F(ImageListTest, ListsLoadsAndReadsPixels)
{
    HostSession session;
    // The scene's path lies in the scratch folder, so the relative image paths are found from
    // there. The second image names a file that does not exist, which parsing accepts.
    Scene scene = parseScene("[[images]]\nname = \"two\"\nfile = \"maps/two.png\"\n"
                             "[[images]]\nfile = \"missing.png\"\n",
                             (folder_ / "scene.toml").string());
    SceneServices services(scene, session);
    const auto &images = *static_cast<const HostImageList *>(
        session.globals().lookup(HOST_IMAGE_LIST_NAME, HOST_GLOBAL_TRANSIENT));

    const HostImageID two = images.first();
    ASSERT_NE(two, nullptr);
    EXPECT_STREQ(images.name(two), "two");
    EXPECT_STREQ(images.fileName(two, 0), "maps/two.png");
    int width = 0, height = 0;
    images.size(two, &width, &height);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
    unsigned char rgb[3];
    images.rgb(two, 1, 0, rgb);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 255);
    // Columns run from 0 to 1, so 2 is just outside. The buffer still holds 255 from the read
    // before, so the 0 must have been written by this call.
    images.rgb(two, 2, 0, rgb);
    EXPECT_EQ(rgb[1], 0) << "outside the image is black";

    const HostImageID missing = images.next(two);
    // An image whose file cannot be read keeps its place in the list and reports size 0.
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(images.next(missing), nullptr);
    images.size(missing, &width, &height);
    EXPECT_EQ(width, 0);
    // Asked a second time to show that the failure is remembered: the message count below must
    // stay at one.
    images.size(missing, &width, &height);
    ASSERT_EQ(session.messages().messages().size(), 1u) << "an unreadable image is told once";
    EXPECT_EQ(session.messages().messages()[0].line1, "Cannot read image missing.png");

    // Loading a file that cannot be read gives null and adds no image, unlike one already listed
    // in the scene; the count of three at the end confirms it.
    EXPECT_EQ(images.load("nothing-here.png"), nullptr);
    EXPECT_EQ(images.load("maps/two.png"), two) << "a listed file is not loaded twice";
    const HostImageID blue = images.load("blue.png");
    ASSERT_NE(blue, nullptr);
    // The new image goes to the end of the list, after the unreadable one, which until now had no
    // successor.
    EXPECT_EQ(images.next(missing), blue);
    EXPECT_STREQ(images.name(blue), "blue.png");
    images.rgb(blue, 0, 0, rgb);
    EXPECT_EQ(rgb[2], 255);
    ASSERT_EQ(scene.images.size(), 3u) << "a loaded image joins the scene's images";
    EXPECT_EQ(scene.images[2].file, "blue.png");
}

} // namespace
} // namespace kempt::host
