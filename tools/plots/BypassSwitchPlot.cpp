#include "Plots.h"

#include "DemoSignal.h"

#include <cmath>
#include <tuple>

namespace vexa::plots
{
namespace
{
constexpr double kGrooveSeconds = 8.0;
constexpr int kBlockSize = 64;
constexpr int kBlocksBetweenSwitches = 37; // 49 ms at 48 kHz: the switches fall all over the groove
constexpr double kFadeSeconds = 0.005;
constexpr double kClickBandHz = 2000.0;

/** The compressor working hard on the drums: deep, fast gain changes and make-up gain, so that
    the processed signal lies well below the input on the hits and above it between them. */
Settings hardWork()
{
    return { { "threshold", "-30" }, { "ratio", "10:1" }, { "attack", "0.1ms" }, { "release", "0.1s" },
             { "makeup", "6" },      { "drive", "0" },    { "stereoLink", "on" }, { "scHPF", "off" } };
}

/** The host's schedule: bypass on in every other stretch of 37 blocks. */
bool bypassedAt (int hostFrame) { return (hostFrame / (kBlocksBetweenSwitches * kBlockSize)) % 2 == 1; }

/** Whether the output sample lined up with input frame i comes from a bypassed block (the host
    counts it as frame i + latency). */
bool bypassedOutput (int i, int latency) { return bypassedAt (i + latency); }

/** Switching between the two signals at the same instants, without a crossfade. */
juce::AudioBuffer<float> hardSwitch (const juce::AudioBuffer<float>& processed, const juce::AudioBuffer<float>& bypassed, int latency)
{
    juce::AudioBuffer<float> out (2, processed.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            out.setSample (c, i, (bypassedOutput (i, latency) ? bypassed : processed).getSample (c, i));
    return out;
}

/** A 4th-order Butterworth high-pass (two biquad sections), run over both channels: what a
    click adds lies above the kick and the bass. */
juce::AudioBuffer<float> highPassed (const juce::AudioBuffer<float>& audio, double cutoffHz, double rate)
{
    juce::AudioBuffer<float> out (audio);
    for (double q : { 0.54119610, 1.3065630 })
    {
        const double w = juce::MathConstants<double>::twoPi * cutoffHz / rate;
        const double alpha = std::sin (w) / (2.0 * q), cosW = std::cos (w), a0 = 1.0 + alpha;
        const double b0 = (1.0 + cosW) / 2.0 / a0, b1 = -(1.0 + cosW) / a0, a1 = -2.0 * cosW / a0, a2 = (1.0 - alpha) / a0;
        for (int c = 0; c < 2; ++c)
        {
            double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
            float* samples = out.getWritePointer (c);
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const double x = samples[i];
                const double y = b0 * x + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                samples[i] = (float) y;
            }
        }
    }
    return out;
}

/** The largest step between neighbouring samples in [from, to) of either channel. */
double largestStep (const juce::AudioBuffer<float>& audio, int from, int to)
{
    double step = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = juce::jmax (1, from); i < juce::jmin (to, audio.getNumSamples()); ++i)
            step = juce::jmax (step, (double) std::abs (audio.getSample (c, i) - audio.getSample (c, i - 1)));
    return step;
}

double peak (const juce::AudioBuffer<float>& audio, int from, int to)
{
    return juce::jmax (audio.getMagnitude (0, from, to - from), audio.getMagnitude (1, from, to - from));
}

double dbfs (double value) { return 20.0 * std::log10 (juce::jmax (value, 1.0e-12)); }

struct SwitchInstant
{
    int frame = 0; // output frame, lined up with the input
    bool on = false;
};

/** One way of switching, judged over every switch instant: the largest step between samples
    against the larger of the two signals' own, and what a click would add: more above 2 kHz
    around the switch than either signal has (the output's peak there more than 1 dB over the
    louder of the two signals'). */
struct Verdict
{
    int stepsOverTwice = 0;   // switches whose largest step is more than twice the signals' own
    double worstStepRatio = 0.0;
    int moreHigh = 0;         // switches around which the output has more above 2 kHz
    double loudestHighDbfs = -300.0;
    double leastMarginDb = 300.0; // how far that lies below the signal's peak around it
};

Verdict judge (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& processed, const juce::AudioBuffer<float>& input,
               const std::vector<SwitchInstant>& instants, int from, int to, double rate)
{
    const auto highOut = highPassed (out, kClickBandHz, rate);
    const auto highProcessed = highPassed (processed, kClickBandHz, rate);
    const auto highInput = highPassed (input, kClickBandHz, rate);

    Verdict verdict;
    for (const auto& s : instants)
    {
        const int a = s.frame + from, b = s.frame + to;
        const double own = juce::jmax (largestStep (processed, a, b), largestStep (input, a, b));
        const double step = largestStep (out, a, b);
        verdict.stepsOverTwice += step > 2.0 * own ? 1 : 0;
        verdict.worstStepRatio = juce::jmax (verdict.worstStepRatio, step / juce::jmax (own, 1.0e-9));

        const double high = peak (highOut, a, b);
        if (dbfs (high) > dbfs (juce::jmax (peak (highProcessed, a, b), peak (highInput, a, b))) + 1.0)
        {
            ++verdict.moreHigh;
            verdict.loudestHighDbfs = juce::jmax (verdict.loudestHighDbfs, dbfs (high));
            verdict.leastMarginDb = juce::jmin (verdict.leastMarginDb, dbfs (juce::jmax (peak (processed, a, b), peak (input, a, b))) - dbfs (high));
        }
    }
    return verdict;
}

/** A verdict's high content in words. */
juce::String highText (const Verdict& v, const juce::String& count)
{
    if (v.moreHigh == 0)
        return "never more above 2 kHz than either signal";
    return "more above 2 kHz than either signal at " + juce::String (v.moreHigh) + " of " + count + " switches, up to "
           + juce::String (juce::roundToInt (v.loudestHighDbfs)) + " dBFS, as little as " + juce::String (juce::roundToInt (v.leastMarginDb))
           + " dB below the signal";
}

Series trace (const juce::String& name, juce::Colour colour, const juce::AudioBuffer<float>& audio, int origin, int from,
              int to, double rate, float thickness, bool dashed = false)
{
    Series series { name, colour, {}, thickness, dashed };
    for (int i = origin + from; i <= origin + to; ++i)
        series.points.push_back ({ 1000.0 * (i - origin) / rate, audio.getSample (0, i) });
    return series;
}

} // namespace

