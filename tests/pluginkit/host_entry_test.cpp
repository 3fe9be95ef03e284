/*
 * Checks that guardEntry keeps exceptions from leaving a plugin's entry point. The work runs
 * inside the guard; if it throws, the guard shows one message through the host's table and returns
 * the caller's fallback result. Messages are gathered in a shared list that is cleared before each
 * run.
 */
#include "pluginkit/host_entry.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace kempt::pluginkit {
namespace {

std::vector<std::string> shown;

// A missing second line is recorded as a dash, which keeps it distinct from an empty one.
void error(const char *line1, const char *line2)
{
    shown.push_back(std::string(line1) + " / " + (line2 != nullptr ? line2 : "-"));
}

HostMessageFuncs messageTable{};

TEST(HostEntry, AFailureBecomesOneMessageAndTheFailedResult)
{
    messageTable.error = error;
    struct Case {
        const char *what;
        int thrown; // 0 nothing, 1 bad_alloc, 2 runtime_error, 3 an int
        int result;
        std::size_t messages;
    };
    for (const Case &c : {Case{"no failure", 0, 7, 0}, Case{"bad_alloc", 1, -1, 1},
                          Case{"runtime_error", 2, -1, 1}, Case{"not an exception", 3, -1, 1}}) {
        SCOPED_TRACE(c.what);
        shown.clear();
        const HostMessageFuncs *messages = &messageTable;
        // The work's own 7 comes back untouched, while -1 stands for failure.
        const int result = guardEntry(messages, "The change failed", -1, [&] {
            if (c.thrown == 1)
                throw std::bad_alloc();
            if (c.thrown == 2)
                throw std::runtime_error("inner text");
            if (c.thrown == 3)
                throw 3;
            return 7;
        });
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(shown.size(), c.messages);
        if (c.messages == 1) {
            // The second line is the fixed advice, so the exception's own "inner text" is not
            // shown.
            EXPECT_EQ(shown[0], std::string("The change failed / ") + FAILURE_ADVICE);
        }
    }
}

// The work may find the message service itself: the guard reads it only after a failure.
TEST(HostEntry, TheMessageServiceIsReadAfterTheWork)
{
    messageTable.error = error;
    shown.clear();
    HostMessageFuncs *messages = nullptr;
    // The pointer is null when the call is made and set inside the work, so a guard that copied it
    // beforehand would show nothing.
    guardEntry(messages, "The run stopped", [&] {
        messages = &messageTable;
        throw std::bad_alloc();
    });
    ASSERT_EQ(shown.size(), 1u);

    // Without a service a failure is still contained, and nothing is shown.
    shown.clear();
    HostMessageFuncs *none = nullptr;
    // The return type is spelled out because a body that only throws would be deduced as void.
    EXPECT_EQ(guardEntry(none, "x", 0, []() -> int { throw std::bad_alloc(); }), 0);
    EXPECT_TRUE(shown.empty());
}

} // namespace
} // namespace kempt::pluginkit
