// The queries of a tree: a point's class, the walk of a segment through the cells it passes,
// and whether and where a segment crosses the solid's boundary. A bspBuild tree is walked in
// its flat layout, a bspBuildLiteral tree in its records.
#include "plexmod/geometry/bsp_tree.h"

#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "plexmod/geometry/bsp_flat_tree.h"
#include "plexmod/geometry/bsp_support.h"

namespace kempt::plexmod {

using namespace bsp_detail;

namespace {

// The side of a point at a node of the record tree: by the tolerance band at face planes, by
// the exact sign at cuts.
int sideAtNode(const BspNode *node, const Plane &plane, const Vec3 &p)
{
    const double distance = planeDistance(plane, p);
    return node->kind == BSP_CUT ? exactSign(distance) : sideOfDistance(distance);
}

// A LIFO of work items that lives on the C++ stack while it is small and spills to the heap
// for trees that branch more deeply. Items pushed into the spill are always newer than those
// in the local part, so popping the spill first keeps the order. The local part is raw
// storage: a query makes one of these, and constructing every item (their points start at
// zero) would cost more than most walks.
template <class T, int LocalSize> class WorkStack {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    WorkStack() {}
    WorkStack(const WorkStack &) = delete;
    WorkStack &operator=(const WorkStack &) = delete;

    bool empty() const { return localCount_ == 0 && spill_.empty(); }

    void push(const T &item)
    {
        if (localCount_ < LocalSize)
            new (&local_[localCount_++]) T(item);
        else
            spill_.push_back(item);
    }

    T &top() { return spill_.empty() ? *local(localCount_ - 1) : spill_.back(); }

    T pop()
    {
        if (!spill_.empty()) {
            T item = spill_.back();
            spill_.pop_back();
            return item;
        }
        return *local(--localCount_);
    }

private:
    struct alignas(T) Slot {
        unsigned char bytes[sizeof(T)];
    };
    T *local(int i) { return std::launder(reinterpret_cast<T *>(&local_[i])); }

    Slot local_[LocalSize];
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
    record.reachedInside = false;
    record.reachedOutside = false;
    record.crossingStored = false;
    record.nearestInsideDistance = std::numeric_limits<double>::infinity();
    record.nearestOutsideDistance = std::numeric_limits<double>::infinity();
    record.nearestInsideHasPlane = false;
    record.nearestOutsideHasPlane = false;
}

// A piece from -> to (the plane pointers name the partition plane an end was cut at) reached
// an inside or an outside leaf.
void reachLeafKind(bool inside, const Vec3 &from, const Vec3 &to, const Plane *fromPlane,
                   const Plane *toPlane, CollisionRecord &record)
{
    (inside ? record.reachedInside : record.reachedOutside) = true;

    const double fromDistance = distanceBetween(from, record.referencePoint);
    const double toDistance = distanceBetween(to, record.referencePoint);
    const bool fromNearer = fromDistance <= toDistance;
    const double distance = fromNearer ? fromDistance : toDistance;
    const Plane *plane = fromNearer ? fromPlane : toPlane;
    Vec3 &end = inside ? record.nearestInsideEnd : record.nearestOutsideEnd;
    double &best = inside ? record.nearestInsideDistance : record.nearestOutsideDistance;
    Plane &bestPlane = inside ? record.nearestInsidePlane : record.nearestOutsidePlane;
    bool &hasPlane = inside ? record.nearestInsideHasPlane : record.nearestOutsideHasPlane;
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
                record.crossingStored = true;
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

// A crossing of a face plane met by the walk on the flat tree, in the order met. Whether it
// lies on the solid's boundary is bspClassifyPoint of it within the node's subtree, which
// looks at both halves (it lies on the node's plane) and follows its sides below: the very
// sides the walk takes the two pieces it ends down the two halves with. So the leaf each of
// those pieces takes it to is noted, and a crossing is on the boundary when the two differ.
// Where it lies on a plane below (or, rounding, off its own), where the classification would
// look at both halves of that plane and the walk takes it along one, it is classified anew.
struct FaceCrossing {
    Vec3 point;
    std::int32_t node;
    std::int8_t leaf[2]; // the leaf answer of its piece in the negative and positive half
    bool classifyAnew;
};

// What one walk notes, in order: mostly few items, on the C++ stack, the rest on the heap.
template <class T, int LocalSize> class WalkLog {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    WalkLog() {}
    WalkLog(const WalkLog &) = delete;
    WalkLog &operator=(const WalkLog &) = delete;

    std::int32_t size() const { return count_; }

    std::int32_t add(const T &item)
    {
        if (count_ < LocalSize)
            new (&local_[count_]) T(item);
        else
            spill_.push_back(item);
        return count_++;
    }

    T &operator[](std::int32_t i)
    {
        return i < LocalSize ? *std::launder(reinterpret_cast<T *>(&local_[i]))
                             : spill_[std::size_t(i - LocalSize)];
    }

private:
    struct alignas(T) Slot {
        unsigned char bytes[sizeof(T)];
    };
    Slot local_[LocalSize];
    std::int32_t count_ = 0;
    std::vector<T> spill_;
};

using FaceCrossings = WalkLog<FaceCrossing, 32>;

// A piece that reached a leaf: what the nearest ends of the record's inside and outside
// pieces are made of.
struct LeafPiece {
    Vec3 from;
    Vec3 to;
    const Plane *fromPlane;
    const Plane *toPlane;
    bool inside;
};

// A piece of the walked segment on the flat tree. An end made by a cut of space is sent by
// its exact sign at face planes too, so that a crossing of a face right at a cut is found in
// one of the two cells. `ends` bits: 1 the piece's `from` is the segment's start, 2 it is the
// segment's end; 4 and 8 the same for `to`. An end that is a face crossing names it and the
// half it is in (2 crossing + half), else -1.
struct FlatPiece {
    Vec3 from;
    Vec3 to;
    const Plane *fromPlane;
    const Plane *toPlane;
    std::int32_t node;
    std::int32_t fromCrossing;
    std::int32_t toCrossing;
    bool fromCut;
    bool toCut;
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

// The nearest ends are wanted only where no boundary crossing was stored and both kinds of
// leaf were reached (a segment lying in a plane), which is known when the walk is done; the
// segment query then works them out of the logged leaves, in the order reached. Others
// (bspWalkSegment) keep them up to date throughout.
struct FlatWalk {
    const BspFlatTree &tree;
    CollisionRecord &record;
    WalkEnds &ends;
    bool nearestEndsLater;
    FlatPieces pieces;
    FaceCrossings crossings;
    WalkLog<LeafPiece, 16> leaves;
};

void noteCrossingLeaf(FlatWalk &walk, std::int32_t end, int answer)
{
    if (end >= 0)
        walk.crossings[end >> 1].leaf[end & 1] = static_cast<std::int8_t>(answer);
}

// A piece's end that is a face crossing lies on a plane: its class is not the leaf it goes to.
void noteCrossingOnPlane(FlatWalk &walk, std::int32_t end)
{
    if (end >= 0)
        walk.crossings[end >> 1].classifyAnew = true;
}

void flatReachLeaf(FlatWalk &walk, const FlatPiece &piece)
{
    const int answer = flatLeafAnswer(piece.node);
    if (walk.nearestEndsLater) {
        (answer < 0 ? walk.record.reachedInside : walk.record.reachedOutside) = true;
        walk.leaves.add(LeafPiece{piece.from, piece.to, piece.fromPlane, piece.toPlane, answer < 0});
    } else {
        reachLeafKind(answer < 0, piece.from, piece.to, piece.fromPlane, piece.toPlane,
                      walk.record);
    }
    if (piece.ends & (1 | 4))
        walk.ends.startLeaf = answer;
    if (piece.ends & (2 | 8))
        walk.ends.endLeaf = answer;
    noteCrossingLeaf(walk, piece.fromCrossing, answer);
    noteCrossingLeaf(walk, piece.toCrossing, answer);
}

void flatSchedule(FlatWalk &walk, const FlatPiece &piece)
{
    if (piece.node >= 0)
        walk.pieces.push(piece);
    else
        flatReachLeaf(walk, piece);
}

// walkPiece on the flat tree; crossings of cuts are no boundary crossings, crossings of face
// planes are noted to be settled when the walk is done.
void flatWalkPiece(FlatWalk &walk, FlatPiece piece)
{
    const BspFlatTree &tree = walk.tree;
    for (;;) {
        if (piece.node < 0) {
            flatReachLeaf(walk, piece);
            return;
        }
        const FlatNode &node = tree.nodes[piece.node];
        const double fromDistance = planeDistance(node.plane, piece.from);
        const double toDistance = planeDistance(node.plane, piece.to);
        const int fromSide =
            node.cut || piece.fromCut ? exactSign(fromDistance) : sideOfDistance(fromDistance);
        const int toSide =
            node.cut || piece.toCut ? exactSign(toDistance) : sideOfDistance(toDistance);
        if (fromSide == 0) {
            walk.ends.onPlane |= (piece.ends & 3) != 0;
            noteCrossingOnPlane(walk, piece.fromCrossing);
        }
        if (toSide == 0) {
            walk.ends.onPlane |= (piece.ends & 12) != 0;
            noteCrossingOnPlane(walk, piece.toCrossing);
        }
        if (fromSide != 0 && toSide != 0 && fromSide != toSide) {
            const Vec3 crossing = crossingOf(piece.from, piece.to, fromDistance, node.plane);
            const bool cut = node.cut != 0;
            std::int32_t fromHalf = -1;
            std::int32_t toHalf = -1;
            if (!cut) {
                const bool offPlane = sideOfDistance(planeDistance(node.plane, crossing)) != 0;
                const std::int32_t at =
                    2 * walk.crossings.add(FaceCrossing{crossing, piece.node, {0, 0}, offPlane});
                fromHalf = at + (fromSide > 0);
                toHalf = at + (toSide > 0);
            }
            const FlatPiece fromPart{piece.from,
                                     crossing,
                                     piece.fromPlane,
                                     &node.plane,
                                     node.child[fromSide > 0],
                                     piece.fromCrossing,
                                     fromHalf,
                                     piece.fromCut,
                                     cut,
                                     static_cast<std::uint8_t>(piece.ends & 3)};
            const FlatPiece toPart{piece.to,
                                   crossing,
                                   piece.toPlane,
                                   &node.plane,
                                   node.child[toSide > 0],
                                   piece.toCrossing,
                                   toHalf,
                                   piece.toCut,
                                   cut,
                                   static_cast<std::uint8_t>((piece.ends >> 2) & 3)};
            // Going on with the part on from's side is what scheduling it last and taking it
            // next would do, without the copies.
            flatSchedule(walk, toPart);
            piece = fromPart;
            continue;
        }
        if (fromSide == 0 && toSide == 0) {
            FlatPiece positivePart = piece;
            positivePart.node = node.child[1];
            flatSchedule(walk, positivePart);
            piece.node = node.child[0];
            continue;
        }
        // A branch, not a select: the next node is loaded while its side is still guessed.
        if (fromSide < 0 || toSide < 0)
            piece.node = node.child[0];
        else
            piece.node = node.child[1];
    }
}

// The face crossings in the order the walk met them: one on the boundary no farther from the
// reference point than the best so far becomes the hit.
void settleCrossings(FlatWalk &walk)
{
    CollisionRecord &record = walk.record;
    const std::int32_t count = walk.crossings.size();
    for (std::int32_t i = 0; i < count; ++i) {
        const FaceCrossing &crossing = walk.crossings[i];
        record.currentDistance = distanceBetween(crossing.point, record.referencePoint);
        if (!(record.bestDistance >= record.currentDistance))
            continue;
        bool onBoundary;
        if (crossing.classifyAnew || crossing.leaf[0] == 0 || crossing.leaf[1] == 0) {
            Plane unused;
            onBoundary = flatClassify(walk.tree, crossing.point, crossing.node, unused) == 0;
        } else {
            onBoundary = crossing.leaf[0] != crossing.leaf[1];
        }
        if (onBoundary) {
            record.hitPoint = crossing.point;
            record.collisionPlane = walk.tree.nodes[crossing.node].plane;
            record.bestDistance = record.currentDistance;
            record.crossingStored = true;
        }
    }
}

// Walks a piece and every piece it splits into.
void flatWalkAll(FlatWalk &walk, const FlatPiece &piece)
{
    flatWalkPiece(walk, piece);
    while (!walk.pieces.empty())
        flatWalkPiece(walk, walk.pieces.pop());
}

// The walk of the segment from -> to through the whole tree, from where the grid says.
void flatWalk(const BspFlatTree &tree, const Vec3 &from, const Vec3 &to, CollisionRecord &record,
              WalkEnds &ends, bool nearestEndsLater)
{
    FlatWalk walk{tree, record, ends, nearestEndsLater, {}, {}, {}};
    flatWalkAll(walk, FlatPiece{from, to, nullptr, nullptr, startNode(tree.grid, from, to), -1, -1,
                                false, false, 1 | 8});
    settleCrossings(walk);
    if (nearestEndsLater && !record.crossingStored && record.reachedInside &&
        record.reachedOutside) {
        for (std::int32_t i = 0; i < walk.leaves.size(); ++i) {
            const LeafPiece &leaf = walk.leaves[i];
            reachLeafKind(leaf.inside, leaf.from, leaf.to, leaf.fromPlane, leaf.toPlane, record);
        }
    }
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
    flatWalk(tree, from, to, record, ends, true);
    if (!ends.onPlane)
        return finishWalk(ends.startLeaf, record);
    return segmentCollides(
        from, to, record,
        [&](const Vec3 &point) {
            return flatClassify(tree, point, startNode(tree.grid, point), record.collisionPlane);
        },
        [&] {
            WalkEnds unused;
            flatWalk(tree, from, to, record, unused, true);
        });
}

} // namespace

// --- Queries ------------------------------------------------------------------------------

void resetCollisionRecord(CollisionRecord &record, const Vec3 &reference)
{
    record.referencePoint = reference;
    record.bestDistance = COLLISION_START_DISTANCE;
    clearWalk(record);
}

int bspClassifyPoint(const Vec3 &point, const BspNode *node, CollisionRecord &record)
{
    if (node && node->flat) {
        const BspFlatTree &tree = *node->flat;
        return flatClassify(tree, point, startNode(tree.grid, point), record.collisionPlane);
    }
    return classifyPoint(point, node, record.collisionPlane);
}

void bspWalkSegment(const Vec3 &from, const Vec3 &to, const BspNode *node, CollisionRecord &record)
{
    if (node && node->flat) {
        const BspFlatTree &tree = *node->flat;
        WalkEnds unused;
        flatWalk(tree, from, to, record, unused, false);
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
