/*
 * Works out from an object's point and polygon counts how its fibers are built, and owns the
 * per-point and per-segment arrays sized by those counts. A refresh compares the host's point
 * count with the stored one and, on a change, frees the arrays, stores both counts, allocates
 * again and then runs the recognition, which reads the stored counts. The fit test is separate and
 * changes nothing: it checks arrays, shape and counts together before they are used for indexing.
 */
#include "anchor/fiber_model.h"

#include "anchor/anchor_module.h"
#include "pluginkit/messages.h"

#include <new>

namespace kempt::anchor {

namespace {

constexpr int MAX_RECOGNISED_SEGMENTS = 999;

// Q / P == numerator / denominator, compared in integers so that no rounding decides.
bool ratioIs(long long polygons, long long points, long long numerator, long long denominator)
{
    // 800000 polygons on 900000 points match 8/9, since both products are 7200000.
    return polygons * denominator == points * numerator;
}

} // namespace

void recogniseFiberModel(AnchorInstance &instance)
{
    const long long points = instance.pointCount;
    const long long polygons = instance.polygonCount;
    // Without points there is no ratio to compare (0 = 0 would match every line count).
    if (points <= 0)
        return;
    for (int n = 1; n <= MAX_RECOGNISED_SEGMENTS; ++n) {
        if (ratioIs(polygons, points, n, n + 1)) {
            instance.sides = 1;
            instance.segments = n;
            return;
        }
    }
    // n / (2n + 1) stays below one half, while the line ratios start at one half, so no ribbon is
    // taken for a line.
    for (int n = 1; n <= MAX_RECOGNISED_SEGMENTS; ++n) {
        if (ratioIs(polygons, points, n, 2LL * n + 1)) {
            instance.sides = 2;
            instance.segments = n;
            return;
        }
    }
    for (int n = 1; n <= MAX_RECOGNISED_SEGMENTS; ++n) {
        if (ratioIs(polygons, points, 3LL * n, 3LL * n + 1)) {
            instance.sides = 3;
            instance.segments = n;
            return;
        }
    }
}

// The counts stay, so a refresh with an unchanged point count does not allocate again. Repeated
// calls are harmless because the pointers are nulled.
void releaseFiberModelArrays(AnchorInstance &instance)
{
    delete[] instance.pointPositions;
    instance.pointPositions = nullptr;
    delete[] instance.segmentStates;
    instance.segmentStates = nullptr;
    instance.modelFits = 0;
    instance.restRecorded = 0;
}

void refreshFiberModel(const FiberRegistry &registry, AnchorInstance &instance, HostItemID object)
{
    const HostObjectInfo *objectInfo = registry.objectInfo;
    if (objectInfo == nullptr)
        return;
    const int points = objectInfo->pointCount(object);
    if (points == instance.pointCount)
        return;

    releaseFiberModelArrays(instance);
    const int polygons = objectInfo->polygonCount(object);
    instance.pointCount = points > 0 ? points : 0;
    instance.polygonCount = polygons > 0 ? polygons : 0;
    // Value-initialised: a pass that stops short leaves zeros rather than garbage behind.
    instance.pointPositions = new (std::nothrow) Vec3[instance.pointCount]();
    instance.segmentStates = new (std::nothrow) SegmentState[instance.polygonCount]();
    // Either allocation can fail alone; releasing both leaves null pointers, which the fit test
    // rejects.
    if (instance.pointPositions == nullptr || instance.segmentStates == nullptr) {
        releaseFiberModelArrays(instance);
        pluginkit::showError(registry.messages, "Not enough memory for the fiber model",
                             "the object's points stay where they are");
    }

    recogniseFiberModel(instance);
    if (instance.segments == 0)
        pluginkit::showError(registry.messages, "Bad model", "wrong poly/point count");
}

bool fiberModelFits(const AnchorInstance &instance)
{
    if (instance.pointPositions == nullptr || instance.segmentStates == nullptr)
        return false;
    // An array of zero elements still has a non-null pointer, so an empty object must be excluded
    // here.
    if (instance.sides < 1 || instance.segments < 1 || instance.pointCount < 1)
        return false;
    const long long pointsPerFiber = static_cast<long long>(instance.sides) * instance.segments + 1;
    if (instance.pointCount % pointsPerFiber != 0)
        return false;
    const long long fibers = instance.pointCount / pointsPerFiber;
    // A three-sided tube has 3n polygons but needs n states, hence no test for equality.
    return fibers * instance.segments <= instance.polygonCount;
}

} // namespace kempt::anchor
