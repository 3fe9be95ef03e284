#include "plexmod/geometry/clip_object.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "plexmod/util/messages.h"

namespace kempt::plexmod {

namespace {

const char *const NOT_AN_OBJECT = "Try a LightWave Object File";
const char *const FATAL_FILE_ERROR = "Fatal file error!";
const char *const BAD_READ = "bad read!";
const char *const END_OF_FILE = "end of file!";
const char *const NON_PLANAR_1 = "Non-planar or convex polygons in";
const char *const NON_PLANAR_2 = "clipping objects are not allowed.";

// Bytes of one point record: three 32-bit floats.
constexpr std::uint32_t POINT_BYTES = 12;

// Reads the object file in the reader's small steps. Keeps the last two bytes read (the
// polygon chunk search looks at them) and counts the bytes read since the last mark.
class ObjectFileReader {
public:
    explicit ObjectFileReader(std::FILE *file) : file_(file) {}

    bool read(unsigned char *bytes, std::size_t count)
    {
        const std::size_t got = std::fread(bytes, 1, count, file_);
        counted_ += got;
        if (got >= 2) {
            last_[0] = bytes[got - 2];
            last_[1] = bytes[got - 1];
        } else if (got == 1) {
            last_[0] = last_[1];
            last_[1] = bytes[0];
        }
        return got == count;
    }

    bool readU2(std::uint16_t &value)
    {
        unsigned char b[2];
        if (!read(b, 2))
            return false;
        value = std::uint16_t((b[0] << 8) | b[1]);
        return true;
    }

