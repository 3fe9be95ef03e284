// The compositor end to end: frames of the host's renderer with anchor.p, lustra.p and
// comptress.p, the real fibers rendered as curves and the clones merged by the filters.
#include "compositor_host.h"
#include "hostapp/render/renderer.h"
#include "hostapp/scene/scene_file.h"
#include "scenes.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kempt::comptress::test {
namespace {

// Renders one frame of the two-fiber scene through the host's own renderer and compares whole
// pictures that differ in a single respect, such as the compositor, the pre-filter or the focal
// distance. Each RenderCase is turned into scene text by renderFibers, which loads the plugins
// into a fresh session, renders and returns the image. Nothing carries over from one session to
// the next, so a difference between two results comes from the case. The tests read the images
// through pixel and hairColumns or compare the bytes directly.
struct RenderCase {
    bool compositor = true;
    bool preFilter = true;
    double focalDistance = 1.0;
    int clones = 1;
    double radius = 1.0; // mm
};

// The two fixture fibers on a grey background, shaded by lustra, frame 0.
host::render::FrameImage renderFibers(const RenderCase &c)
{
    // The object files have to exist before loadSceneMeshes reads them.
    writeFixtureObjects();
    std::string text = fiberScene("focal_distance = " + std::to_string(c.focalDistance) + "\n");
    // Replaces the 8 characters of "[scene]\n" with the same heading plus a background, so the
    // keys that follow stay in the scene table.
    text.replace(0, 8, "[scene]\nbackground = [0.5, 0.5, 0.5]\n");
    text += "[[surfaces]]\nobject = \"hair1\"\nname = \"Fiber_Hair\"\nshader = \"ZANTO_Lustra\"\n";
    // Added ahead of the compositor, so that it comes first in the list of filters.
    if (c.preFilter)
        text += "[[filters]]\nserver = \"ZANTO_Vcomp_pre\"\n";
    // One object's settings in the order the compositor saves them, with "On 1" so that clones are
    // drawn. to_string writes a radius of 60 as "60.000000".
    if (c.compositor)
        text += "[[filters]]\nserver = \"ZANTO_Vcomp\"\nlines = [\"Version 1.0\", \"Vradius " +
                std::to_string(c.radius) + "\", \"Vwidth 1.0\", \"Vqty " +
                std::to_string(c.clones) + "\", \"ValueJitter 0\", \"On 1\", \"Texture 0\"]\n";
    host::HostSession session;
    for (const char *plugin : {"anchor.p", "lustra.p", "comptress.p"})
        session.plugins().load(std::string(KEMPT_PLUGIN_DIR) + "/" + plugin);
    host::Scene scene = host::parseScene(text, scratchFolder() + "/render.toml");
    host::loadSceneMeshes(scene);
    host::render::RenderOptions options;
    options.frames = {0};
    options.threads = 1;
    host::render::FrameImage result;
    // The frame is copied out, since the callback receives it only by reference. Frame 0 is the
    // only one asked for, so the copy is the whole result.
    host::render::renderFrames(scene, session, options, [&](const host::render::FrameImage &f) {
        result = f;
        return true;
    });
    // Any message fails the test, even if a picture came out. The streamed part is evaluated only
    // on failure, when the list has a first entry to show.
    EXPECT_TRUE(session.messages().messages().empty())
        << session.messages().messages().front().line1;
    return result;
}

const unsigned char *pixel(const host::render::FrameImage &f, int x, int y)
{
    // Four bytes a pixel, row after row: in a frame 64 wide, pixel (2, 24) starts at (24 * 64 + 2)
    // * 4 = 6152. The cast makes the product a size_t.
    return &f.rgba[(static_cast<std::size_t>(y) * f.width + x) * 4];
}

// Columns of row y that are not the grey background.
std::vector<int> hairColumns(const host::render::FrameImage &f, int y)
{
    std::vector<int> columns;
    for (int x = 0; x < f.width; ++x) {
        const unsigned char *p = pixel(f, x, y);
        // The background of 0.5 comes out as 127; a channel more than 2 away from it is enough to
        // count the column.
        if (std::abs(p[0] - 127) > 2 || std::abs(p[1] - 127) > 2 || std::abs(p[2] - 127) > 2)
            columns.push_back(x);
    }
    return columns;
}

TEST(CompositorRendered, ClonesFollowTheRenderedFibers)
{
    const host::render::FrameImage real = renderFibers({.compositor = false});
    const host::render::FrameImage cloned = renderFibers({});
    // Row 24 is the middle of the 48 rows, where both pictures are compared.
    const std::vector<int> fibers = hairColumns(real, 24);
    ASSERT_FALSE(fibers.empty()) << "the renderer draws the real fibers";
    const std::vector<int> withClones = hairColumns(cloned, 24);
    ASSERT_GT(withClones.size(), fibers.size()) << "a clone beside each fiber";
    // Each drawn column lies within a pixel of a real fiber's (the compositor maps ndc -1 to
    // pixel 1, the renderer to pixel 0).
    for (int x : withClones) {
        bool near = false;
        for (int f : fibers)
            near = near || std::abs(x - f) <= 1;
        // Being near either fiber is enough, so this catches stray clones; the size check above is
        // what proves that clones were drawn.
        EXPECT_TRUE(near) << "column " << x;
    }
}

TEST(CompositorRendered, TheFocalDistanceMovesNothing)
{
    const host::render::FrameImage one = renderFibers({.clones = 8, .radius = 60});
    const host::render::FrameImage three =
        renderFibers({.focalDistance = 3.0, .clones = 8, .radius = 60});
    EXPECT_EQ(one.rgba, three.rgba);
    // Two pictures without clones would also be equal, so this rules out a match for that reason.
    EXPECT_NE(one.rgba, renderFibers({.compositor = false}).rgba) << "clones were drawn";
}

TEST(CompositorRendered, WithoutThePreFilterEdgesAreDarker)
{
    // The same clones in both pictures; only the pre-filter differs.
    const host::render::FrameImage plate = renderFibers({.clones = 20, .radius = 300});
    const host::render::FrameImage black =
        renderFibers({.preFilter = false, .clones = 20, .radius = 300});
    long darker = 0;
    long lighter = 0;
    // Steps over whole pixels and sums the three colours, leaving alpha out.
    for (std::size_t i = 0; i < plate.rgba.size(); i += 4) {
        const int a = plate.rgba[i] + plate.rgba[i + 1] + plate.rgba[i + 2];
        const int b = black.rgba[i] + black.rgba[i + 1] + black.rgba[i + 2];
        darker += b < a;
        lighter += b > a;
    }
    EXPECT_GT(darker, 20) << "clone edges blended against black";
    // A covered edge mixes the clone with what lies behind it. A clone value of 60 at half
    // coverage gives about 93 over grey 127 but 30 over black, and full coverage gives 60 in both,
    // so no pixel may come out lighter.
    EXPECT_EQ(lighter, 0);
}

} // namespace
} // namespace kempt::comptress::test
