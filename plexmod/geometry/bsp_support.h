// What the files of the BSP tree share: where their records come from, and the small geometric
// steps of building and querying. Not for use outside the tree's own files.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

#include "math/vec3.h"
#include "plexmod/geometry/bsp_tree.h"

namespace kempt::plexmod::bsp_detail {

/// A block from the allocator setBspAllocator installed (std::malloc by default), or null.
void *allocateBlock(std::size_t bytes);
void releaseBlock(void *block);

/// A block of at least `least` bytes for an arena, its size in `bytes`: the smallest large
/// enough of the blocks released trees left behind when there is one (its pages are in memory
/// already, so the build does not fault them in again), else a new one of `least` bytes from
/// allocateBlock. Null when memory runs out.
void *takeArenaBlock(std::size_t least, std::size_t &bytes);

/// Keeps a released arena's block for the next build while the default allocator is in use
/// and the blocks kept stay within ARENA_BLOCKS_KEPT bytes; otherwise releases it.
inline constexpr std::size_t ARENA_BLOCKS_KEPT = std::size_t{96} << 20;
void keepArenaBlock(void *block, std::size_t bytes);

/// The blocks, from takeArenaBlock, that the records a build makes are cut from: one
/// allocation for thousands of records instead of one each, and one release for all of them
/// with the tree.
class BspArena {
public:
    /// A new empty arena, or null when memory runs out.
    static BspArena *create();
    /// Releases every block and the arena; null is accepted.
    static void release(BspArena *arena);

    /// `bytes` (rounded up to 16) from the current block or a new one; null when memory runs
    /// out.
    void *allocate(std::size_t bytes)
    {
        bytes = (bytes + 15) & ~std::size_t{15};
        if (static_cast<std::size_t>(end_ - at_) < bytes && !addBlock(bytes))
            return nullptr;
        void *record = at_;
        at_ += bytes;
        return record;
    }

    /// Whether the record lies in one of the arena's blocks.
    bool owns(const void *record) const;

    /// The faces handed to a build, released with the arena. The build works on copies of
    /// them in the arena's blocks, which lie in the order of the list however scattered the
    /// faces handed over are (a heap that has held a tree before hands out its freed records
    /// in no useful order), and every record of the tree it makes is in the arena.
    BspFace *handedFaces = nullptr;

private:
    static constexpr int MAX_BLOCKS = 48;
    bool addBlock(std::size_t least);

    char *at_ = nullptr;
    char *end_ = nullptr;
    std::size_t nextBytes_ = std::size_t{64} << 10;
    int blockCount_ = 0;
    // The blocks sorted by address, with where each ends.
    char *blocks_[MAX_BLOCKS] = {};
    char *blockEnds_[MAX_BLOCKS] = {};
};

/// The arena of the tree being built or released, or null: records are allocated from it and
/// records it owns are not released one by one. One for the process, as the tree's calls are
/// single-threaded (a thread_local here would outlive the plug-in file that a host unloads,
/// which the leak checker's scan of thread storage trips over).
BspArena *&activeArena();

/// Makes an arena the active one for as long as it lives.
class ActiveArenaScope {
public:
    explicit ActiveArenaScope(BspArena *arena) : previous_(activeArena()) { activeArena() = arena; }
    ~ActiveArenaScope() { activeArena() = previous_; }
    ActiveArenaScope(const ActiveArenaScope &) = delete;
    ActiveArenaScope &operator=(const ActiveArenaScope &) = delete;

private:
    BspArena *previous_;
};

// Every record here is a trivially destructible aggregate; value-initialised, it is all zero.
template <class T> T *allocateRecord()
{
    BspArena *arena = activeArena();
    void *block = arena ? arena->allocate(sizeof(T)) : allocateBlock(sizeof(T));
    return block ? new (block) T{} : nullptr;
}

template <class T> void releaseRecord(T *record)
{
    if (!record)
        return;
    if (const BspArena *arena = activeArena(); arena && arena->owns(record))
        return;
    releaseBlock(record);
}

// The vertices of a face strictly on the negative and on the positive side of a plane.
struct SideCounts {
    int negative;
    int positive;
};

// bspChooseBalancedPlane that also gives, when `sides` is not null, the counts of the other
// faces of the list (in its order, the chosen face left out) for the chosen plane, which
// partitionFaces takes instead of counting them again.
BspFace *chooseBalancedPlane(BspFace *faces, Plane &plane, std::vector<SideCounts> *sides);

// bspPartitionFaces with the counts of the list's faces, in its order, for the plane (null:
// counted here).
bool partitionFaces(const Plane &plane, BspFace *&faces, const SideCounts *sides,
                    BspFace *&negative, BspFace *&positive, BspFace *&sameDir, BspFace *&oppDir);

inline Vec3 positionOf(const BspVertex &v)
{
    return Vec3{v.x, v.y, v.z};
}

inline double distanceBetween(const Vec3 &a, const Vec3 &b)
{
    Vec3 d;
    subtract(a, b, d);
    return length(d);
}

// Where the segment p1 -> p2, whose ends lie on opposite sides of the plane, crosses it; d1 is
// the signed distance of p1.
inline Vec3 crossingOf(const Vec3 &p1, const Vec3 &p2, double d1, const Plane &plane)
{
    const double dx = p2.x - p1.x;
    const double dy = p2.y - p1.y;
    const double dz = p2.z - p1.z;
    const double t = -d1 / (plane.a * dx + plane.b * dy + plane.c * dz);
    return Vec3{p1.x + t * dx, p1.y + t * dy, p1.z + t * dz};
}

// edgeCrossPlane with the signed distances d1 of p1 and d2 of p2 already known.
inline int crossFromDistances(const Vec3 &p1, const Vec3 &p2, double d1, double d2,
                              const Plane &plane, Vec3 &crossing)
{
    const int s1 = sideOfDistance(d1);
    if (s1 == 0)
        return 0;
    const int s2 = sideOfDistance(d2);
    if (s2 == 0) {
        crossing = p2;
        return s1;
    }
    if (s2 == s1)
        return 0;
    // The ends lie more than 2 PLANE_TOLERANCE apart along the unit normal: no zero divisor.
    crossing = crossingOf(p1, p2, d1, plane);
    return s1;
}

inline void pushFront(BspFace *&list, BspFace *face)
{
    face->next = list;
    list = face;
}

inline const BspPartition *partitionOf(const BspNode *node)
{
    return node && (node->kind == BSP_PARTITION || node->kind == BSP_CUT) ? node->partition
                                                                          : nullptr;
}

inline int exactSign(double distance)
{
    return (distance > 0.0) - (distance < 0.0);
}

// Leaves, a null node and a partition node without its record: inside only for BSP_INSIDE.
inline int leafAnswer(const BspNode *node)
{
    return node && node->kind == BSP_INSIDE ? -1 : 1;
}

} // namespace kempt::plexmod::bsp_detail
