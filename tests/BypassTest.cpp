#include <gtest/gtest.h>

#include "BypassRunCheck.h"
#include "TestSupport.h"

#include <cfloat>
#include <limits>

using namespace vexa_test;

// The host's bypass: the input delayed by the latency, bit for bit, while the engine keeps
// running on a copy, and a short crossfade at each switch. First the two records, then the
// processor.

#pragma GCC diagnostic ignored "-Wfloat-equal"

namespace
{
constexpr int kLatency = 49;

using bypass_check::fadeLength;
using bypass_check::sameBits;

/** Input with every kind of value a host may send, which a bypass must copy exactly. */
juce::AudioBuffer<float> awkwardInput (int numSamples, uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const float special[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -0.0f, FLT_MIN / 8.0f, -FLT_MAX, 3.0f };
    return makeBuffer (numSamples, [&] (int, int i) {
        return i % 97 == 13 ? special[(i / 97) % 6] : 0.9f * noise (rng);
    });
}

/** Loud drum-like hits over a quieter tone, so that the compressor works hard. */
juce::AudioBuffer<float> hits (int numSamples, double sampleRate, uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const int period = juce::roundToInt (0.125 * sampleRate);
    return makeBuffer (numSamples, [&] (int c, int i) {
        const double t = (i % period) / sampleRate;
        return (float) (0.9 * std::exp (-t / 0.03) * std::sin (2.0 * juce::MathConstants<double>::pi * 90.0 * t))
               + 0.3f * noise (rng) * (float) std::exp (-t / 0.01) + sine (0.05, 300.0 + 50.0 * c, sampleRate, i);
    });
}

std::unique_ptr<VexaProcessor> compressingHard (double sampleRate, int blockSize)
{
    auto p = std::make_unique<VexaProcessor>();
    setParameter (*p, "threshold", -35.0f);
    setParameter (*p, "ratio", 2.0f);  // 10:1
    setParameter (*p, "attack", 0.0f); // 0.1 ms
    setParameter (*p, "release", 0.0f);
    setParameter (*p, "makeup", 6.0f);
    setParameter (*p, "drive", 40.0f);
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}
} // namespace

//==============================================================================
TEST (BypassRecords, DryDelayGivesEachSampleExactlyDelayLaterWhateverTheCallsAndChunks)
{
    for (int delay : { 0, 1, 7, kLatency })
    {
        DryDelay line;
        line.prepare (delay);
        const auto input = awkwardInput (3000, 1);
        juce::AudioBuffer<float> output (2, 3000);
        output.clear();
        std::vector<bool> produced (3000, false);

        // Random chunks, each taken in by one of the three calls.
        std::mt19937 rng ((uint32_t) delay);
        for (int start = 0; start < 3000;)
        {
            const int n = std::min (3000 - start, std::uniform_int_distribution<int> (0, 150) (rng));
            const int how = std::uniform_int_distribution<int> (0, 2) (rng);
            if (how == 0)
            {
                line.push (input.getReadPointer (0, std::min (start, 2999)), input.getReadPointer (1, std::min (start, 2999)), n);
            }
            else
            {
                float* outLeft = output.getWritePointer (0) + start;
                float* outRight = output.getWritePointer (1) + start;
                if (how == 1) // in place
                {
                    std::copy_n (input.getReadPointer (0) + start, n, outLeft);
                    std::copy_n (input.getReadPointer (1) + start, n, outRight);
                    line.process (outLeft, outRight, outLeft, outRight, n);
                }
                else
                {
                    line.process (input.getReadPointer (0) + start, input.getReadPointer (1) + start, outLeft, outRight, n);
                }
                std::fill_n (produced.begin() + start, n, true);
            }
            start += n;
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 3000; ++i)
            {
                if (produced[(size_t) i])
                {
                    ASSERT_TRUE (sameBits (output.getSample (c, i), i >= delay ? input.getSample (c, i - delay) : 0.0f))
                        << "delay " << delay << ", channel " << c << ", sample " << i;
                }
            }

        // Cleared: silence for `delay` samples, then the new input.
        line.clear();
        float left[60], right[60];
        std::fill_n (left, 60, 0.5f);
        std::fill_n (right, 60, -0.5f);
        line.process (left, right, left, right, 60);
        for (int i = 0; i < 60; ++i)
            ASSERT_EQ (left[i], i < delay ? 0.0f : 0.5f) << delay << " " << i;
    }
}

