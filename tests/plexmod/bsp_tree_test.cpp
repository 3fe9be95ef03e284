#include "plexmod/geometry/bsp_tree.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "bsp_test_meshes.h"
#include "plexmod/geometry/bsp_support.h"

using namespace kempt;
using namespace kempt::plexmod;
using namespace kempt::plexmod::testing;

namespace {

void expectNear(const Vec3 &actual, const Vec3 &expected, double tolerance, const char *what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Compares the coefficients as they stand, so a plane and its negation, which hold the same
// points, do not match: orientation is part of the result.
void expectPlane(const Plane &actual, const Plane &expected, const char *what)
{
    EXPECT_NEAR(actual.a, expected.a, 1e-12) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-12) << what;
    EXPECT_NEAR(actual.c, expected.c, 1e-12) << what;
    EXPECT_NEAR(actual.d, expected.d, 1e-12) << what;
}

// Owns a tree for one test; building empties the face list.
struct Tree {
    explicit Tree(BspFace *&faces) : root(bspBuild(faces)) {}
    explicit Tree(BspFace *&&faces) : root(bspBuild(faces)) {}
    explicit Tree(BspNode *built) : root(built) {}
    ~Tree() { bspFree(root); }
    Tree(const Tree &) = delete;
    Tree &operator=(const Tree &) = delete;
    BspNode *root;
};

// The invariants every tree keeps, checked over all its nodes: partitions hold a non-empty
// sameDir whose first face carries the partition plane, cuts of space hold no faces and have
// two partitions below them, leaves hold nothing, every face's vertex list is closed. Returns
// the number of faces held.
int checkTree(const BspNode *root)
{
    int faces = 0;
    // An explicit stack replaces recursion, because this check also runs on a 64 KiB thread stack,
    // which recursion into a deep tree would overflow.
    std::vector<const BspNode *> nodes{root};
    while (!nodes.empty()) {
        const BspNode *node = nodes.back();
        nodes.pop_back();
        EXPECT_NE(node, nullptr);
        if (!node)
            continue;
        if (node->kind == BSP_CUT) {
            const BspPartition *p = node->partition;
            EXPECT_NE(p, nullptr);
            if (!p)
                continue;
            EXPECT_EQ(p->sameDir, nullptr);
            EXPECT_EQ(p->oppDir, nullptr);
            // For a unit normal this sum is 1 when it lies along a coordinate axis; a slanted one
            // such as (0.71, 0.71, 0) would give 1.41. Cuts of space are therefore axis-aligned.
            EXPECT_EQ(std::fabs(p->plane.a) + std::fabs(p->plane.b) + std::fabs(p->plane.c), 1.0);
            for (const BspNode *child : {p->negative, p->positive}) {
                // A leaf here would mean a cut with no faces on one side.
                EXPECT_TRUE(child && (child->kind == BSP_PARTITION || child->kind == BSP_CUT));
                nodes.push_back(child);
            }
            continue;
        }
        if (node->kind != BSP_PARTITION) {
            EXPECT_TRUE(node->kind == BSP_INSIDE || node->kind == BSP_OUTSIDE);
            EXPECT_EQ(node->partition, nullptr);
            continue;
        }
        const BspPartition *p = node->partition;
        EXPECT_NE(p, nullptr);
        if (!p)
            continue;
        EXPECT_NE(p->sameDir, nullptr);
        if (p->sameDir) {
            // Exact comparison: the partition's plane is to be the face's own, value for value,
            // not a close match.
            EXPECT_EQ(p->sameDir->plane.a, p->plane.a);
            EXPECT_EQ(p->sameDir->plane.b, p->plane.b);
            EXPECT_EQ(p->sameDir->plane.c, p->plane.c);
            EXPECT_EQ(p->sameDir->plane.d, p->plane.d);
        }
        for (const BspFace *list : {p->sameDir, p->oppDir}) {
            for (const BspFace *f = list; f; f = f->next) {
                const std::vector<Vec3> v = verticesOf(*f);
                EXPECT_GE(v.size(), 3u);
                if (!v.empty()) {
                    EXPECT_EQ(v.front().x, v.back().x);
                    EXPECT_EQ(v.front().y, v.back().y);
                    EXPECT_EQ(v.front().z, v.back().z);
                }
                // A face split during construction counts once per piece, which is why callers
                // whose input can be split compare this total with >=.
                ++faces;
            }
        }
        nodes.push_back(p->negative);
        nodes.push_back(p->positive);
    }
    return faces;
}

// Counting allocator: fails the allocation numbered failAt (1-based; 0 never fails).
struct AllocationCounter {
    // The counters are static because the allocator hooks are plain functions without a context
    // argument. live is the number of blocks not yet released; made counts attempts, including the
    // one that fails.
    static inline long live = 0;
    static inline long made = 0;
    static inline long failAt = 0;
    static void *allocate(std::size_t bytes)
    {
        // The failing attempt is counted too, so later attempts have higher numbers and go
        // through: one failure per run.
        if (failAt != 0 && made + 1 == failAt) {
            ++made;
            return nullptr;
        }
        ++made;
        ++live;
        return std::malloc(bytes);
    }
    static void release(void *block)
    {
        --live;
        std::free(block);
    }
    // Must exist before the faces under test are made: releasing a block that was allocated
    // earlier would push live below zero.
    AllocationCounter(long failAtAllocation)
    {
        live = 0;
        made = 0;
        failAt = failAtAllocation;
        setBspAllocator(allocate, release);
    }
    ~AllocationCounter() { setBspAllocator(nullptr, nullptr); }
};

// Runs `work` on a thread with a small stack, so that recursion as deep as a big mesh's
// tree would overflow it.
void runWithSmallStack(std::size_t stackBytes, const std::function<void()> &work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackBytes), 0);
    // pthread_create wants a plain function, so the lambda captures nothing and receives work
    // through the void pointer; the const_cast is there for that parameter type, and entry casts
    // the const back.
    auto entry = [](void *argument) -> void * {
        (*static_cast<const std::function<void()> *>(argument))();
        return nullptr;
    };
    pthread_t thread;
    ASSERT_EQ(
        pthread_create(&thread, &attributes, entry, const_cast<std::function<void()> *>(&work)), 0);
    // The thread holds just the address of work, so it has to finish before this function returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

} // namespace

