// Letter case folding for names compared without regard to case: ASCII and the letters of the
// Western code page the names were once typed in (À to Þ, Š, Œ, Ž, Ÿ), read from UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace Vemra::detail {

// The text with those letters lower-cased; every other byte, malformed UTF-8 included, as it is.
inline std::string FoldCase(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 'A' && b <= 'Z') {
            out += static_cast<char>(b + ('a' - 'A'));
            continue;
        }
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0U;
        if ((b & 0xE0U) != 0xC0U || (next & 0xC0U) != 0x80U) {
            out += static_cast<char>(b);
            continue;
        }
        unsigned cp = ((b & 0x1FU) << 6) | (next & 0x3FU);
        if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
            cp += 0x20;
        else if (cp == 0x152 || cp == 0x160 || cp == 0x17D)
            cp += 1;
        else if (cp == 0x178)
            cp = 0xFF;
        out += static_cast<char>(0xC0U | (cp >> 6));
        out += static_cast<char>(0x80U | (cp & 0x3FU));
        ++i;
    }
    return out;
}

inline bool EqualNoCase(std::string_view a, std::string_view b) { return FoldCase(a) == FoldCase(b); }

}  // namespace Vemra::detail
