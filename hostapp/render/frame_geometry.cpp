#include "hostapp/render/frame_geometry.h"

#include "hostapp/render/render_math.h"
#include "hostapp/render/triangulate.h"
#include "hostapp/render/worker_pool.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kempt::host::render {

namespace {

// Points a thread takes at a time in the per-point loops: tens of microseconds of work, so that
// taking a chunk costs little beside it. The loops run on the render's pool rather than on
// Embree's oneTBB threads: --threads bounds both, and a loop joined inside the uninstrumented
// oneTBB looks to ThreadSanitizer like a race with everything the caller does afterwards.
constexpr std::size_t POINTS_PER_CHUNK = 8192;

void reportError(void *, RTCError code, const char *text)
{
    // Errors surface through rtcGetDeviceError where they matter; this keeps Embree quiet.
    (void)code;
    (void)text;
}

} // namespace

/// The context of an occlusion query: Embree's own first, then what to skip.
struct FrameGeometry::SkipContext {
    RTCIntersectContext context;
    RayOrigin skip;
    const std::vector<SegmentRecord> *segments; // of the origin's part
};

RayDevice::RayDevice(int threads)
{
    // Zero or a negative count passes no configuration, which leaves the number of threads to
    // Embree.
    const std::string config = threads > 0 ? "threads=" + std::to_string(threads) : "";
    device_ = rtcNewDevice(config.empty() ? nullptr : config.c_str());
    // With no device to ask, the reason is read through a null device, where Embree keeps the
    // error of a failed creation.
    if (!device_)
        throw std::runtime_error("cannot start the ray caster (Embree): error " +
                                 std::to_string(static_cast<int>(rtcGetDeviceError(nullptr))));
    rtcSetDeviceErrorFunction(device_, reportError, nullptr);
}

RayDevice::~RayDevice()
{
    if (device_)
        rtcReleaseDevice(device_);
}

