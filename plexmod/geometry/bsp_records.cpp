// The BSP tree's records: planes, vertices, faces and their lists, and releasing a tree.
#include "plexmod/geometry/bsp_tree.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "plexmod/geometry/bsp_flat_tree.h"
#include "plexmod/geometry/bsp_support.h"

namespace kempt::plexmod {

namespace {

void *defaultAllocate(std::size_t bytes)
{
    return std::malloc(bytes);
}

void defaultRelease(void *block)
{
    std::free(block);
}

BspAllocateFunc allocateBlockFunc = defaultAllocate;
BspReleaseFunc releaseBlockFunc = defaultRelease;

} // namespace

namespace bsp_detail {

void *allocateBlock(std::size_t bytes)
{
    return allocateBlockFunc(bytes);
}

void releaseBlock(void *block)
{
    releaseBlockFunc(block);
}

namespace {

// The blocks of released arenas, kept for the next build: a build into memory already
// touched skips the page faults of fresh memory and the allocator's sweep of its free lists
// that a large allocation sets off. Only blocks of the default allocator are kept (an
// allocator a test installs sees every block come back), and none outlive the library: the
// cache's destructor releases them when the program ends or the plug-in is unloaded.
class BlockCache {
public:
    BlockCache() = default;
    BlockCache(const BlockCache &) = delete;
    BlockCache &operator=(const BlockCache &) = delete;
    ~BlockCache() { clear(); }

    void *take(std::size_t least, std::size_t &bytes)
    {
        // The smallest that is large enough, so that the large ones stay for large requests.
        int fit = -1;
        for (int i = 0; i < count_; ++i)
            if (bytes_[i] >= least && (fit < 0 || bytes_[i] < bytes_[fit]))
                fit = i;
        if (fit < 0)
            return nullptr;
        void *block = blocks_[fit];
        bytes = bytes_[fit];
        total_ -= bytes;
        --count_;
        blocks_[fit] = blocks_[count_];
        bytes_[fit] = bytes_[count_];
        return block;
    }

    bool keep(void *block, std::size_t bytes)
    {
        if (count_ == MOST_BLOCKS || bytes > ARENA_BLOCKS_KEPT - total_)
            return false;
        blocks_[count_] = block;
        bytes_[count_] = bytes;
        ++count_;
        total_ += bytes;
        return true;
    }

    void clear()
    {
        for (int i = 0; i < count_; ++i)
            releaseBlockFunc(blocks_[i]);
        count_ = 0;
        total_ = 0;
    }

private:
    static constexpr int MOST_BLOCKS = 64;
    void *blocks_[MOST_BLOCKS] = {};
    std::size_t bytes_[MOST_BLOCKS] = {};
    int count_ = 0;
    std::size_t total_ = 0;
};

BlockCache blockCache;

} // namespace

void *takeArenaBlock(std::size_t least, std::size_t &bytes)
{
    if (void *block = blockCache.take(least, bytes))
        return block;
    bytes = least;
    return allocateBlock(least);
}

void keepArenaBlock(void *block, std::size_t bytes)
{
    if (!block)
        return;
    if (allocateBlockFunc == defaultAllocate && releaseBlockFunc == defaultRelease &&
        blockCache.keep(block, bytes))
        return;
    releaseBlock(block);
}

BspArena *&activeArena()
{
    static BspArena *arena = nullptr;
    return arena;
}

BspArena *BspArena::create()
{
    void *block = allocateBlock(sizeof(BspArena));
    return block ? new (block) BspArena : nullptr;
}

void BspArena::release(BspArena *arena)
{
    if (!arena)
        return;
    freeFaceList(arena->handedFaces);
    for (int i = 0; i < arena->blockCount_; ++i)
        keepArenaBlock(arena->blocks_[i],
                       static_cast<std::size_t>(arena->blockEnds_[i] - arena->blocks_[i]));
    releaseBlock(arena);
}

bool BspArena::addBlock(std::size_t least)
{
    if (blockCount_ == MAX_BLOCKS)
        return false;
    std::size_t bytes = 0;
    char *block = static_cast<char *>(takeArenaBlock(std::max(least, nextBytes_), bytes));
    if (!block)
        return false;
    // Blocks grow to 32 MiB, so that a tree of millions of records (and the copies of the
    // faces handed over, and the query layout's nodes) has a few dozen: the MAX_BLOCKS hold
    // over a gigabyte. Pages of a block the tree does not reach are never touched.
    nextBytes_ = std::min(nextBytes_ * 2, std::size_t{32} << 20);
    int at = blockCount_++;
    const auto address = [](const char *p) { return reinterpret_cast<std::uintptr_t>(p); };
    for (; at > 0 && address(blocks_[at - 1]) > address(block); --at) {
        blocks_[at] = blocks_[at - 1];
        blockEnds_[at] = blockEnds_[at - 1];
    }
    blocks_[at] = block;
    blockEnds_[at] = block + bytes;
    at_ = block;
    end_ = block + bytes;
    return true;
}

bool BspArena::owns(const void *record) const
{
    // Addresses as numbers: the record and the blocks need not be parts of one object.
    const auto address = [](const void *p) { return reinterpret_cast<std::uintptr_t>(p); };
    const std::uintptr_t p = address(record);
    // The last block that starts at or before p.
    int lo = 0;
    int hi = blockCount_;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (address(blocks_[mid]) <= p)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo > 0 && p < address(blockEnds_[lo - 1]);
}

} // namespace bsp_detail

using namespace bsp_detail;

// --- Planes --------------------------------------------------------------------------------

Plane planeFromPoints(const Vec3 &p0, const Vec3 &p1, const Vec3 &p2)
{
    const double ux = p1.x - p0.x, uy = p1.y - p0.y, uz = p1.z - p0.z;
    const double wx = p2.x - p0.x, wy = p2.y - p0.y, wz = p2.z - p0.z;
    const double nx = uy * wz - wy * uz;
    const double ny = uz * wx - ux * wz;
    const double nz = wy * ux - wx * uy;
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(len > 0.0) || !std::isfinite(len))
        return Plane{};
    Plane plane;
    plane.a = nx / len;
    plane.b = ny / len;
    plane.c = nz / len;
    plane.d = -(plane.a * p0.x + plane.b * p0.y + plane.c * p0.z);
    if (!std::isfinite(plane.d))
        return Plane{};
    return plane;
}

