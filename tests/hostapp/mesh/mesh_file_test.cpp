// readMesh and writeMesh: choosing the format, and all-or-nothing writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "hostapp/mesh/file_io.h"
#include "hostapp/mesh/lwob.h"
#include "hostapp/mesh/mesh_file.h"
#include "hostapp/mesh/sample_mesh.h"
#include "mesh_test_support.h"

namespace kempt::host {
namespace {

// Each test works in a scratch folder of its own and judges the outcome by reading files back, by
// the folder's listing, or by the where and problem texts of a MeshError. Reading tries the bytes
// first and falls back on the extension only when they are not LWOB, while writing goes by the
// extension. The last test goes below both and drives AtomicFile directly. The path constant here
// is built before main runs, so realLwobPath must not depend on another source file's dynamically
// initialised globals.
const std::string FORMAT_DETECTION = testing::realLwobPath("formatDetection");

// The test data keeps this LWOB object under a name without an extension.
TEST(ReadMesh, RecognisesLwobByItsBytesWhateverTheName)
{
    testing::ScratchDir dir;
    const testing::Bytes bytes = testing::fileBytes(FORMAT_DETECTION);
    testing::writeBytes(dir.file("misnamed.obj"), bytes);
    // The copy's .obj extension points at the wrong reader, so it only loads if the bytes are
    // looked at before the name.
    for (const std::string &path : {FORMAT_DETECTION, dir.file("misnamed.obj")}) {
        const Mesh mesh = readMesh(path);
        EXPECT_EQ(mesh.points.size(), 24u) << path;
        ASSERT_EQ(mesh.polygons.size(), 1u) << path;
        EXPECT_EQ(mesh.polygons[0].pointCount, 24u) << path;
        ASSERT_EQ(mesh.surfaces.size(), 1u) << path;
        EXPECT_EQ(mesh.surfaces[0].name, "Default") << path;
    }
}

TEST(ReadMesh, OtherBytesGoByExtension)
{
    testing::ScratchDir dir;
    // All five files hold this one text, so a different outcome can only come from the name.
    const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    for (const std::string name : {"tri.obj", "TRI.OBJ", "tri.lwo", "tri.txt", "tri"}) {
        testing::writeBytes(dir.file(name), testing::Bytes(text.begin(), text.end()));
    }
    EXPECT_EQ(readMesh(dir.file("tri.obj")).polygons.size(), 1u);
    EXPECT_EQ(readMesh(dir.file("TRI.OBJ")).polygons.size(), 1u);
    // The .lwo name does reach the LWOB reader, which then misses its header; the other two names
    // fail earlier, when no format can be chosen.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"tri.lwo", "does not start with \"FORM\""},
        {"tri.txt", "unknown mesh format"},
        {"tri", "unknown mesh format"},
    };
    for (const auto &[name, problem] : refused) {
        try {
            readMesh(dir.file(name));
            ADD_FAILURE() << name << " was read";
        } catch (const MeshError &error) {
            EXPECT_NE(error.problem().find(problem), std::string::npos) << error.what();
            // Searched for rather than compared whole, because a reader may put its own words
            // before the path, as in "FORM header of cut.lwo".
            EXPECT_NE(error.where().find(dir.file(name)), std::string::npos) << error.what();
        }
    }
}

TEST(ReadMesh, MissingFileNamesTheFile)
{
    testing::ScratchDir dir;
    try {
        readMesh(dir.file("absent.lwo"));
        FAIL() << "read";
    } catch (const MeshError &error) {
        EXPECT_EQ(error.where(), dir.file("absent.lwo"));
        EXPECT_NE(error.problem().find("cannot open"), std::string::npos) << error.what();
    }
}

// A folder or a FIFO named as a mesh is refused at once; a FIFO is not waited on for a writer.
TEST(ReadMesh, OnlyRegularFilesAreRead)
{
    testing::ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.file("folder.obj").c_str(), 0755), 0);
    // Nothing ever opens the writing end, so a plain blocking open for reading would hang this
    // test instead of failing it.
    ASSERT_EQ(::mkfifo(dir.file("pipe.lwo").c_str(), 0644), 0);
    for (const std::string name : {"folder.obj", "pipe.lwo"}) {
        try {
            readMesh(dir.file(name));
            ADD_FAILURE() << name << " was read";
        } catch (const MeshError &error) {
            EXPECT_EQ(error.problem(), "not a regular file") << error.what();
            EXPECT_EQ(error.where(), dir.file(name));
        }
    }
}

