/*
 * Builds small test meshes and drives the plug-in over them with a scripted panel. The mesh
 * builders both go through addSquare. Constructing a ModelerRun loads the plug-in, starts an edit
 * session on its mesh and serves a panel table whose open call is diverted. run then activates the
 * tool, and the diverted call forwards to the real panel service, copying the first panel's
 * controls before and after. Those copies stay until the next run clears them.
 */
#include "modeler_harness.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "host/mesh_edit.h"
#include "hostapp/mesh/lwob.h"

namespace kempt::plexmod::test {

namespace {

std::uint32_t pointAt(Mesh &mesh, const double c[3], double su, const double u[3], double sv,
                      const double v[3])
{
    return host::addPoint(mesh, {c[0] + su * u[0] + sv * v[0], c[1] + su * u[1] + sv * v[1],
                                 c[2] + su * u[2] + sv * v[2]});
}

} // namespace

void addSquare(Mesh &mesh, const double c[3], const double u[3], const double v[3],
               const std::string &surface)
{
    // Squares that share a surface name share one entry, so the lookup below finds a surface
    // whether it is old or was just added.
    if (!host::findSurface(mesh, surface)) {
        std::vector<std::uint8_t> block;
        const std::uint8_t colour[4] = {200, 120, 60, 0};
        host::appendSurfSubchunk(block, "COLR", colour);
        mesh.surfaces.push_back({surface, block});
    }
    const std::uint32_t surfaceIndex = *host::findSurface(mesh, surface);
    // The order sets the facing: with u = (0, 0, 1), v = (1, 0, 0) and c at the origin it gives
    // (-1, 0, -1), (-1, 0, 1), (1, 0, 1), (1, 0, -1), which faces +y.
    const std::uint32_t corners[4] = {pointAt(mesh, c, -1, u, -1, v), pointAt(mesh, c, 1, u, -1, v),
                                      pointAt(mesh, c, 1, u, 1, v), pointAt(mesh, c, -1, u, 1, v)};
    host::addPolygon(mesh, corners, surfaceIndex);
}

Mesh squareRow(const std::vector<std::string> &surfaces)
{
    Mesh mesh;
    for (size_t i = 0; i < surfaces.size(); ++i) {
        // Seen from +y the corners run clockwise (the host's left-handed front side).
        const double c[3] = {0.5 + static_cast<double>(i), 0.0, 0.5};
        // Half edges of 0.5 make unit sides: square 2, centred at x = 2.5, spans x 2 to 3 and z 0
        // to 1.
        const double u[3] = {0.0, 0.0, 0.5};
        const double v[3] = {0.5, 0.0, 0.0};
        addSquare(mesh, c, u, v, surfaces[i]);
    }
    return mesh;
}

Mesh cube(const std::string &surface)
{
    Mesh mesh;
    // Centre and two half-edge axes per face; u x v points outward, the host's front normal of
    // the corners in this order.
    const double faces[6][3][3] = {
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const auto &face : faces)
        addSquare(mesh, face[0], face[1], face[2], surface);
    return mesh;
}

const ControlRecord &control(const PanelRecord &panel, const std::string &name)
{
    const size_t hash = name.find('#');
    if (hash != std::string::npos) {
        const std::string kind = name.substr(0, hash);
        // N counts from 1, and only records of the right kind lower it: for KIND#2 the first match
        // leaves 1, the second reaches 0 and is returned.
        int wanted = std::stoi(name.substr(hash + 1));
        for (const ControlRecord &record : panel)
            if (record.kind == kind && --wanted == 0)
                return record;
    } else {
        for (const ControlRecord &record : panel)
            if (record.label == name)
                return record;
    }
    // The failure doesn't stop the test, so a reference must still be returned; the static record
    // outlives the call.
    ADD_FAILURE() << "the panel has no control " << name;
    static const ControlRecord none;
    return none;
}

// The open callback carries no user pointer, so it finds its run here; the run constructed last is
// the one watched.
ModelerRun *ModelerRun::current_ = nullptr;

// original_ copies mesh_, not the moved-from parameter, which relies on mesh_ being declared
// first.
ModelerRun::ModelerRun(Mesh mesh) : mesh_(std::move(mesh)), original_(mesh_)
{
    // Before the plug-in, so that its GL calls reach the panels' contexts (as kempt grow does
    // when someone may look).
    EXPECT_TRUE(host::loadOpenGl());
    session.plugins().load(std::string(KEMPT_PLUGIN_DIR) + "/plexmod.p");
    edit_ = std::make_unique<host::MeshEditSession>(mesh_, "test");
    host::MeshEditSession::serve(session.globals());
    panels.setHostLookup(host::HostSession::globalFunction());
    // Only open is replaced in this copy; the service's own table stays intact for watchedOpen to
    // forward to.
    watchTable_ = *panels.table();
    watchTable_.open = &ModelerRun::watchedOpen;
    servePanels(&watchTable_);
    current_ = this;
}

ModelerRun::~ModelerRun()
{
    current_ = nullptr;
    // watchTable_ is destroyed before session, so its entry is withdrawn while both still exist.
    session.globals().withdraw(HOST_PANEL_SERVICES_NAME);
}

void ModelerRun::servePanels(HostPanelServices *table)
{
    served_ = table;
    if (table)
        session.globals().serve(HOST_PANEL_SERVICES_NAME, table);
    else
        session.globals().withdraw(HOST_PANEL_SERVICES_NAME);
}

int ModelerRun::run(const std::string &script, int version)
{
    // A null handle makes watchedOpen treat the next panel opened as the main one.
    mainPanel_ = nullptr;
    opened_ = false;
    accepted_ = false;
    atOpen_.clear();
    atClose_.clear();
    session.messages().clear();
    host::PanelScript parsed = host::PanelScript::parse(script, "test script");
    EXPECT_FALSE(parsed.hasError()) << parsed.error();
    panels.setScript(std::move(parsed));
    // Compared with the state before, not with false, so a test may run the tool while an edit is
    // already open.
    const bool editOpenBefore = edit_->editOpen();
    const int status = session.plugins().activate(
        HOST_CLASS_MESH_DATA_EDIT, "Plexa", version, host::HostSession::globalFunction(),
        reinterpret_cast<void *>(host::MeshEditSession::beginFunction()));
    EXPECT_EQ(edit_->editOpen(), editOpenBefore) << "the tool left its mesh edit open";
    EXPECT_TRUE(panels.panels().empty()) << "the tool left a panel alive";
    return status;
}

Mesh ModelerRun::added() const
{
    return host::meshOfAdditions(mesh_, edit_->lastAdditions());
}

std::vector<std::string> ModelerRun::messages()
{
    std::vector<std::string> lines;
    for (const auto &message : session.messages().messages())
        lines.push_back(
            std::string(message.kind == host::MessageLog::Kind::Error ? "error: " : "info: ") +
            message.line1 + (message.line2.empty() ? "" : " / " + message.line2));
    return lines;
}

PanelRecord ModelerRun::record(host::Panel &panel)
{
    PanelRecord records;
    for (const auto &owned : panel.controls()) {
        const host::Control &control = *owned;
        ControlRecord r;
        r.kind = host::controlKindName(control.kind());
        r.label = std::string(control.trimmedLabel());
        r.rawLabel = control.label();
        r.x = control.x();
        r.y = control.y();
        r.intValue = control.intValue();
        r.floatValue = control.floatValue();
        r.text = control.textValue();
        for (const host::ControlItem &item : control.items())
            r.items.push_back(item.text);
        records.push_back(std::move(r));
    }
    return records;
}

int ModelerRun::watchedOpen(HostPanelID handle, int flags)
{
    ModelerRun *run = current_;
    host::Panel *panel = host::PanelService::livePanel(handle);
    if (!run || !panel)
        return 0;
    const bool first = !run->mainPanel_;
    if (first) {
        // Set before forwarding, so a panel opened while this one is still open isn't taken for
        // the main one.
        run->mainPanel_ = handle;
        run->atOpen_ = record(*panel);
    }
    // Goes through the service's own table; calling through watchTable_ would come straight back
    // here.
    const int result = run->panels.table()->open(handle, flags);
    if (first) {
        run->opened_ = true;
        run->accepted_ = result != 0;
        // Copied before returning to the tool, which may then destroy the panel.
        run->atClose_ = record(*panel);
        if (run->afterScript)
            run->afterScript(*panel);
    }
    return result;
}

} // namespace kempt::plexmod::test
