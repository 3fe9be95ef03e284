// The documentation runner on small pages: what passes, what fails and what it says.
#include "run_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

CommandResult runPage(const std::string &page)
{
    return runCommand(std::string(KEMPT_BINARY_DIR) + "/tests/docs_commands --source " +
                      KEMPT_FIXTURE_DIR + "/docs-pages --binary " + KEMPT_BINARY_DIR + " " + page);
}

TEST(DocsCommands, RunsTheShellBlocksOfAPageAndJudgesThem)
{
    struct Case {
        const char *page;
        int status;
        const char *message; // in standard output for a pass, standard error for a failure
    };
    const Case cases[] = {
        // build/kempt reaches this build's tool; blocks share the copy in order; a pattern
        // needs one file; a subshell's cd is undone; a text block is not run.
        {"passing.md", 0, "passing.md: 2 shell blocks"},
        {"failing.md", 1, "failing.md:1: the block exited with status 1"},
        {"pipefail.md", 1, "the block exited with status 1"},
        {"skipped.md", 0, "skipped.md:5: skipped (needs a display)"},
        {"cd-left.md", 1, "not in the folder it began in"},
        {"missing-file.md", 1, "names never.obj, which does not exist after it ran"},
        {"stale-prints.md", 1,
         "stale-prints.md:3: the block says it prints \"hello, world\", which its output does not "
         "hold"},
        {"missing-pattern.md", 1, "names f/a-%04d.obj, which does not exist"},
        {"bare-kempt.md", 1, "exited with status 127"},
        {"bad-marker.md", 1,
         "bad-marker.md:1: a docs-test marker is written "
         "<!-- docs-test: skip (REASON) -->"},
        {"marker-before-text.md", 1, "stands before a block that is not sh, bash or shell"},
        {"unignored.md", 1, "the blocks write stray.dat, which .gitignore does not cover"},
        {"uncleaned.md", 1,
         "the blocks write left.dat, which make clean-docs (DOCS_OUTPUTS in the Makefile) does "
         "not remove"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        const CommandResult result = runPage(c.page);
        EXPECT_EQ(result.status, c.status) << result.out << result.err;
        const std::string &text = c.status == 0 ? result.out : result.err;
        EXPECT_NE(text.find(c.message), std::string::npos) << result.out << result.err;
    }
}

std::string bytesOf(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The text of the n-th fenced block of `language` (from 1) of a page.
std::string fencedBlock(const std::string &page, const std::string &language, int n)
{
    std::istringstream lines(bytesOf(page));
    std::string line, text;
    bool inside = false;
    int seen = 0;
    while (std::getline(lines, line)) {
        if (!inside && line == "```" + language) {
            inside = ++seen == n;
            continue;
        }
        if (inside && line == "```")
            return text;
        if (inside)
            text += line + "\n";
    }
    return "(no block " + std::to_string(n) + " of " + language + " in " + page + ")";
}

// Examples that a page shows in full and docs/examples ships: the page shows the file as it is.
TEST(DocsCommands, PagesShowTheExampleFilesAsTheyAre)
{
    const struct {
        const char *page;
        const char *language;
        int block;
        const char *file;
    } cases[] = {
        {"docs/panel-scripts.md", "text", 1, "docs/examples/skin.txt"},
        {"docs/scene-files.md", "toml", 1, "docs/examples/complete-scene.toml"},
    };
    const std::string root = std::string(KEMPT_SOURCE_DIR) + "/";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(fencedBlock(root + c.page, c.language, c.block), bytesOf(root + c.file));
    }
}

} // namespace
