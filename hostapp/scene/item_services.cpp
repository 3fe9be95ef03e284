// "LW Item Info" and "LW Object Info" over the current scene services. Plug-ins call these; none
// of them throws or allocates, and every id is checked against the item table.
#include "hostapp/scene/scene_services.h"

#include "math/item_transform.h"
#include "math/vec3.h"

namespace kempt::host {

namespace {

const SceneServices *services()
{
    return SceneServices::current();
}

void putVector(double vector[3], const Vec3 &value)
{
    vector[0] = value.x;
    vector[1] = value.y;
    vector[2] = value.z;
}

// Finds the first item of a type in table order; a null parent accepts items under whatever
// parent.
HostItemID firstItem(int type, HostItemID parent)
{
    const SceneServices *scene = services();
    if (!scene)
        return nullptr;
    for (std::size_t i = 0; i < scene->itemCount(); ++i) {
        const HostItemID id = SceneServices::itemAt(i);
        if (scene->item(id)->type == type && (!parent || scene->parentOf(id) == parent))
            return id;
    }
    return nullptr;
}

// Goes on to the next item of the same type, whatever its parent: a caller walking one parent's
// children must check itemParent itself.
HostItemID nextItem(HostItemID item)
{
    const SceneServices *scene = services();
    const auto ref = scene ? scene->item(item) : std::nullopt;
    if (!ref)
        return nullptr;
    // An id is its place plus 1: id 3 sits at place 2, so the scan starts at place 3.
    const auto place = reinterpret_cast<std::uintptr_t>(item); // the next place of the table
    for (std::size_t i = place; i < scene->itemCount(); ++i) {
        const HostItemID id = SceneServices::itemAt(i);
        if (scene->item(id)->type == ref->type)
            return id;
    }
    return nullptr;
}

const char *itemName(HostItemID item)
{
    const SceneServices *scene = services();
    const ItemCommon *common = scene ? scene->common(item) : nullptr;
    return common ? common->name.c_str() : "";
}

int itemType(HostItemID item)
{
    const SceneServices *scene = services();
    const auto ref = scene ? scene->item(item) : std::nullopt;
    return ref ? ref->type : -1;
}

HostItemID itemParent(HostItemID item)
{
    const SceneServices *scene = services();
    return scene ? scene->parentOf(item) : nullptr;
}

/// Row `row` of the world matrix, made unit length (zero stays zero).
Vec3 worldAxis(const SceneServices &scene, HostItemID item, double time, int row)
{
    const Mat4 world = scene.worldMatrix(item, time);
    // The matrix is read row after row, 4 numbers each: row 2 takes m[8], m[9] and m[10], and the
    // fourth is left out.
    Vec3 axis{world.m[4 * row], world.m[4 * row + 1], world.m[4 * row + 2]};
    if (lengthSquared(axis) > 0.0)
        normalize(axis);
    return axis;
}

void itemParam(HostItemID item, int param, double time, double vector[3])
{
    if (!vector)
        return;
    // Zeroed first, so an unknown item or parameter, or a pivot asked of something other than an
    // object, reads as zero.
    putVector(vector, Vec3{});
    const SceneServices *scene = services();
    const ItemCommon *common = scene ? scene->common(item) : nullptr;
    if (!common)
        return;
    // The motion is sampled by frame, while worldMatrix takes the time as it is.
    const double frame = frameAtTime(time, scene->scene().framesPerSecond);
    switch (param) {
    // Position, rotation and scaling come from the item's own motion; the three axes further down
    // come from its world matrix.
    case HOST_PARAM_POSITION:
        putVector(vector, common->motion.position.atFrame(frame));
        break;
    case HOST_PARAM_ROTATION:
        putVector(vector, common->motion.rotation.atFrame(frame));
        break;
    case HOST_PARAM_SCALING:
        putVector(vector, common->motion.scaling.atFrame(frame));
        break;
    case HOST_PARAM_PIVOT:
        // index counts within the scene's objects, not within the item table that the id refers
        // to.
        if (scene->item(item)->type == HOST_ITEM_OBJECT)
            putVector(vector, scene->scene().objects[scene->item(item)->index].pivot);
        break;
    case HOST_PARAM_RIGHT:
        putVector(vector, worldAxis(*scene, item, time, 0));
        break;
    case HOST_PARAM_UP:
        putVector(vector, worldAxis(*scene, item, time, 1));
        break;
    case HOST_PARAM_FORWARD:
        putVector(vector, worldAxis(*scene, item, time, 2));
        break;
    default:
        break;
    }
}

// The scene object behind an id; null for other item types and unknown ids, which the counts below
// turn into 0.
const SceneObject *objectOf(HostItemID item)
{
    const SceneServices *scene = services();
    const auto ref = scene ? scene->item(item) : std::nullopt;
    if (!ref || ref->type != HOST_ITEM_OBJECT)
        return nullptr;
    return &scene->scene().objects[ref->index];
}

const char *objectFileName(HostItemID object)
{
    const SceneServices *scene = services();
    return scene ? scene->objectFile(object) : "";
}

int objectPointCount(HostItemID object)
{
    const SceneObject *found = objectOf(object);
    return found ? static_cast<int>(found->mesh.points.size()) : 0;
}

int objectPolygonCount(HostItemID object)
{
    const SceneObject *found = objectOf(object);
    return found ? static_cast<int>(found->mesh.polygons.size()) : 0;
}

// Filled by position, so the functions must stay in the order of the struct's members; the same
// goes for the table below.
const HostItemInfo itemInfoTable = {firstItem, nextItem, itemName, itemType, itemParent, itemParam};
const HostObjectInfo objectInfoTable = {objectFileName, objectPointCount, objectPolygonCount};

} // namespace

// Hands out a static table: its functions hold no reference to this object and look up the current
// services on each call.
const HostItemInfo &SceneServices::itemInfo() const
{
    return itemInfoTable;
}

const HostObjectInfo &SceneServices::objectInfo() const
{
    return objectInfoTable;
}

const char *SceneServices::objectFile(HostItemID object) const
{
    const auto ref = item(object);
    if (!ref || ref->type != HOST_ITEM_OBJECT)
        return "";
    // The pointer reaches into objectFiles_, so it holds only while that string is unchanged.
    return objectFiles_[ref->index].c_str();
}

} // namespace kempt::host
