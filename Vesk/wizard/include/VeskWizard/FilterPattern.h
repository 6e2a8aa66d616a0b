// The item browser's name filter: a typed filter turned into a pattern and matched against names.
#pragma once

#include <cstddef>
#include <string>

namespace VeskWizard {

// The pattern of a typed filter: the characters . ^ $ + ? [ ] ( ) escaped, "*" made ".+", an
// empty text ".+", all of it inside "^{...}".
std::string FilterToPattern(const std::string& filter);

// Whether `name` matches `pattern` in the pattern language the filters produce: "^" and "$"
// anchors, "{...}" groups, "." any character, "[...]" sets, the quantifiers "*", "+" and "?"
// (greedy, or lazy with a trailing "?"), "|" alternatives, "!" a following expression that must
// not match at that place, backslash escapes with back references \0-\9 and the abbreviations
// \a \b \c \d \h \n \q \w \z. Without "$" only a leading part of the name has to match. Letters
// compare without regard to case. A pattern that is not well formed matches nothing, and so does
// a match that needs more than `maxSteps` steps: a filter typed by hand must never stall the list.
bool PatternMatches(const std::string& pattern, const std::string& name, std::size_t maxSteps = 200000);

// A filter compiled once and matched against many names.
class FilterMatcher {
public:
    explicit FilterMatcher(const std::string& filter);
    ~FilterMatcher();
    FilterMatcher(const FilterMatcher&) = delete;
    FilterMatcher& operator=(const FilterMatcher&) = delete;

    bool IsValid() const;
    bool Matches(const std::string& name) const;

private:
    struct Compiled;
    Compiled* compiled_;
};

}  // namespace VeskWizard
