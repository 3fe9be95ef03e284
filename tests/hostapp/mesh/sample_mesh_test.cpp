// The built-in sample: a closed head whose polygons all face outward.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "hostapp/mesh/lwob.h"
#include "hostapp/mesh/sample_mesh.h"
#include "mesh_test_support.h"

namespace kempt::host {
namespace {

TEST(SampleMesh, HasAScalpAndSomeSkin)
{
    const Mesh mesh = sampleMesh();
    EXPECT_TRUE(testing::isConsistent(mesh));
    ASSERT_EQ(mesh.surfaces.size(), 2u);
    EXPECT_EQ(mesh.surfaces[0].name, "Scalp");
    EXPECT_EQ(mesh.surfaces[1].name, "Skin");
    std::size_t scalp = 0;
    for (const MeshPolygon &polygon : mesh.polygons) {
        scalp += polygon.surface == 0;
        EXPECT_TRUE(isUsableFace(polygon.flags));
        EXPECT_GE(polygon.pointCount, 3u);
    }
    EXPECT_EQ(mesh.polygons[0].surface, 0u); // "Scalp" is the first surface met
    EXPECT_GE(mesh.polygons.size(), 2000u);
    EXPECT_EQ(2 * scalp, mesh.polygons.size()); // the upper half
}

// The mesh is centred on the origin and convex, so outward means away from the origin.
TEST(SampleMesh, NormalsPointOutward)
{
    const Mesh mesh = sampleMesh();
    for (std::size_t i = 0; i < mesh.polygons.size(); ++i) {
        const MeshPoint normal = polygonNormal(mesh, mesh.polygons[i]);
        const MeshPoint centre = polygonCentre(mesh, mesh.polygons[i]);
        const double outward = normal.x * centre.x + normal.y * centre.y + normal.z * centre.z;
        const double distance =
            std::sqrt(centre.x * centre.x + centre.y * centre.y + centre.z * centre.z);
        EXPECT_GT(outward, 0.1 * distance) << "polygon " << i;
    }
}

// Closed and consistently wound: every edge is walked once each way.
TEST(SampleMesh, EveryEdgeIsSharedByTwoPolygonsInOppositeDirections)
{
    const Mesh mesh = sampleMesh();
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directedEdges;
    for (const MeshPolygon &polygon : mesh.polygons) {
        const auto points = pointsOf(mesh, polygon);
        for (std::size_t k = 0; k < points.size(); ++k) {
            ++directedEdges[{points[k], points[(k + 1) % points.size()]}];
        }
    }
    for (const auto &[edge, count] : directedEdges) {
        EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
        EXPECT_EQ(directedEdges.count({edge.second, edge.first}), 1u)
            << edge.first << "-" << edge.second;
    }
}

TEST(SampleMesh, SurfacesCarryColourAndDiffuse)
{
    const Mesh mesh = sampleMesh();
    for (const MeshSurface &surface : mesh.surfaces) {
        const auto colour = findSurfSubchunk(surface.data, "COLR");
        ASSERT_TRUE(colour) << surface.name;
        EXPECT_EQ(colour->size(), 4u);
        const auto diffuse = findSurfSubchunk(surface.data, "DIFF");
        ASSERT_TRUE(diffuse) << surface.name;
        EXPECT_EQ(diffuse->size(), 2u);
    }
    EXPECT_NE(mesh.surfaces[0].data, mesh.surfaces[1].data);
    // The reader checks that the sub-chunks tile each block.
    const Mesh back = decodeLwob(encodeLwob(mesh, "sample.lwo"), "sample.lwo");
    EXPECT_EQ(back.surfaces, mesh.surfaces);
}

} // namespace
} // namespace kempt::host
