/*
 * Searches the host's image list in order and stops at the first exact, case-sensitive file name
 * match.
 */
#include "pluginkit/scene_items.h"

#include <cstring>

namespace kempt::pluginkit {

HostImageID imageWithFileName(const HostImageList &images, const char *fileName)
{
    if (images.first == nullptr || images.next == nullptr || images.fileName == nullptr)
        return nullptr;
    for (HostImageID image = images.first(); image != nullptr; image = images.next(image)) {
        const char *imageFile = images.fileName(image, 0);
        // An image may have no file name, and strcmp must not be given null.
        if (imageFile != nullptr && std::strcmp(imageFile, fileName) == 0)
            return image;
    }
    return nullptr;
}

} // namespace kempt::pluginkit
