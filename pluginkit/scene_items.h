// Walks over the scene's items and images through "LW Item Info" and "LW Image List".
#pragma once

#include "host/layout.h"

#include <type_traits>

namespace kempt::pluginkit {

/// Calls `visit(light)` for every light of the scene, in the host's order. A `visit` that
/// returns a bool stops the walk by returning false; forEachLight then returns false too.
template <typename Visit> bool forEachLight(const HostItemInfo &itemInfo, Visit visit)
{
    for (HostItemID light = itemInfo.first(HOST_ITEM_LIGHT, nullptr); light != nullptr;
         light = itemInfo.next(light)) {
        if constexpr (std::is_same_v<decltype(visit(light)), bool>) {
            if (!visit(light))
                return false;
        } else {
            visit(light);
        }
    }
    return true;
}

/// The scene's first camera, the one it renders through; null without one.
inline HostItemID firstCamera(const HostItemInfo &itemInfo)
{
    return itemInfo.first(HOST_ITEM_CAMERA, nullptr);
}

/// The first image of the list whose file for frame 0 is `fileName`; null when none is (or
/// the list cannot be walked).
HostImageID imageWithFileName(const HostImageList &images, const char *fileName);

} // namespace kempt::pluginkit
