#pragma once

#include <cstdint>
#include <vector>

// The 2x oversampler's two half-band filters as vector kernels. They are compiled once per
// instruction set (SSE4, AVX2, AVX-512 and a portable baseline on x86-64; NEON and SVE on ARM) and
// the best one the CPU runs is chosen at run time.
//
// The filter kernels compute several consecutive output samples side by side in vector lanes;
// each lane runs the scalar sequence of float operations unchanged (no fused multiply-add, no
// reordering), so every instruction set produces the same bits as the scalar filter.

namespace vexa::simd
{
/** A half-band FIR of odd length N as the 2x stage uses it: every other tap of it is zero. */
struct HalfBandTaps
{
    const float* taps = nullptr; ///< h[0], h[2], h[4] ... up to h[N/2 - 1]: the even taps of the first half
    int numTaps = 0;
    float centre = 0.0f;         ///< h[N/2]
    int span = 0;                ///< (N - 1) / 2: how many past samples of its phase one output reads
};

/** The 2x stage as the oversampler keeps it and the engine's slice loop (EngineKernel.h) drives
    it: both filters with their delays, and the histories and up-sampled buffers of up to two
    channels. The histories hold span
    (up, even) or oddDelay (odd) past samples before the current block's; every buffer has slack. */
struct HalfBandStage
{
    HalfBandTaps up;
    int upCentreDelay = 0;
    HalfBandTaps down;
    int oddDelay = 0;
    float* upHistory[2] = {};
    float* evenHistory[2] = {};
    float* oddHistory[2] = {};
    float* upsampled[2] = {};
};

/** Buffers handed to the kernels have at least this many floats of slack after the last sample
    they are asked to process: the kernels may read and write whole vectors there. */
constexpr int kSlackFloats = 64;

/** One instruction set's half-band filters. */
struct HalfBandKernels
{
    int64_t target = 0; ///< Highway's bit for the instruction set

    /** Up-sampling filter, for each channel c < numChannels: writes 2 * input[c][i] to
        history[c][span + i], sets output[c][2i] (even phase) and output[c][2i + 1] (centre tap on
        the input centreDelay samples back) for i < numSamples, then moves the last span samples
        of the history to its front. */
    void (*upsample) (const HalfBandTaps& filter, int centreDelay, float* const* history,
                      const float* const* input, float* const* output, int numChannels, int numSamples);

    /** Down-sampling filter, for each channel: splits input[c][2i], input[c][2i + 1] into the
        even history (from evenHistory[c][span]) and the odd one (from oddHistory[c][oddDelay]),
        sets output[c][i] to the even phase's sum plus the odd sample oddDelay samples back times
        the centre tap, then moves both histories' last samples to their fronts. */
    void (*downsample) (const HalfBandTaps& filter, int oddDelay, float* const* evenHistory,
                        float* const* oddHistory, const float* const* input, float* const* output,
                        int numChannels, int numSamples);

    /** The instruction set's name, such as "AVX2". */
    const char* name() const noexcept;
};

/** The filters of the best instruction set this CPU runs. The first call detects the CPU: call
    it when preparing, not on the audio thread. */
const HalfBandKernels& bestHalfBandKernels();

/** The filters of every instruction set built in that this CPU runs, best first (for tests and
    benchmarks, which run each of them). */
std::vector<const HalfBandKernels*> supportedHalfBandKernels();
} // namespace vexa::simd
