/*
 * Tests the clip object reader and the self-collision face collector against small meshes built in
 * memory. Each read test assembles a big-endian object file byte by byte, hands a temporary file
 * or a fake stream to `readClipObject`, then checks the result, the recorded messages, the face
 * list and the pixels drawn by the compiled display list. The collector tests feed polygons one at
 * a time, with point positions served from a static table. Message log, GL context, allocator
 * hooks and point table are shared by the whole program, so a test sets or clears what it uses
 * before calling the code under test.
 */
#include "plexmod/geometry/clip_object.h"
#include "plexmod/preview/clip_drawing.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bsp_test_meshes.h"

using namespace kempt;
using namespace kempt::plexmod;
using namespace kempt::plexmod::testing;

namespace {

// --- Object files ---------------------------------------------------------------------------

struct Point3 {
    float x, y, z;
};

using Bytes = std::vector<unsigned char>;

// Writes the high byte first; anything above 16 bits is dropped, so callers keep counts and
// indices below 65536.
void putU2(Bytes &b, unsigned value)
{
    b.push_back(static_cast<unsigned char>(value >> 8));
    b.push_back(static_cast<unsigned char>(value));
}

// Two big-endian halves, high half first: 0x00010002 becomes 00 01 00 02.
void putU4(Bytes &b, std::uint32_t value)
{
    putU2(b, value >> 16);
    putU2(b, value & 0xffffu);
}

// Copies exactly four characters and no terminator, so `tag` must hold at least four.
void putTag(Bytes &b, const char *tag)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(tag[i]));
}

// Writes the float's own bit pattern, taken with `memcpy` because reading it through a cast
// pointer would break the aliasing rules. 1.0f is 0x3f800000 and comes out as 3f 80 00 00.
void putF4(Bytes &b, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putU4(b, bits);
}

// Overwrites four bytes in place and never grows the buffer, so `at + 4` must not pass its end. It
// fills in chunk sizes once they are known, and lets tests falsify them.
void setU4(Bytes &b, size_t at, std::uint32_t value)
{
    Bytes v;
    putU4(v, value);
    std::copy(v.begin(), v.end(), b.begin() + long(at));
}

// An SRFS chunk: each name zero-terminated and padded to an even length.
void putSurfaceNames(Bytes &b, const std::vector<std::string> &names)
{
    putTag(b, "SRFS");
    // The size is unknown until the names are written, so a zero holds its place and is patched at
    // the end. The value leaves out the size field itself, hence the 4 subtracted there.
    const size_t sizeAt = b.size();
    putU4(b, 0);
    for (const std::string &name : names) {
        b.insert(b.end(), name.begin(), name.end());
        b.push_back(0);
        // Testing the whole buffer's length works because everything written before a name has an
        // even length. "Skin" and its zero make five bytes and get a pad byte, six in all;
        // "Default" makes eight and gets none.
        if (b.size() % 2 != 0)
            b.push_back(0);
    }
    setU4(b, sizeAt, std::uint32_t(b.size() - sizeAt - 4));
}

// FORM, LWOB, PNTS, SRFS, POLS (surface 1 for every polygon), big-endian as the format has it;
// with `surfacesFirst` the SRFS chunk comes before PNTS instead.
Bytes objectFile(const std::vector<Point3> &points,
                 const std::vector<std::vector<unsigned>> &polygons,
                 const std::vector<std::string> &surfaces = {"Default"},
                 bool surfacesFirst = false)
{
    Bytes b;
    putTag(b, "FORM");
    // Placeholder for the size of the whole form, patched last because it covers every chunk that
    // follows.
    putU4(b, 0);
    putTag(b, "LWOB");
    if (surfacesFirst)
        putSurfaceNames(b, surfaces);
    putTag(b, "PNTS");
    // Twelve bytes per point, three 4-byte floats. For the box this is 8 * 12 = 96, and the field
    // sits at offset 16, which the tests that falsify the point count rely on.
    putU4(b, std::uint32_t(points.size() * 12));
    for (const Point3 &p : points) {
        putF4(b, p.x);
        putF4(b, p.y);
        putF4(b, p.z);
    }
    if (!surfacesFirst)
        putSurfaceNames(b, surfaces);
    putTag(b, "POLS");
    const size_t sizeAt = b.size();
    putU4(b, 0);
    for (const std::vector<unsigned> &polygon : polygons) {
        // A polygon record is a vertex count, that many point indices and a surface number, each
        // two bytes. A quad takes 2 + 4 * 2 + 2 = 12 bytes; an empty polygon still takes four.
        putU2(b, unsigned(polygon.size()));
        for (unsigned index : polygon)
            putU2(b, index);
        putU2(b, 1);
    }
    setU4(b, sizeAt, std::uint32_t(b.size() - sizeAt - 4));
    // The form size excludes the tag and the size field, eight bytes. The box file is 212 bytes
    // long, so 204 is stored here, and 72 in the polygon chunk for its six quads.
    setU4(b, 4, std::uint32_t(b.size() - 8));
    return b;
}

