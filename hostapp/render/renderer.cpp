#include "hostapp/render/renderer.h"

#include "hostapp/render/camera.h"
#include "hostapp/render/frame_geometry.h"
#include "hostapp/render/frame_lights.h"
#include "hostapp/render/render_math.h"
#include "hostapp/render/surface_look.h"
#include "hostapp/scene/displacement_pass.h"
#include "hostapp/scene/scene_services.h"
#include "hostapp/scene/state_io.h"
#include "hostapp/services/host_session.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cmath>
#include <memory>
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

namespace {

/// Worker threads kept for the whole render. run(count, body) calls body(i) for every i in
/// [0, count), on the workers and the calling thread, and returns when all are done. Work is
/// handed out in chunks; each index is done exactly once, by whichever thread takes it, and
/// writes only its own results, so the outcome does not depend on the number of threads.
class WorkerPool {
public:
    explicit WorkerPool(int threads)
    {
        for (int t = 1; t < threads; ++t)
            workers_.emplace_back([this] { work(); });
    }
    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread &worker : workers_)
            worker.join();
    }
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    template <typename Body> void run(std::size_t count, const Body &body)
    {
        if (count == 0)
            return;
        const std::function<void(std::size_t, std::size_t)> job =
            [&body](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i)
                    body(i);
            };
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = &job;
            count_ = count;
            next_ = 0;
            busy_ = workers_.size();
            ++generation_;
        }
        wake_.notify_all();
        chunks();
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
        job_ = nullptr;
    }

private:
    static constexpr std::size_t chunk = 64;

    void chunks()
    {
        for (;;) {
            const std::size_t begin = next_.fetch_add(chunk);
            if (begin >= count_)
                return;
            (*job_)(begin, std::min(count_, begin + chunk));
        }
    }

    void work()
    {
        unsigned seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_)
                    return;
                seen = generation_;
            }
            chunks();
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0)
                done_.notify_one();
        }
    }

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(std::size_t, std::size_t)> *job_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::size_t busy_ = 0;
    unsigned generation_ = 0;
    bool stop_ = false;
};

/// A colour channel within 0..1; a value that is not a number (a plug-in's doing) counts as 0.
double clamp01(double value)
{
    return value > 0.0 ? (value < 1.0 ? value : 1.0) : 0.0;
}

std::uint8_t toByte(double value)
{
    return static_cast<std::uint8_t>(std::lround(clamp01(value) * 255.0));
}

/// A stratified sample of pixel (x, y): cell (i, j) of an n × n grid, at a point within the
/// cell that depends only on the pixel and the cell. With n = 1 the pixel's centre.
void samplePosition(int x, int y, int i, int j, int n, double &px, double &py)
{
    if (n == 1) {
        px = x + 0.5;
        py = y + 0.5;
        return;
    }
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^
                      static_cast<std::uint32_t>(y) * 19349663u ^
                      static_cast<std::uint32_t>(i * n + j) * 83492791u;
    auto next = [&h] {
        h ^= h >> 16;
        h *= 0x7feb352du;
        h ^= h >> 15;
        h *= 0x846ca68bu;
        h ^= h >> 16;
        return (h >> 8) * (1.0 / 16777216.0);
    };
    // Jitter within the middle 80% of the cell keeps samples off the cell borders.
    px = x + (i + 0.1 + 0.8 * next()) / n;
    py = y + (j + 0.1 + 0.8 * next()) / n;
}

// ----- plug-in instances ------------------------------------------------------------------

struct ShaderInstance {
    std::size_t entry;  // index into scene.surfaces
    std::size_t object; // index into scene.objects
    std::uint32_t surface;
    const HostShaderHandler *handler;
    HostInstance instance;
    bool active = true; // init succeeded
    bool frameActive = true; // newTime succeeded for this pass
};

struct FilterInstance {
    std::size_t entry;
    const HostPixelFilterHandler *handler;
    HostInstance instance;
    bool needsDepth = false;
    bool active = true;
    bool frameActive = true;
};

std::string where(const Scene &scene, int line)
{
    return scene.fileName + (line > 0 ? ":" + std::to_string(line) : std::string());
}

