// Big-endian reads and writes of the IFF numbers in LWOB files.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace kempt::host {

// The caller must have checked that two bytes are there; the readers in this header do no bounds
// check. Bytes 0x01 0x2C give 0x012C, or 300.
inline std::uint16_t readU2(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline std::int16_t readI2(const std::uint8_t *p)
{
    // The same 16 bits taken as two's complement: 0xFFFE becomes -2.
    return static_cast<std::int16_t>(readU2(p));
}

inline std::uint32_t readU4(const std::uint8_t *p)
{
    // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not
    // fit a signed int.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

inline float readF4(const std::uint8_t *p)
{
    // The bits are reinterpreted, not converted: 0x3F800000 gives 1.0.
    return std::bit_cast<float>(readU4(p));
}

inline void putU2(std::vector<std::uint8_t> &out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

inline void putU4(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

inline void putF4(std::vector<std::uint8_t> &out, float value)
{
    putU4(out, std::bit_cast<std::uint32_t>(value));
}

} // namespace kempt::host
