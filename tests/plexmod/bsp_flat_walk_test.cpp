// The segment query of a fast tree, which starts where its grid says, settles the crossings it
// met once its walk is done and classifies them by the leaves its own pieces reached, must
// answer to the bit as the plain definition over the same flat nodes: both ends classified from
// the root, the walk from the root, each crossing of a face plane classified within its node's
// subtree when it is met, the nearest ends of the pieces kept as they reach their leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bsp_test_meshes.h"
#include "plexmod/geometry/bsp_flat_tree.h"
#include "plexmod/geometry/bsp_tree.h"

using namespace kempt;
using namespace kempt::plexmod;
using namespace kempt::plexmod::testing;

namespace {

using bsp_detail::FlatNode;

// Gives -1, 0 or 1 with no tolerance, so 1e-12 already counts as positive and only a distance of
// exactly zero gives 0. Cuts of space are always decided this way, face planes only for ends that
// a cut made.
int exactSignOf(double distance)
{
    return (distance > 0.0) - (distance < 0.0);
}

// Goes through the library's `subtract` and `length`, because the distances are compared bit for
// bit and another formula could round differently.
double distanceOf(const Vec3 &a, const Vec3 &b)
{
    Vec3 d;
    subtract(a, b, d);
    return length(d);
}

// The definition over the flat nodes, recursive.
class Reference {
public:
    explicit Reference(const BspFlatTree &tree) : tree_(tree) {}

    // bspClassifyPoint from node `index`; at a cut whose halves disagree the plane is that of
    // the half that found the boundary, else the cut's.
    int classify(const Vec3 &p, std::int32_t index, Plane &planeOut) const
    {
        // A negative index is a leaf and not a node. The classes are -1 for inside, 1 for outside
        // and 0 for the boundary between them.
        if (index < 0)
            return index == bsp_detail::FLAT_INSIDE ? -1 : 1;
        const FlatNode &node = tree_.nodes[index];
        const double d = planeDistance(node.plane, p);
        // A cut only divides space, so a point is on it at a distance of exactly zero. A face
        // plane uses the tolerance of sideOfDistance.
        const int side = node.cut ? exactSignOf(d) : sideOfDistance(d);
        if (side != 0)
            return classify(p, node.child[side > 0], planeOut);
        // On the plane neither half can be ruled out, so both are asked. The positive half comes
        // second, so if both find a boundary its plane is the one that stays in planeOut.
        const int negative = classify(p, node.child[0], planeOut);
        const int positive = classify(p, node.child[1], planeOut);
        // Equal classes mean the plane separates nothing at this point. If both are inside or both
        // outside, planeOut has not been touched: it is written only on the way to a result of 0,
        // and segmentCollides relies on that.
        if (negative == positive)
            return negative;
        // A face plane claims the boundary whenever its halves differ. A cut does so only if
        // neither half found one: with -1 and 1 the plane becomes the cut's, with 0 and 1 it stays
        // the one the negative half stored.
        if (!node.cut || (negative != 0 && positive != 0))
            planeOut = node.plane;
        return 0;
    }

    struct Ends {
        int startLeaf = 0;
        bool onPlane = false;
    };

