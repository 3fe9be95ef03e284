// The texts plexmod shows in more than one place, kept here so each is written once. They go
// out through the plug-ins' one message helper (pluginkit/messages.h), which this header
// brings into plexmod.
#pragma once

#include "host/services.h"
#include "pluginkit/messages.h"

namespace kempt::plexmod {

using pluginkit::showError;
using pluginkit::showInfo;

/// The text of an allocation that failed inside the tool.
inline constexpr const char *NO_MEMORY = "no memory";

/// The two lines shown when a host callback into the tool stops on an unexpected failure: the
/// run as a whole, and one change made in the panel.
inline constexpr const char *RUN_FAILED = "The fiber modeler stopped on an internal error";
inline constexpr const char *CHANGE_FAILED = "The fiber modeler could not finish that change";

/// Shows NO_MEMORY as an error and returns 1, the value that stops a polygon scan.
int reportNoMemory(const HostMessageFuncs *messages);

} // namespace kempt::plexmod
