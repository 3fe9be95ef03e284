// kempt: the command-line tool of the host.
#include "hostapp/panels/panel_script.h"
#include "hostapp/services/nearest_name.h"
#include "hostapp/services/temporary_files.h"
#include "tools/kempt/commands.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <map>
#include <new>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

std::vector<std::string> commandNames(const CLI::App &app)
{
    std::vector<std::string> names;
    for (const CLI::App *command : app.get_subcommands([](const CLI::App *) { return true; }))
        names.push_back(command->get_name());
    return names;
}

std::string commandList(const CLI::App &app)
{
    std::string names;
    for (const std::string &name : commandNames(app))
        names += (names.empty() ? "" : ", ") + name;
    return names;
}

// "; did you mean "X"?" for a name typed wrong: the nearest by spelling, or else the only name
// the typed one begins (rend for render); empty when nothing fits.
std::string suggestion(const std::string &typed, const std::vector<std::string> &names)
{
    std::string guess = host::didYouMean(typed, names);
    if (guess.empty() && typed.size() >= 2) {
        std::vector<std::string> starting;
        for (const std::string &name : names)
            if (name.size() > typed.size() && name.compare(0, typed.size(), typed) == 0)
                starting.push_back(name);
        if (starting.size() == 1)
            guess = "did you mean \"" + starting.front() + "\"?";
    }
    return guess.empty() ? "" : "; " + guess;
}

// The subcommand named on the command line, the deepest one (farm slurm), or null.
const CLI::App *namedCommand(const CLI::App &app, int argc, char **argv)
{
    const CLI::App *named = nullptr;
    const CLI::App *level = &app;
    for (int i = 1; i < argc; ++i)
        for (const CLI::App *command :
             level->get_subcommands([](const CLI::App *) { return true; }))
            if (command->get_name() == argv[i]) {
                named = level = command;
                break;
            }
    return named;
}

std::string commandPath(const CLI::App *command)
{
    std::string path;
    for (; command && command->get_parent(); command = command->get_parent())
        path = command->get_name() + (path.empty() ? "" : " " + path);
    return path;
}

// The first word after the command that looks like an option and names none of its options, or
// empty (a negative number is a value, not an option).
std::string unknownOption(const CLI::App &command, int argc, char **argv,
                          std::vector<std::string> &known)
{
    for (const CLI::Option *option : command.get_options()) {
        for (const std::string &name : option->get_lnames())
            known.push_back("--" + name);
        for (const std::string &name : option->get_snames())
            known.push_back("-" + name);
    }
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word.size() < 2 || word[0] != '-' ||
            std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.')
            continue;
        if (word == "--")
            break;
        word = word.substr(0, word.find('='));
        if (std::find(known.begin(), known.end(), word) == known.end())
            return word;
    }
    return {};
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
        const std::string path = commandPath(command);
        std::vector<std::string> options;
        // An option typed wrong is named first: the errors it causes (a required option
        // missed) follow from it.
        const std::string unknown = unknownOption(*command, argc, argv, options);
        std::smatch missing;
        static const std::regex missingValue(R"(^(-\S+): \d+ required (\S+) missing$)");
        static const std::regex unconvertible(R"(^could not convert: (-\S+) = (.*)$)");
        if (!unknown.empty())
            problem = unknown + " is not an option of " + path + suggestion(unknown, options);
        else if (std::regex_match(problem, missing, missingValue))
            problem = missing[1].str() + " needs a value (" + missing[2].str() + ")";
        else if (std::smatch value; std::regex_match(problem, value, unconvertible)) {
            // Every option that converts is a number; one given as a number was a fraction.
            const std::string text = value[2].str();
            char *end = nullptr;
            std::strtod(text.c_str(), &end);
            const bool number = !text.empty() && end && *end == '\0';
            problem = value[1].str() + " " + text +
                      (number ? " is not a whole number" : " is not a number");
        } else if (problem == "A subcommand is required" || problem == "a subcommand is required")
            problem = "give a command after " + path + ": " + commandList(*command);
        printError(path + ": " + problem, "Run kempt " + path + " --help for its options.");
        return EXIT_USAGE;
    }
    printError(problem, "The commands are " + commandList(app) +
                            "; run kempt --help, or kempt COMMAND --help for a command's options.");
    return EXIT_USAGE;
}

// Help at 80 columns: descriptions wrap at spaces under their column, never inside a "quoted
// label" nor between "(default" and its value, so that a label or a default reads whole.
class WrappingFormatter : public CLI::Formatter {
public:
    static constexpr std::size_t width = 80;

    WrappingFormatter() { column_width(30); }

    std::string make_option_desc(const CLI::Option *option) const override
    {
        return wrapped(CLI::Formatter::make_option_desc(option), width - get_column_width());
    }

