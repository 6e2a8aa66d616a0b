// The Localization object: patterns, numbers, temperature units, times under set time zones and
// locales, and translation through a lexicon database built by the test.
#include "Localization/Localization.h"
#include "LocalizationFormats.h"
#include "OldNumberFormat.h"
#include "OldPatternConversion.h"

#include "platform/scoped_env.h"
#include "platform/test_time.h"
#include "platform/systemtime.h"

#include <gtest/gtest.h>

#include <limits>

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <locale>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr double kTolerance = 1e-9;

using EnvGuard = platform::ScopedEnv;

// Switches the C and C++ locales of the process to a comma-decimal locale and back.
class CommaLocale {
public:
    CommaLocale()
    {
        ok_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        if (ok_) std::locale::global(std::locale("de_DE.UTF-8"));
    }
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// Every test starts from the initial settings of the process-wide object.
class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loc_->SetFloatPrecision(1);
        loc_->SetDateFormat("%x");
        loc_->SetTimeFormat("%X");
        loc_->SetDateTimeSeparator(" ");
        loc_->SetTemperatureFormat(Localization::kCelsius);
        loc_->SetDataTemperatureFormat(Localization::kCelsius);
    }
    std::string Number(double value) const
    {
        std::string out;
        loc_->ToString(out, value);
        return out;
    }

    Localization* loc_ = Localization::GetInst();
};

using platform::TestTime;

// Runs `check` in a fresh run of this test program, where the process-wide object has not been
// made yet (in this process an earlier test may have made and changed it). The child exits with
// 0 when check holds; it names what differed on standard error.
template <typename Check>
void InFreshProcess(Check check)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(check() ? 0 : 1), testing::ExitedWithCode(0), "");
}

// Compares and reports a mismatch on standard error (the child of InFreshProcess has no gtest
// assertions of its own to speak for it).
template <typename T, typename U>
bool Same(const char* what, const T& actual, const U& expected)
{
    if (actual == expected) return true;
    std::cerr << what << ": got \"" << actual << "\", expected \"" << expected << "\"\n";
    return false;
}

TEST(LocalizationInstance, TheFirstInstanceStartsWithTheDefaults)
{
    InFreshProcess([] {
        EnvGuard tz("TZ", "UTC");
        Localization* loc = Localization::GetInst();
        SYSTEMTIME t = TestTime(2024, 7, 1, 12, 34, 56);
        std::string dateTime;
        loc->DateTimeToString(dateTime, t);
        std::string number;
        loc->ToString(number, 2.25);
        bool ok = true;
        ok &= Same("precision", loc->GetFloatPrecision(), 1);
        ok &= Same("number", number, "2.2");
        ok &= Same("date format", loc->GetDateFormatA(), "%x");
        ok &= Same("time format", loc->GetTimeFormatA(), "%X");
        ok &= Same("date, separator and time", dateTime, "07/01/24 12:34:56");
        ok &= Same("display unit", loc->GetTemperatureFormat(), "°C");
        ok &= Same("data unit", loc->GetDataTemperatureFormat(), "°C");
        ok &= Same("conversion", loc->ToTemperature(212), 212.0);
        return ok;
    });
}

struct PatternCase {
    const char* user;
    const char* native;
};

const PatternCase kPatternCases[] = {
    {"dd/MM/yyyy HH:mm:ss", "%d/%m/%Y %H:%M:%S"},
    {"24H", "%H:%M:%S"},
    {"24h", "%H:%M:%S"},
    {"12h am/pm", "%I:%M:%S %p"},
    {"12H AM/PM", "%I:%M:%S %p"},
    {"yyyy-MM-dd", "%Y-%m-%d"},
    {"MMMM d, yyyy", "%B %d, %Y"},
    {"dddd ddd MMM", "%A %a %b"},
    {"h:mm tt", "%I:%M %p"},
    {"d.M.yy", "%d.%m.%y"},
    // One table entry per token: the first entry found in the token, every occurrence of it.
    {"HHmm", "%Hmm"},
    // Each token is converted where it stands, never inside another one.
    {"dd ddd", "%d %a"},
    {"d d d", "%d %d %d"},
    // The character after a separator starts the next token, blank included.
    {"dd. MM", "%d. %m"},
    // Text that no entry matches stays as it is; a native pattern passes through.
    {"%x", "%x"},
    {"Week", "Week"},
    {"", ""},
};

