// kempt as a person meets it: what each command line says, its exit status, and what it writes.
#include "run_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One command line and the outcome expected of it. Rows of the table below fill it by position, so
// the order of the fields matters: a new field belongs at the end, with a default, or the rows
// have to change. The char pointers refer to string literals, which live as long as the program,
// so the copies that googletest makes of a Case stay valid.
struct Case {
    // Pasted unquoted into a shell command, so a row can hold quotes and redirections. In --set
    // "fiber qty=50" the quotes keep one argument together, while --set fiber qty=5 reaches kempt
    // as two, which is what that row is about.
    const char *arguments; // after kempt, run in a folder holding a copy of docs/examples
    // In the table, 2 goes with a command line refused for its form (an unknown option, a missing
    // value, a bad frame pattern), 1 with a run that could not do its work, such as a missing file
    // or an unknown label, and 0 with success.
    int status;
    // Each part is searched for by itself, so the order of the parts is not checked. A part that
    // ends in \n also pins the end of its line: "is not an option of grow\n" fails if a suggestion
    // follows on that line.
    std::vector<const char *> told;        // parts of standard error
    // Only names that are new in the top level of the folder. A file that is rewritten in place
    // must not be listed, or it would be expected twice: the damping=300 row changes
    // swinging-hair.toml and lists nothing.
    std::vector<const char *> written;     // files the run adds to the folder
    // The default lets most rows leave this out. It mainly guards against advice that does not
    // fit, such as "did you mean" for frobnicate or the list of labels when a near label was
    // already suggested.
    std::vector<const char *> untold = {}; // what standard error must not say
};

// Names directly inside the folder, without descending into subfolders. A subfolder counts as one
// name, so a folder left behind by a failed run shows up too.
std::vector<std::string> entries(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, and the lists are compared element by element, so
    // both sides have to be sorted.
    std::sort(names.begin(), names.end());
    return names;
}

