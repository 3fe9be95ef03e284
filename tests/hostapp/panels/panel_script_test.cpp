// Parsing of panel scripts: actions, quoting, blocks, keys and the messages of bad lines.
#include "hostapp/panels/panel_script.h"

#include "host/panels.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kempt::host {
namespace {

using Verb = ScriptAction::Verb;

// Drops the quoted flag of the tokens, so tests that care about quoting look at the arguments
// themselves.
std::vector<std::string> words(const ScriptAction &action)
{
    std::vector<std::string> texts;
    for (const ScriptToken &token : action.arguments)
        texts.push_back(token.text);
    return texts;
}

TEST(PanelScript, SplitsWordsAndKeepsQuotedBlanks)
{
    PanelScript script = PanelScript::parse("  set \"fiber qty\"   500  \n"
                                            "set tools2/hide 1\n"
                                            "set \" angle\" 30\n"
                                            "set name \"say \\\"hi\\\" \\\\ there\"\n"
                                            "# a comment\n"
                                            "\n"
                                            "snapshot \"panel\" out.png\n");
    ASSERT_FALSE(script.hasError()) << script.error();
    const std::vector<ScriptAction> &actions = script.mainActions();
    ASSERT_EQ(actions.size(), 5u);
    EXPECT_EQ(words(actions[0]), (std::vector<std::string>{"fiber qty", "500"}));
    // The text kept for messages loses the blanks at both ends, but the quotes and the three
    // blanks in the middle stay as written.
    EXPECT_EQ(actions[0].text, "set \"fiber qty\"   500");
    EXPECT_EQ(actions[0].where, "line 1");
    EXPECT_EQ(words(actions[1]), (std::vector<std::string>{"tools2/hide", "1"}));
    // The blank inside the quotes survives parsing; ignoring it is left to the lookup of the
    // label.
    EXPECT_EQ(words(actions[2]), (std::vector<std::string>{" angle", "30"}));
    EXPECT_EQ(words(actions[3]), (std::vector<std::string>{"name", "say \"hi\" \\ there"}));
    EXPECT_EQ(actions[4].where, "line 7");
    EXPECT_TRUE(actions[4].arguments[0].quoted); // a control labelled "panel", not the panel
}

TEST(PanelScript, BlocksBelongToTheirPanelUntilEndOrTheNextBlock)
{
    // The three blocks end in three ways: with "end", at the next "panel" line and at the end of
    // the text. "set grow 1" follows an "end" and therefore belongs to the main list again.
    PanelScript script = PanelScript::parse("press \"fiber color\"\n"
                                            "panel \"Fiber Color\"\n"
                                            "  set RGBControl#1 255 0 0\n"
                                            "  ok\n"
                                            "end\n"
                                            "set grow 1\n"
                                            "panel About\n"
                                            "  ok\n"
                                            "panel \"Fiber Color\"\n"
                                            "  cancel\n");
    ASSERT_FALSE(script.hasError()) << script.error();
    ASSERT_EQ(script.mainActions().size(), 2u);
    EXPECT_EQ(script.mainActions()[1].verb, Verb::Set);
    // Two blocks with the same title are kept apart and in order, so that each can serve a
    // separate opening of the panel.
    ASSERT_EQ(script.blocks().size(), 3u);
    EXPECT_EQ(script.blocks()[0].title, "Fiber Color");
    EXPECT_EQ(script.blocks()[0].actions.size(), 2u);
    EXPECT_EQ(script.blocks()[1].title, "About");
    // at() throws if the block is empty, which fails the test instead of reading past the end.
    EXPECT_EQ(script.blocks()[2].actions.at(0).verb, Verb::Cancel);
}

TEST(PanelScript, MouseActionsCarryTheirNumbersAndQualifierBits)
{
    PanelScript script = PanelScript::parse("click OpenGLControl#1 10 -4\n"
                                            "click OpenGLControl#1 1 2 ctrl+alt\n"
                                            "drag OpenGLControl#1 1 2 3 4\n"
                                            "drag OpenGLControl#1 1 2 3 4 7 shift right\n"
                                            "drag OpenGLControl#1 1 2 3 4 5 6\n"
                                            "drag OpenGLControl#1 1 2 3 4 5 6 1 ctrl\n");
    ASSERT_FALSE(script.hasError()) << script.error();
    // A reference into the script, which has to outlive it.
    const std::vector<ScriptAction> &a = script.mainActions();
    EXPECT_EQ(a[0].numbers, (std::vector<int>{10, -4}));
    // With no button named, the left one is used.
    EXPECT_EQ(a[0].button, HOST_QUALIFIER_LEFT_DOWN);
    EXPECT_EQ(a[0].modifiers, 0);
    EXPECT_EQ(a[1].modifiers, HOST_QUALIFIER_CONTROL | HOST_QUALIFIER_ALT);
    EXPECT_EQ(a[2].numbers, (std::vector<int>{1, 2, 3, 4, 10})); // ten steps unless told
    EXPECT_EQ(a[3].numbers, (std::vector<int>{1, 2, 3, 4, 7}));
    // The words are sorted into two fields: shift goes to the modifiers, while right replaces the
    // default button.
    EXPECT_EQ(a[3].modifiers, HOST_QUALIFIER_SHIFT);
    EXPECT_EQ(a[3].button, HOST_QUALIFIER_RIGHT_DOWN);
    // More points make a path; an odd number left over is STEPS.
    EXPECT_EQ(a[4].numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 10}));
    // Seven numbers make the points 1,2 and 3,4 and 5,6, with the last number left as STEPS.
    EXPECT_EQ(a[5].numbers, (std::vector<int>{1, 2, 3, 4, 5, 6, 1}));
    EXPECT_EQ(a[5].modifiers, HOST_QUALIFIER_CONTROL);
}

