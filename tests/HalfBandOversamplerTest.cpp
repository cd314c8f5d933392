#include <gtest/gtest.h>

#include "HalfBandOversampler.h"
#include "TestSupport.h"

#include <hwy/targets.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Our oversampler against the framework's, which stays the oracle: the same bits, compared as
// bytes, up and down, for every instruction set this machine runs (the portable baseline too).

namespace
{
using Oracle = juce::dsp::Oversampling<float>;

std::unique_ptr<Oracle> makeOracle()
{
    return std::make_unique<Oracle> (2, 1, Oracle::filterHalfBandFIREquiripple, true, false);
}

/** The framework's oversampler and one of ours per instruction set, fed the same blocks. */
class Lockstep
{
public:
    Lockstep()
    {
        for (const auto* kernels : vexa::simd::supportedHalfBandKernels())
        {
            ours.push_back (std::make_unique<HalfBandOversampler> (2));
            ours.back()->setKernels (*kernels);
        }
    }

    void prepare (int maxBlock)
    {
        oracle->initProcessing ((size_t) maxBlock);
        for (auto& o : ours)
            o->initProcessing ((size_t) maxBlock);
        expected.setSize (2, maxBlock);
        actual.setSize (2, maxBlock);
        expectedUpCopy.setSize (2, 2 * maxBlock);
    }

    void reset()
    {
        oracle->reset();
        for (auto& o : ours)
            o->reset();
    }

    /** Runs one block through every oversampler, shaping the up-sampled samples between up and
        down so that down does not just see up's output; returns the number of differences. */
    long process (const float* left, const float* right, int n, const std::string& where)
    {
        long differences = 0;
        auto load = [&] (juce::AudioBuffer<float>& b)
        {
            std::memcpy (b.getWritePointer (0), left, sizeof (float) * (size_t) n);
            std::memcpy (b.getWritePointer (1), right, sizeof (float) * (size_t) n);
            return juce::dsp::AudioBlock<float> (b.getArrayOfWritePointers(), 2, (size_t) n);
        };

        auto expectedBlock = load (expected);
        auto expectedUp = oracle->processSamplesUp (expectedBlock);
        for (size_t c = 0; c < 2; ++c)
            std::memcpy (expectedUpCopy.getWritePointer ((int) c), expectedUp.getChannelPointer (c), sizeof (float) * 2 * (size_t) n);
        shape (expectedUp);
        oracle->processSamplesDown (expectedBlock);

        for (auto& o : ours)
        {
            auto actualBlock = load (actual);
            auto actualUp = o->processSamplesUp (actualBlock);
            bool same = actualUp.getNumSamples() == 2 * (size_t) n;
            for (size_t c = 0; c < 2 && same; ++c)
                same = std::memcmp (actualUp.getChannelPointer (c), expectedUpCopy.getReadPointer ((int) c), sizeof (float) * 2 * (size_t) n) == 0;
            shape (actualUp);
            o->processSamplesDown (actualBlock);
            for (int c = 0; c < 2 && same; ++c)
                same = std::memcmp (actual.getReadPointer (c), expected.getReadPointer (c), sizeof (float) * (size_t) n) == 0;

            if (! same)
            {
                ++differences;
                ADD_FAILURE() << o->getKernels().name() << " differs from the framework: " << where << ", block of " << n;
            }
        }
        return differences;
    }

    size_t numInstructionSets() const { return ours.size(); }

private:
    static void shape (juce::dsp::AudioBlock<float>& up)
    {
        for (size_t c = 0; c < up.getNumChannels(); ++c)
            for (size_t i = 0; i < up.getNumSamples(); ++i)
            {
                const float v = up.getChannelPointer (c)[i];
                up.getChannelPointer (c)[i] = v - 0.25f * v * v;
            }
    }

    std::unique_ptr<Oracle> oracle = makeOracle();
    std::vector<std::unique_ptr<HalfBandOversampler>> ours;
    juce::AudioBuffer<float> expected, actual, expectedUpCopy;
};

struct TestSignal
{
    const char* name;
    std::function<float (int channel, int index, double sampleRate, std::mt19937& rng)> sample;
};

const std::vector<TestSignal>& signals()
{
    static const std::vector<TestSignal> list = {
        { "noise", [] (int, int, double, std::mt19937& rng) { return std::uniform_real_distribution<float> (-1.0f, 1.0f) (rng); } },
        { "sines", [] (int c, int i, double fs, std::mt19937&) {
              return (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * (997.0 + 300.0 * c) * i / fs)
                              + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 0.45 * fs * i / fs)
                              + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 31.0 * i / fs));
          } },
        { "full-scale square", [] (int c, int i, double fs, std::mt19937&) {
              return ((i / (int) (fs / (440.0 * (c + 1)))) % 2) == 0 ? 1.0f : -1.0f;
          } },
        { "silence", [] (int, int, double, std::mt19937&) { return 0.0f; } },
        { "near FLT_MIN", [] (int, int, double, std::mt19937& rng) {
              // Normal and subnormal values around the smallest normal float, of either sign.
              const float scale = std::uniform_real_distribution<float> (0.0f, 4.0f) (rng);
              return ((rng() & 1u) != 0 ? FLT_MIN : -FLT_MIN) * scale;
          } },
    };
    return list;
}
} // namespace

