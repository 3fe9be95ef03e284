// Scene files edited in place: what a panel changes is replaced or added, and every comment,
// blank line and key order of the text a person wrote stays as it was.
#include "hostapp/scene/scene_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace kempt::host {
namespace {

// Splits at '\n' alone and drops it, so a '\r' stays at the end of its line; that is how the CR LF
// case can expect lines ending in "\r". A last line without a break comes out the same as one with
// it, and an empty text gives no lines.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines that differ between two texts: what lies between their common first and last lines.
struct Changed {
    // Both in file order: removed comes from the text before, added from the text after.
    std::vector<std::string> removed, added;
};

// Trims the common lines from the front, then from the back, and takes what remains as one block.
// Equal lines between two separate edits therefore show up in both lists: a, b, c against x, b, y
// removes a, b, c and adds x, b, y.
Changed changedLines(const std::string &before, const std::string &after)
{
    const std::vector<std::string> a = linesOf(before), b = linesOf(after);
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    std::size_t tail = 0;
    // The tail may not reach into the lines the head already took. With {x} before and {x, x}
    // after, head is 1 and tail must stay 0, which gives one added x; a tail of 1 would put the
    // end of the first range before its beginning.
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    return {{a.begin() + head, a.end() - tail}, {b.begin() + head, b.end() - tail}};
}

// Every entry ends in a comma, the last one too, so a ninth entry adds a line without altering the
// eighth.
const char *const anchorLines = R"(    "Version 2.00",
    "Sides 1",
    "Segs 6",
    "none",
    "Damping 0.300000",
    "Spring 0.200000",
    "Type 2",
    "Density 20.000000",
)";

// A scene as a person keeps it: a header, notes, blank lines, odd spacing and keys in an order
// of their own.
const std::string handWritten =
    std::string(R"(# My swinging hair: keep the damping low, the director likes it bouncy.

[scene]
last_frame=59      # two seconds
fps = 30
name = "swing"

[camera]
position = [ 0.2, 0.05, -1.2 ]

[[objects]]
name = "head"
file = "head.lwo"

[[objects]]
file = "hair.lwo"    # grown with kempt grow --fibers-only
name = "hair"
parent = "head"

  [objects.displacement]
  # the anchor's own lines: edit with kempt panel
  lines = [
)") +
    anchorLines + R"(  ]
  server = "ZANTO_Anchor"

# the compositor, once it is tuned
[[filters]]
lines = ["Version 1.0", "Vradius 12.000000", "Vwidth 1.000000", "Vqty 50", "ValueJitter 20", "On 1", "Texture 0"]
server = "ZANTO_Vcomp"
)";

// One edit of a scene text: the change is made on the parsed scene, and the lists say what it may
// do to the text.
struct EditCase {
    const char *what;
    std::string original;
    std::function<void(Scene &)> change;
    // An empty removed list means the edit may only insert.
    std::vector<std::string> removed, added; // the lines that must differ, in order
};

