// Binary space partitioning of a solid bounded by polygons, and the point and segment queries
// that fiber growth asks of it (the clip object of a surface and the layer's self-collision
// solid).
//
// The partition planes are the planes of the solid's own faces, with normals pointing out of
// the solid: the negative side of a face is inside. Records are plain structs linked by next
// pointers. A tree owns all its nodes, partitions, faces and vertices; a face owns its vertex
// list. Every record comes from the tree's allocator (newBspVertex, newBspFace) and goes back
// through bspFree or freeFaceList. A build cuts all the records of its tree (nodes, partitions,
// and the faces: copies of the faces handed to it, in the order of their list, and the parts
// of split and clipped ones) from large blocks of an arena that the tree's root owns, so that
// it allocates a few dozen blocks and bspFree releases them, and the faces handed over, at
// once; the blocks of released trees are kept (up to a bound) for the next build, whose pages
// are then in memory already. The records, planes and releases are in bsp_records.cpp, the
// steps of partitioning a face list in bsp_partition.cpp, the two builds in bsp_build.cpp and
// the queries in bsp_queries.cpp.
//
// bspBuild makes a tree that scales: above a few dozen faces it first cuts space in two with
// axis-aligned planes (BSP_CUT nodes, which hold no faces) at the median of the faces'
// centres, clipping the faces that straddle, and partitions each small cell by its face
// planes, chosen to balance the two sides as well as to avoid splits. (On a convex solid no
// face plane has faces on its outer side, so face planes alone can only make a chain as deep
// as the solid has planes.) It also lays the tree out flat, in one array of nodes linked by
// indices, for the queries. bspBuildLiteral makes the tree of face planes alone, each chosen
// by bspChoosePlane from the whole remaining list, and queries walk its records; both trees
// describe the same solid and give the same answers up to rounding.
//
// Single-threaded: a CollisionRecord holds the result of one query at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "math/geometry.h"
#include "math/vec3.h"

