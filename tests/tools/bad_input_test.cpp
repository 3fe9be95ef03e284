// Damaged and hostile inputs through kempt, one reproducer each (fixtures/bad-input): a clear
// message and exit status 1, or a documented clamp reported as a notice; nothing left behind
// but what a successful run writes, and no sanitizer report.
#include "run_command.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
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
    {"grow --settings settings_qty_huge.kset -o x.obj",
     0,
     {"\"fiber qty\" 2147483647 is beyond its control; set to 64000",
      "kempt: wrote x.obj and x.mtl (64000 fibers"},
     {"x.mtl", "x.obj"}},
    {"grow --settings settings_sides_huge.kset -o x.obj",
     0,
     {"\"fiber sides\" 32767 is beyond its control; set to 16"},
     {"x.mtl", "x.obj"}},
    {"grow --settings settings_seg_huge.kset -o x.obj",
     0,
     {"\"segment qty\" 32767 is beyond its control; set to 100"},
     {"x.mtl", "x.obj"}},
    {"grow --settings settings_taper_huge.kset -o x.obj",
     0,
     {"\"taper %\" 1e+308 is beyond its control; set to 100"},
     {"x.mtl", "x.obj"}},
    {"grow --settings settings_random.kset -o x.obj",
     1,
     {"more than the 10,000,000 points and 10,000,000 polygons one growth may add",
      "kempt: the Modeler tool showed the error above"},
     {}},
    {"grow --settings settings_len_nan.kset -o x.obj",
     1,
     {"fiberLength is not a finite number"},
     {}},
    {"grow --settings settings_curl_nan.kset -o x.obj", 1, {"curl is not a finite number"}, {}},
    {"grow --settings settings_color_nan.kset -o x.obj",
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
     {"Try a LightWave Object File", "while it read settings_len_nan.kset"},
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

/// Runs `c` in a copy of the fixture folder `fixtures`, with `prefix` before kempt (in the
/// same shell), and checks its status, its messages, that none of `unseen` appears, and that
/// it added exactly the files it names.
void runCase(const Case &c, const std::string &fixtures, const std::string &prefix = "",
             const std::vector<const char *> &unseen = {})
{
    SCOPED_TRACE(c.command);
    char name[] = "/tmp/kempt-bad-input-XXXXXX";
    const fs::path folder = mkdtemp(name);
    fs::copy(fs::path(KEMPT_FIXTURE_DIR) / fixtures, folder, fs::copy_options::recursive);
    const std::vector<std::string> before = entries(folder);
    const CommandResult result = runCommand("cd '" + folder.string() + "' && " + prefix +
                                            kemptBinary() + " " + c.command);
    EXPECT_EQ(result.status, c.status) << result.err;
    for (const char *part : c.told)
        EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
    std::vector<const char *> reports = {"runtime error", "AddressSanitizer", "LeakSanitizer"};
    reports.insert(reports.end(), unseen.begin(), unseen.end());
    for (const char *report : reports)
        EXPECT_EQ(result.err.find(report), std::string::npos) << result.err;
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), c.written.begin(), c.written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(folder), expected);
    fs::remove_all(folder);
}

class BadInput : public testing::TestWithParam<Case> {};

// One case per reproducer, so that they run side by side.
TEST_P(BadInput, EndsClearlyAndLeavesNothing)
{
    runCase(GetParam(), "bad-input");
}

INSTANTIATE_TEST_SUITE_P(Reproducers, BadInput, testing::ValuesIn(cases));

