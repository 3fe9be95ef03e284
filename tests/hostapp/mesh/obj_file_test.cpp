// OBJ reading and writing: the elements the host keeps, surfaces from usemtl, and refusals.
#include <gtest/gtest.h>

#include <sstream>

#include "hostapp/mesh/lwob.h"
#include "hostapp/mesh/mesh_file.h"
#include "hostapp/mesh/obj_file.h"
#include "mesh_test_support.h"

namespace kempt::host {
namespace {

std::vector<std::uint32_t> pointsOfPolygon(const Mesh &mesh, std::size_t i)
{
    const auto points = pointsOf(mesh, mesh.polygons[i]);
    return {points.begin(), points.end()};
}

TEST(ObjRead, FixtureKeepsElementsSurfacesAndOrder)
{
    const Mesh mesh = readObj(std::string(KEMPT_FIXTURE_DIR) + "/two_surfaces.obj");
    ASSERT_EQ(mesh.points.size(), 5u);
    EXPECT_EQ(mesh.points[4], (MeshPoint{0.5, 1.0, 0.5}));
    ASSERT_EQ(mesh.surfaces.size(), 3u);
    EXPECT_EQ(mesh.surfaces[0].name, "Default");
    EXPECT_EQ(mesh.surfaces[1].name, "Roof");
    EXPECT_EQ(mesh.surfaces[2].name, "Guide Lines");

    const std::vector<std::vector<std::uint32_t>> points = {{0, 1, 2}, {3, 0, 4}, {0, 4},   {4, 2},
                                                            {1},       {3},       {1, 2, 4}};
    const std::vector<std::uint32_t> surfaces = {0, 1, 2, 2, 2, 2, 1};
    ASSERT_EQ(mesh.polygons.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(pointsOfPolygon(mesh, i), points[i]) << "polygon " << i;
        EXPECT_EQ(mesh.polygons[i].surface, surfaces[i]) << "polygon " << i;
        EXPECT_EQ(mesh.polygons[i].flags, POLYGON_FACE);
    }
}

// Roof is in the material library: Kd 0.8 0.2 0.4, Ks 0.5, Ns 32.
TEST(ObjRead, MaterialLibraryColoursItsSurfaces)
{
    const Mesh mesh = readObj(std::string(KEMPT_FIXTURE_DIR) + "/two_surfaces.obj");
    const auto colour = findSurfSubchunk(mesh.surfaces[1].data, "COLR");
    ASSERT_TRUE(colour);
    EXPECT_EQ(std::vector<std::uint8_t>(colour->begin(), colour->end()),
              (std::vector<std::uint8_t>{204, 51, 102, 0}));
    const auto specular = findSurfSubchunk(mesh.surfaces[1].data, "SPEC");
    ASSERT_TRUE(specular && specular->size() == 2);
    EXPECT_EQ(((*specular)[0] << 8) | (*specular)[1], 128);
    EXPECT_TRUE(findSurfSubchunk(mesh.surfaces[1].data, "DIFF"));
    EXPECT_TRUE(mesh.surfaces[0].data.empty());
    EXPECT_TRUE(mesh.surfaces[2].data.empty());
}

// Variations seen in files from other tools; each text holds the same triangle.
TEST(ObjRead, ToleratesCommonVariations)
{
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"plain", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
        {"vertices after their use", "f 1 2 3\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"},
        {"byte order mark, trailing comments",
         "\xEF\xBB\xBFv 0 0 0 # origin\nv 1 0 0\nv 0 1 0\nf 1 2 3 # tri"},
        {"CRLF, tabs, no final newline", "v\t0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\n\tf 1\t2 3"},
        {"w, vertex colours, plus signs",
         "v 0 0 0 1\nv +1 0 0 0.5 0.5 0.5\nv 0 1.0e0 -0\nf -3 -2 -1\n"},
        {"continued face", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 \\\n 2 3\n"},
    };
    for (const auto &[name, text] : texts) {
        const Mesh mesh = parseObj(text, "variant.obj");
        ASSERT_EQ(mesh.points.size(), 3u) << name;
        EXPECT_EQ(mesh.points[1], (MeshPoint{1, 0, 0})) << name;
        ASSERT_EQ(mesh.polygons.size(), 1u) << name;
        EXPECT_EQ(pointsOfPolygon(mesh, 0), (std::vector<std::uint32_t>{0, 1, 2})) << name;
        ASSERT_EQ(mesh.surfaces.size(), 1u) << name;
        EXPECT_EQ(mesh.surfaces[0].name, "Default") << name;
    }
}

struct BadObj {
    std::string name;
    std::string text;
    int line;
    std::string problem;
};

void PrintTo(const BadObj &value, std::ostream *out)
{
    *out << value.name;
}

class ObjDamage : public ::testing::TestWithParam<BadObj> {};

TEST_P(ObjDamage, IsRefusedNamingTheLine)
{
    const BadObj &bad = GetParam();
    try {
        parseObj(bad.text, "bad.obj");
        FAIL() << "accepted";
    } catch (const MeshError &error) {
        EXPECT_EQ(error.where(), "line " + std::to_string(bad.line) + " of bad.obj")
            << error.what();
        EXPECT_NE(error.problem().find(bad.problem), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ObjDamage,
    ::testing::Values(
        BadObj{"TwoCoordinates", "v 1 2\n", 1, "needs x, y and z; this one has 2"},
        BadObj{"NotANumber", "v 0 0 0\nv 1 x 3\n", 2, "\"x\" is not a number"},
        BadObj{"IndexZero", "v 0 0 0\nf 1 0 1\n", 2, "vertex index 0"},
        BadObj{"IndexPastThePoints", "v 0 0 0\nf 1 1 1\nf 1 2 3\n", 3,
               "vertex index 2 is past the 1 vertices"},
        BadObj{"RelativeBeforeTheFirst", "v 0 0 0\nf -2 1 1\n", 2, "relative vertex index -2"},
        BadObj{"MalformedReference", "v 0 0 0\nf 1/x/1 1 1\n", 2, "not of the form"},
        BadObj{"NoWholeNumber", "v 0 0 0\nf a 1 1\n", 2, "does not start with a whole number"},
        BadObj{"EmptyFace", "v 0 0 0\nf\n", 2, "a face without vertices"},
        BadObj{"OnePointLine", "v 0 0 0\nl 1\n", 2, "at least two vertices; this one has 1"},
        BadObj{"EmptyPoints", "p\n", 1, "point statement without vertices"},
        BadObj{"UnnamedMaterial", "usemtl  \n", 1, "usemtl without a material name"},
        // Line numbers count CRLF lines, blank lines and both halves of a continued line.
        BadObj{"LineNumbersAfterContinuation",
               "# c\r\n\r\nv 0 0 0\r\nv 1 \\\r\n 0 0\r\nf 1 2 9\r\n", 6,
               "vertex index 9 is past the 2 vertices"}),
    [](const ::testing::TestParamInfo<BadObj> &info) { return info.param.name; });

Mesh mixedMesh()
{
    Mesh mesh;
    mesh.points = {{0.1, 1.0 / 3.0, -2.5e-7}, {1e300, 0, -0.0}, {2, 3, 4}, {5, 6, 7}, {8, 9, 10}};
    // Listed in an order different from first use, with one surface no polygon uses.
    mesh.surfaces = {{"Hair Line", {}}, {"Scalp", {}}, {"Unused", {}}};
    const std::uint32_t quad[] = {0, 1, 2, 3}, tri[] = {2, 3, 4}, pair[] = {4, 0},
                        five[] = {0, 1, 2, 3, 4}, one[] = {3};
    addPolygon(mesh, quad, 1);
    addPolygon(mesh, tri, 1);
    addPolygon(mesh, pair, 0);
    addPolygon(mesh, five, 1);
    addPolygon(mesh, one, 0);
    return mesh;
}

int linesStartingWith(const std::string &text, const std::string &prefix)
{
    std::istringstream lines(text);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.rfind(prefix, 0) == 0;
    return count;
}

TEST(ObjWrite, RoundTripKeepsPointsPolygonsAndSurfaceList)
{
    const Mesh mesh = mixedMesh();
    testing::ScratchDir dir;
    const std::string path = dir.file("mixed.obj");
    writeMesh(mesh, path);
    EXPECT_EQ(readMesh(path), mesh);

    const testing::Bytes bytes = testing::fileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(linesStartingWith(text, "f "), 3);
    EXPECT_EQ(linesStartingWith(text, "l "), 1);
    EXPECT_EQ(linesStartingWith(text, "p "), 1);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"mixed.obj"});
}

TEST(ObjWrite, RefusesNamesOBJCannotHoldAndWritesNothing)
{
    for (const std::string name : {"", "  ", "two\nlines"}) {
        Mesh mesh = mixedMesh();
        mesh.surfaces[2].name = name;
        testing::ScratchDir dir;
        EXPECT_THROW(writeObj(mesh, dir.file("bad.obj")), MeshError)
            << "name of " << name.size() << " bytes";
        EXPECT_TRUE(dir.entries().empty());
    }
}

TEST(ObjWrite, RefusesIndicesPastThePoints)
{
    Mesh mesh = mixedMesh();
    mesh.polygonPoints[0] = 5;
    testing::ScratchDir dir;
    try {
        writeObj(mesh, dir.file("bad.obj"));
        FAIL() << "written";
    } catch (const MeshError &error) {
        EXPECT_EQ(error.problem(), "polygon 0 uses point 5, but the mesh has 5 points");
    }
    EXPECT_TRUE(dir.entries().empty());
}

} // namespace
} // namespace kempt::host
