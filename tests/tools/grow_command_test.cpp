// kempt grow end to end: the binary, plexmod.p from its plugins folder, the files it writes.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <tiny_obj_loader.h>

#include "hostapp/mesh/mesh.h"
#include "hostapp/mesh/mesh_file.h"
#include "hostapp/mesh/sample_mesh.h"
#include "run_command.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kempt::host::Mesh;

// A fresh folder to run kempt in, removed at the end of the test.
class Scratch {
public:
    // An empty name gives the folder itself with a separator at its end, which the tests that
    // build their own command line use for cd.
    std::string file(const std::string &name) const { return (path_ / name).string(); }
    // Runs kempt grow with `arguments` inside the folder.
    CommandResult grow(const std::string &arguments) const
    {
        // The arguments go to the shell as they are, so a test quotes the values that hold spaces
        // itself. The cd makes the relative names in them, and the default output, land in the
        // scratch folder.
        return runCommand("cd '" + path_.string() + "' && " + kemptBinary() + " grow " + arguments);
    }
    // A directory is listed in no set order, so the names are sorted; the lists that tests compare
    // with must be in sorted order too. Folders and other special files are named as well, but
    // what lies inside a folder is not.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    kempt::test::ScratchFolder folder_{"kempt-grow-test"};
    // This must stay declared after folder_, because members are initialised in that order and it
    // reads the folder's path.
    fs::path path_ = folder_.path();
};

// An unreadable file gives an empty string and no error, so a test that compares two files first
// checks that the runs writing them succeeded.
std::string bytesOf(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The path is used both by kempt after its cd and by the test process through readMesh, so
// KEMPT_FIXTURE_DIR has to be an absolute path.
std::string cubeFixture()
{
    return std::string(KEMPT_FIXTURE_DIR) + "/cube.lwo";
}

// A polygon holds an index into its mesh's surface list, so the name is looked up there. The
// comparison adds 1 when both the name and the point count match, otherwise 0.
size_t polygonsOn(const Mesh &mesh, const std::string &surface, unsigned pointCount)
{
    size_t count = 0;
    for (const kempt::host::MeshPolygon &polygon : mesh.polygons)
        count += mesh.surfaces[polygon.surface].name == surface && polygon.pointCount == pointCount;
    return count;
}

TEST(KemptGrow, WithoutArgumentsGrowsLineFibersOnTheSampleScalp)
{
    Scratch dir;
    const CommandResult result = dir.grow("");
    ASSERT_EQ(result.status, 0) << result.err;
    // With no -o the layer goes to fibers.lwo, and nothing else may be left in the folder.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"fibers.lwo"});
    const Mesh mesh = kempt::host::readMesh(dir.file("fibers.lwo"));
    const Mesh sample = kempt::host::sampleMesh();
    // The layer is the sample followed by about 100 fibers of 3 two-point polygons each.
    const size_t fiberPolygons = polygonsOn(mesh, "Fiber_Scalp", 2);
    // Whatever was added must be a two-point polygon on Fiber_Scalp; one added polygon of another
    // kind breaks this sum.
    EXPECT_EQ(mesh.polygons.size(), sample.polygons.size() + fiberPolygons);
    EXPECT_EQ(fiberPolygons % 3, 0u);
    EXPECT_GE(fiberPolygons / 3, 99u);
    EXPECT_LE(fiberPolygons / 3, 100u);
    // A line of 3 segments has 4 points of its own, so 100 fibers give 300 polygons and 400
    // points.
    EXPECT_EQ(mesh.points.size(), sample.points.size() + fiberPolygons / 3 * 4);
    // The sample's points must come first, in their old order and unmoved, since its polygons
    // refer to them by index.
    for (size_t i = 0; i < sample.points.size(); ++i)
        ASSERT_EQ(mesh.points[i], sample.points[i]) << i;
}

TEST(KemptGrow, PreviewShowsTheSampleAndItsFibers)
{
    Scratch dir;
    const CommandResult result = dir.grow("--preview p.png");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"fibers.lwo", "p.png"}));
    int width = 0, height = 0, channels = 0;
    // The last argument asks for 3 bytes per pixel whatever the file holds, which is what the step
    // of 3 in the loop relies on; channels only receives the file's own count.
    unsigned char *pixels = stbi_load(dir.file("p.png").c_str(), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 360);
    EXPECT_EQ(height, 360);
    // Fibers are drawn unlit in their colour (0.8, 0.8, 0.5); the head is lit, the background
    // black.
    int fiber = 0, head = 0;
    for (int i = 0; i < width * height; ++i) {
        const unsigned char *p = pixels + 3 * i;
        // The colour in bytes is 0.8 * 255 = 204 and 0.5 * 255 = 127.5, and the margin of 2 takes
        // in either rounding of the last.
        if (std::abs(p[0] - 204) <= 2 && std::abs(p[1] - 204) <= 2 && std::abs(p[2] - 127) <= 2)
            ++fiber;
        else if (p[0] + p[1] + p[2] > 30)
            ++head;
    }
    stbi_image_free(pixels);
    EXPECT_GT(fiber, 200);
    // The picture has 360 * 360 = 129600 pixels, so more than 25920 of them must show the head.
    // The sum over 30 in the loop keeps the black background out of that count.
    EXPECT_GT(head, width * height / 5);
}

