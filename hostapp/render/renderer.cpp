#include "hostapp/render/renderer.h"

#include "hostapp/render/camera.h"
#include "hostapp/render/frame_geometry.h"
#include "hostapp/render/frame_lights.h"
#include "hostapp/render/host_shading.h"
#include "hostapp/render/plugin_access.h"
#include "hostapp/render/plugin_stages.h"
#include "hostapp/render/render_math.h"
#include "hostapp/render/surface_look.h"
#include "hostapp/render/worker_pool.h"
#include "hostapp/scene/displacement_pass.h"
#include "hostapp/scene/scene_services.h"
#include "hostapp/services/host_session.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kempt::host::render {

std::vector<int> frameList(int first, int last, int step)
{
    std::vector<int> frames;
    // In 64 bits: the step past the last frame may lie beyond int's range.
    for (long long f = first; f <= last; f += std::max(step, 1))
        frames.push_back(int(f));
    return frames;
}

SampleBands::SampleBands(int frameWidth, int frameHeight, int samplesPerPixel,
                         std::size_t samplesPerBand)
    : pixels(static_cast<std::size_t>(std::max(frameWidth, 0)) *
             static_cast<std::size_t>(std::max(frameHeight, 0))),
      perPixel(static_cast<std::size_t>(std::max(samplesPerPixel, 1))),
      pixelsPerBand(std::max<std::size_t>(1, samplesPerBand / perPixel))
{
}

namespace {

// Rounds to the nearest step, halves upward: 0.5 gives 127.5 and so 128.
std::uint8_t toByte(double value)
{
    return static_cast<std::uint8_t>(std::lround(clamp01(value) * 255.0));
}

/// Samples held at once: a band of the frame's pixels in scan order.
constexpr std::size_t SAMPLES_PER_BAND = 32768;

struct Sample {
    SurfaceHit hit;
    double px = 0.0, py = 0.0;
    ShadeValues values; // read only where hit.hit
    Vec3 result;
    // For a sample with shaders: the lights whose illuminate at the spot was traced ahead,
    // and of those the ones that reach it.
    std::uint32_t knownLights = 0, reachingLights = 0;
};

/// The lights a shader's illuminate at its sample's spot is answered for ahead, on the workers:
/// those that cast shadows (their ray is the cost) and that the flags leave something to add.
/// The answer does not depend on it, only where the ray is cast.
std::uint32_t lightsTracedAhead(const FrameLights &lights)
{
    std::uint32_t mask = 0;
    const auto &all = lights.lights();
    for (std::size_t i = 0; i < std::min<std::size_t>(all.size(), 32); ++i)
        if (all[i].shadows && (all[i].flags & 0x0FFFFFFFu) == 0)
            mask |= 1u << i;
    return mask;
}

struct FrameBuffers {
    int width = 0, height = 0;
    PoolArray<double> rgbaSum; // four per pixel, over the passes
    std::vector<float> depth;
};

/// Hands finished frames to the sink on a thread of its own, one at a time, so that a frame's
/// encoding and writing overlap the rendering of the next. At most one frame waits there; the
/// sink's answer for a frame is known before the frame after the next is handed over, and at
/// the end. Without `threaded`, the sink runs on the calling thread.
class FrameWriter {
public:
    FrameWriter(const FrameSink &sink, bool threaded) : sink_(sink)
    {
        if (threaded && sink_)
            thread_ = std::thread([this] { work(); });
    }
    ~FrameWriter()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    FrameWriter(const FrameWriter &) = delete;
    FrameWriter &operator=(const FrameWriter &) = delete;

    /// False when the sink has asked to stop (for this frame or the one before).
    bool put(FrameImage image)
    {
        if (!sink_)
            return true;
        if (!thread_.joinable())
            return sink_(image);
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !pending_ || !going_; });
        if (!going_)
            return false;
        pending_ = std::move(image);
        changed_.notify_all();
        return true;
    }

    /// Waits for the frame handed over last; false when the sink asked to stop. A failure of
    /// the sink is thrown here.
    bool finish()
    {
        if (!thread_.joinable())
            return true;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !pending_ && !writing_; });
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
        return going_;
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return pending_ || stop_; });
            if (!pending_)
                return;
            FrameImage image = std::move(*pending_);
            writing_ = true;
            lock.unlock();
            bool more = false;
            std::exception_ptr failure;
            try {
                more = sink_(image);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            pending_.reset();
            writing_ = false;
            going_ = going_ && more && !failure;
            if (failure && !failure_)
                failure_ = failure;
            changed_.notify_all();
        }
    }

    const FrameSink &sink_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<FrameImage> pending_;
    bool writing_ = false;
    bool going_ = true;
    bool stop_ = false;
    std::exception_ptr failure_;
};

