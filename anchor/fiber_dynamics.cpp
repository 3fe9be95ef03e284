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

// transformPoint, which divides by the resulting w unless it is 0; the frames here are affine,
// so w is 1 and the division, exact by 1, is left out.
inline void transform(const Vec3 &p, const Mat4 &M, Vec3 &out)
{
    const double *m = M.m;
    const double w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    if (w != 1.0) {
        transformPoint(p, M, out);
        return;
    }
    const double x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    const double y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    const double z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    out = Vec3{x, y, z};
}

// The sine and cosine of an angle.
struct Trig {
    double s;
    double c;
};

Trig trigOf(double angle)
{
    return Trig{std::sin(angle), std::cos(angle)};
}

// Of angle + delta, from those of the angle: a physics step turns the segment's angles by a
// little, so the sum formulas (with the series of the delta's sine and cosine while it is
// small) save two library calls a segment; they agree with the direct values but for rounding.
Trig turnedBy(const Trig &angle, double delta)
{
    double sd, cd;
    if (std::fabs(delta) < 1e-3) {
        const double d2 = delta * delta;
        constexpr double s3 = -1.0 / 6.0, s5 = 1.0 / 120.0, s7 = -1.0 / 5040.0;
        constexpr double c2 = -0.5, c4 = 1.0 / 24.0, c6 = -1.0 / 720.0, c8 = 1.0 / 40320.0;
        sd = delta * (1.0 + d2 * (s3 + d2 * (s5 + d2 * s7)));
        cd = 1.0 + d2 * (c2 + d2 * (c4 + d2 * (c6 + d2 * c8)));
    } else {
        sd = std::sin(delta);
        cd = std::cos(delta);
    }
    return Trig{angle.s * cd + angle.c * sd, angle.c * cd - angle.s * sd};
}

// frame := R x frame, where R is identity, then rotateX by pitch, then rotateY by heading (a
// direction's frame in its parent's frame). R's rows are (c2, 0, -s2, 0),
// (s1 s2, c1, s1 c2, 0), (c1 s2, -s1, c1 c2, 0) and (0, 0, 0, 1), with the sines and cosines
// snapped as the rotations snap them; the product skips R's zeros and sums the other terms in
// the order of the full product, so it gives the full product's values.
void turnFrame(const Trig &pitch, const Trig &heading, Mat4 &frame)
{
    const double c1 = detail::snapTiny(pitch.c);
    const double s1 = detail::snapTiny(pitch.s);
    const double c2 = detail::snapTiny(heading.c);
    const double s2 = detail::snapTiny(heading.s);
    const double r10 = s1 * s2, r12 = s1 * c2, r20 = c1 * s2, r22 = c1 * c2;
    const double *f = frame.m;
    Mat4 turned;
    for (int c = 0; c < 4; ++c) {
        turned.m[c] = c2 * f[c] + -s2 * f[8 + c];
        turned.m[4 + c] = r10 * f[c] + c1 * f[4 + c] + r12 * f[8 + c];
        turned.m[8 + c] = r20 * f[c] + -s1 * f[4 + c] + r22 * f[8 + c];
        turned.m[12 + c] = f[12 + c];
    }
    frame = turned;
}

void turnFrame(double pitch, double heading, Mat4 &frame)
{
    turnFrame(trigOf(pitch), trigOf(heading), frame);
}

// length (sin p sin h, cos p, sin p cos h).
Vec3 fromTrig(double length, const Trig &pitch, const Trig &heading)
{
    return Vec3{length * pitch.s * heading.s, length * pitch.c, length * pitch.s * heading.c};
}

// Whether the matrix moves a row vector by its upper 3x3 block alone: no translation, w 1.
bool linearMap(const Mat4 &M)
{
    const double *m = M.m;
    return m[3] == 0.0 && m[7] == 0.0 && m[11] == 0.0 && m[12] == 0.0 && m[13] == 0.0 &&
           m[14] == 0.0 && m[15] == 1.0;
}

// M a for a column vector a: with a linear map, (v M) . a = v . (M a).
Vec3 columnProduct(const Mat4 &M, const Vec3 &a)
{
    const double *m = M.m;
    return Vec3{m[0] * a.x + m[1] * a.y + m[2] * a.z, m[4] * a.x + m[5] * a.y + m[6] * a.z,
                m[8] * a.x + m[9] * a.y + m[10] * a.z};
}

// The force on the point at `sampleTime` in world space (see sampleDrive).
Vec3 worldForce(const AnchorModule &module, const AnchorInstance &instance,
                const DriveContext &context, double sampleTime);

