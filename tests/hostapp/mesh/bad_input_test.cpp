// Files that once read or wrote as a wrong success: each reader refuses them with a message that
// names the file and the place, and a name a format cannot hold is refused on writing.
#include <gtest/gtest.h>

#include "hostapp/mesh/mesh_file.h"
#include "mesh_test_support.h"

namespace kempt::host {
namespace {

std::string fixture(const std::string &name)
{
    return std::string(KEMPT_FIXTURE_DIR) + "/bad-input/" + name;
}

struct BadFile {
    std::string file;
    std::string where;   // after the file's path
    std::string problem; // part of the problem
};

TEST(BadInput, ReadersRefuseWithFileAndPlace)
{
    const std::vector<BadFile> files = {
        {"lwob_nan_pts.lwo", "PNTS chunk at byte 12 of ",
         "point 0 at byte 20 has a coordinate that is not a finite number"},
        {"obj_binary_garbage.obj", "", "not an OBJ mesh: no vertex and no face"},
        {"obj_nul_in_usemtl.obj", "line 5 of ", "material name \"A\\x00B\" holds a zero byte"},
        {"obj_roundtrip_backslash_min.obj", "", "not an OBJ mesh"},
    };
    for (const BadFile &bad : files) {
        try {
            readMesh(fixture(bad.file));
            ADD_FAILURE() << bad.file << " was read";
        } catch (const MeshError &error) {
            EXPECT_EQ(error.where(), bad.where + fixture(bad.file));
            EXPECT_NE(error.problem().find(bad.problem), std::string::npos) << error.what();
        }
    }
}

// A surface named "Dir\" reads from LWOB and writes back to LWOB, but OBJ would take its
// backslash for a line continuation: the OBJ writer refuses it and writes nothing.
TEST(BadInput, BackslashSurfaceStaysInLwobAndIsRefusedForObj)
{
    const Mesh mesh = readMesh(fixture("lwob_backslash_surface.lwo"));
    ASSERT_EQ(mesh.surfaces.size(), 2u);
    EXPECT_EQ(mesh.surfaces[0].name, "Dir\\");
    testing::ScratchDir dir;
    writeMesh(mesh, dir.file("b.lwo"));
    EXPECT_EQ(readMesh(dir.file("b.lwo")).surfaces[0].name, "Dir\\");
    try {
        writeMesh(mesh, dir.file("b.obj"));
        FAIL() << "written";
    } catch (const MeshError &error) {
        EXPECT_NE(error.problem().find("ends with a backslash"), std::string::npos) << error.what();
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"b.lwo"});
}

} // namespace
} // namespace kempt::host
