// OBJ reading and writing: the elements the host keeps, surfaces from usemtl, and refusals.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "hostapp/mesh/lwob.h"
#include "hostapp/mesh/mesh_file.h"
#include "hostapp/mesh/obj_file.h"
#include "hostapp/mesh/sample_mesh.h"
#include "hostapp/mesh/surface_look.h"
#include "mesh_test_support.h"

namespace kempt::host {
namespace {

// The tests feed OBJ text to parseObj or readObj, build meshes by hand for writeObj and encodeObj,
// and often send one through both directions. Reader and writer each negate z and reverse faces,
// so a round trip must restore the mesh exactly, while tests of one direction spell out the
// mirrored values. Surfaces are mostly compared through surfaceLookOf, since OBJ does not carry
// their raw blocks. Large meshes check that text formatted in pieces joins up without loss. This
// helper copies a polygon's run of indices into a vector for comparison and does not check i.
std::vector<std::uint32_t> pointsOfPolygon(const Mesh &mesh, std::size_t i)
{
    const auto points = pointsOf(mesh, mesh.polygons[i]);
    return {points.begin(), points.end()};
}

// The fixture is right-handed: z changes sign and faces (not lines) reverse their order.
TEST(ObjRead, FixtureKeepsElementsSurfacesAndOrder)
{
    const Mesh mesh = readObj(std::string(KEMPT_FIXTURE_DIR) + "/two_surfaces.obj");
    ASSERT_EQ(mesh.points.size(), 5u);
    // The file's z is 1; the reader negates it.
    EXPECT_EQ(mesh.points[2], (MeshPoint{1.0, 0.0, -1.0}));
    EXPECT_EQ(mesh.points[4], (MeshPoint{0.5, 1.0, -0.5}));
    EXPECT_EQ(mesh.parts, (std::vector<MeshPart>{{"sample", 0, 0}}));
    ASSERT_EQ(mesh.surfaces.size(), 3u);
    // Default is the surface given to elements that come before any usemtl.
    EXPECT_EQ(mesh.surfaces[0].name, "Default");
    EXPECT_EQ(mesh.surfaces[1].name, "Roof");
    EXPECT_EQ(mesh.surfaces[2].name, "Guide Lines");

    const std::vector<std::vector<std::uint32_t>> points = {{2, 1, 0}, {4, 0, 3}, {0, 4},   {4, 2},
                                                            {1},       {3},       {4, 2, 1}};
    const std::vector<std::uint32_t> surfaces = {0, 1, 2, 2, 2, 2, 1};
    // Checked fatally, because the loop below indexes the mesh by the length of the expected list.
    ASSERT_EQ(mesh.polygons.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(pointsOfPolygon(mesh, i), points[i]) << "polygon " << i;
        EXPECT_EQ(mesh.polygons[i].surface, surfaces[i]) << "polygon " << i;
        // Lines and points carry the face flag as well; only their number of points sets them
        // apart.
        EXPECT_EQ(mesh.polygons[i].flags, POLYGON_FACE);
    }
}

// Roof is in the material library: Kd 0.8 0.2 0.4, Ks 0.5, Ns 32; without a kempt_diffuse comment
// its Kd is all diffuse.
TEST(ObjRead, MaterialLibraryColoursItsSurfaces)
{
    const Mesh mesh = readObj(std::string(KEMPT_FIXTURE_DIR) + "/two_surfaces.obj");
    const auto colour = findSurfSubchunk(mesh.surfaces[1].data, "COLR");
    ASSERT_TRUE(colour);
    // Colour bytes are shares of 255: 0.8, 0.2 and 0.4 give 204, 51 and 102. The fourth byte of
    // COLR is zero.
    EXPECT_EQ(std::vector<std::uint8_t>(colour->begin(), colour->end()),
              (std::vector<std::uint8_t>{204, 51, 102, 0}));
    const auto specular = findSurfSubchunk(mesh.surfaces[1].data, "SPEC");
    ASSERT_TRUE(specular && specular->size() == 2);
    // SPEC is a big-endian two-byte number in which 256 stands for 1.0, so Ks 0.5 becomes 128.
    EXPECT_EQ(((*specular)[0] << 8) | (*specular)[1], 128);
    EXPECT_EQ(surfaceLookOf(mesh.surfaces[1].data), (SurfaceLook{{204, 51, 102}, 256, 128, 32}));
    // A surface the library does not define keeps an empty block; the reader does not fill in
    // defaults.
    EXPECT_TRUE(mesh.surfaces[0].data.empty());
    EXPECT_TRUE(mesh.surfaces[2].data.empty());
}

// Variations seen in files from other tools; each text holds the same triangle.
TEST(ObjRead, ToleratesCommonVariations)
{
    // The second text means an index can't be judged until all vertices are read. In the fifth, -3
    // -2 -1 count back from the latest vertex and so name the same corners as 1 2 3.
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
        // Corners 1 2 3 become zero-based and reversed, hence 2 1 0.
        EXPECT_EQ(pointsOfPolygon(mesh, 0), (std::vector<std::uint32_t>{2, 1, 0})) << name;
        ASSERT_EQ(mesh.surfaces.size(), 1u) << name;
        EXPECT_EQ(mesh.surfaces[0].name, "Default") << name;
    }
}

// The line counts from one, and problem is only a part of the expected message.
struct BadObj {
    std::string name;
    std::string text;
    int line;
    std::string problem;
};

// Shows a failing case by name instead of its raw text. GoogleTest finds this through the
// argument's namespace, so it must stay in the same one as BadObj.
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
        // The place is compared whole, so a wrong line number fails the case even when the message
        // fits.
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
        BadObj{"NotANumberCoordinate", "v 0 0 0\nv 0 nan 0\n", 2,
               "vertex coordinate \"nan\" is not a finite number"},
        BadObj{"InfiniteCoordinate", "v -inf 0 0\n", 1,
               "vertex coordinate \"-inf\" is not a finite number"},
        BadObj{"ZeroByteInMaterialName", std::string("v 0 0 0\nusemtl A\0B\nf 1 1 1\n", 23), 2,
               "material name \"A\\x00B\" holds a zero byte"},
        BadObj{"ZeroByteInObjectName", std::string("o A\0B\nv 0 0 0\n", 14), 1,
               "object name \"A\\x00B\" holds a zero byte"},
        // Line numbers count CRLF lines, blank lines and both halves of a continued line.
        BadObj{"LineNumbersAfterContinuation",
               "# c\r\n\r\nv 0 0 0\r\nv 1 \\\r\n 0 0\r\nf 1 2 9\r\n", 6,
               "vertex index 9 is past the 2 vertices"}),
    [](const ::testing::TestParamInfo<BadObj> &info) { return info.param.name; });

