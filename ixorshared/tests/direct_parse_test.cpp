// Connect strings and tag paths of the direct history plug-in, and the names the browser builds.
#include "ConnectString.h"
#include "TagPath.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

using namespace QuvoDirect;

// The RECORDER rows show that the word goes out of the path together with its ";" and that what is
// left is still read as a folder: "/data/RECORDER;x;" leaves "/data/x;", which ends at its ";" as
// "/data/x". With nothing around the word the folder is empty.
TEST(DirectConnectString, FolderRecorderAndUserNameAreRead)
{
    struct Case {
        const char* text;
        bool recorder;
        const char* folder;
        bool withUser;
    };
    // A text without the "P=" marker is taken whole as the folder. An empty name after "USR="
    // counts as no user name, even with a password behind it.
    const Case cases[] = {
        {"T=1;P=C:\\Data\\History;", false, "C:\\Data\\History", false},
        {"T=1;P=/data/history;", false, "/data/history", false},
        {"T=1;P=RECORDER;", true, "", false},
        {"T=1;P=/data/RECORDER;x;", true, "/data/x", false},
        {"/plain/folder", false, "/plain/folder", false},
        {"T=1;P=\\\\srv\\share;USR=ann;PWD=secret;", false, "\\\\srv\\share", true},
        {"T=1;P=\\\\srv\\share;USR=;PWD=secret;", false, "\\\\srv\\share", false},
        {"T=1;P=/a;b;", false, "/a", false},  // a ";" inside the path ends it, as the engine does not escape it
    };
    for (const Case& c : cases) {
        // A new object for each row, because a parse can leave earlier values in place, as the
        // next test shows.
        DirectConnectInfo info;
        ParseConnectString(c.text, info);
        EXPECT_EQ(info.recorder, c.recorder) << c.text;
        EXPECT_EQ(info.folder, c.folder) << c.text;
        EXPECT_EQ(info.withUserName, c.withUser) << c.text;
        // Only a folder with more after its ending ";" was cut short.
        EXPECT_EQ(info.folderCut, std::string_view(c.text) == "T=1;P=/a;b;") << c.text;
    }
}

TEST(DirectConnectString, AUserNameIsKeptOnlyAsAFlagAndOnlyWhenBothMarkersAreThere)
{
    // One object goes through all three parses on purpose: the later expectations are about what a
    // parse leaves standing from the one before.
    DirectConnectInfo info;
    ParseConnectString("T=1;P=\\\\srv\\share;USR=ann;PWD=secret;", info);
    EXPECT_TRUE(info.withUserName);
    EXPECT_EQ(info.folder.find("ann"), std::string::npos);
    ParseConnectString("T=1;P=\\\\srv\\other;USR=bob;", info);  // no ";PWD=": the flag stays
    EXPECT_TRUE(info.withUserName);
    EXPECT_EQ(info.folder, "\\\\srv\\other");
    ParseConnectString("", info);  // empty text: nothing changes
    EXPECT_EQ(info.folder, "\\\\srv\\other");
    // Two leading backslashes are not enough; something has to follow them.
    EXPECT_TRUE(IsNetworkFolder("\\\\srv"));
    EXPECT_FALSE(IsNetworkFolder("\\\\"));
    EXPECT_FALSE(IsNetworkFolder("/srv/share"));
}

