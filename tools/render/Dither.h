#pragma once

#include <juce_core/juce_core.h>

namespace vexa::render
{
/** Rounds float samples to `bits`-bit integers with TPDF dither: the sum of two independent
    uniform values of +-0.5 LSB, so +-1 LSB at most, added before rounding to the nearest step.
    The noise comes from a generator seeded with a fixed value, so that rendering the same input
    twice writes the same file. Full scale is 2^(bits-1), as libsndfile reads it back. */
class TpdfQuantiser
{
public:
    static constexpr juce::int64 kSeed = 0x5645584144495448; // fixed: renders are repeatable

    explicit TpdfQuantiser (int bits, juce::int64 seed = kSeed);

    /** The dithered sample as an integer of `bits` bits, clipped to its range. */
    int quantise (float sample) noexcept;

    /** The same, left-justified in 32 bits: the integer libsndfile writes at any bit depth. */
    int quantiseLeftJustified (float sample) noexcept { return quantise (sample) * (1 << (32 - bits)); }

    /** Samples beyond full scale (|x| > 1) so far; they are written as the largest value. */
    juce::int64 clippedSamples() const noexcept { return clipped; }

private:
    int bits;
    double scale;
    juce::Random random;
    juce::int64 clipped = 0;
};
} // namespace vexa::render
