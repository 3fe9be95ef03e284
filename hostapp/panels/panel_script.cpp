/*
 * Turns script text into a PanelScript: lists of checked actions that are carried out later on
 * open panels. Each line goes through splitScriptLine for its words, then through the verb table,
 * then through parseArguments, which also stores the coordinates, qualifiers and key codes of
 * mouse and key actions. Parsing stops at the first bad line and keeps both the message and the
 * actions read before it, so a caller has to ask hasError() before it relies on the lists. Script
 * text and file names pass through printableText before they enter an error message.
 */
#include "hostapp/panels/panel_script.h"

#include "host/panels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace kempt::host {

namespace {

using Verb = ScriptAction::Verb;

struct VerbEntry {
    const char *word;
    Verb verb;
};

// Words here match in their exact case, unlike key names and qualifiers. `panel` and `end` are not
// listed because parse handles them before it searches this table. A new verb also needs a word in
// VERB_LIST and a case in parseArguments, whose final return would otherwise accept it with any
// words.
constexpr VerbEntry VERBS[] = {
    {"surface", Verb::Surface}, {"set", Verb::Set},       {"press", Verb::Press},
    {"tab", Verb::Tab},         {"click", Verb::Click},   {"drag", Verb::Drag},
    {"key", Verb::Key},         {"file", Verb::File},     {"snapshot", Verb::Snapshot},
    {"ok", Verb::Ok},           {"cancel", Verb::Cancel},
};

constexpr const char *VERB_LIST =
    "surface, set, press, tab, click, drag, key, file, snapshot, ok, cancel, panel, end";

struct KeyName {
    const char *name;
    int code;
};

// Names must be lower case, since parseKeyCode compares them with the lowered word. Two names may
// share a code; f1 to f12 are worked out there and need no entries.
constexpr KeyName KEY_NAMES[] = {
    {"left", HOST_KEY_LEFT},      {"right", HOST_KEY_RIGHT},
    {"up", HOST_KEY_UP},          {"down", HOST_KEY_DOWN},
    {"home", HOST_KEY_HOME},      {"end", HOST_KEY_END},
    {"pageup", HOST_KEY_PAGE_UP}, {"pagedown", HOST_KEY_PAGE_DOWN},
    {"enter", HOST_KEY_ENTER},    {"return", HOST_KEY_ENTER},
    {"escape", HOST_KEY_ESCAPE},  {"esc", HOST_KEY_ESCAPE},
    {"tab", HOST_KEY_TAB},        {"backspace", HOST_KEY_BACKSPACE},
    {"delete", HOST_KEY_DELETE},  {"space", ' '},
};

// Limits STEPS, the number of moves on each stretch between two points of a drag.
constexpr int MAX_DRAG_STEPS = 10000;
// A recorded hand drag lists every point the mouse passed; a long one has thousands.
constexpr int MAX_DRAG_POINTS = 100000;
// Limits steps times stretches for a whole drag: with the default 10 steps a path may have 10001
// points, while 100000 points pass with STEPS 1, as 1 * 99999 moves.
constexpr long long MAX_DRAG_MOVES = 100000;
// Far beyond any panel, small enough that panel coordinates stay ints.
constexpr int MAX_COORDINATE = 100000;
constexpr int DEFAULT_DRAG_STEPS = 10;

std::string lowered(std::string_view word)
{
    std::string result(word);
    // tolower is undefined for a negative char, which a byte above 127 is where char is signed,
    // hence the cast.
    for (char &c : result)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Accepts a word only when the whole of it is a decimal number that fits an int: "12px", an empty
// word and an overflowing number all give false. value may have changed even so ("12px" leaves
// 12), so it counts only after true.
bool parseInteger(std::string_view word, int &value)
{
    const char *first = word.data();
    const char *last = word.data() + word.size();
    // from_chars takes a minus sign but no plus sign, so a plus is stepped over here.
    if (first != last && *first == '+')
        ++first;
    auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last && first != last;
}

std::string quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

// Qualifier words: blanks or '+' between them.
bool parseQualifiers(const std::vector<ScriptToken> &words, size_t first, ScriptAction &action,
                     std::string &problem)
{
    // Left is the button unless a word says otherwise, so a click without qualifiers still has
    // one.
    action.button = HOST_QUALIFIER_LEFT_DOWN;
    bool left = false, right = false;
    for (size_t i = first; i < words.size(); ++i) {
        std::string_view rest = words[i].text;
        while (!rest.empty()) {
            // Takes the piece up to the next '+' and goes on behind it: "Shift+alt" gives shift,
            // then alt. Without a '+', substr(0, npos) is the whole rest and the loop ends.
            // "shift++alt" yields an empty word and is refused.
            size_t plus = rest.find('+');
            std::string word = lowered(rest.substr(0, plus));
            rest = plus == std::string_view::npos ? std::string_view() : rest.substr(plus + 1);
            if (word == "shift")
                action.modifiers |= HOST_QUALIFIER_SHIFT;
            else if (word == "ctrl" || word == "control")
                action.modifiers |= HOST_QUALIFIER_CONTROL;
            else if (word == "alt")
                action.modifiers |= HOST_QUALIFIER_ALT;
            else if (word == "left")
                left = true;
            else if (word == "right")
                right = true;
            else {
                problem = "unknown qualifier " + quoted(word) +
                          " (qualifiers: shift, ctrl, alt, left, right)";
                return false;
            }
        }
    }
    // Checked after the loop, as the two may stand in separate words and in either order.
    if (left && right) {
        problem = "left and right cannot be held together";
        return false;
    }
    if (right)
        action.button = HOST_QUALIFIER_RIGHT_DOWN;
    return true;
}

// Appends count numbers to action.numbers, starting at word first. The words are read without a
// bounds check, so the caller must have made sure that first + count of them exist.
bool parseCoordinates(const std::vector<ScriptToken> &words, size_t first, size_t count,
                      ScriptAction &action, std::string &problem)
{
    for (size_t i = first; i < first + count; ++i) {
        int value = 0;
        if (!parseInteger(words[i].text, value)) {
            problem = quoted(words[i].text) + " is not a whole number of pixels";
            return false;
        }
        if (value < -MAX_COORDINATE || value > MAX_COORDINATE) {
            problem = quoted(words[i].text) + " lies outside -" + std::to_string(MAX_COORDINATE) +
                      ".." + std::to_string(MAX_COORDINATE);
            return false;
        }
        action.numbers.push_back(value);
    }
    return true;
}

// Checks the words of one action; false with a message when they do not fit the verb.
bool parseArguments(ScriptAction &action, std::string &problem)
{
    const std::vector<ScriptToken> &words = action.arguments;
    // Checks how many words follow the verb and sets the message when the number is wrong;
    // size_t(-1) as the maximum means no upper limit.
    auto count = [&](size_t minimum, size_t maximum, const char *form) {
        if (words.size() < minimum || words.size() > maximum) {
            problem = std::string("expected ") + form;
            return false;
        }
        return true;
    };
    switch (action.verb) {
    case Verb::Surface:
        return count(1, 1, "surface NAME");
    case Verb::Set:
        return count(2, 4, "set LABEL VALUE (up to three numbers for vectors and colours)");
    case Verb::Press:
        return count(1, 2, "press LABEL [VALUE]");
    case Verb::Tab:
        return count(1, 1, "tab NAME");
    case Verb::Click:
        if (!count(3, size_t(-1), "click CONTROL X Y [QUALIFIERS]"))
            return false;
        return parseCoordinates(words, 1, 2, action, problem) &&
               parseQualifiers(words, 3, action, problem);
    case Verb::Drag: {
        if (!count(5, size_t(-1), "drag CONTROL X0 Y0 X1 Y1 [X2 Y2 ...] [STEPS] [QUALIFIERS]"))
            return false;
        // Whole numbers after the first two points: more points of the path, and an odd one
        // left over is STEPS.
        size_t next = 5;
        int ignored = 0;
        // Stops at the first word that is no integer, where the qualifiers begin. For `drag view
        // 10 10 50 50 90 50 20 shift` next goes from 5 to 8, so extra is 3, coordinates is 4 + 3 -
        // 1 = 6 (three points) and the leftover 20 is STEPS.
        while (next < words.size() && parseInteger(words[next].text, ignored))
            ++next;
        size_t extra = next - 5;
        size_t coordinates = 4 + extra - extra % 2;
        if (coordinates / 2 > size_t(MAX_DRAG_POINTS)) {
            problem =
                "a drag passes through at most " + std::to_string(MAX_DRAG_POINTS) + " points";
            return false;
        }
        if (!parseCoordinates(words, 1, coordinates, action, problem))
            return false;
        int steps = DEFAULT_DRAG_STEPS;
        if (extra % 2 == 1) {
            // The result needs no check: the loop above has already parsed this same word.
            parseInteger(words[next - 1].text, steps);
            if (steps < 1 || steps > MAX_DRAG_STEPS) {
                problem = "STEPS must lie between 1 and " + std::to_string(MAX_DRAG_STEPS);
                return false;
            }
        }
        // There is one stretch fewer than there are points: three points with 20 steps make 20 * 2
        // = 40 moves.
        if ((long long)steps * (long long)(coordinates / 2 - 1) > MAX_DRAG_MOVES) {
            problem = "a drag makes at most " + std::to_string(MAX_DRAG_MOVES) + " moves";
            return false;
        }
        // Steps go in behind the coordinates, so the last entry of numbers is the step count even
        // when the script left it out.
        action.numbers.push_back(steps);
        return parseQualifiers(words, next, action, problem);
    }
    case Verb::Key:
        if (!count(1, 1, "key CODE"))
            return false;
        if (!parseKeyCode(words[0].text, action.keyCode)) {
            problem = "unknown key " + quoted(words[0].text) +
                      " (a character, a name such as left or f1, or a code such as 0x1010)";
            return false;
        }
        return true;
    case Verb::File:
        return count(1, 1, "file PATH");
    case Verb::Snapshot:
        return count(2, 2, "snapshot CONTROL|panel FILE.png");
    case Verb::Ok:
        return count(0, 0, "ok without values");
    case Verb::Cancel:
        return count(0, 0, "cancel without values");
    }
    return true;
}

} // namespace

// Walks the line once with two flags: inWord says that current holds a word, even an empty one,
// and inQuotes that blanks and # are plain text. Quotes may start or end inside a word, so `a"b
// c"d` is the single word `ab cd`. When it returns false, tokens still holds the words finished
// before the open quote.
bool splitScriptLine(std::string_view line, std::vector<ScriptToken> &tokens, std::string &problem)
{
    tokens.clear();
    ScriptToken current;
    bool inWord = false, inQuotes = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (inQuotes) {
            // Inside quotes a backslash escapes just a quote or another backslash; before other
            // characters, and outside quotes, it is kept as written, so "C:\dir" stays whole.
            if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\'))
                current.text += line[++i];
            else if (c == '"')
                inQuotes = false;
            else
                current.text += c;
        } else if (c == '#' && !inWord) {
            break; // a word that begins with # outside quotes starts a comment
        } else if (c == '"') {
            inQuotes = true;
            // Set at the opening quote, so that "" counts as a word with no text.
            inWord = true;
            current.quoted = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                tokens.push_back(std::move(current));
            // current has been moved from or is still empty; either way the next word needs a
            // fresh token with quoted false.
            current = {};
            inWord = false;
        } else {
            current.text += c;
            inWord = true;
        }
    }
    if (inQuotes) {
        problem = "a quote is not closed";
        return false;
    }
    if (inWord)
        tokens.push_back(std::move(current));
    return true;
}

