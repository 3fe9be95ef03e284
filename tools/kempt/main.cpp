// kempt: the command-line tool of the host.
#include "hostapp/panels/panel_script.h"
#include "hostapp/services/temporary_files.h"
#include "tools/kempt/commands.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <string>

namespace kempt::cli {

void printError(const std::string &problem, const std::string &advice)
{
    // Printable, so that a NUL does not cut the message and bytes from a file cannot drive the
    // terminal.
    std::fprintf(stderr, "kempt: %s\n", host::printableText(problem).c_str());
    if (!advice.empty())
        std::fprintf(stderr, "       %s\n", host::printableText(advice).c_str());
}

namespace {

std::string commandList(const CLI::App &app)
{
    std::string names;
    for (const CLI::App *command : app.get_subcommands([](const CLI::App *) { return true; }))
        names += (names.empty() ? "" : ", ") + command->get_name();
    return names;
}

// The subcommand named on the command line (the first word that names one), or null.
const CLI::App *namedCommand(const CLI::App &app, int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        for (const CLI::App *command : app.get_subcommands([](const CLI::App *) { return true; }))
            if (command->get_name() == argv[i])
                return command;
    return nullptr;
}

// A parse error in the words every other message uses: "kempt: " or "kempt COMMAND: ", the
// problem, and the advice to read the help.
int reportParseError(const CLI::App &app, const CLI::ParseError &error, int argc, char **argv)
{
    const CLI::App *command = namedCommand(app, argc, argv);
    std::string problem = error.what();
    if (problem.size() > 1 && std::islower(static_cast<unsigned char>(problem[1])))
        problem[0] = char(std::tolower(static_cast<unsigned char>(problem[0])));
    if (command) {
        printError(command->get_name() + ": " + problem,
                   "Run kempt " + command->get_name() + " --help for its options.");
        return EXIT_USAGE;
    }
    printError(problem, "The commands are " + commandList(app) +
                            "; run kempt --help, or kempt COMMAND --help for a command's options.");
    return EXIT_USAGE;
}

// Help shows what a value is rather than the parser's type tags (TEXT, INT): a positional
// argument is named already, and an option not given a name of its own takes its kind's.
void nameOptionValues(CLI::App &command)
{
    static const std::map<std::string, std::string> textValues = {
        {"frames", "A-B"},     {"shard", "I/N"},   {"set", "LABEL=VALUE"}, {"object", "NAME"},
        {"surface", "NAME"},   {"script", "FILE"}, {"preview", "PNG"},     {"depth", "PATTERN"},
        {"output", "PATTERN"}, {"sheet", "PNG"},   {"partition", "NAME"},  {"time", "H:MM:SS"}};
    for (CLI::Option *option : command.get_options()) {
        const std::string type = option->get_type_name();
        const bool number =
            type.rfind("INT", 0) == 0 || type.rfind("UINT", 0) == 0 || type.rfind("FLOAT", 0) == 0;
        if (type.rfind("TEXT", 0) != 0 && !number)
            continue;
        if (option->get_lnames().empty() && option->get_snames().empty()) {
            option->type_name("");
            continue;
        }
        std::string name = option->get_lnames().empty() ? "" : option->get_lnames().front();
        if (name.empty() && !option->get_snames().empty() && option->get_snames().front() == "o")
            name = "output";
        const auto known = textValues.find(name);
        option->type_name(number ? "N" : known != textValues.end() ? known->second : "VALUE");
    }
    for (CLI::App *sub : command.get_subcommands([](const CLI::App *) { return true; }))
        nameOptionValues(*sub);
}

} // namespace

} // namespace kempt::cli

int main(int argc, char **argv)
{
    using namespace kempt::cli;
    CLI::App app{"kempt: grow, animate, shade and render fibers with the kempt plug-ins"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "kempt " KEMPT_VERSION, "Print kempt's version and exit");
    CommandRun run;
    addServersCommand(app, run);
    addGrowCommand(app, run);
    addAnimateCommand(app, run);
    addPanelCommand(app, run);
    addContactSheetCommand(app, run);
    addFarmCommand(app, run);
    addGifCommand(app, run);
    addDemoCommand(app, run);
    addRenderCommand(app, run);
    nameOptionValues(app);
    // The first word is the command: one that is none is named as such, with the list.
    if (argc < 2) {
        printError("give a command: " + commandList(app),
                   "Run kempt --help, or kempt COMMAND --help for a command's options.");
        return EXIT_USAGE;
    }
    const std::string first = argv[1];
    if (first[0] == '-' && first != "-h" && first != "--help" && first != "--version") {
        printError(first + " is not an option of kempt itself",
                   "Options follow the command (kempt COMMAND --help lists them); the commands "
                   "are " +
                       commandList(app) + ".");
        return EXIT_USAGE;
    }
    if (first[0] != '-' && !namedCommand(app, 2, argv)) {
        printError(std::string(argv[1]) + " is not a kempt command",
                   "The commands are " + commandList(app) +
                       "; run kempt --help for what each does.");
        return EXIT_USAGE;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        return reportParseError(app, e, argc, argv);
    }
    // Outputs are written under temporary names; an interrupt removes them.
    kempt::host::removeTemporariesOnSignals();
    try {
        return run ? run() : EXIT_USAGE;
    } catch (const std::bad_alloc &) {
        printError("ran out of memory",
                   "Nothing was written. The job needs more memory than this machine can give "
                   "it; make it smaller (fewer fibers, segments, sides or frames).");
        return EXIT_ERROR;
    } catch (const std::exception &e) {
        printError(e.what());
        return EXIT_ERROR;
    }
}
