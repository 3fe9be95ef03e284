/*
 * Draws the built-in look of panel controls, and of the OK/Cancel strip, into a picture using
 * rectangles, bevels, lines and bitmap text. paintControlLook clears the control's rectangle,
 * writes its label, then switches on the kind and hands the work to a few shared field and button
 * helpers. Positions come from separate layout functions (choiceSegments, valueFields,
 * sliderTrack, buttonBarLayout), which return rectangles without drawing, so other code can ask
 * for the same geometry that is painted. Nothing is kept between calls: each one reads the control
 * or panel as it is at that moment.
 */
#include "hostapp/panels/control_painter.h"

#include "host/panels.h"
#include "hostapp/panels/bitmap_font.h"
#include "hostapp/panels/panel.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace kempt::host {

namespace {

constexpr int TEXT_INSET = 4;
constexpr int ROW_HEIGHT = 19;
// Width at the right end of a mini slider that sliderTrack takes and valueFields leaves free; both
// use this constant, so the two rectangles meet without a gap.
constexpr int MINI_SLIDER_KNOB = 14;

// Text cut to whole characters that fit the width; keepTail keeps the end (for paths).
std::string fitText(const std::string &text, int width, bool keepTail = false)
{
    // A width below zero, as when the insets exceed a narrow control, counts as room for no
    // characters and gives an empty string.
    int characters = std::max(width / bitmapFont::ADVANCE, 0);
    if (int(text.size()) <= characters)
        return text;
    // With room for 5 characters, "/a/b/c.txt" becomes "c.txt" here and "/a/b/" below. The
    // subtraction cannot wrap, because shorter texts have already returned.
    if (keepTail)
        return text.substr(text.size() - size_t(characters));
    return text.substr(0, size_t(characters));
}

int textTop(int top, int height)
{
    // Heights above ROW_HEIGHT count as one row, so in a control 60 pixels tall the text is
    // centred in the top 19 pixels, not in the middle.
    return top + (std::min(height, ROW_HEIGHT) - bitmapFont::GLYPH_HEIGHT + 1) / 2;
}

void paintField(PanelImage &image, int x, int y, int width, int height, const std::string &text,
                Rgb ink, bool keepTail = false)
{
    // The box leaves one row free at the top and bottom, so fields stacked directly under each
    // other still look separate.
    image.fillRect(x, y + 1, width, height - 2, palette::FIELD);
    image.bevel(x, y + 1, width, height - 2, true, palette::HIGHLIGHT, palette::SHADOW);
    image.text(x + TEXT_INSET, textTop(y, height), fitText(text, width - 2 * TEXT_INSET, keepTail),
               ink);
}

void paintButton(PanelImage &image, const Rect &area, const std::string &text, bool down, Rgb ink)
{
    image.fillRect(area.x, area.y, area.width, area.height,
                   down ? palette::SELECTED : palette::BACKGROUND);
    image.bevel(area.x, area.y, area.width, area.height, down, palette::HIGHLIGHT, palette::SHADOW);
    // Cut before centring: the cut text is no wider than the space between the insets, so the
    // centred start cannot fall left of the button's edge.
    std::string shown = fitText(text, area.width - 2 * TEXT_INSET);
    image.text(area.x + (area.width - bitmapFont::textWidth(shown)) / 2,
               textTop(area.y, area.height), shown, ink);
}

void paintPopup(PanelImage &image, const Rect &area, const std::string &text, Rgb ink)
{
    // The button is painted with no text because paintButton would centre it; a popup's text
    // starts at the left. The text may end at most 16 pixels before the right edge, and the
    // triangle begins 13 before it, so they don't touch.
    paintButton(image, area, "", false, ink);
    image.text(area.x + TEXT_INSET, textTop(area.y, area.height), fitText(text, area.width - 20),
               ink);
    // A small downward triangle at the right end.
    int cx = area.x + area.width - 10, cy = area.y + area.height / 2 - 2;
    // Rows 7, 5, 3 and 1 pixels wide, each starting one pixel further right.
    for (int row = 0; row < 4; ++row)
        image.fillRect(cx - 3 + row, cy + row, 7 - 2 * row, 1, ink);
}

int componentByte(int value)
{
    return std::clamp(value, 0, 255);
}

// Where value stands between the control's minimum and maximum, scaled to length pixels; in
// 64 bits, as a range may span every int.
int rangeOffset(const Control &control, int length)
{
    // A span of at least 1 avoids dividing by zero when minimum and maximum are equal.
    long long span = std::max<long long>((long long)control.maximum() - control.minimum(), 1);
    long long offset = (long long)control.intValue() - control.minimum();
    // Multiplies before dividing to keep precision: value 5 in a range of 0 to 10 over 100 pixels
    // gives 5 * 100 / 10 = 50. The clamp keeps values outside the range at the ends of the track.
    return int(std::clamp<long long>(offset * std::max(length, 0) / span, 0, std::max(length, 0)));
}

} // namespace

