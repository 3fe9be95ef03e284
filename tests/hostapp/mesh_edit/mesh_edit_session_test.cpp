/*
 * These tests edit a small mesh through the host's C-style function table and check what the edit
 * sees, adds and takes back. begin hands out an operation whose calls take its state pointer
 * first, and done closes it: error 0 keeps the additions, another value discards them. Additions
 * reach the mesh while the edit is still open, so discarding means removing them again. Point and
 * polygon ids are the index plus one, which leaves null free to mean none. Other tests cover the
 * normal of a polygon's front, the surface list and state query found by global name, and the
 * copying of additions into a mesh of their own.
 */
#include "hostapp/mesh/lwob.h"
#include "hostapp/mesh_edit/mesh_edit_session.h"
#include "hostapp/mesh_edit/polygon_normal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hostapp/services/host_session.h"

namespace kempt::host {
namespace {

// Two quads side by side in the y = 0 plane, facing +y, on surfaces "Left" (with a data
// block) and "Right" (without), and one detail triangle.
Mesh twoQuads()
{
    // Points come in pairs per x, z = 0 before z = 1, so x = 1 owns indices 2 and 3, which both
    // quads share. Tests below rely on these numbers.
    Mesh mesh;
    for (double x : {0.0, 1.0, 2.0}) {
        addPoint(mesh, {x, 0.0, 0.0});
        addPoint(mesh, {x, 0.0, 1.0});
    }
    // Ten bytes: a four-letter tag, a two-byte length with the high byte first (0, 4), then four
    // bytes of payload. The surface data test expects this size of 10.
    mesh.surfaces.push_back({"Left", {'C', 'O', 'L', 'R', 0, 4, 10, 20, 30, 0}});
    mesh.surfaces.push_back({"Right", {}});
    // The order 0, 1, 3, 2 goes round the quad; 0, 1, 2, 3 would cross it. Reversing it would turn
    // the front to -y.
    const std::uint32_t left[] = {0, 1, 3, 2};
    const std::uint32_t right[] = {2, 3, 5, 4};
    const std::uint32_t detail[] = {0, 1, 3};
    addPolygon(mesh, left, 0);
    addPolygon(mesh, right, 1);
    addPolygon(mesh, detail, 1, POLYGON_FACE | POLYGON_DETAIL);
    return mesh;
}

// What recordPolygon gathers during a scan. Set op before scanning, because the callback looks
// points up through it.
struct Visit {
    std::vector<std::string> surfaces;
    std::vector<std::vector<double>> firstVertex;
    std::vector<unsigned int> flags;
    // With -1 the scan runs to its end, since visit numbers start at 0.
    int stopAt = -1; // 0-based visit at which to return stopValue
    int stopValue = 0;
    const HostMeshEditOp *op = nullptr;
};

// Besides recording, this calls pointInfo from inside a running scan, so the operation has to
// allow lookups while it iterates.
int recordPolygon(void *data, const HostPolygonInfo *polygon)
{
    auto &visit = *static_cast<Visit *>(data);
    visit.surfaces.push_back(polygon->surface);
    visit.flags.push_back(polygon->flags);
    const HostPointInfo *point = visit.op->pointInfo(visit.op->state, polygon->vertices[0]);
    visit.firstVertex.push_back({point->position[0], point->position[1], point->position[2]});
    // The surface was pushed already, so size minus one is the number of the current visit: 1 - 1
    // = 0 on the first.
    if (static_cast<int>(visit.surfaces.size()) - 1 == visit.stopAt)
        return visit.stopValue;
    return 0;
}

// The mesh is declared before the session that edits it, so it is built first and destroyed last.
// Tests may also change the mesh directly, and the session sees that.
class MeshEditSessionTest : public ::testing::Test {
protected:
    Mesh mesh = twoQuads();
    MeshEditSession session{mesh, "quads.lwo"};
};

TEST_F(MeshEditSessionTest, PolygonScanVisitsEveryPolygonInOrderWithItsRecord)
{
    // The function returned here takes no session, so it has to reach the fixture's session as the
    // current one.
    HostMeshEditOp *op = MeshEditSession::beginFunction()(0, 16, HOST_SELECT_ALL);
    ASSERT_NE(op, nullptr);
    Visit visit;
    visit.op = op;
    EXPECT_EQ(op->polygonScan(op->state, recordPolygon, &visit, HOST_LAYER_ACTIVE), 0);
    EXPECT_EQ(visit.surfaces, (std::vector<std::string>{"Left", "Right", "Right"}));
    EXPECT_EQ(visit.flags, (std::vector<unsigned int>{HOST_POLYGON_FACE, HOST_POLYGON_FACE,
                                                      HOST_POLYGON_FACE | HOST_POLYGON_DETAIL}));
    // The right quad starts at point 2, the z = 0 point of the x = 1 pair.
    EXPECT_EQ(visit.firstVertex[1], (std::vector<double>{1.0, 0.0, 0.0}));
    op->done(op->state, 0, 0);
}

TEST_F(MeshEditSessionTest, ScansStopWithTheCallbacksAbortValue)
{
    // One early stop: visits is stopAt + 1, because the polygon that asks for the stop has been
    // visited too.
    struct Case {
        int stopAt;
        int stopValue;
        int visits;
    };
    // A negative value must stop the scan as well, and a stop on the last polygon must still
    // return its value although nothing is left to skip.
    for (const Case c : {Case{0, 7, 1}, Case{1, -3, 2}, Case{2, 1, 3}}) {
        HostMeshEditOp *op = session.begin(0, 0, HOST_SELECT_ALL);
        ASSERT_NE(op, nullptr);
        Visit visit;
        visit.op = op;
        visit.stopAt = c.stopAt;
        visit.stopValue = c.stopValue;
        EXPECT_EQ(op->polygonScan(op->state, recordPolygon, &visit, HOST_LAYER_ACTIVE),
                  c.stopValue);
        EXPECT_EQ(static_cast<int>(visit.surfaces.size()), c.visits);

        int pointVisits = 0;
        struct PointStop {
            int *visits;
            int stopAt;
        } stop{&pointVisits, c.stopAt};
        // Without captures the lambda converts to a plain function pointer, so its counter and
        // limit travel through the data argument.
        const auto countPoints = [](void *data, const HostPointInfo *) -> int {
            auto &s = *static_cast<PointStop *>(data);
            // The counter is raised first and then compared as a 0-based number. With stopAt 1 the
            // second call computes 2 - 1 = 1 and returns 42.
            return ++*s.visits - 1 == s.stopAt ? 42 : 0;
        };
        EXPECT_EQ(op->pointScan(op->state, countPoints, &stop, HOST_LAYER_ACTIVE), 42);
        EXPECT_EQ(pointVisits, c.stopAt + 1);
        op->done(op->state, 0, 0);
    }
}

// Each scan callback adds a point and a polygon; neither is visited by the running scan nor
// by later scans of the same edit.
TEST_F(MeshEditSessionTest, ScansSkipWhatTheEditAdded)
{
    HostMeshEditOp *op = session.begin(0, 0, HOST_SELECT_ALL);
    ASSERT_NE(op, nullptr);
    const auto addWhileScanning = [](void *data, const HostPolygonInfo *polygon) -> int {
        // The operation itself is passed as the callback data, so the callback can edit through
        // the table that is scanning.
        auto *edit = static_cast<HostMeshEditOp *>(data);
        const double position[3] = {9.0, 9.0, 9.0};
        HostPointID added = edit->addPoint(edit->state, position);
        // The record is read after addPoint has grown the mesh, so it must stay valid across
        // additions made inside the callback.
        const HostPointID ids[2] = {polygon->vertices[0], added};
        // A failed addition returns 1, which would end the scan early and show up as a nonzero
        // scan result.
        return edit->addPolygon(edit->state, "Added", 2, ids) ? 0 : 1;
    };
    // If the scan followed its own additions, every visit would create one more polygon to visit
    // and the loop would not end.
    EXPECT_EQ(op->polygonScan(op->state, addWhileScanning, op, HOST_LAYER_ACTIVE), 0);
    // Three polygons plus one per visit: the additions are in the mesh before done is called.
    EXPECT_EQ(mesh.polygons.size(), 6u);

    int polygons = 0;
    const auto count = [](void *data, const HostPolygonInfo *) -> int {
        ++*static_cast<int *>(data);
        return 0;
    };
    op->polygonScan(op->state, count, &polygons, HOST_LAYER_ACTIVE);
    int points = 0;
    const auto countPoints = [](void *data, const HostPointInfo *) -> int {
        ++*static_cast<int *>(data);
        return 0;
    };
    op->pointScan(op->state, countPoints, &points, HOST_LAYER_ACTIVE);
    // The scans keep to the counts from before the edit, 3 polygons and 6 points, although the
    // mesh now holds 6 and 9.
    EXPECT_EQ(polygons, 3);
    EXPECT_EQ(points, 6);
    op->done(op->state, 0, 0);
}

// The buffers start zeroed and are the same ones in every scan of the edit; a new edit starts
// from zero again.
TEST_F(MeshEditSessionTest, UserDataIsZeroedAndKeptForTheWholeEdit)
{
    // Counts buffers that are not zero on arrival, then fills all 24 bytes. If two polygons shared
    // bytes, the later one would find the earlier one's stamp.
    const auto stampPolygon = [](void *data, const HostPolygonInfo *polygon) -> int {
        auto *bytes = static_cast<unsigned char *>(polygon->userData);
        bool zero = true;
        for (int i = 0; i < 24; ++i)
            zero = zero && bytes[i] == 0;
        *static_cast<int *>(data) += zero ? 0 : 1;
        std::memset(bytes, 0xAB, 24);
        return 0;
    };
    // Runs after the points were stamped with another value, so checking both ends of the buffer
    // also shows that point data did not spill into polygon data.
    const auto readPolygon = [](void *data, const HostPolygonInfo *polygon) -> int {
        const auto *bytes = static_cast<const unsigned char *>(polygon->userData);
        *static_cast<int *>(data) += bytes[0] == 0xAB && bytes[23] == 0xAB ? 1 : 0;
        return 0;
    };
    // Bytes 0 and 4 are the ends of a five-byte buffer. An odd size like this would expose buffers
    // laid out too close together.
    const auto stampPoint = [](void *data, const HostPointInfo *point) -> int {
        auto *bytes = static_cast<unsigned char *>(point->userData);
        *static_cast<int *>(data) += bytes[0] == 0 && bytes[4] == 0 ? 0 : 1;
        std::memset(bytes, 0xCD, 5);
        return 0;
    };

    // The second run fails if memory stamped in the first one is handed out again without being
    // cleared.
    for (int run = 0; run < 2; ++run) {
        // The point size comes first and the polygon size second: 5 bytes per point, 24 per
        // polygon.
        HostMeshEditOp *op = session.begin(5, 24, HOST_SELECT_ALL);
        ASSERT_NE(op, nullptr);
        int dirty = 0;
        op->polygonScan(op->state, stampPolygon, &dirty, HOST_LAYER_ACTIVE);
        op->pointScan(op->state, stampPoint, &dirty, HOST_LAYER_ACTIVE);
        EXPECT_EQ(dirty, 0) << "run " << run;
        int kept = 0;
        op->polygonScan(op->state, readPolygon, &kept, HOST_LAYER_ACTIVE);
        EXPECT_EQ(kept, 3);
        // Id 6 is point index 5, the last one. A lookup by id must lead to the same buffer the
        // scan handed out.
        const auto *point = static_cast<const unsigned char *>(
            op->pointInfo(op->state, reinterpret_cast<HostPointID>(std::uintptr_t{6}))->userData);
        EXPECT_EQ(point[4], 0xCD);
        op->done(op->state, 0, 0);
    }

    // With both sizes zero there is no buffer, and the record carries a null pointer instead of an
    // address of nothing.
    HostMeshEditOp *op = session.begin(0, 0, HOST_SELECT_ALL);
    const auto noData = [](void *data, const HostPolygonInfo *polygon) -> int {
        *static_cast<int *>(data) += polygon->userData ? 1 : 0;
        return 0;
    };
    int withData = 0;
    op->polygonScan(op->state, noData, &withData, HOST_LAYER_ACTIVE);
    EXPECT_EQ(withData, 0);
    op->done(op->state, 0, 0);
}

// The same additions are made under three error values, so the outcomes differ only by what done
// is told.
TEST_F(MeshEditSessionTest, DoneWithAnErrorLeavesTheMeshAsItWas)
{
    const Mesh before = mesh;
    for (int error : {0, 1, -5}) {
        // The first round keeps its additions, so the mesh is put back before the next. Assigning
        // to the same object keeps the session attached to it.
        mesh = before;
        HostMeshEditOp *op = session.begin(0, 16, HOST_SELECT_ALL);
        ASSERT_NE(op, nullptr);
        const double position[3] = {0.5, 2.0, 0.5};
        const HostPointID added = op->addPoint(op->state, position);
        // The polygon joins the new point to an existing one, id 1 being index 0.
        const HostPointID ids[2] = {added, reinterpret_cast<HostPointID>(std::uintptr_t{1})};
        // An unknown surface name creates a surface, while "Left" in the next call reuses surface
        // 0. That is why surfaceCount below is 1 for two polygons.
        ASSERT_NE(op->addPolygon(op->state, "Fiber_Left", 2, ids), nullptr);
        ASSERT_NE(op->addPolygon(op->state, "Left", 1, &added), nullptr);
        op->done(op->state, error, 0);

        EXPECT_FALSE(session.editOpen());
        EXPECT_EQ(session.lastError(), error);
        if (error != 0) {
            EXPECT_EQ(mesh, before) << "error " << error;
            // The round with error 0 left a count of 1 here, so a discarded edit has to clear the
            // record of additions as well.
            EXPECT_EQ(session.lastAdditions().pointCount, 0u);
            continue;
        }
        ASSERT_EQ(mesh.points.size(), 7u);
        ASSERT_EQ(mesh.surfaces.size(), 3u);
        EXPECT_EQ(mesh.surfaces[2].name, "Fiber_Left");
        // Polygon 3 is the first one added, and its surface was appended after "Left" and "Right",
        // at index 2.
        EXPECT_EQ(mesh.polygons[3].surface, 2u);
        EXPECT_EQ(mesh.polygons[4].surface, 0u);
        const MeshAdditions &added_ = session.lastAdditions();
        // The first indices equal the counts before the edit, 6 points and 3 polygons, because
        // additions go to the end.
        EXPECT_EQ(added_.firstPoint, 6u);
        EXPECT_EQ(added_.pointCount, 1u);
        EXPECT_EQ(added_.firstPolygon, 3u);
        EXPECT_EQ(added_.polygonCount, 2u);
        EXPECT_EQ(added_.surfaceCount, 1u);
    }
}

TEST_F(MeshEditSessionTest, RefusesBadCallsWithoutChangingTheMesh)
{
    EXPECT_EQ(session.begin(-1, 0, HOST_SELECT_ALL), nullptr);
    HostMeshEditOp *op = session.begin(0, 0, HOST_SELECT_ALL);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(session.begin(0, 0, HOST_SELECT_ALL), nullptr) << "one edit at a time";

    const Mesh before = mesh;
    const HostPointID unknown = reinterpret_cast<HostPointID>(std::uintptr_t{99});
    // The first id is valid and the second is not, so a polygon built point by point must not
    // leave its first half behind.
    const HostPointID ids[2] = {reinterpret_cast<HostPointID>(std::uintptr_t{1}), unknown};
    EXPECT_EQ(op->addPolygon(op->state, "Left", 2, ids), nullptr);
    EXPECT_EQ(op->addPolygon(op->state, "Left", 0, ids), nullptr);
    EXPECT_EQ(op->addPolygon(op->state, nullptr, 1, ids), nullptr);
    EXPECT_EQ(op->pointInfo(op->state, unknown), nullptr);
    EXPECT_EQ(op->pointInfo(op->state, nullptr), nullptr);
    EXPECT_EQ(mesh, before);

    op->done(op->state, 0, 0);
    const double position[3] = {0, 0, 0};
    // The operation and its state are still used after done, so they must outlive the edit in
    // order to answer with a refusal.
    EXPECT_EQ(op->addPoint(op->state, position), nullptr) << "the edit has ended";
    EXPECT_EQ(mesh, before);
}

TEST_F(MeshEditSessionTest, SessionEndingWithAnOpenEditDiscardsIt)
{
    Mesh other = twoQuads();
    const Mesh before = other;
    {
        // A session created while another exists becomes the current one, so the plain begin
        // function edits the inner mesh, not the fixture's.
        MeshEditSession inner(other);
        HostMeshEditOp *op = MeshEditSession::beginFunction()(0, 0, HOST_SELECT_ALL);
        ASSERT_NE(op, nullptr);
        const double position[3] = {1, 2, 3};
        op->addPoint(op->state, position);
    }
    // No done was called: the session's destructor discards the open edit.
    EXPECT_EQ(other, before);
    // Ending the inner session makes the outer one current again, so sessions nest like a stack
    // here.
    EXPECT_EQ(&MeshEditSession::current(), &session);
}

TEST(PolygonFrontNormal, FollowsTheClockwiseRule)
{
    struct Case {
        const char *what;
        std::vector<MeshPoint> points;
        MeshPoint expected;
        bool usable;
    };
    const double s = 1.0 / std::sqrt(2.0);
    // In the reflex case the corner product is (0, -2, 0), facing backwards. Summed over all
    // edges, Newell's y term is -1 - 1 + 0 + 8 + 0 = 6, twice the area of 3 and positive, so the
    // front is +y.
    const std::vector<Case> cases = {
        // Clockwise as seen from -z (the camera side): the front faces -z.
        {"clockwise from the camera",
         {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}},
         {0, 0, -1},
         true},
        {"reversed", {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, {0, 0, 1}, true},
        {"floor quad facing up", {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, {0, 1, 0}, true},
        {"tilted triangle", {{0, 0, 0}, {0, 1, 1}, {1, 1, 1}}, {0, s, -s}, true},
        // v0, v1, v2 on one line: the three-vertex product is zero, Newell still knows.
        {"straight first corner",
         {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {1, 0, 2}, {1, 0, 0}},
         {0, 1, 0},
         true},
        // A notched square whose corner at v1 is reflex: (v1 - v0) x (v2 - v1) points to the
        // back there.
        {"reflex first corner",
         {{0, 0, 0}, {1, 0, 1}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}},
         {0, 1, 0},
         true},
        {"all on one line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 0, 0}, false},
        {"two vertices", {{0, 0, 0}, {1, 0, 0}}, {0, 0, 0}, false},
    };
    for (const Case &c : cases) {
        Mesh mesh;
        std::vector<std::uint32_t> indices;
        for (const MeshPoint &p : c.points)
            indices.push_back(addPoint(mesh, p));
        mesh.surfaces.push_back({"S", {}});
        addPolygon(mesh, indices, 0);
        // The sevens show whether the function writes its output: in the unusable cases it must
        // return false and still set the normal to zero.
        double normal[3] = {7, 7, 7};
        EXPECT_EQ(polygonFrontNormal(mesh, mesh.polygons[0], normal), c.usable) << c.what;
        EXPECT_NEAR(normal[0], c.expected.x, 1e-15) << c.what;
        EXPECT_NEAR(normal[1], c.expected.y, 1e-15) << c.what;
        EXPECT_NEAR(normal[2], c.expected.z, 1e-15) << c.what;
    }
}

// A planar convex polygon gets exactly normalize((v1 - v0) x (v2 - v1)) through the edit.
TEST_F(MeshEditSessionTest, PolygonNormalOfAConvexPolygonIsTheThreeVertexFormula)
{
    Mesh tilted;
    // A parallelogram: p1 - p0 and p2 - p3 are both (0.3, 1.5, 0.6), so the four points are planar
    // and convex.
    const MeshPoint p[4] = {{0.1, 0.2, 0.3}, {0.4, 1.7, 0.9}, {1.3, 1.1, 0.2}, {1.0, -0.4, -0.4}};
    std::vector<std::uint32_t> indices;
    for (const MeshPoint &q : p)
        indices.push_back(addPoint(tilted, q));
    tilted.surfaces.push_back({"S", {}});
    addPolygon(tilted, indices, 0);
    MeshEditSession tiltedSession(tilted);
    HostMeshEditOp *op = tiltedSession.begin(0, 0, HOST_SELECT_ALL);
    double normal[3];
    ASSERT_EQ(
        op->polygonNormal(op->state, reinterpret_cast<HostPolygonID>(std::uintptr_t{1}), normal),
        1);
    const double a[3] = {p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
    const double b[3] = {p[2].x - p[1].x, p[2].y - p[1].y, p[2].z - p[1].z};
    double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    // The result is compared with EXPECT_EQ rather than a tolerance, so even a change in the order
    // of the arithmetic in polygonNormal can break this through rounding.
    const double len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(normal[i], c[i] / len);
    // A null id returns 0 and overwrites the output. Component 0 was nonzero from the call before,
    // so the zero below is newly written.
    EXPECT_EQ(op->polygonNormal(op->state, nullptr, normal), 0);
    EXPECT_EQ(normal[0], 0.0);
    op->done(op->state, 0, 0);
}

TEST_F(MeshEditSessionTest, ServesSurfaceListAndStateQueryThroughTheGlobalLookup)
{
    HostSession host;
    // The tables have to be registered with the host's globals before the lookup by name can find
    // them.
    MeshEditSession::serve(host.globals());
    HostGlobalFunc global = HostSession::globalFunction();
    auto *surfaces = static_cast<HostSurfaceListFuncs *>(global(HOST_SURFACE_LIST_NAME, 0));
    auto *state = static_cast<HostStateQueryFuncs *>(global(HOST_STATE_QUERY_NAME, 0));
    ASSERT_NE(surfaces, nullptr);
    ASSERT_NE(state, nullptr);

    std::vector<std::string> names;
    // The name serves as the cursor: next takes the previous name and returns null after the last
    // one.
    for (const char *name = surfaces->first(); name; name = surfaces->next(name))
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Left", "Right"}));

    // Starting from -1 shows that the call itself sets the size.
    int size = -1;
    void *block = surfaces->data("Left", &size);
    ASSERT_EQ(size, 10);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(block, mesh.surfaces[0].data.data(), 10), 0);
    EXPECT_NE(block, mesh.surfaces[0].data.data()) << "a copy the caller frees";
    std::free(block);
    // A surface without attributes of its own gets the host's default ones, so that a mesh
    // whose materials carry no colours still has surfaces the Modeler tool can grow on.
    block = surfaces->data("Right", &size);
    ASSERT_NE(block, nullptr);
    // The bytes are copied into the vector so that the block can be freed before they are
    // examined.
    const std::vector<std::uint8_t> defaults(static_cast<std::uint8_t *>(block),
                                             static_cast<std::uint8_t *>(block) + size);
    std::free(block);
    const auto colour = findSurfSubchunk(defaults, "COLR");
    ASSERT_TRUE(colour.has_value());
    EXPECT_EQ((*colour)[0], 200);
    // Names match by case, so "left" does not find "Left". An unknown name must give size 0, not
    // just a null block.
    for (const char *unknown : {"left", "Nowhere"}) {
        size = -1;
        EXPECT_EQ(surfaces->data(unknown, &size), nullptr) << unknown;
        EXPECT_EQ(size, 0) << unknown;
    }

    EXPECT_EQ(state->layerCount(), 1);
    // Layer 0 is the single layer and its mask is the lowest bit; a layer that does not exist has
    // an empty mask.
    EXPECT_EQ(state->layerMask(0), 1u);
    EXPECT_EQ(state->layerMask(1), 0u);
    EXPECT_STREQ(state->objectName(), "quads.lwo");
}

TEST_F(MeshEditSessionTest, AdditionsBecomeAMeshOfTheirOwn)
{
    HostMeshEditOp *op = session.begin(0, 0, HOST_SELECT_ALL);
    const double a[3] = {5, 0, 0};
    const double b[3] = {5, 1, 0};
    const HostPointID pa = op->addPoint(op->state, a);
    const HostPointID pb = op->addPoint(op->state, b);
    const HostPointID line[2] = {pa, pb};
    op->addPolygon(op->state, "Fiber_Right", 2, line);
    // Id 3 is the existing point at index 2, so this polygon mixes a point of the edit with an
    // older one.
    const HostPointID older[2] = {pb, reinterpret_cast<HostPointID>(std::uintptr_t{3})};
    op->addPolygon(op->state, "Left", 2, older);
    op->done(op->state, 0, 0);

    const Mesh fibers = meshOfAdditions(mesh, session.lastAdditions());
    // Two added points, plus the older one the second polygon needs; the mesh would not be
    // complete without it.
    ASSERT_EQ(fibers.points.size(), 3u);
    EXPECT_EQ(fibers.points[0], (MeshPoint{5, 0, 0}));
    EXPECT_EQ(fibers.points[2], mesh.points[2]);
    // Surfaces follow their first use by the added polygons, so "Fiber_Right" comes before "Left",
    // and the unused "Right" is left out.
    ASSERT_EQ(fibers.surfaces.size(), 2u);
    EXPECT_EQ(fibers.surfaces[0].name, "Fiber_Right");
    EXPECT_EQ(fibers.surfaces[1].data, mesh.surfaces[0].data);
    EXPECT_EQ(fibers.polygonPoints, (std::vector<std::uint32_t>{0, 1, 1, 2}));
}

} // namespace
} // namespace kempt::host

namespace kempt::host {
namespace {

// The surface list answers by name through an index; it must answer as the list stands after
// surfaces are appended, dropped again by a discarded edit, or renamed behind its back.
TEST(SurfaceListIndex, AnswersAsTheLayerStandsThroughAppendsDiscardsAndRenames)
{
    Mesh mesh;
    // One data byte per surface tells which entry a lookup reached. The remainder by 251 keeps it
    // within a byte.
    for (int i = 0; i < 3000; ++i)
        mesh.surfaces.push_back({"s" + std::to_string(i), {std::uint8_t(i % 251)}});
    MeshEditSession session{mesh, "many.lwo"};
    HostSession host;
    MeshEditSession::serve(host.globals());
    auto *surfaces = static_cast<HostSurfaceListFuncs *>(
        HostSession::globalFunction()(HOST_SURFACE_LIST_NAME, 0));
    ASSERT_NE(surfaces, nullptr);
    auto walk = [&] {
        std::vector<std::string> names;
        for (const char *name = surfaces->first(); name; name = surfaces->next(name))
            names.push_back(name);
        return names;
    };
    auto dataByte = [&](const char *name) {
        int size = 0;
        void *block = surfaces->data(name, &size);
        // The byte is read before the block is freed, and -1 stands for no data, which no stored
        // byte can equal.
        const int byte = block && size > 0 ? static_cast<std::uint8_t *>(block)[0] : -1;
        std::free(block);
        return byte;
    };

    std::vector<std::string> expected;
    for (const MeshSurface &surface : mesh.surfaces)
        expected.push_back(surface.name);
    EXPECT_EQ(walk(), expected);
    // The last surface carries 2999 - 11 * 251 = 238.
    EXPECT_EQ(dataByte("s2999"), 2999 % 251);

    // An edit adds a surface and is discarded: the surface comes and goes.
    HostMeshEditOp *op = MeshEditSession::beginFunction()(0, 0, HOST_SELECT_ALL);
    ASSERT_NE(op, nullptr);
    double position[3] = {0, 0, 0};
    HostPointID point = op->addPoint(op->state, position);
    ASSERT_NE(op->addPolygon(op->state, "Fiber_s1", 1, &point), nullptr);
    // The new surface is listed while the edit is open, so the index has to follow uncommitted
    // additions too.
    EXPECT_EQ(walk().back(), "Fiber_s1");
    op->done(op->state, 1, 0);
    EXPECT_EQ(walk(), expected);
    // The size pointer may be null, and a name the index learned during the edit must no longer be
    // found.
    EXPECT_EQ(surfaces->data("Fiber_s1", nullptr), nullptr);

    // Renamed and appended behind the session's back.
    mesh.surfaces[10].name = "renamed";
    // The old name "s10" now belongs to a new entry at index 3000. A stale index would still lead
    // to entry 10 and return 10 instead of 7.
    mesh.surfaces.push_back({"s10", {7}});
    expected[10] = "renamed";
    expected.push_back("s10");
    EXPECT_EQ(walk(), expected);
    // Renaming changed the name but not the data, so entry 10 still answers with its byte 10.
    EXPECT_EQ(dataByte("renamed"), 10);
    EXPECT_EQ(dataByte("s10"), 7);
}

} // namespace
} // namespace kempt::host