/// Activates each named server once, keeping the tables where instances can point at them.
template <typename Table> class ServerTables {
public:
    explicit ServerTables(const char *serverClass) : class_(serverClass) {}

    const Table &activate(HostSession &session, const std::string &server,
                          const std::string &place, const std::string &kind)
    {
        for (const auto &done : tables_)
            if (done->first == server)
                return done->second;
        auto entry = std::make_unique<std::pair<std::string, Table>>(server, Table{});
        const int status = session.activate(class_, server, &entry->second);
        if (status == -1)
            throw RenderError(place + ": no loaded plug-in has the " + kind + " " + server +
                              " (" + class_ + ")");
        if (status != HOST_DONE)
            throw RenderError(place + ": the " + kind + " " + server +
                              " refused its activation (status " + std::to_string(status) + ")");
        if (!entry->second.create || !entry->second.evaluate)
            throw RenderError(place + ": the " + kind + " " + server +
                              " left its create or evaluate callback empty");
        tables_.push_back(std::move(entry));
        return tables_.back()->second;
    }

private:
    const char *class_;
    std::vector<std::unique_ptr<std::pair<std::string, Table>>> tables_;
};

/// The shaders and filters of a render: created and loaded at construction, destroyed in
/// creation order at the end.
class PluginStages {
public:
    PluginStages(SceneServices &services, HostSession &session)
        : services_(services), session_(session)
    {
        Scene &scene = services.scene();
        try {
            for (std::size_t i = 0; i < scene.filters.size(); ++i) {
                const PluginLines &entry = scene.filters[i];
                const std::string place = where(scene, entry.line) + ": filter " + entry.server;
                const HostPixelFilterHandler &handler =
                    filterTables_.activate(session, entry.server, place, "pixel filter");
                HostError error = nullptr;
                HostInstance instance = handler.create(&error, nullptr);
                if (!instance || error)
                    throw RenderError(place + " could not create its instance" +
                                      (error ? std::string(": ") + error : std::string()));
                filters_.push_back({i, &handler, instance});
                StateReader reader(entry.lines);
                if (handler.load)
                    if (HostError loadError = handler.load(instance, reader.state()))
                        throw RenderError(place + " could not load its saved lines: " + loadError);
                if (handler.flags)
                    filters_.back().needsDepth =
                        (handler.flags(instance) & HOST_FILTER_NEEDS_DEPTH) != 0;
            }
            for (std::size_t i = 0; i < scene.surfaces.size(); ++i) {
                const SceneSurface &entry = scene.surfaces[i];
                const std::string place = where(scene, entry.line) + ": surface " + entry.name;
                for (std::size_t o = 0; o < scene.objects.size(); ++o) {
                    const SceneObject &object = scene.objects[o];
                    if (!entry.object.empty() && entry.object != object.name)
                        continue;
                    const std::optional<std::uint32_t> surface =
                        findSurface(object.mesh, entry.name);
                    if (!surface)
                        continue;
                    const HostShaderHandler &handler =
                        shaderTables_.activate(session, entry.shader, place, "shader");
                    HostError error = nullptr;
                    HostInstance instance = handler.create(&error, services.objectId(o));
                    if (!instance || error)
                        throw RenderError(place + ": " + entry.shader +
                                          " could not create its instance" +
                                          (error ? std::string(": ") + error : std::string()));
                    shaders_.push_back({i, o, *surface, &handler, instance});
                    StateReader reader(entry.data);
                    if (handler.load)
                        if (HostError loadError = handler.load(instance, reader.state()))
                            throw RenderError(place + ": " + entry.shader +
                                              " could not load its data block: " + loadError);
                }
            }
        } catch (...) {
            destroyAll();
            throw;
        }
    }

    ~PluginStages()
    {
        if (initialised_)
            cleanupAll();
        destroyAll();
    }
    PluginStages(const PluginStages &) = delete;
    PluginStages &operator=(const PluginStages &) = delete;

    void initAll()
    {
        initialised_ = true;
        for (ShaderInstance &s : shaders_)
            if (s.handler->init)
                if (HostError error = s.handler->init(s.instance)) {
                    show(shaderName(s) + " could not start the render: " + error,
                         "Its surface is shaded by the host alone.");
                    s.active = false;
                }
        for (FilterInstance &f : filters_)
            if (f.handler->init)
                if (HostError error = f.handler->init(f.instance)) {
                    show(filterName(f) + " could not start the render: " + error,
                         "The frames are written without its work.");
                    f.active = false;
                }
    }

