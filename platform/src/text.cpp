// UTF-8 cutting and UTF-8 <-> UTF-16 conversion without locale dependence.
#include "platform/text.h"

#include <cstring>

namespace platform {
namespace {

// Reads UTF-8 one sequence at a time and builds on that walk both the cutting of text at a byte
// limit and the conversion to UTF-16. DecodeUtf8 moves on by at least one byte, so the loops
// around it end, and what it cannot read becomes kReplacement instead of an error. Two functions
// write and read null-terminated char buffers, and the comparisons fold ASCII letters alone.
constexpr char32_t kReplacement = 0xFFFD;

// Length of the well-formed UTF-8 sequence at `s` (1 for a malformed byte) and its code point.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len = 0;
    // The smallest code point that needs this length: C0 AF decodes to 0x2F, below 0x80, and so is
    // refused as overlong.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        cp = kReplacement;
        return 1;
    }
    // A sequence cut off by the end of the text takes one byte, and the rest is read anew: a final
    // E2 82 gives two replacements.
    if (i + len > s.size()) {
        cp = kReplacement;
        return 1;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            cp = kReplacement;
            return 1;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // The bytes have the right shape but name no character, so the whole length goes into one
    // replacement: ED A0 80, a surrogate, gives one and not three.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    return len;
}

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes) return text;
    std::size_t end = 0;
    while (end < text.size()) {
        char32_t cp = 0;
        const std::size_t len = DecodeUtf8(text, end, cp);
        // "a€" is 4 bytes; with a limit of 3 the euro sign would end at 4, so the cut falls after
        // "a".
        if (end + len > maxBytes) break;
        end += len;
    }
    return text.substr(0, end);
}

std::size_t CopyToBuffer(char* dest, std::size_t size, std::string_view text)
{
    if (dest == nullptr || size == 0) return 0;
    // One byte of the buffer is kept for the closing null, which the answered length leaves out.
    const std::string_view cut = Utf8Prefix(text, size - 1);
    std::memcpy(dest, cut.data(), cut.size());
    dest[cut.size()] = '\0';
    return cut.size();
}

std::string_view BufferText(const char* buffer, std::size_t size)
{
    if (buffer == nullptr) return {};
    // The search stops at size, so a buffer without a null counts as text in full. The view points
    // into buffer, which must outlive it.
    const void* nul = std::memchr(buffer, '\0', size);
    return {buffer, nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - buffer) : size};
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        i += DecodeUtf8(text, i, cp);
        if (cp >= 0x10000) {
            // 0x1F600 less 0x10000 is 0xF600: the upper ten bits give 0xD83D, the lower ten
            // 0xDE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else {
                // The unit after a lone high surrogate is not skipped; the next turn reads it by
                // itself.
                cp = kReplacement;
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool HasExtensionNoCase(std::string_view name, std::string_view extension)
{
    // The name must be longer than the extension: "a.TXT" has the extension ".txt", while a name
    // of just ".txt" does not.
    return name.size() > extension.size() && EqualsNoCase(name.substr(name.size() - extension.size()), extension);
}

}  // namespace platform