    // The walk of a piece; an end a cut made goes by its exact sign at face planes too.
    // `ends`: 1 from is the segment's start, 2 its end; 4 and 8 the same for `to`.
    void walk(const Vec3 &from, const Vec3 &to, const Plane *fromPlane, const Plane *toPlane,
              std::int32_t index, bool fromCut, bool toCut, int ends, CollisionRecord &record,
              Ends &out) const
    {
        // The piece is now wholly in one leaf, so its ends are measured there and the recursion
        // stops.
        if (index < 0) {
            reach(index == bsp_detail::FLAT_INSIDE, from, to, fromPlane, toPlane, record);
            if (ends & (1 | 4))
                out.startLeaf = index == bsp_detail::FLAT_INSIDE ? -1 : 1;
            return;
        }
        const FlatNode &node = tree_.nodes[index];
        const double fd = planeDistance(node.plane, from);
        const double td = planeDistance(node.plane, to);
        // An end that a cut made is a computed point inside the segment. With the tolerance it
        // could count as lying on a nearby face plane, and the crossing there would be lost.
        const int fs = node.cut || fromCut ? exactSignOf(fd) : sideOfDistance(fd);
        const int ts = node.cut || toCut ? exactSignOf(td) : sideOfDistance(td);
        if ((fs == 0 && (ends & 3)) || (ts == 0 && (ends & 12)))
            out.onPlane = true;
        // Only ends strictly on opposite sides split the piece. An end on the plane makes no
        // crossing and is dealt with further down.
        if (fs != 0 && ts != 0 && fs != ts) {
            const double dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
            // The share of the way from `from` to `to` at which the plane is met. With fd = 3 and
            // td = -1 the divisor is -4 and t is 0.75: three quarters of the way, where the
            // distance is 0.
            const double t = -fd / (node.plane.a * dx + node.plane.b * dy + node.plane.c * dz);
            const Vec3 x{from.x + t * dx, from.y + t * dy, from.z + t * dz};
            if (!node.cut) {
                // Set at each face plane crossed, even if the crossing is then refused, so after
                // the walk it holds the last one met. The test compares this field too, so the
                // order of the crossings matters.
                record.currentDistance = distanceOf(x, record.referencePoint);
                Plane unused;
                // With `>=`, a later crossing at the same distance replaces the earlier one. The
                // class decides because a plane extends beyond its faces: the point counts only if
                // it lies between inside and outside within this node's subtree.
                if (record.bestDistance >= record.currentDistance &&
                    classify(x, index, unused) == 0) {
                    record.hitPoint = x;
                    record.collisionPlane = node.plane;
                    record.bestDistance = record.currentDistance;
                    record.crossingStored = true;
                }
            }
            // The part on to's side is scheduled first: a leaf there is reached at once.
            const std::int32_t toChild = node.child[ts > 0];
            const bool cut = node.cut != 0;
            // The piece is turned round so that `to` comes first, and its two bits of `ends` move
            // down with it. From the initial 1 | 8, which is 9, this half gets 9 >> 2 = 2 and the
            // other gets 9 & 3 = 1. The new end x has no bits, as it is neither end of the
            // segment.
            if (toChild < 0)
                walk(to, x, toPlane, &node.plane, toChild, toCut, cut, (ends >> 2) & 3, record,
                     out);
            // The order of the two halves shows in the record: on equal distances `reach` keeps
            // the first end it sees, while a stored crossing gives way to the later one.
            walk(from, x, fromPlane, &node.plane, node.child[fs > 0], fromCut, cut, ends & 3,
                 record, out);
            if (toChild >= 0)
                walk(to, x, toPlane, &node.plane, toChild, toCut, cut, (ends >> 2) & 3, record,
                     out);
            return;
        }
        // The whole piece lies in the plane, so it goes down both sides undivided. As with a
        // crossing, child 1 goes first only when it is a leaf.
        if (fs == 0 && ts == 0) {
            if (node.child[1] < 0)
                walk(from, to, fromPlane, toPlane, node.child[1], fromCut, toCut, ends, record,
                     out);
            walk(from, to, fromPlane, toPlane, node.child[0], fromCut, toCut, ends, record, out);
            if (node.child[1] >= 0)
                walk(from, to, fromPlane, toPlane, node.child[1], fromCut, toCut, ends, record,
                     out);
            return;
        }
        // Here both ends are on one side, or one of them is on the plane and the other decides.
        // Signs 0 and 1 lead to child 1, 0 and -1 to child 0, and the piece is not cut.
        walk(from, to, fromPlane, toPlane, node.child[(fs < 0 || ts < 0) ? 0 : 1], fromCut,
             toCut, ends, record, out);
    }

