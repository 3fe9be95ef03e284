#include "plexmod/bsp_tree.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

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

BspAllocateFunc allocateBlock = defaultAllocate;
BspReleaseFunc releaseBlock = defaultRelease;

// Every record here is a trivially destructible aggregate; value-initialised, it is all zero.
template <class T> T *allocateRecord()
{
    void *block = allocateBlock(sizeof(T));
    return block ? new (block) T{} : nullptr;
}

template <class T> void releaseRecord(T *record)
{
    if (record)
        releaseBlock(record);
}

Vec3 positionOf(const BspVertex &v)
{
    return Vec3{v.x, v.y, v.z};
}

double distanceBetween(const Vec3 &a, const Vec3 &b)
{
    Vec3 d;
    subtract(a, b, d);
    return length(d);
}

// edgeCrossPlane with the signed distances d1 of p1 and d2 of p2 already known.
int crossFromDistances(const Vec3 &p1, const Vec3 &p2, double d1, double d2, const Plane &plane,
                       Vec3 &crossing)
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
    const double dx = p2.x - p1.x;
    const double dy = p2.y - p1.y;
    const double dz = p2.z - p1.z;
    // The ends lie more than 2 PLANE_TOLERANCE apart along the unit normal: no zero divisor.
    const double t = -d1 / (plane.a * dx + plane.b * dy + plane.c * dz);
    crossing = Vec3{p1.x + t * dx, p1.y + t * dy, p1.z + t * dz};
    return s1;
}

// The first edge, from `start` on, that crosses the plane: its start vertex, crossing point and
// the start's side.
bool findEdgeCrossing(BspVertex *start, const Plane &plane, BspVertex *&edgeStart, Vec3 &crossing,
                      int &side)
{
    if (!start)
        return false;
    Vec3 p1 = positionOf(*start);
    double d1 = planeDistance(plane, p1);
    for (BspVertex *v = start; v->next; v = v->next) {
        const Vec3 p2 = positionOf(*v->next);
        const double d2 = planeDistance(plane, p2);
        const int s = crossFromDistances(p1, p2, d1, d2, plane, crossing);
        if (s != 0) {
            edgeStart = v;
            side = s;
            return true;
        }
        p1 = p2;
        d1 = d2;
    }
    return false;
}

bool coincides(const Vec3 &p, const BspVertex &v)
{
    return std::fabs(p.x - v.x) < PLANE_TOLERANCE && std::fabs(p.y - v.y) < PLANE_TOLERANCE &&
           std::fabs(p.z - v.z) < PLANE_TOLERANCE;
}

bool sameNormal(const Plane &a, const Plane &b)
{
    return std::fabs(a.a - b.a) < PLANE_TOLERANCE && std::fabs(a.b - b.b) < PLANE_TOLERANCE &&
           std::fabs(a.c - b.c) < PLANE_TOLERANCE;
}

// The vertices of the face strictly on each side of the plane.
void countSides(const BspFace &face, const Plane &plane, int &negativeCount, int &positiveCount)
{
    for (const BspVertex *v = face.vertices; v && v->next; v = v->next) {
        const int side = sideOfDistance(planeDistance(plane, v->x, v->y, v->z));
        if (side < 0)
            ++negativeCount;
        else if (side > 0)
            ++positiveCount;
    }
}

int sideOfCounts(int negativeCount, int positiveCount)
{
    if (negativeCount > positiveCount)
        return -1;
    if (positiveCount > negativeCount)
        return 1;
    return 0;
}

void pushFront(BspFace *&list, BspFace *face)
{
    face->next = list;
    list = face;
}

const BspPartition *partitionOf(const BspNode *node)
{
    return node && node->kind == BSP_PARTITION ? node->partition : nullptr;
}

// Leaves, a null node and a partition node without its record: inside only for BSP_INSIDE.
int leafAnswer(const BspNode *node)
{
    return node && node->kind == BSP_INSIDE ? -1 : 1;
}