// Tries the readings in a fixed order: a single character, a key name, f1 to f12, then a number. A
// lone digit is therefore a character: "5" gives 53, and code 5 has to be written "05" or "0x5".
// code is written only on success.
bool parseKeyCode(std::string_view word, int &code)
{
    if (word.size() == 1) {
        code = static_cast<unsigned char>(word[0]);
        return true;
    }
    std::string name = lowered(word);
    for (const KeyName &key : KEY_NAMES)
        if (name == key.name) {
            code = key.code;
            return true;
        }
    if (name.size() >= 2 && name[0] == 'f') {
        int number = 0;
        if (parseInteger(std::string_view(name).substr(1), number) && number >= 1 && number <= 12) {
            // Counts on the function key codes being consecutive: f3 is HOST_KEY_F1 + 2. A number
            // outside 1 to 12, as in f13, falls through and fails as a decimal number below.
            code = HOST_KEY_F1 + number - 1;
            return true;
        }
    }
    int value = 0;
    // The prefix is skipped because from_chars does not take it with base 16. A bare "0x" goes to
    // the decimal branch, which refuses it.
    if (name.size() > 2 && name[0] == '0' && name[1] == 'x') {
        auto [end, error] = std::from_chars(name.data() + 2, name.data() + name.size(), value, 16);
        if (error != std::errc() || end != name.data() + name.size())
            return false;
    } else if (!parseInteger(name, value)) {
        return false;
    }
    // One range for both ways of writing a number; it also turns away 0 and negative values.
    if (value <= 0 || value > 0xFFFF)
        return false;
    code = value;
    return true;
}