// The whole file as a string, read in binary so that nothing is translated. A file that cannot be
// opened gives an empty string, not an error.
std::string bytesOf(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Each row runs in a folder of its own, so no row sees what another wrote. A row may name only the
// example files and scenes that the test body puts there. A row that needs another input file
// needs it made in the body before the list of names is taken, or the file counts as an output.
const Case cases[] = {
    // The command line itself.
    {"", 2, {"kempt: give a command: demo, grow, panel, animate, render", "Run kempt --help"}, {}},
    {"frobnicate",
     2,
     {"kempt: frobnicate is not a kempt command\n", "The commands are demo, grow, panel, animate"},
     {},
     {"did you mean"}},
    {"--bogus",
     2,
     {"kempt: --bogus is not an option of kempt itself", "Options follow the command"},
     {}},
    {"grow --bogus",
     2,
     {"kempt: grow: --bogus is not an option of grow\n", "Run kempt grow --help for its options."},
     {},
     {"did you mean"}},
    // A command or option typed wrong gets the nearest one, by spelling or by its start.
    {"gorw", 2, {"kempt: gorw is not a kempt command; did you mean \"grow\"?"}, {}},
    {"rend", 2, {"kempt: rend is not a kempt command; did you mean \"render\"?"}, {}},
    {"grow --prevew x.png",
     2,
     {"kempt: grow: --prevew is not an option of grow; did you mean \"--preview\"?"},
     {}},
    {"grow --growth-limit 5 --fibres-only",
     2,
     {"kempt: grow: --fibres-only is not an option of grow; did you mean \"--fibers-only\"?"},
     {}},
    {"farm slurm swinging-hair.toml --shrads 2 -o f-%04d.png",
     2,
     {"kempt: farm slurm: --shrads is not an option of farm slurm; did you mean \"--shards\"?",
      "Run kempt farm slurm --help for its options."},
     {}},
    {"grow head.lwo extra.lwo",
     2,
     {"kempt: grow: the following argument was not expected: extra.lwo"},
     {},
     {"is not an option"}},
    // A missing value or subcommand says what is missing.
    {"grow -o", 2, {"kempt: grow: --output needs a value (OUT)"}, {}},
    {"grow --set", 2, {"kempt: grow: --set needs a value (LABEL=VALUE)"}, {}},
    {"farm",
     2,
     {"kempt: farm: give a command after farm: slurm", "Run kempt farm --help for its options."},
     {}},
    {"animate", 2, {"kempt: animate: SCENE is required", "Run kempt animate --help"}, {}},
    // What goes to standard output is the result: losing it fails the run.
    {"--version >/dev/full", 1, {"kempt: cannot write the standard output"}, {}},
    {"grow --list-controls >/dev/full", 1, {"kempt: cannot write the standard output"}, {}},
    {"farm slurm swinging-hair.toml --shards 2 -o frames/f-%04d.png --dry-run >/dev/full",
     1,
     {"kempt: cannot write the standard output: No space left on device"},
     {}},
    {"animate swinging-hair.toml --passes many",
     2,
     {"kempt: animate: --passes many is not a number\n"},
     {}},
    {"render swinging-hair.toml --threads 2.5",
     2,
     {"kempt: render: --threads 2.5 is not a whole number\n", "Run kempt render --help"},
     {}},
    // kempt panel: labels with TAB/LABEL, notices, the summary, nothing saved on failure.
    {"panel ZANTO_Anchor swinging-hair.toml --set dampin=3",
     1,
     {"kempt: --set dampin=3: no control labelled \"dampin\"; did you mean \"damping\"?",
      "The scene was not changed."},
     {}},
    {"panel ZANTO_Anchor swinging-hair.toml --set rigidity=3",
     1,
     {"kempt: --set rigidity=3: no control labelled \"rigidity\" (labels: \"segment density\", "
      "\"damping\", \"restoring force\", \"gravity object\", \"coordinate type\", \"about\")"},
     {}},
    // Mistakes get the nearest right answer.
    {"grow --set \"fibre qty=5\"",
     1,
     {"kempt: --set \"fibre qty=5\": no control labelled \"fibre qty\"; did you mean \"fiber "
      "qty\"?"},
     {},
     {"labels:"}},
    {"grow --surface scalp",
     1,
     {"\"current surface\" has no item \"scalp\"; did you mean \"Scalp\"? (names are "
      "case-sensitive)"},
     {}},
    {"panel ZANTO_Anchor swinging-hair.toml --object Hair",
     1,
     {"swinging-hair.toml has no object named 'Hair'; did you mean \"hair\"?",
      "Give --object the name of one of its objects: gravity, head, hair."},
     {}},
    {"grow nosuch.lwo",
     1,
     {"nosuch.lwo", "Check the path: there is no file nosuch.lwo."},
     {},
     {"Give an LWOB"}},
    {"grow --set fiber qty=5",
     1,
     {"Quote a --set whose label has spaces, as in --set \"fiber qty=500\": unquoted, the shell "
      "splits it and qty=5 is taken for the mesh."},
     {}},
    {"panel ZANTO_Anchor swinging-hair.toml --set segment density=20",
     2,
     {"kempt: --set \"segment\" is not LABEL=VALUE",
      "all in quotes when the label has spaces (--set \"fiber qty=500\")."},
     {}},
    {"grow skin.txt", 1, {"skin.txt", "Give an LWOB object (.lwo) or a Wavefront .obj file."}, {}},
    {"servers nosuch.p", 1, {"kempt: nosuch.p: no such file"}, {}, {"not a plug-in file"}},
    {"render nosuch.toml",
     1,
     {"nosuch.toml", "Check the path: there is no file nosuch.toml."},
     {},
     {"docs/scene-files.md"}},
    {"panel ZANTO_Vcomp swinging-hair.toml",
     1,
     {"kempt: swinging-hair.toml runs no ZANTO_Vcomp filter", "Add a [[filters]] entry"},
     {},
     {"displacement"}},
    {"panel ZANTO_Anchor two.toml --set damping=3",
     1,
     {"kempt: 2 objects of two.toml carry ZANTO_Anchor",
      "Choose one with --object NAME: left, right."},
     {}},
    {"panel ZANTO_Lustra shaded.toml",
     1,
     {"kempt: 2 surfaces of shaded.toml use ZANTO_Lustra",
      "Choose one with --surface NAME (and --object NAME): hair/Fiber_Scalp, copy/Fiber_Scalp."},
     {}},
    {"panel ZANTO_Anchor lost.toml --set damping=3",
     1,
     {"cannot open the file", "Object files are found relative to the scene file's folder."},
     {},
     {"docs/scene-files.md"}},
    {"panel ZANTO_Lustra swinging-hair.toml",
     1,
     {"kempt: swinging-hair.toml attaches the shader ZANTO_Lustra to no surface",
      "--object NAME --surface SURFACE"},
     {},
     {"displacement"}},
    {"panel ZANTO_Anchr swinging-hair.toml",
     1,
     {"no loaded plug-in has an interface named ZANTO_Anchr; did you mean \"ZANTO_Anchor\"?"},
     {}},
    // A script that sets a --set's control again has the last word, and says so.
    {"grow --surface Skin --set \"fiber qty=50\" --set \"jitter y%=5\" --script skin.txt -o s.lwo",
     0,
     {"kempt: notice: --set \"fiber qty=50\" is set again by skin.txt line 4 (set \"fiber qty\" "
      "500): the --set changes run before the script, so on the same surface the script's value "
      "holds\n",
      "(499 fibers: "},
     {"preview.png", "s.lwo"},
     {"jitter y%"}},
    // What a run wrote, every file of it.
    {"grow --set grow=0 -o bare.lwo",
     0,
     {"kempt: wrote bare.lwo (the mesh alone: 1986 points and 2048 polygons)"},
     {"bare.lwo"},
     {"notice"}},
    {"grow --script skin.txt -o skin.lwo",
     0,
     {"kempt: wrote skin.lwo (", "polygons), and the snapshot preview.png"},
     {"preview.png", "skin.lwo"}},
    {"render swinging-hair.toml --frames 0-1 -o r-%d.png",
     0,
     {"kempt: wrote 2 frames, r-0.png to r-1.png (640 x 480), "},
     {"r-0.png", "r-1.png"}},
    {"panel ZANTO_Anchor swinging-hair.toml --set damping=300",
     0,
     {"kempt: notice: --set damping=300: \"damping\" holds 100, not 300 (its slider runs 0..100)",
      "kempt: wrote swinging-hair.toml (the ZANTO_Anchor lines of \"hair\")"},
     {}},
    {"panel ZANTO_Anchor swinging-hair.toml --script nowhere.txt",
     1,
     {"nowhere.txt: cannot read the panel script"},
     {}},
    // kempt animate: frames as the name says, a scene with a byte-order mark.
    {"animate swinging-hair.toml --frames 0-1 -o f-%d.lwo",
     0,
     {"kempt: wrote 2 frames, f-0.lwo to f-1.lwo (3036 points and 2948 polygons each)"},
     {"f-0.lwo", "f-1.lwo"}},
    {"animate bom.toml -o b-%d.obj", 0, {"kempt: wrote 1 frame, b-0.obj"}, {"b-0.obj"}},
    {"animate swinging-hair.toml --frames 3 -o one-%d.obj",
     0,
     {"kempt: wrote 1 frame, one-3.obj with its .mtl file (3036 points and 2948 polygons)\n"},
     {"one-3.mtl", "one-3.obj"}},
    {"animate swinging-hair.toml -o frames-%d",
     2,
     {"-o frames-%d: cannot tell the mesh format from the name"},
     {}},
    {"animate swinging-hair.toml -o 'f-%100d.obj'", 2, {"is not a frame pattern"}, {}},
    {"render swinging-hair.toml --frames 5-6 -o shots/look.png",
     2,
     {"kempt: -o shots/look.png is not a frame pattern: it has no %d for the frame number",
      "Put one where the number goes, as in shots/look-%04d.png (frame 5: shots/look-0005.png); "
      "with --frames naming one frame, shots/look.png is written as it is."},
     {}},
    {"gif frames.png --frames 0-3",
     2,
     {"kempt: frames.png is not a frame pattern: it has no %d for the frame number",
      "as in frames-%04d.png (frame 5: frames-0005.png).\n"},
     {}},
    {"contact-sheet 'frame-%04d.png' --frames 0-2",
     1,
     {"kempt: 3 of 3 frames are missing (frame-%04d.png): 0-2",
      "None is there: check that the pattern names the frames as they were written"},
     {}},
    {"render swinging-hair.toml --frames 3 -o shots/",
     2,
     {"kempt: -o shots/ is a folder, not a frame pattern",
      "Name the frames in it, as in shots/frame-%04d.png."},
     {}},
    {"render swinging-hair.toml --frames 3 -o 'shots/f-%d.png'",
     1,
     {"kempt: cannot write shots/f-3.png: the folder shots does not exist",
      "Create the folder first"},
     {}},
    // One frame may be named plainly.
    {"render swinging-hair.toml --frames 12 -o look.png",
     0,
     {"kempt: wrote 1 frame, look.png (640 x 480)"},
     {"look.png"}},
    {"animate swinging-hair.toml --frames 12-12 -o look.lwo",
     0,
     {"kempt: wrote 1 frame, look.lwo (3036 points and 2948 polygons)\n"},
     {"look.lwo"}},
    {"animate swinging-hair.toml -o 'f-%d-%d.obj'", 2, {"is not a frame pattern"}, {}},
};

// Cases are named by their command line in test output.
void PrintTo(const Case &c, std::ostream *out)
{
    *out << "kempt " << c.arguments;
}

// Adds nothing of its own: it ties the test to Case and gives it GetParam(). The instances run as
// the suite Commands/CommandLine, so the plain TEST(CommandLine, ...) tests further down do not
// use this fixture.
class CommandLine : public testing::TestWithParam<Case> {};

// Builds a folder of inputs, notes its names and the bytes of the scene, runs one command line
// there, then compares status, messages and folder. The checks are EXPECT, not ASSERT, so that one
// failure still shows the others and the removal of the folder at the end is reached.
TEST_P(CommandLine, SaysWhatHappenedAndWritesOnlyOnSuccess)
{
    const Case &c = GetParam();
    // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to
    // a literal. Each case gets a folder with a new name, which lets cases run side by side.
    char name[] = "/tmp/kempt-cli-test-XXXXXX";
    const fs::path folder = mkdtemp(name);
    for (const char *file : {"swinging-hair.toml", "head.lwo", "hair.lwo", "skin.txt"})
        fs::copy_file(fs::path(KEMPT_SOURCE_DIR) / "docs/examples" / file, folder / file);
    // The three bytes EF BB BF are the UTF-8 byte-order mark. The escape \xbf ends at the bracket
    // because that is not a hex digit; a text starting with a letter from a to f would be
    // swallowed by it. With last_frame = 0 the animate row gets a single frame, b-0.obj.
    std::ofstream(folder / "bom.toml") << "\xef\xbb\xbf[scene]\nlast_frame = 0\n";
    // Two objects with the same plug-in, so that the plug-in's name alone does not say which one
    // is meant. In TOML, [objects.displacement] belongs to the [[objects]] entry last opened, so
    // the order of these lines gives each object its own. The row expects the choice offered as
    // "left, right".
    std::ofstream(folder / "two.toml")
        << "[[objects]]\nname = \"left\"\nfile = \"hair.lwo\"\n[objects.displacement]\n"
           "server = \"ZANTO_Anchor\"\n[[objects]]\nname = \"right\"\nfile = \"hair.lwo\"\n"
           "[objects.displacement]\nserver = \"ZANTO_Anchor\"\n";
    // Both surfaces have the same name and differ only in their object, so the message has to give
    // object and surface together: hair/Fiber_Scalp, copy/Fiber_Scalp.
    std::ofstream(folder / "shaded.toml")
        << "[[objects]]\nname = \"hair\"\nfile = \"hair.lwo\"\n[[objects]]\nname = \"copy\"\n"
           "file = \"hair.lwo\"\n[[surfaces]]\nobject = \"hair\"\nname = \"Fiber_Scalp\"\n"
           "shader = \"ZANTO_Lustra\"\n[[surfaces]]\nobject = \"copy\"\nname = \"Fiber_Scalp\"\n"
           "shader = \"ZANTO_Lustra\"\n";
    // gone.lwo is not created, so the scene itself can be read and the failure comes from the
    // object file it names.
    std::ofstream(folder / "lost.toml") << "[[objects]]\nname = \"o\"\nfile = \"gone.lwo\"\n";
    // Taken after the last input is in place and before the run, so that a difference afterwards
    // comes from the command.
    const std::vector<std::string> before = entries(folder);
    const std::string scene = bytesOf(folder / "swinging-hair.toml");

    // The binary is named after the cd, so kemptBinary() has to give a path that holds from any
    // folder. With && a failed cd keeps kempt from running, and writing, in the wrong place.
    const CommandResult result =
        runCommand("cd '" + folder.string() + "' && " + kemptBinary() + " " + c.arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    for (const char *part : c.told)
        EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
    // Here the part itself is printed as well, since the message alone would not show which
    // forbidden words were found.
    for (const char *part : c.untold)
        EXPECT_EQ(result.err.find(part), std::string::npos) << part << "\n" << result.err;
    // The folder must hold exactly the old names plus those of the row. For grow --script skin.txt
    // -o skin.lwo the 8 inputs become 10 names with preview.png and skin.lwo; a missing output and
    // an extra one both fail. An empty list means that no name was added or lost.
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), c.written.begin(), c.written.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(folder), expected);
    // The names alone would not show a scene that was rewritten in place, so a failed run is also
    // held to the old bytes. A successful run is exempt because kempt panel saves its changes into
    // the scene.
    if (c.status != 0) {
        EXPECT_EQ(bytesOf(folder / "swinging-hair.toml"), scene);
    }
    for (const char *written : c.written) {
        // An .lwo file is an IFF file: the tag FORM in bytes 0 to 3, a length in bytes 4 to 7,
        // then the type in bytes 8 to 11. Looking at the type shows that the name's extension and
        // the format written agree.
        if (std::string(written).find(".lwo") != std::string::npos) {
            EXPECT_EQ(bytesOf(folder / written).substr(8, 4), "LWOB") << written;
        }
    }
    fs::remove_all(folder);
}