// --- Planes and edges ------------------------------------------------------------------------

TEST(PlaneFromPoints, NormalFollowsTheCrossProductRule)
{
    // The edges from the first point are (0,2,0) and (0,2,3); their cross product is (6,0,0),
    // normalised to (1,0,0), and d = -1 puts x = 1 on the plane.
    const Plane plane = planeFromPoints(Vec3{1, 0, 0}, Vec3{1, 2, 0}, Vec3{1, 2, 3});
    expectPlane(plane, Plane{1, 0, 0, -1}, "x = 1, +x normal");
    const Plane flipped = planeFromPoints(Vec3{1, 0, 0}, Vec3{1, 2, 3}, Vec3{1, 2, 0});
    expectPlane(flipped, Plane{-1, 0, 0, 1}, "reversed order");
    const Plane slanted = planeFromPoints(Vec3{0, 0, 2}, Vec3{1, 0, 2}, Vec3{0, 1, 3});
    expectPlane(slanted, Plane{0, -std::sqrt(0.5), std::sqrt(0.5), -2 * std::sqrt(0.5)}, "slanted");
    EXPECT_FALSE(planeIsDegenerate(slanted));
}

TEST(PlaneFromPoints, PointsSpanningNoPlaneGiveTheDegeneratePlane)
{
    const double nan = std::nan("");
    // In order: three equal points, three on a line, two equal, and a NaN coordinate. Ordered
    // comparisons with NaN are false, so the degeneracy test must be one that NaN cannot slip
    // through.
    const Vec3 cases[][3] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}},
        {{1, 2, 3}, {1, 2, 3}, {4, 5, 7}},
        {{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(planeIsDegenerate(planeFromPoints(c[0], c[1], c[2])))
            << c[1].x << " " << c[2].x;
}

TEST(PlaneTolerance, BandIsInclusiveAtSevenPointSixMicro)
{
    const Plane floor{0, 0, 1, 0};
    // Distances within the tolerance, limits included, count as on the plane, so 5e-6 gives 0
    // while 1e-5 gives a side.
    const struct {
        double z;
        int side;
    } cases[] = {{0.0, 0},
                 {PLANE_TOLERANCE, 0},
                 {-PLANE_TOLERANCE, 0},
                 {5e-6, 0},
                 {1e-5, 1},
                 {-1e-5, -1},
                 {0.5, 1},
                 {-0.5, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(planeSide(floor, Vec3{3, -2, c.z}), c.side) << c.z;
}

TEST(EdgeCrossPlane, StartOnPlaneSameSideEndOnPlaneAndCrossing)
{
    const Plane floor{0, 0, 1, -1}; // z = 1
    // A point far from the segments below, so an unwanted write to the output shows when the
    // result is 0.
    const Vec3 marker{9, 9, 9};
    // The result is 1 when the edge comes from above, -1 from below and 0 without a crossing. An
    // end on the plane counts but a start does not, so two successive edges that share a vertex on
    // the plane yield at most one crossing between them, not two. From z = 3 to -1 the plane z = 1
    // is met halfway, at (2,0,1).
    const struct {
        Vec3 p1, p2;
        int result;
        Vec3 crossing;
    } cases[] = {
        {{0, 0, 1}, {0, 0, 5}, 0, marker},         // starts on the plane: untouched
        {{0, 0, 1 + 5e-6}, {0, 0, -3}, 0, marker}, // starts within the band
        {{0, 0, 2}, {0, 0, 3}, 0, marker},         // both above
        {{0, 0, -2}, {4, 0, 0}, 0, marker},        // both below
        {{0, 0, 3}, {2, 4, 1}, 1, {2, 4, 1}},      // ends on the plane: the end itself
        {{0, 0, -1}, {2, 0, 1 - 1e-6}, -1, {2, 0, 1 - 1e-6}},
        {{0, 0, 3}, {4, 0, -1}, 1, {2, 0, 1}}, // crossing from above
        {{2, 2, 0}, {2, 6, 4}, -1, {2, 3, 1}}, // crossing from below
    };
    for (const auto &c : cases) {
        Vec3 crossing = marker;
        EXPECT_EQ(edgeCrossPlane(c.p1, c.p2, floor, crossing), c.result) << c.p1.z << " " << c.p2.z;
        expectNear(crossing, c.crossing, 1e-12, "crossing");
    }
}

// --- Construction ------------------------------------------------------------------------

TEST(FaceSideOfPlane, CountsVerticesButNotTheClosingCopy)
{
    const Plane plane{1, 0, 0, 0};
    // The side is that of the majority of vertices off the plane, 0 when they tie or all lie on
    // it: x values -1, -1, 2 give -1. Straddling needs vertices on both sides, so 1, 0, 1 does not
    // straddle.
    const struct {
        std::vector<Vec3> points;
        int side;
        bool straddles;
    } cases[] = {
        {{{-1, 0, 0}, {-2, 1, 0}, {-1, 2, 0}}, -1, false},
        {{{1, 0, 0}, {0, 1, 0}, {1, 2, 0}}, 1, false},
        {{{0, 0, 0}, {0, 1, 0}, {0, 1, 1}}, 0, false},
        {{{-1, 0, 0}, {-1, 1, 0}, {2, 1, 0}}, -1, true},           // two against one
        {{{-1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 1, 0}}, 0, true}, // two against two
        // Counting the closing copy of the positive first vertex would make this a tie.
        {{{1, 0, 0}, {-1, 1, 0}, {-1, 2, 0}}, -1, true},
    };
    for (const auto &c : cases) {
        BspFace *face = makeBspFace(c.points.data(), int(c.points.size()));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(faceSideOfPlane(*face, plane), c.side);
        EXPECT_EQ(faceStraddlesPlane(*face, plane), c.straddles);
        freeFaceList(face);
    }
}

TEST(SplitFace, PartsKeepTheirOrderAndDropCoincidingCrossings)
{
    // Each expected list is closed by a copy of its first vertex and is compared index by index,
    // so the starting vertex and the winding are fixed too. The diagonal cut runs through two
    // corners, and each part must have three distinct vertices: a crossing equal to a corner may
    // not be stored twice.
    const struct {
        const char *name;
        std::vector<Vec3> polygon;
        Plane plane;
        std::vector<Vec3> negative;
        std::vector<Vec3> positive;
    } cases[] = {
        {"square through its middle",
         {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}},
         {1, 0, 0, -1},
         {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}},
         {{2, 2, 0}, {1, 2, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}}},
        {"square along its diagonal: both crossings are corners",
         {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}},
         {std::sqrt(0.5), -std::sqrt(0.5), 0, 0},
         {{0, 2, 0}, {0, 0, 0}, {2, 2, 0}, {0, 2, 0}},
         {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 0, 0}}},
        {"triangle whose second crossing edge follows the first",
         {{0, 0, 0}, {2, 0, 0}, {1, 2, 0}},
         {0, 1, 0, -1},
         {{0, 0, 0}, {2, 0, 0}, {1.5, 1, 0}, {0.5, 1, 0}, {0, 0, 0}},
         {{1, 2, 0}, {0.5, 1, 0}, {1.5, 1, 0}, {1, 2, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BspFace *faces = makeBspFace(c.polygon.data(), int(c.polygon.size()));
        // Saved beforehand, since the call empties faces.
        const Plane facePlane = faces->plane;
        BspFace *negative, *positive, *sameDir, *oppDir;
        ASSERT_TRUE(bspPartitionFaces(c.plane, faces, negative, positive, sameDir, oppDir));
        EXPECT_EQ(faces, nullptr);
        EXPECT_EQ(sameDir, nullptr);
        EXPECT_EQ(oppDir, nullptr);
        ASSERT_EQ(faceCount(negative), 1);
        ASSERT_EQ(faceCount(positive), 1);
        for (auto [face, expected] : {std::pair{negative, &c.negative}, {positive, &c.positive}}) {
            const std::vector<Vec3> actual = verticesOf(*face);
            ASSERT_EQ(actual.size(), expected->size());
            for (size_t i = 0; i < actual.size(); ++i)
                expectNear(actual[i], (*expected)[i], 1e-12, "vertex");
            expectPlane(face->plane, facePlane, "plane of the split face");
        }
        freeFaceList(negative);
        freeFaceList(positive);
    }
}

TEST(PartitionFaces, FacesInThePlaneGoBySameOrOppositeNormal)
{
    const Vec3 up[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};   // normal +z
    const Vec3 down[] = {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}}; // normal -z
    const Vec3 above[] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}};
    const Vec3 below[] = {{0, 0, -1}, {1, 0, -1}, {1, 1, -1}};
    BspFace *faces = makeBspFace(up, 3);
    faces->next = makeBspFace(down, 3);
    faces->next->next = makeBspFace(above, 3);
    faces->next->next->next = makeBspFace(below, 3);
    faces->next->next->next->next = makeBspFace(up, 3);
    BspFace *negative, *positive, *sameDir, *oppDir;
    ASSERT_TRUE(bspPartitionFaces(Plane{0, 0, 1, 0}, faces, negative, positive, sameDir, oppDir));
    EXPECT_EQ(faceCount(sameDir), 2);
    EXPECT_EQ(faceCount(oppDir), 1);
    EXPECT_EQ(faceCount(positive), 1);
    EXPECT_EQ(faceCount(negative), 1);
    EXPECT_EQ(positive->vertices->z, 1.0);
    EXPECT_EQ(negative->vertices->z, -1.0);
    // After a successful partition the faces belong to the four output lists, so each list is
    // freed.
    for (BspFace *list : {negative, positive, sameDir, oppDir})
        freeFaceList(list);
}