// The renderer's outputs, frame numbers and camera, and the pictures made of frames
// (fixtures/bad-input-2).
const Case outputCases[] = {
    // Output names: two outputs naming one file, and names that are not of the format written.
    {"render small.toml --frames 0-1 -o x-%04d.png --depth x-%04d.png",
     2,
     {"-o and --depth name the same files, x-%04d.png"},
     {}},
    {"render small.toml --frames 0-1 -o x-%04d.png --depth ./x-%04d.png",
     2,
     {"-o and --depth name the same files"},
     {}},
    {"render small.toml --frames 0-0 -o y-%d.jpg --depth z-%d.exr",
     2,
     {"-o y-%d.jpg: kempt writes .png files here"},
     {}},
    {"render small.toml --frames 0-0 -o y-%d.png --depth z-%d.png",
     2,
     {"--depth z-%d.png: kempt writes .exr files here"},
     {}},
    {"contact-sheet mixed-%04d.png --frames 0-1 -o s.jpg",
     2,
     {"-o s.jpg: kempt writes .png files here"},
     {}},
    {"contact-sheet mixed-%04d.png --frames 0-1 -o ./mixed-0001.png",
     2,
     {"-o ./mixed-0001.png is frame 1 of mixed-%04d.png: the sheet would replace it"},
     {}},
    // Frame numbers: bounded where the scene names them; a step past the last frame is the
    // first frame alone.
    {"render frame_intmax.toml -o f-%d.png",
     1,
     {"frame_intmax.toml:3: scene.first_frame: must be at most 999999"},
     {}},
    {"animate frame_intmax.toml -o f-%d.obj",
     1,
     {"frame_intmax.toml:3: scene.first_frame: must be at most 999999"},
     {}},
    {"farm slurm frame_intmax.toml --shards 2 -o frames/f-%04d.png --dry-run",
     1,
     {"frame_intmax.toml:3: scene.first_frame: must be at most 999999"},
     {}},
    {"render step_intmax.toml -o f-%d.png", 0, {}, {"f-1.png"}},
    // The camera: beyond what rays can be cast from, or scaled to nothing.
    {"render cam_far.toml -o f-%d.png",
     1,
     {"cam_far.toml:7: frame 0: the camera lies 1e+20 units from the origin, beyond the 1e+15",
      "camera.position"},
     {}},
    {"render cam_zero.toml -o f-%d.png",
     1,
     {"cam_zero.toml:8: frame 0: the camera's x axis has zero length (camera.scaling"},
     {}},
    // Contact sheets and GIFs: sizes beyond what can be made, and frames of another size.
    {"contact-sheet tall-%04d.png --frames 0-0 -o s.png",
     1,
     {"a contact sheet of 1 frame of 1 x 10000000 would be 328 x 3200000034 pixels, more than "
      "the 268435456 kempt makes"},
     {}},
    {"gif tall-%04d.png --frames 0-0 -o a.gif",
     1,
     {"the animation would be 3200000000 tall, and a GIF is at most 65535"},
     {}},
    {"contact-sheet mixed-%04d.png --frames 0-2 -o s.png",
     1,
     {"mixed-0002.png is 1 x 1 pixels, mixed-0000.png 32 x 8: a contact sheet's frames are of "
      "one size"},
     {}},
    {"gif mixed-%04d.png --frames 0-2 -o a.gif",
     1,
     {"mixed-0002.png is 1 x 1 pixels, mixed-0000.png 32 x 8: an animation's frames are of one "
      "size"},
     {}},
    {"contact-sheet mixed-%04d.png --frames 0-1 -o s.png", 0, {"kempt: wrote s.png"}, {"s.png"}},
};

// What a full disk does to each output, shown without root by a file size limit of 2 KiB:
// past it a write fails (EFBIG) as on a full disk (ENOSPC). Nothing is left but whole files.
const Case fullDiskCases[] = {
    {"render small.toml -o f-%d.png",
     1,
     {"cannot write f-0.png: File too large", "Make room on that disk"},
     {}},
    {"render small.toml -o f-%d.png --depth d-%d.exr",
     1,
     {"cannot write d-0.exr: File too large"},
     {}},
    {"grow --preview p.png -o x.obj", 1, {"cannot write p.png: File too large"}, {}},
    {"panel ZANTO_Vcomp compositor-hair.toml --preview p.png",
     1,
     {"cannot write p.png: File too large", "The scene was not changed."},
     {}},
    {"contact-sheet mixed-%04d.png --frames 0-1 --tile-width 4096 -o s.png",
     1,
     {"cannot write s.png: File too large", "Make room on that disk"},
     {}},
    {"gif mixed-%04d.png --frames 0-1 --width 4096 -o a.gif",
     1,
     {"cannot write a.gif: File too large", "Make room on that disk"},
     {}},
};

