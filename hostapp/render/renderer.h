// The host's renderer: frames of a scene, with the scene's displacement, shaders and pixel
// filters running as a host runs them. docs/rendering.md describes what a plug-in sees.
//
// A render (renderFrames):
// 1. the scene's services are served, the displacement instances are created and loaded, then
//    the pixel filters in order, then the shaders of the scene's surfaces (create with the
//    object, load from the saved data block);
// 2. frames 0 … the last frame asked for are evaluated in order (the displacement from rest at
//    time 0, so a range of frames has the pixels it has in a whole run); after the first
//    displacement pass (frame 0), the per-render init of every shader, then of every filter;
// 3. for every pass of a frame asked for: the shaders' newTime, one Embree scene of the
//    displaced world-space geometry, one shader evaluation per sample that hits a shaded
//    surface (scan order), host shading of every sample; after the frame's last pass, the
//    filters' newTime, then every filter over every pixel in scan order, each seeing what the
//    one before it left;
// 4. per-render cleanup of the shaders, then the filters; destroy in creation order.
//
// Plug-in callbacks all come from the calling thread, in that fixed order. Ray casting, host
// shading and Embree's scene builds run on `threads` threads, which plug-ins may use for their
// own work through "Host MultiThread" during their callbacks; each sample's result depends only
// on the frame, so the pixels are the same for any number of threads and for any subset of
// frames. With more than one thread, finished frames go to the sink on a thread of its own
// while the next frame renders (docs/rendering.md).
#pragma once

#include "hostapp/scene/scene.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kempt::host {

class HostSession;

namespace render {

/// The depth a pixel that sees no geometry gets: below the compositor's empty depth (1.3e12),
/// so an empty compositor pixel never replaces the background.
inline constexpr float BACKGROUND_DEPTH = 1.0e12f;

/// A failure that stops the render before a frame is written (a missing server, a plug-in
/// that refuses its instance, a frame size of 0).
class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RenderOptions {
    /// The frames to render, in increasing order; frames in between are evaluated (the
    /// displacement carries state from frame to frame) but not rendered.
    std::vector<int> frames;
    int passes = 1;  // passes per frame (motion blur), at the displacement pass's times
    int threads = 0; // 0: as many as the cores this process may run on (its affinity mask)
};

/// Every frame from `first` to `last`, every `step`-th.
std::vector<int> frameList(int first, int last, int step = 1);

/// One rendered frame: RGBA bytes (rows from the top) and the depth buffer (floats, the
/// distance along the camera's forward axis; BACKGROUND_DEPTH where nothing was hit).
struct FrameImage {
    int frame = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    std::vector<float> depth;
};

/// Called with each finished frame, in frame order, one call at a time; returning false stops
/// the render. With more than one thread it runs on a thread of its own, while the next frame
/// renders: a frame rendered meanwhile is then not handed over.
using FrameSink = std::function<bool(const FrameImage &)>;
/// Called now and then with the frame being rendered and the part of it done (0..1), and once
/// with done = -1 for each frame that is only evaluated (a frame before the first asked for).
using RenderProgress = std::function<void(int frame, double done)>;

/// The bands a frame's samples are taken in: runs of whole pixels in scan order holding at
/// most `samplesPerBand` samples each (one pixel at least), so that a band's memory is bounded
/// however wide the frame. Counts are 64-bit.
struct SampleBands {
    SampleBands(int frameWidth, int frameHeight, int samplesPerPixel, std::size_t samplesPerBand);
    std::size_t pixels;
    std::size_t perPixel;
    std::size_t pixelsPerBand;

    std::size_t count() const { return (pixels + pixelsPerBand - 1) / pixelsPerBand; }
    std::size_t firstPixel(std::size_t band) const { return band * pixelsPerBand; }
    std::size_t pixelsIn(std::size_t band) const
    {
        const std::size_t first = firstPixel(band);
        return first < pixels ? std::min(pixelsPerBand, pixels - first) : 0;
    }
};

/// Renders the frames asked for. The scene's meshes must be loaded and its plug-ins loaded in
/// the session. Throws RenderError (or SceneError for a bad displacement setup). Plug-in
/// errors during the render (a shader's or filter's init or newTime) are shown as host
/// messages, and that instance sits out the render or the frame. Threads that cannot be
/// started are a RenderError ("cannot start N threads: reason").
void renderFrames(Scene &scene, HostSession &session, const RenderOptions &options,
                  const FrameSink &sink, const RenderProgress &progress = {});

} // namespace render
} // namespace kempt::host
