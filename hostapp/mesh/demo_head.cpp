#include "hostapp/mesh/sample_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kempt::host {

namespace {

// Head space: metres, y up, the face toward -z (toward a camera on the -z side looking at +z),
// x to that camera's right, which is the head's left. The origin lies between the ears, a
// little above the eyes, so that the head turns about its own middle.
struct P3 {
    double x, y, z;
};

// A point rounded to single precision, as LWOB stores it, so that the head survives a round trip
// through its file exactly. The rounded values go through memory: at -O2, GCC 12's SLP vectorizer
// drops the rounding of a pair of double-to-float-to-double conversions.
MeshPoint singlePrecision(P3 p)
{
    const volatile float rounded[3] = {static_cast<float>(p.x), static_cast<float>(p.y),
                                       static_cast<float>(p.z)};
    return {rounded[0], rounded[1], rounded[2]};
}

constexpr P3 operator-(P3 a, P3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr P3 operator+(P3 a, P3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
P3 operator*(double s, P3 a)
{
    return {s * a.x, s * a.y, s * a.z};
}
double length(P3 a)
{
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// Signed distances (negative inside) of the shapes the head is made of. The ellipsoid's is the
// usual bound (exact on the surface, close near it), which is all the surface search needs.
double ellipsoid(P3 p, P3 centre, P3 radii)
{
    const P3 q = p - centre;
    const P3 scaled{q.x / radii.x, q.y / radii.y, q.z / radii.z};
    const P3 scaled2{q.x / (radii.x * radii.x), q.y / (radii.y * radii.y),
                     q.z / (radii.z * radii.z)};
    const double k0 = length(scaled);
    const double k1 = length(scaled2);
    return k1 > 0.0 ? k0 * (k0 - 1.0) / k1 : -std::min({radii.x, radii.y, radii.z});
}

double sphere(P3 p, P3 centre, double radius)
{
    return length(p - centre) - radius;
}

// A round-ended cone from a (radius ra) to b (radius rb).
double roundCone(P3 p, P3 a, P3 b, double ra, double rb)
{
    const P3 ab = b - a;
    const P3 ap = p - a;
    const double t = std::clamp((ap.x * ab.x + ap.y * ab.y + ap.z * ab.z) /
                                    (ab.x * ab.x + ab.y * ab.y + ab.z * ab.z),
                                0.0, 1.0);
    return length(p - (a + t * ab)) - lerp(ra, rb, t);
}

// A vertical cylinder about (x, z) from y0 up to y1.
double cylinder(P3 p, double x, double z, double radius, double y0, double y1)
{
    const double across = std::hypot(p.x - x, p.z - z) - radius;
    const double along = std::max(y0 - p.y, p.y - y1);
    const double outside = std::hypot(std::max(across, 0.0), std::max(along, 0.0));
    return outside + std::min(std::max(across, along), 0.0);
}

// Unions and differences that blend over a width k, so that the parts grow into each other
// like flesh instead of meeting at creases.
double blend(double a, double b, double k)
{
    const double h = std::clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
    return lerp(b, a, h) - k * h * (1.0 - h);
}

double carve(double a, double b, double k)
{
    return -blend(-a, b, k);
}

// The ears: flat ovals on the sides, a little behind the middle, from the brow's height down to
// the nose's.
constexpr P3 EAR_CENTRE{0.074, -0.012, 0.012};
constexpr P3 EAR_RADII{0.011, 0.030, 0.019};

constexpr double NECK_CUT = -0.21;

// The eyes: balls of their own in the sockets under the brow, looking ahead, the iris a round
// cap at the front.
constexpr P3 EYE_CENTRE{0.031, -0.004, -0.080};
constexpr double EYE_RADIUS = 0.0115;
constexpr P3 EYE_BALL_CENTRE{EYE_CENTRE.x, EYE_CENTRE.y, EYE_CENTRE.z + 0.0015};
constexpr double IRIS_ANGLE = 0.7; // radians from the eye's forward axis
constexpr int EYE_RINGS = 16;
constexpr int EYE_SEGMENTS = 24;

P3 mirrored(P3 p)
{
    return {std::abs(p.x), p.y, p.z};
}

double headDistance(P3 p)
{
    const P3 m = mirrored(p); // the head is symmetric about x = 0
    // The skull: longer front to back than side to side, its back higher than its front.
    double d = ellipsoid(p, {0.0, 0.022, 0.012}, {0.074, 0.094, 0.100});
    // The face and jaw below it, narrower; the jaw's corners under the ears.
    d = blend(d, ellipsoid(p, {0.0, -0.050, -0.020}, {0.057, 0.062, 0.072}), 0.02);
    d = blend(d, sphere(m, {0.044, -0.066, 0.004}, 0.017), 0.02);
    // The chin, forward and down.
    d = blend(d, sphere(p, {0.0, -0.095, -0.073}, 0.020), 0.016);
    // Cheekbones.
    d = blend(d, sphere(m, {0.042, -0.016, -0.058}, 0.022), 0.016);
    // The brow: a ridge across the forehead above the eyes.
    d = blend(d, ellipsoid(p, {0.0, 0.012, -0.080}, {0.052, 0.013, 0.016}), 0.012);
    // Eye sockets under it, filled behind the eyes, which are balls of their own (addEye).
    d = carve(d, sphere(m, EYE_CENTRE + P3{0.0, 0.0, -0.012}, 0.014), 0.006);
    d = blend(d, sphere(m, EYE_BALL_CENTRE, EYE_RADIUS - 0.002), 0.002);
    // The nose: a ridge from between the eyes down and out to its tip, and its wings.
    d = blend(d, roundCone(p, {0.0, -0.002, -0.088}, {0.0, -0.038, -0.114}, 0.006, 0.010), 0.008);
    d = blend(d, sphere(m, {0.011, -0.042, -0.098}, 0.008), 0.005);
    // The lips, with the mouth's line between them.
    d = blend(d, ellipsoid(p, {0.0, -0.060, -0.093}, {0.018, 0.006, 0.008}), 0.006);
    d = blend(d, ellipsoid(p, {0.0, -0.072, -0.090}, {0.016, 0.006, 0.008}), 0.006);
    d = carve(d, ellipsoid(p, {0.0, -0.066, -0.100}, {0.019, 0.0012, 0.012}), 0.002);
    // The ears, set on the sides.
    d = blend(d, ellipsoid(m, EAR_CENTRE, EAR_RADII), 0.006);
    // The neck, widening toward the shoulders, down out of the picture.
    d = blend(d, cylinder(p, 0.0, 0.020, 0.056, -0.30, -0.05), 0.03);
    d = blend(d, roundCone(p, {0.0, -0.30, 0.030}, {0.0, -0.12, 0.024}, 0.085, 0.056), 0.03);
    // Cut off flat below the picture, as a bust is.
    d = std::max(d, NECK_CUT - p.y);
    return d;
}

// The centre the surface is found from, along rays through it: inside the skull, above the
// neck, so that every ray leaves the head once (the head is star-shaped about it, apart from
// small webs behind the ears and under the nose, which the outermost crossing closes over).
constexpr P3 RAY_CENTRE{0.0, -0.02, 0.01};
constexpr double RAY_REACH = 0.4;

// The outermost point of the surface along the ray from RAY_CENTRE in direction `d` (unit).
P3 surfaceAlong(P3 d)
{
    // March in from outside: the distance bound never oversteps the first surface met.
    double t = RAY_REACH;
    double inside = 0.0;
    for (int step = 0; step < 2000; ++step) {
        const double distance = headDistance(RAY_CENTRE + t * d);
        if (distance < 0.0) {
            inside = t;
            break;
        }
        t -= std::max(0.8 * distance, 1e-4);
        if (t <= 0.0)
            return RAY_CENTRE;
    }
    double outside = inside + 2e-4;
    while (headDistance(RAY_CENTRE + outside * d) < 0.0)
        outside += 2e-4;
    for (int k = 0; k < 40; ++k) {
        const double middle = 0.5 * (inside + outside);
        (headDistance(RAY_CENTRE + middle * d) < 0.0 ? inside : outside) = middle;
    }
    return RAY_CENTRE + 0.5 * (inside + outside) * d;
}

// Where hair grows: above a line that runs around the head, given here by its height at
// angles around the vertical axis (0 the middle of the forehead, 180 degrees the nape),
// between which it runs straight. It sits above the forehead, recedes a little at the temples,
// comes down in front of the ear as a sideburn, passes over the ear, drops behind it and runs
// down to the nape.
struct HairlinePoint {
    double degrees;
    double height;
};
constexpr std::array<HairlinePoint, 10> HAIRLINE{{{0, 0.060},
                                                  {30, 0.054},
                                                  {52, 0.044},
                                                  {62, 0.005},
                                                  {70, -0.012},
                                                  {76, 0.026},
                                                  {104, 0.026},
                                                  {118, -0.030},
                                                  {150, -0.062},
                                                  {180, -0.070}}};

double hairlineHeight(double degrees)
{
    for (std::size_t i = 1; i < HAIRLINE.size(); ++i)
        if (degrees <= HAIRLINE[i].degrees) {
            const HairlinePoint &a = HAIRLINE[i - 1], &b = HAIRLINE[i];
            return lerp(a.height, b.height, (degrees - a.degrees) / (b.degrees - a.degrees));
        }
    return HAIRLINE.back().height;
}

bool growsHair(const MeshPoint &centre)
{
    const P3 p{centre.x, centre.y, centre.z};
    if (ellipsoid(mirrored(p), EAR_CENTRE,
                  {EAR_RADII.x + 0.006, EAR_RADII.y + 0.004, EAR_RADII.z + 0.004}) < 0.0)
        return false; // the ear itself is skin
    const double degrees = std::atan2(std::abs(p.x), -p.z) * 180.0 / std::numbers::pi;
    return p.y > hairlineHeight(degrees);
}

constexpr int HEAD_RINGS = 120;    // bands from the crown to the bottom of the neck
constexpr int HEAD_SEGMENTS = 160; // points around each band

constexpr std::uint32_t EYES = 2; // the surfaces of the eyeballs: white, and the iris
constexpr std::uint32_t IRIS = 3;

// An eyeball at `centre`: a ball whose poles lie on its forward axis (-z), the polygons within
// IRIS_ANGLE of the front pole on the iris, wound as the head is.
void addEye(Mesh &mesh, P3 centre)
{
    auto point = [&](double polar, double around) {
        const P3 p = centre + EYE_RADIUS * P3{std::sin(polar) * std::cos(around),
                                              std::sin(polar) * std::sin(around), -std::cos(polar)};
        return addPoint(mesh, singlePrecision(p));
    };
    const std::uint32_t front = point(0.0, 0.0);
    for (int i = 1; i < EYE_RINGS; ++i)
        for (int j = 0; j < EYE_SEGMENTS; ++j)
            point(std::numbers::pi * i / EYE_RINGS, 2.0 * std::numbers::pi * j / EYE_SEGMENTS);
    const std::uint32_t back = point(std::numbers::pi, 0.0);
    auto ring = [&](int i, int j) {
        return front + static_cast<std::uint32_t>(1 + (i - 1) * EYE_SEGMENTS + (j % EYE_SEGMENTS));
    };
    auto add = [&](std::initializer_list<std::uint32_t> points, int band) {
        const bool iris = std::numbers::pi * (band + 0.5) / EYE_RINGS < IRIS_ANGLE;
        addPolygon(mesh, std::span<const std::uint32_t>(points.begin(), points.size()),
                   iris ? IRIS : EYES);
    };
    for (int j = 0; j < EYE_SEGMENTS; ++j)
        add({front, ring(1, j + 1), ring(1, j)}, 0);
    for (int i = 1; i + 1 < EYE_RINGS; ++i)
        for (int j = 0; j < EYE_SEGMENTS; ++j)
            add({ring(i, j), ring(i, j + 1), ring(i + 1, j + 1), ring(i + 1, j)}, i);
    for (int j = 0; j < EYE_SEGMENTS; ++j)
        add({ring(EYE_RINGS - 1, j), ring(EYE_RINGS - 1, j + 1), back}, EYE_RINGS - 1);
}

} // namespace

Mesh demoHeadMesh()
{
    Mesh mesh;
    mesh.surfaces.push_back({"Scalp", sampleSurfaceBlock({0x4a, 0x32, 0x24, 204, 26, 64})});
    mesh.surfaces.push_back({"Skin", sampleSurfaceBlock({0xe0, 0xb4, 0x96, 230, 38, 20})});
    mesh.surfaces.push_back({"Eyes", sampleSurfaceBlock({0xe6, 0xe0, 0xd8, 220, 90, 60})});
    mesh.surfaces.push_back({"Iris", sampleSurfaceBlock({0x3a, 0x2a, 0x20, 200, 180, 80})});

    // A sphere of directions about RAY_CENTRE, each moved out onto the surface; the poles are
    // the crown and the bottom of the neck.
    auto onSurface = [](double polar, double around) {
        const P3 d{std::sin(polar) * std::cos(around), std::cos(polar),
                   std::sin(polar) * std::sin(around)};
        const P3 p = surfaceAlong(d);
        return singlePrecision(p);
    };
    addPoint(mesh, onSurface(0.0, 0.0));
    for (int i = 1; i < HEAD_RINGS; ++i)
        for (int j = 0; j < HEAD_SEGMENTS; ++j)
            addPoint(mesh, onSurface(std::numbers::pi * i / HEAD_RINGS,
                                     2.0 * std::numbers::pi * j / HEAD_SEGMENTS));
    const std::uint32_t bottom = addPoint(mesh, onSurface(std::numbers::pi, 0.0));

    auto ring = [](int i, int j) {
        return static_cast<std::uint32_t>(1 + (i - 1) * HEAD_SEGMENTS + (j % HEAD_SEGMENTS));
    };
    // Seen from outside the points run clockwise, as in the sample head. The crown is scalp,
    // so "Scalp" is the first surface the polygons meet (the Modeler's panel opens on it).
    auto add = [&](std::initializer_list<std::uint32_t> points) {
        const std::size_t index =
            addPolygon(mesh, std::span<const std::uint32_t>(points.begin(), points.size()), 0);
        MeshPolygon &polygon = mesh.polygons[index];
        if (!growsHair(polygonCentre(mesh, polygon)))
            polygon.surface = 1;
    };
    for (int j = 0; j < HEAD_SEGMENTS; ++j)
        add({0, ring(1, j + 1), ring(1, j)});
    for (int i = 1; i + 1 < HEAD_RINGS; ++i)
        for (int j = 0; j < HEAD_SEGMENTS; ++j)
            add({ring(i, j), ring(i, j + 1), ring(i + 1, j + 1), ring(i + 1, j)});
    for (int j = 0; j < HEAD_SEGMENTS; ++j)
        add({ring(HEAD_RINGS - 1, j), ring(HEAD_RINGS - 1, j + 1), bottom});
    for (double side : {1.0, -1.0})
        addEye(mesh, {side * EYE_BALL_CENTRE.x, EYE_BALL_CENTRE.y, EYE_BALL_CENTRE.z});
    return mesh;
}

} // namespace kempt::host
