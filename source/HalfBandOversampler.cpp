#include "HalfBandOversampler.h"

#include <algorithm>

namespace
{
/** Region sizes are rounded up to whole cache lines. */
size_t roundUpToLine (size_t floats) noexcept
{
    return (floats + 15) & ~static_cast<size_t> (15);
}
} // namespace

HalfBandOversampler::Filter HalfBandOversampler::design (float normalisedTransitionWidth, float stopbandAmplitudeDb)
{
    const auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (normalisedTransitionWidth,
                                                                                                        stopbandAmplitudeDb);
    const float* h = coefficients->getRawCoefficients();
    const int n = static_cast<int> (coefficients->getFilterOrder()) + 1;

    // The framework's stage sums (x[k] + x[N - 1 - k]) * h[k] over the even k < N / 2 only.
    Filter f;
    f.order = n - 1;
    for (int k = 0; k < n / 2; k += 2)
        f.taps.push_back (h[k]);

    f.view.numTaps = static_cast<int> (f.taps.size());
    f.view.centre = h[n / 2];
    f.view.span = (n - 1) / 2;
    return f;
}

HalfBandOversampler::HalfBandOversampler (int numChannelsToUse)
    // The stage holds the buffers of at most two channels.
    : numChannels (juce::jlimit (1, 2, numChannelsToUse)),
      // The framework's first stage at maximum quality: transition widths 0.10 and 0.12 halved,
      // stop bands -90 dB up and -75 dB down.
      up (design (0.10f * 0.5f, -90.0f)),
      down (design (0.12f * 0.5f, -75.0f)),
      kernels (&vexa::simd::bestHalfBandKernels())
{
    jassert (numChannelsToUse == 1 || numChannelsToUse == 2);
    up.view.taps = up.taps.data();
    down.view.taps = down.taps.data();

    // The state holds the last N inputs at its even places (newest at N - 1); the centre tap of
    // the up filter reads place N / 2 + 1, that is (N - 1 - (N / 2 + 1)) / 2 inputs back.
    const int nUp = up.order + 1;
    jassert ((nUp - 1 - (nUp / 2 + 1)) % 2 == 0);
    stage.up = up.view;
    stage.upCentreDelay = (nUp - 1 - (nUp / 2 + 1)) / 2;

    // The down filter's odd phase passes a circular buffer of N / 4 + 1 samples.
    stage.down = down.view;
    stage.oddDelay = (down.order + 1) / 4 + 1;

    latency = 0.0f + static_cast<float> (up.order + down.order) * 0.5f / 2.0f;
}

void HalfBandOversampler::initProcessing (size_t maximumNumberOfSamplesBeforeOversampling)
{
    maxBlock = maximumNumberOfSamplesBeforeOversampling;
    const size_t slack = vexa::simd::kSlackFloats;

    const size_t upSize = roundUpToLine (static_cast<size_t> (stage.up.span) + maxBlock + slack);
    const size_t evenSize = roundUpToLine (static_cast<size_t> (stage.down.span) + maxBlock + slack);
    const size_t oddSize = roundUpToLine (static_cast<size_t> (stage.oddDelay) + maxBlock + slack);
    const size_t upsampledSize = roundUpToLine (2 * (maxBlock + slack));
    const size_t perChannel = upSize + evenSize + oddSize + upsampledSize;

    storage.assign (perChannel * static_cast<size_t> (numChannels), 0.0f);

    for (size_t c = 0; c < static_cast<size_t> (numChannels); ++c)
    {
        float* base = storage.data() + c * perChannel;
        stage.upHistory[c] = base;
        stage.evenHistory[c] = base + upSize;
        stage.oddHistory[c] = base + upSize + evenSize;
        stage.upsampled[c] = base + upSize + evenSize + oddSize;
    }

    isReady = true;
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    if (isReady)
        std::fill (storage.begin(), storage.end(), 0.0f);
}

juce::dsp::AudioBlock<float> HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept
{
    if (! isReady)
        return {};

    jassert (inputBlock.getNumSamples() <= maxBlock);
    const int n = static_cast<int> (std::min (inputBlock.getNumSamples(), maxBlock));
    const int channels = std::min (static_cast<int> (inputBlock.getNumChannels()), numChannels);

    const float* input[2] = {};
    for (int c = 0; c < channels; ++c)
        input[c] = inputBlock.getChannelPointer (static_cast<size_t> (c));

    kernels->upsample (stage.up, stage.upCentreDelay, stage.upHistory, input, stage.upsampled, channels, n);

    return juce::dsp::AudioBlock<float> (stage.upsampled, static_cast<size_t> (numChannels), static_cast<size_t> (2 * n));
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept
{
    if (! isReady)
        return;

    jassert (outputBlock.getNumSamples() <= maxBlock);
    const int n = static_cast<int> (std::min (outputBlock.getNumSamples(), maxBlock));
    const int channels = std::min (static_cast<int> (outputBlock.getNumChannels()), numChannels);

    float* output[2] = {};
    for (int c = 0; c < channels; ++c)
        output[c] = outputBlock.getChannelPointer (static_cast<size_t> (c));

    kernels->downsample (stage.down, stage.oddDelay, stage.evenHistory, stage.oddHistory, stage.upsampled, output,
                         channels, n);
}