// Five polygons that use every OBJ element: three faces, a line and a point. Other tests change
// copies of it, so its order of surfaces and polygons is part of what they expect.
Mesh mixedMesh()
{
    Mesh mesh;
    // Values that expose lost digits: a third needs full double precision, and 1e300 is beyond a
    // float, so this mesh suits OBJ but not LWOB.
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

std::string fileText(const std::string &path)
{
    const testing::Bytes bytes = testing::fileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(ObjWrite, RoundTripKeepsPointsPolygonsSurfaceListAndLooks)
{
    Mesh mesh = mixedMesh();
    // Only Scalp gets a block. The other two stay empty, so their looks must come back as the
    // defaults through the library.
    mesh.surfaces[1].data = surfaceBlockOf({{74, 50, 36}, 204, 26, 64});
    testing::ScratchDir dir;
    const std::string path = dir.file("mixed.obj");
    writeMesh(mesh, path);
    const Mesh back = readMesh(path);
    EXPECT_EQ(back.points, mesh.points);
    // Includes each polygon's surface index, so it also fails if the surface list returns in
    // another order.
    EXPECT_EQ(back.polygons, mesh.polygons);
    EXPECT_EQ(back.polygonPoints, mesh.polygonPoints);
    ASSERT_EQ(back.surfaces.size(), mesh.surfaces.size());
    for (std::size_t i = 0; i < mesh.surfaces.size(); ++i) {
        EXPECT_EQ(back.surfaces[i].name, mesh.surfaces[i].name);
        EXPECT_EQ(surfaceLookOf(back.surfaces[i].data), surfaceLookOf(mesh.surfaces[i].data));
    }
    EXPECT_EQ(surfaceLookOf(back.surfaces[0].data), SurfaceLook{}); // the host's defaults

    const std::string text = fileText(path);
    EXPECT_EQ(linesStartingWith(text, "mtllib mixed.mtl"), 1);
    EXPECT_EQ(linesStartingWith(text, "f "), 3);
    EXPECT_EQ(linesStartingWith(text, "l "), 1);
    EXPECT_EQ(linesStartingWith(text, "p "), 1);
    // The polygons use surfaces 1, 1, 0, 1, 0, which makes four runs and so four statements after
    // the three of the list.
    EXPECT_EQ(linesStartingWith(text, "usemtl "), 3 + 4); // the list up front, then the changes
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"mixed.mtl", "mixed.obj"}));
}

