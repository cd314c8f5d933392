#include "AudioFiles.h"

#include "RenderError.h"

#include <sndfile.h>

namespace vexa::render
{
namespace
{
juce::String path (const juce::File& file) { return file.getFullPathName(); }

constexpr int kReadChunkFrames = 8192;

juce::String libsndfileSays (SNDFILE* file)
{
    return juce::String::fromUTF8 (sf_strerror (file)).trimCharactersAtEnd (".");
}

juce::String containerName (int sndfileFormat)
{
    SF_FORMAT_INFO info {};
    info.format = sndfileFormat & SF_FORMAT_TYPEMASK;
    if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof (info)) != 0 || info.name == nullptr)
        return "audio";
    return juce::String (info.name).upToFirstOccurrenceOf (" ", false, false);
}

/** The first whole number after `marker` in `line`, or -1. */
juce::int64 numberAfter (const juce::String& line, const juce::String& marker)
{
    const int at = line.indexOf (marker);
    if (at < 0)
        return -1;
    const auto rest = line.substring (at + marker.length()).trimStart();
    return rest.isNotEmpty() && juce::CharacterFunctions::isDigit (rest[0]) ? rest.getLargeIntValue() : -1;
}

/** What libsndfile's header log tells of a WAV or AIFF file cut short: its data chunk or its
    frame count promises more than the file holds (libsndfile then reads what there is).
    Returns the promised frame count, 0 if the header promises more without saying how much
    in frames, or nothing if the header and the file agree. */
std::optional<juce::int64> promiseInHeaderLog (SNDFILE* file, juce::int64 framesHeld)
{
    std::vector<char> log (16384, 0);
    sf_command (file, SFC_GET_LOG_INFO, log.data(), (int) log.size() - 1);
    juce::StringArray lines;
    lines.addLines (juce::String::fromUTF8 (log.data()));

    juce::int64 blockAlign = 0, dataBytes = -1, bytesPresent = -1, commFrames = -1;
    for (const auto& rawLine : lines)
    {
        const auto line = rawLine.trim();
        if (line.startsWith ("Block Align"))
            blockAlign = numberAfter (line, ":");
        else if (line.startsWith ("data :") && line.contains ("(should be"))
        {
            dataBytes = numberAfter (line, ":");
            bytesPresent = numberAfter (line, "(should be");
        }
        else if (line.contains ("Frame count read from 'COMM' chunk ("))
            commFrames = numberAfter (line, "chunk (");
    }

    if (commFrames > framesHeld)
        return commFrames;
    if (dataBytes >= 0 && bytesPresent >= 0 && dataBytes > bytesPresent)
        return blockAlign > 0 && dataBytes / blockAlign > framesHeld ? dataBytes / blockAlign : 0;
    return std::nullopt;
}
} // namespace

void SoundFileCloser::operator() (sf_private_tag* file) const noexcept
{
    sf_close (file);
}

juce::String readableFormatNames()
{
    return "WAV, AIFF, FLAC, Ogg Vorbis and the other formats of libsndfile";
}

// ---------------------------------------------------------------------------------------------

InputAudio::InputAudio (const juce::File& inputFile) : file (inputFile)
{
    if (file.isDirectory())
        throw RenderError ("input " + path (file) + " is a folder, not an audio file");
    if (! file.existsAsFile())
        throw RenderError ("input file not found: " + path (file));

    if (juce::FileInputStream probe (file); probe.failedToOpen())
        throw RenderError ("cannot read input " + path (file) + ": " + probe.getStatus().getErrorMessage());

    open();
    const auto framesInHeader = frames;

    if (channels < 1 || channels > 2)
        throw RenderError ("input " + path (file) + " has " + juce::String (channels)
                           + " channels; only mono and stereo files can be rendered");
    if (! (rate >= 1000.0 && rate <= 1536000.0))
        throw RenderError ("input " + path (file) + " has an unusable sample rate of " + juce::String (rate) + " Hz");
    if (frames < 0)
        throw RenderError ("input " + path (file) + " has no readable length");

    if (const auto promise = promiseInHeaderLog (handle.get(), frames))
    {
        truncated = true;
        if (*promise > frames)
            promised = *promise;
    }
    else
    {
        findRealLength (framesInHeader);
    }
}

void InputAudio::open()
{
    SF_INFO info {};
    handle.reset (sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info));
    if (handle == nullptr)
        throw RenderError ("cannot read input " + path (file) + ": not an audio file of a readable format ("
                           + readableFormatNames() + "): " + libsndfileSays (nullptr));

    rate = (double) info.samplerate;
    frames = (juce::int64) info.frames;
    channels = info.channels;
    format = containerName (info.format);
    nextFrame = 0;
}

void InputAudio::findRealLength (juce::int64 framesInHeader)
{
    // Compressed formats take their length from the header; a file cut short decodes less.
    // Reading the last promised frame shows it cheaply; only then is the whole file counted.
    if (framesInHeader == 0)
        return;

    float last[2] {};
    const bool lastFrameReads = sf_seek (handle.get(), framesInHeader - 1, SEEK_SET) == framesInHeader - 1
                                && sf_readf_float (handle.get(), last, 1) == 1;
    open(); // a fresh decoder at the start, whatever the probe left behind
    if (lastFrameReads)
        return;

    std::vector<float> scratch ((size_t) (kReadChunkFrames * channels));
    juce::int64 held = 0;
    for (sf_count_t got; (got = sf_readf_float (handle.get(), scratch.data(), kReadChunkFrames)) > 0;)
        held += got;
    open();

    if (held < framesInHeader)
    {
        truncated = true;
        promised = framesInHeader;
        frames = held;
    }
}