Rgb panelColor(int colorNumber)
{
    switch (colorNumber) {
    case HOST_COLOR_BLACK:
        return {0, 0, 0};
    case HOST_COLOR_BACKGROUND:
        return palette::BACKGROUND;
    case HOST_COLOR_TEXT:
        return palette::TEXT;
    case HOST_COLOR_HIGHLIGHT:
        return palette::HIGHLIGHT;
    case HOST_COLOR_SHADOW:
        return palette::SHADOW;
    default:
        return palette::UNKNOWN_NUMBER;
    }
}

void paintControlLook(PanelImage &image, const Control &control)
{
    Rect all = control.rect();
    Rect hot = control.hotRect();
    Rgb ink = control.ghosted ? palette::GHOST_TEXT : palette::TEXT;
    // Must come first: it wipes what an earlier paint left, such as a longer text or a tick, and
    // everything after is drawn on top.
    image.fillRect(all.x, all.y, all.width, all.height, palette::BACKGROUND);
    if (control.labelWidth() > 0)
        image.text(all.x, textTop(all.y, all.height), control.label(), ink);

    // There is no default case, so a new ControlKind without a case here would show just its
    // background and label.
    switch (control.kind()) {
    case ControlKind::Button:
        paintButton(image, hot, control.label(), false, ink);
        break;
    case ControlKind::BoolButton:
        paintButton(image, hot, control.label(), control.intValue() != 0, ink);
        break;
    case ControlKind::Bool: {
        // The box keeps its 13 pixels whatever the control's height and is centred vertically in
        // it.
        int box = 13, bx = hot.x + 3, by = hot.y + (hot.height - box) / 2;
        image.fillRect(bx, by, box, box, palette::FIELD);
        image.bevel(bx, by, box, box, true, palette::HIGHLIGHT, palette::SHADOW);
        if (control.intValue()) {
            image.line(bx + 3, by + 6, bx + 5, by + 9, ink);
            image.line(bx + 5, by + 9, bx + 10, by + 3, ink);
            // Repeats the short stroke one pixel lower to thicken the tick.
            image.line(bx + 3, by + 7, bx + 5, by + 10, ink);
        }
        break;
    }
    case ControlKind::Choice: {
        std::vector<ControlItem> items = control.items();
        std::vector<Rect> segments = choiceSegments(control);
        // choiceSegments fetches the items itself, so the two lists are separate snapshots;
        // testing both sizes keeps the index valid if they differ. A value that matches no index
        // leaves every segment up.
        for (size_t i = 0; i < items.size() && i < segments.size(); ++i)
            paintButton(image, segments[i], items[i].text, int(i) == control.intValue(), ink);
        break;
    }
    case ControlKind::Popup:
    case ControlKind::PopDown:
    case ControlKind::ItemList:
        paintPopup(image, hot, control.displayText(), ink);
        break;
    case ControlKind::Edit:
    case ControlKind::Num:
    case ControlKind::Float:
        paintField(image, hot.x, hot.y, hot.width, hot.height, control.displayText(), ink);
        break;
    case ControlKind::Info:
        image.text(hot.x + TEXT_INSET, textTop(hot.y, hot.height),
                   fitText(control.textValue(), hot.width - TEXT_INSET), ink);
        break;
    case ControlKind::FileButton: {
        int buttonWidth = ROW_HEIGHT;
        // Keeps the end of the path, so that the file name stays visible when the whole path
        // doesn't fit.
        paintField(image, hot.x, hot.y, hot.width - buttonWidth, hot.height, control.textValue(),
                   ink, true);
        Rect button{hot.x + hot.width - buttonWidth, hot.y, buttonWidth, hot.height};
        paintButton(image, button, "", false, ink);
        for (int dot = 0; dot < 3; ++dot) // "..." drawn narrower than the font's dots
            image.fillRect(button.x + 4 + 4 * dot, button.y + button.height - 7, 2, 2, ink);
        break;
    }
    case ControlKind::MiniSlider: {
        Rect field = valueFields(control).front();
        paintField(image, field.x, field.y, field.width, field.height, control.displayText(), ink);
        Rect bar = sliderTrack(control);
        paintButton(image, bar, "", false, ink);
        // The fill grows upwards from 2 pixels above the bar's lower edge. In a control 19 high
        // the bar is 17, so the fill runs from 0 to 13 pixels and stops 2 short of the top.
        int fill = rangeOffset(control, bar.height - 4);
        image.fillRect(bar.x + 4, bar.y + bar.height - 2 - fill, bar.width - 8, fill,
                       palette::SELECTED);
        break;
    }
    case ControlKind::Slider: {
        Rect track = sliderTrack(control);
        int middle = hot.y + hot.height / 2;
        image.fillRect(track.x, middle - 2, track.width, 4, palette::FIELD);
        image.bevel(track.x, middle - 2, track.width, 4, true, palette::HIGHLIGHT, palette::SHADOW);
        // The knob is 8 pixels wide, so its left edge travels 8 less than the track and at the
        // maximum its right edge meets the track's end.
        int knobX = track.x + rangeOffset(control, track.width - 8);
        paintButton(image, {knobX, hot.y + 2, 8, hot.height - 4}, "", false, ink);
        Rect field = valueFields(control).front();
        paintField(image, field.x, field.y, field.width, field.height, control.displayText(), ink);
        break;
    }
    case ControlKind::FVec: {
        std::vector<Rect> fields = valueFields(control);
        for (size_t i = 0; i < 3; ++i) {
            char buffer[32];
            // %g gives up to six significant digits, so 0.5 shows as "0.5" and 1234567 as
            // "1.23457e+06"; the control's value itself is untouched.
            std::snprintf(buffer, sizeof buffer, "%g", control.float3Value()[i]);
            paintField(image, fields[i].x, fields[i].y, fields[i].width, fields[i].height, buffer,
                       ink);
        }
        break;
    }
    case ControlKind::Rgb: {
        std::vector<Rect> fields = valueFields(control);
        const std::array<int, 3> &rgb = control.int3Value();
        for (size_t i = 0; i < 3; ++i)
            paintField(image, fields[i].x, fields[i].y, fields[i].width, fields[i].height,
                       std::to_string(rgb[i]), ink);
        // The swatch takes what the three number fields leave of the active area. Its components
        // are clamped before the narrowing cast, as 300 would otherwise wrap to 44; the fields
        // still show the number as stored.
        int right = fields[2].x + fields[2].width + 4;
        Rect swatch{right, hot.y, hot.x + hot.width - right, hot.height};
        image.fillRect(swatch.x, swatch.y, swatch.width, swatch.height,
                       {std::uint8_t(componentByte(rgb[0])), std::uint8_t(componentByte(rgb[1])),
                        std::uint8_t(componentByte(rgb[2]))});
        image.bevel(swatch.x, swatch.y, swatch.width, swatch.height, true, palette::HIGHLIGHT,
                    palette::SHADOW);
        break;
    }
    case ControlKind::DragButton: {
        paintButton(image, hot, "", false, ink);
        // A left and a right arrow head.
        int cy = hot.y + hot.height / 2;
        // Columns 1, 3, 5 and 7 pixels tall, growing inwards from a tip 3 pixels inside each edge.
        for (int i = 0; i < 4; ++i) {
            image.fillRect(hot.x + 3 + i, cy - i, 1, 2 * i + 1, ink);
            image.fillRect(hot.x + hot.width - 4 - i, cy - i, 1, 2 * i + 1, ink);
        }
        break;
    }
    case ControlKind::Area:
    case ControlKind::Canvas:
        image.bevel(hot.x, hot.y, hot.width, hot.height, true, palette::HIGHLIGHT, palette::SHADOW);
        break;
    case ControlKind::OpenGL:
        image.fillRect(hot.x, hot.y, hot.width, hot.height, {0, 0, 0});
        break;
    }
}

