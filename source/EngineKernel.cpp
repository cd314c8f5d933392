// Compiled once per instruction set by Highway's foreach_target.h, which includes this file again
// for each of them. Built with -ffp-contract=off (see CMakeLists.txt): the chain's scalar
// arithmetic, the filters and the waveshaper keep every operation as written.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "EngineKernel.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "DriveShaper-inl.h"
#include "EngineKernel.h"
#include "HalfBandFilters-inl.h"
#include "HighwayTargets.h"

#include <algorithm>
#include <cmath>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace vexa::simd
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

/** A non-finite sample would poison every state it reaches; it enters the engine as silence. */
HWY_INLINE double finiteOrZero (float x)
{
    return std::isfinite (x) ? static_cast<double> (x) : 0.0;
}

/** The compressor over numSamples samples, calling afterSample (i) once sample i is written. */
template <class AfterSample>
HWY_INLINE double runCompressor (CompressorSlice& c, float* left, float* right, int numSamples, AfterSample&& afterSample)
{
    const double thresholdDb = c.thresholdDb;
    const double slope = c.ratioSlope;
    const double kneeLow = c.kneeLowDb;
    const double kneeHigh = c.kneeHighDb;
    const double makeup = c.makeupGain;
    const double quiet = c.quietMeanSquare;
    const double dbToExponent = c.dbToExponent;
    const bool highPassOn = c.sidechainHighPassOn;
    const bool linked = c.stereoLinkOn;

    // The target for a mean square. At or below `quiet` its level is at or below the knee's lower
    // edge, where the curve gives 0: the logarithm is skipped, with the same result.
    auto targetFor = [=] (double meanSquare)
    {
        if (meanSquare <= quiet)
            return 0.0;
        return gainChangeDb (RmsDetector::levelDbOf (meanSquare), thresholdDb, kneeLow, kneeHigh, slope);
    };

    RmsDetector& detector0 = c.detectors[0];
    RmsDetector& detector1 = c.detectors[1];
    SidechainHighPass& filter0 = c.sidechainFilters[0];
    SidechainHighPass& filter1 = c.sidechainFilters[1];
    GainEnvelope& envelope0 = c.envelopes[0];
    GainEnvelope& envelope1 = c.envelopes[1];

    double deepest = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const double x0 = finiteOrZero (left[i]);
        const double x1 = finiteOrZero (right[i]);

        const double s0 = highPassOn ? filter0.process (x0) : x0;
        const double s1 = highPassOn ? filter1.process (x1) : x1;

        detector0.update (s0);
        detector1.update (s1);

        double env0, env1, gain0, gain1;

        if (linked)
        {
            // One envelope and so one gain for both channels, from the louder channel's level:
            // the level of the larger mean square, as the logarithm keeps the order.
            env0 = envelope0.advance (targetFor (std::max (detector0.meanSquare, detector1.meanSquare)));
            env1 = env0;
            gain0 = gain1 = vexa::naturalExp (env0 * dbToExponent);
        }
        else
        {
            env0 = envelope0.advance (targetFor (detector0.meanSquare));
            env1 = envelope1.advance (targetFor (detector1.meanSquare));
            gain0 = vexa::naturalExp (env0 * dbToExponent);
            gain1 = vexa::naturalExp (env1 * dbToExponent);
        }

        const double y0 = x0 * gain0 * makeup;
        const double y1 = x1 * gain1 * makeup;

        detector0.update (y0);
        detector1.update (y1);

        left[i] = static_cast<float> (y0);
        right[i] = static_cast<float> (y1);

        deepest = std::min (deepest, (env0 + env1) / 2.0);
        afterSample (i);
    }

    return deepest;
}

double Compress (CompressorSlice& compressor, float* left, float* right, int numSamples)
{
    return runCompressor (compressor, left, right, numSamples, [] (int) {});
}

/** Samples per group of the drive path: the compressor's samples are handed on in groups of 8,
    each passing through eight steps, one after each of the next group's samples. */
constexpr int kGroup = 8;

