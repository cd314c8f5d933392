/*
 * Exercises `VexaProcessor` end to end through `prepareToPlay` and `processBlock`, and inspects
 * its internal records through `VexaProcessorTestAccess`. Each test builds its own instance,
 * mostly through `prepared`, and sets parameters by id before processing. Outputs are compared by
 * checksum or sample by sample, so most checks demand identical bits, not closeness.
 * `compressOnly` runs the compressor alone, with no oversampler, so state and output can be
 * checked without the resampling delay. Derived values such as envelope coefficients and drive
 * constants appear only after a processing call has read the parameters, so tests make one short
 * call before reading them.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace vexa_test;
using Access = VexaProcessorTestAccess;

// The processor's signal path: block flow, detector and gain computer in place, timing
// selection, linking, drive at 2x, meters, and behaviour with hostile input.

namespace
{
// Every test that relies on the default of `prepared` runs at this rate.
constexpr double fs = 48000.0;

// Stereo test material: each 4800-sample (100 ms) span out of three is loud (0.9), the other two
// quiet (0.08); the right channel is scaled by 0.7, and a quiet sine at 110 Hz (left) or 140 Hz
// (right) runs under the noise.
juce::AudioBuffer<float> noiseBursts (int numSamples, uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // The generator is captured by reference, so the noise drawn follows the order in which
    // `makeBuffer` visits samples.
    return makeBuffer (numSamples, [&] (int c, int i) {
        const float burst = ((i / 4800) % 3 == 0) ? 0.9f : 0.08f;
        return burst * noise (rng) * (c == 0 ? 1.0f : 0.7f) + sine (0.2, 110.0 + 30.0 * c, fs, i);
    });
}

// Returns a processor prepared at the given rate and block size, 48 kHz and 512 by default.
std::unique_ptr<VexaProcessor> prepared (int blockSize = 512, double sampleRate = fs)
{
    auto p = std::make_unique<VexaProcessor>();
    p->prepareToPlay (sampleRate, blockSize);
    return p;
}
} // namespace

TEST (BlockFlow, LatencyIsTheOversamplersRoundedAndNeverChangesWithParameters)
{
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int block : { 1, 64, 1024 })
        {
            auto p = prepared (block, rate);
            // 49 samples at every rate and block size, including one-sample blocks.
            EXPECT_EQ (p->getLatencySamples(), 49) << rate << " " << block;
        }

    auto p = prepared();
    juce::MidiBuffer midi;
    // Changes each parameter in turn, processes a block, and checks that the latency never moves.
    for (auto [id, value] : { std::pair { "drive", 100.0f }, { "ratio", 2.0f }, { "attack", 6.0f }, { "threshold", -40.0f } })
    {
        setParameter (*p, id, value);
        auto buffer = noiseBursts (512, 1);
        p->processBlock (buffer, midi);
        EXPECT_EQ (p->getLatencySamples(), 49) << id;
    }
}

TEST (BlockFlow, EmptyBlockPublishesSilenceAndLeavesTheSignalStateAlone)
{
    auto p = prepared();
    auto loud = noiseBursts (2048, 2);
    processInBlocks (*p, loud, 512);

    // Snapshots taken before the empty block, so they can be compared with the state after it.
    const auto detectors = Access::rmsDetectors (*p);
    const auto envelopes = Access::envelopes (*p);
    // Set after the snapshot: the zero-length block must still recompute the makeup gain from it.
    setParameter (*p, "makeup", 6.0f);

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p->processBlock (empty, midi);

    // An empty block reads as silence: -100 dB on both level meters and no gain reduction.
    EXPECT_EQ (p->inputMeter.load(), -100.0f);
    EXPECT_EQ (p->outputMeter.load(), -100.0f);
    EXPECT_EQ (p->gainReductionMeter.load(), 0.0f);
    EXPECT_EQ (Access::rmsDetectors (*p)[0].meanSquare, detectors[0].meanSquare);
    EXPECT_EQ (Access::envelopes (*p)[0].envelopeDb, envelopes[0].envelopeDb);
    EXPECT_NEAR (Access::makeupGain (*p), std::pow (10.0, 6.0 / 20.0), 1e-6); // derived values still refresh
}

TEST (BlockFlow, PrepareAndReleaseStartFromClearedStateWithTheSameResult)
{
    const auto input = noiseBursts (8192, 3);

    auto fresh = prepared();
    auto expected = input;
    processInBlocks (*fresh, expected, 512);

    auto reused = prepared();
    auto warmUp = noiseBursts (8192, 4);
    processInBlocks (*reused, warmUp, 512);
    // Processing right after the release, without a new prepare, must match a fresh instance
    // exactly.
    reused->releaseResources();
    auto afterRelease = input;
    processInBlocks (*reused, afterRelease, 512);
    EXPECT_EQ (checksum (afterRelease), checksum (expected));

    processInBlocks (*reused, warmUp, 512);
    reused->prepareToPlay (fs, 512);
    auto afterPrepare = input;
    processInBlocks (*reused, afterPrepare, 512);
    EXPECT_EQ (checksum (afterPrepare), checksum (expected));
}

TEST (BlockFlow, BeforePrepareTheBlockIsCompressedButNotResampled)
{
    VexaProcessor p;
    // At threshold 0 the lower knee edge is -3 dB, well above a 0.25 (-12 dB) impulse, so no gain
    // change applies.
    setParameter (p, "threshold", 0.0f);
    auto buffer = makeBuffer (64, [] (int, int i) { return i == 0 ? 0.25f : 0.0f; });
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    // Sample 0 keeps most of the impulse: unprepared, the block skips the oversampler and its
    // delay.
    EXPECT_GT (std::abs (buffer.getSample (0, 0)), 0.2f); // no oversampler delay
    // Ten samples later the output is exactly zero, so nothing rings or leaks.
    EXPECT_EQ (buffer.getSample (0, 10), 0.0f);
}

TEST (BlockFlow, WithDriveOffTheSignalStillPassesTheOversamplerAndItsDelay)
{
    auto p = prepared();
    setParameter (*p, "threshold", 0.0f);
    auto buffer = makeBuffer (512, [] (int, int i) { return i == 0 ? 0.25f : 0.0f; });
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);

    int peakIndex = 0;
    for (int i = 0; i < 512; ++i)
        if (std::abs (buffer.getSample (0, i)) > std::abs (buffer.getSample (0, peakIndex)))
            peakIndex = i;
    // With drive off, sample 0 is almost silent next to the delayed peak, so the oversampler is
    // still in the path.
    EXPECT_LT (std::abs (buffer.getSample (0, 0)), 1e-6f * std::abs (buffer.getSample (0, peakIndex)));
}

TEST (BlockFlow, TheProcessedSignalLinesUpWithTheInputDelayedByTheReportedLatency)
{
    // The bypass crossfades between the processed signal and the input delayed by the reported
    // latency: one sample off would comb-filter every fade. Below the knee and without drive the
    // processed signal is the input, delayed: the lag that matches it best is the latency, and
    // clearly better than its neighbours.
    auto p = prepared();
    setParameter (*p, "threshold", 0.0f);
    const int n = 4096;
    // A 0.1 sine, -20 dB peak, stays under the knee; the `+ c` gives each channel its own phase.
    const auto input = makeBuffer (n, [] (int c, int i) { return 0.1f * (float) std::sin (0.05 * i + c); });
    auto buffer = input;
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);

    const int latency = p->getLatencySamples();
    // Sums the squared error against the input shifted by `lag`, starting at sample 1000 to skip
    // the start-up and any `i - lag` below zero.
    auto residual = [&] (int lag)
    {
        double sum = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 1000; i < n; ++i)
                sum += std::pow ((double) buffer.getSample (c, i) - (double) input.getSample (c, i - lag), 2.0);
        return sum;
    };

    for (int lag = latency - 3; lag <= latency + 3; ++lag)
    {
        if (lag != latency)
        {
            // The reported latency must leave less than 1% of the error left by any lag up to 3
            // samples away.
            EXPECT_LT (residual (latency), 0.01 * residual (lag)) << "lag " << lag << " against the reported " << latency;
        }
    }
}

TEST (Detector, SteadySineReadsItsRmsLevelWithoutReduction)
{
    auto p = prepared();
    setParameter (*p, "threshold", 0.0f);
    // A 0.5 sine has mean square 0.125, -9.03 dB, below the -3 dB lower knee edge.
    auto buffer = makeBuffer (48000, [] (int, int i) { return sine (0.5, 1000.0, fs, i); });
    const auto original = buffer;

    Access::compressOnly (*p, buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());

    // Below the knee the compressor must leave every bit unchanged.
    EXPECT_EQ (checksum (buffer), checksum (original)); // below the knee nothing changes
    // The ±0.2 dB allows for the detector's ripple at 1000 Hz.
    EXPECT_NEAR (Access::rmsDetectors (*p)[0].levelDb(), 10.0 * std::log10 (0.25 / 2.0), 0.2);
}

TEST (Detector, MakeupRaisesTheMeasuredLevelAndSoTheReduction)
{
    double deepest[2];
    for (int k = 0; k < 2; ++k)
    {
        auto p = prepared();
        setParameter (*p, "threshold", -20.0f);
        setParameter (*p, "makeup", k == 0 ? 0.0f : 12.0f);
        auto buffer = makeBuffer (24000, [] (int, int i) { return sine (0.5, 1000.0, fs, i); });
        Access::compressOnly (*p, buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
        deepest[k] = Access::envelopes (*p)[0].envelopeDb;
    }
    // The 12 dB makeup must deepen the reduction by more than 1 dB once 0.5 s of the same sine has
    // passed.
    EXPECT_LT (deepest[1], deepest[0] - 1.0);
}

TEST (Timing, ChoicesSelectTheirTableRowsAndAutoSwitchesBothEnvelopes)
{
    // Indices 0–5 of attack and 0–3 of release pick these times; attack 6 and release 4 are
    // automatic.
    const double attackMs[] = { 0.1, 0.3, 1.0, 3.0, 10.0, 30.0 };
    const double releaseS[] = { 0.1, 0.3, 0.6, 1.2 };

    for (int a = 0; a <= 6; ++a)
        for (int r = 0; r <= 4; ++r)
        {
            auto p = prepared();
            setParameter (*p, "attack", (float) a);
            setParameter (*p, "release", (float) r);
            float silence[1] = { 0.0f }, silence2[1] = { 0.0f };
            // One silent sample makes the processor read the parameters, so the envelopes hold
            // their derived values.
            Access::compressOnly (*p, silence, silence2, 1);

            for (const auto& env : Access::envelopes (*p))
            {
                // Either control at its automatic index switches both channels' envelopes to
                // automatic timing.
                EXPECT_EQ (env.autoMode, (a == 6 || r == 4) ? 1 : 0) << a << " " << r;
                if (a < 6)
                {
                    // Exact equality: the processor must compute exp(-1 / (t * fs)) the same way;
                    // index 2, 1 ms, gives exp(-1/48).
                    EXPECT_EQ (env.manualAttack.k, std::exp (-1.0 / (attackMs[a] * 0.001 * fs)));
                }
                if (r < 4)
                {
                    EXPECT_EQ (env.manualRelease.k, std::exp (-1.0 / (releaseS[r] * fs)));
                }
            }
        }
}

TEST (Timing, DerivedValuesFollowEveryChangeAndEveryPreparation)
{
    // One instance taken through changes, repeats, AUTO and back, and a new preparation at another
    // rate with nothing changed: after each block its derived values are those a fresh instance
    // computes for the same settings (values reused between blocks must never go stale).
    struct Step { double rate; float attack, release, makeup, drive, ratio; };
    const Step steps[] = {
        { 48000.0, 2, 1, 0, 0, 1 },    { 48000.0, 2, 1, 0, 0, 1 },    { 48000.0, 4, 1, 3, 50, 0 },
        { 48000.0, 6, 1, 3, 50, 0 },   { 48000.0, 4, 4, 3, 0, 2 },    { 48000.0, 4, 2, 3, 50, 2 },
        { 96000.0, 4, 2, 3, 50, 2 },   { 96000.0, 0, 3, 6, 100, 1 },   { 44100.0, 0, 3, 6, 100, 1 },
    };

    auto p = prepared (512, steps[0].rate);
    for (const auto& step : steps)
    {
        // Prepares again only when the rate changes, so steps at the same rate test the reuse of
        // values from earlier blocks.
        if (! juce::exactlyEqual (Access::sampleRate (*p), step.rate))
            p->prepareToPlay (step.rate, 512);

        // A fresh instance at this step's rate gives the values the reused one must match.
        auto fresh = prepared (512, step.rate);
        for (auto* instance : { p.get(), fresh.get() })
        {
            setParameter (*instance, "attack", step.attack);
            setParameter (*instance, "release", step.release);
            setParameter (*instance, "makeup", step.makeup);
            setParameter (*instance, "drive", step.drive);
            setParameter (*instance, "ratio", step.ratio);
            float l[1] = { 0.0f }, r[1] = { 0.0f };
            Access::compressOnly (*instance, l, r, 1);
        }

        const std::string where = "attack " + std::to_string (step.attack) + ", release " + std::to_string (step.release)
                                  + " at " + std::to_string (step.rate);
        EXPECT_EQ (Access::makeupGain (*p), Access::makeupGain (*fresh)) << where;
        // Drive constants are compared only when drive is on; another test shows they keep their
        // last values when it is off.
        if (step.drive > 0.0f)
        {
            EXPECT_EQ (Access::driveGain (*p), Access::driveGain (*fresh)) << where;
            EXPECT_EQ (Access::driveNormaliser (*p), Access::driveNormaliser (*fresh)) << where;
            EXPECT_EQ (Access::driveOutputScale (*p), Access::driveOutputScale (*fresh)) << where;
        }
        for (size_t c = 0; c < 2; ++c)
        {
            const auto& ours = Access::envelopes (*p)[c];
            const auto& theirs = Access::envelopes (*fresh)[c];
            EXPECT_EQ (ours.autoMode, theirs.autoMode) << where;
            if (step.attack < 6.0f)
            {
                EXPECT_EQ (ours.manualAttack.k, theirs.manualAttack.k) << where;
            }
            if (step.release < 4.0f)
            {
                EXPECT_EQ (ours.manualRelease.k, theirs.manualRelease.k) << where;
            }
        }
    }
}

TEST (Timing, AutoOnEitherControlSoundsExactlyLikeAutoOnBoth)
{
    const std::pair<float, float> settings[] = { { 6.0f, 4.0f }, { 6.0f, 1.0f }, { 2.0f, 4.0f } };
    std::vector<uint64_t> sums;

    for (auto [attack, release] : settings)
    {
        auto p = prepared();
        setParameter (*p, "attack", attack);
        setParameter (*p, "release", release);
        setParameter (*p, "threshold", -30.0f);
        auto buffer = noiseBursts (48000, 5);
        processInBlocks (*p, buffer, 512);
        sums.push_back (checksum (buffer));
    }
    // With either control automatic, the other control's manual value must not change a single
    // output bit.
    EXPECT_EQ (sums[1], sums[0]);
    EXPECT_EQ (sums[2], sums[0]);
}

TEST (StereoLink, LinkedChannelsGetExactlyTheSameGainUnlinkedDoNot)
{
    for (bool linked : { true, false })
    {
        auto p = prepared();
        setParameter (*p, "stereoLink", linked ? 1.0f : 0.0f);
        setParameter (*p, "threshold", -30.0f);
        // The right channel is exactly 1/8 of the left, so under linked gain every right sample
        // stays 0.125 times the left.
        auto buffer = makeBuffer (24000, [] (int c, int i) { return (c == 0 ? 1.0f : 0.125f) * sine (0.8, 220.0, fs, i); });
        Access::compressOnly (*p, buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());

        bool same = true;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            same = same && std::equal_to<float>() (buffer.getSample (1, i), 0.125f * buffer.getSample (0, i));
        EXPECT_EQ (same, linked);

        if (linked)
            EXPECT_EQ (Access::envelopes (*p)[1].envelopeDb, 0.0); // channel 1's envelope rests while linked
        else
            EXPECT_GT (Access::envelopes (*p)[1].envelopeDb, Access::envelopes (*p)[0].envelopeDb);
    }
}

TEST (SidechainFilter, FiltersOnlyWhenOnAndResumesFromItsStoredState)
{
    auto p = prepared();
    SidechainHighPass reference;
    reference.coef = Access::sidechainFilters (*p)[0].coef;
    EXPECT_EQ (reference.coef, 1.0 / (1.0 + std::tan (0.5 * 2.0 * juce::MathConstants<double>::pi * 60.0 / fs)));

    for (int block = 0; block < 3; ++block)
    {
        // The filter is on for blocks 0 and 2 and off for block 1, so its state must be left as
        // block 0 left it.
        const bool on = block != 1;
        setParameter (*p, "scHPF", on ? 1.0f : 0.0f);
        auto buffer = noiseBursts (1000, 10 + (uint32_t) block);
        const auto input = buffer;
        Access::compressOnly (*p, buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());

        if (on)
            for (int i = 0; i < input.getNumSamples(); ++i)
                reference.process ((double) input.getSample (0, i));

        EXPECT_EQ (Access::sidechainFilters (*p)[0].previousInput, reference.previousInput) << block;
        EXPECT_EQ (Access::sidechainFilters (*p)[0].previousOutput, reference.previousOutput) << block;
    }
}

TEST (Drive, ConstantsFollowTheAmountAndHoldWhenOff)
{
    auto p = prepared();
    juce::MidiBuffer midi;
    for (float drive : { 50.0f, 0.0f })
    {
        setParameter (*p, "drive", drive);
        juce::AudioBuffer<float> buffer (2, 16);
        buffer.clear();
        p->processBlock (buffer, midi);
    }
    // Drive 50 left these values, and drive 0 did not change them: g = 1 + 1.5 * 0.5 = 1.75,
    // asymmetry 0.02 * 0.5 = 0.01, scale 1 / (1.5 + 0.01).
    EXPECT_NEAR (Access::driveGain (*p), 1.75, 1e-6);
    EXPECT_NEAR (Access::driveNormaliser (*p), 1.0 / std::tanh (1.75), 1e-6);
    EXPECT_NEAR (Access::driveAsymmetry (*p), 0.01, 1e-8);
    EXPECT_NEAR (Access::driveOutputScale (*p), 1.0 / 1.51, 1e-8);
}

TEST (Drive, SmallSignalsAreScaledByTheShapersSlopeAtTwiceTheRate)
{
    const auto render = [] (float drive) {
        auto p = prepared();
        setParameter (*p, "threshold", 0.0f);
        setParameter (*p, "drive", drive);
        // A 0.01 sine stays below the knee and in the shaper's near-linear region, so only the
        // shaper's slope at zero changes its level.
        auto buffer = makeBuffer (24000, [] (int, int i) { return sine (0.01, 1000.0, fs, i); });
        processInBlocks (*p, buffer, 512);
        return peakOf (buffer, 12000, 12000);
    };

    const double clean = render (0.0f);
    for (float drive : { 0.1f, 50.0f, 100.0f })
    {
        const double d = drive / 100.0, g = 1.0 + 1.5 * d;
        // The slope at zero is g * n * s; at drive 100 that is 2.5 * 1.0136 / 1.52, about 1.667,
        // or +4.44 dB.
        const double expectedDb = 20.0 * std::log10 (g / std::tanh (g) / (1.5 + 0.02 * d));
        EXPECT_NEAR (20.0 * std::log10 (render (drive) / clean), expectedDb, 0.02) << drive;
    }
}

TEST (Drive, SquaredTermLeavesAPositiveOffset)
{
    auto p = prepared();
    setParameter (*p, "threshold", 0.0f);
    setParameter (*p, "drive", 100.0f);
    auto buffer = makeBuffer (48000, [] (int, int i) { return sine (0.5, 1000.0, fs, i); });
    processInBlocks (*p, buffer, 512);
    double mean = 0.0;
    // Only the second half is summed, after the start-up; a positive mean comes from the shaper's
    // asymmetry.
    for (int i = 24000; i < 48000; ++i)
        mean += buffer.getSample (0, i);
    EXPECT_GT (mean / 24000.0, 0.001);
}

TEST (Meters, PeakLevelsOfInputAndOutput)
{
    struct Case
    {
        float peak, expectedDb;
    };
    // Peaks at or below 1e-10 read -100 dB, while 1e-6 reads -120: -100 marks near-silence and is
    // not a floor on the scale.
    const Case cases[] = {
        { 1.0f, 0.0f }, { 0.5f, 20.0f * std::log10 (0.5f) }, { 2.0f, 20.0f * std::log10 (2.0f) },
        { 1.0e-6f, -120.0f }, { 1.0e-10f, -100.0f }, { 0.0f, -100.0f },
    };

    for (const auto& c : cases)
    {
        auto p = prepared();
        // A single negative sample on the right channel only: the meter takes the magnitude from
        // either channel.
        auto buffer = makeBuffer (256, [&] (int ch, int i) { return (ch == 1 && i == 100) ? -c.peak : 0.0f; });
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        EXPECT_FLOAT_EQ (p->inputMeter.load(), c.expectedDb) << c.peak;

        const double outPeak = peakOf (buffer, 0, 256);
        // The output meter follows the same rule, applied to the processed block's peak.
        EXPECT_FLOAT_EQ (p->outputMeter.load(), outPeak > 1e-10 ? 20.0f * std::log10 ((float) outPeak) : -100.0f);
    }
}

TEST (Meters, GainReductionIsTheDeepestAverageOfBothChannelsInTheBlock)
{
    auto p = prepared();
    setParameter (*p, "stereoLink", 0.0f);
    setParameter (*p, "threshold", -30.0f);
    juce::MidiBuffer midi;

    // Left loud and steady, right silent: the meter reads half the left channel's reduction.
    auto buffer = makeBuffer (48000, [] (int c, int i) { return c == 0 ? sine (0.9, 500.0, fs, i) : 0.0f; });
    processInBlocks (*p, buffer, 512);
    const double left = Access::envelopes (*p)[0].envelopeDb;
    EXPECT_LT (left, -6.0);
    EXPECT_EQ (Access::envelopes (*p)[1].envelopeDb, 0.0);
    // Unlinked with the right channel silent, the two-channel average is half the left channel's
    // reduction.
    EXPECT_NEAR (p->gainReductionMeter.load(), left / 2.0, 0.05);
    // The meter publishes the block's value as a float.
    EXPECT_EQ (p->gainReductionMeter.load(), (float) Access::blockGainReductionDb (*p));

    // A silent block after loud material still reports what is left of the reduction, the deepest first.
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    p->processBlock (silence, midi);
    // The block's deepest point comes at its start, before the release, so the meter reads deeper
    // than the envelope's value at the end.
    EXPECT_LT (p->gainReductionMeter.load(), Access::envelopes (*p)[0].envelopeDb / 2.0);
    EXPECT_LT (p->gainReductionMeter.load(), 0.0f);
}

TEST (HostileInput, NonFiniteSamplesNeitherPoisonTheStateNorReachTheOutput)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (float b : bad)
    {
        auto p = prepared();
        auto reference = prepared();
        for (auto* proc : { p.get(), reference.get() })
        {
            setParameter (*proc, "threshold", -30.0f);
            setParameter (*proc, "drive", 30.0f);
            setParameter (*proc, "scHPF", 1.0f);
            setParameter (*proc, "release", 1.0f);
        }

        auto glitch = noiseBursts (2048, 20);
        // One bad sample per channel, at 700 and 1500, in the second and third 512-sample blocks.
        glitch.setSample (0, 700, b);
        glitch.setSample (1, 1500, b);
        processInBlocks (*p, glitch, 512);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < glitch.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (glitch.getSample (c, i))) << b << " at " << i;

        for (size_t c = 0; c < 2; ++c)
        {
            EXPECT_TRUE (std::isfinite (Access::rmsDetectors (*p)[c].meanSquare));
            EXPECT_TRUE (std::isfinite (Access::sidechainFilters (*p)[c].previousOutput));
            EXPECT_TRUE (std::isfinite (Access::envelopes (*p)[c].envelopeDb));
        }
        EXPECT_TRUE (std::isfinite (p->inputMeter.load()));

        // Clean input afterwards: the compressor works again and converges to an untouched instance.
        auto clean = noiseBursts (96000, 21);
        auto cleanReference = clean;
        processInBlocks (*p, clean, 512);
        processInBlocks (*reference, cleanReference, 512);
        // Still more than 3 dB of reduction at the end, so the detector was not left stuck.
        EXPECT_LT (p->gainReductionMeter.load(), -3.0f);
        double worst = 0.0;
        // Only the last 0.5 s (samples 72000–95999) is compared, after both instances have had
        // time to converge.
        for (int i = 72000; i < 96000; ++i)
            worst = std::max (worst, (double) std::abs (clean.getSample (0, i) - cleanReference.getSample (0, i)));
        EXPECT_LT (worst, 1e-4) << b;
    }
}

TEST (HostileInput, BlocksLongerThanPreparedAreProcessedInSlicesWithTheSameResult)
{
    const auto input = noiseBursts (5000, 30);

    auto contractKeeper = prepared (64);
    auto expected = input;
    // The reference is processed in blocks no longer than the prepared 64.
    processInBlocks (*contractKeeper, expected, 64);

    auto oversized = prepared (64);
    auto actual = input;
    juce::MidiBuffer midi;
    // One call with everything: the parameters are read once either way.
    oversized->processBlock (actual, midi);
    // A 5000-sample block on an instance prepared for 64 must give exactly the same bits as
    // 64-sample calls.
    EXPECT_EQ (checksum (actual), checksum (expected));
    // The input meter covers the whole oversized block, not just its last slice.
    EXPECT_FLOAT_EQ (oversized->inputMeter.load(), 20.0f * std::log10 ((float) peakOf (input, 0, 5000)));
}
