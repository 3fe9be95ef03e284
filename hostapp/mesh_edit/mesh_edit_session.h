// Modeler mesh editing over one layer of the host's mesh: the operation table a "MeshDataEdit"
// server works through, and the Modeler services "LWM: Surface List" and "LWM: State Query".
//
// Use:
//     MeshEditSession edit(mesh, "head.lwo");          // binds itself as the current edit
//     MeshEditSession::serve(HostSession::current().globals());
//     session.activate(HOST_CLASS_MESH_DATA_EDIT, "Plexa",
//                      reinterpret_cast<void *>(MeshEditSession::beginFunction()));
//     if (edit.editOpen()) edit.finish(0);             // the plug-in left the edit open
//
// Rules the plug-ins may rely on:
// - Point and polygon identifiers are never null and stay valid for the whole session.
// - Scans visit only the points and polygons that existed when the edit began, in mesh order;
//   what the edit adds is not visited. A callback may call any operation of the edit,
//   including adds. The records a scan hands out stay valid while their callback runs.
// - User data: begin's byte counts give every point and polygon that existed at begin a zeroed
//   buffer of that size, the same one in every scan of the edit. Points and polygons added by
//   the edit have none (null).
// - Polygon normal: the unit normal of the front side, the side from which the vertices run
//   clockwise in the host's left-handed coordinates. It is normalize((v1 - v0) x (v2 - v1)) of
//   the first three vertices (ordinary cross product) when that is not zero and lies on the
//   same side as the polygon's Newell normal (the sum of vi x vi+1 over its edges, which is
//   (v1 - v0) x (v2 - v1) for a triangle); otherwise the normalized Newell normal. So a planar
//   convex polygon gets exactly the three-vertex formula, and a polygon whose first corner is
//   straight or reflex still gets its true front side. Fewer than three vertices or a zero
//   Newell normal (no area) give the zero vector and a result of 0.
// - done(state, error, ...) ends the edit: error 0 keeps what it added, any other code removes
//   it all again, leaving the mesh exactly as it was when the edit began.
// - One edit at a time per session; begin while an edit is open returns null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/mesh_edit.h"
#include "hostapp/mesh/mesh.h"
#include "hostapp/services/global_registry.h"

namespace kempt::host {

/// What one edit added to the mesh: index ranges at the end of the points, polygons and
/// surfaces.
struct MeshAdditions {
    std::size_t firstPoint = 0;
    std::size_t pointCount = 0;
    std::size_t firstPolygon = 0;
    std::size_t polygonCount = 0;
    std::size_t firstSurface = 0;
    std::size_t surfaceCount = 0;
};

/// A mesh of only the polygons in `additions` and the points they use (added points in their
/// order, then any older point an added polygon refers to), with the surfaces those polygons
/// use in first-use order, data blocks included.
Mesh meshOfAdditions(const Mesh &mesh, const MeshAdditions &additions);

class MeshEditSession {
public:
    /// Called every `interval` visited records of a scan (and once at its end) with the
    /// number visited and the scan's total.
    using ScanProgress = std::function<void(std::size_t visited, std::size_t total)>;

    /// Binds the session as the current one (sessions nest and restore the previous one).
    /// `objectName` is what "LWM: State Query" reports.
    explicit MeshEditSession(Mesh &layer, std::string objectName = {});
    /// Removes the additions of an edit still open, then unbinds.
    ~MeshEditSession();
    MeshEditSession(const MeshEditSession &) = delete;
    MeshEditSession &operator=(const MeshEditSession &) = delete;

    /// \pre a session exists.
    static MeshEditSession &current();
    static bool exists();

    /// The begin function handed to a "MeshDataEdit" activation as its local data; it begins
    /// an edit of the current session (null when there is none).
    static HostMeshEditBegin beginFunction();
    /// The service tables; they answer for the current session (empty answers without one).
    static HostSurfaceListFuncs *surfaceListFuncs();
    static HostStateQueryFuncs *stateQueryFuncs();
    /// Serves both under their names, HOST_SURFACE_LIST_NAME and HOST_STATE_QUERY_NAME.
    static void serve(GlobalRegistry &globals);

    /// Begins an edit. Null when one is open or a byte count is negative.
    HostMeshEditOp *begin(int pointDataBytes, int polygonDataBytes, int selectionMode);
    bool editOpen() const;
    /// Ends the open edit as done(error) would; nothing happens when none is open.
    void finish(int error);

    /// Edits ended so far (by done or finish), the error code of the last one, and what the
    /// last edit kept (empty when it was discarded).
    int editsEnded() const { return editsEnded_; }
    int lastError() const { return lastError_; }
    const MeshAdditions &lastAdditions() const { return lastAdditions_; }

    /// Room for the additions to come, so that a large build grows the storage once.
    void reserveAdditions(std::size_t points, std::size_t polygons, std::size_t polygonPoints);

    void setScanProgress(ScanProgress progress, std::size_t interval = 4096);

    /// Whether the surface list answers a surface without attributes of its own with the
    /// host's default ones (the default) or with none (size 0), as a host without defaults would.
    void setDefaultAttributes(bool on) { defaultAttributes_ = on; }

    Mesh &mesh() { return mesh_; }
    const std::string &objectName() const { return objectName_; }

    struct Edit;
    struct Services;

private:
    friend struct Edit;
    friend struct Services;

    Mesh &mesh_;
    std::string objectName_;
    std::unique_ptr<Edit> edit_;
    std::deque<std::string> surfaceNames_; // stable copies handed out by the surface list
    int editsEnded_ = 0;
    int lastError_ = 0;
    MeshAdditions lastAdditions_;
    ScanProgress progress_;
    std::size_t progressInterval_ = 4096;
    bool defaultAttributes_ = true;
    MeshEditSession *previous_ = nullptr;

    // A stable copy of the name of surface `index`, or null past the last surface.
    const char *surfaceName(std::size_t index);

    // The first surface of the layer named `name`, found through an index from names to places
    // that grows as surfaces are appended, so that walking or querying a list of thousands of
    // surfaces costs constant time a step. What the index finds is checked against the layer and
    // a name it does not hold is looked for in the whole list, so a layer changed behind its back
    // is still answered as findSurface answers. Throws std::bad_alloc.
    std::optional<std::uint32_t> surfaceIndex(std::string_view name);

    std::unordered_map<std::string, std::uint32_t> surfaceIndex_;
    std::size_t surfacesIndexed_ = 0;
};

} // namespace kempt::host
