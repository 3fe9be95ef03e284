// docs_commands: runs every shell block of one documentation page as written.
//
//   docs_commands --source DIR --binary DIR PAGE.md
//
// The source tree is copied into a scratch folder (without .git and build folders), and a folder
// `build/` there links to every entry of the build folder, so that `build/kempt` and
// `build/plugins/...` in a block reach this build's tool. The blocks of the page run in order in
// that copy, each with bash -e -o pipefail, from the root of the copy, without DISPLAY and with
// kempt not on PATH. A block fails when it exits non-zero, when it ends in another folder than it
// began in (a `cd` left undone), when a file it names does not exist after it ran, or when a
// comment `# prints "TEXT"` in it names a TEXT that its output does not hold. A block
// whose previous non-blank line is
//     <!-- docs-test: skip (REASON) -->
// is not run. The page fails when its blocks leave a file that .gitignore does not ignore or
// that `make clean-docs` does not remove. Exit status 0 when every block passed, 1 otherwise,
// 2 for bad usage.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Block {
    int line = 0; // line of the opening fence, from 1
    std::string text;
    bool skipped = false;
    std::string reason;
};

const std::set<std::string> shellLanguages = {"sh", "bash", "shell"};
const std::string markerWord = "docs-test";
const std::regex skipMarker(R"(^<!-- docs-test: skip \((.*[^ ].*)\) -->$)");

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The shell blocks of a page, or false with a message for a marker that is not well formed or
// that stands before anything but a shell block.
bool extractBlocks(const std::string &page, std::istream &in, std::vector<Block> &blocks)
{
    std::string line;
    int number = 0;
    bool inFence = false, inShell = false;
    std::string fence;
    Block current;
    std::string pendingReason;
    int pendingLine = 0;
    bool ok = true;
    while (std::getline(in, line)) {
        ++number;
        const std::string text = trimmed(line);
        if (inFence) {
            if (text.rfind(fence, 0) == 0 && trimmed(text.substr(fence.size())).empty()) {
                inFence = false;
                if (inShell)
                    blocks.push_back(current);
            } else if (inShell) {
                current.text += line + "\n";
            }
            continue;
        }
        if (text.rfind("```", 0) == 0 || text.rfind("~~~", 0) == 0) {
            const size_t length = text.find_first_not_of(text[0]);
            fence = text.substr(0, length == std::string::npos ? text.size() : length);
            std::string language = trimmed(text.substr(fence.size()));
            language = language.substr(0, language.find_first_of(" {"));
            inFence = true;
            inShell = shellLanguages.count(language) != 0;
            if (pendingLine && !inShell) {
                std::cerr << page << ":" << pendingLine
                          << ": the docs-test marker stands before a block that is not sh, bash "
                             "or shell\n";
                ok = false;
            }
            current = Block{number, "", pendingLine != 0, pendingReason};
            pendingLine = 0;
            pendingReason.clear();
            continue;
        }
        if (text.empty())
            continue;
        if (pendingLine) {
            std::cerr << page << ":" << pendingLine
                      << ": the docs-test marker must be followed by a shell block\n";
            ok = false;
            pendingLine = 0;
        }
        // A marker is an HTML comment at the start of a line; the words quoted in prose or in
        // an indented example are not.
        if (line.rfind("<!--", 0) == 0 && line.find(markerWord) != std::string::npos) {
            std::smatch match;
            if (std::regex_match(text, match, skipMarker)) {
                pendingLine = number;
                pendingReason = match[1];
            } else {
                std::cerr << page << ":" << number
                          << ": a docs-test marker is written <!-- docs-test: skip (REASON) -->\n";
                ok = false;
            }
        }
    }
    if (inFence) {
        std::cerr << page << ": a code block is not closed\n";
        ok = false;
    }
    if (pendingLine) {
        std::cerr << page << ":" << pendingLine
                  << ": the docs-test marker must be followed by a shell block\n";
        ok = false;
    }
    return ok;
}

