// The real LWOB objects of the shared test data: what they hold, that they survive a write,
// and that damaged copies of them are refused cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "hostapp/mesh/lwob.h"
#include "hostapp/mesh/mesh_file.h"
#include "hostapp/mesh/name_encoding.h"
#include "hostapp/mesh/obj_file.h"
#include "hostapp/mesh/surface_look.h"
#include "mesh_test_support.h"

namespace kempt::host {
namespace {

using testing::Bytes;

struct ExpectedSurface {
    std::string name;
    std::array<int, 3> colour; // COLR of its SURF block
    std::size_t dataSize;      // SURF sub-chunk bytes after the name
};

struct RealFile {
    std::string name;
    std::size_t pointCount;
    std::size_t polygonCount;
    std::map<std::uint32_t, std::size_t> polygonsBySize; // point count -> polygons
    std::vector<ExpectedSurface> surfaces;               // in SRFS order
    bool inWrittenOrder; // chunks as the writer orders them, SURF in SRFS order, nothing else
};

void PrintTo(const RealFile &value, std::ostream *out)
{
    *out << value.name;
}

// Counts as listed in the test data's SOURCES.md; colours and block sizes read from the bytes.
const std::vector<RealFile> &realFiles()
{
    static const std::vector<RealFile> files = {
        {"ConcavePolygon.lwo", 64, 1, {{66, 1}}, {{"test_Smoothing", {36, 47, 105}, 154}}, true},
        {"bluewithcylindrictexz.lwo", 8, 6, {{4, 6}}, {{"Test", {0, 128, 192}, 376}}, true},
        {"formatDetection", 24, 1, {{24, 1}}, {{"Default", {200, 200, 200}, 144}}, true},
        {"sphere_with_mat_gloss_10pc.lwo",
         266,
         288,
         {{3, 48}, {4, 240}},
         {{"Default", {255, 128, 192}, 154}},
         true},
        {"sphere_with_mat_gloss_50pc.lwo",
         266,
         288,
         {{3, 48}, {4, 240}},
         {{"Default", {255, 128, 192}, 154}},
         true},
        {"QuickDraw--Laserbeam.lwo",
         2424,
         2402,
         {{4, 2400}, {24, 2}},
         {{"Laser : Blue", {140, 201, 221}, 194}},
         false},
        {"alien.lwo",
         676,
         704,
         {{3, 100}, {4, 604}},
         {{"Alien-Gun1", {200, 200, 200}, 222},
          {"Glow", {200, 0, 0}, 34},
          {"Alien-Skeleton1", {200, 200, 200}, 222},
          {"Alien-Head1", {200, 200, 200}, 248},
          {"Alien-Head2", {200, 200, 200}, 220}},
         false},
        // SURF chunks come alphabetically here, not in SRFS order: colours prove name matching.
        {"penguin.lwo",
         296,
         616,
         {{3, 616}},
         {{"Sininen", {0, 10, 50}, 46},
          {"Valkoinen", {214, 234, 228}, 46},
          {"Oranssi", {255, 177, 96}, 46},
          {"Silm\xE4", {70, 0, 209}, 46}},
         false},
    };
    return files;
}

class RealLwob : public ::testing::TestWithParam<RealFile> {
protected:
    std::string path() const { return testing::realLwobPath(GetParam().name); }
};

TEST_P(RealLwob, ReadsWithTheListedCounts)
{
    const RealFile &expected = GetParam();
    const Mesh mesh = readLwob(path());
    EXPECT_EQ(mesh.points.size(), expected.pointCount);
    EXPECT_EQ(mesh.polygons.size(), expected.polygonCount);
    std::map<std::uint32_t, std::size_t> bySize;
    for (const MeshPolygon &polygon : mesh.polygons) {
        ++bySize[polygon.pointCount];
        EXPECT_EQ(polygon.flags, POLYGON_FACE); // no real file has detail polygons
    }
    EXPECT_EQ(bySize, expected.polygonsBySize);
    EXPECT_TRUE(testing::isConsistent(mesh));
    ASSERT_EQ(mesh.surfaces.size(), expected.surfaces.size());
    for (std::size_t i = 0; i < mesh.surfaces.size(); ++i) {
        const MeshSurface &surface = mesh.surfaces[i];
        const ExpectedSurface &want = expected.surfaces[i];
        EXPECT_EQ(surface.name, want.name);
        EXPECT_EQ(surface.data.size(), want.dataSize) << want.name;
        const auto colour = findSurfSubchunk(surface.data, "COLR");
        ASSERT_TRUE(colour && colour->size() == 4) << want.name;
        EXPECT_EQ((std::array<int, 3>{(*colour)[0], (*colour)[1], (*colour)[2]}), want.colour)
            << want.name;
    }
}

// The file's points are float32; writing stores the same floats, so everything compares exact.
TEST_P(RealLwob, WritesAndReadsBackEqual)
{
    const Mesh original = readLwob(path());
    testing::ScratchDir dir;
    const std::string copy = dir.file("copy.lwo");
    writeLwob(original, copy);
    EXPECT_EQ(readLwob(copy), original);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"copy.lwo"});
}

