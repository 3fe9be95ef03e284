// The Layout services of one scene, as plug-ins look them up: "LW Item Info", "LW Object Info",
// "LW Scene Info", "LW Camera Info", "LW Light Info" and "LW Image List".
//
// Item ids. Every item of the scene gets the id (its place in the item table) + 1, cast to
// HostItemID: the objects in scene order, then the lights, then the camera; 0 is "none". An id
// that names no item answers as "none" does (empty name, zero vectors, no parent), so a stale
// id from a plug-in cannot reach outside the table. Image ids work the same way over the image
// list. Ids hold while the scene keeps its items; call refresh() after adding or removing any.
// first(type, parent) gives the first item of the type (with a parent: the first whose parent
// that is); next(item) the following item of the same type, whatever its parent. type() of an
// id that names no item is -1.
//
// Item parameters at a time, in seconds (HOST_PARAM_*):
// - POSITION, ROTATION (heading, pitch, bank, radians) and SCALING: the item's own motion,
//   relative to its parent, interpolated at the frame time × fps falls on (frameAtTime);
// - PIVOT: an object's pivot, zero for other items;
// - RIGHT, UP, FORWARD: rows 0, 1 and 2 of the item's world matrix (itemWorldMatrix), made
//   unit length: the item's world X, Y and Z axes. UP is thus the world direction of the
//   item's own +Y; for an object without rotation it is (0, 1, 0) whatever its scaling.
#pragma once

#include "host/layout.h"
#include "hostapp/scene/scene.h"
#include "math/mat4.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kempt::host {

class HostSession;

/// Serves the Layout services of a scene in a host session while it lives. The C tables carry
/// no context, so the object installs itself as the current scene services, the way the
/// session installs itself; they nest and restore the previous one. One thread only.
///
/// \pre the scene and the session outlive this object.
class SceneServices {
public:
    explicit SceneServices(Scene &scene);
    SceneServices(Scene &scene, HostSession &session);
    ~SceneServices();
    SceneServices(const SceneServices &) = delete;
    SceneServices &operator=(const SceneServices &) = delete;

    /// Null when none is alive.
    static SceneServices *current();

    Scene &scene() { return scene_; }
    const Scene &scene() const { return scene_; }

    /// Rebuilds the item table, the image list and "LW Scene Info" from the scene.
    void refresh();

    HostItemID objectId(std::size_t index) const;
    HostItemID lightId(std::size_t index) const;
    HostItemID cameraId() const;
    /// The id of the item of that name, 0 when none.
    HostItemID findItem(const std::string &name) const;

    struct ItemRef {
        HostItemType type;
        std::size_t index; // into scene.objects or scene.lights; 0 for the camera
    };
    std::optional<ItemRef> item(HostItemID id) const;
    std::size_t itemCount() const { return items_.size(); }
    /// The id of the item at a place of the table (index < itemCount()).
    static HostItemID itemAt(std::size_t index);
    /// The parent's id, 0 for none (and for ids that name no item).
    HostItemID parentOf(HostItemID id) const;
    const ItemCommon *common(HostItemID id) const;

    /// The file an object's mesh was read from (relative paths taken from the scene's folder),
    /// "" for a null object and for ids that name no object.
    const char *objectFile(HostItemID object) const;

    const HostItemInfo &itemInfo() const;
    const HostObjectInfo &objectInfo() const;
    const HostSceneInfo &sceneInfo() const { return sceneInfo_; }
    const HostCameraInfo &cameraInfo() const;
    const HostLightInfo &lightInfo() const;
    const HostImageList &imageList() const;

    /// worldFromItem at a time, as the plug-ins build it.
    Mat4 worldMatrix(HostItemID id, double time) const;

    /// Horizontal and vertical field-of-view angles of the camera at a time, radians.
    void cameraFov(double time, double &horizontal, double &vertical) const;

    // The image list: the scene's images, then those plug-ins loaded. Pixels are read from the
    // file when first asked for, once, under a lock: an image's size and pixels may be read
    // from several threads at once (a filter's clones lit on the host's threads).
    struct Image {
        enum State { UNREAD, DECODED, UNREADABLE };
        std::string name;
        std::string file; // as written in the scene, or as the plug-in gave it
        std::atomic<int> state{UNREAD};
        int width = 0;
        int height = 0;
        std::vector<unsigned char> rgb; // rows from the top, three bytes a pixel
    };
    HostImageID imageId(std::size_t index) const;
    Image *image(HostImageID id);
    /// The image of that file name, loading it (and adding it to the scene's images) when it is
    /// not in the list yet. Null when it cannot be read.
    Image *loadImage(const std::string &file, HostImageID *id = nullptr);
    /// Reads the pixels once; false (with a message, once) when the file cannot be read. Safe
    /// to call from several threads.
    bool decode(Image &image);
    const std::deque<Image> &images() const { return images_; }
    /// "FILE: problem" for every image that could not be read, in the order they were tried.
    const std::vector<std::string> &imageProblems() const { return imageProblems_; }

private:
    void serveAll();

    Scene &scene_;
    HostSession &session_;
    SceneServices *previous_ = nullptr;
    std::vector<ItemRef> items_;
    std::vector<HostItemID> parents_;      // per item
    std::vector<std::string> objectFiles_; // per object: the path its mesh was read from
    std::deque<Image> images_; // a deque, so names handed out stay put as images are added
    std::vector<std::string> imageProblems_;
    std::mutex decoding_;
    HostSceneInfo sceneInfo_{};
    std::string sceneName_;
    std::string sceneFileName_;
};

} // namespace kempt::host
