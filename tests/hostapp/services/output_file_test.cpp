// Output files: written under a hidden temporary name, renamed on commit, every write error
// reported with nothing left behind, temporaries removed on an interrupt; PNG through libpng.
// A full disk is stood in for by the file size limit (RLIMIT_FSIZE), which fails a write with
// EFBIG as a full disk fails it with ENOSPC, without root or a small file system.
#include "hostapp/services/output_file.h"
#include "hostapp/services/png_writer.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace kempt::host {
namespace {

namespace fs = std::filesystem;

// Exercises the output file class and the PNG writer in a scratch folder, judging each outcome by
// the names left in the folder and the bytes read back. The listing includes dot files, so a
// leftover temporary shows up beside the real names. Disk errors are provoked by lowering a limit
// of the whole process for one scope, and the signal test works in a forked child so that the test
// runner survives. PNG files are read back with stb_image, a decoder separate from the library
// that wrote them.
std::vector<std::string> entries(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no promised order, so the names are sorted before they are compared
    // with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string contents(const std::string &path)
{
    // Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string,
    // not an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

/// Files may grow to `bytes` while it lives; a write beyond fails with EFBIG.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so keep the object's scope to the write under test.
    // Only the soft limit is lowered; with the hard limit untouched, an unprivileged process may
    // raise it again afterwards.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        // The default action of SIGXFSZ ends the process. Ignoring it lets the write return EFBIG
        // instead.
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is lifted before the signal's old handling returns, so no write can meet the low
    // limit with the default action in place.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    sighandler_t previous_{};
};

class OutputFiles : public testing::Test {
protected:
    kempt::test::ScratchFolder scratch_{"output-files"};
    std::string file(const std::string &name) const { return scratch_.file(name); }
};

TEST_F(OutputFiles, AFileAppearsWholeUnderItsNameOnlyOnCommit)
{
    {
        // The inner scope makes the destructor run before the folder is checked again.
        OutputFile out(file("a.bin"));
        out.write("0123456789");
        const std::vector<std::string> during = entries(scratch_.path());
        ASSERT_EQ(during.size(), 1u);
        // rfind with position 0 can match only at the start, so a result of 0 means "begins with
        // this prefix". What stands between prefix and suffix is left open.
        EXPECT_EQ(during[0].rfind(".a.bin.kempt-", 0), 0u) << during[0];
        EXPECT_EQ(during[0].substr(during[0].size() - 4), ".tmp");
        // Formats with an offset table fill it in after the data.
        EXPECT_EQ(out.position(), 10u);
        // Overwrites bytes 2 and 3 in place: "0123456789" becomes "01ab456789", still ten bytes
        // long.
        out.seek(2);
        out.write("ab");
        out.commit();
    }
    EXPECT_EQ(entries(scratch_.path()), std::vector<std::string>{"a.bin"});
    EXPECT_EQ(contents(file("a.bin")), "01ab456789");

    {
        OutputFile dropped(file("a.bin"));
        dropped.write("new");
    } // never committed: removed, the old file as it was
    EXPECT_EQ(entries(scratch_.path()), std::vector<std::string>{"a.bin"});
    EXPECT_EQ(contents(file("a.bin")), "01ab456789");
}

TEST_F(OutputFiles, EveryFailureNamesTheFileAndLeavesTheOldOne)
{
    // The unnamed stream is destroyed at the end of this statement, so "old" is on disk before the
    // first case runs.
    std::ofstream(file("old.bin")) << "old";
    fs::create_directories(file("folder"));
    const std::string big(256 * 1024, 'x');
    struct Case {
        std::string path;
        std::function<void(const std::string &)> write;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {file("missing/a.bin"), [&](const std::string &p) { writeOutputFile(p, "a", 1); },
         "No such file or directory"},
        {file("folder"), [&](const std::string &p) { writeOutputFile(p, "a", 1); },
         "it is a folder"},
        {file("old.bin"),
         [&](const std::string &p) {
             // Unwinding destroys the limit before the catch block runs, so the checks afterwards
             // are not restricted.
             FileSizeLimit limit(64 * 1024);
             writeOutputFile(p, big.data(), big.size());
         },
         "File too large"},
        {file("old.bin"),
         [&](const std::string &p) {
             // The error may come from either fail or commit; the case only asks that it carries
             // the given reason and that the half-written data never replaces "old".
             OutputFile out(p);
             out.write("half");
             out.fail("the encoder stopped");
             out.commit();
         },
         "the encoder stopped"},
    };
    // All cases share one folder, and each must leave it as it was found, or the next one fails
    // too.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        try {
            c.write(c.path);
            ADD_FAILURE() << "no error";
        } catch (const OutputError &e) {
            EXPECT_EQ(e.path(), c.path);
            EXPECT_EQ(e.reason(), c.reason);
            EXPECT_EQ(std::string(e.what()), "cannot write " + c.path + ": " + c.reason);
        }
        EXPECT_EQ(entries(scratch_.path()), (std::vector<std::string>{"folder", "old.bin"}));
        EXPECT_EQ(contents(file("old.bin")), "old");
    }
}

