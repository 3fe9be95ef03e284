#include "plexmod/core/fiber_growth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "fiber/fiber_layout.h"
#include "math/mat4.h"
#include "math/vec3.h"
#include "plexmod/core/layer_polygons.h"
#include "plexmod/core/surface_clip.h"
#include "plexmod/core/surface_guide.h"
#include "plexmod/geometry/fiber_clipping.h"
#include "plexmod/geometry/guide_spline.h"
#include "plexmod/util/messages.h"

// Spaces: every point and vector here is in the layer's object space (`...Object`); a preview
// pass hands them to its FiberDrawing as they are.

namespace kempt::plexmod {

namespace {

// The random curl phase uses this constant, not 2 pi; curl turns and the cross-section use
// FULL_TURN. Both are part of the fiber's definition: changing them changes every fiber.
constexpr double CURL_PHASE_TURN = 6.28308;
constexpr double FULL_TURN = 6.283185;
constexpr double DEGREES_TO_RADIANS = 0.017453;
// Directions closer to parallel than this keep the ring frame of the previous segment.
constexpr double PARALLEL_TOLERANCE = 0.00001;

const HostMeshEditOp &edit(const GrowthPass &pass)
{
    return *pass.core->meshEdit;
}

Vec3 toVec3(const double p[3])
{
    return Vec3{p[0], p[1], p[2]};
}

// acos and asin of a unit vector's component; rounding may leave it a hair outside -1..1.
double clampUnit(double value)
{
    return std::clamp(value, -1.0, 1.0);
}

template <typename T> std::unique_ptr<T[]> allocate(long long count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(count)]);
}

// ---------------------------------------------------------------------------------------------
// The polygon a fiber grows on, read once per polygon.

struct PolygonShape {
    int triangleCount = 0;
    const double *weights = nullptr;
    std::unique_ptr<Vec3[]> verticesObject;
    Vec3 normalObject;
    // The root direction of every fiber of the polygon before jitter: the normal turned by
    // the direction bias and the UV bias.
    Vec3 directionObject;
};

Vec3 biasedDirection(const SurfaceSettings &surface, const Vec3 &normalObject)
{
    Vec3 biasAngles;
    toSpherical(surface.dirBias, biasAngles);
    Mat4 biasFrame = identityMatrix();
    rotateX(biasFrame, biasAngles.y);
    rotateZ(biasFrame, biasAngles.x);
    Mat4 fromBiasFrame = identityMatrix();
    inverseAnglePreserving(biasFrame, fromBiasFrame);

    Vec3 normalBias;
    transformPoint(normalObject, biasFrame, normalBias);
    Vec3 normalAngles;
    toSpherical(normalBias, normalAngles);
    Mat4 normalFrame = identityMatrix();
    rotateX(normalFrame, normalAngles.y);
    rotateY(normalFrame, normalAngles.x);

    const double a = surface.uvBiasHeading;
    const double b = surface.uvBiasTilt;
    Vec3 uvBias{0.0, 1.0, 0.0};
    if (a != 0.0 || b != 0.0)
        uvBias = Vec3{std::sin(a) * std::sin(-b), std::cos(-b), std::cos(a) * std::sin(-b)};

    Vec3 directionBias;
    transformPoint(uvBias, normalFrame, directionBias);
    Vec3 directionObject;
    transformPoint(directionBias, fromBiasFrame, directionObject);
    return directionObject;
}

// ---------------------------------------------------------------------------------------------
// Working storage of one polygon, sized once from segmentQty and fiberSides and reused by
// every fiber.

struct FiberStorage {
    std::unique_ptr<Vec3[]> pathObject;      // segmentQty + 1 path points, root first
    std::unique_ptr<Vec3[]> directions;      // segmentQty shared segment directions, or null
    std::unique_ptr<Vec3[]> pointsObject;    // the fiber's points in layout order (2+ sides)
    std::unique_ptr<Vec3[]> profile;         // the cross-section points in the local XZ plane
    std::unique_ptr<HostPointID[]> pointIds; // identifiers of the fiber's points
};

