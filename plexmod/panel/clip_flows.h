// The two "tools2" check boxes that build the trees fibers are stopped by: "clip object" reads
// an object file chosen in the host's file requester into the current surface's clip tree, and
// "self-collision" takes a snapshot of the edited layer's polygons as the run's self-collision
// tree. The records' owners release both trees (surface_settings.h).
#pragma once

namespace kempt::plexmod {

struct ModelerState;
struct SurfaceSettings;

/// The "clip object" check box changed: stores its value in the current surface's
/// clipObjectOn. Switched on, asks the file requester ("Select a clip object", "*.lwo") and
/// reads the chosen file; a file that reads completely replaces the clip tree, a file that
/// fails to read leaves the previous tree in effect (its faces stay in clipFaces until the next
/// load), and a cancelled requester removes the tree, the faces and the outline (the box stays
/// ticked; nothing is clipped). Switched off, removes the tree, the faces and the outline.
/// Messages: "Failed to open file", "couldn't create BSP!" and those of readClipObject.
/// Nothing happens without a current surface.
/// \pre the main view's GL context is current, for the outline list.
void onClipObjectToggled(ModelerState &state);

/// The "self-collision" check box changed. Switched on, collects the polygons of the edited
/// layer (as they are now; the tree is not updated afterwards) into selfCollisionTree, shared
/// by every surface; switched off, releases it.
/// Returns false, with the error "error building facelist" shown and selfCollisionTree
/// unchanged, when the layer scan fails or runs out of memory; the caller then skips its
/// ending.
bool onSelfCollisionToggled(ModelerState &state);

} // namespace kempt::plexmod
