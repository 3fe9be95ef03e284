// LWOB files made by hand: the layouts real files use that must be accepted, the damage that
// must be refused with a message naming the chunk, and what the writer refuses to write.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "hostapp/mesh/lwob.h"
#include "hostapp/mesh/mesh_file.h"
#include "mesh_test_support.h"

namespace kempt::host {
namespace {

using testing::Bytes;
using testing::chunk;
using testing::lwobForm;
using testing::u2s;

// Five points of three floats make 60 bytes of PNTS data. Every coordinate is exact in binary
// float, so tests can compare the decoded doubles with ==. The count matters too: index 4 is the
// last valid one, and the damage cases use 5 as the first invalid one.
const std::vector<std::array<float, 3>> SQUARE_AND_APEX = {
    {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0.5f, 1, 0.5f}};

Bytes squarePoints()
{
    return chunk("PNTS", testing::pointsData(SQUARE_AND_APEX));
}
// The list order fixes the surface numbers that polygons use: Floor is 1 and Roof is 2. "Floor"
// plus its zero takes 6 bytes, and "Roof" plus its zero takes 5 and is padded to 6, so the chunk
// data is 12 bytes.
Bytes twoNames()
{
    return chunk("SRFS", testing::namesData({"Floor", "Roof"}));
}
// A quad on surface 1 and a triangle on surface 2.
Bytes twoPolygons()
{
    // Each record is a point count, the point indices and a surface number counted from 1. The
    // values split as 4 | 0 1 2 3 | 1 and 3 | 0 1 4 | 2, which is 11 two-byte values or 22 bytes.
    return chunk("POLS", u2s({4, 0, 1, 2, 3, 1, 3, 0, 1, 4, 2}));
}
// The two 16-bit values are only a way to spell the four COLR bytes 10 20 30 00. The name in front
// is what ties the block to its SRFS entry.
Bytes floorSurface()
{
    return chunk("SURF", testing::cat({testing::namesData({"Floor"}),
                                       testing::subchunk("COLR", u2s({0x1020, 0x3000}))}));
}
Bytes roofSurface()
{
    return chunk("SURF", testing::cat({testing::namesData({"Roof"}),
                                       testing::subchunk("DIFF", u2s({256}))}));
}

// The baseline that the other tests rearrange or damage. After the 12-byte FORM header the chunks
// take 68, 20, 30, 24 and 22 bytes, 176 in all. Several tests patch or expect fixed byte offsets,
// so a change to any of the builders above moves them.
Bytes wellFormed()
{
    return lwobForm({squarePoints(), twoNames(), twoPolygons(), floorSurface(), roofSurface()});
}

TEST(LwobLayout, WellFormedObjectReadsAsBuilt)
{
    const Mesh mesh = decodeLwob(wellFormed(), "hand.lwo");
    ASSERT_EQ(mesh.points.size(), 5u);
    EXPECT_EQ(mesh.points[4], (MeshPoint{0.5, 1.0, 0.5}));
    ASSERT_EQ(mesh.polygons.size(), 2u);
    // All polygons share one flat index list, and each polygon holds only its start and count in
    // it. The quad fills slots 0 to 3, so the triangle starts at slot 4.
    EXPECT_EQ(std::vector<std::uint32_t>(mesh.polygonPoints),
              (std::vector<std::uint32_t>{0, 1, 2, 3, 0, 1, 4}));
    // Surface numbers count from 1 in the file and from 0 in the mesh, so the stored 1 and 2
    // arrive as 0 and 1.
    EXPECT_EQ(mesh.polygons[0].surface, 0u);
    EXPECT_EQ(mesh.polygons[1].surface, 1u);
    EXPECT_EQ(mesh.polygons[1].firstPoint, 4u);
    ASSERT_EQ(mesh.surfaces.size(), 2u);
    // The surface data starts after the padded name: sub-chunks are kept as raw bytes, headers
    // included, and not decoded into fields.
    EXPECT_EQ(mesh.surfaces[0].data, (testing::subchunk("COLR", u2s({0x1020, 0x3000}))));
    EXPECT_EQ(mesh.surfaces[1].data, (testing::subchunk("DIFF", u2s({256}))));
}

// Real files put SRFS first, PNTS first, or SURF chunks in another order than SRFS.
TEST(LwobLayout, ChunkOrderDoesNotMatter)
{
    const Mesh expected = decodeLwob(wellFormed(), "hand.lwo");
    // The second and third orders put POLS before the points or the names it refers to, so its
    // indices can be checked only once the whole FORM has been walked. SURF before SRFS must not
    // change the surface order either, as the numbers in POLS follow SRFS.
    const std::vector<Bytes> orders = {
        lwobForm({twoNames(), squarePoints(), twoPolygons(), floorSurface(), roofSurface()}),
        lwobForm({twoPolygons(), roofSurface(), twoNames(), floorSurface(), squarePoints()}),
        lwobForm({roofSurface(), floorSurface(), twoPolygons(), squarePoints(), twoNames()}),
    };
    for (std::size_t i = 0; i < orders.size(); ++i) {
        EXPECT_EQ(decodeLwob(orders[i], "hand.lwo"), expected) << "order " << i;
    }
}

TEST(LwobLayout, UnknownChunksAndOddPaddingAreSkipped)
{
    const Bytes oddChunk = chunk("CRVS", {1, 2, 3}); // odd size, so a pad byte follows
    // An 8-byte header, 3 data bytes and 1 pad byte. This checks the helper itself: without the
    // pad, the test would not exercise the skipping of odd chunks.
    ASSERT_EQ(oddChunk.size(), 12u);
    const Bytes bytes = lwobForm({oddChunk, squarePoints(), chunk("ZZZZ", {}), twoNames(),
                                  twoPolygons(), floorSurface(), roofSurface()});
    EXPECT_EQ(decodeLwob(bytes, "hand.lwo"), decodeLwob(wellFormed(), "hand.lwo"));
}

TEST(LwobLayout, TrailingBytesAfterTheFormAreIgnored)
{
    Bytes bytes = wellFormed();
    // The FORM size still describes only the original bytes, so the reader has to stop there and
    // not try to read the rest as another chunk header.
    bytes.insert(bytes.end(), {0, 0, 0, 0, 'j', 'u', 'n', 'k', 1});
    EXPECT_EQ(decodeLwob(bytes, "hand.lwo"), decodeLwob(wellFormed(), "hand.lwo"));
}

TEST(LwobLayout, MissingPadAfterAnOddLastChunkIsTolerated)
{
    Bytes bytes = lwobForm({squarePoints(), twoNames(), twoPolygons(), chunk("TAIL", {7})});
    bytes.pop_back(); // the pad byte
    // The FORM size has to shrink along with the file, or the reader would refuse it as truncated.
    // Patching the low byte is enough here: the size is 4 + 68 + 20 + 30 + 10 = 132, so it becomes
    // 131 with no borrow from the next byte.
    bytes[7] = static_cast<std::uint8_t>(bytes[7] - 1);
    EXPECT_EQ(decodeLwob(bytes, "hand.lwo").polygons.size(), 2u);
}

// Names keep their bytes; a name of odd length is padded in SRFS and in SURF.
TEST(LwobLayout, NamesKeepLatin1BytesAndOddLengths)
{
    const std::string eye = "Silm\xE4"; // 5 bytes + zero: even, no pad
    const std::string lens = "Lens";    // 4 bytes + zero: odd, padded
    // The SURF chunks come in the opposite order to SRFS and carry different GLOS values, 64 for
    // the first name and 16 for the second. Matching by position would swap them, and a wrong pad
    // after either name would misplace the sub-chunk behind it.
    const Bytes bytes = lwobForm({
        chunk("SRFS", testing::namesData({lens, eye})),
        squarePoints(),
        chunk("POLS", u2s({3, 0, 1, 2, 2, 3, 0, 1, 4, 1})),
        chunk("SURF",
              testing::cat({testing::namesData({eye}), testing::subchunk("GLOS", u2s({64}))})),
        chunk("SURF",
              testing::cat({testing::namesData({lens}), testing::subchunk("GLOS", u2s({16}))})),
    });
    const Mesh mesh = decodeLwob(bytes, "hand.lwo");
    ASSERT_EQ(mesh.surfaces.size(), 2u);
    EXPECT_EQ(mesh.surfaces[0].name, lens);
    EXPECT_EQ(mesh.surfaces[1].name, eye);
    EXPECT_EQ(mesh.surfaces[0].data, (testing::subchunk("GLOS", u2s({16}))));
    EXPECT_EQ(mesh.surfaces[1].data, (testing::subchunk("GLOS", u2s({64}))));
}

// The unlisted name is appended after the listed ones, so it gets index 2 and the numbers used in
// POLS keep their meaning. Roof is listed but has no SURF here, which is accepted and leaves its
// data empty.
TEST(LwobLayout, SurfWithoutAListedNameBecomesAnExtraSurface)
{
    const Bytes extra = chunk(
        "SURF", testing::cat({testing::namesData({"Spare"}), testing::subchunk("DIFF", u2s({1}))}));
    const Bytes bytes =
        lwobForm({squarePoints(), twoNames(), twoPolygons(), extra, floorSurface()});
    const Mesh mesh = decodeLwob(bytes, "hand.lwo");
    ASSERT_EQ(mesh.surfaces.size(), 3u);
    EXPECT_EQ(mesh.surfaces[2].name, "Spare");
    EXPECT_EQ(mesh.surfaces[0].data, (testing::subchunk("COLR", u2s({0x1020, 0x3000}))));
    EXPECT_TRUE(mesh.surfaces[1].data.empty());
}

// A negative surface index announces detail polygons; they are flagged, not usable faces, and
// a detail's own details join the same run.
TEST(LwobLayout, DetailPolygonsAreFlaggedAndWrittenBack)
{
    // The sign of the surface number is only a marker: -1 still means surface 1 and -2 surface 2,
    // and the value after it is the number of details that follow. The mesh therefore gets
    // surfaces 0, 1, 1, 0, 1 in file order.
    const Bytes bytes = lwobForm({
        squarePoints(), twoNames(),
        chunk("POLS", u2s({4, 0, 1, 2,  3, -1, 2, // quad on Floor with two details
                           3, 0, 1, 4,  2,        // detail 1
                           2, 2, 3, -2, 1,        // detail 2, itself with one detail
                           1, 4, 1,               // detail of detail 2
                           3, 1, 2, 4,  2})),     // an ordinary triangle again
    });
    const Mesh mesh = decodeLwob(bytes, "hand.lwo");
    ASSERT_EQ(mesh.polygons.size(), 5u);
    const std::vector<std::uint32_t> flags = {POLYGON_FACE, POLYGON_FACE | POLYGON_DETAIL,
                                              POLYGON_FACE | POLYGON_DETAIL,
                                              POLYGON_FACE | POLYGON_DETAIL, POLYGON_FACE};
    const std::vector<std::uint32_t> surfaces = {0, 1, 1, 0, 1};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(mesh.polygons[i].flags, flags[i]) << i;
        EXPECT_EQ(mesh.polygons[i].surface, surfaces[i]) << i;
    }
    // POLYGON_FACE is set on details as well, so testing that bit alone would let them through.
    // Callers have to ask isUsableFace, which also looks at the detail flag.
    EXPECT_TRUE(isUsableFace(mesh.polygons[0].flags));
    EXPECT_FALSE(isUsableFace(mesh.polygons[1].flags));

