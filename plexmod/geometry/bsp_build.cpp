// bspBuild and bspBuildLiteral: cuts of space down to small cells, face planes within them,
// and the flat query layout of the finished tree.
#include "plexmod/geometry/bsp_tree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "plexmod/geometry/bsp_flat_tree.h"
#include "plexmod/geometry/bsp_support.h"

namespace kempt::plexmod {

using namespace bsp_detail;

namespace {

// --- Cuts of space -----------------------------------------------------------------------

double coordinate(const Vec3 &p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// The closed vertex list of `count` points (x, y, z triples): a vertex for each, in their
// order, and a copy of the first, in one piece of the active arena; null when memory runs out.
BspVertex *closedVertexList(const double *points, std::size_t count)
{
    auto *vertices =
        static_cast<BspVertex *>(activeArena()->allocate(sizeof(BspVertex) * (count + 1)));
    if (!vertices)
        return nullptr;
    for (std::size_t i = 0; i <= count; ++i) {
        const double *p = points + 3 * (i < count ? i : 0);
        vertices[i] = BspVertex{p[0], p[1], p[2], i < count ? &vertices[i + 1] : nullptr};
    }
    return vertices;
}

// A face of a cell still to be cut, with the box of its vertices and their mean.
struct CellFace {
    BspFace *face;
    double lo[3];
    double hi[3];
    double centre[3];
};

// The bounds and the centre of points added one by one.
class CellBounds {
public:
    explicit CellBounds(BspFace *face) : cell_{face, {}, {}, {}}
    {
        const double inf = std::numeric_limits<double>::infinity();
        for (int k = 0; k < 3; ++k) {
            cell_.lo[k] = inf;
            cell_.hi[k] = -inf;
        }
    }

    void add(const double p[3])
    {
        for (int k = 0; k < 3; ++k) {
            cell_.lo[k] = std::min(cell_.lo[k], p[k]);
            cell_.hi[k] = std::max(cell_.hi[k], p[k]);
            sum_[k] += p[k];
        }
        ++count_;
    }

    CellFace finish()
    {
        for (int k = 0; k < 3; ++k)
            cell_.centre[k] = count_ > 0 ? sum_[k] / count_ : 0.0;
        return cell_;
    }

private:
    CellFace cell_;
    double sum_[3] = {0.0, 0.0, 0.0};
    int count_ = 0;
};

CellFace cellFaceOf(BspFace *face)
{
    CellBounds bounds(face);
    for (const BspVertex *v = face->vertices; v && v->next; v = v->next) {
        const double p[3] = {v->x, v->y, v->z};
        bounds.add(p);
    }
    return bounds.finish();
}

// The same of a face whose vertices (without the closing copy) are the `count` points (x, y, z
// triples), in their order.
CellFace cellFaceOfPoints(BspFace *face, const double *points, std::size_t count)
{
    CellBounds bounds(face);
    for (std::size_t i = 0; i < count; ++i)
        bounds.add(points + 3 * i);
    return bounds.finish();
}

// The parts of a face that straddles the cut: the face keeps the part below it (its vertex
// records reused when there are enough), and a new face gets the part above, with the
// face's plane; `lowerCell` and `upperCell` get the cell faces of the two. False, with the
// face unchanged, when memory runs out.
bool clipFace(BspFace &face, int axis, double at, CellFace &lowerCell, CellFace &upperCell)
{
    // Each part has at most a point for each vertex and one for each crossing edge.
    std::size_t vertexCount = 0;
    for (const BspVertex *v = face.vertices; v && v->next; v = v->next)
        ++vertexCount;
    constexpr std::size_t LOCAL_POINTS = 32;
    double localPoints[2][3 * LOCAL_POINTS];
    thread_local std::vector<double> heapPoints;
    double *lower = localPoints[0];
    double *upper = localPoints[1];
    if (2 * vertexCount > LOCAL_POINTS) {
        heapPoints.resize(2 * 3 * 2 * vertexCount);
        lower = heapPoints.data();
        upper = lower + 3 * 2 * vertexCount;
    }
    std::size_t lowerCount = 0;
    std::size_t upperCount = 0;
    const auto put = [](double *points, std::size_t &count, const Vec3 &p) {
        double *at = points + 3 * count++;
        at[0] = p.x;
        at[1] = p.y;
        at[2] = p.z;
    };
    for (const BspVertex *v = face.vertices; v && v->next; v = v->next) {
        const Vec3 p = positionOf(*v);
        const Vec3 q = positionOf(*v->next);
        const double dp = coordinate(p, axis) - at;
        const double dq = coordinate(q, axis) - at;
        if (dp <= 0.0)
            put(lower, lowerCount, p);
        if (dp >= 0.0)
            put(upper, upperCount, p);
        if ((dp < 0.0 && dq > 0.0) || (dp > 0.0 && dq < 0.0)) {
            const double t = dp / (dp - dq);
            Vec3 x{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z)};
            (axis == 0 ? x.x : axis == 1 ? x.y : x.z) = at;
            put(lower, lowerCount, x);
            put(upper, upperCount, x);
        }
    }
    BspFace *above = newBspFace();
    BspVertex *aboveVertices = above ? closedVertexList(upper, upperCount) : nullptr;
    // The lower part in the face's own records when it has enough (the list has the closing
    // copy besides its vertices), else in new ones.
    BspVertex *lowerVertices = lowerCount <= vertexCount ? face.vertices : nullptr;
    if (!lowerVertices && aboveVertices)
        lowerVertices = closedVertexList(lower, lowerCount);
    if (!aboveVertices || !lowerVertices)
        return false;
    above->vertices = aboveVertices;
    above->plane = face.plane;
    if (lowerVertices == face.vertices) {
        BspVertex *v = face.vertices;
        for (std::size_t k = 0; k <= lowerCount; ++k) {
            const double *p = lower + 3 * (k < lowerCount ? k : 0);
            v->x = p[0];
            v->y = p[1];
            v->z = p[2];
            BspVertex *next = v->next;
            if (k == lowerCount)
                v->next = nullptr; // the records beyond stay unused in the arena
            v = next;
        }
    } else {
        face.vertices = lowerVertices;
    }
    lowerCell = cellFaceOfPoints(&face, lower, lowerCount);
    upperCell = cellFaceOfPoints(above, upper, upperCount);
    return true;
}

// Copies of the faces of a list, in the active arena, in its order; null when memory runs out.
BspFace *copyOfList(const BspFace *faces)
{
    BspFace *copies = nullptr;
    BspFace **tail = &copies;
    for (const BspFace *face = faces; face; face = face->next) {
        BspFace *copy = newBspFace();
        if (!copy)
            return nullptr;
        copy->plane = face->plane;
        BspVertex **vertexTail = &copy->vertices;
        for (const BspVertex *v = face->vertices; v; v = v->next) {
            BspVertex *vertex = newBspVertex(v->x, v->y, v->z);
            if (!vertex)
                return nullptr;
            *vertexTail = vertex;
            vertexTail = &vertex->next;
        }
        *tail = copy;
        tail = &copy->next;
    }
    return copies;
}

// The faces of the cells still to be cut, in one block: a cell's faces are a range of it,
// and the two sides of a cut go above everything still in use, the lower side last, so
// that it is cut first and, once its whole subtree is done, the space above the upper side
// is free again. The block comes from takeArenaBlock and goes back with keepArenaBlock, so
// builds that follow each other reuse memory already in place.
class CellStack {
public:
    CellStack() = default;
    CellStack(const CellStack &) = delete;
    CellStack &operator=(const CellStack &) = delete;
    ~CellStack() { keepArenaBlock(faces_, capacity_ * sizeof(CellFace)); }