// Makes one test per row, numbered from 0 in table order: the empty command line is
// Commands/CommandLine.SaysWhatHappenedAndWritesOnlyOnSuccess/0. A row put in the middle shifts
// the numbers after it, which matters to a filter that names one.
INSTANTIATE_TEST_SUITE_P(Commands, CommandLine, testing::ValuesIn(cases));

// A kempt copied away from its plugins folder says where it looks for the plug-ins and what to
// copy along.
TEST(CommandLine, AKemptWithoutItsPluginsSaysWhereItLooks)
{
    char name[] = "/tmp/kempt-moved-XXXXXX";
    const fs::path folder = mkdtemp(name);
    // Only the binary is copied, which leaves no plugins folder beside it. The example files do
    // come along, so that a missing mesh or scene is not the reason for the failure.
    fs::copy_file(kemptBinary(), folder / "kempt");
    for (const char *file : {"swinging-hair.toml", "head.lwo", "hair.lwo"})
        fs::copy_file(fs::path(KEMPT_SOURCE_DIR) / "docs/examples" / file, folder / file);
    // This local table hides the file's larger one of the same name within this test. Its rows
    // share the status 1, so they hold only a command line and the advice expected.
    const struct {
        const char *arguments;
        const char *told;
    } cases[] = {
        {"grow -o x.lwo", "in the folder plugins/ beside the kempt binary"},
        {"render", "in the folder plugins/ beside the kempt binary"},
        {"panel ZANTO_Anchor swinging-hair.toml --set damping=3",
         "or keep the build's plugins/ folder beside the kempt binary."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        // ./kempt is the copy in this folder. Running kemptBinary() here would start the original,
        // beside its own plug-ins.
        const CommandResult result =
            runCommand("cd '" + folder.string() + "' && ./kempt " + c.arguments);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find(c.told), std::string::npos) << result.err;
    }
    // Looked at once after the loop: the grow row asked for x.lwo, and a run that fails must not
    // leave it behind.
    EXPECT_FALSE(fs::exists(folder / "x.lwo"));
    fs::remove_all(folder);
}