bool planeIsDegenerate(const Plane &plane)
{
    if (!std::isfinite(plane.a) || !std::isfinite(plane.b) || !std::isfinite(plane.c) ||
        !std::isfinite(plane.d))
        return true;
    return plane.a == 0.0 && plane.b == 0.0 && plane.c == 0.0;
}

int edgeCrossPlane(const Vec3 &p1, const Vec3 &p2, const Plane &plane, Vec3 &crossing)
{
    const double d1 = planeDistance(plane, p1);
    if (sideOfDistance(d1) == 0)
        return 0;
    return crossFromDistances(p1, p2, d1, planeDistance(plane, p2), plane, crossing);
}

// --- Records and lists --------------------------------------------------------------------

void setBspAllocator(BspAllocateFunc allocate, BspReleaseFunc release)
{
    // The kept blocks came from the allocator being replaced.
    blockCache.clear();
    allocateBlockFunc = allocate ? allocate : defaultAllocate;
    releaseBlockFunc = release ? release : defaultRelease;
}

BspVertex *newBspVertex(double x, double y, double z)
{
    BspVertex *vertex = allocateRecord<BspVertex>();
    if (vertex) {
        vertex->x = x;
        vertex->y = y;
        vertex->z = z;
    }
    return vertex;
}

BspFace *newBspFace()
{
    return allocateRecord<BspFace>();
}

BspFace *makeBspFace(const Vec3 *points, int count)
{
    if (!points || count < 3)
        return nullptr;
    BspFace *face = newBspFace();
    if (!face)
        return nullptr;
    BspVertex **tail = &face->vertices;
    for (int i = 0; i <= count; ++i) {
        const Vec3 &p = points[i < count ? i : 0];
        BspVertex *vertex = newBspVertex(p.x, p.y, p.z);
        if (!vertex) {
            freeFaceList(face);
            return nullptr;
        }
        *tail = vertex;
        tail = &vertex->next;
    }
    face->plane = planeFromPoints(points[0], points[1], points[2]);
    return face;
}

void freeFaceList(BspFace *&faces)
{
    BspFace *face = faces;
    faces = nullptr;
    while (face) {
        BspFace *nextFace = face->next;
        BspVertex *vertex = face->vertices;
        while (vertex) {
            BspVertex *nextVertex = vertex->next;
            releaseRecord(vertex);
            vertex = nextVertex;
        }
        releaseRecord(face);
        face = nextFace;
    }
}

void bspFree(BspNode *&tree)
{
    BspNode *node = tree;
    tree = nullptr;
    // Every record of a tree that a build finished is in its arena (the faces handed to the
    // build with it), and so are the query layout's nodes.
    if (node && node->arena) {
        if (node->flat)
            releaseBlock(node->flat);
        BspArena::release(node->arena);
        return;
    }
    // Any other tree (one whose build failed half-way) is walked: right rotations bring every
    // negative subtree onto the positive spine, so each node is released once it has no
    // negative child left, without a stack.
    while (node) {
        BspPartition *partition = node->partition;
        if (!partition) {
            releaseRecord(node);
            node = nullptr;
            continue;
        }
        BspNode *negative = partition->negative;
        if (negative) {
            if (!negative->partition) {
                releaseRecord(negative);
                partition->negative = nullptr;
            } else {
                partition->negative = negative->partition->positive;
                negative->partition->positive = node;
                node = negative;
            }
            continue;
        }
        BspNode *positive = partition->positive;
        freeFaceList(partition->sameDir);
        freeFaceList(partition->oppDir);
        releaseRecord(partition);
        releaseRecord(node);
        node = positive;
    }
}

} // namespace kempt::plexmod
