#include "hostapp/mesh_edit/mesh_edit_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#endif

#include "hostapp/mesh/lwob.h"
#include "hostapp/mesh_edit/polygon_normal.h"

namespace kempt::host {

// polygonScan copies a polygon's flags into the plug-in's record without translating bits, so both
// sets of constants must have equal values.
static_assert(HOST_POLYGON_FACE == POLYGON_FACE && HOST_POLYGON_DETAIL == POLYGON_DETAIL,
              "the mesh's flag words are handed to plug-ins unchanged");

namespace {

// The C services take no session argument, so they find theirs here. The constructor saves the old
// value in previous_ and the destructor puts it back: with A made before B, calls reach B until it
// ends, then A again.
MeshEditSession *currentSession = nullptr;

// Identifiers are indices + 1, so that null is never valid and no per-point record is needed.
HostPointID pointId(std::size_t index)
{
    // Index 0 becomes 1 and index 41 becomes 42; indexOf reverses this. The identifier is a number
    // and not an address, so it survives the reallocation of the arrays as they grow.
    return reinterpret_cast<HostPointID>(static_cast<std::uintptr_t>(index) + 1);
}

HostPolygonID polygonId(std::size_t index)
{
    return reinterpret_cast<HostPolygonID>(static_cast<std::uintptr_t>(index) + 1);
}

// The builds of this process that have ended, kept or discarded.
int buildsEnded = 0;

// Large blocks are first touched page by page as the additions fill them; on Linux, huge
// pages make that a few hundred faults instead of hundreds of thousands. Only a hint, and only
// once a build has ended: a process that builds again keeps and reuses its storage (see
// keepFreedStorageFromTheSecondBuild). The first build touches fresh memory once, and there a
// huge page costs more than the 512 ordinary ones it stands for whenever no free 2 MiB block
// is at hand: the kernel may compact memory for one first, and a virtual machine that hands
// freed memory back to its host has the host supply all 2 MiB again (measured on one: about
// 2 ms a MiB, against 0.35 for ordinary pages, and most single runs met such blocks).
void adviseHugePages(void *block, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (buildsEnded == 0)
        return;
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    if (bytes < 2 * huge)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + huge - 1) & ~(huge - 1);
    const std::uintptr_t last = (start + bytes) & ~(huge - 1);
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

// Room for one more element of an edit's additions. A build adds millions of points and
// polygons without saying how many: the storage grows fourfold, by at least 64 Ki elements,
// so that a large build moves it a few times only. Capacity the edit never fills costs
// address space only (its pages are never touched). When so much cannot be had, the ordinary
// growth of the vector takes over.
template <class T> void makeRoom(std::vector<T> &storage)
{
    if (storage.size() < storage.capacity())
        return;
    // With 1,000 elements the step is 65,536, so room is asked for 66,536; with 100,000 the step
    // is 300,000, which makes 400,000.
    constexpr std::size_t leastStep = std::size_t(1) << 16;
    const std::size_t size = storage.size();
    try {
        storage.reserve(size + std::max(leastStep, 3 * size));
    } catch (const std::bad_alloc &) {
        // push_back grows it as far as memory allows.
        return;
    } catch (const std::length_error &) {
        // The requested capacity exceeds what the vector can ever hold. As with a failed
        // allocation, the storage is unchanged and the caller's push_back makes its own attempt.
        return;
    }
    adviseHugePages(storage.data(), storage.capacity() * sizeof(T));
}

// A build fills hundreds of megabytes that the kernel must zero and map on first touch (and a
// virtual machine that hands freed memory back to its host must fetch again). A process that
// builds a second time keeps what it frees for the builds after: large blocks then come from
// the heap instead of mappings of their own, and the heap's top is not given back. A process
// that builds once (kempt grow) returns its memory as before.
void keepFreedStorageFromTheSecondBuild()
{
#if defined(__linux__) && defined(M_MMAP_THRESHOLD)
    static int builds = 0;
    if (++builds != 2)
        return;
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
}

// Checks an identifier handed in by a plug-in before it is used as an index. With a count of 5,
// the values 1 to 5 give 0 to 4, while 0 and 6 are refused and leave index untouched.
bool indexOf(const void *id, std::size_t count, std::size_t &index)
{
    const auto value = reinterpret_cast<std::uintptr_t>(id);
    if (value == 0 || value > count)
        return false;
    index = value - 1;
    return true;
}

} // namespace

struct MeshEditSession::Edit {
    HostMeshEditOp op{};
    MeshEditSession *session = nullptr;
    bool open = false;
    int pointDataBytes = 0;
    int polygonDataBytes = 0;
    std::size_t beginPoints = 0;
    std::size_t beginPolygons = 0;
    std::size_t beginPolygonPoints = 0;
    std::size_t beginSurfaces = 0;
    std::vector<unsigned char> pointData;   // pointDataBytes per point that existed at begin
    std::vector<unsigned char> polygonData; // polygonDataBytes per polygon that existed at begin
    std::vector<std::string> beginSurfaceNames; // stable names for the scans' records
    HostPointInfo pointInfoRecord{};
    // The surface of the last added polygon: a build adds long runs on one surface.
    std::string lastSurfaceName;
    // Meaningful only while lastSurfaceKnown is true. The flag is cleared at begin and at end,
    // because a discarded edit may remove the surface this index refers to.
    std::uint32_t lastSurfaceIndex = 0;
    bool lastSurfaceKnown = false;

