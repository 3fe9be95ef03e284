// The one guard around every callback the host makes into a plug-in whose work may throw (an
// activation, a panel's control, draw, mouse and key callbacks): no exception crosses back into
// the host. A failure that escapes the work is shown once, as `line1` and FAILURE_ADVICE, and
// the callback returns `failed`.
#pragma once

#include "host/services.h"
#include "pluginkit/messages.h"

namespace kempt::pluginkit {

/// Runs `work()` and returns its result, or shows the failure and returns `failed`.
/// `messages` (a HostMessageFuncs pointer, const or not) is read only after a failure, so the
/// work may look the service up itself.
template <typename Result, typename Work, typename Messages>
Result guardEntry(Messages *const &messages, const char *line1, Result failed, Work &&work) noexcept
{
    try {
        return work();
    } catch (...) {
        showError(messages, line1, FAILURE_ADVICE);
        return failed;
    }
}

/// The same for a callback without a result.
template <typename Work, typename Messages>
void guardEntry(Messages *const &messages, const char *line1, Work &&work) noexcept
{
    guardEntry(messages, line1, 0, [&] {
        work();
        return 0;
    });
}

} // namespace kempt::pluginkit
