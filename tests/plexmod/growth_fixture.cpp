/*
 * Builds small quad meshes and runs fiber growth on them through a real mesh-edit session, so that
 * tests can compare the mesh before and after. The mesh helpers all append through addQuad. A
 * GrowthRun takes over a mesh and opens the edit, measures the layer and collects surfaces on
 * construction, then closes the edit on destruction. Between those, build() notes the mesh sizes
 * before growing, and added() uses them to cut out what the last build appended.
 */
#include "growth_fixture.h"

#include <gtest/gtest.h>

namespace kempt::plexmod::test {

void addQuad(Mesh &mesh, const Vec3 &c, const Vec3 &u, const Vec3 &v, const std::string &surface)
{
    // Each quad gets four points of its own, so neighbouring quads share positions but not
    // indices: a second quad on a fresh mesh uses 4 to 7.
    const std::uint32_t first = static_cast<std::uint32_t>(mesh.points.size());
    host::addPoint(mesh, {c.x - u.x - v.x, c.y - u.y - v.y, c.z - u.z - v.z});
    host::addPoint(mesh, {c.x - u.x + v.x, c.y - u.y + v.y, c.z - u.z + v.z});
    host::addPoint(mesh, {c.x + u.x + v.x, c.y + u.y + v.y, c.z + u.z + v.z});
    host::addPoint(mesh, {c.x + u.x - v.x, c.y + u.y - v.y, c.z + u.z - v.z});
    const std::uint32_t indices[4] = {first, first + 1, first + 2, first + 3};
    // Must be asked before surfaceNamed, after which the name exists and a new surface could no
    // longer be told from an old one.
    const bool known = host::findSurface(mesh, surface).has_value();
    const std::uint32_t index = host::surfaceNamed(mesh, surface);
    if (!known)
        mesh.surfaces[index].data = {'C', 'O', 'L', 'R', 0, 4, 200, 200, 200, 0};
    host::addPolygon(mesh, indices, index);
}

Mesh floorQuad(const std::string &surface)
{
    return floorRow(1, surface);
}

Mesh floorRow(int count, const std::string &surface)
{
    Mesh mesh;
    // Square i is centred at i + 0.5 with half-width 0.5, so i = 2 spans x = 2 to 3. A count of
    // zero gives an empty mesh.
    for (int i = 0; i < count; ++i)
        addQuad(mesh, {i + 0.5, 0.0, 0.5}, {0.5, 0.0, 0.0}, {0.0, 0.0, 0.5}, surface);
    return mesh;
}

// Needs at least six names; repeated names put several faces on one surface.
Mesh cube(const std::vector<std::string> &surfaces)
{
    Mesh mesh;
    const Vec3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
    const Vec3 nX{-1, 0, 0}, nY{0, -1, 0}, nZ{0, 0, -1};
    // Front = v x u.
    addQuad(mesh, Y, X, Z, surfaces[0]);  // z x x = +y
    addQuad(mesh, nY, Z, X, surfaces[1]); // x x z = -y
    addQuad(mesh, X, Z, Y, surfaces[2]);  // y x z = +x
    addQuad(mesh, nX, Y, Z, surfaces[3]); // z x y = -x
    addQuad(mesh, Z, Y, X, surfaces[4]);  // x x y = +z
    addQuad(mesh, nZ, X, Y, surfaces[5]); // y x x = -z
    return mesh;
}

GrowthRun::GrowthRun(Mesh mesh, HostAttributes attributes) : mesh_(std::move(mesh))
{
    // Opened on the member, since the parameter has been moved from; added() later reads the
    // growth from this same mesh.
    session_ = std::make_unique<host::MeshEditSession>(mesh_, "test.lwo");
    session_->setDefaultAttributes(attributes == HostAttributes::Defaults);
    // The services must be served before the lookups below ask for them by name.
    host::MeshEditSession::serve(host_.globals());
    HostGlobalFunc global = host::HostSession::globalFunction();
    state.global = global;
    state.messages = static_cast<HostMessageFuncs *>(global(HOST_MESSAGES_NAME, 0));
    state.stateQuery = static_cast<HostStateQueryFuncs *>(global(HOST_STATE_QUERY_NAME, 0));
    state.surfaceFuncs = static_cast<HostSurfaceListFuncs *>(global(HOST_SURFACE_LIST_NAME, 0));
    state.meshEdit =
        host::MeshEditSession::beginFunction()(0, POLYGON_USER_DATA_BYTES, HOST_SELECT_ALL);
    EXPECT_NE(state.meshEdit, nullptr);
    EXPECT_EQ(measureLayer(state), 0);
    EXPECT_EQ(collectSurfaces(state), 0);
}

GrowthRun::~GrowthRun()
{
    // Runs while session_ is still alive, because members are destroyed only after this body.
    releaseLayerData(state);
    releaseSurfaceList(state);
    if (state.meshEdit)
        state.meshEdit->done(state.meshEdit->state, 0, 0);
}

SurfaceSettings &GrowthRun::surface(const std::string &name)
{
    SurfaceSettings *record = findSurfaceSettings(state, name.c_str());
    if (!record) {
        ADD_FAILURE() << "no surface record " << name;
        // ADD_FAILURE does not stop the test, so a reference must still be returned; this record
        // is shared by every failed lookup.
        static SurfaceSettings none{};
        return none;
    }
    return *record;
}

int GrowthRun::build(SurfaceSettings &surface)
{
    pointsBefore_ = mesh_.points.size();
    polygonsBefore_ = mesh_.polygons.size();
    return growSurface(pass, surface);
}

Mesh GrowthRun::added() const
{
    // Before any build both starts are zero, so the range covers the whole mesh.
    host::MeshAdditions range;
    range.firstPoint = pointsBefore_;
    range.pointCount = mesh_.points.size() - pointsBefore_;
    range.firstPolygon = polygonsBefore_;
    range.polygonCount = mesh_.polygons.size() - polygonsBefore_;
    return host::meshOfAdditions(mesh_, range);
}

Vec3 toVec3(const MeshPoint &p)
{
    return Vec3{p.x, p.y, p.z};
}

std::vector<std::vector<std::uint32_t>> polygonIndices(const Mesh &mesh)
{
    std::vector<std::vector<std::uint32_t>> result;
    for (const host::MeshPolygon &polygon : mesh.polygons) {
        const auto indices = host::pointsOf(mesh, polygon);
        result.emplace_back(indices.begin(), indices.end());
    }
    return result;
}

} // namespace kempt::plexmod::test
