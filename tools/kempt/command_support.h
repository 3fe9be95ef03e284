#pragma once

#include "hostapp/scene/scene.h"
#include "hostapp/services/host_session.h"

#include <optional>
#include <string>
#include <vector>

namespace kempt::cli {

/// A word of a panel script line, in double quotes with \ and " escaped.
std::string quotedWord(const std::string &word);

/// The panel script lines `set LABEL VALUE` of the --set LABEL=VALUE options, in order. After
/// printing what is wrong with an option that has no label or no equals sign, nothing;
/// `example` shows a well-formed one.
std::optional<std::string> setActions(const std::vector<std::string> &sets,
                                      const std::string &example);

/// Loads the plug-in files of a scene (those it names, or those beside kempt) into the session.
/// Prints why and returns false when one cannot be loaded.
bool loadScenePluginsReporting(host::HostSession &session, const host::Scene &scene);

/// One line of progress on standard error, rewritten in place; shown only while standard error
/// is a terminal, and cleared when the work ends.
class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;

    bool onTerminal() const { return terminal_; }
    void show(const std::string &text);
    void clear();

private:
    bool terminal_;
    bool shown_ = false;
};

} // namespace kempt::cli