TEST(ChoosePlane, FewestStraddlesAmongTheFirstTwentyEarlierOnTies)
{
    // Twenty walls x = i, each straddled by the floor; a lid at z = 5 that splits nothing.
    auto wall = [](double x) {
        return std::vector<Vec3>{{x, 0, -1}, {x, 1, -1}, {x, 1, 1}, {x, 0, 1}};
    };
    const std::vector<Vec3> floor{{-1, 0, 0}, {30, 0, 0}, {30, 1, 0}, {-1, 1, 0}};
    const std::vector<Vec3> lid{{-1, 0, 5}, {30, 0, 5}, {30, 1, 5}, {-1, 1, 5}};
    // A wall's plane is straddled by both floor and lid, so all walls score 2 and the first of
    // them wins the tie. The lid's plane splits nothing and wins wherever it is among the first
    // twenty; after 20 walls and the floor it is number 22 and does not count.
    const struct {
        const char *name;
        int lidAt;  // position of the lid among the walls, -1 for after the floor
        int chosen; // expected position in the list
    } cases[] = {
        {"lid past the twentieth face is never looked at", -1, 0},
        {"lid as the twentieth face wins", 19, 19},
        {"lid first stops the search at once", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<Vec3>> polygons;
        for (int i = 0; i < 20; ++i) {
            if (i == c.lidAt)
                polygons.push_back(lid);
            polygons.push_back(wall(i));
        }
        polygons.push_back(floor);
        if (c.lidAt < 0)
            polygons.push_back(lid);
        BspFace *faces = faceList(polygons);
        Plane plane;
        const BspFace *chosen = bspChoosePlane(faces, plane);
        int position = 0;
        for (const BspFace *f = faces; f != chosen; f = f->next)
            ++position;
        EXPECT_EQ(position, c.chosen);
        expectPlane(plane, chosen->plane, "copied plane");
        freeFaceList(faces);
    }
}

TEST(BspBuild, FacesOfOnePlaneGiveOneNodeWithBothLeaves)
{
    // All faces lie in z = 0, so the first one's plane takes them all and leaves nothing for
    // either side. Normals point out of a solid, hence the inside leaf on the negative side and
    // the outside leaf on the positive.
    const struct {
        const char *name;
        std::vector<std::vector<Vec3>> polygons;
        int sameCount;
        int oppCount;
    } cases[] = {
        {"three squares, one normal",
         {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
          {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}},
          {{0, 2, 0}, {1, 2, 0}, {1, 3, 0}}},
         3,
         0},
        {"one facing the other way",
         {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{5, 5, 0}, {6, 6, 0}, {6, 5, 0}}},
         1,
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BspFace *faces = faceList(c.polygons);
        Tree tree(faces);
        EXPECT_EQ(faces, nullptr);
        ASSERT_NE(tree.root, nullptr);
        ASSERT_EQ(tree.root->kind, BSP_PARTITION);
        const BspPartition *p = tree.root->partition;
        EXPECT_EQ(faceCount(p->sameDir), c.sameCount);
        EXPECT_EQ(faceCount(p->oppDir), c.oppCount);
        EXPECT_EQ(p->negative->kind, BSP_INSIDE);
        EXPECT_EQ(p->positive->kind, BSP_OUTSIDE);
        checkTree(tree.root);
    }
}