FrameGeometry::FrameGeometry(const RayDevice &device, WorkerPool &pool,
                             std::span<const ObjectInput> objects, const RenderCamera &camera,
                             const std::vector<std::vector<std::pair<bool, double>>> &smoothing,
                             RTCBuildQuality quality)
{
    scene_ = rtcNewScene(device.get());
    rtcSetSceneFlags(scene_, RTC_SCENE_FLAG_ROBUST);
    rtcSetSceneBuildQuality(scene_, quality);

    // A buffer Embree could not allocate stops the frame; the scene made so far goes with it.
    auto need = [this](void *buffer, RTCGeometry geometry) {
        if (buffer)
            return;
        rtcReleaseGeometry(geometry);
        rtcReleaseScene(scene_);
        scene_ = nullptr;
        throw std::runtime_error("not enough memory for the frame's ray-casting scene");
    };
    Vec3 low{1e300, 1e300, 1e300}, high{-1e300, -1e300, -1e300};
    objects_.resize(objects.size());
    std::vector<std::array<std::uint32_t, 3>> pieces;
    std::vector<Vec3> corners;
    for (std::uint32_t o = 0; o < objects.size(); ++o) {
        const ObjectInput &input = objects[o];
        ObjectFrame &frame = objects_[o];
        frame.mesh = input.mesh;
        const Mesh &mesh = *input.mesh;
        const std::size_t n = input.points.size();
        frame.world.resize(pool, n);
        frame.local = input.points;
        // The points into world space and their box in the same pass, a part of the box on
        // each thread: min and max are exact, so the parts give the box one thread would.
        std::vector<std::array<Vec3, 2>> boxes(static_cast<std::size_t>(pool.threadCount()),
                                               {low, high});
        pool.forEachChunk(n, POINTS_PER_CHUNK, [&](int thread, std::size_t begin, std::size_t end) {
            auto [lo, hi] = boxes[static_cast<std::size_t>(thread)];
            for (std::size_t i = begin; i < end; ++i) {
                const MeshPoint &p = input.points[i];
                Vec3 &w = frame.world[i];
                transformPoint({p.x, p.y, p.z}, input.worldFromObject, w);
                lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
                hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
            }
            boxes[static_cast<std::size_t>(thread)] = {lo, hi};
        });
        for (const auto &[lo, hi] : boxes) {
            low = {std::min(low.x, lo.x), std::min(low.y, lo.y), std::min(low.z, lo.z)};
            high = {std::max(high.x, hi.x), std::max(high.y, hi.y), std::max(high.z, hi.z)};
        }

        Part triangles{o, false, {}, {}};
        Part lines{o, true, {}, {}};
        // Hair objects are all segments: room for every polygon as one, instead of regrowing.
        lines.segments.reserve(mesh.polygons.size());
        for (std::uint32_t k = 0; k < mesh.polygons.size(); ++k) {
            const MeshPolygon &polygon = mesh.polygons[k];
            const auto ids = pointsOf(mesh, polygon);
            bool inRange = true;
            for (std::uint32_t id : ids)
                inRange = inRange && id < n;
            if (!inRange)
                continue;
            if (ids.size() == 2) {
                lines.segments.push_back({k, ids[0], ids[1]});
            } else if (ids.size() >= 3) {
                corners.clear();
                for (std::uint32_t id : ids)
                    corners.push_back(frame.world[id]);
                pieces.clear();
                triangulatePolygon(corners, pieces);
                for (const auto &piece : pieces) {
                    triangles.triangles.push_back({k, {ids[piece[0]], ids[piece[1]], ids[piece[2]]}});
                }
            }
        }

        // Smoothed point normals: area-weighted sums of the normals of the triangles of
        // smoothing surfaces.
        frame.cosLimit.assign(mesh.surfaces.size(), 2.0);
        bool anySmooth = false;
        for (std::size_t s = 0; s < mesh.surfaces.size(); ++s)
            if (o < smoothing.size() && s < smoothing[o].size() && smoothing[o][s].first) {
                frame.cosLimit[s] = std::cos(smoothing[o][s].second);
                anySmooth = true;
            }
        if (anySmooth) {
            frame.normals.assign(n, Vec3{});
            for (const TriangleRecord &triangle : triangles.triangles) {
                const MeshPolygon &polygon = mesh.polygons[triangle.polygon];
                if (polygon.surface >= frame.cosLimit.size() || frame.cosLimit[polygon.surface] > 1.0)
                    continue;
                const auto &c = triangle.corners;
                const Vec3 area = crossOf(frame.world[c[1]] - frame.world[c[0]],
                                          frame.world[c[2]] - frame.world[c[1]]);
                for (std::uint32_t id : c)
                    frame.normals[id] = frame.normals[id] + area;
            }
            for (Vec3 &normal : frame.normals)
                normal = unit(normal);
        }

        if (!triangles.triangles.empty()) {
            RTCGeometry geometry = rtcNewGeometry(device.get(), RTC_GEOMETRY_TYPE_TRIANGLE);
            auto *vertices = static_cast<float *>(rtcSetNewGeometryBuffer(
                geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), n));
            need(vertices, geometry);
            for (std::size_t i = 0; i < n; ++i) {
                vertices[3 * i] = static_cast<float>(frame.world[i].x);
                vertices[3 * i + 1] = static_cast<float>(frame.world[i].y);
                vertices[3 * i + 2] = static_cast<float>(frame.world[i].z);
            }
            auto *indices = static_cast<std::uint32_t *>(
                rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                        3 * sizeof(std::uint32_t), triangles.triangles.size()));
            need(indices, geometry);
            for (std::size_t t = 0; t < triangles.triangles.size(); ++t)
                for (int c = 0; c < 3; ++c)
                    indices[3 * t + c] = triangles.triangles[t].corners[c];
            rtcCommitGeometry(geometry);
            const unsigned id = rtcAttachGeometry(scene_, geometry);
            rtcReleaseGeometry(geometry);
            triangles_ += triangles.triangles.size();
            triangles.triangles.shrink_to_fit();
            if (parts_.size() <= id)
                parts_.resize(id + 1);
            parts_[id] = std::move(triangles);
        }

        if (!lines.segments.empty()) {
            // A segment whose end is the next point uses the points in place; any other gets a
            // pair of its own after them.
            std::size_t extra = 0;
            for (const SegmentRecord &segment : lines.segments)
                if (segment.end != segment.start + 1)
                    extra += 2;
            const std::size_t vertexCount = n + extra;
            RTCGeometry geometry =
                rtcNewGeometry(device.get(), RTC_GEOMETRY_TYPE_FLAT_LINEAR_CURVE);
            auto *vertices = static_cast<float *>(rtcSetNewGeometryBuffer(
                geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT4, 4 * sizeof(float),
                vertexCount));
            need(vertices, geometry);
            auto put = [&](std::size_t slot, std::uint32_t point) {
                const Vec3 &w = frame.world[point];
                vertices[4 * slot] = static_cast<float>(w.x);
                vertices[4 * slot + 1] = static_cast<float>(w.y);
                vertices[4 * slot + 2] = static_cast<float>(w.z);
                vertices[4 * slot + 3] =
                    static_cast<float>(std::max(camera.halfPixelWidthAt(w), 1e-12));
            };
            pool.forEach(n, [&](std::size_t i) { put(i, static_cast<std::uint32_t>(i)); },
                         POINTS_PER_CHUNK);
            auto *indices = static_cast<std::uint32_t *>(
                rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT,
                                        sizeof(std::uint32_t), lines.segments.size()));
            need(indices, geometry);
            std::size_t next = n;
            for (std::size_t s = 0; s < lines.segments.size(); ++s) {
                const SegmentRecord &segment = lines.segments[s];
                if (segment.end == segment.start + 1) {
                    indices[s] = segment.start;
                } else {
                    put(next, segment.start);
                    put(next + 1, segment.end);
                    indices[s] = static_cast<std::uint32_t>(next);
                    next += 2;
                }
            }
            rtcSetGeometryOccludedFilterFunction(geometry, &FrameGeometry::skipOrigin);
            rtcCommitGeometry(geometry);
            const unsigned id = rtcAttachGeometry(scene_, geometry);
            rtcReleaseGeometry(geometry);
            segments_ += lines.segments.size();
            lines.segments.shrink_to_fit();
            if (parts_.size() <= id)
                parts_.resize(id + 1);
            parts_[id] = std::move(lines);
        }
    }
    rtcCommitScene(scene_);
    if (const RTCError error = rtcGetDeviceError(device.get()); error != RTC_ERROR_NONE) {
        rtcReleaseScene(scene_);
        scene_ = nullptr;
        throw std::runtime_error(error == RTC_ERROR_OUT_OF_MEMORY
                                     ? "not enough memory for the frame's ray-casting scene"
                                     : "the ray caster could not build the frame's scene (Embree "
                                       "error " + std::to_string(static_cast<int>(error)) + ")");
    }
    if (high.x >= low.x) {
        const double size = std::max({high.x - low.x, high.y - low.y, high.z - low.z,
                                      std::fabs(low.x), std::fabs(low.y), std::fabs(low.z),
                                      std::fabs(high.x), std::fabs(high.y), std::fabs(high.z)});
        epsilon_ = std::max(size * 2e-6, 1e-9);
    }
}

