// Tests of the connect-string parser of the archive plug-ins.
#include "brauvik/ConnString.h"

#include <gtest/gtest.h>

namespace {

using brauvik::CConnString;

// Feeds connect strings to CConnString and checks the type, path, rest and text that it leaves
// behind. A table covers the item form, such as "T=1;P=x;", and the plain form, where the path
// runs up to the first ";". The later tests reuse one parser on purpose, because a field that a
// parse does not find keeps its earlier value.
struct ParseCase {
    const char* text;
    int type;
    const char* path;
    const char* rest;
};

TEST(ConnString, ParsesItemAndPlainForms)
{
    const ParseCase cases[] = {
        {"T=0;P=C:\\Data\\a.olx;", 0, "C:\\Data\\a.olx", ""},
        {"T=1;P=\\\\pc\\share\\hist;", 1, "\\\\pc\\share\\hist", ""},
        {"P=a;T=1;", 1, "a", ""},
        {"T=1;P=C:\\a.olx", 1, "", ""},           // no ";" after the path: no path
        {"T=;P=x;", 0, "x", ""},
        {"T=abc;", 0, "", ""},
        {"T= 7x;", 7, "", ""},
        {"E=5;P=x;", 0, "x", ""},                 // "E=" only selects the item form
        {"XP=1;T=0;", 0, "1", ""},                // "P=" is found inside "XP="
        {"T=0;P=/data/a;b.olx;", 0, "/data/a", ""},  // a ";" inside a path ends it
        {"T=99999999999;P=x;", 2147483647, "x", ""},
        {"C:\\Data\\a.olx;extra", 0, "C:\\Data\\a.olx", "extra"},
        {"C:\\Data\\a.olx", 0, "", "C:\\Data\\a.olx"},
        {";", 0, "", ""},
        {"", 0, "", ""},
        {"null", 0, "", ""},
        {"NULL", 0, "", ""},
        {"Null", 0, "", ""},
    };
    for (const ParseCase& c : cases) {
        // A fresh parser for each row: a reused one would carry the path "x" of the row "T=;P=x;"
        // into "T=abc;", which expects none.
        CConnString parsed;
        EXPECT_EQ(parsed.Parse(c.text), 0) << c.text;
        EXPECT_EQ(parsed.m_param.m_nType, c.type) << c.text;
        EXPECT_EQ(parsed.m_param.m_strPath, c.path) << c.text;
        EXPECT_EQ(parsed.m_param.m_strRest, c.rest) << c.text;
        EXPECT_EQ(parsed.m_strText, c.text);
    }
}

TEST(ConnString, AParseKeepsTheFieldsItDoesNotFind)
{
    CConnString parsed;
    parsed.Parse("T=1;P=x;");
    // The item form again, but with neither "T=" nor "P=", so 1 and "x" stay from the first parse.
    parsed.Parse("E=0;");
    EXPECT_EQ(parsed.m_param.m_nType, 1);
    EXPECT_EQ(parsed.m_param.m_strPath, "x");
    parsed.Parse("null");
    EXPECT_EQ(parsed.m_param.m_strPath, "x");
    EXPECT_EQ(parsed.m_strText, "null");
    // A null text leaves the fields alone too, yet it empties the stored text.
    parsed.Parse(nullptr);
    EXPECT_EQ(parsed.m_param.m_nType, 1);
    EXPECT_EQ(parsed.m_strText, "");
}

TEST(ConnString, ItemValues)
{
    CConnString parsed;
    parsed.Parse("T=1;P=;Q=val;");
    std::string value = "kept";
    EXPECT_EQ(parsed.GetItemValue("P=", value), 2);  // nothing between the item and its ";"
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(parsed.GetItemValue("Z=", value), 2);
    EXPECT_EQ(parsed.GetItemValue("", value), 2);
    EXPECT_EQ(parsed.GetItemValue(nullptr, value), 2);
    EXPECT_EQ(parsed.GetItemValue("Q=", value), 0);
    EXPECT_EQ(value, "val");
    // Without a closing ";" the item counts as not found.
    parsed.Parse("T=1;P=abc");
    EXPECT_EQ(parsed.GetItemValue("P=", value), 2);
}

}  // namespace
