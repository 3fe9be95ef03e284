/*
 * Asks the session's global lookup function for services by name, casts each result to its
 * function table or function type, and calls it as a plugin would. What those calls did is then
 * read back from the session's message log and file request list. The lookup is static and takes
 * no session, so a session has to exist before the services are used.
 */
#include "hostapp/services/host_session.h"

#include <gtest/gtest.h>

using kempt::host::HostSession;
using kempt::host::MessageLog;

TEST(GlobalLookup, HostServicesReachTheSession)
{
    HostSession session;
    HostGlobalFunc global = HostSession::globalFunction();
    auto *messages =
        static_cast<HostMessageFuncs *>(global(HOST_MESSAGES_NAME, HOST_GLOBAL_TRANSIENT));
    ASSERT_NE(messages, nullptr);
    messages->error("Failed to find KEMPT_Server", "Insure Anchor.p is loaded");
    messages->info("one line", nullptr);
    ASSERT_EQ(session.messages().messages().size(), 2u);
    EXPECT_EQ(MessageLog::format(session.messages().messages()[0]),
              "error: Failed to find KEMPT_Server\n       Insure Anchor.p is loaded\n");
    EXPECT_EQ(MessageLog::format(session.messages().messages()[1]), "info: one line\n");

    auto *display =
        static_cast<HostDisplayInfo *>(global(HOST_DISPLAY_INFO_NAME, HOST_GLOBAL_TRANSIENT));
    ASSERT_NE(display, nullptr);
    EXPECT_GT(display->width, 0);

    {
        HostSession inner; // a nested session takes over and gives the outer one back
        // The table was fetched before the inner session existed, yet the message lands in the
        // inner log: calls go to the current session, not the one at lookup time.
        messages->info("inner", nullptr);
        EXPECT_EQ(inner.messages().messages().size(), 1u);
    }
    messages->info("outer again", nullptr);
    // Two messages from before the nested block plus this one; "inner" is not among them.
    EXPECT_EQ(session.messages().messages().size(), 3u);
}

TEST(FileRequest, AnswersFromTheQueueAndCancelsWithoutOne)
{
    HostSession session;
    auto request = reinterpret_cast<HostFileRequestFunc>(
        HostSession::globalFunction()(HOST_FILE_REQUEST_NAME, HOST_GLOBAL_TRANSIENT));
    ASSERT_NE(request, nullptr);
    char name[256] = "*.lwo", path[256] = "", full[256] = "";

    // With no answer queued the request returns 0, as a cancelled dialog would.
    EXPECT_EQ(request("Select a clip object", name, path, full, 256), 0);

    session.files().queueAnswer("/tmp/clips/ball.lwo");
    EXPECT_NE(request("Select a clip object", name, path, full, 256), 0);
    EXPECT_STREQ(full, "/tmp/clips/ball.lwo");
    EXPECT_STREQ(name, "ball.lwo");
    EXPECT_STREQ(path, "/tmp/clips");

    // An answer longer than the buffer is refused whole rather than cut into another path.
    char small[8] = "";
    // The path needs 22 bytes with its terminator and the buffer has 8.
    session.files().queueAnswer("/a/very/long/path.lwo");
    EXPECT_EQ(request("Select", name, path, small, sizeof small), 0);
    EXPECT_STREQ(small, "");

    // Cancelled and refused requests are recorded too, in call order.
    ASSERT_EQ(session.files().requests().size(), 3u);
    EXPECT_EQ(session.files().requests()[1].title, "Select a clip object");
    EXPECT_TRUE(session.files().requests()[1].confirmed);
    EXPECT_FALSE(session.files().requests()[0].confirmed);
}