FrameGeometry::~FrameGeometry()
{
    if (scene_)
        rtcReleaseScene(scene_);
}

SurfaceHit FrameGeometry::intersect(const Vec3 &origin, const Vec3 &direction) const
{
    SurfaceHit hit;
    intersect(origin, std::span<const Vec3>(&direction, 1), std::span<SurfaceHit>(&hit, 1));
    return hit;
}

namespace {

/// Asks for the cache lines of `size` bytes at `p`, for reading soon. The empty volatile asm
/// keeps the compiler from taking the fetching functions for pure ones whose calls it may drop
/// (GCC 12 does, prefetches and all).
inline void fetch(const void *p, std::size_t size)
{
    __builtin_prefetch(p);
    __builtin_prefetch(static_cast<const char *>(p) + size - 1);
    asm volatile("" : : "r"(p));
}

} // namespace

inline void FrameGeometry::fetchRecord(const RTCHit &hit) const
{
    if (hit.geomID >= parts_.size())
        return;
    const Part &part = parts_[hit.geomID];
    if (part.line)
        fetch(&part.segments[hit.primID], sizeof(SegmentRecord));
    else
        fetch(&part.triangles[hit.primID], sizeof(TriangleRecord));
}

inline void FrameGeometry::fetchPoints(const RTCHit &hit) const
{
    if (hit.geomID >= parts_.size())
        return;
    const Part &part = parts_[hit.geomID];
    const ObjectFrame &frame = objects_[part.object];
    auto point = [&](std::uint32_t id) {
        fetch(&frame.world[id], sizeof(Vec3));
        fetch(&frame.local[id], sizeof(MeshPoint));
        if (!frame.normals.empty())
            fetch(&frame.normals[id], sizeof(Vec3));
    };
    std::uint32_t polygon = 0;
    if (part.line) {
        const SegmentRecord &segment = part.segments[hit.primID];
        point(segment.start);
        point(segment.end);
        polygon = segment.polygon;
    } else {
        const TriangleRecord &triangle = part.triangles[hit.primID];
        for (std::uint32_t id : triangle.corners)
            point(id);
        polygon = triangle.polygon;
    }
    // The caller looks the polygon up next (its surface).
    fetch(&frame.mesh->polygons[polygon], sizeof(MeshPolygon));
}

