// Instants and calendar steps of the survey computations, in a zone with daylight saving.
#include <gtest/gtest.h>

#include "Docwright/SurveyTime.h"
#include "platform/scoped_env.h"
#include "survey_fixture.h"

namespace {

using Docwright::CalendarError;
using Docwright::CalendarSeconds;
using Docwright::InstantMs;
using Docwright::LocalFromCalendarSeconds;

TEST(SurveyTime, InstantsOfTimesThatDoNotConvertAreZero)
{
    EXPECT_EQ(InstantMs(SYSTEMTIME{}), 0);
    EXPECT_EQ(InstantMs(SYSTEMTIME{2024, 13, 0, 1, 0, 0, 0, 0}), 0);
    EXPECT_EQ(InstantMs(SYSTEMTIME{1601, 1, 0, 1, 0, 0, 0, 5}), 5);
    EXPECT_EQ(InstantMs(SYSTEMTIME{1601, 1, 0, 2, 0, 0, 0, 0}), 86'400'000);
    EXPECT_EQ(Docwright::ShiftMs(SYSTEMTIME{2024, 2, 0, 29, 23, 59, 59, 999}, 1), (SYSTEMTIME{2024, 3, 5, 1, 0, 0, 0, 0}));
}

TEST(SurveyTime, CalendarStepsCountElapsedSecondsAcrossDaylightSaving)
{
    platform::ScopedEnv zone("TZ", "Europe/Berlin");
    // 01:30 winter time plus one hour of elapsed time is 03:30 summer time.
    const SYSTEMTIME before{2024, 3, 0, 31, 1, 30, 0, 250};
    const std::int64_t seconds = CalendarSeconds(before);
    EXPECT_EQ(seconds, 1711845000);  // 00:30 UTC; the milliseconds are dropped
    const SYSTEMTIME after = LocalFromCalendarSeconds(seconds + 3600);
    EXPECT_EQ(after.wHour, 3);
    EXPECT_EQ(after.wMinute, 30);
    EXPECT_EQ(after.wMilliseconds, 0);
}

TEST(SurveyTime, CalendarRefusesFieldsOutOfRange)
{
    platform::ScopedEnv zone("TZ", "UTC");
    const SYSTEMTIME bad[] = {
        {2024, 13, 0, 1, 0, 0, 0, 0}, {2024, 0, 0, 1, 0, 0, 0, 0},  {2023, 2, 0, 29, 0, 0, 0, 0},
        {2024, 4, 0, 31, 0, 0, 0, 0}, {2024, 3, 0, 14, 24, 0, 0, 0}, {2024, 3, 0, 14, 10, 60, 0, 0},
        {2024, 3, 0, 14, 10, 0, 60, 0}, {2024, 3, 0, 0, 10, 0, 0, 0}, {40000, 1, 0, 1, 0, 0, 0, 0},
    };
    for (const SYSTEMTIME& t : bad) {
        SCOPED_TRACE(docwright_test::Text(t));
        EXPECT_THROW(CalendarSeconds(t), CalendarError);
    }
    // Before 1900 everything is the zero point, whatever the fields say.
    EXPECT_EQ(CalendarSeconds(SYSTEMTIME{1899, 13, 0, 40, 0, 0, 0, 0}), 0);
    EXPECT_EQ(CalendarSeconds(SYSTEMTIME{2024, 2, 0, 29, 12, 0, 0, 0}), 1709208000);
}

using CalendarFaultTest = docwright_test::SurveyTest;

TEST_F(CalendarFaultTest, AFixedStartOutOfRangeEndsPrepareWithOne)
{
    const std::string tag = AddTc(0);
    Series(tag, docwright_test::At(10, 0), 60, std::vector<double>(60, 100.0));
    AddSetpoint(0, 100.0, -5.0, 5.0, 0, SYSTEMTIME{2024, 3, 0, 14, 10, 75, 0, 0});
    EXPECT_EQ(Prepare(), Docwright::CALC_FAILED);
}

}  // namespace