TEST_F(OutputFiles, AnInterruptRemovesTheTemporaryAndEndsByTheSignal)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // The signal has to end a process, so the handlers are installed and the signal raised in
        // a child only.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            removeTemporariesOnSignals();
            OutputFile out(file("a.png"));
            out.write("partial");
            // Called while one output file is open and before a second one is, so the clean-up has
            // to cope with files opened on both sides of it.
            const std::string probe = cannotWriteBeside(file("b.png"));
            OutputFile second(file("c.png"));
            // A process ended by a signal runs no destructors, so both open temporaries must be
            // removed by the signal handling itself.
            raise(signal);
            _exit(probe.empty() ? 0 : 1); // not reached: the signal ends the process
        }
        int status = 0;
        // Waiting first ensures the child is gone before the folder is listed.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // A handler that cleaned up and then exited normally would already fail the check above;
        // the parent must see the original signal.
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(entries(scratch_.path()), std::vector<std::string>{});
    }
}

struct Decoded {
    int width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> pixels;
};

// The channel count stored in the result is the file's own, while the argument sets how many are
// delivered per pixel. When loading fails, pixels stays empty.
Decoded readPng(const std::string &path, int channels)
{
    Decoded decoded;
    stbi_uc *data = stbi_load(path.c_str(), &decoded.width, &decoded.height, &decoded.channels,
                              channels);
    if (data) {
        decoded.pixels.assign(data, data + std::size_t(decoded.width) * decoded.height * channels);
        stbi_image_free(data);
    }
    return decoded;
}

TEST_F(OutputFiles, PngPixelsReadBackExactly)
{
    // Rows of 7 pixels kept in rows of 40 bytes: the padding must not reach the file.
    for (const int channels : {3, 4}) {
        SCOPED_TRACE(channels);
        const int width = 7, height = 5;
        const std::size_t rowBytes = 40;
        // A row uses 21 bytes for RGB or 28 for RGBA; the other 19 or 12 keep the filler 0xee,
        // which would show up in the comparison if it were written.
        std::vector<std::uint8_t> stored(rowBytes * height, 0xee), expected;
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < width * channels; ++i) {
                // Values wrap at 256: row 4, byte 27 gives 204 + 351 = 555, stored as 43.
                stored[y * rowBytes + i] = std::uint8_t(y * 51 + i * 13);
                expected.push_back(stored[y * rowBytes + i]);
            }
        const std::string path = file("p" + std::to_string(channels) + ".png");
        writePng(path, {width, height, channels, stored.data(), rowBytes});
        const Decoded read = readPng(path, channels);
        EXPECT_EQ(read.width, width);
        EXPECT_EQ(read.height, height);
        EXPECT_EQ(read.channels, channels);
        EXPECT_EQ(read.pixels, expected);
    }
}

TEST_F(OutputFiles, APngThatCannotBeWrittenWhollyIsNotWrittenAtAll)
{
    // Noise does not compress: 512 x 512 RGB is about 768 KiB against a 64 KiB limit.
    std::vector<std::uint8_t> noise(512 * 512 * 3);
    std::uint32_t state = 1;
    // The fixed start state gives the same noise on each run. The top byte is taken because the
    // low bits of such a generator repeat after short periods.
    for (std::uint8_t &byte : noise)
        byte = std::uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    {
        FileSizeLimit limit(64 * 1024);
        EXPECT_THROW(
            {
                try {
                    writePng(file("n.png"), {512, 512, 3, noise.data(), 0});
                } catch (const OutputError &e) {
                    EXPECT_EQ(e.reason(), "File too large");
                    // Thrown on so that EXPECT_THROW still sees the error after its reason has
                    // been checked.
                    throw;
                }
            },
            OutputError);
    }
    // The size limit is already lifted here, so the error can only be about the width of 0.
    EXPECT_THROW(writePng(file("e.png"), {0, 4, 3, noise.data(), 0}), OutputError);
    EXPECT_EQ(entries(scratch_.path()), std::vector<std::string>{});
}

} // namespace
} // namespace kempt::host