// OpenGL (libOSMesa, with the LLVM it brings) is loaded only by a run in which someone looks at
// the views: a picture of them, or a script that points into them (the guide pick needs the
// view's selection render). The dynamic loader's own log tells which libraries a run loaded.
TEST(KemptGrow, OpenGlIsLoadedOnlyWhenARunLooksAtTheViews)
{
    Scratch dir;
    {
        // The inner block closes the stream, so the script is complete on disk before the first
        // run reads it.
        std::ofstream script(dir.file("guide.txt"));
        // The script sets the same fiber qty of 50 as the plain cases do, so what differs between
        // guided.lwo and plain.lwo comes from the guide steps.
        script << "set \"fiber qty\" 50\nkey f4\npress guide\nclick OpenGLControl#1 180 180\n"
                  "key f1\ndrag OpenGLControl#1 187 47 240 60 ctrl\n";
    }
    // The cases form two pairs, plain and guided. Within a pair only the preview differs, so their
    // fibers can be compared byte for byte after the loop.
    const struct {
        const char *arguments;
        bool loadsOpenGl;
    } cases[] = {
        {"--set \"fiber qty=50\" -o plain.lwo", false},
        {"--set \"fiber qty=50\" --preview plain.png -o plain-seen.lwo", true},
        {"--script guide.txt -o guided.lwo", true},
        {"--script guide.txt --preview guided.png -o guided-seen.lwo", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        // LD_DEBUG=files makes the loader write each library it handles to standard error, so the
        // log ends up in result.err with kempt's own messages. The variable has to stand right
        // before the binary, which is why grow of Scratch is not used here.
        const CommandResult result = runCommand("cd '" + dir.file("") + "' && LD_DEBUG=files " +
                                                kemptBinary() + " grow " + c.arguments);
        ASSERT_EQ(result.status, 0) << result.err.substr(result.err.size() - 2000);
        // This checks both directions: a run that looks must load the library, and a run that does
        // not look must not.
        EXPECT_EQ(result.err.find("libOSMesa") != std::string::npos, c.loadsOpenGl);
    }
    const std::string plain = bytesOf(dir.file("plain.lwo"));
    const std::string guided = bytesOf(dir.file("guided.lwo"));
    // Comparing inside EXPECT_TRUE makes a failure print the message and not the bytes of two
    // binary files.
    EXPECT_TRUE(plain == bytesOf(dir.file("plain-seen.lwo"))) << "a preview changed the fibers";
    EXPECT_TRUE(guided == bytesOf(dir.file("guided-seen.lwo")))
        << "the guided fibers differ without the preview";
    // If the click had missed, guided and plain would be the same 50 fibers and the comparison of
    // the guided pair above would prove nothing about guides.
    EXPECT_FALSE(guided == plain) << "the guide was not picked";
}

// Without libOSMesa (dlopen refuses it), a run that no one looks at grows as ever; one that
// would look says what is missing and writes nothing.
TEST(KemptGrow, WithoutOpenGlAHeadlessRunGrowsAndALookingOneSaysWhatIsMissing)
{
    Scratch dir;
    // This run has the library at hand and gives the bytes that the run without it must reproduce.
    ASSERT_EQ(dir.grow("-o usual.lwo").status, 0);
    // An instrumented kempt wants its sanitizer runtime first; the preloaded file comes before.
    const std::string withoutOpenGl =
        "cd '" + dir.file("") + "' && ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" " +
        "LD_PRELOAD='" + NO_OSMESA_PRELOAD + "' " + kemptBinary() + " grow ";

    const CommandResult headless = runCommand(withoutOpenGl + "-o headless.lwo");
    ASSERT_EQ(headless.status, 0) << headless.err;
    EXPECT_TRUE(bytesOf(dir.file("headless.lwo")) == bytesOf(dir.file("usual.lwo")));

    const CommandResult looking = runCommand(withoutOpenGl + "--preview p.png -o looking.lwo");
    EXPECT_NE(looking.status, 0);
    EXPECT_NE(looking.err.find("kempt: cannot load OpenGL (libOSMesa.so.8)"), std::string::npos)
        << looking.err;
    // Neither p.png nor looking.lwo may exist: the missing picture stops the whole run, not just
    // the preview.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"headless.lwo", "usual.lwo"}));
}

TEST(KemptGrow, TubesOnACubeLoadBackFromObj)
{
    Scratch dir;
    const CommandResult result =
        dir.grow(cubeFixture() + " --surface Cube --set \"fiber qty=500\" --set \"segment qty=6\""
                                 " --set \"fiber sides=6\" -o out.obj");
    ASSERT_EQ(result.status, 0) << result.err;
    tinyobj::ObjReader reader;
    tinyobj::ObjReaderConfig config;
    // By default the loader splits quads into triangles, and then the sides of a tube could not be
    // told from its tip.
    config.triangulate = false;
    ASSERT_TRUE(reader.ParseFromFile(dir.file("out.obj"), config)) << reader.Error();
    size_t quads = 0, triangles = 0;
    for (const tinyobj::shape_t &shape : reader.GetShapes())
        for (const unsigned char count : shape.mesh.num_face_vertices) {
            quads += count == 4;
            triangles += count == 3;
        }
    // A tube of 6 segments and 6 sides: 5 x 6 quads, 6 triangles to the tip, 37 points.
    const size_t fibers = triangles / 6;
    // The cube has no triangles, so all of them belong to tips, 6 to a tube, and a remainder would
    // mean an incomplete tip.
    EXPECT_EQ(triangles % 6, 0u);
    EXPECT_GE(fibers, 499u);
    EXPECT_LE(fibers, 500u);
    // The 6 is the cube's own faces. With 500 fibers this makes 6 + 500 * 30 = 15006 quads.
    EXPECT_EQ(quads, 6 + fibers * 30);
    // The loader keeps three numbers per point, hence the division. A tube has 6 rings of 6 points
    // and one tip, 37 in all, next to the cube's 8 corners: 18508 points for 500 fibers.
    EXPECT_EQ(reader.GetAttrib().vertices.size() / 3, 8 + fibers * 37);
}

TEST(KemptGrow, TheSameCommandWritesTheSameFile)
{
    const std::string commands[] = {
        "",
        cubeFixture() + " --surface Cube --set \"fiber sides=3\" --set \"curl %=40\""
                        " --set \"randomize curling=1\" --set \"jitter x%=25\" -o out.obj",
    };
    for (const std::string &command : commands) {
        SCOPED_TRACE(command);
        Scratch dir;
        ASSERT_EQ(dir.grow(command).status, 0);
        const std::string out = dir.entries().front();
        const std::string first = bytesOf(dir.file(out));
        // The second run works in the same folder, so it must also replace the output of the first
        // one without trouble.
        ASSERT_EQ(dir.grow(command).status, 0);
        // Two empty results would compare equal, so the first one must hold something.
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(bytesOf(dir.file(out)), first);
    }
}

TEST(KemptGrow, FibersOnlyWritesExactlyWhatTheToolAdded)
{
    // The three cases cover line fibers with the default settings, tubes with 4 sides, and a
    // segment qty of 0.
    const std::string arguments[] = {"", "--set \"fiber sides=4\" --set \"segment qty=2\"",
                                     "--set \"segment qty=0\""};
    for (const std::string &extra : arguments) {
        SCOPED_TRACE(extra);
        Scratch dir;
        ASSERT_EQ(dir.grow(cubeFixture() + " " + extra + " -o all.lwo").status, 0);
        ASSERT_EQ(dir.grow(cubeFixture() + " " + extra + " --fibers-only -o fibers.lwo").status, 0);
        const Mesh all = kempt::host::readMesh(dir.file("all.lwo"));
        const Mesh fibers = kempt::host::readMesh(dir.file("fibers.lwo"));
        // These are the counts of the cube, whose points and polygons come first in all.lwo; the
        // fibers follow, so the offsets lead from one file to the other.
        const size_t sourcePoints = 8, sourcePolygons = 6;
        ASSERT_EQ(fibers.points.size(), all.points.size() - sourcePoints);
        ASSERT_EQ(fibers.polygons.size(), all.polygons.size() - sourcePolygons);
        // Without this, two runs that grew nothing would pass, since the loops below would have
        // nothing to compare.
        ASSERT_GT(fibers.polygons.size(), 0u);
        for (size_t i = 0; i < fibers.points.size(); ++i)
            ASSERT_EQ(fibers.points[i], all.points[sourcePoints + i]) << "point " << i;
        for (size_t i = 0; i < fibers.polygons.size(); ++i) {
            const auto &mine = fibers.polygons[i];
            const auto &theirs = all.polygons[sourcePolygons + i];
            // A surface index counts within its own file's list, and the two files need not have
            // the same list, so the names are compared.
            ASSERT_EQ(fibers.surfaces[mine.surface].name, all.surfaces[theirs.surface].name);
            const auto a = kempt::host::pointsOf(fibers, mine);
            const auto b = kempt::host::pointsOf(all, theirs);
            ASSERT_EQ(a.size(), b.size()) << "polygon " << i;
            // Point indices shift by the 8 points of the cube: a polygon on points 0 and 1 of
            // fibers.lwo must be on points 8 and 9 of all.lwo.
            for (size_t k = 0; k < a.size(); ++k)
                ASSERT_EQ(a[k] + sourcePoints, b[k]) << "polygon " << i;
        }
    }
}

TEST(KemptGrow, ScriptsAndSettingsReachTheControls)
{
    Scratch dir;
    {
        // The block closes the script before kempt opens it. Its first line is a comment and must
        // be skipped without an error.
        std::ofstream script(dir.file("few.txt"));
        script << "# ten fibers\nset \"fiber qty\" 10\n";
    }
    ASSERT_EQ(dir.grow("--script few.txt --fibers-only").status, 0);
    const Mesh fibers = kempt::host::readMesh(dir.file("fibers.lwo"));
    // Ten fibers of 3 segments make 30 polygons, and one fiber fewer is accepted, so the count
    // lies between 27 and 30.
    EXPECT_GE(fibers.polygons.size(), 9u * 3);
    EXPECT_LE(fibers.polygons.size(), 10u * 3);

    // Each --set takes one value, so MESH may follow it.
    ASSERT_EQ(dir.grow("--set \"fiber qty=5\" " + cubeFixture() +
                       " --set \"segment qty=2\" --fibers-only -o five.lwo")
                  .status,
              0);
    const Mesh five = kempt::host::readMesh(dir.file("five.lwo"));
    // Both settings show in this product: 5 fibers of 2 segments give 10 polygons, where the
    // default of 3 segments would give 15.
    EXPECT_EQ(five.polygons.size(), 5u * 2);

    // A later --set grow=0 unticks the surface --surface ticked: the layer stays as it was.
    ASSERT_EQ(dir.grow(cubeFixture() + " --surface Cube --set grow=0 -o same.lwo").status, 0);
    EXPECT_EQ(kempt::host::readMesh(dir.file("same.lwo")), kempt::host::readMesh(cubeFixture()));
}

TEST(KemptGrow, CancelWritesNothing)
{
    Scratch dir;
    const CommandResult result = dir.grow("--cancel --set \"fiber qty=50\"");
    // Cancelling is a valid end of a run and no failure, so the status is 0 although nothing is
    // written.
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(dir.entries().empty());
    EXPECT_NE(result.err.find("cancelled"), std::string::npos) << result.err;
}

TEST(KemptGrow, FailuresSayWhatIsWrongAndLeaveNoFile)
{
    // Status 2 goes with a command line that is wrong in itself, such as --set without a value or
    // two options naming one file. Status 1 goes with what fails when it is used, such as an
    // unknown label, a missing file or an output that cannot be written.
    struct Case {
        const char *what;
        std::string arguments;
        int status;
        // Each part must occur somewhere in the message; their order and the text between them are
        // not checked.
        std::vector<std::string> told; // parts of standard error
    };
    // Several cases spell one file in two ways, such as p.png and ./p.png, so comparing the names
    // as text would not find the clash. In the --growth-limit case the default 100 fibers of 4
    // points and 3 polygons come to 400 and 300, both beyond the limit of 100.
    const Case cases[] = {
        {"a surface the mesh lacks",
         "--surface Hair",
         1,
         {"kempt: --surface Hair: \"current surface\" has no item \"Hair\"", "\"Scalp\"",
          "\"Skin\""}},
        {"a label the panel lacks: the labels, TAB/LABEL where two share one",
         "--set \"fiber amount=5\"",
         1,
         {"kempt: --set \"fiber amount=5\": no control labelled \"fiber amount\"",
          "\"fiber qty\"", "\"strength %\"", "\"hide\"", "\"tools2/hide\"", "\"tools1/reset\""}},
        {"a label near one the panel has: that one",
         "--set \"fibre qty=5\"",
         1,
         {"kempt: --set \"fibre qty=5\": no control labelled \"fibre qty\"; did you mean "
          "\"fiber qty\"?"}},
        {"a value the control refuses",
         "--set \"fiber qty=many\"",
         1,
         {"kempt: --set \"fiber qty=many\": \"many\" is not a whole number"}},
        {"an unreadable mesh", "missing.lwo", 1, {"missing.lwo"}},
        {"a mesh that is no mesh", "notes.obj", 1, {"notes.obj"}},
        {"an output folder that does not exist",
         "-o no/such/out.lwo",
         1,
         {"cannot write no/such/out.lwo: the folder no/such does not exist"}},
        {"an output format kempt cannot write", "-o out.ply", 1, {"out.ply", ".lwo or .obj"}},
        {"-o naming a directory", "-o folder", 1, {"kempt: -o folder is a directory"}},
        {"--preview naming a directory",
         "-o a.lwo --preview folder",
         1,
         {"kempt: --preview folder is a directory"}},
        {"--preview naming a folder",
         "-o a.lwo --preview new/",
         1,
         {"kempt: --preview new/ names a folder"}},
        {"--preview of another format",
         "-o a.lwo --preview out.jpg",
         1,
         {"kempt: --preview out.jpg: kempt writes .png files here"}},
        {"--preview in a folder that does not exist",
         "-o a.lwo --preview /nonexist/p.png",
         1,
         {"cannot write /nonexist/p.png: the folder /nonexist does not exist"}},
        {"--save-settings naming a directory",
         "--save-settings folder",
         1,
         {"kempt: --save-settings folder is a directory"}},
        {"-o naming a FIFO", "-o fifo.lwo", 1, {"-o fifo.lwo is not a regular file"}},
        {"two outputs naming one file",
         "-o x.lwo --preview ./x.lwo",
         1,
         {"kempt: --preview ./x.lwo: kempt writes .png files here"}},
        {"two outputs naming one file",
         "--preview p.png --save-settings ./p.png",
         2,
         {"--preview and --save-settings name the same file"}},
        {"a snapshot of the script over an output",
         "--script snap.txt -o a.lwo",
         2,
         {"snap.txt line 1: snapshot panel ./a.lwo: the snapshot and -o name the same file, "
          "a.lwo"}},
        {"settings saved over the mesh read",
         "tri.obj --save-settings ./tri.obj -o n.lwo",
         2,
         {"MESH and --save-settings name the same file, ./tri.obj"}},
        {"a --set without a value", "--set \"fiber qty\"", 2, {"LABEL=VALUE"}},
        {"a build beyond --growth-limit",
         "--growth-limit 100",
         1,
         {"would add 400 points and 300 polygons",
          "kempt: the Modeler tool showed the error above"}},
        {"a --growth-limit that is no count", "--growth-limit -4", 2, {"--growth-limit"}},
        {"a settings file that is not there", "--settings hair.kst", 1, {"hair.kst"}},
        {"a settings file that is a directory",
         "--settings folder",
         1,
         {"cannot read the settings file folder: is a directory"}},
        {"a script file that is not there",
         "--script none.txt",
         1,
         {"none.txt: cannot read the panel script: No such file or directory"}},
        {"a script that is a directory",
         "--script folder",
         1,
         {"folder: is a directory, not a panel script"}},
        {"a script that is a FIFO", "--script fifo.lwo", 1, {"fifo.lwo: is not a regular file"}},
        {"a script with control bytes",
         "--script binary.txt",
         1,
         {"binary.txt line 1: set \\x1b[31m 1: holds the control byte \\x1b at column 5"}},
        {"a script line that fails",
         "--script bad.txt",
         1,
         {"bad.txt line 2: set \"no such\" 1: no control labelled \"no such\""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new folder with the same files in it, so nothing a previous case did
        // can hide or cause a failure.
        Scratch dir;
        // This mesh is broken twice: its vertex has two coordinates, and its face names vertices 2
        // and 3, which do not exist.
        std::ofstream(dir.file("notes.obj")) << "v 1 2\nf 1 2 3\n";
        // A valid triangle, so that the case using it can fail only because the settings would be
        // saved over it.
        std::ofstream(dir.file("tri.obj")) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
        std::ofstream(dir.file("snap.txt")) << "snapshot panel ./a.lwo\n";
        // The escape byte follows the four characters of "set ", hence column 5 in the message.
        // The expected text spells the byte out as \x1b, so it never reaches the terminal raw.
        std::ofstream(dir.file("binary.txt")) << "set \x1b[31m 1\n";
        // The first line is good and the second is not, so the message has to give the number of
        // the failing line and not just the file.
        std::ofstream(dir.file("bad.txt")) << "set \"fiber qty\" 5\nset \"no such\" 1\n";
        fs::create_directory(dir.file("folder"));
        // Opening a FIFO to read waits until someone writes to it, and nobody does here, so a
        // kempt that opened it that way would hang the test instead of refusing it.
        ASSERT_EQ(mkfifo(dir.file("fifo.lwo").c_str(), 0600), 0);
        // The list is taken after the case's files are made and before the run, so any difference
        // later is the run's doing.
        const std::vector<std::string> before = dir.entries();
        // A case that does not name a preview or a settings file itself gets one here, so that
        // every failure has all three kinds of output to hold back. The case "-o a.lwo --preview
        // folder", for example, only gains --save-settings s.kset.
        const CommandResult result = dir.grow(
            c.arguments +
            (c.arguments.find("--preview") == std::string::npos ? " --preview p.png" : "") +
            (c.arguments.find("--save-settings") == std::string::npos ? " --save-settings s.kset"
                                                                      : ""));
        EXPECT_EQ(result.status, c.status) << result.err;
        for (const std::string &part : c.told)
            EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
        // What the user gave, never the command's own script or temporary names.
        for (const char *inside : {"options line", ".kempt-", ".tmp"})
            EXPECT_EQ(result.err.find(inside), std::string::npos) << result.err;
        // Outputs, partly written files and temporary ones would all show up here as new names,
        // and a removed input as a missing one.
        EXPECT_EQ(dir.entries(), before);
    }
}

TEST(KemptGrow, SuccessSaysWhatWasWrittenAndWhatWasNotAsAsked)
{
    struct Case {
        std::string arguments;
        std::vector<std::string> told; // lines of standard error, in order
        std::vector<std::string> files;
    };
    // The notices show values being held to the slider's range: -5 becomes 1 and 100000000 becomes
    // 64000. One fiber has 4 points and 3 polygons, and the message then uses the singular. In the
    // third case grow=0 keeps the 64000 fibers from being built at all. An .obj output brings its
    // .mtl along.
    const Case cases[] = {
        {"",
         {"kempt: wrote fibers.lwo (100 fibers: 400 points and 300 polygons added to the mesh's "
          "1986 points and 2048 polygons)"},
         {"fibers.lwo"}},
        {"--set \"fiber qty=-5\" --fibers-only -o one.obj --preview p.png --save-settings s.kset",
         {"kempt: notice: --set \"fiber qty=-5\": \"fiber qty\" holds 1, not -5 (its slider runs "
          "1..64000)",
          "kempt: wrote one.obj and one.mtl (1 fiber: 4 points and 3 polygons), s.kset, p.png "
          "(the preview)"},
         {"one.mtl", "one.obj", "p.png", "s.kset"}},
        {"--set \"fiber qty=100000000\" --set grow=0 -o head.lwo",
         {"kempt: notice: --set \"fiber qty=100000000\": \"fiber qty\" holds 64000, not 100000000 "
          "(its slider runs 1..64000)",
          "kempt: wrote head.lwo (the mesh alone: 1986 points and 2048 polygons)"},
         {"head.lwo"}},
        {"--cancel", {"kempt: the panel was cancelled; fibers.lwo was not written"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        Scratch dir;
        const CommandResult result = dir.grow(c.arguments);
        // A notice about a changed value does not make the run fail, nor does a cancelled panel.
        EXPECT_EQ(result.status, 0) << result.err;
        std::string expected;
        for (const std::string &line : c.told)
            expected += line + "\n";
        // The whole of standard error must match, so an additional warning, a missing line or
        // another order fails the test.
        EXPECT_EQ(result.err, expected);
        EXPECT_EQ(dir.entries(), c.files);
    }
}

TEST(KemptGrow, HelpNamesTheOptions)
{
    // Help is expected on standard output, while the messages of a grow run are looked for on
    // standard error. It needs no scratch folder, since it is asked for without any mesh or
    // output.
    const CommandResult help = runCommand(kemptBinary() + " grow --help");
    EXPECT_EQ(help.status, 0);
    for (const char *option : {"MESH", "--output", "--surface", "--set", "--script", "--preview",
                               "--fibers-only", "--cancel"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

} // namespace
