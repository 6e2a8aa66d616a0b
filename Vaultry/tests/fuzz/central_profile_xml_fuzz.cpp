// Fuzz entry for the central database's profile XML helpers: the input's first line is a name
// filter, the rest a profile text that is checked, cut of its declaration, split into pieces and
// filtered, as an upload and a filtered name list treat what another PC or the database sent.
#include "ProfileXml.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace VeskRdbm::profilexml;

namespace {

// The text as UTF-16 units, two input bytes each (an odd last byte is dropped), so surrogate
// halves, lone ones included, reach the splitter.
std::u16string Units(std::string_view bytes)
{
    std::u16string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view xpath = newline == std::string_view::npos ? std::string_view() : input.substr(0, newline);
    const std::string_view xml = newline == std::string_view::npos ? input : input.substr(newline + 1);

    (void)CheckWellFormed(xml);
    const std::u16string cut = CutDeclaration(Units(xml));
    const std::u16string wide(xml.begin(), xml.end());
    for (const std::u16string* text : {&cut, &wide}) {
        const std::u16string shorter = CutDeclaration(*text);
        if (shorter.size() > text->size()) __builtin_trap();
        std::size_t total = 0;
        for (const std::size_t limit : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{256}}) {
            total = 0;
            for (const std::u16string_view piece : Pieces(*text, limit)) {
                // Pieces are never shorter than two units' room, so each one moves on.
                if (piece.empty() || piece.size() > std::max<std::size_t>(limit, 2)) __builtin_trap();
                total += piece.size();
            }
            if (total != text->size()) __builtin_trap();
        }
    }
    try {
        const Filter filter(std::string(xpath.empty() ? std::string_view("count(/*)=1") : xpath));
        (void)filter.Matches(xml);
    } catch (const std::invalid_argument&) {
        // A bad filter is refused before any profile is looked at.
    }
    return 0;
}
