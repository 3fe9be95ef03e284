// The grid of a fast tree only chooses where a walk starts: every answer, to the bit, and
// every field of the collision record must be what the walk from the root gives.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "bsp_test_meshes.h"
#include "plexmod/geometry/bsp_flat_tree.h"
#include "plexmod/geometry/bsp_tree.h"

using namespace kempt;
using namespace kempt::plexmod;
using namespace kempt::plexmod::testing;

namespace {

void expectSameRecords(const CollisionRecord &grid, const CollisionRecord &root, int i)
{
    EXPECT_TRUE(sameBits(&grid.hitPoint, &root.hitPoint, sizeof(Vec3))) << i;
    EXPECT_TRUE(sameBits(&grid.bestDistance, &root.bestDistance, sizeof(double))) << i;
    EXPECT_TRUE(sameBits(&grid.collisionPlane, &root.collisionPlane, sizeof(Plane))) << i;
    EXPECT_TRUE(sameBits(&grid.currentDistance, &root.currentDistance, sizeof(double))) << i;
    EXPECT_EQ(grid.reachedInside, root.reachedInside) << i;
    EXPECT_EQ(grid.reachedOutside, root.reachedOutside) << i;
    EXPECT_EQ(grid.crossingStored, root.crossingStored) << i;
    EXPECT_TRUE(sameBits(&grid.nearestInsideEnd, &root.nearestInsideEnd, sizeof(Vec3))) << i;
    EXPECT_TRUE(sameBits(&grid.nearestOutsideEnd, &root.nearestOutsideEnd, sizeof(Vec3))) << i;
}

TEST(CellGrid, WalksFromTheGridAnswerAsWalksFromTheRootToTheBit)
{
    // Segments near the surface and across the solid, and segments with an end exactly on a
    // cut of space or on a voxel's bound, where a lookup must not skip the cut.
    const std::vector<TestSolid> cases = fourTestSolids();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BspFace *faces = faceList(c.triangles);
        BspNode *tree = bspBuild(faces);
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(tree->flat, nullptr);
        BspFlatTree &flat = *tree->flat;
        const bsp_detail::CellGrid grid = flat.grid;
        ASSERT_GT(grid.dims[0] * grid.dims[1] * grid.dims[2], 1000);
        bsp_detail::CellGrid noGrid = grid;
        noGrid.dims[0] = noGrid.dims[1] = noGrid.dims[2] = 0;

        std::vector<double> cuts[3];
        for (int i = 0; i < flat.count; ++i) {
            const Plane &plane = flat.nodes[i].plane;
            if (flat.nodes[i].cut)
                cuts[plane.a != 0.0 ? 0 : plane.b != 0.0 ? 1 : 2].push_back(-plane.d);
        }
        for (const auto &axis : cuts)
            ASSERT_FALSE(axis.empty());

        std::mt19937 rng(31);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        auto around = [&](double r) {
            return Vec3{c.centre.x + r * unit(rng), c.centre.y + r * unit(rng),
                        c.centre.z + r * unit(rng)};
        };
        auto coordinate = [](Vec3 &p, int axis) -> double & {
            return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
        };
        int startsBelowTheRoot = 0;
        const int segmentCount = 6000;
        for (int i = 0; i < segmentCount; ++i) {
            Vec3 from = around(1.3 * c.radius);
            Vec3 to = around(1.3 * c.radius);
            if (i % 3 != 0) {
                // Fiber-like: a twentieth of the radius from a point near the surface.
                Vec3 d = around(1.0);
                subtract(d, c.centre, d);
                normalize(d);
                const double r = c.radius * (0.85 + 0.2 * (unit(rng) + 1.0) / 2.0);
                from = Vec3{c.centre.x + r * d.x, c.centre.y + r * d.y, c.centre.z + r * d.z};
                Vec3 step = around(1.0);
                subtract(step, c.centre, step);
                setLength(step, 0.05 * c.radius);
                add(from, step, to);
            }
            const int axis = i % 3;
            if (i % 4 == 1 || i % 4 == 2) {
                // An end on a cut, or on a voxel's bound; sometimes both ends on it.
                const double on = i % 4 == 1
                                      ? cuts[axis][rng() % cuts[axis].size()]
                                      : grid.origin[axis] + double(rng() % (grid.dims[axis] + 1)) /
                                                                grid.scale[axis];
                coordinate(from, axis) = on;
                if (i % 5 == 0)
                    coordinate(to, axis) = on;
            }
            startsBelowTheRoot += bsp_detail::startNode(grid, from, to) != 0;

            CollisionRecord withGrid, fromRoot;
            flat.grid = grid;
            resetCollisionRecord(withGrid, from);
            const int collides = bspSegmentCollides(from, to, tree, withGrid);
            const int toClass = bspClassifyPoint(to, tree, withGrid);
            const int fromClass = bspClassifyPoint(from, tree, withGrid);
            flat.grid = noGrid;
            resetCollisionRecord(fromRoot, from);
            ASSERT_EQ(bspSegmentCollides(from, to, tree, fromRoot), collides) << i;
            ASSERT_EQ(bspClassifyPoint(to, tree, fromRoot), toClass) << i;
            ASSERT_EQ(bspClassifyPoint(from, tree, fromRoot), fromClass) << i;
            expectSameRecords(withGrid, fromRoot, i);
        }
        flat.grid = grid;
        // The grid does skip cuts, for most segments near a sphere (many of those around the
        // torus pass above or below it, out of the grid's box).
        EXPECT_GT(startsBelowTheRoot, segmentCount / 10) << "of " << segmentCount;
        bspFree(tree);
    }
}