// The corners of [-1, 1]^3, corner i at x = bit 2, y = bit 1, z = bit 0.
std::vector<Point3> boxPoints()
{
    std::vector<Point3> points;
    for (int i = 0; i < 8; ++i)
        points.push_back(Point3{i & 4 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 1 ? 1.f : -1.f});
    return points;
}

// The box's six outward quads as point indices, in the order of boxQuads.
std::vector<std::vector<unsigned>> boxPolygons()
{
    std::vector<std::vector<unsigned>> polygons;
    for (const Quad &q : boxQuads(1.0)) {
        std::vector<unsigned> polygon;
        // Inverts the numbering of `boxPoints`: the corner (1, -1, 1) gives 4 | 0 | 1 = 5, and
        // point 5 has bits 2 and 0 set, so it lies at that same corner.
        for (const Vec3 &c : q.corners)
            polygon.push_back((c.x > 0 ? 4u : 0u) | (c.y > 0 ? 2u : 0u) | (c.z > 0 ? 1u : 0u));
        polygons.push_back(polygon);
    }
    return polygons;
}

Bytes boxFile()
{
    return objectFile(boxPoints(), boxPolygons());
}

// A FILE opened for binary reading on a copy of the bytes.
struct OpenFile {
    // `file` stays null when no temporary file can be made, so the user must test it. The object
    // owns the stream, and closing it also deletes the temporary file.
    explicit OpenFile(const Bytes &bytes) : file(std::tmpfile())
    {
        if (file && !bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), file);
        // Goes back to the first byte; C also requires a repositioning call between writing to and
        // reading from the same stream.
        if (file)
            std::rewind(file);
    }
    ~OpenFile()
    {
        if (file)
            std::fclose(file);
    }
    std::FILE *file;
};

// --- Messages -----------------------------------------------------------------------------------

std::vector<std::string> shown;

// The second line may be null; when present it is joined with " / ", so a two-line message is one
// entry and differs from two separate messages.
void recordInfo(const char *line1, const char *line2)
{
    shown.push_back(std::string("info: ") + line1 + (line2 ? std::string(" / ") + line2 : ""));
}

void recordError(const char *line1, const char *line2)
{
    shown.push_back(std::string("error: ") + line1 + (line2 ? std::string(" / ") + line2 : ""));
}

const HostMessageFuncs messages{recordInfo, recordError};

const std::string notAnObject = "info: Try a LightWave Object File";
const std::string fatal = "error: Fatal file error!";
const std::string nonPlanar =
    "error: Non-planar or convex polygons in / clipping objects are not allowed.";

// --- OpenGL -------------------------------------------------------------------------------

// One off-screen context for the whole test program, so that display lists can be compiled
// and drawn.
constexpr int viewSize = 64;

class GlEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
        // The fatal assertion ends the setup here, since there is nothing to make current without
        // a context.
        ASSERT_NE(context_, nullptr);
        ASSERT_TRUE(
            OSMesaMakeCurrent(context_, pixels.data(), GL_UNSIGNED_BYTE, viewSize, viewSize));
    }
    void TearDown() override
    {
        // The context is released from the thread before it is destroyed.
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        OSMesaDestroyContext(context_);
    }
    // The context renders straight into this buffer, so it must keep its size and address while
    // the context is current. Static, so that `litNear` can read it without the environment
    // object.
    static inline std::vector<unsigned char> pixels =
        std::vector<unsigned char>(viewSize * viewSize * 4);

private:
    OSMesaContext context_ = nullptr;
};

// The initializer runs before `main`, so the environment is registered before any test starts.
// GoogleTest takes ownership of the object and deletes it.
const auto *glEnvironment = ::testing::AddGlobalTestEnvironment(new GlEnvironment);

