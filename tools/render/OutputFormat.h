#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vexa::render
{
/** How the samples of an output file are stored. */
enum class SampleFormat
{
    int16,
    int24,
    float32
};

/** The container and sample format of an output file: the container comes from the file's
    extension, the sample format from --bits or the container's default. */
struct OutputFormat
{
    enum class Container
    {
        wav,
        aiff,
        flac
    };

    Container container = Container::wav;
    SampleFormat samples = SampleFormat::float32;

    bool isInteger() const noexcept { return samples != SampleFormat::float32; }
    int integerBits() const noexcept { return samples == SampleFormat::int16 ? 16 : 24; }

    /** "WAV", "AIFF", "FLAC". */
    juce::String containerName() const;
    /** "16-bit", "24-bit", "32-bit float". */
    juce::String sampleName() const;
};

/** The value of --bits: "16", "24" or "32f". Throws UsageError for anything else. */
SampleFormat parseSampleFormat (const juce::String& text);

/** The format for an output file: .wav, .aif/.aiff/.aifc or .flac (in any letter case).
    FLAC defaults to 24-bit and cannot hold float samples; WAV and AIFF default to 32-bit float.
    Throws UsageError for another extension or a combination that cannot be written. */
OutputFormat outputFormatFor (const juce::File& file, std::optional<SampleFormat> samples);

/** The extensions outputFormatFor() accepts, for messages: ".wav, .aif, .aiff, .aifc, .flac". */
juce::String writableExtensions();
} // namespace vexa::render