class BadOutput : public testing::TestWithParam<Case> {};

TEST_P(BadOutput, EndsClearlyAndLeavesNothing)
{
    // The compositor's singular-matrix notice is the camera case's symptom of old.
    runCase(GetParam(), "bad-input-2", "", {"angle_preserving_matrix4_inverse"});
}

INSTANTIATE_TEST_SUITE_P(Reproducers, BadOutput, testing::ValuesIn(outputCases));

class FullDisk : public testing::TestWithParam<Case> {};

TEST_P(FullDisk, EndsClearlyAndLeavesNoPartOfAFile)
{
    runCase(GetParam(), "bad-input-2", "trap '' XFSZ; ulimit -f 4; ");
}

INSTANTIATE_TEST_SUITE_P(Reproducers, FullDisk, testing::ValuesIn(fullDiskCases));

// Scene, image, plug-in file, shader block, farm and panel inputs (fixtures/bad-input-2). Some
// need something made first: a FIFO, or an input generated at a size where a cost that grows
// faster than the input shows (a second or two before it was made linear).
struct PreparedCase {
    Case c;
    const char *prepare; // shell commands run in the folder before kempt, or empty
};

void PrintTo(const PreparedCase &p, std::ostream *out)
{
    *out << (*p.prepare ? std::string(p.prepare) + "; " : std::string()) << "kempt "
         << p.c.command;
}

// 8,000 null objects, each the parent of the next.
constexpr const char *makeChain =
    "awk 'BEGIN { print \"[scene]\\nlast_frame = 0\\nframe_width = 64\\nframe_height = 48\\n\"; "
    "print \"[[objects]]\\nname = \\\"o0\\\"\"; for (i = 1; i < 8000; i++) "
    "printf \"[[objects]]\\nname = \\\"o%d\\\"\\nparent = \\\"o%d\\\"\\n\", i, i - 1 }' > chain.toml";
// The head and 50,000 surfaces entries giving its "Scalp" the hair shader.
constexpr const char *makeSurfaces =
    "awk 'BEGIN { print \"[scene]\\nlast_frame = 0\\nframe_width = 64\\nframe_height = 48\\n\"; "
    "print \"[[objects]]\\nname = \\\"h\\\"\\nfile = \\\"head.lwo\\\"\"; for (i = 0; i < 50000; i++) "
    "print \"[[surfaces]]\\nname = \\\"Scalp\\\"\\nshader = \\\"ZANTO_Lustra\\\"\" }' > surfaces.toml";

// One row of 40,000 pixels at 16 x 16 samples: a band of one whole row held 10,240,000 samples
// (2.8 GB). The address-space limit shows it; the sanitizers need the address space themselves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KEMPT_ADDRESS_LIMIT ""
#else
#define KEMPT_ADDRESS_LIMIT " && ulimit -v 2000000"
#endif
constexpr const char *makeWideFrame =
    "printf '[scene]\\nlast_frame = 0\\nframe_width = 40000\\nframe_height = 1\\n"
    "antialias = 16\\n' > wide.toml" KEMPT_ADDRESS_LIMIT;

