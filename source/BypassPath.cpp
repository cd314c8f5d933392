#include "BypassPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
void copySamples (float* destination, const float* source, int n) noexcept
{
    if (destination != source && n > 0)
        std::memcpy (destination, source, sizeof (float) * static_cast<size_t> (n));
}
} // namespace

//==============================================================================
void DryDelay::prepare (int delaySamples)
{
    length = std::max (0, delaySamples);
    for (auto& channel : ring)
        channel.assign (static_cast<size_t> (length), 0.0f);
    position = 0;
}

void DryDelay::clear() noexcept
{
    for (auto& channel : ring)
        std::fill (channel.begin(), channel.end(), 0.0f);
    position = 0;
}

void DryDelay::process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept
{
    if (length == 0)
    {
        copySamples (outLeft, inLeft, n);
        copySamples (outRight, inRight, n);
        return;
    }

    const float* const inputs[] = { inLeft, inRight };
    float* const outputs[] = { outLeft, outRight };
    int p = position;

    for (int c = 0; c < 2; ++c)
    {
        float* const r = ring[(size_t) c].data();
        const float* const in = inputs[c];
        float* const out = outputs[c];
        p = position;

        for (int i = 0; i < n; ++i)
        {
            const float x = in[i]; // read before writing: out may be in
            out[i] = r[p];
            r[p] = x;
            p = p + 1 == length ? 0 : p + 1;
        }
    }

    position = p;
}

void DryDelay::push (const float* left, const float* right, int n) noexcept
{
    if (length == 0 || n <= 0)
        return;

    // Only the last `length` samples stay in the ring: at most two copies per channel, one up to
    // the ring's end and one from its start.
    const int skipped = std::max (0, n - length);
    const int count = n - skipped;
    const int start = skipped > 0 ? (position + skipped) % length : position;
    const int first = std::min (count, length - start);
    const float* const inputs[] = { left, right };

    for (int c = 0; c < 2; ++c)
    {
        float* const r = ring[(size_t) c].data();
        const float* const in = inputs[c] + skipped;
        std::memcpy (r + start, in, sizeof (float) * static_cast<size_t> (first));
        if (count > first)
            std::memcpy (r, in + first, sizeof (float) * static_cast<size_t> (count - first));
    }

    position = start + count < length ? start + count : start + count - length;
}

//==============================================================================
void BypassCrossfade::prepare (int lengthSamples)
{
    length = std::max (1, lengthSamples);
    dryWeights.resize (static_cast<size_t> (length) + 1);
    for (int p = 0; p <= length; ++p)
        dryWeights[static_cast<size_t> (p)] = dryWeight (p, length);
    reset();
}

float BypassCrossfade::dryWeight (int position, int length) noexcept
{
    return static_cast<float> (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * position / length));
}

void BypassCrossfade::reset() noexcept
{
    position = 0;
    bypassed = false;
    settled = false;
}

void BypassCrossfade::select (bool bypassedBlock) noexcept
{
    bypassed = bypassedBlock;

    if (! settled)
    {
        position = bypassed ? length : 0;
        settled = true;
    }
}

void BypassCrossfade::mix (const float* dryLeft, const float* dryRight, const float* wetLeft, const float* wetRight,
                           float* outLeft, float* outRight, int n) noexcept
{
    const int target = bypassed ? length : 0;
    const int step = bypassed ? 1 : -1;
    int i = 0;

    while (i < n && position != target)
    {
        position += step;
        if (position == target)
            break; // this sample and the rest are exact copies of the selected side

        const float dry = dryWeights[static_cast<size_t> (position)];
        const float wet = 1.0f - dry;
        outLeft[i] = wet * wetLeft[i] + dry * dryLeft[i];
        outRight[i] = wet * wetRight[i] + dry * dryRight[i];
        ++i;
    }

    copySamples (outLeft + i, (bypassed ? dryLeft : wetLeft) + i, n - i);
    copySamples (outRight + i, (bypassed ? dryRight : wetRight) + i, n - i);
}

//==============================================================================
void BypassPath::prepare (int latencySamples, int maximumSliceLength, int crossfadeSamples)
{
    delay.prepare (latencySamples);
    scratch.setSize (2, std::max (1, maximumSliceLength));
    crossfade.prepare (crossfadeSamples);
    clear();
}

void BypassPath::clear() noexcept
{
    delay.clear();
    scratch.clear();
    crossfade.reset();
    sliceFades = false;
}

BypassPath::EngineTarget BypassPath::beginSlice (juce::AudioBuffer<float>& block, int start, int n) noexcept
{
    jassert (n <= scratch.getNumSamples());
    sliceFades = crossfade.isFading();
    const float* const left = block.getReadPointer (0, start);
    const float* const right = block.getReadPointer (1, start);

    if (crossfade.isBypassed())
    {
        copySamples (scratch.getWritePointer (0), left, n);
        copySamples (scratch.getWritePointer (1), right, n);
        return { scratch, 0 };
    }

    if (sliceFades)
        delay.process (left, right, scratch.getWritePointer (0), scratch.getWritePointer (1), n);
    else
        delay.push (left, right, n);

    return { block, start };
}

void BypassPath::endSlice (juce::AudioBuffer<float>& block, int start, int n) noexcept
{
    float* const left = block.getWritePointer (0, start);
    float* const right = block.getWritePointer (1, start);
    const float* const otherLeft = scratch.getReadPointer (0);
    const float* const otherRight = scratch.getReadPointer (1);

    if (crossfade.isBypassed())
    {
        delay.process (left, right, left, right, n);
        if (sliceFades)
            crossfade.mix (left, right, otherLeft, otherRight, left, right, n);
    }
    else if (sliceFades)
    {
        crossfade.mix (otherLeft, otherRight, left, right, left, right, n);
    }
}