TEST(DirectTagPath, ValueTagsSplitAtColonsAndAtADotAfterAParenthesis)
{
    struct Case {
        const char* tag;
        std::vector<std::string> parts;
    };
    // A dot splits only directly after ")": "TC(3).PV" becomes two parts, while "T.C 4(12)" stays
    // one because its dot follows a letter. A colon at the end adds no empty part.
    const Case cases[] = {
        {"Furnace 2(3):Group(1):TC 4(12)", {"Furnace 2(3)", "Group(1)", "TC 4(12)"}},
        {"Furnace 2(3):Group(1).TC 4(12)", {"Furnace 2(3)", "Group(1)", "TC 4(12)"}},
        {"Furnace 2(3):Group(1):TC(3).PV", {"Furnace 2(3)", "Group(1)", "TC(3)", "PV"}},
        {"Furnace 2(3):Group(1):T.C 4(12)", {"Furnace 2(3)", "Group(1)", "T.C 4(12)"}},
        {"Furnace 2(3)", {"Furnace 2(3)"}},
        {"Furnace 2(3):", {"Furnace 2(3)"}},
        {"Furnace 2(3):Group(1)", {"Furnace 2(3)", "Group(1)"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitValueTag(c.tag), c.parts) << c.tag;
    }
    // Availability tags also split at a dot inside a name, so "T.C" gives two parts here where a
    // value tag would keep it whole.
    EXPECT_EQ(SplitAvailabilityTag("Furnace 2(3):Group(1).T.C"),
              (std::vector<std::string>{"Furnace 2(3)", "Group(1)", "T", "C"}));
}

TEST(DirectTagPath, NumbersAreReadAfterTheFirstParenthesis)
{
    EXPECT_EQ(ComponentNumber("Furnace 2(3)"), 3);
    EXPECT_EQ(ComponentNumber("TC 4(12)"), 12);
    EXPECT_EQ(ComponentNumber("A(7)(9)"), 7);
    // Empty or missing parentheses read as 0, so a 0 alone does not prove that a number was
    // written. HasNumber goes by the parenthesis, not by digits in the name.
    EXPECT_EQ(ComponentNumber("A()"), 0);
    EXPECT_EQ(ComponentNumber("A"), 0);
    EXPECT_TRUE(HasNumber("A(1)"));
    EXPECT_FALSE(HasNumber("A1"));
}

TEST(DirectTagPath, NumbersOutsideWhatTheLibraryTakesAreNoNumber)
{
    // An instrument goes to the library in 24 bits, a group in one byte, a point as a 32-bit
    // number: beyond those a number cut down to fit would name another one.
    struct Case {
        const char* component;
        // An empty optional means the number is refused. That differs from 0, which a component
        // without parentheses gives.
        std::optional<long> instrument, group, point;
    };
    // The large values are chosen so that cutting them would give a plausible small number:
    // 16777219 is 2^24 + 3 and would become instrument 3, 4294967308 is 2^32 + 12 and would become
    // 12. In one byte 256 would turn into group 0 and -255 into group 1. Only points accept
    // negative numbers.
    const Case cases[] = {
        {"A(0)", 0, 0, 0},
        {"A", 0, 0, 0},
        {"A(12)", 12, 12, 12},
        {"A(255)", 255, 255, 255},
        {"A(256)", 256, std::nullopt, 256},
        {"A(-1)", std::nullopt, std::nullopt, -1},
        {"A(-255)", std::nullopt, std::nullopt, -255},
        {"A(16777215)", 16777215, std::nullopt, 16777215},
        {"A(16777219)", std::nullopt, std::nullopt, 16777219},
        {"A(2147483647)", std::nullopt, std::nullopt, 2147483647},
        {"A(-2147483648)", std::nullopt, std::nullopt, -2147483647L - 1},
        {"A(2147483648)", std::nullopt, std::nullopt, std::nullopt},
        {"A(-2147483649)", std::nullopt, std::nullopt, std::nullopt},
        {"A(4294967299)", std::nullopt, std::nullopt, std::nullopt},
        {"A(4294967308)", std::nullopt, std::nullopt, std::nullopt},
        {"A(99999999999999999999999)", std::nullopt, std::nullopt, std::nullopt},
        {"A(-99999999999999999999999)", std::nullopt, std::nullopt, std::nullopt},
    };
    // Brings whatever number type each function returns to one type for comparing, and keeps an
    // empty result empty instead of turning it into 0.
    const auto widen = [](const auto& number) { return number ? std::optional<long>(*number) : std::nullopt; };
    for (const Case& c : cases) {
        EXPECT_EQ(widen(InstrumentNumber(c.component)), c.instrument) << c.component;
        EXPECT_EQ(widen(GroupNumber(c.component)), c.group) << c.component;
        EXPECT_EQ(widen(PointNumber(c.component)), c.point) << c.component;
    }
}

TEST(DirectTagPath, BrowsedNamesReadBackAsTheirNumbers)
{
    EXPECT_EQ(ComponentName("Furnace 2", 3, "Instrument"), "Furnace 2(3)");
    // An empty name falls back to the text of the third argument.
    EXPECT_EQ(ComponentName("", 12, "Point"), "Point(12)");
    // Characters that would move the number or split the tag are replaced in the display text.
    const std::string odd = ComponentName("Oven (A): top", 5, "Point");
    // Parentheses become brackets and the colon a semicolon. Left alone, "(A)" would be the first
    // parenthesis, the one ComponentNumber reads, and the 5 would be lost.
    EXPECT_EQ(odd, "Oven [A]; top(5)");
    EXPECT_EQ(ComponentNumber(odd), 5);
    // Three parts prove the replacement of the colon: kept, it would split "Oven (A): top(5)" once
    // more and give four.
    EXPECT_EQ(SplitValueTag("X(1):G(2):" + odd).size(), 3U);
}
