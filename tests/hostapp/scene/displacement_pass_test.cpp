// The displacement pass through a real plug-in file: the recorder (recorder.h) logs every call
// the host makes and lifts each point by the pass time.
#include "hostapp/scene/displacement_pass.h"
#include "hostapp/scene/scene_file.h"
#include "hostapp/scene/scene_services.h"
#include "hostapp/services/host_session.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <memory>

namespace kempt::host {
namespace {

// Drives DisplacementPass inside the test process, with the recorder plug-in loaded into a real
// HostSession, and checks both the calls the plug-in received and the points that come out. Tests
// begin with load(), which prepares the log, the scene and its services; they then build a pass
// and call run() or runFrames(). The log belongs to the plug-in and keeps growing across passes,
// so tests clear it once the calls made by construction are of no more interest. Expected times
// are compared exactly where the host promises exact frame times.
const std::string fixtures = KEMPT_FIXTURE_DIR;

// Three objects: "a" (four points) and "b" (three points) carry the recorder, "still" none.
const char *const threeObjects = R"(
[scene]
fps = 30

[[objects]]
name = "a"
file = "ball.obj"

[objects.displacement]
server = "TEST_Recorder"
lines = ["one", "two"]

[[objects]]
name = "still"
file = "ball.obj"

[[objects]]
name = "b"
file = "line.obj"
parent = "a"
position = [0, 5, 0]

[objects.displacement]
server = "TEST_Recorder"
)";

// The services and the pass work on scene_ itself: a test may edit scene_ between load() and
// building the pass, and saveStates() writes into it. session_ is declared first and so is
// destroyed last, after the services built on it.
class DisplacementPassTest : public testing::Test {
protected:
    // Must run before anything else in a test, since services_ and log_ are null until then. It
    // may be called again for another scene, provided that no pass on the old one is alive.
    void load(const std::string &text)
    {
        // The session outlives a single load(), so the plug-in is loaded just the first time.
        if (session_.plugins().modules().empty())
            session_.plugins().load(RECORDER_PLUGIN);
        // The log is reached as a global that the plug-in offers to the host, so the plug-in has
        // to be loaded before this lookup.
        log_ = static_cast<const RecorderLog *>(
            session_.globals().lookup(RECORDER_LOG_NAME, HOST_GLOBAL_TRANSIENT));
        ASSERT_NE(log_, nullptr);
        log_->clear();
        // A default length for the recorder's line reads. Tests that need others set them after
        // load() and before building the pass, because construction does the reading.
        const int lengths[] = {64};
        log_->setReadLengths(lengths, 1);
        // The scene comes from the text, not from a file. The path supplies the folder in which
        // mesh names such as "ball.obj" are found, and the prefix of error messages.
        scene_ = parseScene(text, fixtures + "/inline.toml");
        loadSceneMeshes(scene_);
        services_ = std::make_unique<SceneServices>(scene_, session_);
    }

    // Gives copies of the logged calls in the order they were made; a negative kind takes them
    // all.
    std::vector<RecorderCall> calls(int kind = -1) const
    {
        std::vector<RecorderCall> result;
        for (int i = 0; i < log_->callCount(); ++i)
            if (kind < 0 || log_->call(i)->kind == kind)
                result.push_back(*log_->call(i));
        return result;
    }

    // The calls as one line each: kind and what identifies it.
    std::string trace(int from = 0) const
    {
        // Indexed by the call's kind, so the order has to match the values of the RECORDER_
        // constants.
        static const char *const names[] = {"activate", "create", "read",   "newTime",
                                            "evaluate", "save",   "destroy"};
        std::string text;
        for (int i = from; i < log_->callCount(); ++i) {
            const RecorderCall &call = *log_->call(i);
            text += names[call.kind];
            if (call.kind == RECORDER_CREATE)
                text += std::string(" ") + call.text;
            if (call.kind == RECORDER_READ)
                text += " " + std::to_string(call.readResult) + " '" + call.text + "'";
            if (call.kind == RECORDER_NEW_TIME)
                text += " " + std::to_string(call.frame);
            text += "\n";
        }
        return text;
    }

