// The faces of the two solids that stop fibers: a clip object read from an LWOB object file,
// and the polygons of the edited layer collected for self-collision. Both end up as BspFace
// lists for bspBuild.
#pragma once

#include <cstdint>
#include <cstdio>

#include "host/mesh_edit.h"
#include "host/services.h"
#include "math/vec3.h"
#include "plexmod/geometry/bsp_tree.h"

namespace kempt::plexmod {

/// Limits of the clip object reader: point and polygon numbers are 16-bit, and one polygon's
/// vertex indices fit a buffer of this many entries.
inline constexpr int CLIP_OBJECT_MAX_POINTS = 65535;
inline constexpr int CLIP_OBJECT_MAX_POLYGONS = 65535;
inline constexpr int CLIP_OBJECT_MAX_POLYGON_VERTICES = 400;

/// Receives the clip object's outline while its polygons are read: `begin` once before the
/// first polygon, `loop` for every polygon of three or more vertices that was read whole (its
/// vertex indices into `pointsObject`, object space), `end` once after the last one read, also
/// when the read stopped on an error inside the polygon chunk. Unset functions are skipped.
struct ClipOutlineSink {
    void *data = nullptr;
    void (*begin)(void *data) = nullptr;
    void (*loop)(void *data, const Vec3 *pointsObject, const std::uint16_t *indices,
                 int vertexCount) = nullptr;
    void (*end)(void *data) = nullptr;
};

/// Reads the clip object from `file` (open for binary reading; it is not closed).
///
/// Walks the file in 2-byte steps rather than by chunk sizes: "FORM" (the first byte is not
/// compared), the form size, "LWOB", then a search for the "PNTS" chunk and, after the points,
/// for "PO" (the next two bytes are not compared) and the polygon chunk's size. A surface name
/// chunk "SRFS" that either search meets is skipped by its declared size, so that names such
/// as "PNTSbox" are not taken for chunk tags. Every polygon
/// of three or more vertices becomes one face appended to `faces` in file order (its closed
/// vertex list and the plane of its first three vertices); polygons of fewer vertices are
/// skipped. The outline goes to `outline` as the polygons are read (the preview compiles it
/// into a display list: clip_drawing.h).
///
/// Messages (through `messages`, which may be null): the information "Try a LightWave Object
/// File" when the header is not an LWOB form (faces and display list untouched); the error
/// "Fatal file error!" when the point or polygon chunk is missing, the file ends inside a
/// chunk or a record, a point is not a finite number, an index names no point, a polygon has
/// more than CLIP_OBJECT_MAX_POLYGON_VERTICES vertices, the object exceeds the 16-bit limits, or
/// memory runs out (faces emptied; the outline is begun only once the polygon chunk is read); "bad
/// read!" (and "end of file!" at the end of the file) when a vertex index that the first pass read
/// cannot be read again; and the two-line error "Non-planar or convex polygons in" / "clipping
/// objects are not allowed." after the whole file when a vertex lies farther than PLANE_TOLERANCE
/// from its polygon's plane or a polygon's first three vertices span no plane (such a polygon is
/// drawn but gets no face; every other face and the outline stay).
///
/// Returns 1 on success, 0 on failure. On entry past the header check, the faces already in
/// `faces` are released.
int readClipObject(std::FILE *file, BspFace *&faces, const ClipOutlineSink &outline,
                   const HostMessageFuncs *messages);

/// The face list that collectSelfCollisionFace appends to during one polygon scan.
struct SelfCollisionFaces {
    HostMeshEditOp *meshEdit = nullptr; // the open edit, for the points' positions
    BspFace *head = nullptr;            // faces in scan order
    BspFace *tail = nullptr;
    bool outOfMemory = false; // set when a polygon's face could not be allocated
};

/// Polygon-scan callback (data: a SelfCollisionFaces). A polygon of three or more points
/// becomes a face with its points' positions in order (closed) and the plane of the first
/// three; no planarity test is made. Polygons of two or fewer points, with a point the edit
/// does not know, or whose first three points span no plane are skipped. Always returns 0, so
/// the scan goes on; a face that cannot be allocated sets outOfMemory instead.
int collectSelfCollisionFace(void *faces, const HostPolygonInfo *polygon);

} // namespace kempt::plexmod