TEST(PanelScript, KeyCodes)
{
    // A single character gives its own code, so "0" is 0x30, while "45" is read as a decimal
    // number. Names ignore case, as "RIGHT" shows. Function keys lie in a row from f1 at 0x1031,
    // so f12 is 0x1030 + 12 = 0x103c.
    const struct {
        const char *word;
        int code;
    } cases[] = {
        {"a", 'a'},
        {"-", 0x2d},
        {"0", 0x30},
        {"left", HOST_KEY_LEFT},
        {"RIGHT", HOST_KEY_RIGHT},
        {"up", 0x1012},
        {"down", 0x1013},
        {"f1", 0x1031},
        {"f9", 0x1039},
        {"f12", 0x103c},
        {"enter", 0x0d},
        {"0x1036", 0x1036},
        {"45", 45},
        {"space", ' '},
    };
    for (const auto &c : cases) {
        // Reset for each word, so that a code left over from the previous one cannot make a check
        // pass.
        int code = 0;
        EXPECT_TRUE(parseKeyCode(c.word, code)) << c.word;
        EXPECT_EQ(code, c.code) << c.word;
    }
    // Function keys end at f12 and start at f1, "0x" needs digits after it, 0x10000 is too large
    // for a key code, and "-5" is neither a single character nor an accepted number.
    for (const char *bad : {"f13", "f0", "0x", "0x10000", "nokey", "-5"}) {
        int code = 0;
        EXPECT_FALSE(parseKeyCode(bad, code)) << bad;
    }
}

TEST(PanelScript, BadLinesNameTheLineAndWhatIsWrong)
{
    // With six numbers, the 200000 is the height of a third point, so it fails the range for
    // coordinates and not the one for STEPS. The longest row has twelve points and thus eleven
    // legs of 10000 steps: 110000 moves, above the limit of 100000 although STEPS alone is
    // allowed. Its text is cut after 60 characters in the message.
    const struct {
        const char *text;
        const char *message;
    } cases[] = {
        {"set count 1\njump 3",
         "line 2: jump 3: unknown action \"jump\" (actions: surface, set, press, "
         "tab, click, drag, key, file, snapshot, ok, cancel, panel, end)"},
        {"set \"fiber qty 500", "line 1: set \"fiber qty 500: a quote is not closed"},
        {"set count",
         "line 1: set count: expected set LABEL VALUE (up to three numbers for vectors and "
         "colours)"},
        {"press a b c", "line 1: press a b c: expected press LABEL [VALUE]"},
        {"click view 1", "line 1: click view 1: expected click CONTROL X Y [QUALIFIERS]"},
        {"click view 1 two", "line 1: click view 1 two: \"two\" is not a whole number of pixels"},
        {"click view 1 2 meta",
         "line 1: click view 1 2 meta: unknown qualifier \"meta\" (qualifiers: "
         "shift, ctrl, alt, left, right)"},
        {"click view 1 2 left+right",
         "line 1: click view 1 2 left+right: left and right cannot be held "
         "together"},
        {"click view 2147483647 0", "line 1: click view 2147483647 0: \"2147483647\" lies outside "
                                    "-100000..100000"},
        {"drag view 1 2 3 4 0", "line 1: drag view 1 2 3 4 0: STEPS must lie between 1 and 10000"},
        {"drag view 1 2 3 4 5 6 0",
         "line 1: drag view 1 2 3 4 5 6 0: STEPS must lie between 1 and 10000"},
        {"drag view 1 2 3 4 5 200000",
         "line 1: drag view 1 2 3 4 5 200000: \"200000\" lies outside -100000..100000"},
        {"drag view 0 0 1 1 2 2 3 3 4 4 5 5 6 6 7 7 8 8 9 9 10 10 11 11 10000",
         "line 1: drag view 0 0 1 1 2 2 3 3 4 4 5 5 6 6 7 7 8 8 9 9 10 10 11 1...: a drag "
         "makes at most 100000 moves"},
        {"key nokey",
         "line 1: key nokey: unknown key \"nokey\" (a character, a name such as left or f1, "
         "or a code such as 0x1010)"},
        {"ok now", "line 1: ok now: expected ok without values"},
        {"snapshot panel", "line 1: snapshot panel: expected snapshot CONTROL|panel FILE.png"},
        {"end", "line 1: end: end without a panel block to end"},
        {"panel", "line 1: panel: expected panel \"TITLE\""},
        {"\"set\" a 1", "line 1: \"set\" a 1: a line begins with an action; labels come after it"},
    };
    for (const auto &c : cases) {
        PanelScript script = PanelScript::parse(c.text);
        // Whole messages are compared, so adding an action or a qualifier means changing the lists
        // in these rows too.
        EXPECT_EQ(script.error(), c.message) << c.text;
    }
}

