#pragma once

#include "anchor/anchor_module.h"

namespace kempt::anchor {

/// A new instance with the defaults of the shared record and `object` = item, appended at the
/// tail of the registry's list. Null when it cannot be allocated.
AnchorInstance *createAnchorInstance(FiberRegistry &registry, HostItemID item);

/// Unlinks the instance from the registry's list and releases it with its point positions,
/// segment states and the compositor's texture record.
void destroyAnchorInstance(FiberRegistry &registry, AnchorInstance *instance);

/// What an instance gives a copy of it (the host cloning an object): the model counts only.
void copyAnchorInstance(const AnchorInstance &source, AnchorInstance &destination, HostItemID item);

/// The host's one-line description, written into the module's buffer. A coordinate type
/// outside 0..3 leaves the buffer as it was.
const char *describeAnchorInstance(AnchorModule &module, const AnchorInstance &instance);

/// The items the instance depends on: { gravityObject, 0 } in the module's list.
const HostItemID *anchorUsedItems(AnchorModule &module, const AnchorInstance &instance);

/// Applies the host's id changes: pairs old, new, ... ending with an old id of 0.
void changeAnchorItemIds(AnchorInstance &instance, const HostItemID *pairs);

} // namespace kempt::anchor
