/*
 * Paints the panel's two self-drawn areas from ModelerState and changes nothing in it. Both
 * functions ask the control for its hot area on each call, so the drawing follows the control
 * wherever the layout has put it. Both return before drawing when the panel services, the panel or
 * the value to show is absent.
 */
#include "plexmod/panel/control_drawing.h"

#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/modeler_panel.h"
#include "plexmod/util/numeric.h"

namespace kempt::plexmod {

namespace {

// A colour channel as the swatch's level, 256 x the channel truncated; a NaN or a value far
// outside 0..1 is kept to the int's range (the panel clamps the level to 0..255).
int swatchLevel(float channel)
{
    return truncateToInt(channel * 256.0);
}

} // namespace

void drawBiasCanvas(ModelerState &state, HostControl *canvas)
{
    const HostPanelServices *panels = state.panelServices;
    const SurfaceSettings *current = state.currentSurface;
    if (!panels || !state.panel || !current)
        return;
    const int x = controlInt(state, canvas, HOST_CONTROL_HOT_X);
    const int y = controlInt(state, canvas, HOST_CONTROL_HOT_Y);
    const int w = controlInt(state, canvas, HOST_CONTROL_HOT_WIDTH);
    const int h = controlInt(state, canvas, HOST_CONTROL_HOT_HEIGHT);
    // Half the marker's travel, with 10 pixels kept back for its own size. With x = 0 and w = 110,
    // a is 50, so a bias of -1, 0 or 1 gives cx 5, 55 or 105 and the 10-pixel border stays inside
    // the canvas.
    const double a = (w - 10) / 2.0;
    const double b = (h - 10) / 2.0;
    const int cx = truncateToInt(x + a + 5 + a * current->uvBiasPoint[0]);
    // Subtracted because panel y grows downward: a positive bias moves the marker up.
    const int cy = truncateToInt(y + b + 5 - b * current->uvBiasPoint[1]);
    const HostDrawFuncs *draw = panels->drawFuncs;
    draw->drawBox(state.panel, HOST_COLOR_HIGHLIGHT, cx - 4, cy - 4, 8, 8);
    draw->drawBorder(state.panel, 0, cx - 5, cy - 5, 10, 10);
}

void drawColourSwatch(ModelerState &state, HostControl *swatch)
{
    const HostPanelServices *panels = state.panelServices;
    if (!panels || !state.panel)
        return;
    const float *colour = nullptr;
    if (swatch == state.controls[CONTROL_FIBER_SWATCH]) {
        // Unlike the background swatch, this one stays unpainted until the preview is set up and
        // while "grow" is off.
        const SurfaceSettings *current = state.currentSurface;
        if (state.previewSetUp && current && current->grow)
            colour = current->fiberColor;
    } else if (swatch == state.controls[CONTROL_BKG_SWATCH]) {
        colour = state.backgroundColor;
    }
    if (!colour)
        return;
    panels->drawFuncs->drawRGBBox(state.panel, swatchLevel(colour[0]), swatchLevel(colour[1]),
                                  swatchLevel(colour[2]),
                                  controlInt(state, swatch, HOST_CONTROL_HOT_X),
                                  controlInt(state, swatch, HOST_CONTROL_HOT_Y),
                                  controlInt(state, swatch, HOST_CONTROL_HOT_WIDTH),
                                  controlInt(state, swatch, HOST_CONTROL_HOT_HEIGHT));
}

} // namespace kempt::plexmod
