// kempt grow --list-controls and kempt panel --list-controls: the controls of the panel the
// plug-in opens, as a script reaches them.
#pragma once

#include "hostapp/panels/panel_service.h"

#include <string>

namespace kempt::cli {

/// Acts for the user on the first panel whose actions run out: lists its controls on standard
/// output, one a line, TAB-separated: the tab that shows it ("-" for one shown on every tab),
/// the name --set takes (its label, or TAB/LABEL where several share one), its kind, its range
/// (a slider's LOW..HIGH, the items of a choice or pop-up), and its value when the panel
/// opened. The tab row is switched through every tab, as a user would, to learn the tabs; the
/// panel then closes as the script ends it.
class ControlLister : public host::PanelDriver {
public:
    void drive(host::PanelService &service, host::Panel &panel) override;
    bool listed() const { return listed_; }

private:
    bool listed_ = false;
};

/// Asks for the controls of the panel the command opens to be listed (--list-controls).
void listControlsOfNextPanel();
/// Where a command opens a plug-in's panel: with --list-controls, the lister drives it.
void attachControlLister(host::PanelService &panels);
/// Whether --list-controls was asked for.
bool listingControls();

} // namespace kempt::cli