    const Bytes written = encodeLwob(mesh, "hand.lwo");
    // The hand-made file has no SURF chunks, and the writer fills in default data for such
    // surfaces. The expected mesh needs the same defaults before the two can compare equal.
    EXPECT_EQ(decodeLwob(written, "hand.lwo"), testing::withDefaultSurfaceData(mesh));
}

// One refusal case: the bytes to decode and the two parts of the error they must cause. The name
// serves both as the printed value and, stripped to letters and digits, as the test name.
struct Damage {
    std::string name;
    Bytes bytes;
    std::string where;   // expected MeshError::where(), before " of bad.lwo"
    std::string problem; // expected part of MeshError::problem()
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the struct. Without it, a failing case would be printed as a dump of its bytes.
void PrintTo(const Damage &value, std::ostream *out)
{
    *out << value.name;
}

// Overwrites the four size bytes at offsets 4 to 7 of its own copy and leaves the rest as it is.
// The bytes must already hold a full FORM header, since nothing is inserted.
Bytes withFormSize(Bytes bytes, std::uint32_t size)
{
    Bytes field;
    testing::appendU4(field, size);
    std::copy(field.begin(), field.end(), bytes.begin() + 4);
    return bytes;
}

std::vector<Damage> damages()
{
    // The variants below start from this valid file and change one thing each, so the expected
    // message can come only from that change. Bytes 0 to 3 hold "FORM" and bytes 8 to 11 the form
    // type.
    const Bytes good = wellFormed();
    Bytes wrongMagic = good;
    wrongMagic[3] = 'X';
    Bytes laterFormat = good;
    laterFormat[11] = '2';
    Bytes imageForm = good;
    std::copy_n("ILBM", 4, imageForm.begin() + 8);
    // The POLS chunk header starts at byte 12 + 8 + 60 + 8 + 12 = 100 in wellFormed().
    const std::size_t pols = 100;
    Bytes longPols = good;
    // This is the low byte of the POLS size, which goes from 22 to 122 without overflowing. The
    // data starts at byte 108 and would then end at 230, past the 176 bytes of the file.
    longPols[pols + 7] = static_cast<std::uint8_t>(longPols[pols + 7] + 100);
    // Expected offsets count from the start of the file. With only the names chunk in front, a
    // SURF starts at 12 + 20 = 32, its data at 40, and its first sub-chunk at 46 after the 6 bytes
    // of "Roof" and padding. In the odd POLS case the first record fills bytes 108 to 117, so the
    // one spare byte is reported as polygon 1 at byte 118. A FORM size equal to the file size is 8
    // too large, because the size leaves out the tag and the size field.
    return {
        {"empty file", {}, "FORM header", "does not start with \"FORM\""},
        {"wrong magic", wrongMagic, "FORM header", "does not start with \"FORM\""},
        {"cut inside the header", Bytes(good.begin(), good.begin() + 9), "FORM header",
         "ends inside the FORM header"},
        {"a later format", laterFormat, "FORM header", "LWO2"},
        {"another form type", imageForm, "FORM header", "FORM type is \"ILBM\""},
        {"FORM size past the file", withFormSize(good, static_cast<std::uint32_t>(good.size())),
         "FORM header", "truncated"},
        {"FORM size below its type", withFormSize(good, 2), "FORM header", "too small"},
        {"chunk size past the end", longPols, "POLS chunk at byte 100",
         "runs past the end of the FORM"},
        {"header cut off at the end", lwobForm({squarePoints(), Bytes{'P', 'O', 'L', 'S', 0, 0}}),
         "FORM at byte 80", "chunk header is cut off"},
        {"PNTS size not a multiple of 12", lwobForm({chunk("PNTS", Bytes(40, 0))}),
         "PNTS chunk at byte 12", "PNTS size 40 is not a multiple of 12"},
        {"point index past the count",
         lwobForm({squarePoints(), twoNames(), chunk("POLS", u2s({3, 0, 1, 5, 1}))}),
         "POLS chunk at byte 100", "uses point 5, past the 5 points"},
        {"surface index past the list",
         lwobForm({squarePoints(), twoNames(), chunk("POLS", u2s({3, 0, 1, 2, 3}))}),
         "POLS chunk at byte 100", "uses surface 3, past the 2 surfaces"},
        {"surface index zero",
         lwobForm({squarePoints(), twoNames(), chunk("POLS", u2s({3, 0, 1, 2, 0}))}),
         "POLS chunk at byte 100", "surface index 0"},
        {"polygon without points",
         lwobForm({squarePoints(), twoNames(), chunk("POLS", u2s({0, 1}))}),
         "POLS chunk at byte 100", "has no points"},
        {"odd POLS size",
         lwobForm({squarePoints(), twoNames(),
                   chunk("POLS", testing::cat({u2s({3, 0, 1, 2, 1}), Bytes{0}}))}),
         "POLS chunk at byte 100", "polygon 1 at byte 118 is cut off"},
        {"record longer than the chunk",
         lwobForm({squarePoints(), twoNames(), chunk("POLS", u2s({4, 0, 1, 2, 1}))}),
         "POLS chunk at byte 100", "polygon 0 at byte 108 is cut off"},
        {"detail count missing",
         lwobForm({squarePoints(), twoNames(), chunk("POLS", u2s({3, 0, 1, 2, -1}))}),
         "POLS chunk at byte 100", "before their count"},
        {"announced details missing",
         lwobForm(
             {squarePoints(), twoNames(), chunk("POLS", u2s({3, 0, 1, 2, -1, 2, 3, 0, 1, 2, 1}))}),
         "POLS chunk at byte 100", "1 announced detail polygons are missing"},
        {"unterminated name", lwobForm({chunk("SRFS", Bytes{'A', 'B', 'C', 'D'})}),
         "SRFS chunk at byte 12", "no terminating zero"},
        {"name listed twice", lwobForm({chunk("SRFS", testing::namesData({"A", "B", "A"}))}),
         "SRFS chunk at byte 12", "surface \"A\" is listed twice"},
        {"sub-chunk past the SURF end",
         lwobForm(
             {twoNames(), chunk("SURF", testing::cat({testing::namesData({"Roof"}),
                                                      Bytes{'C', 'O', 'L', 'R'}, u2s({40, 0})}))}),
         "SURF chunk at byte 32", "sub-chunk COLR at byte 46 (size 40) runs past the end"},
        {"sub-chunk header cut off",
         lwobForm({twoNames(), chunk("SURF", testing::cat({testing::namesData({"Roof"}),
                                                           Bytes{'C', 'O', 'L', 'R'}}))}),
         "SURF chunk at byte 32", "sub-chunk header at byte 46 is cut off"},
        {"second SURF for a surface", lwobForm({twoNames(), roofSurface(), roofSurface()}),
         "SURF chunk at byte 54", "second SURF chunk for surface \"Roof\""},
        {"second PNTS", lwobForm({squarePoints(), squarePoints()}), "PNTS chunk at byte 80",
         "a second PNTS chunk (the first is at byte 12)"},
        {"NaN coordinate",
         lwobForm(
             {chunk("PNTS", testing::pointsData(
                                {{0, 0, 0}, {1, std::numeric_limits<float>::quiet_NaN(), 0}}))}),
         "PNTS chunk at byte 12", "point 1 at byte 32 has a coordinate that is not a finite"},
        {"infinite coordinate",
         lwobForm({chunk("PNTS",
                         testing::pointsData({{0, 0, -std::numeric_limits<float>::infinity()}}))}),
         "PNTS chunk at byte 12", "point 0 at byte 20 has a coordinate that is not a finite"},
    };
}

// The leading :: is needed to reach GoogleTest's own namespace, since plain testing:: in this file
// names the mesh test helpers.
class LwobDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(LwobDamage, IsRefusedNamingTheChunk)
{
    const Damage &damage = GetParam();
    // Only MeshError counts as a refusal. An exception of another type leaves the test body and
    // fails the test, and so does a decode that returns normally.
    try {
        decodeLwob(damage.bytes, "bad.lwo");
        FAIL() << "accepted";
    } catch (const MeshError &error) {
        // The location must match in full, while the problem text is searched for a part, so
        // wording around the tested phrase can change without breaking the case.
        EXPECT_EQ(error.where(), damage.where + " of bad.lwo") << error.what();
        EXPECT_NE(error.problem().find(damage.problem), std::string::npos) << error.what();
        // rfind with position 0 can match only at the start, so this asks whether the full message
        // begins with the problem and names the location after it.
        EXPECT_EQ(std::string(error.what()).rfind(error.problem(), 0), 0u) << "problem first";
    }
}

INSTANTIATE_TEST_SUITE_P(HandMade, LwobDamage, ::testing::ValuesIn(damages()),
                         [](const ::testing::TestParamInfo<Damage> &info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name and needs each one to be unique. "odd POLS size"
                             // becomes "oddPOLSsize", so two case names that differ only in spaces
                             // or punctuation would clash.
                             std::string name;
                             for (const char c : info.param.name) {
                                 // The cast matters because std::isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             }
                             return name;
                         });

// Builds a mesh whose only polygon joins the first and the last point, so the highest index really
// gets written. The point count must be at least 1, because the last index is the count minus 1.
Mesh meshWithPoints(std::size_t pointCount)
{
    Mesh mesh;
    mesh.points.resize(pointCount);
    // The remainder and quotient by 251 give each point its own position, in whole numbers small
    // enough to be exact as float. Point 65535, for example, is (24, 261, 0.5), so a lost or
    // swapped point shows up in the comparison.
    for (std::size_t i = 0; i < pointCount; ++i)
        mesh.points[i] = {double(i % 251), double(i / 251), 0.5};
    mesh.surfaces.push_back({"Fiber_Scalp", {}});
    const std::uint32_t last = static_cast<std::uint32_t>(pointCount - 1);
    const std::uint32_t line[2] = {0, last};
    addPolygon(mesh, line, 0);
    return mesh;
}

// The limit is 65536 points, whose last index is 65535, the largest value 16 bits can hold.
// Reading it back also shows that point indices are treated as unsigned, unlike surface numbers.
TEST(LwobWriter, WritesTheLargestIndexableMesh)
{
    const Mesh mesh = meshWithPoints(LWOB_MAX_POINTS);
    const Mesh back = decodeLwob(encodeLwob(mesh, "big.lwo"), "big.lwo");
    EXPECT_EQ(back, testing::withDefaultSurfaceData(mesh));
    EXPECT_EQ(pointsOf(back, back.polygons[0])[1], 65535u);
}

// The whole file: SRFS, PNTS, POLS (right after the points), one SURF a surface; a UTF-8 name
// that fits Latin-1 written as Latin-1, one that does not kept; a surface without data of its
// own written with the host's defaults; a polygon of 200 points, the most a polygon holds.
TEST(LwobWriter, WritesTheChunksInOrderWithNamesAndDefaults)
{
    Mesh mesh;
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.surfaces = {{"Silm\xC3\xA4", testing::subchunk("GLOS", u2s({64}))}, {"\xE6\x97\xA5", {}}};
    const std::uint32_t triangle[3] = {0, 1, 2};
    addPolygon(mesh, triangle, 0);
    // All 200 entries name point 1. Repeated indices in a polygon are accepted, so the length
    // limit can be tested with a mesh of only three points.
    addPolygon(mesh, std::vector<std::uint32_t>(200, 1), 1);
    Bytes many = u2s({200});
    // The count takes 2 bytes and the 200 indices 400 more, which resize fills with zeros. Setting
    // the second byte of each big-endian pair then turns every index into 1.
    many.resize(2 + 400);
    for (std::size_t i = 2; i < many.size(); i += 2)
        many[i + 1] = 1;
    // The bytes are built by hand and not by reading the output back, so a mistake shared by the
    // reader and the writer cannot hide. The polygons end in surface numbers 1 and 2 for mesh
    // surfaces 0 and 1, and the converted name must be the same in SRFS and SURF, since that is
    // how the two are matched.
    const Bytes expected = lwobForm({
        chunk("SRFS", testing::namesData({"Silm\xE4", "\xE6\x97\xA5"})),
        chunk("PNTS", testing::pointsData({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})),
        chunk("POLS", testing::cat({u2s({3, 0, 1, 2, 1}), many, u2s({2})})),
        chunk("SURF", testing::cat({testing::namesData({"Silm\xE4"}),
                                    testing::subchunk("GLOS", u2s({64}))})),
        chunk("SURF", testing::cat({testing::namesData({"\xE6\x97\xA5"}),
                                    testing::subchunk("COLR", Bytes{200, 200, 200, 0}),
                                    testing::subchunk("DIFF", u2s({255}))})),
    });
    EXPECT_EQ(encodeLwob(mesh, "order.lwo"), expected);
}

// One point over the limit gives 65537. The message has to state the count, the reason and the
// format to use instead, so each is searched for separately.
TEST(LwobWriter, RefusesMorePointsThan16BitIndicesReachAndWritesNothing)
{
    testing::ScratchDir dir;
    const std::string path = dir.file("fibers.lwo");
    try {
        writeMesh(meshWithPoints(LWOB_MAX_POINTS + 1), path);
        FAIL() << "written";
    } catch (const MeshError &error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("65537"), std::string::npos) << message;
        EXPECT_NE(message.find("16-bit"), std::string::npos) << message;
        EXPECT_NE(message.find(".obj"), std::string::npos) << message;
        EXPECT_EQ(error.where(), "writing " + path);
    }
    // The refusal must leave neither a partial output file nor a temporary one in the directory.
    EXPECT_TRUE(dir.entries().empty());
}

// A mesh that can exist in memory but that LWOB cannot hold, with part of the message expected
// when it is encoded.
struct Unwritable {
    std::string name;
    Mesh mesh;
    std::string problem;
};

void PrintTo(const Unwritable &value, std::ostream *out)
{
    *out << value.name;
}

std::vector<Unwritable> unwritables()
{
    // Returns a fresh mesh with three points, one surface and no polygons. Each case below changes
    // its own copy in one respect, so the cases cannot affect one another.
    auto base = [] {
        Mesh mesh;
        mesh.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh.surfaces = {{"Skin", {}}};
        return mesh;
    };
    const std::uint32_t triangle[3] = {0, 1, 2};
    // With three points the valid indices are 0 to 2, so 3 is the smallest one out of range.
    const std::uint32_t pastEnd[3] = {0, 1, 3};

    Mesh badIndex = base();
    addPolygon(badIndex, pastEnd, 0);
    Mesh badSurface = base();
    addPolygon(badSurface, triangle, 1);
    Mesh noPoints = base();
    addPolygon(noPoints, {}, 0);
    Mesh huge = base();
    // A count of 65536 needs 17 bits and would be stored as 0 in the 16-bit field. The case below
    // it, with 201 points, fits the field and tests the lower limit of 200.
    addPolygon(huge, std::vector<std::uint32_t>(65536, 0), 0);
    Mesh overLimit = base();
    addPolygon(overLimit, std::vector<std::uint32_t>(201, 0), 0);
    Mesh notFinite = base();
    notFinite.points[1].z = std::numeric_limits<double>::quiet_NaN();
    Mesh sameInLatin1 = base();
    // The names differ in memory, one holding a Latin-1 byte and the other its UTF-8 form, but
    // both would be written as the same five bytes. SURF chunks are matched by name, so the two
    // surfaces could not be told apart on reading.
    sameInLatin1.surfaces = {{"Silm\xE4", {}}, {"Silm\xC3\xA4", {}}};
    Mesh orphanDetail = base();
    // A detail is announced by the polygon before it, through a negative surface number and a
    // count. As the first polygon of the mesh, this one has nothing that could announce it.
    addPolygon(orphanDetail, triangle, 0, POLYGON_FACE | POLYGON_DETAIL);
    Mesh zeroInName = base();
    // The explicit length keeps the embedded zero, as building from the literal alone would stop
    // at "Sk". In the file a zero ends a name, so a reader would cut it there as well.
    zeroInName.surfaces[0].name = std::string("Sk\0in", 5);
    Mesh farPoint = base();
    // This is finite as a double but above the largest float, about 3.4e38, so the finite check on
    // the mesh values is not enough and the range has to be tested too.
    farPoint.points[2].y = 1e39;
    Mesh manySurfaces = base();
    // The limit is 32767, the largest positive 16-bit signed value, as negative surface numbers
    // mark polygons with details. The added surfaces all have the same empty name, so the count
    // has to be checked before names are compared to get the expected message.
    manySurfaces.surfaces.resize(LWOB_MAX_SURFACES + 1);
    return {
        {"point index past the points", badIndex,
         "polygon 0 uses point 3, but the mesh has 3 points"},
        {"surface past the list", badSurface,
         "polygon 0 uses surface 1, but the mesh has 1 surfaces"},
        {"polygon without points", noPoints, "polygon 0 has no points"},
        {"polygon of 201 points", overLimit,
         "polygon 0 has 201 points; an LWOB polygon has at most 200, write the mesh as .obj"},
        {"polygon of 65536 points", huge, "polygon 0 has 65536 points"},
        {"non-finite coordinate", notFinite, "point 1 has a coordinate that is not a finite"},
        {"two names that are one in Latin-1", sameInLatin1,
         "surfaces 0 and 1 have the same name in LWOB"},
        {"detail without a parent", orphanDetail,
         "detail polygon with no ordinary polygon before it"},
        {"zero byte in a name", zeroInName, "holds a zero byte"},
        {"coordinate beyond float", farPoint, "point 2 has a coordinate beyond the range"},
        {"too many surfaces", manySurfaces, "too many surfaces for LWOB: 32768"},
    };
}

class LwobUnwritable : public ::testing::TestWithParam<Unwritable> {};

TEST_P(LwobUnwritable, IsRefused)
{
    try {
        encodeLwob(GetParam().mesh, "out.lwo");
        FAIL() << "written";
    } catch (const MeshError &error) {
        EXPECT_NE(error.problem().find(GetParam().problem), std::string::npos) << error.what();
        EXPECT_EQ(error.where(), "writing out.lwo");
    }
}

INSTANTIATE_TEST_SUITE_P(Meshes, LwobUnwritable, ::testing::ValuesIn(unwritables()),
                         [](const ::testing::TestParamInfo<Unwritable> &info) {
                             std::string name;
                             for (const char c : info.param.name) {
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             }
                             return name;
                         });

// Covers the padding between sub-chunks, a tag that is absent, and a walk that meets a size it
// cannot follow.
TEST(SurfSubchunks, FindsTagsAndStopsAtDamage)
{
    std::vector<std::uint8_t> block;
    const std::uint8_t colour[4] = {255, 128, 0, 0};
    const std::uint8_t odd[3] = {1, 2, 3};
    appendSurfSubchunk(block, "TIMG", odd); // odd size: padded
    appendSurfSubchunk(block, "COLR", colour);
    // Each sub-chunk has a 6-byte header, a 4-byte tag and a 2-byte size. The 3 bytes of TIMG take
    // 4 with their pad, so COLR starts at byte 10; a search that ignored the pad would look for it
    // one byte too early.
    ASSERT_EQ(block.size(), 6u + 4u + 6u + 4u);
    const auto found = findSurfSubchunk(block, "COLR");
    ASSERT_TRUE(found);
    EXPECT_EQ(std::vector<std::uint8_t>(found->begin(), found->end()),
              (std::vector<std::uint8_t>{255, 128, 0, 0}));
    EXPECT_FALSE(findSurfSubchunk(block, "DIFF"));
    // Byte 5 is the low byte of the first size field. Only 14 bytes follow that header, so a size
    // of 200 leaves no way to step to the next one, and COLR is reported as not found although its
    // own bytes are intact.
    block[5] = 200; // TIMG now claims more than the block holds
    EXPECT_FALSE(findSurfSubchunk(block, "COLR"));
}

} // namespace
} // namespace kempt::host
