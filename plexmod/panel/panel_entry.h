// The entry of every callback the Modeler panel makes (control events and draws, the panel's
// draw, mouse and keys): its data is the run's ModelerState, and the work runs inside the one
// guard of pluginkit/host_entry.h, so a failure shows CHANGE_FAILED once and never reaches the
// host.
#pragma once

#include "plexmod/panel/modeler_state.h"
#include "plexmod/util/messages.h"
#include "pluginkit/host_entry.h"

namespace kempt::plexmod {

/// Runs `work(state)` for the state `data` points to; nothing without one.
template <typename Work> void panelEntry(void *data, Work &&work) noexcept
{
    auto *state = static_cast<ModelerState *>(data);
    if (!state)
        return;
    pluginkit::guardEntry(state->messages, CHANGE_FAILED, [&] { work(*state); });
}

} // namespace kempt::plexmod
