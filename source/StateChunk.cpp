#include "StateChunk.h"

#include "Utf8.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace StateChunk
{
namespace
{
constexpr juce::uint32 magicNumber = 0x21324356; // "VC2!" read little-endian
}

int elementDepth (juce::StringRef xmlText) noexcept
{
    int depth = 0, deepest = 0;
    auto p = xmlText.text;

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();

        if (c == '<')
        {
            const auto next = *p;

            if (next == '/')
                --depth;
            else if (next != '?' && next != '!')
                deepest = juce::jmax (deepest, ++depth);
        }
        else if (c == '/' && *p == '>')
        {
            --depth;
        }
    }

    return deepest;
}

namespace
{
/** Keeps the first of attributes that an element repeats. The value tree would keep them all and
    read the first, but write only the last, so that the next save would say something else. */
void dropRepeatedAttributes (juce::XmlElement& element)
{
    std::vector<std::pair<juce::String, juce::String>> kept;

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = element.getAttributeName (i);
        if (std::none_of (kept.begin(), kept.end(), [&] (const auto& a) { return a.first == name; }))
            kept.emplace_back (name, element.getAttributeValue (i));
    }

    if (kept.size() < static_cast<size_t> (element.getNumAttributes()))
    {
        element.removeAllAttributes();
        for (const auto& [name, value] : kept)
            element.setAttribute (name, value);
    }

    for (auto* child : element.getChildIterator())
        dropRepeatedAttributes (*child);
}
} // namespace

bool hasInstructionInContent (juce::StringRef xmlText) noexcept
{
    bool inRoot = false;
    auto p = xmlText.text;

    while (! p.isEmpty())
    {
        if (p.getAndAdvance() != '<')
            continue;

        const auto next = *p;

        if (next == '?' && inRoot)
            return true;

        inRoot = inRoot || (next != '?' && next != '!');
    }

    return false;
}

bool hasMalformedReference (juce::StringRef xmlText) noexcept
{
    auto p = xmlText.text;

    while (! p.isEmpty())
    {
        if (p.getAndAdvance() != '&')
            continue;

        bool wellFormed = false;

        for (const char* named : { "lt;", "gt;", "amp;", "quot;", "apos;" })
            wellFormed = wellFormed || p.compareUpTo (juce::CharPointer_ASCII (named), (int) std::strlen (named)) == 0;

        if (! wellFormed && *p == '#')
        {
            auto q = p + 1;
            const bool hex = *q == 'x';
            if (hex)
                ++q;

            int digits = 0;
            while (hex ? juce::CharacterFunctions::getHexDigitValue (*q) >= 0 : juce::CharacterFunctions::isDigit (*q))
            {
                ++q;
                ++digits;
            }

            wellFormed = digits > 0 && digits <= 8 && *q == ';';
        }

        if (! wellFormed)
            return true;
    }

    return false;
}

std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    if (juce::ByteOrder::littleEndianInt (data) != magicNumber)
        return {};

    const auto textLength = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));

    if (textLength <= 0)
        return {};

    // The text ends at the end of the chunk, at the length given, or at a zero byte; malformed
    // UTF-8 makes it unreadable (JUCE's strings and XML parser would read past its end).
    const auto* bytes = static_cast<const char*> (data) + 8;
    const auto available = static_cast<size_t> (juce::jmin (sizeInBytes - 8, textLength));
    const auto* zero = static_cast<const char*> (std::memchr (bytes, 0, available));
    const auto textBytes = zero != nullptr ? static_cast<size_t> (zero - bytes) : available;

    if (! Utf8::isValid (bytes, textBytes))
        return {};

    const auto text = juce::String::fromUTF8 (bytes, static_cast<int> (textBytes));

    if (elementDepth (text) > maxElementDepth || hasInstructionInContent (text) || hasMalformedReference (text))
        return {};

    auto xml = juce::parseXML (text);

    if (xml != nullptr)
        dropRepeatedAttributes (*xml);

    return xml;
}
} // namespace StateChunk