TEST(CellGrid, EveryVoxelLiesStrictlyOnItsSideOfTheCutsAboveItsEntry)
{
    // A walk from the root takes each corner of a voxel, and a point a little beyond it, to
    // the voxel's entry without any cut having it on its plane: the voxel's box lies in the
    // entry's cell of space.
    for (const bool bumpy : {false, true}) {
        SCOPED_TRACE(bumpy ? "bumpy sphere" : "smooth sphere");
        BspFace *faces = faceList(sphereTriangles(60, 41, 1.0, bumpy ? 0.08 : 0.0));
        BspNode *tree = bspBuild(faces);
        ASSERT_NE(tree, nullptr);
        const BspFlatTree &flat = *tree->flat;
        const bsp_detail::CellGrid &grid = flat.grid;
        int deeperThanTheRoot = 0;
        int failures = 0;
        for (int k = 0; k < grid.dims[2]; ++k)
            for (int j = 0; j < grid.dims[1]; ++j)
                for (int i = 0; i < grid.dims[0]; ++i) {
                    const std::int32_t entry =
                        grid.voxels[(std::size_t(k) * grid.dims[1] + j) * grid.dims[0] + i];
                    const std::int32_t target = grid.entries[entry].node;
                    deeperThanTheRoot += target != 0;
                    for (int corner = 0; corner < 8; ++corner) {
                        // The corner's voxel bound along each axis, and a billionth of the
                        // voxel beyond it.
                        const int voxel[3] = {i, j, k};
                        double p[3];
                        for (int axis = 0; axis < 3; ++axis) {
                            const int high = (corner >> axis) & 1;
                            const double beyond = high ? 1e-9 : -1e-9;
                            p[axis] = grid.origin[axis] +
                                      (voxel[axis] + high + beyond) / grid.scale[axis];
                        }
                        std::int32_t index = 0;
                        while (index != target && index >= 0 && flat.nodes[index].cut) {
                            const bsp_detail::FlatNode &node = flat.nodes[index];
                            const double distance =
                                planeDistance(node.plane, Vec3{p[0], p[1], p[2]});
                            if (distance == 0.0)
                                break;
                            index = node.child[distance > 0.0];
                        }
                        failures += index != target;
                    }
                }
        EXPECT_EQ(failures, 0);
        EXPECT_GT(deeperThanTheRoot, grid.dims[0] * grid.dims[1] * grid.dims[2] / 2);
        bspFree(tree);
    }
}

} // namespace