void FrameGeometry::intersect(const Vec3 &origin, std::span<const Vec3> directions,
                              HitSlots hits) const
{
    // One ray at a time through Embree's single-ray kernel (its packet kernels' hits differ in
    // the last bits). What a hit reads of the tables here lies anywhere in memory, so it is
    // fetched while the next rays are traced: the primitive's record as soon as Embree names it,
    // its points after the next ray, and the hit completed after the one after that (two rays
    // ahead measured faster than one or four in render_bench).
    constexpr std::size_t ahead = 2;
    constexpr std::size_t slots = ahead + 1;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit queries[slots];
    Vec3 units[slots];
    const std::size_t n = std::min(directions.size(), hits.count);
    for (std::size_t i = 0; i < n + ahead; ++i) {
        if (i < n) {
            const std::size_t slot = i % slots;
            units[slot] = unit(directions[i]);
            queries[slot] = rayQuery(origin, units[slot]);
            rtcIntersect1(scene_, &context, &queries[slot]);
            fetchRecord(queries[slot].hit);
        }
        if (i >= 1 && i - 1 < n)
            fetchPoints(queries[(i - 1) % slots].hit);
        if (i >= ahead) {
            const std::size_t done = i - ahead, slot = done % slots;
            hitOf(queries[slot], origin, units[slot], hits[done]);
        }
    }
}

void FrameGeometry::hitOf(const RTCRayHit &query, const Vec3 &origin, const Vec3 &d,
                          SurfaceHit &hit) const
{
    if (query.hit.geomID == RTC_INVALID_GEOMETRY_ID || query.hit.geomID >= parts_.size()) {
        static const SurfaceHit none;
        hit = none;
        return;
    }
    const Part &part = parts_[query.hit.geomID];
    const ObjectFrame &frame = objects_[part.object];
    const std::uint32_t prim = query.hit.primID;
    hit.hit = true;
    hit.line = part.line;
    hit.object = part.object;
    hit.geometry = query.hit.geomID;
    hit.primitive = prim;
    const double u = query.hit.u;
    const double v = query.hit.v;
    if (part.line) {
        const SegmentRecord &segment = part.segments[prim];
        const std::uint32_t a = segment.start, b = segment.end;
        hit.polygon = segment.polygon;
        // Embree's u runs from the segment's first vertex, which is always the polygon's first.
        hit.worldPos = frame.world[a] * (1.0 - u) + frame.world[b] * u;
        hit.objectPos = local(frame, a) * (1.0 - u) + local(frame, b) * u;
        hit.distance = dot(hit.worldPos - origin, d);
        hit.geometricNormal = -d;
        hit.shadingNormal = -d;
        hit.shadowOrigin = hit.worldPos;
        return;
    }
    const TriangleRecord &triangle = part.triangles[prim];
    const auto &c = triangle.corners;
    hit.polygon = triangle.polygon;
    const double w = 1.0 - u - v;
    hit.worldPos = frame.world[c[0]] * w + frame.world[c[1]] * u + frame.world[c[2]] * v;
    hit.objectPos = local(frame, c[0]) * w + local(frame, c[1]) * u + local(frame, c[2]) * v;
    hit.distance = query.ray.tfar;
    Vec3 normal = unit(crossOf(frame.world[c[1]] - frame.world[c[0]],
                               frame.world[c[2]] - frame.world[c[1]]));
    Vec3 shading = normal;
    hit.shadowOrigin = hit.worldPos;
    const MeshPolygon &polygon = frame.mesh->polygons[hit.polygon];
    if (!frame.normals.empty() && polygon.surface < frame.cosLimit.size() &&
        frame.cosLimit[polygon.surface] <= 1.0) {
        const double limit = frame.cosLimit[polygon.surface];
        Vec3 sum;
        Vec3 lifted;
        const double weights[3] = {w, u, v};
        for (int k = 0; k < 3; ++k) {
            const Vec3 &pn = frame.normals[c[k]];
            const Vec3 cornerNormal = dot(pn, normal) >= limit ? pn : normal;
            sum = sum + cornerNormal * weights[k];
            // The spot projected onto the corner's tangent plane, where it lies below it.
            const double below = dot(hit.worldPos - frame.world[c[k]], cornerNormal);
            lifted = lifted + (below < 0.0 ? hit.worldPos - cornerNormal * below : hit.worldPos) *
                                  weights[k];
        }
        hit.shadowOrigin = lifted;
        shading = unit(sum);
        if (dot(shading, shading) == 0.0)
            shading = normal;
    }
    // Both sides of a polygon are seen; the normals face the viewer.
    if (dot(normal, d) > 0.0) {
        normal = -normal;
        shading = -shading;
    }
    hit.geometricNormal = normal;
    hit.shadingNormal = shading;
}

