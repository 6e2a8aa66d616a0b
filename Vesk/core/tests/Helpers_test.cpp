// Calendar helpers, the pages' time check, UI text lookup, the thermocouple position names and
// the reasons of a failed upload.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "Vaultry/Vaultry.h"
#include "VeskCore/UiText.h"
#include "VeskCore/UploadFailureText.h"
#include "platform/scoped_env.h"
#include "platform/test_time.h"

namespace {

using platform::TestLocalTime;

std::string Text(std::time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
    return buffer;
}

TEST(AddMonths, LastDaysStayLastAndOtherDaysAreClamped)
{
    // Berlin, so the time of day must survive a daylight-saving change too.
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        platform::ScopedEnv tz("TZ", zone);
        struct Case {
            std::time_t from;
            int months;
            const char* expected;
        };
        const Case cases[] = {
            {TestLocalTime(2023, 2, 28, 10, 30, 15), 1, "2023-03-31 10:30:15"},
            {TestLocalTime(2024, 2, 28), 1, "2024-03-28 00:00:00"},
            {TestLocalTime(2024, 2, 29, 8), 12, "2025-02-28 08:00:00"},
            {TestLocalTime(2024, 1, 31), 1, "2024-02-29 00:00:00"},
            {TestLocalTime(2023, 1, 31), 1, "2023-02-28 00:00:00"},
            {TestLocalTime(2023, 11, 15, 23, 59, 59), 3, "2024-02-15 23:59:59"},
            {TestLocalTime(2023, 4, 30, 12), 2, "2023-06-30 12:00:00"},
            {TestLocalTime(2023, 3, 15, 2, 30), 24, "2025-03-15 02:30:00"},
            {TestLocalTime(2023, 3, 31), -1, "2023-02-28 00:00:00"},
        };
        for (const Case& c : cases) EXPECT_EQ(Text(AddMonths(c.from, c.months)), c.expected) << zone << " " << Text(c.from);
    }
}

TEST(Calendar, LeapYearsAndMonthLengths)
{
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInMonth(2024, 1), 29);
    EXPECT_EQ(DaysInMonth(2023, 1), 28);
    EXPECT_EQ(DaysInMonth(2023, 0), 31);
    EXPECT_EQ(DaysInMonth(2023, 10), 30);
}

