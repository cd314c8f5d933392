/*
 * Checks that every engine kernel this machine supports produces bit-identical audio, deepest gain
 * change and channel state, whatever the settings. `Engine` holds one record per channel for
 * detector, side-chain filter and envelope, plus an oversampler. `slice` hands a kernel pointers
 * into those arrays, so the state carried from one call to the next lives in the `Engine`, not in
 * the slice. The first test runs a sequence of odd-sized slices two ways and compares them:
 * through `compressAndDrive`, and through `compress` followed by the separate stage-and-drive
 * helper. The other tests compare `compress` and `peak` across kernels on a fixed noisy signal and
 * on hand-placed peaks.
 */
#include <gtest/gtest.h>

#include "EngineKernel.h"
#include "HalfBandOversampler.h"
#include "TestSupport.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// The engine's slice loop, which steps the 2x stage and the drive between the compressor's
// samples, against the same work done one part after the other: the compressor, then the
// oversampler's up-sampling, the drive kernel and the down-sampling. Every instruction set this
// machine runs, for slices that are not whole groups or vectors, must give the same bits, the
// same deepest gain change and the same states afterwards.

namespace
{
// One rate for every coefficient here, so two `Engine`s prepared alike start with identical bits.
constexpr double kRate = 48000.0;

/** The records and the oversampler of one engine, prepared as the processor prepares them. */
struct Engine
{
    // Index 0 is the left channel and index 1 the right; `slice` points into these arrays, so the
    // `Engine` must outlive any slice made from it.
    std::array<RmsDetector, 2> detectors;
    std::array<SidechainHighPass, 2> filters;
    std::array<GainEnvelope, 2> envelopes;
    HalfBandOversampler oversampler { 2 };

    Engine (int maxBlock, bool automatic)
    {
        for (auto& d : detectors)
            d.coef = CoefficientPair::forTime (0.01, kRate);
        for (auto& f : filters)
            f.coef = 1.0 / (1.0 + std::tan (M_PI * 60.0 / kRate));
        for (auto& e : envelopes)
        {
            e.prepare (kRate);
            e.autoMode = automatic ? 1 : 0;
            // A 0.3 ms attack, about 14.4 samples at 48 kHz; release keeps whatever `prepare`
            // left.
            e.manualAttack = CoefficientPair::forTime (0.0003, kRate);
        }
        // Sizes the oversampler for the largest slice it will see; the first test passes 100, its
        // longest slice.
        oversampler.initProcessing ((size_t) maxBlock);
    }

    // Builds a fresh slice on each call, holding only settings and pointers, so rebuilding it per
    // chunk loses no state.
    vexa::simd::CompressorSlice slice (bool linked, bool highPass)
    {
        vexa::simd::CompressorSlice c;
        c.thresholdDb = -24.0;
        // 0.9 is 1 - 1/10, the slope of a 10:1 ratio.
        c.ratioSlope = 0.9;
        // The knee runs 3 dB either side of the -24 dB threshold.
        c.kneeLowDb = -27.0;
        c.kneeHighDb = -21.0;
        // +6 dB as a linear gain: 10^(6/20), about 1.995.
        c.makeupGain = std::exp (6.0 * std::log (10.0) / 20.0);
        c.quietMeanSquare = RmsDetector::largestMeanSquareAtOrBelow (c.kneeLowDb);
        // Multiplying a dB value by ln(10)/20 and taking exp gives 10^(dB/20), the linear gain.
        c.dbToExponent = std::log (10.0) / 20.0;
        c.stereoLinkOn = linked;
        c.sidechainHighPassOn = highPass;
        c.detectors = detectors.data();
        c.sidechainFilters = filters.data();
        c.envelopes = envelopes.data();
        return c;
    }
};

/** Noise with loud bursts, different on each channel, and a few non-finite samples. */
std::vector<float> signal (int n, unsigned seed)
{
    // A fixed seed makes every run, and both engines in a comparison, see the same samples.
    std::mt19937 random (seed);
    std::normal_distribution<float> noise (0.0f, 0.05f);
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = noise (random) * ((i / 700) % 3 == 1 ? 12.0f : 1.0f);
    // For the 507 samples of the first test, infinity lands at 169 and NaN at 253, inside the
    // slices starting at 156 and 206.
    x[(size_t) n / 3] = std::numeric_limits<float>::infinity();
    x[(size_t) n / 2] = std::numeric_limits<float>::quiet_NaN();
    return x;
}

// memcmp compares representations, so equal NaNs match and -0.0 differs from 0.0, which == would
// not allow.
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }
// Reads `a.size()` floats from both vectors, so `b` must be at least as long as `a`.
bool sameBits (const std::vector<float>& a, const std::vector<float>& b) { return std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0; }
} // namespace