    // Room for `count` more faces above `top`; false when memory runs out.
    bool reserve(std::size_t top, std::size_t count)
    {
        if (top + count <= capacity_)
            return true;
        const std::size_t least = std::max(top + count, 2 * capacity_);
        std::size_t bytes = 0;
        void *block = takeArenaBlock(least * sizeof(CellFace), bytes);
        if (!block)
            return false;
        auto *faces = static_cast<CellFace *>(block);
        if (top > 0)
            std::memcpy(static_cast<void *>(faces), faces_, top * sizeof(CellFace));
        keepArenaBlock(faces_, capacity_ * sizeof(CellFace));
        faces_ = faces;
        capacity_ = bytes / sizeof(CellFace);
        return true;
    }

    CellFace *at(std::size_t index) { return faces_ + index; }

private:
    CellFace *faces_ = nullptr;
    std::size_t capacity_ = 0;
};

// The least and the greatest centre of a cell's faces along each axis, taken in the cell's
// order (std::min and std::max keep the first of equals, so the order is part of the value).
struct CentreBounds {
    double lo[3];
    double hi[3];

    static CentreBounds empty()
    {
        const double inf = std::numeric_limits<double>::infinity();
        return CentreBounds{{inf, inf, inf}, {-inf, -inf, -inf}};
    }

