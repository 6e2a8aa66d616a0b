// UTF-8 text helpers: byte limits that never split a character, and UTF-16 conversion.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The longest prefix of `text` of at most `maxBytes` bytes that ends on a UTF-8 character
// boundary. Malformed bytes count as one-byte characters.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes);

// Copies `text` into a fixed buffer of `size` bytes, cut at a character boundary and always
// NUL-terminated (a zero-size buffer is left alone). Returns the number of bytes copied.
std::size_t CopyToBuffer(char* dest, std::size_t size, std::string_view text);

template <std::size_t N>
std::size_t CopyToBuffer(char (&dest)[N], std::string_view text)
{
    return CopyToBuffer(dest, N, text);
}

// The text of a fixed buffer up to its first NUL or its end, whichever comes first.
std::string_view BufferText(const char* buffer, std::size_t size);

template <std::size_t N>
std::string_view BufferText(const char (&buffer)[N])
{
    return BufferText(buffer, N);
}

// UTF-8 <-> UTF-16. Invalid sequences become U+FFFD; nothing throws on bad input.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Case-insensitive comparison of ASCII letters; other bytes compare as they are.
bool EqualsNoCase(std::string_view a, std::string_view b);
// True when `name` ends in `extension` (".quvo"), compared as EqualsNoCase does, after at least
// one character of its own: a name that is only the extension does not count.
bool HasExtensionNoCase(std::string_view name, std::string_view extension);

}  // namespace platform