// The whole text of a small mesh in two parts: the coordinates and faces mirrored, lines and
// points in their own order, the surface list not repeated where first use shows it.
TEST(ObjWrite, WritesMirroredPartsAndTheirMaterials)
{
    Mesh mesh;
    // The -0.0 is there for its sign: negated it must be written as 0, and not as -0.
    mesh.points = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1.5}, {2, 2, -0.0}, {3, 2, 0.25}};
    mesh.surfaces = {{"Silm\xE4", surfaceBlockOf({{255, 0, 128}, 128, 64, 256})}, {"Hair", {}}};
    // A part names its first point and first polygon and runs to the start of the next, so hair
    // holds points 3 and 4 and polygons 1 and 2.
    mesh.parts = {{"head", 0, 0}, {"hair", 3, 1}};
    const std::uint32_t tri[] = {0, 1, 2}, line[] = {3, 4}, dot[] = {4};
    addPolygon(mesh, tri, 0);
    addPolygon(mesh, line, 1);
    addPolygon(mesh, dot, 1);
    testing::ScratchDir dir;
    writeObj(mesh, dir.file("two parts.obj"));
    EXPECT_EQ(fileText(dir.file("two parts.obj")),
              "# 5 points, 3 polygons, 2 surfaces; z and face order mirrored from the host's "
              "left-handed coordinates\n"
              "mtllib two_parts.mtl\n"
              "o head\nv 0 0 -1\nv 1 0 -1\nv 0 1 -1.5\nusemtl Silm\xC3\xA4\nf 3 2 1\n"
              "o hair\nv 2 2 0\nv 3 2 -0.25\nusemtl Hair\nl 4 5\np 5\n");
    // Colour bytes are divided by 255 and the other shares by 256: 128 gives Kd 0.50196 but a
    // diffuse share of 0.5. Hair has no block, so its lines show the defaults, colour 200 and
    // diffuse 255, which is 0.99609375.
    EXPECT_EQ(fileText(dir.file("two_parts.mtl")),
              "# 2 materials; Kd is the surface colour, the kempt_diffuse comment the share of it "
              "reflected diffusely\n"
              "\nnewmtl Silm\xC3\xA4\nKd 1 0 0.5019607843137255\nKs 0.25 0.25 0.25\nNs 256\n"
              "illum 2\n# kempt_diffuse 0.5\n"
              "\nnewmtl Hair\nKd 0.7843137254901961 0.7843137254901961 0.7843137254901961\n"
              "Ks 0 0 0\nNs 16\nillum 2\n# kempt_diffuse 0.99609375\n");
    const Mesh back = readObj(dir.file("two parts.obj"));
    EXPECT_EQ(back.parts, mesh.parts);
    EXPECT_EQ(back.points, mesh.points);
    EXPECT_EQ(back.polygonPoints, mesh.polygonPoints);
    // The Latin-1 byte went out as UTF-8 and is not turned back on reading.
    EXPECT_EQ(back.surfaces[0].name, "Silm\xC3\xA4");
}

