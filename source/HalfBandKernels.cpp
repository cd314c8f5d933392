// Compiled once per instruction set by Highway's foreach_target.h, which includes this file again
// for each of them. Built with -ffp-contract=off (see CMakeLists.txt): a fused multiply-add
// would change the filters' bits.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "HalfBandKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "HalfBandKernels.h"
#include "HighwayTargets.h"

#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace vexa::simd
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

using FloatTag = hn::ScalableTag<float>;
using FloatVec = hn::Vec<FloatTag>;

/** One tap of the half-band sum for a vector of consecutive outputs, in the scalar order:
    acc + (older + newer) * tap. */
HWY_INLINE FloatVec addTap (FloatTag d, FloatVec acc, const float* older, const float* newer, FloatVec tap)
{
    return hn::Add (acc, hn::Mul (hn::Add (hn::LoadU (d, older), hn::LoadU (d, newer)), tap));
}

/** The half-band filter's symmetric sum for lanes consecutive outputs: for the output at
    current[i], sum over j of (current[i - span + j] + current[i - j]) * taps[j], from zero. */
HWY_INLINE FloatVec evenPhase (FloatTag d, const HalfBandTaps& f, const float* current)
{
    auto acc = hn::Zero (d);
    const float* oldest = current - f.span;
    for (int j = 0; j < f.numTaps; ++j)
        acc = addTap (d, acc, oldest + j, current - j, hn::Set (d, f.taps[j]));
    return acc;
}

/** The same for four vectors of outputs at once: four independent chains of additions, which
    keep the adder busy while each waits for its previous sum. */
HWY_INLINE void evenPhase4 (FloatTag d, const HalfBandTaps& f, const float* current,
                            FloatVec& a0, FloatVec& a1, FloatVec& a2, FloatVec& a3)
{
    const size_t n = hn::Lanes (d);
    a0 = a1 = a2 = a3 = hn::Zero (d);
    const float* oldest = current - f.span;
    for (int j = 0; j < f.numTaps; ++j)
    {
        const auto tap = hn::Set (d, f.taps[j]);
        a0 = addTap (d, a0, oldest + j, current - j, tap);
        a1 = addTap (d, a1, oldest + j + n, current + n - j, tap);
        a2 = addTap (d, a2, oldest + j + 2 * n, current + 2 * n - j, tap);
        a3 = addTap (d, a3, oldest + j + 3 * n, current + 3 * n - j, tap);
    }
}

void Upsample (const HalfBandTaps& f, int centreDelay, float* const* history, const float* const* input,
               float* const* output, int numChannels, int numSamples)
{
    const FloatTag d;
    const int lanes = (int) hn::Lanes (d);
    const auto two = hn::Set (d, 2.0f);
    const auto centre = hn::Set (d, f.centre);

    for (int c = 0; c < numChannels; ++c)
    {
        float* const h = history[c];
        float* const current = h + f.span;
        const float* const x = input[c];
        float* const out = output[c];

        int i = 0;
        for (; i + lanes <= numSamples; i += lanes)
            hn::StoreU (hn::Mul (hn::LoadU (d, x + i), two), d, current + i);
        for (; i < numSamples; ++i)
            current[i] = 2.0f * x[i];

        // The output buffer has slack: the last vector may run past the block's end.
        auto storePair = [&] (int at, FloatVec even)
        {
            const auto odd = hn::Mul (hn::LoadU (d, current + at - centreDelay), centre);
            hn::StoreInterleaved2 (even, odd, d, out + 2 * at);
        };

        i = 0;
        for (; i + 4 * lanes <= numSamples; i += 4 * lanes)
        {
            FloatVec a0, a1, a2, a3;
            evenPhase4 (d, f, current + i, a0, a1, a2, a3);
            storePair (i, a0);
            storePair (i + lanes, a1);
            storePair (i + 2 * lanes, a2);
            storePair (i + 3 * lanes, a3);
        }
        for (; i < numSamples; i += lanes)
            storePair (i, evenPhase (d, f, current + i));

        std::memmove (h, h + numSamples, sizeof (float) * (size_t) f.span);
    }
}

void Downsample (const HalfBandTaps& f, int oddDelay, float* const* evenHistory, float* const* oddHistory,
                 const float* const* input, float* const* output, int numChannels, int numSamples)
{
    const FloatTag d;
    const int lanes = (int) hn::Lanes (d);
    const auto centre = hn::Set (d, f.centre);

    for (int c = 0; c < numChannels; ++c)
    {
        float* const e = evenHistory[c];
        float* const o = oddHistory[c];
        float* const evenCurrent = e + f.span;
        float* const oddCurrent = o + oddDelay;
        const float* const u = input[c];
        float* const out = output[c];

        // The histories and the input have slack: whole vectors may run past the block's end.
        for (int i = 0; i < numSamples; i += lanes)
        {
            FloatVec even, odd;
            hn::LoadInterleaved2 (d, u + 2 * i, even, odd);
            hn::StoreU (even, d, evenCurrent + i);
            hn::StoreU (odd, d, oddCurrent + i);
        }

        auto finish = [&] (int at, FloatVec acc)
        {
            return hn::Add (acc, hn::Mul (hn::LoadU (d, o + at), centre));
        };

        int i = 0;
        for (; i + 4 * lanes <= numSamples; i += 4 * lanes)
        {
            FloatVec a0, a1, a2, a3;
            evenPhase4 (d, f, evenCurrent + i, a0, a1, a2, a3);
            hn::StoreU (finish (i, a0), d, out + i);
            hn::StoreU (finish (i + lanes, a1), d, out + i + lanes);
            hn::StoreU (finish (i + 2 * lanes, a2), d, out + i + 2 * lanes);
            hn::StoreU (finish (i + 3 * lanes, a3), d, out + i + 3 * lanes);
        }
        for (; i + lanes <= numSamples; i += lanes)
            hn::StoreU (finish (i, evenPhase (d, f, evenCurrent + i)), d, out + i);

        if (i < numSamples)
        {
            // The caller's output has no slack: the last partial vector goes through a copy.
            alignas (64) float last[kSlackFloats];
            hn::StoreU (finish (i, evenPhase (d, f, evenCurrent + i)), d, last);
            std::memcpy (out + i, last, sizeof (float) * (size_t) (numSamples - i));
        }

        std::memmove (e, e + numSamples, sizeof (float) * (size_t) f.span);
        std::memmove (o, o + numSamples, sizeof (float) * (size_t) oddDelay);
    }
}

static_assert (HWY_MAX_BYTES / sizeof (float) <= (size_t) kSlackFloats, "vectors wider than the buffers' slack");

const HalfBandKernels kKernels { HWY_TARGET, &Upsample, &Downsample };

const HalfBandKernels* GetHalfBandKernels() { return &kKernels; }
} // namespace HWY_NAMESPACE
} // namespace vexa::simd
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vexa::simd
{
HWY_EXPORT (GetHalfBandKernels);

const char* HalfBandKernels::name() const noexcept { return hwy::TargetName (target); }

const HalfBandKernels& bestHalfBandKernels()
{
    return *HWY_DYNAMIC_DISPATCH (GetHalfBandKernels)();
}

std::vector<const HalfBandKernels*> supportedHalfBandKernels()
{
    return compiledAndSupported (HWY_DISPATCH_TABLE (GetHalfBandKernels));
}
} // namespace vexa::simd
#endif // HWY_ONCE