TEST (HalfBandOversampler, MatchesTheFrameworkBitForBitOnEveryInstructionSet)
{
    // 4 rates x 5 signals x 3 s: 60 s, through block sizes that cycle over the short, the odd,
    // the usual, the prepared maximum and random ones, with resets and new preparations (larger,
    // then smaller) mid-stream. VEXA_OVERSAMPLER_SECONDS shortens each signal where every
    // instruction set is emulated (the cross build's tests); every block size, reset and
    // preparation still comes round at 0.5 s.
    const char* secondsFromEnvironment = std::getenv ("VEXA_OVERSAMPLER_SECONDS");
    const double seconds = secondsFromEnvironment != nullptr ? std::clamp (std::atof (secondsFromEnvironment), 0.5, 60.0) : 3.0;
    long differences = 0;
    Lockstep lockstep;
    ASSERT_GE (lockstep.numInstructionSets(), 1u);

    for (const double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const auto& signal : signals())
        {
            std::mt19937 rng (11);
            const int total = (int) (sampleRate * seconds);
            std::vector<float> left ((size_t) total), right ((size_t) total);
            for (int i = 0; i < total; ++i)
            {
                left[(size_t) i] = signal.sample (0, i, sampleRate, rng);
                right[(size_t) i] = signal.sample (1, i, sampleRate, rng);
            }

            // Denormal inputs as a host passes them and as processBlock sees them (flushed).
            const bool flushDenormals = std::string (signal.name) == "near FLT_MIN" && sampleRate > 50000.0;
            std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
            if (flushDenormals)
                noDenormals = std::make_unique<juce::ScopedNoDenormals>();

            int maxBlock = 700;
            lockstep.prepare (maxBlock);
            const int schedule[] = { 1, 2, 3, 7, 64, 512, -1, 0 }; // -1: the maximum, 0: random
            int step = 0;
            bool didReset = false, didGrow = false, didShrink = false;

            for (int position = 0; position < total; ++step)
            {
                if (! didReset && position > total / 4)
                {
                    lockstep.reset();
                    didReset = true;
                }
                else if (! didGrow && position > total / 2)
                {
                    lockstep.prepare (maxBlock = 2048);
                    didGrow = true;
                }
                else if (! didShrink && position > 3 * total / 4)
                {
                    lockstep.prepare (maxBlock = 100);
                    didShrink = true;
                }

                int n = schedule[step % 8];
                n = n == -1 ? maxBlock : n == 0 ? (int) (rng() % (unsigned) (maxBlock + 1)) : n;
                n = std::min ({ n, maxBlock, total - position });

                differences += lockstep.process (left.data() + position, right.data() + position, n,
                                                 std::string (signal.name) + " at " + std::to_string ((int) sampleRate)
                                                     + " Hz, sample " + std::to_string (position));
                position += n;
                if (differences > 20)
                    FAIL() << "too many differences to go on";
            }
        }
    }
    EXPECT_EQ (differences, 0);
}

TEST (HalfBandOversampler, KeepsTheFrameworksContract)
{
    auto oracle = makeOracle();
    HalfBandOversampler ours (2);

    EXPECT_EQ (ours.getLatencyInSamples(), oracle->getLatencyInSamples());
    EXPECT_EQ (ours.getLatencyInSamples(), 49.0f);

    // Not ready before the first preparation: up yields nothing, down leaves the block alone.
    juce::AudioBuffer<float> buffer (2, 16);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 16; ++i)
            buffer.setSample (c, i, 0.25f * (float) (i + 1) * (c == 0 ? 1.0f : -1.0f));
    const juce::AudioBuffer<float> original (buffer);
    juce::dsp::AudioBlock<float> block (buffer);

    ours.reset();
    oracle->reset();
    EXPECT_EQ (ours.processSamplesUp (block).getNumSamples(), oracle->processSamplesUp (block).getNumSamples());
    EXPECT_EQ (ours.processSamplesUp (block).getNumSamples(), 0u);
    ours.processSamplesDown (block);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), sizeof (float) * 16), 0);

    // Once prepared, up gives two channels of twice the samples.
    ours.initProcessing (16);
    const auto up = ours.processSamplesUp (block);
    EXPECT_EQ (up.getNumChannels(), 2u);
    EXPECT_EQ (up.getNumSamples(), 32u);

    // The instruction set in use is the best this CPU runs.
    EXPECT_EQ (&ours.getKernels(), vexa::simd::supportedHalfBandKernels().front())
        << ours.getKernels().name() << " in use, " << vexa::simd::supportedHalfBandKernels().front()->name() << " listed first";
}