    Mesh &mesh() { return session->mesh_; }

    // Yields null for a null state and for an edit that has ended, so an operation called after
    // done, or a second done, has no effect on the mesh.
    static Edit *from(HostMeshEditState state)
    {
        auto *edit = reinterpret_cast<Edit *>(state);
        return edit && edit->open ? edit : nullptr;
    }

    void *pointUserData(std::size_t index)
    {
        // User data exists just for the points counted at begin. A point added during the edit
        // gets null, as does any point when begin was asked for zero bytes.
        if (pointDataBytes == 0 || index >= beginPoints)
            return nullptr;
        return pointData.data() + index * static_cast<std::size_t>(pointDataBytes);
    }

    void *polygonUserData(std::size_t index)
    {
        if (polygonDataBytes == 0 || index >= beginPolygons)
            return nullptr;
        return polygonData.data() + index * static_cast<std::size_t>(polygonDataBytes);
    }

    void fillPointInfo(std::size_t index, HostPointInfo &info)
    {
        // The position is copied into the record, so the record stays usable when a later addPoint
        // moves the points array.
        const MeshPoint &point = mesh().points[index];
        info.id = pointId(index);
        info.userData = pointUserData(index);
        info.flags = 0;
        info.position[0] = point.x;
        info.position[1] = point.y;
        info.position[2] = point.z;
    }

    void reportProgress(std::size_t visited, std::size_t total)
    {
        const ScanProgress &progress = session->progress_;
        // With an interval of 1,000 and 2,500 elements, the calls come at 1,000, 2,000 and 2,500;
        // the second test makes sure that the end is reported.
        if (progress && (visited % session->progressInterval_ == 0 || visited == total))
            progress(visited, total);
    }

    void end(int error)
    {
        Mesh &layer = mesh();
        MeshAdditions added;
        if (error != 0) {
            layer.points.resize(beginPoints);
            layer.polygons.resize(beginPolygons);
            layer.polygonPoints.resize(beginPolygonPoints);
            layer.surfaces.resize(beginSurfaces);
        } else {
            added.firstPoint = beginPoints;
            added.pointCount = layer.points.size() - beginPoints;
            added.firstPolygon = beginPolygons;
            added.polygonCount = layer.polygons.size() - beginPolygons;
            added.firstSurface = beginSurfaces;
            added.surfaceCount = layer.surfaces.size() - beginSurfaces;
        }
        open = false;
        ++buildsEnded;
        pointData = {};
        polygonData = {};
        beginSurfaceNames = {};
        lastSurfaceKnown = false;
        session->editsEnded_ += 1;
        session->lastError_ = error;
        session->lastAdditions_ = added;
    }