// Several megabytes, so that lines straddle the writer's buffer flushes: the file holds exactly
// the lines a plain line-by-line formatting gives, and encodeObj the same text.
TEST(ObjWrite, LargeFilesAreTheLinesFormattedOneByOne)
{
    Mesh mesh;
    mesh.surfaces = {{"Scalp", {}}};
    std::string expected = "# 150000 points, 149998 polygons, 1 surfaces; z and face order "
                           "mirrored from the host's left-handed coordinates\n"
                           "mtllib big.mtl\n";
    // Uses std::to_chars, not the writer's own number code, so the expected text is independent of
    // what is tested. 32 bytes are enough, as the shortest form needs at most 24.
    auto number = [](double value) {
        char digits[32];
        return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    };
    for (int i = 0; i < 150000; ++i) {
        // Mixes sizes and signs: x within a third of zero, y from -0.01 to just under 0.005, z up
        // to 100000 either way.
        const MeshPoint p{std::sin(i * 0.37) / 3, i * 1e-7 - 0.01, std::cos(i * 1.3) * 1e5};
        addPoint(mesh, p);
        expected += "v " + number(p.x) + " " + number(p.y) + " " + number(-p.z) + "\n";
    }
    expected += "usemtl Scalp\n";
    // A strip in which each triangle starts one point later, giving 149998 faces; the first reads
    // "f 3 2 1".
    for (std::uint32_t i = 0; i + 2 < 150000; ++i) {
        const std::uint32_t triangle[3] = {i, i + 1, i + 2};
        addPolygon(mesh, triangle, 0);
        expected += "f " + std::to_string(i + 3) + " " + std::to_string(i + 2) + " " +
                    std::to_string(i + 1) + "\n";
    }
    // Guards the test itself: with a smaller text the buffer flushes might not be reached.
    ASSERT_GT(expected.size(), std::size_t{8} << 20);
    const ObjText text = encodeObj(mesh, "big.obj");
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both multi-megabyte strings on a
    // failure.
    EXPECT_TRUE(text.obj == expected) << "the text differs from the plain formatting";
    testing::ScratchDir dir;
    writeObj(mesh, dir.file("big.obj"));
    EXPECT_TRUE(fileText(dir.file("big.obj")) == expected) << "the file differs from the text";
    EXPECT_EQ(fileText(dir.file("big.mtl")), text.materials);
}

// The writer formats a large mesh in chunks, on worker threads when the process may use more
// than one core: on one core and on all it writes the same bytes, and they read back to the
// mesh, with runs of surfaces and parts that begin and end at and beside the chunks' edges.
// The mesh's OBJ text written with the process held to its first core (the writer formats
// alone) and again with all of its cores (the writer formats on worker threads).
void encodeOnOneCoreAndOnAll(const Mesh &mesh, const char *name, ObjText &alone, ObjText &spread)
{
    // The results come back through references because ASSERT macros need a function returning
    // void. A failed one leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Picks the lowest core the process is allowed to use. Core 0 may be outside the mask, and
    // asking for it alone would then fail.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    alone = encodeObj(mesh, name);
    // The full mask must be back before the second call, since new threads inherit the mask of the
    // thread that starts them.
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    spread = encodeObj(mesh, name);
}