const PreparedCase readerCases[] = {
    // A header of 45,000 dotted parts: refused with its line before the TOML parser recurses.
    {{"animate deep_table.toml -o f-%d.obj",
      1,
      {"deep_table.toml:5: tables, keys and arrays nest more than 64 levels deep here"},
      {}},
     ""},
    {{"panel ZANTO_Vcomp deep_table.toml", 1, {"deep_table.toml:5: tables, keys and arrays"}, {}},
     ""},
    // What is not a regular file is refused before it is opened for reading.
    {{"render fifo_texture.toml -o f-%d.png",
      1,
      {"fifo_texture.toml: cannot read the image fifo.png: is not a regular file (a pipe, "
       "socket or device)"},
      {"fifo.png"}},
     "mkfifo fifo.png"},
    {{"render fifo_mapping.toml -o f-%d.png",
      1,
      {"fifo_mapping.toml: cannot read the image fifo.png: is not a regular file"},
      {"fifo.png"}},
     "mkfifo fifo.png"},
    {{"render fifo_plugin.toml -o f-%d.png",
      1,
      {"fifo.p: not a plug-in file (not a regular file: a pipe, socket or device)"},
      {"fifo.p"}},
     "mkfifo fifo.p"},
    // A panel whose plug-in could not read its image would save the scene without it.
    {{"panel ZANTO_Vcomp fifo_texture.toml --set \"value jitter=30\"; s=$?; cmp -s kept.toml "
      "fifo_texture.toml || echo the scene changed >&2; exit $s",
      1,
      {"fifo_texture.toml: cannot read the image fifo.png: is not a regular file",
       "The scene was not changed: saved now, it would no longer name the image."},
      {"fifo.png", "kept.toml"}},
     "mkfifo fifo.png && cp fifo_texture.toml kept.toml"},
    {{"panel ZANTO_Lustra fifo_mapping.toml --surface Fiber_Scalp --set \"use ambient "
      "light=1\"; s=$?; cmp -s kept.toml fifo_mapping.toml || echo the scene changed >&2; exit $s",
      1,
      {"fifo_mapping.toml: cannot read the image fifo.png: is not a regular file",
       "The scene was not changed"},
      {"fifo.png", "kept.toml"}},
     "mkfifo fifo.png && cp fifo_mapping.toml kept.toml"},
    // A filter without an interface: listing its controls says so, as setting them does.
    {{"panel ZANTO_Vcomp_pre compositor-hair.toml --list-controls",
      1,
      {"no loaded plug-in has the interface ZANTO_Vcomp_pre (PixelFilterInterface)"},
      {}},
     ""},
    // Bounds: clones per segment kept within 10,000 with a notice, passes refused above 256.
    {{"panel ZANTO_Vcomp vqty_huge.toml --set \"value jitter=30\"",
      0,
      {"info: Vqty 2147483647 is more than the 10000 clones a segment may have; set to 10000",
       "kempt: wrote vqty_huge.toml"},
      {}},
     ""},
    {{"panel ZANTO_Vcomp vqty_huge.toml --set \"cloned fiber qty=2147483647\"",
      0,
      {"\"cloned fiber qty\" 2147483647 is more than the 10000 clones a segment may have; set "
       "to 10000"},
      {}},
     ""},
    {{"render vqty_huge.toml --passes 2147483647 -o f-%d.png",
      2,
      {"--passes 2147483647 is not a pass count", "Give at most 256 passes per frame"},
      {}},
     ""},
    // The farm: refused before a script is written.
    {{"render vqty_huge.toml --shard \"\" -o f-%d.png", 2, {"--shard \"\" is not a share"}, {}},
     ""},
    {{"farm slurm farm_step2.toml --shards 2 -o out/f-%04d.png --time :::: --dry-run",
      2,
      {"--time :::: is not a Slurm time limit"},
      {}},
     ""},
    {{"farm slurm farm_step2.toml --shards 2 -o out/f-%04d.png --time - --dry-run",
      2,
      {"--time - is not a Slurm time limit"},
      {}},
     ""},
    {{"farm slurm farm_step2.toml --shards 2 -o out/f-%04d.png --time 1:00:00:00:00 --dry-run",
      2,
      {"--time 1:00:00:00:00 is not a Slurm time limit"},
      {}},
     ""},
    {{"farm slurm farm_step2.toml --shards 2 -o 'a\\b/f-%04d.png' --dry-run",
      2,
      {"holds a blank, a quote, a backslash or %"},
      {}},
     ""},
    // The check job looks for the frames a frame step renders.
    {{"contact-sheet f-%04d.png --frames 0-11 --step 2 -o sheet.png",
      0,
      {"kempt: wrote sheet.png: 6 of frames 0-11"},
      {"f-0000.png", "f-0002.png", "f-0004.png", "f-0006.png", "f-0008.png", "f-0010.png",
       "sheet.png"}},
     "for f in 0 2 4 6 8 10; do cp frame.png $(printf f-%04d.png $f); done"},
    // A mapping image name too long to save: the scene is left as it was.
    {{"panel ZANTO_Lustra panel_long_image.toml --surface Fiber_Scalp --set \"Fiber "
      "mapping=long\"; s=$?; cmp -s kept.toml panel_long_image.toml || echo the scene changed "
      ">&2; exit $s",
      1,
      {"could not save its data block: The fiber mapping image's file name is too long to save",
       "The scene was not changed."},
      {"kept.toml"}},
     "cp panel_long_image.toml kept.toml"},
    // Costs: linear in the chained parents and in the shader instances; images bounded in
    // pixels from their header (bomb.png is the first 2 KB of 1 MB of PNG claiming 18000 x
    // 19000 pixels).
    {{"farm slurm chain.toml --shards 2 -o out/f-%04d.png --dry-run", 0, {}, {"chain.toml"}},
     makeChain},
    {{"render surfaces.toml -o f-%d.png", 0, {}, {"f-0.png", "surfaces.toml"}}, makeSurfaces},
    {{"render bomb_texture.toml -o f-%d.png",
      1,
      {"bomb_texture.toml: cannot read the image bomb.png: 18000 x 19000 pixels (342,000,000) "
       "are more than the 134,217,728 an image may have"},
      {}},
     ""},
    {{"contact-sheet f-%04d.png --frames 0-0 -o s.png",
      1,
      {"f-0000.png: cannot be read as an image (18000 x 19000 pixels (342,000,000) are more than "
       "the 134,217,728 an image may have"},
      {"f-0000.png"}},
     "cp bomb.png f-0000.png"},
    {{"render bomb_mapping.toml -o f-%d.png",
      1,
      {"bomb_mapping.toml: cannot read the image bomb.png: 18000 x 19000 pixels"},
      {}},
     ""},
    // Threads that cannot be started (here each would take a 100 GB stack) end the render.
    {{"render small.toml --threads 1000 -o f-%d.png",
      1,
      {"kempt: cannot start 1000 threads: Resource temporarily unavailable"},
      {}},
     "ulimit -s 100000000"},
    {{"render wide.toml --threads 2 -o w-%d.png", 0, {}, {"w-0.png", "wide.toml"}}, makeWideFrame},
    // The shader's data block: damaged parts are refused by name; a later version is read.
    {{"render block_tag.toml -o f-%d.png",
      1,
      {"block_tag.toml:23: surface Fiber_Scalp: ZANTO_Lustra could not load its data block: "
       "The Lustra data block is damaged: its image part does not begin with BIMG"},
      {}},
     ""},
    {{"render block_length_letters.toml -o f-%d.png",
      1,
      {"the image name's length is not four digits"},
      {}},
     ""},
    {{"render block_length_short.toml -o f-%d.png",
      1,
      {"the image name goes on past its length"},
      {}},
     ""},
    {{"render block_version_255.toml -o f-%d.png",
      0,
      {"error: This fiber shader is for a older version of LW"},
      {"f-0.png"}},
     ""},
};