TEST(LocalizationPattern, ConvertsTokensAsTheTableAndTheScanSay)
{
    for (const auto& c : kPatternCases) {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(Localization::ConvertPattern(c.user), c.native);
        EXPECT_EQ(Localization::GetInst()->GetNativeFormat(c.user), c.native);
    }
}

// The one pass gives what the former conversion gave, except for the patterns where that one's
// replacement of a token rewrote other text too ("dd ddd" gave "%d %dd", "d d d" "%%%d %%%d %%%d").
TEST(LocalizationPattern, OnePassGivesTheFormerResultWhereThatRewroteNothingElse)
{
    std::set<std::string> rewritten;
    for (const auto& c : kPatternCases) {
        const auto former = localization_reference::ConvertPatternOld(c.user);
        if (former.rewroteOtherText)
            rewritten.insert(c.user);
        else
            EXPECT_EQ(Localization::ConvertPattern(c.user), former.result) << c.user;
    }
    EXPECT_EQ(rewritten, std::set<std::string>({"dd ddd", "d d d"}));
}

TEST(LocalizationPattern, AHugePatternConvertsInOnePassUpToTheCap)
{
    // 4,000 bytes from another PC's profile: the former conversion took seconds and gave 4 MB.
    std::string user;
    while (user.size() < 4000) user += "d ";
    const std::string native = Localization::ConvertPattern(user);
    EXPECT_LE(native.size(), localization::kMaxNativePatternBytes);
    EXPECT_GT(native.size(), localization::kMaxNativePatternBytes - 3);
    std::string expected;
    while (expected.size() < native.size()) expected += "%d ";
    EXPECT_EQ(native, expected.substr(0, native.size()));
    EXPECT_NE(native.back(), '%');  // never half a code

    const std::string plain(5000, '-');
    EXPECT_EQ(Localization::ConvertPattern(plain), plain.substr(0, localization::kMaxNativePatternBytes));
}

TEST(LocalizationPattern, OverlongTokensAreConvertedInPieces)
{
    const std::string user = std::string(200, 'x') + "yyyy/MM";
    EXPECT_EQ(Localization::ConvertPattern(user), std::string(200, 'x') + "%Y/%m");
}

TEST_F(LocalizationTest, SetDateAndTimeFormatStoreTheConvertedPattern)
{
    loc_->SetDateFormat("dd.MM.yyyy");
    loc_->SetTimeFormat("12h AM/PM");
    EXPECT_EQ(loc_->GetDateFormatA(), "%d.%m.%Y");
    EXPECT_EQ(loc_->GetTimeFormatA(), "%I:%M:%S %p");
}

