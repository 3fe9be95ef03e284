#pragma once

#include "anchor/anchor_module.h"

namespace kempt::anchor {

/// The per-pass snapshot before the point evaluations of one pass: resets the point cursor,
/// resolves the gravity object by name, refreshes the fiber model, takes gravity, wind and,
/// on the pass at the frame's own time, the object's world matrices around the frame.
/// Passes at other times (motion blur) count up `passInFrame`.
void updateAnchorFrame(AnchorModule &module, AnchorInstance &instance, HostItemID object, int frame,
                       double time);

/// Whether `time` is the frame's own time frame x frameTime. The host computes that product
/// as the plug-in does; the tolerance only absorbs a host that rounds it differently, far below
/// any sub-frame step.
bool isFrameOwnTime(double time, double frameOwnTime, double frameTime);

} // namespace kempt::anchor
