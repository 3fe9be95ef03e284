#include "plexmod/bsp_tree.h"

#include <algorithm>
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

// Where the segment p1 -> p2, whose ends lie on opposite sides of the plane, crosses it; d1 is
// the signed distance of p1.
Vec3 crossingOf(const Vec3 &p1, const Vec3 &p2, double d1, const Plane &plane)
{
    const double dx = p2.x - p1.x;
    const double dy = p2.y - p1.y;
    const double dz = p2.z - p1.z;
    const double t = -d1 / (plane.a * dx + plane.b * dy + plane.c * dz);
    return Vec3{p1.x + t * dx, p1.y + t * dy, p1.z + t * dz};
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
    // The ends lie more than 2 PLANE_TOLERANCE apart along the unit normal: no zero divisor.
    crossing = crossingOf(p1, p2, d1, plane);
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
    return node && (node->kind == BSP_PARTITION || node->kind == BSP_CUT) ? node->partition
                                                                          : nullptr;
}

int exactSign(double distance)
{
    return (distance > 0.0) - (distance < 0.0);
}

// The side of a point at a node of the record tree: by the tolerance band at face planes, by
// the exact sign at cuts.
int sideAtNode(const BspNode *node, const Plane &plane, const Vec3 &p)
{
    const double distance = planeDistance(plane, p);
    return node->kind == BSP_CUT ? exactSign(distance) : sideOfDistance(distance);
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
            const int side = sideAtNode(node, partition->plane, point);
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

// A piece from -> to (the plane pointers name the partition plane an end was cut at) reached
// an inside or an outside leaf.
void reachLeafKind(bool inside, const Vec3 &from, const Vec3 &to, const Plane *fromPlane,
                   const Plane *toPlane, CollisionRecord &record)
{
    (inside ? record.reachedInside : record.reachedOutside) = 1;

    const double fromDistance = distanceBetween(from, record.referencePoint);
    const double toDistance = distanceBetween(to, record.referencePoint);
    const bool fromNearer = fromDistance <= toDistance;
    const double distance = fromNearer ? fromDistance : toDistance;
    const Plane *plane = fromNearer ? fromPlane : toPlane;
    Vec3 &end = inside ? record.nearestInsideEnd : record.nearestOutsideEnd;
    double &best = inside ? record.nearestInsideDistance : record.nearestOutsideDistance;
    Plane &bestPlane = inside ? record.nearestInsidePlane : record.nearestOutsidePlane;
    int &hasPlane = inside ? record.nearestInsideHasPlane : record.nearestOutsideHasPlane;
    if (distance < best) {
        best = distance;
        end = fromNearer ? from : to;
        hasPlane = plane != nullptr;
        if (plane)
            bestPlane = *plane;
    }
}

void reachLeaf(const Piece &piece, CollisionRecord &record)
{
    reachLeafKind(leafAnswer(piece.node) < 0, piece.from, piece.to, piece.fromPlane, piece.toPlane,
                  record);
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
        const int fromSide = sideAtNode(piece.node, plane, piece.from);
        const int toSide = sideAtNode(piece.node, plane, piece.to);
        if (fromSide != 0 && toSide != 0 && fromSide != toSide) {
            const Vec3 crossing =
                crossingOf(piece.from, piece.to, planeDistance(plane, piece.from), plane);
            record.currentDistance = distanceBetween(crossing, record.referencePoint);
            // Classifying writes no field of the record: the collision plane changes only
            // together with the hit point it belongs to.
            Plane unused;
            if (piece.node->kind != BSP_CUT && record.bestDistance >= record.currentDistance &&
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

// --- The query layout ------------------------------------------------------------------------

// One node of the flat tree. Children are indices into the same array, or one of the two leaf
// codes; a subtree's nodes follow its root, the negative subtree first.
struct FlatNode {
    Plane plane;
    std::int32_t child[2]; // negative, positive
    std::int32_t cut;      // 1 for a cut of space: sides by the exact sign
    std::int32_t unused;
};

constexpr std::int32_t flatInside = -1;
constexpr std::int32_t flatOutside = -2;

int flatLeafAnswer(std::int32_t child)
{
    return child == flatInside ? -1 : 1;
}

} // namespace

struct BspFlatTree {
    std::int32_t count;
    FlatNode *nodes; // in the same block, after this header
};

namespace {

// bspClassifyPoint on the flat tree from node `index`. A point on a cut whose halves disagree
// is on the boundary when one half says so (that half wrote its plane); otherwise (a boundary
// face in the cut plane that neither cell holds the other side of) the cut's plane is written.
int flatClassify(const BspFlatTree &tree, const Vec3 &point, std::int32_t index, Plane &planeOut)
{
    struct Frame {
        std::int32_t node;
        int negativeAnswer;
        bool negativeDone;
    };
    WorkStack<Frame, 32> frames;
    for (;;) {
        while (index >= 0) {
            const FlatNode &node = tree.nodes[index];
            const double distance = planeDistance(node.plane, point);
            const int side = node.cut ? exactSign(distance) : sideOfDistance(distance);
            if (side != 0) {
                index = node.child[side > 0];
            } else {
                frames.push(Frame{index, 0, false});
                index = node.child[0];
            }
        }
        int answer = flatLeafAnswer(index);
        bool descend = false;
        while (!frames.empty()) {
            Frame &frame = frames.top();
            if (!frame.negativeDone) {
                frame.negativeDone = true;
                frame.negativeAnswer = answer;
                index = tree.nodes[frame.node].child[1];
                descend = true;
                break;
            }
            if (frame.negativeAnswer != answer) {
                const FlatNode &node = tree.nodes[frame.node];
                if (!node.cut || (frame.negativeAnswer != 0 && answer != 0))
                    planeOut = node.plane;
                answer = 0;
            }
            frames.pop();
        }
        if (!descend)
            return answer;
    }
}

// A piece of the walked segment on the flat tree. An end made by a cut of space is sent by
// its exact sign at face planes too, so that a crossing of a face right at a cut is found in
// one of the two cells. `ends` bits: 1 the piece's `from` is the segment's start, 2 it is the
// segment's end; 4 and 8 the same for `to`.
struct FlatPiece {
    Vec3 from;
    Vec3 to;
    const Plane *fromPlane;
    const Plane *toPlane;
    std::int32_t node;
    std::uint8_t fromCut;
    std::uint8_t toCut;
    std::uint8_t ends;
};

// Where the segment's own ends went: the leaf each reached, and whether either ever lay on a
// plane (in the tolerance band), where classifying it would look at both halves.
struct WalkEnds {
    int startLeaf = 0;
    int endLeaf = 0;
    bool onPlane = false;
};

using FlatPieces = WorkStack<FlatPiece, 32>;

void flatReachLeaf(const FlatPiece &piece, CollisionRecord &record, WalkEnds &ends)
{
    const int answer = flatLeafAnswer(piece.node);
    reachLeafKind(answer < 0, piece.from, piece.to, piece.fromPlane, piece.toPlane, record);
    if (piece.ends & (1 | 4))
        ends.startLeaf = answer;
    if (piece.ends & (2 | 8))
        ends.endLeaf = answer;
}

void flatSchedule(const FlatPiece &piece, FlatPieces &pieces, CollisionRecord &record,
                  WalkEnds &ends)
{
    if (piece.node >= 0)
        pieces.push(piece);
    else
        flatReachLeaf(piece, record, ends);
}

// walkPiece on the flat tree; crossings of cuts are no boundary crossings.
void flatWalkPiece(const BspFlatTree &tree, FlatPiece piece, FlatPieces &pieces,
                   CollisionRecord &record, WalkEnds &ends)
{
    for (;;) {
        if (piece.node < 0) {
            flatReachLeaf(piece, record, ends);
            return;
        }
        const FlatNode &node = tree.nodes[piece.node];
        const double fromDistance = planeDistance(node.plane, piece.from);
        const double toDistance = planeDistance(node.plane, piece.to);
        const int fromSide =
            node.cut || piece.fromCut ? exactSign(fromDistance) : sideOfDistance(fromDistance);
        const int toSide =
            node.cut || piece.toCut ? exactSign(toDistance) : sideOfDistance(toDistance);
        if ((fromSide == 0 && (piece.ends & 3)) || (toSide == 0 && (piece.ends & 12)))
            ends.onPlane = true;
        if (fromSide != 0 && toSide != 0 && fromSide != toSide) {
            const Vec3 crossing = crossingOf(piece.from, piece.to, fromDistance, node.plane);
            if (!node.cut) {
                record.currentDistance = distanceBetween(crossing, record.referencePoint);
                Plane unused;
                if (record.bestDistance >= record.currentDistance &&
                    flatClassify(tree, crossing, piece.node, unused) == 0) {
                    record.hitPoint = crossing;
                    record.collisionPlane = node.plane;
                    record.bestDistance = record.currentDistance;
                    record.crossingStored = 1;
                }
            }
            const std::uint8_t cut = static_cast<std::uint8_t>(node.cut);
            const FlatPiece fromPart{piece.from,
                                     crossing,
                                     piece.fromPlane,
                                     &node.plane,
                                     node.child[fromSide > 0],
                                     piece.fromCut,
                                     cut,
                                     static_cast<std::uint8_t>(piece.ends & 3)};
            const FlatPiece toPart{piece.to,
                                   crossing,
                                   piece.toPlane,
                                   &node.plane,
                                   node.child[toSide > 0],
                                   piece.toCut,
                                   cut,
                                   static_cast<std::uint8_t>((piece.ends >> 2) & 3)};
            flatSchedule(toPart, pieces, record, ends);
            flatSchedule(fromPart, pieces, record, ends);
            return;
        }
        if (fromSide == 0 && toSide == 0) {
            FlatPiece positivePart = piece;
            positivePart.node = node.child[1];
            FlatPiece negativePart = piece;
            negativePart.node = node.child[0];
            flatSchedule(positivePart, pieces, record, ends);
            flatSchedule(negativePart, pieces, record, ends);
            return;
        }
        piece.node = node.child[(fromSide < 0 || toSide < 0) ? 0 : 1];
    }
}

void flatWalk(const BspFlatTree &tree, const Vec3 &from, const Vec3 &to, std::int32_t index,
              CollisionRecord &record, WalkEnds &ends)
{
    FlatPieces pieces;
    flatWalkPiece(tree, FlatPiece{from, to, nullptr, nullptr, index, 0, 0, 1 | 8}, pieces, record,
                  ends);
    while (!pieces.empty())
        flatWalkPiece(tree, pieces.pop(), pieces, record, ends);
}

// The end of a segment query once the walk has run, for a segment whose start classifies as
// fromClass and whose ends are neither of the two boundary cases.
int finishWalk(int fromClass, CollisionRecord &record)
{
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

// The segment query over either layout: classify(point) classifies a point of the whole tree
// (writing the record's collision plane as bspClassifyPoint does), walk() walks the segment.
template <class Classify, class Walk>
int segmentCollides(const Vec3 &from, const Vec3 &to, CollisionRecord &record, Classify classify,
                    Walk walk)
{
    const int fromClass = classify(from);
    const int toClass = classify(to);
    record.hitPoint = Vec3{};

    bool walked = false;
    if (toClass == 0) {
        // Classifying `to` as 0 wrote the plane it lies on (the last write of the two calls).
        const Plane toPlane = record.collisionPlane;
        clearWalk(record);
        walk();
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
        walk();
    }
    return finishWalk(fromClass, record);
}

// One walk answers the query when neither end of the segment lay on a plane on its way:
// then each end's leaf is its class, neither end is on the boundary, and classifying them
// first would have written nothing.
int flatSegmentCollides(const BspFlatTree &tree, const Vec3 &from, const Vec3 &to,
                        CollisionRecord &record)
{
    record.hitPoint = Vec3{};
    clearWalk(record);
    WalkEnds ends;
    flatWalk(tree, from, to, 0, record, ends);
    if (!ends.onPlane)
        return finishWalk(ends.startLeaf, record);
    return segmentCollides(
        from, to, record,
        [&](const Vec3 &point) { return flatClassify(tree, point, 0, record.collisionPlane); },
        [&] {
            WalkEnds unused;
            flatWalk(tree, from, to, 0, record, unused);
        });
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
    if (node && node->flat) {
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

BspFace *bspChooseBalancedPlane(BspFace *faces, Plane &plane)
{
    BspFace *best = faces;
    long bestScore = std::numeric_limits<long>::max();
    int looked = 0;
    for (BspFace *candidate = faces; candidate && looked < bspBalancedCandidates;
         candidate = candidate->next, ++looked) {
        long splits = 0;
        long negativeCount = 0;
        long positiveCount = 0;
        for (const BspFace *other = faces; other; other = other->next) {
            if (other == candidate)
                continue;
            int below = 0;
            int above = 0;
            countSides(*other, candidate->plane, below, above);
            if (below > 0 && above > 0)
                ++splits;
            else if (below > 0)
                ++negativeCount;
            else if (above > 0)
                ++positiveCount;
        }
        const long score = bspSplitWeight * splits + std::labs(negativeCount - positiveCount);
        if (score < bestScore) {
            best = candidate;
            bestScore = score;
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

namespace {

// --- Cuts of space -----------------------------------------------------------------------

double coordinate(const Vec3 &p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// A face of the points (closed by a copy of the first) that keeps the plane it was cut from.
BspFace *faceOfPoints(const std::vector<Vec3> &points, const Plane &plane)
{
    BspFace *face = newBspFace();
    if (!face)
        return nullptr;
    BspVertex **tail = &face->vertices;
    for (std::size_t i = 0; i <= points.size(); ++i) {
        const Vec3 &p = points[i < points.size() ? i : 0];
        BspVertex *vertex = newBspVertex(p.x, p.y, p.z);
        if (!vertex) {
            freeFaceList(face);
            return nullptr;
        }
        *tail = vertex;
        tail = &vertex->next;
    }
    face->plane = plane;
    return face;
}

// The parts of a face that straddles the cut: the face keeps the part below it (its vertex
// records reused), `above` is a new face with the part above. False, with the face unchanged
// and nothing allocated, when memory runs out.
bool clipFace(BspFace &face, int axis, double at, BspFace *&above)
{
    thread_local std::vector<Vec3> lower;
    thread_local std::vector<Vec3> upper;
    lower.clear();
    upper.clear();
    for (const BspVertex *v = face.vertices; v && v->next; v = v->next) {
        const Vec3 p = positionOf(*v);
        const Vec3 q = positionOf(*v->next);
        const double dp = coordinate(p, axis) - at;
        const double dq = coordinate(q, axis) - at;
        if (dp <= 0.0)
            lower.push_back(p);
        if (dp >= 0.0)
            upper.push_back(p);
        if ((dp < 0.0 && dq > 0.0) || (dp > 0.0 && dq < 0.0)) {
            const double t = dp / (dp - dq);
            Vec3 x{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z)};
            (axis == 0 ? x.x : axis == 1 ? x.y : x.z) = at;
            lower.push_back(x);
            upper.push_back(x);
        }
    }
    above = faceOfPoints(upper, face.plane);
    if (!above)
        return false;
    // The closed list of the lower part: its points and a copy of the first.
    std::size_t have = 0;
    BspVertex *last = nullptr;
    for (BspVertex *v = face.vertices; v; v = v->next, ++have)
        last = v;
    const std::size_t need = lower.size() + 1;
    if (need > have) {
        BspVertex *extra = nullptr;
        for (std::size_t k = have; k < need; ++k) {
            BspVertex *vertex = newBspVertex(0.0, 0.0, 0.0);
            if (!vertex) {
                while (extra) {
                    BspVertex *next = extra->next;
                    releaseRecord(extra);
                    extra = next;
                }
                freeFaceList(above);
                return false;
            }
            vertex->next = extra;
            extra = vertex;
        }
        last->next = extra;
    }
    BspVertex *v = face.vertices;
    for (std::size_t k = 0; k < need; ++k) {
        const Vec3 &p = lower[k < lower.size() ? k : 0];
        v->x = p.x;
        v->y = p.y;
        v->z = p.z;
        if (k + 1 == need) {
            BspVertex *surplus = v->next;
            v->next = nullptr;
            while (surplus) {
                BspVertex *next = surplus->next;
                releaseRecord(surplus);
                surplus = next;
            }
        }
        v = v->next;
    }
    return true;
}

// A face of a cell still to be cut, with the box of its vertices and their mean.
struct CellFace {
    BspFace *face;
    double lo[3];
    double hi[3];
    double centre[3];
};

CellFace cellFaceOf(BspFace *face)
{
    CellFace cell{face, {}, {}, {}};
    const double inf = std::numeric_limits<double>::infinity();
    double sum[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
        cell.lo[k] = inf;
        cell.hi[k] = -inf;
    }
    int n = 0;
    for (const BspVertex *v = face->vertices; v && v->next; v = v->next, ++n) {
        const double p[3] = {v->x, v->y, v->z};
        for (int k = 0; k < 3; ++k) {
            cell.lo[k] = std::min(cell.lo[k], p[k]);
            cell.hi[k] = std::max(cell.hi[k], p[k]);
            sum[k] += p[k];
        }
    }
    for (int k = 0; k < 3; ++k)
        cell.centre[k] = n > 0 ? sum[k] / n : 0.0;
    return cell;
}

// Sends every face of the cell to the side of the cut x[axis] = at that holds it (faces in the
// cut plane below), clipping the faces that reach both sides; a face has a vertex strictly
// below the cut exactly when its box does. The cell is left empty. False when memory runs
// out: the faces not yet placed stay in the cell (from `placed` on), the placed ones in the
// two outputs.
bool cutCell(int axis, double at, std::vector<CellFace> &cell, std::vector<CellFace> &below,
             std::vector<CellFace> &above)
{
    // Room for the faces and a share of clipped ones at once: few large allocations.
    below.reserve(cell.size() * 5 / 8 + 8);
    above.reserve(cell.size() * 5 / 8 + 8);
    for (std::size_t i = 0; i < cell.size(); ++i) {
        const CellFace &face = cell[i];
        const bool hasBelow = face.lo[axis] < at;
        const bool hasAbove = face.hi[axis] > at;
        if (hasBelow && hasAbove) {
            BspFace *upper = nullptr;
            if (!clipFace(*face.face, axis, at, upper)) {
                cell.erase(cell.begin(), cell.begin() + static_cast<std::ptrdiff_t>(i));
                return false;
            }
            below.push_back(cellFaceOf(face.face));
            above.push_back(cellFaceOf(upper));
            continue;
        }
        (hasAbove ? above : below).push_back(face);
    }
    cell.clear();
    return true;
}

// The cut of a cell: across the axis along which the faces' centres spread the most, at their
// median (or the middle of the spread when the median lies at its edge). False when no cut
// leaves faces entirely on both sides, or when more than half the faces would be clipped:
// such a cell is partitioned by its face planes.
bool chooseCut(const std::vector<CellFace> &cell, int &axis, double &at)
{
    if (cell.size() < 2)
        return false;
    const double inf = std::numeric_limits<double>::infinity();
    double lo[3] = {inf, inf, inf};
    double hi[3] = {-inf, -inf, -inf};
    for (const CellFace &face : cell) {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], face.centre[k]);
            hi[k] = std::max(hi[k], face.centre[k]);
        }
    }
    const double spread[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    axis = spread[1] > spread[0] ? 1 : 0;
    if (spread[2] > spread[axis])
        axis = 2;
    if (!(spread[axis] > 0.0) || !std::isfinite(spread[axis]))
        return false;
    thread_local std::vector<double> values;
    values.resize(cell.size());
    for (std::size_t i = 0; i < cell.size(); ++i)
        values[i] = cell[i].centre[axis];
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    at = *middle;
    if (!(at > lo[axis] && at < hi[axis]))
        at = 0.5 * (lo[axis] + hi[axis]);
    if (!(at > lo[axis] && at < hi[axis]))
        return false;

    std::size_t belowOnly = 0;
    std::size_t aboveOnly = 0;
    for (const CellFace &face : cell) {
        const bool below = face.lo[axis] < at;
        const bool above = face.hi[axis] > at;
        belowOnly += below && !above;
        aboveOnly += above && !below;
    }
    return belowOnly > 0 && aboveOnly > 0 && 2 * (belowOnly + aboveOnly) >= cell.size();
}

int listLength(const BspFace *faces)
{
    int n = 0;
    for (; faces; faces = faces->next)
        ++n;
    return n;
}

// Cuts of space no deeper than this on any path.
constexpr int maximumCutDepth = 48;

// --- Flattening ----------------------------------------------------------------------------

// The query layout of a finished tree, in one block from the record allocator; null when
// memory runs out.
BspFlatTree *flattenTree(const BspNode *root)
{
    std::int32_t count = 0;
    std::vector<const BspNode *> stack{root};
    while (!stack.empty()) {
        const BspPartition *partition = partitionOf(stack.back());
        stack.pop_back();
        if (!partition)
            continue;
        ++count;
        stack.push_back(partition->negative);
        stack.push_back(partition->positive);
    }
    void *block = allocateBlock(sizeof(BspFlatTree) + sizeof(FlatNode) * std::size_t(count));
    if (!block)
        return nullptr;
    BspFlatTree *tree = new (block) BspFlatTree{count, nullptr};
    tree->nodes = new (static_cast<char *>(block) + sizeof(BspFlatTree)) FlatNode[count];

    // Preorder, negative subtree first: a node is numbered when it is taken off the stack and
    // linked into its parent then.
    struct Item {
        const BspNode *node;
        std::int32_t parent;
        int side;
    };
    std::vector<Item> items{{root, -1, 0}};
    std::int32_t next = 0;
    while (!items.empty()) {
        const Item item = items.back();
        items.pop_back();
        const std::int32_t index = next++;
        if (item.parent >= 0)
            tree->nodes[item.parent].child[item.side] = index;
        const BspPartition *partition = partitionOf(item.node);
        FlatNode &flat = tree->nodes[index];
        flat.plane = partition->plane;
        flat.cut = item.node->kind == BSP_CUT ? 1 : 0;
        flat.unused = 0;
        const BspNode *children[2] = {partition->negative, partition->positive};
        for (int side = 1; side >= 0; --side) {
            if (partitionOf(children[side]))
                items.push_back(Item{children[side], index, side});
            else
                flat.child[side] = leafAnswer(children[side]) < 0 ? flatInside : flatOutside;
        }
    }
    return tree;
}

BspNode *buildTree(BspFace *&faces, bool literal)
{
    // Work still to do: a cell to cut (faces in `cell`) or a list to partition by its face
    // planes (`faces`).
    struct Pending {
        BspFace *faces;
        std::vector<CellFace> cell;
        BspNode **slot; // where the finished subtree is linked in
        int cuts;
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
    std::vector<CellFace> cell;
    std::vector<CellFace> below;
    std::vector<CellFace> above;
    // Emptied cells' storage, taken again for the next cut's sides: few large allocations and
    // frees, which would make the allocator sweep its small free blocks each time.
    std::vector<std::vector<CellFace>> spare;
    auto recycle = [&spare](std::vector<CellFace> &storage) {
        storage.clear();
        if (storage.capacity() > 0)
            spare.push_back(std::move(storage));
        storage = {};
    };
    auto reuse = [&spare](std::vector<CellFace> &storage) {
        if (!spare.empty()) {
            storage = std::move(spare.back());
            spare.pop_back();
        }
    };

    rest = faces;
    faces = nullptr;
    if (!rest)
        return nullptr;

    bool failed = false;
    try {
        BspNode **slot = &root;
        int cuts = 0;
        if (!literal && listLength(rest) > bspCellFaces) {
            while (rest) {
                BspFace *face = rest;
                rest = face->next;
                face->next = nullptr;
                cell.push_back(cellFaceOf(face));
            }
        }
        for (;;) {
            int axis = 0;
            double at = 0.0;
            if (!cell.empty() && static_cast<int>(cell.size()) > bspCellFaces &&
                cuts < maximumCutDepth && chooseCut(cell, axis, at)) {
                reuse(below);
                reuse(above);
                if (!cutCell(axis, at, cell, below, above)) {
                    failed = true;
                    break;
                }
                recycle(cell);
                BspNode *node = allocateRecord<BspNode>();
                BspPartition *partition = allocateRecord<BspPartition>();
                if (!node || !partition) {
                    releaseRecord(node);
                    releaseRecord(partition);
                    failed = true;
                    break;
                }
                partition->plane =
                    Plane{axis == 0 ? 1.0 : 0.0, axis == 1 ? 1.0 : 0.0, axis == 2 ? 1.0 : 0.0, -at};
                node->kind = BSP_CUT;
                node->partition = partition;
                *slot = node;
                // Both sides hold faces: chooseCut found faces entirely on each.
                pending.push_back(
                    Pending{nullptr, std::move(above), &partition->positive, cuts + 1});
                pending.push_back(
                    Pending{nullptr, std::move(below), &partition->negative, cuts + 1});
                above.clear();
                below.clear();
            } else {
                // A cell not worth cutting becomes a list for its face planes.
                for (CellFace &face : cell) {
                    face.face->next = rest;
                    rest = face.face;
                }
                cell.clear();

                Plane plane;
                chosen =
                    literal ? bspChoosePlane(rest, plane) : bspChooseBalancedPlane(rest, plane);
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
                        pending.push_back(Pending{half.faces, {}, &half.child, cuts});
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
                if (failed)
                    break;
            }
            if (pending.empty())
                break;
            Pending &next = pending.back();
            rest = next.faces;
            recycle(cell);
            cell = std::move(next.cell);
            slot = next.slot;
            cuts = next.cuts;
            pending.pop_back();
        }
        if (!failed && !literal) {
            root->flat = flattenTree(root);
            failed = root->flat == nullptr;
        }
    } catch (const std::bad_alloc &) {
        failed = true;
    }
    if (!failed)
        return root;

    for (BspFace *&list : loose)
        freeFaceList(list);
    for (std::vector<CellFace> *faceCells : {&cell, &below, &above})
        for (CellFace &face : *faceCells)
            freeFaceList(face.face);
    for (Pending &work : pending) {
        freeFaceList(work.faces);
        for (CellFace &face : work.cell)
            freeFaceList(face.face);
    }
    bspFree(root);
    return nullptr;
}

} // namespace

BspNode *bspBuild(BspFace *&faces)
{
    return buildTree(faces, false);
}

BspNode *bspBuildLiteral(BspFace *&faces)
{
    return buildTree(faces, true);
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
    if (node && node->flat)
        return flatClassify(*node->flat, point, 0, record.collisionPlane);
    return classifyPoint(point, node, record.collisionPlane);
}

void bspWalkSegment(const Vec3 &from, const Vec3 &to, const BspNode *node, CollisionRecord &record)
{
    if (node && node->flat) {
        WalkEnds unused;
        flatWalk(*node->flat, from, to, 0, record, unused);
        return;
    }
    WorkStack<Piece, 32> pieces;
    walkPiece(Piece{from, to, node, nullptr, nullptr}, pieces, record);
    while (!pieces.empty())
        walkPiece(pieces.pop(), pieces, record);
}

int bspSegmentCollides(const Vec3 &from, const Vec3 &to, const BspNode *tree,
                       CollisionRecord &record)
{
    if (tree && tree->flat)
        return flatSegmentCollides(*tree->flat, from, to, record);
    return segmentCollides(
        from, to, record, [&](const Vec3 &point) { return bspClassifyPoint(point, tree, record); },
        [&] { bspWalkSegment(from, to, tree, record); });
}

} // namespace kempt::plexmod
