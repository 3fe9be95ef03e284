// kempt servers FILE.p...: the servers of each plug-in file, one `CLASS NAME` line each.
#include "hostapp/services/host_session.h"
#include "tools/kempt/commands.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kempt::cli {

namespace {

struct ServersOptions {
    std::vector<std::string> files;
};

int runServers(const ServersOptions &options)
{
    host::HostSession session;
    for (const std::string &file : options.files) {
        try {
            // Loading stops at the first file that fails. The files before it have already been
            // listed, and those after it are not tried.
            host::PluginModule &module = session.plugins().load(file);
            for (const host::ServerEntry &server : module.servers())
                std::printf("%s %s\n", server.className.c_str(), server.name.c_str());
        } catch (const host::LoadError &e) {
            // Pushes out the lines buffered for earlier files, so they are written before the
            // error message.
            std::fflush(stdout);
            printError(e.what(), "Give the path of a kempt plug-in file (.p).");
            return EXIT_ERROR;
        }
    }
    return EXIT_OK;
}

} // namespace

void addServersCommand(CLI::App &app, CommandRun &run)
{
    auto options = std::make_shared<ServersOptions>();
    CLI::App *command = app.add_subcommand("servers", "List the servers of plug-in files");
    command->add_option("FILE", options->files, "plug-in files (.p)")->required();
    // The callback only stores the work in run, which the caller invokes later. Capturing the
    // shared pointer by value keeps the parsed file names alive until then, after this function
    // has returned.
    command->callback([options, &run] { run = [options] { return runServers(*options); }; });
}

} // namespace kempt::cli
