#pragma once

#include <juce_core/juce_core.h>

/** Reading the processor's state chunk: magic "VC2!", 32-bit text length, XML text, zero byte. */
namespace StateChunk
{
/** Elements nested deeper than this are refused unread: our own documents nest two levels,
    and a hostile chunk must not exhaust a host thread's stack in the recursive parser. */
constexpr int maxElementDepth = 64;

/** The XML document of a chunk, or null when the chunk is not a readable one (also when its text
    is not well-formed UTF-8). An attribute repeated within an element is kept once, with its first value. */
std::unique_ptr<juce::XmlElement> parse (const void* data, int sizeInBytes);

/** The deepest element nesting that the text's tags would build, counted without parsing. */
int elementDepth (juce::StringRef xmlText) noexcept;

/** True when a processing instruction ("<?") follows the start of the root element. Such a chunk
    is refused unread: our own documents have none there, and JUCE's parser loops forever, taking
    memory all the while, on one that is followed by text. */
bool hasInstructionInContent (juce::StringRef xmlText) noexcept;

/** True when an '&' does not start a well-formed reference: one of the five named entities, or a
    character reference "&#digits;" / "&#xhexdigits;". Such text is not XML; it is refused unread,
    since JUCE's parser can read past the end of the text on a malformed reference. */
bool hasMalformedReference (juce::StringRef xmlText) noexcept;
} // namespace StateChunk
