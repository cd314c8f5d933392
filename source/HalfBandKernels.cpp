// Compiled once per instruction set by Highway's foreach_target.h, which includes this file again
// for each of them. Built with -ffp-contract=off (see CMakeLists.txt): a fused multiply-add
// would change the filters' bits.

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here once more per instruction set, each time under a
// different HWY_NAMESPACE, so everything between the namespace markers is built for each target.
#define HWY_TARGET_INCLUDE "HalfBandKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "HalfBandFilters-inl.h"
#include "HalfBandKernels.h"
#include "HighwayTargets.h"

#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace vexa::simd
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

void Upsample (const HalfBandTaps& f, int centreDelay, float* const* history, const float* const* input,
               float* const* output, int numChannels, int numSamples)
{
    const hn::ScalableTag<float> d;

    for (int c = 0; c < numChannels; ++c)
    {
        // The current block is written just after the span samples of history kept from the
        // previous block, so the filter's reads into the past stay inside the buffer.
        upsampleRange (d, f, centreDelay, history[c] + f.span, input[c], output[c], numSamples);
        // Moves the block's last span samples to the front for the next call, for example floats
        // 64..73 to 0..9 with span 10 and 64 samples; memmove because the ranges overlap when
        // numSamples is below span.
        std::memmove (history[c], history[c] + numSamples, sizeof (float) * (size_t) f.span);
    }
}

void Downsample (const HalfBandTaps& f, int oddDelay, float* const* evenHistory, float* const* oddHistory,
                 const float* const* input, float* const* output, int numChannels, int numSamples)
{
    const hn::ScalableTag<float> d;

    for (int c = 0; c < numChannels; ++c)
    {
        downsampleRange (d, f, oddDelay, evenHistory[c] + f.span, oddHistory[c], input[c], output[c], numSamples);
        std::memmove (evenHistory[c], evenHistory[c] + numSamples, sizeof (float) * (size_t) f.span);
        // The odd history keeps oddDelay samples rather than span, since each output reads only
        // the odd sample oddDelay back.
        std::memmove (oddHistory[c], oddHistory[c] + numSamples, sizeof (float) * (size_t) oddDelay);
    }
}

// Whole-vector reads and writes past the last sample must stay inside the slack; 512-bit vectors,
// for instance, hold 16 floats.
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
    // The dispatch picks, among the compiled targets, the best one the CPU runs.
    return *HWY_DYNAMIC_DISPATCH (GetHalfBandKernels)();
}

std::vector<const HalfBandKernels*> supportedHalfBandKernels()
{
    return compiledAndSupported (HWY_DISPATCH_TABLE (GetHalfBandKernels));
}
} // namespace vexa::simd
#endif // HWY_ONCE
