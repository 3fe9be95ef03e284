// kempt demo: the whole road into a folder, its summary, and the commands it prints.
#include "tests/support/scratch_folder.h"
#include "tests/tools/run_command.h"

#include <gif_lib.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives an empty string for a file that cannot be opened, so two missing files would compare
// equal. Callers have to know by other means that the file is there.
std::string bytesOf(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts the images by reading the whole file. A file that does not open or breaks off midway
// gives -1, which cannot match an expected count.
int gifFrameCount(const fs::path &path)
{
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif)
        return -1;
    // ImageCount is complete only after DGifSlurp has read every record, so it is used only when
    // that succeeded. The file is closed on both outcomes.
    const int count = DGifSlurp(gif) == GIF_OK ? gif->ImageCount : -1;
    DGifCloseFile(gif, &error);
    return count;
}

void expectEveryStepsFiles(const fs::path &folder)
{
    // Lower bounds in bytes, to catch files that are empty or cut short without tying the test to
    // exact sizes.
    const std::map<std::string, std::uintmax_t> smallest = {{"groom.txt", 100},
                                                            {"panel.png", 5000},
                                                            {"preview.png", 2000},
                                                            {"scalp.kset", 404},
                                                            {"hair.lwo", 10000},
                                                            {"head+hair.obj", 50000},
                                                            {"head+hair.mtl", 50},
                                                            {"head.lwo", 10000},
                                                            {"scene.toml", 500},
                                                            {"hair-colour.png", 50},
                                                            {"frames/frame-0000.png", 5000},
                                                            {"frames/frame-0006.png", 5000},
                                                            {"contact-sheet.png", 5000},
                                                            {"swing.gif", 5000}};
    for (const auto &[name, size] : smallest) {
        // file_size throws for a missing file, so existence is an ASSERT. It leaves this helper
        // only; the test goes on with its next part.
        ASSERT_TRUE(fs::exists(folder / name)) << name;
        EXPECT_GE(fs::file_size(folder / name), size) << name;
    }
    EXPECT_EQ(fs::file_size(folder / "scalp.kset"), 404u);
    // Seven frames are numbered 0 to 6, so frame-0006 must exist, frame-0007 must not, and the GIF
    // must hold 7 images.
    EXPECT_FALSE(fs::exists(folder / "frames/frame-0007.png"));
    EXPECT_EQ(gifFrameCount(folder / "swing.gif"), 7);

    // The shader was attached through its panel, and the scene keeps its block.
    const std::string scene = bytesOf(folder / "scene.toml");
    EXPECT_NE(scene.find("ZANTO_Lustra"), std::string::npos);
    EXPECT_NE(scene.find("ZANTO_Anchor"), std::string::npos);
}

void expectFramesToMoveWithTheHead(const fs::path &folder)
{
    // The name has three zeros and one digit, so this works for frames 0 to 9 only.
    auto frame = [&](int n) { return folder / ("frames/frame-000" + std::to_string(n) + ".png"); };
    // Compares the pairs 4 and 5, then 5 and 6. Comparing files instead of pixels relies on equal
    // pictures giving equal bytes, which the repeated render of frame 5 checks later.
    for (int n = 4; n < 6; ++n)
        EXPECT_NE(bytesOf(frame(n)), bytesOf(frame(n + 1))) << "frames " << n << " and " << n + 1;

    int width = 0, height = 0, channels = 0;
    // Asking for 4 channels gives 4 bytes per pixel whatever the file holds, while channels
    // reports the file's own count. That is why 3 is expected there and the pixel index still
    // steps by 4.
    unsigned char *pixels = stbi_load(frame(6).c_str(), &width, &height, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(channels, 3) << "frames are opaque";
    // The head and its hair cover much of the frame, the background (the scene's
    // [0.11, 0.12, 0.15]) its corner.
    const std::vector<int> background{28, 31, 38};
    // The colour times 255, rounded: 0.11 gives 28.05, so 28; 0.12 gives 30.6, so 31; 0.15 gives
    // 38.25, so 38. The alpha of 255 is filled in by the loader, as the file has none.
    EXPECT_EQ((std::vector<int>{pixels[0], pixels[1], pixels[2], pixels[3]}),
              (std::vector<int>{28, 31, 38, 255}))
        << "the corner is background";
    long covered = 0;
    for (int i = 0; i < width * height; ++i)
        covered +=
            std::vector<int>{pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2]} != background;
    // One twentieth of 640 x 480 is 15360 pixels; more than that must differ from the background.
    EXPECT_GT(covered, width * height / 20);
    stbi_image_free(pixels);
}

