// The query layout of a tree that bspBuild made: its partition nodes in one array, linked by
// indices. Shared by the build, which lays it out, and the queries, which walk it.
#pragma once

#include <cstdint>

#include "plexmod/geometry/bsp_tree.h"

namespace kempt::plexmod {

namespace bsp_detail {

// One node of the flat tree. Children are indices into the same array, or one of the two leaf
// codes; a subtree's nodes follow its root, the negative subtree first.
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

} // namespace bsp_detail

struct BspFlatTree {
    std::int32_t count;
    bsp_detail::FlatNode *nodes; // in the same block, after this header
};

} // namespace kempt::plexmod
