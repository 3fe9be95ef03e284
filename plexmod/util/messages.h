// The one way plexmod speaks to the user: the host's "Info Messages" service. Every layer shows
// its messages through these functions, and the texts that more than one place shows are kept
// here, so each is written once. A null service (a host without it) shows nothing.
#pragma once

#include "host/services.h"

namespace kempt::plexmod {

/// The text of an allocation that failed inside the tool.
inline constexpr const char *NO_MEMORY = "no memory";

/// The two lines shown when a host callback into the tool stops on an unexpected failure: the
/// run as a whole, and one change made in the panel.
inline constexpr const char *RUN_FAILED = "The fiber modeler stopped on an internal error";
inline constexpr const char *CHANGE_FAILED = "The fiber modeler could not finish that change";
inline constexpr const char *FAILURE_ADVICE = "There may not be enough memory";

void showError(const HostMessageFuncs *messages, const char *line1, const char *line2 = nullptr);
void showInfo(const HostMessageFuncs *messages, const char *line1, const char *line2 = nullptr);

/// Shows NO_MEMORY as an error and returns 1, the value that stops a polygon scan.
int reportNoMemory(const HostMessageFuncs *messages);

} // namespace kempt::plexmod
