// Binding the scene's services to the host session, and the item table behind the ids.
#include "hostapp/scene/scene_services.h"

#include "hostapp/services/host_session.h"
#include "math/item_transform.h"

#include <cmath>
#include <cstdint>
#include <map>

namespace kempt::host {

namespace {

// Serves one scene's tables under their global names in a host session, and keeps the item table
// that turns ids into scene entries. Construction fills the tables, makes the object current and
// then serves the names; destruction hands them back to the previous object or withdraws them.
// refresh() fills the item table first, because its parent lookup goes through common(), which
// reads that table. The table holds indices, so common() reads the live scene, while parents, file
// paths and frame settings stay as they were at the last refresh().
SceneServices *currentServices = nullptr;

HostItemID idOf(std::size_t index)
{
    // The added one turns index 0 into id 1, which leaves the null pointer free to mean no item.
    return reinterpret_cast<HostItemID>(static_cast<std::uintptr_t>(index + 1));
}

/// The table index of an id, or -1 for 0 and ids past the table.
long indexOf(HostItemID id, std::size_t count)
{
    const auto raw = reinterpret_cast<std::uintptr_t>(id);
    // With 5 items, id 5 gives index 4, while ids 0 and 6 give -1.
    return raw >= 1 && raw <= count ? static_cast<long>(raw - 1) : -1;
}

const char *const serviceNames[] = {HOST_ITEM_INFO_NAME,  HOST_OBJECT_INFO_NAME,
                                    HOST_SCENE_INFO_NAME, HOST_CAMERA_INFO_NAME,
                                    HOST_LIGHT_INFO_NAME, HOST_IMAGE_LIST_NAME};

} // namespace

SceneServices::SceneServices(Scene &scene) : SceneServices(scene, HostSession::current()) {}

SceneServices::SceneServices(Scene &scene, HostSession &session)
    : scene_(scene), session_(session), previous_(currentServices)
{
    // Comes before serveAll(), so the tables are filled by the time their names can be looked up.
    refresh();
    currentServices = this;
    serveAll();
}

SceneServices::~SceneServices()
{
    // Restored without a check that this object is the current one, so nested objects must end in
    // the reverse order of their construction.
    currentServices = previous_;
    if (previous_ && &previous_->session_ == &session_) {
        previous_->serveAll();
        return;
    }
    for (const char *name : serviceNames)
        session_.globals().withdraw(name);
}

SceneServices *SceneServices::current()
{
    return currentServices;
}

void SceneServices::serveAll()
{
    GlobalRegistry &globals = session_.globals();
    globals.serve(HOST_ITEM_INFO_NAME, const_cast<HostItemInfo *>(&itemInfo()));
    globals.serve(HOST_OBJECT_INFO_NAME, const_cast<HostObjectInfo *>(&objectInfo()));
    globals.serve(HOST_SCENE_INFO_NAME, &sceneInfo_);
    globals.serve(HOST_CAMERA_INFO_NAME, const_cast<HostCameraInfo *>(&cameraInfo()));
    globals.serve(HOST_LIGHT_INFO_NAME, const_cast<HostLightInfo *>(&lightInfo()));
    globals.serve(HOST_IMAGE_LIST_NAME, const_cast<HostImageList *>(&imageList()));
}

void SceneServices::refresh()
{
    items_.clear();
    for (std::size_t i = 0; i < scene_.objects.size(); ++i)
        items_.push_back({HOST_ITEM_OBJECT, i});
    for (std::size_t i = 0; i < scene_.lights.size(); ++i)
        items_.push_back({HOST_ITEM_LIGHT, i});
    // The camera is always added and always last; cameraId() relies on both.
    items_.push_back({HOST_ITEM_CAMERA, 0});

    // emplace() keeps the first entry of a name, so when items share one, children attach to the
    // earliest in table order, the one findItem() returns too.
    std::map<std::string, HostItemID> byName;
    for (std::size_t i = 0; i < items_.size(); ++i)
        byName.emplace(common(idOf(i))->name, idOf(i));
    parents_.clear();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto parent = byName.find(common(idOf(i))->parent);
        parents_.push_back(parent == byName.end() ? nullptr : parent->second);
    }