// A LIFO of work items that lives on the C++ stack while it is small and spills to the heap
// for trees that branch more deeply. Items pushed into the spill are always newer than those
// in the local part, so popping the spill first keeps the order.
template <class T, int LocalSize> class WorkStack {
public:
    bool empty() const { return localCount_ == 0 && spill_.empty(); }

    void push(const T &item)
    {
        if (localCount_ < LocalSize)
            local_[localCount_++] = item;
        else
            spill_.push_back(item);
    }

    T &top() { return spill_.empty() ? local_[localCount_ - 1] : spill_.back(); }

    T pop()
    {
        if (!spill_.empty()) {
            T item = spill_.back();
            spill_.pop_back();
            return item;
        }
        return local_[--localCount_];
    }

private:
    T local_[LocalSize];
    int localCount_ = 0;
    std::vector<T> spill_;
};

// bspClassifyPoint with the plane of a disagreement written to `planeOut`. The recursion of the
// definition (both halves of every plane the point lies on) runs on an explicit stack of
// frames, in the same order, so the last plane written is the same.
int classifyPoint(const Vec3 &point, const BspNode *node, Plane &planeOut)
{
    struct Frame {
        const BspPartition *partition;
        int negativeAnswer;
        bool negativeDone;
    };
    WorkStack<Frame, 32> frames;
    int answer = 0;
    for (;;) {
        for (;;) {
            const BspPartition *partition = partitionOf(node);
            if (!partition) {
                answer = leafAnswer(node);
                break;
            }
            const int side = planeSide(partition->plane, point);
            if (side < 0) {
                node = partition->negative;
            } else if (side > 0) {
                node = partition->positive;
            } else {
                frames.push(Frame{partition, 0, false});
                node = partition->negative;
            }
        }
        bool descend = false;
        while (!frames.empty()) {
            Frame &frame = frames.top();
            if (!frame.negativeDone) {
                frame.negativeDone = true;
                frame.negativeAnswer = answer;
                node = frame.partition->positive;
                descend = true;
                break;
            }
            if (frame.negativeAnswer != answer) {
                planeOut = frame.partition->plane;
                answer = 0;
            }
            frames.pop();
        }
        if (!descend)
            return answer;
    }
}

// A piece of the walked segment and the subtree it still has to go through. The plane pointers
// name the partition plane an end was cut at; null for an end of the whole segment.
struct Piece {
    Vec3 from;
    Vec3 to;
    const BspNode *node;
    const Plane *fromPlane;
    const Plane *toPlane;
};

void clearWalk(CollisionRecord &record)
{
    record.reachedInside = 0;
    record.reachedOutside = 0;
    record.crossingStored = 0;
    record.nearestInsideDistance = std::numeric_limits<double>::infinity();
    record.nearestOutsideDistance = std::numeric_limits<double>::infinity();
    record.nearestInsideHasPlane = 0;
    record.nearestOutsideHasPlane = 0;
}

void reachLeaf(const Piece &piece, CollisionRecord &record)
{
    const bool inside = leafAnswer(piece.node) < 0;
    (inside ? record.reachedInside : record.reachedOutside) = 1;

    const double fromDistance = distanceBetween(piece.from, record.referencePoint);
    const double toDistance = distanceBetween(piece.to, record.referencePoint);
    const bool fromNearer = fromDistance <= toDistance;
    const double distance = fromNearer ? fromDistance : toDistance;
    const Plane *plane = fromNearer ? piece.fromPlane : piece.toPlane;
    Vec3 &end = inside ? record.nearestInsideEnd : record.nearestOutsideEnd;
    double &best = inside ? record.nearestInsideDistance : record.nearestOutsideDistance;
    Plane &bestPlane = inside ? record.nearestInsidePlane : record.nearestOutsidePlane;
    int &hasPlane = inside ? record.nearestInsideHasPlane : record.nearestOutsideHasPlane;
    if (distance < best) {
        best = distance;
        end = fromNearer ? piece.from : piece.to;
        hasPlane = plane != nullptr;
        if (plane)
            bestPlane = *plane;
    }
}

// Leaves are finished at once (their flags do not depend on order); partitions wait their turn.
void schedule(const Piece &piece, WorkStack<Piece, 32> &pieces, CollisionRecord &record)
{
    if (partitionOf(piece.node))
        pieces.push(piece);
    else
        reachLeaf(piece, record);
}