// ---------------------------------------------------------------------------------------------
// Guided growth, self-collision and clipping plug in at these steps of a fiber. With guideOn,
// clipObjectOn and lengthClipOn off and no selfCollisionTree none of them runs.
//
// The guide's offsets, the points of its curve and their differences are coordinates in the
// guide frame (`...Guide`): x along a, y along the guide polygon's normal, z along b.

struct GuideState {
    Vec3 previousGuide; // guide point of the previous segment
    Vec3 deltaGuide;    // offset of this segment's guide point from the previous one
};

// One segment of a path while it is grown.
struct SegmentStep {
    int index;              // j, 1..S
    const Vec3 *fromObject; // P(j-1)
    Vec3 *toObject;         // P(j), written by the step
    Vec3 direction;         // o: the direction gravity, curl and kink produced
    Vec3 stepDirection;     // s: the direction the step actually took
    double length;          // L: the nominal segment length
};

// Before the first segment of a fiber.
void prepareGuide(const SurfaceSettings &surface, GuideState &guide)
{
    guide = GuideState{};
    if (surface.guideOn == 1)
        binomialTable(guidePointCount(surface));
}

// First action of segment j when guideOn is 1: the segment's guide point and its offset. With
// length variation every segment draws one more value of lengthRng, which shortens the share
// of the guide the segment reaches.
void advanceGuide(SurfaceSettings &surface, GuideState &guide, int segment, int segmentQty)
{
    const double share = static_cast<double>(segment) / segmentQty;
    double t = share;
    if (surface.lengthVariation > 0) {
        const double r = rngNext(surface.lengthRng);
        t = (1 - r * surface.lengthVariation * 0.01) * share;
    }
    Vec3 pointGuide;
    if (surface.guideSplineType == 1)
        evalApproximatingGuide(t, guidePointCount(surface), surface.guideOffsets, pointGuide);
    else
        evalInterpolatingGuide(t, guidePointCount(surface), surface.guideOffsets, pointGuide);
    subtract(pointGuide, guide.previousGuide, guide.deltaGuide);
    guide.previousGuide = pointGuide;
}

// Replaces the plain step when guideOn is 1: the guide's offset of this segment, turned from
// the guide frame of the guide's normal into the frame of the growth direction o, so that the
// fiber copies the guide's shape with the guide's normal along o.
//
// The step is -x a + y o + z b in the frame a, o, b of o. It is evaluated in preview
// coordinates, where the guide was shaped: o mirrored into them, the offset turned by the
// plain frame's inverse (x a' + y o' + z b'), the result mirrored back. Off the Y axis that is
// the same step to the last bit (mirroring z turns a = normalize(Y x o) into -a' and keeps b),
// and on the Y axis, where guideFrameFromDirection takes a = X in both spaces, it keeps the
// fiber's frame the mirror image of the guide's: a fiber growing straight up from a guide
// picked on a level polygon bends the way its guide does instead of half a turn away.
bool guidedStep(const SurfaceSettings &surface, const GuideState &guide, SegmentStep &step)
{
    const Vec3 directionPreview{step.direction.x, step.direction.y, -step.direction.z};
    Mat4 previewFromGuide;
    guideFrameInverted(directionPreview, previewFromGuide);
    Vec3 stepPreview;
    transformPoint(guide.deltaGuide, previewFromGuide, stepPreview);
    Vec3 stepObject{stepPreview.x, stepPreview.y, -stepPreview.z};

    if (surface.gravityStrength > 0.0) {
        const double stepLength = length(guide.deltaGuide);
        normalize(stepObject);
        const Vec3 &g = surface.gravityDir;
        const double pull = surface.gravityStrength * 0.8;
        stepObject = Vec3{stepObject.x + (g.x - stepObject.x) * pull,
                          stepObject.y + (g.y - stepObject.y) * pull,
                          stepObject.z + (g.z - stepObject.z) * pull};
        setLength(stepObject, stepLength);
    }
    add(*step.fromObject, stepObject, *step.toObject);
    step.stepDirection = stepObject;
    return true;
}

