// History-file names: the instrument, series, group and sequence fields parsed from the end.
#include "format/quvo_name.h"

#include <cstddef>

namespace duskel {
namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `digits` hexadecimal digits ending at `end`; false when they would begin before the
// name or one of them is not a digit.
bool HexBefore(std::string_view s, std::size_t end, std::size_t digits, int32_t& out)
{
    if (end < digits) return false;
    int32_t v = 0;
    for (std::size_t i = end - digits; i < end; ++i) {
        int h = HexValue(s[i]);
        if (h < 0) return false;
        v = v * 16 + h;
    }
    out = v;
    return true;
}

bool EndsWithExtension(std::string_view name)
{
    constexpr std::string_view ext = ".quvo";
    if (name.size() < ext.size()) return false;
    std::string_view tail = name.substr(name.size() - ext.size());
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i]) return false;
    }
    return true;
}

}  // namespace

int32_t& QuvoFileName::Field(int index)
{
    switch (index) {
    case 0: return inst1;
    case 1: return inst2;
    case 2: return procr;
    case 3: return redundancy;
    case 4: return quvosn;
    case 5: return groupno;
    default: return seqno;
    }
}

bool ParseQuvoFileName(std::string_view name, QuvoFileName& out)
{
    if (!EndsWithExtension(name)) return false;
    std::string_view stem = name.substr(0, name.size() - 5);
    if (stem.size() < 16) return false;

    QuvoFileName f;
    std::size_t pos = stem.size();
    if (!HexBefore(stem, pos, 6, f.seqno)) return false;
    pos -= 6;
    if (!HexBefore(stem, pos, 2, f.groupno)) return false;
    pos -= 2;
    if (!HexBefore(stem, pos, 2, f.quvosn)) return false;
    pos -= 2;

    if (pos > 0) {
        switch (stem[pos - 1]) {
        case 'P': case 'p': f.redundancy = 1; --pos; break;
        case 'S': case 's': f.redundancy = 2; --pos; break;
        case 'X': case 'x': f.redundancy = 0; --pos; break;
        default: break;
        }
    }
    if (pos > 0) {
        switch (stem[pos - 1]) {
        case 'L': case 'l': f.procr = 1; --pos; break;
        case 'R': case 'r': f.procr = 2; --pos; break;
        case 'X': case 'x': f.procr = 0; --pos; break;
        default: break;
        }
    }
    // A lone inst1 is preceded by "_" or "~"; anything else seven back means two numbers.
    if (pos >= 7 && stem[pos - 7] != '_' && stem[pos - 7] != '~') {
        if (!HexBefore(stem, pos, 6, f.inst2)) return false;
        pos -= 6;
    }
    if (!HexBefore(stem, pos, 6, f.inst1)) return false;
    out = f;
    return true;
}

}  // namespace duskel