TEST (EngineKernel, SteppedStageAndDriveGiveTheBitsOfThePartsInTurnOnEveryInstructionSet)
{
    const auto kernels = vexa::simd::supportedEngineKernels();
    const auto& reference = *kernels.back(); // the most portable: the parts in turn run on it
    const vexa::simd::DriveShape shape { 2.5, 1.0 / std::tanh (2.5), 0.02, 1.0 / 1.52 };
    // Must be at least the longest entry in `slices`.
    const int maxBlock = 100;
    // Slices of every remainder modulo the group and the vectors, whole groups, one sample.
    const std::vector<int> slices { 100, 1, 7, 8, 9, 15, 16, 17, 33, 64, 3, 100, 31, 2, 96, 5 };
    // The slices add up to 507 samples.
    int total = 0;
    for (int n : slices)
        total += n;

    // Sixteen setting combinations per kernel, each starting from freshly prepared engines.
    for (const auto* kernel : kernels)
        for (const bool shapeOn : { false, true })
            for (const bool linked : { true, false })
                for (const bool highPass : { false, true })
                    for (const bool automatic : { false, true })
                    {
                        SCOPED_TRACE (testing::Message() << kernel->name() << (shapeOn ? ", drive" : "") << (linked ? ", linked" : "")
                                                         << (highPass ? ", high-pass" : "") << (automatic ? ", auto" : ""));
                        // Two engines prepared identically, so any difference between them comes
                        // from the processing path.
                        Engine parts (maxBlock, automatic), stepped (maxBlock, automatic);
                        // Seeds 1 and 2 give the channels different noise, so unlinked channels
                        // take different gains.
                        auto left = signal (total, 1), right = signal (total, 2);
                        auto expectedLeft = left, expectedRight = right;

                        int at = 0;
                        for (int n : slices)
                        {
                            auto c = parts.slice (linked, highPass);
                            // The reference kernel compresses the slice in place; the helper then
                            // runs the stage and drive over the same span.
                            const double expectedDeepest = reference.compress (c, expectedLeft.data() + at, expectedRight.data() + at, n);
                            vexa_test::stageAndDriveInTurn (parts.oversampler, expectedLeft.data() + at, expectedRight.data() + at, n, shapeOn, shape);

                            auto s = stepped.slice (linked, highPass);
                            // The stepped engine's own stage is used, so its filter state carries
                            // across slices just as the reference oversampler's does.
                            const double deepest = kernel->compressAndDrive (s, *stepped.oversampler.getStage(), shapeOn, shape,
                                                                             left.data() + at, right.data() + at, n);
                            // ASSERT ends this combination at the first slice that differs, and
                            // reports its start offset.
                            ASSERT_TRUE (sameBits (deepest, expectedDeepest)) << "slice at " << at;
                            at += n;
                        }

                        EXPECT_TRUE (sameBits (left, expectedLeft));
                        EXPECT_TRUE (sameBits (right, expectedRight));
                        // After all slices, the carried state must match bit for bit too, not just
                        // the audio.
                        for (int ch = 0; ch < 2; ++ch)
                        {
                            EXPECT_TRUE (sameBits (stepped.detectors[(size_t) ch].meanSquare, parts.detectors[(size_t) ch].meanSquare));
                            EXPECT_TRUE (sameBits (stepped.envelopes[(size_t) ch].envelopeDb, parts.envelopes[(size_t) ch].envelopeDb));
                            EXPECT_TRUE (sameBits (stepped.envelopes[(size_t) ch].slowWeight, parts.envelopes[(size_t) ch].slowWeight));
                            EXPECT_TRUE (sameBits (stepped.filters[(size_t) ch].previousOutput, parts.filters[(size_t) ch].previousOutput));
                        }
                    }
}

TEST (EngineKernel, TheCompressorGivesTheSameBitsOnEveryInstructionSet)
{
    const auto kernels = vexa::simd::supportedEngineKernels();
    const int n = 20000;
    const auto inputLeft = signal (n, 3), inputRight = signal (n, 4);

    for (const bool linked : { true, false })
    {
        std::vector<float> expectedLeft, expectedRight;
        double expectedDeepest = 0.0;

        for (const auto* kernel : kernels)
        {
            SCOPED_TRACE (testing::Message() << kernel->name() << (linked ? ", linked" : ""));
            // Manual timing with the side-chain high-pass on; 64 only sizes the oversampler, which
            // `compress` is not given.
            Engine engine (64, false);
            auto c = engine.slice (linked, true);
            auto left = inputLeft, right = inputRight;
            const double deepest = kernel->compress (c, left.data(), right.data(), n);
            // The bursts have an RMS near 0.6, about -4.4 dB, roughly 20 dB above the -24 dB
            // threshold.
            EXPECT_LT (deepest, -3.0); // the bursts are compressed

            // The first kernel's output becomes the expected result for every later kernel with
            // the same link setting.
            if (kernel == kernels.front())
            {
                expectedLeft = left;
                expectedRight = right;
                expectedDeepest = deepest;
                continue;
            }
            EXPECT_TRUE (sameBits (left, expectedLeft));
            EXPECT_TRUE (sameBits (right, expectedRight));
            EXPECT_TRUE (sameBits (deepest, expectedDeepest));
        }
    }
}

TEST (EngineKernel, PeakIsTheLargestFiniteMagnitudeOnEveryInstructionSet)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        int length;
        float first; ///< the left channel's first sample
        int at;      ///< where `other` goes on the right channel
        float other;
        float expected;
    };
    // Lengths around whole vectors put the loudest sample in the vector part and in the tail.
    const Case cases[] = {
        { "silence", 37, 0.0f, 0, 0.0f, 0.0f },
        { "negative peak in the tail", 37, 0.5f, 36, -0.75f, 0.75f },
        { "peak in the first vector", 64, 0.25f, 0, 0.5f, 0.5f },
        { "one sample", 1, 0.5f, 0, -2.0f, 2.0f },
        { "subnormal only", 9, 0.0f, 8, -1.0e-40f, 1.0e-40f },
        { "infinity carries no level", 33, -0.25f, 5, -inf, 0.25f },
        { "NaN carries no level", 17, -0.25f, 16, nan, 0.25f },
    };

    for (const auto* kernel : vexa::simd::supportedEngineKernels())
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << kernel->name() << ", " << c.what);
            std::vector<float> left ((size_t) c.length, 0.0f), right ((size_t) c.length, 0.0f);
            left[0] = c.first;
            right[(size_t) c.at] = c.other;
            // In the infinity and NaN cases the non-finite sample is skipped, so the left
            // channel's -0.25 sets the answer.
            EXPECT_FLOAT_EQ (kernel->peak (left.data(), right.data(), c.length), c.expected);
        }
}