// After the step, when a selfCollisionTree is present: may move P(j) so that the segment
// slides along the geometry it hit.
void deflectBySelfCollision(const GrowthPass &pass, SegmentStep &step)
{
    deflectSegment(pass.core->selfCollisionTree, pass.surface->gravityDir, *step.fromObject,
                   step.stepDirection, step.length, *step.toObject);
}

// The finished path, when clipObjectOn (with a clip tree) or lengthClipOn is set: may cut it
// short, keeping its S segments.
void clipPath(const SurfaceSettings &surface, Vec3 *pathObject, int segmentQty)
{
    clipFiberPath(surface, pathObject, segmentQty);
}

// ---------------------------------------------------------------------------------------------
// One fiber's path.

// The root of the fiber at stratum s = f/N of the polygon's area shares.
Vec3 placeRoot(SurfaceSettings &surface, const PolygonShape &shape, double stratum)
{
    const double r = rngNext(surface.placementRng);

    // The first triangle whose running share reaches the stratum, or the last one. Triangles
    // of zero area hold no share and are passed over (their position would divide by 0).
    double running = 0.0;
    int picked = -1;
    double pickedRunning = 0.0;
    for (int i = 0; i < shape.triangleCount; ++i) {
        running += shape.weights[i];
        if (shape.weights[i] > 0.0) {
            picked = i;
            pickedRunning = running;
            if (running >= stratum)
                break;
        }
    }
    const double w = shape.weights[picked];
    const double t = (stratum - (pickedRunning - w)) / w;
    const double q = std::sqrt(r);

    const Vec3 &v0 = shape.verticesObject[0];
    const Vec3 &v1 = shape.verticesObject[picked + 1];
    const Vec3 &v2 = shape.verticesObject[picked + 2];
    return Vec3{(1 - q) * v0.x + q * (1 - t) * v1.x + q * t * v2.x,
                (1 - q) * v0.y + q * (1 - t) * v1.y + q * t * v2.y,
                (1 - q) * v0.z + q * (1 - t) * v1.z + q * t * v2.z};
}

double segmentLength(SurfaceSettings &surface, int segmentQty)
{
    if (surface.lengthVariation > 0) {
        const double r = rngNext(surface.lengthRng);
        return surface.fiberLength * (1 + (1 - 2 * r) * surface.lengthVariation * 0.01) /
               segmentQty;
    }
    return surface.fiberLength / segmentQty;
}

Vec3 jitteredDirection(SurfaceSettings &surface, const Vec3 &directionObject)
{
    const double *jitter = surface.jitter;
    if (!(jitter[0] > 0.0 || jitter[1] > 0.0 || jitter[2] > 0.0))
        return directionObject;
    const double rx = rngNext(surface.jitterRng[0]);
    const double ry = rngNext(surface.jitterRng[1]);
    const double rz = rngNext(surface.jitterRng[2]);
    const Vec3 offset{(1 - 2 * rx) * jitter[0], (1 - 2 * ry) * jitter[1], (1 - 2 * rz) * jitter[2]};
    Vec3 jittered;
    blend(directionObject, offset, jittered, 0.5, 0.5);
    return normalize(jittered);
}

// The carried direction after gravity has pulled it once (a segment's step).
Vec3 pulledByGravity(const SurfaceSettings &surface, Vec3 carried)
{
    const Vec3 &g = surface.gravityDir;
    const double pull = surface.gravityStrength;
    carried = Vec3{carried.x + (g.x - carried.x) * pull * 0.5,
                   carried.y + (g.y - carried.y) * pull * 0.5,
                   carried.z + (g.z - carried.z) * pull * 0.5};
    normalize(carried);
    return carried;
}

// Whether every fiber of a polygon takes the same segment directions: nothing turns one fiber
// differently from the next (jitter, curl, kink, a guide), so that they follow from the root
// direction and gravity alone.
bool directionsShared(const SurfaceSettings &surface)
{
    const double *jitter = surface.jitter;
    return !(jitter[0] > 0.0 || jitter[1] > 0.0 || jitter[2] > 0.0) && !(surface.curl > 0.0) &&
           !(surface.kink > 0.0) && surface.guideOn != 1;
}