std::vector<EditCase> editCases()
{
    auto damping = [](Scene &scene) {
        // Index 1 is "hair", the second object of the text, and index 4 counts from 0: Version,
        // Sides, Segs, none, Damping.
        scene.objects[1].displacement->lines[4] = "Damping 0.700000";
    };
    std::string crlf;
    // The hand-written text holds no '\r' of its own, so none is doubled.
    for (char c : handWritten)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return {
        {"one of the plug-in's lines",
         handWritten,
         damping,
         {"    \"Damping 0.300000\","},
         {"    \"Damping 0.700000\","}},
        {"with a byte-order mark",
         "\xef\xbb\xbf" + handWritten,
         damping,
         {"    \"Damping 0.300000\","},
         {"    \"Damping 0.700000\","}},
        {"with CR LF line ends",
         crlf,
         damping,
         {"    \"Damping 0.300000\",\r"},
         {"    \"Damping 0.700000\",\r"}},
        {"a line more: the array rewritten, the keys around it kept",
         handWritten,
         [](Scene &scene) { scene.objects[1].displacement->lines.push_back("Extra 1"); },
         {},
         {"    \"Extra 1\","}},
        {"a filter's one-line array stays on one line",
         handWritten,
         [](Scene &scene) {
             // Seven entries become two, yet the result must stay on the one line the array had.
             scene.filters[0].lines = {"Version 1.0", "Vqty 20"};
         },
         {"lines = [\"Version 1.0\", \"Vradius 12.000000\", \"Vwidth 1.000000\", \"Vqty 50\", "
          "\"ValueJitter 20\", \"On 1\", \"Texture 0\"]"},
         {"lines = [\"Version 1.0\", \"Vqty 20\"]"}},
        {"a new surface goes before the filters and their comment",
         handWritten,
         [](Scene &scene) {
             // The bytes 01 00 31 (49 is hex 31) fall into the 6-bit groups 0, 16, 0, 49, which
             // base64 writes as "AQAx".
             scene.surfaces.push_back({"hair", "Fiber_Scalp", "ZANTO_Lustra", {1, 0, 49}});
         },
         {},
         {"[[surfaces]]", "object = \"hair\"", "name = \"Fiber_Scalp\"",
          "shader = \"ZANTO_Lustra\"", "data = \"AQAx\"", ""}},
        {"a new filter goes after the last one, at the end without a line break",
         handWritten.substr(0, handWritten.size() - 1),
         [](Scene &scene) {
             // The original lacks its last line break, so the edit has to supply one before the
             // blank line; otherwise the old last line would count as changed.
             scene.filters.push_back({"ZANTO_Vcomp_pre", {}});
         },
         {},
         {"", "[[filters]]", "server = \"ZANTO_Vcomp_pre\"", "lines = []"}},
        {"a displacement without lines gets them after its server",
         "[[objects]]\nname = \"hair\"\n[objects.displacement]\nserver = \"ZANTO_Anchor\" # no "
         "lines yet\n\n# the end\n",
         [](Scene &scene) { scene.objects[0].displacement->lines = {"Version 2.00"}; },
         {},
         {"lines = [", "    \"Version 2.00\",", "]"}},
    };
}

TEST(SceneEdit, ChangesOnlyTheLinesOfWhatChanged)
{
    for (const EditCase &c : editCases()) {
        SCOPED_TRACE(c.what);
        const Scene before = parseScene(c.original, "scene.toml");
        Scene after = before;
        c.change(after);
        const std::string edited = editedSceneText(c.original, after);
        // Empty text is the answer for an edit that cannot be placed. The ASSERT leaves the whole
        // test, so later cases do not run after such a failure.
        ASSERT_FALSE(edited.empty());
        const Changed changed = changedLines(c.original, edited);
        EXPECT_EQ(changed.removed, c.removed) << edited;
        EXPECT_EQ(changed.added, c.added) << edited;
        // It reads back as the scene a full rewrite gives.
        EXPECT_EQ(formatScene(parseScene(edited, "scene.toml")),
                  formatScene(parseScene(formatScene(after), "scene.toml")));
    }
}

TEST(SceneEdit, LeavesAChangeItCannotPlaceToAFullRewrite)
{
    const Scene before = parseScene(handWritten, "scene.toml");
    // A replaced name, a removed object, cleared filters and a new displacement: for each the
    // editor must return empty text rather than a partial edit.
    const std::vector<std::function<void(Scene &)>> changes = {
        [](Scene &scene) { scene.name = "other"; },
        [](Scene &scene) { scene.objects.pop_back(); },
        [](Scene &scene) { scene.filters.clear(); },
        [](Scene &scene) {
            // Object 0 is "head", whose text has no displacement table to edit.
            scene.objects[0].displacement = PluginLines{"ZANTO_Anchor", {}};
        },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // A fresh copy for each change, so that one refusal cannot come from the change before it.
        Scene after = before;
        changes[i](after);
        EXPECT_EQ(editedSceneText(handWritten, after), "") << "change " << i;
    }
    // Nothing changed: the text as it was.
    EXPECT_EQ(editedSceneText(handWritten, before), handWritten);
    // Text that is not a scene is left to the full rewrite.
    EXPECT_EQ(editedSceneText("[scene\n", before), "");
}

} // namespace
} // namespace kempt::host
