#include "Bench.h"

#include "HostedPlugin.h"
#include "ParameterTable.h"

#include <cmath>

namespace vexa::plots
{
namespace
{
constexpr int kBlockSize = 512;
}

Bench::Bench (juce::File bundleFile, double sampleRate) : bundle (std::move (bundleFile)), rate (sampleRate) {}

int Bench::latency() const
{
    return render::HostedPlugin (bundle, rate, kBlockSize).latencySamples();
}

juce::AudioBuffer<float> Bench::run (const Settings& settings, const juce::AudioBuffer<float>& input) const
{
    return runSwitching (settings, input, kBlockSize, [] (int) { return false; });
}

juce::AudioBuffer<float> Bench::runSwitching (const Settings& settings, const juce::AudioBuffer<float>& input, int blockSize,
                                              const std::function<bool (int)>& bypassedAt) const
{
    render::HostedPlugin plugin (bundle, rate, blockSize);
    render::ParameterTable (plugin.instance()).apply (settings);
    auto* bypass = plugin.instance().getBypassParameter();
    bool bypassed = false;

    const int latency = plugin.latencySamples();
    const int total = input.getNumSamples() + latency;
    juce::AudioBuffer<float> work (2, total);
    work.clear();
    for (int c = 0; c < 2; ++c)
        work.copyFrom (c, 0, input, juce::jmin (c, input.getNumChannels() - 1), 0, input.getNumSamples());

    for (int start = 0; start < total; start += blockSize)
    {
        if (bypass != nullptr && bypassedAt (start) != bypassed)
        {
            bypassed = ! bypassed;
            bypass->setValue (bypassed ? 1.0f : 0.0f);
        }
        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, total - start));
        plugin.process (block);
    }

    juce::AudioBuffer<float> aligned (2, input.getNumSamples());
    for (int c = 0; c < 2; ++c)
        aligned.copyFrom (c, 0, work, c, latency, input.getNumSamples());
    return aligned;
}

double meanSquare (const juce::AudioBuffer<float>& audio, int channel, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) audio.getSample (channel, i) * audio.getSample (channel, i);
    return sum / juce::jmax (1, length);
}

double toDb (double power)
{
    return 10.0 * std::log10 (juce::jmax (power, 1.0e-30));
}
} // namespace vexa::plots