// The directions o of segments 1..S (at 0..S-1) of a fiber that starts along rootDirection,
// for surfaces whose fibers share them (directionsShared).
void sharedDirections(const SurfaceSettings &surface, const Vec3 &rootDirection, int segmentQty,
                      Vec3 *directions)
{
    Vec3 carried = rootDirection;
    for (int j = 1; j <= segmentQty; ++j) {
        if (surface.gravityStrength > 0.0)
            carried = pulledByGravity(surface, carried);
        directions[j - 1] = carried;
    }
}

// Grows the path P0..PS from the root along the root direction. `directions`, when given,
// holds the segments' directions (sharedDirections), which are then not worked out again.
void growPath(GrowthPass &pass, SurfaceSettings &surface, const Vec3 &rootObject,
              const Vec3 &rootDirection, double length, int segmentQty, Vec3 *pathObject,
              const Vec3 *directions)
{
    if (directions) {
        pathObject[0] = rootObject;
        for (int j = 1; j <= segmentQty; ++j) {
            const Vec3 &direction = directions[j - 1];
            SegmentStep step{j, &pathObject[j - 1], &pathObject[j], direction, direction, length};
            const Vec3 &from = *step.fromObject;
            *step.toObject = Vec3{from.x + length * direction.x, from.y + length * direction.y,
                                  from.z + length * direction.z};
            if (pass.core->selfCollisionTree)
                deflectBySelfCollision(pass, step);
        }
        if ((surface.clipObjectOn && surface.clipTree) || surface.lengthClipOn)
            clipPath(surface, pathObject, segmentQty);
        return;
    }

    if (surface.curl > 0.0) {
        identity(pass.curlMatrix);
        if (surface.randomizeCurling == 1)
            rotateY(pass.curlMatrix, rngNext(surface.curlRng) * CURL_PHASE_TURN);
    }

    pathObject[0] = rootObject;
    GuideState guide;
    prepareGuide(surface, guide);

    Vec3 carried = rootDirection;
    for (int j = 1; j <= segmentQty; ++j) {
        if (surface.guideOn == 1)
            advanceGuide(surface, guide, j, segmentQty);

        if (surface.gravityStrength > 0.0)
            carried = pulledByGravity(surface, carried);
        Vec3 direction = carried;

        if (surface.curl > 0.0) {
            rotateY(pass.curlMatrix, surface.curlTurns * FULL_TURN / std::max(1, segmentQty));
            Mat4 curlFrame = pass.curlMatrix;
            rotateX(curlFrame, std::acos(clampUnit(carried.y)));
            rotateZ(curlFrame, std::asin(clampUnit(carried.x)));
            rotateY(curlFrame, std::acos(clampUnit(carried.z)));
            const Vec3 curlAxis{curlFrame.m[0], curlFrame.m[1], curlFrame.m[2]};
            blend(curlAxis, carried, direction, surface.curl, 1 - surface.curl);
            normalize(direction);
        }

        if (surface.kink > 0.0) {
            const Vec3 up{0.0, 1.0, 0.0};
            Vec3 side;
            cross(direction, up, side);
            if (pass.kinkSign < 0)
                negate(side);
            pass.kinkSign = -pass.kinkSign;
            Vec3 bent;
            cross(direction, side, bent);
            direction = Vec3{direction.x + (bent.x - direction.x) * surface.kink,
                             direction.y + (bent.y - direction.y) * surface.kink,
                             direction.z + (bent.z - direction.z) * surface.kink};
            normalize(direction);
        }

        SegmentStep step{j, &pathObject[j - 1], &pathObject[j], direction, direction, length};
        if (!(surface.guideOn == 1 && guidedStep(surface, guide, step))) {
            const Vec3 &from = *step.fromObject;
            *step.toObject = Vec3{from.x + length * direction.x, from.y + length * direction.y,
                                  from.z + length * direction.z};
        }
        if (pass.core->selfCollisionTree)
            deflectBySelfCollision(pass, step);
    }

    if ((surface.clipObjectOn && surface.clipTree) || surface.lengthClipOn)
        clipPath(surface, pathObject, segmentQty);
}

