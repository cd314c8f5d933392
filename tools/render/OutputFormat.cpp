#include "OutputFormat.h"

#include "RenderError.h"

namespace vexa::render
{
namespace
{
struct Extension
{
    const char* name;
    OutputFormat::Container container;
};

constexpr Extension kExtensions[] = {
    { ".wav", OutputFormat::Container::wav },   { ".aif", OutputFormat::Container::aiff },
    { ".aiff", OutputFormat::Container::aiff }, { ".aifc", OutputFormat::Container::aiff },
    { ".flac", OutputFormat::Container::flac },
};
} // namespace

juce::String OutputFormat::containerName() const
{
    switch (container)
    {
        case Container::wav:  return "WAV";
        case Container::aiff: return "AIFF";
        case Container::flac: return "FLAC";
    }
    return {};
}

juce::String OutputFormat::sampleName() const
{
    switch (samples)
    {
        case SampleFormat::int16:   return "16-bit";
        case SampleFormat::int24:   return "24-bit";
        case SampleFormat::float32: return "32-bit float";
    }
    return {};
}

SampleFormat parseSampleFormat (const juce::String& text)
{
    const auto value = text.trim().toLowerCase();
    if (value == "16")
        return SampleFormat::int16;
    if (value == "24")
        return SampleFormat::int24;
    if (value == "32f")
        return SampleFormat::float32;
    throw UsageError ("--bits takes 16, 24 or 32f, not '" + text + "'");
}

juce::String writableExtensions()
{
    juce::StringArray names;
    for (const auto& e : kExtensions)
        names.add (e.name);
    return names.joinIntoString (", ");
}

OutputFormat outputFormatFor (const juce::File& file, std::optional<SampleFormat> samples)
{
    const auto extension = file.getFileExtension().toLowerCase();
    for (const auto& e : kExtensions)
    {
        if (extension != e.name)
            continue;

        OutputFormat format;
        format.container = e.container;
        const bool flac = e.container == OutputFormat::Container::flac;
        format.samples = samples.value_or (flac ? SampleFormat::int24 : SampleFormat::float32);
        if (flac && format.samples == SampleFormat::float32)
            throw UsageError ("FLAC holds 16- or 24-bit samples only: use --bits 16 or 24 for " + file.getFileName());
        return format;
    }

    throw UsageError ("cannot tell the output format from the name " + file.getFileName()
                      + ": end it in one of " + writableExtensions());
}
} // namespace vexa::render
