// Numbers as text for the OBJ writer: the bytes std::to_chars writes, in less time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kempt::host {

// The most characters writeShortestDouble writes ("-2.2250738585072014e-308").
inline constexpr std::size_t SHORTEST_DOUBLE_CHARS = 24;

// Writes `value` at `at` exactly as std::to_chars(at, end, value) does (the shortest digits that
// read back to the value, fixed or scientific, whichever is shorter, fixed on a tie) and
// returns the end. `at` needs room for SHORTEST_DOUBLE_CHARS characters, which it may use as
// scratch past the end it returns. The digits come from the Dragonbox algorithm and are laid
// out four at a time from a table: under half std::to_chars's time.
char *writeShortestDouble(char *at, double value);

namespace number_text {

inline constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline constexpr auto POWERS_OF_TEN = [] {
    std::array<std::uint64_t, 20> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}();

// The decimal digits of v, at least 1.
inline int digitCount(std::uint64_t v)
{
    const std::uint64_t w = v | 1; // the same count, and 1 for 0
    const int bits = 64 - __builtin_clzll(w);
    const int guess = (bits * 1233) >> 12; // floor(bits * log10(2)): the count, or one less
    return guess + (w >= POWERS_OF_TEN[static_cast<std::size_t>(guess)] ? 1 : 0);
}

inline void writePair(char *at, std::uint32_t pair)
{
    std::memcpy(at, DIGIT_PAIRS + 2 * pair, 2);
}

// "0000" to "9999", four characters each (40,000 bytes): eight digits in two look-ups.
inline constexpr auto DIGIT_QUADS = [] {
    std::array<char, 40000> quads{};
    for (std::size_t i = 0; i < 10000; ++i) {
        quads[4 * i] = static_cast<char>('0' + i / 1000);
        quads[4 * i + 1] = static_cast<char>('0' + i / 100 % 10);
        quads[4 * i + 2] = static_cast<char>('0' + i / 10 % 10);
        quads[4 * i + 3] = static_cast<char>('0' + i % 10);
    }
    return quads;
}();

// The 8 digits of v < 10^8, leading zeros included.
inline void writeEight(char *at, std::uint32_t v)
{
    std::memcpy(at, DIGIT_QUADS.data() + 4 * (v / 10000), 4);
    std::memcpy(at + 4, DIGIT_QUADS.data() + 4 * (v % 10000), 4);
}

// The digits of v ending at `end`, without leading zeros.
inline void writeDigits32(char *end, std::uint32_t v)
{
    while (v >= 100) {
        end -= 2;
        writePair(end, v % 100);
        v /= 100;
    }
    if (v >= 10)
        writePair(end - 2, v);
    else
        end[-1] = static_cast<char>('0' + v);
}

inline void writeDigits(char *end, std::uint64_t v)
{
    constexpr std::uint64_t EIGHT = 100000000;
    if (v >= EIGHT) {
        writeEight(end - 8, static_cast<std::uint32_t>(v % EIGHT));
        v /= EIGHT;
        end -= 8;
        if (v >= EIGHT) {
            writeEight(end - 8, static_cast<std::uint32_t>(v % EIGHT));
            v /= EIGHT;
            end -= 8;
        }
    }
    writeDigits32(end, static_cast<std::uint32_t>(v));
}

} // namespace number_text

// Writes `value` in decimal as std::to_chars does and returns the end (at most 20 characters).
inline char *writeWholeNumber(char *at, std::uint64_t value)
{
    char *end = at + number_text::digitCount(value);
    number_text::writeDigits(end, value);
    return end;
}

} // namespace kempt::host
