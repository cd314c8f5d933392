#pragma once

// Deterministic inputs and the hash of results shared by the accuracy test and the bit-hash tool
// (DetectorMathHash.cpp): both hash vexa::naturalLog and vexa::naturalExp over the same inputs, so
// builds for other instruction sets and processors can be compared by one number.

#include "DetectorMath.h"

#include <cstdint>

namespace vexa::detector_math_test
{
/** SplitMix64: a small, fast generator whose sequence is fixed by its seed. */
struct SplitMix64
{
    std::uint64_t state;

    std::uint64_t next() noexcept
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

    /** Uniform in [0, 1) with 53 random bits. */
    double unit() noexcept { return static_cast<double> (next() >> 11) * 0x1p-53; }

    /** Uniform integer in [lo, hi]. */
    std::uint64_t between (std::uint64_t lo, std::uint64_t hi) noexcept { return lo + next() % (hi - lo + 1); }
};

/** FNV-1a over the bytes of a stream of 64-bit words. */
struct Fnv1a
{
    std::uint64_t value = 0xcbf29ce484222325ull;

    void add (std::uint64_t word) noexcept
    {
        for (int i = 0; i < 8; ++i)
        {
            value ^= (word >> (8 * i)) & 0xff;
            value *= 0x100000001b3ull;
        }
    }
};

/** The bits of naturalLog and naturalExp over count inputs of each: the log of the detector's range
    [1e-30, 1e6] in log-uniform bits and of any positive double, the exp of [-120, 20] and of
    [-746, 710]. */
inline std::uint64_t hashOfResults (std::uint64_t count)
{
    SplitMix64 random { 20261213 };
    Fnv1a hash;
    const std::uint64_t detectorLow = detector_math::bitsOf (1e-30);
    const std::uint64_t detectorHigh = detector_math::bitsOf (1e6);
    for (std::uint64_t n = 0; n < count; ++n)
    {
        const std::uint64_t logBits = (n & 1) == 0 ? random.between (detectorLow, detectorHigh)
                                                   : random.between (1, 0x7fefffffffffffffull);
        hash.add (detector_math::bitsOf (naturalLog (detector_math::doubleFromBits (logBits))));
        const double expArgument = (n & 1) == 0 ? -120.0 + 140.0 * random.unit() : -746.0 + 1456.0 * random.unit();
        hash.add (detector_math::bitsOf (naturalExp (expArgument)));
    }
    return hash.value;
}
} // namespace vexa::detector_math_test