// Goes through the text one byte or one UTF-8 character at a time, and each branch moves i on by
// what it used. A backslash in the text is not doubled, so the result is for reading and cannot be
// turned back into the bytes.
std::string printableText(std::string_view text)
{
    std::string shown;
    auto escape = [&shown](unsigned char byte) {
        constexpr char DIGITS[] = "0123456789abcdef";
        shown += "\\x";
        shown += DIGITS[byte >> 4];
        shown += DIGITS[byte & 15];
    };
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7f)
                escape(byte);
            else
                shown += char(byte);
            ++i;
            continue;
        }
        // A well-formed UTF-8 sequence of 2 to 4 bytes (no overlong form, no surrogate, at most
        // U+10FFFF) is kept, except the C1 controls U+0080..U+009F; any other byte is escaped.
        const size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc2 ? 2 : 0;
        // The length test has to come before the loop below, which reads text[i + k] without
        // checking. Stray continuation bytes, 0xc0 and 0xc1 got length 0 and fail here.
        bool wellFormed = length != 0 && byte <= 0xf4 && i + length <= text.size();
        unsigned code = length == 2 ? byte & 0x1f : length == 3 ? byte & 0x0f : byte & 0x07;
        for (size_t k = 1; wellFormed && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            wellFormed = (next & 0xc0) == 0x80;
            code = (code << 6) | (next & 0x3f);
        }
        // Two-byte forms start at 0xa0 rather than 0x80, which is what drops the C1 controls: the
        // bytes c2 85 decode to 0x85 and are refused. The larger minimums refuse values that a
        // shorter sequence could hold.
        wellFormed = wellFormed &&
                     code >= (length == 2   ? 0xa0u
                              : length == 3 ? 0x800u
                                            : 0x10000u) &&
                     code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
        if (wellFormed) {
            shown.append(text.substr(i, length));
            i += length;
        } else {
            // Just this byte is escaped and reading resumes at the next one, so a whole character
            // after a broken sequence is kept.
            escape(byte);
            ++i;
        }
    }
    return shown;
}