TEST(IsValidSystemTime, FieldRangesOnly)
{
    struct Case {
        SYSTEMTIME t;
        bool valid;
    };
    const Case cases[] = {
        {{2014, 2, 0, 31, 0, 0, 0, 0}, true},      // the day is not compared with the month
        {{1971, 1, 0, 1, 0, 0, 0, 0}, true},       // the not-set time counts as valid
        {{2014, 12, 6, 31, 23, 59, 59, 999}, true},
        {{2014, 2, 0, 28, 24, 0, 0, 0}, false},
        {{1970, 12, 0, 31, 0, 0, 0, 0}, false},
        {{2014, 0, 0, 1, 0, 0, 0, 0}, false},
        {{2014, 13, 0, 1, 0, 0, 0, 0}, false},
        {{2014, 1, 0, 0, 0, 0, 0, 0}, false},
        {{2014, 1, 0, 32, 0, 0, 0, 0}, false},
        {{2014, 1, 0, 1, 0, 60, 0, 0}, false},
        {{2014, 1, 0, 1, 0, 0, 60, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidSystemTime(c.t), c.valid) << c.t.wYear << "-" << c.t.wMonth << "-" << c.t.wDay << " " << c.t.wHour;
}

TEST(UiText, AKeyWithoutTextComesBackUnchanged)
{
    std::string out = "old";
    GetUiText(out, "NO_SUCH_KEY_ANYWHERE");
    EXPECT_EQ(out, "NO_SUCH_KEY_ANYWHERE");
    CUiLexicon::GetInstance()->Translate(out, "", "NO_SUCH_KEY_ANYWHERE", nullptr);
    EXPECT_EQ(out, "");
    CUiLexicon::GetInstance()->Translate(out, "", "NO_SUCH_KEY_ANYWHERE", "Default");
    EXPECT_EQ(out, "Default");
}

TEST(UiText, AnEmptyLanguageSelectsEnglish)
{
    // The lexicon the build made from data/, found as in the data folder.
    platform::ScopedEnv data("VESK_DATA_DIR", VESK_BIN_DIR);
    CUiLexicon::GetInstance()->SetLanguage("");
    std::string out;
    GetUiText(out, "POSITION_TOP_LEFT");
    EXPECT_EQ(out, "Top Left");
    // A language the lexicon lacks (named by a profile made elsewhere) shows the English texts,
    // not the keys; a key the lexicon lacks still shows as itself.
    CUiLexicon::GetInstance()->SetLanguage("No such language");
    GetUiText(out, "POSITION_TOP_LEFT");
    EXPECT_EQ(out, "Top Left");
    GetUiText(out, "NO_SUCH_KEY");
    EXPECT_EQ(out, "NO_SUCH_KEY");
    EXPECT_EQ(HeldUiLanguage("ENGLISH"), "ENGLISH");
    EXPECT_EQ(HeldUiLanguage("No such language"), "English");
    CUiLexicon::GetInstance()->SetLanguage("English");
}

TEST(TcPositionNames, TenNamesInTheirOrderEachWithItsShippedText)
{
    ASSERT_EQ(TcPositionNames.size(), 10u);
    EXPECT_STREQ(TcPositionNames[0].Key, "POSITION_TOP_LEFT");
    EXPECT_STREQ(TcPositionNames[7].English, "Middle Center");
    EXPECT_STREQ(TcPositionNames[9].Key, "POSITION_NOT_IN_USE");
    std::ifstream csv(std::string(VESK_DATA_SOURCE_DIR_DEFAULT) + "/lexicon_ui.csv");
    std::stringstream s;
    s << csv.rdbuf();
    for (const TcPositionName& name : TcPositionNames)
        EXPECT_NE(s.str().find(std::string(",") + name.Key + "," + name.English + "\n"), std::string::npos) << name.Key;
}

// Every reason an upload can fail has a text of its own in the shipped lexicon, the same as the
// program's English default, followed by the failure's detail; no failure has none.
TEST(UploadFailureText, EveryReasonHasItsShippedTextThenTheDetail)
{
    using Code = VeskRdbm::UploadFailureCode;
    platform::ScopedEnv data("VESK_DATA_DIR", VESK_BIN_DIR);
    CUiLexicon::GetInstance()->SetLanguage("English");
    EXPECT_EQ(UploadFailureKey(Code::None), nullptr);
    EXPECT_EQ(UploadFailureText({Code::None, "ignored"}), "");
    std::set<std::string> keys;
    std::set<std::string> texts;
    for (int c = static_cast<int>(Code::NotConnected); c <= static_cast<int>(Code::FileChanged); ++c) {
        const Code code = static_cast<Code>(c);
        const char* key = UploadFailureKey(code);
        ASSERT_NE(key, nullptr) << c;
        std::string shipped;
        GetUiText(shipped, key);
        EXPECT_NE(shipped, key) << "not in the shipped lexicon";
        // The size and the limit of a file too large for the central database take their places.
        if (code == Code::OverDatabaseLimit) {
            const std::string sized = std::regex_replace(
                std::regex_replace(shipped, std::regex("%1"), "1000000001"), std::regex("%2"), "1000000000");
            EXPECT_NE(sized, shipped);
            EXPECT_EQ(UploadFailureText({code, "/reports/big.pdf", 1'000'000'001, 1'000'000'000}),
                      sized + "\n/reports/big.pdf");
            shipped = sized;
        }
        const VeskRdbm::UploadFailure bare{code, "", 1'000'000'001, 1'000'000'000};
        const VeskRdbm::UploadFailure named{code, "/reports/a b.pdf", 1'000'000'001, 1'000'000'000};
        EXPECT_EQ(UploadFailureText(bare), shipped) << key;  // the default is the shipped text
        EXPECT_EQ(UploadFailureText(named), shipped + "\n/reports/a b.pdf") << key;
        keys.insert(key);
        texts.insert(shipped);
    }
    EXPECT_EQ(keys.size(), texts.size());
}

// A list the central database could not give has its own shipped text per reason (it is fetched
// again, not uploaded again), then the detail; a code no list fails with reads as a refusal.
TEST(UploadFailureText, AListFailureHasItsOwnShippedTextThenTheDetail)
{
    using Code = VeskRdbm::UploadFailureCode;
    platform::ScopedEnv data("VESK_DATA_DIR", VESK_BIN_DIR);
    CUiLexicon::GetInstance()->SetLanguage("English");
    EXPECT_EQ(ListFailureKey(Code::None), nullptr);
    EXPECT_EQ(ListFailureText({Code::None, "ignored"}), "");
    const struct {
        Code code;
        const char* key;
    } cases[] = {
        {Code::NotConnected, "LIST_WHY_NOT_CONNECTED"}, {Code::LoginRefused, "LIST_WHY_LOGIN_REFUSED"},
        {Code::Busy, "LIST_WHY_BUSY"},                  {Code::TooLarge, "LIST_WHY_TOO_LARGE"},
        {Code::Refused, "LIST_WHY_REFUSED"},            {Code::Duplicate, "LIST_WHY_REFUSED"},
        {Code::FileMissing, "LIST_WHY_REFUSED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_STREQ(ListFailureKey(c.code), c.key);
        std::string shipped;
        GetUiText(shipped, c.key);
        EXPECT_NE(shipped, c.key) << "not in the shipped lexicon";
        EXPECT_EQ(ListFailureText({c.code, ""}), shipped);
        EXPECT_EQ(ListFailureText({c.code, "no such table: tabRegion"}), shipped + "\nno such table: tabRegion");
        EXPECT_EQ(shipped.find("upload"), std::string::npos);
    }
}

}  // namespace