// Copies the source tree without its version control and build folders.
void copyTree(const fs::path &source, const fs::path &target)
{
    fs::create_directories(target);
    for (const fs::directory_entry &entry : fs::directory_iterator(source)) {
        const std::string name = entry.path().filename().string();
        if (name == ".git" || name.rfind("build", 0) == 0 || name == "kempt-demo")
            continue;
        fs::copy(entry.path(), target / name,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
}

// build/ in the copy: a link to every entry of the build folder.
void linkBuild(const fs::path &binary, const fs::path &target)
{
    const fs::path build = target / "build";
    fs::create_directories(build);
    for (const fs::directory_entry &entry : fs::directory_iterator(binary))
        fs::create_symlink(fs::absolute(entry.path()), build / entry.path().filename());
}

// Words of a block that name files: paths with an extension that our commands read or write.
// A word with a printf conversion (frame-%04d.obj) stands for files of that pattern.
std::vector<std::string> namedFiles(const std::string &text)
{
    static const std::regex fileWord(
        R"(^[A-Za-z0-9_./%+-]*[A-Za-z0-9_%-]\.(lwo|obj|mtl|png|jpg|exr|kset|toml|txt|p)$)");
    std::vector<std::string> names;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const size_t equals = word.find('=');
        if (equals != std::string::npos && word.rfind("--", 0) == 0)
            word = word.substr(equals + 1);
        const size_t first = word.find_first_not_of("'\"`(");
        const size_t last = word.find_last_not_of("'\"`),;:");
        if (first == std::string::npos || last == std::string::npos || last < first)
            continue;
        word = word.substr(first, last - first + 1);
        if (word.find('*') != std::string::npos || word.find("...") != std::string::npos)
            continue;
        if (std::regex_match(word, fileWord))
            names.push_back(word);
    }
    return names;
}

// The texts a block's `# prints "TEXT"` comments promise its output holds.
std::vector<std::string> promisedOutput(const std::string &text)
{
    static const std::regex prints(R"re(#\s*prints\s+"([^"]*)")re");
    std::vector<std::string> promised;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), prints);
         it != std::sregex_iterator(); ++it)
        promised.push_back((*it)[1].str());
    return promised;
}

// Whether a named file exists, relative to `root`; a pattern needs one match in its folder.
bool fileAppears(const fs::path &root, const std::string &name)
{
    const fs::path path = fs::path(name).is_absolute() ? fs::path(name) : root / name;
    if (name.find('%') == std::string::npos)
        return fs::exists(path);
    std::string pattern;
    const std::string file = path.filename().string();
    for (size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '%') {
            if (i + 1 < file.size() && file[i + 1] == '%') {
                pattern += '%';
                ++i;
                continue;
            }
            size_t j = i + 1;
            while (j < file.size() &&
                   std::string("-+ #0123456789").find(file[j]) != std::string::npos)
                ++j;
            pattern += "-?[0-9]+";
            i = j;
        } else if (std::isalnum(static_cast<unsigned char>(file[i]))) {
            pattern += file[i];
        } else {
            pattern += std::string("\\") + file[i];
        }
    }
    const std::regex matcher(pattern);
    std::error_code error;
    for (const fs::directory_entry &entry : fs::directory_iterator(path.parent_path(), error))
        if (std::regex_match(entry.path().filename().string(), matcher))
            return true;
    return false;
}

