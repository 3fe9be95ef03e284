// The ranges of the Modeler panel's sliders, kept once: the panel builds its sliders from them
// and a loaded settings file is clamped to them, so a file never sets what the panel could not.
#pragma once

namespace kempt::plexmod {

/// A slider: its label as the panel shows it and its whole-number range, ends included.
struct SliderRange {
    const char *label;
    int minimum;
    int maximum;
};

inline constexpr SliderRange FIBER_QTY_RANGE{"fiber qty", 1, 64000};
inline constexpr SliderRange SEGMENT_QTY_RANGE{"segment qty", 0, 100};
inline constexpr SliderRange FIBER_SIDES_RANGE{"fiber sides", 1, 16};
inline constexpr SliderRange SIDE_ANGLE_RANGE{" angle", 0, 360};
inline constexpr SliderRange TAPER_RANGE{"taper %", 0, 100};
inline constexpr SliderRange GUIDE_SCALE_RANGE{"scale", 50, 200};
inline constexpr SliderRange LENGTH_VARIATION_RANGE{"length %", 0, 100};
inline constexpr SliderRange JITTER_X_RANGE{"jitter x%", 0, 100};
inline constexpr SliderRange JITTER_Y_RANGE{"jitter y%", 0, 100};
inline constexpr SliderRange JITTER_Z_RANGE{"jitter z%", 0, 100};
inline constexpr SliderRange GRAVITY_STRENGTH_RANGE{"strength %", 0, 100};
inline constexpr SliderRange CURL_RANGE{"curl %", 0, 100};
inline constexpr SliderRange CURL_TURNS_RANGE{"curl turns", 0, 500}; // tenths of a turn
inline constexpr SliderRange KINK_RANGE{"kink %", 0, 100};

} // namespace kempt::plexmod
