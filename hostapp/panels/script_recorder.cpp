/*
 * Collects the lines of the user's actions and joins them with the starting script into one that
 * can be replayed. opened() settles where a panel's lines belong, record() appends to that place,
 * and closed() drops the innermost opening. text() puts the parts in order: header, starting
 * script with its additions, then the new actions and blocks.
 */
#include "hostapp/panels/script_recorder.h"

#include "hostapp/panels/panel.h"
#include "hostapp/services/output_file.h"

namespace kempt::host {

namespace {

void appendBlock(std::string &text, const std::string &title,
                 const std::vector<const std::vector<std::string> *> &parts)
{
    // The parts follow one another inside a single block, so a starting block and the lines added
    // to it read as one.
    text += "panel " + scriptWord(title) + "\n";
    for (const auto *lines : parts)
        for (const std::string &line : *lines)
            text += "  " + line + "\n";
    text += "end\n";
}

} // namespace

void ScriptRecorder::setStart(PanelScript start, int firstBlock)
{
    start_ = std::move(start);
    firstBlock_ = firstBlock;
    // The count comes from start_, as the parameter has been moved from. Each start block gets a
    // list under the same index.
    startExtra_.assign(start_.blocks().size(), {});
}

void ScriptRecorder::opened(const Panel &panel)
{
    Opening opening;
    int block = panel.script.block;
    // For a block before firstBlock_ this wraps to a huge number, so it counts only together with
    // the test on firstBlock_ below. With firstBlock_ 3, block 4 has index 1.
    size_t startBlock = size_t(block - firstBlock_);
    if (block == 0) {
        opening.place = Opening::Place::Main;
    } else if (block >= firstBlock_ && startBlock < start_.blocks().size()) {
        opening.place = Opening::Place::StartBlock;
        opening.index = startBlock;
    } else {
        opening.place = Opening::Place::NewBlock;
        opening.index = newBlocks_.size();
        newBlocks_.push_back({panel.title(), {}});
        pendingBlocks_.push_back(opening.index);
    }
    // A panel opened again before it is closed stacks its openings; record() uses the last one.
    openings_[&panel].push_back(opening);
}

void ScriptRecorder::record(const Panel &panel, const std::string &line)
{
    auto found = openings_.find(&panel);
    if (found == openings_.end() || found->second.empty())
        return;
    ++actions_;
    const Opening &opening = found->second.back();
    switch (opening.place) {
    case Opening::Place::Main:
        mainLines_.push_back(line + "\n");
        // A panel opened by this action has already recorded its lines, so its block can be
        // written whole right after it.
        for (size_t block : pendingBlocks_) {
            std::string text;
            appendBlock(text, newBlocks_[block].title, {&newBlocks_[block].lines});
            mainLines_.push_back(text);
        }
        pendingBlocks_.clear();
        break;
    case Opening::Place::StartBlock:
        startExtra_[opening.index].push_back(line);
        break;
    case Opening::Place::NewBlock:
        newBlocks_[opening.index].lines.push_back(line);
        break;
    }
}

void ScriptRecorder::closed(const Panel &panel)
{
    auto found = openings_.find(&panel);
    if (found != openings_.end() && !found->second.empty())
        found->second.pop_back();
}

std::string ScriptRecorder::text() const
{
    std::string text;
    if (!header_.empty())
        text += "# " + header_ + "\n";
    for (const ScriptAction &action : start_.mainActions())
        text += action.text + "\n";
    for (size_t i = 0; i < start_.blocks().size(); ++i) {
        std::vector<std::string> original;
        for (const ScriptAction &action : start_.blocks()[i].actions)
            original.push_back(action.text);
        appendBlock(text, start_.blocks()[i].title, {&original, &startExtra_[i]});
    }
    for (const std::string &part : mainLines_)
        text += part;
    // Blocks whose opener never came back with a main action (its panel is still open, or it
    // was opened from a block).
    for (size_t block : pendingBlocks_)
        appendBlock(text, newBlocks_[block].title, {&newBlocks_[block].lines});
    return text;
}

bool ScriptRecorder::writeFile(const std::string &path, std::string &problem) const
{
    try {
        const std::string content = text();
        // Only OutputError becomes a message; other exceptions pass on to the caller.
        writeOutputFile(path, content.data(), content.size());
    } catch (const OutputError &e) {
        problem = e.what();
        return false;
    }
    return true;
}

} // namespace kempt::host