// Takes one piece down the tree until it reaches a leaf or splits into pieces that are
// scheduled (the one to walk first pushed last).
void walkPiece(Piece piece, WorkStack<Piece, 32> &pieces, CollisionRecord &record)
{
    for (;;) {
        const BspPartition *partition = partitionOf(piece.node);
        if (!partition) {
            reachLeaf(piece, record);
            return;
        }
        const Plane &plane = partition->plane;
        const int fromSide = planeSide(plane, piece.from);
        const int toSide = planeSide(plane, piece.to);
        if (fromSide != 0 && toSide != 0 && fromSide != toSide) {
            Vec3 crossing;
            edgeCrossPlane(piece.from, piece.to, plane, crossing);
            record.currentDistance = distanceBetween(crossing, record.referencePoint);
            // Classifying writes no field of the record: the collision plane changes only
            // together with the hit point it belongs to.
            Plane unused;
            if (record.bestDistance >= record.currentDistance &&
                classifyPoint(crossing, piece.node, unused) == 0) {
                record.hitPoint = crossing;
                record.collisionPlane = plane;
                record.bestDistance = record.currentDistance;
                record.crossingStored = 1;
            }
            const Piece fromPart{piece.from, crossing,
                                 fromSide < 0 ? partition->negative : partition->positive,
                                 piece.fromPlane, &plane};
            const Piece toPart{piece.to, crossing,
                               toSide < 0 ? partition->negative : partition->positive,
                               piece.toPlane, &plane};
            schedule(toPart, pieces, record);
            schedule(fromPart, pieces, record);
            return;
        }
        if (fromSide == 0 && toSide == 0) {
            Piece positivePart = piece;
            positivePart.node = partition->positive;
            Piece negativePart = piece;
            negativePart.node = partition->negative;
            schedule(positivePart, pieces, record);
            schedule(negativePart, pieces, record);
            return;
        }
        piece.node = (fromSide < 0 || toSide < 0) ? partition->negative : partition->positive;
    }
}

} // namespace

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
    allocateBlock = allocate ? allocate : defaultAllocate;
    releaseBlock = release ? release : defaultRelease;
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
    // Right rotations bring every negative subtree onto the positive spine, so each node is
    // released once it has no negative child left, without a stack.
    BspNode *node = tree;
    tree = nullptr;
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

// --- Construction --------------------------------------------------------------------------

bool faceStraddlesPlane(const BspFace &face, const Plane &plane)
{
    bool negative = false;
    bool positive = false;
    for (const BspVertex *v = face.vertices; v && v->next; v = v->next) {
        const int side = sideOfDistance(planeDistance(plane, v->x, v->y, v->z));
        if (side < 0)
            negative = true;
        else if (side > 0)
            positive = true;
        if (negative && positive)
            return true;
    }
    return false;
}

int faceSideOfPlane(const BspFace &face, const Plane &plane)
{
    int negativeCount = 0;
    int positiveCount = 0;
    countSides(face, plane, negativeCount, positiveCount);
    return sideOfCounts(negativeCount, positiveCount);
}

BspFace *bspChoosePlane(BspFace *faces, Plane &plane)
{
    // Counts are compared with "fewer than the best so far", starting above any count, so the
    // first candidate stands when nothing beats it.
    BspFace *best = faces;
    long bestCount = std::numeric_limits<long>::max();
    int looked = 0;
    for (BspFace *candidate = faces; candidate && looked < bspPlaneCandidates;
         candidate = candidate->next, ++looked) {
        long count = 0;
        for (const BspFace *other = faces; other && count < bestCount; other = other->next) {
            if (other != candidate && faceStraddlesPlane(*other, candidate->plane))
                ++count;
        }
        if (count < bestCount) {
            best = candidate;
            bestCount = count;
            if (count == 0)
                break;
        }
    }
    plane = best->plane;
    return best;
}