// Draws a display list on black, looking down the view's -z axis at [-2, 2]^2 after turning
// the scene by `turnY` degrees about y (90 shows the drawn z along the view's x).
// (The feedback mode of this machine's GL crashes on lists of several line loops, so the
// outline is checked in pixels.)
void drawList(GLuint list, double turnY = 0.0)
{
    glViewport(0, 0, viewSize, viewSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Without the depth test no line can hide another, so every edge in the list reaches the
    // pixels.
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotated(turnY, 0, 1, 0);
    glCallList(list);
    // Makes sure drawing has finished before `litNear` reads the buffer.
    glFinish();
}

// Whether a drawn line passes within a pixel of view point (x, y).
bool litNear(double x, double y)
{
    // The view spans 4 units over 64 pixels, 16 to the unit: (1.0, 0.0) falls on pixel (48, 32).
    // Row 0 is the bottom one, so y needs no flip.
    const int px = int((x + 2) / 4 * viewSize);
    const int py = int((y + 2) / 4 * viewSize);
    for (int j = py - 1; j <= py + 1; ++j) {
        for (int i = px - 1; i <= px + 1; ++i) {
            // The 3 by 3 neighbourhood may reach over the border, where the index would leave the
            // buffer or wrap into the next row.
            if (i < 0 || j < 0 || i >= viewSize || j >= viewSize)
                continue;
            // Four bytes per pixel with red first. The background is black and the outline white,
            // so red alone tells them apart.
            if (GlEnvironment::pixels[size_t(j * viewSize + i) * 4] > 200)
                return true;
        }
    }
    return false;
}

// A display list number no test has compiled yet.
GLuint freshList()
{
    static GLuint next = 6001;
    return next++;
}

// --- Reading --------------------------------------------------------------------------------

struct ReadResult {
    int result = -1;
    BspFace *faces = nullptr;
    std::int32_t previewDirty = 0;
    GLuint list = 0;
    std::vector<std::string> messages;
    ~ReadResult() { freeFaceList(faces); }
};

// Fills a reference instead of returning a value because GoogleTest's fatal assertions compile
// only in functions returning void. Faces already in `out` are passed on to the reader, which a
// header test uses.
void readBytes(const Bytes &bytes, ReadResult &out)
{
    shown.clear();
    out.list = freshList();
    OpenFile file(bytes);
    ASSERT_NE(file.file, nullptr);
    out.result =
        readClipObject(file.file, out.faces, std::int32_t(out.list), out.previewDirty, &messages);
    // Copied out so that a later read, which clears the log, leaves this result's messages intact.
    out.messages = shown;
    // Reading an error flag also clears it, so an error raised by this read is reported here and
    // not blamed on a later one.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Every face is closed, has three or more vertices, a unit normal and lies in its plane.
void expectSoundFaces(const BspFace *faces)
{
    for (const BspFace *f = faces; f; f = f->next) {
        const std::vector<Vec3> v = verticesOf(*f);
        // The vertex list repeats its first vertex at the end, so a triangle has four entries and
        // a quad five.
        ASSERT_GE(v.size(), 4u);
        EXPECT_EQ(v.front().x, v.back().x);
        EXPECT_EQ(v.front().y, v.back().y);
        EXPECT_EQ(v.front().z, v.back().z);
        EXPECT_NEAR(f->plane.a * f->plane.a + f->plane.b * f->plane.b + f->plane.c * f->plane.c,
                    1.0, 1e-12);
        for (const Vec3 &p : v)
            EXPECT_LE(std::fabs(planeDistance(f->plane, p)), PLANE_TOLERANCE);
    }
}

} // namespace

TEST(ReadClipObject, ClosedBoxGivesOneFacePerPolygonInFileOrder)
{
    ReadResult read;
    readBytes(boxFile(), read);
    ASSERT_EQ(read.result, 1);
    EXPECT_TRUE(read.messages.empty());
    EXPECT_EQ(read.previewDirty, 1);
    ASSERT_EQ(faceCount(read.faces), 6);

    const std::vector<Point3> points = boxPoints();
    const std::vector<std::vector<unsigned>> polygons = boxPolygons();
    const BspFace *face = read.faces;
    // Walks list and polygons in step, which checks the order as well as the content.
    for (const std::vector<unsigned> &polygon : polygons) {
        const std::vector<Vec3> v = verticesOf(*face);
        ASSERT_EQ(v.size(), polygon.size() + 1);
        for (size_t i = 0; i <= polygon.size(); ++i) {
            // At `i == polygon.size()` the index wraps to 0, so the closing vertex is compared
            // with the polygon's first point.
            const Point3 &p = points[polygon[i % polygon.size()]];
            EXPECT_EQ(v[i].x, p.x);
            EXPECT_EQ(v[i].y, p.y);
            EXPECT_EQ(v[i].z, p.z);
        }
        const Plane expected = planeFromPoints(v[0], v[1], v[2]);
        EXPECT_EQ(face->plane.a, expected.a);
        EXPECT_EQ(face->plane.d, expected.d);
        EXPECT_EQ(face->plane.d, -1.0); // outward normals: the centre is on the negative side
        face = face->next;
    }

    // The outline: white lines along the box's edges (seen down z, its square), with culling
    // and lighting back on afterwards.
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    drawList(read.list);
    for (auto [x, y] : {std::pair{1.0, 0.3}, {-1.0, -0.4}, {0.2, 1.0}, {-0.6, -1.0}})
        EXPECT_TRUE(litNear(x, y)) << x << " " << y;
    // The centre stays black: the faces are outlined, not filled.
    EXPECT_FALSE(litNear(0.0, 0.0));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[1], 1.0f);
    EXPECT_EQ(colour[2], 1.0f);

    // The faces make the solid.
    BspNode *tree = bspBuild(read.faces);
    ASSERT_NE(tree, nullptr);
    CollisionRecord record;
    // The classification is -1 inside the solid and 1 outside it; z = 3 is well past the face at z
    // = 1.
    EXPECT_EQ(bspClassifyPoint(Vec3{0, 0, 0}, tree, record), -1);
    EXPECT_EQ(bspClassifyPoint(Vec3{0, 0, 3}, tree, record), 1);
    bspFree(tree);
}

TEST(ReadClipObject, OutlineIsInPreviewCoordinates)
{
    // An edge at file z = +1.5 is drawn at z = -1.5: turned 90 degrees about y, on the left.
    ReadResult read;
    // After the turn the triangle is seen edge-on, as an upright line from y = 0 to y = 0.8, and y
    // = 0.4 is its middle. Had z kept its sign, the line would be at x = +1.5.
    readBytes(objectFile({{0, 0, 1.5f}, {0.5f, 0, 1.5f}, {0, 0.8f, 1.5f}}, {{0, 1, 2}}), read);
    ASSERT_EQ(read.result, 1);
    drawList(read.list, 90.0);
    EXPECT_TRUE(litNear(-1.5, 0.4));
    EXPECT_FALSE(litNear(1.5, 0.4));
}

