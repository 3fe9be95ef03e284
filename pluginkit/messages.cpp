/*
 * Passes one or two lines of text to the host's message functions, dropping them when the table or
 * the function in it is null.
 */
#include "pluginkit/messages.h"

namespace kempt::pluginkit {

void showError(const HostMessageFuncs *messages, const char *line1, const char *line2)
{
    if (messages && messages->error)
        messages->error(line1, line2);
}

void showInfo(const HostMessageFuncs *messages, const char *line1, const char *line2)
{
    if (messages && messages->info)
        messages->info(line1, line2);
}

void showErrorThrough(HostGlobalFunc global, const char *line1, const char *line2)
{
    // Only the look-up itself is tested here; showError copes with a null result.
    if (global != nullptr)
        showError(static_cast<const HostMessageFuncs *>(
                      global(HOST_MESSAGES_NAME, HOST_GLOBAL_TRANSIENT)),
                  line1, line2);
}

} // namespace kempt::pluginkit
