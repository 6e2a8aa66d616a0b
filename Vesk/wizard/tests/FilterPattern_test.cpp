// The item browser's filter: the patterns typed filters become and what they match.
#include <gtest/gtest.h>

#include <string>

#include "VeskWizard/FilterPattern.h"

using VeskWizard::FilterMatcher;
using VeskWizard::FilterToPattern;
using VeskWizard::PatternMatches;

// Checks filtering in two stages: the text a typed filter is turned into, and what such a pattern
// accepts. The first test looks at the translation alone, and the table of patterns goes straight
// to PatternMatches. FilterMatcher joins both stages, so its cases start from what a user types.
// The last tests cover patterns that are malformed or costly, which must end in a plain "no
// match".
TEST(FilterPattern, TypedFiltersBecomeAnchoredGroups)
{
    // An empty filter still asks for one character, since .+ needs at least one.
    EXPECT_EQ(FilterToPattern(""), "^{.+}");
    EXPECT_EQ(FilterToPattern("abc"), "^{abc}");
    EXPECT_EQ(FilterToPattern("a*c"), "^{a.+c}");
    EXPECT_EQ(FilterToPattern("1.5"), "^{1\\.5}");
    EXPECT_EQ(FilterToPattern("a(b)"), "^{a\\(b\\)}");
    EXPECT_EQ(FilterToPattern("^$+?[]"), "^{\\^\\$\\+\\?\\[\\]}");
}

struct FilterCase {
    const char* filter;
    const char* name;
    bool shown;
};

TEST(FilterPattern, WhatEachFilterShows)
{
    // "a*c" becomes "^{a.+c}": "abc" fits, "ac" leaves nothing for .+, and "axxcyy" fits because
    // only the start is anchored. Bars, backslashes and braces keep their pattern meaning, so
    // "tc|roof" offers two beginnings, while "z}" closes the group early and hides even the name
    // "z}".
    const FilterCase cases[] = {
        {"abc", "abcdef", true},   {"abc", "ABCdef", true},  {"abc", "xabc", false},  {"abc", "ab", false},
        {"a*c", "abc", true},      {"a*c", "ac", false},     {"a*c", "axxcyy", true}, {"a*c", "xac", false},
        {"*", "x", true},          {"*", "", false},         {"a(b", "a(bc", true},   {"a(b", "ab", false},
        {"1.5", "1.5 bar", true},  {"1.5", "125", false},    {"t", "temp1", true},    {"T", "Tc2", true},
        {"t", "Temp1", true},      {"xt", "text", false},    {"te", "TEXT", true},    {"[x]", "[x] tag", true},
        {"[x]", "x", false},       {"a+b", "a+b", true},     {"a+b", "aab", false},   {"50$", "50$ zone", true},
        {"tc|roof", "roof", true}, {"tc|roof", "tc 4", true}, {"tc|roof", "door", false},
        {"\\d", "7up", true},      {"\\d", "up7", false},    {"\\w 1", "Door 1", true},
        {"z}", "z}", false},       {"{", "{", false},
    };
    for (const FilterCase& c : cases) {
        const FilterMatcher matcher(c.filter);
        // The message carries the filter and name because the loop reports every failing row from
        // this one line.
        EXPECT_EQ(matcher.Matches(c.name), c.shown) << "filter '" << c.filter << "' name '" << c.name << "'";
    }
}

TEST(FilterPattern, PatternFormsMeanWhatTheyShould)
{
    struct PatternCase {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // \0 repeats what the first group took, so "^{ab}\0" needs "abab"; ! refuses what follows it,
    // so "^a!b" takes "ac" but not "ab". The last three patterns are malformed and match nothing.
    const PatternCase cases[] = {
        {"^{ab}\\0", "abab", true},      {"^{ab}\\0", "abac", false},   {"^a!b", "ac", true},
        {"^a!b", "ab", false},           {"^\\q", "\"x y\" z", true},   {"^\\q", "'open", false},
        {"^\\z$", "1234", true},         {"^\\z$", "12a", false},       {"^\\h\\h", "fF", true},
        {"^\\a\\b\\c", "7 x", true},     {"^x\\ny", "x\r\ny", true},    {"^x\\ny", "x\ny", true},
        {"^[a-c]+$", "abcab", true},     {"^[^a-c]", "d", true},        {"^[^a-c]", "a", false},
        {"^a.+c", "abbbc", true},        {"^a.+?c", "abc", true},       {"^ab?c", "ac", true},
        {"^ab*c", "abbbc", true},        {"b", "abc", true},            {"^{a|b}{c}$", "bc", true},
        {"^}", "x", false},              {"^[abc", "a", false},         {"^a**", "a", false},
    };
    for (const PatternCase& c : cases) {
        EXPECT_EQ(PatternMatches(c.pattern, c.name), c.matches) << "pattern '" << c.pattern << "' name '" << c.name << "'";
    }
}

TEST(FilterPattern, AnInvalidFilterHidesEveryDataItem)
{
    const FilterMatcher matcher("a}b");
    EXPECT_FALSE(matcher.IsValid());
    EXPECT_FALSE(matcher.Matches("a}b"));
    EXPECT_FALSE(matcher.Matches(""));
}

TEST(FilterPattern, PatternsThatWouldBacktrackForeverStopAtTheirBound)
{
    // Nested repetitions over a long name that fails at its end: exponential without a bound.
    const std::string name(40, 'a');
    // Forty letters can be split into runs in 2^39 ways, and no b ever follows; reaching the bound
    // gives false, the same answer as a mismatch.
    EXPECT_FALSE(PatternMatches("^{{a+}+}+b", name, 100000));
    // The same pattern finds a name that matches early, within the bound.
    EXPECT_TRUE(PatternMatches("^{{a+}+}+b", "aab", 100000));
    // A repeated group that can match nothing ends instead of looping.
    EXPECT_TRUE(PatternMatches("^{a?}*b", "b"));
}