    void add(const CellFace &face)
    {
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], face.centre[k]);
            hi[k] = std::max(hi[k], face.centre[k]);
        }
    }
};

// How a cut splits a cell: the faces that reach below it (or lie in it) and those that reach
// above it; a face that reaches both is clipped and counts on both sides.
struct CutCounts {
    std::size_t below;
    std::size_t above;
};

// Sends every face of the cell to the side of the cut x[axis] = at that holds it (faces in the
// cut plane below), clipping the faces that reach both sides, into `below` and `above`, in
// the cell's order; a face has a vertex strictly below the cut exactly when its box does.
// Returns the faces placed: all of them, or fewer when memory runs out. `belowBounds` and
// `aboveBounds` get the bounds of the two sides' centres.
std::size_t cutCell(int axis, double at, const CellFace *cell, std::size_t count, CellFace *below,
                    CellFace *above, CentreBounds &belowBounds, CentreBounds &aboveBounds)
{
    belowBounds = CentreBounds::empty();
    aboveBounds = CentreBounds::empty();
    std::size_t i = 0;
    for (; i < count; ++i) {
        const CellFace &face = cell[i];
        const bool hasBelow = face.lo[axis] < at;
        const bool hasAbove = face.hi[axis] > at;
        if (hasBelow && hasAbove) {
            if (!clipFace(*face.face, axis, at, *below, *above))
                break;
            belowBounds.add(*below++);
            aboveBounds.add(*above++);
            continue;
        }
        if (hasAbove) {
            *above++ = face;
            aboveBounds.add(face);
        } else {
            *below++ = face;
            belowBounds.add(face);
        }
    }
    return i;
}

// The cut of a cell: across the axis along which the faces' centres spread the most, at their
// median (or the middle of the spread when the median lies at its edge). False when no cut
// leaves faces entirely on both sides, or when more than one in `clipShare` of the faces
// would be clipped or lie in the cut: such a cell is partitioned by its face planes. `bounds`
// are those of the cell's centres; `counts` gets the faces on each side.
bool chooseCut(const CellFace *cell, std::size_t count, const CentreBounds &bounds,
               std::size_t clipShare, int &axis, double &at, CutCounts &counts)
{
    if (count < 2)
        return false;
    const double *lo = bounds.lo;
    const double *hi = bounds.hi;
    const double spread[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
    axis = spread[1] > spread[0] ? 1 : 0;
    if (spread[2] > spread[axis])
        axis = 2;
    if (!(spread[axis] > 0.0) || !std::isfinite(spread[axis]))
        return false;
    thread_local std::vector<double> values;
    values.resize(count);
    for (std::size_t i = 0; i < count; ++i)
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
    std::size_t straddling = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const CellFace &face = cell[i];
        const bool below = face.lo[axis] < at;
        const bool above = face.hi[axis] > at;
        belowOnly += below && !above;
        aboveOnly += above && !below;
        straddling += below && above;
    }
    // Faces in the cut plane go below.
    counts = CutCounts{count - aboveOnly, aboveOnly + straddling};
    return belowOnly > 0 && aboveOnly > 0 && clipShare * (count - belowOnly - aboveOnly) <= count;
}

