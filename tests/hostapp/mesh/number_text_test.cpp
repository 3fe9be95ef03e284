// The OBJ writer's number text: the same bytes as std::to_chars, which it replaces for speed.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hostapp/mesh/number_text.h"

namespace kempt::host {
namespace {

// Counts the values whose text differs from std::to_chars's, naming the first few.
class Comparison {
public:
    // Neither function ends its text with a zero byte, so both texts are measured by the end
    // pointers returned. The 64-byte buffers leave room beyond the longest shortest-form double,
    // 24 characters as in -2.2250738585072014e-308.
    void check(double value)
    {
        char expected[64];
        char written[64];
        // No number's text contains '#', so a changed mark past the limit shows that something was
        // written there.
        std::memset(written, '#', sizeof written);
        const char *expectedEnd = std::to_chars(expected, expected + sizeof expected, value).ptr;
        const char *writtenEnd = writeShortestDouble(written, value);
        ++checked_;
        // The writer may touch bytes after its returned end as long as they lie within
        // SHORTEST_DOUBLE_CHARS; only the eight bytes beyond that limit must stay untouched.
        if (std::string_view(written + SHORTEST_DOUBLE_CHARS, 8) != "########")
            ADD_FAILURE() << "writing " << value << " went past SHORTEST_DOUBLE_CHARS";
        const std::string_view want(expected, static_cast<std::size_t>(expectedEnd - expected));
        const std::string_view got(written, static_cast<std::size_t>(writtenEnd - written));
        if (got.size() > SHORTEST_DOUBLE_CHARS)
            ADD_FAILURE() << got << " is longer than SHORTEST_DOUBLE_CHARS";
        // The comparison has to stand first, or equal texts would be counted too. An eleventh
        // mismatch is still counted but not printed, and the test's final check on the count sees
        // it.
        if (want != got && ++mismatches_ <= 10) {
            char bits[40];
            // Hexadecimal form gives the exact value, where the default decimal output can show
            // two neighbouring doubles alike.
            std::snprintf(bits, sizeof bits, "%a", value);
            ADD_FAILURE() << bits << ": std::to_chars writes " << want << ", we write " << got;
        }
    }

    // Takes a positive value. Its neighbours matter because spacing changes at a power of two:
    // below 1.0 the next double is 2^-53 away, above it 2^-52, which affects how few digits
    // identify the value.
    void checkAround(double value)
    {
        check(value);
        check(-value);
        check(std::nextafter(value, 0.0));
        check(std::nextafter(value, std::numeric_limits<double>::infinity()));
    }

