/*
 * Loads real shared objects through the host and checks what it then sees: the server table,
 * activation results, load errors, exported symbols and global hold counts. The probe modules come
 * from PROBE_DIR and report through the session's message log, so a test reads that log to learn
 * whether plug-in code ran. A test that activates a server or looks up a global first builds a
 * HostSession and loads the probe into it.
 */
#include "elf_symbols.h"
#include "hostapp/loader/plugin_module.h"
#include "hostapp/services/host_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using kempt::host::HostSession;
using kempt::host::LoadError;
using kempt::host::MessageLog;
using kempt::host::PluginModule;

namespace {

const std::string probeDir = PROBE_DIR;

std::string probe(const std::string &name)
{
    return probeDir + "/" + name + ".p";
}

// Only LoadError is turned into text; any other exception escapes and fails the calling test.
std::string loadErrorOf(const std::string &path)
{
    try {
        PluginModule::load(path);
    } catch (const LoadError &e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(PluginLoader, ListsServersInTableOrderAndActivatesByClassAndName)
{
    HostSession session;
    PluginModule &module = session.plugins().load(probe("probe"));
    // The probe's table ends with a third, null record, so a size of two shows that the end mark
    // is not listed. ASSERT stops here because the next lines index the list.
    ASSERT_EQ(module.servers().size(), 2u);
    EXPECT_EQ(module.servers()[0].className, "MeshDataEdit");
    EXPECT_EQ(module.servers()[0].name, "Probe");
    EXPECT_EQ(module.servers()[1].className, "Global");
    EXPECT_EQ(module.servers()[1].name, "PROBE_Service");

    EXPECT_EQ(session.activate("MeshDataEdit", "Probe", nullptr), HOST_DONE);
    EXPECT_EQ(session.activate("MeshDataEdit", "Nobody", nullptr), -1);
    EXPECT_EQ(session.activate("Global", "Probe", nullptr), -1); // right name, wrong class
    // Only the first activation reached the probe, so there is one message. Its second line reads
    // "version 3" only when the host passes 3 as the version.
    ASSERT_EQ(session.messages().messages().size(), 1u);
    EXPECT_EQ(session.messages().messages()[0].line1, "probe activated");
    EXPECT_EQ(session.messages().messages()[0].line2, "version 3");
}

TEST(PluginLoader, ShutDownRunsWhenTheModuleIsUnloaded)
{
    HostSession session;
    session.plugins().load(probe("probe"));
    // Needed before unloading: the probe keeps the global function when activated, and without it
    // its shutdown returns without a message.
    ASSERT_EQ(session.activate("MeshDataEdit", "Probe", nullptr), HOST_DONE);
    session.plugins().clear();
    ASSERT_EQ(session.messages().messages().size(), 2u);
    EXPECT_EQ(session.messages().messages()[1].line1, "probe shut down");
}

TEST(PluginLoader, RejectsFilesThatAreNotPlugins)
{
    const std::string text = std::string(KEMPT_BINARY_DIR) + "/tests/not_a_plugin.p";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load.
    std::ofstream(text) << "this is text, not a shared object\n";
    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {probe("probe_bad_sync"), "wrong sync word 0x4121995"},
        {probe("probe_bad_version"), "system version 7 is not supported"},
        {probe("probe_no_descriptor"), "no _mod_descrip symbol"},
        {probe("probe_startup_fails"), "start-up failed"},
        {text, "not a plug-in file"},
        {probeDir + "/missing.p", "missing.p: no such file"},
        {probeDir, "not a plug-in file (a directory)"},
        // A bare name is a file of the current folder, not a library on the search path.
        {"libm.so.6", "libm.so.6: no such file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::string message = loadErrorOf(c.path);
        EXPECT_NE(message.find(c.path), std::string::npos) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

TEST(PluginLoader, EverySuitePluginExportsOnlyItsDescriptor)
{
    for (const char *name : {"plexmod", "anchor", "comptress", "lustra"}) {
        SCOPED_TRACE(name);
        // The whole list is compared, so one extra export fails just as a missing descriptor does.
        auto symbols = exportedSymbols(std::string(KEMPT_PLUGIN_DIR) + "/" + name + ".p");
        EXPECT_EQ(symbols, std::vector<std::string>{"_mod_descrip"});
    }
}

TEST(GlobalLookup, AnswersPluginGlobalsAndCountsAcquires)
{
    HostSession session;
    session.plugins().load(probe("probe"));
    HostGlobalFunc global = HostSession::globalFunction();

    // Must match the plug-in's own struct field for field, since the lookup's result is cast to
    // it.
    struct ProbeService {
        int magic;
        int requests;
    };
    auto *service = static_cast<ProbeService *>(global("PROBE_Service", HOST_GLOBAL_ACQUIRE));
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->magic, 42);
    EXPECT_EQ(global("probe_service", HOST_GLOBAL_TRANSIENT), nullptr); // names are exact
    EXPECT_EQ(global("Nothing Here", HOST_GLOBAL_ACQUIRE), nullptr);
    // A failed acquire must leave no hold behind.
    EXPECT_EQ(session.globals().holdCount("Nothing Here"), 0);

    EXPECT_EQ(session.globals().holdCount("PROBE_Service"), 1);
    EXPECT_EQ(session.globals().unbalanced().size(), 1u);
    global("PROBE_Service", HOST_GLOBAL_RELEASE);
    EXPECT_EQ(session.globals().holdCount("PROBE_Service"), 0);
    EXPECT_TRUE(session.globals().unbalanced().empty());
    // A surplus release takes the count below zero instead of stopping there.
    global("PROBE_Service", HOST_GLOBAL_RELEASE);
    EXPECT_EQ(session.globals().holdCount("PROBE_Service"), -1);
}
