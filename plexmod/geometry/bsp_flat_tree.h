// The query layout of a tree that bspBuild made: its partition nodes in one array, linked by
// indices, and a grid over the cuts of space that tells where a query may start. Shared by the
// build, which lays it out, and the queries, which walk it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plexmod/geometry/bsp_tree.h"

namespace kempt::plexmod {

namespace bsp_detail {

// One node of the flat tree. Children are indices into the same array, or one of the two leaf
// codes; a subtree's nodes follow its root.
struct FlatNode {
    Plane plane;
    std::int32_t child[2]; // negative, positive
    std::int32_t cut;      // 1 for a cut of space: sides by the exact sign
    std::int32_t unused;
};

inline constexpr std::int32_t FLAT_INSIDE = -1;
inline constexpr std::int32_t FLAT_OUTSIDE = -2;

inline int flatLeafAnswer(std::int32_t child)
{
    return child == FLAT_INSIDE ? -1 : 1;
}

// A node of the tree of cuts (the cut nodes and the cells below them, the nodes under which
// only face planes partition), in preorder: entry i's subtree is the entries i .. end - 1.
struct CutEntry {
    std::int32_t node;   // index of the flat node
    std::int32_t parent; // entry index; 0 for the root, entry 0 itself
    std::int32_t end;
};

// Voxels over the box of the solid, each naming the deepest entry of the tree of cuts whose
// region holds the whole voxel, with a margin, strictly on the side of every cut above it.
// Every point a voxel lookup sends to the voxel lies there too, so a walk from the root takes
// a point (or a segment whose ends both lie there) down to that entry's node without meeting a
// plane it lies on: a walk may start there instead. Points outside the box start at the root.
struct CellGrid {
    double origin[3];
    double scale[3]; // voxels a unit along each axis
    std::int32_t dims[3];
    std::int32_t entryCount;
    const CutEntry *entries;
    const std::int32_t *voxels; // entry indices, x fastest
};

// The entry of the voxel that holds the point; 0 (the root) outside the grid and for points
// that are not finite.
inline std::int32_t cellEntry(const CellGrid &grid, const Vec3 &p)
{
    const double u = (p.x - grid.origin[0]) * grid.scale[0];
    const double v = (p.y - grid.origin[1]) * grid.scale[1];
    const double w = (p.z - grid.origin[2]) * grid.scale[2];
    if (!(u >= 0.0 && u < grid.dims[0] && v >= 0.0 && v < grid.dims[1] && w >= 0.0 &&
          w < grid.dims[2]))
        return 0;
    const auto i = static_cast<std::int32_t>(u);
    const auto j = static_cast<std::int32_t>(v);
    const auto k = static_cast<std::int32_t>(w);
    return grid.voxels[(std::size_t(k) * std::size_t(grid.dims[1]) + std::size_t(j)) *
                           std::size_t(grid.dims[0]) +
                       std::size_t(i)];
}

// The flat node a walk of the segment from -> to (or of a point, from == to) may start at: the
// deepest entry whose subtree holds both ends' entries.
inline std::int32_t startNode(const CellGrid &grid, const Vec3 &from, const Vec3 &to)
{
    std::int32_t a = cellEntry(grid, from);
    const std::int32_t b = cellEntry(grid, to);
    while (b < a || b >= grid.entries[a].end)
        a = grid.entries[a].parent;
    return grid.entries[a].node;
}

inline std::int32_t startNode(const CellGrid &grid, const Vec3 &point)
{
    return grid.entries[cellEntry(grid, point)].node;
}

} // namespace bsp_detail

struct BspFlatTree {
    std::int32_t count;
    bsp_detail::FlatNode *nodes; // in the tree's arena
    bsp_detail::CellGrid grid;   // its entries and voxels in this header's block, after it
};

namespace bsp_detail {

// The box of the faces and the number of cuts decide the grid's voxels; the block of a flat
// tree holds, after the header, the entries and the voxels.
struct FlatTreeLayout {
    std::size_t bytes;
    std::size_t entriesAt;
    std::size_t voxelsAt;
    std::int32_t entryCount;
    double origin[3];
    double voxelSize[3];
    std::int32_t dims[3];
};

FlatTreeLayout flatTreeLayout(std::int32_t cutCount, const double lo[3], const double hi[3]);

// Fills the grid of a flat tree whose nodes are laid out, in its block of `layout`.
void fillCellGrid(BspFlatTree &tree, const FlatTreeLayout &layout, char *block);

} // namespace bsp_detail

} // namespace kempt::plexmod
