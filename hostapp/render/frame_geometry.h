// The geometry of one frame as Embree sees it: per object, its displaced points in world space,
// its polygons of three or more points as triangles and its two-point polygons as flat linear
// curves about one pixel wide. Every primitive remembers the polygon it came from, so a hit
// names (object, polygon number within the object).
#pragma once

#include "hostapp/mesh/mesh.h"
#include "hostapp/render/camera.h"
#include "hostapp/render/worker_pool.h"
#include "math/mat4.h"
#include "math/vec3.h"

#include <embree3/rtcore.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace kempt::host::render {

/// An Embree device whose builds use at most `threads` threads (0: as many as Embree likes).
class RayDevice {
public:
    explicit RayDevice(int threads = 0);
    ~RayDevice();
    RayDevice(const RayDevice &) = delete;
    RayDevice &operator=(const RayDevice &) = delete;
    RTCDevice get() const { return device_; }

private:
    RTCDevice device_ = nullptr;
};

/// One object's part of a frame.
struct ObjectInput {
    const Mesh *mesh = nullptr;            // polygons and surfaces
    std::span<const MeshPoint> points;     // displaced points, object space
    Mat4 worldFromObject;
};

/// What a ray found.
struct SurfaceHit {
    bool hit = false;
    bool line = false;          // a two-point polygon (line fiber)
    std::uint32_t object = 0;   // index into the frame's objects
    std::uint32_t polygon = 0;  // polygon number within the object
    std::uint32_t geometry = RTC_INVALID_GEOMETRY_ID; // Embree ids, for shadow rays to skip it
    std::uint32_t primitive = 0;
    double distance = 0.0; // along the unit ray
    Vec3 worldPos;
    Vec3 objectPos;
    Vec3 geometricNormal; // world, unit, turned toward the ray's origin
    Vec3 shadingNormal;   // world, unit, turned toward the ray's origin
    /// Where shadow rays from this spot start: on a smoothed surface, the spot lifted onto the
    /// curved surface the smoothed normals describe, so that a coarse mesh does not shadow
    /// itself along the light's terminator; elsewhere the spot itself.
    Vec3 shadowOrigin;
    bool operator==(const SurfaceHit &) const = default; // every field alike
};

/// Shadow rays skip the primitive they leave from (and, for a line, its neighbours along the
/// fiber), so that a thin fiber does not shadow itself where the ray runs along it.
struct RayOrigin {
    std::uint32_t geometry = RTC_INVALID_GEOMETRY_ID;
    std::uint32_t primitive = 0;
};

/// Where a run of hits goes: `count` SurfaceHits `stride` bytes apart from `first`, such as an
/// array of them or the hit member of each of a run of the caller's records.
struct HitSlots {
    SurfaceHit *first = nullptr;
    std::size_t count = 0;
    std::size_t stride = sizeof(SurfaceHit);

    HitSlots(std::span<SurfaceHit> hits) : first(hits.data()), count(hits.size()) {}
    HitSlots(SurfaceHit *first, std::size_t count, std::size_t stride)
        : first(first), count(count), stride(stride)
    {
    }
    SurfaceHit &operator[](std::size_t i) const
    {
        return *reinterpret_cast<SurfaceHit *>(reinterpret_cast<char *>(first) + i * stride);
    }
};

/// The query Embree gets for a ray from `origin` along `unitDirection`: single precision,
/// from distance 0 to any, every mask.
inline RTCRayHit rayQuery(const Vec3 &origin, const Vec3 &unitDirection)
{
    RTCRayHit query{};
    query.ray.org_x = static_cast<float>(origin.x);
    query.ray.org_y = static_cast<float>(origin.y);
    query.ray.org_z = static_cast<float>(origin.z);
    query.ray.dir_x = static_cast<float>(unitDirection.x);
    query.ray.dir_y = static_cast<float>(unitDirection.y);
    query.ray.dir_z = static_cast<float>(unitDirection.z);
    query.ray.tnear = 0.0f;
    query.ray.tfar = std::numeric_limits<float>::infinity();
    query.ray.mask = ~0u;
    query.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    return query;
}

