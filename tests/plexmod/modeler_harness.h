// Runs the Modeler tool end to end: plexmod.p loaded with dlopen into a host session with the
// real mesh edit and the headless panel service, its panel answered by a panel script. The
// controls are recorded when the panel opens and after the script has run, before the panel
// closes for good; a hook may look at the panel at that point too.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/module.h"
#include "host/panels.h"
#include "hostapp/mesh/mesh.h"
#include "hostapp/mesh_edit/mesh_edit_session.h"
#include "hostapp/panels/panel_service.h"
#include "hostapp/services/host_session.h"

namespace kempt::plexmod::test {

using host::Mesh;

/// Appends a square on `surface` with corners c - u - v, c + u - v, c + u + v, c - u + v,
/// facing the side from which they run clockwise. A surface new to the mesh gets a SURF block
/// with a colour, so the tool keeps its name.
void addSquare(Mesh &mesh, const double c[3], const double u[3], const double v[3],
               const std::string &surface);

/// `count` unit squares in a row in the plane y = 0, facing +y; square i is on surfaces[i].
Mesh squareRow(const std::vector<std::string> &surfaces);

/// The cube [-1, 1]^3 of six outward-facing squares, all on `surface`.
Mesh cube(const std::string &surface);

/// A control as it stood: kind, label (blanks trimmed), place and value.
struct ControlRecord {
    std::string kind;
    std::string label;    // blanks trimmed, as scripts name it
    std::string rawLabel; // as the tool gave it
    int x = 0;
    int y = 0;
    int intValue = 0;
    double floatValue = 0.0;
    std::string text;
    std::vector<std::string> items;
};

/// The Modeler panel's controls, in creation order.
using PanelRecord = std::vector<ControlRecord>;

/// The control labelled `label`, or of kind KIND#N; fails the test when there is none.
const ControlRecord &control(const PanelRecord &panel, const std::string &name);

class ModelerRun {
public:
    explicit ModelerRun(Mesh mesh);
    ~ModelerRun();
    ModelerRun(const ModelerRun &) = delete;
    ModelerRun &operator=(const ModelerRun &) = delete;

    host::HostSession session;
    host::PanelService panels;

    /// Runs the tool once with `script` answering its panel (one action a line), closing with
    /// OK when the actions run out. Returns the activation's status.
    int run(const std::string &script, int version = host::HostSession::interfaceVersion);

    /// Replaces the panel services the tool finds (null: none served).
    void servePanels(HostPanelServices *table);
    /// Called with the Modeler panel after its script has run, while it is still alive.
    std::function<void(host::Panel &)> afterScript;

    host::MeshEditSession &edit() { return *edit_; }
    Mesh &mesh() { return mesh_; }
    const Mesh &original() const { return original_; }
    /// What the last run's build added, as a mesh of its own.
    Mesh added() const;

    bool panelOpened() const { return opened_; }
    bool panelAccepted() const { return accepted_; }
    const PanelRecord &atOpen() const { return atOpen_; }
    const PanelRecord &atClose() const { return atClose_; }
    /// The messages the tool showed, as "error: LINE1 / LINE2" lines.
    std::vector<std::string> messages();

private:
    static int watchedOpen(HostPanelID panel, int flags);
    static PanelRecord record(host::Panel &panel);

    Mesh mesh_;
    Mesh original_;
    std::unique_ptr<host::MeshEditSession> edit_;
    HostPanelServices watchTable_{};
    HostPanelServices *served_ = nullptr;
    HostPanelID mainPanel_ = nullptr;
    bool opened_ = false;
    bool accepted_ = false;
    PanelRecord atOpen_;
    PanelRecord atClose_;
    static ModelerRun *current_;
};

} // namespace kempt::plexmod::test
