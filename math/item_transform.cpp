/*
 * Builds an item's world matrix from the position, rotation and scaling the host reports for one
 * time. itemWorldMatrix turns these into a local matrix per item, walks the parent links upwards
 * while multiplying the ancestors together, and puts the item's own matrix in front of the result.
 * Nothing is cached, so a call queries the host for the whole chain.
 */
#include "math/item_transform.h"

namespace kempt {

namespace {

// Ancestors beyond this depth can only come from a parent cycle in the host's scene; the walk
// stops there instead of looping forever.
constexpr int MAX_ANCESTORS = 1024;

Vec3 itemParam(const HostItemInfo &itemInfo, HostItemID item, int param, double time)
{
    double vector[3] = {0.0, 0.0, 0.0};
    itemInfo.param(item, param, time, vector);
    return Vec3{vector[0], vector[1], vector[2]};
}

Mat4 localMatrixAt(const HostItemInfo &itemInfo, HostItemID item, double time, Vec3 *scaling)
{
    const Vec3 position = itemParam(itemInfo, item, HOST_PARAM_POSITION, time);
    const Vec3 rotation = itemParam(itemInfo, item, HOST_PARAM_ROTATION, time);
    *scaling = itemParam(itemInfo, item, HOST_PARAM_SCALING, time);
    return itemLocalMatrix(position, rotation, *scaling);
}

} // namespace

Mat4 itemLocalMatrix(const Vec3 &position, const Vec3 &rotation, const Vec3 &scaling)
{
    Mat4 local;
    identity(local);
    // Each step post-multiplies, so a point is scaled first and moved last, which keeps the
    // position free of the item's own scaling and rotation.
    scaleColumns(local, scaling.x, scaling.y, scaling.z);
    rotateZ(local, rotation.z);
    rotateX(local, rotation.y);
    rotateY(local, rotation.x);
    translate(local, position.x, position.y, position.z);
    return local;
}

Mat4 itemWorldMatrix(const HostItemInfo &itemInfo, HostItemID item, double time)
{
    if (item == nullptr)
        return identityMatrix();

    Vec3 scaling;
    const Mat4 worldFromItem = localMatrixAt(itemInfo, item, time, &scaling);

    Mat4 accumulated = identityMatrix();
    HostItemID ancestor = itemInfo.parent(item);
    for (int depth = 0; ancestor != nullptr && depth < MAX_ANCESTORS; ++depth) {
        Vec3 ancestorScaling;
        const Mat4 ancestorLocal = localMatrixAt(itemInfo, ancestor, time, &ancestorScaling);
        if (itemInfo.type(ancestor) == HOST_ITEM_OBJECT) {
            const Vec3 pivot = itemParam(itemInfo, ancestor, HOST_PARAM_PIVOT, time);
            // Has to happen before the multiply below, while the translation is still in the
            // ancestor's space: starting from the identity, pivot.x 1 with scaling 2 leaves m[12]
            // at -2.
            accumulated.m[12] -= pivot.x * ancestorScaling.x;
            accumulated.m[13] -= pivot.y * ancestorScaling.y;
            accumulated.m[14] -= pivot.z * ancestorScaling.z;
        }
        // A separate result is needed because matMultiply must not write over its inputs.
        Mat4 product;
        matMultiply(accumulated, ancestorLocal, product);
        accumulated = product;
        ancestor = itemInfo.parent(ancestor);
    }

    Mat4 world;
    matMultiply(worldFromItem, accumulated, world);
    return world;
}

} // namespace kempt