    // Resets only what a walk gathers. The reference point and bestDistance stay, so a best
    // distance brought in by the caller still limits which crossings are stored. The infinite
    // distances let the first end reached win.
    void clear(CollisionRecord &record) const
    {
        record.reachedInside = false;
        record.reachedOutside = false;
        record.crossingStored = false;
        record.nearestInsideDistance = INFINITY;
        record.nearestOutsideDistance = INFINITY;
        record.nearestInsideHasPlane = false;
        record.nearestOutsideHasPlane = false;
    }

    // Returns 1 for a collision and 0 for none. The cases are tried in order: an end on the
    // boundary with nothing inside before it, a start on the boundary with the end inside, and
    // last what the walk itself found.
    int segmentCollides(const Vec3 &from, const Vec3 &to, CollisionRecord &record) const
    {
        const int fromClass = classify(from, 0, record.collisionPlane);
        // Both classifications write to the same plane, and this one comes second. If both ends
        // are on the boundary the plane of `to` remains; if `to` is not, the plane found for
        // `from` is left alone.
        const int toClass = classify(to, 0, record.collisionPlane);
        record.hitPoint = Vec3{};
        Ends ends;
        bool walked = false;
        if (toClass == 0) {
            // Kept aside because the walk can overwrite collisionPlane with that of a crossing,
            // while the return below needs the one `to` lies on.
            const Plane toPlane = record.collisionPlane;
            clear(record);
            walk(from, to, nullptr, nullptr, 0, false, false, 1 | 8, record, ends);
            walked = true;
            // The segment ends on the boundary and no piece of it was inside, so it touches the
            // solid first at its end, and `to` itself is the hit.
            if (!record.reachedInside) {
                record.hitPoint = to;
                record.bestDistance = distanceOf(to, record.referencePoint);
                record.collisionPlane = toPlane;
                return 1;
            }
        }
        // collisionPlane is still the plane of `from`, since an end inside writes none. The hit is
        // where the segment meets that plane, or `from` itself if edgeCrossPlane finds no
        // crossing.
        if (fromClass == 0 && toClass == -1) {
            if (edgeCrossPlane(from, to, record.collisionPlane, record.hitPoint) == 0)
                record.hitPoint = from;
            record.bestDistance = distanceOf(record.hitPoint, record.referencePoint);
            return 1;
        }
        // A segment whose end is on the boundary has been walked already. A second walk would
        // start from the bestDistance the first one lowered and could refuse crossings that the
        // first had stored.
        if (!walked) {
            clear(record);
            walk(from, to, nullptr, nullptr, 0, false, false, 1 | 8, record, ends);
        }
        // A segment that stays on one side does not collide. Both kinds of leaf must have been
        // reached.
        if (!record.reachedInside || !record.reachedOutside)
            return 0;
        // The segment changed sides but no face crossing was stored, for example because the
        // change fell on a cut of space. The hit is then the nearest piece end on the side
        // opposite the start: outside if it began inside, inside otherwise.
        if (!record.crossingStored) {
            const bool inside = fromClass < 0;
            record.hitPoint = inside ? record.nearestOutsideEnd : record.nearestInsideEnd;
            record.bestDistance =
                inside ? record.nearestOutsideDistance : record.nearestInsideDistance;
            // An end of the segment itself has no plane. In that case collisionPlane keeps what
            // the earlier steps left in it.
            if (inside ? record.nearestOutsideHasPlane : record.nearestInsideHasPlane)
                record.collisionPlane =
                    inside ? record.nearestOutsidePlane : record.nearestInsidePlane;
        }
        return 1;
    }

private:
    static void reach(bool inside, const Vec3 &from, const Vec3 &to, const Plane *fromPlane,
                      const Plane *toPlane, CollisionRecord &record)
    {
        (inside ? record.reachedInside : record.reachedOutside) = true;
        const double fd = distanceOf(from, record.referencePoint);
        const double td = distanceOf(to, record.referencePoint);
        // On equal distances `from` wins. As `walk` turns some pieces round, this is the end
        // nearest the segment's end for them, so the order of the arguments matters.
        const bool fromNearer = fd <= td;
        const double d = fromNearer ? fd : td;
        // Null for the segment's own ends, otherwise the plane, of a face or a cut, that made this
        // end.
        const Plane *plane = fromNearer ? fromPlane : toPlane;
        double &best = inside ? record.nearestInsideDistance : record.nearestOutsideDistance;
        // Strictly less, so of several ends at one distance the first reached is kept.
        if (d < best) {
            best = d;
            (inside ? record.nearestInsideEnd : record.nearestOutsideEnd) = fromNearer ? from : to;
            (inside ? record.nearestInsideHasPlane : record.nearestOutsideHasPlane) = plane != nullptr;
            // Without a plane the old value stays in the record, so the flag must be read before
            // the plane is used.
            if (plane)
                (inside ? record.nearestInsidePlane : record.nearestOutsidePlane) = *plane;
        }
    }