// Changes single bytes of a good header. Bytes 1 to 3 of the form tag and the form type at bytes 8
// to 11 must match exactly, case included; byte 0 may hold anything.
TEST(ReadClipObject, HeaderChecksSkipTheFirstByte)
{
    const struct {
        const char *name;
        std::vector<std::pair<size_t, unsigned char>> changes;
        bool accepted;
    } cases[] = {
        {"as written", {}, true},
        {"first byte zero", {{0, 0}}, true},
        {"first byte 0xff", {{0, 0xff}}, true},
        {"first byte X", {{0, 'X'}}, true},
        {"second byte", {{1, 'o'}}, false},
        {"fourth byte", {{3, 'N'}}, false},
        {"form type LWO2", {{11, '2'}}, false},
        {"form type lWOB", {{8, 'l'}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = boxFile();
        for (auto [at, value] : c.changes)
            bytes[at] = value;
        ReadResult read;
        // Faces already in the list are released on a read, kept on a header failure.
        const Vec3 triangle[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        // The planted triangle starts at x = 0 and the box's first face at x = 1, so the first
        // vertex shows which of them heads the list.
        read.faces = makeBspFace(triangle, 3);
        readBytes(bytes, read);
        if (c.accepted) {
            EXPECT_EQ(read.result, 1);
            EXPECT_TRUE(read.messages.empty());
            EXPECT_EQ(faceCount(read.faces), 6);
            EXPECT_EQ(read.faces->vertices->x, 1.0) << "not the earlier triangle";
        } else {
            EXPECT_EQ(read.result, 0);
            EXPECT_EQ(read.messages, std::vector<std::string>{notAnObject});
            EXPECT_EQ(faceCount(read.faces), 1);
            EXPECT_EQ(read.previewDirty, 0);
            // A header failure must come before any drawing work: no list is compiled and the
            // preview is not marked as changed.
            EXPECT_FALSE(glIsList(read.list));
        }
    }
}

TEST(ReadClipObject, SurfaceNamesThatSpellChunkTagsAreNotTakenForChunks)
{
    // Each name's tag-like bytes lie at an even offset of the file, where the reader's 2-byte
    // search looks.
    const struct {
        const char *name;
        std::vector<std::string> surfaces;
        bool surfacesFirst;
    } cases[] = {
        {"PNTS at the start of a name before the points", {"PNTSbox"}, true},
        {"PNTS inside a name before the points", {"abPNTS"}, true},
        {"PNTS in a second name", {"Default", "PNTS", "POLS"}, true},
        {"a name spelling SRFS and PNTS", {"SRFSPNTS"}, true},
        {"PO in a name before the points", {"POLSbox"}, true},
        {"POLS at the start of a name after the points", {"POLSbox"}, false},
        {"PO at the end of a name after the points", {"boxxPO"}, false},
        {"PO in a second name after the points", {"Skin", "POLS"}, false},
        {"PNTS in a name after the points", {"PNTSbox"}, false},
        {"an odd-sized name chunk", {"PNTSa"}, true},
        {"no name at all", {}, true},
    };
    const std::vector<Point3> points = boxPoints();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult read;
        readBytes(objectFile(points, boxPolygons(), c.surfaces, c.surfacesFirst), read);
        EXPECT_EQ(read.result, 1);
        EXPECT_TRUE(read.messages.empty());
        ASSERT_EQ(faceCount(read.faces), 6);
        expectSoundFaces(read.faces);
        // The first face holds the box's first quad, so the points were the box's.
        const std::vector<Vec3> first = verticesOf(*read.faces);
        const std::vector<unsigned> quad = boxPolygons().front();
        ASSERT_EQ(first.size(), quad.size() + 1);
        for (size_t i = 0; i < quad.size(); ++i) {
            EXPECT_EQ(first[i].x, points[quad[i]].x);
            EXPECT_EQ(first[i].y, points[quad[i]].y);
            EXPECT_EQ(first[i].z, points[quad[i]].z);
        }
    }

    // A name chunk that claims more bytes than the file holds hides the rest of the file.
    Bytes cut = objectFile(points, boxPolygons(), {"Skin"}, true);
    // With the surface chunk first, offset 16 holds its size. Skipping 100000 bytes runs past the
    // end of the file, so the point chunk behind it is never found and the read ends with the
    // fatal message.
    setU4(cut, 16, 100000);
    ReadResult read;
    readBytes(cut, read);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.messages, std::vector<std::string>{fatal});
    EXPECT_EQ(read.faces, nullptr);
}

TEST(ReadClipObject, PolygonsOfOneOrTwoVerticesAreNeitherDrawnNorKept)
{
    // Two extra points inside the box; drawn, the two-point polygon would cross the middle.
    std::vector<Point3> points = boxPoints();
    points.push_back(Point3{-0.6f, -0.6f, 0});
    points.push_back(Point3{0.6f, 0.6f, 0});
    std::vector<std::vector<unsigned>> polygons = boxPolygons();
    // The short polygons go between the quads and at the end, so the reader must step over each
    // record by its exact length to find the next quad. Point 9 alone, points 8 and 9 as a pair
    // and an empty polygon cover the counts below three.
    polygons.insert(polygons.begin() + 2, {9});
    polygons.insert(polygons.begin() + 4, {8, 9});
    polygons.push_back({});
    ReadResult read;
    readBytes(objectFile(points, polygons), read);
    ASSERT_EQ(read.result, 1);
    EXPECT_EQ(faceCount(read.faces), 6);
    for (const BspFace *f = read.faces; f; f = f->next)
        EXPECT_EQ(verticesOf(*f).size(), 5u);
    drawList(read.list);
    EXPECT_TRUE(litNear(1.0, 0.0));
    EXPECT_FALSE(litNear(0.0, 0.0));
    // The segment from (-0.6, -0.6) to (0.6, 0.6) would pass through both this point and the
    // centre.
    EXPECT_FALSE(litNear(0.3, 0.3));
}

TEST(ReadClipObject, WarpedQuadFailsWithTheTwoLineMessageButIsDrawn)
{
    ReadResult read;
    // The first three corners fix the plane z = 0 and the fourth lies 1e-5 off it, just too far.
    // The 7e-6 used further down is accepted, so the two cases bracket the planarity tolerance.
    readBytes(objectFile({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1e-5f}}, {{0, 1, 2, 3}}), read);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.messages, std::vector<std::string>{nonPlanar});
    // The failure does not empty the list: the warped face stays in it, and the caller still has
    // to free it.
    EXPECT_EQ(faceCount(read.faces), 1);
    EXPECT_EQ(read.previewDirty, 1);
    drawList(read.list);
    for (auto [x, y] : {std::pair{0.5, 0.0}, {1.0, 0.5}, {0.5, 1.0}, {0.0, 0.5}})
        EXPECT_TRUE(litNear(x, y)) << x << " " << y;
    EXPECT_FALSE(litNear(0.5, 0.5));

    // Within the tolerance the quad is flat.
    ReadResult flat;
    readBytes(objectFile({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 7e-6f}}, {{0, 1, 2, 3}}), flat);
    EXPECT_EQ(flat.result, 1);
    EXPECT_TRUE(flat.messages.empty());
}

