// Axis label texts: numbers, local dates and times, weekdays, weeks, pictures, elapsed times.
#include "ClockNights.h"
#include "Generator/AxisLabels.h"
#include "platform/scoped_env.h"
#include "platform/scoped_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <locale.h>
#include <string>

using namespace Generator;

namespace {

// Checks label texts against literal strings, and checks labels made with a recording's clock
// against those made under the matching TZ. The fixture sets TZ to UTC, and single tests put
// another zone or locale on top for a scope. Instants are built as offsets in seconds from this
// Thursday midnight, so an expected text can be worked out by hand.
constexpr double kThursday = 1767225600;  // 2026-01-01 00:00:00 UTC, a Thursday

class AxisLabelsTest : public ::testing::Test {
protected:
    platform::ScopedEnv tz{"TZ", "UTC"};
    LabelFormats builtIn;
};

TEST_F(AxisLabelsTest, NumericLabels)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {{0.5, "0.500"}, {12.5, "12.50"}, {150, "150.0"}, {1200, "1200"}, {-25, "-25.00"},
                 {1, "1.000"},   {0, "0.000"},    {9.9999999, "10.00"}, {-0.25, "-0.250"}, {123456.7, "123457"}};
    // Decimals shrink as the magnitude grows: three below 10, two below 100, one at 150 and none
    // at 1200. The sign does not count, and 9.9999999 must take its decimals from the rounded
    // value, giving "10.00" and not "10.000".
    for (const auto& c : cases) EXPECT_EQ(FormatNumericLabel(c.value), c.text) << c.value;
    EXPECT_EQ(FormatLabel(LABEL_NUMERIC, 12.5, builtIn), "12.50");
    // Infinity has no digits to show and gives an empty label.
    EXPECT_EQ(FormatNumericLabel(1.0 / 0.0), "");
    // A comma-decimal process locale changes nothing.
    platform::ScopedLocale german("de_DE.UTF-8");
    // The skip sits after the locale-independent checks, so those have run even where the German
    // locale is absent.
    if (!german.Ok()) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(FormatNumericLabel(12.5), "12.50");
    EXPECT_EQ(FormatLabel(LABEL_TIME, kThursday + 3723, builtIn), "01:02:03");
}

