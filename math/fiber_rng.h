// The seeded generator behind every random sequence of the suite.
//
// A FiberRng is reseeded at fixed points (each surface's growth, each compositor clone), so the
// same seed always yields the same sequence in preview, build and every render. The recurrence
// works on 32-bit signed integers that wrap around; it is evaluated in uint32_t so the wrap is
// defined behaviour.
#pragma once

#include <cstdint>

namespace kempt {

struct FiberRng {
    std::int32_t seed = 33;
    std::int32_t multiplier = 16807;
};

namespace detail {

// seed := 2 (seed x multiplier) + 2 floor(seed / 65536), modulo 2^32; returns the new seed's
// last five decimal digits, without sign.
inline std::int32_t rngAdvance(FiberRng &g)
{
    const std::uint32_t product =
        static_cast<std::uint32_t>(g.seed) * static_cast<std::uint32_t>(g.multiplier);
    // Right shift of a negative int32_t is arithmetic (floor division by 65536).
    const std::uint32_t high = static_cast<std::uint32_t>(g.seed >> 16);
    g.seed = static_cast<std::int32_t>(2u * product + 2u * high);
    const std::int32_t digits = g.seed % 100000;
    return digits < 0 ? -digits : digits;
}

} // namespace detail

// Next value in [0, 1), in steps of 0.00001.
inline double rngNext(FiberRng &g)
{
    return detail::rngAdvance(g) * 0.00001;
}

// Next value in [-1, 1), in steps of 0.00002.
inline double rngNextSigned(FiberRng &g)
{
    return detail::rngAdvance(g) * 0.00002 - 1.0;
}

} // namespace kempt