class BadReaderInput : public testing::TestWithParam<PreparedCase> {};

TEST_P(BadReaderInput, EndsClearlyAndLeavesNothing)
{
    const PreparedCase &p = GetParam();
    // One group, so that standard error is caught for all of it; a FIFO opened for reading
    // would block, and the timeout turns that into a failure.
    Case grouped = p.c;
    const std::string command = std::string(p.c.command) + "; }";
    grouped.command = command.c_str();
    runCase(grouped, "bad-input-2",
            "{ " + std::string(p.prepare) + (*p.prepare ? " && " : "") + "timeout 60 ",
            {"the scene changed"});
}

INSTANTIATE_TEST_SUITE_P(Reproducers, BadReaderInput, testing::ValuesIn(readerCases));

/// A scratch folder with head.lwo and a scene of one `width` x `height` frame of it.
fs::path sceneFolder(const std::string &scene, int width, int height)
{
    char name[] = "/tmp/kempt-bad-input-XXXXXX";
    const fs::path folder = mkdtemp(name);
    fs::copy_file(fs::path(KEMPT_FIXTURE_DIR) / "bad-input-2/head.lwo", folder / "head.lwo");
    std::ofstream(folder / scene) << "[scene]\nlast_frame = 40\nframe_width = " << width
                                  << "\nframe_height = " << height
                                  << "\n[camera]\nposition = [0.0, 0.0, -0.35]\n"
                                     "[[objects]]\nname = \"head\"\nfile = \"head.lwo\"\n";
    return folder;
}