    HostSession session_;
    Scene scene_;
    std::unique_ptr<SceneServices> services_;
    // Borrowed from the plug-in and never freed here; null until load() has run.
    const RecorderLog *log_ = nullptr;
};

TEST_F(DisplacementPassTest, ActivatesOnceCreatesAndLoadsInSceneOrder)
{
    load(threeObjects);
    {
        // The inner block ends the pass's life before the last checks, so that its destroy calls
        // are in the log by then.
        DisplacementPass pass(*services_, session_);
        // A read gives the length of the line, 3 for "one", and -1 when no lines are left. "b" has
        // no saved lines, so its first read already gives -1. The server is activated once
        // although two objects use it.
        EXPECT_EQ(trace(), "activate\n"
                           "create a\n"
                           "read 3 'one'\n"
                           "read 3 'two'\n"
                           "read -1 ''\n"
                           "create b\n"
                           "read -1 ''\n");
        const std::vector<RecorderCall> created = calls(RECORDER_CREATE);
        // Object ids follow the scene's order, in which "still" takes index 1; the two instances
        // therefore belong to objects 0 and 2.
        EXPECT_EQ(created[0].item, services_->objectId(0));
        EXPECT_EQ(created[1].item, services_->objectId(2));
        const RecorderCall activation = calls(RECORDER_ACTIVATE)[0];
        // On an activation record the frame field carries the interface version and the text the
        // frame rate.
        EXPECT_EQ(activation.frame, HostSession::interfaceVersion);
        EXPECT_STREQ(activation.text, "30") << "the scene services were served at activation";
        log_->clear();
    }
    EXPECT_EQ(trace(), "destroy\ndestroy\n");
    const std::vector<RecorderCall> destroyed = calls(RECORDER_DESTROY);
    EXPECT_LT(destroyed[0].instance, destroyed[1].instance) << "in creation order";
}

TEST_F(DisplacementPassTest, APassGivesTheTimeThenEveryPointInOrder)
{
    load(threeObjects);
    DisplacementPass pass(*services_, session_);
    // Drops the activate, create and read calls made by the constructor, so the trace starts with
    // the pass.
    log_->clear();
    const double time = frameStartTime(7, 30.0);
    pass.run(7, time);
    EXPECT_EQ(trace(), "newTime 7\n"
                       "evaluate\nevaluate\nevaluate\nevaluate\n"
                       "newTime 7\nevaluate\nevaluate\nevaluate\n");
    const std::vector<RecorderCall> newTimes = calls(RECORDER_NEW_TIME);
    EXPECT_EQ(newTimes[0].item, services_->objectId(0));
    EXPECT_EQ(newTimes[1].item, services_->objectId(2));
    EXPECT_EQ(newTimes[0].time, time);

    const std::vector<RecorderCall> evaluations = calls(RECORDER_EVALUATE);
    const std::vector<MeshPoint> &ball = scene_.objects[0].mesh.points;
    const std::vector<MeshPoint> &line = scene_.objects[2].mesh.points;
    for (std::size_t k = 0; k < 7; ++k) {
        // The seven evaluations are the four points of "a" followed by the three of "b", so
        // evaluation 5 belongs to line[1].
        const MeshPoint &orig = k < 4 ? ball[k] : line[k - 4];
        const RecorderCall &call = evaluations[k];
        EXPECT_EQ(call.orig[0], orig.x);
        EXPECT_EQ(call.orig[1], orig.y);
        EXPECT_EQ(call.orig[2], orig.z);
        EXPECT_EQ(call.source[0], orig.x) << "source starts at the undisplaced point";
        EXPECT_EQ(call.source[1], orig.y);
        EXPECT_EQ(call.source[2], orig.z);
    }
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(pass.points(0)[k].y, ball[k].y + time);
    EXPECT_EQ(pass.points(1), scene_.objects[1].mesh.points) << "no displacement, no change";

    // A second run on the same pass shows that displacement does not pile up: point 2 must rise by
    // 8/30, not by 7/30 + 8/30.
    pass.run(8, frameStartTime(8, 30.0));
    EXPECT_EQ(pass.points(0)[2].y, ball[2].y + frameStartTime(8, 30.0))
        << "every pass starts from the undisplaced points";
}

TEST_F(DisplacementPassTest, FramesRunFromZeroAtExactFrameTimes)
{
    for (double fps : {24.0, 25.0, 29.97, 30.0}) {
        SCOPED_TRACE(fps);
        // The old services were built on the scene that load() is about to replace, so they go
        // first.
        services_.reset();
        load("[scene]\nfps = " + std::to_string(fps) +
             "\n[[objects]]\nname = \"a\"\nfile = \"line.obj\"\n"
             "[objects.displacement]\nserver = \"TEST_Recorder\"\n");
        DisplacementPass pass(*services_, session_);
        log_->clear();
        std::vector<int> observed;
        // Frames 3 to 5 are asked for, but the plug-in must see 0 to 5. The observer hears just
        // the requested ones, noted as frame * 10 + pass index: 30, 40, 50.
        EXPECT_TRUE(
            runFrames(pass, scene_.framesPerSecond, 3, 5, 1, [&](int frame, int passIndex, double) {
                observed.push_back(frame * 10 + passIndex);
                return true;
            }));
        EXPECT_EQ(observed, (std::vector<int>{30, 40, 50}));
        const std::vector<RecorderCall> newTimes = calls(RECORDER_NEW_TIME);
        ASSERT_EQ(newTimes.size(), 6u);
        // Taken from the parsed scene, since the rate went through text on its way there. The
        // expected time is f * (1 / fps) and not f / fps, because the two can differ in the last
        // bit and the comparison is exact.
        const double frameTime = 1.0 / scene_.framesPerSecond;
        for (int f = 0; f <= 5; ++f) {
            EXPECT_EQ(newTimes[f].frame, f);
            EXPECT_EQ(newTimes[f].time, f * frameTime) << "frame " << f;
        }
    }
}

// Four passes at 30 frames per second are 1/120 s apart. For frame 2 they run at 8/120, 7/120,
// 6/120 and 5/120, newest first.
TEST_F(DisplacementPassTest, SubFramePassesStepBackFromTheFrameTime)
{
    load(threeObjects);
    DisplacementPass pass(*services_, session_);
    log_->clear();
    std::vector<double> times;
    runFrames(pass, 30.0, 2, 2, 4, [&](int frame, int passIndex, double time) {
        EXPECT_EQ(frame, 2);
        // The number of times noted so far is the index expected next, which checks that passes
        // arrive in order from 0.
        EXPECT_EQ(passIndex, static_cast<int>(times.size()));
        times.push_back(time);
        return true;
    });
    const double frameTime = 1.0 / 30.0;
    ASSERT_EQ(times.size(), 4u);
    EXPECT_EQ(times[0], 2 * frameTime) << "the frame's own time first, exactly";
    for (int i = 1; i < 4; ++i)
        EXPECT_DOUBLE_EQ(times[i], 2 * frameTime - i * frameTime / 4);
    const std::vector<RecorderCall> newTimes = calls(RECORDER_NEW_TIME);
    ASSERT_EQ(newTimes.size(), 2u * 4 * 3) << "two objects, four passes, frames 0 to 2";
    // Frames 0 and 1 take 2 objects * 4 passes * 2 frames = 16 calls, so index 16 is the first
    // object's first pass of frame 2. Index 17 is the second object in that pass, and 18 starts
    // the next pass.
    EXPECT_EQ(newTimes[2 * 4 * 2].time, times[0]);
    EXPECT_EQ(newTimes[2 * 4 * 2 + 2].time, times[1]) << "both objects get each pass";
}

TEST_F(DisplacementPassTest, AnObserverCanStopTheRun)
{
    load(threeObjects);
    DisplacementPass pass(*services_, session_);
    log_->clear();
    // The observer refuses at frame 2, after that frame's pass has run. Frames 0, 1 and 2
    // therefore reach both objects, which makes six new-time calls, and runFrames() reports the
    // stop with false.
    EXPECT_FALSE(runFrames(pass, 30.0, 0, 9, 1, [](int frame, int, double) { return frame < 2; }));
    EXPECT_EQ(calls(RECORDER_NEW_TIME).size(), 2u * 3);
}

TEST_F(DisplacementPassTest, SavingWritesBackTheLinesExactly)
{
    // Chosen to be hard to keep: an empty line, outer blanks, characters that need escaping in
    // TOML, and a line too long for the default read length.
    const std::vector<std::string> lines = {
        "Version 2.00", "", "  blanks  ", "quote \" back-slash \\ tab\t.",
        "a line longer than sixty-four characters, which a read of 200 takes whole"};
    load(threeObjects);
    // Set before the pass is built, because the constructor is where instances read their lines.
    scene_.objects[0].displacement->lines = lines;
    const int lengths[] = {200};
    log_->setReadLengths(lengths, 1);
    DisplacementPass pass(*services_, session_);
    // Emptied so that the comparison below can succeed only through what saveStates() writes.
    scene_.objects[0].displacement->lines.clear();
    pass.saveStates();
    EXPECT_EQ(scene_.objects[0].displacement->lines, lines);
    EXPECT_TRUE(scene_.objects[2].displacement->lines.empty());
    // The lines must also survive being written as scene text and parsed again.
    const Scene again = parseScene(formatScene(scene_), "again.toml");
    EXPECT_EQ(again.objects[0].displacement->lines, lines);
}

TEST_F(DisplacementPassTest, ReadsTakeTheLengthThePlugInGives)
{
    load(threeObjects);
    scene_.objects[0].displacement->lines = {"Version 2.00", "Damping 0.300000", "x"};
    // A read of length n gives at most n - 1 characters, leaving room for the terminator: length 5
    // turns "Damping 0.300000" into "Damp", result 4, and length 1 gives an empty text, result 0.
    // The cut-off rest is dropped, since three reads use up three lines and the fourth gives -1. A
    // result of 0 is thus an empty text, not the end.
    const int lengths[] = {32, 5, 1};
    log_->setReadLengths(lengths, 3);
    DisplacementPass pass(*services_, session_);
    const std::vector<RecorderCall> reads = calls(RECORDER_READ);
    // At least four, not exactly four, because the reads for "b" are in the same list.
    ASSERT_GE(reads.size(), 4u);
    EXPECT_EQ(reads[0].readLength, 32);
    EXPECT_STREQ(reads[0].text, "Version 2.00");
    EXPECT_EQ(reads[1].readResult, 4);
    EXPECT_STREQ(reads[1].text, "Damp");
    EXPECT_EQ(reads[2].readResult, 0);
    EXPECT_STREQ(reads[2].text, "");
    EXPECT_EQ(reads[3].readResult, -1);
}

TEST_F(DisplacementPassTest, ANewTimeErrorIsToldOnceAndLeavesThePoints)
{
    load(threeObjects);
    scene_.objects[0].displacement->lines = {"fail"};
    DisplacementPass pass(*services_, session_);
    for (int frame = 0; frame < 3; ++frame)
        pass.run(frame, frameStartTime(frame, 30.0));
    // Three frames ran, but the error is stored once, with the frame where it first appeared.
    ASSERT_EQ(session_.messages().messages().size(), 1u);
    EXPECT_EQ(session_.messages().messages()[0].line1,
              "TEST_Recorder on object 'a', frame 0: asked to fail");
    EXPECT_EQ(pass.points(0), scene_.objects[0].mesh.points);
    // The error stays with its object: "b" is still displaced in the same passes. points() is in
    // the object's own space, so the position 5 of "b" does not appear here.
    EXPECT_EQ(pass.points(2)[0].y, scene_.objects[2].mesh.points[0].y + frameStartTime(2, 30.0));
}

TEST_F(DisplacementPassTest, FailuresNameTheObjectAndUndoTheInstances)
{
    load(std::string(threeObjects) + "\n[[objects]]\nname = \"refuse\"\nfile = \"line.obj\"\n"
                                     "[objects.displacement]\nserver = \"TEST_Recorder\"\n");
    try {
        DisplacementPass pass(*services_, session_);
        FAIL() << "the refused instance went unnoticed";
    } catch (const SceneError &e) {
        EXPECT_EQ(std::string(e.what()), fixtures + "/inline.toml:29: object 'refuse': "
                                                    "TEST_Recorder could not create its "
                                                    "instance: refused");
    }
    // The destructor of an object whose constructor threw does not run, so the constructor itself
    // has to give back the instances it had already made.
    EXPECT_EQ(calls(RECORDER_DESTROY).size(), 2u) << "the two made before are destroyed";

    // The same scene is used again with a server that no plug-in offers; the error keeps the line
    // number noted at parsing.
    scene_.objects[3].displacement->server = "NO_Such";
    try {
        DisplacementPass pass(*services_, session_);
        FAIL() << "a missing server went unnoticed";
    } catch (const SceneError &e) {
        EXPECT_EQ(std::string(e.what()), fixtures + "/inline.toml:29: object 'refuse': no "
                                                    "loaded plug-in has the displacement "
                                                    "NO_Such (DisplacementHandler)");
    }
}

TEST_F(DisplacementPassTest, TheWorldMeshJoinsTheObjectsInWorldSpace)
{
    load(std::string(threeObjects) + "\n[[objects]]\nname = \"away\"\nfile = \"ball.obj\"\n"
                                     "position = [100, 0, 0]\n");
    DisplacementPass pass(*services_, session_);
    const double time = frameStartTime(3, 30.0);
    pass.run(3, time);
    // Given the same time as the pass, so that object positions and displaced points belong to one
    // moment.
    const Mesh world = worldMesh(*services_, &pass, time);
    // Objects are joined in scene order with 4, 4, 3 and 4 points, so they start at points 0, 4, 8
    // and 11. Their polygons start at 0, 1, 2 and 4.
    ASSERT_EQ(world.points.size(), 4u + 4 + 3 + 4);
    ASSERT_EQ(world.polygons.size(), 1u + 1 + 2 + 1);
    const std::vector<MeshPoint> &line = scene_.objects[2].mesh.points;
    // "b" sits at (0, 5, 0) in "a", which is at the origin; the recorder lifted it by the time.
    EXPECT_EQ(world.points[8], (MeshPoint{line[0].x, line[0].y + time + 5.0, line[0].z}));
    EXPECT_EQ(world.points[11].x, scene_.objects[3].mesh.points[0].x + 100.0);
    EXPECT_EQ(world.points[4], scene_.objects[1].mesh.points[0]);
    ASSERT_EQ(world.surfaces.size(), 2u) << "the two balls share Fiber_Scalp";
    EXPECT_EQ(world.surfaces[0].name, "Fiber_Scalp");
    EXPECT_EQ(world.surfaces[1].name, "Fiber_Default");
    // Polygon 2 is the first of "b". Its point numbers have been moved up by the 8 points that
    // come before that object.
    EXPECT_EQ(pointsOf(world, world.polygons[2])[0], 8u);
    // Surfaces are merged by name, so the last ball's polygon refers to the entry made for the
    // first.
    EXPECT_EQ(world.polygons[4].surface, 0u);
}

} // namespace
} // namespace kempt::host
