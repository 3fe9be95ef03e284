// Dynamic mode: a spring simulation per fiber segment, in angles.
//
// Each segment keeps its heading (azimuth) and pitch (polar) in the frame of its parent
// segment (SegmentState). A pass at time 0.0 records the rest angles from the model; every
// later pass at a frame's own time advances the angles by one step, driven by the object's
// acceleration at the point, wind and gravity, and pulled back toward rest by restoringForce.
// Sub-frame passes (motion blur) only interpolate between the previous and the current angles.
// Roots stay at their modelled place; every other point hangs off the previous one at its
// segment's rest length.
//
// Ribbons and tubes: the chain runs through vertex 0 of every ring (the "spine", one segment
// state per segment, so the states stay within the fiber's share of segmentStates). The other
// vertices of a ring keep their rest offset from the ring's spine point, turned by the
// rotation that takes the spine's rest frame to its current frame. For line fibers the spine
// is the fiber itself.
#include "anchor/fiber_dynamics.h"

#include <cmath>

namespace kempt::anchor {

namespace {

// identity, then rotateX by pitch, then rotateY by heading: a direction's frame in its
// parent's frame.
Mat4 segmentRotation(double pitch, double heading)
{
    Mat4 rotation;
    identity(rotation);
    rotateX(rotation, pitch);
    rotateY(rotation, heading);
    return rotation;
}

// frame := rotation x frame.
void turnFrame(const Mat4 &rotation, Mat4 &frame)
{
    Mat4 turned;
    matMultiply(rotation, frame, turned);
    frame = turned;
}

Vec3 fromAngles(double length, double pitch, double heading)
{
    return Vec3{length * std::sin(pitch) * std::sin(heading), length * std::cos(pitch),
                length * std::sin(pitch) * std::cos(heading)};
}

double segmentMass(int segments, double length, double density, int ring)
{
    const double segmentsSquared = static_cast<double>(segments) * segments;
    return segmentsSquared * segmentsSquared * length * length * length * density /
           (3.0 * (ring + 1));
}

void recordRest(AnchorModule &module, AnchorInstance &instance, const FiberPoint &point,
                SegmentState &state, const Vec3 &origObject, Vec3 &sourceObject)
{
    DynamicsChain &chain = module.chain;
    Vec3 stepObject;
    subtract(origObject, instance.parentRest, stepObject);
    Mat4 chainFromObject;
    inverseAnglePreserving(chain.chainFrame, chainFromObject);
    Vec3 stepChain;
    transformPoint(stepObject, chainFromObject, stepChain);
    Vec3 angles; // heading, pitch, length
    anchorSpherical(stepChain, angles);
    turnFrame(segmentRotation(angles.y, angles.x), chain.chainFrame);

    state.restAzimuth = state.azimuth = state.prevAzimuth = angles.x;
    state.restPolar = state.polar = state.prevPolar = angles.y;
    state.length = angles.z;
    state.mass = segmentMass(instance.segments, angles.z, instance.segmentDensity, point.ring);

    instance.parentRest = origObject;
    instance.parentSource = sourceObject;
    sourceObject = origObject;
    if (instance.sides > 1) {
        chain.restChainFrame = chain.chainFrame;
        identity(chain.ringFromRest);
    }
}

void stepSegment(AnchorModule &module, AnchorInstance &instance, int stateIndex,
                 const Vec3 &origObject, Vec3 &sourceObject)
{
    DynamicsChain &chain = module.chain;
    SegmentState &state = instance.segmentStates[stateIndex];
    const double frameTime = module.frameTime;
    const bool physicsPass = instance.passInFrame == 1;
    const double frac = physicsPass ? 0.0 : instance.subFrameOffset / frameTime;

    if (physicsPass) {
        Mat4 chainFromObject;
        inverseAnglePreserving(chain.chainFrame, chainFromObject);
        const DriveContext context = driveContext(instance, stateIndex, chainFromObject);
        const double now = module.registry.time;
        const DriveSample back = sampleDrive(module, instance, context, now - frameTime);
        const DriveSample here = sampleDrive(module, instance, context, now);
        const DriveSample ahead = sampleDrive(module, instance, context, now + frameTime);
        const double v = 1.0 + frameTime;
        const double q = 1.0 - instance.damping;
        const double m = state.mass;
        const double polar = state.polar;
        const double azimuth = state.azimuth;
        state.prevAzimuth = azimuth;
        state.prevPolar = polar;
        state.polar = polar + v * v * m * (ahead.pitch - 2.0 * here.pitch + back.pitch) +
                      v * v * v * q * (here.pitch - back.pitch) -
                      instance.restoringForce * (polar - state.restPolar);
        state.azimuth = azimuth + v * v * m * (ahead.heading - 2.0 * here.heading + back.heading) +
                        v * v * v * q * (here.heading - back.heading) -
                        instance.restoringForce * (azimuth - state.restAzimuth);
    }

    const double heading = state.azimuth + frac * (state.prevAzimuth - state.azimuth);
    const double pitch = state.polar + frac * (state.prevPolar - state.polar);
    turnFrame(segmentRotation(pitch, heading), chain.chainFrame);

    const Vec3 axisObject{chain.chainFrame.m[4], chain.chainFrame.m[5], chain.chainFrame.m[6]};
    Vec3 axisAngles; // heading, pitch, length
    anchorSpherical(axisObject, axisAngles);
    const Vec3 &previousObject = instance.pointPositions[instance.pointCursor - instance.sides];
    add(previousObject, fromAngles(state.length, axisAngles.y, axisAngles.x), sourceObject);
    instance.parentSource = sourceObject;
    instance.parentRest = origObject;

    if (instance.sides > 1) {
        turnFrame(segmentRotation(state.restPolar, state.restAzimuth), chain.restChainFrame);
        Mat4 restFromObject;
        inverseAnglePreserving(chain.restChainFrame, restFromObject);
        matMultiply(restFromObject, chain.chainFrame, chain.ringFromRest);
    }
}

// A ring vertex other than the spine's: its rest offset from the ring's spine point, turned
// with the spine. parentRest still holds that spine point's undisplaced position.
void followSpine(const AnchorModule &module, AnchorInstance &instance, const FiberPoint &point,
                 const Vec3 &origObject, Vec3 &sourceObject)
{
    if (instance.restPass) {
        sourceObject = origObject;
        return;
    }
    Vec3 restOffset;
    subtract(origObject, instance.parentRest, restOffset);
    Vec3 offset;
    transformPoint(restOffset, module.chain.ringFromRest, offset);
    add(instance.pointPositions[instance.pointCursor - point.vertex], offset, sourceObject);
}

} // namespace

DriveContext driveContext(const AnchorInstance &instance, int stateIndex,
                          const Mat4 &chainFromObject)
{
    DriveContext context;
    const Vec3 &pointObject = instance.pointPositions[instance.pointCursor];
    transformPoint(pointObject, instance.worldBack2, context.pointWorld[0]);
    transformPoint(pointObject, instance.worldBack1, context.pointWorld[1]);
    transformPoint(pointObject, instance.worldNow, context.pointWorld[2]);
    transformPoint(pointObject, instance.worldAhead1, context.pointWorld[3]);
    context.chainFromObject = chainFromObject;

    const SegmentState &state = instance.segmentStates[stateIndex];
    const Vec3 direction = fromAngles(state.length, state.polar, state.azimuth);
    const Vec3 up{0.0, 1.0, 0.0};
    Vec3 side;
    cross(up, direction, side);
    const double sideLength = length(side);
    context.alongY = !(sideLength > 0.0);
    if (!context.alongY) {
        const Vec3 unitSide{side.x / sideLength, side.y / sideLength, side.z / sideLength};
        cross(unitSide, direction, context.pitchAxis);
        normalize(context.pitchAxis);
        const Vec3 flat{direction.x, 0.0, direction.z};
        cross(up, flat, context.headingAxis);
        normalize(context.headingAxis);
    }
    return context;
}

DriveSample sampleDrive(const AnchorModule &module, const AnchorInstance &instance,
                        const DriveContext &context, double sampleTime)
{
    // The frame pair around the sample: (back2, back1) before the current time, (back1, now)
    // at it, (now, ahead1) after it.
    const double now = module.registry.time;
    const int earlier = now > sampleTime ? 0 : now == sampleTime ? 1 : 2;
    Vec3 forceWorld;
    subtract(context.pointWorld[earlier], context.pointWorld[earlier + 1], forceWorld);

    const double elapsed = sampleTime - now + module.frameTime;
    blend(forceWorld, instance.wind, forceWorld, 1.0, elapsed);
    if (instance.gravityObject != nullptr)
        blend(forceWorld, instance.gravityAxis, forceWorld, 1.0, elapsed * instance.gravityStep);

    Vec3 forceObject;
    transformPoint(forceWorld, instance.inverseRotation, forceObject);
    Vec3 force; // in the parent segment's frame
    transformPoint(forceObject, context.chainFromObject, force);

    if (context.alongY)
        return DriveSample{force.x * force.x + force.z * force.z, -force.x};
    return DriveSample{dot(force, context.pitchAxis), dot(force, context.headingAxis)};
}

void evaluateDynamicPoint(AnchorModule &module, AnchorInstance &instance, const FiberPoint &point,
                          const Vec3 &origObject, Vec3 &sourceObject)
{
    DynamicsChain &chain = module.chain;
    if (point.ring == 0) {
        if (point.vertex == 0) {
            instance.parentRest = origObject;
            instance.parentSource = sourceObject;
            identity(chain.chainFrame);
            if (instance.sides > 1)
                identity(chain.restChainFrame);
        }
        sourceObject = origObject;
        return;
    }
    if (point.vertex != 0) {
        followSpine(module, instance, point, origObject, sourceObject);
        return;
    }
    const int stateIndex = point.fiber * instance.segments + point.ring - 1;
    if (instance.restPass)
        recordRest(module, instance, point, instance.segmentStates[stateIndex], origObject,
                   sourceObject);
    else
        stepSegment(module, instance, stateIndex, origObject, sourceObject);
}

} // namespace kempt::anchor
