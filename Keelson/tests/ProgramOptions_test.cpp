// Program options: the tokeniser and pairing rules and the C-locale look-ups.
#include "Keelson/ProgramOptions.h"

#include "platform/scoped_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

namespace {

using Vemra::CProgramOptions;

// A key given without a value is expected to be present with an empty string.
struct ParseCase {
    const char* text;
    std::map<std::string, std::string> expected;
};

TEST(ProgramOptions, ParseTable)
{
    // A token that starts with the prefix is a key, and the next token is its value unless it is a
    // key too. Tokens with no key waiting are dropped, such as "value" or 'c d'. The prefix counts
    // only at the start, so /tmp/x-y stays whole, and an unclosed quote yields no value.
    const ParseCase cases[] = {
        {"-a 1 -b -c 3", {{"-a", "1"}, {"-b", ""}, {"-c", "3"}}},
        {"-name 'two words'", {{"-name", "two words"}}},
        {"-x  5", {{"-x", "5"}}},
        {"value -k", {{"-k", ""}}},
        {"-k 'open", {{"-k", ""}}},
        {"-k '' -j 2", {{"-k", ""}, {"-j", "2"}}},  // the token '' is dropped
        {"   -lead   x  ", {{"-lead", "x"}}},  // a run of separators never swallows a value
        {"-x   5 -y    6", {{"-x", "5"}, {"-y", "6"}}},
        {"-q 'a b' 'c d'", {{"-q", "a b"}}},
        {"-path /tmp/x-y", {{"-path", "/tmp/x-y"}}},
    };
    for (const ParseCase& c : cases) {
        CProgramOptions o;
        o.Parse(c.text, ' ', '\'', '-');
        std::map<std::string, std::string> got;
        // Only expected keys are looked up, so this loop cannot notice a surplus one; the key
        // count below does that.
        for (const auto& [key, value] : c.expected) {
            bool found = false;
            const std::string v = o.GetStr(key, found);
            EXPECT_TRUE(found) << c.text << " " << key;
            got[key] = v;
        }
        EXPECT_EQ(got, c.expected) << c.text;
        EXPECT_EQ(o.GetKeyCount(), c.expected.size()) << c.text;
    }
}

TEST(ProgramOptions, KeysIgnoreCaseAndKeepTheirFirstSpelling)
{
    CProgramOptions o;
    // The later value wins, while both spellings share one entry.
    o.Parse("-k 1 -K 2", ' ', '\'', '-');
    EXPECT_EQ(o.GetKeyCount(), 1U);
    EXPECT_EQ(o.GetStr("-k"), "2");
    EXPECT_EQ(o.GetInt("-K"), 2);
    EXPECT_TRUE(o.IsKeyExists("-K"));
    EXPECT_FALSE(o.IsKeyExists("k"));  // the prefix is part of the key
    EXPECT_FALSE(o.IsKeyExists(""));
    // Keys are compared over their full length, so -Port does not match -portal.
    o.Parse("-Port 1 -portal 2", ' ', '"', '-');
    EXPECT_EQ(o.GetKeyCount(), 2U);
    EXPECT_EQ(o.GetInt("-PORT"), 1);
    o.Parse("-gr\xC3\xB6\xC3\x9F" "e 1 -GR\xC3\x96\xC3\x9F" "E 2", ' ', '"', '-');  // -größe, -GRÖßE
    EXPECT_EQ(o.GetKeyCount(), 1U);
    EXPECT_EQ(o.GetInt("-Gr\xC3\xB6\xC3\x9F" "e"), 2);
}

TEST(ProgramOptions, TypedLookups)
{
    CProgramOptions o;
    // With '/' as the prefix, -7 is a value; with '-' it would have started a new key. The quotes
    // keep the blank in " 4", and the integer look-up skips it.
    o.Parse("/n 12abc /d  2.5e1x /e /neg -7 /big 99999999999 /ws \" 4\"", ' ', '"', '/');
    bool found = false;
    // Reading stops at the first character that does not fit, so 12abc gives 12, and 2.5e1x below
    // gives 2.5 times 10, or 25.
    EXPECT_EQ(o.GetInt("/n", found), 12);
    EXPECT_TRUE(found);
    EXPECT_EQ(o.GetInt("/missing", 7), 7);
    EXPECT_EQ(o.GetInt("/missing", found), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(o.GetInt("/e", 7), 0);  // present and empty: found, so not the default
    EXPECT_EQ(o.GetStr("/e", std::string("dflt")), "");
    EXPECT_EQ(o.GetDouble("/d"), 25.0);
    EXPECT_EQ(o.GetInt("/neg"), -7);
    // A number too large for an int is held at the int maximum and does not wrap.
    EXPECT_EQ(o.GetInt("/big"), 2147483647);
    EXPECT_EQ(o.GetInt("/ws"), 4);
    EXPECT_EQ(o.GetDouble("/missing", 1.5), 1.5);
    EXPECT_EQ(o.GetStr("", std::string("d")), "d");
}

TEST(ProgramOptions, DoublesReadAsAtofReadsThem)
{
    CProgramOptions o;
    // 1e999 is beyond the range of a double and 1e-400 below it. 0X1p4 is hexadecimal 1 times 2 to
    // the power 4, so 16. Two signs in a row are no number and give 0.
    o.Parse("/big 1e999 /nbig -1e999 /hex 0x10 /hexp 0X1p4 /tiny 1e-400 /inf inf /sign +-1", ' ', '"', '/');
    EXPECT_EQ(o.GetDouble("/big"), HUGE_VAL);
    EXPECT_EQ(o.GetDouble("/nbig"), -HUGE_VAL);
    EXPECT_EQ(o.GetDouble("/hex"), 16.0);
    EXPECT_EQ(o.GetDouble("/hexp"), 16.0);
    EXPECT_EQ(o.GetDouble("/tiny"), 0.0);
    EXPECT_EQ(o.GetDouble("/inf"), HUGE_VAL);
    EXPECT_EQ(o.GetDouble("/sign"), 0.0);
}

TEST(ProgramOptions, AZeroByteEndsTheText)
{
    CProgramOptions o;
    // The length must be passed, because a string built from the bare literal would already end at
    // the zero byte and the parser would never see it.
    o.Parse(std::string("-a 1\0-b 2", 9), ' ', '\'', '-');
    EXPECT_EQ(o.GetStr("-a"), "1");
    EXPECT_FALSE(o.IsKeyExists("-b"));
    EXPECT_EQ(o.GetKeyCount(), 1U);
}

TEST(ProgramOptions, NumbersIgnoreTheProcessLocale)
{
    // German uses a decimal comma, so a look-up that followed the locale would read 1.75 as 1 and
    // 1,75 as 1.75, the reverse of what is expected.
    const platform::ScopedLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.Ok()) << "the de_DE.UTF-8 locale is missing (scripts/setup generates it)";
    CProgramOptions o;
    o.Parse("-t 1.75 -c 1,75", ' ', '\'', '-');
    EXPECT_EQ(o.GetDouble("-t"), 1.75);
    EXPECT_EQ(o.GetDouble("-c"), 1.0);  // the comma ends the number, as in the C locale
}

TEST(ProgramOptions, EmptyTextKeepsThePreviousParse)
{
    CProgramOptions o;
    o.Parse("-a 1", ' ', '\'', '-');
    // Empty text is no reset: the old keys stay. Text with options, as in the next parse, replaces
    // them all.
    o.Parse("", ' ', '\'', '-');
    EXPECT_EQ(o.GetStr("-a"), "1");
    o.Parse("-b 2", ' ', '\'', '-');
    EXPECT_FALSE(o.IsKeyExists("-a"));
    CProgramOptions copy;
    copy = o;
    copy = std::as_const(copy);  // self-assignment
    EXPECT_EQ(copy.GetStr("-b"), "2");
}

}  // namespace
