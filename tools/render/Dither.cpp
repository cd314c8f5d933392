#include "Dither.h"

#include <cmath>

namespace vexa::render
{
TpdfQuantiser::TpdfQuantiser (int bitsToUse, juce::int64 seed)
    : bits (bitsToUse), scale (std::ldexp (1.0, bitsToUse - 1)), random (seed)
{
    jassert (bits >= 8 && bits <= 24);
}

int TpdfQuantiser::quantise (float sample) noexcept
{
    // Two draws for every sample, whatever it is, so the noise sequence never depends on the signal.
    const double noise = (double) random.nextFloat() - (double) random.nextFloat();
    if (! std::isfinite (sample))
        return 0;
    if (std::abs (sample) > 1.0f)
        ++clipped;

    const double stepped = std::floor ((double) sample * scale + noise + 0.5);
    return (int) juce::jlimit (-scale, scale - 1.0, stepped);
}
} // namespace vexa::render