// ---------------------------------------------------------------------------------------------
// Rings of a ribbon or tube.

void buildProfile(const SurfaceSettings &surface, int sides, Vec3 *profile)
{
    const double radius = surface.fiberRadius;
    const double turn = surface.sideAngle * DEGREES_TO_RADIANS;
    for (int k = 0; k < sides; ++k) {
        const double angle = k == 0 ? turn : FULL_TURN / (static_cast<double>(sides) / k) + turn;
        profile[k] = Vec3{radius * std::cos(angle), 0.0, radius * std::sin(angle)};
    }
}

struct RingFrame {
    Vec3 row0; // across the fiber: the profile's x
    Vec3 row1; // along the fiber
    Vec3 row2; // row1 x row0: the profile's z
};

// The frame of a ring that follows the polygon normal. It is built by the same rule as the
// frame of a turning segment (below), as if the fiber came from +Y with row0 = +X: row0 is the
// axis n x +Y (turned towards +X), or +X when n runs along Y; row1 = n; row2 = row1 x row0.
// Starting from the identity instead would leave the rings of a fiber along any other normal
// edge-on to it, and because the identity is the mirror image of every rebuilt frame
// (row2 = row1 x row0 is -Z for rows X, Y) its tube faces would point inwards and twist at the
// first turn. With this start every ring is perpendicular to its segment and every tube
// polygon's front side faces out.
RingFrame startFrame(const Vec3 &normalObject)
{
    Vec3 along = normalObject;
    if (lengthSquared(along) == 0.0)
        along = Vec3{0.0, 1.0, 0.0};
    RingFrame frame;
    if (1 - std::fabs(along.y) > PARALLEL_TOLERANCE) {
        cross(along, Vec3{0.0, 1.0, 0.0}, frame.row0);
        if (frame.row0.x < 0)
            negate(frame.row0);
        normalize(frame.row0);
    } else {
        frame.row0 = Vec3{1.0, 0.0, 0.0};
    }
    frame.row1 = along;
    cross(frame.row1, frame.row0, frame.row2);
    return frame;
}

// Ring W (0..S-1) vertex k at local point index W*M + k of pointsObject, the tip at S*M.
void buildRings(const SurfaceSettings &surface, const Vec3 &normalObject, const Vec3 *pathObject,
                int segmentQty, int sides, const Vec3 *profile, Vec3 *pointsObject)
{
    RingFrame frame = startFrame(normalObject);
    Vec3 previous = normalObject;
    for (int W = 0; W < segmentQty; ++W) {
        Vec3 direction;
        subtract(pathObject[W + 1], pathObject[W], direction);
        normalize(direction);
        if (1 - std::fabs(dot(direction, previous)) > PARALLEL_TOLERANCE) {
            Vec3 axis;
            cross(direction, previous, axis);
            if (dot(axis, frame.row0) < 0)
                negate(axis);
            normalize(axis);
            frame.row0 = axis;
            frame.row1 = direction;
            cross(frame.row1, frame.row0, frame.row2);
        }

        RingFrame ring = frame;
        if (surface.taper > 0.0) {
            const double scale = 1 - static_cast<double>(W) / segmentQty * surface.taper;
            ring.row0 = Vec3{ring.row0.x * scale, ring.row0.y * scale, ring.row0.z * scale};
            ring.row1 = Vec3{ring.row1.x * scale, ring.row1.y * scale, ring.row1.z * scale};
            ring.row2 = Vec3{ring.row2.x * scale, ring.row2.y * scale, ring.row2.z * scale};
        }

        const Vec3 &centre = pathObject[W];
        for (int k = 0; k < sides; ++k) {
            const Vec3 &p = profile[k];
            pointsObject[ringVertexIndex(W, k, sides)] =
                Vec3{p.x * ring.row0.x + p.y * ring.row1.x + p.z * ring.row2.x + centre.x,
                     p.x * ring.row0.y + p.y * ring.row1.y + p.z * ring.row2.y + centre.y,
                     p.x * ring.row0.z + p.y * ring.row1.z + p.z * ring.row2.z + centre.z};
        }
        previous = direction;
    }
    pointsObject[tipIndex(segmentQty, sides)] = pathObject[segmentQty];
}

