// One clone's line as the rasterizer hands it from the threads that compute clones to the one
// that draws them, and the ring of chunks it passes through.
#pragma once

namespace kempt::comptress {

/// A line ready for the line drawer; `visible` false when the clone lies wholly behind the
/// camera or outside the view.
struct CloneLine {
    int x0, y0, x1, y1;
    float z0, z1;
    unsigned char c0[3], c1[3];
    unsigned char alpha;
    bool visible;
};

/// Clones are computed in chunks of CLONE_CHUNK lines, at most CLONE_RING_SLOTS chunks ahead
/// of the one being drawn.
inline constexpr int CLONE_CHUNK = 512;
inline constexpr int CLONE_RING_SLOTS = 16;

struct CloneRing {
    CloneLine lines[CLONE_RING_SLOTS][CLONE_CHUNK];
};

} // namespace kempt::comptress