struct ChunkSpan {
    std::string tag;
    std::size_t offset;
    std::size_t size;
};

std::vector<ChunkSpan> chunksOf(const Bytes &bytes)
{
    std::vector<ChunkSpan> chunks;
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const std::size_t size = (std::size_t{bytes[pos + 4]} << 24) | (bytes[pos + 5] << 16) |
                                 (bytes[pos + 6] << 8) | bytes[pos + 7];
        chunks.push_back({std::string(bytes.begin() + pos, bytes.begin() + pos + 4), pos, size});
        pos += 8 + size + size % 2;
    }
    return chunks;
}

Bytes dataOf(const Bytes &bytes, const ChunkSpan &chunk)
{
    const auto start = bytes.begin() + static_cast<long>(chunk.offset + 8);
    return Bytes(start, start + static_cast<long>(chunk.size));
}

// Each chunk is written with the bytes it had, in the order SRFS, PNTS, POLS, SURF...: SRFS
// before the POLS that refers to it, POLS right after PNTS, where the Modeler plug-in's
// clip-object reader looks for it. A file already in that order comes back byte for byte.
TEST_P(RealLwob, EncodingKeepsEveryChunksBytes)
{
    const Bytes original = testing::fileBytes(path());
    const Bytes encoded = encodeLwob(decodeLwob(original, path()), "copy.lwo");
    std::vector<std::string> tags;
    std::map<std::string, std::multiset<Bytes>> writtenData;
    for (const ChunkSpan &chunk : chunksOf(encoded)) {
        tags.push_back(chunk.tag);
        writtenData[chunk.tag].insert(dataOf(encoded, chunk));
    }
    std::vector<std::string> expectedTags = {"SRFS", "PNTS", "POLS"};
    expectedTags.resize(3 + GetParam().surfaces.size(), "SURF");
    EXPECT_EQ(tags, expectedTags);
    std::map<std::string, std::multiset<Bytes>> originalData;
    for (const ChunkSpan &chunk : chunksOf(original)) {
        originalData[chunk.tag].insert(dataOf(original, chunk));
    }
    EXPECT_EQ(writtenData, originalData);
    EXPECT_EQ(encoded.size(), original.size());
    if (GetParam().inWrittenOrder) {
        EXPECT_TRUE(std::ranges::equal(encoded, original)) << "not written back byte for byte";
    }
}

// OBJ keeps points, polygons, the surface list and each surface's colour, diffuse, specular
// and glossiness (in the material library); names arrive as UTF-8 and go back to LWOB as the
// Latin-1 they were.
TEST_P(RealLwob, SurvivesAnObjRoundTripWithItsColours)
{
    const Mesh original = readLwob(path());
    testing::ScratchDir dir;
    writeObj(original, dir.file("copy.obj"));
    const Mesh back = readObj(dir.file("copy.obj"));
    EXPECT_EQ(back.points, original.points);
    EXPECT_EQ(back.polygons, original.polygons);
    EXPECT_EQ(back.polygonPoints, original.polygonPoints);
    ASSERT_EQ(back.surfaces.size(), original.surfaces.size());
    for (std::size_t i = 0; i < back.surfaces.size(); ++i) {
        EXPECT_EQ(back.surfaces[i].name, utf8Name(original.surfaces[i].name));
        EXPECT_TRUE(isValidUtf8(back.surfaces[i].name)) << back.surfaces[i].name;
        EXPECT_EQ(surfaceLookOf(back.surfaces[i].data), surfaceLookOf(original.surfaces[i].data))
            << original.surfaces[i].name;
    }

    writeLwob(back, dir.file("again.lwo"));
    const Mesh again = readLwob(dir.file("again.lwo"));
    EXPECT_EQ(again.points, original.points);
    EXPECT_EQ(again.polygonPoints, original.polygonPoints);
    ASSERT_EQ(again.surfaces.size(), original.surfaces.size());
    for (std::size_t i = 0; i < again.surfaces.size(); ++i) {
        EXPECT_EQ(again.surfaces[i].name, original.surfaces[i].name);
        EXPECT_EQ(surfaceLookOf(again.surfaces[i].data), surfaceLookOf(original.surfaces[i].data));
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"again.lwo", "copy.mtl", "copy.obj"}));
}