// ---------------------------------------------------------------------------------------------
// Output.

bool addPointBuild(GrowthPass &pass, const Vec3 &pointObject, HostPointID &id)
{
    const double position[3] = {pointObject.x, pointObject.y, pointObject.z};
    id = edit(pass).addPoint(edit(pass).state, position);
    if (!id)
        return false;
    ++pass.grownPointCount;
    return true;
}

bool addPolygonBuild(GrowthPass &pass, const char *surfaceName, int count, const HostPointID *ids)
{
    if (!edit(pass).addPolygon(edit(pass).state, surfaceName, count, ids))
        return false;
    ++pass.grownPolygonCount;
    return true;
}

// A one-point fiber, on the source polygon's surface.
bool emitSinglePoint(GrowthPass &pass, const HostPolygonInfo &polygon, const Vec3 &pointObject)
{
    if (pass.previewMode) {
        pass.drawing->point(pointObject);
        ++pass.grownPointCount;
        ++pass.grownPolygonCount;
        return true;
    }
    HostPointID id = nullptr;
    return addPointBuild(pass, pointObject, id) && addPolygonBuild(pass, polygon.surface, 1, &id);
}

// A line fiber: points and two-point polygons interleaved in build mode, one line in preview
// mode.
bool emitLine(GrowthPass &pass, const char *fiberSurface, const Vec3 *pathObject, int segmentQty,
              HostPointID *ids)
{
    if (pass.previewMode) {
        pass.drawing->line(pathObject, segmentQty + 1);
        pass.grownPointCount += segmentQty + 1;
        pass.grownPolygonCount += segmentQty;
        return true;
    }
    if (!addPointBuild(pass, pathObject[0], ids[0]))
        return false;
    for (int j = 1; j <= segmentQty; ++j) {
        if (!addPointBuild(pass, pathObject[j], ids[j]))
            return false;
        int local[MAX_FIBER_POLYGON_VERTICES];
        const int count = fiberPolygonVertices(segmentQty, 1, j - 1, local);
        const HostPointID polygonIds[2] = {ids[local[0]], ids[local[1]]};
        if (!addPolygonBuild(pass, fiberSurface, count, polygonIds))
            return false;
    }
    return true;
}

// A ribbon or tube: every point (rings, then the tip) before the first polygon in build mode;
// the same polygons, each with the normal of its first three points, in preview mode.
bool emitRings(GrowthPass &pass, const char *fiberSurface, const Vec3 *pointsObject, int segmentQty,
               int sides, HostPointID *ids)
{
    const int pointCount = static_cast<int>(pointsPerFiber(segmentQty, sides));
    if (!pass.previewMode) {
        for (int i = 0; i < pointCount; ++i)
            if (!addPointBuild(pass, pointsObject[i], ids[i]))
                return false;
    }
    const int perSegment = polygonsPerSegment(sides);
    for (int segment = 0; segment < segmentQty; ++segment) {
        for (int side = 0; side < perSegment; ++side) {
            int local[MAX_FIBER_POLYGON_VERTICES];
            const int count = ringPolygonVertices(segmentQty, sides, segment, side, local);
            if (pass.previewMode) {
                Vec3 normalObject;
                triangleNormal(pointsObject[local[0]], pointsObject[local[1]],
                               pointsObject[local[2]], normalObject);
                pass.drawing->polygon(normalObject, pointsObject, local, count);
                ++pass.grownPolygonCount;
                continue;
            }
            HostPointID polygonIds[MAX_FIBER_POLYGON_VERTICES];
            for (int v = 0; v < count; ++v)
                polygonIds[v] = ids[local[v]];
            if (!addPolygonBuild(pass, fiberSurface, count, polygonIds))
                return false;
        }
    }
    if (pass.previewMode)
        pass.grownPointCount += pointCount;
    return true;
}

// ---------------------------------------------------------------------------------------------

