#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kempt::host {

/// One word of a script line; quoted parts keep their blanks.
struct ScriptToken {
    std::string text;
    bool quoted = false; // some part of it was written in double quotes
};

/// One action of a panel script, as parsed from its line.
struct ScriptAction {
    enum class Verb { Surface, Set, Press, Tab, Click, Drag, Key, File, Snapshot, Ok, Cancel };

    Verb verb = Verb::Ok;
    std::vector<ScriptToken> arguments; // the words after the verb
    std::string text;                   // the line as written, without surrounding blanks
    std::string where;                  // "line 3", or "FILE line 3"

    // Parsed at load time for the mouse and key actions.
    std::vector<int> numbers; // click: X Y; drag: X0 Y0 X1 Y1 [X2 Y2 ...] STEPS
    int modifiers = 0;        // qualifier bits 0x01, 0x02, 0x04
    int button = 0;           // 0x80 left (default) or 0x40 right
    int keyCode = 0;

    /// The action as messages name it: "WHERE: ACTION", or the action alone when it has no
    /// place (an option of the command line, written as the user typed it).
    std::string described() const { return where.empty() ? text : where + ": " + text; }
};

/// Actions for the panels of one host run, one a line (docs/panel-scripts.md). The actions
/// before any `panel "TITLE"` line are the main actions, for the first panel opened; each
/// `panel "TITLE"` block, up to `end` or the next `panel`, is for the next panel of that title.
class PanelScript {
public:
    struct Block {
        std::string title;
        std::string where;
        std::vector<ScriptAction> actions;
    };

    /// How a panel closes when its actions run out.
    enum class Ending { Ok, Cancel };

    /// Parses a script. A line that cannot be parsed is kept as error(), naming the line and
    /// what is wrong; the lines before it are kept. source names the text in messages (a file
    /// name), or is empty.
    static PanelScript parse(std::string_view text, const std::string &source = {});
    /// Parses actions that a command made of one of its options: every action and every
    /// message names the option as the user typed it (`--set "fiber qty=500"`), never the line
    /// the command wrote.
    static PanelScript parseOption(std::string_view text, const std::string &asTyped);
    /// Reads and parses a file. A file that cannot be read, is not a regular file (a directory,
    /// a FIFO, a device) or holds more than MAX_SCRIPT_BYTES is an error naming it.
    static PanelScript fromFile(const std::string &path);

    /// Adds the main actions and blocks of another script after these; keeps the first error.
    void append(PanelScript other);

    bool hasError() const { return !error_.empty(); }
    const std::string &error() const { return error_; }
    const std::vector<ScriptAction> &mainActions() const { return main_; }
    const std::vector<Block> &blocks() const { return blocks_; }
    bool empty() const { return main_.empty() && blocks_.empty(); }
    /// Whether an action, of any block, needs the OpenGL views drawn: a snapshot, or a mouse
    /// or key action (PanelService::setViewsUnseen).
    bool looksAtViews() const;

    Ending ending() const { return ending_; }
    void setEnding(Ending ending) { ending_ = ending; }

private:
    std::vector<ScriptAction> main_;
    std::vector<Block> blocks_;
    std::string error_;
    Ending ending_ = Ending::Ok;
};

/// The largest panel script file read: far more than any panel needs, small enough that a
/// wrong file given as a script is refused at once.
constexpr size_t MAX_SCRIPT_BYTES = 1 << 20;

/// Text for a message: control bytes, the C1 controls and bytes that are not well-formed UTF-8
/// are written as \xNN, so that a binary file cannot drive the terminal; UTF-8 text is kept.
std::string printableText(std::string_view text);

/// Splits a line into words: blanks separate words, double quotes keep blanks (and take \" and
/// \\ inside them), and a word that begins with # outside quotes starts a comment. Returns false,
/// with a message, for an unterminated quote.
bool splitScriptLine(std::string_view line, std::vector<ScriptToken> &tokens, std::string &problem);

/// A word as a script line writes it: as it is, or in double quotes (with \" and \\) when it
/// is empty, holds blanks, quotes or backslashes, or begins with '#'. A line break cannot be
/// written in a script; it is kept inside the quotes, where the line ends.
std::string scriptWord(std::string_view text);

/// A key as a script writes it: one character (its code), a key name (left, f1, enter, ...),
/// or a number of two or more digits or in 0x hex. Returns false for anything else.
bool parseKeyCode(std::string_view word, int &code);

} // namespace kempt::host
