#pragma once

#include "host/layout.h"
#include "host/module.h"
#include "hostapp/panels/panel_service.h"
#include "hostapp/panels/serve_panels.h"
#include "hostapp/services/host_session.h"
#include "tests/hostapp/panels/probe/panel_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kempt::host::testing {

/// A host session with the panel services served, a scene of two objects ("Cube", "Sphere")
/// behind "LW Item Info", and the probe plug-in loaded through dlopen.
class ProbeRun {
public:
    ProbeRun();

    /// Activates the probe with the script answering its panels; returns the activation's
    /// status. log() then holds every line the probe reported, in order.
    int run(std::string_view script);
    int run(PanelScript script);

    const std::vector<std::string> &log() const { return log_; }
    /// The lines that begin with prefix, in order.
    std::vector<std::string> linesStartingWith(std::string_view prefix) const;
    /// The rest of the one line that begins with "final NAME ", or "(missing)".
    std::string finalValue(std::string_view name) const;
    /// The first line beginning with prefix, or "(missing)".
    std::string first(std::string_view prefix) const;
    /// Panel coordinates of a control's hot area as the probe reported them ("view", "second").
    std::vector<int> hotRect(std::string_view name) const;

    HostSession session;
    PanelService panels;

private:
    std::vector<std::string> log_;
};

} // namespace kempt::host::testing
