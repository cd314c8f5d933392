#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// The bypass that stays in time. The engine delays everything by the plug-in's latency and a
// host compensates that delay whether the plug-in is bypassed or not, so the bypassed signal is
// the input delayed by the same latency. The engine keeps running on a copy of the input while
// bypassed, so that switching back continues exactly where a never-bypassed engine would be, and
// a short crossfade between the two outputs keeps the switch from clicking.

/** Both channels delayed by a whole number of samples, each sample an exact copy: a ring of that
    length per channel. */
class DryDelay
{
public:
    /** Sizes the ring for the delay (allocates) and clears it. */
    void prepare (int delaySamples);

    /** Silence in the ring; the length stays. */
    void clear() noexcept;

    int delay() const noexcept { return length; }

    /** Writes to out the input of `delay` samples earlier and takes in the new input; out may be
        the input itself. */
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int n) noexcept;

    /** Takes in the input without producing output. */
    void push (const float* left, const float* right, int n) noexcept;

private:
    std::array<std::vector<float>, 2> ring;
    int length = 0;
    int position = 0;
};

/** The switch between the processed and the bypassed signal: an equal-gain crossfade of a fixed
    number of samples that turns round where it is when the switch goes back midway. The position
    moves one step per sample towards the selected side (0 processed, length bypassed) and gives
    the dry weight 0.5 - 0.5 cos (pi * position / length), a raised cosine, so that the gain moves
    without a corner at either end; once the position is there, samples are exact copies of that
    side. */
class BypassCrossfade
{
public:
    /** The number of samples from one side to the other (at least 1); allocates the weights and
        selects no side. */
    void prepare (int lengthSamples);

    /** Forgets the side: the next block takes its side at once, without a fade. */
    void reset() noexcept;

    /** The side of the block about to be processed. */
    void select (bool bypassedBlock) noexcept;

    bool isBypassed() const noexcept { return bypassed; }
    bool isFading() const noexcept { return position != (bypassed ? length : 0); }
    int fadeLength() const noexcept { return length; }

    /** The dry weight at a position, 0 .. length. */
    static float dryWeight (int position, int length) noexcept;

    /** Writes n samples of the blend of dry and wet to out (which may be either of them). */
    void mix (const float* dryLeft, const float* dryRight, const float* wetLeft, const float* wetRight,
              float* outLeft, float* outRight, int n) noexcept;

private:
    std::vector<float> dryWeights { 0.0f, 1.0f }; // by position
    int length = 1;
    int position = 0;
    bool bypassed = false;
    bool settled = false;
};

/** The bypass's part of a block, slice by slice around the engine:

        beginBlock (bypassed)
        for each slice:  target = beginSlice (block, start, n);  engine on target;  endSlice (block, start, n)

    While processing, the engine runs on the block itself and the dry delay only takes the input
    in. While bypassed, the engine runs on a copy of the slice and the block gets the dry signal.
    During a crossfade the other signal is kept in the copy and blended in afterwards. */
class BypassPath
{
public:
    /** Allocates for slices of at most maximumSliceLength samples and clears everything. */
    void prepare (int latencySamples, int maximumSliceLength, int crossfadeSamples);

    /** Silence in the delay and the copy; the next block takes its side without a fade. */
    void clear() noexcept;

    /** False until prepared: there is no copy for the engine to run on. */
    bool isPrepared() const noexcept { return scratch.getNumSamples() > 0; }

    void beginBlock (bool bypassed) noexcept { crossfade.select (bypassed); }

    struct EngineTarget
    {
        juce::AudioBuffer<float>& buffer;
        int start;
    };

    /** Before the engine runs on samples [start, start + n) of the block: keeps the dry signal and
        answers where the engine is to run. */
    EngineTarget beginSlice (juce::AudioBuffer<float>& block, int start, int n) noexcept;

    /** After the engine: the block gets the dry signal, the engine's or the blend of both. */
    void endSlice (juce::AudioBuffer<float>& block, int start, int n) noexcept;

    int latency() const noexcept { return delay.delay(); }
    int fadeLength() const noexcept { return crossfade.fadeLength(); }

private:
    DryDelay delay;
    BypassCrossfade crossfade;
    juce::AudioBuffer<float> scratch;
    bool sliceFades = false;
};
