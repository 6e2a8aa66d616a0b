// Splitting tag paths into components and reading their numbers.
#include "TagPath.h"

#include <cstdlib>
#include <limits>

namespace QuvoDirect {

namespace {

// Takes a tag such as "Plant:Oven(3).Temp(2)" apart into components and reads the number in a
// component's parentheses. Both public splitters share Split and differ in which dots end a
// component. The typed number readers go through NumberWithin, which gives nullopt for a number
// out of range. ComponentName works the other way and builds a component that ComponentNumber can
// read back.
constexpr long kLastInstrument = 0xFFFFFF;
constexpr long kLastGroup = 0xFF;

// A component without "(" reads as 0 and so passes all three callers' ranges; HasNumber tells the
// two cases apart. strtol clamps an overflowing number to an end of long, which the instrument and
// group ranges exclude.
std::optional<long> NumberWithin(std::string_view component, long first, long last)
{
    const long number = ComponentNumber(component);
    return number >= first && number <= last ? std::optional<long>(number) : std::nullopt;
}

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
        // "A:F1.2(3).P(4)" splits into A, F1.2(3), P(4) for a value, and into A, F1, 2(3), P(4)
        // when every dot counts. The i > 0 test keeps a leading dot from looking before the tail.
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
    // The copy gives strtol the terminating zero that a string_view does not promise; the
    // conversion itself stops at the ")".
    const std::string digits(component.substr(p + 1));
    return std::strtol(digits.c_str(), nullptr, 10);
}

std::optional<unsigned int> InstrumentNumber(std::string_view component)
{
    const auto number = NumberWithin(component, 0, kLastInstrument);
    return number ? std::optional<unsigned int>(static_cast<unsigned int>(*number)) : std::nullopt;
}

std::optional<int> GroupNumber(std::string_view component)
{
    const auto number = NumberWithin(component, 0, kLastGroup);
    return number ? std::optional<int>(static_cast<int>(*number)) : std::nullopt;
}

std::optional<std::int32_t> PointNumber(std::string_view component)
{
    const auto number = NumberWithin(component, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    return number ? std::optional<std::int32_t>(static_cast<std::int32_t>(*number)) : std::nullopt;
}

std::string ComponentName(std::string_view text, long number, std::string_view fallback)
{
    std::string name(text.empty() ? fallback : text);
    // With the text's own "(" gone, the first "(" in the result is the one before the number:
    // "Oven (A)" with 3 becomes "Oven [A](3)". The fallback passes through the same replacement.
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