int growOnPolygon(GrowthPass &pass, const HostPolygonInfo &polygon)
{
    SurfaceSettings *current = pass.surface;
    if (!current || !pass.core->meshEdit || !isGrowablePolygon(polygon) ||
        !surfaceNameMatches(*current, polygon.surface))
        return 0;
    SurfaceSettings &surface = *current;
    const auto *userData = static_cast<const PolygonUserData *>(polygon.userData);
    // Degenerate polygons have no weights and no area; a surface of nothing but those has no
    // area to share its fibers by.
    if (!userData || !userData->weights || !(surface.surfaceArea > 0.0))
        return 0;
    const int segmentQty = surface.segmentQty;
    const int sides = surface.fiberSides;
    if (segmentQty < 0 || (segmentQty > 0 && sides < 1))
        return 0;

    // Error diffusion of the fiber count: the fractional fiber left over here goes on to the
    // next polygon of the surface.
    pass.fibersLeft = surface.fiberQty / surface.surfaceArea * userData->area + pass.fiberCarry;
    pass.fiberCarry = 0.0;
    if (pass.fibersLeft < 1) {
        pass.fiberCarry = pass.fibersLeft;
        return 0;
    }
    // Only areas that do not belong together (a polygon far larger than its surface's summed
    // area) give a count beyond an int; nothing sensible grows from that.
    if (!(pass.fibersLeft < static_cast<double>(std::numeric_limits<int>::max())))
        return 0;
    const int fiberCount = static_cast<int>(pass.fibersLeft);
    const double stratumStep = 1.0 / fiberCount;

    char fiberSurface[SURFACE_NAME_SIZE + 8];
    formatFiberSurfaceName(fiberSurface, sizeof fiberSurface, surface.name);

    PolygonShape shape;
    shape.triangleCount = polygon.vertexCount - 2;
    shape.weights = userData->weights;
    FiberStorage storage;
    storage.pathObject = allocate<Vec3>(segmentQty + 1);
    const long long fiberPoints = pointsPerFiber(segmentQty, sides);
    shape.verticesObject = allocate<Vec3>(polygon.vertexCount);
    storage.pointIds = allocate<HostPointID>(fiberPoints);
    if (sides >= 2) {
        storage.pointsObject = allocate<Vec3>(fiberPoints);
        storage.profile = allocate<Vec3>(sides);
    }
    if (!storage.pathObject || !shape.verticesObject || !storage.pointIds ||
        (sides >= 2 && (!storage.pointsObject || !storage.profile)))
        return reportNoMemory(pass.core->messages);

    const HostMeshEditOp &op = edit(pass);
    for (int i = 0; i < polygon.vertexCount; ++i) {
        const HostPointInfo *point = op.pointInfo(op.state, polygon.vertices[i]);
        if (!point) {
            pass.fiberCarry = pass.fibersLeft;
            return 0;
        }
        shape.verticesObject[i] = toVec3(point->position);
    }
    double normal[3] = {0.0, 0.0, 0.0};
    op.polygonNormal(op.state, polygon.id, normal);
    shape.normalObject = toVec3(normal);
    shape.directionObject = biasedDirection(surface, shape.normalObject);
    if (sides >= 2)
        buildProfile(surface, sides, storage.profile.get());
    if (segmentQty > 0 && directionsShared(surface)) {
        storage.directions = allocate<Vec3>(segmentQty);
        if (!storage.directions)
            return reportNoMemory(pass.core->messages);
        sharedDirections(surface, shape.directionObject, segmentQty, storage.directions.get());
    }

    pass.kinkSign = 1;
    double stratum = 0.0;
    for (int f = 0; f < fiberCount; ++f) {
        const Vec3 rootObject = placeRoot(surface, shape, stratum);
        stratum += stratumStep;

        bool emitted;
        if (segmentQty == 0) {
            const Vec3 &n = shape.normalObject;
            const Vec3 liftedObject{rootObject.x + SINGLE_POINT_LIFT * n.x,
                                    rootObject.y + SINGLE_POINT_LIFT * n.y,
                                    rootObject.z + SINGLE_POINT_LIFT * n.z};
            emitted = emitSinglePoint(pass, polygon, liftedObject);
        } else {
            const double length = segmentLength(surface, segmentQty);
            const Vec3 direction = jitteredDirection(surface, shape.directionObject);
            growPath(pass, surface, rootObject, direction, length, segmentQty,
                     storage.pathObject.get(), storage.directions.get());
            if (sides == 1) {
                emitted = emitLine(pass, fiberSurface, storage.pathObject.get(), segmentQty,
                                   storage.pointIds.get());
            } else {
                buildRings(surface, shape.normalObject, storage.pathObject.get(), segmentQty, sides,
                           storage.profile.get(), storage.pointsObject.get());
                emitted = emitRings(pass, fiberSurface, storage.pointsObject.get(), segmentQty,
                                    sides, storage.pointIds.get());
            }
        }
        if (!emitted)
            return 1;
        pass.fibersLeft -= 1;
    }
    pass.fiberCarry = pass.fibersLeft;
    return 0;
}

} // namespace

