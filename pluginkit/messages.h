// The one way a plug-in speaks to the user: the host's "Info Messages" service. A null service
// (a host without it) or a service without the function shows nothing.
#pragma once

#include "host/module.h"
#include "host/services.h"

namespace kempt::pluginkit {

/// The second line shown when a host callback stops on an unexpected failure.
inline constexpr const char *FAILURE_ADVICE = "There may not be enough memory";

void showError(const HostMessageFuncs *messages, const char *line1, const char *line2 = nullptr);
void showInfo(const HostMessageFuncs *messages, const char *line1, const char *line2 = nullptr);

/// An error through the "Info Messages" the global look-up serves at this moment.
void showErrorThrough(HostGlobalFunc global, const char *line1, const char *line2 = nullptr);

} // namespace kempt::pluginkit