std::string contents(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string indented(const std::string &text)
{
    std::string result;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        result += "    " + line + "\n";
    return result;
}

// Runs one block from the root of the copy; false with a message when it fails.
bool runBlock(const std::string &page, const Block &block, const fs::path &root, int index,
              const std::string &path)
{
    const fs::path work = root / ".docs-test";
    const std::string stem = (work / ("block-" + std::to_string(index))).string();
    {
        std::ofstream script(stem + ".sh");
        script << "set -e -o pipefail\n" << block.text << "\npwd > '" << stem << ".pwd'\n";
    }
    const std::string command = "cd '" + root.string() + "' && env -u DISPLAY PATH='" + path +
                                "' TMPDIR='" + work.string() + "' timeout 120 bash '" + stem +
                                ".sh' >'" + stem + ".out' 2>'" + stem + ".err' </dev/null";
    const int raw = std::system(command.c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::string problem;
    if (status == 124)
        problem = "did not finish within 120 seconds";
    else if (status != 0)
        problem = "exited with status " + std::to_string(status);
    else if (trimmed(contents(stem + ".pwd")) != root.string())
        problem = "ends in " + trimmed(contents(stem + ".pwd")) +
                  ", not in the folder it began in: undo its cd (or use a subshell)";
    else
        for (const std::string &name : namedFiles(block.text))
            if (!fileAppears(root, name)) {
                problem = "names " + name + ", which does not exist after it ran";
                break;
            }
    if (problem.empty()) {
        const std::string output = contents(stem + ".out") + contents(stem + ".err");
        for (const std::string &text : promisedOutput(block.text))
            if (output.find(text) == std::string::npos) {
                problem = "says it prints \"" + text + "\", which its output does not hold";
                break;
            }
    }
    if (problem.empty()) {
        std::cout << page << ":" << block.line << ": ok\n";
        return true;
    }
    std::cerr << page << ":" << block.line << ": the block " << problem << ":\n"
              << indented(block.text);
    const std::string out = contents(stem + ".out"), err = contents(stem + ".err");
    if (!out.empty())
        std::cerr << "  standard output:\n" << indented(out);
    if (!err.empty())
        std::cerr << "  standard error:\n" << indented(err);
    return false;
}

// Every path of the copy, relative to its root, but for the links to the build and the
// runner's own folder.
std::set<std::string> treeEntries(const fs::path &root)
{
    std::set<std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string relative = fs::relative(it->path(), root).string();
        if (relative == "build" || relative == ".docs-test" || relative == ".git") {
            it.disable_recursion_pending();
            continue;
        }
        entries.insert(relative);
    }
    return entries;
}

// What the blocks wrote must be ignored by the tree's .gitignore: each new file or folder whose
// parent was there before is asked of git. Without git the check is left out.
bool checkIgnored(const std::string &page, const fs::path &root,
                  const std::set<std::string> &before)
{
    const std::string quiet = " >/dev/null 2>&1";
    if (std::system(("cd '" + root.string() + "' && git init -q ." + quiet).c_str()) != 0)
        return true;
    bool ok = true;
    for (const std::string &entry : treeEntries(root)) {
        const std::string parent = fs::path(entry).parent_path().string();
        if (before.count(entry) || (!parent.empty() && !before.count(parent)))
            continue;
        const std::string command =
            "cd '" + root.string() + "' && git check-ignore -q --no-index '" + entry + "'";
        if (std::system(command.c_str()) != 0) {
            std::cerr << page << ": the blocks write " << entry
                      << ", which .gitignore does not cover\n";
            ok = false;
        }
    }
    return ok;
}

// What the blocks left must go with `make clean-docs`, the list of files that the documented
// commands write at the root, so that `make clean` can name what they leave. Without make (or
// a Makefile) the check is left out.
bool checkCleaned(const std::string &page, const fs::path &root,
                  const std::set<std::string> &before)
{
    if (!fs::exists(root / "Makefile") || std::system("command -v make >/dev/null 2>&1") != 0)
        return true;
    const std::string command =
        "make --no-print-directory -s -C '" + root.string() + "' clean-docs >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::cerr << page << ": make clean-docs failed in the copy\n";
        return false;
    }
    bool ok = true;
    for (const std::string &entry : treeEntries(root)) {
        const std::string parent = fs::path(entry).parent_path().string();
        if (before.count(entry) || (!parent.empty() && !before.count(parent)))
            continue;
        std::cerr << page << ": the blocks write " << entry
                  << ", which make clean-docs (DOCS_OUTPUTS in the Makefile) does not remove\n";
        ok = false;
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    std::string source, binary, page;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--source" && i + 1 < argc)
            source = argv[++i];
        else if (word == "--binary" && i + 1 < argc)
            binary = argv[++i];
        else if (word == "--keep")
            keep = true;
        else if (page.empty() && word.rfind("--", 0) != 0)
            page = word;
        else
            page.clear(), source.clear();
    }
    if (source.empty() || binary.empty() || page.empty()) {
        std::cerr << "usage: docs_commands --source DIR --binary DIR [--keep] PAGE.md\n";
        return 2;
    }
    std::ifstream in(fs::path(source) / page);
    if (!in) {
        std::cerr << page << ": cannot read the page\n";
        return 2;
    }
    std::vector<Block> blocks;
    if (!extractBlocks(page, in, blocks))
        return 1;

    char name[] = "/tmp/kempt-docs-XXXXXX";
    if (!mkdtemp(name)) {
        std::cerr << "cannot make a scratch folder\n";
        return 1;
    }
    const fs::path root = fs::path(name) / "tree";
    bool ok = true;
    try {
        copyTree(source, root);
        linkBuild(binary, root);
        fs::create_directories(root / ".docs-test");
        // kempt is reached as build/kempt only: the folders of PATH that hold no kempt.
        std::string path;
        std::istringstream folders(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
        std::string folder;
        while (std::getline(folders, folder, ':'))
            if (!folder.empty() && !fs::exists(fs::path(folder) / "kempt"))
                path += (path.empty() ? "" : ":") + folder;
        const std::set<std::string> before = treeEntries(root);
        int index = 0;
        for (const Block &block : blocks) {
            ++index;
            if (block.skipped) {
                std::cout << page << ":" << block.line << ": skipped (" << block.reason << ")\n";
                continue;
            }
            ok = runBlock(page, block, root, index, path) && ok;
        }
        ok = checkIgnored(page, root, before) && ok;
        ok = checkCleaned(page, root, before) && ok;
    } catch (const fs::filesystem_error &e) {
        std::cerr << "cannot prepare the scratch copy: " << e.what() << "\n";
        ok = false;
    }
    if (keep) {
        std::cout << "scratch copy kept in " << root.string() << "\n";
    } else {
        std::error_code error;
        fs::remove_all(name, error);
    }
    std::cout << page << ": " << blocks.size() << " shell blocks\n";
    return ok ? 0 : 1;
}