void InputAudio::read (juce::AudioBuffer<float>& buffer, int startInBuffer, int numFrames, juce::int64 position)
{
    jassert (buffer.getNumChannels() == 2);
    buffer.clear (startInBuffer, numFrames);

    const int toRead = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numFrames, frames - position);
    if (toRead <= 0)
        return;

    if (position != nextFrame && sf_seek (handle.get(), position, SEEK_SET) != position)
        throw RenderError ("cannot read input " + path (file) + " at frame " + juce::String (position));

    interleaved.resize ((size_t) (toRead * channels));
    const auto got = sf_readf_float (handle.get(), interleaved.data(), toRead);
    if (got != toRead)
        throw RenderError ("cannot read input " + path (file) + " at frame " + juce::String (position + juce::jmax ((sf_count_t) 0, got))
                           + ": " + libsndfileSays (handle.get()));
    nextFrame = position + toRead;

    auto* left = buffer.getWritePointer (0, startInBuffer);
    auto* right = buffer.getWritePointer (1, startInBuffer);
    for (int i = 0; i < toRead; ++i)
    {
        left[i] = interleaved[(size_t) (i * channels)];
        right[i] = interleaved[(size_t) (i * channels + channels - 1)];
    }
}

// ---------------------------------------------------------------------------------------------

OutputAudio::OutputAudio (const juce::File& targetFile, const OutputFormat& outputFormat, double sampleRate, int numChannels)
    : target (targetFile), temporary (targetFile), format (outputFormat), channels (numChannels)
{
    jassert (channels == 1 || channels == 2);

    if (target.isDirectory())
        throw RenderError ("output " + path (target) + " is a folder");
    if (! target.getParentDirectory().isDirectory())
        throw RenderError ("cannot write " + path (target) + ": its folder does not exist");

    SF_INFO info {};
    info.samplerate = juce::roundToInt (sampleRate);
    info.channels = channels;
    info.format = format.container == OutputFormat::Container::wav    ? SF_FORMAT_WAV
                : format.container == OutputFormat::Container::aiff   ? SF_FORMAT_AIFF
                                                                      : SF_FORMAT_FLAC;
    info.format |= format.samples == SampleFormat::int16   ? SF_FORMAT_PCM_16
                 : format.samples == SampleFormat::int24   ? SF_FORMAT_PCM_24
                                                           : SF_FORMAT_FLOAT;

    const auto description = format.containerName() + " file (" + format.sampleName() + ") at " + juce::String (sampleRate) + " Hz";
    if (sf_format_check (&info) == 0)
        throw RenderError ("cannot write a " + description + " to " + path (target));

    handle.reset (sf_open (temporary.getFile().getFullPathName().toRawUTF8(), SFM_WRITE, &info));
    if (handle == nullptr)
        throw RenderError ("cannot write " + path (target) + ": " + libsndfileSays (nullptr));

    // No PEAK chunk: it carries the time of writing, and the same render should give the same bytes.
    sf_command (handle.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

    if (format.isInteger())
        quantiser.emplace (format.integerBits());
}

OutputAudio::~OutputAudio()
{
    handle.reset(); // closes the temporary file before TemporaryFile deletes it
}

void OutputAudio::write (const juce::AudioBuffer<float>& buffer, int startInBuffer, int numFrames)
{
    if (numFrames <= 0)
        return;
    jassert (buffer.getNumChannels() >= channels);

    const auto samples = (size_t) (numFrames * channels);
    sf_count_t written = 0;
    if (quantiser.has_value())
    {
        interleavedInt.resize (samples);
        for (int i = 0; i < numFrames; ++i)
            for (int c = 0; c < channels; ++c)
                interleavedInt[(size_t) (i * channels + c)] = quantiser->quantiseLeftJustified (buffer.getSample (c, startInBuffer + i));
        written = sf_writef_int (handle.get(), interleavedInt.data(), numFrames);
    }
    else
    {
        interleavedFloat.resize (samples);
        for (int i = 0; i < numFrames; ++i)
            for (int c = 0; c < channels; ++c)
                interleavedFloat[(size_t) (i * channels + c)] = buffer.getSample (c, startInBuffer + i);
        written = sf_writef_float (handle.get(), interleavedFloat.data(), numFrames);
    }

    if (written != numFrames)
        throw RenderError ("cannot write " + path (target) + ": " + libsndfileSays (handle.get()) + " (disk full?)");
}

void OutputAudio::commit()
{
    sf_write_sync (handle.get());
    if (const int error = sf_close (handle.release()); error != 0)
        throw RenderError ("cannot finish " + path (target) + ": " + juce::String::fromUTF8 (sf_error_number (error)));
    if (! temporary.overwriteTargetFileWithTemporary())
        throw RenderError ("cannot move the rendered file into place at " + path (target));
}
} // namespace vexa::render