double CompressAndDrive (CompressorSlice& compressor, const HalfBandStage& stage, bool shapeOn, const DriveShape& shape,
                         float* left, float* right, int numSamples)
{
    const hn::CappedTag<float, kGroup> df;
    const hn::CappedTag<double, kGroup / 2> dd;
    float* const channels[2] = { left, right };

    // Step k of the group of count samples from `start` (count < kGroup only for the last group):
    // 0, 1 up-sample a channel; 2 .. 5 shape a half of a channel's up-sampled samples; 6, 7
    // down-sample a channel back into the block. Each channel's steps run in this order.
    auto step = [&] (int k, int start, int count)
    {
        switch (k)
        {
            case 0:
            case 1:
                upsampleRange (df, stage.up, stage.upCentreDelay, stage.upHistory[k] + stage.up.span + start,
                               channels[k] + start, stage.upsampled[k] + 2 * start, count);
                break;
            case 2:
            case 3:
            case 4:
            case 5:
                if (shapeOn)
                    shapeDriveRange (dd, stage.upsampled[(k - 2) >> 1] + 2 * start + ((k - 2) & 1) * count, count, shape);
                break;
            default:
                downsampleRange (df, stage.down, stage.oddDelay, stage.evenHistory[k - 6] + stage.down.span + start,
                                 stage.oddHistory[k - 6] + start, stage.upsampled[k - 6] + 2 * start, channels[k - 6] + start, count);
                break;
        }
    };

    // After sample i of a later group, step i % kGroup of the group before it.
    const double deepest = runCompressor (compressor, left, right, numSamples, [&] (int i)
    {
        if (i >= kGroup)
            step (i % kGroup, (i / kGroup - 1) * kGroup, kGroup);
    });

    // What the loop left: the rest of the last whole group's steps and the partial group's.
    const int whole = numSamples / kGroup;
    const int partial = numSamples - whole * kGroup;
    if (whole > 0)
        for (int k = partial; k < kGroup; ++k)
            step (k, (whole - 1) * kGroup, kGroup);
    if (partial > 0)
        for (int k = 0; k < kGroup; ++k)
            step (k, whole * kGroup, partial);

    for (int c = 0; c < 2; ++c)
    {
        std::memmove (stage.upHistory[c], stage.upHistory[c] + numSamples, sizeof (float) * (size_t) stage.up.span);
        std::memmove (stage.evenHistory[c], stage.evenHistory[c] + numSamples, sizeof (float) * (size_t) stage.down.span);
        std::memmove (stage.oddHistory[c], stage.oddHistory[c] + numSamples, sizeof (float) * (size_t) stage.oddDelay);
    }

    return deepest;
}

float Peak (const float* left, const float* right, int numSamples)
{
    // For floats of either sign the order of |x| is the order of the bit patterns without the sign
    // bit: the peak is a maximum of integers. Patterns from 0x7f800000 up (infinities, NaNs) count as 0.
    // At most 256 bits, like the steps: the compressor's chain runs right after.
    const hn::CappedTag<float, 8> df;
    const hn::RebindToSigned<decltype (df)> di;
    const int lanes = (int) hn::Lanes (df);
    const auto magnitude = hn::Set (di, 0x7fffffff);
    const auto infinity = hn::Set (di, 0x7f800000);
    auto peak = hn::Zero (di);

    auto include = [&] (hn::Vec<decltype (di)> bits)
    {
        bits = hn::And (bits, magnitude);
        peak = hn::Max (peak, hn::IfThenElseZero (hn::Lt (bits, infinity), bits));
    };

    int i = 0;
    for (; i + lanes <= numSamples; i += lanes)
    {
        include (hn::BitCast (di, hn::LoadU (df, left + i)));
        include (hn::BitCast (di, hn::LoadU (df, right + i)));
    }

    int32_t peakBits = hn::GetLane (hn::MaxOfLanes (di, peak));
    for (; i < numSamples; ++i)
        for (const float* channel : { left, right })
        {
            int32_t bits;
            std::memcpy (&bits, channel + i, sizeof bits);
            bits &= 0x7fffffff;
            bits = bits < 0x7f800000 ? bits : 0;
            peakBits = bits > peakBits ? bits : peakBits;
        }

    float result;
    std::memcpy (&result, &peakBits, sizeof result);
    return result;
}

const EngineKernel kKernel { HWY_TARGET, &Compress, &CompressAndDrive, &Peak };

const EngineKernel* GetEngineKernel() { return &kKernel; }
} // namespace HWY_NAMESPACE
} // namespace vexa::simd
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vexa::simd
{
HWY_EXPORT (GetEngineKernel);

const char* EngineKernel::name() const noexcept { return hwy::TargetName (target); }

const EngineKernel& bestEngineKernel()
{
    return *HWY_DYNAMIC_DISPATCH (GetEngineKernel)();
}

std::vector<const EngineKernel*> supportedEngineKernels()
{
    return compiledAndSupported (HWY_DISPATCH_TABLE (GetEngineKernel));
}
} // namespace vexa::simd
#endif // HWY_ONCE
