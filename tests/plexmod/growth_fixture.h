// Small meshes and a growth run through the host's real mesh-edit session, for the tests of
// surface collection and fiber growth.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hostapp/mesh/mesh.h"
#include "hostapp/mesh_edit/mesh_edit_session.h"
#include "hostapp/services/host_session.h"
#include "math/vec3.h"
#include "plexmod/core/fiber_growth.h"
#include "plexmod/core/layer_polygons.h"
#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/modeler_state.h"

namespace kempt::plexmod::test {

using host::Mesh;
using host::MeshPoint;

/// Appends the square (c - u - v, c - u + v, c + u + v, c + u - v) on `surface`; its front
/// faces v x u. A surface new to the mesh gets a COLR block, so that the collection keeps its
/// name (a first surface without host data is listed as "Default").
void addQuad(Mesh &mesh, const Vec3 &centre, const Vec3 &u, const Vec3 &v,
             const std::string &surface);

/// A unit square in y = 0 facing +Y, corners (0,0,0)..(1,0,1).
Mesh floorQuad(const std::string &surface = "Skin");

/// A row of `count` unit squares in y = 0 facing +Y, x = 0..count.
Mesh floorRow(int count, const std::string &surface = "Skin");

/// The cube [-1, 1]^3 of six outward-facing quads, each on the surface named in `surfaces`
/// (order +Y, -Y, +X, -X, +Z, -Z).
Mesh cube(const std::vector<std::string> &surfaces);

/// What the host answers for a surface without attributes of its own.
enum class HostAttributes { Defaults, None };

/// One run of the tool's core on a mesh: a host session serving the Modeler services, an open
/// mesh edit with 16 bytes of user data per polygon, measured polygons and collected surfaces.
class GrowthRun {
public:
    explicit GrowthRun(Mesh mesh, HostAttributes attributes = HostAttributes::Defaults);
    ~GrowthRun();
    GrowthRun(const GrowthRun &) = delete;
    GrowthRun &operator=(const GrowthRun &) = delete;

    ModelerState state;
    /// The build pass build() runs; its scratch is what the last build left.
    GrowthPass pass{state};

    /// The record named `name`; fails the test when there is none.
    SurfaceSettings &surface(const std::string &name);

    /// Grows the surface in build mode. Returns the scan result.
    int build(SurfaceSettings &surface);

    /// What the last build added (points and polygons in order).
    Mesh added() const;

    const Mesh &mesh() const { return mesh_; }
    host::HostSession &host() { return host_; }

private:
    Mesh mesh_;
    host::HostSession host_;
    std::unique_ptr<host::MeshEditSession> session_;
    std::size_t pointsBefore_ = 0;
    std::size_t polygonsBefore_ = 0;
};

/// Points of a mesh as Vec3.
Vec3 toVec3(const MeshPoint &p);

/// The point indices of every polygon, in order.
std::vector<std::vector<std::uint32_t>> polygonIndices(const Mesh &mesh);

} // namespace kempt::plexmod::test
