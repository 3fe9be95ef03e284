// kempt grow with the clip object example of docs/examples and with surface settings files:
// fibers cut at the box, --save-settings and --settings, and the files the command refuses.
#include "hostapp/mesh/mesh.h"
#include "hostapp/mesh/mesh_file.h"
#include "run_command.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using kempt::host::Mesh;

// A fresh folder holding the example's plane.lwo, clipbox.lwo and clip.txt in docs/examples, as
// the repository's root does.
class ExampleFolder {
public:
    // The copies keep their docs/examples path below the scratch folder because EXAMPLE names them
    // by that path and grow runs kempt from the folder's top.
    ExampleFolder()
    {
        fs::create_directories(path_ / "docs/examples");
        for (const char *file : {"plane.lwo", "clipbox.lwo", "clip.txt"})
            fs::copy_file(fs::path(KEMPT_SOURCE_DIR) / "docs/examples" / file,
                          path_ / "docs/examples" / file);
    }
    ExampleFolder(const ExampleFolder &) = delete;
    ExampleFolder &operator=(const ExampleFolder &) = delete;

    std::string file(const std::string &name) const { return (path_ / name).string(); }
    // The shell splits the arguments itself, so a value with a space in it needs its own quotes,
    // as EXAMPLE has around fiber length=2. Relative names, outputs included, resolve in the
    // folder because of the cd.
    CommandResult grow(const std::string &arguments) const
    {
        return runCommand("cd '" + path_.string() + "' && " + kemptBinary() + " grow " + arguments);
    }

private:
    kempt::test::ScratchFolder folder_{"kempt-grow-clip"};
    // Members are initialised in the order they are declared, so path_ has to stay below folder_,
    // whose path it reads.
    fs::path path_ = folder_.path();
};

// A file that cannot be opened gives an empty string, and two of those would compare equal, so the
// tests check the status of the runs before they compare their files.
std::string bytesOf(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file before
// the next kempt run reads it.
void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

constexpr const char *EXAMPLE = "docs/examples/plane.lwo --surface S --set \"fiber length=2\" "
                                "--script docs/examples/clip.txt";

// The box covers the plane's -x half from height 0.3: straight fibers of 4 segments rising
// 2 there end at 0.276 (the cut's share of the spline's parameter), the others keep 2.
TEST(GrowClipObject, TheExampleCutsTheFibersUnderTheBox)
{
    ExampleFolder dir;
    const CommandResult result = dir.grow(std::string(EXAMPLE) + " --fibers-only -o cut.lwo");
    ASSERT_EQ(result.status, 0) << result.err;
    const Mesh fibers = kempt::host::readMesh(dir.file("cut.lwo"));
    // A fiber of 4 segments has 5 points, and --fibers-only leaves the plane's own points out, so
    // fiber f starts at index 5 * f with its root and ends at 5 * f + 4 with its tip.
    ASSERT_EQ(fibers.points.size(), 200u * 5);
    int cut = 0;
    int whole = 0;
    for (std::size_t f = 0; f < 200; ++f) {
        const kempt::host::MeshPoint &root = fibers.points[5 * f];
        const kempt::host::MeshPoint &tip = fibers.points[5 * f + 4];
        EXPECT_NEAR(tip.x, root.x, 1e-6);
        // A root within 1e-9 of x = 0 stands on the border of the box's half, so it counts as
        // neither cut nor whole and its tip height is not checked.
        if (root.x < -1e-9) {
            // The expected height is rounded to three decimals, so the tolerance is half a unit of
            // the third.
            EXPECT_NEAR(tip.y, 0.276, 5e-4) << "root x " << root.x;
            ++cut;
        } else if (root.x > 1e-9) {
            EXPECT_NEAR(tip.y, 2.0, 1e-6) << "root x " << root.x;
            ++whole;
        }
    }
    // The checks in the loop pass for a side that has no fibers at all; these two counts make sure
    // that both sides were really tested.
    EXPECT_GT(cut, 50);
    EXPECT_GT(whole, 50);
}

TEST(GrowSettingsFile, ALoadedFileGrowsTheFibersOfTheRunThatSavedIt)
{
    ExampleFolder dir;
    // Only the saving run and not the loading one gets these three settings, so the second can
    // have them from look.kset alone.
    const std::string look = " --set \"curl %=30\" --set \"jitter x%=20\" --set \"kink %=10\"";
    CommandResult saved =
        dir.grow(std::string(EXAMPLE) + look + " -o saved.lwo --save-settings look.kset");
    ASSERT_EQ(saved.status, 0) << saved.err;
    const std::string file = bytesOf(dir.file("look.kset"));
    ASSERT_EQ(file.size(), 404u);
    // The length of 8 is needed to keep the zero byte that ends the mark: built from the literal
    // alone, the string would stop after the 7 characters before it.
    EXPECT_EQ(file.substr(0, 8), std::string("KEMPT 2\0", 8));

    CommandResult loaded = dir.grow(std::string(EXAMPLE) + " -o loaded.lwo --settings look.kset");
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(bytesOf(dir.file("loaded.lwo")), bytesOf(dir.file("saved.lwo")));

    // Without the file the look is gone.
    ASSERT_EQ(dir.grow(std::string(EXAMPLE) + " -o plain.lwo").status, 0);
    EXPECT_NE(bytesOf(dir.file("plain.lwo")), bytesOf(dir.file("saved.lwo")));
}

TEST(GrowSettingsFile, FilesTheToolWouldIgnoreAreRefusedAndNothingIsWritten)
{
    ExampleFolder dir;
    ASSERT_EQ(dir.grow("docs/examples/plane.lwo -o first.lwo --save-settings good.kset").status,
              0);
    const std::string good = bytesOf(dir.file("good.kset"));
    std::string foreign = good;
    // Index 6 is the digit of "KEMPT 2". The size stays at 404 bytes, so the refusal can only come
    // from the beginning of the file.
    foreign[6] = '3';
    writeBytes(dir.file("foreign.kset"), foreign);
    // One byte less than a whole record, with the beginning intact, so here only the size is
    // wrong.
    writeBytes(dir.file("short.kset"), good.substr(0, 403));

    struct Case {
        const char *arguments;
        const char *problem;
    };
    const Case cases[] = {
        {"--settings missing.kset", "cannot read the settings file missing.kset"},
        {"--settings short.kset", "holds 403 bytes, not a whole record of 404"},
        {"--settings foreign.kset", "does not begin with \"KEMPT 2\""},
        {"--save-settings no/such/folder/s.kset",
         "cannot write no/such/folder/s.kset: the folder no/such/folder does not exist"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const CommandResult result =
            dir.grow(std::string("docs/examples/plane.lwo -o out.lwo ") + c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.problem), std::string::npos) << result.err;
        // The first run wrote first.lwo, so an out.lwo found here could only come from a refused
        // run.
        EXPECT_FALSE(fs::exists(dir.file("out.lwo")));
    }
    // A run that fails after "save surface" was pressed leaves the file it would have replaced
    // as it was, and no temporary file.
    writeBytes(dir.file("keep.kset"), "earlier");
    // The unknown label makes the run fail although its --save-settings target is a good one, so
    // keep.kset must still hold the bytes written above.
    const CommandResult failed = dir.grow("docs/examples/plane.lwo -o out.lwo --save-settings "
                                          "keep.kset --set \"no such control=1\"");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(bytesOf(dir.file("keep.kset")), "earlier");
    for (const auto &entry : fs::directory_iterator(dir.file("")))
        EXPECT_EQ(entry.path().filename().string().find(".kempt-"), std::string::npos)
            << entry.path();
}

} // namespace
