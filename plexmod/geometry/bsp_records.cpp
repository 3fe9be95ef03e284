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
    for (int i = 0; i < arena->blockCount_; ++i)
        releaseBlock(arena->blocks_[i]);
    releaseBlock(arena);
}

bool BspArena::addBlock(std::size_t least)
{
    if (blockCount_ == MAX_BLOCKS)
        return false;
    const std::size_t bytes = std::max(least, nextBytes_);
    char *block = static_cast<char *>(allocateBlock(bytes));
    if (!block)
        return false;
    // Blocks grow to a few megabytes, so that a tree of millions of records has a few dozen.
    nextBytes_ = std::min(nextBytes_ * 2, std::size_t{8} << 20);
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
    // The records the build made are in the tree's arena and go with it; the faces handed to
    // the build (and their vertices) are released one by one.
    BspArena *arena = tree ? tree->arena : nullptr;
    ActiveArenaScope scope(arena ? arena : activeArena());
    // Right rotations bring every negative subtree onto the positive spine, so each node is
    // released once it has no negative child left, without a stack.
    BspNode *node = tree;
    tree = nullptr;
    if (node && node->flat) {
        releaseBlock(node->flat->nodes);
        releaseBlock(node->flat);
        node->flat = nullptr;
    }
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
    BspArena::release(arena);
}

} // namespace kempt::plexmod