TEST_F(LocalizationTest, NumbersRoundHalvesToEvenAndOthersAwayFromZero)
{
    struct Case {
        int precision;
        double value;
        const char* text;
    } cases[] = {
        {1, 0.25, "0.2"},   {1, 0.35, "0.4"},   {1, 0.26, "0.3"},   {1, -0.25, "-0.2"},
        {1, -0.35, "-0.4"}, {1, -0.26, "-0.3"}, {1, 12.0, "12.0"},  {1, 1.05, "1.0"},
        {0, 2.5, "2"},      {0, 3.5, "4"},      {0, -2.5, "-2"},    {0, 2.6, "3"},
        {2, 2.675, "2.68"}, {2, 1.005, "1.00"}, {3, 0.0004, "0.000"},
        // A negative value that rounds to zero keeps its sign; a zero, even a negative one, has none.
        {1, -0.04, "-0.0"}, {1, -0.05, "-0.0"}, {1, -0.0, "0.0"},   {0, -0.4, "-0"},
        // Precision below zero formats as no decimals.
        {-1, 2.5, "2"},
        {1, 1e20, "100000000000000000000.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " with " << c.precision);
        loc_->SetFloatPrecision(c.precision);
        EXPECT_EQ(loc_->GetFloatPrecision(), c.precision);
        EXPECT_EQ(Number(c.value), c.text);
        // The same decimals passed with the number, whatever the setting: it stays as it is.
        loc_->SetFloatPrecision(c.precision == 1 ? 4 : 1);
        std::string given;
        loc_->ToString(given, c.value, c.precision);
        EXPECT_EQ(given, c.text);
        EXPECT_EQ(loc_->GetFloatPrecision(), c.precision == 1 ? 4 : 1);
    }
    // The widest numbers there are: 309 digits before the point and the most decimals kept.
    loc_->SetFloatPrecision(Localization::kMaxDecimals);
    for (const double value : {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()}) {
        const std::string text = Number(value);
        EXPECT_EQ(text.size(), (value < 0 ? 1u : 0u) + 309u + 1u + static_cast<std::size_t>(Localization::kMaxDecimals));
        EXPECT_EQ(text.substr(value < 0 ? 1 : 0, 17), "17976931348623157") << text;
        EXPECT_EQ(text.substr(text.size() - 4), "0000") << text;
    }
}

TEST_F(LocalizationTest, NumbersIgnoreACommaDecimalProcessLocale)
{
    CommaLocale german;
    ASSERT_TRUE(german.ok()) << "the de_DE.UTF-8 locale is missing (scripts/setup generates it)";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the locale did not switch";
    EXPECT_EQ(Number(0.25), "0.2");
    EXPECT_EQ(Number(-1234.56), "-1234.6");
    loc_->SetDateFormat("dddd d MMMM yyyy");
    std::string out;
    EnvGuard tz("TZ", "UTC");
    loc_->DateToString(out, TestTime(2024, 12, 2));
    EXPECT_EQ(out, "Monday 02 December 2024");
}

// Every value prints as the former printer (std::to_chars of the rounded value) printed it, in
// the C locale and in a comma-decimal one: readings, halves and near-halves, whole numbers near
// the largest a double rounds, any bit pattern (NaN and infinities too), with every precision.
TEST_F(LocalizationTest, NumbersPrintAsThePreviousPrinterDid)
{
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> reading(-2000.0, 2000.0);
    const auto value = [&](int kind, int precision) {
        const double scale = std::pow(10.0, std::clamp(precision, 0, 22));
        switch (kind) {
        case 0: return reading(random);
        case 1: return (std::round(reading(random) * scale) + 0.5) / scale;  // a half at this precision
        case 2: return std::round(reading(random) * scale) / scale + (static_cast<int>(random() % 3) - 1) * 1e-9;
        case 3: return std::bit_cast<double>(random());
        case 4: return std::ldexp(reading(random), static_cast<int>(random() % 140) - 70);
        default:  // whole numbers of the last decimal near 2^52, where rounding stops
            return (4503599627370496.0 - static_cast<double>(random() % 4) + (static_cast<int>(random() % 3) - 1) * 0.5) /
                   scale * (random() % 2 == 0 ? 1.0 : -1.0);
        }
    };
    const auto compare = [&](int cases) {
        for (int i = 0; i < cases; ++i) {
            const int precision = static_cast<int>(random() % 20) - 1;
            const double v = value(i % 6, precision);
            ASSERT_EQ(localization::FormatNumber(v, precision, Localization::kMaxDecimals),
                      localization_reference::OldFormatNumber(v, precision, Localization::kMaxDecimals))
                << std::hexfloat << v << " with " << precision;
        }
    };
    compare(60000);
    CommaLocale german;
    ASSERT_TRUE(german.ok()) << "the de_DE.UTF-8 locale is missing (scripts/setup generates it)";
    compare(20000);
}

TEST_F(LocalizationTest, TemperatureConversions)
{
    loc_->SetDataTemperatureFormat(Localization::kFahrenheit);
    EXPECT_NEAR(loc_->ToTemperature(212), 100, kTolerance);
    EXPECT_NEAR(loc_->ToTemperature(32), 0, kTolerance);
    std::string out;
    loc_->TemperatureToString(out, 212);
    EXPECT_EQ(out, "100.0");

    loc_->SetDataTemperatureFormat(Localization::kCelsius);
    loc_->SetTemperatureFormat(Localization::kFahrenheit);
    EXPECT_NEAR(loc_->ToTemperature(100), 212, kTolerance);
    EXPECT_NEAR(loc_->ToTemperature(-40), -40, kTolerance);

    loc_->SetDataTemperatureFormat(Localization::kFahrenheit);
    EXPECT_EQ(loc_->ToTemperature(123.456), 123.456);
    loc_->SetTemperatureFormat(Localization::kCelsius);
    loc_->SetDataTemperatureFormat(Localization::kCelsius);
    EXPECT_EQ(loc_->ToTemperature(123.456), 123.456);
}

TEST_F(LocalizationTest, UnitsCompareExactlyInOneNormalisedForm)
{
    struct Case {
        std::string given;
        const char* stored;
        double celsius100Shown;
    } cases[] = {
        {"\xC2\xB0" "F", "°F", 212},
        {"\xB0" "F", "°F", 212},  // the ANSI degree sign of older files
        {"\xC2\xB0" "C", "°C", 100},
        {"\xB0" "C", "°C", 100},
        {"\xC2\xB0" "f", "°C", 100},  // the comparison is exact
        {"F", "°C", 100},
        {"\xC2\xB0" "F ", "°C", 100},
        {"", "°C", 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const bool fahrenheit = c.celsius100Shown == 212;
        loc_->SetDataTemperatureFormat(Localization::kCelsius);
        loc_->SetTemperatureFormat(c.given);
        EXPECT_EQ(loc_->GetTemperatureFormat(), c.stored);
        EXPECT_NEAR(loc_->ToTemperature(100), c.celsius100Shown, kTolerance);
        loc_->SetTemperatureFormat(Localization::kCelsius);
        loc_->SetDataTemperatureFormat(c.given);
        EXPECT_EQ(loc_->GetDataTemperatureFormat(), c.stored);
        EXPECT_NEAR(loc_->ToTemperature(212), fahrenheit ? 100 : 212, kTolerance);
    }
    EXPECT_EQ(Localization::NormalizeTemperatureUnit("\xB0" "F"), "°F");
    EXPECT_EQ(Localization::NormalizeTemperatureUnit("°F"), "°F");
    EXPECT_EQ(Localization::NormalizeTemperatureUnit("K"), "K");
}

TEST_F(LocalizationTest, UnsetAndOldTimesLeaveTheOutputAlone)
{
    EnvGuard tz("TZ", "UTC");
    const SYSTEMTIME untouched[] = {
        TestTime(1971, 12, 31, 23, 59, 59),
        platform::kTimeNotSet,
        TestTime(1601, 1, 1),
        TestTime(2024, 13, 1),   // month out of range
        TestTime(2023, 2, 29),   // no such day
        TestTime(2024, 1, 1, 24),
    };
    for (const auto& t : untouched) {
        SCOPED_TRACE(testing::Message() << t.wYear << "-" << t.wMonth << "-" << t.wDay << " " << t.wHour);
        std::string out = "unchanged";
        loc_->DateToString(out, t);
        loc_->TimeToString(out, t);
        loc_->DateTimeToString(out, t);
        loc_->ToString(out, t, "%Y");
        EXPECT_EQ(out, "unchanged");
    }
    std::string out = "unchanged";
    loc_->DateToString(out, TestTime(1972, 1, 1));
    EXPECT_EQ(out, "01/01/72");
}

TEST_F(LocalizationTest, TimesAreLocalTimesOfTheTimeZoneInForce)
{
    struct Case {
        const char* tz;
        SYSTEMTIME time;
        const char* text;
    } cases[] = {
        {"UTC", TestTime(2024, 7, 1, 12, 34, 56), "2024-07-01 12:34:56 +0000"},
        {"Europe/Berlin", TestTime(2024, 7, 1, 12, 34, 56), "2024-07-01 12:34:56 +0200"},
        {"Europe/Berlin", TestTime(2024, 1, 15, 8, 0, 0), "2024-01-15 08:00:00 +0100"},
        {"America/New_York", TestTime(2024, 7, 1, 23, 59, 59), "2024-07-01 23:59:59 -0400"},
        {"Australia/Sydney", TestTime(1972, 1, 1, 0, 0, 0), "1972-01-01 00:00:00 +1100"},  // summer
        {"Australia/Sydney", TestTime(2024, 7, 1, 9, 0, 0), "2024-07-01 09:00:00 +1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tz);
        EnvGuard tz("TZ", c.tz);
        std::string out;
        loc_->ToString(out, c.time, "%Y-%m-%d %H:%M:%S %z");
        EXPECT_EQ(out, c.text);
    }
}

TEST_F(LocalizationTest, DateTimeJoinsDateSeparatorAndTime)
{
    EnvGuard tz("TZ", "Europe/Berlin");
    const SYSTEMTIME t = TestTime(2024, 3, 5, 14, 7, 9);
    std::string out;
    loc_->DateTimeToString(out, t);
    EXPECT_EQ(out, "03/05/24 14:07:09");
    loc_->SetDateFormat("dd.MM.yyyy");
    loc_->SetTimeFormat("12h AM/PM");
    loc_->SetDateTimeSeparator(" - ");
    loc_->DateTimeToString(out, t);
    EXPECT_EQ(out, "05.03.2024 - 02:07:09 PM");
    loc_->DateToString(out, t);
    EXPECT_EQ(out, "05.03.2024");
    loc_->TimeToString(out, t);
    EXPECT_EQ(out, "02:07:09 PM");
    loc_->ToString(out, t, "");
    EXPECT_EQ(out, "");
}

// A time is printed as the clock showed it: a recorder's clock time the PC's clocks skip (02:30
// the night Berlin's go on) is no time an hour later, and the day names follow the calendar.
TEST(LocalizationNames, AClockTimeIsPrintedAsItStandsWhateverThePcsZone)
{
    for (const char* zone : {"Europe/Berlin", "UTC", "Asia/Tokyo"}) {
        SCOPED_TRACE(zone);
        EnvGuard tz("TZ", zone);
        EXPECT_EQ(localization::FormatLocalTime(TestTime(2024, 3, 31, 2, 30, 15), "%A %d %H:%M:%S"), "Sunday 31 02:30:15");
        EXPECT_EQ(localization::FormatLocalTime(TestTime(2024, 10, 27, 2, 30), "%a %j %H:%M"), "Sun 301 02:30");
    }
}

// Names given to the formatting are printed as they stand wherever a pattern asks for them: a
// '%' in a name is no code, an escaped "%%B" is no name, and names long enough to pass the
// usual output buffer still come out whole.
TEST(LocalizationNames, NamesArePrintedAsTheyStand)
{
    EnvGuard tz("TZ", "UTC");
    localization::DateNames names = localization::EnglishDateNames();
    names.months[4] = "Mai";
    names.shortMonths[4] = "M%Y";
    names.days[2] = "Dienstag";
    names.shortDays[2] = "Di";
    names.halves = {"vorm.", "nachm."};
    const std::string longName(254, 'x');
    std::string longPattern;
    for (int i = 0; i < 512; ++i) longPattern += "%B";
    std::string longText;
    for (int i = 0; i < 512; ++i) longText += longName;
    const struct {
        const char* what;
        SYSTEMTIME time;
        std::string pattern;
        std::string text;
    } cases[] = {
        {"every name", TestTime(2024, 5, 14, 6), "%A %a %d %B %b %Y %I %p", "Dienstag Di 14 Mai M%Y 2024 06 vorm."},
        {"after noon", TestTime(2024, 5, 14, 12), "%p", "nachm."},
        {"escaped", TestTime(2024, 5, 14, 6), "%%B %%%B", "%B %Mai"},
        {"other codes", TestTime(2024, 5, 14, 6), "%m/%d/%y %H:%M", "05/14/24 06:00"},
        {"a name unchanged", TestTime(2024, 6, 3, 18), "%A %B %p", "Monday June nachm."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(localization::FormatLocalTime(c.time, c.pattern, names), c.text);
    }
    names.months[4] = longName;
    const auto text = localization::FormatLocalTime(TestTime(2024, 5, 14), longPattern, names);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, longText);
}

TEST(LocalizationInstance, ConcurrentFirstCallsAgreeOnOneObject)
{
    InFreshProcess([] {
        constexpr int kThreads = 8;
        std::atomic<int> ready{0};
        std::vector<Localization*> seen(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                ++ready;
                while (ready.load() < kThreads) std::this_thread::yield();
                seen[static_cast<std::size_t>(i)] = Localization::GetInst();
            });
        }
        for (auto& t : threads) t.join();
        bool ok = Same("first object", seen.front() != nullptr, true);
        for (Localization* p : seen) ok &= Same("object", static_cast<const void*>(p), static_cast<const void*>(seen.front()));
        return ok;
    });
}

TEST_F(LocalizationTest, SelfAssignmentKeepsTheSharedSettings)
{
    loc_->SetFloatPrecision(3);
    *loc_ = *Localization::GetInst();
    EXPECT_EQ(loc_->GetFloatPrecision(), 3);
}

// A lexicon database in a data folder of the test's own.
class LocalizationLexiconTest : public LocalizationTest {
protected:
    void SetUp() override
    {
        LocalizationTest::SetUp();
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        const std::string db = (folder_ / "Lexicon.mdb").string();
        sqlite3* handle = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
        const char* sql = R"sql(
CREATE TABLE "UI" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Dialog_ID" TEXT, "Control_ID" TEXT,
                   "English" TEXT, "Deutsch" TEXT);
CREATE TABLE "Report" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT, "Str_Code" TEXT, "English" TEXT, "Deutsch" TEXT);
INSERT INTO "UI" ("Dialog_ID", "Control_ID", "English", "Deutsch") VALUES
  ('', 'IDC_TOP', 'Top level', 'Oberste Ebene'),
  ('DLG', 'IDC_CANCEL', 'Cancel', 'Abbrechen'),
  ('IDD_ELSEWHERE', 'IDC_ASKED_ONLY_WITHOUT_DATABASE', 'Never shown', 'Nie gezeigt');
INSERT INTO "Report" ("Str_Code", "English", "Deutsch") VALUES
  ('RESULT', 'Result', 'Ergebnis'),
  ('UNIT', 'Temperature in $TemperatureFormat', 'Temperatur in $TemperatureFormat');
)sql";
        const int rc = sqlite3_exec(handle, sql, nullptr, nullptr, nullptr);
        sqlite3_close(handle);
        ASSERT_EQ(rc, SQLITE_OK);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_ =
        std::filesystem::temp_directory_path() / ("localization_" + std::to_string(getpid()));
    EnvGuard dataDir_{"VESK_DATA_DIR", folder_.c_str()};
};

