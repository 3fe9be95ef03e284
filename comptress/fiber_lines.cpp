// The line drawer of the virtual fibers: integer stepping over byte planes with a float depth
// per pixel, perspective-correct depth and colour along the line; and the clip of a projected
// segment to the view.
#include "comptress/fiber_clones.h"

#include <cmath>
#include <cstddef>

namespace kempt::comptress {

namespace {

constexpr double LINE_DEPTH_BIAS = 0.002;

} // namespace

namespace {

// Pixel i of a line of n pixels (i = 0 the first end), at o = i / n along it. Kept inline in
// both stepping loops.
//
// The perspective-correct parameter u = z0 / (z1 / o + z0 - z1) is evaluated as
// z0 i / (z1 n + (z0 - z1) i): the same value with one division instead of three. The ends'
// depths are floats and i, n small integers, so the products and the difference are exact in
// double and only the sum and the quotient round.
template <bool withAlpha>
[[gnu::always_inline]] inline void plotPixel(const RasterPlanes &planes, std::ptrdiff_t index,
                                             int i, int n, double zStart, double zEnd, float z0,
                                             const unsigned char c0[3], const int dc[3], float g,
                                             int alpha)
{
    double u = 0.0;
    float z = z0;
    if (i > 0) {
        u = zStart * i / (zEnd * n + (zStart - zEnd) * i);
        // The plane keeps floats: a depth is tested as it would be stored, so a clone on top
        // of an earlier one compares equal and fails the strict test.
        z = toFloat(zStart + (zEnd - zStart) * u - LINE_DEPTH_BIAS);
    }
    float &depth = planes.depth[index];
    if (!(z < depth))
        return;
    depth = z;
    // Between ends in front of the camera u stays in 0..1; ends behind it can push it out.
    const double t = u > 0.0 ? (u < 1.0 ? u : 1.0) : 0.0;
    unsigned char *const channels[3] = {planes.red + index, planes.green + index,
                                        planes.blue + index};
    for (int c = 0; c < 3; ++c) {
        const int line = static_cast<int>(c0[c] + t * dc[c]);
        const int old = *channels[c];
        *channels[c] = static_cast<unsigned char>(old + g * static_cast<float>(line - old));
    }
    if constexpr (withAlpha) {
        const int sum = planes.alpha[index] + alpha;
        planes.alpha[index] = static_cast<unsigned char>(sum < 255 ? sum : 255);
    }
}

template <bool withAlpha>
void stepLine(const RasterPlanes &planes, int x0, int y0, int x1, int y1, const unsigned char c0[3],
              int alpha, const unsigned char c1[3], float z0, float z1)
{
    const int W = planes.width;
    int dx = x1 - x0;
    int xs = 1;
    if (dx < 0) {
        dx = -dx;
        xs = -1;
    }
    int dy = y1 - y0;
    int ys = W;
    if (dy < 0) {
        dy = -dy;
        ys = -W;
    }
    std::ptrdiff_t index = static_cast<std::ptrdiff_t>(y0) * W + x0;
    const float g = static_cast<float>(alpha / 255.0);
    const double zStart = z0;
    const double zEnd = z1;
    const int dc[3] = {c1[0] - c0[0], c1[1] - c0[1], c1[2] - c0[2]};

    if (dx > dy) {
        const int n = dx + 1;
        int e = 0;
        for (int i = 0; i < n; ++i) {
            plotPixel<withAlpha>(planes, index, i, n, zStart, zEnd, z0, c0, dc, g, alpha);
            index += xs;
            e += dy;
            if (e > dx) {
                e -= dx;
                index += ys;
            }
        }
    } else {
        const int n = dy + 1;
        int e = 0;
        for (int i = 0; i < n; ++i) {
            // A line of one pixel is plotted at its far end (o = 1).
            plotPixel<withAlpha>(planes, index, n == 1 ? 1 : i, n, zStart, zEnd, z0, c0, dc, g, alpha);
            index += ys;
            e += dx;
            if (e > 0) {
                e -= dy;
                index += xs;
            }
        }
    }
}

} // namespace

void drawLine(const RasterPlanes &planes, int x0, int y0, int x1, int y1, const unsigned char c0[3],
              int alpha, const unsigned char c1[3], float z0, float z1)
{
    if (planes.alpha != nullptr)
        stepLine<true>(planes, x0, y0, x1, y1, c0, alpha, c1, z0, z1);
    else
        stepLine<false>(planes, x0, y0, x1, y1, c0, alpha, c1, z0, z1);
}

void drawFiberLine(CompositorContext &context, int x0, int y0, int x1, int y1,
                   const unsigned char c0[3], int alpha, const unsigned char c1[3], float z0,
                   float z1)
{
    const RasterPlanes planes{context.planeRed,  context.planeGreen, context.planeBlue,
                              context.planeAlpha, context.planeDepth, context.frameWidth};
    drawLine(planes, x0, y0, x1, y1, c0, alpha, c1, z0, z1);
}

void drawPreviewLine(PreviewBuffers &preview, int x0, int y0, int x1, int y1,
                     const unsigned char c0[3], int alpha, const unsigned char c1[3], float z0,
                     float z1)
{
    const RasterPlanes planes{preview.red, preview.green, preview.blue,
                              nullptr,     preview.depth, PREVIEW_WIDTH};
    drawLine(planes, x0, y0, x1, y1, c0, alpha, c1, z0, z1);
}

bool clipSegmentToView(Point2 &p0, Point2 &p1)
{
    if (!std::isfinite(p0.x) || !std::isfinite(p0.y) || !std::isfinite(p1.x) ||
        !std::isfinite(p1.y))
        return false;
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = p1.x - p0.x;
    const double dy = p1.y - p0.y;
    const double ps[4] = {-dx, dx, -dy, dy};
    const double qs[4] = {p0.x + 1.0, 1.0 - p0.x, p0.y + 1.0, 1.0 - p0.y};
    for (int j = 0; j < 4; ++j) {
        const double p = ps[j];
        const double q = qs[j];
        if (p < 0.0) {
            const double r = q / p;
            if (r > t1)
                return false;
            if (r > t0)
                t0 = r;
        } else if (p > 0.0) {
            const double r = q / p;
            if (r < t0)
                return false;
            if (r < t1)
                t1 = r;
        } else if (q < 0.0) {
            return false;
        }
    }
    const Point2 start = p0;
    if (t1 < 1.0)
        p1 = {start.x + t1 * dx, start.y + t1 * dy};
    if (t0 > 0.0)
        p0 = {start.x + t0 * dx, start.y + t0 * dy};
    return true;
}

} // namespace kempt::comptress