int resolvedThreads(int asked)
{
    return asked > 0 ? asked : availableCores();
}

class Renderer {
public:
    Renderer(Scene &scene, HostSession &session, const RenderOptions &options)
        : scene_(scene), session_(session), options_(options), services_(scene, session),
          threads_(resolvedThreads(options.threads)), pool_(threads_),
          multiThread_(pool_, session.globals()), device_(threads_),
          displacement_(services_, session), stages_(services_, session)
    {
        looks_.resize(scene.objects.size());
        smoothing_.resize(scene.objects.size());
        for (std::size_t o = 0; o < scene.objects.size(); ++o)
            for (const MeshSurface &surface : scene.objects[o].mesh.surfaces) {
                looks_[o].push_back(surfaceLook(surface.data));
                smoothing_[o].push_back({looks_[o].back().smoothing, looks_[o].back().smoothingAngle});
            }
        shaderOf_.resize(scene.objects.size());
        for (std::size_t o = 0; o < scene.objects.size(); ++o)
            shaderOf_[o].resize(scene.objects[o].mesh.surfaces.size());
        for (std::size_t k = 0; k < stages_.shaders().size(); ++k) {
            const ShaderInstance &s = stages_.shaders()[k];
            shaderOf_[s.object][s.surface].push_back(k);
        }
    }

    void run(const FrameSink &sink, const RenderProgress &progress)
    {
        if (options_.frames.empty())
            return;
        checkImages();
        const int passes = std::max(options_.passes, 1);
        const int last = options_.frames.back();
        std::size_t nextWanted = 0;
        FrameBuffers buffers;
        FrameWriter writer(sink, threads_ > 1);
        runFrames(displacement_, scene_.framesPerSecond, 0, last, passes,
                  [&](int frame, int pass, double time) {
                      // The render starts once the scene stands at its first frame, so that
                      // plug-ins that read the fiber registry at init find every object's
                      // counts as the displacement's first update left them.
                      if (!stages_.initialised())
                          stages_.initAll();
                      while (nextWanted < options_.frames.size() &&
                             options_.frames[nextWanted] < frame)
                          ++nextWanted;
                      if (nextWanted >= options_.frames.size() ||
                          options_.frames[nextWanted] != frame) {
                          if (progress && pass == 0)
                              progress(frame, -1.0);
                          return true;
                      }
                      if (pass == 0)
                          startFrame(buffers);
                      renderPass(buffers, frame, pass, passes, time, progress);
                      if (pass + 1 < passes)
                          return true;
                      FrameImage image = finishFrame(buffers, frame, passes);
                      checkImages();
                      return writer.put(std::move(image));
                  });
        writer.finish();
    }

private:
    /// A frame drawn without an image the scene's plug-ins asked for is not the frame asked for.
    void checkImages() const
    {
        const std::vector<std::string> &problems = services_.imageProblems();
        if (!problems.empty())
            throw RenderError(where(scene_, 0) + ": cannot read the image " + problems.front());
    }

    void startFrame(FrameBuffers &buffers)
    {
        buffers.width = scene_.frameWidth;
        buffers.height = scene_.frameHeight;
        const std::size_t pixels = static_cast<std::size_t>(buffers.width) * buffers.height;
        buffers.rgbaSum.resize(pool_, 4 * pixels);
        buffers.depth.resize(pixels);
        pool_.forEach(pixels, [&](std::size_t p) {
            for (int c = 0; c < 4; ++c)
                buffers.rgbaSum[4 * p + c] = 0.0;
            buffers.depth[p] = BACKGROUND_DEPTH;
        }, 4096);
    }