GrowthPass::GrowthPass(const ModelerCore &core, const FiberDrawing *drawing)
    : core(&core), drawing(drawing), previewMode(drawing != nullptr)
{
}

int growFibersOnPolygon(void *pass, const HostPolygonInfo *polygon)
{
    if (!pass || !polygon)
        return 0;
    return growOnPolygon(*static_cast<GrowthPass *>(pass), *polygon);
}

int growSurface(GrowthPass &pass, SurfaceSettings &surface)
{
    pass.surface = &surface;
    resetSurfaceRngs(surface);
    pass.fiberCarry = 0.0;
    pass.fibersLeft = 0.0;
    pass.curlMatrix = Mat4{};
    pass.kinkSign = 1;
    pass.grownPointCount = 0;
    pass.grownPolygonCount = 0;
    HostMeshEditOp *edit = pass.core->meshEdit;
    if (!edit)
        return 0;
    return edit->polygonScan(edit->state, growFibersOnPolygon, &pass, HOST_LAYER_ACTIVE);
}

GrowthEstimate estimateGrowth(const SurfaceSettings &surface)
{
    GrowthEstimate estimate;
    if (!surface.grow || surface.fiberQty <= 0 || surface.segmentQty < 0 ||
        (surface.segmentQty > 0 && surface.fiberSides < 1))
        return estimate;
    const double fibers = surface.fiberQty;
    estimate.points =
        fibers * static_cast<double>(pointsPerFiber(surface.segmentQty, surface.fiberSides));
    estimate.polygons =
        fibers * static_cast<double>(polygonsPerFiber(surface.segmentQty, surface.fiberSides));
    return estimate;
}

namespace {

// A whole count with thousands separators: 102,400,000.
std::string groupedCount(double count)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.0f", count);
    std::string grouped;
    const int length = static_cast<int>(std::strlen(digits));
    for (int i = 0; i < length; ++i) {
        if (i > 0 && (length - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

} // namespace

bool checkGrowthLimits(const ModelerCore &core, const GrowthEstimate &estimate, const char *what)
{
    if (estimate.points <= static_cast<double>(core.maxGrownPoints) &&
        estimate.polygons <= static_cast<double>(core.maxGrownPolygons))
        return true;
    const std::string line1 = std::string(what) + " would add " + groupedCount(estimate.points) +
                              " points and " + groupedCount(estimate.polygons) + " polygons";
    const std::string line2 = "more than the " + groupedCount(double(core.maxGrownPoints)) +
                              " points and " + groupedCount(double(core.maxGrownPolygons)) +
                              " polygons one growth may add; lower fiber qty, segment qty or "
                              "fiber sides";
    showError(core.messages, line1.c_str(), line2.c_str());
    return false;
}

void lookUpGrowthLimits(ModelerCore &core)
{
    if (!core.global)
        return;
    const auto *limits = static_cast<const HostGrowthLimits *>(
        core.global(HOST_GROWTH_LIMITS_NAME, HOST_GLOBAL_TRANSIENT));
    if (!limits)
        return;
    if (limits->maxPoints > 0)
        core.maxGrownPoints = limits->maxPoints;
    if (limits->maxPolygons > 0)
        core.maxGrownPolygons = limits->maxPolygons;
}

} // namespace kempt::plexmod
