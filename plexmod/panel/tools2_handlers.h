// The event handlers of the clip and collision controls of the "tools2" tab ("length clip",
// "transform", "reset", "clip object", "hide", "self-collision") and of the two settings file
// buttons of the "options" tab ("save surface", "load surface"). installHandlers installs them.
#pragma once

#include "host/panels.h"
#include "math/vec3.h"
#include "plexmod/preview/preview_view.h"

namespace kempt::plexmod {

struct ModelerState;

/// "length clip": stores lengthClipOn; mark.
void onLengthClipChanged(ModelerState &state, HostControl *control);
/// "transform": stores transformMode (0 move, 1 rotate, 2 scale); mark.
void onTransformChanged(ModelerState &state, HostControl *control);
/// "reset" (tools2): resetTransform, which marks.
void onClipResetPressed(ModelerState &state, HostControl *control);
/// "clip object": onClipObjectToggled; mark.
void onClipObjectChanged(ModelerState &state, HostControl *control);
/// "hide" (tools2): stores clipOutlineHidden; mark.
void onClipHideChanged(ModelerState &state, HostControl *control);
/// "self-collision": onSelfCollisionToggled; rebuild, unless the layer could not be collected.
void onSelfCollisionChanged(ModelerState &state, HostControl *control);

/// "save surface" and "load surface": the file button's path names the settings file. Save
/// writes the current record (a file that cannot be written is silently not written). Load
/// applies a complete file with the right magic to the current record and points the gravity
/// and direction arrows along the loaded gravityDir and dirBias, so that the next rebuild,
/// which takes both vectors from the arrows, keeps them; then, whether or not the file was
/// applied, the record is marked dirty and every control shows it. Nothing happens without a
/// current surface.
void onSettingsFileButton(ModelerState &state, HostControl *control);

/// Sets the view's rotation so that its arrow (arrowAxis) points along `axis`, given in the
/// host's coordinates: the rotation of least angle from the arrow's rest direction +y, a half
/// turn about x for -y. An axis of nearly unit length is stored as it is, so arrowAxis gives it
/// back exactly; another non-zero axis is normalised first. Returns false, leaving the view
/// alone, for a zero or non-finite axis.
bool pointArrowAlong(PreviewView &view, const Vec3 &axis);

} // namespace kempt::plexmod