TEST(PanelScript, ErrorsNameTheSourceFile)
{
    std::string path = std::string(KEMPT_BINARY_DIR) + "/tests/panel_script_source.txt";
    {
        // The inner scope closes the stream, which writes the text out before the file is read.
        std::ofstream file(path);
        // Lines ending in \r\n must parse like others: the \r appears neither in the words nor in
        // the message.
        file << "set count 3\r\nset\r\n";
    }
    PanelScript script = PanelScript::fromFile(path);
    // The path stands before the line number; text parsed without a source name starts with "line"
    // alone.
    EXPECT_EQ(script.error(), path +
                                  " line 2: set: expected set LABEL VALUE (up to three numbers for "
                                  "vectors and colours)");
    // The good line before the error is still kept as an action.
    EXPECT_EQ(script.mainActions().size(), 1u);
    // Removing the file also sets up the next check, which reads the same path when nothing is
    // there.
    std::remove(path.c_str());
    EXPECT_EQ(PanelScript::fromFile(path).error(),
              path + ": cannot read the panel script: No such file or directory");
}

TEST(PanelScript, OnlyRegularFilesOfAtMostOneMebibyteAreRead)
{
    const std::string folder = std::string(KEMPT_BINARY_DIR) + "/tests/panel_script_files";
    // Clears what an interrupted run may have left; mkfifo fails if the name already exists.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string fifo = folder + "/fifo.txt";
    // Opening a pipe for reading normally blocks until something writes to it, so a parser that
    // did not check the kind of file first would hang here instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = folder + "/big.txt";
    // One byte above the limit. The temporary stream is closed at the end of the statement, so the
    // file is complete when it is read.
    std::ofstream(big) << std::string(MAX_SCRIPT_BYTES + 1, '#');
    const std::string full = folder + "/full.txt";
    // Exactly at the limit: the comment is 3 bytes short of it, and the line break and "ok" fill
    // those 3.
    std::ofstream(full) << std::string(MAX_SCRIPT_BYTES - 3, '#') << "\nok";

    // The sizes in the message are written out, so they have to follow MAX_SCRIPT_BYTES if it
    // changes. /dev/zero is listed because reading it would never reach an end.
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {folder, folder + ": is a directory, not a panel script"},
        {fifo, fifo + ": is not a regular file (a pipe, socket or device); give a panel script "
                      "file"},
        {"/dev/zero", "/dev/zero: is not a regular file (a pipe, socket or device); give a panel "
                      "script file"},
        {big, big + ": holds 1048577 bytes; a panel script may hold 1048576 (1 MiB)"},
        {full, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PanelScript::fromFile(c.path).error(), c.error) << c.path;
    }
    // The long comment gives no action, so the one found is the "ok" in the last bytes, which
    // shows that the file was read to its end.
    EXPECT_EQ(PanelScript::fromFile(full).mainActions().size(), 1u);
    std::filesystem::remove_all(folder);
}