bool bspSplitFace(BspFace &face, BspVertex *v1, const Vec3 &x1, BspVertex *v2, const Vec3 &x2,
                  BspFace *&newFace)
{
    BspVertex *v1Next = v1->next;
    BspVertex *v2Next = v2->next;
    const bool adjacent = v1Next == v2;
    const bool dropKeptX2 = coincides(x2, *v2Next);
    const bool dropNewX1 = !adjacent && coincides(x1, *v1Next);

    BspVertex *keptX1 = newBspVertex(x1.x, x1.y, x1.z);
    BspVertex *keptX2 = dropKeptX2 ? nullptr : newBspVertex(x2.x, x2.y, x2.z);
    BspVertex *newX2 = newBspVertex(x2.x, x2.y, x2.z);
    BspVertex *newX1 = dropNewX1 ? nullptr : newBspVertex(x1.x, x1.y, x1.z);
    BspVertex *v2Copy = newBspVertex(v2->x, v2->y, v2->z);
    BspFace *part = newBspFace();
    if (!keptX1 || (!dropKeptX2 && !keptX2) || !newX2 || (!dropNewX1 && !newX1) || !v2Copy ||
        !part) {
        releaseRecord(keptX1);
        releaseRecord(keptX2);
        releaseRecord(newX2);
        releaseRecord(newX1);
        releaseRecord(v2Copy);
        releaseRecord(part);
        return false;
    }

    // The vertex before V2, whose successor becomes the closing copy of the new face.
    BspVertex *beforeV2 = v1;
    while (beforeV2->next != v2)
        beforeV2 = beforeV2->next;

    // New face: V2, X2, [X1], V1' .. beforeV2, copy of V2.
    part->vertices = v2;
    v2->next = newX2;
    if (adjacent) {
        newX2->next = newX1;
        newX1->next = v2Copy;
    } else {
        newX2->next = dropNewX1 ? v1Next : newX1;
        if (newX1)
            newX1->next = v1Next;
        beforeV2->next = v2Copy;
    }
    part->plane = face.plane;

    // Kept face: V0 .. V1, X1, [X2], V2' .. (its closing copy stays).
    v1->next = keptX1;
    keptX1->next = dropKeptX2 ? v2Next : keptX2;
    if (keptX2)
        keptX2->next = v2Next;

    newFace = part;
    return true;
}

bool bspPartitionFaces(const Plane &plane, BspFace *&faces, BspFace *&negative, BspFace *&positive,
                       BspFace *&sameDir, BspFace *&oppDir)
{
    negative = nullptr;
    positive = nullptr;
    sameDir = nullptr;
    oppDir = nullptr;
    while (faces) {
        BspFace *face = faces;
        int negativeCount = 0;
        int positiveCount = 0;
        countSides(*face, plane, negativeCount, positiveCount);
        // Every crossing edge of a face with vertices on one side only starts on that side, so
        // only faces with vertices on both sides can have two crossings of opposite sides.
        if (negativeCount > 0 && positiveCount > 0) {
            BspVertex *v1 = nullptr;
            BspVertex *v2 = nullptr;
            Vec3 x1, x2;
            int s1 = 0;
            int s2 = 0;
            if (findEdgeCrossing(face->vertices, plane, v1, x1, s1) &&
                findEdgeCrossing(v1->next, plane, v2, x2, s2) && s2 != s1) {
                BspFace *part = nullptr;
                if (!bspSplitFace(*face, v1, x1, v2, x2, part))
                    return false;
                faces = face->next;
                pushFront(s1 < 0 ? negative : positive, face);
                pushFront(s1 < 0 ? positive : negative, part);
                continue;
            }
        }
        faces = face->next;
        const int side = sideOfCounts(negativeCount, positiveCount);
        if (side < 0)
            pushFront(negative, face);
        else if (side > 0)
            pushFront(positive, face);
        else
            pushFront(sameNormal(face->plane, plane) ? sameDir : oppDir, face);
    }
    return true;
}