TEST_F(AxisLabelsTest, TimeLabelsByType)
{
    // The rows near 86399.99 bracket the rounding: a time 0.005 s short of midnight carries into
    // the next day, one 0.02 s short does not. Negative times show as 0, and the unknown type 55
    // gives an empty text.
    const double t = kThursday + 13 * 3600 + 5 * 60 + 9;  // 13:05:09
    const struct {
        int type;
        double value;
        const char* text;
    } cases[] = {
        {LABEL_DATE_TIME, t, "01/01/26 13:05:09"},
        {LABEL_DATE, t, "01/01/26"},
        {LABEL_TIME, t, "13:05:09"},
        {LABEL_TIME, 86399.995, "00:00:00"},  // the next second
        {LABEL_DATE_TIME, 86399.995, "02/01/70 00:00:00"},
        {LABEL_TIME, 86399.98, "23:59:59"},
        {LABEL_TIME, -500, "00:00:00"},
        {LABEL_WEEKDAY_NUMBER, t, "4"},
        {LABEL_WEEKDAY_NUMBER, t + 3 * 86400, "7"},  // Sunday
        {LABEL_WEEKDAY_NUMBER, t + 4 * 86400, "1"},  // Monday
        {LABEL_WEEK, t, "1"},                        // before the first Monday
        {LABEL_WEEK, t + 4 * 86400, "2"},
        {LABEL_MONTH, t, "01"},
        {LABEL_YEAR, t, "2026"},
        {LABEL_HOUR, t, "13"},
        {LABEL_MINUTE, t, "05"},
        {LABEL_WEEKDAY_NAME, t, "Thursday"},
        {LABEL_MONTH_NAME, t, "January"},
        {55, t, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatLabel(c.type, c.value, builtIn), c.text) << c.type << " " << c.value;
    EXPECT_EQ(FormatLabel(LABEL_TIME, 1.0 / 0.0, builtIn), "");
}

TEST_F(AxisLabelsTest, LabelsShowLocalTime)
{
    platform::ScopedEnv berlin("TZ", "Europe/Berlin");
    // Berlin is one hour ahead of UTC in January, so UTC midnight reads 01:00.
    EXPECT_EQ(FormatLabel(LABEL_DATE_TIME, kThursday, builtIn), "01/01/26 01:00:00");
}

// With the recording's clock a label names what a PC kept by that clock names, whatever the PC's
// own zone: around both changes of the clock, at the turn of the year and of a week.
TEST_F(AxisLabelsTest, TheRecordingsClockNamesWhatAPcInItsZoneNames)
{
    constexpr double kSpring = GeneratorTest::kSpring2026;
    constexpr double kAutumn = GeneratorTest::kAutumn2026;
    const auto berlin = std::make_shared<const platform::RecordingClock>(GeneratorTest::Berlin2026());
    const auto plusOne = std::make_shared<const platform::RecordingClock>(GeneratorTest::PlusOne());
    // Each row pairs a clock with the zone it must imitate and a different zone for the PC. Names
    // under Etc have inverted signs: Etc/GMT-1 is one hour ahead of UTC.
    const struct {
        std::shared_ptr<const platform::RecordingClock> clock;
        const char* recording;
        const char* pc;
    } clocks[] = {{berlin, "Europe/Berlin", "UTC"}, {berlin, "Europe/Berlin", "America/New_York"},
                  {plusOne, "Etc/GMT-1", "Europe/Berlin"}};
    // Instants lie just before, at and after each clock change. The last two are 23:30 UTC on 31
    // December and on Sunday 4 January, which is already 00:30 of the new year and of Monday one
    // hour further east; a label that used UTC would name the wrong year or week.
    const double instants[] = {kSpring - 1, kSpring, kSpring + 1800, kAutumn - 1800, kAutumn - 1, kAutumn,
                               kAutumn + 1800, kThursday - 1800, kThursday + 4 * 86400 - 1800};
    const LabelFormats pictures{"dddd d MMMM yyyy", "hh:mm:ss tt", "AM", "PM"};
    for (const auto& c : clocks) {
        for (const LabelFormats& formats : {builtIn, pictures}) {
            // The loop relies on the label types from LABEL_DATE_TIME to LABEL_MINUTE being
            // consecutive integers.
            for (int type = LABEL_DATE_TIME; type <= LABEL_MINUTE; ++type) {
                for (const double t : instants) {
                    std::string expected;
                    {
                        platform::ScopedEnv zone("TZ", c.recording);
                        // These formats carry no clock, so the text follows TZ and serves as the
                        // reference. The inner block ends the recording's zone before the PC's
                        // zone is set.
                        expected = FormatLabel(type, t, formats);
                    }
                    platform::ScopedEnv zone("TZ", c.pc);
                    LabelFormats byClock = formats;
                    byClock.clock = c.clock;
                    EXPECT_EQ(FormatLabel(type, t, byClock), expected) << c.recording << " on " << c.pc << ", type " << type << " at " << t;
                }
            }
        }
    }
}

TEST_F(AxisLabelsTest, NamesComeFromTheUserLocaleWithoutTouchingTheProcess)
{
    platform::ScopedEnv lang("LC_ALL", "de_DE.UTF-8");
    // Created only to find out whether the locale is installed, then freed at once; the labels
    // must find German names through LC_ALL.
    const locale_t german = newlocale(LC_TIME_MASK, "de_DE.UTF-8", locale_t{});
    if (german == locale_t{}) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    freelocale(german);
    // Called with null, setlocale only queries. The name is copied because a later call may
    // overwrite the returned string.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    EXPECT_EQ(FormatLabel(LABEL_WEEKDAY_NAME, kThursday, builtIn), "Donnerstag");
    // Forty days after 1 January is 10 February.
    EXPECT_EQ(FormatLabel(LABEL_MONTH_NAME, kThursday + 40 * 86400, builtIn), "Februar");
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

TEST_F(AxisLabelsTest, PicturesAndDesignators)
{
    const long long t = static_cast<long long>(kThursday) + 13 * 3600 + 5 * 60 + 9;
    LabelFormats f{"dd/MM/yy", "hh:mm:ss tt", "AM", "PM"};
    // The first argument picks the parts: 0 gives date and time, 1 the date, 2 the time.
    // Lower-case hh is the 12-hour clock, so 13 shows as 01 and, in the next check, hour 0 as 12.
    EXPECT_EQ(FormatTime(0, t, f), "01/01/26 01:05:09 PM");
    EXPECT_EQ(FormatTime(2, t - 13 * 3600, f), "12:05:09 AM");
    f.timeFormat = "H:mm t";
    EXPECT_EQ(FormatTime(2, t, f), "13:05 P");
    f.amText.clear();
    // An empty designator prints nothing, but the blank before it belongs to the picture and
    // stays.
    EXPECT_EQ(FormatTime(2, t - 13 * 3600, f), "0:05 ");
    EXPECT_EQ(FormatDatePicture("d MMMM yyyy", t), "1 January 2026");
    EXPECT_EQ(FormatDatePicture("dddd d/M/y", t), "Thursday 1/1/26");
    // Quoted text is copied as it stands, so the 01 after the W is the month from MM, not a week
    // number.
    EXPECT_EQ(FormatDatePicture("yyyy'-W'MM", t), "2026-W01");
    // A doubled quote inside quoted text stands for one quote.
    EXPECT_EQ(FormatDatePicture("'it''s' dd", t), "it's 01");
    EXPECT_EQ(FormatTimePicture("HH'h'mm", t), "13h05");
    // Empty pictures select the built-in formats.
    EXPECT_EQ(FormatTime(1, t, LabelFormats{}), "01/01/26");
    EXPECT_EQ(FormatTime(2, t, LabelFormats{}), "13:05:09");
}

TEST_F(AxisLabelsTest, DesignatorsPrintAsTheyStand)
{
    const long long am = static_cast<long long>(kThursday) + 30 * 60;  // 00:30
    const long long pm = am + 13 * 3600;                               // 13:30
    struct Case {
        const char* picture;
        const char* amText;
        const char* pmText;
        long long t;
        const char* expected;
    };
    // The afternoon rows pick the second designator, the others the first. In the last row a
    // doubled quote in a designator prints as two, unlike in a picture.
    const Case cases[] = {
        // The short designator is a whole character, never the first byte of one.
        {"hh:mm t", "\u5348\u524d", "\u5348\u5f8c", am, "12:30 \u5348"},
        {"hh:mm t", "\u5348\u524d", "\u5348\u5f8c", pm, "01:30 \u5348"},
        {"hh:mm tt", "\u5348\u524d", "\u5348\u5f8c", pm, "01:30 \u5348\u5f8c"},
        {"t hh:mm", "\u00e4m", "pm", am, "\u00e4 12:30"},
        {"hh:mm t", "\U0001F319x", "pm", am, "12:30 \U0001F319"},
        // Letters of a designator are not read as picture codes ...
        {"hh:mm tt", "hm", "ss", am, "12:30 hm"},
        // ... nor do its quotes end the literal.
        {"hh:mm tt", "a'm", "p'm", am, "12:30 a'm"},
        {"hh:mm tt", "a'm", "p'm", pm, "01:30 p'm"},
        {"hh:mm t", "'m", "pm", am, "12:30 '"},
        {"tt hh", "it''s", "pm", am, "it''s 12"},
    };
    for (const Case& c : cases) {
        const LabelFormats f{"", c.picture, c.amText, c.pmText};
        EXPECT_EQ(FormatTime(2, c.t, f), c.expected) << c.picture << " / " << c.amText;
    }
}

TEST_F(AxisLabelsTest, ElapsedLabels)
{
    EXPECT_EQ(FormatElapsed(0), "00 00:00:00");
    EXPECT_EQ(FormatElapsed(86400 + 2 * 3600 + 3), "01 02:00:03");
    // Elapsed time drops the fraction: 3.99 seconds show as 03.
    EXPECT_EQ(FormatElapsed(86400 + 2 * 3600 + 3.99), "01 02:00:03");
    EXPECT_EQ(FormatElapsed(15 * 86400 + 23 * 3600 + 59 * 60 + 59), "15 23:59:59");
    EXPECT_EQ(FormatElapsed(-5), "00 00:00:00");
    // NaN shows as zero elapsed time, like the negative value above.
    EXPECT_EQ(FormatElapsed(0.0 / 0.0), "00 00:00:00");
}

}  // namespace
