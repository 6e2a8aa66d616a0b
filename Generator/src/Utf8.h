// Character boundaries of UTF-8 text: the drawing layer counts and cuts texts per character.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace Generator::detail {

// Byte offset where each character starts, plus the text's length at the end (so a text of n
// characters gives n + 1 entries). Malformed bytes count as one-byte characters.
std::vector<std::size_t> CharacterOffsets(std::string_view text);

// Number of characters of the text.
std::size_t CharacterCount(std::string_view text);

}  // namespace Generator::detail
