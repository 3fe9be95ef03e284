// The Modeler tool's activation through plexmod.p: every failure row with its message and
// result, and what the build pass writes.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/mesh_edit.h"
#include "host/services.h"
#include "modeler_harness.h"

namespace kempt::plexmod::test {
namespace {

// A mesh edit whose polygon scans fail with code 5, for the measurement failure.
struct FailingEdit {
    // The callbacks are plain function pointers that cannot capture anything, so what they saw is
    // kept in statics. Only doneCalls is reset for a row; doneError is meaningful once doneCalls
    // shows that done ran.
    static inline int doneError = -1;
    static inline int doneCalls = 0;
    static inline HostMeshEditOp op{};

    // Stands in for the host's begin function and is handed to the tool as its local data. Each
    // call clears op first, so callbacks not set below are null and nothing carries over from an
    // earlier edit.
    static HostMeshEditOp *begin(int, int, int)
    {
        op = HostMeshEditOp{};
        // The state only has to be some non-null handle; the lambdas ignore it, so the address of
        // op itself serves.
        op.state = reinterpret_cast<HostMeshEditState>(&op);
        op.done = [](HostMeshEditState, int error, int) {
            doneError = error;
            ++doneCalls;
        };
        // The scan fails at once without visiting a polygon. The point scan below returns 0, so a
        // 5 arriving in done can only have come from here.
        op.polygonScan = [](HostMeshEditState, HostPolygonScanFunc, void *, int) { return 5; };
        op.pointScan = [](HostMeshEditState, HostPointScanFunc, void *, int) { return 0; };
        return &op;
    }
};

// A panel service that cannot make panels.
HostPanelServices noPanelTable(const HostPanelServices &real)
{
    // Works on a copy, so the real service keeps its create function. The caller must keep the
    // returned table alive while it is served.
    HostPanelServices table = real;
    table.create = [](const char *, HostPanelServices *) -> HostPanelID { return nullptr; };
    return table;
}

// A panel service whose OpenGL controls cannot be added; everything else is the real one.
struct NoOpenGl {
    // addControl receives no context pointer, so the real table has to be set here before the
    // altered one is used.
    static inline HostPanelServices *real = nullptr;
    static HostControl *addControl(HostPanelID panel, const char *kind, const HostControlDesc *desc,
                                   const char *label)
    {
        // Converting to std::string compares the text; comparing the pointers could miss an equal
        // name stored elsewhere.
        if (std::string(kind) == HOST_CONTROL_OPENGL)
            return nullptr;
        return real->addControl(panel, kind, desc, label);
    }
};

// One way for the activation to fail, with everything the test should see afterwards.
struct FailureRow {
    const char *situation;
    // Runs before the activation. The second argument is a table owned by the loop, so a row can
    // fill it and serve its address without the pointer dying with the lambda.
    std::function<void(ModelerRun &, HostPanelServices &)> setUp;
    int version;
    // Activates with FailingEdit in place of the harness's own mesh edit.
    bool failingEdit;
    int status;
    // In the form ModelerRun::messages() gives: the kind, the first line, then " / " and the
    // second line if there is one.
    std::vector<std::string> messages;
    bool editEnded; // the tool began its mesh edit and ended it
};

TEST(ModelerActivation, FailureRowsReleaseEverythingAndSayWhatIsWrong)
{
    // Rows that are not about the version pass the host's own, so the version cannot be what stops
    // them.
    const int v = host::HostSession::interfaceVersion;
    const std::vector<FailureRow> rows = {
        {"LWM: Surface List missing",
         [](ModelerRun &run, HostPanelServices &) {
             run.session.globals().withdraw(HOST_SURFACE_LIST_NAME);
         },
         v,
         false,
         HOST_BAD_GLOBAL,
         {},
         false},
        {"version below 1",
         [](ModelerRun &, HostPanelServices &) {},
         0,
         false,
         HOST_BAD_VERSION,
         {},
         false},
        {"Info Messages missing",
         [](ModelerRun &run, HostPanelServices &) {
             run.session.globals().withdraw(HOST_MESSAGES_NAME);
         },
         v,
         false,
         HOST_BAD_GLOBAL,
         {},
         false},
        {"LWM: State Query missing",
         [](ModelerRun &run, HostPanelServices &) {
             run.session.globals().withdraw(HOST_STATE_QUERY_NAME);
         },
         v,
         false,
         HOST_BAD_GLOBAL,
         {},
         false},
        {"mesh edit cannot begin",
         [](ModelerRun &run, HostPanelServices &) { run.edit().begin(0, 0, HOST_SELECT_ALL); },
         v,
         false,
         HOST_DONE,
         {},
         false},
        {"polygon measurement fails",
         [](ModelerRun &, HostPanelServices &) {},
         v,
         true,
         HOST_DONE,
         {},
         false},
        {"LWPanelServices missing",
         [](ModelerRun &run, HostPanelServices &) { run.servePanels(nullptr); },
         v,
         false,
         HOST_BAD_GLOBAL,
         {"error: Unable to activate global LWPanelServices /      please add plugin lwpanels.p"},
         true},
        {"panel cannot be created",
         [](ModelerRun &run, HostPanelServices &table) {
             table = noPanelTable(*run.panels.table());
             run.servePanels(&table);
         },
         v,
         false,
         HOST_BAD_GLOBAL,
         {"error: LW panel problem... / Unable to create panel"},
         true},
        {"main preview control cannot be added",
         [](ModelerRun &run, HostPanelServices &table) {
             // The real table is remembered first, then copied whole with one function swapped.
             // Creating the panel therefore still works, and the tool holds a live panel when the
             // control fails, which it has to destroy again.
             NoOpenGl::real = run.panels.table();
             table = *run.panels.table();
             table.addControl = NoOpenGl::addControl;
             run.servePanels(&table);
         },
         v,
         false,
         HOST_BAD_GLOBAL,
         {"error: Can't add ogl Control / Please report this to the kempt project's issue "
          "tracker"},
         true},
    };
    for (const FailureRow &row : rows) {
        SCOPED_TRACE(row.situation);
        // A new run for each row brings its own session, so a global withdrawn by one row is back
        // for the next.
        ModelerRun run(squareRow({"Scalp"}));
        HostPanelServices table{};
        row.setUp(run, table);
        FailingEdit::doneCalls = 0;
        // run() passes the harness's begin function as local data, so the failing edit has to be
        // activated directly. The arguments are otherwise the same.
        const int status =
            row.failingEdit
                ? run.session.plugins().activate(HOST_CLASS_MESH_DATA_EDIT, "Plexa", row.version,
                                                 host::HostSession::globalFunction(),
                                                 reinterpret_cast<void *>(&FailingEdit::begin))
                : run.run("", row.version);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(run.messages(), row.messages);
        EXPECT_FALSE(run.panelOpened());
        // Counts only edits of the harness's session. The row with the failing edit therefore
        // expects 0 here and shows its ending through doneCalls instead.
        EXPECT_EQ(run.edit().editsEnded(), row.editEnded ? 1 : 0);
        if (row.failingEdit) {
            // The tool must end the edit even though measuring failed, exactly once, and hand on
            // the code the scan returned.
            EXPECT_EQ(FailingEdit::doneCalls, 1);
            EXPECT_EQ(FailingEdit::doneError, 5);
        }
        // The row where the edit cannot begin opened one itself in setUp, and it is still open
        // here. It is closed only after the count of ended edits was checked.
        if (run.edit().editOpen())
            run.edit().finish(0);
        EXPECT_EQ(run.mesh(), run.original());
        EXPECT_TRUE(run.panels.panels().empty());
    }
}

// The local data carries the function that begins a mesh edit; with null there the activation is
// turned down before any edit exists.
TEST(ModelerActivation, WithoutLocalDataNothingBegins)
{
    ModelerRun run(squareRow({"Scalp"}));
    EXPECT_EQ(run.session.plugins().activate(HOST_CLASS_MESH_DATA_EDIT, "Plexa",
                                             host::HostSession::interfaceVersion,
                                             host::HostSession::globalFunction(), nullptr),
              HOST_BAD_LOCAL);
    EXPECT_EQ(run.edit().editsEnded(), 0);
}

// The surfaces of the fiber polygons, in the order the build wrote them.
std::vector<std::string> surfaceRuns(const Mesh &added)
{
    // Only neighbouring repeats are merged. Polygons on Zed, Zed, Alpha, Zed give Zed, Alpha, Zed,
    // so a surface written in two parts shows up twice and fails a comparison with a list naming
    // it once.
    std::vector<std::string> runs;
    for (const host::MeshPolygon &polygon : added.polygons) {
        const std::string &name = added.surfaces[polygon.surface].name;
        if (runs.empty() || runs.back() != name)
            runs.push_back(name);
    }
    return runs;
}

TEST(ModelerBuild, WritesTheGrownSurfacesInListOrderEachWhole)
{
    // "Zed" is met first, so it leads the list although "Alpha" sorts before it.
    ModelerRun run(squareRow({"Zed", "Alpha", "Zed"}));
    // The first "set grow 1" acts on the surface selected when the panel opens, which is Zed, the
    // head of the list. "surface Alpha" switches, so the quantity of 40 applies to Alpha alone.
    ASSERT_EQ(run.run("set grow 1\n"
                      "surface Alpha\n"
                      "set grow 1\n"
                      "set \"fiber qty\" 40\n"),
              HOST_DONE);
    EXPECT_TRUE(run.panelAccepted());
    const Mesh added = run.added();
    EXPECT_EQ(surfaceRuns(added), (std::vector<std::string>{"Fiber_Zed", "Fiber_Alpha"}));
    // Line fibers of 3 segments: 100 on "Zed" (one may fall to the error diffusion), 40 on
    // "Alpha"; every point of the first surface's fibers comes before the second's.
    size_t zedPolygons = 0;
    // Zero and UINT32_MAX are the neutral starts for a maximum and a minimum, so the first point
    // met replaces them.
    std::uint32_t lastZedPoint = 0;
    std::uint32_t firstAlphaPoint = UINT32_MAX;
    for (const host::MeshPolygon &polygon : added.polygons) {
        // Each segment is its own two-point polygon, so a fiber of 3 segments counts as 3
        // polygons.
        EXPECT_EQ(polygon.pointCount, 2u);
        const bool zed = added.surfaces[polygon.surface].name == "Fiber_Zed";
        for (std::uint32_t point : host::pointsOf(added, polygon)) {
            if (zed)
                lastZedPoint = std::max(lastZedPoint, point);
            else
                firstAlphaPoint = std::min(firstAlphaPoint, point);
        }
        zedPolygons += zed;
    }
    // With one fiber of tolerance, Zed may have 297 to 300 polygons and Alpha 117 to 120. The
    // lower bounds also make sure both surfaces have points before their indices are compared.
    EXPECT_GE(zedPolygons, 99u * 3);
    EXPECT_LE(zedPolygons, 100u * 3);
    EXPECT_GE(added.polygons.size() - zedPolygons, 39u * 3);
    EXPECT_LE(added.polygons.size() - zedPolygons, 40u * 3);
    // Strictly less, so the two surfaces share no point either.
    EXPECT_LT(lastZedPoint, firstAlphaPoint);
}

TEST(ModelerBuild, NothingIsWrittenWithoutAcceptedGrowth)
{
    struct Case {
        const char *what;
        const char *script;
        bool accepted;
    };
    const Case cases[] = {
        {"accepted with no surface marked grow", "set \"fiber qty\" 500\n", true},
        {"cancelled after changing settings", "set grow 1\nset \"fiber qty\" 500\ncancel\n", false},
        {"grow ticked and unticked again", "set grow 1\nset grow 0\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ModelerRun run(squareRow({"Scalp", "Skin"}));
        EXPECT_EQ(run.run(c.script), HOST_DONE);
        EXPECT_EQ(run.panelAccepted(), c.accepted);
        // The edit is still begun and ended once, with error 0: cancelling or growing nothing
        // counts as a normal end, and only the mesh shows that nothing was written.
        EXPECT_EQ(run.mesh(), run.original());
        EXPECT_EQ(run.edit().editsEnded(), 1);
        EXPECT_EQ(run.edit().lastError(), 0);
    }
}

TEST(ModelerBuild, ALayerWithoutPolygonsToGrowOnOpensThePanelAndBuildsNothing)
{
    // The layer holds a single two-point polygon, a line without area, so there is a surface but
    // nothing to grow on.
    Mesh mesh;
    const std::uint32_t a = host::addPoint(mesh, {0, 0, 0});
    const std::uint32_t b = host::addPoint(mesh, {1, 0, 0});
    mesh.surfaces.push_back({"Edge", {}});
    const std::uint32_t line[2] = {a, b};
    host::addPolygon(mesh, line, 0);
    ModelerRun run(mesh);
    EXPECT_EQ(run.run("set grow 1\n"), HOST_DONE);
    EXPECT_TRUE(run.panelOpened());
    // The surface list carries the notice as its only item in place of "Edge".
    EXPECT_EQ(control(run.atClose(), "current surface").items,
              std::vector<std::string>{"We need some polygons on this layer"});
    EXPECT_EQ(run.mesh(), run.original());
}

TEST(ModelerBuild, TheSameSettingsWriteTheSameFibersEveryRun)
{
    // Curling, jitter and length are all varied on purpose: equal results then show that the
    // variation repeats from run to run, not just the plain layout.
    const char *script = "set grow 1\n"
                         "set \"fiber qty\" 300\n"
                         "set \"fiber sides\" 4\n"
                         "set \"curl %\" 40\n"
                         "set \"randomize curling\" 1\n"
                         "set \"jitter y%\" 30\n"
                         "set \"length %\" 50\n";
    // Each run has its own session and a fresh cube, so the second does not start from the first
    // one's fibers.
    ModelerRun first(cube("Cube"));
    ASSERT_EQ(first.run(script), HOST_DONE);
    ModelerRun second(cube("Cube"));
    ASSERT_EQ(second.run(script), HOST_DONE);
    // Two empty additions would also be equal, so the comparison needs proof that something grew.
    EXPECT_GT(first.added().polygons.size(), 0u);
    EXPECT_EQ(first.added(), second.added());
}

} // namespace
} // namespace kempt::plexmod::test

namespace kempt::plexmod::test {
namespace {

// How many of `messages` begin with `start`.
int countStarting(const std::vector<std::string> &messages, const std::string &start)
{
    int count = 0;
    // rfind with position 0 tries only the very beginning, which makes it a prefix test.
    for (const std::string &message : messages)
        count += message.rfind(start, 0) == 0;
    return count;
}

} // namespace

// A build that would add more than the limits allow is refused before it starts, with the
// estimate in the message, and leaves the layer as it was; the host may serve other limits.
TEST(ModelerBuild, ABuildBeyondTheGrowthLimitsIsRefusedWithItsEstimate)
{
    struct Case {
        const char *what;
        // When false, the global is not served and limits is ignored, which leaves the tool with
        // its defaults.
        bool serve;
        // A field of 0 keeps the default for that field: {1000, 0} is reported as 1,000 points and
        // 10,000,000 polygons.
        HostGrowthLimits limits;
        const char *script;
        // Compared as a prefix, so a row may leave off the end of the line. 400 fibers make 1,600
        // points and 1,200 polygons: a limit of 1,199 polygons refuses them, while limits of
        // exactly 1,600 and 1,200 let them through. The largest settings give 16 x 100 + 1 = 1,601
        // points and 1,600 polygons a fiber, times 64,000.
        const char *refusal; // the build's first line, or null when it grows
    };
    // Line fibers of 3 segments: 4 points and 3 polygons each.
    const Case cases[] = {
        {"points beyond a served limit",
         true,
         {1000, 0},
         "set grow 1\nset \"fiber qty\" 400\n",
         "error: The build would add 1,600 points and 1,200 polygons / more than the 1,000 points "
         "and 10,000,000 polygons"},
        {"polygons beyond a served limit",
         true,
         {0, 1199},
         "set grow 1\nset \"fiber qty\" 400\n",
         "error: The build would add 1,600 points and 1,200 polygons / more than the 10,000,000 "
         "points and 1,199 polygons"},
        {"within a served limit",
         true,
         {1600, 1200},
         "set grow 1\nset \"fiber qty\" 400\n",
         nullptr},
        {"the largest settings the panel allows, default limits",
         false,
         {},
         "set \"fiber sides\" 16\nset \"segment qty\" 100\nset \"fiber qty\" 64000\nset grow 1\n",
         "error: The build would add 102,464,000 points and 102,400,000 polygons / more than the "
         "10,000,000 points and 10,000,000 polygons one growth may add"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ModelerRun run(squareRow({"Scalp"}));
        // The row is const and serve() takes a mutable address, so a local copy is served; it has
        // to stay in scope until the run is over.
        HostGrowthLimits limits = c.limits;
        if (c.serve)
            run.session.globals().serve(HOST_GROWTH_LIMITS_NAME, &limits);
        // A refusal does not change the activation's status. It shows only in the messages and in
        // the error the edit ended with.
        EXPECT_EQ(run.run(c.script), HOST_DONE);
        EXPECT_TRUE(run.panelAccepted());
        const std::vector<std::string> messages = run.messages();
        if (!c.refusal) {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(run.added().points.size(), 1600u);
            EXPECT_EQ(run.edit().lastError(), 0);
            continue;
        }
        EXPECT_EQ(countStarting(messages, c.refusal), 1) << testing::PrintToString(messages);
        // The preview refused the surface's fibers the same way.
        EXPECT_EQ(countStarting(messages, "error: The fibers of \"Scalp\" would add"), 1);
        EXPECT_EQ(run.mesh(), run.original());
        EXPECT_NE(run.edit().lastError(), 0);
    }
}

} // namespace kempt::plexmod::test
