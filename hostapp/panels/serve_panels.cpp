/*
 * Connects a panel service to a host session; the look-up and file queue are set before the table
 * is published, so its callers find both ready.
 */
#include "hostapp/panels/serve_panels.h"

#include "host/panels.h"
#include "hostapp/panels/panel_service.h"
#include "hostapp/services/host_session.h"

namespace kempt::host {

void servePanels(HostSession &session, PanelService &panels)
{
    panels.setHostLookup(HostSession::globalFunction());
    panels.setFileAnswerQueue(
        [&session](const std::string &path) { session.files().queueAnswer(path); });
    session.globals().serve(HOST_PANEL_SERVICES_NAME, panels.table());
}

} // namespace kempt::host
