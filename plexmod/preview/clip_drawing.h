// The clip object and clip quad in the main view: the clip object's outline list, read with the
// object (k + 6000), and the clip quad's glyph list (k + 3000) drawn where the quad stands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/services.h"
#include "math/vec3.h"
#include "plexmod/core/surface_settings.h"

namespace kempt::plexmod {

/// A clip object's outline as it was read, for display list `list`: the vertices of every loop
/// one loop after another (object space), and each loop's vertex count.
struct ClipOutline {
    std::int32_t list = 0;
    std::vector<Vec3> vertices;
    std::vector<int> loopSizes;
};

/// readClipObject of clip_object.h with the outline compiled into display list `outlineList`:
/// one white line loop per polygon in preview coordinates (z negated), with face culling and
/// lighting off inside the list and on again at its end. `previewDirty` is set to 1 once the
/// outline has been read. Returns what the reader returns.
///
/// Without a current GL context the outline goes to `unseen` instead, when given (replacing one
/// kept there for the same list), for compilePendingOutlines; without either, it is lost.
int readClipObject(std::FILE *file, BspFace *&faces, std::int32_t outlineList,
                   std::int32_t &previewDirty, const HostMessageFuncs *messages,
                   std::vector<ClipOutline> *unseen = nullptr);

/// Compiles every outline kept in `pending` into its list and empties it.
/// \pre a GL context is current.
void compilePendingOutlines(std::vector<ClipOutline> &pending);

/// Deletes `record`'s outline list (when a GL context is current) and an outline of it still
/// kept in `pending`: the outline of a clip object that no longer clips must not come back
/// with the check box while nothing clips.
void deleteClipOutline(const SurfaceSettings &record, std::vector<ClipOutline> &pending);

/// Compiles the glyph of `record`'s clip quad into previewList[2] (list k + 3000).
/// \pre a GL context is current.
void compileClipGlyph(const SurfaceSettings &record);

/// Draws `record`'s glyph list at the quad's place: moved to clipPlanePoint, turned about y,
/// then x, then z. The model view is restored afterwards.
/// \pre the main view's context is current and its model view holds the view transform.
void drawClipQuad(const SurfaceSettings &record);

} // namespace kempt::plexmod
