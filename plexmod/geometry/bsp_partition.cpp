// Building blocks of a tree: which side of a plane a face lies on, the choice of a partition
// plane, and the split of a face and of a face list by a plane.
#include "plexmod/geometry/bsp_tree.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "plexmod/geometry/bsp_support.h"

namespace kempt::plexmod {

using namespace bsp_detail;

namespace {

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
    // sideOfDistance, counted without branches.
    for (const BspVertex *v = face.vertices; v && v->next; v = v->next) {
        const double distance = planeDistance(plane, v->x, v->y, v->z);
        negativeCount += distance < -PLANE_TOLERANCE;
        positiveCount += distance > PLANE_TOLERANCE;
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

} // namespace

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
    for (BspFace *candidate = faces; candidate && looked < BSP_PLANE_CANDIDATES;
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

BspFace *bsp_detail::chooseBalancedPlane(BspFace *faces, Plane &plane,
                                         std::vector<SideCounts> *sides)
{
    // Every candidate's counts in one walk over the list, each vertex tested against all the
    // candidates' planes: the vertices are loaded once, and the candidates' tests are
    // independent of each other. The first candidate of the least score is chosen.
    if (sides)
        sides->clear();
    if (!faces->next) {
        // The only candidate.
        plane = faces->plane;
        return faces;
    }
    BspFace *candidates[BSP_BALANCED_CANDIDATES];
    int candidateCount = 0;
    for (BspFace *c = faces; c && candidateCount < BSP_BALANCED_CANDIDATES; c = c->next)
        candidates[candidateCount++] = c;
    // The planes side by side, as many as there are candidates at most, the last repeated,
    // two to a vector: the tests of one vertex against all of them are two vector steps.
    // Each lane computes planeDistance term by term in its order, so the sides are the same.
    using Double2 = double __attribute__((vector_size(16)));
    using Count2 = std::int64_t __attribute__((vector_size(16)));
    static_assert(BSP_BALANCED_CANDIDATES == 4, "two pairs of candidates");
    Double2 pa[2];
    Double2 pb[2];
    Double2 pc[2];
    Double2 pd[2];
    for (int k = 0; k < BSP_BALANCED_CANDIDATES; ++k) {
        const Plane &p = candidates[std::min(k, candidateCount - 1)]->plane;
        pa[k / 2][k % 2] = p.a;
        pb[k / 2][k % 2] = p.b;
        pc[k / 2][k % 2] = p.c;
        pd[k / 2][k % 2] = p.d;
    }
    const Double2 lowest = {-PLANE_TOLERANCE, -PLANE_TOLERANCE};
    const Double2 highest = {PLANE_TOLERANCE, PLANE_TOLERANCE};
    long splits[BSP_BALANCED_CANDIDATES] = {};
    long negativeCount[BSP_BALANCED_CANDIDATES] = {};
    long positiveCount[BSP_BALANCED_CANDIDATES] = {};
    // Every face's vertices on either side of every candidate's plane, when asked for.
    thread_local std::vector<SideCounts> faceSides;
    faceSides.clear();
    for (const BspFace *other = faces; other; other = other->next) {
        // Lanes of the comparisons are -1 where true.
        Count2 belowLanes[2] = {};
        Count2 aboveLanes[2] = {};
        for (const BspVertex *v = other->vertices; v && v->next; v = v->next) {
            const Double2 x = {v->x, v->x};
            const Double2 y = {v->y, v->y};
            const Double2 z = {v->z, v->z};
            for (int h = 0; h < 2; ++h) {
                const Double2 distance = pa[h] * x + pb[h] * y + pc[h] * z + pd[h];
                belowLanes[h] -= distance < lowest;
                aboveLanes[h] -= distance > highest;
            }
        }
        std::int64_t below[BSP_BALANCED_CANDIDATES];
        std::int64_t above[BSP_BALANCED_CANDIDATES];
        for (int k = 0; k < BSP_BALANCED_CANDIDATES; ++k) {
            below[k] = belowLanes[k / 2][k % 2];
            above[k] = aboveLanes[k / 2][k % 2];
        }
        if (sides)
            for (int k = 0; k < BSP_BALANCED_CANDIDATES; ++k)
                faceSides.push_back(SideCounts{int(below[k]), int(above[k])});
        for (int k = 0; k < candidateCount; ++k) {
            if (other == candidates[k])
                continue;
            if (below[k] > 0 && above[k] > 0)
                ++splits[k];
            else if (below[k] > 0)
                ++negativeCount[k];
            else if (above[k] > 0)
                ++positiveCount[k];
        }
    }
    int best = 0;
    long bestScore = std::numeric_limits<long>::max();
    for (int k = 0; k < candidateCount; ++k) {
        const long score =
            BSP_SPLIT_WEIGHT * splits[k] + std::labs(negativeCount[k] - positiveCount[k]);
        if (score < bestScore) {
            best = k;
            bestScore = score;
        }
    }
    plane = candidates[best]->plane;
    if (sides) {
        // The other faces' counts for the chosen plane, in the order of the list.
        std::size_t i = 0;
        for (const BspFace *other = faces; other; other = other->next, ++i)
            if (other != candidates[best])
                sides->push_back(faceSides[i * BSP_BALANCED_CANDIDATES + std::size_t(best)]);
    }
    return candidates[best];
}

BspFace *bspChooseBalancedPlane(BspFace *faces, Plane &plane)
{
    return chooseBalancedPlane(faces, plane, nullptr);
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
    return partitionFaces(plane, faces, nullptr, negative, positive, sameDir, oppDir);
}

bool bsp_detail::partitionFaces(const Plane &plane, BspFace *&faces, const SideCounts *sides,
                                BspFace *&negative, BspFace *&positive, BspFace *&sameDir,
                                BspFace *&oppDir)
{
    negative = nullptr;
    positive = nullptr;
    sameDir = nullptr;
    oppDir = nullptr;
    while (faces) {
        BspFace *face = faces;
        int negativeCount = 0;
        int positiveCount = 0;
        if (sides) {
            negativeCount = sides->negative;
            positiveCount = sides->positive;
            ++sides;
        } else {
            countSides(*face, plane, negativeCount, positiveCount);
        }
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

} // namespace kempt::plexmod