TEST (BypassRecords, CrossfadeStepsTheDryWeightEachSampleAndTurnsRoundWhereItIs)
{
    constexpr int length = 8;
    BypassCrossfade fade;
    fade.prepare (length);

    // A raised cosine from 0 to 1, symmetric about its middle.
    EXPECT_EQ (BypassCrossfade::dryWeight (0, length), 0.0f);
    EXPECT_EQ (BypassCrossfade::dryWeight (length / 2, length), 0.5f);
    EXPECT_EQ (BypassCrossfade::dryWeight (length, length), 1.0f);
    EXPECT_NEAR (BypassCrossfade::dryWeight (2, length), (1.0 - std::cos (juce::MathConstants<double>::pi / 4.0)) / 2.0, 1e-7);
    for (int p = 0; p <= length; ++p)
        EXPECT_NEAR (BypassCrossfade::dryWeight (p, length) + BypassCrossfade::dryWeight (length - p, length), 1.0f, 1e-7f) << p;

    // dry = 1, wet = 0: the output is the dry weight.
    const std::vector<float> ones (40, 1.0f), zeros (40, 0.0f);
    auto run = [&] (bool bypassed, int n, std::vector<int> splits = {}) {
        std::vector<float> left (40, -1.0f), right (40, -1.0f);
        fade.select (bypassed);
        int start = 0;
        splits.push_back (n);
        for (int end : splits) // the same blend whether it comes in one call or several
        {
            if (fade.isFading())
                fade.mix (ones.data() + start, ones.data() + start, zeros.data() + start, zeros.data() + start,
                          left.data() + start, right.data() + start, end - start);
            start = end;
        }
        EXPECT_EQ (left, right);
        return std::vector<float> (left.begin(), left.begin() + n);
    };
    auto weights = [&] (std::vector<int> positions) {
        std::vector<float> w;
        for (int p : positions)
            w.push_back (BypassCrossfade::dryWeight (p, length));
        return w;
    };

    // The first block after prepare or reset takes its side without a fade.
    EXPECT_FALSE ((fade.select (true), fade.isFading()));
    fade.reset();
    fade.select (false);
    EXPECT_FALSE (fade.isFading());

    // Switched on: positions 1 .. 7, then exactly dry. Untouched samples (-1) mean no mix was needed.
    EXPECT_EQ (run (true, 10, { 3, 4 }), weights ({ 1, 2, 3, 4, 5, 6, 7, 8, 8, 8 }));
    EXPECT_EQ (run (true, 4), (std::vector<float> (4, -1.0f)));

    // Off for three samples, then on again: back from where it got to.
    EXPECT_EQ (run (false, 3), weights ({ 7, 6, 5 }));
    EXPECT_EQ (run (true, 5), weights ({ 6, 7, 8, 8, 8 }));
    EXPECT_EQ (run (false, 9), weights ({ 7, 6, 5, 4, 3, 2, 1, 0, 0 }));
}

//==============================================================================
TEST (Bypass, OutputIsTheInputDelayedByTheLatencyBitForBit)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (int prepared : { 1, 64, 512 })
        {
            auto p = compressingHard (rate, prepared);
            ASSERT_EQ (p->getLatencySamples(), kLatency);
            const auto input = awkwardInput (6000, 2);
            auto output = input;

            // Blocks of the prepared size, empty ones, single samples and blocks three times too long.
            std::mt19937 rng (7);
            juce::MidiBuffer midi;
            for (int start = 0; start < 6000;)
            {
                const int choice = std::uniform_int_distribution<int> (0, 5) (rng);
                const int n = std::min (6000 - start, choice == 0 ? 0 : choice == 1 ? 1 : choice == 2 ? 3 * prepared : prepared);
                juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, n);
                p->processBlockBypassed (view, midi);
                start += n;
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 6000; ++i)
                    ASSERT_TRUE (sameBits (output.getSample (c, i), i < kLatency ? 0.0f : input.getSample (c, i - kLatency)))
                        << rate << " Hz, block " << prepared << ", channel " << c << ", sample " << i;
        }
    }
}

TEST (Bypass, SwitchingKeepsTheEngineInStepWithATwinThatWasNeverBypassed)
{
    constexpr double rate = 48000.0;

    for (int blockSize : { 1, 64, 512, 0 })
    {
        const int prepared = blockSize > 0 ? blockSize : 700;
        auto p = compressingHard (rate, prepared);
        auto twin = compressingHard (rate, prepared);

        const int total = blockSize == 1 ? 30000 : std::max (96000, 400 * blockSize);
        const auto input = hits (total, rate, 3);
        auto output = input, reference = input;

        std::mt19937 rng (11);
        juce::MidiBuffer midi;
        bool bypassed = false;
        int blocksToSwitch = 0;
        bypass_check::Schedule schedule;

        for (int start = 0, block = 0; start < total; ++block)
        {
            // Switched every 4 to 40 blocks (100 to 600 single samples), so that some switches
            // land inside a crossfade; random sizes include empty blocks.
            if (blocksToSwitch-- == 0)
            {
                blocksToSwitch = std::uniform_int_distribution<int> (blockSize == 1 ? 100 : 4, blockSize == 1 ? 600 : 40) (rng);
                bypassed = block > 0 && ! bypassed;
            }
            const int n = std::min (total - start, blockSize > 0 ? blockSize : std::uniform_int_distribution<int> (0, prepared) (rng));
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, n);
            juce::AudioBuffer<float> twinView (reference.getArrayOfWritePointers(), 2, start, n);
            if (bypassed)
                p->processBlockBypassed (view, midi);
            else
                p->processBlock (view, midi);
            twin->processBlock (twinView, midi);

            ASSERT_EQ (p->gainReductionMeter.load(), bypassed ? 0.0f : twin->gainReductionMeter.load()) << blockSize << " " << block;
            schedule.add (bypassed, start, n);
            start += n;
        }
        ASSERT_GT (schedule.switchedAt.size(), 6u) << blockSize;

        const auto findings = bypass_check::check (input, output, reference, schedule, kLatency, fadeLength (rate));
        EXPECT_EQ (findings.firstFault, "") << "block size " << blockSize;
        EXPECT_GT (findings.blended, 0);
        EXPECT_GT (findings.exactBypassed, total / 4);
        EXPECT_GT (findings.exactProcessed, total / 4);

        // The compressor was working: the processed signal differs well from the dry one.
        double difference = 0.0;
        for (int i = kLatency; i < total; ++i)
            difference = std::max (difference, (double) std::abs (reference.getSample (0, i) - input.getSample (0, i - kLatency)));
        EXPECT_GT (difference, 0.3) << blockSize;
    }
}