TEST_F(LocalizationLexiconTest, SetLanguageLoadsTheEmptyGroupAndBothTables)
{
    std::string out;
    // Before any language: defaults.
    EXPECT_EQ(loc_->TranslateRep(out, "RESULT", std::string("$RESULT")), 0);
    EXPECT_EQ(out, "$RESULT");

    EXPECT_EQ(loc_->SetLanguage("Deutsch"), 0);
    loc_->Translate(out, "IDC_TOP", "Top level");
    EXPECT_EQ(out, "Oberste Ebene");
    EXPECT_EQ(loc_->TranslateRep(out, "RESULT", std::string("$RESULT")), 0);
    EXPECT_EQ(out, "Ergebnis");
    EXPECT_EQ(loc_->TranslateRep(out, std::string("MISSING"), std::string("$MISSING")), 0);
    EXPECT_EQ(out, "$MISSING");
    out = "unchanged";
    EXPECT_EQ(loc_->TranslateRep(out, "MISSING", nullptr), 3);
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(loc_->TranslateRep(out, nullptr, "d"), 4);

    // The second form loads group "DLG" only; report texts stay in the earlier language.
    EXPECT_EQ(loc_->SetLanguage("English", "IDD_PRINTING"), 0);
    loc_->Translate(out, std::string("IDC_CANCEL"), std::string("d"));
    EXPECT_EQ(out, "Cancel");
    loc_->TranslateRep(out, "RESULT", "d");
    EXPECT_EQ(out, "Ergebnis");
}