    // --- The operation table ---------------------------------------------------------------

    static void done(HostMeshEditState state, int error, int)
    {
        if (Edit *edit = from(state))
            edit->end(error);
    }

    static int pointScan(HostMeshEditState state, HostPointScanFunc scan, void *data, int)
    {
        Edit *edit = from(state);
        if (!edit || !scan)
            return 0;
        // The begin count and not the present one: a callback that adds points while scanning
        // would otherwise be handed its own additions and might never finish.
        const std::size_t total = edit->beginPoints;
        HostPointInfo info{};
        for (std::size_t i = 0; i < total; ++i) {
            edit->fillPointInfo(i, info);
            // A nonzero result stops the scan and is passed on to the caller as it is. The
            // progress report for that point is then left out.
            if (const int result = scan(data, &info))
                return result;
            edit->reportProgress(i + 1, total);
        }
        return 0;
    }

    static int polygonScan(HostMeshEditState state, HostPolygonScanFunc scan, void *data, int)
    {
        Edit *edit = from(state);
        if (!edit || !scan)
            return 0;
        // The vertex list allocates, and an exception must not travel out through a C caller.
        // Running out of memory is reported as -1, which a callback could also return for its own
        // reasons.
        try {
            const std::size_t total = edit->beginPolygons;
            // The callback may add points and polygons, which moves the mesh's storage: the
            // record's vertex list is a copy and the surface name one of the begin snapshot.
            std::vector<HostPointID> vertices;
            HostPolygonInfo info{};
            for (std::size_t i = 0; i < total; ++i) {
                // The polygon is fetched again on each round, because additions made by the
                // previous callback may have moved the array. The reference is not used after the
                // callback is called.
                const Mesh &layer = edit->mesh();
                const MeshPolygon &polygon = layer.polygons[i];
                vertices.clear();
                for (const std::uint32_t index : pointsOf(layer, polygon))
                    vertices.push_back(pointId(index));
                info.id = polygonId(i);
                info.userData = edit->polygonUserData(i);
                info.flags = polygon.flags;
                info.vertexCount = static_cast<int>(polygon.pointCount);
                // The list is one buffer refilled for the next polygon, so a callback that needs
                // the vertices later has to copy them.
                info.vertices = vertices.data();
                info.surface = polygon.surface < edit->beginSurfaceNames.size()
                                   ? edit->beginSurfaceNames[polygon.surface].c_str()
                                   : "";
                if (const int result = scan(data, &info))
                    return result;
                edit->reportProgress(i + 1, total);
            }
        } catch (const std::bad_alloc &) {
            std::fputs("error: out of memory while scanning polygons\n", stderr);
            return -1;
        }
        return 0;
    }

    static const HostPointInfo *pointInfo(HostMeshEditState state, HostPointID point)
    {
        Edit *edit = from(state);
        std::size_t index = 0;
        // Checked against the present size, so points added in this edit can be asked for too;
        // their userData is null.
        if (!edit || !indexOf(point, edit->mesh().points.size(), index))
            return nullptr;
        // One record per edit serves these calls: the next pointInfo call overwrites what the
        // earlier pointer shows. Scans use a record of their own and don't disturb it.
        edit->fillPointInfo(index, edit->pointInfoRecord);
        return &edit->pointInfoRecord;
    }

    static int polygonNormal(HostMeshEditState state, HostPolygonID polygon, double normal[3])
    {
        Edit *edit = from(state);
        std::size_t index = 0;
        // An unknown polygon or a closed edit gives a zero vector as well as 0, so the caller
        // never reads an unset normal.
        if (!edit || !indexOf(polygon, edit->mesh().polygons.size(), index)) {
            normal[0] = normal[1] = normal[2] = 0.0;
            return 0;
        }
        return polygonFrontNormal(edit->mesh(), edit->mesh().polygons[index], normal) ? 1 : 0;
    }

