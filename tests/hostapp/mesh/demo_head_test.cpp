// The head of kempt demo: a closed, outward-facing head whose "Scalp" lies where hair grows.
// The head is built once and shared by the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "hostapp/mesh/lwob.h"
#include "hostapp/mesh/sample_mesh.h"
#include "mesh_test_support.h"

namespace kempt::host {
namespace {

// Built on the first call and kept until the process ends; const, so no test can change what a
// later one sees.
const Mesh &head()
{
    static const Mesh mesh = demoHeadMesh();
    return mesh;
}

TEST(DemoHead, IsClosedAndConsistentlyWoundWithItsPolygonsFacingOutward)
{
    const Mesh &mesh = head();
    EXPECT_TRUE(testing::isConsistent(mesh));
    // Counts polygon sides by the direction they are walked. In a closed mesh with consistent
    // winding, a side occurs once in each direction, the reverse coming from the neighbour. A hole
    // leaves a side without its reverse, and a flipped face repeats a direction its neighbour
    // already used.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directedEdges;
    double volume = 0.0; // six times the enclosed volume, positive when the faces look outward
    for (const MeshPolygon &polygon : mesh.polygons) {
        EXPECT_TRUE(isUsableFace(polygon.flags));
        const auto points = pointsOf(mesh, polygon);
        for (std::size_t k = 0; k < points.size(); ++k)
            ++directedEdges[{points[k], points[(k + 1) % points.size()]}];
        const MeshPoint &a = mesh.points[points[0]];
        // Splits the polygon into a fan around its first point: a quad gives triangles (0, 1, 2)
        // and (0, 2, 3).
        for (std::size_t k = 1; k + 1 < points.size(); ++k) {
            const MeshPoint &b = mesh.points[points[k]], &c = mesh.points[points[k + 1]];
            // (b - a) x (c - b) points outward for this winding, as polygonNormal takes it.
            const double nx = (b.y - a.y) * (c.z - b.z) - (b.z - a.z) * (c.y - b.y);
            const double ny = (b.z - a.z) * (c.x - b.x) - (b.x - a.x) * (c.z - b.z);
            const double nz = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
            // The normal dotted with a corner is six times the signed volume of the tetrahedron
            // from the origin to this triangle. Over a closed mesh the parts outside the head
            // cancel, so the origin's position does not matter.
            volume += nx * a.x + ny * a.y + nz * a.z;
        }
    }
    for (const auto &[edge, count] : directedEdges) {
        EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
        EXPECT_EQ(directedEdges.count({edge.second, edge.first}), 1u)
            << edge.first << "-" << edge.second;
    }
    // A head and neck of a few litres (and two eyes): about 4 to 8 litres.
    EXPECT_GT(volume / 6.0, 0.004);
    // Coordinates are in metres, so 0.008 cubic metres is 8 litres.
    EXPECT_LT(volume / 6.0, 0.008);
}

TEST(DemoHead, IsLongerFrontToBackThanAcrossWithTheFaceTowardMinusZ)
{
    const Mesh &mesh = head();
    // The bounds start reversed, outside the range of a head about 0.23 high, so the first
    // matching point replaces them.
    double minX = 1, maxX = -1, minZ = 1, maxZ = -1, noseZ = 1, crown = -1, chin = 1;
    for (const MeshPoint &p : mesh.points) {
        if (p.y > 0.02) { // the skull, above the ears
            minX = std::min(minX, double(p.x));
            maxX = std::max(maxX, double(p.x));
            minZ = std::min(minZ, double(p.z));
            maxZ = std::max(maxZ, double(p.z));
        }
        // A narrow strip at the middle, below the eyes' upper half and above the chin; the
        // smallest z in it is the nose tip, as the face looks toward minus z.
        if (std::abs(p.x) < 0.005 && p.y < 0.0 && p.y > -0.06)
            noseZ = std::min(noseZ, double(p.z));
        crown = std::max(crown, double(p.y));
        // The z limit keeps to the front of the head, so the lower points of the neck are not
        // taken for the chin.
        if (std::abs(p.x) < 0.01 && p.z < -0.05)
            chin = std::min(chin, double(p.y));
    }
    // A skull 0.15 wide, for example, must be more than 0.18 long.
    EXPECT_GT(maxZ - minZ, 1.2 * (maxX - minX)) << "a skull, not a ball";
    EXPECT_NEAR(maxX, -minX, 1e-3) << "symmetric";
    // minZ comes from the skull above y = 0.02, so the nose must reach at least 15 mm further
    // forward than the forehead.
    EXPECT_LT(noseZ, minZ - 0.015) << "the nose stands out of the face";
    EXPECT_NEAR(crown - chin, 0.23, 0.02) << "a head's height, crown to chin";
}

TEST(DemoHead, ScalpCoversWhereHairGrowsAndSkinTheFaceAndEars)
{
    const Mesh &mesh = head();
    ASSERT_EQ(mesh.surfaces.size(), 4u);
    EXPECT_EQ(mesh.surfaces[0].name, "Scalp");
    EXPECT_EQ(mesh.surfaces[1].name, "Skin");
    EXPECT_EQ(mesh.surfaces[2].name, "Eyes");
    EXPECT_EQ(mesh.surfaces[3].name, "Iris");
    EXPECT_EQ(mesh.polygons[0].surface, 0u) << "Scalp is the first surface met";
    // The polygon nearest each landmark, and the surface it must have.
    struct Landmark {
        const char *what;
        MeshPoint near;
        // Index into the surface list checked above: 0 Scalp, 1 Skin, 2 Eyes, 3 Iris.
        std::uint32_t surface;
    };
    // Some landmarks lie close together on purpose of the check: the white of an eye is about 10
    // mm from its front (0.0085 in x, 0.006 in z), yet the surface must change from 3 to 2.
    const Landmark landmarks[] = {
        {"the crown", {0.0, 0.12, 0.01}, 0},
        {"the top of the forehead", {0.0, 0.075, -0.08}, 0},
        {"the forehead", {0.0, 0.04, -0.095}, 1},
        {"the front of an eye", {0.031, -0.004, -0.090}, 3},
        {"the front of the other eye", {-0.031, -0.004, -0.090}, 3},
        {"the white of an eye", {0.0395, -0.004, -0.084}, 2},
        {"beside an eye", {0.05, -0.004, -0.08}, 1},
        {"the nose", {0.0, -0.04, -0.12}, 1},
        {"the chin", {0.0, -0.11, -0.08}, 1},
        {"above the ear", {0.075, 0.04, 0.01}, 0},
        {"the ear", {0.086, -0.01, 0.012}, 1},
        {"behind the ear", {0.065, 0.0, 0.07}, 0},
        {"the back of the head", {0.0, 0.0, 0.11}, 0},
        {"the nape", {0.0, -0.055, 0.075}, 0},
        {"the neck's back, lower", {0.0, -0.12, 0.075}, 1},
        {"the throat", {0.0, -0.14, -0.03}, 1},
    };
    for (const Landmark &landmark : landmarks) {
        std::size_t nearest = 0;
        double best = 1e9;
        for (std::size_t i = 0; i < mesh.polygons.size(); ++i) {
            const MeshPoint c = polygonCentre(mesh, mesh.polygons[i]);
            const double d =
                std::hypot(c.x - landmark.near.x, c.y - landmark.near.y, c.z - landmark.near.z);
            // Strictly less, so of two equally near polygons the earlier one is kept.
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
        // Some polygon is nearest however far away it lies; without this limit a misplaced feature
        // could pass by matching the surface of another part.
        EXPECT_LT(best, 0.015) << landmark.what << ": the surface is near the landmark";
        EXPECT_EQ(mesh.polygons[nearest].surface, landmark.surface) << landmark.what;
    }
}

TEST(DemoHead, SurvivesAnLwobRoundTrip)
{
    const Mesh &mesh = head();
    const Mesh back = decodeLwob(encodeLwob(mesh, "head.lwo"), "head.lwo");
    EXPECT_EQ(back.points.size(), mesh.points.size());
    EXPECT_EQ(back.polygons.size(), mesh.polygons.size());
    EXPECT_EQ(back.surfaces, mesh.surfaces);
    // LWOB stores coordinates as 32-bit floats, so exact equality holds only if the head's points
    // are float values already; a double such as 0.1 would come back changed.
    for (std::size_t i = 0; i < mesh.points.size(); ++i)
        ASSERT_TRUE(back.points[i].x == mesh.points[i].x && back.points[i].y == mesh.points[i].y &&
                    back.points[i].z == mesh.points[i].z)
            << "point " << i;
}

} // namespace
} // namespace kempt::host