bool holdsTemporary(const fs::path &folder)
{
    for (const std::string &name : entries(folder))
        if (name.find(".tmp") != std::string::npos)
            return true;
    return false;
}

// A signal while a frame is being written removes its temporary (and the probe's), and ends
// the render by that signal.
TEST(RenderInterrupted, RemovesTheFramesTemporariesOnEachSignal)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // Large enough that writing its depth EXR and PNG takes a while.
        const fs::path folder = sceneFolder("big.toml", 1600, 1600);
        const std::string binary = kemptBinary();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (chdir(folder.c_str()) != 0)
                _exit(100);
            freopen("/dev/null", "w", stderr);
            execl(binary.c_str(), "kempt", "render", "big.toml", "--frames", "0-1", "-o",
                  "bigf-%04d.png", "--depth", "bigd-%04d.exr", static_cast<char *>(nullptr));
            _exit(101);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            for (const auto &entry : fs::directory_iterator(folder)) {
                std::error_code error;
                const std::string name = entry.path().filename().string();
                seen = seen || (name.find(".kempt-") != std::string::npos &&
                                name.find(".tmp") != std::string::npos &&
                                fs::file_size(entry.path(), error) > 0);
            }
            if (!seen)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(seen) << "no temporary file appeared";
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the render ended before the signal came";
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_FALSE(holdsTemporary(folder)) << testing::PrintToString(entries(folder));
        fs::remove_all(folder);
    }
}

// A real full disk, where that can be had: a 64 KiB tmpfs (root only). The render stops at
// the first frame that does not fit; every frame left is whole.
TEST(RenderDiskFull, StopsAtTheFirstFrameThatDoesNotFitAndLeavesOnlyWholeFrames)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const fs::path folder = sceneFolder("small.toml", 64, 48);
    const fs::path full = folder / "full";
    fs::create_directory(full);
    if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0) {
        fs::remove_all(folder);
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    const CommandResult result = runCommand("cd '" + folder.string() + "' && " + kemptBinary() +
                                            " render small.toml --frames 0-40 -o full/f-%04d.png");
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Make room on that disk"), std::string::npos) << result.err;
    const std::vector<std::string> left = entries(full);
    EXPECT_GT(left.size(), 3u);
    EXPECT_LT(left.size(), 41u);
    for (const std::string &name : left) {
        std::ifstream in(full / name, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_TRUE(bytes.size() > 12 && bytes.compare(bytes.size() - 12, 12,
                                                       std::string("\0\0\0\0IEND\xae\x42\x60\x82",
                                                                   12)) == 0)
            << name << " is not a whole PNG";
    }
    umount(full.c_str());
    fs::remove_all(folder);
}

} // namespace
