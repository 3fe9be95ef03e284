/*
 * Moves one fiber point per call: the instance's cursor is split into fiber, ring and vertex, the
 * coordinate type picks the rule, and the result goes both to the host's source position and to
 * the recorded positions. The spherical rule builds on the point recorded just before and on the
 * parent positions kept in the instance, so the points of a pass must come in index order,
 * starting with the cursor at 0.
 */
#include "anchor/anchor_evaluation.h"

#include "anchor/fiber_dynamics.h"

#include <cmath>

namespace kempt::anchor {

void anchorSpherical(const Vec3 &v, Vec3 &out)
{
    toSpherical(v, out);
    // A zero-length vector keeps the heading that toSpherical gave it. For a positive length the
    // heading is recomputed, so a step straight along y takes it from the signs of its zeros.
    if (out.z > 0.0)
        out.x = std::atan2(v.x, v.z);
}

namespace {

// The incoming deformation, blended linearly from nothing at the root to full at the tip.
void evaluateCartesian(const AnchorInstance &instance, const FiberPoint &point,
                       const Vec3 &origObject, Vec3 &sourceObject)
{
    // With 4 segments, ring 1 gives t = 0.25. Without the cast the integer division would give 0
    // for each ring below the tip.
    const double t = static_cast<double>(point.ring) / instance.segments;
    lerp(origObject, sourceObject, t, sourceObject);
}

// Each point keeps its rest distance from the previous point (in point order) and turns
// toward the incoming deformation by the ring's share, in heading and pitch.
void evaluateSpherical(AnchorInstance &instance, const FiberPoint &point, const Vec3 &origObject,
                       Vec3 &sourceObject)
{
    if (point.ring == 0) {
        instance.parentRest = origObject;
        instance.parentSource = sourceObject;
        sourceObject = origObject;
        return;
    }
    Vec3 restStep;
    Vec3 deformedStep;
    subtract(origObject, instance.parentRest, restStep);
    subtract(sourceObject, instance.parentSource, deformedStep);
    Vec3 rest;     // heading, pitch, length
    Vec3 deformed; // heading, pitch, length
    anchorSpherical(restStep, rest);
    anchorSpherical(deformedStep, deformed);
    const double t = static_cast<double>(point.ring) / instance.segments;
    const double heading = rest.x + t * (deformed.x - rest.x);
    const double pitch = rest.y + t * (deformed.y - rest.y);
    // The length comes from the rest step alone, so the deformation can turn a fiber but not
    // stretch it.
    const double r = rest.z;
    // Cursor 0 is in ring 0 and has returned above, so this index cannot fall below 0.
    const Vec3 &previousObject = instance.pointPositions[instance.pointCursor - 1];
    const Vec3 step{r * std::sin(pitch) * std::sin(heading), r * std::cos(pitch),
                    r * std::sin(pitch) * std::cos(heading)};
    add(previousObject, step, sourceObject);
    instance.parentRest = origObject;
    instance.parentSource = sourceObject;
}

} // namespace

void evaluateAnchorPoint(AnchorModule &module, AnchorInstance &instance,
                         HostDisplacementAccess &access)
{
    if (!instance.modelFits)
        return;
    const int cursor = instance.pointCursor;
    if (cursor < 0 || cursor >= instance.pointCount)
        return;
    const int coordType = instance.coordType;
    // These early returns record nothing and leave the cursor where it is, whereas type none still
    // records the position and moves the cursor on.
    if (coordType < ANCHOR_COORD_SPHERICAL || coordType > ANCHOR_COORD_NONE)
        return;

    // modelFits holds pointsPerFiber <= pointCount, so it fits an int.
    const int sides = instance.sides;
    const int pointsPerFiber = sides * instance.segments + 1;
    // With 4 sides and 3 segments a fiber has 13 points: rings 0 to 2 of four points and a single
    // tip in ring 3. Cursor 30 is then fiber 2, k = 4, ring 1, vertex 0.
    const int k = cursor % pointsPerFiber;
    const FiberPoint point{cursor / pointsPerFiber, k / sides, k % sides};

    const Vec3 origObject{access.orig[0], access.orig[1], access.orig[2]};
    Vec3 sourceObject{access.source[0], access.source[1], access.source[2]};
    switch (coordType) {
    case ANCHOR_COORD_SPHERICAL:
        evaluateSpherical(instance, point, origObject, sourceObject);
        break;
    case ANCHOR_COORD_CARTESIAN:
        evaluateCartesian(instance, point, origObject, sourceObject);
        break;
    case ANCHOR_COORD_DYNAMIC:
        evaluateDynamicPoint(module, instance, point, origObject, sourceObject);
        break;
    default: // none
        break;
    }

    access.source[0] = sourceObject.x;
    access.source[1] = sourceObject.y;
    access.source[2] = sourceObject.z;
    instance.pointPositions[cursor] = sourceObject;
    instance.pointCursor = cursor + 1;
}

} // namespace kempt::anchor
