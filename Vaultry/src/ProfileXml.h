// Profile XML as the central database takes it: checked, declaration cut, sent in pieces, filtered.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VeskRdbm::profilexml {

// Nothing when `utf8` is a well-formed XML document with a root element; otherwise the parser's
// description of the first fault and its byte offset.
std::optional<std::string> CheckWellFormed(std::string_view utf8);

// The text the database stores: without the declaration line. A profile text has the declaration,
// a line feed, then carriage return and line feed: everything up to the first line feed that a
// carriage return follows, and three characters from there, go. Without that, a leading
// "<?xml ... ?>" and the white space after it go; any other text stays whole.
std::u16string CutDeclaration(std::u16string_view text);

// Consecutive pieces of at most `maxUnits` UTF-16 units; a piece never ends between the two
// halves of a surrogate pair (it is one unit shorter then).
std::vector<std::u16string_view> Pieces(std::u16string_view text, std::size_t maxUnits = 256);

// A compiled name filter: an XPath whose value, as text cut to five characters, must be "true"
// (without regard to case or trailing spaces, as the server compared it).
class Filter {
public:
    // Throws std::invalid_argument with the parser's description for a bad XPath.
    explicit Filter(const std::string& xpath);
    ~Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // False for XML that does not parse.
    bool Matches(std::string_view utf8Xml) const;

private:
    struct Compiled;
    Compiled* compiled_;
};

}  // namespace VeskRdbm::profilexml