TEST (Bypass, MetersShowWhatEntersAndLeavesAndNoReduction)
{
    auto p = compressingHard (48000.0, 512);
    juce::MidiBuffer midi;

    // Loud material first, so that the engine holds deep reduction.
    auto loud = hits (9600, 48000.0, 4);
    processInBlocks (*p, loud, 512);
    ASSERT_LT (p->gainReductionMeter.load(), -6.0f);

    // A bypassed block whose input peaks at -6 dBFS near its end: what leaves it is the end of the
    // loud material (crossfaded from the engine's output), the peak only in the next block.
    auto block = makeBuffer (512, [] (int c, int i) { return (c == 1 && i == 500) ? -0.5f : 0.0f; });
    p->processBlockBypassed (block, midi);
    EXPECT_FLOAT_EQ (p->inputMeter.load(), 20.0f * std::log10 (0.5f));
    EXPECT_FLOAT_EQ (p->outputMeter.load(), 20.0f * std::log10 ((float) peakOf (block, 0, 512)));
    EXPECT_GT (peakOf (block, 0, kLatency), 0.0);
    const int fadeEnd = fadeLength (48000.0) - 1;
    EXPECT_EQ (peakOf (block, fadeEnd, 512 - fadeEnd), 0.0);
    EXPECT_EQ (p->gainReductionMeter.load(), 0.0f);

    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    p->processBlockBypassed (silence, midi);
    EXPECT_EQ (p->inputMeter.load(), -100.0f);
    EXPECT_FLOAT_EQ (p->outputMeter.load(), 20.0f * std::log10 (0.5f));
    EXPECT_EQ (silence.getSample (1, 500 + kLatency - 512), -0.5f);
    EXPECT_EQ (p->gainReductionMeter.load(), 0.0f);

    juce::AudioBuffer<float> empty (2, 0);
    p->processBlockBypassed (empty, midi);
    EXPECT_EQ (p->outputMeter.load(), -100.0f);
    EXPECT_EQ (p->gainReductionMeter.load(), 0.0f);
}

TEST (Bypass, PrepareAndReleaseClearTheDelaySoNoEarlierAudioReturns)
{
    const auto input = hits (4096, 48000.0, 5);
    juce::MidiBuffer midi;

    for (int way = 0; way < 2; ++way)
    {
        auto p = compressingHard (48000.0, 512);
        auto before = hits (4096, 48000.0, 6);
        processInBlocks (*p, before, 512);
        if (way == 0)
            p->releaseResources();
        else
            p->prepareToPlay (48000.0, 512);

        // Bypassed at once: silence for the latency (not the end of `before`), then the input.
        auto output = input;
        for (int start = 0; start < 4096; start += 512)
        {
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, 512);
            p->processBlockBypassed (view, midi);
        }
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (output.getSample (0, i), i < kLatency ? 0.0f : input.getSample (0, i - kLatency)) << way << " " << i;

        // And the engine, which ran on the copy, continues as a fresh instance that heard `input`.
        auto fresh = compressingHard (48000.0, 512);
        auto freshOutput = input;
        processInBlocks (*fresh, freshOutput, 512);
        auto next = hits (4096, 48000.0, 7), freshNext = next;
        processInBlocks (*fresh, freshNext, 512);
        processInBlocks (*p, next, 512);
        // The crossfade back holds the first fadeLength - 1 samples.
        for (int i = fadeLength (48000.0) - 1; i < 4096; ++i)
            ASSERT_TRUE (sameBits (next.getSample (0, i), freshNext.getSample (0, i))) << way << " " << i;
    }
}

TEST (Bypass, BeforePrepareTheInputPassesUnchangedAsNoLatencyIsReported)
{
    VexaProcessor p;
    ASSERT_EQ (p.getLatencySamples(), 0);
    auto buffer = awkwardInput (300, 8);
    const auto input = buffer;
    juce::MidiBuffer midi;
    p.processBlockBypassed (buffer, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE (sameBits (buffer.getSample (c, i), input.getSample (c, i))) << c << " " << i;
    EXPECT_EQ (p.gainReductionMeter.load(), 0.0f);
}
