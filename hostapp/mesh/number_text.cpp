#include "hostapp/mesh/number_text.h"

#include <dragonbox/dragonbox.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace kempt::host {

using number_text::digitCount;
using number_text::writeDigits;
using number_text::writePair;

char *writeShortestDouble(char *at, double value)
{
    // Zero, infinities and NaN, and whole numbers that end in zeros (10, 2e+20), where
    // std::to_chars may print the exact digits of a large value rather than the shortest ones:
    // its own text.
    if (value == 0.0 || !std::isfinite(value))
        return std::to_chars(at, at + SHORTEST_DOUBLE_CHARS, value).ptr;
    const double magnitude = std::fabs(value);
    if (magnitude >= 0.001 && magnitude < 1.0) {
        // Most coordinates: "0.", at most two zeros, the digits; always fixed, so the digit
        // count is not needed. The -exponent places after the point are the last ones of
        // "000" and the significand padded to 17 digits; 20 bytes are copied from there (what
        // lies past the end is scratch).
        const auto decimal =
            jkj::dragonbox::to_decimal(magnitude, jkj::dragonbox::policy::sign::ignore);
        const int places = -decimal.exponent; // 1 to 19
        if (value < 0)
            *at++ = '-';
        constexpr std::uint64_t EIGHT = 100000000;
        const std::uint64_t low = decimal.significand % EIGHT;
        const std::uint64_t high = decimal.significand / EIGHT;
        char padded[48] = {'0', '0', '0'};
        padded[3] = static_cast<char>('0' + high / EIGHT);
        number_text::writeEight(padded + 4, static_cast<std::uint32_t>(high % EIGHT));
        number_text::writeEight(padded + 12, static_cast<std::uint32_t>(low));
        at[0] = '0';
        at[1] = '.';
        std::memcpy(at + 2, padded + 20 - places, 20);
        return at + 2 + places;
    }
    const auto decimal = jkj::dragonbox::to_decimal(value); // trailing zeros removed
    const int exponent = decimal.exponent;                  // value = significand * 10^exponent
    if (exponent > 0)
        return std::to_chars(at, at + SHORTEST_DOUBLE_CHARS, value).ptr;
    const std::uint64_t digits = decimal.significand;
    const int length = digitCount(digits);
    if (decimal.is_negative)
        *at++ = '-';
    // Fixed is no longer than scientific down to these exponents: "0.001" against "1e-03",
    // "0.000012" against "1.2e-05".
    const int lowestFixed = length == 1 ? -3 : -(length + 3);
    if (exponent >= lowestFixed) {
        const int whole = length + exponent; // digits before the point
        if (exponent == 0) {
            writeDigits(at + length, digits);
            return at + length;
        }
        if (whole > 0) { // 12.345
            writeDigits(at + length + 1, digits);
            std::memmove(at, at + 1, static_cast<std::size_t>(whole));
            at[whole] = '.';
            return at + length + 1;
        }
        // 0.0012345
        at[0] = '0';
        at[1] = '.';
        std::memset(at + 2, '0', static_cast<std::size_t>(-whole));
        char *end = at + 2 - whole + length;
        writeDigits(end, digits);
        return end;
    }
    // 1.2345e-07: the first digit, the point and the rest, a sign and two or three digits.
    if (length == 1) {
        *at++ = static_cast<char>('0' + digits);
    } else {
        writeDigits(at + length + 1, digits);
        at[0] = at[1];
        at[1] = '.';
        at += length + 1;
    }
    int power = -(exponent + length - 1); // always negative here
    *at++ = 'e';
    *at++ = '-';
    if (power >= 100) {
        *at++ = static_cast<char>('0' + power / 100);
        power %= 100;
    }
    writePair(at, static_cast<std::uint32_t>(power));
    return at + 2;
}

} // namespace kempt::host