TEST(PanelScript, TrailingCommentsByteOrderMarksAndControlBytes)
{
    // A word that begins with # outside quotes ends the line; a # inside a word or in quotes
    // is kept.
    const struct {
        const char *line;
        std::vector<std::string> words;
    } comments[] = {
        {"set \"fiber qty\" 500 # more", {"fiber qty", "500"}},
        {"drag OpenGLControl#1 1 2 3 4 5         # turn the preview",
         {"OpenGLControl#1", "1", "2", "3", "4", "5"}},
        {"set name \"# not a comment\" #but this is", {"name", "# not a comment"}},
        {"set name a#b\t#c", {"name", "a#b"}},
        {"ok #", {}},
    };
    // No blank is needed after the #, and a tab separates words as a blank does. "ok #" is left
    // with no arguments, which "ok" requires.
    for (const auto &c : comments) {
        PanelScript script = PanelScript::parse(c.line);
        ASSERT_FALSE(script.hasError()) << c.line << ": " << script.error();
        ASSERT_EQ(script.mainActions().size(), 1u) << c.line;
        EXPECT_EQ(words(script.mainActions()[0]), c.words) << c.line;
    }

    // The three bytes are the UTF-8 byte order mark some editors write. Left in place they would
    // become part of the first word and make "set" an unknown action.
    PanelScript bom = PanelScript::parse("\xef\xbb\xbfset \"fiber qty\" 50\n");
    ASSERT_FALSE(bom.hasError()) << bom.error();
    EXPECT_EQ(bom.mainActions().at(0).verb, Verb::Set);
    // Only at the start of the text.
    EXPECT_NE(PanelScript::parse("ok\n\xef\xbb\xbfok").error().find("unknown action"),
              std::string::npos);

    // The first text needs its length of 20, since a plain literal would end at the zero byte.
    // Columns count from 1 in the whole line, including leading blanks and parts the message cuts
    // off: the \x1b is at column 8 after two blanks, and the \x01 at 101 although 60 characters
    // are shown. The bytes \xff\xfe are no control bytes, so that line gets as far as the unknown
    // action.
    const struct {
        std::string text;
        std::string error;
    } bad[] = {
        {std::string("set \"fiber qty\" 5\0 0", 20),
         "line 1: set \"fiber qty\" 5\\x00 0: holds the control byte \\x00 at column 18; a "
         "panel script is plain text"},
        {"ok\n  set a\x1b[2J 1",
         "line 2: set a\\x1b[2J 1: holds the control byte \\x1b at column 8; a panel script is "
         "plain text"},
        {"\xff\xfe ok",
         "line 1: \\xff\\xfe ok: unknown action \"\\xff\\xfe\" (actions: surface, set, press, tab, "
         "click, drag, key, file, snapshot, ok, cancel, panel, end)"},
        {std::string(100, 'x') + "\x01",
         "line 1: " + std::string(60, 'x') +
             "...: holds the control byte \\x01 at column 101; a panel script is plain text"},
    };
    for (const auto &c : bad)
        EXPECT_EQ(PanelScript::parse(c.text).error(), c.error);
}

TEST(PanelScript, PrintableTextEscapesWhatATerminalWouldObey)
{
    // Well-formed UTF-8 of two, three and four bytes passes unchanged, but a control character is
    // escaped even when its encoding is valid, as \xc2\x9b is. Of the malformed sequences here,
    // each byte is escaped separately. The literal before "2J" is split because the compiler would
    // otherwise read the 2 as another hex digit of \x9b.
    const struct {
        std::string raw;
        std::string shown;
    } cases[] = {
        {"plain text", "plain text"},
        {"Silm\xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80",
         "Silm\xc3\xa4 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\t\r\n\x7f", "\\x09\\x0d\\x0a\\x7f"},
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},                    // the C1 control CSI
        {"\xc0\xaf", "\\xc0\\xaf"},          // an overlong slash
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"}, // a surrogate
        {"\xe2\x82", "\\xe2\\x82"},          // cut short
    };
    for (const auto &c : cases)
        EXPECT_EQ(printableText(c.raw), c.shown) << c.shown;
}

TEST(PanelScript, AppendKeepsOrderAndTheFirstError)
{
    PanelScript script = PanelScript::parse("set a 1");
    // The name given to parse() goes before the line number in both the action's place and the
    // error. The line before the bad one is still appended.
    script.append(PanelScript::parse("set b 2\nbad", "second"));
    // This script has an error too, but the one from "second" came first and must not be replaced.
    script.append(PanelScript::parse("worse", "third"));
    ASSERT_EQ(script.mainActions().size(), 2u);
    EXPECT_EQ(script.mainActions()[1].where, "second line 1");
    // Compares only the beginning, which leaves the list of known actions to the test of bad
    // lines.
    EXPECT_EQ(script.error().rfind("second line 2: bad:", 0), 0u) << script.error();
}

} // namespace
} // namespace kempt::host