int listLength(const BspFace *faces)
{
    int n = 0;
    for (; faces; faces = faces->next)
        ++n;
    return n;
}

// Cuts of space no deeper than this on any path.
constexpr int MAXIMUM_CUT_DEPTH = 48;

// --- The query layout ---------------------------------------------------------------------

// The flat nodes of a tree being built, numbered as they are made: the build makes a node's
// whole subtree before the subtrees pending beside it, so every subtree's nodes follow its
// root. The nodes are in one piece of the active arena (released with it), grown by doubling.
class FlatNodes {
public:
    FlatNodes() = default;
    FlatNodes(const FlatNodes &) = delete;
    FlatNodes &operator=(const FlatNodes &) = delete;

    // A new node with no children yet, or -1 when memory runs out.
    std::int32_t add(const Plane &plane, bool cut)
    {
        if (std::size_t(count_) == capacity_ && !grow())
            return -1;
        nodes_[count_] = FlatNode{plane, {FLAT_OUTSIDE, FLAT_OUTSIDE}, cut ? 1 : 0, 0};
        return count_++;
    }

    // Links a child (a node index or a leaf code) into its parent; no parent for the root.
    void link(std::int32_t parent, int side, std::int32_t child)
    {
        if (parent >= 0)
            nodes_[parent].child[side] = child;
    }

    // Room for `count` nodes; false when memory runs out.
    bool reserve(std::size_t count) { return count <= capacity_ || grow(count); }

    std::int32_t count() const { return count_; }

    // Hands the block over.
    FlatNode *release()
    {
        FlatNode *nodes = nodes_;
        nodes_ = nullptr;
        return nodes;
    }

private:
    bool grow(std::size_t least = 0)
    {
        const std::size_t capacity = std::max({least, 2 * capacity_, std::size_t{64}});
        auto *nodes = static_cast<FlatNode *>(activeArena()->allocate(sizeof(FlatNode) * capacity));
        if (!nodes)
            return false;
        if (count_ > 0)
            std::memcpy(nodes, nodes_, sizeof(FlatNode) * std::size_t(count_));
        nodes_ = nodes;
        capacity_ = capacity;
        return true;
    }

    FlatNode *nodes_ = nullptr;
    std::int32_t count_ = 0;
    std::size_t capacity_ = 0;
};

// The query layout of a finished tree: its nodes (taken from `nodes`, in the tree's arena),
// `cutCount` of them cuts, whose faces lie in the box lo .. hi, and the grid over the cuts, in
// one block from the record allocator; null when memory runs out.
BspFlatTree *flatTree(FlatNodes &nodes, std::int32_t cutCount, const double lo[3],
                      const double hi[3])
{
    const FlatTreeLayout layout = flatTreeLayout(cutCount, lo, hi);
    void *block = allocateBlock(layout.bytes);
    if (!block)
        return nullptr;
    BspFlatTree *tree = new (block) BspFlatTree{nodes.count(), nullptr, {}};
    tree->nodes = nodes.release();
    fillCellGrid(*tree, layout, static_cast<char *>(block));
    return tree;
}