// A copy cut short, its FORM size left as it was: refused by the FORM header check.
TEST_P(RealLwob, TruncatedCopiesAreRefused)
{
    const Bytes original = testing::fileBytes(path());
    for (const double fraction : {0.0, 0.001, 0.01, 0.1, 0.25, 0.5, 0.75, 0.9, 0.99, 0.999}) {
        const auto cut = static_cast<std::size_t>(fraction * static_cast<double>(original.size()));
        for (const std::size_t length : {cut, original.size() - 1}) {
            const Bytes damaged(original.begin(), original.begin() + static_cast<long>(length));
            try {
                decodeLwob(damaged, "cut.lwo");
                ADD_FAILURE() << "a copy cut to " << length << " bytes was accepted";
            } catch (const MeshError &error) {
                EXPECT_NE(error.where().find("FORM header of cut.lwo"), std::string::npos)
                    << error.what();
            }
        }
    }
}

// A copy cut inside a chunk, with the FORM size made to match: the chunk walk must catch it
// and name the chunk that runs past the end (or the FORM, for a cut-off header).
TEST_P(RealLwob, CopiesCutInsideAChunkNameThatChunk)
{
    const Bytes original = testing::fileBytes(path());
    for (const ChunkSpan &chunk : chunksOf(original)) {
        const std::size_t dataStart = chunk.offset + 8;
        const std::vector<std::pair<std::size_t, std::string>> cuts = {
            {chunk.offset + 3, "FORM at byte " + std::to_string(chunk.offset)},
            {dataStart + chunk.size / 2,
             chunk.tag + " chunk at byte " + std::to_string(chunk.offset)},
            {dataStart + chunk.size - 1,
             chunk.tag + " chunk at byte " + std::to_string(chunk.offset)},
        };
        for (const auto &[length, where] : cuts) {
            Bytes damaged(original.begin(), original.begin() + static_cast<long>(length));
            testing::Bytes formSize;
            testing::appendU4(formSize, static_cast<std::uint32_t>(length - 8));
            std::copy(formSize.begin(), formSize.end(), damaged.begin() + 4);
            try {
                decodeLwob(damaged, "cut.lwo");
                ADD_FAILURE() << "a copy cut to " << length << " bytes was accepted";
            } catch (const MeshError &error) {
                EXPECT_EQ(error.where(), where + " of cut.lwo") << error.what();
            }
        }
    }
}

// Random damage anywhere: the reader either refuses with a MeshError or returns a mesh whose
// every index is in range. Under the sanitizers this also proves no read goes past the end.
TEST_P(RealLwob, RandomlyDamagedCopiesAreRefusedOrConsistent)
{
    const Bytes original = testing::fileBytes(path());
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> position(0, original.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    int refused = 0;
    for (int trial = 0; trial < 300; ++trial) {
        Bytes damaged = original;
        for (int k = 0; k < 1 + trial % 4; ++k) {
            damaged[position(random)] = static_cast<std::uint8_t>(byte(random));
        }
        try {
            const Mesh mesh = decodeLwob(damaged, "damaged.lwo");
            EXPECT_TRUE(testing::isConsistent(mesh)) << "trial " << trial;
        } catch (const MeshError &) {
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
}

INSTANTIATE_TEST_SUITE_P(SharedTestData, RealLwob, ::testing::ValuesIn(realFiles()),
                         [](const ::testing::TestParamInfo<RealFile> &info) {
                             std::string name;
                             for (const char c : info.param.name) {
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             }
                             return name;
                         });

} // namespace
} // namespace kempt::host
