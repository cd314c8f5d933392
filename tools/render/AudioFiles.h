#pragma once

#include "Dither.h"
#include "OutputFormat.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <optional>
#include <vector>

struct sf_private_tag; // libsndfile's SNDFILE

namespace vexa::render
{
/** Closes a libsndfile handle. */
struct SoundFileCloser
{
    void operator() (sf_private_tag* file) const noexcept;
};
using SoundFileHandle = std::unique_ptr<sf_private_tag, SoundFileCloser>;

/** An input file, read through libsndfile, as stereo: mono is duplicated, more channels are refused.

    Its length is the audio the file really holds. A file whose header promises more (an
    interrupted copy or download) is read as far as it goes; isTruncated() tells. */
class InputAudio
{
public:
    /** Throws RenderError if the file is missing, unreadable or has more than two channels. */
    explicit InputAudio (const juce::File& file);

    double sampleRate() const noexcept { return rate; }
    juce::int64 lengthInFrames() const noexcept { return frames; }
    int fileChannels() const noexcept { return channels; }
    /** "WAV", "AIFF", "FLAC", "OGG", ... as libsndfile names the container. */
    juce::String formatName() const { return format; }

    bool isTruncated() const noexcept { return truncated; }
    /** The length the header promises, when it promises more than the file holds and says how much. */
    std::optional<juce::int64> promisedFrames() const noexcept { return promised; }

    /** Reads `numFrames` frames from `position` into both channels of `buffer`, starting at
        `startInBuffer`; frames past the end of the file read as silence. Throws RenderError. */
    void read (juce::AudioBuffer<float>& buffer, int startInBuffer, int numFrames, juce::int64 position);

private:
    void open();
    void findRealLength (juce::int64 framesInHeader);

    juce::File file;
    SoundFileHandle handle;
    double rate = 0.0;
    juce::int64 frames = 0;
    int channels = 0;
    juce::String format;
    bool truncated = false;
    std::optional<juce::int64> promised;
    juce::int64 nextFrame = 0;
    std::vector<float> interleaved;
};

/** An output file written through libsndfile in the given format, with the first `numChannels`
    channels of what it is given. Integer formats are dithered (TpdfQuantiser).

    The file appears under its name only once it is complete: it is written to a temporary file
    beside the target, which commit() moves into place. If commit() is never reached, the
    temporary file is deleted and the target is untouched. */
class OutputAudio
{
public:
    /** Throws RenderError if the file cannot be created in this format at this rate. */
    OutputAudio (const juce::File& target, const OutputFormat& format, double sampleRate, int numChannels);
    ~OutputAudio();

    void write (const juce::AudioBuffer<float>& buffer, int startInBuffer, int numFrames);
    void commit();

    const OutputFormat& outputFormat() const noexcept { return format; }
    int numChannels() const noexcept { return channels; }
    /** Samples beyond full scale written into an integer format, where they are clipped. */
    juce::int64 clippedSamples() const noexcept { return quantiser ? quantiser->clippedSamples() : 0; }

private:
    juce::File target;
    juce::TemporaryFile temporary;
    OutputFormat format;
    int channels;
    SoundFileHandle handle;
    std::optional<TpdfQuantiser> quantiser;
    std::vector<float> interleavedFloat;
    std::vector<int> interleavedInt;
};

/** The formats vexa-render reads, for messages. */
juce::String readableFormatNames();
} // namespace vexa::render