    void shadersNewTime(int frame, double time)
    {
        for (ShaderInstance &s : shaders_) {
            s.frameActive = s.active;
            if (s.active && s.handler->newTime)
                if (HostError error = s.handler->newTime(s.instance, frame, time)) {
                    show(shaderName(s) + ", frame " + std::to_string(frame) + ": " + error,
                         "Its surface is shaded by the host alone in this frame.");
                    s.frameActive = false;
                }
        }
    }

    void filtersNewTime(int frame, double time)
    {
        for (FilterInstance &f : filters_) {
            f.frameActive = f.active;
            if (f.active && f.handler->newTime)
                if (HostError error = f.handler->newTime(f.instance, frame, time)) {
                    show(filterName(f) + ", frame " + std::to_string(frame) + ": " + error,
                         "The frame is written without its work.");
                    f.frameActive = false;
                }
        }
    }

    bool initialised() const { return initialised_; }
    std::vector<ShaderInstance> &shaders() { return shaders_; }
    std::vector<FilterInstance> &filters() { return filters_; }

private:
    void show(const std::string &line1, const char *line2)
    {
        session_.messages().add(MessageLog::Kind::Error, line1.c_str(), line2);
    }
    std::string shaderName(const ShaderInstance &s) const
    {
        const Scene &scene = services_.scene();
        return scene.surfaces[s.entry].shader + " on surface " + scene.surfaces[s.entry].name +
               " of object '" + scene.objects[s.object].name + "'";
    }
    std::string filterName(const FilterInstance &f) const
    {
        return "the filter " + services_.scene().filters[f.entry].server;
    }
    void cleanupAll()
    {
        for (ShaderInstance &s : shaders_)
            if (s.handler->cleanup)
                s.handler->cleanup(s.instance);
        for (FilterInstance &f : filters_)
            if (f.handler->cleanup)
                f.handler->cleanup(f.instance);
        initialised_ = false;
    }
    void destroyAll()
    {
        for (FilterInstance &f : filters_)
            if (f.handler->destroy)
                f.handler->destroy(f.instance);
        for (ShaderInstance &s : shaders_)
            if (s.handler->destroy)
                s.handler->destroy(s.instance);
        filters_.clear();
        shaders_.clear();
    }

    SceneServices &services_;
    HostSession &session_;
    ServerTables<HostPixelFilterHandler> filterTables_{HOST_CLASS_PIXEL_FILTER_HANDLER};
    ServerTables<HostShaderHandler> shaderTables_{HOST_CLASS_SHADER_HANDLER};
    std::vector<FilterInstance> filters_;
    std::vector<ShaderInstance> shaders_;
    bool initialised_ = false;
};

// ----- illuminate for plug-ins ------------------------------------------------------------

struct IlluminateContext {
    const SceneServices *services;
    const FrameLights *lights;
    RayOrigin skip;          // the sample's own primitive, for shaders
    Vec3 spot, shadowOrigin; // a shader asking at its sample's spot gets its shadow origin
    bool hasSpot = false;
};

int illuminateForPlugin(void *hostData, HostItemID light, const double position[3],
                        double direction[3], double color[3])
{
    Vec3 dir, col;
    bool reached = false;
    const auto *context = static_cast<const IlluminateContext *>(hostData);
    if (context && position) {
        const auto ref = context->services->item(light);
        const Vec3 spot{position[0], position[1], position[2]};
        const bool atSample = context->hasSpot && spot.x == context->spot.x &&
                              spot.y == context->spot.y && spot.z == context->spot.z;
        if (ref && ref->type == HOST_ITEM_LIGHT)
            reached = context->lights->illuminate(
                ref->index, spot, atSample ? context->shadowOrigin : spot,
                atSample ? context->skip : RayOrigin{}, dir, col);
    }
    if (direction) {
        direction[0] = dir.x;
        direction[1] = dir.y;
        direction[2] = dir.z;
    }
    if (color) {
        color[0] = col.x;
        color[1] = col.y;
        color[2] = col.z;
    }
    return reached ? 1 : 0;
}