// Each row alters one thing in a file and states the full outcome. The fatal and header rows leave
// neither a display list nor faces, while a polygon without a proper plane is reported after
// drawing, with the list still compiled.
TEST(ReadClipObject, UnsoundFilesAreRejected)
{
    std::vector<Point3> circle;
    std::vector<unsigned> around;
    // One vertex more than the reader takes in a polygon. Both circle rows write all 401 points,
    // so only the polygon's length, 401 or 400, decides between them.
    for (unsigned i = 0; i < 401; ++i) {
        const double a = 2 * 3.14159265358979323846 * i / 401;
        circle.push_back(Point3{float(std::cos(a)), float(std::sin(a)), 0.f});
        around.push_back(i);
    }
    std::vector<unsigned> around400(around.begin(), around.begin() + 400);

    Bytes noPoints = boxFile();
    noPoints[15] = 'X'; // "PNTX"
    Bytes noPolygons = objectFile(boxPoints(), {});
    noPolygons.resize(noPolygons.size() - 8); // drops the POLS chunk
    Bytes shortPoints = boxFile();
    setU4(shortPoints, 16, 12 * 400);
    Bytes longPolygons = boxFile();
    // The last six quads take 72 bytes and the chunk's size field the four before them. The new
    // size, 82, claims ten bytes that the file does not have.
    setU4(longPolygons, longPolygons.size() - 6 * 12 - 4, 6 * 12 + 10);
    Bytes tooManyPoints = boxFile();
    // Indices are 16 bits wide, so 65535 is the highest point number a polygon can name; 65536
    // points is the first count over what the reader allows.
    setU4(tooManyPoints, 16, 12 * 65536);
    std::vector<Point3> nanPoint = boxPoints();
    nanPoint[3].y = std::nanf("");
    std::vector<Point3> infPoint = boxPoints();
    infPoint[6].z = INFINITY;

    const struct {
        const char *name;
        Bytes bytes;
        int result;
        std::vector<std::string> messages;
        int faces;
        bool drawn;
    } cases[] = {
        {"a point index past the point count",
         objectFile(boxPoints(), {{0, 1, 8}}),
         0,
         {fatal},
         0,
         false},
        {"401 vertices in one polygon", objectFile(circle, {around}), 0, {fatal}, 0, false},
        {"400 vertices in one polygon", objectFile(circle, {around400}), 1, {}, 1, true},
        {"collinear first three vertices",
         objectFile({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {{0, 1, 2, 3}, {0, 1, 3}}),
         0,
         {nonPlanar},
         1,
         true},
        {"coincident first vertices",
         objectFile(boxPoints(), {{0, 0, 1, 3}}),
         0,
         {nonPlanar},
         0,
         true},
        {"no point chunk", noPoints, 0, {fatal}, 0, false},
        {"no polygon chunk", noPolygons, 0, {fatal}, 0, false},
        {"point chunk longer than the file", shortPoints, 0, {fatal}, 0, false},
        {"polygon chunk longer than the file", longPolygons, 0, {fatal}, 0, false},
        {"more points than 16-bit numbers reach", tooManyPoints, 0, {fatal}, 0, false},
        {"a point that is not a number", objectFile(nanPoint, boxPolygons()), 0, {fatal}, 0, false},
        {"an infinite point", objectFile(infPoint, boxPolygons()), 0, {fatal}, 0, false},
        {"shorter than its header", Bytes{'F', 'O', 'R'}, 0, {notAnObject}, 0, false},
        {"empty", Bytes{}, 0, {notAnObject}, 0, false},
        {"no usable polygon: nothing to build", objectFile(boxPoints(), {{1, 2}}), 1, {}, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult read;
        readBytes(c.bytes, read);
        EXPECT_EQ(read.result, c.result);
        EXPECT_EQ(read.messages, c.messages);
        EXPECT_EQ(faceCount(read.faces), c.faces);
        EXPECT_EQ(bool(glIsList(read.list)), c.drawn);
        EXPECT_EQ(read.previewDirty, c.drawn ? 1 : 0);
        expectSoundFaces(read.faces);
    }
}

// Cuts the 212-byte file at every length from 0 to 211. Even with only the last byte gone no face
// may be left, although the first five quads are complete by then, and exactly one message is
// shown.
TEST(ReadClipObject, EveryTruncatedCopyOfTheBoxIsRejectedWithAMessage)
{
    const Bytes whole = boxFile();
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        ReadResult read;
        readBytes(Bytes(whole.begin(), whole.begin() + long(cut)), read);
        EXPECT_EQ(read.result, 0) << "cut at " << cut;
        EXPECT_EQ(read.messages.size(), 1u) << "cut at " << cut;
        EXPECT_EQ(read.faces, nullptr) << "cut at " << cut;
    }
}

// Flips each bit of the file in turn. A damaged file may still be read, since a flipped coordinate
// or index can give other valid geometry, but the faces must then be sound; a rejection must come
// with a message.
TEST(ReadClipObject, EveryBitFlippedCopyOfTheBoxIsRejectedOrReadSoundly)
{
    const Bytes whole = boxFile();
    int accepted = 0;
    int rejected = 0;
    for (size_t bit = 0; bit < whole.size() * 8; ++bit) {
        Bytes bytes = whole;
        // Bit 13, for example, is bit 5 of byte 1, so that byte is changed by the mask 0x20.
        bytes[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
        ReadResult read;
        readBytes(bytes, read);
        SCOPED_TRACE("bit " + std::to_string(bit));
        ASSERT_TRUE(read.result == 0 || read.result == 1);
        if (read.result == 1) {
            ++accepted;
            EXPECT_TRUE(read.messages.empty());
            expectSoundFaces(read.faces);
        } else {
            ++rejected;
            EXPECT_FALSE(read.messages.empty());
        }
    }
    // Flips of the first byte, of unused sizes and of the surface name are harmless; most
    // others are caught.
    EXPECT_GE(accepted, 8);
    EXPECT_GT(rejected, accepted);
}

namespace {

// A stream over a byte copy whose reads fail once a seek back to an absolute position has
// happened and `goodBytes` more bytes have been served: the reader's second pass over the
// polygons then fails where its first pass succeeded.
struct FailingStream {
    Bytes bytes;
    long position = 0;
    bool rewound = false;
    long goodBytes = 0;
    ssize_t failure = 0; // what a failing read returns: 0 (end of file) or -1 (error)

    static ssize_t read(void *cookie, char *buffer, size_t size)
    {
        auto *s = static_cast<FailingStream *>(cookie);
        long available = long(s->bytes.size()) - s->position;
        // Before the rewind the whole file is served. After it each read is cut to what is left of
        // `goodBytes`, and once that is used up every further read returns `failure`.
        if (s->rewound) {
            if (s->goodBytes <= 0)
                return s->failure;
            available = std::min(available, s->goodBytes);
        }
        const size_t count = std::min(size, size_t(std::max(available, 0L)));
        std::memcpy(buffer, s->bytes.data() + s->position, count);
        s->position += long(count);
        if (s->rewound)
            s->goodBytes -= long(count);
        return ssize_t(count);
    }

    static int seek(void *cookie, off64_t *offset, int whence)
    {
        auto *s = static_cast<FailingStream *>(cookie);
        if (whence == SEEK_SET) {
            s->position = long(*offset);
            // Only an absolute seek starts the budget; relative seeks, such as those that skip a
            // chunk, leave it alone.
            s->rewound = true;
        } else if (whence == SEEK_CUR) {
            s->position += long(*offset);
        } else {
            s->position = long(s->bytes.size()) + long(*offset);
        }
        *offset = s->position;
        return 0;
    }
};

} // namespace

// Lets the checking pass over the polygons succeed and the building pass fail inside the second
// quad. What was finished before the failure must survive: one face and a usable list. An end of
// file adds a second message, a read error does not.
TEST(ReadClipObject, IndexThatCannotBeReadAgainStopsTheRead)
{
    const struct {
        ssize_t failure;
        std::vector<std::string> messages;
    } cases[] = {
        {0, {"error: bad read!", "error: end of file!"}},
        {-1, {"error: bad read!"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failure);
        FailingStream stream;
        stream.bytes = boxFile();
        // Comes to 12 + 2 + 2 = 16 bytes, so the failing read is the second index of the second
        // quad.
        stream.goodBytes = 2 + 4 * 2 + 2 + 2 + 2; // the first quad, the next count, one index
        stream.failure = c.failure;
        cookie_io_functions_t io{FailingStream::read, nullptr, FailingStream::seek, nullptr};
        std::FILE *file = fopencookie(&stream, "rb", io);
        ASSERT_NE(file, nullptr);
        // Small reads, so that the stream's buffer does not run ahead of the reader.
        std::setvbuf(file, nullptr, _IONBF, 0);
        shown.clear();
        BspFace *faces = nullptr;
        std::int32_t dirty = 0;
        const GLuint list = freshList();
        EXPECT_EQ(readClipObject(file, faces, std::int32_t(list), dirty, &messages), 0);
        std::fclose(file);
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(faceCount(faces), 1);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_TRUE(glIsList(list)); // the list was ended properly
        drawList(list);
        EXPECT_TRUE(litNear(1.0, 0.0));   // the first quad, the +x face
        EXPECT_FALSE(litNear(-1.0, 0.0)); // the second was not drawn
        freeFaceList(faces);
    }
}

namespace {

// Allocation functions that count and can fail once. `made` counts every request including the
// failed one, `live` only blocks handed out and not yet released. With `failAt` = 7 six requests
// succeed, the seventh returns null and the eighth succeeds again; 0 never fails, as `made` is at
// least 1 when compared.
struct CountingAllocator {
    static inline long live = 0;
    static inline long made = 0;
    static inline long failAt = 0;
    static void *allocate(std::size_t bytes)
    {
        if (++made == failAt)
            return nullptr;
        ++live;
        return std::malloc(bytes);
    }
    static void release(void *block)
    {
        --live;
        std::free(block);
    }
};

} // namespace

TEST(ReadClipObject, RunningOutOfMemoryFailsWithoutLeaks)
{
    const Bytes box = boxFile();
    setBspAllocator(CountingAllocator::allocate, CountingAllocator::release);
    // 6 * 6 = 36 allocations. Each quad's fifth vertex record is the repeated first vertex.
    const long needed = 6 * (1 + 5); // a face and its five vertex records per quad
    // Fails each allocation in turn. The last round, 37, lies past the final request, so nothing
    // fails and `made` confirms that 36 is the exact number.
    for (long k = 1; k <= needed + 1; ++k) {
        SCOPED_TRACE(k);
        CountingAllocator::live = 0;
        CountingAllocator::made = 0;
        CountingAllocator::failAt = k;
        ReadResult read;
        readBytes(box, read);
        if (k > needed) {
            EXPECT_EQ(read.result, 1);
            EXPECT_EQ(CountingAllocator::made, needed);
        } else {
            EXPECT_EQ(read.result, 0);
            EXPECT_EQ(read.messages, std::vector<std::string>{fatal});
            // Only faces completed before the failure stay in the list. At k = 8 the first face is
            // done and the second has just its face record, so (8 - 1) / 6 = 1 remains and the
            // partial face must be released.
            EXPECT_EQ(faceCount(read.faces), int((k - 1) / 6));
        }
        freeFaceList(read.faces);
        EXPECT_EQ(CountingAllocator::live, 0);
    }
    // The allocator applies to the whole program, so the counting functions are taken out before
    // other tests run.
    setBspAllocator(nullptr, nullptr);
}

// --- Self-collision faces ---------------------------------------------------------------

namespace {

// The points of a fake mesh edit: point identifiers are 1-based indices into `positions`.
struct FakeEdit {
    static inline std::vector<Vec3> positions;
    static inline HostPointInfo info;
    // Stands in for the host's point lookup. Identifier 0 and those past the table return null, as
    // for an unknown point. Every call overwrites the same static `info`, so a caller must take
    // the coordinates out before looking up the next point.
    static const HostPointInfo *pointInfo(HostMeshEditState, HostPointID id)
    {
        const size_t index = reinterpret_cast<size_t>(id);
        if (index == 0 || index > positions.size())
            return nullptr;
        const Vec3 &p = positions[index - 1];
        info = HostPointInfo{id, nullptr, 0, {p.x, p.y, p.z}};
        return &info;
    }
};

// Packs a 1-based index into the host's opaque identifier; `pointInfo` casts it back. It is never
// dereferenced.
HostPointID pointId(size_t index)
{
    return reinterpret_cast<HostPointID>(index);
}

} // namespace

// Offers polygons one by one, usable and unusable mixed, and expects the kept ones in the order
// offered. Skipped polygons also return 0 and do not count as running out of memory.
TEST(CollectSelfCollisionFace, AppendsFacesInScanOrderAndSkipsUnusablePolygons)
{
    FakeEdit::positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5}, {2, 0, 0}, {3, 0, 0}};
    HostMeshEditOp edit{};
    edit.pointInfo = FakeEdit::pointInfo;
    SelfCollisionFaces collected;
    collected.meshEdit = &edit;

    const struct {
        const char *name;
        std::vector<size_t> points;
        bool kept;
    } polygons[] = {
        {"triangle", {1, 2, 3}, true},
        {"two points", {1, 2}, false},
        {"warped quad: no planarity test", {1, 2, 3, 4}, true},
        {"unknown point", {1, 2, 99}, false},
        {"collinear first three", {1, 2, 5, 3}, false},
        {"one point", {6}, false},
        {"quad from the second point", {2, 3, 4, 1}, true},
    };
    // Points into the `polygons` table, which outlives it, so no index list is copied.
    std::vector<const std::vector<size_t> *> expected;
    for (const auto &p : polygons) {
        std::vector<HostPointID> ids;
        for (size_t i : p.points)
            ids.push_back(pointId(i));
        const HostPolygonInfo polygon{nullptr,         nullptr,    HOST_POLYGON_FACE,
                                      int(ids.size()), ids.data(), "Default"};
        EXPECT_EQ(collectSelfCollisionFace(&collected, &polygon), 0) << p.name;
        if (p.kept)
            expected.push_back(&p.points);
    }
    EXPECT_EQ(collected.outOfMemory, 0);
    ASSERT_EQ(faceCount(collected.head), int(expected.size()));
    const BspFace *face = collected.head;
    for (const std::vector<size_t> *points : expected) {
        const std::vector<Vec3> v = verticesOf(*face);
        ASSERT_EQ(v.size(), points->size() + 1);
        for (size_t i = 0; i <= points->size(); ++i) {
            // Identifiers start at 1 and the table at 0, hence the - 1; the modulo brings the
            // closing vertex back to the first point.
            const Vec3 &p = FakeEdit::positions[(*points)[i % points->size()] - 1];
            EXPECT_EQ(v[i].x, p.x);
            EXPECT_EQ(v[i].y, p.y);
            EXPECT_EQ(v[i].z, p.z);
        }
        const Plane plane = planeFromPoints(v[0], v[1], v[2]);
        EXPECT_EQ(face->plane.c, plane.c);
        EXPECT_EQ(face->plane.d, plane.d);
        // The last face in the list must be the recorded tail, because later faces are appended
        // there.
        if (!face->next) {
            EXPECT_EQ(face, collected.tail);
        }
        face = face->next;
    }
    freeFaceList(collected.head);
}

TEST(CollectSelfCollisionFace, LayerOfABoxBuildsItsSolid)
{
    FakeEdit::positions.clear();
    for (const Point3 &p : boxPoints())
        FakeEdit::positions.push_back(Vec3{p.x, p.y, p.z});
    HostMeshEditOp edit{};
    edit.pointInfo = FakeEdit::pointInfo;
    SelfCollisionFaces collected;
    collected.meshEdit = &edit;
    for (const std::vector<unsigned> &quad : boxPolygons()) {
        std::vector<HostPointID> ids;
        for (unsigned i : quad)
            ids.push_back(pointId(i + 1));
        const HostPolygonInfo polygon{nullptr, nullptr, HOST_POLYGON_FACE, 4, ids.data(), "Box"};
        collectSelfCollisionFace(&collected, &polygon);
    }
    BspNode *tree = bspBuild(collected.head);
    ASSERT_NE(tree, nullptr);
    CollisionRecord record;
    resetCollisionRecord(record, Vec3{0, 0, 0});
    // The segment runs from the centre straight up and leaves the box through its top, so the hit
    // is at y = 1 on the plane whose normal is +y.
    ASSERT_EQ(bspSegmentCollides(Vec3{0, 0, 0}, Vec3{0, 3, 0}, tree, record), 1);
    EXPECT_EQ(record.hitPoint.y, 1.0);
    EXPECT_EQ(record.collisionPlane.b, 1.0);
    bspFree(tree);
}

// A triangle takes five allocations, one face and four vertex records, and each fails once. The
// collector still returns 0 and reports the failure only through `outOfMemory`, so a caller has to
// check that field after the scan.
TEST(CollectSelfCollisionFace, RunningOutOfMemoryIsReportedAndLeavesNothing)
{
    FakeEdit::positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    HostMeshEditOp edit{};
    edit.pointInfo = FakeEdit::pointInfo;
    const HostPointID ids[] = {pointId(1), pointId(2), pointId(3)};
    const HostPolygonInfo polygon{nullptr, nullptr, HOST_POLYGON_FACE, 3, ids, "Default"};
    setBspAllocator(CountingAllocator::allocate, CountingAllocator::release);
    for (long k = 1; k <= 5; ++k) {
        CountingAllocator::live = 0;
        CountingAllocator::made = 0;
        CountingAllocator::failAt = k;
        SelfCollisionFaces collected;
        collected.meshEdit = &edit;
        EXPECT_EQ(collectSelfCollisionFace(&collected, &polygon), 0);
        EXPECT_EQ(collected.outOfMemory, 1) << k;
        EXPECT_EQ(collected.head, nullptr);
        // A count of zero shows that the collector released the partly built face itself, as the
        // test frees nothing.
        EXPECT_EQ(CountingAllocator::live, 0) << k;
    }
    setBspAllocator(nullptr, nullptr);
}