    // Held by reference, so the tree must outlive this object. The test calls bspFree only after
    // the last query.
    const BspFlatTree &tree_;
};

TEST(FlatWalk, AnswersToTheBitAsThePlainWalkFromTheRoot)
{
    const std::vector<TestSolid> solids = fourTestSolids();
    // Kinds of segment: where the crossings classified by the walk's own leaves meet another
    // plane (through the mesh's vertices and along its edges), where ends lie on planes, and
    // the common ones.
    enum Kind { fiber, across, throughVertex, alongEdge, endOnFace, inFacePlane, endOnCut, kinds };
    for (const auto &solid : solids) {
        SCOPED_TRACE(solid.name);
        BspFace *faces = faceList(solid.triangles);
        BspNode *tree = bspBuild(faces);
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(tree->flat, nullptr);
        const BspFlatTree &flat = *tree->flat;
        const Reference reference(flat);
        std::vector<double> cuts[3];
        for (int i = 0; i < flat.count; ++i)
            if (flat.nodes[i].cut) {
                const Plane &plane = flat.nodes[i].plane;
                // Files the cut's position under the axis its normal points along: a plane {1, 0,
                // 0, -2} puts 2 on the list for x. The endOnCut case needs at least one cut on
                // each axis.
                cuts[plane.a != 0.0 ? 0 : plane.b != 0.0 ? 1 : 2].push_back(-plane.d);
            }

        // A fixed seed, so that the kind and number printed with a failure lead back to the same
        // segment on the next run.
        std::mt19937 rng(41);
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        std::uniform_real_distribution<double> fraction(0.0, 1.0);
        auto step = [&](double size) {
            Vec3 d{unit(rng), unit(rng), unit(rng)};
            setLength(d, size * solid.radius);
            return d;
        };
        // A point of the triangle's plane, counted from corner 0 along its two edges. It lies
        // within the triangle while u and v are not negative and sum to at most 1, and on the edge
        // from corner 0 to corner 1 when v is 0.
        auto pointOf = [&](const std::vector<Vec3> &t, double u, double v) {
            return Vec3{t[0].x + u * (t[1].x - t[0].x) + v * (t[2].x - t[0].x),
                        t[0].y + u * (t[1].y - t[0].y) + v * (t[2].y - t[0].y),
                        t[0].z + u * (t[1].z - t[0].z) + v * (t[2].z - t[0].z)};
        };
        int collisions[kinds] = {};
        int boundaryClassAnew = 0;
        const int perKind = 1500;
        for (int kind = 0; kind < kinds; ++kind) {
            for (int i = 0; i < perKind; ++i) {
                const auto &t = solid.triangles[rng() % solid.triangles.size()];
                Vec3 from, to;
                switch (kind) {
                case fiber: {
                    // u and v stay below 0.3 each, so their sum is under 1 and the point is within
                    // the triangle.
                    from = pointOf(t, 0.3 * fraction(rng), 0.3 * fraction(rng));
                    Vec3 out{from.x - solid.centre.x, from.y - solid.centre.y,
                             from.z - solid.centre.z};
                    // Moves the start off the face along the line through the centre, by 0.01 of
                    // the radius for odd i and by -0.02 for even i, so fibers begin on either side
                    // of the surface.
                    setLength(out, (i % 2 ? 0.01 : -0.02) * solid.radius);
                    add(from, out, from);
                    add(from, step(0.05), to);
                    break;
                }
                case across:
                    from = Vec3{solid.centre.x + 1.3 * solid.radius * unit(rng),
                                solid.centre.y + 1.3 * solid.radius * unit(rng),
                                solid.centre.z + 1.3 * solid.radius * unit(rng)};
                    to = Vec3{solid.centre.x + 1.3 * solid.radius * unit(rng),
                              solid.centre.y + 1.3 * solid.radius * unit(rng),
                              solid.centre.z + 1.3 * solid.radius * unit(rng)};
                    break;
                case throughVertex: {
                    const Vec3 &v = t[rng() % 3];
                    const Vec3 d = step(0.03);
                    // The vertex is the midpoint of the segment, up to rounding, so the crossing
                    // falls where the planes of several faces meet.
                    from = Vec3{v.x - d.x, v.y - d.y, v.z - d.z};
                    to = Vec3{v.x + d.x, v.y + d.y, v.z + d.z};
                    break;
                }
                case alongEdge: {
                    const Vec3 on = pointOf(t, fraction(rng), 0.0);
                    const Vec3 d = step(0.03);
                    from = Vec3{on.x - d.x, on.y - d.y, on.z - d.z};
                    to = Vec3{on.x + d.x, on.y + d.y, on.z + d.z};
                    break;
                }
                case endOnFace:
                    from = pointOf(t, 0.5 * fraction(rng), 0.5 * fraction(rng));
                    add(from, step(0.05), to);
                    // Half of the segments are turned round, so that the end on the face is tested
                    // as `to` as well as `from`.
                    if (i % 2)
                        std::swap(from, to);
                    break;
                case inFacePlane:
                    from = pointOf(t, fraction(rng), 0.0);
                    // u and v run from -0.25 to 1.25, so this end may lie outside the triangle but
                    // stays in its plane. That exercises the branch where both ends are on a
                    // plane.
                    to = pointOf(t, 1.5 * fraction(rng) - 0.25, 1.5 * fraction(rng) - 0.25);
                    break;
                case endOnCut: {
                    from = pointOf(t, 0.5 * fraction(rng), 0.5 * fraction(rng));
                    add(from, step(i % 3 ? 0.05 : 0.3), to);
                    const int axis = i % 3;
                    // Setting one coordinate to the cut's own value puts the end exactly on it,
                    // which the exact sign needs: a point merely close to the cut would count as
                    // beside it.
                    const double at = cuts[axis][rng() % cuts[axis].size()];
                    (axis == 0 ? from.x : axis == 1 ? from.y : from.z) = at;
                    // For one segment in five both ends get the same coordinate, so the whole
                    // segment lies in the cut and must go down both of its sides.
                    if (i % 5 == 0)
                        (axis == 0 ? to.x : axis == 1 ? to.y : to.z) = at;
                    if (i % 2)
                        std::swap(from, to);
                    break;
                }
                }

                CollisionRecord fast, plain;
                resetCollisionRecord(fast, from);
                resetCollisionRecord(plain, from);
                const int expected = reference.segmentCollides(from, to, plain);
                // A wrong answer ends the test at once, as the fields below would then differ
                // anyway. Those are checked with EXPECT, so one run shows each field that is off.
                ASSERT_EQ(bspSegmentCollides(from, to, tree, fast), expected) << kind << " " << i;
                collisions[kind] += expected;
                EXPECT_TRUE(sameBits(&fast.hitPoint, &plain.hitPoint, sizeof(Vec3)))
                    << kind << " " << i;
                EXPECT_TRUE(sameBits(&fast.bestDistance, &plain.bestDistance, sizeof(double)))
                    << kind << " " << i;
                EXPECT_TRUE(sameBits(&fast.collisionPlane, &plain.collisionPlane, sizeof(Plane)))
                    << kind << " " << i;

                // The walk alone, with another reference point and a best distance carried
                // in: every field of the record.
                CollisionRecord walked, plainWalked;
                // With the start as reference point the nearest end is often just the start. A
                // point elsewhere lets ends in the middle of the segment win too.
                const Vec3 elsewhere{solid.centre.x + solid.radius * unit(rng),
                                     solid.centre.y + solid.radius * unit(rng),
                                     solid.centre.z + solid.radius * unit(rng)};
                resetCollisionRecord(walked, elsewhere);
                resetCollisionRecord(plainWalked, elsewhere);
                // Between 0.5 and 1.5 times the radius, the same in both records, so some
                // crossings are refused as too far away and others are stored.
                walked.bestDistance = plainWalked.bestDistance = solid.radius * (0.5 + fraction(rng));
                bspWalkSegment(from, to, tree, walked);
                Reference::Ends unused;
                reference.walk(from, to, nullptr, nullptr, 0, false, false, 1 | 8, plainWalked,
                               unused);
                EXPECT_TRUE(sameBits(&walked.hitPoint, &plainWalked.hitPoint, sizeof(Vec3)))
                    << kind << " " << i;
                EXPECT_TRUE(
                    sameBits(&walked.bestDistance, &plainWalked.bestDistance, sizeof(double)))
                    << kind << " " << i;
                EXPECT_TRUE(
                    sameBits(&walked.collisionPlane, &plainWalked.collisionPlane, sizeof(Plane)))
                    << kind << " " << i;
                EXPECT_TRUE(sameBits(&walked.currentDistance, &plainWalked.currentDistance,
                                     sizeof(double)))
                    << kind << " " << i;
                EXPECT_EQ(walked.crossingStored, plainWalked.crossingStored) << kind << " " << i;
                EXPECT_EQ(walked.reachedInside, plainWalked.reachedInside) << kind << " " << i;
                EXPECT_EQ(walked.reachedOutside, plainWalked.reachedOutside) << kind << " " << i;
                for (const bool inside : {true, false}) {
                    const CollisionRecord &a = walked, &b = plainWalked;
                    EXPECT_TRUE(sameBits(inside ? &a.nearestInsideEnd : &a.nearestOutsideEnd,
                                         inside ? &b.nearestInsideEnd : &b.nearestOutsideEnd,
                                         sizeof(Vec3)))
                        << kind << " " << i;
                    EXPECT_TRUE(
                        sameBits(inside ? &a.nearestInsideDistance : &a.nearestOutsideDistance,
                                 inside ? &b.nearestInsideDistance : &b.nearestOutsideDistance,
                                 sizeof(double)))
                        << kind << " " << i;
                }

                // How often a crossing that is the hit lies on a second plane within the band
                // (where the walk's leaves do not classify it).
                if ((kind == throughVertex || kind == alongEdge) && expected &&
                    plain.crossingStored) {
                    // Counts face planes, not faces, within the tolerance of the hit. The plane
                    // that was hit is normally one of them, so only a count above 1 means a second
                    // plane.
                    int planesNear = 0;
                    for (int n = 0; n < flat.count; ++n)
                        planesNear += !flat.nodes[n].cut &&
                                      std::fabs(planeDistance(flat.nodes[n].plane,
                                                              plain.hitPoint)) <= PLANE_TOLERANCE;
                    boundaryClassAnew += planesNear > 1;
                }
            }
        }
        // Every kind meets the boundary often enough for its answers to mean something, and
        // hits on a second plane are not rare among them.
        for (int kind = 0; kind < kinds; ++kind)
            EXPECT_GT(collisions[kind], perKind / 20) << kind;
        // At least 76 such hits for each solid, from the 3000 segments through vertices and along
        // edges. With fewer, the agreement above would say little about crossings that the walk's
        // leaves cannot classify.
        EXPECT_GT(boundaryClassAnew, perKind / 20);
        bspFree(tree);
    }
}

} // namespace