TEST(BspBuild, EmptyListGivesNoTree)
{
    BspFace *faces = nullptr;
    EXPECT_EQ(bspBuild(faces), nullptr);
}

TEST(BspBuild, NonPlanarFacesKeepEveryPartitionNonEmpty)
{
    // A warped quad lies off its own plane: on its own it must still make a node of its own
    // (a tree that sent it to one side would rebuild from it for ever).
    {
        const Vec3 warped[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.3}};
        BspFace *faces = makeBspFace(warped, 4);
        Tree tree(faces);
        ASSERT_NE(tree.root, nullptr);
        // The first three points lie in z = 0 and the fourth 0.3 above; the face still has to come
        // back in one piece.
        EXPECT_EQ(checkTree(tree.root), 1);
        EXPECT_EQ(tree.root->partition->sameDir->next, nullptr);
    }
    // Soups of warped, concave and zig-zag polygons: construction ends, nothing is lost and
    // the invariants hold.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    for (int soup = 0; soup < 40; ++soup) {
        std::vector<std::vector<Vec3>> polygons;
        for (int i = 0; i < 60; ++i) {
            const int n = 3 + int(rng() % 6);
            std::vector<Vec3> polygon;
            for (int k = 0; k < n; ++k)
                polygon.push_back(Vec3{coordinate(rng), coordinate(rng), coordinate(rng)});
            if (planeIsDegenerate(planeFromPoints(polygon[0], polygon[1], polygon[2])))
                continue;
            polygons.push_back(polygon);
        }
        BspFace *faces = faceList(polygons);
        Tree tree(faces);
        ASSERT_NE(tree.root, nullptr);
        EXPECT_GE(checkTree(tree.root), int(polygons.size())) << soup;
        CollisionRecord record;
        for (int q = 0; q < 20; ++q) {
            const Vec3 from{coordinate(rng), coordinate(rng), coordinate(rng)};
            const Vec3 to{coordinate(rng), coordinate(rng), coordinate(rng)};
            resetCollisionRecord(record, from);
            // A soup has no true inside, so no answer is expected; a reported hit must merely be
            // consistent with its segment.
            if (bspSegmentCollides(from, to, tree.root, record)) {
                // The hit lies on the segment.
                Vec3 d, h;
                subtract(to, from, d);
                subtract(record.hitPoint, from, h);
                Vec3 c;
                cross(d, h, c);
                // The cross product is zero for parallel vectors, so this bounds the hit's
                // distance from the line; the two dot products then place it between from and to.
                // The bound grows with the squared segment length, as the product does.
                EXPECT_LT(length(c), 1e-9 * (1 + lengthSquared(d)));
                EXPECT_GE(dot(d, h), -1e-12);
                EXPECT_LE(dot(d, h), lengthSquared(d) + 1e-12);
            }
        }
    }
}

