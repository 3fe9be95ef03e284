#pragma once

#include "hostapp/panels/control.h"
#include "hostapp/panels/panel_image.h"

#include <vector>

namespace kempt::host {

class Panel;

/// The panels' colours.
namespace palette {
constexpr Rgb BACKGROUND{190, 190, 190};
constexpr Rgb TEXT{0, 0, 0};
constexpr Rgb HIGHLIGHT{240, 240, 240};
constexpr Rgb SHADOW{110, 110, 110};
constexpr Rgb FIELD{250, 250, 250};
constexpr Rgb GHOST_TEXT{140, 140, 140};
constexpr Rgb SELECTED{150, 175, 215};
constexpr Rgb UNKNOWN_NUMBER{128, 128, 128};
} // namespace palette

/// The colour of a panel colour number (HOST_COLOR_...); other numbers are a middle grey.
Rgb panelColor(int colorNumber);

/// Paints a control's own look (label, frame, value) over its rectangle. OpenGL controls get
/// their label and a black area; their pixels are copied in separately.
void paintControlLook(PanelImage &image, const Control &control);

/// Where the OK button and, with HOST_PANEL_CANCEL among the open flags, the Cancel button lie
/// in a panel picture of that width (cancel has width 0 without it).
struct ButtonBarLayout {
    Rect ok;
    Rect cancel;
};
ButtonBarLayout buttonBarLayout(const Panel &panel, int pictureWidth);

/// The rectangle of each item of a ChoiceControl, in item order; empty for other kinds.
std::vector<Rect> choiceSegments(const Control &control);
/// The fields that show a control's value as text: one for edit, number and slider fields,
/// three for vectors and colours; empty for other kinds.
std::vector<Rect> valueFields(const Control &control);
/// A slider's track, or a mini slider's knob bar; empty for other kinds.
Rect sliderTrack(const Control &control);

/// Paints the strip below the plug-in's area with the OK button and, with HOST_PANEL_CANCEL
/// among the open flags, the Cancel button.
void paintButtonBar(PanelImage &image, const Panel &panel);

} // namespace kempt::host
