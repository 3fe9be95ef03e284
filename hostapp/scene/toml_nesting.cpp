// The nesting scan: one pass over the text with TOML's lexical rules (strings of four kinds,
// comments, bare and quoted keys, arrays, inline tables), counting depth as the parser would
// build it. Recursion follows arrays and inline tables only, and stops at the limit.
#include "hostapp/scene/toml_nesting.h"

#include <cstddef>

namespace kempt::host {

namespace {

bool isBareKeyChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-';
}

bool endsScalar(char c)
{
    switch (c) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case ',':
    case ']':
    case '}':
    case '#':
    case '\0':
        return true;
    default:
        return false;
    }
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// Each step returns false to stop: at the end of the text, where the text is no TOML, or
/// where it nests too deeply (then `deepLine_` is set).
class NestingScan {
public:
    NestingScan(std::string_view text, int limit) : text_(text), limit_(limit) {}

    int run()
    {
        int tableDepth = 0;
        for (;;) {
            skipSpace();
            if (atEnd())
                break;
            if (peek() == '[') {
                ++pos_;
                const bool arrayOfTables = peek() == '[';
                if (arrayOfTables)
                    ++pos_;
                const int parts = key();
                // An array of tables is one level more than its name.
                tableDepth = parts + (arrayOfTables ? 1 : 0);
                if (parts == 0 || deeper(tableDepth))
                    break;
                skipBlanks();
                if (peek() != ']')
                    break;
                ++pos_;
                if (arrayOfTables && peek() == ']')
                    ++pos_;
            } else {
                const int parts = key();
                if (parts == 0 || deeper(tableDepth + parts) || !assignment())
                    break;
                if (!value(tableDepth + parts))
                    break;
            }
            skipBlanks();
            skipComment();
            if (!atEnd() && peek() != '\n')
                break;
        }
        return deepLine_;
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }

    char peek(std::size_t ahead = 0) const
    {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }

    void skipBlanks()
    {
        while (peek() == ' ' || peek() == '\t' || peek() == '\r')
            ++pos_;
    }

    void skipComment()
    {
        if (peek() == '#')
            while (!atEnd() && peek() != '\n')
                ++pos_;
    }

    /// Blanks, comments and line ends, as they may stand between the values of an array.
    void skipSpace()
    {
        for (;;) {
            skipBlanks();
            skipComment();
            if (atEnd() || peek() != '\n')
                return;
            ++pos_;
            ++line_;
        }
    }

    bool deeper(int depth)
    {
        if (depth <= limit_)
            return false;
        deepLine_ = line_;
        return true;
    }

    /// The '=' after a key, and the blanks around it.
    bool assignment()
    {
        skipBlanks();
        if (peek() != '=')
            return false;
        ++pos_;
        skipBlanks();
        return true;
    }

    /// The parts of a key (bare, "basic" or 'literal', joined by dots); 0 where there is none.
    int key()
    {
        int parts = 0;
        for (;;) {
            skipBlanks();
            if (peek() == '"') {
                if (!basicString())
                    return 0;
            } else if (peek() == '\'') {
                if (!literalString())
                    return 0;
            } else {
                const std::size_t start = pos_;
                while (isBareKeyChar(peek()))
                    ++pos_;
                if (pos_ == start)
                    return 0;
            }
            ++parts;
            skipBlanks();
            if (peek() != '.')
                return parts;
            ++pos_;
        }
    }

    /// A "basic" string on one line, from its opening quote.
    bool basicString()
    {
        ++pos_;
        while (!atEnd()) {
            const char c = text_[pos_++];
            if (c == '"')
                return true;
            if (c == '\n')
                return false;
            if (c == '\\') {
                if (atEnd() || peek() == '\n')
                    return false;
                ++pos_;
            }
        }
        return false;
    }

    /// A 'literal' string on one line, from its opening quote.
    bool literalString()
    {
        ++pos_;
        while (!atEnd()) {
            const char c = text_[pos_++];
            if (c == '\'')
                return true;
            if (c == '\n')
                return false;
        }
        return false;
    }

    /// A """multi-line""" or '''multi-line''' string, from its opening quotes.
    bool multiLineString(char quote)
    {
        pos_ += 3;
        while (!atEnd()) {
            const char c = text_[pos_++];
            if (c == '\n') {
                ++line_;
            } else if (c == '\\' && quote == '"') {
                if (atEnd())
                    return false;
                if (peek() == '\n')
                    ++line_;
                ++pos_;
            } else if (c == quote && peek() == quote && peek(1) == quote) {
                pos_ += 2;
                // One or two quotes just before the closing three belong to the content.
                for (int extra = 0; extra < 2 && peek() == quote; ++extra)
                    ++pos_;
                return true;
            }
        }
        return false;
    }

    bool value(int depth)
    {
        const char c = peek();
        if (c == '"' || c == '\'') {
            if (peek(1) == c && peek(2) == c)
                return multiLineString(c);
            return c == '"' ? basicString() : literalString();
        }
        if (c == '[')
            return array(depth + 1);
        if (c == '{')
            return inlineTable(depth + 1);
        return scalar();
    }

    bool array(int depth)
    {
        if (deeper(depth))
            return false;
        ++pos_;
        for (;;) {
            skipSpace();
            if (peek() == ']')
                break;
            if (!value(depth))
                return false;
            skipSpace();
            if (peek() == ',')
                ++pos_;
            else if (peek() == ']')
                break;
            else
                return false;
        }
        ++pos_;
        return true;
    }

    /// Line ends are taken inside the braces too: more than TOML allows, never less.
    bool inlineTable(int depth)
    {
        if (deeper(depth))
            return false;
        ++pos_;
        for (;;) {
            skipSpace();
            if (peek() == '}')
                break;
            const int parts = key();
            if (parts == 0 || deeper(depth + parts) || !assignment())
                return false;
            if (!value(depth + parts))
                return false;
            skipSpace();
            if (peek() == ',')
                ++pos_;
            else if (peek() == '}')
                break;
            else
                return false;
        }
        ++pos_;
        return true;
    }

    /// A number, boolean, date or time.
    bool scalar()
    {
        const std::size_t start = pos_;
        while (!endsScalar(peek()))
            ++pos_;
        // A date and a time may be parted by a blank: 1979-05-27 07:32:00.
        if (pos_ - start == 10 && text_[start + 4] == '-' && text_[start + 7] == '-' &&
            peek() == ' ' && isDigit(peek(1))) {
            ++pos_;
            while (!endsScalar(peek()))
                ++pos_;
        }
        return pos_ > start;
    }

    std::string_view text_;
    int limit_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int deepLine_ = 0;
};

} // namespace

std::optional<int> lineNestedDeeperThan(std::string_view text, int limit)
{
    const int line = NestingScan(text, limit).run();
    if (line == 0)
        return std::nullopt;
    return line;
}

} // namespace kempt::host
