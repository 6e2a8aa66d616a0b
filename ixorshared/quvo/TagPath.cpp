// Splitting tag paths into components and reading their numbers.
#include "TagPath.h"

#include <cstdlib>

namespace QuvoDirect {

namespace {

std::vector<std::string> Split(std::string_view tag, bool everyDot)
{
    std::vector<std::string> parts;
    const auto lastColon = tag.rfind(':');
    if (lastColon == std::string_view::npos) {
        parts.emplace_back(tag);
        return parts;
    }
    std::size_t start = 0;
    for (std::size_t i = 0; i < lastColon; ++i) {
        if (tag[i] == ':') {
            parts.emplace_back(tag.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.emplace_back(tag.substr(start, lastColon - start));
    const std::string_view tail = tag.substr(lastColon + 1);
    std::size_t from = 0;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (tail[i] == '.' && (everyDot || (i > 0 && tail[i - 1] == ')'))) {
            parts.emplace_back(tail.substr(from, i - from));
            from = i + 1;
        }
    }
    if (from < tail.size()) {
        parts.emplace_back(tail.substr(from));
    }
    return parts;
}

}  // namespace

std::vector<std::string> SplitValueTag(std::string_view tag)
{
    return Split(tag, false);
}

std::vector<std::string> SplitAvailabilityTag(std::string_view tag)
{
    return Split(tag, true);
}

bool HasNumber(std::string_view component)
{
    return component.find('(') != std::string_view::npos;
}

long ComponentNumber(std::string_view component)
{
    const auto p = component.find('(');
    if (p == std::string_view::npos) {
        return 0;
    }
    const std::string digits(component.substr(p + 1));
    return std::strtol(digits.c_str(), nullptr, 10);
}

std::string ComponentName(std::string_view text, long number, std::string_view fallback)
{
    std::string name(text.empty() ? fallback : text);
    for (char& c : name) {
        switch (c) {
        case '(': c = '['; break;
        case ')': c = ']'; break;
        case ':': c = ';'; break;
        default: break;
        }
    }
    return name + "(" + std::to_string(number) + ")";
}

}  // namespace QuvoDirect
