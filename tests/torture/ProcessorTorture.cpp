// Processor torture: VexaProcessor called directly, without the VST3 wrapper, which relies on
// the host keeping to the prepared block size. Here the host does not: blocks of twice the
// prepared size, processing after a release without a new prepare, prepares and releases in
// every order, state saved and restored from a second thread. Allocations inside processBlock
// are counted on the audio thread and must be zero.
//
//   vexa_torture_processor [--quick]   (or VEXA_TORTURE_QUICK=1)

#include "PluginProcessor.h"

#include "TortureCommon.h"

#include <array>
#include <functional>
#include <memory>
#include <thread>

namespace juce::detail
{
// Declared here so the local pumpUntil can dispatch system-queue messages one at a time. With true
// it is asked to return rather than wait when nothing is pending, and a false result makes
// pumpUntil sleep for 1 ms.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

using namespace torture;

namespace
{
// Length of kParameterIds and the column count of kSettings: every loop that indexes those arrays,
// or a normalised settings array, runs to this count.
constexpr int kNumParameters = 9;
// Looked up in the processor's parameter tree. The position of an ID is the index used by setAll,
// plainValues and the failure messages of runState.
constexpr const char* kParameterIds[kNumParameters] = { "threshold", "ratio", "attack", "release", "makeup",
                                                        "scHPF", "stereoLink", "drive", "meterMode" };

// Shared by all three parts; main returns 1 when it holds any failure.
FailureLog failures;
// Wall seconds of the matrix, the prepare/release sequences and the state part. main derives each
// by subtracting the earlier parts from the time since one common start.
double partSeconds[3] = {};

/** Runs the message loop (the parameter tree's timer) until the flag is set. */
void pumpUntil (const std::atomic<bool>& done)
{
    // The flag is polled between messages, so a worker that sets it is noticed after at most one
    // dispatch or one 1 ms sleep.
    while (! done.load())
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// The worker captures done and work by reference. join comes only after the flag is seen, so both
// outlive the thread, and the message thread keeps dispatching the whole time.
void runOffMessageThread (const std::function<void()>& work)
{
    std::atomic<bool> done { false };
    std::thread thread ([&] {
        work();
        done = true;
    });
    pumpUntil (done);
    thread.join();
}

// Each ID is looked up once per call. The matrix calls this before its block loop, so no lookup
// happens between allocations::arm and disarm.
std::array<juce::RangedAudioParameter*, kNumParameters> parametersOf (VexaProcessor& p)
{
    std::array<juce::RangedAudioParameter*, kNumParameters> result {};
    for (int i = 0; i < kNumParameters; ++i)
        result[(size_t) i] = p.apvts.getParameter (kParameterIds[i]);
    return result;
}

// normalised must hold kNumParameters values in kParameterIds order. Each goes through
// setValueNotifyingHost, the same path the automation in runMatrix and runState uses.
void setAll (VexaProcessor& p, const float* normalised)
{
    const auto parameters = parametersOf (p);
    for (int i = 0; i < kNumParameters; ++i)
        parameters[(size_t) i]->setValueNotifyingHost (normalised[i]);
}

// Reads the raw, denormalised values the tree keeps, so a restored state can be compared with
// exact float equality against the values captured when it was saved.
std::array<float, kNumParameters> plainValues (VexaProcessor& p)
{
    std::array<float, kNumParameters> values {};
    for (int i = 0; i < kNumParameters; ++i)
        values[(size_t) i] = p.apvts.getRawParameterValue (kParameterIds[i])->load();
    return values;
}

// Accumulated across all three parts and printed by printSummary. guardedBlocks keeps the largest
// per-case count, not a sum, and oversizedBlocks is only added to by the matrix.
struct Totals
{
    long cases = 0, blocks = 0, samples = 0, oversizedBlocks = 0, guardedBlocks = 0, bypassSamplesChecked = 0;
    allocations::Tally inProcess, inAutomation;
} totals;

// One record per matrix case, holding its rate, block label and timing; the timing tables are
// printed from it.
std::vector<CaseRecord> caseRecords;

//==============================================================================
// Part 1: every sample rate and block size. Processor A gets blocks of up to twice the prepared
// size in one call; its twin B gets the same audio and automation in blocks no longer than
// prepared. Both must produce the same samples: a call longer than prepared must neither
// overrun nor sound different.
void runMatrix (const Options& options)
{
    // Incremented before each case, so the first case uses 501 and every rate and block size pair
    // replays the same random stream on every run.
    uint32_t seed = 500;
    for (double rate : kSampleRates)
    {
        for (int blockSize : kBlockSizes)
        {
            // A block size of zero or less selects random sizes; the processor is then prepared
            // for kRandomBlockMaximum.
            const int prepared = blockSize > 0 ? blockSize : kRandomBlockMaximum;
            // Buffers are sized for twice the prepared size; for example, prepared 512 gives calls
            // of up to 1024 samples.
            const int longest = 2 * prepared;
            // The case ends only once both the sample count for its seconds and the minimum block
            // count have been reached.
            const long total = (long) (options.secondsPerCase() * rate);
            const long minBlocks = options.blocksPerCase();
            ++seed;

            // A and everything it allocates sits in front of guard pages: an overrun faults.
            allocations::guard (true);
            // Construction and prepare both run inside the guard, so every heap block A owns lies
            // in front of a guard page before its first oversized call.
            auto a = std::make_unique<VexaProcessor>();
            a->prepareToPlay (rate, prepared);
            allocations::guard (false);
            totals.guardedBlocks = std::max (totals.guardedBlocks, (long) allocations::guardedBlocks());
            // B is only ever called with pieces no longer than prepared, so it needs no guard.
            auto b = std::make_unique<VexaProcessor>();
            b->prepareToPlay (rate, prepared);

            BlockTiming timing;
            SampleFaults faults;
            allocations::Tally inProcess, inAutomation;
            long oversized = 0;

            // The audio work runs on a worker thread while this thread keeps dispatching, as a
            // host's GUI thread would.
            runOffMessageThread ([&] {
                const auto parametersA = parametersOf (*a);
                const auto parametersB = parametersOf (*b);
                juce::AudioBuffer<float> input (2, longest), bufferA (2, longest), bufferB (2, longest);
                juce::MidiBuffer midi;
                std::mt19937 rng (seed);
                Signal signal (rate, seed * 31u, true);
                // The bypass expectation is set from A's reported latency, plus a second figure of
                // 5 ms in samples (240 at 48 kHz).
                faults.expectBypassDelayedBy (a->getLatencySamples(), juce::roundToInt (0.005 * rate));
                long clock = 0, nextAutomation = 0, block = 0;
                bool bypassed = false;

                while (clock < total || block < minBlocks)
                {
                    // With fixed sizes, blocks 0, 1, 2 get longest, prepared, longest, and so on,
                    // so two calls in three exceed the prepared size. Otherwise a random size up
                    // to longest is used.
                    const int n = blockSize > 0 ? (block % 3 == 1 ? prepared : longest) : randomBlockSize (rng, longest);
                    oversized += n > prepared ? 1 : 0;
                    // Both processors get identical copies of one input, so any difference in
                    // their output comes only from how the block was split.
                    signal.fill (input.getWritePointer (0), input.getWritePointer (1), n);
                    for (int c = 0; c < 2; ++c)
                    {
                        std::memcpy (bufferA.getWritePointer (c), input.getReadPointer (c), sizeof (float) * (size_t) n);
                        std::memcpy (bufferB.getWritePointer (c), input.getReadPointer (c), sizeof (float) * (size_t) n);
                    }

                    // Automation fires at the first block that reaches the next multiple of
                    // kAutomationInterval. For example, with an interval of 1000 and clock 2300,
                    // nextAutomation becomes 3000.
                    if (clock >= nextAutomation)
                    {
                        for (int p = 0; p < kNumParameters; ++p)
                        {
                            const float value = randomNormalised (rng);
                            // Only A's parameter changes are counted. They go into inAutomation,
                            // which the summary reports but which never fails a case.
                            allocations::arm();
                            parametersA[(size_t) p]->setValueNotifyingHost (value);
                            inAutomation += allocations::disarm();
                            parametersB[(size_t) p]->setValueNotifyingHost (value);
                        }
                        // The host's bypass, as its wrapper delivers it: one value per block.
                        bypassed = randomBypass (rng) >= 0.5f;
                        nextAutomation = (clock / kAutomationInterval + 1) * kAutomationInterval;
                    }

                    // A view over the first n samples of bufferA, without copying, so A processes
                    // the whole block in one call.
                    juce::AudioBuffer<float> viewA (bufferA.getArrayOfWritePointers(), 2, n);
                    double seconds = 0.0, cpuSeconds = 0.0;
                    allocations::arm();
                    // Only A's call is timed. B's split calls below are not, so the timing
                    // reflects oversized calls.
                    BlockTimer::time ([&] { bypassed ? a->processBlockBypassed (viewA, midi) : a->processBlock (viewA, midi); },
                                      seconds, cpuSeconds);
                    inProcess += allocations::disarm();
                    timing.add (n, rate, seconds, cpuSeconds);

                    // B gets the same n in pieces of at most prepared. For example, prepared 512
                    // and n 1024 gives two calls of 512; n equal to prepared gives a single call.
                    int done = 0;
                    do
                    {
                        const int piece = std::min (prepared, n - done);
                        // The view starts at sample done, so each piece processes the next samples
                        // of bufferB in place.
                        juce::AudioBuffer<float> viewB (bufferB.getArrayOfWritePointers(), 2, done, piece);
                        allocations::arm();
                        bypassed ? b->processBlockBypassed (viewB, midi) : b->processBlock (viewB, midi);
                        inProcess += allocations::disarm();
                        done += piece;
                    } while (done < n);

                    // A's output is checked against the input (against the delayed input while
                    // bypassed), then compared sample by sample with B's.
                    faults.check (input.getArrayOfReadPointers(), bufferA.getArrayOfReadPointers(), n, bypassed, block);
                    faults.compare (bufferA.getArrayOfReadPointers(), bufferB.getArrayOfReadPointers(), n, block);
                    clock += n;
                    ++block;
                }
            });

            const auto name = "processor " + std::to_string ((int) rate) + " Hz, prepared for " + blockLabel (blockSize)
                              + (blockSize > 0 ? " (called with it and twice it)" : " (random sizes up to twice the maximum)");
            faults.report (failures, name);
            // Any allocation counted inside either processor's processBlock or
            // processBlockBypassed fails the case.
            failures.check (inProcess.total == 0, "%s: processing allocated %ld times on the audio thread", name.c_str(), inProcess.total);

            ++totals.cases;
            totals.blocks += timing.blocks;
            totals.samples += timing.samples;
            totals.oversizedBlocks += oversized;
            totals.bypassSamplesChecked += faults.bypassSamplesChecked();
            totals.inProcess += inProcess;
            totals.inAutomation += inAutomation;
            caseRecords.push_back ({ rate, blockSize, timing });
        }
    }
    // Bypass is chosen at random, so this guards against a run in which the bypass check was never
    // exercised.
    failures.check (totals.bypassSamplesChecked > 0, "the matrix never checked a bypassed sample");
}

//==============================================================================
// Part 2: every sequence of prepares, releases and processing (including processing before any
// prepare, after a release, and in blocks twice the prepared size). After a prepare or release
// the processor must sound exactly like a fresh one prepared the same way.
struct LifecycleConfig
{
    double rate;
    int blockSize;
};

// Samples rendered by each process operation. The input's second half is at one twentieth of the
// first half's level.
constexpr int kChunk = 600;

// Normalised values in kParameterIds order; sequence s uses row s % 3.
const float kSettings[][kNumParameters] = {
    { 0.2f, 1.0f, 0.5f, 0.25f, 0.6f, 1.0f, 0.0f, 0.7f, 0.0f },
    { 0.5f, 0.0f, 1.0f, 1.0f, 0.3f, 0.0f, 1.0f, 0.0f, 1.0f }, // attack and release AUTO, no drive
    { 0.0f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f },
};

struct LifecycleTotals
{
    // compared counts process operations; afterRelease and beforePrepare count how many of those
    // came after a release with no new prepare, or before any prepare.
    long sequences = 0, operations = 0, compared = 0, afterRelease = 0, beforePrepare = 0;
    LeakWatch leaks; // one sample per sequence (two or more processors made and destroyed)
} lifecycle;

void runLifecycle (const Options& options)
{
    // Sequence s uses pair s % 4. Its first and second members are what operations 0 and 1
    // prepare, and they include block sizes of 1 and 250.
    const std::pair<LifecycleConfig, LifecycleConfig> pairs[] = {
        { { 44100.0, 1 }, { 192000.0, 1024 } },
        { { 48000.0, 512 }, { 96000.0, 250 } },
        { { 96000.0, 64 }, { 44100.0, 32 } },
        { { 192000.0, 32 }, { 48000.0, 1024 } },
    };

    // The enum values are the digits that encode a sequence, so numOps is the base.
    enum Op { prepare1, prepare2, release, process, processTwice, numOps };
    // Every order of length operations is tried: 5³ = 125 sequences in quick mode, 5⁴ = 625
    // otherwise.
    const int length = options.quick ? 3 : 4;
    int sequenceCount = 1;
    for (int i = 0; i < length; ++i)
        sequenceCount *= numOps;

    juce::AudioBuffer<float> input (2, kChunk);
    {
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> noise (-0.9f, 0.9f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kChunk; ++i)
                input.setSample (c, i, noise (rng) * (i < kChunk / 2 ? 1.0f : 0.05f));
    }

    SampleFaults faults;
    juce::MidiBuffer midi;

    for (int s = 0; s < sequenceCount; ++s)
    {
        const auto& pair = pairs[s % 4];
        const float* settings = kSettings[s % 3];

        int ops[8];
        // Base-5 digits, lowest first. For example, s = 38 with length 3 gives 3, 2, 1: process,
        // release, prepare B. That sequence also uses pair 2 and settings row 2.
        for (int i = 0, code = s; i < length; ++i, code /= numOps)
            ops[i] = code % numOps;

        // Only construction is guarded here; each prepare of the subject gets its own guard below.
        allocations::guard (true);
        auto subject = std::make_unique<VexaProcessor>();
        allocations::guard (false);
        setAll (*subject, settings);

        // The reference is rebuilt at every prepare and release: fresh, prepared like the
        // subject's last prepare, then given the same processing calls.
        const LifecycleConfig* lastPrepare = nullptr;
        std::unique_ptr<VexaProcessor> reference;
        // The reference is a fresh processor with the same settings, prepared like the subject's
        // last prepare if there was one. After a release it is therefore a prepared processor the
        // subject must match without a new prepare.
        auto rebuildReference = [&] {
            reference = std::make_unique<VexaProcessor>();
            setAll (*reference, settings);
            if (lastPrepare != nullptr)
                reference->prepareToPlay (lastPrepare->rate, lastPrepare->blockSize);
        };
        // The first reference is never prepared, matching the subject before any prepare.
        rebuildReference();

        bool released = false;
        for (int i = 0; i < length; ++i)
        {
            ++lifecycle.operations;
            switch (ops[i])
            {
                case prepare1:
                case prepare2:
                    // Points into the local pairs array, which stays alive for the whole sequence
                    // loop.
                    lastPrepare = ops[i] == prepare1 ? &pair.first : &pair.second;
                    allocations::guard (true);
                    subject->prepareToPlay (lastPrepare->rate, lastPrepare->blockSize);
                    allocations::guard (false);
                    rebuildReference();
                    released = false;
                    break;

                case release:
                    // lastPrepare is kept, so later processing still uses its block size and the
                    // rebuilt reference is still prepared with it.
                    subject->releaseResources();
                    rebuildReference();
                    released = true;
                    break;

                default:
                {
                    // Before any prepare, blocks of 256 are used. processTwice doubles the size:
                    // prepared 250 gives calls of 500 and then 100 over the 600-sample chunk.
                    const int prepared = lastPrepare != nullptr ? lastPrepare->blockSize : 256;
                    const int blockSize = ops[i] == processTwice ? 2 * prepared : prepared;
                    // Subject and reference each render their own copy of the same input.
                    juce::AudioBuffer<float> mine (input), theirs (input);

                    // A single tally covers every subject call over the chunk; the reference's
                    // calls below are not counted.
                    allocations::arm();
                    for (int start = 0; start < kChunk; start += blockSize)
                    {
                        const int n = std::min (blockSize, kChunk - start);
                        juce::AudioBuffer<float> view (mine.getArrayOfWritePointers(), 2, start, n);
                        subject->processBlock (view, midi);
                    }
                    const auto counted = allocations::disarm();
                    totals.inProcess += counted;
                    failures.check (counted.total == 0, "prepare/release sequence %d: processBlock allocated %ld times", s, counted.total);

                    for (int start = 0; start < kChunk; start += blockSize)
                    {
                        const int n = std::min (blockSize, kChunk - start);
                        juce::AudioBuffer<float> view (theirs.getArrayOfWritePointers(), 2, start, n);
                        reference->processBlock (view, midi);
                    }

                    // Each chunk is a separate rendering from the same input, so the tracker is
                    // restarted, and failures are tagged with the sequence number s.
                    faults.restart();
                    faults.check (input.getArrayOfReadPointers(), mine.getArrayOfReadPointers(), kChunk, false, s);
                    faults.compare (mine.getArrayOfReadPointers(), theirs.getArrayOfReadPointers(), kChunk, s);
                    ++lifecycle.compared;
                    lifecycle.afterRelease += released ? 1 : 0;
                    lifecycle.beforePrepare += lastPrepare == nullptr ? 1 : 0;
                    break;
                }
            }
        }
        ++lifecycle.sequences;
        // Both processors are destroyed before the sample, so the leak sample sees the heap
        // without them.
        subject.reset();
        reference.reset();
        lifecycle.leaks.sample();
    }
    lifecycle.leaks.check (failures, "constructing, preparing and destroying processors", 8);

    faults.report (failures, "prepare/release sequences (block = sequence number, its operations are its base-5 digits, lowest first: 0 prepare A, 1 prepare B, 2 release, 3 process, 4 process twice the size)");
    ++totals.cases;
}

//==============================================================================
// Part 3: state saved and restored from a second thread while the audio thread processes
// (with automation from the audio thread, as a host plays it back) and the message thread
// runs the parameter tree's timer.
StateTotals stateTotals;

void runState (const Options& options)
{
    const double rate = 96000.0;
    const int maxBlock = 768;

    // Eight states, each saved from a scratch processor with random settings. values[k] holds the
    // plain parameter values state k must restore to.
    std::vector<juce::MemoryBlock> states;
    std::vector<std::array<float, kNumParameters>> values;
    {
        std::mt19937 rng (8080);
        for (int k = 0; k < 8; ++k)
        {
            VexaProcessor scratch;
            float settings[kNumParameters];
            for (auto& v : settings)
                v = randomNormalised (rng);
            setAll (scratch, settings);
            juce::MemoryBlock state;
            scratch.getStateInformation (state);
            states.push_back (state);
            values.push_back (plainValues (scratch));
        }
    }

    // Prepared once; the audio thread then keeps calling processBlock until stop is set.
    VexaProcessor processor;
    processor.prepareToPlay (rate, maxBlock);

    // stop ends the audio loop. automate is cleared before the exact checks so that audio-thread
    // automation cannot overwrite a restored value. stateDone ends the message pump.
    std::atomic<bool> stop { false }, automate { true }, stateDone { false };
    // Published by the audio thread after each block; the state thread waits on it.
    std::atomic<long> blocksDone { 0 };
    SampleFaults faults;
    BlockTiming timing;
    allocations::Tally inProcess;

    std::thread audio ([&] {
        const auto parameters = parametersOf (processor);
        juce::AudioBuffer<float> input (2, maxBlock), buffer (2, maxBlock);
        juce::MidiBuffer midi;
        std::mt19937 rng (123);
        Signal signal (rate, 321);
        long clock = 0, nextAutomation = 0, block = 0;

        while (! stop.load())
        {
            const int n = randomBlockSize (rng, maxBlock);
            signal.fill (input.getWritePointer (0), input.getWritePointer (1), n);
            for (int c = 0; c < 2; ++c)
                std::memcpy (buffer.getWritePointer (c), input.getReadPointer (c), sizeof (float) * (size_t) n);

            // Automation runs only while automate is set; after that the audio thread just
            // processes.
            if (clock >= nextAutomation && automate.load())
            {
                for (auto* p : parameters)
                    p->setValueNotifyingHost (randomNormalised (rng));
                nextAutomation = (clock / kAutomationInterval + 1) * kAutomationInterval;
            }

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            double seconds = 0.0, cpuSeconds = 0.0;
            allocations::arm();
            BlockTimer::time ([&] { processor.processBlock (view, midi); }, seconds, cpuSeconds);
            inProcess += allocations::disarm();
            timing.add (n, rate, seconds, cpuSeconds);

            // There is no twin here, so the output is only checked against the input.
            faults.check (input.getArrayOfReadPointers(), buffer.getArrayOfReadPointers(), n, false, block);
            clock += n;
            blocksDone.store (++block);
        }
    });

    const double stressSeconds = options.quick ? 0.5 : 3.0;
    // The state thread runs the stress phase first, then the exact phase, and sets stateDone at
    // the end.
    std::thread state ([&] {
        std::mt19937 rng (17);
        stressState (processor, states, stressSeconds, rng, stateTotals);

        // Automation is switched off and the thread waits for further audio blocks, so the exact
        // restores below are not followed by automated parameter changes.
        automate = false;
        waitForMoreBlocks (blocksDone, 2);

        // Three rounds over eight states: 24 restores, each checked value by value and byte by
        // byte.
        for (int round = 0; round < 3; ++round)
        {
            for (size_t k = 0; k < states.size(); ++k)
            {
                processor.setStateInformation (states[k].getData(), (int) states[k].getSize());
                ++stateTotals.restores;
                const auto now = plainValues (processor);
                for (int p = 0; p < kNumParameters; ++p)
                    failures.check (now[(size_t) p] == values[k][(size_t) p],
                                    "state %zu restored while audio runs: %s = %.9g, expected %.9g", k, kParameterIds[p],
                                    (double) now[(size_t) p], (double) values[k][(size_t) p]);

                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                ++stateTotals.saves;
                // Saving straight after a restore must give back the same bytes that were
                // restored.
                failures.check (saved == states[k], "state %zu restored while audio runs: saving it again gives other bytes", k);
                ++stateTotals.exactChecks;
            }
        }
        stateDone = true;
    });

    // This thread dispatches messages until the state work finishes. Audio is stopped only after
    // the state thread joins, so processing overlaps the whole state phase.
    pumpUntil (stateDone);
    state.join();
    stop = true;
    audio.join();

    faults.report (failures, "processor with state from a second thread");
    failures.check (inProcess.total == 0, "state from a second thread: processBlock allocated %ld times", inProcess.total);
    ++totals.cases;
    totals.blocks += timing.blocks;
    totals.samples += timing.samples;
    totals.inProcess += inProcess;
}

//==============================================================================
void printSummary (const Options& options, double seconds)
{
    // Call stacks are printed only if any allocation was counted, either inside processBlock or in
    // automation.
    if (totals.inProcess.total + totals.inAutomation.total > 0)
    {
        std::printf ("\nWhere the audio thread allocated (first call stacks; addr2line -f -C -e <object> <offset> names them):\n");
        allocations::printCapturedStacks();
    }

    std::printf ("\n==== Processor torture summary%s ====\n", options.quick ? " (quick)" : "");
    std::printf ("cases run: %ld   blocks processed: %ld (%ld of them longer than prepared, up to twice)   samples: %ld   wall time: %.1f s\n",
                 totals.cases, totals.blocks, totals.oversizedBlocks, totals.samples, seconds);
    std::printf ("bypassed samples (both channels) checked against the input delayed by the latency: %ld\n", totals.bypassSamplesChecked);
    std::printf ("wall time of the parts: matrix %.1f s, prepare/release sequences %.1f s, state %.1f s\n",
                 partSeconds[0], partSeconds[1], partSeconds[2]);
    std::printf ("prepare/release sequences: %ld (every order of %s operations), %ld operations, %ld renderings compared with a fresh processor (%ld after a release without a new prepare, %ld before any prepare)\n",
                 lifecycle.sequences, options.quick ? "three" : "four", lifecycle.operations, lifecycle.compared,
                 lifecycle.afterRelease, lifecycle.beforePrepare);
    std::printf ("processors constructed and destroyed in the sequences: live heap blocks grew by %ld over the last %d sequences\n",
                 lifecycle.leaks.growth(), lifecycle.leaks.repetitions());
    std::printf ("state from a second thread: %ld saves, %ld restores, %ld restores checked exact\n",
                 stateTotals.saves, stateTotals.restores, stateTotals.exactChecks);
    // When guard pages cannot be used, the summary reports the guard as off instead of a block
    // count.
    if (! allocations::canGuard())
        std::printf ("overrun guard: off (sanitizer build)\n");
    else
        std::printf ("overrun guard: each processor called with long blocks had its %ld heap blocks in front of guard pages\n",
                     totals.guardedBlocks);
    printTimingTable ("worst block time / real-time budget of processBlock alone (blocks up to twice the prepared size), wall time:", caseRecords, false);
    printTimingTable ("the same as CPU time of the audio thread (without the moments it was not scheduled):", caseRecords, true);
    printTimingDetail (caseRecords);
    std::printf ("allocations on the audio thread (%s):\n", allocations::countsMalloc() ? "operator new and malloc" : "operator new only: sanitizer build");
    printTally ("inside processBlock (must be zero):", totals.inProcess, nullptr);
    printTally ("in setValueNotifyingHost (reported):", totals.inAutomation, nullptr);
    std::printf ("failures: %ld\n", failures.failures());
}
} // namespace

int main (int argc, char** argv)
{
    const auto options = Options::parse (argc, argv);
    // Creates the message manager that the pump loops dispatch through; it must exist before any
    // part runs.
    juce::ScopedJuceInitialiser_GUI juce;

    // If the counter cannot see a known allocation, a zero tally would prove nothing, so this is
    // logged as a failure.
    failures.check (allocations::selfTest(), "the allocation counter does not see allocations");
    allocations::watchModule (nullptr);
    allocations::reportOverrunsOnFault();

    // Each part's time is derived from this one start by subtracting the times of the earlier
    // parts.
    const auto start = Clock::now();
    runMatrix (options);
    partSeconds[0] = secondsSince (start);
    runLifecycle (options);
    partSeconds[1] = secondsSince (start) - partSeconds[0];
    runState (options);
    partSeconds[2] = secondsSince (start) - partSeconds[0] - partSeconds[1];

    printSummary (options, secondsSince (start));
    // Returns nonzero exactly when any check in any part failed.
    return failures.failures() == 0 ? 0 : 1;
}