// driveContext with the segment's direction in its parent's frame given.
DriveContext contextOf(const AnchorInstance &instance, const Mat4 &chainFromObject,
                       const Vec3 &direction);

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
    transform(stepObject, chainFromObject, stepChain);
    Vec3 angles; // heading, pitch, length
    anchorSpherical(stepChain, angles);
    turnFrame(angles.y, angles.x, chain.chainFrame);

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

    Trig pitchTrig{};
    Trig headingTrig{};
    if (physicsPass) {
        Mat4 chainFromObject;
        inverseAnglePreserving(chain.chainFrame, chainFromObject);
        const Trig polarTrig = trigOf(state.polar);
        const Trig azimuthTrig = trigOf(state.azimuth);
        const DriveContext context = contextOf(
            instance, chainFromObject, fromTrig(state.length, polarTrig, azimuthTrig));
        const double now = module.registry.time;
        DriveSample back, here, ahead;
        if (!context.alongY && linearMap(instance.inverseRotation) &&
            linearMap(chainFromObject)) {
            // Both frames are linear maps: the pitch and heading axes are carried back into
            // world space once, and each sample is two dot products of its world force.
            const Vec3 pitchWorld = columnProduct(
                instance.inverseRotation, columnProduct(chainFromObject, context.pitchAxis));
            const Vec3 headingWorld = columnProduct(
                instance.inverseRotation, columnProduct(chainFromObject, context.headingAxis));
            auto sample = [&](double time) {
                const Vec3 force = worldForce(module, instance, context, time);
                return DriveSample{dot(force, pitchWorld), dot(force, headingWorld)};
            };
            back = sample(now - frameTime);
            here = sample(now);
            ahead = sample(now + frameTime);
        } else {
            back = sampleDrive(module, instance, context, now - frameTime);
            here = sampleDrive(module, instance, context, now);
            ahead = sampleDrive(module, instance, context, now + frameTime);
        }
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
        // The pass takes the new angles whole (frac is 0).
        pitchTrig = turnedBy(polarTrig, state.polar - polar);
        headingTrig = turnedBy(azimuthTrig, state.azimuth - azimuth);
    } else {
        pitchTrig = trigOf(state.polar + frac * (state.prevPolar - state.polar));
        headingTrig = trigOf(state.azimuth + frac * (state.prevAzimuth - state.azimuth));
    }
    turnFrame(pitchTrig, headingTrig, chain.chainFrame);

    // The segment along the frame's Y axis at its length: the axis scaled to that length
    // (what turning the axis into heading and pitch and back gives, but for rounding); an axis
    // of length 0 has heading and pitch 0, which point along +Y.
    const Vec3 axisObject{chain.chainFrame.m[4], chain.chainFrame.m[5], chain.chainFrame.m[6]};
    const double axisLength = length(axisObject);
    Vec3 step{0.0, state.length, 0.0};
    if (axisLength > 0.0) {
        const double scale = state.length / axisLength;
        step = Vec3{axisObject.x * scale, axisObject.y * scale, axisObject.z * scale};
    }
    const Vec3 &previousObject = instance.pointPositions[instance.pointCursor - instance.sides];
    add(previousObject, step, sourceObject);
    instance.parentSource = sourceObject;
    instance.parentRest = origObject;

    if (instance.sides > 1) {
        turnFrame(state.restPolar, state.restAzimuth, chain.restChainFrame);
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
    transform(restOffset, module.chain.ringFromRest, offset);
    add(instance.pointPositions[instance.pointCursor - point.vertex], offset, sourceObject);
}

} // namespace

namespace {

DriveContext contextOf(const AnchorInstance &instance, const Mat4 &chainFromObject,
                       const Vec3 &direction)
{
    DriveContext context;
    const Vec3 &pointObject = instance.pointPositions[instance.pointCursor];
    transform(pointObject, instance.worldBack2, context.pointWorld[0]);
    transform(pointObject, instance.worldBack1, context.pointWorld[1]);
    transform(pointObject, instance.worldNow, context.pointWorld[2]);
    transform(pointObject, instance.worldAhead1, context.pointWorld[3]);
    context.chainFromObject = chainFromObject;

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

} // namespace

DriveContext driveContext(const AnchorInstance &instance, int stateIndex,
                          const Mat4 &chainFromObject)
{
    const SegmentState &state = instance.segmentStates[stateIndex];
    return contextOf(instance, chainFromObject,
                     fromAngles(state.length, state.polar, state.azimuth));
}

namespace {

Vec3 worldForce(const AnchorModule &module, const AnchorInstance &instance,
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
    return forceWorld;
}

inline DriveSample drive(const AnchorModule &module, const AnchorInstance &instance,
                         const DriveContext &context, double sampleTime)
{
    const Vec3 forceWorld = worldForce(module, instance, context, sampleTime);
    Vec3 forceObject;
    transform(forceWorld, instance.inverseRotation, forceObject);
    Vec3 force; // in the parent segment's frame
    transform(forceObject, context.chainFromObject, force);

    if (context.alongY)
        return DriveSample{force.x * force.x + force.z * force.z, -force.x};
    return DriveSample{dot(force, context.pitchAxis), dot(force, context.headingAxis)};
}

} // namespace

DriveSample sampleDrive(const AnchorModule &module, const AnchorInstance &instance,
                        const DriveContext &context, double sampleTime)
{
    return drive(module, instance, context, sampleTime);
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
