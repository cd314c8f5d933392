// Fuzz target: arbitrary bytes restored as the processor's saved state.
//
// Every input starts from one of three valid states, restored first, so that each run of an
// input is independent of the inputs before it. Then the input is restored and:
//   - every parameter is finite and inside its range, choices and switches on legal values;
//   - a chunk that is not a readable document (the restore rules: size, magic, length, an XML
//     element named "Parameters" in any case) changes nothing: the next save is the same bytes;
//   - a readable document changes no parameter that it does not mention;
//   - the next save is a well-formed chunk, and restored into a second processor it gives
//     exactly the same values;
//   - a short block of loud audio then comes out finite.

#include "FuzzSupport.h"
#include "PluginProcessor.h"
#include "StateChunk.h"
#include "Utf8.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

// Values are compared exactly, on purpose.
#pragma GCC diagnostic ignored "-Wfloat-equal"

namespace
{
constexpr int kNumParameters = 9;
constexpr const char* kIds[kNumParameters] = { "threshold", "ratio", "attack", "release", "makeup",
                                                "scHPF", "stereoLink", "drive", "meterMode" };
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 64;
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <";

using Values = std::array<float, kNumParameters>;

Values valuesOf (VexaProcessor& p)
{
    Values values {};
    for (int i = 0; i < kNumParameters; ++i)
        values[(size_t) i] = p.apvts.getRawParameterValue (kIds[i])->load();
    return values;
}

juce::MemoryBlock save (VexaProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (VexaProcessor& p, const juce::MemoryBlock& chunk)
{
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

void setPlain (VexaProcessor& p, const char* id, float value)
{
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

/** Whether the restore rules make this chunk a readable document (independently of the processor). */
std::unique_ptr<juce::XmlElement> readableDocument (const uint8_t* data, size_t size)
{
    if (size <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356u)
        return {};
    const auto length = (int32_t) juce::ByteOrder::littleEndianInt (data + 4);
    if (length <= 0)
        return {};
    const auto* bytes = reinterpret_cast<const char*> (data) + 8;
    const auto available = std::min<size_t> (size - 8, (size_t) length);
    const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, available));
    const auto textBytes = zero != nullptr ? (size_t) (zero - bytes) : available;
    if (! Utf8::isValid (bytes, textBytes)) // refused: malformed text, see StateChunk.h
        return {};
    const auto text = juce::String::fromUTF8 (bytes, (int) textBytes);
    if (StateChunk::elementDepth (text) > StateChunk::maxElementDepth || StateChunk::hasInstructionInContent (text)
        || StateChunk::hasMalformedReference (text))
        return {}; // refused unread, see StateChunk.h
    auto xml = juce::parseXML (text);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("Parameters"))
        return {};
    return xml;
}

bool mentions (const juce::XmlElement& document, const char* id)
{
    for (auto* child : document.getChildIterator())
        if (child->hasAttribute ("id") && child->getStringAttribute ("id") == id)
            return true;
    return false;
}

/** Finite, inside the range, and for choices and switches a whole index. */
void checkValues (VexaProcessor& p, const char* when)
{
    for (auto* id : kIds)
    {
        auto* parameter = p.apvts.getParameter (id);
        const float plain = p.apvts.getRawParameterValue (id)->load();
        const float normalised = parameter->getValue();
        const auto& range = parameter->getNormalisableRange();

        FUZZ_CHECK (std::isfinite (plain) && plain >= range.start && plain <= range.end,
                    "%s: %s = %.9g, outside %g..%g", when, id, (double) plain, (double) range.start, (double) range.end);
        FUZZ_CHECK (normalised >= 0.0f && normalised <= 1.0f, "%s: %s normalised %.9g", when, id, (double) normalised);

        const bool discrete = dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr
                              || dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
        FUZZ_CHECK (! discrete || plain == std::round (plain), "%s: %s = %.9g, not a legal index", when, id, (double) plain);
    }
}

/** The chunk format: magic, length = size - 9, one line of XML behind the declaration, a zero
    byte; a "Parameters" root (any case) with a numeric value for every parameter. */
void checkWellFormed (const juce::MemoryBlock& chunk)
{
    const auto* bytes = static_cast<const uint8_t*> (chunk.getData());
    const auto size = chunk.getSize();
    FUZZ_CHECK (size > 9, "saved chunk of %zu bytes", size);
    FUZZ_CHECK (juce::ByteOrder::littleEndianInt (bytes) == 0x21324356u, "saved chunk without the magic");
    FUZZ_CHECK (juce::ByteOrder::littleEndianInt (bytes + 4) == size - 9, "saved length field %u for a chunk of %zu bytes",
                juce::ByteOrder::littleEndianInt (bytes + 4), size);
    FUZZ_CHECK (bytes[size - 1] == 0, "saved chunk does not end with a zero byte");
    FUZZ_CHECK (std::memchr (bytes + 8, 0, size - 9) == nullptr, "saved text contains a zero byte");
    FUZZ_CHECK (std::memchr (bytes + 8, '\n', size - 9) == nullptr && std::memchr (bytes + 8, '\r', size - 9) == nullptr,
                "saved text is not on one line");
    FUZZ_CHECK (std::memcmp (bytes + 8, kDeclaration, std::strlen (kDeclaration)) == 0, "saved text does not start with the declaration");

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes) + 8, (int) size - 9);
    auto xml = juce::parseXML (text);
    FUZZ_CHECK (xml != nullptr && xml->getTagName().equalsIgnoreCase ("Parameters"), "saved text is not a Parameters document");
    for (auto* id : kIds)
    {
        auto* param = xml->getChildByAttribute ("id", id);
        FUZZ_CHECK (param != nullptr && param->hasAttribute ("value"), "saved document has no value for %s", id);
        const auto value = param->getStringAttribute ("value");
        FUZZ_CHECK (std::isfinite (value.getDoubleValue()) && value.trim().containsOnly ("0123456789.-+eE"),
                    "saved value of %s is '%s'", id, value.toRawUTF8());
    }
}

