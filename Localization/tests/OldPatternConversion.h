// The pattern conversion as it was before the one-pass form, kept only as a reference for the
// comparison test and the timing program: every token replaced everywhere in the growing result.
#pragma once

#include "LocalizationFormats.h"
#include "platform/text.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace localization_reference {

struct OldConversion {
    std::string result;
    // True when a token's replacement hit text other than the places the token itself stands:
    // another token's text or what an earlier replacement wrote.
    bool rewroteOtherText = false;
};

inline bool EndsToken(char c)
{
    const auto u = static_cast<unsigned char>(c);
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return space || (u > 0x20 && u < 0x7F && !alnum);
}

inline std::size_t Count(std::string_view text, std::string_view what)
{
    std::size_t n = 0;
    for (std::size_t pos = text.find(what); pos != std::string_view::npos; pos = text.find(what, pos + what.size()))
        ++n;
    return n;
}

inline void ReplaceEverywhere(std::string& text, std::string_view from, std::string_view to)
{
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, pos)) {
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    if (pos == 0) return;
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

inline OldConversion ConvertPatternOld(std::string_view pattern)
{
    std::string work(pattern);
    if (platform::EqualsNoCase(work, "24h"))
        work = "HH:mm:ss";
    else if (platform::EqualsNoCase(work, "12h AM/PM"))
        work = "h:mm:ss tt";
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < work.size();) {
        const std::size_t start = i++;
        while (i < work.size() && !EndsToken(work[i]) && i - start < 127) ++i;
        tokens.push_back(work.substr(start, i - start));
        if (i < work.size() && EndsToken(work[i])) ++i;
    }
    OldConversion old{work, false};
    std::set<std::string> done;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        const std::string& token = tokens[t];
        const std::string converted = localization::ConvertToken(token);
        // The token's own places are where it and its later copies stand; a token seen before
        // had all of them replaced then, so any place found now is other text.
        if (converted != token) {
            std::size_t own = 0;
            if (done.insert(token).second)
                for (std::size_t u = t; u < tokens.size(); ++u) own += tokens[u] == token ? 1 : 0;
            if (Count(old.result, token) != own) old.rewroteOtherText = true;
        }
        ReplaceEverywhere(old.result, token, converted);
    }
    return old;
}

}  // namespace localization_reference