    static HostPointID addPoint(HostMeshEditState state, const double position[3])
    {
        Edit *edit = from(state);
        if (!edit || !position)
            return nullptr;
        try {
            Mesh &layer = edit->mesh();
            makeRoom(layer.points);
            layer.points.push_back(MeshPoint{position[0], position[1], position[2]});
            return pointId(layer.points.size() - 1);
        } catch (const std::bad_alloc &) {
            // A failed push_back leaves the points as they were, and the plug-in sees null, which
            // is no valid identifier.
            return nullptr;
        }
    }

    static HostPolygonID addPolygon(HostMeshEditState state, const char *surface, int vertexCount,
                                    const HostPointID *vertices)
    {
        Edit *edit = from(state);
        if (!edit || !surface || vertexCount < 1 || !vertices)
            return nullptr;
        try {
            Mesh &layer = edit->mesh();
            const std::size_t pointCount = layer.points.size();
            const std::size_t firstPoint = layer.polygonPoints.size();
            if (layer.polygonPoints.capacity() - firstPoint < std::size_t(vertexCount))
                makeRoom(layer.polygonPoints);
            for (int v = 0; v < vertexCount; ++v) {
                std::size_t index = 0;
                if (!indexOf(vertices[v], pointCount, index)) {
                    layer.polygonPoints.resize(firstPoint);
                    return nullptr;
                }
                layer.polygonPoints.push_back(static_cast<std::uint32_t>(index));
            }
            if (!edit->lastSurfaceKnown ||
                std::strcmp(edit->lastSurfaceName.c_str(), surface) != 0) {
                edit->lastSurfaceIndex = surfaceNamed(layer, surface);
                edit->lastSurfaceName = surface;
                edit->lastSurfaceKnown = true;
            }
            MeshPolygon polygon;
            polygon.firstPoint = firstPoint;
            polygon.pointCount = static_cast<std::uint32_t>(vertexCount);
            polygon.surface = edit->lastSurfaceIndex;
            polygon.flags = POLYGON_FACE;
            makeRoom(layer.polygons);
            layer.polygons.push_back(polygon);
            return polygonId(layer.polygons.size() - 1);
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
    }
};

// --- Free functions ----------------------------------------------------------------------------

Mesh meshOfAdditions(const Mesh &mesh, const MeshAdditions &additions)
{
    // All added points are copied first and in order, whether or not a polygon uses them, so an
    // added point's new index is its old one minus firstPoint. Older points that added polygons
    // touch follow after them as they are met.
    Mesh result;
    result.points.reserve(additions.pointCount);
    for (std::size_t i = 0; i < additions.pointCount; ++i)
        result.points.push_back(mesh.points[additions.firstPoint + i]);
    std::vector<std::uint32_t> olderPoints; // older mesh point -> result index + 1
    // Zero means not copied yet, which is why the maps hold the index plus one. Surfaces come out
    // in the order in which the added polygons first use them.
    std::vector<std::uint32_t> surfaceMap(mesh.surfaces.size(), 0); // -> result index + 1
    std::vector<std::uint32_t> indices;
    for (std::size_t p = 0; p < additions.polygonCount; ++p) {
        const MeshPolygon &polygon = mesh.polygons[additions.firstPolygon + p];
        indices.clear();
        for (const std::uint32_t index : pointsOf(mesh, polygon)) {
            // With firstPoint 100, old index 103 becomes 3.
            if (index >= additions.firstPoint) {
                indices.push_back(static_cast<std::uint32_t>(index - additions.firstPoint));
                continue;
            }
            // The map has one entry per older point, so it is set up only when an added polygon
            // first uses one; an edit built wholly on its own points never pays for it.
            if (olderPoints.empty())
                olderPoints.assign(additions.firstPoint, 0);
            if (olderPoints[index] == 0) {
                // With 10 points already in the result, older point 5 is stored at index 10 and
                // its map entry becomes 11. A later polygon that uses point 5 finds 11 and gets
                // index 10 again, so shared corners stay shared.
                result.points.push_back(mesh.points[index]);
                olderPoints[index] = static_cast<std::uint32_t>(result.points.size());
            }
            indices.push_back(olderPoints[index] - 1);
        }
        if (surfaceMap[polygon.surface] == 0) {
            result.surfaces.push_back(mesh.surfaces[polygon.surface]);
            surfaceMap[polygon.surface] = static_cast<std::uint32_t>(result.surfaces.size());
        }
        addPolygon(result, indices, surfaceMap[polygon.surface] - 1, polygon.flags);
    }
    return result;
}

// --- The C services, bound to the current session -----------------------------------------------

namespace {

// The host's attributes of a surface that carries none of its own (an OBJ material without a
// material file, say): light grey, fully diffuse, as every new surface starts.
const std::vector<std::uint8_t> &defaultSurfaceData()
{
    static const std::vector<std::uint8_t> block = [] {
        std::vector<std::uint8_t> data;
        const std::uint8_t colour[] = {200, 200, 200, 0};
        // The two bytes are the level 255 with the high byte first, as LWOB stores numbers.
        const std::uint8_t diffuse[] = {0, 255};
        appendSurfSubchunk(data, "COLR", colour);
        appendSurfSubchunk(data, "DIFF", diffuse);
        return data;
    }();
    return block;
}

} // namespace

// Plain functions for the C tables. They look up the current session at each call, so a table that
// a plug-in keeps follows whichever session is current, and without one they answer null or zero.
struct MeshEditSession::Services {
    static HostMeshEditOp *begin(int pointDataBytes, int polygonDataBytes, int selectionMode)
    {
        return currentSession
                   ? currentSession->begin(pointDataBytes, polygonDataBytes, selectionMode)
                   : nullptr;
    }