namespace {

// A line as a message shows it: printable, and cut after 60 bytes (at a character's start), so
// that a line of a binary file does not flood the terminal.
std::string shownLine(std::string_view line)
{
    constexpr size_t LONGEST = 60;
    if (line.size() <= LONGEST)
        return printableText(line);
    // Steps back while the first byte left out continues a character. With a three-byte character
    // at 59 to 61, cut goes from 60 to 59 and the whole character is dropped. Escaping comes after
    // the cut, so the text shown can be longer than 60 bytes.
    size_t cut = LONGEST;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xc0) == 0x80)
        --cut;
    return printableText(line.substr(0, cut)) + "...";
}

} // namespace

// The reverse of splitScriptLine: a word without line breaks, written this way, is read back with
// the same text. '#' matters at the front alone, because inside a word it starts no comment.
std::string scriptWord(std::string_view text)
{
    bool plain = !text.empty() && text.front() != '#';
    for (char c : text)
        if (c == ' ' || c == '\t' || c == '"' || c == '\\' || c == '\n' || c == '\r')
            plain = false;
    if (plain)
        return std::string(text);
    std::string word = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            word += '\\';
        word += c;
    }
    return word + "\"";
}

// Cuts the text into lines, then reads them one by one into main_ or the open block. Blank lines
// and whole-line comments are skipped but counted, so the numbers in messages match the text.
PanelScript PanelScript::parse(std::string_view text, const std::string &source)
{
    // A byte-order mark before the first line, as some editors write, is not part of it.
    constexpr std::string_view BYTE_ORDER_MARK = "\xef\xbb\xbf";
    if (text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK)
        text.remove_prefix(BYTE_ORDER_MARK.size());
    std::vector<std::string_view> lines;
    for (size_t start = 0;;) {
        size_t newline = text.find('\n', start);
        lines.push_back(text.substr(
            start, newline == std::string_view::npos ? std::string_view::npos : newline - start));
        if (newline == std::string_view::npos)
            break;
        start = newline + 1;
    }

    PanelScript script;
    // Points at the block that takes the actions, or is null for the main ones. push_back on
    // blocks_ can move the blocks, so the pointer is set again right after it.
    Block *block = nullptr;
    for (size_t index = 0; index < lines.size(); ++index) {
        std::string_view line = lines[index];
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        size_t last = line.find_last_not_of(" \t");
        std::string trimmed(line.substr(first, last - first + 1));
        std::string where = (source.empty() ? std::string() : printableText(source) + " ") +
                            "line " + std::to_string(index + 1);
        // Returns a copy of the script so far with the message "WHERE: LINE: PROBLEM"; parseOption
        // looks for these separators.
        auto fail = [&](const std::string &problem) {
            script.error_ = where + ": " + shownLine(trimmed) + ": " + printableText(problem);
            return script;
        };
        // Runs before the line is split, so it covers quoted text and a comment behind an action
        // too. Tabs pass, as they are blanks.
        const auto control = std::find_if(trimmed.begin(), trimmed.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return (byte < 0x20 && c != '\t') || byte == 0x7f;
        });
        // The column counts bytes from 1 in the untrimmed line: two blanks, `ok` and then the byte
        // give 2 + 2 + 1 = 5.
        if (control != trimmed.end())
            return fail("holds the control byte " + printableText(std::string_view(&*control, 1)) +
                        " at column " +
                        std::to_string(first + size_t(control - trimmed.begin()) + 1) +
                        "; a panel script is plain text");

        std::vector<ScriptToken> words;
        std::string problem;
        if (!splitScriptLine(trimmed, words, problem))
            return fail(problem);
        // There is a first word here: the trimmed line starts with neither a blank nor #, and an
        // unclosed quote has returned above.
        const ScriptToken &verbWord = words.front();
        if (verbWord.quoted)
            return fail("a line begins with an action; labels come after it");
        if (verbWord.text == "panel") {
            if (words.size() != 2)
                return fail("expected panel \"TITLE\"");
            // A `panel` line needs no `end` before it; the earlier block simply stops growing.
            script.blocks_.push_back({words[1].text, where, {}});
            block = &script.blocks_.back();
            continue;
        }
        if (verbWord.text == "end") {
            if (words.size() != 1)
                return fail("expected end without values");
            if (!block)
                return fail("end without a panel block to end");
            // Actions after `end` go to the main list again, behind those already there.
            block = nullptr;
            continue;
        }
        ScriptAction action;
        const VerbEntry *entry =
            std::find_if(std::begin(VERBS), std::end(VERBS),
                         [&](const VerbEntry &e) { return verbWord.text == e.word; });
        if (entry == std::end(VERBS))
            return fail("unknown action " + quoted(verbWord.text) + " (actions: " + VERB_LIST +
                        ")");
        action.verb = entry->verb;
        action.arguments.assign(words.begin() + 1, words.end());
        action.text = trimmed;
        action.where = where;
        if (!parseArguments(action, problem))
            return fail(problem);
        (block ? block->actions : script.main_).push_back(std::move(action));
    }
    return script;
}