TEST_F(LocalizationLexiconTest, LanguageListsComeFromTheLexicon)
{
    std::vector<std::string> ui;
    std::vector<std::string> report;
    EXPECT_EQ(loc_->GetUILanguageList(ui), 0);
    EXPECT_EQ(loc_->GetReportLanguageList(report), 0);
    EXPECT_EQ(ui, (std::vector<std::string>{"English", "Deutsch"}));
    EXPECT_EQ(report, (std::vector<std::string>{"English", "Deutsch"}));
}

TEST_F(LocalizationLexiconTest, AMissingDatabaseGivesDefaults)
{
    std::filesystem::remove_all(folder_);
    std::string out;
    EXPECT_EQ(loc_->SetLanguage("English"), 0);
    // A key of a group no Init loads and no other test asks for: the process-wide cache keeps
    // what earlier tests loaded.
    loc_->Translate(out, "IDC_ASKED_ONLY_WITHOUT_DATABASE", "Asked default");
    EXPECT_EQ(out, "Asked default");
    EXPECT_EQ(loc_->TranslateRep(out, "NOT_THERE", std::string("$NOT_THERE")), 0);
    EXPECT_EQ(out, "$NOT_THERE");
    std::vector<std::string> list;
    EXPECT_EQ(loc_->GetUILanguageList(list), 0);
    EXPECT_TRUE(list.empty());
}

}  // namespace