void expectThePrintedRenderCommandToRepeatItsFrames(const std::string &summary,
                                                    const fs::path &folder)
{
    for (const char *step : {"1. grow", "2. animate", "3. render"})
        EXPECT_NE(summary.find(step), std::string::npos) << summary;
    // Sizes under a kilobyte in bytes, the settings file's 404 among them.
    EXPECT_NE(summary.find("scalp.kset               404 B"), std::string::npos) << summary;
    // A size rounded down to nothing would read " 0 KB"; the leading space keeps sizes such as 10
    // KB from matching.
    EXPECT_EQ(summary.find(" 0 KB"), std::string::npos) << summary;
    std::istringstream lines(summary);
    std::string line, render;
    // Keeps the last line that matches. The line is later run whole, so it must be a shell command
    // with nothing else on it.
    while (std::getline(lines, line))
        if (line.find(" render scene.toml ") != std::string::npos)
            render = line;
    ASSERT_FALSE(render.empty()) << summary;
    const fs::path frame = folder / "frames/frame-0005.png";
    const std::string before = bytesOf(frame);
    // Without the removal, a command that wrote nothing would pass on the old file.
    fs::remove(frame);
    // Run from the demo's folder, because the printed command names scene.toml relative to it.
    const CommandResult again = runCommand("cd " + folder.string() + " && " + render);
    ASSERT_EQ(again.status, 0) << render << "\n" << again.err;
    EXPECT_EQ(bytesOf(frame), before);
}

// One run of a short demo (7 frames: the head starts turning at frame 4), checked step by step.
TEST(Demo, TheWholeRoadIntoAFolder)
{
    const kempt::test::ScratchFolder scratch("demo");
    const fs::path folder = scratch.file("out");
    const CommandResult result =
        runCommand(kemptBinary() + " demo " + folder.string() + " --frames 7");
    ASSERT_EQ(result.status, 0) << result.err;
    {
        SCOPED_TRACE("the files of every step");
        expectEveryStepsFiles(folder);
    }
    {
        SCOPED_TRACE("frames that move with the head");
        expectFramesToMoveWithTheHead(folder);
    }
    {
        SCOPED_TRACE("the summary and its render command");
        expectThePrintedRenderCommandToRepeatItsFrames(result.out, folder);
    }
    {
        SCOPED_TRACE("run again into the folder of the first run");
        // The folder is now full of the demo's own files, and these must not be refused as a
        // user's would be. This part comes last because the checks above need the output of the
        // seven-frame run.
        const CommandResult again =
            runCommand(kemptBinary() + " demo " + folder.string() + " --frames 2");
        EXPECT_EQ(again.status, 0) << again.err;
    }
}

TEST(DemoOptions, RefusesWhatItCannotDo)
{
    // The folder could not be used either, yet status 2 and the message about the length are
    // expected: the option is judged before the folder.
    const CommandResult shortDemo = runCommand(kemptBinary() + " demo /nonexistent/x --frames 1");
    EXPECT_EQ(shortDemo.status, 2);
    EXPECT_NE(shortDemo.err.find("--frames 1 is not a demo length"), std::string::npos);
    // /proc takes no new folders, even from root, so this fails whoever runs the test.
    const CommandResult unwritable = runCommand(kemptBinary() + " demo /proc/kempt-demo");
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("cannot be made"), std::string::npos) << unwritable.err;
    // A folder of the user's own with a file of a name the demo writes: nothing is touched.
    const kempt::test::ScratchFolder scratch("demo-own");
    for (const char *own : {"scene.toml", "head.lwo", "frames/frame-0001.png"}) {
        SCOPED_TRACE(own);
        // For the first two names this is the scratch folder itself, for the third its frames
        // subfolder, which has to be made first.
        const fs::path folder = fs::path(scratch.file(own)).parent_path();
        fs::create_directories(folder);
        std::ofstream(scratch.file(own)) << "# mine\n";
        // Two frames are numbered 0 and 1, so frame-0001.png is among the names this demo would
        // write.
        const CommandResult mine =
            runCommand(kemptBinary() + " demo " + scratch.path().string() + " --frames 2");
        EXPECT_EQ(mine.status, 1);
        EXPECT_NE(mine.err.find(scratch.file(own) + " is not the demo's"),
                  std::string::npos)
            << mine.err;
        EXPECT_EQ(bytesOf(scratch.file(own)), "# mine\n");
        // Removed so that the next round is refused because of its own file, not this one.
        fs::remove(scratch.file(own));
    }
    // The frames folder dates from the last round. Finding it empty, and alone in the scratch
    // folder, shows that none of the three refused runs left a file behind.
    EXPECT_TRUE(fs::is_empty(scratch.path() / "frames"));
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1)
        << "only the frames folder this test made";
}

} // namespace
