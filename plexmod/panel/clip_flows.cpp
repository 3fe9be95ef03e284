/*
 * Handles the two check boxes that turn geometry into collision trees. Both follow the same path:
 * collect a face list, from a chosen file or from a scan of the active layer, then build a tree
 * from it. The old tree is released only once collecting has succeeded, so a failed read or scan
 * leaves it in use. The clip tree belongs to the current surface, the self-collision tree to the
 * whole state.
 */
#include "plexmod/panel/clip_flows.h"

#include <cstdio>

#include "plexmod/core/surface_settings.h"
#include "plexmod/geometry/bsp_tree.h"
#include "plexmod/geometry/clip_object.h"
#include "plexmod/panel/modeler_panel.h"
#include "plexmod/panel/modeler_state.h"
#include "plexmod/preview/clip_drawing.h"
#include "plexmod/util/messages.h"

namespace kempt::plexmod {

namespace {

// The file requester's buffers: the name, the folder and the full path it answers.
constexpr int REQUEST_BUFFER_SIZE = 256;

// Reads the clip object at `path` into the record: its faces into clipFaces and, when the
// whole file reads, a new clipTree built from them.
void loadClipObject(ModelerState &state, SurfaceSettings &record, const char *path)
{
    std::FILE *file = std::fopen(path, "rb");
    if (!file) {
        showError(state.messages, "Failed to open file");
        return;
    }
    // Drops faces that an earlier failed read left behind.
    freeFaceList(record.clipFaces);
    if (readClipObject(file, record.clipFaces, record.clipOutlineList, record.previewDirty,
                       state.messages, &state.pendingOutlines)) {
        // Reached only after a complete read; until here the previous tree stays in effect.
        bspFree(record.clipTree);
        record.clipTree = bspBuild(record.clipFaces);
        if (!record.clipTree)
            showError(state.messages, "couldn't create BSP!");
        freeFaceList(record.clipFaces);
    }
    std::fclose(file);
}

} // namespace

void onClipObjectToggled(ModelerState &state)
{
    SurfaceSettings *record = state.currentSurface;
    if (!record)
        return;
    // Stored before the requester opens, so cancelling leaves the box's value on.
    record->clipObjectOn = controlValueInt(state, CONTROL_CLIP_OBJECT);
    if (!record->clipObjectOn) {
        releaseClipObject(*record);
        deleteClipOutline(*record, state.pendingOutlines);
        return;
    }
    char fileName[REQUEST_BUFFER_SIZE] = "*.lwo";
    char folder[REQUEST_BUFFER_SIZE] = "";
    char fullName[REQUEST_BUFFER_SIZE] = "";
    // A host without a file requester is treated like a cancelled one.
    const bool chosen =
        state.fileRequest && state.fileRequest("Select a clip object", fileName, folder, fullName,
                                               REQUEST_BUFFER_SIZE) != 0;
    if (!chosen) {
        releaseClipObject(*record);
        deleteClipOutline(*record, state.pendingOutlines);
        return;
    }
    // Guarantees a terminated path even if the requester filled the whole buffer.
    fullName[REQUEST_BUFFER_SIZE - 1] = '\0';
    loadClipObject(state, *record, fullName);
}

bool onSelfCollisionToggled(ModelerState &state)
{
    if (!controlValueInt(state, CONTROL_SELF_COLLISION)) {
        releaseSelfCollision(state);
        return true;
    }
    HostMeshEditOp *edit = state.meshEdit;
    if (!edit) {
        showError(state.messages, "error building facelist");
        return false;
    }
    SelfCollisionFaces faces;
    faces.meshEdit = edit;
    // The callback returns 0 even when a face cannot be allocated, so the scan's own result does
    // not show that; outOfMemory has to be checked as well.
    const int scanError =
        edit->polygonScan(edit->state, collectSelfCollisionFace, &faces, HOST_LAYER_ACTIVE);
    if (scanError || faces.outOfMemory) {
        freeFaceList(faces.head);
        showError(state.messages, "error building facelist");
        return false;
    }
    // A layer without usable polygons gives no faces, and a null tree is then a valid result
    // rather than an error.
    const bool anyFace = faces.head != nullptr;
    bspFree(state.selfCollisionTree);
    state.selfCollisionTree = bspBuild(faces.head);
    if (anyFace && !state.selfCollisionTree)
        showError(state.messages, "couldn't create BSP!");
    return true;
}

} // namespace kempt::plexmod
