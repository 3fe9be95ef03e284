// Keeping the panel and the preview in step with the current surface record: the controls
// bound to one field each, the two endings every handler uses (mark the preview dirty, or
// rebuild it now), and the controls shown again from the record.
#pragma once

#include <span>

#include "plexmod/core/surface_settings.h"
#include "plexmod/panel/modeler_controls.h"
#include "plexmod/panel/modeler_state.h"

namespace kempt::plexmod {

/// What a field control's handler does after it stored the value: rewrite the counters and
/// mark the preview dirty, rebuild the preview now, or only mark it dirty.
enum class Ending { CountMark, Rebuild, Mark };

/// One setting control: how its value is written into the record and what it shows for it.
struct FieldBinding {
    ControlId id;
    void (*write)(SurfaceSettings &record, int value);
    int (*shown)(const SurfaceSettings &record);
    Ending ending;
};

/// The controls bound to one field of the current surface, in no particular order.
std::span<const FieldBinding> fieldBindings();

/// Sets the current surface's previewDirty and redraws the main view, whose draw regrows the
/// surface's fibers.
void markPreviewDirty(ModelerState &state);

/// Regrows the current surface's fibers at once (once the preview exists), then redraws the
/// main view.
void rebuildPreviewNow(ModelerState &state);

/// Sets every control that shows a field of the current surface to the field's value.
void refreshControls(ModelerState &state);

/// The value a percent (or tenths) slider shows for a field: 100 x fraction (10 x turns),
/// truncated toward zero. The product is taken with a margin of 1e-9 so that a fraction stored
/// from a whole slider value (29 x 0.01) shows that value again instead of one less.
int shownPercent(double fraction);
int shownTenths(double value);

} // namespace kempt::plexmod
