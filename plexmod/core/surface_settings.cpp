/*
 * Keeps the linked list of surface records that settings and growth work from: builds it from the
 * layer's polygons, fills each record with defaults and host colours, looks records up and frees
 * them. collectSurfaces runs one polygon scan in which collectPolygon finds or creates the record
 * of a polygon's surface, then adds the polygon's area and count to it. The areas come from the
 * polygon user buffers, so measureLayer has to run first. The head, the selected record and the
 * record count live in the ModelerCore and have to change together. A record owns its host data
 * block, guide vertices and clip object, and releaseSurfaceSettings frees them with it.
 */
#include "plexmod/core/surface_settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plexmod/core/layer_polygons.h"
#include "plexmod/geometry/bsp_tree.h"
#include "plexmod/util/messages.h"

namespace kempt::plexmod {

namespace {

// Byte values of the host's surface sub-chunks are scaled by this into 0..1 fractions.
constexpr double BYTE_TO_FRACTION = 0.003921569;

// Stores at most SURFACE_NAME_SIZE - 1 characters, the same cut surfaceNameKey and
// surfaceNameMatches make, so an overlong host name still finds its record. A null name is stored
// as the empty string.
void copyName(SurfaceSettings &record, const char *surfaceName)
{
    std::strncpy(record.name, surfaceName ? surfaceName : "", SURFACE_NAME_SIZE - 1);
    // strncpy writes no terminator when the name fills the whole count, so the last byte is set
    // here.
    record.name[SURFACE_NAME_SIZE - 1] = '\0';
}

// Stands in for readSurfaceAttributes when the host has no data block for the surface, setting the
// same fields it would.
void setHostColours(SurfaceSettings &record, float grey, float diffuse, float specular,
                    float glossiness)
{
    record.surfaceColor[0] = grey;
    record.surfaceColor[1] = grey;
    record.surfaceColor[2] = grey;
    record.surfaceDiffuse = diffuse;
    record.surfaceSpecular = specular;
    record.surfaceGlossiness = glossiness;
}

// Asks the host for the surface's data block. Returns true when the record got one. A block
// of size 0 counts as none (and is freed if the host handed one out anyway).
bool fetchHostSurfaceData(const ModelerCore &state, SurfaceSettings &record,
                          const char *surfaceName)
{
    // Cleared before the early returns, so a record that gets no block holds null and size 0,
    // which readSurfaceAttributes and releaseSurfaceSettings both accept.
    record.hostSurfaceData = nullptr;
    record.hostSurfaceSize = 0;
    if (!state.surfaceFuncs || !state.surfaceFuncs->data)
        return false;
    int size = 0;
    void *block = state.surfaceFuncs->data(surfaceName, &size);
    if (size <= 0 || !block) {
        std::free(block);
        return false;
    }
    // From here the record owns the block, and releaseSurfaceSettings returns it with std::free.
    record.hostSurfaceData = block;
    record.hostSurfaceSize = size;
    return true;
}

// One polygon-scan of the surface collection: the core it fills and the index that keeps each
// polygon's look-up and each append constant-time: the first record of every name (as
// findSurfaceSettings would find it) and the list's tail.
struct SurfaceCollection {
    ModelerCore *core;
    SurfaceNameIndex<SurfaceSettings *> firstByName;
    SurfaceSettings *tail = nullptr;

    // Starts from the records already listed, so a scan over a filled list extends it. emplace
    // leaves an existing key alone, which makes the first of several equal names the one found.
    // The loop ends with tail on the last record, or null for an empty list.
    explicit SurfaceCollection(ModelerCore &state) : core(&state)
    {
        firstByName.reserve(std::size_t(state.surfaceCount > 0 ? state.surfaceCount : 0) + 16);
        for (SurfaceSettings *r = state.surfaceList; r; r = r->next) {
            firstByName.emplace(surfaceNameKey(r->name), r);
            tail = r;
        }
    }

    SurfaceSettings *find(const char *surfaceName) const
    {
        if (!surfaceName)
            return nullptr;
        const auto found = firstByName.find(surfaceNameKey(surfaceName));
        return found == firstByName.end() ? nullptr : found->second;
    }

