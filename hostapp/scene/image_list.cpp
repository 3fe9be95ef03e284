// "LW Image List": the scene's images, and those plug-ins load by file name. Pixels are decoded
// when first needed, as 8-bit RGB (image_file.h).
#include "hostapp/scene/scene_services.h"

#include "hostapp/scene/image_file.h"
#include "hostapp/services/host_session.h"

#include <cstring>

namespace kempt::host {

namespace {

// Null while no scene services are current, so each list function checks the result before using
// it.
SceneServices *services()
{
    return SceneServices::current();
}

HostImageID listFirst()
{
    SceneServices *scene = services();
    return scene ? scene->imageId(0) : nullptr;
}

HostImageID listNext(HostImageID image)
{
    SceneServices *scene = services();
    if (!scene || !scene->image(image))
        return nullptr;
    // An id is its image's index plus one, so the id's number is already the index of the next
    // image: with three images, id 1 leads to index 1 (id 2), and id 3 to index 3, which imageId
    // turns into null.
    return scene->imageId(reinterpret_cast<std::uintptr_t>(image));
}

HostImageID listLoad(const char *fileName)
{
    SceneServices *scene = services();
    if (!scene || !fileName || !*fileName)
        return nullptr;
    // Nothing thrown while loading, such as a failed allocation, reaches the calling plug-in; it
    // gets null.
    try {
        HostImageID id = nullptr;
        return scene->loadImage(fileName, &id) ? id : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// The text belongs to the image entry and is not copied; an unknown id gives an empty string, not
// null.
const char *listName(HostImageID image)
{
    SceneServices *scene = services();
    SceneServices::Image *found = scene ? scene->image(image) : nullptr;
    return found ? found->name.c_str() : "";
}

const char *listFileName(HostImageID image, int /*frame*/)
{
    SceneServices *scene = services();
    SceneServices::Image *found = scene ? scene->image(image) : nullptr;
    return found ? found->file.c_str() : "";
}

// The image with its pixels ready, reading the file on first use; null for an unknown id or an
// unreadable file.
SceneServices::Image *decoded(HostImageID image)
{
    SceneServices *scene = services();
    SceneServices::Image *found = scene ? scene->image(image) : nullptr;
    if (!found)
        return nullptr;
    try {
        return scene->decode(*found) ? found : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// Asking for the size decodes the whole image. An unreadable one is 0 x 0, and either pointer may
// be null.
void listSize(HostImageID image, int *width, int *height)
{
    const SceneServices::Image *found = decoded(image);
    if (width)
        *width = found ? found->width : 0;
    if (height)
        *height = found ? found->height : 0;
}

void listRgb(HostImageID image, int x, int y, unsigned char rgb[3])
{
    if (!rgb)
        return;
    // Cleared first, so that a position outside the image or an unreadable file gives black.
    std::memset(rgb, 0, 3);
    const SceneServices::Image *found = decoded(image);
    if (!found || x < 0 || y < 0 || x >= found->width || y >= found->height)
        return;
    // Rows are packed without padding: in an image 640 wide, x 2, y 1 starts at byte (640 + 2) * 3
    // = 1926.
    std::memcpy(rgb, &found->rgb[(static_cast<std::size_t>(y) * found->width + x) * 3], 3);
}

const HostImageList imageListTable = {listFirst,    listNext, listLoad, listName,
                                      listFileName, listSize, listRgb};

} // namespace

const HostImageList &SceneServices::imageList() const
{
    return imageListTable;
}

HostImageID SceneServices::imageId(std::size_t index) const
{
    return index < images_.size()
               ? reinterpret_cast<HostImageID>(static_cast<std::uintptr_t>(index + 1))
               : nullptr;
}

// The id is only a number in pointer form and is never dereferenced: null and numbers past the
// list's end are refused.
SceneServices::Image *SceneServices::image(HostImageID id)
{
    const auto raw = reinterpret_cast<std::uintptr_t>(id);
    return raw >= 1 && raw <= images_.size() ? &images_[raw - 1] : nullptr;
}

// Reads the file at most once, even when several threads ask together; a failure is kept too, so
// it is reported once and not retried.
bool SceneServices::decode(Image &image)
{
    const int state = image.state.load(std::memory_order_acquire);
    if (state != Image::UNREAD)
        return state == Image::DECODED;
    std::lock_guard<std::mutex> lock(decoding_);
    // Another thread may have finished while this one waited for the lock; the mutex already
    // orders its writes, so relaxed loads suffice.
    if (image.state.load(std::memory_order_relaxed) != Image::UNREAD)
        return image.state.load(std::memory_order_relaxed) == Image::DECODED;
    ImagePixels pixels = readImageFile(resolveScenePath(scene_, image.file));
    if (!pixels.problem.empty()) {
        session_.messages().add(MessageLog::Kind::Error,
                                ("Cannot read image " + image.file).c_str(),
                                pixels.problem.c_str());
        imageProblems_.push_back(image.file + ": " + pixels.problem);
        image.state.store(Image::UNREADABLE, std::memory_order_release);
        return false;
    }
    image.width = pixels.width;
    image.height = pixels.height;
    image.rgb = std::move(pixels.rgb);
    // Stored last: a thread that sees DECODED without the lock must also see the size and pixels.
    image.state.store(Image::DECODED, std::memory_order_release);
    return true;
}

SceneServices::Image *SceneServices::loadImage(const std::string &file, HostImageID *id)
{
    // Names are compared as written, so two spellings of one path become two entries. A match may
    // still be undecoded.
    for (std::size_t i = 0; i < images_.size(); ++i)
        if (images_[i].file == file) {
            if (id)
                *id = imageId(i);
            return &images_[i];
        }
    // Read before anything is listed, so a failed load leaves both lists unchanged.
    ImagePixels pixels = readImageFile(resolveScenePath(scene_, file));
    if (!pixels.problem.empty()) {
        // The plug-in that asked says so in its own words; the render names the reason.
        imageProblems_.push_back(file + ": " + pixels.problem);
        return nullptr;
    }
    SceneImage listed;
    listed.file = file;
    scene_.images.push_back(listed);
    Image &image = images_.emplace_back();
    // The listed name is empty, so "maps/wood.png" shows as "wood.png".
    image.name = imageName(listed);
    image.file = file;
    image.width = pixels.width;
    image.height = pixels.height;
    image.rgb = std::move(pixels.rgb);
    image.state.store(Image::DECODED, std::memory_order_release);
    if (id)
        *id = imageId(images_.size() - 1);
    return &images_.back();
}

} // namespace kempt::host