TEST(ObjWrite, LargeFilesAreTheSameBytesOnOneCoreAndOnAll)
{
    // Has to equal the writer's own chunk size. With another value the test could still pass, but
    // its runs and parts would no longer fall on the chunk edges.
    constexpr std::uint32_t CHUNK = 1u << 15; // the writer's lines a chunk
    Mesh mesh;
    mesh.surfaces = {{"Scalp", {}}, {"Fiber_Scalp", {}}, {"Skin", {}}};
    const std::uint32_t pointCount = 3 * CHUNK + 17;
    for (std::uint32_t i = 0; i < pointCount; ++i)
        addPoint(mesh, {std::sin(i * 0.37) / 3, i * 1e-7 - 0.01, std::cos(i * 1.3) * 1e5});
    // Surface runs that change at a chunk's first polygon, at its last, and one past it.
    const std::uint32_t changes[] = {CHUNK - 1, CHUNK, 2 * CHUNK + 1, 3 * CHUNK - 2};
    // The surface steps on at polygons 32767, 32768, 65537 and 98302, so Fiber_Scalp first covers
    // the single polygon 32767, Skin takes over at 32768, and Scalp returns at 65537.
    std::uint32_t surface = 0;
    for (std::uint32_t i = 0; i + 2 < pointCount; ++i) {
        if (std::find(std::begin(changes), std::end(changes), i) != std::end(changes))
            surface = (surface + 1) % 3;
        const std::uint32_t corners[3] = {i, i + 1, i + 2};
        // One, two or three corners in turn, so point, line and face statements alternate across
        // the chunk edges.
        addPolygon(mesh, std::span<const std::uint32_t>(corners, 1 + i % 3), surface);
    }
    // Two parts share a start, and a part ends where the next begins, so it is hair that holds
    // nothing; the part named empty has points 32768 to 65540 and polygons 65536 to 98303.
    mesh.parts = {{"head", 0, 0}, {"hair", CHUNK, 2 * CHUNK}, {"empty", CHUNK, 2 * CHUNK},
                  {"tail", 2 * CHUNK + 5, 3 * CHUNK}};

    ObjText alone, spread;
    ASSERT_NO_FATAL_FAILURE(encodeOnOneCoreAndOnAll(mesh, "big.obj", alone, spread));
    EXPECT_TRUE(alone.obj == spread.obj) << "one core and all cores wrote different text";

    // encodeObj makes no file, so the named library need not exist; the reader accepts that, and
    // surfaces are then compared by name only.
    const Mesh back = parseObj(spread.obj, "big.obj", ".");
    EXPECT_EQ(back.points, mesh.points);
    EXPECT_EQ(back.parts, mesh.parts);
    ASSERT_EQ(back.polygons.size(), mesh.polygons.size());
    for (std::size_t i = 0; i < mesh.polygons.size(); ++i) {
        const auto written = pointsOf(mesh, mesh.polygons[i]);
        const auto read = pointsOf(back, back.polygons[i]);
        ASSERT_EQ(back.surfaces[back.polygons[i].surface].name,
                  mesh.surfaces[mesh.polygons[i].surface].name)
            << "polygon " << i;
        ASSERT_TRUE(std::equal(written.begin(), written.end(), read.begin(), read.end()))
            << "polygon " << i;
    }
}

// The writer's buffer is sized for the largest chunk of points; polygons of many corners on few
// points make far more text than that, which must still arrive whole, on one core and on all.
TEST(ObjWrite, PolygonTextLargerThanThePointsTextArrivesWhole)
{
    Mesh mesh;
    mesh.surfaces = {{"Scalp", {}}};
    for (std::uint32_t i = 0; i < 12; ++i)
        addPoint(mesh, {i * 0.25, 1.0 / (i + 1), -0.5 * i});
    std::vector<std::uint32_t> corners;
    for (std::uint32_t i = 0; i < 40000; ++i) {
        corners.clear();
        // 3 to 11 corners, always fewer than the 12 points, so no polygon repeats one. The whole
        // mesh comes to 279990 corners.
        for (std::uint32_t k = 0; k < 3 + i % 9; ++k)
            corners.push_back((i + k) % 12);
        addPolygon(mesh, corners, 0);
    }

    ObjText alone, spread;
    ASSERT_NO_FATAL_FAILURE(encodeOnOneCoreAndOnAll(mesh, "many.obj", alone, spread));
    EXPECT_TRUE(alone.obj == spread.obj) << "one core and all cores wrote different text";

    const Mesh back = parseObj(alone.obj, "many.obj", ".");
    EXPECT_EQ(back.points, mesh.points);
    ASSERT_EQ(back.polygons.size(), mesh.polygons.size());
    for (std::size_t i = 0; i < mesh.polygons.size(); ++i) {
        const auto written = pointsOf(mesh, mesh.polygons[i]);
        const auto read = pointsOf(back, back.polygons[i]);
        ASSERT_TRUE(std::equal(written.begin(), written.end(), read.begin(), read.end()))
            << "polygon " << i;
    }
}

