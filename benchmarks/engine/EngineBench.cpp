// Cost of the engine in nanoseconds of CPU time per stereo frame, against the cost of what it
// cannot avoid: the 2x oversampler (ours, and the framework's it reproduces bit for bit), the
// detector's serial chain (mean square, logarithm, knee, envelope, exponential, next mean square)
// and, with the drive on, the waveshaper's tanh. The tables at the end compare the whole with its
// floor and show how the cost grows with the block size and the sample rate. Medians of
// repetitions; the command line may override the defaults.

#include <benchmark/benchmark.h>

#include "../../tests/TestSupport.h"
#include "../common/Workload.h"
#include "HalfBandOversampler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include <unistd.h>

namespace
{
constexpr double kSampleRate = 48000.0;

const vexa_bench::StereoSignal& workload()
{
    static const auto signal = vexa_bench::makeWorkload (kSampleRate, 10.0);
    return signal;
}

/** Copies the next block of the workload into a buffer, wrapping at its end. */
struct BlockFeeder
{
    juce::AudioBuffer<float> buffer;
    int position = 0;

    explicit BlockFeeder (int blockSize) : buffer (2, blockSize) {}

    void next()
    {
        const auto& s = workload();
        const int n = buffer.getNumSamples();
        if (position + n > s.numFrames())
            position = 0;
        std::memcpy (buffer.getWritePointer (0), s.left.data() + position, sizeof (float) * (size_t) n);
        std::memcpy (buffer.getWritePointer (1), s.right.data() + position, sizeof (float) * (size_t) n);
        position += n;
    }
};

using vexa_test::setParameter;

/** Threshold -20 dB, 4:1; manual timing is attack 1 ms / release 0.1 s, AUTO is both on AUTO. */
void configure (VexaProcessor& p, double drive, bool autoTiming, bool link)
{
    setParameter (p, "threshold", -20.0f);
    setParameter (p, "ratio", 1.0f);
    setParameter (p, "attack", autoTiming ? 6.0f : 2.0f);
    setParameter (p, "release", autoTiming ? 4.0f : 0.0f);
    setParameter (p, "stereoLink", link ? 1.0f : 0.0f);
    setParameter (p, "drive", (float) drive);
}

void setFrameCounter (benchmark::State& state, int framesPerIteration)
{
    // Inverted rate over CPU time: seconds of CPU per stereo frame (shown with an SI prefix).
    state.counters["cpu_s_per_frame"] = benchmark::Counter ((double) state.iterations() * framesPerIteration,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

//==============================================================================
/** processBlock as a host calls it (or processBlockBypassed), at a rate and block size, after a
    second of audio has settled the envelopes. */
void timeBlocks (benchmark::State& state, int block, double rate, double drive, bool autoTiming, bool link, bool bypassed)
{
    VexaProcessor p;
    p.prepareToPlay (rate, block);
    configure (p, drive, autoTiming, link);

    BlockFeeder feeder (block);
    juce::MidiBuffer midi;
    auto process = [&]
    {
        if (bypassed)
            p.processBlockBypassed (feeder.buffer, midi);
        else
            p.processBlock (feeder.buffer, midi);
    };

    for (int i = 0; i < (int) rate / block; ++i)
    {
        feeder.next();
        process();
    }

    for (auto _ : state)
    {
        feeder.next();
        process();
        benchmark::DoNotOptimize (feeder.buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    setFrameCounter (state, block);
}

// The whole engine.
void BM_ProcessBlock (benchmark::State& state)
{
    timeBlocks (state, (int) state.range (0), kSampleRate, (double) state.range (1), state.range (2) != 0, state.range (3) != 0, false);
}

// How the cost grows: processBlock (manual timing, link on) at other rates and block sizes.
void BM_ProcessBlockAtRate (benchmark::State& state)
{
    timeBlocks (state, (int) state.range (0), (double) state.range (1), (double) state.range (2), false, true, false);
}

// Bypassed by the host: the engine on a copy of the block, the block delayed by the latency.
// Manual timing, link on.
void BM_ProcessBlockBypassed (benchmark::State& state)
{
    timeBlocks (state, (int) state.range (0), kSampleRate, (double) state.range (1), false, true, true);
}

/** One of the engine's runs over the samples of a block, without the meters and the block's own
    bookkeeping (VexaProcessorTestAccess). */
using BlockWork = double (*) (VexaProcessor&, float*, float*, int);

/** Times work block by block on the workload, scaled by inputGain. */
void timeWork (benchmark::State& state, VexaProcessor& p, int block, BlockWork work, float inputGain = 1.0f)
{
    BlockFeeder feeder (block);
    for (auto _ : state)
    {
        feeder.next();
        feeder.buffer.applyGain (inputGain);
        auto deepest = work (p, feeder.buffer.getWritePointer (0), feeder.buffer.getWritePointer (1), block);
        benchmark::DoNotOptimize (deepest);
        benchmark::ClobberMemory();
    }
    setFrameCounter (state, block);
}

// The compressor's sample loop alone (detector, gain computer, envelope, gain stage), without the
// oversampler and the meters: the engine's own per-sample code around its log10 and exp.
void BM_SampleLoop (benchmark::State& state)
{
    const int block = (int) state.range (0);
    VexaProcessor p;
    p.prepareToPlay (kSampleRate, block);
    configure (p, 0.0, state.range (1) != 0, state.range (2) != 0);
    timeWork (state, p, block, &VexaProcessorTestAccess::compressOnly);
}

// The same on a track that stays below the threshold's knee (threshold 0 dBFS, the workload 20 dB
// down): the gain computer's target is 0 throughout, as on many tracks of a session.
void BM_SampleLoopBelowThreshold (benchmark::State& state)
{
    const int block = (int) state.range (0);
    VexaProcessor p;
    p.prepareToPlay (kSampleRate, block);
    configure (p, 0.0, false, state.range (1) != 0);
    setParameter (p, "threshold", 0.0f);
    timeWork (state, p, block, &VexaProcessorTestAccess::compressOnly, 0.1f);
}

// The engine's work on a block: the compressor with the 2x stage and the drive stepped between its
// samples (as processBlock runs it), and the same work in turn, the compressor over the block and
// then the stage and the drive over it, with the oversampler's and the drive's own kernels (widest
// vectors). Manual timing, link on.
void engineWork (benchmark::State& state, BlockWork work)
{
    const int block = (int) state.range (0);
    VexaProcessor p;
    p.prepareToPlay (kSampleRate, block);
    configure (p, (double) state.range (1), false, true);
    timeWork (state, p, block, work);
}

void BM_EngineStepped (benchmark::State& state) { engineWork (state, &VexaProcessorTestAccess::engineStepped); }
void BM_EngineInTurn (benchmark::State& state) { engineWork (state, &VexaProcessorTestAccess::engineInTurn); }

// Block-copy overhead of the harness (included in every other figure).
void BM_Feed (benchmark::State& state)
{
    const int block = (int) state.range (0);
    BlockFeeder feeder (block);
    for (auto _ : state)
    {
        feeder.next();
        benchmark::DoNotOptimize (feeder.buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    setFrameCounter (state, block);
}

//==============================================================================
// The framework's oversampler as the engine built it before, up and down, with nothing between:
// the oracle that ours reproduces bit for bit.
void BM_Oversampler (benchmark::State& state)
{
    const int block = (int) state.range (0);
    juce::dsp::Oversampling<float> oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
    oversampler.initProcessing ((size_t) block);
    oversampler.reset();

    BlockFeeder feeder (block);
    for (auto _ : state)
    {
        feeder.next();
        juce::dsp::AudioBlock<float> audio (feeder.buffer.getArrayOfWritePointers(), 2, 0, (size_t) block);
        auto up = oversampler.processSamplesUp (audio);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampler.processSamplesDown (audio);
        benchmark::ClobberMemory();
    }
    setFrameCounter (state, block);
}

// Ours, the engine's: the same bits (tests/HalfBandOversamplerTest.cpp), on the best
// instruction set of this CPU.
void BM_HalfBandOversampler (benchmark::State& state)
{
    const int block = (int) state.range (0);
    HalfBandOversampler oversampler (2);
    oversampler.initProcessing ((size_t) block);

    BlockFeeder feeder (block);
    for (auto _ : state)
    {
        feeder.next();
        juce::dsp::AudioBlock<float> audio (feeder.buffer.getArrayOfWritePointers(), 2, 0, (size_t) block);
        auto up = oversampler.processSamplesUp (audio);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampler.processSamplesDown (audio);
        benchmark::ClobberMemory();
    }
    setFrameCounter (state, block);
    state.SetLabel (oversampler.getKernels().name());
}

// The floor of the linked detector: per frame the two mean-square updates, one logarithm of the
// larger, the knee, the envelope (manual timing), one exponential, the gain on both samples and
// the next mean-square updates with them, each step waiting for the one before as in the engine.
// With the engine's own logarithm and exponential (DetectorMath.h), with the C library's, and with
// each replaced by one addition: what the chain costs around them, the floor of any log and exp.
enum class ChainMath
{
    own,
    libc,
    none
};

template <ChainMath math>
void linkedDetectorChain (benchmark::State& state)
{
    const int block = 512;
    RmsDetector d0, d1;
    d0.coef = d1.coef = CoefficientPair::forTime (0.01, kSampleRate);
    GainEnvelope envelope;
    envelope.prepare (kSampleRate);
    envelope.manualAttack = CoefficientPair::forTime (0.001, kSampleRate);
    envelope.manualRelease = CoefficientPair::forTime (0.1, kSampleRate);
    const double dbToExponent = std::log (10.0) / 20.0;

    BlockFeeder feeder (block);
    for (auto _ : state)
    {
        feeder.next();
        const float* l = feeder.buffer.getReadPointer (0);
        const float* r = feeder.buffer.getReadPointer (1);
        for (int i = 0; i < block; ++i)
        {
            const double x0 = l[i], x1 = r[i];
            d0.update (x0);
            d1.update (x1);
            const double ms = std::max (std::max (d0.meanSquare, d1.meanSquare), 1e-30);
            const double logMs = math == ChainMath::own ? vexa::naturalLog (ms) : math == ChainMath::libc ? std::log (ms) : ms - 1.0;
            const double level = logMs * RmsDetector::tenOverLn10;
            const double env = envelope.advance (gainChangeDb (level, -20.0, -23.0, -17.0, 0.75));
            const double exponent = env * dbToExponent;
            const double gain = math == ChainMath::own ? vexa::naturalExp (exponent) : math == ChainMath::libc ? std::exp (exponent) : 1.0 + exponent;
            d0.update (x0 * gain);
            d1.update (x1 * gain);
        }
        benchmark::DoNotOptimize (d0.meanSquare);
        benchmark::DoNotOptimize (d1.meanSquare);
    }
    setFrameCounter (state, block);
}

void BM_LinkedDetectorChain (benchmark::State& state) { linkedDetectorChain<ChainMath::own> (state); }
void BM_LinkedDetectorChainLibc (benchmark::State& state) { linkedDetectorChain<ChainMath::libc> (state); }
void BM_LinkedDetectorChainWithoutLogExp (benchmark::State& state) { linkedDetectorChain<ChainMath::none> (state); }

// The drive waveshaper over an up-sampled block (4 tanh per stereo frame), through the engine's
// vector kernel, at drive 100 %.
void BM_DriveShaper (benchmark::State& state)
{
    const int block = (int) state.range (0);
    const double d = 1.0;
    const double gain = 1.0 + 1.5 * d;
    const double normaliser = 1.0 / std::tanh (gain);
    const double asymmetry = 0.02 * d;
    const double outputScale = 1.0 / (1.5 + asymmetry);

    const vexa::simd::DriveShape shape { gain, normaliser, asymmetry, outputScale };
    const auto& kernels = vexa::simd::bestDriveKernel();
    juce::AudioBuffer<float> up (2, 2 * block);
    int position = 0;
    const auto& s = workload();

    for (auto _ : state)
    {
        if (position + 2 * block > s.numFrames())
            position = 0;
        std::memcpy (up.getWritePointer (0), s.left.data() + position, sizeof (float) * (size_t) (2 * block));
        std::memcpy (up.getWritePointer (1), s.right.data() + position, sizeof (float) * (size_t) (2 * block));
        position += 2 * block;

        for (int c = 0; c < 2; ++c)
            kernels.shapeDrive (up.getWritePointer (c), 2 * block, shape);
        benchmark::DoNotOptimize (up.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    setFrameCounter (state, block);
}

/** The arguments the engine's log10 and exp calls really see: mean squares and envelopes
    recorded from a run of the engine on the workload (manual timing, link off). */
struct RecordedArguments
{
    std::vector<double> meanSquare[2], exponent[2];

    static const RecordedArguments& get()
    {
        static const RecordedArguments recorded = []
        {
            RecordedArguments r;
            VexaProcessor p;
            p.prepareToPlay (kSampleRate, 1);
            configure (p, 0.0, false, false);
            const auto& s = workload();
            const int n = (int) kSampleRate; // one second is plenty for a throughput figure
            const double dbToExponent = std::log (10.0) / 20.0;
            float l, r0;
            for (int i = 0; i < n; ++i)
            {
                l = s.left[(size_t) i];
                r0 = s.right[(size_t) i];
                // After the sample, the detectors hold the next sample's pre-update mean square;
                // record the value log10 sees on this sample: the one after its first update.
                const auto before = VexaProcessorTestAccess::rmsDetectors (p);
                VexaProcessorTestAccess::compressOnly (p, &l, &r0, 1);
                const auto& env = VexaProcessorTestAccess::envelopes (p);
                for (int c = 0; c < 2; ++c)
                {
                    const double x = c == 0 ? (double) s.left[(size_t) i] : (double) s.right[(size_t) i];
                    r.meanSquare[c].push_back (before[(size_t) c].coef.smooth (before[(size_t) c].meanSquare, x * x));
                    r.exponent[c].push_back (env[(size_t) c].envelopeDb * dbToExponent);
                }
            }
            return r;
        }();
        return recorded;
    }
};

// two 10*log10(max(ms, 1e-30)) and two exp per frame, all independent
// (throughput: as fast as the processor can overlap them).
void BM_LogExpThroughput (benchmark::State& state)
{
    const auto& a = RecordedArguments::get();
    const size_t n = a.meanSquare[0].size();
    double sum = 0.0;

    for (auto _ : state)
    {
        for (size_t i = 0; i < n; ++i)
        {
            const double m0 = a.meanSquare[0][i], m1 = a.meanSquare[1][i];
            sum += 10.0 * std::log10 (m0 > 1e-30 ? m0 : 1e-30);
            sum += 10.0 * std::log10 (m1 > 1e-30 ? m1 : 1e-30);
            sum += std::exp (a.exponent[0][i]);
            sum += std::exp (a.exponent[1][i]);
        }
        benchmark::DoNotOptimize (sum);
    }
    setFrameCounter (state, (int) n);
}

// the same calls chained as the engine's feedback detector chains them: per
// channel, a frame's log10 needs the previous frame's exp, and its exp needs its log10
// (each argument carries a zero times the previous result, so the values stay the recorded ones).
void BM_LogExpChained (benchmark::State& state)
{
    const auto& a = RecordedArguments::get();
    const size_t n = a.meanSquare[0].size();
    double gain0 = 1.0, gain1 = 1.0;
    volatile double zeroSource = 0.0;
    const double zero = zeroSource;

    for (auto _ : state)
    {
        for (size_t i = 0; i < n; ++i)
        {
            const double m0 = a.meanSquare[0][i] + zero * gain0;
            const double m1 = a.meanSquare[1][i] + zero * gain1;
            const double level0 = 10.0 * std::log10 (m0 > 1e-30 ? m0 : 1e-30);
            const double level1 = 10.0 * std::log10 (m1 > 1e-30 ? m1 : 1e-30);
            gain0 = std::exp (a.exponent[0][i] + zero * level0);
            gain1 = std::exp (a.exponent[1][i] + zero * level1);
        }
        benchmark::DoNotOptimize (gain0);
        benchmark::DoNotOptimize (gain1);
    }
    setFrameCounter (state, (int) n);
}

// The individual routines, to see which dominates.
void BM_Log10Only (benchmark::State& state)
{
    const auto& a = RecordedArguments::get();
    const size_t n = a.meanSquare[0].size();
    double sum = 0.0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < n; ++i)
            sum += std::log10 (a.meanSquare[0][i]) + std::log10 (a.meanSquare[1][i]);
        benchmark::DoNotOptimize (sum);
    }
    setFrameCounter (state, (int) n);
}

void BM_ExpOnly (benchmark::State& state)
{
    const auto& a = RecordedArguments::get();
    const size_t n = a.exponent[0].size();
    double sum = 0.0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < n; ++i)
            sum += std::exp (a.exponent[0][i]) + std::exp (a.exponent[1][i]);
        benchmark::DoNotOptimize (sum);
    }
    setFrameCounter (state, (int) n);
}

//==============================================================================
void processBlockArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "block", "drive", "auto", "link" });
    for (int block : { 64, 512 })
        for (int drive : { 0, 100 })
            for (int autoTiming : { 0, 1 })
                for (int link : { 1, 0 })
                    b->Args ({ block, drive, autoTiming, link });
}

void blockAndDriveArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "block", "drive" });
    for (int block : { 64, 512 })
        for (int drive : { 0, 100 })
            b->Args ({ block, drive });
}

void rateArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "block", "rate", "drive" });
    for (int rate : { 44100, 96000, 192000 })
        for (int block : { 16, 32, 64, 256, 512, 1024 })
            for (int drive : { 0, 100 })
                b->Args ({ block, rate, drive });
}

void sampleLoopArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "block", "auto", "link" });
    for (int block : { 64, 512 })
        for (int autoTiming : { 0, 1 })
            for (int link : { 1, 0 })
                b->Args ({ block, autoTiming, link });
}

BENCHMARK (BM_ProcessBlock)->Apply (processBlockArguments);
BENCHMARK (BM_ProcessBlockBypassed)->Apply (blockAndDriveArguments);
BENCHMARK (BM_SampleLoop)->Apply (sampleLoopArguments);
BENCHMARK (BM_SampleLoopBelowThreshold)->ArgNames ({ "block", "link" })->Args ({ 512, 1 })->Args ({ 512, 0 });
BENCHMARK (BM_EngineStepped)->Apply (blockAndDriveArguments);
BENCHMARK (BM_EngineInTurn)->Apply (blockAndDriveArguments);
BENCHMARK (BM_Oversampler)->ArgName ("block")->Arg (64)->Arg (512);
BENCHMARK (BM_HalfBandOversampler)->ArgName ("block")->Arg (64)->Arg (512);
BENCHMARK (BM_LinkedDetectorChain);
BENCHMARK (BM_LinkedDetectorChainLibc);
BENCHMARK (BM_LinkedDetectorChainWithoutLogExp);
BENCHMARK (BM_ProcessBlockAtRate)->Apply (rateArguments);
BENCHMARK (BM_DriveShaper)->ArgName ("block")->Arg (64)->Arg (512);
BENCHMARK (BM_LogExpThroughput);
BENCHMARK (BM_LogExpChained);
BENCHMARK (BM_Log10Only);
BENCHMARK (BM_ExpOnly);
BENCHMARK (BM_Feed)->ArgName ("block")->Arg (64)->Arg (512);

