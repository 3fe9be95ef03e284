// The grid of a flat tree: voxels over the solid's box, each naming the deepest node of the
// tree of cuts that holds it strictly, so that a query skips the cuts its ends share.
#include <algorithm>
#include <cmath>
#include <vector>

#include "plexmod/geometry/bsp_flat_tree.h"

namespace kempt::plexmod::bsp_detail {

namespace {

// About this many voxels for each cell of the tree of cuts: finer grids start walks deeper
// but miss the cache more often, which on the 50,000-triangle spheres cost more than it saved.
constexpr double VOXELS_A_CELL = 8.0;
// Bounds on the grid, whatever the solid: its voxels (twice this at most) and an axis's.
constexpr double MOST_VOXELS = double(1 << 21);
constexpr double MOST_VOXELS_AN_AXIS = 512.0;

std::size_t alignedUp(std::size_t bytes)
{
    return (bytes + 15) & ~std::size_t{15};
}

} // namespace

FlatTreeLayout flatTreeLayout(std::int32_t cutCount, const double lo[3], const double hi[3])
{
    FlatTreeLayout layout{};
    layout.entryCount = 2 * cutCount + 1;
    layout.entriesAt = alignedUp(sizeof(BspFlatTree));
    layout.voxelsAt =
        alignedUp(layout.entriesAt + sizeof(CutEntry) * std::size_t(layout.entryCount));
    layout.bytes = layout.voxelsAt;

    double extent[3];
    double largest = 0.0;
    for (int k = 0; k < 3; ++k) {
        extent[k] = hi[k] - lo[k];
        if (!std::isfinite(extent[k]) || !(extent[k] >= 0.0))
            return layout;
        largest = std::max(largest, extent[k]);
    }
    if (cutCount == 0 || !(largest > 0.0))
        return layout;
    const double wanted = std::min(MOST_VOXELS, VOXELS_A_CELL * double(cutCount + 1));
    double size = std::max(std::cbrt(extent[0] * extent[1] * extent[2] / wanted),
                           largest / MOST_VOXELS_AN_AXIS);
    for (;;) {
        double voxels = 1.0;
        for (int k = 0; k < 3; ++k)
            voxels *= std::max(1.0, std::ceil(extent[k] / size));
        if (voxels <= 2.0 * MOST_VOXELS)
            break;
        size *= 1.25;
    }
    std::size_t voxelCount = 1;
    for (int k = 0; k < 3; ++k) {
        layout.dims[k] = static_cast<std::int32_t>(std::max(1.0, std::ceil(extent[k] / size)));
        layout.origin[k] = lo[k];
        layout.voxelSize[k] = size;
        voxelCount *= std::size_t(layout.dims[k]);
    }
    layout.bytes = layout.voxelsAt + sizeof(std::int32_t) * voxelCount;
    return layout;
}

void fillCellGrid(BspFlatTree &tree, const FlatTreeLayout &layout, char *block)
{
    auto *entries = reinterpret_cast<CutEntry *>(block + layout.entriesAt);
    auto *voxels = reinterpret_cast<std::int32_t *>(block + layout.voxelsAt);
    CellGrid &grid = tree.grid;
    grid = CellGrid{};
    grid.entries = entries;
    grid.voxels = voxels;
    for (int k = 0; k < 3; ++k) {
        grid.origin[k] = layout.origin[k];
        grid.scale[k] = layout.dims[k] > 0 ? 1.0 / layout.voxelSize[k] : 0.0;
        grid.dims[k] = layout.dims[k];
    }
    if (tree.count == 0) {
        grid.dims[0] = grid.dims[1] = grid.dims[2] = 0;
        entries[0] = CutEntry{0, 0, 1};
        grid.entryCount = 1;
        return;
    }

    // The bounds of voxel i along axis k are origin + i size and origin + (i + 1) size, as
    // the lookup's arithmetic sees them: a point it sends to voxel i may lie outside them by
    // its rounding, far less than this margin.
    double margin[3];
    for (int k = 0; k < 3; ++k) {
        const double size = layout.voxelSize[k];
        const double far = std::fabs(layout.origin[k]) + std::fabs(layout.dims[k] * size);
        margin[k] = 1e-6 * size + 1e-12 * far;
    }
    auto upperBound = [&](int k, std::int32_t i) {
        return layout.origin[k] + double(i + 1) * layout.voxelSize[k] + margin[k];
    };
    auto lowerBound = [&](int k, std::int32_t i) {
        return layout.origin[k] + double(i) * layout.voxelSize[k] - margin[k];
    };

    struct Item {
        std::int32_t node;
        std::int32_t parent;
        std::int32_t lo[3];
        std::int32_t hi[3];
    };
    auto fill = [&](const std::int32_t lo[3], const std::int32_t hi[3], std::int32_t entry) {
        if (lo[0] >= hi[0] || lo[1] >= hi[1] || lo[2] >= hi[2])
            return;
        for (std::int32_t k = lo[2]; k < hi[2]; ++k)
            for (std::int32_t j = lo[1]; j < hi[1]; ++j) {
                std::int32_t *row =
                    voxels + (std::size_t(k) * std::size_t(grid.dims[1]) + std::size_t(j)) *
                                 std::size_t(grid.dims[0]);
                std::fill(row + lo[0], row + hi[0], entry);
            }
    };

    std::vector<Item> items{{0, 0, {0, 0, 0}, {grid.dims[0], grid.dims[1], grid.dims[2]}}};
    std::int32_t count = 0;
    while (!items.empty()) {
        const Item item = items.back();
        items.pop_back();
        const std::int32_t entry = count++;
        entries[entry] = CutEntry{item.node, item.parent, entry + 1};
        const FlatNode &node = tree.nodes[item.node];
        if (!node.cut) {
            fill(item.lo, item.hi, entry);
            continue;
        }
        const int axis = node.plane.a != 0.0 ? 0 : node.plane.b != 0.0 ? 1 : 2;
        const double at = -node.plane.d;
        // Voxels 0 .. below - 1 lie strictly below the cut, above .. dims - 1 strictly above.
        const std::int32_t dims = grid.dims[axis];
        std::int32_t below = std::clamp(
            static_cast<std::int32_t>(std::floor((at - layout.origin[axis]) * grid.scale[axis])), 0,
            dims);
        while (below > 0 && !(upperBound(axis, below - 1) < at))
            --below;
        while (below < dims && upperBound(axis, below) < at)
            ++below;
        std::int32_t above = below;
        while (above < dims && !(lowerBound(axis, above) > at))
            ++above;

        Item slab = item;
        slab.lo[axis] = std::max(item.lo[axis], below);
        slab.hi[axis] = std::min(item.hi[axis], above);
        fill(slab.lo, slab.hi, entry);
        Item halves[2] = {item, item};
        halves[0].hi[axis] = std::min(item.hi[axis], below);
        halves[1].lo[axis] = std::max(item.lo[axis], above);
        for (int side = 1; side >= 0; --side) {
            Item &half = halves[side];
            half.node = node.child[side];
            half.parent = entry;
            if (half.node < 0) {
                // A leaf below a cut (not made by the build): its voxels start at the cut.
                fill(half.lo, half.hi, entry);
                continue;
            }
            items.push_back(half);
        }
    }
    // Preorder: every entry's parent comes before it, so one backward pass gives the ends.
    for (std::int32_t entry = count - 1; entry > 0; --entry) {
        CutEntry &parent = entries[entries[entry].parent];
        parent.end = std::max(parent.end, entries[entry].end);
    }
    grid.entryCount = count;
}

} // namespace kempt::plexmod::bsp_detail