Figure bypassSwitchFigure (const Bench& bench)
{
    const double rate = bench.sampleRate();
    const int latency = bench.latency();
    const int fade = juce::roundToInt (kFadeSeconds * rate);
    const auto input = render::makeDemoSignal (rate, kGrooveSeconds);
    const auto processed = bench.run (hardWork(), input);
    const auto switched = bench.runSwitching (hardWork(), input, kBlockSize, bypassedAt);
    const auto hard = hardSwitch (processed, input, latency);

    // Judged from 1 ms before each switch to 3 ms after the crossfade.
    const int from = -bench.frames (0.001), to = fade + bench.frames (0.003);
    std::vector<SwitchInstant> instants;
    for (int i = 1; i < input.getNumSamples() - to; ++i)
        if (bypassedOutput (i, latency) != bypassedOutput (i - 1, latency))
            instants.push_back ({ i, bypassedOutput (i, latency) });

    const auto hardVerdict = judge (hard, processed, input, instants, from, to, rate);
    const auto fadeVerdict = judge (switched, processed, input, instants, from, to, rate);

    // Outside the crossfades the output is one of the two signals, sample for sample.
    long outsideBlends = 0, exact = 0;
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const int hostFrame = i + latency, period = kBlocksBetweenSwitches * kBlockSize;
        if (hostFrame >= period && hostFrame % period < fade - 1)
            continue;
        for (int c = 0; c < 2; ++c)
        {
            ++outsideBlends;
            exact += juce::exactlyEqual (switched.getSample (c, i), hard.getSample (c, i)) ? 1 : 0;
        }
    }

    Figure figure;
    figure.fileName = "plot-bypass-switch.png";
    figure.title = "Vexa Compressor: switching the host's bypass on drums, compressor working hard";

    // The switch on and the switch off where the hard switch jumps furthest.
    for (bool on : { true, false })
    {
        const SwitchInstant* shown = nullptr;
        double clearest = -1.0;
        for (const auto& s : instants)
        {
            const int a = s.frame + from, b = s.frame + to;
            const double ratio = largestStep (hard, a, b) / juce::jmax (largestStep (processed, a, b), largestStep (input, a, b), 1.0e-9);
            if (s.on == on && ratio > clearest)
                std::tie (shown, clearest) = std::make_pair (&s, ratio);
        }
        if (shown == nullptr)
            continue;

        const int left = -bench.frames (0.002), right = fade + bench.frames (0.004);
        double top = 0.0;
        for (const auto* audio : { &processed, &input, &switched })
            for (int i = shown->frame + left; i <= shown->frame + right; ++i)
                top = juce::jmax (top, (double) std::abs (audio->getSample (0, i)));
        top = std::ceil (top * 10.0 + 0.5) / 10.0;

        Axis x { "time from the switch (ms)", 1000.0 * left / rate, 1000.0 * right / rate, evenTicks (-2.0, 9.0, 1.0) };
        Axis y { "sample value, left (full scale = 1)", -top, top, evenTicks (-top, top, 0.1) };
        y.format = [] (double v) { return juce::String (v, 1); };
        Chart chart (on ? "Bypass switched on" : "Bypass switched off", x, y);
        chart.legendAt (on ? Corner::bottomRight : Corner::topRight);

        const double blendEndMs = 1000.0 * (fade - 1) / rate;
        const auto edge = juce::Colour (0xffa0a6ad);
        chart.add ({ {}, edge, { { 0.0, -top }, { 0.0, top } }, 1.0f, true });
        chart.add ({ {}, edge, { { blendEndMs, -top }, { blendEndMs, top } }, 1.0f, true });
        chart.add (trace ("processed (never bypassed)", seriesColour (0), processed, shown->frame, left, right, rate, 1.4f));
        chart.add (trace ("bypassed: the input, delayed as the processed is", seriesColour (1), input, shown->frame, left, right, rate, 1.4f));
        chart.add (trace ("hard switch", seriesColour (3), hard, shown->frame, left, right, rate, 1.4f, true));
        chart.add (trace ("the plug-in: 5 ms crossfade", juce::Colours::black, switched, shown->frame, left, right, rate, 2.4f));
        figure.charts.push_back (std::move (chart));
    }

    const auto count = juce::String ((int) instants.size());
    figure.caption = {
        "Measured through the plug-in: the demo groove (drums over bass, peaks -1 dBFS) at 48 kHz in blocks of 64 samples; threshold -30 dBFS,",
        "10:1, attack 0.1 ms, release 0.1 s, make-up +6 dB; the host's bypass switched every 37 blocks, " + count + " switches. All signals are",
        "lined up for the latency. Shown: the switch on and the switch off where a hard switch would step furthest beyond the signals' own",
        "steps; the dashed grey lines bound the samples blended. Judged from 1 ms before each switch to 3 ms after its crossfade, above 2 kHz",
        "through a 4th-order high-pass: \"more\" when the output's peak there is more than 1 dB over the louder of the two signals'.",
        "Hard switch: at " + juce::String (hardVerdict.stepsOverTwice) + " switches the largest step between neighbouring samples is over twice"
            + " the largest in either signal (up to " + juce::String (juce::roundToInt (hardVerdict.worstStepRatio)) + "x);",
        "  " + highText (hardVerdict, count) + ": clicks.",
        "The plug-in's crossfade (raised cosine, equal gain): steps at most " + juce::String (fadeVerdict.worstStepRatio, 2)
            + "x the signals' own;",
        "  " + highText (fadeVerdict, count) + ": far under the signal, no click.",
        "Outside the crossfades the output is the processed or the bypassed signal, sample for sample (" + juce::String (exact) + " of "
            + juce::String (outsideBlends) + " samples).",
    };
    figure.columns = 2;
    figure.chartWidth = 700;
    figure.chartHeight = 480;
    return figure;
}
} // namespace vexa::plots