//==============================================================================
/** Prints Google Benchmark's console output, then the medians as Markdown tables. */
class TableReporter : public benchmark::ConsoleReporter
{
public:
    TableReporter() : ConsoleReporter (isatty (fileno (stdout)) ? OO_Defaults : OO_None) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (! (median || single))
                continue;
            auto it = run.counters.find ("cpu_s_per_frame");
            if (it == run.counters.end())
                continue;
            const auto& name = run.run_name;
            const std::string key = name.function_name + (name.args.empty() ? "" : "/" + name.args);
            nsPerFrame[key] = it->second.value * 1.0e9;
            labels[key] = run.report_label;
            repetitions = std::max (repetitions, (int) run.repetitions);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        printTables();
    }

private:
    std::map<std::string, double> nsPerFrame;
    std::map<std::string, std::string> labels;

    std::string label (const std::string& name) const
    {
        auto it = labels.find (name);
        return it == labels.end() ? "" : it->second;
    }
    int repetitions = 1;

    double get (const std::string& name) const
    {
        auto it = nsPerFrame.find (name);
        return it == nsPerFrame.end() ? -1.0 : it->second;
    }

    static std::string cell (double v)
    {
        if (v < 0.0)
            return "n/a";
        char text[32];
        std::snprintf (text, sizeof text, "%.1f", v);
        return text;
    }

    /** The sum of measured parts, or -1 when one of them was not run. */
    static double sum (std::initializer_list<double> parts)
    {
        double total = 0.0;
        for (double v : parts)
        {
            if (v < 0.0)
                return -1.0;
            total += v;
        }
        return total;
    }

    static std::string ratioCell (double whole, double parts)
    {
        if (whole < 0.0 || parts <= 0.0)
            return "n/a";
        char text[32];
        std::snprintf (text, sizeof text, "%.2f", whole / parts);
        return text;
    }

    static std::string processName (int block, int drive, int autoTiming, int link)
    {
        return "BM_ProcessBlock/block:" + std::to_string (block) + "/drive:" + std::to_string (drive)
               + "/auto:" + std::to_string (autoTiming) + "/link:" + std::to_string (link);
    }

    void printTables() const
    {
        std::printf ("\n#### processBlock, ns of CPU per stereo frame at 48 kHz (median of %d repetitions)\n\n", repetitions);
        std::printf ("| block | drive | manual, link on | manual, link off | AUTO, link on | AUTO, link off |\n");
        std::printf ("|---:|---:|---:|---:|---:|---:|\n");
        for (int block : { 64, 512 })
            for (int drive : { 0, 100 })
                std::printf ("| %d | %d | %s | %s | %s | %s |\n", block, drive,
                             cell (get (processName (block, drive, 0, 1))).c_str(),
                             cell (get (processName (block, drive, 0, 0))).c_str(),
                             cell (get (processName (block, drive, 1, 1))).c_str(),
                             cell (get (processName (block, drive, 1, 0))).c_str());

        std::printf ("\n#### processBlockBypassed (the engine on a copy, the input delayed), manual timing, link on, ns per stereo frame\n\n");
        std::printf ("| block | drive | bypassed | processed |\n|---:|---:|---:|---:|\n");
        for (int block : { 64, 512 })
            for (int drive : { 0, 100 })
                std::printf ("| %d | %d | %s | %s |\n", block, drive,
                             cell (get ("BM_ProcessBlockBypassed/block:" + std::to_string (block) + "/drive:" + std::to_string (drive))).c_str(),
                             cell (get (processName (block, drive, 0, 1))).c_str());

        const double logExpChained = get ("BM_LogExpChained");
        const double logExpFree = get ("BM_LogExpThroughput");
        const double chain = get ("BM_LinkedDetectorChain");

        std::printf ("\n#### Parts, ns per stereo frame\n\n");
        std::printf ("| part | block 64 | block 512 |\n|---|---:|---:|\n");
        std::printf ("| oversampler, up + down: the framework's (half-band equiripple FIR) | %s | %s |\n",
                     cell (get ("BM_Oversampler/block:64")).c_str(), cell (get ("BM_Oversampler/block:512")).c_str());
        std::printf ("| oversampler, up + down: ours, the same bits (%s) | %s | %s |\n", label ("BM_HalfBandOversampler/block:512").c_str(),
                     cell (get ("BM_HalfBandOversampler/block:64")).c_str(), cell (get ("BM_HalfBandOversampler/block:512")).c_str());
        std::printf ("| drive waveshaper at 100 %% (4 tanh per frame, vector lanes) | %s | %s |\n",
                     cell (get ("BM_DriveShaper/block:64")).c_str(), cell (get ("BM_DriveShaper/block:512")).c_str());
        std::printf ("| linked detector chain: 2 mean squares, 1 log, knee, envelope, 1 exp, 2 mean squares | %s | %s |\n",
                     cell (chain).c_str(), cell (chain).c_str());
        const double chainLibc = get ("BM_LinkedDetectorChainLibc");
        std::printf ("| the same chain with the C library's log and exp (ours / theirs: %s) | %s | %s |\n",
                     ratioCell (chain, chainLibc).c_str(), cell (chainLibc).c_str(), cell (chainLibc).c_str());
        const double chainBare = get ("BM_LinkedDetectorChainWithoutLogExp");
        std::printf ("| the same chain with log and exp each replaced by one addition: the floor of any log and exp (/ the C library's chain: %s) | %s | %s |\n",
                     ratioCell (chainBare, chainLibc).c_str(), cell (chainBare).c_str(), cell (chainBare).c_str());
        std::printf ("| 2 log10 + 2 exp per frame, chained as the unlinked detector chains them | %s | %s |\n",
                     cell (logExpChained).c_str(), cell (logExpChained).c_str());
        std::printf ("| 2 log10 + 2 exp per frame, independent (throughput) | %s | %s |\n",
                     cell (logExpFree).c_str(), cell (logExpFree).c_str());
        std::printf ("| of which 2 log10 alone / 2 exp alone (throughput) | %s / %s | |\n",
                     cell (get ("BM_Log10Only")).c_str(), cell (get ("BM_ExpOnly")).c_str());
        std::printf ("| harness: copying the input block (in every figure) | %s | %s |\n",
                     cell (get ("BM_Feed/block:64")).c_str(), cell (get ("BM_Feed/block:512")).c_str());

        std::printf ("\n#### Compressor sample loop alone (no oversampler, no meters), ns per stereo frame\n\n");
        std::printf ("| block | manual, link on | manual, link off | AUTO, link on | AUTO, link off |\n|---:|---:|---:|---:|---:|\n");
        for (int block : { 64, 512 })
        {
            auto name = [block] (int a, int l)
            { return "BM_SampleLoop/block:" + std::to_string (block) + "/auto:" + std::to_string (a) + "/link:" + std::to_string (l); };
            std::printf ("| %d | %s | %s | %s | %s |\n", block, cell (get (name (0, 1))).c_str(), cell (get (name (0, 0))).c_str(),
                         cell (get (name (1, 1))).c_str(), cell (get (name (1, 0))).c_str());
        }
        std::printf ("\nBelow the knee throughout (threshold 0 dBFS, the workload 20 dB down), block 512, manual: "
                     "link on %s, link off %s ns per stereo frame.\n",
                     cell (get ("BM_SampleLoopBelowThreshold/block:512/link:1")).c_str(),
                     cell (get ("BM_SampleLoopBelowThreshold/block:512/link:0")).c_str());

        std::printf ("\n#### The engine's work stepped between the compressor's samples, and in turn (no meters), manual, link on, ns per stereo frame\n\n");
        std::printf ("| block | drive | compressor alone | stepped | in turn | stepped / in turn |\n|---:|---:|---:|---:|---:|---:|\n");
        for (int block : { 64, 512 })
            for (int drive : { 0, 100 })
            {
                const std::string args = "/block:" + std::to_string (block) + "/drive:" + std::to_string (drive);
                const double stepped = get ("BM_EngineStepped" + args), inTurn = get ("BM_EngineInTurn" + args);
                std::printf ("| %d | %d | %s | %s | %s | %s |\n", block, drive,
                             cell (get ("BM_SampleLoop/block:" + std::to_string (block) + "/auto:0/link:1")).c_str(),
                             cell (stepped).c_str(), cell (inTurn).c_str(), ratioCell (stepped, inTurn).c_str());
            }
        auto engineRatio = [&] (const char* name, int block)
        {
            const std::string b = std::string (name) + "/block:" + std::to_string (block);
            return ratioCell (get (b + "/drive:100"), get (b + "/drive:0"));
        };
        std::printf ("\nDrive 100 against drive 0, block 512: stepped %s, in turn %s; processBlock %s.\n",
                     engineRatio ("BM_EngineStepped", 512).c_str(), engineRatio ("BM_EngineInTurn", 512).c_str(),
                     ratioCell (get (processName (512, 100, 0, 1)), get (processName (512, 0, 0, 1))).c_str());

        std::printf ("\n#### The engine at drive 0, linked, against its floor (the linked detector chain + our oversampler)\n\n");
        std::printf ("| block | floor | manual, link on | engine / floor | AUTO, link on | engine / floor |\n");
        std::printf ("|---:|---:|---:|---:|---:|---:|\n");
        for (int block : { 64, 512 })
        {
            const double floor = sum ({ chain, get ("BM_HalfBandOversampler/block:" + std::to_string (block)) });
            const double manual = get (processName (block, 0, 0, 1)), automatic = get (processName (block, 0, 1, 1));
            std::printf ("| %d | %s | %s | %s | %s | %s |\n", block, cell (floor).c_str(), cell (manual).c_str(),
                         ratioCell (manual, floor).c_str(), cell (automatic).c_str(), ratioCell (automatic, floor).c_str());
        }

        std::printf ("\n#### How the cost grows: processBlock (manual, link on), ns per stereo frame\n\n");
        std::printf ("| block | 44.1 kHz, drive 0 | 44.1 kHz, drive 100 | 96 kHz, drive 0 | 96 kHz, drive 100 | 192 kHz, drive 0 | 192 kHz, drive 100 |\n");
        std::printf ("|---:|---:|---:|---:|---:|---:|---:|\n");
        for (int block : { 16, 32, 64, 256, 512, 1024 })
        {
            std::printf ("| %d", block);
            for (int rate : { 44100, 96000, 192000 })
                for (int drive : { 0, 100 })
                    std::printf (" | %s", cell (get ("BM_ProcessBlockAtRate/block:" + std::to_string (block) + "/rate:" + std::to_string (rate)
                                                     + "/drive:" + std::to_string (drive))).c_str());
            std::printf (" |\n");
        }
        auto atRate = [&] (int block, int rate, int drive)
        { return get ("BM_ProcessBlockAtRate/block:" + std::to_string (block) + "/rate:" + std::to_string (rate) + "/drive:" + std::to_string (drive)); };
        std::printf ("\nPer frame against blocks of 512 (44.1 kHz, drive 0 / drive 100): blocks of 16 %s / %s, of 32 %s / %s.\n",
                     ratioCell (atRate (16, 44100, 0), atRate (512, 44100, 0)).c_str(), ratioCell (atRate (16, 44100, 100), atRate (512, 44100, 100)).c_str(),
                     ratioCell (atRate (32, 44100, 0), atRate (512, 44100, 0)).c_str(), ratioCell (atRate (32, 44100, 100), atRate (512, 44100, 100)).c_str());
        std::printf ("\nMachine: %s, %d logical CPUs; load average %s at the end.\n\n",
                     juce::SystemStats::getCpuModel().toRawUTF8(), juce::SystemStats::getNumCpus(),
                     juce::File ("/proc/loadavg").loadFileAsString().upToFirstOccurrenceOf (" ", false, false).toRawUTF8());
    }
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Defaults that the command line may override (a later flag wins).
    std::vector<char*> args { argv[0] };
    // Repetitions run in random interleaved order, so a slow stretch of a shared machine spreads
    // over every benchmark instead of landing on a few.
    std::string defaults[] = { "--benchmark_repetitions=7", "--benchmark_min_time=0.3",
                               "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true" };
    for (auto& d : defaults)
        args.push_back (d.data());
    for (int i = 1; i < argc; ++i)
        args.push_back (argv[i]);
    argc = (int) args.size();
    argv = args.data();

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
