#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kempt::host {

class GlSurface;

/// Loads libOSMesa into the process's global scope (once; later calls return the first
/// answer). The first context loads it if nothing did before. A plug-in linked against -lGL
/// binds its GL calls when it is loaded or when it first calls them, so a host whose plug-ins
/// are to draw loads OpenGL before it loads them; one that loads it later leaves them calling
/// GL without a context (calls that do nothing), which is all a run that shows no view needs.
/// Returns false when the library or one of its entry points cannot be found.
bool loadOpenGl();
/// Whether loadOpenGl has loaded the library.
bool openGlLoaded();

/// The display-list namespace of one host: every GlSurface of a group gets its own OSMesa
/// context (its own matrices, lights, enables and viewport, as a windowed OpenGL control has),
/// and all those contexts share display lists and textures with a root context, so a list
/// compiled while any control of the host is current can be called from every other.
class GlContextGroup {
public:
    GlContextGroup();
    ~GlContextGroup();
    GlContextGroup(const GlContextGroup &) = delete;
    GlContextGroup &operator=(const GlContextGroup &) = delete;

    /// False when OSMesa could not create the root context; no surface can be made then.
    bool usable() const { return root_ != nullptr; }

    /// A new surface of width x height pixels (at least 1 x 1), or null when OSMesa fails.
    std::unique_ptr<GlSurface> createSurface(int width, int height);

    /// How many OSMesa contexts this process has created so far, roots and surfaces alike.
    static std::uint64_t contextsCreated();

private:
    friend class GlSurface;
    void *root_ = nullptr; // OSMesaContext
};

/// The colour, depth and stencil buffers of one OpenGL control and its context.
/// Pixels are RGBA bytes, row 0 at the bottom as OpenGL stores them.
class GlSurface {
public:
    ~GlSurface();
    GlSurface(const GlSurface &) = delete;
    GlSurface &operator=(const GlSurface &) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    /// Binds the context to this surface's buffer. Returns false when OSMesa refuses.
    bool makeCurrent();
    bool isCurrent() const;
    /// Waits for all drawing of this context, so that pixels() shows it. Makes the surface
    /// current for the call and restores what was current before.
    void finish();
    /// A new buffer of the new size (cleared to black); the context and its lists stay.
    bool resize(int width, int height);

    /// RGBA bytes, bottom row first; valid after finish().
    const std::vector<std::uint8_t> &pixels() const { return pixels_; }
    /// One pixel (x from the left, y from the top), RGBA.
    void pixelTopDown(int x, int y, std::uint8_t rgba[4]) const;

private:
    friend class GlContextGroup;
    friend class GlCurrentScope;
    GlSurface(void *context, int width, int height);

    void *context_ = nullptr; // OSMesaContext
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t serial_ = 0;
};

/// Makes a surface current for a scope and brings back the surface that was current before
/// (or none) at its end, so that a control drawn from inside another control's callback does
/// not leave the outer callback drawing into the wrong buffer. A null surface leaves the
/// current binding as it is.
class GlCurrentScope {
public:
    explicit GlCurrentScope(GlSurface *surface);
    ~GlCurrentScope();
    GlCurrentScope(const GlCurrentScope &) = delete;
    GlCurrentScope &operator=(const GlCurrentScope &) = delete;

private:
    bool switched_ = false;
    std::uint64_t previous_ = 0; // serial of the surface current before, 0 for none
};

} // namespace kempt::host