void FrameGeometry::skipOrigin(const RTCFilterFunctionNArguments *args)
{
    const auto *context = reinterpret_cast<const SkipContext *>(args->context);
    if (context->skip.geometry == RTC_INVALID_GEOMETRY_ID)
        return;
    for (unsigned i = 0; i < args->N; ++i) {
        if (args->valid[i] != -1)
            continue;
        if (RTCHitN_geomID(args->hit, args->N, i) != context->skip.geometry)
            continue;
        const std::uint32_t prim = RTCHitN_primID(args->hit, args->N, i);
        if (prim == context->skip.primitive) {
            args->valid[i] = 0;
            continue;
        }
        // Neighbours along the same fiber share a point with the origin's segment.
        const auto &segments = *context->segments;
        const std::uint32_t a = segments[context->skip.primitive].start;
        const std::uint32_t b = segments[prim].start;
        if (b + 1 == a || a + 1 == b)
            args->valid[i] = 0;
    }
}

bool FrameGeometry::occluded(const Vec3 &origin, const Vec3 &unitDirection, double tnear,
                             double tfar, const RayOrigin &skip) const
{
    // The ray caster takes finite single-precision rays only: it aborts on an origin past about
    // 1.8e18. A spot no camera may be as far from (a plug-in may ask for light anywhere) has
    // nothing traced, so nothing lies in the way.
    const auto within = [](double value) { return std::abs(value) <= MAX_CAMERA_DISTANCE; };
    if (!within(origin.x) || !within(origin.y) || !within(origin.z) ||
        !std::isfinite(unitDirection.x) || !std::isfinite(unitDirection.y) ||
        !std::isfinite(unitDirection.z) || std::isnan(tnear) || std::isnan(tfar))
        return false;
    SkipContext context;
    rtcInitIntersectContext(&context.context);
    context.skip = skip;
    const bool lineOrigin = skip.geometry < parts_.size() && parts_[skip.geometry].line;
    if (!lineOrigin)
        context.skip.geometry = RTC_INVALID_GEOMETRY_ID;
    context.segments = lineOrigin ? &parts_[skip.geometry].segments : nullptr;
    RTCRay ray{};
    ray.org_x = static_cast<float>(origin.x);
    ray.org_y = static_cast<float>(origin.y);
    ray.org_z = static_cast<float>(origin.z);
    ray.dir_x = static_cast<float>(unitDirection.x);
    ray.dir_y = static_cast<float>(unitDirection.y);
    ray.dir_z = static_cast<float>(unitDirection.z);
    ray.tnear = static_cast<float>(tnear);
    ray.tfar = static_cast<float>(std::min(tfar, 3.0e38));
    ray.mask = ~0u;
    rtcOccluded1(scene_, &context.context, &ray);
    return ray.tfar < 0.0f;
}

} // namespace kempt::host::render
