// World matrices of host items, built from the motion parameters the host's item information
// ("LW Item Info") reports. Shared by the Layout plug-ins so that every one of them places an
// item exactly where the others do.
#pragma once

#include "host/layout.h"
#include "math/mat4.h"
#include "math/vec3.h"

namespace kempt {

// The local matrix of an item: Scale(scaling) . RotZ(bank) . RotX(pitch) . RotY(heading) .
// Translate(position), in row-vector order. rotation is (heading, pitch, bank) in radians.
Mat4 itemLocalMatrix(const Vec3 &position, const Vec3 &rotation, const Vec3 &scaling);

// worldFromItem at `time` (seconds): the item's local matrix times the accumulated matrices of
// its ancestors, from the direct parent upwards. Before an object ancestor's matrix joins the
// accumulation, that ancestor's pivot, scaled by its scaling, is taken out of the accumulated
// translation; lights, cameras and bones contribute no pivot. The item's own pivot is not used.
// An item of 0 yields the identity.
// \pre itemInfo is the host's current item information (callers look it up again before use).
Mat4 itemWorldMatrix(const HostItemInfo &itemInfo, HostItemID item, double time);

} // namespace kempt
