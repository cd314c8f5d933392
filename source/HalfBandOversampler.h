#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

#include "HalfBandKernels.h"

/** The engine's 2x oversampler: one half-band equiripple FIR stage up and one down, for up to
    two channels. It produces exactly the bits of juce::dsp::Oversampling<float> built with one
    stage, filterHalfBandFIREquiripple, maximum quality and no integer-latency compensation: the
    same designed filters, and for every output sample the same float operations in the same
    order. It differs in structure only: the filters' histories are written once per block
    instead of shifted every sample, consecutive output samples are computed side by side in
    vector lanes, both channels in one call, with the widest instruction set the CPU has.

    Before the first initProcessing it is not ready: up-sampling yields an empty block and
    down-sampling leaves the block as it is. */
class HalfBandOversampler
{
public:
    /** numChannels: 1 or 2 (other counts are taken as the nearer of the two). */
    explicit HalfBandOversampler (int numChannels = 2);

    /** Sizes the buffers for blocks of up to maximumNumberOfSamplesBeforeOversampling samples and
        clears the filters. The only method that allocates. */
    void initProcessing (size_t maximumNumberOfSamplesBeforeOversampling);

    /** Clears the filters' memories. */
    void reset() noexcept;

    /** The delay of up and down together in base-rate samples (49 for these filters). */
    float getLatencyInSamples() const noexcept { return latency; }

    /** Up-samples the block into the internal buffer and returns that buffer's 2n samples, or an
        empty block before initProcessing. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept;

    /** Down-samples the internal buffer (as processed since processSamplesUp) into the block. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept;

    /** The vector filters in use: the best the CPU runs unless chosen otherwise. */
    const vexa::simd::HalfBandKernels& getKernels() const noexcept { return *kernels; }

    /** Runs on the given instruction set's kernels from now on (tests and benchmarks). */
    void setKernels (const vexa::simd::HalfBandKernels& newKernels) noexcept { kernels = &newKernels; }

    /** The designed filters and the delays the kernels are run with (tests check them against a
        plain scalar statement of the stage). */
    const vexa::simd::HalfBandTaps& upFilter() const noexcept { return stage.up; }
    const vexa::simd::HalfBandTaps& downFilter() const noexcept { return stage.down; }
    int upCentreDelaySamples() const noexcept { return stage.upCentreDelay; }
    int downOddDelaySamples() const noexcept { return stage.oddDelay; }

    /** The filters, delays and buffers of a two-channel oversampler for the engine's slice loop,
        which runs the stage itself, or nullptr before initProcessing. */
    const vexa::simd::HalfBandStage* getStage() const noexcept { return isReady && numChannels == 2 ? &stage : nullptr; }

private:
    struct Filter
    {
        std::vector<float> taps;
        vexa::simd::HalfBandTaps view;
        int order = 0;
    };

    static Filter design (float normalisedTransitionWidth, float stopbandAmplitudeDb);

    const int numChannels;
    Filter up, down;
    float latency = 0.0f;
    const vexa::simd::HalfBandKernels* kernels;

    bool isReady = false;
    size_t maxBlock = 0;
    std::vector<float> storage;
    /** The filters and their delays (set on construction) and the channels' buffers in storage. */
    vexa::simd::HalfBandStage stage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalfBandOversampler)
};
