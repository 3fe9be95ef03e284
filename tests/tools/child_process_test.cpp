/*
 * Runs real programs through runChild and checks the exit status and output that come back. A
 * program that cannot be started still gives a result, with status 127; only an empty argument
 * list gives none.
 */
#include "tools/kempt/child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kempt::cli {
namespace {

namespace fs = std::filesystem;

TEST(ChildProcess, StatusOutputAndFolderOfTheProgramRun)
{
    const fs::path folder = fs::temp_directory_path();
    struct Case {
        std::vector<std::string> arguments;
        ChildOptions options;
        int status;
        std::string output;
    };
    // A working folder that does not exist ends in 127 like a missing program, though pwd itself
    // exists. The expected path is canonical because the temporary folder may be reached through a
    // symbolic link.
    const Case cases[] = {
        {{"sh", "-c", "printf 'two words'; exit 3"}, {"", true}, 3, "two words"},
        // Arguments reach the program as they are, without a shell reading them.
        {{"printf", "%s|", "a b", "$HOME", ";"}, {"", true}, 0, "a b|$HOME|;|"},
        {{"pwd"}, {folder.string(), true}, 0, fs::canonical(folder).string() + "\n"},
        {{"kempt-no-such-program"}, {"", true}, 127, ""},
        {{"/nonexistent/kempt"}, {"", false}, 127, ""},
        {{"pwd"}, {(folder / "kempt-no-such-folder").string(), true}, 127, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const std::optional<ChildResult> result = runChild(c.arguments, c.options);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->output, c.output);
    }
    EXPECT_FALSE(runChild({}).has_value());
}

TEST(ChildProcess, AProgramEndedByASignalHasNoExitStatus)
{
    // $$ is the shell's own process id, so sh ends itself by SIGTERM and never exits normally.
    const std::optional<ChildResult> result = runChild({"sh", "-c", "kill -TERM $$"});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->status, -1);
}

} // namespace
} // namespace kempt::cli
