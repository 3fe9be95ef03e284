// The nesting scan that runs before the TOML parser: depth counted as tables, key parts and
// brackets add up, while strings, comments and dates never count; the line is where it passes.
#include "hostapp/scene/scene_file.h"
#include "hostapp/scene/toml_nesting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace kempt::host {
namespace {

struct NestingCase {
    const char *text;
    int limit;
    std::optional<int> line; // where the text passes the limit
};

void PrintTo(const NestingCase &c, std::ostream *out)
{
    *out << "limit " << c.limit << ": " << testing::PrintToString(std::string(c.text));
}

class TomlNesting : public testing::TestWithParam<NestingCase> {};

TEST_P(TomlNesting, FindsTheLineThatNestsTooDeeply)
{
    const NestingCase &c = GetParam();
    EXPECT_EQ(lineNestedDeeperThan(c.text, c.limit), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TomlNesting,
    testing::Values(
        NestingCase{"[a.b.c]\n", 3, std::nullopt},
        NestingCase{"[a.b.c]\nx = 1\n", 3, 2},
        NestingCase{"\n\n[a . \"b\" . 'c' . d]\n", 3, 3},
        NestingCase{"[[a.b]]\n", 2, 1}, // an array of tables is a level of its own
        NestingCase{"[a.b]\n[c]\nx = 1\n", 2, std::nullopt},
        NestingCase{"[a.b]\n[c]\nx.y = 1\n", 2, 3},
        NestingCase{"x.y.z = 1\n", 2, 1},
        NestingCase{"x = [[[1]]]\n", 3, 1},
        NestingCase{"x = [[1], [2, [3]]]\n", 3, 1},
        NestingCase{"x = [[1], [2]]\n", 3, std::nullopt},
        NestingCase{"x = [\n  [\n    [1],\n  ],\n]\n", 3, 3},
        NestingCase{"x = {a = {b.c = 1}}\n", 5, 1},
        NestingCase{"x = {a = {b = 1}}\n", 5, std::nullopt},
        // Brackets, dots and quotes inside strings and comments are text.
        NestingCase{"x = \"[[[[[a.b.c.d]]]]] \\\" [[[[\"\n", 1, std::nullopt},
        NestingCase{"x = '[[[[[\\'\ny = 2 # [[[[[a.b.c]]]]]\n", 1, std::nullopt},
        NestingCase{"[\"a.b.c.d\"]\n['e.f.g.h']\n", 1, std::nullopt},
        NestingCase{"x = \"\"\"\n[a.b.c]\n\\\"\"\" [[[\n\"\"\"\n[d.e]\n", 1, 5},
        NestingCase{"x = '''\n[a.b.c]\n'''''\n[d.e]\n", 1, 4},
        NestingCase{"x = \"\"\"\"quoted\"\"\"\"\ny.z = 1\n", 1, 2},
        // A date and a time parted by a blank are one value.
        NestingCase{"d = 1979-05-27 07:32:00Z\n[a.b]\n", 1, 2},
        NestingCase{"d = [1979-05-27 07:32:00, 1.5e3, -inf, true]\n", 2, std::nullopt},
        // Where the text is no TOML, the scan stops and leaves the parser to say so.
        NestingCase{"x = = [[[[[[1]]]]]]\n", 1, std::nullopt},
        NestingCase{"[a\n[b.c.d]\n", 1, std::nullopt}));

TEST(TomlNesting, ADeepHeaderIsRefusedBeforeTheParserSeesIt)
{
    std::string text = "[scene]\nlast_frame = 0\n\n[a";
    for (int i = 0; i < 45000; ++i)
        text += ".a";
    text += "]\n";
    try {
        parseScene(text, "deep.toml");
        FAIL() << "a header of 45,001 parts was read";
    } catch (const SceneError &e) {
        EXPECT_EQ(std::string(e.what()),
                  "deep.toml:4: tables, keys and arrays nest more than 64 levels deep here; a "
                  "scene nests them five levels at most");
    }
}

TEST(TomlNesting, TheCompleteSceneNestsFiveLevels)
{
    std::ifstream in(std::string(KEMPT_FIXTURE_DIR) + "/complete.toml");
    std::ostringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty());
    EXPECT_EQ(lineNestedDeeperThan(text.str(), 5), std::nullopt);
    EXPECT_NE(lineNestedDeeperThan(text.str(), 3), std::nullopt);
}

} // namespace
} // namespace kempt::host
