#include "plexmod/core/layer_polygons.h"

#include <cmath>
#include <cstdlib>

#include "math/vec3.h"
#include "plexmod/util/messages.h"

namespace kempt::plexmod {

namespace {

int measure(ModelerCore &core, const HostPolygonInfo &polygon)
{
    if (!isGrowablePolygon(polygon) || !polygon.userData || !core.meshEdit)
        return 0;
    auto *userData = static_cast<PolygonUserData *>(polygon.userData);
    ++core.polygonTotal;

    const int triangleCount = polygon.vertexCount - 2;
    auto *weights = static_cast<double *>(std::malloc(sizeof(double) * triangleCount));
    if (!weights)
        return reportNoMemory(core.messages);

    // Fan triangles V0, V(i+1), V(i+2); a vertex the host does not know makes the polygon
    // degenerate.
    const HostMeshEditOp &op = *core.meshEdit;
    Vec3 v0;
    Vec3 previous;
    double sum = 0.0;
    bool known = true;
    for (int v = 0; v < polygon.vertexCount && known; ++v) {
        const HostPointInfo *point = op.pointInfo(op.state, polygon.vertices[v]);
        if (!point) {
            known = false;
            break;
        }
        const Vec3 position{point->position[0], point->position[1], point->position[2]};
        if (v >= 2) {
            Vec3 edge1;
            Vec3 edge2;
            subtract(previous, v0, edge1);
            subtract(position, v0, edge2);
            Vec3 doubleArea;
            cross(edge1, edge2, doubleArea);
            weights[v - 2] = length(doubleArea);
            sum += weights[v - 2];
        } else if (v == 0) {
            v0 = position;
        }
        previous = position;
    }
    if (!known)
        sum = 0.0;

    // A polygon whose fan triangles all have zero area has no usable weights: it is left out
    // of growth (area 0, no table), which is what an area of 0 would give it anyway. So is one
    // whose area is not finite (a point at infinity or NaN).
    if (!(sum > 0.0) || !std::isfinite(sum)) {
        std::free(weights);
        userData->area = 0.0;
        userData->weights = nullptr;
        return 0;
    }
    for (int i = 0; i < triangleCount; ++i)
        weights[i] /= sum;
    userData->area = sum * 0.5;
    userData->weights = weights;
    core.totalArea += userData->area;
    return 0;
}

} // namespace

bool isGrowablePolygon(const HostPolygonInfo &polygon)
{
    return (polygon.flags & HOST_POLYGON_FACE) != 0 && (polygon.flags & HOST_POLYGON_DETAIL) == 0 &&
           polygon.vertexCount >= 3;
}

int measurePolygon(void *core, const HostPolygonInfo *polygon)
{
    if (!core || !polygon)
        return 0;
    return measure(*static_cast<ModelerCore *>(core), *polygon);
}

int releasePolygonData(void *, const HostPolygonInfo *polygon)
{
    if (!polygon || !polygon->userData)
        return 0;
    auto *userData = static_cast<PolygonUserData *>(polygon->userData);
    std::free(userData->weights);
    userData->weights = nullptr;
    userData->area = 0.0;
    return 0;
}

int measureLayer(ModelerCore &core)
{
    core.polygonTotal = 0;
    core.totalArea = 0.0;
    if (!core.meshEdit)
        return 0;
    return core.meshEdit->polygonScan(core.meshEdit->state, measurePolygon, &core,
                                      HOST_LAYER_ACTIVE);
}

void releaseLayerData(ModelerCore &core)
{
    if (core.meshEdit)
        core.meshEdit->polygonScan(core.meshEdit->state, releasePolygonData, &core,
                                   HOST_LAYER_ACTIVE);
}

} // namespace kempt::plexmod
