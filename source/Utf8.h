#pragma once

#include <cstddef>
#include <cstdint>

namespace Utf8
{
/** Strict UTF-8: complete sequences only, no overlong forms, surrogates or code points above
    U+10FFFF. juce::String takes its UTF-8 on trust: from a malformed sequence its character
    iteration (and the XML parser's) can step over the terminating zero and read past the end,
    and juce::CharPointer_UTF8::isValidString does not check each continuation byte. */
inline bool isValid (const char* text, size_t size) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    for (size_t i = 0; i < size;)
    {
        const unsigned lead = bytes[i];
        size_t extra = 0;
        uint32_t codePoint = 0, smallest = 0;

        if (lead < 0x80)               { ++i; continue; }
        if ((lead & 0xe0) == 0xc0)      { extra = 1; codePoint = lead & 0x1fu; smallest = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { extra = 2; codePoint = lead & 0x0fu; smallest = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { extra = 3; codePoint = lead & 0x07u; smallest = 0x10000; }
        else return false;

        if (size - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3fu);
        }
        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}
} // namespace Utf8