ButtonBarLayout buttonBarLayout(const Panel &panel, int pictureWidth)
{
    int top = panel.height();
    int buttonWidth = 60, buttonHeight = 20;
    int right = pictureWidth - Panel::MARGIN;
    // The extra 1 centres the buttons below the two separator lines that paintButtonBar draws at
    // the top of the strip.
    int buttonTop = top + (Panel::BUTTON_BAR_HEIGHT - buttonHeight) / 2 + 1;
    ButtonBarLayout layout;
    if (panel.flags & HOST_PANEL_CANCEL) {
        layout.cancel = {right - buttonWidth, buttonTop, buttonWidth, buttonHeight};
        // Cancel takes the right-hand place, and OK then moves left by a button and a gap; without
        // Cancel, OK stands in that place itself.
        right -= buttonWidth + Panel::SPACING;
    }
    layout.ok = {right - buttonWidth, buttonTop, buttonWidth, buttonHeight};
    return layout;
}

void paintButtonBar(PanelImage &image, const Panel &panel)
{
    int top = panel.height();
    image.fillRect(0, top, image.width(), Panel::BUTTON_BAR_HEIGHT, palette::BACKGROUND);
    image.fillRect(0, top, image.width(), 1, palette::SHADOW);
    image.fillRect(0, top + 1, image.width(), 1, palette::HIGHLIGHT);
    ButtonBarLayout layout = buttonBarLayout(panel, image.width());
    if (layout.cancel.width > 0)
        paintButton(image, layout.cancel, "Cancel", false, palette::TEXT);
    paintButton(image, layout.ok, "OK", false, palette::TEXT);
}

