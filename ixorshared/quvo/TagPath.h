// Tag paths of the direct history plug-in: components, their numbers, and the names the browser builds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QuvoDirect {

// Components of a tag for a value read: the texts before each ":", then the text after the last
// ":" split where a "." directly follows a ")" (the remaining text, when not empty, is the last
// component). A tag without ":" is one component.
std::vector<std::string> SplitValueTag(std::string_view tag);

// The same for availability requests, except that every "." after the last ":" ends a component.
std::vector<std::string> SplitAvailabilityTag(std::string_view tag);

// A component carries a number when it has a "(".
bool HasNumber(std::string_view component);

// The number after the first "(", read as a C decimal conversion does (0 when no digits follow).
long ComponentNumber(std::string_view component);

// The component's number as the library takes an instrument (24 bits), a group (one byte) or a
// point (its 32-bit type); nothing for a number outside that range. Cut down to fit, such a
// number would name another instrument, group or point.
std::optional<unsigned int> InstrumentNumber(std::string_view component);
std::optional<int> GroupNumber(std::string_view component);
std::optional<std::int32_t> PointNumber(std::string_view component);

// The browsed name of an item: the display text followed by the number in parentheses, such
// as "Furnace 2(3)". Characters that would change how the name reads back as a tag component
// ("(", ")" and ":") are replaced in the display text; an empty text becomes `fallback`.
std::string ComponentName(std::string_view text, long number, std::string_view fallback);

}  // namespace QuvoDirect
