/*
 * Draws the clip plane's glyph and the clip object's outline from OpenGL display lists. While a
 * file is read, the outline is compiled at once if a context is current or the caller gives no
 * pending store; otherwise its loops are copied and wait until compilePendingOutlines runs under a
 * current context. Both routes end in the same GL helpers, so the picture is the same. The glyph's
 * list has to be compiled by compileClipGlyph before drawClipQuad can show it.
 */
#include "plexmod/preview/clip_drawing.h"

#include <GL/gl.h>

#include <new>

#include "plexmod/geometry/clip_object.h"
#include "plexmod/geometry/clip_quad.h"
#include "plexmod/preview/display_lists.h"

namespace kempt::plexmod {

namespace {

// glRotated takes degrees, while the record's angles are in radians: 1.570796 becomes very nearly
// 90.
constexpr double RADIANS_TO_DEGREES = 57.29578;

// The glyph: a flat shape in the plane y = 0, as (x, z) in units of the size, and its filled
// polygons as vertex numbers (at most five each, -1 after the last).
constexpr double GLYPH_VERTICES[33][2] = {
    {0.1, 0.0},       {0.45, 0.1},    {0.35, 0.15},   {0.0, 0.05},    {-0.1, 0.15},   {-0.25, 0.15},
    {-0.25, 0.05},    {-0.22, 0.13},  {-0.25, -0.05}, {-0.25, -0.15}, {-0.1, -0.15},  {0.0, -0.05},
    {0.35, -0.15},    {0.45, -0.1},   {-0.17, 0.18},  {-0.17, -0.18}, {-0.27, -0.1},  {-0.27, 0.1},
    {-0.1, 0.0},      {-0.1, 0.03},   {-0.22, 0.07},  {-0.23, 0.1},   {-0.17, 0.15},  {-0.1, 0.05},
    {-0.1, -0.05},    {-0.1, 0.0},    {-0.12, 0.11},  {-0.1, -0.03},  {-0.22, -0.07}, {-0.23, -0.1},
    {-0.224, -0.132}, {-0.17, -0.15}, {-0.12, -0.11}};
constexpr int GLYPH_POLYGONS[15][5] = {
    {8, 18, 25, 27, 28},  {16, 8, 28, 29, -1},  {9, 16, 29, 30, -1}, {15, 9, 30, 31, -1},
    {10, 15, 31, 32, -1}, {11, 10, 32, 24, -1}, {20, 19, 25, 18, 6}, {21, 20, 6, 17, -1},
    {7, 21, 17, 5, -1},   {22, 7, 5, 14, -1},   {4, 26, 22, 14, -1}, {3, 23, 26, 4, -1},
    {3, 0, 11, 24, 23},   {0, 13, 12, 11, -1},  {3, 2, 1, 0, -1}};

// The GL calls of one outline list, the same whether compiled as the file is read or later.
void beginOutlineList(std::int32_t list)
{
    // GL_COMPILE records without drawing, so the state changes below also become part of the list
    // and take effect each time it is called.
    glNewList(GLuint(list), GL_COMPILE);
    glDisable(GL_CULL_FACE);
    glColor3f(1.0f, 1.0f, 1.0f);
    glDisable(GL_LIGHTING);
}

void outlineLoopVertices(const Vec3 *pointsObject, const std::uint16_t *indices, int vertexCount)
{
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < vertexCount; ++i) {
        // Null indices mean the points already lie in loop order, as in a kept outline. The z axis
        // is mirrored: (1, 2, 3) is drawn at (1, 2, -3).
        const Vec3 &p = indices ? pointsObject[indices[i]] : pointsObject[i];
        glVertex3d(p.x, p.y, -p.z);
    }
    glEnd();
}

void endOutlineList()
{
    // Culling and lighting are switched on whatever they were before, so drawing that follows the
    // list starts with both enabled.
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEndList();
}

// Compiles the outline as the reader hands it over.
struct OutlineList {
    std::int32_t list;
    bool compiled = false;
};

void beginOutline(void *data)
{
    beginOutlineList(static_cast<OutlineList *>(data)->list);
}

void outlineLoop(void *, const Vec3 *pointsObject, const std::uint16_t *indices, int vertexCount)
{
    outlineLoopVertices(pointsObject, indices, vertexCount);
}

void endOutline(void *data)
{
    endOutlineList();
    // Set only here, so a read that stops before the end of the outline leaves the preview
    // unmarked.
    static_cast<OutlineList *>(data)->compiled = true;
}

// Keeps the outline for a later compile. Without the memory for it, the outline is lost
// (the faces read stay: only the picture of the clip object is missing).
struct KeptOutline {
    ClipOutline outline;
    bool begun = false;
    bool ended = false;
    bool lost = false;
};

void beginKept(void *data)
{
    auto &kept = *static_cast<KeptOutline *>(data);
    kept.begun = true;
    kept.outline.vertices.clear();
    kept.outline.loopSizes.clear();
}

void keepLoop(void *data, const Vec3 *pointsObject, const std::uint16_t *indices, int vertexCount)
{
    auto &kept = *static_cast<KeptOutline *>(data);
    if (kept.lost)
        return;
    try {
        // Indices are resolved now, so the later compile needs none of the reader's arrays. Loops
        // lie back to back: one of 4 and one of 3 vertices give 7 vertices and the sizes 4, 3.
        for (int i = 0; i < vertexCount; ++i)
            kept.outline.vertices.push_back(pointsObject[indices[i]]);
        kept.outline.loopSizes.push_back(vertexCount);
    } catch (const std::bad_alloc &) {
        // The exception stops here instead of passing through the reader. The partial copy is
        // released, and later loops are ignored.
        kept.lost = true;
        kept.outline = ClipOutline{};
    }
}

void endKept(void *data)
{
    static_cast<KeptOutline *>(data)->ended = true;
}

void forgetOutline(std::vector<ClipOutline> &pending, std::int32_t list)
{
    std::erase_if(pending, [list](const ClipOutline &outline) { return outline.list == list; });
}

} // namespace