    objectFiles_.clear();
    for (const SceneObject &object : scene_.objects)
        objectFiles_.push_back(resolveScenePath(scene_, object.file));

    // Ends the life of Image objects handed out earlier, decoded pixels included; the new entries
    // start unread.
    images_.clear();
    for (const SceneImage &listed : scene_.images) {
        // Built in place, since its atomic member makes an Image impossible to copy or move.
        Image &image = images_.emplace_back();
        image.name = imageName(listed);
        image.file = listed.file;
    }

    sceneName_ = scene_.name;
    sceneFileName_ = scene_.fileName;
    // The C struct points into the two string members, so they are assigned before their pointers
    // are taken.
    sceneInfo_.name = sceneName_.c_str();
    sceneInfo_.fileName = sceneFileName_.c_str();
    sceneInfo_.frameStart = scene_.firstFrame;
    sceneInfo_.frameEnd = scene_.lastFrame;
    sceneInfo_.frameStep = scene_.frameStep;
    sceneInfo_.framesPerSecond = scene_.framesPerSecond;
    sceneInfo_.frameWidth = scene_.frameWidth;
    sceneInfo_.frameHeight = scene_.frameHeight;
    sceneInfo_.pixelAspect = scene_.pixelAspect;
}

HostItemID SceneServices::itemAt(std::size_t index)
{
    return idOf(index);
}

HostItemID SceneServices::parentOf(HostItemID id) const
{
    const long index = indexOf(id, items_.size());
    return index < 0 ? nullptr : parents_[static_cast<std::size_t>(index)];
}

HostItemID SceneServices::objectId(std::size_t index) const
{
    return index < scene_.objects.size() ? idOf(index) : nullptr;
}

HostItemID SceneServices::lightId(std::size_t index) const
{
    // Lights follow the objects: with 3 objects, light 0 has table index 3 and id 4.
    return index < scene_.lights.size() ? idOf(scene_.objects.size() + index) : nullptr;
}

HostItemID SceneServices::cameraId() const
{
    return idOf(items_.size() - 1);
}

HostItemID SceneServices::findItem(const std::string &name) const
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (common(idOf(i))->name == name)
            return idOf(i);
    return nullptr;
}

std::optional<SceneServices::ItemRef> SceneServices::item(HostItemID id) const
{
    const long index = indexOf(id, items_.size());
    if (index < 0)
        return std::nullopt;
    return items_[static_cast<std::size_t>(index)];
}

const ItemCommon *SceneServices::common(HostItemID id) const
{
    const std::optional<ItemRef> ref = item(id);
    if (!ref)
        return nullptr;
    switch (ref->type) {
    case HOST_ITEM_OBJECT:
        return &scene_.objects[ref->index];
    case HOST_ITEM_LIGHT:
        return &scene_.lights[ref->index];
    default:
        return &scene_.camera;
    }
}

Mat4 SceneServices::worldMatrix(HostItemID id, double time) const
{
    return itemWorldMatrix(itemInfo(), id, time);
}

void SceneServices::cameraFov(double time, double &horizontal, double &vertical) const
{
    const SceneCamera &camera = scene_.camera;
    const double lens = camera.lens.atFrame(frameAtTime(time, scene_.framesPerSecond));
    // A zoom of 1 gives 2 * atan(1), a quarter turn.
    horizontal = camera.lensKind == LensKind::Fov ? lens : 2.0 * std::atan(1.0 / lens);
    // Height over width as displayed; a pixel aspect of zero or less counts as 1. A 640 by 480
    // frame gives 0.75, so 90 degrees across become about 73.7 down.
    const double shape =
        scene_.frameHeight /
        (scene_.frameWidth * (scene_.pixelAspect > 0.0 ? scene_.pixelAspect : 1.0));
    vertical = 2.0 * std::atan(std::tan(horizontal / 2.0) * shape);
}

} // namespace kempt::host