    std::size_t checked() const { return checked_; }
    std::size_t mismatches() const { return mismatches_; }

private:
    std::size_t checked_ = 0;
    std::size_t mismatches_ = 0;
};

TEST(ShortestDouble, WritesWhatStdToCharsWritesAtTheEdges)
{
    Comparison comparison;
    // Short and long digits, tie cases between fixed and scientific, the subnormal and normal
    // limits, whole numbers that end in zeros.
    const std::string table = "0 -0 1 -1 0.5 0.1 0.2 0.3 1.5 9.5 10 12.5 99.99 100 123456 1234567 "
                              "1e15 1e16 1e17 1e21 1e22 1e23 123456789012345680 9007199254740993 "
                              "0.001 0.0001 0.00012 0.000123 1e-05 1.2e-05 1.25e-06 0.0123456789 "
                              "1e-07 1.2345678901234567e-7 0.30000000000000004 1e-300 "
                              "2.2250738585072014e-308 2.2250738585072009e-308 4.94e-324 "
                              "1.7976931348623157e308 inf -inf nan 0.05 0.006 0.01957393602187398 "
                              "0.0009999999999999998 0.9999999999999999 -0.5 0.001953125";
    std::istringstream words(table);
    // strtod also accepts the table's inf and nan and keeps the sign of -0.
    for (std::string word; words >> word;)
        comparison.check(std::strtod(word.c_str(), nullptr));
    // From the smallest subnormal, 2^-1074, to the largest finite power of two; ldexp gives each
    // one exactly.
    for (int power = -1074; power <= 1023; ++power)
        comparison.checkAround(std::ldexp(1.0, power));
    for (int power = -323; power <= 308; ++power) {
        const std::string text = "1e" + std::to_string(power);
        comparison.checkAround(std::strtod(text.c_str(), nullptr));
    }
    // Whole numbers, up to three decimals, and products whose rounding can leave long digit
    // strings.
    for (int i = 0; i < 100000; ++i) {
        comparison.check(i);
        comparison.check(i / 1000.0);
        comparison.check(i * 1e-7);
    }
    EXPECT_EQ(comparison.mismatches(), 0u) << "of " << comparison.checked();
}

// Random bit patterns reach every exponent; the rest are numbers of the sizes meshes hold.
TEST(ShortestDouble, WritesWhatStdToCharsWritesForRandomValues)
{
    Comparison comparison;
    std::mt19937_64 random(20270102);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 300000; ++i) {
        const std::uint64_t bits = random();
        double value;
        // Copying the bytes is the defined way to view an integer's bits as a double. About one
        // pattern in 2048 has all exponent bits set, so NaNs are among the values.
        std::memcpy(&value, &bits, sizeof value);
        comparison.check(value);
        const double scaled = unit(random);
        for (const double scale : {1.0, 0.01, 1e-4, 1e-6, 100.0, 1e5, 1e12})
            comparison.check(scaled * scale);
        // Widening exposes digits the float did not need: 0.1f becomes 0.10000000149011612.
        comparison.check(static_cast<float>(scaled)); // a float widened
        // Few digits at many exponents, as text would give them.
        const std::string text = std::to_string(random() % 100000) + "e" +
                                 std::to_string(static_cast<int>(random() % 40) - 30);
        // The exponent lies between -30 and 9; the cast to int comes before the subtraction, which
        // would wrap around in unsigned arithmetic.
        comparison.check(std::strtod(text.c_str(), nullptr));
    }
    EXPECT_EQ(comparison.mismatches(), 0u) << "of " << comparison.checked();
}

TEST(WholeNumber, WritesWhatStdToCharsWrites)
{
    std::vector<std::uint64_t> values = {0, std::numeric_limits<std::uint64_t>::max()};
    for (std::uint64_t power = 1; power <= 10000000000000000000ull; power *= 10) {
        // At 10^19 the last two products wrap modulo 2^64, which is defined for unsigned numbers:
        // 2 * 10^19 - 1 becomes 1553255926290448383, simply another value to write.
        values.insert(values.end(), {power - 1, power, power + 1, 2 * power - 1, 9 * power});
        // Leaves before the multiplication can overflow. 10^20 would wrap to 7766279631452241920,
        // which still passes the loop's condition.
        if (power > std::numeric_limits<std::uint64_t>::max() / 10)
            break;
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t bits = random();
        // The shift is 0 to 63, never the undefined 64, and drops high bits so that short numbers
        // turn up as well as 20-digit ones.
        values.push_back(bits >> (bits % 64)); // every length
    }
    std::size_t mismatches = 0;
    for (const std::uint64_t value : values) {
        char expected[32];
        char written[32];
        const char *expectedEnd = std::to_chars(expected, expected + sizeof expected, value).ptr;
        const char *writtenEnd = writeWholeNumber(written, value);
        const std::string_view want(expected, static_cast<std::size_t>(expectedEnd - expected));
        const std::string_view got(written, static_cast<std::size_t>(writtenEnd - written));
        if (want != got && ++mismatches <= 10)
            ADD_FAILURE() << "std::to_chars writes " << want << ", we write " << got;
    }
    EXPECT_EQ(mismatches, 0u) << "of " << values.size();
}

} // namespace
} // namespace kempt::host