    static const char *firstSurface()
    {
        return currentSession ? currentSession->surfaceName(0) : nullptr;
    }

    // The surface after the one named `previous` (the first for null).
    static const char *nextSurface(const char *previous)
    {
        if (!currentSession)
            return nullptr;
        if (!previous)
            return currentSession->surfaceName(0);
        try {
            // The walk goes by name: the index of `previous` plus one. After the last surface,
            // surfaceName gets an index past the end and returns null, which ends the walk; an
            // unknown name ends it too.
            if (const auto found = currentSession->surfaceIndex(previous))
                return currentSession->surfaceName(*found + 1);
        } catch (const std::bad_alloc &) {
        }
        return nullptr;
    }

    static void *surfaceData(const char *surfaceName, int *size)
    {
        // Cleared before any check, so a null result always comes with size 0.
        if (size)
            *size = 0;
        if (!currentSession || !surfaceName)
            return nullptr;
        const Mesh &layer = currentSession->mesh_;
        std::optional<std::uint32_t> found;
        try {
            found = currentSession->surfaceIndex(surfaceName);
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
        if (!found)
            return nullptr;
        const std::vector<std::uint8_t> &own = layer.surfaces[*found].data;
        // An empty block counts as having no attributes. Whether the caller then gets the default
        // block or null depends on defaultAttributes_.
        if (own.empty() && !currentSession->defaultAttributes_)
            return nullptr;
        const std::vector<std::uint8_t> &data = own.empty() ? defaultSurfaceData() : own;
        // The caller receives its own malloc block, to be released with free; changes to it don't
        // reach the mesh.
        void *copy = std::malloc(data.size());
        if (!copy)
            return nullptr;
        std::memcpy(copy, data.data(), data.size());
        if (size)
            *size = static_cast<int>(data.size());
        return copy;
    }

    static int layerCount() { return currentSession ? 1 : 0; }

    // The session's mesh is layer 1, in the foreground; there is no background layer.
    static unsigned int layerMask(int which) { return currentSession && which == 0 ? 1u : 0u; }

    static const char *objectName()
    {
        return currentSession ? currentSession->objectName_.c_str() : nullptr;
    }

    static HostSurfaceListFuncs surfaceList;
    static HostStateQueryFuncs stateQuery;
};

HostSurfaceListFuncs MeshEditSession::Services::surfaceList = {
    MeshEditSession::Services::firstSurface, MeshEditSession::Services::nextSurface,
    MeshEditSession::Services::surfaceData};
HostStateQueryFuncs MeshEditSession::Services::stateQuery = {MeshEditSession::Services::layerCount,
                                                             MeshEditSession::Services::layerMask,
                                                             MeshEditSession::Services::objectName};

// --- The session ---------------------------------------------------------------------------------

MeshEditSession::MeshEditSession(Mesh &layer, std::string objectName)
    : mesh_(layer), objectName_(std::move(objectName)), edit_(std::make_unique<Edit>()),
      previous_(currentSession)
{
    // The table is filled once and stays the same for the session's life; begin hands out its
    // address. The Edit is on the heap, so op.state keeps pointing at it.
    edit_->session = this;
    HostMeshEditOp &op = edit_->op;
    op.state = reinterpret_cast<HostMeshEditState>(edit_.get());
    op.done = Edit::done;
    op.pointScan = Edit::pointScan;
    op.polygonScan = Edit::polygonScan;
    op.pointInfo = Edit::pointInfo;
    op.polygonNormal = Edit::polygonNormal;
    op.addPoint = Edit::addPoint;
    op.addPolygon = Edit::addPolygon;
    // previous_ was taken from currentSession in the initialiser list, so the older session is
    // already remembered when this line replaces it.
    currentSession = this;
}

MeshEditSession::~MeshEditSession()
{
    // An edit still open when the session ends is discarded, not kept: error 1 takes the mesh back
    // to its state at begin.
    if (edit_->open)
        edit_->end(1);
    // Sessions end in the reverse order of their making; one that ends out of order only
    // unbinds itself.
    if (currentSession == this)
        currentSession = previous_;
}

// For callers that cannot go on without a session: it aborts where the C services would return
// null. Use exists() first where having none is a normal case.
MeshEditSession &MeshEditSession::current()
{
    if (!currentSession) {
        std::fputs("internal error: no mesh edit session\n", stderr);
        std::abort();
    }
    return *currentSession;
}

bool MeshEditSession::exists()
{
    return currentSession != nullptr;
}

HostMeshEditBegin MeshEditSession::beginFunction()
{
    return Services::begin;
}

HostSurfaceListFuncs *MeshEditSession::surfaceListFuncs()
{
    return &Services::surfaceList;
}

HostStateQueryFuncs *MeshEditSession::stateQueryFuncs()
{
    return &Services::stateQuery;
}

void MeshEditSession::serve(GlobalRegistry &globals)
{
    globals.serve(HOST_SURFACE_LIST_NAME, surfaceListFuncs());
    globals.serve(HOST_STATE_QUERY_NAME, stateQueryFuncs());
}

HostMeshEditOp *MeshEditSession::begin(int pointDataBytes, int polygonDataBytes, int)
{
    Edit &edit = *edit_;
    if (edit.open || pointDataBytes < 0 || polygonDataBytes < 0)
        return nullptr;
    keepFreedStorageFromTheSecondBuild();
    try {
        edit.beginPoints = mesh_.points.size();
        edit.beginPolygons = mesh_.polygons.size();
        edit.beginPolygonPoints = mesh_.polygonPoints.size();
        edit.beginSurfaces = mesh_.surfaces.size();
        edit.pointDataBytes = pointDataBytes;
        edit.polygonDataBytes = polygonDataBytes;
        edit.pointData.assign(edit.beginPoints * static_cast<std::size_t>(pointDataBytes), 0);
        edit.polygonData.assign(edit.beginPolygons * static_cast<std::size_t>(polygonDataBytes), 0);
        edit.beginSurfaceNames.clear();
        edit.beginSurfaceNames.reserve(mesh_.surfaces.size());
        for (const MeshSurface &surface : mesh_.surfaces)
            edit.beginSurfaceNames.push_back(surface.name);
    } catch (const std::bad_alloc &) {
        edit.pointData = {};
        edit.polygonData = {};
        edit.beginSurfaceNames = {};
        return nullptr;
    }
    edit.lastSurfaceKnown = false;
    edit.open = true;
    return &edit.op;
}

bool MeshEditSession::editOpen() const
{
    return edit_->open;
}

// Ends an edit from the host's side. It does nothing if the plug-in has already called done, so
// the first outcome stands.
void MeshEditSession::finish(int error)
{
    if (edit_->open)
        edit_->end(error);
}

void MeshEditSession::reserveAdditions(std::size_t points, std::size_t polygons,
                                       std::size_t polygonPoints)
{
    mesh_.points.reserve(mesh_.points.size() + points);
    mesh_.polygons.reserve(mesh_.polygons.size() + polygons);
    mesh_.polygonPoints.reserve(mesh_.polygonPoints.size() + polygonPoints);
    adviseHugePages(mesh_.points.data(), mesh_.points.capacity() * sizeof(MeshPoint));
    adviseHugePages(mesh_.polygons.data(), mesh_.polygons.capacity() * sizeof(MeshPolygon));
    adviseHugePages(mesh_.polygonPoints.data(),
                    mesh_.polygonPoints.capacity() * sizeof(std::uint32_t));
}

void MeshEditSession::setScanProgress(ScanProgress progress, std::size_t interval)
{
    progress_ = std::move(progress);
    // reportProgress takes a remainder by the interval, so zero is turned into 1, which reports
    // after every element.
    progressInterval_ = interval > 0 ? interval : 1;
}

const char *MeshEditSession::surfaceName(std::size_t index)
{
    if (index >= mesh_.surfaces.size())
        return nullptr;
    // Surfaces are only ever appended (or removed again from the end by a discarded edit), so
    // the copies stay in step by index; a deque keeps the earlier copies where they are. Only
    // the copy asked for is brought up to date, so that a walk over the list stays linear.
    while (surfaceNames_.size() > mesh_.surfaces.size())
        surfaceNames_.pop_back();
    while (surfaceNames_.size() < mesh_.surfaces.size())
        surfaceNames_.push_back(mesh_.surfaces[surfaceNames_.size()].name);
    // A name can differ at an unchanged count, for instance when a discarded edit's surface was
    // replaced by another. Assigning changes the text behind a pointer returned earlier for this
    // index.
    if (surfaceNames_[index] != mesh_.surfaces[index].name)
        surfaceNames_[index] = mesh_.surfaces[index].name;
    return surfaceNames_[index].c_str();
}

// Finds a surface by name through an index that is extended as surfaces are added. It can throw
// bad_alloc, which the C services catch.
std::optional<std::uint32_t> MeshEditSession::surfaceIndex(std::string_view name)
{
    // More surfaces indexed than exist means that some were removed from the end, so the index
    // starts afresh.
    if (surfacesIndexed_ > mesh_.surfaces.size()) {
        surfaceIndex_.clear();
        surfacesIndexed_ = 0;
    }
    for (; surfacesIndexed_ < mesh_.surfaces.size(); ++surfacesIndexed_)
        surfaceIndex_.emplace(mesh_.surfaces[surfacesIndexed_].name,
                              static_cast<std::uint32_t>(surfacesIndexed_)); // the first one stays
    const auto found = surfaceIndex_.find(std::string(name));
    // The hit is checked against the mesh, because surfaces may have been removed and others added
    // without the count showing it.
    if (found != surfaceIndex_.end() && mesh_.surfaces[found->second].name == name)
        return found->second;
    // The slower search settles both a miss and a stale hit. If it finds a name the index lacked,
    // or the index held a wrong entry, the index is dropped; a name unknown to both leaves it in
    // place.
    const std::optional<std::uint32_t> listed = findSurface(mesh_, name);
    if (listed || found != surfaceIndex_.end()) {
        // The layer changed under the index: build it again at the next look-up.
        surfaceIndex_.clear();
        surfacesIndexed_ = 0;
    }
    return listed;
}

} // namespace kempt::host
