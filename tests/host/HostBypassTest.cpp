#include <gtest/gtest.h>

#include "../BypassRunCheck.h"
#include "PluginHost.h"

#include <cfloat>
#include <limits>
#include <random>

// The host's "Bypass" switch through the built bundle. JUCE's VST3 wrapper calls the processor's
// processBlockBypassed for every block while its bypass parameter is on; a host turns that on by
// sending the parameter (here: setting it before a block) or, in JUCE's own hosting, by calling
// processBlockBypassed on the instance, which sends the parameter for it.

using namespace plugin_host;

namespace
{
juce::AudioBuffer<float> noiseAndOddValues (int numSamples, uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const float odd[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.0f, FLT_MIN / 8.0f, 3.0f };
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, i % 101 == 17 ? odd[(i / 101) % 5] : 0.8f * noise (rng));
    return buffer;
}

/** Loud hits over a quiet tone: with the settings below the compressor works hard. */
juce::AudioBuffer<float> hits (int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (5);
    const int period = juce::roundToInt (0.125 * sampleRate);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = (i % period) / sampleRate;
            buffer.setSample (c, i, (float) (0.9 * std::exp (-t / 0.03) * std::sin (juce::MathConstants<double>::twoPi * 90.0 * t)
                                             + 0.3 * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-t / 0.01)
                                             + 0.05 * std::sin (juce::MathConstants<double>::twoPi * (300.0 + 50.0 * c) * i / sampleRate)));
        }
    return buffer;
}

std::unique_ptr<juce::AudioPluginInstance> loadCompressingHard (double sampleRate, int blockSize)
{
    auto instance = load (sampleRate, blockSize);
    if (instance != nullptr)
        for (auto [name, value] : { std::pair { "Threshold", 0.125f }, { "Ratio", 1.0f }, { "Attack", 0.0f }, { "Release", 0.0f },
                                    { "Makeup", 0.5f }, { "Drive", 0.4f } })
            parameter (*instance, name)->setValueNotifyingHost (value);
    return instance;
}
} // namespace

TEST (HostBypass, OutputIsTheInputDelayedByTheReportedLatencyBitForBit)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int blockSize : { 1, 64, 512, 0 })
        {
            const int prepared = blockSize > 0 ? blockSize : 1024;
            auto instance = loadCompressingHard (rate, prepared);
            ASSERT_NE (instance, nullptr);
            const int latency = instance->getLatencySamples();
            ASSERT_EQ (latency, 49);
            instance->getBypassParameter()->setValue (1.0f);

            const int total = blockSize == 1 ? 3000 : 20000;
            const auto input = noiseAndOddValues (total, (uint32_t) prepared);
            auto output = input;
            std::mt19937 rng (3);
            juce::MidiBuffer midi;
            for (int start = 0; start < total;)
            {
                const int n = std::min (total - start, blockSize > 0 ? blockSize : std::uniform_int_distribution<int> (0, prepared) (rng));
                juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, n);
                instance->processBlock (view, midi);
                start += n;
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < total; ++i)
                    ASSERT_TRUE (bypass_check::sameBits (output.getSample (c, i), i < latency ? 0.0f : input.getSample (c, i - latency)))
                        << rate << " Hz, block " << blockSize << ", channel " << c << ", sample " << i;
        }
    }
}

TEST (HostBypass, SwitchedWhileCompressingItMatchesTheDelayedInputAndATwinNeverBypassed)
{
    constexpr double rate = 48000.0;

    for (int blockSize : { 1, 64, 512, 0 })
    {
        const int prepared = blockSize > 0 ? blockSize : 700;
        auto instance = loadCompressingHard (rate, prepared);
        auto twin = loadCompressingHard (rate, prepared);
        ASSERT_NE (instance, nullptr);
        ASSERT_NE (twin, nullptr);
        auto* bypass = instance->getBypassParameter();

        const int total = blockSize == 1 ? 24000 : std::max (96000, 400 * blockSize);
        const auto input = hits (total, rate);
        auto output = input, reference = input;

        std::mt19937 rng (17);
        juce::MidiBuffer midi;
        bool bypassed = false, byCall = false;
        int blocksToSwitch = 0, stretch = 0;
        bypass_check::Schedule schedule;

        for (int start = 0, block = 0; start < total; ++block)
        {
            // Every few dozen blocks (a few hundred single samples); every other bypassed stretch
            // through the parameter, the others by calling processBlockBypassed.
            if (blocksToSwitch-- == 0)
            {
                blocksToSwitch = std::uniform_int_distribution<int> (blockSize == 1 ? 100 : 4, blockSize == 1 ? 600 : 40) (rng);
                if (block > 0)
                {
                    bypassed = ! bypassed;
                    if (bypassed)
                        byCall = (stretch++ % 2) == 1;
                    if (! byCall)
                        bypass->setValue (bypassed ? 1.0f : 0.0f);
                }
            }

            const int n = std::min (total - start, blockSize > 0 ? blockSize : std::uniform_int_distribution<int> (0, prepared) (rng));
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, n);
            juce::AudioBuffer<float> twinView (reference.getArrayOfWritePointers(), 2, start, n);
            if (bypassed && byCall)
                instance->processBlockBypassed (view, midi);
            else
                instance->processBlock (view, midi);
            twin->processBlock (twinView, midi);

            schedule.add (bypassed, start, n);
            start += n;
        }
        ASSERT_GT (schedule.switchedAt.size(), 6u) << blockSize;

        const auto findings = bypass_check::check (input, output, reference, schedule, instance->getLatencySamples(),
                                                   bypass_check::fadeLength (rate));
        EXPECT_EQ (findings.firstFault, "") << "block size " << blockSize;
        EXPECT_GT (findings.blended, 0);
        EXPECT_GT (findings.exactBypassed, total / 4);
        EXPECT_GT (findings.exactProcessed, total / 4);
    }
}