TEST(BspBuild, RunningOutOfMemoryAnywhereLeavesNothingBehind)
{
    // A concave L-shaped prism: building it splits faces, so every kind of record is made.
    auto lPrism = [] {
        const Vec3 outline[] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
        auto lifted = [&](int i) { return Vec3{outline[i].x, outline[i].y, 1}; };
        // Caps as fans from the concave corner 3, so that every triangle is convex.
        const int fan[4][3] = {{3, 4, 5}, {3, 5, 0}, {3, 0, 1}, {3, 1, 2}};
        std::vector<std::vector<Vec3>> polygons;
        for (const auto &t : fan) {
            polygons.push_back({lifted(t[0]), lifted(t[1]), lifted(t[2])});
            polygons.push_back({outline[t[0]], outline[t[2]], outline[t[1]]});
        }
        for (int i = 0; i < 6; ++i) {
            const int j = (i + 1) % 6;
            polygons.push_back({outline[i], outline[j], lifted(j), lifted(i)});
        }
        return polygons;
    };
    // The build's records come from blocks of an arena: the prism's fit in the first, a
    // sphere of thousands of faces needs several, so that running out between two of them,
    // in the middle of a split or a cut, is tried too.
    const struct {
        const char *name;
        std::vector<std::vector<Vec3>> polygons;
        Vec3 inside;
        Vec3 outside;
        long leastAllocations; // the arena, its blocks, the query layout
    } cases[] = {
        {"L prism", lPrism(), Vec3{0.5, 0.5, 0.5}, Vec3{1.5, 1.5, 0.5}, 3},
        {"sphere", sphereTriangles(64, 48, 1.0), Vec3{0.1, 0.2, 0.3}, Vec3{1.5, 0.0, 0.0}, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        long allocations = 0;
        {
            AllocationCounter counter(0);
            BspFace *faces = faceList(c.polygons);
            const long forFaces = AllocationCounter::made;
            BspNode *tree = bspBuild(faces);
            ASSERT_NE(tree, nullptr);
            allocations = AllocationCounter::made - forFaces;
            CollisionRecord record;
            EXPECT_EQ(bspClassifyPoint(c.inside, tree, record), -1);
            EXPECT_EQ(bspClassifyPoint(c.outside, tree, record), 1);
            bspFree(tree);
            EXPECT_EQ(AllocationCounter::live, 0);
        }
        ASSERT_GE(allocations, c.leastAllocations);
        for (long k = 1; k <= allocations; ++k) {
            AllocationCounter counter(0);
            BspFace *faces = faceList(c.polygons);
            AllocationCounter::failAt = AllocationCounter::made + k;
            BspNode *tree = bspBuild(faces);
            EXPECT_EQ(tree, nullptr) << k;
            EXPECT_EQ(faces, nullptr) << k;
            EXPECT_EQ(AllocationCounter::live, 0) << "allocation " << k;
            bspFree(tree);
        }
    }
}

namespace {

// Blocks of a megabyte and more as address space that takes no memory until touched (mapped
// without reserving swap); smaller ones from malloc.
struct UntouchedBlocks {
    static inline std::map<void *, std::size_t> mapped;
    static inline long live = 0;
    static void *allocate(std::size_t bytes)
    {
        if (bytes < (std::size_t(1) << 20)) {
            ++live;
            return std::malloc(bytes);
        }
        void *block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (block == MAP_FAILED)
            return nullptr;
        ++live;
        mapped[block] = bytes;
        return block;
    }
    static void release(void *block)
    {
        --live;
        const auto found = mapped.find(block);
        if (found == mapped.end()) {
            std::free(block);
            return;
        }
        munmap(block, found->second);
        mapped.erase(found);
    }
};

} // namespace

TEST(BspArena, HoldsTheRecordsOfAHugeTree)
{
    // A tree of 800,000 triangles takes some 900 MB of records (the copies of its faces, the
    // parts of clipped and split ones, the nodes, the query layout's nodes); its build failed
    // as if memory had run out when the arena's blocks held a third of that.
    setBspAllocator(UntouchedBlocks::allocate, UntouchedBlocks::release);
    bsp_detail::BspArena *arena = bsp_detail::BspArena::create();
    ASSERT_NE(arena, nullptr);
    constexpr std::size_t megabyte = std::size_t(1) << 20;
    std::size_t records = 0;
    while (records < 1024 && arena->allocate(megabyte))
        ++records;
    EXPECT_EQ(records, 1024u) << "megabyte records the arena could hold";
    bsp_detail::BspArena::release(arena);
    EXPECT_EQ(UntouchedBlocks::live, 0);
    setBspAllocator(nullptr, nullptr);
}

TEST(SplitFace, RunningOutOfMemoryLeavesTheFaceWhole)
{
    const Vec3 square[] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    // The split must fail for each of the first six allocations, so it makes at least six.
    for (long k = 1; k <= 6; ++k) {
        AllocationCounter counter(0);
        BspFace *faces = makeBspFace(square, 4);
        AllocationCounter::failAt = AllocationCounter::made + k;
        BspFace *negative, *positive, *sameDir, *oppDir;
        EXPECT_FALSE(
            bspPartitionFaces(Plane{1, 0, 0, -1}, faces, negative, positive, sameDir, oppDir));
        // Unlike a failed bspBuild, a failed partition leaves the face with the caller, unchanged:
        // four corners and the closing copy make 5.
        ASSERT_NE(faces, nullptr);
        EXPECT_EQ(verticesOf(*faces).size(), 5u) << k;
        EXPECT_EQ(negative, nullptr);
        EXPECT_EQ(positive, nullptr);
        freeFaceList(faces);
        EXPECT_EQ(AllocationCounter::live, 0) << k;
    }
}

// --- Queries on the box ------------------------------------------------------------------

TEST(BoxQueries, PointClasses)
{
    Tree box(boxFaces(1.0));
    // Surface points include edges, corners and a band about each face: x = 1 + 5e-6 is still 0
    // while 1 + 1e-5 is outside. (1.5, 1, 0) lies in the plane y = 1 but off the face, so being on
    // some partition plane is not enough for 0.
    const struct {
        Vec3 point;
        int expected;
    } cases[] = {
        {{0, 0, 0}, -1},        {{0.3, -0.2, 0.9}, -1},  {{0.99, 0.99, -0.99}, -1},
        {{10, 0, 0}, 1},        {{-3, 4, 1}, 1},         {{0, 1.01, 0}, 1},
        {{1, 0, 0}, 0},         {{0, 0, -1}, 0},         {{0.2, -1, 0.7}, 0},
        {{1, 1, 0}, 0},         {{-1, -1, -1}, 0},       {{1 + 5e-6, 0.5, 0}, 0},
        {{0, -1 - 7e-6, 0}, 0}, {{1 + 1e-5, 0.5, 0}, 1}, {{0, 1 - 1e-5, 0}, -1},
        {{1.5, 1, 0}, 1}, // on the extension of two face planes, outside the box
    };
    CollisionRecord record;
    for (const auto &c : cases)
        EXPECT_EQ(bspClassifyPoint(c.point, box.root, record), c.expected)
            << c.point.x << " " << c.point.y << " " << c.point.z;
}

TEST(BoxQueries, PointOnAFaceReportsThatFacesPlane)
{
    Tree box(boxFaces(1.0));
    CollisionRecord record;
    ASSERT_EQ(bspClassifyPoint(Vec3{0.2, -1, 0.3}, box.root, record), 0);
    // The plane faces outwards: -y - 1 = 0 is the side y = -1 with normal -y.
    expectPlane(record.collisionPlane, Plane{0, -1, 0, -1}, "-y face");
}

TEST(BoxQueries, Segments)
{
    Tree box(boxFaces(1.0));
    // Touching the surface is not symmetric. Coming from outside and ending on a face collides,
    // from inside it does not; starting on a face and going in collides at the start, going out
    // does not. Rows without a collision leave hit and plane empty, and the loop skips them.
    const struct {
        const char *name;
        Vec3 from, to;
        int collides;
        Vec3 hit;
        Plane plane;
    } cases[] = {
        {"centre to far +x", {0, 0, 0}, {5, 0, 0}, 1, {1, 0, 0}, {1, 0, 0, -1}},
        {"in through -y", {0.2, -3, 0.1}, {0.2, 0.5, 0.1}, 1, {0.2, -1, 0.1}, {0, -1, 0, -1}},
        {"through and out: the nearer face",
         {-3, 0.1, 0.2},
         {3, 0.1, 0.2},
         1,
         {-1, 0.1, 0.2},
         {-1, 0, 0, -1}},
        {"outside ending on +z", {0.3, 0.4, 4}, {0.3, 0.4, 1}, 1, {0.3, 0.4, 1}, {0, 0, 1, -1}},
        {"inside ending on -x", {0, 0.5, 0}, {-1, 0.5, 0}, 0, {}, {}},
        {"on +x going in: hit where it leaves the face",
         {1, 0.2, 0.2},
         {0.5, 0.2, 0.2},
         1,
         {1, 0.2, 0.2},
         {1, 0, 0, -1}},
        {"on +x going out", {1, 0.2, 0.2}, {2, 0.2, 0.2}, 0, {}, {}},
        {"sliding along +z", {-0.5, 0.2, 1}, {0.5, 0.2, 1}, 1, {-0.5, 0.2, 1}, {0, 0, 1, -1}},
        {"wholly outside", {2, 2, 2}, {3, -1, 2}, 0, {}, {}},
        {"outside past a corner", {2, 0, 0}, {0, 2, 0}, 0, {}, {}},
        {"wholly inside", {-0.5, -0.5, -0.5}, {0.5, 0.4, 0.3}, 0, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CollisionRecord record;
        // from is the reference point, so among several crossings the one nearest the start is
        // kept: for x from -3 to 3 that is x = -1, not x = 1.
        resetCollisionRecord(record, c.from);
        ASSERT_EQ(bspSegmentCollides(c.from, c.to, box.root, record), c.collides);
        if (!c.collides)
            continue;
        expectNear(record.hitPoint, c.hit, 1e-12, "hit");
        expectPlane(record.collisionPlane, c.plane, "plane");
        Vec3 d;
        subtract(record.hitPoint, c.from, d);
        // bestDistance is the plain distance, not its square.
        EXPECT_NEAR(record.bestDistance, length(d), 1e-12);
    }
}

TEST(BoxQueries, OfTwoCrossingsAtEqualDistanceTheLaterFoundWins)
{
    // The walk meets the +x face (the root's plane) before the -x face.
    Tree box(boxFaces(1.0));
    const struct {
        // The reference differs from the segment's start to control the distances: (0,5,0) is
        // sqrt(26) from both crossings, while (0.5,5,0) is sqrt(25.25) from the one on +x and
        // sqrt(27.25) from the one on -x.
        Vec3 reference;
        Vec3 hit;
        Plane plane;
    } cases[] = {
        {{0, 5, 0}, {-1, 0, 0}, {-1, 0, 0, -1}}, // equal distances: the later, -x
        {{0.5, 5, 0}, {1, 0, 0}, {1, 0, 0, -1}}, // +x nearer
        {{-0.5, 5, 0}, {-1, 0, 0}, {-1, 0, 0, -1}},
    };
    for (const auto &c : cases) {
        CollisionRecord record;
        resetCollisionRecord(record, c.reference);
        bspWalkSegment(Vec3{-2, 0, 0}, Vec3{2, 0, 0}, box.root, record);
        EXPECT_TRUE(record.reachedInside && record.reachedOutside);
        expectNear(record.hitPoint, c.hit, 1e-12, "hit");
        expectPlane(record.collisionPlane, c.plane, "plane");
    }
}

// --- Big meshes ------------------------------------------------------------------------------

TEST(BigMesh, ConvexSolidsOfManyPlanesOnASmallStack)
{
    // A convex solid makes a tree as deep as it has planes: a chain of partitions whose
    // positive sides are outside leaves. Building, querying and releasing such trees must not
    // recurse that deep: a 64 KiB stack holds no recursion of a thousand levels.
    const struct {
        const char *name;
        // The prism has 1,000 sides and two caps, 1,002 planes. In the sphere the two triangles of
        // a ring quad are coplanar, so 50 segments by 51 rings give 2,550 planes.
        std::vector<std::vector<Vec3>> triangles;
        double radius;   // of the circle the mesh is inscribed in, across the y axis
        double halfSpan; // the test points' |y| stays below this
        bool sphere;     // radial distance measured from the origin, else from the y axis
    } cases[] = {
        {"50,000 triangles, 1,002 planes", prismTriangles(1000, 24, 10.0, 10.0), 10.0, 4.0, false},
        {"5,000 triangles, 2,550 planes", sphereTriangles(50, 51, 1.0), 1.0, 0.8, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        runWithSmallStack(64 * 1024, [&] {
            BspFace *faces = faceList(c.triangles);
            BspNode *tree = bspBuild(faces);
            ASSERT_NE(tree, nullptr);
            EXPECT_GE(checkTree(tree), int(c.triangles.size()));

            std::mt19937 rng(11);
            std::uniform_real_distribution<double> unit(-1.0, 1.0);
            CollisionRecord record;
            for (int i = 0; i < 100; ++i) {
                const double angle = 3.14159265358979323846 * unit(rng);
                // For the prism y stays within 4 while the solid reaches 5, so the segment leaves
                // through a side and not a cap.
                const double y = c.halfSpan * unit(rng);
                Vec3 dir{std::cos(angle), c.sphere ? y : 0.0, std::sin(angle)};
                if (c.sphere)
                    normalize(dir);
                auto at = [&](double scale) {
                    return Vec3{dir.x * scale * c.radius, c.sphere ? dir.y * scale * c.radius : y,
                                dir.z * scale * c.radius};
                };
                // The facets are inscribed and dip below the radius by well under 1%, so 0.9 is
                // inside and 1.1 outside in every direction.
                const Vec3 inner = at(0.9);
                const Vec3 outer = at(1.1);
                EXPECT_EQ(bspClassifyPoint(inner, tree, record), -1);
                EXPECT_EQ(bspClassifyPoint(outer, tree, record), 1);
                resetCollisionRecord(record, inner);
                ASSERT_EQ(bspSegmentCollides(inner, outer, tree, record), 1);
                // The hit lies on the segment, on the faceted surface, in the reported plane.
                Vec3 along, offset, c2;
                subtract(outer, inner, along);
                subtract(record.hitPoint, inner, offset);
                cross(along, offset, c2);
                EXPECT_LT(length(c2), 1e-9);
                const Vec3 &hit = record.hitPoint;
                const double radial =
                    c.sphere ? length(hit) : std::sqrt(hit.x * hit.x + hit.z * hit.z);
                // The hit lies on a flat facet, so it may sit a little below the radius, but above
                // it by no more than the tolerance.
                EXPECT_GT(radial, 0.99 * c.radius);
                EXPECT_LE(radial, c.radius + PLANE_TOLERANCE);
                EXPECT_NEAR(planeDistance(record.collisionPlane, hit), 0.0, 1e-9);
                EXPECT_NEAR(record.bestDistance, length(offset), 1e-12);
            }
            bspFree(tree);
            EXPECT_EQ(tree, nullptr);
        });
    }
}

// --- The fast tree against the literal one ---------------------------------------------------

int countKind(const BspNode *root, std::int32_t kind)
{
    int count = 0;
    std::vector<const BspNode *> nodes{root};
    while (!nodes.empty()) {
        const BspNode *node = nodes.back();
        nodes.pop_back();
        count += node->kind == kind;
        // Leaves carry no partition, so the walk stops there; cuts and partitions both have one.
        if (node->partition) {
            nodes.push_back(node->partition->negative);
            nodes.push_back(node->partition->positive);
        }
    }
    return count;
}

TEST(FastTree, ALargeTreeHasTheCellsOfALargeTree)
{
    // Above BSP_LARGE_TREE_FACES faces bspBuild cuts its cells as bspBuildWithLargeTreeCells
    // does (whose answers the literal tree's test holds).
    const auto triangles = sphereTriangles(130, 120, 1.0, 0.08);
    ASSERT_GT(int(triangles.size()), BSP_LARGE_TREE_FACES);
    Tree built(faceList(triangles));
    BspFace *faces = faceList(triangles);
    Tree large(bspBuildWithLargeTreeCells(faces));
    ASSERT_NE(built.root, nullptr);
    ASSERT_NE(large.root, nullptr);
    EXPECT_EQ(countKind(built.root, BSP_CUT), countKind(large.root, BSP_CUT));
    EXPECT_EQ(checkTree(built.root), checkTree(large.root));
}

TEST(FastTree, AnswersAsTheLiteralTreeOnRandomSegments)
{
    // Each solid built twice, with cuts of space and balanced planes and with the literal
    // plane choice; random segments, long ones across the solid and fiber-like ones near its
    // surface, must get the same point classes, the same collision answer and the same hit.
    // A fast tree may be built where another one was just released (its arena's blocks and
    // its query layout in memory the other's records held), and with the cells of a large
    // tree (fewer cuts, larger cells of face planes).
    const struct {
        const char *name;
        std::vector<std::vector<Vec3>> triangles;
        double radius; // of a sphere around the solid
        Vec3 centre;
        double scale; // of the solid's faces, against the unit solids
        bool afterAReleasedTree;
        bool largeTreeCells;
    } cases[] = {
        {"convex prism", prismTriangles(40, 3, 1.0, 1.5), 1.3, {}, 1.0, false, false},
        {"smooth sphere", sphereTriangles(40, 21, 1.0), 1.0, {}, 1.0, false, false},
        {"bumpy sphere", sphereTriangles(40, 21, 1.0, 0.08), 1.1, {}, 1.0, false, false},
        {"torus", torusTriangles(32, 12, 1.0, 0.35), 1.4, {}, 1.0, false, false},
        {"bumpy sphere built where a torus was released",
         sphereTriangles(40, 21, 1.0, 0.08),
         1.1,
         {},
         1.0,
         true,
         false},
        {"bumpy sphere of radius 40 away from the origin",
         scaledAndMoved(sphereTriangles(40, 21, 1.0, 0.08), 40.0, Vec3{30.0, -12.5, 7.25}), 44.0,
         Vec3{30.0, -12.5, 7.25}, 40.0, false, false},
        {"smooth sphere, cells of a large tree", sphereTriangles(40, 21, 1.0), 1.0, {}, 1.0,
         false, true},
        {"bumpy sphere, cells of a large tree", sphereTriangles(40, 21, 1.0, 0.08), 1.1, {}, 1.0,
         false, true},
        {"torus, cells of a large tree", torusTriangles(32, 12, 1.0, 0.35), 1.4, {}, 1.0, false,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.afterAReleasedTree) {
            BspFace *other = faceList(torusTriangles(32, 12, 1.0, 0.35));
            BspNode *released = bspBuild(other);
            ASSERT_NE(released, nullptr);
            bspFree(released);
        }
        BspFace *fastFaces = faceList(c.triangles);
        Tree fast(c.largeTreeCells ? bspBuildWithLargeTreeCells(fastFaces) : bspBuild(fastFaces));
        BspFace *literalFaces = faceList(c.triangles);
        BspNode *literal = bspBuildLiteral(literalFaces);
        ASSERT_NE(fast.root, nullptr);
        ASSERT_NE(literal, nullptr);
        EXPECT_GT(countKind(fast.root, BSP_CUT), 10);
        EXPECT_EQ(countKind(literal, BSP_CUT), 0);
        checkTree(fast.root);
        if (c.largeTreeCells) {
            Tree usual(faceList(c.triangles));
            EXPECT_LT(countKind(fast.root, BSP_CUT), countKind(usual.root, BSP_CUT));
        }

        std::mt19937 rng(23);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        auto direction = [&] {
            Vec3 d;
            do
                d = Vec3{unit(rng), unit(rng), unit(rng)};
            while (lengthSquared(d) > 1.0 || lengthSquared(d) < 1e-4);
            normalize(d);
            return d;
        };
        int collisions = 0;
        int ambiguousHits = 0;
        int insideEnds = 0;
        const int segmentCount = 1500;
        for (int i = 0; i < segmentCount; ++i) {
            Vec3 from, to;
            if (i % 2 == 0) {
                for (Vec3 *p : {&from, &to})
                    *p = Vec3{c.centre.x + 1.3 * c.radius * unit(rng),
                              c.centre.y + 1.3 * c.radius * unit(rng),
                              c.centre.z + 1.3 * c.radius * unit(rng)};
            } else {
                // Near the surface: a point on a random ray at about the solid's radius, and a
                // step of a twentieth of it.
                const Vec3 d = direction();
                const double r = c.radius * (0.7 + 0.35 * (unit(rng) + 1.0) / 2.0);
                from = Vec3{c.centre.x + d.x * r, c.centre.y + d.y * r, c.centre.z + d.z * r};
                const Vec3 step = direction();
                const double stepLength = 0.05 * c.radius;
                to = Vec3{from.x + stepLength * step.x, from.y + stepLength * step.y,
                          from.z + stepLength * step.z};
            }
            Vec3 along;
            subtract(to, from, along);
            const double tolerance = 1e-9 * length(along);

            CollisionRecord fastRecord, literalRecord;
            for (const Vec3 &p : {from, to}) {
                const int expected = bspClassifyPoint(p, literal, literalRecord);
                ASSERT_EQ(bspClassifyPoint(p, fast.root, fastRecord), expected) << i;
                insideEnds += expected < 0;
            }
            resetCollisionRecord(fastRecord, from);
            resetCollisionRecord(literalRecord, from);
            const int expected = bspSegmentCollides(from, to, literal, literalRecord);
            ASSERT_EQ(bspSegmentCollides(from, to, fast.root, fastRecord), expected) << i;
            if (!expected)
                continue;
            ++collisions;
            // Where the planes of two faces near the hit both pass within the tolerance band of
            // it, either crossing is the boundary's, and which is found first depends on the
            // order of the planes: there the hits agree to the band's width along the segment.
            const Vec3 &hit = literalRecord.hitPoint;
            const Plane &hitPlane = literalRecord.collisionPlane;
            bool ambiguous = false;
            for (const auto &t : c.triangles) {
                Vec3 offset;
                subtract(t[0], hit, offset);
                const Plane plane = planeFromPoints(t[0], t[1], t[2]);
                if (lengthSquared(offset) < 0.04 * c.scale * c.scale &&
                    std::fabs(planeDistance(plane, hit)) <= 2 * PLANE_TOLERANCE &&
                    std::fabs(plane.a - hitPlane.a) + std::fabs(plane.b - hitPlane.b) +
                            std::fabs(plane.c - hitPlane.c) >
                        1e-9)
                    ambiguous = true;
            }
            if (ambiguous) {
                ++ambiguousHits;
                const double sine =
                    std::fabs(dot(along, Vec3{hitPlane.a, hitPlane.b, hitPlane.c})) / length(along);
                EXPECT_NEAR(fastRecord.bestDistance, literalRecord.bestDistance,
                            4 * PLANE_TOLERANCE / sine)
                    << i;
                CollisionRecord check;
                EXPECT_EQ(bspClassifyPoint(fastRecord.hitPoint, literal, check), 0) << i;
                continue;
            }
            expectNear(fastRecord.hitPoint, literalRecord.hitPoint, tolerance, "hit");
            EXPECT_NEAR(fastRecord.bestDistance, literalRecord.bestDistance, tolerance) << i;
            EXPECT_NEAR(planeDistance(fastRecord.collisionPlane, fastRecord.hitPoint), 0.0,
                        PLANE_TOLERANCE)
                << i;
        }
        // Both answers occur often enough for the comparison to mean something.
        EXPECT_GT(collisions, segmentCount / 10);
        EXPECT_LT(collisions, segmentCount * 9 / 10);
        EXPECT_GT(insideEnds, segmentCount / 10);
        EXPECT_LT(ambiguousHits, collisions / 20);
        bspFree(literal);
    }
}
