// The two counter lines of the Modeler panel: the points and polygons the current surface
// will add, and the totals over every surface with "grow" on.
#pragma once

#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/modeler_state.h"

namespace kempt::plexmod {

struct FiberCounts {
    long long points = 0;
    long long polygons = 0;
};

/// The estimate the counters show for one record: with N fibers of G segments and S sides,
/// S' = S for a tube and 1 otherwise, N (S' G + 1) points and N S' G polygons; nothing while
/// "grow" is off. (A ribbon writes 2G + 1 points per fiber; the estimate counts it as a line.)
FiberCounts counterEstimate(const SurfaceSettings &record);

/// "%dpnts, %dpols" followed by `tail` (" tot" for the total line), never cut short.
void formatCounter(char (&text)[COUNTER_TEXT_SIZE], const FiberCounts &counts, const char *tail);

/// Writes "%dpnts, %dpols" of the current surface and "%dpnts, %dpols tot" over every record
/// with "grow" on into the state's counter texts and shows them in the two info controls.
void updateCounters(ModelerState &state);

/// Sets both counter texts to their values for no fibers: "0pnts, 0pols" and
/// "0pnts, 0pols tot".
void clearCounters(ModelerState &state);

} // namespace kempt::plexmod
