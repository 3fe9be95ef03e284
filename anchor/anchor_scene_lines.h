#pragma once

#include "fiber/fiber_registry.h"

namespace kempt::anchor {

/// Writes the instance's scene lines, one per call of the save state: "Version 2.00",
/// "Sides %d", "Segs %d", the gravity object's name (or "(none)"), "Damping %f", "Spring %f",
/// "Type %d", "Density %f". The name comes from the item information, looked up again.
void saveAnchorLines(FiberRegistry &registry, const AnchorInstance &instance,
                     const HostSaveState &state);

/// Reads the lines back, each value from its fixed column without checking the keyword.
/// Before handler version 2 one leading line (read length 32) is skipped. A version 1 block
/// has only the version, sides and segments lines. The gravity object is resolved by name on
/// the next per-frame update. Reading stops early when the load state runs out of lines.
void loadAnchorLines(const FiberRegistry &registry, AnchorInstance &instance,
                     const HostLoadState &state);

} // namespace kempt::anchor
