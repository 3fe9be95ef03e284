/*
 * Shows a fixed table of text lines in a blocking host panel. showAboutPanel measures the lines,
 * adds one area control large enough for them, attaches a context struct and drawAboutText to it,
 * and opens the panel. When the host asks for a redraw, drawAboutText gets the panel services back
 * through that context and writes the lines from the top down.
 */
#include "plexmod/panel/about_panel.h"

#include <algorithm>

namespace kempt::plexmod {

namespace {

constexpr int TEXT_INSET = 10;
// The table holds eight lines; the ninth line's height makes room for the top inset, so a line
// added to the table needs this raised too.
constexpr int LINE_COUNT = 9; // the area's height in text lines

// Both loops over the table stop at the closing null, which must stay last; an empty string does
// not end them.
constexpr const char *ABOUT_LINES[] = {
    "kempt fiber modeler",
    "version 0.1",
    "",
    "Grows hair and other fibers on the surfaces",
    "of a layer, with a live preview.",
    "",
    "Questions, problems and ideas:",
    "the kempt project's issue tracker",
    nullptr,
};

struct AboutPanel {
    HostPanelServices *panels;
    HostControl *area;
};

void drawAboutText(HostControl *area, void *data, int)
{
    auto &about = *static_cast<AboutPanel *>(data);
    HostPanelServices &panels = *about.panels;
    HostPanelValue value{};
    value.type = HOST_VALUE_POINTER;
    panels.controlGet(area, HOST_CONTROL_PANEL, &value);
    HostPanelID panel = static_cast<HostPanelID>(value.v.pointer);
    auto attribute = [&](int tag) {
        HostPanelValue v{};
        v.type = HOST_VALUE_INT;
        panels.controlGet(area, tag, &v);
        return v.v.intValue;
    };
    if (!panel)
        return;
    const int x = attribute(HOST_CONTROL_HOT_X) + TEXT_INSET;
    int y = attribute(HOST_CONTROL_HOT_Y) + TEXT_INSET;
    const HostDrawFuncs &draw = *panels.drawFuncs;
    for (const char *const *line = ABOUT_LINES; *line; ++line) {
        draw.drawText(panel, *line, HOST_COLOR_TEXT, x, y);
        y += draw.textHeight(panel, *line);
    }
}

} // namespace

const char *const *aboutLines()
{
    return ABOUT_LINES;
}

void showAboutPanel(HostPanelServices &panels)
{
    HostPanelID panel = panels.create("About", &panels);
    if (!panel)
        return;
    int widest = 0;
    int lineHeight = 0;
    for (const char *const *line = ABOUT_LINES; *line; ++line) {
        widest = std::max(widest, panels.drawFuncs->textWidth(panel, *line));
        lineHeight = std::max(lineHeight, panels.drawFuncs->textHeight(panel, *line));
    }
    HostControlDesc desc{};
    desc.u.area.width = widest + 2 * TEXT_INSET;
    desc.u.area.height = LINE_COUNT * lineHeight;
    HostControl *area = panels.addControl(panel, HOST_CONTROL_AREA, &desc, "");
    AboutPanel about{&panels, area};
    // The control keeps a pointer to a local variable, which holds only because the blocking open
    // returns after the panel has closed. Data and callback must both be set before that call.
    if (area) {
        HostPanelValue value{};
        value.type = HOST_VALUE_POINTER;
        value.v.pointer = &about;
        panels.controlSet(area, HOST_CONTROL_USER_DATA, &value);
        value = HostPanelValue{};
        value.type = HOST_VALUE_FUNCTION;
        value.v.function = reinterpret_cast<HostPanelFunction>(&drawAboutText);
        panels.controlSet(area, HOST_CONTROL_DRAW_FUNC, &value);
        panels.open(panel, HOST_PANEL_BLOCKING);
    }
    panels.destroy(panel);
}

} // namespace kempt::plexmod