// A reader that takes OBJ as right-handed with counter-clockwise fronts sees every face of the
// sample head facing the way the host's normal does, mirrored: (x, y, -z).
TEST(ObjWrite, RightHandedReadersSeeTheHostsNormalsMirrored)
{
    const Mesh mesh = sampleMesh();
    testing::ScratchDir dir;
    writeObj(mesh, dir.file("head.obj"));
    std::istringstream lines(fileText(dir.file("head.obj")));
    std::vector<MeshPoint> points;
    // Counts "f" lines and doubles as the polygon's index, which works because the writer keeps
    // polygon order.
    std::size_t face = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string keyword;
        fields >> keyword;
        if (keyword == "v") {
            MeshPoint p;
            fields >> p.x >> p.y >> p.z;
            points.push_back(p);
        } else if (keyword == "f") {
            std::size_t a = 0, b = 0, c = 0;
            fields >> a >> b >> c;
            // OBJ counts vertices from one. Only the first three corners of a face are used.
            const MeshPoint &p = points[a - 1], &q = points[b - 1], &r = points[c - 1];
            const double ux = q.x - p.x, uy = q.y - p.y, uz = q.z - p.z;
            const double vx = r.x - p.x, vy = r.y - p.y, vz = r.z - p.z;
            // The cross product of the two edges points toward a viewer who sees the corners
            // counter-clockwise in right-handed space. A face without area would divide by zero
            // below, and the resulting NaN fails the comparisons.
            const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
            const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
            const MeshPoint host = polygonNormal(mesh, mesh.polygons[face]);
            EXPECT_NEAR(nx / length, host.x, 1e-5) << "face " << face;
            EXPECT_NEAR(ny / length, host.y, 1e-5) << "face " << face;
            EXPECT_NEAR(nz / length, -host.z, 1e-5) << "face " << face;
            ++face;
        }
    }
    // Without this the test would pass even if no face had been read.
    EXPECT_EQ(face, mesh.polygons.size());
}

TEST(ObjWrite, RefusesNamesOBJCannotHoldAndWritesNothing)
{
    // These names could not be read back as given: a line break ends the statement, a final
    // backslash joins the next line, and the reader trims blanks at the ends.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"", "is empty"},
        {"  ", "is empty"},
        {"two\nlines", "holds a line break"},
        {std::string("A\0B", 3), "holds a zero byte"},
        {"Dir\\", "ends with a backslash"},
        {" Skin", "starts or ends with a blank"},
        {"Skin\t", "starts or ends with a blank"},
    };
    for (const auto &[name, problem] : names) {
        // Tried on surface 2, which no polygon uses, and on a part, so both kinds of name are
        // checked whether or not they are used.
        for (const bool asPart : {false, true}) {
            Mesh mesh = mixedMesh();
            if (asPart)
                mesh.parts = {{name, 0, 0}};
            else
                mesh.surfaces[2].name = name;
            testing::ScratchDir dir;
            try {
                writeObj(mesh, dir.file("bad.obj"));
                ADD_FAILURE() << "written: " << ::testing::PrintToString(name);
            } catch (const MeshError &error) {
                EXPECT_NE(error.problem().find(problem), std::string::npos) << error.what();
            }
            // Neither the .obj nor the .mtl may be there, so the names must be refused before
            // either file is put in place.
            EXPECT_TRUE(dir.entries().empty());
        }
    }
}