BspNode *bspBuild(BspFace *&faces)
{
    struct Pending {
        BspFace *faces;
        BspNode **slot; // where the finished subtree is linked in
    };

    BspNode *root = nullptr;
    std::vector<Pending> pending;
    // Faces of the node being made that no record of the tree owns yet.
    BspFace *loose[6] = {};
    BspFace *&rest = loose[0];
    BspFace *&chosen = loose[1];
    BspFace *&negative = loose[2];
    BspFace *&positive = loose[3];
    BspFace *&sameDir = loose[4];
    BspFace *&oppDir = loose[5];

    rest = faces;
    faces = nullptr;
    if (!rest)
        return nullptr;

    bool failed = false;
    try {
        BspNode **slot = &root;
        for (;;) {
            Plane plane;
            chosen = bspChoosePlane(rest, plane);
            BspFace **link = &rest;
            while (*link != chosen)
                link = &(*link)->next;
            *link = chosen->next;
            chosen->next = nullptr;

            if (!bspPartitionFaces(plane, rest, negative, positive, sameDir, oppDir)) {
                failed = true;
                break;
            }
            pushFront(sameDir, chosen);
            chosen = nullptr;

            BspNode *node = allocateRecord<BspNode>();
            BspPartition *partition = allocateRecord<BspPartition>();
            if (!node || !partition) {
                releaseRecord(node);
                releaseRecord(partition);
                failed = true;
                break;
            }
            partition->plane = plane;
            partition->sameDir = sameDir;
            partition->oppDir = oppDir;
            sameDir = nullptr;
            oppDir = nullptr;
            node->kind = BSP_PARTITION;
            node->partition = partition;
            *slot = node;

            struct Half {
                BspFace *&faces;
                BspNode *&child;
                std::int32_t leafKind;
            } halves[2] = {{negative, partition->negative, BSP_INSIDE},
                           {positive, partition->positive, BSP_OUTSIDE}};
            for (Half &half : halves) {
                if (half.faces) {
                    pending.push_back(Pending{half.faces, &half.child});
                    half.faces = nullptr;
                    continue;
                }
                BspNode *leaf = allocateRecord<BspNode>();
                if (!leaf) {
                    failed = true;
                    break;
                }
                leaf->kind = half.leafKind;
                half.child = leaf;
            }
            if (failed || pending.empty())
                break;
            rest = pending.back().faces;
            slot = pending.back().slot;
            pending.pop_back();
        }
    } catch (const std::bad_alloc &) {
        failed = true;
    }
    if (!failed)
        return root;

    for (BspFace *&list : loose)
        freeFaceList(list);
    for (Pending &work : pending)
        freeFaceList(work.faces);
    bspFree(root);
    return nullptr;
}

// --- Queries ------------------------------------------------------------------------------

void resetCollisionRecord(CollisionRecord &record, const Vec3 &reference)
{
    record.referencePoint = reference;
    record.bestDistance = collisionStartDistance;
    clearWalk(record);
}

int bspClassifyPoint(const Vec3 &point, const BspNode *node, CollisionRecord &record)
{
    return classifyPoint(point, node, record.collisionPlane);
}

void bspWalkSegment(const Vec3 &from, const Vec3 &to, const BspNode *node, CollisionRecord &record)
{
    WorkStack<Piece, 32> pieces;
    walkPiece(Piece{from, to, node, nullptr, nullptr}, pieces, record);
    while (!pieces.empty())
        walkPiece(pieces.pop(), pieces, record);
}

int bspSegmentCollides(const Vec3 &from, const Vec3 &to, const BspNode *tree,
                       CollisionRecord &record)
{
    const int fromClass = bspClassifyPoint(from, tree, record);
    const int toClass = bspClassifyPoint(to, tree, record);
    record.hitPoint = Vec3{};

    bool walked = false;
    if (toClass == 0) {
        // Classifying `to` as 0 wrote the plane it lies on (the last write of the two calls).
        const Plane toPlane = record.collisionPlane;
        clearWalk(record);
        bspWalkSegment(from, to, tree, record);
        walked = true;
        if (!record.reachedInside) {
            record.hitPoint = to;
            record.bestDistance = distanceBetween(to, record.referencePoint);
            record.collisionPlane = toPlane;
            return 1;
        }
    }

    if (fromClass == 0 && toClass == -1) {
        // The collision plane is the one `from` was found on, so the segment meets it at
        // `from`, where it leaves the boundary for the inside.
        if (edgeCrossPlane(from, to, record.collisionPlane, record.hitPoint) == 0)
            record.hitPoint = from;
        record.bestDistance = distanceBetween(record.hitPoint, record.referencePoint);
        return 1;
    }

    // A second walk after the one above would repeat it exactly.
    if (!walked) {
        clearWalk(record);
        bspWalkSegment(from, to, tree, record);
    }
    if (!record.reachedInside || !record.reachedOutside)
        return 0;
    if (!record.crossingStored) {
        // No strict crossing of a boundary plane (the segment lies in a partition plane): the
        // first point of the segment in the region it enters.
        const bool fromInside = fromClass < 0;
        record.hitPoint = fromInside ? record.nearestOutsideEnd : record.nearestInsideEnd;
        record.bestDistance =
            fromInside ? record.nearestOutsideDistance : record.nearestInsideDistance;
        if (fromInside ? record.nearestOutsideHasPlane : record.nearestInsideHasPlane)
            record.collisionPlane =
                fromInside ? record.nearestOutsidePlane : record.nearestInsidePlane;
    }
    return 1;
}

} // namespace kempt::plexmod