// ----- samples and shading ----------------------------------------------------------------

/// What shades a sample: the surface values, as the look gives them or as a shader left them.
struct ShadeValues {
    Vec3 color;
    double luminous = 0.0, diffuse = 0.0, specular = 0.0, glossiness = 0.0;
    Vec3 normal;
};

struct Sample {
    SurfaceHit hit;
    double px = 0.0, py = 0.0;
    ShadeValues values;
    Vec3 result;
};

/// Ambient plus, per light that reaches the spot and faces it, Lambert diffuse and a
/// Blinn-Phong highlight:
///   colour · (luminosity + diffuse · ambient + Σ diffuse · max(0, N·L) · Lc)
///   + Σ specular · max(0, N·H)^glossiness · Lc
/// Lights with any of flag bits 0..27 add nothing; bits 28 and 29 take away their diffuse.
Vec3 hostShade(const ShadeValues &v, const SurfaceHit &hit, const Vec3 &eye,
               const FrameLights &lights)
{
    const Vec3 &position = hit.worldPos;
    const RayOrigin skip{hit.geometry, hit.primitive};
    Vec3 lit = v.color * v.luminous + mul(v.color, lights.ambient()) * v.diffuse;
    const Vec3 toEye = unit(eye - position);
    const auto &all = lights.lights();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const unsigned flags = all[i].flags;
        if (flags & 0x0FFFFFFFu)
            continue;
        const bool diffuseOn = (flags & 0x30000000u) == 0;
        if ((!diffuseOn || v.diffuse == 0.0) && v.specular == 0.0)
            continue;
        Vec3 dir, color;
        // A light behind the surface adds nothing; skip its shadow ray.
        if (all[i].type == LightType::Distant && dot(v.normal, all[i].axis) >= 0.0)
            continue;
        if (!lights.illuminate(i, position, hit.shadowOrigin, skip, dir, color))
            continue;
        const Vec3 toLight = -dir;
        const double ndl = dot(v.normal, toLight);
        if (ndl <= 0.0)
            continue;
        if (diffuseOn)
            lit = lit + mul(v.color, color) * (v.diffuse * ndl);
        if (v.specular > 0.0) {
            const double ndh = dot(v.normal, unit(toLight + toEye));
            if (ndh > 0.0)
                lit = lit + color * (v.specular * std::pow(ndh, v.glossiness));
        }
    }
    return lit;
}

struct FrameBuffers {
    int width = 0, height = 0;
    std::vector<double> rgbaSum; // four per pixel, over the passes
    std::vector<float> depth;
};

/// The pixel-access record's host side: the pixel being evaluated.
struct PixelContext {
    IlluminateContext illuminate;
    FrameImage *image = nullptr;
    std::size_t index = 0;
    bool depthAllowed = false;
};

void getFloats(void *hostData, int buffer, int count, float *values)
{
    const auto *pixel = static_cast<const PixelContext *>(hostData);
    if (!values || count <= 0)
        return;
    std::fill(values, values + count, 0.0f);
    if (pixel && buffer == HOST_BUFFER_DEPTH && pixel->depthAllowed)
        values[0] = pixel->image->depth[pixel->index];
}

void getBytes(void *hostData, int buffer, int count, unsigned char *values)
{
    const auto *pixel = static_cast<const PixelContext *>(hostData);
    if (!values || count <= 0)
        return;
    std::fill(values, values + count, static_cast<unsigned char>(0));
    if (pixel && buffer == HOST_BUFFER_RGBA_BYTES)
        for (int c = 0; c < std::min(count, 4); ++c)
            values[c] = pixel->image->rgba[4 * pixel->index + c];
}

void setRGBA(void *hostData, const unsigned char rgba[4])
{
    auto *pixel = static_cast<PixelContext *>(hostData);
    if (pixel && rgba)
        for (int c = 0; c < 4; ++c)
            pixel->image->rgba[4 * pixel->index + c] = rgba[c];
}

// ----- the render ---------------------------------------------------------------------------