// A worker formats with a copy taken when it starts: what the process-wide object is set to
// afterwards (another profile loaded by the window) changes none of its language, decimals, date
// formats or unit, and only the worker's thread sees the copy.
TEST_F(LocalizationLexiconTest, ACopyInUseOnAThreadKeepsItsFormatsWhateverIsSetLater)
{
    EnvGuard tz("TZ", "UTC");
    ASSERT_EQ(loc_->SetLanguage("English"), 0);
    loc_->SetFloatPrecision(1);
    loc_->SetDateFormat("yyyy-MM-dd");
    loc_->SetTimeFormat("HH:mm");
    const std::unique_ptr<Localization> copy = loc_->Copy();

    ASSERT_EQ(loc_->SetLanguage("Deutsch"), 0);
    loc_->SetFloatPrecision(3);
    loc_->SetDateFormat("dd.MM.yyyy");
    loc_->SetTemperatureFormat(Localization::kFahrenheit);
    loc_->SetDataTemperatureFormat(Localization::kCelsius);

    const SYSTEMTIME t = TestTime(2024, 5, 14, 6, 30, 0);
    const auto formatted = [&t] {
        Localization* used = Localization::GetInst();
        std::string number, date, text;
        used->TemperatureToString(number, 100.0);
        used->DateTimeToString(date, t);
        used->TranslateRep(text, "RESULT", "$RESULT");
        return number + " | " + date + " | " + text + " | " + used->GetTemperatureFormat();
    };
    std::string onWorker;
    std::thread worker([&] {
        const Localization::ThreadUse own(*copy);
        onWorker = formatted();
    });
    worker.join();
    EXPECT_EQ(onWorker, "100.0 | 2024-05-14 06:30 | Result | \xC2\xB0" "C");
    // The process-wide object, elsewhere and after the worker's use ended, is what was set last.
    EXPECT_EQ(formatted(), "212.000 | 14.05.2024 06:30 | Ergebnis | \xC2\xB0" "F");
    {
        const Localization::ThreadUse own(*copy);
        EXPECT_EQ(Localization::GetInst(), copy.get());
    }
    EXPECT_EQ(Localization::GetInst(), loc_);
    loc_->SetLanguage("English");
}