int readClipObject(std::FILE *file, BspFace *&faces, std::int32_t outlineList,
                   std::int32_t &previewDirty, const HostMessageFuncs *messages,
                   std::vector<ClipOutline> *unseen)
{
    // With no pending store the GL calls are made directly, so such a caller must have a context
    // current.
    if (!unseen || glContextCurrent()) {
        OutlineList list{outlineList};
        const ClipOutlineSink sink{&list, beginOutline, outlineLoop, endOutline};
        const int read = readClipObject(file, faces, sink, messages);
        if (list.compiled)
            previewDirty = 1;
        return read;
    }
    KeptOutline kept;
    kept.outline.list = outlineList;
    const ClipOutlineSink sink{&kept, beginKept, keepLoop, endKept};
    const int read = readClipObject(file, faces, sink, messages);
    // A new outline replaces the one waiting for the same list. This has to come before the push
    // below, which would otherwise be erased too.
    if (kept.begun)
        forgetOutline(*unseen, outlineList);
    if (kept.begun && kept.ended) {
        previewDirty = 1;
        try {
            if (!kept.lost)
                unseen->push_back(std::move(kept.outline));
        } catch (const std::bad_alloc &) {
            // As above: the clip object clips, its outline is not shown.
        }
    }
    return read;
}

void compilePendingOutlines(std::vector<ClipOutline> &pending)
{
    for (const ClipOutline &outline : pending) {
        beginOutlineList(outline.list);
        // The pointer steps through the joined loops: sizes 4 and 3 draw vertices 0 to 3, then 4
        // to 6.
        const Vec3 *loop = outline.vertices.data();
        for (int size : outline.loopSizes) {
            outlineLoopVertices(loop, nullptr, size);
            loop += size;
        }
        endOutlineList();
    }
    pending.clear();
}

void deleteClipOutline(const SurfaceSettings &record, std::vector<ClipOutline> &pending)
{
    if (glContextCurrent())
        glDeleteLists(record.clipOutlineList, 1);
    // Needed with or without a context, or a later compile would fill the list of an outline
    // already given up.
    forgetOutline(pending, record.clipOutlineList);
}

void compileClipGlyph(const SurfaceSettings &record)
{
    // The size is built into the vertices, so a new clipPlaneSize shows only after compiling
    // again; position and angles are applied by drawClipQuad and need no new list.
    const double size = record.clipPlaneSize;
    glNewList(record.previewList[2], GL_COMPILE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glColor3f(1.0f, 0.2f, 0.2f);
    for (const auto &polygon : GLYPH_POLYGONS) {
        glBegin(GL_POLYGON);
        // The row {16, 8, 28, 29, -1} stops at -1 after four vertices; a full row of five simply
        // runs out.
        for (int vertex : polygon) {
            if (vertex < 0)
                break;
            glVertex3d(GLYPH_VERTICES[vertex][0] * size, 0.0, GLYPH_VERTICES[vertex][1] * size);
        }
        glEnd();
    }
    glBegin(GL_LINE_LOOP);
    for (const auto &corner : CLIP_QUAD_CORNERS)
        glVertex3d(corner[0] * size, 0.0, corner[1] * size);
    glEnd();
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEndList();
}

void drawClipQuad(const SurfaceSettings &record)
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // GL applies the last transform to the vertices first: the glyph turns about z, then x, then
    // y, and is moved to the plane's point last. Reordering these calls changes the pose.
    glTranslated(record.clipPlanePoint[0], record.clipPlanePoint[1], record.clipPlanePoint[2]);
    glRotated(record.clipPlaneAngles[1] * RADIANS_TO_DEGREES, 0.0, 1.0, 0.0);
    glRotated(record.clipPlaneAngles[0] * RADIANS_TO_DEGREES, 1.0, 0.0, 0.0);
    glRotated(record.clipPlaneAngles[2] * RADIANS_TO_DEGREES, 0.0, 0.0, 1.0);
    glCallList(record.previewList[2]);
    glPopMatrix();
}

} // namespace kempt::plexmod
