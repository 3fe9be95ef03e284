#pragma once

namespace kempt::host {

class HostSession;
class PanelService;

/// Serves the panel services in a host session: "LWPanelServices" answers with the service's
/// table, the service reaches the session's own services through its look-up, and `file PATH`
/// answers the session's "File Request".
///
/// \pre the service outlives its serving: destroy it before the session, or withdraw the name.
void servePanels(HostSession &session, PanelService &panels);

} // namespace kempt::host
