/*
 * Runs the compositor's pixel filters over a frame buffer held in memory, in the renderer's place.
 * addFilter activates a handler and creates its instance; startRender, renderFrame and endRender
 * then drive the live filters in the order they were added. The filters reach pixels through
 * callbacks that share one FrameBuffer and its `current` index, so a later filter reads what an
 * earlier one wrote. The remaining helpers write fiber meshes, read pictures, shade instances and
 * count changed pixels.
 */
#include "compositor_host.h"

#include "hostapp/mesh/mesh_file.h"
#include "hostapp/scene/scene_file.h"
#include "hostapp/scene/state_io.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <unistd.h>

namespace kempt::comptress::test {

namespace {

// `hostData` is the address of a PixelData, which is also the address of its first member, the
// frame pointer. The first dereference fetches that pointer, the second the frame, so `frame` must
// stay first in PixelData.
FrameBuffer &bufferOf(void *hostData)
{
    return **static_cast<FrameBuffer **>(hostData);
}

struct PixelData {
    FrameBuffer *frame;
    TestLight *light;
};

// Only the first value of the depth buffer carries data. Other buffers and further values read as
// 0, so the caller's whole array is filled.
void getFloats(void *hostData, int buffer, int count, float *values)
{
    FrameBuffer &frame = bufferOf(hostData);
    for (int i = 0; i < count; ++i)
        values[i] = buffer == HOST_BUFFER_DEPTH && i == 0 ? frame.depth[frame.current] : 0.0f;
}

// Four bytes a pixel: with `current` 10, channel 2 is byte 42. Anything beyond the RGBA bytes
// reads as 0.
void getBytes(void *hostData, int buffer, int count, unsigned char *values)
{
    FrameBuffer &frame = bufferOf(hostData);
    for (int i = 0; i < count; ++i)
        values[i] = buffer == HOST_BUFFER_RGBA_BYTES && i < 4 ? frame.rgba[frame.current * 4 + i]
                                                              : 0;
}

void setRGBA(void *hostData, const unsigned char rgba[4])
{
    FrameBuffer &frame = bufferOf(hostData);
    for (int i = 0; i < 4; ++i)
        frame.rgba[frame.current * 4 + i] = rgba[i];
}

// Item and position are ignored, since the test light is the same everywhere. Direction and colour
// are filled even when the light does not reach; the return value alone tells the two cases apart.
int illuminate(void *hostData, HostItemID, const double[3], double direction[3], double color[3])
{
    const TestLight &light = *static_cast<PixelData *>(hostData)->light;
    for (int c = 0; c < 3; ++c) {
        direction[c] = light.direction[c];
        color[c] = light.color[c];
    }
    return light.reaches ? 1 : 0;
}

} // namespace

std::string scratchFolder()
{
    // Set up on the first call only. The process id keeps test processes running side by side out
    // of each other's folder.
    static const std::string folder = [] {
        const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                           ("kempt-comptress-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        // The path is built again because atexit takes a plain function, which cannot capture, and
        // because `folder` is destroyed before this handler runs. The error code keeps a failed
        // removal from throwing during exit.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("kempt-comptress-" + std::to_string(::getpid())),
                                        ignored);
        });
        return path.string();
    }();
    return folder;
}

// A fiber of n points becomes n - 1 two-point polygons: points p0, p1, p2 give (p0, p1) and (p1,
// p2). A single point adds no polygon.
std::string writeFiberObject(const std::string &name, const FiberLines &fibers)
{
    host::Mesh mesh;
    const std::uint32_t surface = host::surfaceNamed(mesh, "Fiber_Hair");
    for (const std::vector<Vec3> &fiber : fibers) {
        std::uint32_t previous = 0;
        for (std::size_t j = 0; j < fiber.size(); ++j) {
            const std::uint32_t point = host::addPoint(mesh, {fiber[j].x, fiber[j].y, fiber[j].z});
            // At the root `previous` does not yet hold a point of this fiber.
            if (j > 0) {
                const std::uint32_t ends[2] = {previous, point};
                host::addPolygon(mesh, ends, surface);
            }
            previous = point;
        }
    }
    host::writeMesh(mesh, scratchFolder() + "/" + name);
    return name;
}

// The width is widened before multiplying, so the sizes are not computed in int. A 64 by 48 frame
// has 3072 depths and 12288 colour bytes.
FrameBuffer::FrameBuffer(int w, int h, std::array<unsigned char, 4> fill, float d)
    : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4),
      depth(static_cast<std::size_t>(w) * h, d)
{
    for (std::size_t i = 0; i < depth.size(); ++i)
        for (int c = 0; c < 4; ++c)
            rgba[i * 4 + c] = fill[c];
}

// The scene and its meshes must be loaded before the services and the pass, which are built from
// them. Without anchor.p `pass` stays null and renderFrame leaves out the displacement.
CompositorHost::CompositorHost(const std::string &sceneText, bool withAnchor)
{
    if (withAnchor)
        session.plugins().load(std::string(KEMPT_PLUGIN_DIR) + "/anchor.p");
    session.plugins().load(std::string(KEMPT_PLUGIN_DIR) + "/comptress.p");
    scene = host::parseScene(sceneText, scratchFolder() + "/inline.toml");
    host::loadSceneMeshes(scene);
    services = std::make_unique<host::SceneServices>(scene, session);
    if (withAnchor)
        pass = std::make_unique<host::DisplacementPass>(*services, session);
}

// Instances are destroyed through their tables while `session` still exists, since members go only
// after this body. A null instance was never created or is already destroyed.
CompositorHost::~CompositorHost()
{
    for (auto &filter : filters)
        if (filter->instance != nullptr)
            filter->table.destroy(filter->instance);
    filters.clear();
    pass.reset();
}

