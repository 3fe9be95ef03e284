/*
 * Checks the helpers that read and write a scene's text lines. Reading goes from a host callback
 * through LineReader, which holds one line at a time, to functions that take a number from a given
 * column. Writing formats a line and passes it to the host's save callback. Both callbacks are
 * replaced by ones that work on lists of strings.
 */
#include "pluginkit/scene_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace kempt::pluginkit {
namespace {

// A load state over a list of lines, read as the host reads them: at most length - 1
// characters of a line, -1 once the lines are used up.
struct Lines {
    std::vector<std::string> lines;
    std::size_t next = 0;

    // Static, so that it fits the host's plain function pointer; the object arrives through data.
    // A line that is too long is cut, and its rest is not delivered by the next call.
    static int read(void *data, char *buffer, int length)
    {
        auto &self = *static_cast<Lines *>(data);
        if (self.next == self.lines.size())
            return -1;
        const std::string &line = self.lines[self.next++];
        const int count = std::min<int>(static_cast<int>(line.size()), length - 1);
        line.copy(buffer, static_cast<std::size_t>(count));
        buffer[count] = '\0';
        return count;
    }
};

TEST(SceneLines, NumbersReadFromTheirColumnAsFarAsTheyGo)
{
    struct Case {
        const char *line;
        int column;
        double decimal;
        int integer;
        int truncated;
    };
    // integerAt and truncatedAt differ on 1e400: the first reads digits and stops at the e, giving
    // 1, while the second starts from the decimal value, which is infinite, and is held at
    // INT_MAX.
    const Case cases[] = {
        {"Segs 12", 5, 12.0, 12, 12},
        {"Damping 0.250000", 8, 0.25, 0, 0},
        {"Type -3.9", 5, -3.9, -3, -3},
        {"Segs", 5, 0.0, 0, 0},    // ends before the column
        {"Segs x7", 5, 0.0, 0, 0}, // no digits
        {"Vqty 99999999999", 5, 99999999999.0, INT_MAX, INT_MAX},
        {"Vqty -99999999999", 5, -99999999999.0, INT_MIN, INT_MIN},
        {"Type nan", 5, NAN, 0, 0}, // NaN truncates to 0
        {"Type 1e400", 5, HUGE_VAL, 1, INT_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const char *text = fromColumn(c.line, c.column);
        // NaN equals nothing, itself included, so it needs its own check.
        if (std::isnan(c.decimal))
            EXPECT_TRUE(std::isnan(decimalAt(text)));
        else
            EXPECT_EQ(decimalAt(text), c.decimal);
        EXPECT_EQ(integerAt(text), c.integer);
        EXPECT_EQ(truncatedAt(text), c.truncated);
    }
}

TEST(SceneLines, ReaderStopsWhereTheLinesEndAndNeverOverrunsItsLine)
{
    Lines source{{"Version 2.00", std::string(200, '7'), "last"}};
    const HostLoadState state{0, &source, &Lines::read};
    LineReader reader(state);
    ASSERT_TRUE(reader.next());
    EXPECT_DOUBLE_EQ(reader.decimal(8), 2.0);
    // Asked for more than its line holds, the reader reads its own length at the most.
    ASSERT_TRUE(reader.next(1000));
    EXPECT_EQ(std::string(reader.line()), std::string(LINE_READ_LENGTH - 1, '7'));
    // A length of 3 leaves room for two characters and the terminating zero, hence "la".
    ASSERT_TRUE(reader.next(3));
    EXPECT_STREQ(reader.line(), "la");
    EXPECT_FALSE(reader.next());
    // A failed read also empties the line, so text from the one before can't be taken for new
    // input.
    EXPECT_STREQ(reader.line(), "");
}

TEST(SceneLines, AValueReadPastTheLastLineLeavesTheFieldAsItWas)
{
    Lines source{{"Segs 12", "Damping 0.5"}};
    const HostLoadState state{0, &source, &Lines::read};
    LineReader reader(state);
    // Starting values of -1 occur in neither line, so a field that was read can be told from one
    // left alone.
    int segments = -1;
    double damping = -1.0;
    int type = -1;
    EXPECT_TRUE(reader.nextInteger(5, segments));
    EXPECT_TRUE(reader.nextDecimal(8, damping));
    EXPECT_FALSE(reader.nextTruncated(5, type));
    EXPECT_EQ(segments, 12);
    EXPECT_EQ(damping, 0.5);
    EXPECT_EQ(type, -1);
}

TEST(SceneLines, WrittenLinesKeepEveryDigitOfTheLargestDouble)
{
    std::vector<std::string> written;
    auto write = [](void *data, const char *buffer, int length) {
        static_cast<std::vector<std::string> *>(data)->emplace_back(buffer,
                                                                    static_cast<size_t>(length));
    };
    const HostSaveState state{0, &written, write};
    // The largest double prints 309 digits before its point, so the whole line comes to 646
    // characters. A short fixed buffer would cut it.
    writeLine(state, "TC %f %f %f", -1.7976931348623157e308, 1.7976931348623157e308, 0.5);
    ASSERT_EQ(written.size(), 1u);
    char expected[1200];
    std::snprintf(expected, sizeof expected, "TC %f %f %f", -1.7976931348623157e308,
                  1.7976931348623157e308, 0.5);
    EXPECT_EQ(written[0], expected);
}

} // namespace
} // namespace kempt::pluginkit
