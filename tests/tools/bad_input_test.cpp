// Damaged and hostile inputs through kempt, one reproducer each (fixtures/bad-input): a clear
// message and exit status 1, or a documented clamp reported as a notice; nothing left behind
// but what a successful run writes, and no sanitizer report.
#include "run_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Case {
    const char *command; // after kempt, run in a copy of the fixture folder
    int status;
    std::vector<const char *> told;    // parts of standard error
    std::vector<const char *> written; // files the run adds (a clamped run writes its output)
};

std::vector<std::string> entries(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const Case cases[] = {
    // Settings files: values beyond a control are kept within it, as the panel keeps them,
    // and said; values that are no number are refused by name.
    {"grow --settings settings_qty_huge.kempt -o x.obj",
     0,
     {"\"fiber qty\" 2147483647 is beyond its control; set to 64000",
      "kempt: wrote x.obj and x.mtl (64000 fibers"},
     {"x.mtl", "x.obj"}},
    {"grow --settings settings_sides_huge.kempt -o x.obj",
     0,
     {"\"fiber sides\" 32767 is beyond its control; set to 16"},
     {"x.mtl", "x.obj"}},
    {"grow --settings settings_seg_huge.kempt -o x.obj",
     0,
     {"\"segment qty\" 32767 is beyond its control; set to 100"},
     {"x.mtl", "x.obj"}},
    {"grow --settings settings_taper_huge.kempt -o x.obj",
     0,
     {"\"taper %\" 1e+308 is beyond its control; set to 100"},
     {"x.mtl", "x.obj"}},
    {"grow --settings settings_random.kempt -o x.obj",
     1,
     {"more than the 10,000,000 points and 10,000,000 polygons one growth may add",
      "kempt: the Modeler tool showed the error above"},
     {}},
    {"grow --settings settings_len_nan.kempt -o x.obj",
     1,
     {"fiberLength is not a finite number"},
     {}},
    {"grow --settings settings_curl_nan.kempt -o x.obj", 1, {"curl is not a finite number"}, {}},
    {"grow --settings settings_color_nan.kempt -o x.obj",
     1,
     {"fiberColor is not a finite number"},
     {}},
    // Meshes.
    {"grow lwob_nan_pts.lwo -o x.lwo",
     1,
     {"point 0 at byte 20 has a coordinate that is not a finite number"},
     {}},
    {"animate scene_nan_mesh.toml --frames 0-0 -o f-%d.obj",
     1,
     {"scene_nan_mesh.toml:33: object 'head'", "not a finite number"},
     {}},
    {"grow lwob_degenerate_poly.lwo --surface S --set grow=1 -o x.lwo",
     1,
     {"no fibers were grown: the surfaces ticked \"grow\" were to get",
      "none of their polygons could carry a fiber"},
     {}},
    {"grow lwob_backslash_surface.lwo --set grow=0 -o b.obj",
     1,
     {"ends with a backslash", "write .lwo"},
     {}},
    {"grow obj_roundtrip_backslash_min.obj -o x.lwo", 1, {"not an OBJ mesh"}, {}},
    {"grow obj_nul_in_usemtl.obj -o x.obj", 1, {"\"A\\x00B\" holds a zero byte"}, {}},
    {"grow obj_binary_garbage.obj -o x.obj", 1, {"not an OBJ mesh: no vertex and no face"}, {}},
    // Clip objects the tool cannot use: the command names the file.
    {"grow plane.lwo --surface S --set \"fiber length=2\" --script clip_missing.txt -o x.lwo",
     1,
     {"while it read /nonexistent/clip.lwo (No such file or directory), the answer to its "
      "file requester \"Select a clip object\" (clip_missing.txt line 4"},
     {}},
    {"grow plane.lwo --surface S --set \"fiber length=2\" --script clip_not_lwob.txt -o x.lwo",
     1,
     {"Try a LightWave Object File", "while it read settings_len_nan.kempt"},
     {}},
    {"grow plane.lwo --surface S --set \"fiber length=2\" --script clip_longpath.txt -o x.lwo",
     1,
     {"clip_longpath.txt line 4: file /aaaa",
      "the path (401 characters) is longer than the 255 that the Modeler tool's file "
      "requester \"Select a clip object\" takes"},
     {}},
    // Scripts: control bytes shown escaped; a byte-order mark skipped.
    {"grow --script script_nul.txt -o x.lwo",
     1,
     {"script_nul.txt line 1: set \"fiber qty\" 5\\x000: holds the control byte \\x00 at "
      "column 18"},
     {}},
    {"grow --script script_binary.txt -o x.lwo",
     1,
     {"script_binary.txt line 1: \\xbe", "...: holds the control byte \\x0e at column 8"},
     {}},
    {"grow --script script_bom.txt -o x.lwo", 0, {"kempt: wrote x.lwo (50 fibers"}, {"x.lwo"}},
    // What is not a regular file is refused, never read.
    {"grow --script /dev/zero", 1, {"/dev/zero: is not a regular file"}, {}},
    {"grow --script .", 1, {".: is a directory, not a panel script"}, {}},
    {"animate .", 1, {".: is a directory, not a scene file"}, {}},
    {"animate /dev/zero", 1, {"/dev/zero: is not a regular file"}, {}},
    {"grow --settings .", 1, {"cannot read the settings file .: is a directory"}, {}},
    {"animate scene_nan_mesh.toml -o f-%999999999d.obj", 2, {"is not a frame pattern"}, {}},
};

// Cases are named by their command line in test output.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << "kempt " << c.command;
}

class BadInput : public testing::TestWithParam<Case> {};

// One case per reproducer, so that they run side by side.
TEST_P(BadInput, EndsClearlyAndLeavesNothing)
{
    const fs::path fixtures = fs::path(KEMPT_FIXTURE_DIR) / "bad-input";
    {
        const Case &c = GetParam();
        SCOPED_TRACE(c.command);
        char name[] = "/tmp/kempt-bad-input-XXXXXX";
        const fs::path folder = mkdtemp(name);
        fs::copy(fixtures, folder, fs::copy_options::recursive);
        const std::vector<std::string> before = entries(folder);
        const CommandResult result =
            runCommand("cd '" + folder.string() + "' && " + kemptBinary() + " " + c.command);
        EXPECT_EQ(result.status, c.status) << result.err;
        for (const char *part : c.told)
            EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
        for (const char *report : {"runtime error", "AddressSanitizer", "LeakSanitizer"})
            EXPECT_EQ(result.err.find(report), std::string::npos) << result.err;
        std::vector<std::string> expected = before;
        expected.insert(expected.end(), c.written.begin(), c.written.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries(folder), expected);
        fs::remove_all(folder);
    }
}

INSTANTIATE_TEST_SUITE_P(Reproducers, BadInput, testing::ValuesIn(cases));

} // namespace
