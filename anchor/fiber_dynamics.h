#pragma once

#include "anchor/anchor_evaluation.h"

namespace kempt::anchor {

/// The drive of one segment at one sample time, in the frame of the segment's parent.
struct DriveSample {
    double pitch;
    double heading;
};

/// Dynamic mode for one point (see the notes in fiber_dynamics.cpp). origObject is the point's
/// undisplaced position; sourceObject receives its new position (object space).
/// \pre the instance's model fits and pointCursor names this point.
void evaluateDynamicPoint(AnchorModule &module, AnchorInstance &instance, const FiberPoint &point,
                          const Vec3 &origObject, Vec3 &sourceObject);

/// What the three drive samples of one point share: the point where the previous pass left
/// it, in world space at the four frames around the current one; the frame of the segment's
/// parent; and the segment's pitch and heading axes in that frame.
struct DriveContext {
    Vec3 pointWorld[4]; // at worldBack2, worldBack1, worldNow, worldAhead1
    Mat4 chainFromObject;
    bool alongY; // the segment runs along the parent's Y axis: it has no axes of its own
    Vec3 pitchAxis;
    Vec3 headingAxis;
};

/// \pre pointCursor names the point; chainFromObject inverts the chain frame of its parent.
DriveContext driveContext(const AnchorInstance &instance, int state, const Mat4 &chainFromObject);

/// The drive of the segment at `sampleTime`: the point's motion over the frame pair around
/// sampleTime, plus wind and gravity scaled by how far sampleTime lies past the previous
/// frame, carried into the segment's parent frame and split into its pitch and heading parts.
DriveSample sampleDrive(const AnchorModule &module, const AnchorInstance &instance,
                        const DriveContext &context, double sampleTime);

} // namespace kempt::anchor
