#pragma once

#include "hostapp/panels/panel_script.h"

#include <map>
#include <string>
#include <vector>

namespace kempt::host {

class Panel;

/// What a user did on panels, as a panel script that replays it headless (docs/panel-scripts.md).
///
/// The record begins with the script the run started from (its main actions, then its blocks);
/// then come the user's actions. Actions on a panel whose main actions or block had run out go
/// on at their end; a panel that had no actions of its own gets a new `panel "TITLE"` block,
/// written after the next main action (the one that opened it). Each opening of a panel is
/// bracketed by opened() and closed().
class ScriptRecorder {
public:
    /// The script the run started from; its blocks are the service script's blocks from
    /// firstBlock on (1 for the first block, as Panel::script counts them).
    void setStart(PanelScript start, int firstBlock = 1);
    /// A comment line written at the top of the record, without the '#'.
    void setHeader(std::string header) { header_ = std::move(header); }

    void opened(const Panel &panel);
    /// An action the user made on an open panel, as a script line.
    void record(const Panel &panel, const std::string &line);
    void closed(const Panel &panel);

    /// Whether the user made any action.
    bool empty() const { return actions_ == 0; }
    /// The whole record.
    std::string text() const;
    /// Writes text() under a temporary name beside path and renames it; false with a message.
    bool writeFile(const std::string &path, std::string &problem) const;

private:
    struct Opening {
        enum class Place { Main, StartBlock, NewBlock } place = Place::Main;
        size_t index = 0; // the start block, or the new block
    };
    struct NewBlock {
        std::string title;
        std::vector<std::string> lines;
    };

    PanelScript start_;
    int firstBlock_ = 1;
    std::string header_;
    std::vector<std::string> mainLines_;               // main actions and new blocks, as written
    std::vector<std::vector<std::string>> startExtra_; // per start block
    std::vector<NewBlock> newBlocks_;
    std::vector<size_t> pendingBlocks_; // new blocks waiting for the next main action
    std::map<const Panel *, std::vector<Opening>> openings_;
    size_t actions_ = 0;
};

} // namespace kempt::host