namespace kempt::plexmod {

using kempt::Plane;

/// Every plane test of the tree: a signed distance in [-PLANE_TOLERANCE, +PLANE_TOLERANCE] is
/// on the plane, below it is the negative side, above it the positive side.
inline constexpr double PLANE_TOLERANCE = 7.6e-6;

/// The best distance a caller puts in a CollisionRecord before each segment query.
inline constexpr double COLLISION_START_DISTANCE = 1000000.0;

/// Plane choice looks at no more than this many faces of a list.
inline constexpr int BSP_PLANE_CANDIDATES = 20;

struct BspVertex {
    double x;
    double y;
    double z;
    BspVertex *next; // null at the end of the list
};

/// A polygon. The vertex list is closed: the polygon's vertices in order, then a copy of the
/// first one, so that the consecutive pairs are the edges. Walks over "the vertices" visit
/// every element that has a successor, never the closing copy.
struct BspFace {
    BspVertex *vertices; // owned
    Plane plane;         // from the first three vertices (planeFromPoints)
    BspFace *next;       // the following face of the list this face is in
};

/// BspNode::kind, stored as character codes.
inline constexpr std::int32_t BSP_PARTITION = 'p';
inline constexpr std::int32_t BSP_INSIDE = 'i';
inline constexpr std::int32_t BSP_OUTSIDE = 'o';
/// A cut of space by an axis-aligned plane that is no face's plane: its partition holds no
/// faces, its two children the faces (clipped) on either side. Points and segment ends are
/// sent by the exact sign of their distance, without the tolerance band.
inline constexpr std::int32_t BSP_CUT = 'c';

struct BspPartition;
struct BspFlatTree;
namespace bsp_detail {
class BspArena;
}

struct BspNode {
    std::int32_t kind;           // BSP_PARTITION, BSP_CUT, BSP_INSIDE or BSP_OUTSIDE
    BspPartition *partition;     // owned; null for the two leaves
    BspFlatTree *flat;           // owned; the root of a bspBuild tree only: the query layout
    bsp_detail::BspArena *arena; // owned; the root only: the blocks the build's records are in
};

/// Invariants of a BSP_PARTITION node: sameDir is never empty, its first face is the face whose
/// plane was chosen, and `plane` is a copy of that face's plane. A BSP_CUT node's lists are
/// empty and both children are partitions. The queries test against `plane`.
struct BspPartition {
    BspFace *sameDir;  // owned: faces in the plane, same normal (first: the chosen face)
    BspFace *oppDir;   // owned: faces in the plane, opposite normal
    BspNode *negative; // owned: the inside-facing half
    BspNode *positive; // owned: the outside-facing half
    Plane plane;       // the partition plane
};

/// Shared by the segment queries. The caller sets referencePoint and bestDistance before each
/// query (resetCollisionRecord); the query fills the rest.
struct CollisionRecord {
    Vec3 referencePoint;                            // distances of crossings are measured from here
    double bestDistance = COLLISION_START_DISTANCE; // distance of the nearest crossing so far
    Vec3 hitPoint;
    Plane collisionPlane;
    // Scratch of one walk.
    double currentDistance = 0.0;
    bool reachedInside = false;
    bool reachedOutside = false;
    bool crossingStored = false; // a boundary crossing set hitPoint during the walk
    // The end nearest the reference point of the pieces of the segment that reached an inside
    // leaf, and the partition plane it was cut at (when it is not an end of the segment).
    // bspWalkSegment keeps these up to date; a segment query on a bspBuild tree works them out
    // only where its answer is made of them (no crossing stored, both kinds of leaf reached).
    Vec3 nearestInsideEnd;
    double nearestInsideDistance = std::numeric_limits<double>::infinity();
    Plane nearestInsidePlane;
    bool nearestInsideHasPlane = false;
    // The same for the outside leaves.
    Vec3 nearestOutsideEnd;
    double nearestOutsideDistance = std::numeric_limits<double>::infinity();
    Plane nearestOutsidePlane;
    bool nearestOutsideHasPlane = false;
};

// --- Planes --------------------------------------------------------------------------------

/// a x + b y + c z + d.
inline double planeDistance(const Plane &plane, double x, double y, double z)
{
    return plane.a * x + plane.b * y + plane.c * z + plane.d;
}

inline double planeDistance(const Plane &plane, const Vec3 &p)
{
    return planeDistance(plane, p.x, p.y, p.z);
}

/// -1 below -PLANE_TOLERANCE, +1 above +PLANE_TOLERANCE, else 0.
inline int sideOfDistance(double distance)
{
    if (distance < -PLANE_TOLERANCE)
        return -1;
    if (distance > PLANE_TOLERANCE)
        return 1;
    return 0;
}

inline int planeSide(const Plane &plane, const Vec3 &p)
{
    return sideOfDistance(planeDistance(plane, p));
}

/// The plane through p0, p1, p2: (a, b, c) = n / |n| with n = (p1 - p0) x (p2 - p0), and
/// d = -(a x0 + b y0 + c z0). Points that span no plane (coincident or collinear, or not
/// finite) give the all-zero plane, which planeIsDegenerate reports.
Plane planeFromPoints(const Vec3 &p0, const Vec3 &p1, const Vec3 &p2);

/// True for the all-zero plane of planeFromPoints, which has no normal.
bool planeIsDegenerate(const Plane &plane);

/// Where the edge p1 -> p2 meets the plane. Returns 0 when p1 is on the plane (output left
/// untouched: an edge that starts on the plane does not count) or when p2 lies on p1's side;
/// otherwise p1's side (-1 or +1), with `crossing` set to p2 itself when p2 is on the plane and
/// to the intersection point when p2 is on the other side.
int edgeCrossPlane(const Vec3 &p1, const Vec3 &p2, const Plane &plane, Vec3 &crossing);

// --- Records and lists --------------------------------------------------------------------

/// A new vertex with next = null, or null when memory runs out.
BspVertex *newBspVertex(double x, double y, double z);

/// A new face with no vertices, a zero plane and next = null, or null when memory runs out.
BspFace *newBspFace();

/// A face of `count` points: their closed vertex list and the plane of the first three.
/// Null when count < 3 or memory runs out (nothing is left allocated then).
BspFace *makeBspFace(const Vec3 *points, int count);

/// Releases each face's vertices and the face, and sets the list to null.
void freeFaceList(BspFace *&faces);

/// Releases the tree and everything it owns and sets the pointer to null. Null is accepted.
/// Uses no stack beyond a few locals, whatever the tree's depth.
void bspFree(BspNode *&tree);

/// Where the records of this file come from and go to. The default is std::malloc and
/// std::free; tests install counting or failing versions. Passing null for either restores
/// the default. Not to be changed while records of the other allocator are alive.
using BspAllocateFunc = void *(*)(std::size_t bytes);
using BspReleaseFunc = void (*)(void *block);
void setBspAllocator(BspAllocateFunc allocate, BspReleaseFunc release);

// --- Construction --------------------------------------------------------------------------

/// True as soon as one vertex of the face lies strictly on the negative side and one strictly
/// on the positive side of the plane.
bool faceStraddlesPlane(const BspFace &face, const Plane &plane);

/// -1 when the face's vertices lie only on the negative side (or on the plane), +1 when only on
/// the positive side, 0 when all are on the plane; a face with vertices on both sides goes to
/// the side that has more of them (0 on a tie).
int faceSideOfPlane(const BspFace &face, const Plane &plane);

/// Looks at the first BSP_PLANE_CANDIDATES faces of the list and picks the one whose plane the
/// fewest other faces of the list straddle (the earlier one on a tie; the first face that
/// splits nothing ends the search). Copies its plane into `plane` and returns it.
/// \pre faces is not null.
BspFace *bspChoosePlane(BspFace *faces, Plane &plane);

/// Splits `face` at the crossings x1 (on the edge v1 -> v1->next) and x2 (on v2 -> v2->next,
/// v2 after v1). The face keeps V0 .. V1, X1, X2, V2' .. (X2 left out when it coincides with
/// V2'); `newFace` gets V2, X2, X1, V1' .. (the vertices between V1 and V2), a copy of V2 to
/// close it (X1 left out when it coincides with V1', unless V2 directly follows V1), and the
/// face's plane. Coinciding means each coordinate differs by less than PLANE_TOLERANCE.
/// Returns false, with the face unchanged and nothing allocated, when memory runs out.
bool bspSplitFace(BspFace &face, BspVertex *v1, const Vec3 &x1, BspVertex *v2, const Vec3 &x2,
                  BspFace *&newFace);

/// Takes every face off `faces` in order and pushes it onto the front of one of the four
/// output lists (which start empty): a face crossed by the plane along two edges of opposite
/// sides is split, the part that keeps the first crossing's start vertex going to that
/// vertex's side; any other face goes to its faceSideOfPlane side, and a face in the plane to
/// sameDir when its normal matches the plane's (each component within PLANE_TOLERANCE), else
/// to oppDir. Returns false when a split runs out of memory: the faces not yet placed stay in
/// `faces` (the unsplit face first), the placed ones in the output lists.
bool bspPartitionFaces(const Plane &plane, BspFace *&faces, BspFace *&negative, BspFace *&positive,
                       BspFace *&sameDir, BspFace *&oppDir);

/// Of the first BSP_BALANCED_CANDIDATES faces of the list, the one whose plane splits the fewest
/// other faces and leaves the most even count of faces on its two sides (a split weighs as
/// much as BSP_SPLIT_WEIGHT faces of imbalance; the earlier one on a tie). Copies its plane into
/// `plane` and returns it. \pre faces is not null.
inline constexpr long BSP_SPLIT_WEIGHT = 4;
inline constexpr int BSP_BALANCED_CANDIDATES = 4;
BspFace *bspChooseBalancedPlane(BspFace *faces, Plane &plane);

/// Builds a tree from the face list and leaves the list empty: cuts of space while a cell
/// holds more than BSP_CELL_FACES faces and a cut leaves fewer on each side, then face planes
/// by bspChooseBalancedPlane. The chosen face itself always goes to the node's sameDir (so
/// faces that are not planar within PLANE_TOLERANCE, such as the layer's polygons, still keep
/// every partition's sameDir non-empty and the construction finite). An empty half becomes
/// an inside leaf on the negative side and an outside leaf on the positive side.
/// Returns null for an empty list and when memory runs out; in both cases nothing stays
/// allocated (the faces are released). Works without recursion.
/// \pre every face has a plane that is not degenerate.
inline constexpr int BSP_CELL_FACES = 12;
BspNode *bspBuild(BspFace *&faces);

/// Above BSP_LARGE_TREE_FACES faces a tree outgrows a core's own cache and its queries wait
/// on memory more than on the nodes they visit: bspBuild then cuts a cell only while it holds
/// more than BSP_LARGE_TREE_CELL_FACES faces and at most a quarter of them straddle the cut
/// or lie in it (a half for smaller trees), which makes about 40 % fewer nodes.
/// bspBuildWithLargeTreeCells builds that tree whatever the count.
inline constexpr int BSP_LARGE_TREE_FACES = 30000;
inline constexpr int BSP_LARGE_TREE_CELL_FACES = 32;
BspNode *bspBuildWithLargeTreeCells(BspFace *&faces);

/// The same solid with every node partitioned by the plane of bspChoosePlane over the whole
/// remaining list, and no query layout: the reference the fast tree is tested against.
BspNode *bspBuildLiteral(BspFace *&faces);

// --- Queries ------------------------------------------------------------------------------

/// Sets the record for a new query from `reference`: the reference point, the best distance
/// COLLISION_START_DISTANCE, and the walk's flags and scratch cleared.
void resetCollisionRecord(CollisionRecord &record, const Vec3 &reference);

/// +1 outside the solid, -1 inside, 0 on its boundary. A null node counts as outside. A point
/// on a partition plane is classified in both halves; when they disagree, the partition plane
/// is copied into record.collisionPlane and the answer is 0.
int bspClassifyPoint(const Vec3 &point, const BspNode *node, CollisionRecord &record);

/// Walks the segment through the tree, setting record.reachedInside / reachedOutside for
/// every kind of leaf a piece of it reaches. Where the segment crosses a partition plane
/// strictly at a point of the solid's boundary no farther from the reference point than the
/// best distance so far, that point becomes the hit point, the plane the collision plane and
/// its distance the best distance (so of two crossings at equal distance the later one wins).
/// The flags and the scratch fields accumulate; bspSegmentCollides clears them.
void bspWalkSegment(const Vec3 &from, const Vec3 &to, const BspNode *node, CollisionRecord &record);

/// 1 when the segment from -> to crosses or touches the solid's boundary, else 0. On 1 the
/// record holds the hit point on the segment, its distance from the reference point as the
/// best distance, and the plane of the boundary there:
/// - `to` on the boundary, reached without passing through the inside: the hit is `to`;
/// - `from` on the boundary and `to` inside: the hit is `from`, where the segment leaves the
///   boundary;
/// - otherwise the segment reaches both inside and outside, and the hit is the boundary
///   crossing nearest the reference point; when the walk recorded no crossing (a segment
///   lying in a partition plane), the end nearest the reference point of the pieces that
///   reached the other kind of region than `from`.
/// \pre the caller has set the record with resetCollisionRecord (reference point = from).
int bspSegmentCollides(const Vec3 &from, const Vec3 &to, const BspNode *tree,
                       CollisionRecord &record);

} // namespace kempt::plexmod
