/*
 * Moves mesh points through plug-in displacement handlers, pass by pass, and joins the results
 * into one world-space mesh. The constructor activates the servers, creates the instances and
 * loads their saved lines; run then rewrites the point buffers that worldMesh reads, and
 * saveStates carries the instances' state back into the scene. Instances and buffers are tied to
 * objects by their position in the scene's list, so that list must not grow, shrink or be
 * reordered while a pass lives.
 */
#include "hostapp/scene/displacement_pass.h"

#include <string>
#include <unordered_map>

#include "hostapp/scene/scene_services.h"
#include "hostapp/scene/state_io.h"
#include "hostapp/services/host_session.h"
#include "math/mat4.h"

namespace kempt::host {

double frameDuration(double framesPerSecond)
{
    return 1.0 / framesPerSecond;
}

// Multiplies by the rounded frame duration instead of dividing by the rate, because the two can
// differ in the last bit: frame 49 at 49 frames per second comes out just below 1.
double frameStartTime(int frame, double framesPerSecond)
{
    const double frameTime = frameDuration(framesPerSecond);
    return frame * frameTime;
}

// At 25 frames per second with 4 passes, frame 10 starts at 0.4 and its passes step back by 0.01:
// 0.4, 0.39, 0.38, 0.37. In frame 0 the later passes have negative times.
double passTime(int frame, int pass, int passCount, double framesPerSecond)
{
    const double frameTime = frameDuration(framesPerSecond);
    const double time = frame * frameTime;
    if (pass == 0 || passCount < 2)
        return time;
    return time - pass * (frameTime / passCount);
}

namespace {

// Builds the start of an error message, preferring the displacement's own line to the object's; a
// line of 0 counts as unknown and is left out.
std::string where(const Scene &scene, const SceneObject &object)
{
    const int line =
        object.displacement && object.displacement->line ? object.displacement->line : object.line;
    return scene.fileName + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": object '" +
           object.name + "'";
}

} // namespace

DisplacementPass::DisplacementPass(SceneServices &services, HostSession &session)
    : services_(services), session_(session)
{
    Scene &scene = services_.scene();
    // At most one entry is added per object, so this capacity is enough to keep the vector from
    // reallocating under the handler pointers that the instances hold.
    activated_.reserve(scene.objects.size());
    // Objects without a displacement show their mesh's points: only the others get a copy.
    points_.resize(scene.objects.size());
    // The addresses taken below stay valid because points_ already has its final size; run
    // replaces the contents of these vectors, not the vectors themselves.
    current_.reserve(scene.objects.size());
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        if (scene.objects[i].displacement)
            points_[i] = scene.objects[i].mesh.points;
        current_.push_back(scene.objects[i].displacement ? &points_[i]
                                                         : &scene.objects[i].mesh.points);
    }
    try {
        for (std::size_t i = 0; i < scene.objects.size(); ++i) {
            const SceneObject &object = scene.objects[i];
            if (!object.displacement)
                continue;
            const HostDisplacementHandler &handler = activate(object);
            HostError error = nullptr;
            HostInstance instance = handler.create(&error, services_.objectId(i));
            if (!instance || error)
                throw SceneError(where(scene, object) + ": " + object.displacement->server +
                                 " could not create its instance" +
                                 (error ? std::string(": ") + error : std::string()));
            // Recorded before the load, so that an instance whose saved lines are refused is still
            // destroyed by the catch block.
            attached_.push_back({i, &handler, instance, {}});
            StateReader reader(object.displacement->lines);
            if (handler.load) {
                if (HostError loadError = handler.load(instance, reader.state()))
                    throw SceneError(where(scene, object) + ": " + object.displacement->server +
                                     " could not load its saved lines: " + loadError);
            }
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the instances
        // made so far are released here.
        for (const Attached &attached : attached_)
            if (attached.handler->destroy)
                attached.handler->destroy(attached.instance);
        throw;
    }
}

DisplacementPass::~DisplacementPass()
{
    for (const Attached &attached : attached_)
        if (attached.handler->destroy)
            attached.handler->destroy(attached.instance);
}

// Returns the handler table of an object's server, activating it on first use; objects that name
// the same server share one table.
const HostDisplacementHandler &DisplacementPass::activate(const SceneObject &object)
{
    const std::string &server = object.displacement->server;
    for (const Activated &done : activated_)
        if (done.server == server)
            return done.table;
    Activated entry{server, {}};
    const int status = session_.activate(HOST_CLASS_DISPLACEMENT_HANDLER, server, &entry.table);
    const Scene &scene = services_.scene();
    if (status == -1)
        throw SceneError(where(scene, object) + ": no loaded plug-in has the displacement " +
                         server + " (" HOST_CLASS_DISPLACEMENT_HANDLER ")");
    if (status != HOST_DONE)
        throw SceneError(where(scene, object) + ": the displacement " + server +
                         " refused its activation (status " + std::to_string(status) + ")");
    // run and the constructor call these three without a test, so they are required here; load,
    // save and destroy may be null and are tested at each use.
    if (!entry.table.create || !entry.table.newTime || !entry.table.evaluate)
        throw SceneError(where(scene, object) + ": the displacement " + server +
                         " left its create, newTime or evaluate callback empty");
    activated_.push_back(std::move(entry));
    return activated_.back().table;
}

void DisplacementPass::run(int frame, double time)
{
    const Scene &scene = services_.scene();
    for (Attached &attached : attached_) {
        const SceneObject &object = scene.objects[attached.object];
        std::vector<MeshPoint> &points = points_[attached.object];
        const HostItemID objectId = services_.objectId(attached.object);
        // Called once per pass, before any point of the object is evaluated.
        if (HostError error = attached.handler->newTime(attached.instance, objectId, frame, time)) {
            // Shown when it first appears, not again on every pass that repeats it.
            if (attached.lastError != error) {
                // Kept as text and compared by content, so a different message is shown at once. A
                // successful newTime clears it, after which the same error would be shown again.
                attached.lastError = error;
                const std::string line1 = object.displacement->server + " on object '" +
                                          object.name + "', frame " + std::to_string(frame) + ": " +
                                          error;
                session_.messages().add(MessageLog::Kind::Error, line1.c_str(),
                                        "The object keeps its undisplaced points.");
            }
            // Overwrites what the previous pass left, so a failing object does not stay frozen in
            // an old displaced shape.
            points = object.mesh.points;
            continue;
        }
        attached.lastError.clear();
        HostDisplacementAccess access;
        for (std::size_t k = 0; k < object.mesh.points.size(); ++k) {
            const MeshPoint &orig = object.mesh.points[k];
            // Both positions are set afresh for each point because the access struct is reused.
            // Displacement starts from the mesh point, not from the last pass's result, so it does
            // not build up from pass to pass.
            access.orig[0] = access.source[0] = orig.x;
            access.orig[1] = access.source[1] = orig.y;
            access.orig[2] = access.source[2] = orig.z;
            attached.handler->evaluate(attached.instance, &access);
            points[k] = {access.source[0], access.source[1], access.source[2]};
        }
    }
}

// Looks the object up by its scene index, since attached_ skips objects without a displacement and
// its positions therefore differ from the scene's.
HostInstance DisplacementPass::instance(std::size_t objectIndex) const
{
    for (const Attached &attached : attached_)
        if (attached.object == objectIndex)
            return attached.instance;
    return nullptr;
}

const HostDisplacementHandler *DisplacementPass::handler(std::size_t objectIndex) const
{
    for (const Attached &attached : attached_)
        if (attached.object == objectIndex)
            return attached.handler;
    return nullptr;
}

void DisplacementPass::saveStates()
{
    Scene &scene = services_.scene();
    // All states are collected before the first object is changed, so an error from any save
    // leaves every object's lines as they were.
    std::vector<std::vector<std::string>> saved;
    for (const Attached &attached : attached_) {
        const SceneObject &object = scene.objects[attached.object];
        StateWriter writer(HOST_IO_TEXT);
        if (attached.handler->save) {
            if (HostError error = attached.handler->save(attached.instance, writer.state()))
                throw SceneError(where(scene, object) + ": " + object.displacement->server +
                                 " could not save its state: " + error);
        }
        if (writer.failed())
            throw SceneError(where(scene, object) + ": out of memory while saving the state of " +
                             object.displacement->server);
        saved.push_back(writer.lines());
    }
    // saved has one entry per attached instance, in the same order, including those whose handler
    // has no save callback.
    for (std::size_t i = 0; i < attached_.size(); ++i)
        scene.objects[attached_[i].object].displacement->lines = std::move(saved[i]);
}

bool runFrames(DisplacementPass &pass, double framesPerSecond, int firstFrame, int lastFrame,
               int passCount, const PassObserver &afterPass)
{
    const int passes = passCount < 1 ? 1 : passCount;
    // Starts at 0 whatever firstFrame is: asking for frames 10 to 12 in 2 passes makes 26 runs, of
    // which the last 6 are reported.
    for (int frame = 0; frame <= lastFrame; ++frame)
        for (int p = 0; p < passes; ++p) {
            const double time = passTime(frame, p, passes, framesPerSecond);
            pass.run(frame, time);
            // The observer is consulted after the pass has run, so when it stops the run the pass
            // still holds the points it was just told about.
            if (frame >= firstFrame && afterPass && !afterPass(frame, p, time))
                return false;
        }
    return true;
}

// Goes through the objects once, appending points, then surfaces, then polygons, and translating
// each object's own indices into those of the joined mesh.
Mesh worldMesh(const SceneServices &services, const DisplacementPass *pass, double time)
{
    const Scene &scene = services.scene();
    Mesh world;
    std::vector<std::uint32_t> indices;
    std::unordered_map<std::string, std::uint32_t> surfaceNamed; // world surfaces by name
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        const Mesh &mesh = scene.objects[i].mesh;
        const std::vector<MeshPoint> &pointsObject = pass ? pass->points(i) : mesh.points;
        const Mat4 worldFromObject = services.worldMatrix(services.objectId(i), time);
        // Taken before this object's points are added, so it is the offset for its polygons: after
        // 100 earlier points, its point 3 becomes 103.
        const auto firstPoint = static_cast<std::uint32_t>(world.points.size());
        if (!mesh.points.empty() || !mesh.polygons.empty())
            world.parts.push_back({scene.objects[i].name, firstPoint, world.polygons.size()});
        for (const MeshPoint &point : pointsObject) {
            Vec3 pointWorld;
            transformPoint(Vec3{point.x, point.y, point.z}, worldFromObject, pointWorld);
            world.points.push_back({pointWorld.x, pointWorld.y, pointWorld.z});
        }
        std::vector<std::uint32_t> surfaceOf(mesh.surfaces.size());
        for (std::size_t s = 0; s < mesh.surfaces.size(); ++s) {
            // The first object to use a surface name supplies the surface; later ones with that
            // name are mapped to it, and their own settings are not copied.
            const auto [found, added] = surfaceNamed.try_emplace(
                mesh.surfaces[s].name, static_cast<std::uint32_t>(world.surfaces.size()));
            if (added)
                world.surfaces.push_back(mesh.surfaces[s]);
            surfaceOf[s] = found->second;
        }
        for (const MeshPolygon &polygon : mesh.polygons) {
            indices.clear();
            for (std::uint32_t index : pointsOf(mesh, polygon))
                indices.push_back(firstPoint + index);
            // polygon.surface indexes the object's own surface list, so it must go through
            // surfaceOf, which has one entry for each of them.
            addPolygon(world, indices, surfaceOf[polygon.surface], polygon.flags);
        }
    }
    return world;
}

} // namespace kempt::host