class Renderer {
public:
    Renderer(Scene &scene, HostSession &session, const RenderOptions &options)
        : scene_(scene), session_(session), options_(options), services_(scene, session),
          device_(options.threads), displacement_(services_, session), stages_(services_, session),
          threads_(options.threads > 0
                       ? options.threads
                       : static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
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
                      const FrameImage image = finishFrame(buffers, frame, passes);
                      checkImages();
                      return !sink || sink(image);
                  });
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
        buffers.rgbaSum.assign(4 * pixels, 0.0);
        buffers.depth.assign(pixels, BACKGROUND_DEPTH);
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
        auto built = std::make_unique<FrameGeometry>(device_, inputs, camera, smoothing_);
        auto lit = std::make_unique<FrameLights>(services_, time, built.get());
        const FrameGeometry &geometry = *built;
        const FrameLights &lights = *lit;
        // The frame's own pass (the first) keeps its scene for the filters' illuminate.
        if (pass == 0) {
            frameGeometry_ = std::move(built);
            frameLights_ = std::move(lit);
        }

        const int n = std::clamp(scene_.antialias, 1, 16);
        const int perPixel = n * n;
        const int width = buffers.width;
        const int band = std::max(1, 32768 / std::max(1, width * perPixel));
        std::vector<Sample> samples;
        for (int y0 = 0; y0 < buffers.height; y0 += band) {
            const int y1 = std::min(buffers.height, y0 + band);
            const std::size_t count = static_cast<std::size_t>(y1 - y0) * width * perPixel;
            samples.assign(count, Sample{});
            // 1. Visibility, in parallel.
            pool_.run(count, [&](std::size_t i) {
                const std::size_t pixel = i / perPixel;
                const int s = static_cast<int>(i % perPixel);
                const int x = static_cast<int>(pixel % width);
                const int y = y0 + static_cast<int>(pixel / width);
                Sample &sample = samples[i];
                samplePosition(x, y, s % n, s / n, n, sample.px, sample.py);
                sample.hit = geometry.intersect(camera.position,
                                                camera.direction(sample.px, sample.py));
                if (!sample.hit.hit)
                    return;
                const MeshPolygon &polygon =
                    scene_.objects[sample.hit.object].mesh.polygons[sample.hit.polygon];
                const auto &looks = looks_[sample.hit.object];
                const SurfaceLook look =
                    polygon.surface < looks.size() ? looks[polygon.surface] : SurfaceLook{};
                sample.values = {look.color, look.luminosity, look.diffuse, look.specular,
                                 look.glossiness, sample.hit.shadingNormal};
            });
            // 2. Shaders, one sample at a time in scan order, on this thread.
            for (std::size_t i = 0; i < count; ++i)
                if (samples[i].hit.hit)
                    runShaders(samples[i], camera, lights);
            // 3. Host shading, in parallel.
            pool_.run(count, [&](std::size_t i) {
                Sample &sample = samples[i];
                if (!sample.hit.hit)
                    return;
                sample.result = hostShade(sample.values, sample.hit, camera.position, lights);
            });
            // 4. Samples into pixels.
            const std::size_t pixels = static_cast<std::size_t>(y1 - y0) * width;
            pool_.run(pixels, [&](std::size_t p) {
                const std::size_t index = static_cast<std::size_t>(y0) * width + p;
                double sum[4] = {0.0, 0.0, 0.0, 0.0};
                float nearest = BACKGROUND_DEPTH;
                for (int s = 0; s < perPixel; ++s) {
                    const Sample &sample = samples[p * perPixel + s];
                    const Vec3 c = sample.hit.hit ? sample.result : scene_.background;
                    sum[0] += clamp01(c.x);
                    sum[1] += clamp01(c.y);
                    sum[2] += clamp01(c.z);
                    if (sample.hit.hit) {
                        sum[3] += 1.0;
                        nearest = std::min(nearest,
                                           static_cast<float>(camera.depth(sample.hit.worldPos)));
                    }
                }
                for (int c = 0; c < 4; ++c)
                    buffers.rgbaSum[4 * index + c] += sum[c] / perPixel;
                if (pass == 0)
                    buffers.depth[index] = nearest;
            });
            if (progress)
                progress(frame, (pass + static_cast<double>(y1) / buffers.height) / passes);
        }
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
        IlluminateContext context{&services_, &lights, {hit.geometry, hit.primitive},
                                  hit.worldPos, hit.shadowOrigin, true};
        HostShaderAccess access{};
        access.sx = static_cast<int>(sample.px);
        access.sy = static_cast<int>(sample.py);
        auto put = [](double out[3], const Vec3 &v) {
            out[0] = v.x;
            out[1] = v.y;
            out[2] = v.z;
        };
        put(access.oPos, hit.objectPos);
        put(access.wPos, hit.worldPos);
        put(access.gNorm, hit.geometricNormal);
        put(access.wNorm, hit.shadingNormal);
        put(access.raySource, camera.position);
        access.rayLength = hit.distance;
        access.objID = services_.objectId(hit.object);
        access.polNum = static_cast<int>(hit.polygon);
        put(access.color, look.color);
        access.luminous = look.luminosity;
        access.diffuse = look.diffuse;
        access.specular = look.specular;
        access.mirror = look.mirror;
        access.transparency = look.transparency;
        access.eta = look.eta;
        const double roughness = roughnessOf(look.glossiness);
        access.roughness = roughness;
        access.hostData = &context;
        access.illuminate = &illuminateForPlugin;
        bool ran = false;
        for (std::size_t k : list) {
            ShaderInstance &s = stages_.shaders()[k];
            if (!s.frameActive)
                continue;
            s.handler->evaluate(s.instance, &access);
            ran = true;
        }
        if (!ran)
            return;
        ShadeValues &v = sample.values;
        v.color = {access.color[0], access.color[1], access.color[2]};
        v.luminous = access.luminous;
        v.diffuse = access.diffuse;
        v.specular = access.specular;
        // A shader that changed the roughness changes the highlight's sharpness.
        if (access.roughness != roughness)
            v.glossiness = access.roughness > 0.0
                               ? std::max(2.0 / (access.roughness * access.roughness) - 2.0, 0.0)
                               : 1e6;
        const Vec3 normal = unit({access.wNorm[0], access.wNorm[1], access.wNorm[2]});
        if (dot(normal, normal) > 0.0)
            v.normal = normal;
    }

    FrameImage finishFrame(FrameBuffers &buffers, int frame, int passes)
    {
        FrameImage image;
        image.frame = frame;
        image.width = buffers.width;
        image.height = buffers.height;
        const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
        image.rgba.resize(4 * pixels);
        for (std::size_t i = 0; i < 4 * pixels; ++i)
            image.rgba[i] = toByte(buffers.rgbaSum[i] / passes);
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
        access.hostData = &pixel;
        access.getFloats = &getFloats;
        access.getBytes = &getBytes;
        access.setRGBA = &setRGBA;
        access.illuminate = &illuminateForPlugin;
        // The illuminate's hostData is the pixel record, whose first member is the context.
        for (FilterInstance &f : stages_.filters()) {
            if (!f.frameActive)
                continue;
            pixel.depthAllowed = f.needsDepth;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x) {
                    pixel.index = static_cast<std::size_t>(y) * image.width + x;
                    access.sx = x + 0.5;
                    access.sy = y + 0.5;
                    f.handler->evaluate(f.instance, &access);
                }
        }
        // Between frames the record answers as a pixel of nothing, lit without shadows.
        pixel.image = &emptyImage_;
        pixel.index = 0;
        pixel.illuminate.lights = &unshadowedLights_;
        frameLights_.reset();
        frameGeometry_.reset();
        return image;
    }

    Scene &scene_;
    HostSession &session_;
    RenderOptions options_;
    SceneServices services_;
    RayDevice device_;
    DisplacementPass displacement_;
    PluginStages stages_;
    int threads_;
    WorkerPool pool_{threads_}; // after threads_

    std::vector<std::vector<SurfaceLook>> looks_;
    std::vector<std::vector<std::pair<bool, double>>> smoothing_;
    std::vector<std::vector<std::vector<std::size_t>>> shaderOf_; // object, surface → shaders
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
    Renderer renderer(scene, session, options);
    renderer.run(sink, progress);
}

} // namespace kempt::host::render
