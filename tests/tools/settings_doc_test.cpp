// docs/settings.md against the live panels: each table's first five columns are what
// --list-controls prints for that panel, row by row; listing saves nothing.
#include "run_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string bytesOf(const std::string &path)
{
    // A file that can't be opened gives an empty string, not an error.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string trimmed(const std::string &text)
{
    const size_t first = text.find_first_not_of(" `");
    // Text of only spaces and backticks ends here, since substr would throw if given npos as its
    // start.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" `") - first + 1);
}

// The first five cells of each row of the table under `heading`, joined with tabs.
std::vector<std::string> tableRows(const std::string &page, const std::string &heading)
{
    std::istringstream lines(page);
    std::string line;
    bool inSection = false;
    // Counts the table lines seen in the section. Zero means the table hasn't begun, so prose
    // before it is skipped; once above zero, the first line without a leading pipe ends the
    // reading.
    int tableLine = 0;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) {
        // A prefix test: "### " doesn't match, so subheadings stay inside the section.
        if (line.rfind("## ", 0) == 0) {
            if (inSection)
                break;
            inSection = line == heading;
            continue;
        }
        if (!inSection || line.rfind("|", 0) != 0) {
            if (tableLine > 0)
                break;
            continue;
        }
        if (++tableLine <= 2)
            continue; // the header and its rule
        std::vector<std::string> cells;
        // Dropping the leading pipe makes the first cell column one: "| `a` | b |" gives "a" and
        // "b", and the closing pipe adds no empty cell.
        std::istringstream row(line.substr(1));
        std::string cell;
        while (std::getline(row, cell, '|'))
            cells.push_back(trimmed(cell));
        std::string joined;
        // A row with fewer than five cells is joined as it is, without padding.
        for (size_t i = 0; i < 5 && i < cells.size(); ++i)
            joined += (i ? "\t" : "") + cells[i];
        rows.push_back(joined);
    }
    return rows;
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // A final newline adds no empty last line, so the count can equal that of the table rows.
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

TEST(SettingsDoc, TablesMatchTheLivePanels)
{
    const struct {
        const char *heading;
        const char *arguments; // run from the source tree's root
        const char *scene;     // must stay as it was
    } panels[] = {
        {"## The Modeler tool (`kempt grow`)", "grow --list-controls", nullptr},
        {"## The anchor (`kempt panel ZANTO_Anchor`)",
         "panel ZANTO_Anchor docs/examples/swinging-hair.toml --list-controls",
         "docs/examples/swinging-hair.toml"},
        {"## The shader (`kempt panel ZANTO_Lustra`)",
         "panel ZANTO_Lustra docs/examples/lustra-hair.toml --surface Fiber_Scalp --list-controls",
         "docs/examples/lustra-hair.toml"},
        {"## The compositor (`kempt panel ZANTO_Vcomp`)",
         "panel ZANTO_Vcomp docs/examples/compositor-hair.toml --list-controls",
         "docs/examples/compositor-hair.toml"},
    };
    const std::string root = KEMPT_SOURCE_DIR;
    const std::string page = bytesOf(root + "/docs/settings.md");
    for (const auto &panel : panels) {
        SCOPED_TRACE(panel.heading);
        // Read before the command runs, to be compared with the file's bytes afterwards.
        const std::string scene = panel.scene ? bytesOf(root + "/" + panel.scene) : "";
        // The scene paths in the arguments are relative, hence the cd to the source root.
        const CommandResult listing =
            runCommand("cd '" + root + "' && " + kemptBinary() + " " + panel.arguments);
        ASSERT_EQ(listing.status, 0) << listing.err;
        // A heading missing from the page gives no rows, which fails here against any listing that
        // printed something.
        EXPECT_EQ(tableRows(page, panel.heading), linesOf(listing.out));
        if (panel.scene) {
            EXPECT_EQ(bytesOf(root + "/" + panel.scene), scene) << "listing saved the scene";
        }
    }
}

} // namespace
