/*
 * Drives the displacement handler through the callbacks a host would use, and builds fiber points
 * to feed it. The constructor starts the module first and then passes `handler` to the activation,
 * and create, pass and destroy go through that table. A frame turns rest points into access
 * records, runs one pass over them and reads the positions back. The registry and the frame time
 * come from the global module, so they are valid only between construction and destruction.
 */
#include "anchor_harness.h"

#include "anchor/anchor_module.h"
#include "anchor/displacement_handler.h"

#include <cmath>
#include <numbers>

namespace kempt::anchor::test {

// The lookup function is static, so the host argument is not read; it makes the caller have a
// FakeLayoutHost first. The activation's result is kept, not checked, so a test can pass another
// version and look at it.
AnchorHarness::AnchorHarness(FakeLayoutHost &, int version)
{
    startAnchorModule();
    activation = activateDisplacementHandler(version, FakeLayoutHost::global(), &handler, nullptr);
}

AnchorHarness::~AnchorHarness()
{
    stopAnchorModule();
}

FiberRegistry &AnchorHarness::registry()
{
    return anchorModule()->registry;
}

double AnchorHarness::frameTime() const
{
    return anchorModule()->frameTime;
}

AnchorInstance *AnchorHarness::create(FakeItem &object)
{
    HostError error = nullptr;
    return static_cast<AnchorInstance *>(handler.create(&error, object.id()));
}

void AnchorHarness::destroy(AnchorInstance *instance)
{
    handler.destroy(instance);
}

void AnchorHarness::pass(AnchorInstance *instance, FakeItem &object, int frame, double time,
                         std::vector<HostDisplacementAccess> &points)
{
    handler.newTime(instance, object.id(), frame, time);
    for (HostDisplacementAccess &point : points)
        handler.evaluate(instance, &point);
}

std::vector<Vec3> AnchorHarness::frame(AnchorInstance *instance, FakeItem &object, int frame,
                                       const std::vector<Vec3> &rest)
{
    std::vector<HostDisplacementAccess> points = accessAt(rest);
    pass(instance, object, frame, frame * frameTime(), points);
    return sources(points);
}

std::vector<HostDisplacementAccess> accessAt(const std::vector<Vec3> &rest)
{
    std::vector<HostDisplacementAccess> points(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const double p[3] = {rest[i].x, rest[i].y, rest[i].z};
        // sources() reads `source` alone, so a point the handler leaves untouched comes back at
        // its rest position.
        for (int c = 0; c < 3; ++c)
            points[i].orig[c] = points[i].source[c] = p[c];
    }
    return points;
}

std::vector<Vec3> sources(const std::vector<HostDisplacementAccess> &points)
{
    std::vector<Vec3> result;
    for (const HostDisplacementAccess &point : points)
        result.push_back({point.source[0], point.source[1], point.source[2]});
    return result;
}

std::vector<Vec3> lineFibers(const std::vector<Vec3> &roots, const std::vector<Vec3> &steps,
                             int segments)
{
    std::vector<Vec3> points;
    for (std::size_t f = 0; f < roots.size(); ++f) {
        // Both ends count: 2 fibers of 3 segments give 8 points.
        for (int j = 0; j <= segments; ++j) {
            Vec3 p;
            blend(roots[f], steps[f], p, 1.0, j);
            points.push_back(p);
        }
    }
    return points;
}

std::vector<Vec3> ringFibers(const std::vector<Vec3> &roots, const std::vector<Vec3> &steps,
                             int segments, int sides, double radius)
{
    std::vector<Vec3> points;
    for (std::size_t f = 0; f < roots.size(); ++f) {
        Vec3 along = steps[f];
        normalize(along);
        // The helper must not be parallel to the step, or the cross product vanishes. A step along
        // (0, 1, 0) therefore takes the x axis.
        const Vec3 helper = std::fabs(along.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
        Vec3 across1;
        Vec3 across2;
        cross(along, helper, across1);
        normalize(across1);
        // Two perpendicular unit vectors give a unit vector, so this one needs no normalizing.
        cross(along, across1, across2);
        // The last position gets a single tip instead of a ring: 3 segments with 2 sides give 3 *
        // 2 + 1 = 7 points.
        for (int ring = 0; ring < segments; ++ring) {
            Vec3 centre;
            blend(roots[f], steps[f], centre, 1.0, ring);
            for (int k = 0; k < sides; ++k) {
                // With 2 sides the angles are 0 and pi, which puts the vertices on opposite sides
                // of the centre.
                const double a = 2.0 * std::numbers::pi * k / sides;
                Vec3 vertex;
                blend(across1, across2, vertex, radius * std::cos(a), radius * std::sin(a));
                add(centre, vertex, vertex);
                points.push_back(vertex);
            }
        }
        Vec3 tip;
        blend(roots[f], steps[f], tip, 1.0, segments);
        points.push_back(tip);
    }
    return points;
}

} // namespace kempt::anchor::test