// What the writer takes, the reader gives back; Latin-1 names come back as UTF-8, and two
// names that become one are refused.
TEST(ObjWrite, NamesReadBackAsWritten)
{
    // A # or a backslash inside a name is kept as part of it and starts neither a comment nor a
    // continued line.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"Guide Lines", "Guide Lines"}, {"Hair #2", "Hair #2"},           {"Dir\\x", "Dir\\x"},
        {"Silm\xE4", "Silm\xC3\xA4"},   {"\xE6\x97\xA5", "\xE6\x97\xA5"}, {"a\\ b", "a\\ b"},
    };
    for (const auto &[name, read] : names) {
        Mesh mesh = mixedMesh();
        mesh.surfaces[1].name = name;
        testing::ScratchDir dir;
        writeObj(mesh, dir.file("names.obj"));
        const Mesh back = readObj(dir.file("names.obj"));
        ASSERT_EQ(back.surfaces.size(), 3u) << name;
        EXPECT_EQ(back.surfaces[1].name, read);
        EXPECT_EQ(back.polygons, mesh.polygons) << name;
    }
    // Different bytes in the mesh but the same UTF-8 text in the file, where the reader could no
    // longer tell the two surfaces apart.
    Mesh twice = mixedMesh();
    twice.surfaces[0].name = "Silm\xE4";
    twice.surfaces[1].name = "Silm\xC3\xA4";
    testing::ScratchDir dir;
    EXPECT_THROW(writeObj(twice, dir.file("twice.obj")), MeshError);
}

TEST(ObjRead, TextWithoutVertexOrFaceIsNotAnObjMesh)
{
    // The third text holds valid statements, yet none makes a vertex or an element. The error
    // names just the file, as no single line is to blame.
    for (const std::string &text : {std::string(), std::string("# only a comment\n"),
                                    std::string("mtllib a.mtl\nusemtl A\no thing\n")}) {
        try {
            parseObj(text, "empty.obj");
            ADD_FAILURE() << "accepted " << ::testing::PrintToString(text);
        } catch (const MeshError &error) {
            EXPECT_EQ(error.problem(), "not an OBJ mesh: no vertex and no face");
            EXPECT_EQ(error.where(), "empty.obj");
        }
    }
    EXPECT_EQ(parseObj("v 1 2 3\n", "cloud.obj").points.size(), 1u); // points alone are a mesh
}

// Other tools' libraries: one-value colours, statements the host does not use, broken
// numbers and non-finite values skipped, the first definition of a name counts.
TEST(ObjRead, MaterialLibrariesOfOtherToolsAreReadLeniently)
{
    testing::ScratchDir dir;
    const std::string library = "newmtl Grey\nKd 0.5\nNs nan\nKs 1 x 1\nmap_Kd grey.png\n"
                                "newmtl Grey\nKd 1 1 1\n"
                                "newmtl  Spaced Name \r\nKd 0 1 0 # green\nKs 2 2 2\nNs 5000\n";
    testing::writeBytes(dir.file("lib.mtl"), testing::Bytes(library.begin(), library.end()));
    // The third argument is the folder in which mtllib names are looked up; missing.mtl is not
    // there, and that is no error.
    const Mesh mesh = parseObj("mtllib lib.mtl missing.mtl\nv 0 0 0\nusemtl Grey\np 1\n"
                               "usemtl Spaced Name\np 1\nusemtl Other\np 1\n",
                               "other.obj", dir.file(""));
    ASSERT_EQ(mesh.surfaces.size(), 3u);
    // The single Kd value serves all three channels, and 0.5 * 255 rounds up to 128. The bad Ns
    // and Ks lines leave the defaults 16 and 0, and the second Grey changes nothing.
    EXPECT_EQ(surfaceLookOf(mesh.surfaces[0].data), (SurfaceLook{{128, 128, 128}, 256, 0, 16}));
    // Ks 2 becomes 512 and Ns stays 5000, so values above the usual range are not cut back. The
    // blanks around the name are dropped, or usemtl would not find it.
    EXPECT_EQ(surfaceLookOf(mesh.surfaces[1].data), (SurfaceLook{{0, 255, 0}, 256, 512, 5000}));
    EXPECT_TRUE(mesh.surfaces[2].data.empty());
}

TEST(ObjWrite, RefusesIndicesPastThePoints)
{
    Mesh mesh = mixedMesh();
    // The smallest index that is out of range: the mesh has points 0 to 4.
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