class FrameGeometry {
public:
    /// Builds the Embree scene: the per-point work on `pool` (the render's threads), the
    /// scene's build on the device's. The objects' meshes and object-space points are read
    /// again by intersect (for the spot in object space), so they must stay unchanged while it
    /// is called; world-space points are kept here. Line radii follow `camera` (half a pixel's
    /// width at each point's distance). Smoothed normals are made for surfaces whose look asks
    /// for them (`smoothing[object][surface]`, with the angle in `smoothingAngle`). `quality`
    /// is Embree's build quality (bench/render_bench's BuildQuality chose the default).
    FrameGeometry(const RayDevice &device, WorkerPool &pool, std::span<const ObjectInput> objects,
                  const RenderCamera &camera,
                  const std::vector<std::vector<std::pair<bool, double>>> &smoothing,
                  RTCBuildQuality quality = RTC_BUILD_QUALITY_MEDIUM);
    ~FrameGeometry();
    FrameGeometry(const FrameGeometry &) = delete;
    FrameGeometry &operator=(const FrameGeometry &) = delete;

    /// The first surface along the ray (direction need not be unit).
    SurfaceHit intersect(const Vec3 &origin, const Vec3 &direction) const;

    /// The first surface along each ray from `origin` along `directions[i]` into `hits[i]`
    /// (as many as both hold): the same hits as one intersect a ray, found faster.
    void intersect(const Vec3 &origin, std::span<const Vec3> directions, HitSlots hits) const;

    /// Whether anything lies on the ray between tnear and tfar (unit direction), skipping the
    /// origin's own primitive.
    bool occluded(const Vec3 &origin, const Vec3 &unitDirection, double tnear, double tfar,
                  const RayOrigin &skip) const;

    /// A distance that keeps shadow rays off the surface they start on: a small part of the
    /// scene's size.
    double epsilon() const { return epsilon_; }

    /// Primitives in the scene (triangles and line segments), and bytes held for them.
    std::size_t triangleCount() const { return triangles_; }
    std::size_t segmentCount() const { return segments_; }
    RTCScene scene() const { return scene_; }

private:
    // Per primitive, what a hit reads, together (one cache line for most).
    struct SegmentRecord {
        std::uint32_t polygon;
        std::uint32_t start, end; // the line's points (object's numbering)
    };
    struct TriangleRecord {
        std::uint32_t polygon;
        std::array<std::uint32_t, 3> corners; // point indices
    };
    struct Part {
        std::uint32_t object;
        bool line;
        std::vector<SegmentRecord> segments;   // lines
        std::vector<TriangleRecord> triangles; // triangles
    };
    struct SkipContext;
    struct ObjectFrame {
        PoolArray<Vec3> world; // made on the pool's threads (its first touch too)
        std::span<const MeshPoint> local; // the caller's points (see the constructor)
        std::vector<Vec3> normals; // per point, smoothed; empty when no surface smooths
        std::vector<double> cosLimit; // per surface: cos of the smoothing angle, or 2 for none
        const Mesh *mesh = nullptr;
    };

    static void skipOrigin(const RTCFilterFunctionNArguments *args);
    void fetchRecord(const RTCHit &hit) const;
    void fetchPoints(const RTCHit &hit) const;
    void hitOf(const RTCRayHit &query, const Vec3 &origin, const Vec3 &unitDirection,
               SurfaceHit &hit) const;
    static Vec3 local(const ObjectFrame &frame, std::uint32_t point)
    {
        const MeshPoint &p = frame.local[point];
        return {p.x, p.y, p.z};
    }

    RTCScene scene_ = nullptr;
    std::vector<ObjectFrame> objects_;
    std::vector<Part> parts_; // by Embree geometry id
    std::size_t triangles_ = 0;
    std::size_t segments_ = 0;
    double epsilon_ = 1e-6;
};

} // namespace kempt::host::render
