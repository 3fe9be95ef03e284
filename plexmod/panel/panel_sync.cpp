/*
 * Carries values between the panel's controls and the current surface's record, and passes changes
 * on to the preview. One table gives each of its controls a function that writes the field, one
 * that reads it back and the ending due after a write. refreshControls shows a record through the
 * reading side and takes the controls outside the table straight from their fields. The two
 * preview functions mark the record before they redraw the main view, so that the draw finds the
 * mark.
 */
#include "plexmod/panel/panel_sync.h"

#include "plexmod/panel/modeler_panel.h"
#include "plexmod/preview/preview_views.h"
#include "plexmod/util/numeric.h"

namespace kempt::plexmod {

namespace {

// Far above the rounding error of a slider-sized product and far below one slider step, so a true
// in-between value such as 28.5 still shows as 28.
constexpr double SHOWN_MARGIN = 1e-9;

constexpr double percent(int value)
{
    return 0.01 * value;
}

// The two functions of a row must stay inverse to each other: a scale changed in one has to change
// in the other, or a refresh shows a different number from the one set. The std::int16_t fields
// hold -32768 to 32767, so their controls must stay within that.
const FieldBinding FIELD_BINDINGS[] = {
    {CONTROL_FIBER_QTY, [](SurfaceSettings &r, int v) { r.fiberQty = v; },
     [](const SurfaceSettings &r) { return static_cast<int>(r.fiberQty); }, Ending::CountMark},
    {CONTROL_SEGMENT_QTY,
     [](SurfaceSettings &r, int v) { r.segmentQty = static_cast<std::int16_t>(v); },
     [](const SurfaceSettings &r) { return static_cast<int>(r.segmentQty); }, Ending::CountMark},
    {CONTROL_FIBER_SIDES,
     [](SurfaceSettings &r, int v) { r.fiberSides = static_cast<std::int16_t>(v); },
     [](const SurfaceSettings &r) { return static_cast<int>(r.fiberSides); }, Ending::CountMark},
    {CONTROL_SIDE_ANGLE, [](SurfaceSettings &r, int v) { r.sideAngle = v; },
     [](const SurfaceSettings &r) { return static_cast<int>(r.sideAngle); }, Ending::CountMark},
    {CONTROL_TAPER, [](SurfaceSettings &r, int v) { r.taper = percent(v); },
     [](const SurfaceSettings &r) { return shownPercent(r.taper); }, Ending::CountMark},
    {CONTROL_LENGTH_VARIATION,
     [](SurfaceSettings &r, int v) { r.lengthVariation = static_cast<std::int16_t>(v); },
     [](const SurfaceSettings &r) { return static_cast<int>(r.lengthVariation); }, Ending::Rebuild},
    {CONTROL_JITTER_X, [](SurfaceSettings &r, int v) { r.jitter[0] = percent(v); },
     [](const SurfaceSettings &r) { return shownPercent(r.jitter[0]); }, Ending::Rebuild},
    {CONTROL_JITTER_Y, [](SurfaceSettings &r, int v) { r.jitter[1] = percent(v); },
     [](const SurfaceSettings &r) { return shownPercent(r.jitter[1]); }, Ending::Rebuild},
    {CONTROL_JITTER_Z, [](SurfaceSettings &r, int v) { r.jitter[2] = percent(v); },
     [](const SurfaceSettings &r) { return shownPercent(r.jitter[2]); }, Ending::Rebuild},
    {CONTROL_GRAVITY_STRENGTH, [](SurfaceSettings &r, int v) { r.gravityStrength = percent(v); },
     [](const SurfaceSettings &r) { return shownPercent(r.gravityStrength); }, Ending::Rebuild},
    {CONTROL_CURL, [](SurfaceSettings &r, int v) { r.curl = percent(v); },
     [](const SurfaceSettings &r) { return shownPercent(r.curl); }, Ending::Rebuild},
    {CONTROL_CURL_TURNS, [](SurfaceSettings &r, int v) { r.curlTurns = 0.1 * v; },
     [](const SurfaceSettings &r) { return shownTenths(r.curlTurns); }, Ending::Rebuild},
    {CONTROL_KINK, [](SurfaceSettings &r, int v) { r.kink = percent(v); },
     [](const SurfaceSettings &r) { return shownPercent(r.kink); }, Ending::Rebuild},
    {CONTROL_RANDOMIZE_CURLING, [](SurfaceSettings &r, int v) { r.randomizeCurling = v; },
     [](const SurfaceSettings &r) { return static_cast<int>(r.randomizeCurling); },
     Ending::Rebuild},
    {CONTROL_HIDE, [](SurfaceSettings &r, int v) { r.hidden = v; },
     [](const SurfaceSettings &r) { return static_cast<int>(r.hidden); }, Ending::Mark},
};

} // namespace

std::span<const FieldBinding> fieldBindings()
{
    // The table is static, so the span stays valid after the call.
    return FIELD_BINDINGS;
}

void markPreviewDirty(ModelerState &state)
{
    // With no current surface there is nothing to mark, but the view is still redrawn.
    if (state.currentSurface)
        state.currentSurface->previewDirty = 1;
    redrawControl(state, CONTROL_MAIN_VIEW);
}

void rebuildPreviewNow(ModelerState &state)
{
    // Set even before the preview exists: preparePreview is then skipped and the mark alone
    // records that the fibers are out of date.
    if (state.currentSurface)
        state.currentSurface->previewDirty = 1;
    // What the build reads of the preview is settled now; the fibers' lists are compiled by
    // the redraw, which a host that nobody watches may put off.
    if (state.previewSetUp)
        preparePreview(state);
    redrawControl(state, CONTROL_MAIN_VIEW);
}

void refreshControls(ModelerState &state)
{
    const SurfaceSettings *record = state.currentSurface;
    if (!record)
        return;
    // An id without a row in the table changes nothing and reports nothing, which is why controls
    // such as the fiber length are set by direct calls below.
    auto showField = [&](ControlId id) {
        for (const FieldBinding &binding : fieldBindings())
            if (binding.id == id)
                setControlInt(state, id, binding.shown(*record));
    };
    showField(CONTROL_FIBER_QTY);
    setControlFloat(state, CONTROL_FIBER_LENGTH, record->fiberLength);
    showField(CONTROL_SEGMENT_QTY);
    setControlInt(state, CONTROL_GROW, record->grow);
    showField(CONTROL_HIDE);
    showField(CONTROL_LENGTH_VARIATION);
    showField(CONTROL_JITTER_X);
    showField(CONTROL_JITTER_Y);
    showField(CONTROL_JITTER_Z);
    showField(CONTROL_GRAVITY_STRENGTH);
    setControlInt(state, CONTROL_GUIDE_SPLINE_TYPE, record->guideSplineType);
    setControlInt(state, CONTROL_GUIDE, record->guideOn);
    showField(CONTROL_CURL);
    showField(CONTROL_CURL_TURNS);
    showField(CONTROL_KINK);
    showField(CONTROL_RANDOMIZE_CURLING);
    showField(CONTROL_FIBER_SIDES);
    setControlFloat(state, CONTROL_FIBER_RADIUS, record->fiberRadius);
    showField(CONTROL_SIDE_ANGLE);
    showField(CONTROL_TAPER);
    setControlInt(state, CONTROL_LENGTH_CLIP, record->lengthClipOn);
    setControlInt(state, CONTROL_CLIP_OBJECT, record->clipObjectOn);
    setControlInt(state, CONTROL_CLIP_HIDE, record->clipOutlineHidden);
}

int shownPercent(double fraction)
{
    // The margin points away from zero because truncation goes toward it. A stored 0.29 gives
    // 28.999999999999996, which the margin lifts past 29, so 29 is shown; -0.29 shows -29 in the
    // same way.
    const double shown = 100.0 * fraction;
    return truncateToInt(shown >= 0.0 ? shown + SHOWN_MARGIN : shown - SHOWN_MARGIN);
}

int shownTenths(double value)
{
    // The margin bridges rounding errors only and does not round to the nearest step: 0.25 gives
    // 2.5 and shows 2.
    const double shown = 10.0 * value;
    return truncateToInt(shown >= 0.0 ? shown + SHOWN_MARGIN : shown - SHOWN_MARGIN);
}

} // namespace kempt::plexmod