PanelScript PanelScript::parseOption(std::string_view text, const std::string &asTyped)
{
    PanelScript script = parse(text);
    if (script.hasError()) {
        // "line N: ACTION: problem" becomes "OPTION: problem".
        const size_t afterWhere = script.error_.find(": ");
        const size_t afterAction =
            afterWhere == std::string::npos ? afterWhere : script.error_.find(": ", afterWhere + 2);
        script.error_ = printableText(asTyped) + (afterAction == std::string::npos
                                                      ? ": " + script.error_
                                                      : script.error_.substr(afterAction));
    }
    // With where empty, described() gives just the option as typed.
    for (ScriptAction &action : script.main_) {
        action.where.clear();
        action.text = asTyped;
    }
    // A block keeps a place, since PanelService::finishScript starts its message with it when no
    // panel of that title was opened.
    for (Block &block : script.blocks_) {
        block.where = asTyped;
        for (ScriptAction &action : block.actions) {
            action.where.clear();
            action.text = asTyped;
        }
    }
    return script;
}

PanelScript PanelScript::fromFile(const std::string &path)
{
    PanelScript script;
    const std::string name = printableText(path);
    // Opened without blocking, so that a FIFO is refused rather than waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        script.error_ = name + ": cannot read the panel script: " + std::strerror(errno);
        return script;
    }
    // fstat asks about the file already open, so type and size belong to the same file that is
    // read below, even if the path changes meanwhile. Each outcome is collected in problem, so
    // that the descriptor is closed in one place.
    struct stat info {};
    std::string contents;
    std::string problem;
    if (fstat(fd, &info) != 0)
        problem = std::string("cannot read the panel script: ") + std::strerror(errno);
    else if (S_ISDIR(info.st_mode))
        problem = "is a directory, not a panel script";
    else if (!S_ISREG(info.st_mode))
        problem = "is not a regular file (a pipe, socket or device); give a panel script file";
    else if (info.st_size > off_t(MAX_SCRIPT_BYTES))
        problem = "holds " + std::to_string(info.st_size) + " bytes; a panel script may hold " +
                  std::to_string(MAX_SCRIPT_BYTES) + " (1 MiB)";
    else {
        contents.resize(size_t(info.st_size));
        size_t done = 0;
        // read may return less than asked for, so the loop goes on until the size found by fstat
        // is reached. An interrupted call is repeated; a return of 0 means that the file has
        // become shorter, which is no error, and contents is cut to what arrived. Bytes added
        // since fstat are not read.
        while (done < contents.size()) {
            const ssize_t count = ::read(fd, contents.data() + done, contents.size() - done);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                if (count < 0)
                    problem = std::string("cannot read the panel script: ") + std::strerror(errno);
                break;
            }
            done += size_t(count);
        }
        contents.resize(done);
    }
    ::close(fd);
    if (!problem.empty()) {
        script.error_ = name + ": " + problem;
        return script;
    }
    return parse(contents, path);
}

// Both lists keep their order, with the other script's entries last. ending_ stays that of this
// script.
void PanelScript::append(PanelScript other)
{
    for (ScriptAction &action : other.main_)
        main_.push_back(std::move(action));
    for (Block &block : other.blocks_)
        blocks_.push_back(std::move(block));
    if (error_.empty())
        error_ = std::move(other.error_);
}

bool PanelScript::looksAtViews() const
{
    // A new verb that needs the views has to be added to this switch, as the default counts it as
    // not looking.
    auto looks = [](const std::vector<ScriptAction> &actions) {
        for (const ScriptAction &action : actions)
            switch (action.verb) {
            case ScriptAction::Verb::Snapshot:
            case ScriptAction::Verb::Click:
            case ScriptAction::Verb::Drag:
            case ScriptAction::Verb::Key:
                return true;
            default:
                break;
            }
        return false;
    };
    if (looks(main_))
        return true;
    for (const Block &block : blocks_)
        if (looks(block.actions))
            return true;
    return false;
}

} // namespace kempt::host
