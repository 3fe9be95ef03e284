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

/// The force on segment state `state` at `sampleTime`, for the current point: the object's
/// motion at the point over the frame pair around sampleTime, plus wind and gravity scaled by
/// how far sampleTime lies past the previous frame, carried into the segment's parent frame
/// (chainFromObject) and split into its pitch and heading parts.
DriveSample sampleDrive(const AnchorModule &module, const AnchorInstance &instance, int state,
                        const Mat4 &chainFromObject, double sampleTime);

} // namespace kempt::anchor