TEST(WriteMesh, ChoosesTheFormatByExtension)
{
    const Mesh mesh = sampleMesh();
    testing::ScratchDir dir;
    writeMesh(mesh, dir.file("head.LWO"));
    writeMesh(mesh, dir.file("head.obj"));
    EXPECT_TRUE(looksLikeLwob(testing::fileBytes(dir.file("head.LWO"))));
    EXPECT_EQ(readMesh(dir.file("head.LWO")), mesh);
    EXPECT_FALSE(looksLikeLwob(testing::fileBytes(dir.file("head.obj"))));
    // Only geometry is compared here: OBJ carries a surface's look, not its SURF bytes, so
    // whole-mesh equality is kept for the LWOB copy.
    const Mesh fromObj = readMesh(dir.file("head.obj"));
    EXPECT_EQ(fromObj.points, mesh.points);
    EXPECT_EQ(fromObj.polygons, mesh.polygons);
    EXPECT_EQ(fromObj.polygonPoints, mesh.polygonPoints);
    EXPECT_THROW(writeMesh(mesh, dir.file("head.ply")), MeshError);
    // Also shows that the refused .ply left nothing behind, and that the .obj brought its material
    // library along.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"head.LWO", "head.mtl", "head.obj"}));
}

TEST(WriteMesh, FailedWriteLeavesTheOldFileAndNoTemporary)
{
    testing::ScratchDir dir;
    const std::string path = dir.file("kept.lwo");
    writeMesh(sampleMesh(), path);
    const testing::Bytes before = testing::fileBytes(path);
    Mesh tooBig;
    // One point over the format's limit, so the refusal comes from the mesh and not from the disk.
    tooBig.points.resize(LWOB_MAX_POINTS + 1);
    EXPECT_THROW(writeMesh(tooBig, path), MeshError);
    EXPECT_EQ(testing::fileBytes(path), before);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"kept.lwo"});
}

TEST(WriteMesh, MissingFolderIsReported)
{
    testing::ScratchDir dir;
    const std::string path = dir.file("no/such/folder/out.obj");
    try {
        writeMesh(sampleMesh(), path);
        FAIL() << "written";
    } catch (const MeshError &error) {
        EXPECT_EQ(error.where(), "writing " + path);
        EXPECT_NE(error.problem().find("cannot create"), std::string::npos) << error.what();
    }
}

// A large file is sent to the disk in steps while it is written: pieces of every size, some
// left in the stream's buffer across a step, must still arrive whole and in order.
TEST(AtomicFile, LargeFilesWrittenInPiecesArriveWhole)
{
    testing::ScratchDir dir;
    const std::string path = dir.file("large.bin");
    std::mt19937 random(11);
    testing::Bytes expected;
    {
        // The inner scope destroys the AtomicFile before its result is read and the folder listed.
        AtomicFile file(path);
        const std::size_t sizes[] = {1, 7, 4096, 65537, 3 << 20, 9 << 20, 13, 100000};
        // Stops at the first total of 26 MiB or more; the last piece can be 9 MiB, so the file
        // stays below 35 MiB.
        while (expected.size() < (std::size_t{26} << 20)) {
            std::vector<std::uint8_t> piece(sizes[random() % std::size(sizes)]);
            for (std::uint8_t &byte : piece)
                byte = static_cast<std::uint8_t>(random());
            file.write(piece.data(), piece.size());
            expected.insert(expected.end(), piece.begin(), piece.end());
        }
        file.commit();
    }
    EXPECT_TRUE(testing::fileBytes(path) == expected);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"large.bin"});
}

} // namespace
} // namespace kempt::host
