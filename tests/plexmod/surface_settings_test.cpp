/*
 * Checks how the surfaces of a host mesh become a linked list of settings records, how records are
 * found and selected, and how a host data block is read into colours and levels. Helpers build
 * small meshes and data blocks by hand; GrowthRun takes a mesh and leaves the records in its
 * state. Tests walk the list from surfaceList through next, because its order, the first use of a
 * surface by a polygon, is part of what they check. readSurfaceAttributes is also driven alone, on
 * a bare record without a mesh.
 */
#include "plexmod/core/fiber_growth.h"
#include "plexmod/core/surface_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "growth_fixture.h"

namespace kempt::plexmod::test {
namespace {

// Ten bytes: the tag, a big-endian 16-bit length of 4, the three colour bytes and a zero that
// fills the length.
std::vector<std::uint8_t> colr(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return {'C', 'O', 'L', 'R', 0, 4, r, g, b, 0};
}

// Eight bytes, with the value written high byte first: 512 becomes 2, 0. The tag needs at least
// four characters, and bits of value above the low 16 are dropped.
std::vector<std::uint8_t> level(const char *tag, int value)
{
    return {static_cast<std::uint8_t>(tag[0]),
            static_cast<std::uint8_t>(tag[1]),
            static_cast<std::uint8_t>(tag[2]),
            static_cast<std::uint8_t>(tag[3]),
            0,
            2,
            static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value & 0xff)};
}

std::vector<std::string> recordNames(const ModelerState &state)
{
    std::vector<std::string> names;
    for (const SurfaceSettings *r = state.surfaceList; r; r = r->next)
        names.emplace_back(r->name);
    return names;
}

// Polygons on "Bare" (no host data), "Skin" (data), "skin" (no data), "Bare" again, then a
// detail polygon and a two-point polygon on surfaces of their own.
Mesh mixedSurfaces()
{
    Mesh mesh = floorRow(4, "Bare");
    mesh.surfaces[0].data.clear();
    // The order of these pushes fixes the indices used below: Bare is 0, Skin 1, skin 2, Detail 3
    // and Edge 4. Polygons 0 and 3 are not reassigned and stay on Bare.
    mesh.surfaces.push_back({"Skin", {}});
    mesh.surfaces.push_back({"skin", {}});
    mesh.surfaces.push_back({"Detail", {}});
    mesh.surfaces.push_back({"Edge", {}});
    std::vector<std::uint8_t> data = colr(255, 128, 0);
    for (const auto &chunk : {level("DIFF", 200), level("SPEC", 64), level("GLOS", 512)})
        data.insert(data.end(), chunk.begin(), chunk.end());
    mesh.surfaces[1].data = data;
    mesh.polygons[1].surface = 1;
    mesh.polygons[2].surface = 2;
    const std::uint32_t triangle[3] = {0, 1, 2};
    const std::uint32_t edge[2] = {0, 1};
    // These two polygons lie on surfaces 3 and 4. The collection test expects no record for either
    // name, which shows that detail polygons and two-point polygons are left out of the scan.
    host::addPolygon(mesh, triangle, 3, host::POLYGON_FACE | host::POLYGON_DETAIL);
    host::addPolygon(mesh, edge, 4);
    return mesh;
}

TEST(SurfaceCollection, ListsSurfacesInFirstUseOrderWithTheirHostColours)
{
    // HostAttributes::None matters: when the host answers default attributes instead, a first
    // surface without data keeps its own name and is not called "Default".
    GrowthRun run(mixedSurfaces(), HostAttributes::None);
    const ModelerState &state = run.state;

    // The first surface has no host data, so its record is named "Default"; the later polygon
    // of "Bare" then finds no record of that name and gets one of its own.
    EXPECT_EQ(recordNames(state), (std::vector<std::string>{"Default", "Skin", "skin", "Bare"}));
    EXPECT_EQ(state.surfaceCount, 4);
    EXPECT_EQ(state.currentSurface, state.surfaceList);

    struct Expected {
        float grey[3];
        float diffuse, specular, glossiness;
        int polygons;
        double area;
    };
    // Row one is the renamed first record, row two comes from Skin's chunks, and the last two are
    // records without data. Products are formed in double and then narrowed because the comparison
    // below is exact; 200 * 0.003921569 gives about 0.784.
    const Expected expected[4] = {
        {{0.9f, 0.9f, 0.9f}, 1.0f, 0.0f, 16.0f, 1, 1.0},
        {{static_cast<float>(255 * 0.003921569), static_cast<float>(128 * 0.003921569), 0.0f},
         static_cast<float>(200 * 0.003921569),
         static_cast<float>(64 * 0.003921569),
         static_cast<float>(512 * 0.003921569),
         1,
         1.0},
        {{0.8f, 0.8f, 0.8f}, 0.8f, 0.8f, 0.5f, 1, 1.0},
        {{0.8f, 0.8f, 0.8f}, 0.8f, 0.8f, 0.5f, 1, 1.0},
    };
    int k = 1;
    for (const SurfaceSettings *r = state.surfaceList; r; r = r->next, ++k) {
        const Expected &e = expected[k - 1];
        SCOPED_TRACE(r->name);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(r->surfaceColor[i], e.grey[i]);
        EXPECT_EQ(r->surfaceDiffuse, e.diffuse);
        EXPECT_EQ(r->surfaceSpecular, e.specular);
        EXPECT_EQ(r->surfaceGlossiness, e.glossiness);
        EXPECT_EQ(r->polygonCount, e.polygons);
        EXPECT_EQ(r->surfaceArea, e.area);
        // List numbers follow the record's position, counted from 1: the first record has 2, 1001,
        // 3001 and 6001, the second 3, 1002, 3002 and 6002.
        EXPECT_EQ(r->previewList[0], k + 1);
        EXPECT_EQ(r->previewList[1], k + 1000);
        EXPECT_EQ(r->previewList[2], k + 3000);
        EXPECT_EQ(r->clipOutlineList, k + 6000);
        EXPECT_EQ(r->grow, 0);
        EXPECT_EQ(r->previewDirty, 1);
        EXPECT_EQ(r->fiberLength, 0.2) << "the preview has not measured the layer yet";
    }
    // The whole of Skin's block: 10 bytes of colour and three level chunks of 8 bytes.
    EXPECT_EQ(state.surfaceList->next->hostSurfaceSize, 34);
}

TEST(SurfaceCollection, ASurfaceWithoutAttributesGrowsWithTheHostDefaults)
{
    // An OBJ material without a material file has no attributes; the host answers its default
    // ones, so the record keeps the surface's own name and grows.
    Mesh mesh = cube({"Hull", "Hull", "Hull", "Hull", "Hull", "Hull"});
    mesh.surfaces[0].data.clear();
    GrowthRun run(mesh);
    ASSERT_EQ(recordNames(run.state), (std::vector<std::string>{"Hull"}));
    SurfaceSettings &hull = *run.state.currentSurface;
    EXPECT_EQ(hull.surfaceColor[0], static_cast<float>(200 * 0.003921569));
    EXPECT_EQ(hull.surfaceDiffuse, static_cast<float>(255 * 0.003921569));
    EXPECT_EQ(growSurface(run.pass, hull), 0);
    // With one side, a fiber is a row of two-point polygons, one for each segment, so the defaults
    // give 100 * 3 = 300. The first factor is widened so that the product is formed in 64 bits.
    EXPECT_EQ(run.pass.grownPolygonCount, std::int64_t(hull.fiberQty) * hull.segmentQty);
}

TEST(SurfaceCollection, OneSurfaceGivesOneCurrentRecordWithTheDefaults)
{
    Mesh mesh = cube({"Hull", "Hull", "Hull", "Hull", "Hull", "Hull"});
    mesh.surfaces[0].data = colr(10, 20, 30);
    GrowthRun run(mesh);
    ASSERT_EQ(recordNames(run.state), (std::vector<std::string>{"Hull"}));
    const SurfaceSettings &r = *run.state.currentSurface;
    EXPECT_EQ(r.polygonCount, 6);
    // Six faces of area 4 each.
    EXPECT_EQ(r.surfaceArea, 24.0);
    EXPECT_EQ(run.state.polygonTotal, 6);
    EXPECT_EQ(run.state.totalArea, 24.0);

    EXPECT_EQ(r.segmentQty, 3);
    EXPECT_EQ(r.fiberSides, 1);
    EXPECT_EQ(r.fiberQty, 100);
    EXPECT_EQ(r.fiberRadius, 0.005);
    EXPECT_EQ(r.curlTurns, 1.0);
    EXPECT_EQ(r.gravityStrength, 0.3);
    EXPECT_EQ(r.gravityDir.y, -1.0);
    EXPECT_EQ(r.dirBias.y, 1.0);
    EXPECT_EQ(r.guideCount, 4);
    EXPECT_EQ(r.guideSplineType, 1);
    EXPECT_EQ(r.clipPlaneAngles[1], 1.0);
    EXPECT_EQ(r.clipPlaneSize, 1.0);
    EXPECT_EQ(r.fiberColor[3], 0.7f);
    EXPECT_EQ(r.fiberShininess, 128.0f);
    for (const FiberRng *g : {&r.placementRng, &r.spareRng, &r.lengthRng, &r.jitterRng[0],
                              &r.jitterRng[1], &r.jitterRng[2], &r.curlRng}) {
        EXPECT_EQ(g->seed, 33);
        EXPECT_EQ(g->multiplier, 16807);
    }
}

// A record holds 63 bytes of a name: a longer surface name still gets one record.
TEST(SurfaceCollection, LongNamesMatchOverTheBytesARecordHolds)
{
    const std::string longName(70, 'n');
    GrowthRun run(floorRow(3, longName));
    // If the full 70 bytes were compared with the 63 stored, no polygon would find the record made
    // by the one before it, and the row would give three records. The lookup below must cut its
    // argument in the same way.
    ASSERT_EQ(run.state.surfaceCount, 1);
    ASSERT_NE(findSurfaceSettings(run.state, longName.c_str()), nullptr);
    EXPECT_EQ(run.state.surfaceList->polygonCount, 3);
}

// A row of unit squares, square i on surfaces[i]; with `firstWithoutData` the first surface
// has no host data (its record is then named "Default").
Mesh squaresOn(const std::vector<std::string> &surfaces, bool firstWithoutData)
{
    Mesh mesh;
    // Square i is centred at i + 0.5 with half edges of 0.5, so it covers x from i to i + 1 and
    // has area 1. Tests rely on this when they compare areas with polygon counts.
    for (std::size_t i = 0; i < surfaces.size(); ++i)
        addQuad(mesh, {i + 0.5, 0.0, 0.5}, {0.5, 0.0, 0.0}, {0.0, 0.0, 0.5}, surfaces[i]);
    if (firstWithoutData)
        mesh.surfaces[0].data.clear();
    return mesh;
}

TEST(SurfaceCollection, RepeatedNamesJoinTheFirstRecordOfTheirName)
{
    const std::string prefix(63, 'p'); // the bytes a record's name holds
    // Records are expected in first-use order: A, B, A, C, B, A gives A 3, B 2, C 1. In the
    // Default case the first Bare polygon creates the record "Default", both Default polygons join
    // it, and the second Bare polygon opens a record of its own, hence 3 and 1.
    const struct {
        const char *name;
        std::vector<std::string> surfaces; // of the polygons, in scan order
        bool firstWithoutData;
        std::vector<std::pair<std::string, int>> records; // name, polygons
    } cases[] = {
        {"interleaved", {"A", "B", "A", "C", "B", "A"}, false, {{"A", 3}, {"B", 2}, {"C", 1}}},
        {"letter case", {"skin", "Skin", "skin"}, false, {{"skin", 2}, {"Skin", 1}}},
        {"names equal over 63 bytes", {prefix + "x", "B", prefix + "y"}, false,
         {{prefix, 2}, {"B", 1}}},
        {"a later Default joins the renamed first record",
         {"Bare", "Default", "Bare", "Default"}, true, {{"Default", 3}, {"Bare", 1}}},
        {"a prefix is another name", {"Ski", "Skin", "Skins", "Skin"}, false,
         {{"Ski", 1}, {"Skin", 2}, {"Skins", 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GrowthRun run(squaresOn(c.surfaces, c.firstWithoutData), HostAttributes::None);
        std::vector<std::pair<std::string, int>> records;
        for (const SurfaceSettings *r = run.state.surfaceList; r; r = r->next) {
            records.emplace_back(r->name, r->polygonCount);
            EXPECT_EQ(r->surfaceArea, double(r->polygonCount));
        }
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(run.state.surfaceCount, int(c.records.size()));
    }
}

TEST(SurfaceCollection, ThousandsOfSurfacesKeepTheirFirstUseOrder)
{
    // 3000 surfaces met in a shuffled order, then each once more in reverse name order.
    constexpr int count = 3000;
    std::vector<std::string> surfaces;
    std::vector<std::string> firstUse;
    for (int i = 0; i < count; ++i) {
        // 7 and 3000 share no factor, so i * 7 % count takes each number from 0 to 2999 once. A
        // multiplier that shared one would repeat names and upset the expected order and counts.
        firstUse.push_back("surface " + std::to_string(i * 7 % count));
        surfaces.push_back(firstUse.back());
    }
    for (int i = count - 1; i >= 0; --i)
        surfaces.push_back("surface " + std::to_string(i));
    GrowthRun run(squaresOn(surfaces, false));
    EXPECT_EQ(recordNames(run.state), firstUse);
    ASSERT_EQ(run.state.surfaceCount, count);
    int k = 1;
    for (const SurfaceSettings *r = run.state.surfaceList; r; r = r->next, ++k) {
        ASSERT_EQ(r->polygonCount, 2) << r->name;
        EXPECT_EQ(r->surfaceArea, 2.0) << r->name;
        EXPECT_EQ(r->previewList[0], k + 1) << r->name;
    }
    // Position 857 holds this name because 857 * 7 = 5999 and 5999 % 3000 = 2999.
    EXPECT_EQ(findSurfaceSettings(run.state, "surface 2999"), surfaceAtPosition(run.state, 857));
}

TEST(SurfaceLookup, NamesAreExactAndPositionsCountFromZero)
{
    GrowthRun run(mixedSurfaces());
    ModelerState &state = run.state;
    const SurfaceSettings *skin = findSurfaceSettings(state, "Skin");
    const SurfaceSettings *lower = findSurfaceSettings(state, "skin");
    ASSERT_NE(skin, nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_NE(skin, lower);
    // Three near misses: another letter case, one letter short and one letter long. A comparison
    // over the shorter length would wrongly accept the last two.
    EXPECT_EQ(findSurfaceSettings(state, "SKIN"), nullptr);
    EXPECT_EQ(findSurfaceSettings(state, "Ski"), nullptr);
    EXPECT_EQ(findSurfaceSettings(state, "Skins"), nullptr);

    EXPECT_TRUE(selectSurface(state, 2));
    EXPECT_EQ(state.currentSurface, lower);
    // A position outside the list, on either side, is refused and leaves the earlier selection in
    // force.
    EXPECT_FALSE(selectSurface(state, 4));
    EXPECT_FALSE(selectSurface(state, -1));
    EXPECT_EQ(state.currentSurface, lower);
    EXPECT_EQ(surfaceAtPosition(state, 0), state.surfaceList);
}

TEST(ReadSurfaceAttributes, ScansTheBlockTagByTag)
{
    using Bytes = std::vector<std::uint8_t>;
    const auto join = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes &p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // Marks a field that no tag has written. The cases expect no negative value from a tag, so -1
    // cannot be mistaken for one.
    const float unset = -1.0f;
    const auto f = [](int v) { return static_cast<float>(v * 0.003921569); };
    struct Case {
        const char *what;
        Bytes block;
        float colour[3];
        float diffuse, specular, glossiness;
    };
    // The length says 4 but only two value bytes follow, so a reader that went by the length alone
    // would run past the end.
    const Bytes colrCut = {'C', 'O', 'L', 'R', 0, 4, 9, 9};
    // DIFF 0x1234 tells the byte order apart: high byte first gives 4660, the reverse 13330.
    const std::vector<Case> cases = {
        {"COLR 255,128,0", colr(255, 128, 0), {f(255), f(128), 0.0f}, unset, unset, unset},
        {"every tag",
         join({level("GLOS", 1024), colr(1, 2, 3), level("SPEC", 256), level("DIFF", 0x1234)}),
         {f(1), f(2), f(3)},
         f(0x1234),
         f(256),
         f(1024)},
        {"the last occurrence wins",
         join({colr(1, 1, 1), level("DIFF", 5), colr(7, 8, 9), level("DIFF", 6)}),
         {f(7), f(8), f(9)},
         f(6),
         unset,
         unset},
        // "CCOLR": the first C is compared as "CCOL", and the scan jumps four bytes past it.
        {"a tag right after its own first letter is jumped over",
         join({Bytes{'C'}, colr(5, 5, 5)}),
         {unset, unset, unset},
         unset,
         unset,
         unset},
        {"a value cut off by the end is not read",
         colrCut,
         {unset, unset, unset},
         unset,
         unset,
         unset},
        {"no block", {}, {unset, unset, unset}, unset, unset, unset},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SurfaceSettings record{};
        for (float &v : record.surfaceColor)
            v = unset;
        record.surfaceDiffuse = record.surfaceSpecular = record.surfaceGlossiness = unset;
        // An exactly sized heap block, so that a read past its end shows under the sanitizers.
        void *block = c.block.empty() ? nullptr : std::malloc(c.block.size());
        // The empty case passes a null pointer with size 0, and memcpy must not be given null even
        // for no bytes.
        if (block)
            std::memcpy(block, c.block.data(), c.block.size());
        record.hostSurfaceData = block;
        record.hostSurfaceSize = static_cast<std::int32_t>(c.block.size());
        readSurfaceAttributes(record);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(record.surfaceColor[i], c.colour[i]) << i;
        EXPECT_EQ(record.surfaceDiffuse, c.diffuse);
        EXPECT_EQ(record.surfaceSpecular, c.specular);
        EXPECT_EQ(record.surfaceGlossiness, c.glossiness);
        // The test owns the block, so it is freed only after the record has been read and checked.
        // free accepts the null of the empty case.
        std::free(block);
    }
}

} // namespace
} // namespace kempt::plexmod::test