// --help and --version on standard output: defaults shown, no type tags or file internals.
TEST(CommandLine, HelpShowsDefaultsAndNamesNoInternals)
{
    // Both lists are searched in standard output, unlike those of Case, which look at standard
    // error. The search is for plain, case-sensitive parts of words, so "INT" in hidden would also
    // be found inside a capitalised word such as POINT.
    struct HelpCase {
        const char *arguments;
        std::vector<const char *> shown;
        std::vector<const char *> hidden;
    };
    // The rows cover both ways to ask, "help grow" and "grow --help". The line "Start with kempt
    // demo" is expected in the general help and hidden in that of gif, so it must not spread to
    // the help of that command.
    const HelpCase helpCases[] = {
        {"--version", {"kempt 0."}, {}},
        {"--help", {"Subcommands:", "demo", "Start with kempt demo"}, {"INT", "TEXT"}},
        {"help", {"Subcommands:", "Start with kempt demo"}, {}},
        {"help grow", {"Usage:", "grow [OPTIONS] [MESH]", "-o,--output OUT"}, {}},
        {"help farm slurm", {"farm slurm [OPTIONS] SCENE", "--shards N"}, {}},
        {"grow --help",
         {"-o,--output OUT", "--set LABEL=VALUE", "--growth-limit N", "\"fiber sides=3\""},
         {"INT", "TEXT", "404 bytes", "KEMPT 2"}},
        {"contact-sheet --help",
         {"--every N", "(default 1)", "--columns N", "(default 4)", "(default 320)",
          "(default contact-sheet.png)", "-o,--output PNG"},
         {"INT", "TEXT"}},
        {"gif --help",
         {"(default 320)", "(default 24)", "(default animation.gif)", "-o,--output GIF"},
         {"INT", "TEXT", "Start with kempt demo"}},
        {"render --help",
         {"--frames A-B", "--shard I/N", "-o,--output PATTERN", "--threads N"},
         {"INT", "TEXT", "FLOAT"}},
        {"animate --help", {"SCENE REQUIRED", "--passes N"}, {"INT", "TEXT", "FLOAT"}},
        {"panel --help", {"--object NAME", "--set LABEL=VALUE"}, {"INT", "TEXT", "FLOAT"}},
        {"farm slurm --help",
         {"--shards N", "--time H:MM:SS", "-o,--output PATTERN"},
         {"INT", "TEXT", "FLOAT"}},
        {"demo --help", {"--frames N"}, {"INT", "TEXT", "FLOAT"}},
        {"servers --help", {"FILE ..."}, {"INT", "TEXT", "FLOAT"}},
    };
    for (const HelpCase &c : helpCases) {
        SCOPED_TRACE(c.arguments);
        const CommandResult result = runCommand(kemptBinary() + " " + c.arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        for (const char *part : c.shown)
            EXPECT_NE(result.out.find(part), std::string::npos) << part << "\n" << result.out;
        for (const char *part : c.hidden)
            EXPECT_EQ(result.out.find(part), std::string::npos) << part << "\n" << result.out;
        // Wrapped for a terminal of 80 columns.
        std::istringstream lines(result.out);
        // getline drops the newline, so a line of exactly 80 characters passes. size() counts
        // bytes, so a character outside ASCII counts more than once and makes the limit stricter
        // for its line.
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 80u) << line;
    }
}

} // namespace
