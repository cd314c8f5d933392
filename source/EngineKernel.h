#pragma once

#include <cstdint>
#include <vector>

#include "DriveKernel.h"
#include "EngineRecords.h"
#include "HalfBandKernels.h"

// The engine's loops, compiled once per instruction set: the meters' sample peak, and the slice
// loop, which runs the compressor sample by sample and steps the 2x stage and the drive through
// the samples it has produced. The compressor's chain (mean square, logarithm, gain curve,
// envelope, exponential, gain) waits on itself from each sample to the next and leaves much of the
// processor idle; the filters and the waveshaper are independent vector work that fills those
// gaps when it is spread between the chain's samples, one step after each sample. The steps use
// vectors of at most 256 bits: while 512-bit instructions are in flight, some processors give up
// one of the two units the chain's scalar arithmetic runs on.
//
// Every instruction set gives the same bits, and the slice loop gives the bits of the compressor
// followed by the oversampler's and the drive's own kernels.

namespace vexa::simd
{
/** One block's compressor: its constants and its per-channel records, which a slice advances. */
struct CompressorSlice
{
    double thresholdDb = -10.0;
    double ratioSlope = 0.75;
    double kneeLowDb = -13.0;
    double kneeHighDb = -7.0;
    double makeupGain = 1.0;
    double quietMeanSquare = -1.0; ///< a mean square at or below it has its level at or below kneeLowDb
    double dbToExponent = 0.0;     ///< ln (10) / 20
    bool sidechainHighPassOn = false;
    bool stereoLinkOn = true;
    RmsDetector* detectors = nullptr;             ///< two
    SidechainHighPass* sidechainFilters = nullptr; ///< two
    GainEnvelope* envelopes = nullptr;             ///< two
};

/** One instruction set's slice loop. */
struct EngineKernel
{
    int64_t target = 0; ///< Highway's bit for the instruction set

    /** The compressor alone over numSamples samples of both channels, in place; returns the
        deepest gain change of the slice in dB (the mean of the channels' envelopes, never above 0). */
    double (*compress) (CompressorSlice& compressor, float* left, float* right, int numSamples);

    /** The compressor, then the 2x stage's up-sampling, the drive (when shapeOn) and the
        down-sampling over the same samples, interleaved; the result and every state are those of
        compress followed by the oversampler's upsample, the drive kernel and downsample.
        numSamples is at most the block size the stage was prepared for. */
    double (*compressAndDrive) (CompressorSlice& compressor, const HalfBandStage& stage, bool shapeOn,
                                const DriveShape& shape, float* left, float* right, int numSamples);

    /** The sample peak of numSamples samples of both channels: the largest magnitude among the
        finite samples, 0 if there is none (the meters leave out samples that carry no level). */
    float (*peak) (const float* left, const float* right, int numSamples);

    /** The instruction set's name, such as "AVX2". */
    const char* name() const noexcept;
};

/** The slice loop of the best instruction set this CPU runs. The first call detects the CPU: call
    it when preparing, not on the audio thread. */
const EngineKernel& bestEngineKernel();

/** The slice loop of every instruction set built in that this CPU runs, best first. */
std::vector<const EngineKernel*> supportedEngineKernels();
} // namespace vexa::simd
