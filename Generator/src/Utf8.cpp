// Character boundaries of UTF-8 text.
#include "Utf8.h"

namespace Generator::detail {

namespace {

// Length of the well-formed sequence starting at text[i], or 1 for a malformed byte.
std::size_t SequenceLength(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    // C0 and C1 could only start overlong forms, and leads above F4 lie beyond the last code
    // point, so they stay at length 1.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    // A sequence cut off by the end of the text counts byte by byte.
    if (i + length > text.size()) return 1;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

}  // namespace

std::vector<std::size_t> CharacterOffsets(std::string_view text)
{
    std::vector<std::size_t> offsets;
    offsets.reserve(text.size() + 1);
    // SequenceLength returns at least 1, so the walk ends. "a" followed by a two-byte character
    // gives 0, 1, 3.
    for (std::size_t i = 0; i < text.size(); i += SequenceLength(text, i)) offsets.push_back(i);
    offsets.push_back(text.size());
    return offsets;
}

std::size_t CharacterCount(std::string_view text)
{
    std::size_t count = 0;
    // Takes the same steps as CharacterOffsets, so the count is that list's size less one.
    for (std::size_t i = 0; i < text.size(); i += SequenceLength(text, i)) ++count;
    return count;
}

}  // namespace Generator::detail
