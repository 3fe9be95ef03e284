/*
 * Computes how many points and polygons the fibers will add and shows the result as two text
 * lines. updateCounters runs counterEstimate on the current surface and on every record in the
 * list, then formats and displays both results; clearCounters does the same with zeros.
 */
#include "plexmod/panel/counters.h"

#include <cstdio>

#include "plexmod/panel/modeler_panel.h"

namespace kempt::plexmod {

namespace {

void showCounters(const ModelerState &state)
{
    setControlText(state, CONTROL_POINT_COUNTER, state.pointCounterText);
    setControlText(state, CONTROL_TOTAL_COUNTER, state.totalCounterText);
}

} // namespace

void formatCounter(char (&text)[COUNTER_TEXT_SIZE], const FiberCounts &counts, const char *tail)
{
    std::snprintf(text, sizeof text, "%lldpnts, %lldpols%s", counts.points, counts.polygons, tail);
}

FiberCounts counterEstimate(const SurfaceSettings &record)
{
    FiberCounts counts;
    if (!record.grow)
        return counts;
    // Widened to long long before multiplying, so that large products are not computed in a
    // narrower type.
    const long long n = record.fiberQty;
    const long long g = record.segmentQty;
    // For 1000 fibers of 4 segments, 3 sides give 13000 points and 12000 polygons; 2 sides count
    // as 1 and give 5000 and 4000.
    const long long sides = record.fiberSides > 2 ? record.fiberSides : 1;
    counts.points = n * (sides * g + 1);
    counts.polygons = n * sides * g;
    return counts;
}

void updateCounters(ModelerState &state)
{
    FiberCounts current;
    if (state.currentSurface)
        current = counterEstimate(*state.currentSurface);
    FiberCounts total;
    for (const SurfaceSettings *record = state.surfaceList; record; record = record->next) {
        const FiberCounts counts = counterEstimate(*record);
        total.points += counts.points;
        total.polygons += counts.polygons;
    }
    formatCounter(state.pointCounterText, current, "");
    formatCounter(state.totalCounterText, total, " tot");
    showCounters(state);
}

void clearCounters(ModelerState &state)
{
    formatCounter(state.pointCounterText, FiberCounts{}, "");
    formatCounter(state.totalCounterText, FiberCounts{}, " tot");
    // The stored texts are reset even without a panel; only showing them needs one.
    if (state.panel)
        showCounters(state);
}

} // namespace kempt::plexmod
