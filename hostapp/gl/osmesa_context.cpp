/*
 * Draws OpenGL off screen: libOSMesa is opened at run time, and its contexts render into pixel
 * buffers in ordinary memory. A group's root context is the one its surfaces share lists with, and
 * each surface pairs a context of its own with a buffer. The file-wide currentSerial records which
 * surface was bound last, and the map of live surfaces turns such a serial back into an object.
 * Scopes, finish and resize rely on both to restore an earlier binding, so bindings have to go
 * through GlSurface::makeCurrent or unbindAll to keep the record true.
 */
#include "hostapp/gl/osmesa_context.h"

#include <GL/osmesa.h>
#include <dlfcn.h>

#include <algorithm>
#include <map>

namespace kempt::host {

namespace {

// libOSMesa's entry points that the host itself calls, found when it is loaded.
struct OsMesaLibrary {
    bool tried = false;
    void *handle = nullptr;
    decltype(&OSMesaCreateContextExt) createContextExt = nullptr;
    decltype(&OSMesaDestroyContext) destroyContext = nullptr;
    decltype(&OSMesaMakeCurrent) makeCurrent = nullptr;
    decltype(&glFinish) finish = nullptr;
    decltype(&glViewport) viewport = nullptr;
};

OsMesaLibrary &osMesa()
{
    static OsMesaLibrary library;
    return library;
}

template <typename Function> bool find(void *handle, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

constexpr GLint depthBits = 24;
constexpr GLint stencilBits = 8;
constexpr GLint accumBits = 0;

// Surfaces by serial, so that a scope can tell whether the surface it restores still exists.
std::map<std::uint64_t, GlSurface *> &liveSurfaces()
{
    static std::map<std::uint64_t, GlSurface *> surfaces;
    return surfaces;
}

// Serials start at 1 and are not reused, so 0 can mean that nothing is bound and the serial of a
// destroyed surface cannot match a newer one.
std::uint64_t nextSerial = 1;
std::uint64_t currentSerial = 0;
std::uint64_t contextsMade = 0;

OSMesaContext createContext(OSMesaContext sharing)
{
    if (!loadOpenGl())
        return nullptr;
    OSMesaContext context =
        osMesa().createContextExt(OSMESA_RGBA, depthBits, stencilBits, accumBits, sharing);
    if (context)
        ++contextsMade;
    return context;
}

// The pointer is null until the library has loaded, hence the test; the serial is cleared either
// way.
void unbindAll()
{
    if (osMesa().makeCurrent)
        osMesa().makeCurrent(nullptr, nullptr, 0, 0, 0);
    currentSerial = 0;
}

} // namespace

bool loadOpenGl()
{
    OsMesaLibrary &library = osMesa();
    if (library.tried)
        return library.handle != nullptr;
    library.tried = true;
    for (const char *name : {"libOSMesa.so.8", KEMPT_OSMESA_FILE}) {
        void *handle = dlopen(name, RTLD_NOW | RTLD_GLOBAL);
        if (!handle)
            continue;
        // The handle is stored only once all five entry points are found, so a non-null handle
        // means that each pointer can be called.
        if (find(handle, "OSMesaCreateContextExt", library.createContextExt) &&
            find(handle, "OSMesaDestroyContext", library.destroyContext) &&
            find(handle, "OSMesaMakeCurrent", library.makeCurrent) &&
            find(handle, "glFinish", library.finish) &&
            find(handle, "glViewport", library.viewport)) {
            library.handle = handle;
            return true;
        }
        dlclose(handle);
    }
    // A failed candidate may have filled some of the pointers before it was closed, so they are
    // all dropped. The reset also clears tried, which is set again so that later calls return
    // false without searching.
    library = OsMesaLibrary{};
    library.tried = true;
    return false;
}

bool openGlLoaded()
{
    return osMesa().handle != nullptr;
}

GlContextGroup::GlContextGroup()
{
    root_ = createContext(nullptr);
}

GlContextGroup::~GlContextGroup()
{
    if (root_)
        osMesa().destroyContext(static_cast<OSMesaContext>(root_));
}

std::unique_ptr<GlSurface> GlContextGroup::createSurface(int width, int height)
{
    if (!root_)
        return nullptr;
    OSMesaContext context = createContext(static_cast<OSMesaContext>(root_));
    if (!context)
        return nullptr;
    return std::unique_ptr<GlSurface>(new GlSurface(context, width, height));
}

std::uint64_t GlContextGroup::contextsCreated()
{
    return contextsMade;
}

GlSurface::GlSurface(void *context, int width, int height)
    : context_(context), width_(std::max(width, 1)), height_(std::max(height, 1)),
      pixels_(size_t(width_) * size_t(height_) * 4, 0), serial_(nextSerial++)
{
    liveSurfaces()[serial_] = this;
}

GlSurface::~GlSurface()
{
    // Unbinds first, because the bound context draws into pixels_, which is freed with this
    // object. Once the serial is erased, a scope that saved it unbinds instead of restoring a dead
    // surface.
    if (isCurrent())
        unbindAll();
    liveSurfaces().erase(serial_);
    osMesa().destroyContext(static_cast<OSMesaContext>(context_));
}

bool GlSurface::makeCurrent()
{
    if (!osMesa().makeCurrent(static_cast<OSMesaContext>(context_), pixels_.data(),
                              GL_UNSIGNED_BYTE, width_, height_))
        return false;
    // Recorded only after OSMesa accepts, so a refused call leaves the earlier serial in place.
    currentSerial = serial_;
    return true;
}

bool GlSurface::isCurrent() const
{
    return currentSerial == serial_;
}

void GlSurface::finish()
{
    // If the switch fails, isCurrent stays false and glFinish is skipped rather than run on
    // another surface's context.
    GlCurrentScope scope(this);
    if (isCurrent())
        osMesa().finish();
}

bool GlSurface::resize(int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == width_ && height == height_)
        return true;
    // Remembered before unbinding, which resets it to 0. The unbinding has to precede assign,
    // which may move the memory that the context draws into.
    std::uint64_t before = currentSerial;
    if (isCurrent())
        unbindAll();
    width_ = width;
    height_ = height;
    pixels_.assign(size_t(width_) * size_t(height_) * 4, 0);
    // A context keeps the viewport it was first bound with; a resized control starts with a
    // viewport of its new size, as a resized window would.
    bool bound = makeCurrent();
    if (bound)
        osMesa().viewport(0, 0, width_, height_);
    // A surface that was current stays bound to its new buffer. Otherwise the earlier one is bound
    // again; 0 is never in the map, so it leads to unbindAll.
    if (before != serial_) {
        auto found = liveSurfaces().find(before);
        if (found != liveSurfaces().end())
            found->second->makeCurrent();
        else
            unbindAll();
    }
    return bound;
}

void GlSurface::pixelTopDown(int x, int y, std::uint8_t rgba[4]) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        std::fill(rgba, rgba + 4, std::uint8_t(0));
        return;
    }
    // Flips y, as row 0 is the bottom one: in a 4 x 3 surface, x = 1, y = 0 reads row 2, at byte
    // (2 * 4 + 1) * 4 = 36.
    const std::uint8_t *source =
        &pixels_[(size_t(height_ - 1 - y) * size_t(width_) + size_t(x)) * 4];
    std::copy(source, source + 4, rgba);
}

GlCurrentScope::GlCurrentScope(GlSurface *surface)
{
    // Leaving switched_ false makes the destructor do nothing, so nested scopes on one surface
    // cost no rebinding.
    if (!surface || surface->isCurrent())
        return;
    previous_ = currentSerial;
    switched_ = true;
    surface->makeCurrent();
}

GlCurrentScope::~GlCurrentScope()
{
    if (!switched_)
        return;
    auto found = liveSurfaces().find(previous_);
    if (found != liveSurfaces().end())
        found->second->makeCurrent();
    else
        unbindAll();
}

} // namespace kempt::host
