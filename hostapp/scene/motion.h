// Keyframed values of a Layout item: a channel holds a constant or a list of keys at frames,
// interpolated linearly between keys and held before the first and after the last.
#pragma once

#include "math/vec3.h"

#include <vector>

namespace kempt::host {

/// The frame a time falls on, as a fraction of frames: time × framesPerSecond, snapped to the
/// whole frame when it lies within 1e-9 frames of one, so that the time f × (1 / fps) that the
/// host passes for frame f lands exactly on a key set at frame f.
double frameAtTime(double time, double framesPerSecond);

/// (1 − u) · a + u · b, so that u = 0 gives a and u = 1 gives b exactly.
inline double mix(double a, double b, double u)
{
    return (1.0 - u) * a + u * b;
}

inline Vec3 mix(const Vec3 &a, const Vec3 &b, double u)
{
    return {mix(a.x, b.x, u), mix(a.y, b.y, u), mix(a.z, b.z, u)};
}

template <class T> struct Key {
    double frame = 0.0;
    T value{};
};

/// One animated value. Without keys it is `value` at every time; with keys, `value` is unused.
template <class T> struct Channel {
    T value{};
    std::vector<Key<T>> keys; // strictly increasing frames

    bool keyed() const { return !keys.empty(); }

    /// The value at a frame position (see frameAtTime).
    T atFrame(double frame) const
    {
        if (keys.empty())
            return value;
        if (frame <= keys.front().frame)
            return keys.front().value;
        if (frame >= keys.back().frame)
            return keys.back().value;
        std::size_t next = 1;
        while (keys[next].frame < frame)
            ++next;
        const Key<T> &a = keys[next - 1];
        const Key<T> &b = keys[next];
        if (frame == b.frame)
            return b.value;
        return mix(a.value, b.value, (frame - a.frame) / (b.frame - a.frame));
    }
};

/// Position, rotation (heading, pitch, bank in radians, each interpolated as a plain number, so
/// a turn from 3 to -3 goes the long way through 0) and scaling of an item relative to its
/// parent.
struct Motion {
    Channel<Vec3> position;
    Channel<Vec3> rotation;
    Channel<Vec3> scaling{{1.0, 1.0, 1.0}, {}};
};

} // namespace kempt::host