std::vector<Rect> choiceSegments(const Control &control)
{
    std::vector<Rect> segments;
    if (control.kind() != ControlKind::Choice)
        return segments;
    Rect hot = control.hotRect();
    std::vector<ControlItem> items = control.items();
    bool vertical = control.desc().u.choice.vertical != 0;
    int left = hot.x;
    for (size_t i = 0; i < items.size(); ++i) {
        if (vertical) {
            segments.push_back({hot.x, hot.y + int(i) * ROW_HEIGHT, hot.width, ROW_HEIGHT});
        } else {
            // Segments follow their text, with 14 pixels of padding and at least 20 in all, so
            // their sum need not equal the width of the active area.
            int width = std::max(bitmapFont::textWidth(items[i].text) + 14, 20);
            segments.push_back({left, hot.y, width, hot.height});
            left += width;
        }
    }
    return segments;
}

std::vector<Rect> valueFields(const Control &control)
{
    Rect hot = control.hotRect();
    switch (control.kind()) {
    case ControlKind::Edit:
    case ControlKind::Num:
    case ControlKind::Float:
        return {hot};
    case ControlKind::MiniSlider:
        return {{hot.x, hot.y, hot.width - MINI_SLIDER_KNOB, hot.height}};
    case ControlKind::Slider: {
        // Must stay the same formula as in sliderTrack, which reserves this width plus a gap of 4
        // at the right of the track.
        int fieldWidth = 6 * bitmapFont::ADVANCE + 8;
        Rect track = sliderTrack(control);
        return {{track.x + track.width + 4, hot.y, fieldWidth, hot.height}};
    }
    case ControlKind::FVec: {
        // Two gaps of 4 pixels separate the fields: an active area 200 wide gives fields of 64 at
        // offsets 0, 68 and 136.
        int fieldWidth = (hot.width - 8) / 3;
        std::vector<Rect> fields;
        for (int i = 0; i < 3; ++i)
            fields.push_back({hot.x + i * (fieldWidth + 4), hot.y, fieldWidth, hot.height});
        return fields;
    }
    case ControlKind::Rgb: {
        int fieldWidth = 4 * bitmapFont::ADVANCE + 8;
        std::vector<Rect> fields;
        for (int i = 0; i < 3; ++i)
            fields.push_back({hot.x + i * (fieldWidth + 4), hot.y, fieldWidth, hot.height});
        return fields;
    }
    default:
        return {};
    }
}

Rect sliderTrack(const Control &control)
{
    Rect hot = control.hotRect();
    if (control.kind() == ControlKind::MiniSlider)
        return {hot.x + hot.width - MINI_SLIDER_KNOB, hot.y + 1, MINI_SLIDER_KNOB, hot.height - 2};
    if (control.kind() == ControlKind::Slider) {
        int fieldWidth = 6 * bitmapFont::ADVANCE + 8;
        // The minimum of 8 is the knob's width, so the knob's travel in paintControlLook is not
        // negative.
        return {hot.x, hot.y, std::max(hot.width - fieldWidth - 4, 8), hot.height};
    }
    return {};
}

} // namespace kempt::host
