// anchor's module and displacement handler as a host drives them, on a FakeLayoutHost.
#pragma once

#include "fake_layout_host.h"
#include "fiber/fiber_registry.h"

#include <vector>

namespace kempt::anchor::test {

class AnchorHarness {
public:
    explicit AnchorHarness(FakeLayoutHost &host, int version = 3);
    ~AnchorHarness();
    AnchorHarness(const AnchorHarness &) = delete;
    AnchorHarness &operator=(const AnchorHarness &) = delete;

    FiberRegistry &registry();
    double frameTime() const;

    AnchorInstance *create(FakeItem &object);
    void destroy(AnchorInstance *instance);

    /// One pass: the per-frame update, then one evaluation per point in point order.
    void pass(AnchorInstance *instance, FakeItem &object, int frame, double time,
              std::vector<HostDisplacementAccess> &points);
    /// The pass at the frame's own time, on undisplaced points; returns the displaced ones.
    std::vector<Vec3> frame(AnchorInstance *instance, FakeItem &object, int frame,
                            const std::vector<Vec3> &rest);

    int activation = -1;
    HostDisplacementHandler handler{};
};

/// Access records whose current position is the undisplaced one.
std::vector<HostDisplacementAccess> accessAt(const std::vector<Vec3> &rest);
std::vector<Vec3> sources(const std::vector<HostDisplacementAccess> &points);

/// Line fibers: fiber f runs from roots[f] in `segments` steps of steps[f].
std::vector<Vec3> lineFibers(const std::vector<Vec3> &roots, const std::vector<Vec3> &steps,
                             int segments);

/// Fibers in the ring layout of ribbons (sides 2) and tubes: ring W of fiber f is centred on
/// roots[f] + W steps[f], its vertices spread around the centre at `radius` in the plane
/// across the step; the tip follows the last ring.
std::vector<Vec3> ringFibers(const std::vector<Vec3> &roots, const std::vector<Vec3> &steps,
                             int segments, int sides, double radius);

} // namespace kempt::anchor::test