    void renderPass(FrameBuffers &buffers, int frame, int pass, int passes, double time,
                    const RenderProgress &progress)
    {
        stages_.shadersNewTime(frame, time);

        double hfov = 0.0, vfov = 0.0;
        services_.cameraFov(time, hfov, vfov);
        const Mat4 cameraWorld = services_.worldMatrix(services_.cameraId(), time);
        if (const std::string problem = cameraProblem(cameraWorld); !problem.empty())
            throw RenderError(where(scene_, scene_.camera.line) + ": frame " +
                              std::to_string(frame) + ": " + problem);
        const RenderCamera camera(cameraWorld, hfov, vfov, buffers.width, buffers.height);
        std::vector<ObjectInput> inputs(scene_.objects.size());
        for (std::size_t o = 0; o < scene_.objects.size(); ++o) {
            inputs[o].mesh = &scene_.objects[o].mesh;
            inputs[o].points = displacement_.points(o);
            inputs[o].worldFromObject = services_.worldMatrix(services_.objectId(o), time);
        }
        auto built = std::make_unique<FrameGeometry>(device_, pool_, inputs, camera, smoothing_);
        auto lit = std::make_unique<FrameLights>(services_, time, built.get());
        const FrameGeometry &geometry = *built;
        const FrameLights &lights = *lit;
        // The frame's own pass (the first) keeps its scene for the filters' illuminate.
        if (pass == 0) {
            frameGeometry_ = std::move(built);
            frameLights_ = std::move(lit);
        }

        const std::uint32_t tracedAhead = lightsTracedAhead(lights);
        const int n = std::clamp(scene_.antialias, 1, 16);
        const int width = buffers.width;
        const SampleBands bands(width, buffers.height, n * n, SAMPLES_PER_BAND);
        const std::size_t perPixel = bands.perPixel;
        const std::size_t bandSamples = std::min(bands.pixels, bands.pixelsPerBand) * perPixel;
        // Every field a later step reads is written by the visibility step, so the samples
        // are not cleared between bands.
        for (PoolArray<Sample> &slot : samples_)
            if (slot.size() < bandSamples)
                slot.resize(pool_, bandSamples);
        auto samplesOf = [&](std::size_t band) { return samples_[band % samples_.size()].data(); };

        // What a band's sample needs besides its hit.
        auto afterHit = [&](Sample &sample) {
            if (!sample.hit.hit)
                return;
            const MeshPolygon &polygon =
                scene_.objects[sample.hit.object].mesh.polygons[sample.hit.polygon];
            const auto &looks = looks_[sample.hit.object];
            const SurfaceLook look =
                polygon.surface < looks.size() ? looks[polygon.surface] : SurfaceLook{};
            sample.values = {look.color, look.luminosity, look.diffuse, look.specular,
                             look.glossiness, sample.hit.shadingNormal};
            // The shadow rays of the shaders' illuminate at the spot, cast here on the workers
            // instead of in scan order on the calling thread.
            sample.knownLights = 0;
            sample.reachingLights = 0;
            if (tracedAhead == 0 || !hasShaders(sample.hit.object, polygon.surface))
                return;
            const RayOrigin skip{sample.hit.geometry, sample.hit.primitive};
            for (std::uint32_t i = 0; i < 32; ++i) {
                if (!(tracedAhead >> i & 1u))
                    continue;
                Vec3 direction, color;
                sample.knownLights |= 1u << i;
                if (lights.illuminate(i, sample.hit.worldPos, sample.hit.shadowOrigin, skip,
                                      direction, color))
                    sample.reachingLights |= 1u << i;
            }
        };
        // Visibility of a band's samples [begin, end), at most `grain`: their rays are cast
        // together (the ray caster completes a hit while it traces the next rays).
        constexpr std::size_t grain = 64;
        auto trace = [&](std::size_t band, std::size_t begin, std::size_t end) {
            Sample *samples = samplesOf(band);
            Vec3 directions[grain];
            for (std::size_t i = begin; i < end; ++i) {
                const std::size_t pixel = bands.firstPixel(band) + i / perPixel;
                const int s = static_cast<int>(i % perPixel);
                const int x = static_cast<int>(pixel % static_cast<std::size_t>(width));
                const int y = static_cast<int>(pixel / static_cast<std::size_t>(width));
                Sample &sample = samples[i];
                samplePosition(x, y, s % n, s / n, n, sample.px, sample.py);
                directions[i - begin] = camera.direction(sample.px, sample.py);
            }
            geometry.intersect(camera.position, std::span(directions, end - begin),
                               HitSlots(&samples[begin].hit, end - begin, sizeof(Sample)));
            for (std::size_t i = begin; i < end; ++i)
                afterHit(samples[i]);
        };
        // The plug-ins' shaders over a band, one sample at a time in scan order.
        auto shade = [&](std::size_t band) {
            Sample *samples = samplesOf(band);
            const std::size_t count = bands.pixelsIn(band) * perPixel;
            for (std::size_t i = 0; i < count; ++i)
                if (samples[i].hit.hit)
                    runShaders(samples[i], camera, lights);
        };
        // Host shading of a band's pixel p and its samples summed into the frame.
        auto finish = [&](std::size_t band, std::size_t p) {
            Sample *samples = samplesOf(band) + p * perPixel;
            const std::size_t index = bands.firstPixel(band) + p;
            double sum[4] = {0.0, 0.0, 0.0, 0.0};
            float nearest = BACKGROUND_DEPTH;
            for (std::size_t s = 0; s < perPixel; ++s) {
                Sample &sample = samples[s];
                if (sample.hit.hit)
                    sample.result = hostShade(sample.values, sample.hit, camera.position, lights);
                const Vec3 c = sample.hit.hit ? sample.result : scene_.background;
                sum[0] += clamp01(c.x);
                sum[1] += clamp01(c.y);
                sum[2] += clamp01(c.z);
                if (sample.hit.hit) {
                    sum[3] += 1.0;
                    nearest =
                        std::min(nearest, static_cast<float>(camera.depth(sample.hit.worldPos)));
                }
            }
            for (int c = 0; c < 4; ++c)
                buffers.rgbaSum[4 * index + c] += sum[c] / static_cast<double>(perPixel);
            if (pass == 0)
                buffers.depth[index] = nearest;
        };

        // A pipeline of three bands: in step k band k is traced and band k - 2 shaded by the
        // host and summed on the workers, while this thread runs the plug-ins' shaders over
        // band k - 1 and then joins them. Each band's samples have a slot of their own.
        const std::size_t steps = bands.count() + 2;
        for (std::size_t k = 0; k < steps; ++k) {
            const bool tracing = k < bands.count();
            const bool shading = k >= 1 && k - 1 < bands.count();
            const bool finishing = k >= 2;
            const std::size_t traceCount = tracing ? bands.pixelsIn(k) * perPixel : 0;
            const std::size_t finishCount = finishing ? bands.pixelsIn(k - 2) : 0;
            const std::size_t traceChunks = (traceCount + grain - 1) / grain;
            const std::size_t chunks = traceChunks + (finishCount + grain - 1) / grain;
            std::atomic<std::size_t> next{0};
            pool_.runEach(pool_.threadCount(), [&](int index, int) {
                if (index == 0 && shading)
                    shade(k - 1);
                for (std::size_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) < chunks;) {
                    if (c < traceChunks) {
                        trace(k, c * grain, std::min(traceCount, (c + 1) * grain));
                    } else {
                        const std::size_t f = c - traceChunks;
                        for (std::size_t p = f * grain; p < std::min(finishCount, (f + 1) * grain); ++p)
                            finish(k - 2, p);
                    }
                }
            });
            if (progress && finishing)
                progress(frame, (pass + static_cast<double>(bands.firstPixel(k - 2) + finishCount) /
                                            bands.pixels) /
                                    passes);
        }
    }

    /// Whether a surface of an object has shaders that run in this pass.
    bool hasShaders(std::size_t object, std::uint32_t surface) const
    {
        if (surface >= shaderOf_[object].size())
            return false;
        for (std::size_t k : shaderOf_[object][surface])
            if (stages_.shaders()[k].frameActive)
                return true;
        return false;
    }

    void runShaders(Sample &sample, const RenderCamera &camera, const FrameLights &lights)
    {
        const SurfaceHit &hit = sample.hit;
        const MeshPolygon &polygon = scene_.objects[hit.object].mesh.polygons[hit.polygon];
        if (polygon.surface >= shaderOf_[hit.object].size())
            return;
        const std::vector<std::size_t> &list = shaderOf_[hit.object][polygon.surface];
        if (list.empty())
            return;
        const SurfaceLook &look = looks_[hit.object][polygon.surface];
        IlluminateContext context{&services_,     &lights, {hit.geometry, hit.primitive},
                                  hit.worldPos,   hit.shadowOrigin, true,
                                  sample.knownLights, sample.reachingLights};
        HostShaderAccess access = shaderAccess(hit, sample.px, sample.py, look, camera,
                                               services_.objectId(hit.object), context);
        const double roughness = access.roughness;
        bool ran = false;
        for (std::size_t k : list) {
            ShaderInstance &s = stages_.shaders()[k];
            if (!s.frameActive)
                continue;
            s.handler->evaluate(s.instance, &access);
            ran = true;
        }
        if (ran)
            takeShaderValues(access, roughness, sample.values);
    }

    FrameImage finishFrame(FrameBuffers &buffers, int frame, int passes)
    {
        FrameImage image;
        image.frame = frame;
        image.width = buffers.width;
        image.height = buffers.height;
        const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
        image.rgba.resize(4 * pixels);
        pool_.forEach(pixels, [&](std::size_t p) {
            for (std::size_t c = 4 * p; c < 4 * p + 4; ++c)
                image.rgba[c] = toByte(buffers.rgbaSum[c] / passes);
        }, 4096);
        image.depth = buffers.depth;

        const double time = frameStartTime(frame, scene_.framesPerSecond);
        stages_.filtersNewTime(frame, time);
        bool anyFilter = false;
        for (const FilterInstance &f : stages_.filters())
            anyFilter = anyFilter || f.frameActive;
        if (!anyFilter) {
            frameLights_.reset();
            frameGeometry_.reset();
            return image;
        }

        // Filters see the lights and shadows of the frame's own time (its first pass). The
        // access record lives as long as the render, so a filter may keep a pointer to it.
        PixelContext &pixel = pixel_;
        pixel.illuminate = {&services_, frameLights_.get(), {}, {}, {}, false};
        pixel.image = &image;
        HostPixelAccess &access = pixelAccess_;
        // The illuminate's hostData is the pixel record, whose first member is the context.
        access.hostData = &pixel;
        access.getFloats = &getFloats;
        access.getBytes = &getBytes;
        access.setRGBA = &setRGBA;
        access.illuminate = &illuminateForPlugin;
        for (FilterInstance &f : stages_.filters())
            if (f.frameActive)
                runFilter(f, image);
        // Between frames the record answers as a pixel of nothing, lit without shadows.
        pixel.image = &emptyImage_;
        pixel.index = 0;
        pixel.illuminate.lights = &unshadowedLights_;
        frameLights_.reset();
        frameGeometry_.reset();
        return image;
    }

    /// A filter over every pixel of the frame, in scan order, on this thread (a filter may keep
    /// state from one pixel to the next).
    void runFilter(const FilterInstance &f, FrameImage &image)
    {
        pixel_.depthAllowed = f.needsDepth;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                pixel_.index = static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                               static_cast<std::size_t>(x);
                pixelAccess_.sx = x + 0.5;
                pixelAccess_.sy = y + 0.5;
                f.handler->evaluate(f.instance, &pixelAccess_);
            }
    }

    Scene &scene_;
    HostSession &session_;
    RenderOptions options_;
    SceneServices services_;
    int threads_;
    // The pool and its service come before the plug-ins, so that they stay for the plug-ins'
    // cleanup and destroy.
    WorkerPool pool_;
    MultiThreadService multiThread_;
    RayDevice device_;
    DisplacementPass displacement_;
    PluginStages stages_;

    std::vector<std::vector<SurfaceLook>> looks_;
    std::vector<std::vector<std::pair<bool, double>>> smoothing_;
    std::vector<std::vector<std::vector<std::size_t>>> shaderOf_; // object, surface → shaders
    std::array<PoolArray<Sample>, 3> samples_; // three bands' (the pipeline's)
    std::unique_ptr<FrameGeometry> frameGeometry_;
    std::unique_ptr<FrameLights> frameLights_;
    FrameLights unshadowedLights_{services_, 0.0, nullptr};
    FrameImage emptyImage_{0, 1, 1, {0, 0, 0, 0}, {BACKGROUND_DEPTH}};
    PixelContext pixel_{{&services_, &unshadowedLights_, {}, {}, {}, false}, &emptyImage_, 0, false};
    HostPixelAccess pixelAccess_{};
};

} // namespace

void renderFrames(Scene &scene, HostSession &session, const RenderOptions &options,
                  const FrameSink &sink, const RenderProgress &progress)
{
    if (scene.frameWidth <= 0 || scene.frameHeight <= 0)
        throw RenderError(where(scene, 0) + ": the frame size " + std::to_string(scene.frameWidth) +
                          " x " + std::to_string(scene.frameHeight) + " has no pixels");
    for (std::size_t i = 1; i < options.frames.size(); ++i)
        if (options.frames[i] <= options.frames[i - 1])
            throw RenderError("the frames to render must be given in increasing order");
    if (!options.frames.empty() && options.frames.front() < 0)
        throw RenderError("frame numbers start at 0");
    try {
        Renderer renderer(scene, session, options);
        renderer.run(sink, progress);
    } catch (const ThreadStartError &e) {
        throw RenderError(e.what());
    }
}

} // namespace kempt::host::render
