/*
 * Turns three angles, a centre and a size into the unit normal, dropped axis, flattened corners
 * and origin that clipQuadFraction tests a fiber against. The quad is placed in preview
 * orientation and mirrored into object space last, so the cut falls where the quad is drawn. The
 * normal comes first, because its largest component decides which coordinate the corners lose.
 */
#include "plexmod/geometry/clip_quad.h"

#include <cmath>

#include "math/mat4.h"

namespace kempt::plexmod {

namespace {

Vec3 objectFromPreview(const Vec3 &preview)
{
    return Vec3{preview.x, preview.y, -preview.z};
}

// The quad's own frame in preview orientation, as the preview draws it: the turn about z
// first, then about x, then about y, then the move to the centre.
Mat4 previewFromQuad(const double angles[3], const double point[3], bool withMove)
{
    Mat4 m = identityMatrix();
    rotateZ(m, angles[2]);
    rotateX(m, angles[0]);
    rotateY(m, angles[1]);
    if (withMove)
        translate(m, point[0], point[1], point[2]);
    return m;
}

} // namespace

ClipQuadData computeClipQuadData(const double angles[3], const double point[3], double size)
{
    ClipQuadData quad;
    Vec3 normalPreview;
    // A normal is a direction, so the move is left out; with it the centre would be added to the
    // result.
    transformPoint(Vec3{0.0, 1.0, 0.0}, previewFromQuad(angles, point, false), normalPreview);
    quad.clipPlaneNormal = objectFromPreview(normalPreview);
    normalize(quad.clipPlaneNormal);

    const double ax = std::fabs(quad.clipPlaneNormal.x);
    const double ay = std::fabs(quad.clipPlaneNormal.y);
    const double az = std::fabs(quad.clipPlaneNormal.z);
    if (ay >= ax)
        quad.clipDropAxis = az > ay ? 2 : 1;
    else
        quad.clipDropAxis = az > ax ? 2 : 0;

    const Mat4 placement = previewFromQuad(angles, point, true);
    for (int i = 0; i < 4; ++i) {
        Vec3 cornerPreview;
        transformPoint(Vec3{CLIP_QUAD_CORNERS[i][0] * size, 0.0, CLIP_QUAD_CORNERS[i][1] * size},
                       placement, cornerPreview);
        const Vec3 corner = objectFromPreview(cornerPreview);
        // Row k leaves out axis k, and clipQuadFraction must pick a crossing's coordinates in the
        // same order. With zero angles, the centre at the origin and size 1, corner 0 mirrors to
        // (-0.27, 0, -0.18) and keeps (-0.27, -0.18).
        const double kept[3][2] = {
            {corner.y, corner.z}, {corner.x, corner.z}, {corner.x, corner.y}};
        quad.clipQuad2D[i][0] = kept[quad.clipDropAxis][0];
        quad.clipQuad2D[i][1] = kept[quad.clipDropAxis][1];
    }
    quad.clipPlaneOrigin = objectFromPreview(Vec3{point[0], point[1], point[2]});
    return quad;
}

} // namespace kempt::plexmod