    std::string make_subcommand(const CLI::App *command) const override
    {
        std::stringstream out;
        CLI::detail::format_help(out, command->get_display_name(true),
                                 wrapped(command->get_description(), width - get_column_width()),
                                 get_column_width());
        return out.str();
    }

    std::string make_description(const CLI::App *app) const override
    {
        return wrapped(CLI::Formatter::make_description(app), width);
    }

    std::string make_footer(const CLI::App *app) const override
    {
        return wrapped(CLI::Formatter::make_footer(app), width);
    }

private:
    static std::string wrapped(const std::string &text, std::size_t columns)
    {
        std::string out;
        std::size_t start = 0;
        while (true) {
            const std::size_t end = text.find('\n', start);
            out += wrappedLine(text.substr(start, end == std::string::npos ? end : end - start),
                               columns);
            if (end == std::string::npos)
                return out;
            out += '\n';
            start = end + 1;
        }
    }

    static std::string wrappedLine(const std::string &line, std::size_t columns)
    {
        // The units that must stay on one line, then filled greedily.
        std::vector<std::string> units(1);
        bool quoted = false;
        for (const char c : line) {
            if (c == ' ' && !quoted && units.back() != "(default" && !units.back().empty()) {
                units.emplace_back();
                continue;
            }
            if (c == '"')
                quoted = !quoted;
            units.back() += c;
        }
        std::string out, current;
        for (const std::string &unit : units) {
            if (!current.empty() && current.size() + 1 + unit.size() > columns) {
                out += current + '\n';
                current.clear();
            }
            current += (current.empty() ? "" : " ") + unit;
        }
        return out + current;
    }
};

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

// The exit status once what went to standard output is out: output lost on a full disk or a
// closed descriptor (`kempt servers x.p > list.txt`) fails the run instead of passing unseen.
int withStandardOutput(int status)
{
    const bool earlier = std::ferror(stdout) != 0 || std::cout.fail();
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (!earlier && flushed)
        return status;
    printError(std::string("cannot write the standard output") +
                   (error != 0 ? std::string(": ") + std::strerror(error) : std::string()),
               "What kempt printed there is incomplete.");
    return status == EXIT_OK ? EXIT_ERROR : status;
}

} // namespace

} // namespace kempt::cli

int main(int argc, char **argv)
{
    using namespace kempt::cli;
    CLI::App app{"kempt: grow, animate, shade and render fibers with the kempt plug-ins"};
    app.formatter(std::make_shared<WrappingFormatter>());
    app.require_subcommand(1);
    app.set_version_flag("--version", "kempt " KEMPT_VERSION, "Print kempt's version and exit");
    CommandRun run;
    // In the order of the work: the whole road, its steps, then the tools around them.
    addDemoCommand(app, run);
    addGrowCommand(app, run);
    addPanelCommand(app, run);
    addAnimateCommand(app, run);
    addRenderCommand(app, run);
    addContactSheetCommand(app, run);
    addGifCommand(app, run);
    addFarmCommand(app, run);
    addServersCommand(app, run);
    // After the commands, which would take it over as theirs.
    app.footer("Start with kempt demo: it grows hair on a head of its own, animates and renders "
               "it into kempt-demo/, and prints the command that repeats each step by hand. "
               "kempt COMMAND --help (or kempt help COMMAND) lists a command's options; "
               "README.md and docs/ in the source tree are the manual.");
    nameOptionValues(app);
    // The first word is the command: one that is none is named as such, with the list.
    if (argc < 2) {
        printError("give a command: " + commandList(app),
                   "Run kempt --help, or kempt COMMAND --help for a command's options.");
        return EXIT_USAGE;
    }
    // kempt help [COMMAND...] is kempt [COMMAND...] --help.
    std::vector<char *> words(argv, argv + argc);
    static char helpFlag[] = "--help";
    if (std::strcmp(argv[1], "help") == 0) {
        words.erase(words.begin() + 1);
        words.push_back(helpFlag);
        argc = int(words.size());
        argv = words.data();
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
        printError(first + " is not a kempt command" + suggestion(first, commandNames(app)),
                   "The commands are " + commandList(app) +
                       "; run kempt --help for what each does.");
        return EXIT_USAGE;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return withStandardOutput(app.exit(e));
    } catch (const CLI::CallForAllHelp &e) {
        return withStandardOutput(app.exit(e));
    } catch (const CLI::CallForVersion &e) {
        return withStandardOutput(app.exit(e));
    } catch (const CLI::ParseError &e) {
        return reportParseError(app, e, argc, argv);
    }
    // Outputs are written under temporary names; an interrupt removes them.
    kempt::host::removeTemporariesOnSignals();
    try {
        return withStandardOutput(run ? run() : EXIT_USAGE);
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