TEST (HalfBandOversampler, TestsEveryInstructionSetHighwayCompiledThatThisCpuRuns)
{
    // The list the tests iterate comes from Highway's dispatch table: every target compiled into
    // this binary and supported here is in it, once, and nothing else is.
    const auto listed = vexa::simd::supportedHalfBandKernels();
    int64_t listedTargets = 0;
    for (const auto* kernels : listed)
    {
        EXPECT_EQ (listedTargets & kernels->target, 0) << kernels->name() << " listed twice";
        listedTargets |= kernels->target;
    }
    EXPECT_EQ (listedTargets, hwy::SupportedTargets() & HWY_TARGETS);
}

namespace
{
/** The 2x stage written out plainly, one output at a time, with its delays explicit: what the
    vector kernels compute, for auditing them without reading the framework.
    Up: with x2[n] = 2 x[n] (0 before the start), output 2n is the half-band sum
        sum over j of (x2[n - span + j] + x2[n - j]) * taps[j], added from 0 in order of j,
    and output 2n + 1 is x2[n - centreDelay] * centre.
    Down: with e[n] = u[2n] and o[n] = u[2n + 1], output n is the same sum over e plus
        o[n - oddDelay] * centre. */
struct ScalarHalfBandStage
{
    static float halfBandSum (const vexa::simd::HalfBandTaps& f, const std::function<float (long)>& at, long n)
    {
        float sum = 0.0f;
        for (int j = 0; j < f.numTaps; ++j)
            sum = sum + (at (n - f.span + j) + at (n - j)) * f.taps[j];
        return sum;
    }

    static std::vector<float> up (const vexa::simd::HalfBandTaps& f, int centreDelay, const std::vector<float>& x)
    {
        const auto x2 = [&] (long k) { return k >= 0 ? 2.0f * x[(size_t) k] : 0.0f; };
        std::vector<float> y (2 * x.size());
        for (long n = 0; n < (long) x.size(); ++n)
        {
            y[(size_t) (2 * n)] = halfBandSum (f, x2, n);
            y[(size_t) (2 * n + 1)] = x2 (n - centreDelay) * f.centre;
        }
        return y;
    }

    static std::vector<float> down (const vexa::simd::HalfBandTaps& f, int oddDelay, const std::vector<float>& u)
    {
        const auto e = [&] (long k) { return k >= 0 ? u[(size_t) (2 * k)] : 0.0f; };
        const auto o = [&] (long k) { return k >= 0 ? u[(size_t) (2 * k + 1)] : 0.0f; };
        std::vector<float> y (u.size() / 2);
        for (long n = 0; n < (long) y.size(); ++n)
            y[(size_t) n] = halfBandSum (f, e, n) + o (n - oddDelay) * f.centre;
        return y;
    }
};
} // namespace

TEST (HalfBandOversampler, IsTheScalarStageWithItsDelays)
{
    HalfBandOversampler probe (1);
    // The delays as designed: the up filter's centre tap 29 inputs back, the down filter's odd
    // phase 20 samples late; up and down together 49 samples, the sum of the filters' orders / 4.
    EXPECT_EQ (probe.upCentreDelaySamples(), 29);
    EXPECT_EQ (probe.downOddDelaySamples(), 20);
    EXPECT_EQ (probe.getLatencyInSamples(), 49.0f);

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> x (3000);
    for (auto& v : x)
        v = noise (rng);

    const auto up = ScalarHalfBandStage::up (probe.upFilter(), probe.upCentreDelaySamples(), x);
    const auto expected = ScalarHalfBandStage::down (probe.downFilter(), probe.downOddDelaySamples(), up);

    for (const auto* kernels : vexa::simd::supportedHalfBandKernels())
    {
        HalfBandOversampler ours (1);
        ours.setKernels (*kernels);
        ours.initProcessing (300);
        std::vector<float> y (x);
        for (size_t at = 0, n = 1; at < y.size(); at += n, n = n % 256 + 37)
        {
            n = std::min (n, y.size() - at);
            float* channel = y.data() + at;
            juce::dsp::AudioBlock<float> block (&channel, 1, n);
            const auto upsampled = ours.processSamplesUp (block);
            EXPECT_EQ (std::memcmp (upsampled.getChannelPointer (0), up.data() + 2 * at, sizeof (float) * 2 * n), 0)
                << kernels->name() << ": up-sampling differs in the block at " << at;
            ours.processSamplesDown (block);
        }
        EXPECT_EQ (std::memcmp (y.data(), expected.data(), sizeof (float) * y.size()), 0)
            << kernels->name() << ": down-sampling differs";
    }

    // The delay of the whole stage: an impulse comes out largest 49 samples later.
    std::vector<float> impulse (200, 0.0f);
    impulse[10] = 1.0f;
    const auto response = ScalarHalfBandStage::down (probe.downFilter(), probe.downOddDelaySamples(),
                                                      ScalarHalfBandStage::up (probe.upFilter(), probe.upCentreDelaySamples(), impulse));
    const auto peak = std::max_element (response.begin(), response.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_EQ (peak - response.begin(), 10 + 49);
}
