// kempt: the command-line tool of the host.
#include "tools/kempt/commands.h"

#include <cstdio>
#include <exception>

namespace kempt::cli {

void printError(const std::string &problem, const std::string &advice)
{
    std::fprintf(stderr, "kempt: %s\n", problem.c_str());
    if (!advice.empty())
        std::fprintf(stderr, "       %s\n", advice.c_str());
}

} // namespace kempt::cli

int main(int argc, char **argv)
{
    using namespace kempt::cli;
    CLI::App app{"kempt: grow, animate, shade and render fibers with the kempt plug-ins"};
    app.require_subcommand(1);
    CommandRun run;
    addServersCommand(app, run);
    addGrowCommand(app, run);
    addAnimateCommand(app, run);
    addPanelCommand(app, run);
    addContactSheetCommand(app, run);
    addFarmCommand(app, run);
    addGifCommand(app, run);
    addDemoCommand(app, run);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        app.exit(e);
        return exitUsage;
    }
    try {
        return run ? run() : exitUsage;
    } catch (const std::exception &e) {
        printError(e.what());
        return exitFailure;
    }
}