    bool readU4(std::uint32_t &value)
    {
        unsigned char b[4];
        if (!read(b, 4))
            return false;
        value = (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) |
                (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
        return true;
    }

    bool readF4(float &value)
    {
        std::uint32_t bits = 0;
        if (!readU4(bits))
            return false;
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }

    // A read error counts as the end too, so that no search loops on a failing stream.
    bool atEnd() const { return std::feof(file_) || std::ferror(file_); }
    bool atEndOfFile() const { return std::feof(file_) != 0; }

    bool lastTwoAre(const char *two) const { return last_[0] == two[0] && last_[1] == two[1]; }

    // Reads past `count` bytes (and the pad byte of an odd count) without keeping them, so
    // that no search looks inside them. False when the file ends first.
    bool skip(std::uint32_t count)
    {
        std::uint64_t left = std::uint64_t(count) + (count & 1u);
        unsigned char block[4096];
        while (left > 0) {
            const std::size_t step = left < sizeof block ? std::size_t(left) : sizeof block;
            const std::size_t got = std::fread(block, 1, step, file_);
            counted_ += got;
            if (got != step)
                break;
            left -= step;
        }
        last_[0] = last_[1] = 0;
        return left == 0;
    }

    void mark() { counted_ = 0; }
    std::uint64_t countedSinceMark() const { return counted_; }

private:
    std::FILE *file_;
    unsigned char last_[2] = {0, 0};
    std::uint64_t counted_ = 0;
};

bool bytesAre(const unsigned char *bytes, const char *text)
{
    return std::memcmp(bytes, text, std::strlen(text)) == 0;
}

// Called with the pair just read by a chunk search. When it and the next pair are "SRFS",
// the surface name chunk is skipped by its size: a name such as "PNTSbox" must not be taken
// for a chunk tag. Returns false at the end of the file; otherwise `pair` holds the next pair
// for the search to examine, or `skipped` is set (the search reads on).
bool skipSurfaceNames(ObjectFileReader &reader, unsigned char pair[2], bool &skipped)
{
    skipped = false;
    bool tagFound = false;
    while (!tagFound && bytesAre(pair, "SR")) {
        if (!reader.read(pair, 2))
            return false;
        tagFound = bytesAre(pair, "FS");
    }
    if (!tagFound)
        return true;
    std::uint32_t size = 0;
    if (!reader.readU4(size) || !reader.skip(size))
        return false;
    skipped = true;
    return true;
}

// Steps 3 and 4: the search for "PNTS" and the point table. The search ends quietly at the
// end of the file (no points); false for a point chunk that cannot be used.
bool readPoints(ObjectFileReader &reader, std::vector<Vec3> &points)
{
    unsigned char pair[2];
    for (;;) {
        if (!reader.read(pair, 2))
            return true;
        bool skipped = false;
        if (!skipSurfaceNames(reader, pair, skipped))
            return true;
        if (skipped || !bytesAre(pair, "PN"))
            continue;
        if (!reader.read(pair, 2))
            return true;
        if (bytesAre(pair, "TS"))
            break;
    }
    std::uint32_t size = 0;
    if (!reader.readU4(size))
        return false;
    const std::uint32_t pointCount = size / POINT_BYTES;
    if (pointCount > std::uint32_t(CLIP_OBJECT_MAX_POINTS))
        return false;
    try {
        points.resize(pointCount);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (Vec3 &p : points) {
        float x, y, z;
        if (!reader.readF4(x) || !reader.readF4(y) || !reader.readF4(z))
            return false;
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            return false;
        p = Vec3{x, y, z};
    }
    return true;
}

// Step 7, the counting pass, which also checks every record the second pass will use: it
// lies wholly in the file, a used polygon fits the index buffer and names existing points.
bool countPolygons(ObjectFileReader &reader, std::uint32_t chunkSize, std::uint32_t pointCount,
                   std::uint32_t &polygonCount)
{
    polygonCount = 0;
    reader.mark();
    while (reader.countedSinceMark() < chunkSize && !reader.atEnd()) {
        std::uint16_t vertexCount = 0;
        if (!reader.readU2(vertexCount))
            return false;
        const bool used = vertexCount >= 3;
        if (used && vertexCount > CLIP_OBJECT_MAX_POLYGON_VERTICES)
            return false;
        for (int i = 0; i < vertexCount; ++i) {
            std::uint16_t index = 0;
            if (!reader.readU2(index))
                return false;
            if (used && index >= pointCount)
                return false;
        }
        std::uint16_t surface = 0;
        if (!reader.readU2(surface))
            return false;
        if (++polygonCount > std::uint32_t(CLIP_OBJECT_MAX_POLYGONS))
            return false;
    }
    return true;
}

// A face of the polygon's points in order, closed; null when memory runs out.
BspFace *faceOfPolygon(const std::vector<Vec3> &points, const std::uint16_t *indices, int count)
{
    BspFace *face = newBspFace();
    if (!face)
        return nullptr;
    BspVertex **tail = &face->vertices;
    for (int i = 0; i <= count; ++i) {
        const Vec3 &p = points[indices[i < count ? i : 0]];
        BspVertex *vertex = newBspVertex(p.x, p.y, p.z);
        if (!vertex) {
            freeFaceList(face);
            return nullptr;
        }
        *tail = vertex;
        tail = &vertex->next;
    }
    return face;
}

bool facePlanar(const BspFace &face)
{
    for (const BspVertex *v = face.vertices; v && v->next; v = v->next) {
        if (!(std::fabs(planeDistance(face.plane, v->x, v->y, v->z)) <= PLANE_TOLERANCE))
            return false;
    }
    return true;
}

} // namespace

int readClipObject(std::FILE *file, BspFace *&faces, const ClipOutlineSink &outline,
                   const HostMessageFuncs *messages)
{
    if (!file)
        return 0;
    ObjectFileReader reader(file);

    unsigned char tag[4];
    if (!reader.read(tag, 4) || tag[1] != 'O' || tag[2] != 'R' || tag[3] != 'M') {
        showInfo(messages, NOT_AN_OBJECT);
        return 0;
    }
    std::uint32_t formSize = 0;
    if (!reader.readU4(formSize) || !reader.read(tag, 4) || !bytesAre(tag, "LWOB")) {
        showInfo(messages, NOT_AN_OBJECT);
        return 0;
    }
    freeFaceList(faces);

    std::vector<Vec3> points;
    if (!readPoints(reader, points)) {
        showError(messages, FATAL_FILE_ERROR);
        return 0;
    }

    // Step 5: from the last two bytes read on, look for "PO"; the next two are not compared.
    unsigned char pair[2];
    while (!reader.lastTwoAre("PO")) {
        bool skipped = false;
        if (!reader.read(pair, 2) || !skipSurfaceNames(reader, pair, skipped))
            break;
    }
    reader.read(pair, 2);
    std::uint32_t chunkSize = 0;
    if (reader.atEnd() || !reader.readU4(chunkSize)) {
        showError(messages, FATAL_FILE_ERROR);
        return 0;
    }
    const long chunkStart = std::ftell(file);
    std::uint32_t polygonCount = 0;
    if (chunkStart < 0 ||
        !countPolygons(reader, chunkSize, std::uint32_t(points.size()), polygonCount) ||
        std::fseek(file, chunkStart, SEEK_SET) != 0) {
        showError(messages, FATAL_FILE_ERROR);
        return 0;
    }

    if (outline.begin)
        outline.begin(outline.data);

    BspFace *tail = nullptr;
    bool nonPlanar = false;
    bool readFailed = false;
    bool fatal = false; // memory ran out, or the file changed since the first pass
    std::uint16_t indices[CLIP_OBJECT_MAX_POLYGON_VERTICES];
    for (std::uint32_t k = 0; k < polygonCount && !readFailed && !fatal; ++k) {
        std::uint16_t vertexCount = 0;
        if (!reader.readU2(vertexCount)) {
            readFailed = true;
            break;
        }
        if (vertexCount < 3) {
            std::uint16_t unused = 0;
            for (int i = 0; i <= vertexCount && !readFailed; ++i)
                readFailed = !reader.readU2(unused);
            continue;
        }
        // The first pass checked the count and the indices; a file that changed since then
        // is refused.
        if (vertexCount > CLIP_OBJECT_MAX_POLYGON_VERTICES) {
            fatal = true;
            break;
        }
        for (int i = 0; i < vertexCount && !readFailed && !fatal; ++i) {
            readFailed = !reader.readU2(indices[i]);
            fatal = !readFailed && indices[i] >= points.size();
        }
        if (readFailed || fatal)
            break;

        BspFace *face = faceOfPolygon(points, indices, vertexCount);
        if (!face) {
            fatal = true;
            break;
        }
        face->plane = planeFromPoints(points[indices[0]], points[indices[1]], points[indices[2]]);
        if (planeIsDegenerate(face->plane)) {
            nonPlanar = true;
            freeFaceList(face);
        } else {
            if (!facePlanar(*face))
                nonPlanar = true;
            if (tail)
                tail->next = face;
            else
                faces = face;
            tail = face;
        }
        std::uint16_t surface = 0;
        if (!reader.readU2(surface)) {
            readFailed = true;
            break;
        }

        if (outline.loop)
            outline.loop(outline.data, points.data(), indices, vertexCount);
    }
    if (outline.end)
        outline.end(outline.data);

    if (readFailed) {
        showError(messages, BAD_READ);
        if (reader.atEndOfFile())
            showError(messages, END_OF_FILE);
        return 0;
    }
    if (fatal) {
        showError(messages, FATAL_FILE_ERROR);
        return 0;
    }
    if (nonPlanar) {
        showError(messages, NON_PLANAR_1, NON_PLANAR_2);
        return 0;
    }
    return 1;
}

int collectSelfCollisionFace(void *data, const HostPolygonInfo *polygon)
{
    auto *collected = static_cast<SelfCollisionFaces *>(data);
    if (!collected || !polygon || polygon->vertexCount <= 2 || !polygon->vertices)
        return 0;
    HostMeshEditOp *edit = collected->meshEdit;
    if (!edit || !edit->pointInfo)
        return 0;

    BspFace *face = newBspFace();
    if (!face) {
        collected->outOfMemory = true;
        return 0;
    }
    Vec3 firstThree[3];
    BspVertex **tail = &face->vertices;
    for (int i = 0; i <= polygon->vertexCount; ++i) {
        Vec3 p;
        if (i < polygon->vertexCount) {
            // The record is valid only until the next call into the edit: copy it at once.
            const HostPointInfo *point = edit->pointInfo(edit->state, polygon->vertices[i]);
            if (!point) {
                freeFaceList(face);
                return 0;
            }
            p = Vec3{point->position[0], point->position[1], point->position[2]};
            if (i < 3)
                firstThree[i] = p;
        } else {
            p = firstThree[0];
        }
        BspVertex *vertex = newBspVertex(p.x, p.y, p.z);
        if (!vertex) {
            freeFaceList(face);
            collected->outOfMemory = true;
            return 0;
        }
        *tail = vertex;
        tail = &vertex->next;
    }
    face->plane = planeFromPoints(firstThree[0], firstThree[1], firstThree[2]);
    if (planeIsDegenerate(face->plane)) {
        freeFaceList(face);
        return 0;
    }
    if (collected->tail)
        collected->tail->next = face;
    else
        collected->head = face;
    collected->tail = face;
    return 0;
}

} // namespace kempt::plexmod