BspNode *buildTree(BspFace *&faces, bool literal, bool largeTreeCells)
{
    // Work still to do: a cell to cut (its faces at cellAt .. cellAt + cellCount of the cell
    // stack) or a list to partition by its face planes (`faces`).
    struct Pending {
        BspFace *faces;
        std::size_t cellAt;
        std::size_t cellCount;   // the bounds of a cell's centres are on cellBounds
        BspNode **slot;          // where the finished subtree is linked in
        std::int32_t flatParent; // the flat node it is linked into, and on which side
        int flatSide;
        int cuts;
    };

    BspNode *root = nullptr;
    std::vector<Pending> pending;
    std::vector<CentreBounds> cellBounds; // of the pending cells, in the same order
    // The work at hand: the faces of a cell of the cell stack, or a list.
    std::size_t cellAt = 0;
    std::size_t cellCount = 0;
    CentreBounds bounds = CentreBounds::empty();
    BspFace *rest = nullptr;
    // The counts the plane choice made for the partition.
    std::vector<SideCounts> sides;
    // The lists of the node being made.
    BspFace *negative = nullptr;
    BspFace *positive = nullptr;
    BspFace *sameDir = nullptr;
    BspFace *oppDir = nullptr;

    rest = faces;
    faces = nullptr;
    if (!rest)
        return nullptr;
    BspArena *arena = BspArena::create();
    if (!arena) {
        freeFaceList(rest);
        return nullptr;
    }
    ActiveArenaScope scope(arena);
    arena->handedFaces = rest;
    rest = nullptr;

    bool failed = false;
    CellStack stack;
    FlatNodes flatNodes;                     // the query layout's nodes, for a bspBuild tree
    BspNode *leaves[2] = {nullptr, nullptr}; // the inside and the outside leaf
    std::int32_t cutCount = 0;
    // The box of the faces, for the query layout's grid.
    double lo[3] = {0.0, 0.0, 0.0};
    double hi[3] = {0.0, 0.0, 0.0};
    try {
        rest = copyOfList(arena->handedFaces);
        if (!rest)
            throw std::bad_alloc();
        BspNode **slot = &root;
        std::int32_t flatParent = -1;
        int flatSide = 0;
        int cuts = 0;
        // The cell stack's top: no faces of pending work lie above it.
        std::size_t top = 0;
        const int faceCount = listLength(rest);
        // A large tree's queries wait on memory: fewer nodes, from larger cells cut only while
        // few of their faces straddle the cut, serve them better than shorter walks.
        const bool large = largeTreeCells || faceCount > BSP_LARGE_TREE_FACES;
        const std::size_t clipShare = large ? 4 : 2;
        const std::size_t cellFaces =
            std::size_t(large ? BSP_LARGE_TREE_CELL_FACES : BSP_CELL_FACES);
        // About the nodes a build makes (the balanced planes split some faces).
        if (!literal && !flatNodes.reserve(4 * std::size_t(faceCount) + 16))
            throw std::bad_alloc();
        if (!literal && faceCount > BSP_CELL_FACES) {
            // About the most faces the cells along one path of cuts hold (with clipped
            // parts); the stack grows if it needs more.
            if (!stack.reserve(0, 4 * std::size_t(faceCount) + 64))
                throw std::bad_alloc();
            CellFace *first = stack.at(0);
            std::size_t n = 0;
            while (rest) {
                BspFace *face = rest;
                rest = face->next;
                face->next = nullptr;
                first[n] = cellFaceOf(face);
                bounds.add(first[n++]);
            }
            cellCount = n;
            top = n;
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::numeric_limits<double>::infinity();
                hi[k] = -std::numeric_limits<double>::infinity();
                for (std::size_t i = 0; i < n; ++i) {
                    lo[k] = std::min(lo[k], first[i].lo[k]);
                    hi[k] = std::max(hi[k], first[i].hi[k]);
                }
            }
        }
        for (;;) {
            int axis = 0;
            double at = 0.0;
            CutCounts counts{};
            if (cellCount > cellFaces && cuts < MAXIMUM_CUT_DEPTH &&
                chooseCut(stack.at(cellAt), cellCount, bounds, clipShare, axis, at, counts)) {
                // The upper side first, the lower one above it, cut next.
                if (!stack.reserve(top, counts.below + counts.above)) {
                    failed = true;
                    break;
                }
                const std::size_t aboveAt = top;
                const std::size_t belowAt = top + counts.above;
                CentreBounds belowBounds;
                CentreBounds aboveBounds;
                if (cutCell(axis, at, stack.at(cellAt), cellCount, stack.at(belowAt),
                            stack.at(aboveAt), belowBounds, aboveBounds) < cellCount) {
                    failed = true;
                    break;
                }
                cellCount = 0;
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
                const std::int32_t flat = flatNodes.add(partition->plane, true);
                if (flat < 0) {
                    failed = true;
                    break;
                }
                flatNodes.link(flatParent, flatSide, flat);
                ++cutCount;
                // Both sides hold faces: chooseCut found faces entirely on each.
                pending.push_back(Pending{nullptr, aboveAt, counts.above, &partition->positive,
                                          flat, 1, cuts + 1});
                cellBounds.push_back(aboveBounds);
                pending.push_back(Pending{nullptr, belowAt, counts.below, &partition->negative,
                                          flat, 0, cuts + 1});
                cellBounds.push_back(belowBounds);
            } else {
                // A cell not worth cutting becomes a list for its face planes.
                const CellFace *faceCells = stack.at(cellAt);
                for (std::size_t i = 0; i < cellCount; ++i) {
                    faceCells[i].face->next = rest;
                    rest = faceCells[i].face;
                }
                cellCount = 0;

                Plane plane;
                BspFace *chosen = literal ? bspChoosePlane(rest, plane)
                                          : chooseBalancedPlane(rest, plane, &sides);
                BspFace **link = &rest;
                while (*link != chosen)
                    link = &(*link)->next;
                *link = chosen->next;
                chosen->next = nullptr;

                if (!partitionFaces(plane, rest, literal ? nullptr : sides.data(), negative,
                                    positive, sameDir, oppDir)) {
                    failed = true;
                    break;
                }
                pushFront(sameDir, chosen);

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
                const std::int32_t flat = literal ? -1 : flatNodes.add(plane, false);
                if (!literal && flat < 0) {
                    failed = true;
                    break;
                }
                flatNodes.link(flatParent, flatSide, flat);

                struct Half {
                    BspFace *&faces;
                    BspNode *&child;
                    std::int32_t leafKind;
                    std::int32_t flatLeaf;
                } halves[2] = {{negative, partition->negative, BSP_INSIDE, FLAT_INSIDE},
                               {positive, partition->positive, BSP_OUTSIDE, FLAT_OUTSIDE}};
                for (int side = 0; side < 2; ++side) {
                    Half &half = halves[side];
                    if (half.faces) {
                        pending.push_back(Pending{half.faces, 0, 0, &half.child, flat, side, cuts});
                        half.faces = nullptr;
                        continue;
                    }
                    // One inside and one outside leaf for the whole tree: leaves hold
                    // nothing, and the arena releases them with the rest.
                    BspNode *&leaf = leaves[side];
                    if (!leaf) {
                        leaf = allocateRecord<BspNode>();
                        if (!leaf) {
                            failed = true;
                            break;
                        }
                        leaf->kind = half.leafKind;
                    }
                    half.child = leaf;
                    if (!literal)
                        flatNodes.link(flat, side, half.flatLeaf);
                }
                if (failed)
                    break;
            }
            if (pending.empty())
                break;
            const Pending next = pending.back();
            pending.pop_back();
            rest = next.faces;
            cellAt = next.cellAt;
            cellCount = next.cellCount;
            if (next.cellCount > 0) {
                bounds = cellBounds.back();
                cellBounds.pop_back();
            }
            // Everything above a cell taken from the top of the pending work is done with.
            if (next.cellCount > 0)
                top = next.cellAt + next.cellCount;
            slot = next.slot;
            flatParent = next.flatParent;
            flatSide = next.flatSide;
            cuts = next.cuts;
        }
        if (!failed && !literal) {
            root->flat = flatTree(flatNodes, cutCount, lo, hi);
            failed = root->flat == nullptr;
        }
    } catch (const std::bad_alloc &) {
        failed = true;
    }
    if (!failed) {
        root->arena = arena;
        return root;
    }

    // Every record the build made and every face it worked on is in the arena, and the faces
    // handed over go with it.
    BspArena::release(arena);
    return nullptr;
}

} // namespace

BspNode *bspBuild(BspFace *&faces)
{
    return buildTree(faces, false, false);
}

BspNode *bspBuildWithLargeTreeCells(BspFace *&faces)
{
    return buildTree(faces, false, true);
}

BspNode *bspBuildLiteral(BspFace *&faces)
{
    return buildTree(faces, true, false);
}

} // namespace kempt::plexmod
