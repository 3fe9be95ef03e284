// The display lists of the preview, by fixed number: 1 the main floor grid, k + 1 the polygons
// of surface k, k + 1000 its fibers, k + 3000 its clip quad glyph, k + 6000 its clip object
// outline, and SMALL_GRID_LIST the floor of the two small views.
#pragma once

namespace kempt::plexmod {

inline constexpr int MAIN_GRID_LIST = 1;
inline constexpr int SMALL_GRID_LIST = 2001;

/// True when a GL context is current on this thread.
bool glContextCurrent();

} // namespace kempt::plexmod
