// An interrupted kempt grow removes the temporary files of its outputs and ends by the signal.
#include "run_command.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

bool holdsTemporary(const fs::path &folder)
{
    for (const std::string &name : entries(folder))
        if (name.find(".tmp") != std::string::npos)
            return true;
    return false;
}

TEST(KemptGrowInterrupted, RemovesItsTemporariesOnSigintAndSigterm)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        char name[] = "/tmp/kempt-signal-test-XXXXXX";
        const fs::path folder = mkdtemp(name);
        const std::string binary = kemptBinary();
        // A build large enough that writing it takes a while: 320,000 polygons of OBJ text.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (chdir(folder.c_str()) != 0)
                _exit(100);
            freopen("/dev/null", "w", stderr);
            execl(binary.c_str(), "kempt", "grow", "--set", "fiber qty=64000", "--set",
                  "segment qty=5", "--preview", "p.png", "-o", "big.obj",
                  static_cast<char *>(nullptr));
            _exit(101);
        }
        // Wait for the mesh writer's temporary file (the preview's is there already), then
        // interrupt.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            for (const std::string &entry : entries(folder))
                seen = seen || entry.rfind("big.obj.tmp-", 0) == 0;
            if (!seen)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(seen) << "no temporary file appeared";
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // It ended by the signal (the write may just have finished first, which is rare; then
        // the run is complete and there is no temporary either).
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_FALSE(fs::exists(folder / "big.obj"));
        }
        EXPECT_FALSE(holdsTemporary(folder)) << testing::PrintToString(entries(folder));
        fs::remove_all(folder);
    }
}

} // namespace
