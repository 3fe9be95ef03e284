// The displacement pass: every object that names a displacement server gets an instance of
// that server's handler; each pass hands every instance the time, then every point of its
// object, in point order.
#pragma once

#include "host/layout.h"
#include "hostapp/mesh/mesh.h"
#include "hostapp/scene/scene.h"

#include <functional>
#include <string>
#include <vector>

namespace kempt::host {

class HostSession;
class SceneServices;

/// The time of frame f, as a plug-in computes it from the scene's rate:
/// frameTime = 1 / fps, time = f × frameTime. Plug-ins compare these times exactly.
double frameDuration(double framesPerSecond);
double frameStartTime(int frame, double framesPerSecond);

/// The time of pass `pass` (0 … passCount − 1) of a frame rendered in passCount passes (motion
/// blur): pass 0 at the frame's own time, then steps of frameTime / passCount back toward the
/// previous frame: time − pass × (frameTime / passCount). The sub-frame passes thus cover the
/// interval the frame's motion comes from, and a handler that interpolates between its last
/// two steps (frac = (frame time − pass time) / frameTime) moves from the current state back
/// toward the previous one, never past the current.
double passTime(int frame, int pass, int passCount, double framesPerSecond);

/// Runs the scene's displacement handlers.
///
/// Construction activates each named server once (class "DisplacementHandler", the session's
/// interface version) and, in scene order, creates one instance per object (create with the
/// object's id) and replays its saved lines through load. Destruction destroys the instances
/// in creation order.
///
/// \pre the scene services are bound for the scene in the session (handlers look up the Layout
/// services when activated) and outlive this object; the scene's meshes are loaded.
class DisplacementPass {
public:
    /// Throws SceneError, naming the object and its line: a server that no loaded plug-in has,
    /// an activation that fails, a create or load that returns an error.
    DisplacementPass(SceneServices &services, HostSession &session);
    ~DisplacementPass();
    DisplacementPass(const DisplacementPass &) = delete;
    DisplacementPass &operator=(const DisplacementPass &) = delete;

    /// One pass at a time: for every object in scene order, its instance's newTime (object,
    /// frame, time), then one evaluate per point with orig = the mesh point and source = the
    /// same point. A newTime error is shown as a host message and that object keeps its
    /// undisplaced points for the pass. Objects without a displacement keep theirs too.
    void run(int frame, double time);

    /// Object-space points of an object after the last pass (the mesh's own before any).
    const std::vector<MeshPoint> &points(std::size_t objectIndex) const
    {
        return *current_[objectIndex];
    }

    /// The instance of an object, null when it has no displacement.
    HostInstance instance(std::size_t objectIndex) const;
    const HostDisplacementHandler *handler(std::size_t objectIndex) const;

    /// Writes every instance's state back into its object's saved lines, through the handler's
    /// save. Throws SceneError when a save returns an error (the lines are then unchanged).
    void saveStates();

private:
    struct Attached {
        std::size_t object;
        const HostDisplacementHandler *handler;
        HostInstance instance;
        std::string lastError; // of newTime, shown once while it repeats
    };
    struct Activated {
        std::string server;
        HostDisplacementHandler table;
    };

    const HostDisplacementHandler &activate(const SceneObject &object);

    SceneServices &services_;
    HostSession &session_;
    std::vector<Activated> activated_; // reserved up front: instances point into it
    std::vector<Attached> attached_;
    std::vector<std::vector<MeshPoint>> points_;          // of the objects with a displacement
    std::vector<const std::vector<MeshPoint> *> current_; // per object: its points or its mesh's
};

/// What a run of frames reports after each pass: the frame, the pass (0 is the frame's own
/// time) and its time. Returning false stops the run.
using PassObserver = std::function<bool(int frame, int pass, double time)>;

/// Evaluates frames 0 … lastFrame in order, passCount passes each (see passTime), and calls
/// `afterPass` after every pass of the frames from firstFrame on. Frames before firstFrame are
/// evaluated all the same, so that handlers that carry state from frame to frame (dynamics)
/// reach the frames asked for from their rest state at time 0. Returns false when the observer
/// stopped the run.
bool runFrames(DisplacementPass &pass, double framesPerSecond, int firstFrame, int lastFrame,
               int passCount, const PassObserver &afterPass);

/// The scene's objects at a time, in world space: each object's points (from the pass, or the
/// mesh's own without one) transformed by its world matrix, and its polygons and surfaces,
/// joined into one mesh in scene order (surfaces of the same name shared), each object with
/// geometry a part of its name.
Mesh worldMesh(const SceneServices &services, const DisplacementPass *pass, double time);

} // namespace kempt::host