FiberRegistry *CompositorHost::registry()
{
    const auto *server = static_cast<const RegistryServiceTable *>(
        session.globals().lookup(FIBER_REGISTRY_SERVICE_NAME, HOST_GLOBAL_TRANSIENT));
    return server != nullptr ? server->getRegistry() : nullptr;
}

// Needs anchor.p, as the registry is used without a null check. n = 0 returns the head of the
// list; n equal to the number of instances ends on null and throws.
AnchorInstance &CompositorHost::instance(int n)
{
    AnchorInstance *instance = registry()->first;
    for (int i = 0; i < n; ++i)
        instance = instance->next;
    if (instance == nullptr)
        throw std::out_of_range("no such anchor instance");
    return *instance;
}

Filter &CompositorHost::addFilter(const std::string &server, const std::vector<std::string> &lines,
                                  int version)
{
    auto filter = std::make_unique<Filter>();
    filter->server = server;
    filter->activation = session.plugins().activate(HOST_CLASS_PIXEL_FILTER_HANDLER, server,
                                                    version, host::HostSession::globalFunction(),
                                                    &filter->table);
    // A refused activation can leave the table empty. The filter is still listed, with a null
    // instance that the render loops skip, so a test can inspect its status.
    if (filter->table.create != nullptr) {
        HostError error = nullptr;
        filter->instance = filter->table.create(&error, nullptr);
        host::StateReader reader(lines);
        if (!lines.empty())
            filter->table.load(filter->instance, reader.state());
    }
    // Only the pointer moves: the Filter keeps its address when the vector grows, so references
    // returned earlier stay valid.
    filters.push_back(std::move(filter));
    return *filters.back();
}

// The entry stays in `filters` with a null instance, which keeps the loops and the destructor from
// using it again.
void CompositorHost::destroyFilter(Filter &filter)
{
    filter.table.destroy(filter.instance);
    filter.instance = nullptr;
}

// A failure does not stop the loop: the remaining filters are still initialised, and the failed
// one still takes part in renderFrame and endRender.
std::string CompositorHost::startRender()
{
    std::string first;
    for (auto &filter : filters) {
        if (filter->instance == nullptr)
            continue;
        const char *error = filter->table.init(filter->instance);
        if (error != nullptr && first.empty())
            first = error;
    }
    return first;
}

void CompositorHost::endRender()
{
    for (auto &filter : filters)
        if (filter->instance != nullptr)
            filter->table.cleanup(filter->instance);
}

void CompositorHost::renderFrame(int f, FrameBuffer &frame)
{
    const double time = host::frameStartTime(f, scene.framesPerSecond);
    // The displacement comes first, so that the filters see the instances as they stand at this
    // frame.
    if (pass)
        pass->run(f, time);
    // Both structs live on the stack, so the access is valid only during this call.
    PixelData data{&frame, &light};
    HostPixelAccess access{};
    access.hostData = &data;
    access.getFloats = getFloats;
    access.getBytes = getBytes;
    access.setRGBA = setRGBA;
    access.illuminate = illuminate;
    // Each filter finishes the whole frame before the next begins, so a pre-filter has handled
    // every pixel by the time its successor sees the first.
    for (auto &filter : filters) {
        if (filter->instance == nullptr)
            continue;
        filter->table.newTime(filter->instance, f, time);
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                // `current` selects the pixel for the callbacks and sx, sy tell the filter where
                // it lies, so they must agree before evaluate. At width 64, pixel (3, 2) gives
                // 131, 3.5 and 2.5.
                frame.current = static_cast<std::size_t>(y) * frame.width + x;
                access.sx = x + 0.5;
                access.sy = y + 0.5;
                filter->table.evaluate(filter->instance, &access);
            }
    }
}

std::vector<std::string> CompositorHost::save(const Filter &filter)
{
    host::StateWriter writer(HOST_IO_TEXT);
    filter.table.save(filter.instance, writer.state());
    return writer.lines();
}

// The separator is added even when the second line is empty, so such a text ends in " / ".
std::vector<std::string> CompositorHost::errors() const
{
    std::vector<std::string> result;
    for (const auto &message : const_cast<host::HostSession &>(session).messages().messages())
        if (message.kind == host::MessageLog::Kind::Error)
            result.push_back(message.line1 + " / " + message.line2);
    return result;
}

void CompositorHost::clearMessages()
{
    session.messages().clear();
}

Picture readPng(const std::string &path)
{
    Picture picture;
    int channels = 0;
    // The last argument forces three channels whatever the file holds, so the copy below is sized
    // by 3 and not by `channels`.
    unsigned char *pixels = stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 3);
    if (pixels == nullptr)
        return picture;
    picture.rgb.assign(pixels, pixels + picture.width * picture.height * 3);
    stbi_image_free(pixels);
    return picture;
}

// Writes the shading fields alone; switches and counts such as compositorOn and vQty stay as the
// caller set them.
void shadeInstance(AnchorInstance &instance, double r, double g, double b, double luminous,
                   double diffuse, double specular, double roughness)
{
    instance.shadeColor = {r, g, b};
    instance.shadeLuminous = luminous;
    instance.shadeDiffuse = diffuse;
    instance.shadeSpecular = specular;
    instance.shadeRoughness = roughness;
}

int changedPixels(const FrameBuffer &frame, std::array<unsigned char, 4> background)
{
    int changed = 0;
    for (std::size_t i = 0; i < frame.depth.size(); ++i)
        for (int c = 0; c < 4; ++c)
            if (frame.rgba[i * 4 + c] != background[c]) {
                ++changed;
                // One differing channel is enough, alpha included, and the break keeps a pixel
                // from being counted more than once.
                break;
            }
    return changed;
}

} // namespace kempt::comptress::test