struct Fixture
{
    VexaProcessor processor, second;
    std::array<juce::MemoryBlock, 3> baselines;
    juce::AudioBuffer<float> audio { 2, kBlockSize };
    juce::MidiBuffer midi;

    Fixture()
    {
        // Three valid states: the defaults, everything at one end, everything somewhere else.
        VexaProcessor scratch;
        baselines[0] = save (scratch);
        const float low[] = { -40.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 100.0f, 0.0f };
        const float mid[] = { -17.3f, 2.0f, 6.0f, 2.0f, 12.0f, 0.0f, 1.0f, 42.5f, 2.0f };
        for (int i = 0; i < kNumParameters; ++i)
            setPlain (scratch, kIds[i], low[i]);
        baselines[1] = save (scratch);
        for (int i = 0; i < kNumParameters; ++i)
            setPlain (scratch, kIds[i], mid[i]);
        baselines[2] = save (scratch);

        for (auto* p : { &processor, &second })
            p->setPlayConfigDetails (2, 2, kSampleRate, kBlockSize);
    }

    void processBlockAndCheck()
    {
        // Loud noise with a full-scale step: every stage of the signal path has work to do.
        processor.prepareToPlay (kSampleRate, kBlockSize);
        uint32_t seed = 12345;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlockSize; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                const float noise = (float) (seed >> 8) / (float) (1u << 24) * 2.0f - 1.0f;
                audio.setSample (c, i, i < kBlockSize / 2 ? 4.0f * noise : (c == 0 ? 1.0f : -1.0f));
            }
        processor.processBlock (audio, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlockSize; ++i)
                FUZZ_CHECK (std::isfinite (audio.getSample (c, i)), "output sample %d of channel %d is %g", i, c,
                            (double) audio.getSample (c, i));
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return -1;

    auto& f = fixture();
    const auto& baseline = f.baselines[size % 3];
    restore (f.processor, baseline);
    const auto before = valuesOf (f.processor);
    const auto savedBefore = save (f.processor);

    f.processor.setStateInformation (data, (int) size);
    checkValues (f.processor, "after the restore");

    const auto document = readableDocument (data, size);
    const auto saved = save (f.processor);
    const auto after = valuesOf (f.processor);

    if (document == nullptr)
    {
        FUZZ_CHECK (saved == savedBefore, "a chunk that the restore rules refuse changed the saved state");
    }
    else
    {
        for (int i = 0; i < kNumParameters; ++i)
            FUZZ_CHECK (mentions (*document, kIds[i]) || after[(size_t) i] == before[(size_t) i],
                        "%s changed from %.9g to %.9g, but the document does not mention it", kIds[i],
                        (double) before[(size_t) i], (double) after[(size_t) i]);
    }

    checkWellFormed (saved);

    // The saved chunk, restored into a processor that starts elsewhere, gives the same values.
    restore (f.second, f.baselines[(size + 1) % 3]);
    restore (f.second, saved);
    checkValues (f.second, "after restoring the saved chunk");
    const auto again = valuesOf (f.second);
    for (int i = 0; i < kNumParameters; ++i)
        FUZZ_CHECK (std::memcmp (&again[(size_t) i], &after[(size_t) i], sizeof (float)) == 0,
                    "%s: the saved chunk restores to %.9g, the processor holds %.9g", kIds[i], (double) again[(size_t) i],
                    (double) after[(size_t) i]);
    checkWellFormed (save (f.second));

    f.processBlockAndCheck();
    return 0;
}
