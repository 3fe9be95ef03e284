/*
 * Runs the built kempt binary through runCommand and checks the exit status, standard output and
 * standard error of its servers command. The cases tell three statuses apart: 0 for a full
 * listing, 1 when a given file is not a plug-in, and 2 for a wrong command line.
 */
#include "run_command.h"

#include <gtest/gtest.h>

namespace {

std::string plugin(const char *name)
{
    return std::string(KEMPT_PLUGIN_DIR) + "/" + name + ".p";
}

} // namespace

TEST(KemptServers, ListsTheServersOfTheFourPlugins)
{
    // The output is compared as one string, so the order of the plug-ins on the command line and
    // of the servers within each one both count.
    CommandResult result =
        runCommand(kemptBinary() + " servers " + plugin("plexmod") + " " + plugin("anchor") + " " +
                   plugin("comptress") + " " + plugin("lustra"));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "MeshDataEdit Plexa\n"
                          "DisplacementHandler ZANTO_Anchor\n"
                          "DisplacementInterface ZANTO_Anchor\n"
                          "Global KEMPT_Server\n"
                          "PixelFilterHandler ZANTO_Vcomp_pre\n"
                          "PixelFilterHandler ZANTO_Vcomp\n"
                          "PixelFilterInterface ZANTO_Vcomp\n"
                          "ShaderHandler ZANTO_Lustra\n"
                          "ShaderInterface ZANTO_Lustra\n");
    EXPECT_EQ(result.err, "");
}

TEST(KemptServers, ReportsAFileThatIsNotAPlugin)
{
    const std::string notPlugin = std::string(KEMPT_SOURCE_DIR) + "/README.md";
    // The good plug-in goes first, so its line in the output shows that a later failure doesn't
    // discard earlier listings.
    CommandResult result =
        runCommand(kemptBinary() + " servers " + plugin("plexmod") + " " + notPlugin);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "MeshDataEdit Plexa\n"); // the files before it were listed
    EXPECT_NE(result.err.find(notPlugin + ": not a plug-in file"), std::string::npos) << result.err;
}

TEST(KemptServers, UsageErrorsExitWithTwo)
{
    EXPECT_EQ(runCommand(kemptBinary() + " servers").status, 2);
    EXPECT_EQ(runCommand(kemptBinary() + " no-such-command").status, 2);
    CommandResult help = runCommand(kemptBinary() + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("servers"), std::string::npos);
}