    // Appends the record (its name set) to the index and the list; an earlier record of the
    // same name stays the one found. False, with nothing appended, when memory runs out.
    bool append(SurfaceSettings *record)
    {
        // The index entry is the only step that can fail, so it comes before any list pointer
        // changes. Catching here also keeps the exception from leaving the scan callback through
        // the host's polygonScan.
        try {
            firstByName.emplace(surfaceNameKey(record->name), record);
        } catch (const std::bad_alloc &) {
            return false;
        }
        if (tail)
            tail->next = record;
        else
            core->surfaceList = record;
        tail = record;
        return true;
    }
};

int collectPolygon(SurfaceCollection &scan, const HostPolygonInfo &polygon)
{
    if (!isGrowablePolygon(polygon))
        return 0;
    ModelerCore &state = *scan.core;

    // The record of the polygon's name, created when there is none. It also gets the
    // polygon's area: a null name matches no record, so such a polygon makes a record of its
    // own, as does the first polygon when its record is renamed "Default".
    SurfaceSettings *record = nullptr;
    if (!state.surfaceList) {
        record = createSurfaceSettings();
        if (!record)
            return reportNoMemory(state.messages);
        // Counted before initSurfaceSettings, which derives the display list numbers from
        // surfaceCount. The other branch increments first for the same reason.
        state.surfaceCount = 1;
        initSurfaceSettings(*record, state);
        copyName(*record, polygon.surface);
        state.currentSurface = record;
        if (fetchHostSurfaceData(state, *record, polygon.surface)) {
            readSurfaceAttributes(*record);
        } else {
            // Renamed before append, so the index files the record under "Default" and not under
            // the polygon's surface name.
            copyName(*record, "Default");
            setHostColours(*record, 0.9f, 1.0f, 0.0f, 16.0f);
        }
        if (!scan.append(record)) {
            // The record is not in the list yet, so releaseSurfaceList would never reach it.
            // currentSurface already points at it and has to be cleared as well.
            releaseSurfaceSettings(record);
            state.surfaceCount = 0;
            state.currentSurface = nullptr;
            return reportNoMemory(state.messages);
        }
    } else {
        record = scan.find(polygon.surface);
        if (!record) {
            record = createSurfaceSettings();
            if (!record)
                return reportNoMemory(state.messages);
            ++state.surfaceCount;
            copyName(*record, polygon.surface);
            if (fetchHostSurfaceData(state, *record, polygon.surface))
                readSurfaceAttributes(*record);
            else
                setHostColours(*record, 0.8f, 0.8f, 0.8f, 0.5f);
            // Can run after the name and colours are set because it touches neither. It must run
            // before the area is added below, since it zeroes surfaceArea and polygonCount.
            initSurfaceSettings(*record, state);
            if (!scan.append(record)) {
                releaseSurfaceSettings(record);
                --state.surfaceCount;
                return reportNoMemory(state.messages);
            }
        }
    }
    SurfaceSettings *owner = record;
    const auto *userData = static_cast<const PolygonUserData *>(polygon.userData);
    // A degenerate polygon adds area 0 but is still counted in polygonCount.
    if (userData)
        owner->surfaceArea += userData->area;
    ++owner->polygonCount;
    return 0;
}

} // namespace

SurfaceSettings *createSurfaceSettings()
{
    return new (std::nothrow) SurfaceSettings();
}

void releaseSurfaceSettings(SurfaceSettings *record)
{
    if (!record)
        return;
    std::free(record->hostSurfaceData);
    std::free(record->guideVertices);
    releaseClipObject(*record);
    delete record;
}

void releaseClipObject(SurfaceSettings &record)
{
    freeFaceList(record.clipFaces);
    bspFree(record.clipTree);
}

// The tree is shared by every surface, so it belongs to the core and is not freed with any record.
void releaseSelfCollision(ModelerCore &core)
{
    bspFree(core.selfCollisionTree);
}

void releaseSurfaceList(ModelerCore &state)
{
    SurfaceSettings *record = state.surfaceList;
    while (record) {
        // Read before the release, which deletes the record holding the link.
        SurfaceSettings *next = record->next;
        releaseSurfaceSettings(record);
        record = next;
    }
    state.surfaceList = nullptr;
    state.currentSurface = nullptr;
    state.surfaceCount = 0;
}

// Sets the defaults of a newly created record. It frees nothing and leaves the name, host data,
// surface colours, guideVertices and clip object as they are.
void initSurfaceSettings(SurfaceSettings &record, const ModelerCore &state)
{
    const int k = state.surfaceCount;
    record.segmentQty = 3;
    record.fiberSides = 1;
    record.surfaceArea = 0.0;
    record.fiberQty = 100;
    record.fiberLength = state.extent > 0.0 ? state.extent : 0.2;
    record.fiberRadius = 0.005;
    record.taper = 0.0;
    record.sideAngle = 0;
    record.uvBiasPoint[0] = 0.0;
    record.uvBiasPoint[1] = 0.0;
    record.uvBiasHeading = 0.0;
    record.uvBiasTilt = 0.0;
    record.curl = 0.0;
    record.curlTurns = 1.0;
    record.kink = 0.0;
    record.jitter[0] = 0.0;
    record.jitter[1] = 0.0;
    record.jitter[2] = 0.0;
    record.gravityStrength = 0.3;
    record.gravityDir = Vec3{0.0, -1.0, 0.0};
    record.dirBias = Vec3{0.0, 1.0, 0.0};
    record.guideCount = 4;
    record.guidePolygonIndex = 0;
    std::memset(record.guidePoints, 0, sizeof record.guidePoints);
    std::memset(record.guideOffsets, 0, sizeof record.guideOffsets);
    record.guideVertexCount = 0;
    record.guideNormal = Vec3{};
    record.polygonCount = 0;
    // k already counts this record, so the first one gets lists 2, 1001 and 3001 and outline list
    // 6001.
    record.previewList[0] = k + 1;
    record.previewList[1] = k + 1000;
    record.previewList[2] = k + 3000;
    record.clipOutlineList = k + 6000;
    record.reserved16 = 0;
    record.lengthVariation = 0;
    record.fiberColor[0] = 0.8f;
    record.fiberColor[1] = 0.8f;
    record.fiberColor[2] = 0.5f;
    record.fiberColor[3] = 0.7f;
    record.fiberSpecular = 1.0f;
    record.fiberShininess = 128.0f;
    record.randomizeCurling = 0;
    record.guideSplineType = 1;
    record.hidden = 0;
    record.grow = 0;
    record.guideOn = 0;
    record.previewDirty = 1;
    record.guidePickPending = 0;
    record.lengthClipOn = 0;
    record.clipObjectOn = 0;
    record.clipOutlineHidden = 0;
    record.clipPlaneAngles[0] = 0.0;
    record.clipPlaneAngles[1] = 1.0;
    record.clipPlaneAngles[2] = 0.0;
    record.clipPlanePoint[0] = 0.0;
    record.clipPlanePoint[1] = 0.0;
    record.clipPlanePoint[2] = 0.0;
    record.clipPlaneSize = 1.0;
    resetSurfaceRngs(record);
}

// All generators start from the same state but advance separately, so extra draws from one, say
// for jitter, do not shift the numbers another yields.
void resetSurfaceRngs(SurfaceSettings &record)
{
    const FiberRng seeded{33, 16807};
    record.placementRng = seeded;
    record.spareRng = seeded;
    record.lengthRng = seeded;
    record.jitterRng[0] = seeded;
    record.jitterRng[1] = seeded;
    record.jitterRng[2] = seeded;
    record.curlRng = seeded;
}

// Searches the raw block once per tag, byte by byte, without parsing its structure. A tag that is
// not found leaves its field as it was, and without a block the size is 0 and nothing is read. The
// search goes on after a match, so the last complete occurrence wins.
void readSurfaceAttributes(SurfaceSettings &record)
{
    const auto *block = static_cast<const unsigned char *>(record.hostSurfaceData);
    const long size = block ? record.hostSurfaceSize : 0;
    struct Tag {
        const char *name;
        long valueEnd; // bytes from the tag start to the end of the value read
        long skip;     // bytes jumped on a match, before the one more
    };
    // valueEnd covers the four letters, two bytes that are passed over and the value: three colour
    // bytes end at 9, a two-byte level at 8.
    const Tag tags[4] = {{"COLR", 9, 9}, {"DIFF", 8, 7}, {"SPEC", 8, 7}, {"GLOS", 8, 7}};
    float *const levels[4] = {nullptr, &record.surfaceDiffuse, &record.surfaceSpecular,
                              &record.surfaceGlossiness};

    for (int t = 0; t < 4; ++t) {
        const Tag &tag = tags[t];
        long pos = 0;
        while (pos < size) {
            if (block[pos] != static_cast<unsigned char>(tag.name[0])) {
                ++pos;
                continue;
            }
            if (pos + 4 > size || std::memcmp(block + pos, tag.name, 4) != 0) {
                pos += 3 + 1;
                continue;
            }
            // A value cut off by the end of the block is not read.
            if (pos + tag.valueEnd <= size) {
                const unsigned char *value = block + pos + 6;
                if (t == 0) {
                    record.surfaceColor[0] = static_cast<float>(value[0] * BYTE_TO_FRACTION);
                    record.surfaceColor[1] = static_cast<float>(value[1] * BYTE_TO_FRACTION);
                    record.surfaceColor[2] = static_cast<float>(value[2] * BYTE_TO_FRACTION);
                } else {
                    // The level is big-endian: bytes 0 and 128 give 128, stored as about 0.502.
                    const int level = (value[0] << 8) | value[1];
                    *levels[t] = static_cast<float>(level * BYTE_TO_FRACTION);
                }
            }
            // Moves 10 bytes past the start of a COLR tag and 8 past the others.
            pos += tag.skip + 1;
        }
    }
}

// The data pointer must be a SurfaceCollection, not the ModelerCore that measurePolygon takes. A
// non-zero result stops the scan.
int collectSurface(void *collection, const HostPolygonInfo *polygon)
{
    if (!collection || !polygon)
        return 0;
    return collectPolygon(*static_cast<SurfaceCollection *>(collection), *polygon);
}

int collectSurfaces(ModelerCore &state)
{
    if (!state.meshEdit)
        return 0;
    // Covers building the index, which allocates before the scan starts; append handles its own
    // failures.
    try {
        SurfaceCollection scan(state);
        return state.meshEdit->polygonScan(state.meshEdit->state, collectSurface, &scan,
                                           HOST_LAYER_ACTIVE);
    } catch (const std::bad_alloc &) {
        return reportNoMemory(state.messages);
    }
}

// The view points into the caller's characters, so it is valid only while they stay in place
// unchanged. The name must not be null; SurfaceCollection::find checks that first.
std::string_view surfaceNameKey(const char *surfaceName)
{
    return std::string_view(surfaceName, strnlen(surfaceName, SURFACE_NAME_SIZE - 1));
}

// Compares only the characters a record can store, so names that differ beyond that length count
// as the same surface.
bool surfaceNameMatches(const SurfaceSettings &record, const char *surfaceName)
{
    if (!surfaceName)
        return false;
    return std::strncmp(record.name, surfaceName, SURFACE_NAME_SIZE - 1) == 0;
}

SurfaceSettings *findSurfaceSettings(const ModelerCore &state, const char *surfaceName)
{
    for (SurfaceSettings *record = state.surfaceList; record; record = record->next)
        if (surfaceNameMatches(*record, surfaceName))
            return record;
    return nullptr;
}

// Positions count from 0 in list order; a negative one or one past the end gives null.
SurfaceSettings *surfaceAtPosition(const ModelerCore &state, int position)
{
    if (position < 0)
        return nullptr;
    SurfaceSettings *record = state.surfaceList;
    for (int i = 0; record && i < position; ++i)
        record = record->next;
    return record;
}

// An invalid position leaves the current selection as it was.
bool selectSurface(ModelerCore &state, int position)
{
    SurfaceSettings *record = surfaceAtPosition(state, position);
    if (!record)
        return false;
    state.currentSurface = record;
    return true;
}

// Higher glossiness gives a lower result, but only above 256: 16 gives 248, clamped to 128, while
// 400 gives 56 and anything from 512 up gives 0.
float surfaceShininess(const SurfaceSettings &record)
{
    return std::clamp(256.0f - 0.5f * record.surfaceGlossiness, 0.0f, 128.0f);
}

} // namespace kempt::plexmod
