// Instants and calendar steps of the survey computations, in a zone with daylight saving.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Docwright/SurveyTime.h"
#include "platform/scoped_env.h"
#include "platform/systemtime.h"
#include "survey_fixture.h"

namespace {

using Docwright::CalendarError;
using Docwright::SurveyClock;
using Docwright::TypedInstantMs;

TEST(SurveyTime, InstantsOfTimesThatDoNotConvertAreZero)
{
    const platform::ScopedEnv zone("TZ", "UTC");
    const SurveyClock pc = SurveyClock::PcZone();
    EXPECT_EQ(pc.InstantMs(SYSTEMTIME{}), 0);
    EXPECT_EQ(pc.InstantMs(SYSTEMTIME{2024, 13, 0, 1, 0, 0, 0, 0}), 0);
    EXPECT_EQ(pc.InstantMs(SYSTEMTIME{1601, 1, 0, 1, 0, 0, 0, 5}), 5);
    EXPECT_EQ(pc.InstantMs(SYSTEMTIME{1601, 1, 0, 2, 0, 0, 0, 0}), 86'400'000);
    EXPECT_EQ(pc.Fields(pc.InstantMs(SYSTEMTIME{2024, 2, 0, 29, 23, 59, 59, 999}) + 1),
              (SYSTEMTIME{2024, 3, 5, 1, 0, 0, 0, 0}));
    // No instant has no fields.
    EXPECT_EQ(pc.Fields(0), SYSTEMTIME{});
}

TEST(SurveyTime, TypedTimesCountElapsedSecondsAcrossDaylightSaving)
{
    platform::ScopedEnv zone("TZ", "Europe/Berlin");
    const SurveyClock pc = SurveyClock::PcZone();
    // 01:30 winter time plus one hour of elapsed time is 03:30 summer time.
    const SYSTEMTIME before{2024, 3, 0, 31, 1, 30, 0, 250};
    const std::int64_t instant = TypedInstantMs(pc, before);
    const std::int64_t unixEpoch = platform::ToMillis1601(SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0});
    EXPECT_EQ(instant - unixEpoch, 1711845000'250);  // 00:30:00.250 UTC
    EXPECT_EQ(Docwright::WholeSecondMs(instant) - unixEpoch, 1711845000'000);
    const SYSTEMTIME after = pc.Fields(Docwright::WholeSecondMs(instant) + 3'600'000);
    EXPECT_EQ(after.wHour, 3);
    EXPECT_EQ(after.wMinute, 30);
    EXPECT_EQ(after.wMilliseconds, 0);
}

// A clock time of 2024 with its day of the week, as conversions give it.
SYSTEMTIME Berlin(int month, int day, int hour, int minute, int second = 0)
{
    const SYSTEMTIME fields{2024, static_cast<std::uint16_t>(month), 0, static_cast<std::uint16_t>(day),
                            static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute),
                            static_cast<std::uint16_t>(second), 0};
    return *platform::FromMillis1601(platform::ToMillis1601(fields));
}

// Instants are the time that passed: the night the clocks skip an hour, 01:59 and 03:00 are a
// minute apart; the night they repeat one, 01:59 and 03:00 are two hours apart, and a clock time
// of the repeated hour is its second pass. Each converts back to the clock time it came from.
TEST(SurveyTime, InstantsAreTheTimeThatPassedAcrossBothChanges)
{
    const platform::ScopedEnv zone("TZ", "Europe/Berlin");
    const SurveyClock pc = SurveyClock::PcZone();
    struct Case {
        const char* night;
        SYSTEMTIME from, to;
        std::int64_t elapsedMs;
    } const cases[] = {
        {"spring, 01:59 to 03:00", Berlin(3, 31, 1, 59), Berlin(3, 31, 3, 0), 60'000},
        {"spring, over the whole night", Berlin(3, 30, 23, 30), Berlin(3, 31, 5, 30), 5 * 3'600'000},
        {"autumn, 01:59 to 03:00", Berlin(10, 27, 1, 59), Berlin(10, 27, 3, 0), 2 * 3'600'000 + 60'000},
        {"autumn, 02:30 (second pass) to 03:00", Berlin(10, 27, 2, 30), Berlin(10, 27, 3, 0), 30 * 60'000},
        {"a summer day", Berlin(7, 1, 6, 0), Berlin(7, 1, 10, 59), 299 * 60'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.night);
        EXPECT_EQ(pc.InstantMs(c.to) - pc.InstantMs(c.from), c.elapsedMs);
        EXPECT_EQ(pc.Fields(pc.InstantMs(c.from)), c.from);
        EXPECT_EQ(pc.Fields(pc.InstantMs(c.to)), c.to);
        EXPECT_EQ(pc.Fields(pc.InstantMs(c.from) + c.elapsedMs), c.to);
    }
    // The instant of the spring change itself is the first clock time after the skipped hour.
    EXPECT_EQ(pc.Fields(pc.InstantMs(Berlin(3, 31, 1, 59, 59)) + 1000), Berlin(3, 31, 3, 0));
    EXPECT_EQ(pc.InstantMs(Berlin(1, 15, 12, 0)),
              platform::ToMillis1601(SYSTEMTIME{2024, 1, 0, 15, 11, 0, 0, 0}));  // 11:00 UTC
}

// The hour the clock goes back shows its fields twice, so fields alone name the second pass: a
// time of the first pass is kept as its instant and turned into fields only to be printed. By the
// PC's zone and by a recording's clock alike, every minute of the autumn night gives the fields
// the clock shows then, and those of the first pass stand for the second.
TEST(SurveyTime, FieldsOfTheRepeatedHourNameItsSecondPass)
{
    // 2024-10-27 01:00 UTC: Berlin's clocks go from 03:00 summer time back to 02:00.
    const std::int64_t change = platform::ToMillis1601(SYSTEMTIME{2024, 10, 0, 27, 1, 0, 0, 0});
    Docwright::RecordingClock berlin;
    berlin.Changes = {change};
    berlin.Offsets = {2 * 3'600'000, 3'600'000};
    for (const bool byClock : {false, true}) {
        SCOPED_TRACE(byClock ? "the recording's clock, the PC at UTC" : "the PC's zone");
        const platform::ScopedEnv zone("TZ", byClock ? "UTC" : "Europe/Berlin");
        const SurveyClock clock = byClock ? SurveyClock::Of(berlin) : SurveyClock::PcZone();
        int firstPass = 0;
        for (std::int64_t at = change - 3 * 3'600'000; at <= change + 3 * 3'600'000; at += 60'000) {
            const SYSTEMTIME t = clock.Fields(at);
            ASSERT_EQ(platform::ToMillis1601(t), at + (at < change ? 2 : 1) * 3'600'000) << at - change;
            const bool first = at >= change - 3'600'000 && at < change;
            ASSERT_EQ(clock.InstantMs(t), first ? at + 3'600'000 : at) << at - change;
            firstPass += first ? 1 : 0;
        }
        EXPECT_EQ(firstPass, 60);
    }
}

// The engine's clock milliseconds become the same instants InstantMs gives, one by one and in
// runs over a change; at UTC they already are the instants, and the run is read in place.
TEST(SurveyTime, ClockMillisecondsOfReadingsBecomeInstants)
{
    std::vector<SYSTEMTIME> clock;
    for (int minute = 0; minute < 6 * 60; ++minute) {
        const std::int64_t ms = platform::ToMillis1601(Berlin(3, 30, 23, 0)) + std::int64_t{minute} * 60'000;
        const SYSTEMTIME t = *platform::FromMillis1601(ms);
        if (t.wMonth == 3 && t.wDay == 31 && t.wHour == 2) continue;  // skipped by the clocks
        clock.push_back(t);
    }
    std::vector<std::int64_t> local;
    for (const SYSTEMTIME& t : clock) local.push_back(platform::ToMillis1601(t));
    // One clock value through every zone: it follows TZ as it changes.
    const SurveyClock pc = SurveyClock::PcZone();
    for (const char* tz : {"UTC", "Europe/Berlin", "America/New_York", "UTC"}) {
        SCOPED_TRACE(tz);
        const platform::ScopedEnv zone("TZ", tz);
        std::vector<std::int64_t> instants(local.size());
        pc.InstantsOfLocalMs(local.data(), local.size(), instants.data());
        for (std::size_t i = 0; i < clock.size(); ++i) ASSERT_EQ(instants[i], pc.InstantMs(clock[i])) << i;
        std::vector<std::int64_t> back(local.size());
        pc.LocalMsOfInstants(instants.data(), instants.size(), back.data());
        EXPECT_EQ(back, local);
        EXPECT_EQ(pc.LocalMsAreInstants(local.front(), local.back()), std::string(tz) == "UTC");
        std::int64_t zero = 0;
        pc.InstantsOfLocalMs(&zero, 1, &zero);
        EXPECT_EQ(zero, 0);
    }
    const platform::ScopedEnv zone("TZ", "Europe/Berlin");
    // In place, as the creator converts a buffer of its own.
    pc.InstantsOfLocalMs(local.data(), local.size(), local.data());
    for (std::size_t i = 1; i < local.size(); ++i) EXPECT_EQ(local[i] - local[i - 1], 60'000) << i;
}

// Only the clock times the end of daylight saving shows twice are found, where a period takes in
// any of them; the night the clocks skip an hour holds none.
TEST(SurveyTime, TheRepeatedHourIsFoundWhereAPeriodTakesItIn)
{
    const platform::ScopedEnv zone("TZ", "Europe/Berlin");
    const SurveyClock pc = SurveyClock::PcZone();
    struct Case {
        const char* period;
        SYSTEMTIME from, to;
        bool found;
    } const cases[] = {
        {"over the autumn night", Berlin(10, 27, 0, 30), Berlin(10, 27, 5, 29), true},
        {"from inside the repeated hour", Berlin(10, 27, 2, 30), Berlin(10, 27, 5, 0), true},
        {"up to inside it", Berlin(10, 26, 20, 0), Berlin(10, 27, 2, 0), true},
        {"a week over it", Berlin(10, 21, 0, 0), Berlin(10, 28, 0, 0), true},
        {"ending just before it", Berlin(10, 26, 20, 0), Berlin(10, 27, 1, 59, 59), false},
        {"beginning when it is over", Berlin(10, 27, 3, 0), Berlin(10, 27, 9, 0), false},
        {"over the spring night", Berlin(3, 30, 23, 30), Berlin(3, 31, 4, 29), false},
        {"a summer day", Berlin(7, 1, 6, 0), Berlin(7, 1, 10, 59), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        const std::optional<Docwright::RepeatedHour> hour = pc.RepeatedHourIn(c.from, c.to);
        ASSERT_EQ(hour.has_value(), c.found);
        if (!c.found) continue;
        EXPECT_EQ(hour->From, Berlin(10, 27, 2, 0));
        EXPECT_EQ(hour->Until, Berlin(10, 27, 3, 0));
    }
    const platform::ScopedEnv utc("TZ", "UTC");
    EXPECT_FALSE(pc.RepeatedHourIn(Berlin(10, 21, 0, 0), Berlin(10, 28, 0, 0)).has_value());
}

// The clock a recording was kept by decides every conversion made through it, whatever the PC's
// zone: the central European clock of 2024 gives on any PC what the PC in Berlin gives by its own
// rules, and a clock an hour ahead all year, used beside it, has neither change. Nothing of one
// clock reaches another, nor the PC's zone.
TEST(SurveyTime, TheRecordingsClockDecidesWhateverThePcsZone)
{
    const auto utc = [](int month, int day, int hour) {
        return platform::ToMillis1601(SYSTEMTIME{2024, static_cast<std::uint16_t>(month), 0,
                                                 static_cast<std::uint16_t>(day), static_cast<std::uint16_t>(hour), 0,
                                                 0, 0});
    };
    const SurveyClock berlin = SurveyClock::Of({{utc(3, 31, 1), utc(10, 27, 1)}, {3'600'000, 7'200'000, 3'600'000}});
    const SurveyClock plusOne = SurveyClock::Of({{}, {3'600'000}});
    const SYSTEMTIME times[] = {Berlin(3, 30, 23, 30), Berlin(3, 31, 1, 59), Berlin(3, 31, 3, 0), Berlin(7, 1, 6, 0),
                                Berlin(10, 27, 1, 59), Berlin(10, 27, 2, 30), Berlin(10, 27, 3, 0)};
    std::vector<std::int64_t> byBerlin;
    {
        const platform::ScopedEnv zone("TZ", "Europe/Berlin");
        const SurveyClock pc = SurveyClock::PcZone();
        for (const SYSTEMTIME& t : times) byBerlin.push_back(pc.InstantMs(t));
    }
    for (const char* pcZone : {"UTC", "Asia/Tokyo", "America/New_York", "Europe/Berlin"}) {
        SCOPED_TRACE(pcZone);
        const platform::ScopedEnv zone("TZ", pcZone);
        const SurveyClock pc = SurveyClock::PcZone();
        const std::int64_t pcs = pc.InstantMs(Berlin(7, 1, 6, 0));
        for (std::size_t i = 0; i < std::size(times); ++i) {
            EXPECT_EQ(berlin.InstantMs(times[i]), byBerlin[i]) << i;
            EXPECT_EQ(berlin.Fields(byBerlin[i]), times[i]) << i;
        }
        const auto hour = berlin.RepeatedHourIn(Berlin(10, 27, 0, 30), Berlin(10, 27, 5, 29));
        ASSERT_TRUE(hour.has_value());
        EXPECT_EQ(hour->From, Berlin(10, 27, 2, 0));
        EXPECT_EQ(hour->Until, Berlin(10, 27, 3, 0));
        EXPECT_FALSE(berlin.RepeatedHourIn(Berlin(3, 30, 23, 30), Berlin(3, 31, 4, 29)).has_value());
        // A clock time the recording's clock skipped takes the offset before the change.
        EXPECT_EQ(berlin.InstantMs(Berlin(3, 31, 2, 30)), utc(3, 31, 1) + 30 * 60'000);
        EXPECT_EQ(plusOne.InstantMs(Berlin(3, 31, 3, 0)) - plusOne.InstantMs(Berlin(3, 31, 1, 59)), 61 * 60'000);
        EXPECT_EQ(plusOne.InstantMs(Berlin(10, 27, 3, 0)) - plusOne.InstantMs(Berlin(10, 27, 1, 59)), 61 * 60'000);
        EXPECT_FALSE(plusOne.RepeatedHourIn(Berlin(10, 27, 0, 30), Berlin(10, 27, 5, 29)).has_value());
        EXPECT_EQ(plusOne.InstantMs(Berlin(7, 1, 6, 0)), utc(7, 1, 5));
        EXPECT_EQ(berlin.InstantMs(Berlin(7, 1, 6, 0)), utc(7, 1, 4));
        // A recording kept at UTC lends its instants whatever the PC's zone, over days too; one
        // with a change inside the stretch, or an offset, does not.
        const SurveyClock atUtc = SurveyClock::Of({{utc(10, 27, 1)}, {0, 3'600'000}});
        EXPECT_TRUE(atUtc.LocalMsAreInstants(utc(10, 20, 0), utc(10, 27, 0)));
        EXPECT_FALSE(atUtc.LocalMsAreInstants(utc(10, 20, 0), utc(10, 28, 0)));
        EXPECT_FALSE(plusOne.LocalMsAreInstants(utc(10, 20, 0), utc(10, 21, 0)));
        // The PC's zone is untouched by the clocks used beside it.
        EXPECT_EQ(pc.InstantMs(Berlin(7, 1, 6, 0)), pcs);
        EXPECT_EQ(pc.Recording(), nullptr);
    }
}

TEST(SurveyTime, TypedTimesRefuseFieldsOutOfRange)
{
    platform::ScopedEnv zone("TZ", "UTC");
    const SurveyClock pc = SurveyClock::PcZone();
    const SYSTEMTIME bad[] = {
        {2024, 13, 0, 1, 0, 0, 0, 0}, {2024, 0, 0, 1, 0, 0, 0, 0},  {2023, 2, 0, 29, 0, 0, 0, 0},
        {2024, 4, 0, 31, 0, 0, 0, 0}, {2024, 3, 0, 14, 24, 0, 0, 0}, {2024, 3, 0, 14, 10, 60, 0, 0},
        {2024, 3, 0, 14, 10, 0, 60, 0}, {2024, 3, 0, 0, 10, 0, 0, 0}, {40000, 1, 0, 1, 0, 0, 0, 0},
    };
    for (const SYSTEMTIME& t : bad) {
        SCOPED_TRACE(docwright_test::Text(t));
        EXPECT_THROW(TypedInstantMs(pc, t), CalendarError);
    }
    // Before 1900 no time is typed, whatever the fields say.
    EXPECT_EQ(TypedInstantMs(pc, SYSTEMTIME{1899, 13, 0, 40, 0, 0, 0, 0}), 0);
    EXPECT_EQ(TypedInstantMs(pc, SYSTEMTIME{2024, 2, 0, 29, 12, 0, 0, 0}),
              platform::ToMillis1601(SYSTEMTIME{2024, 2, 0, 29, 12, 0, 0, 0}));
}

using CalendarFaultTest = docwright_test::SurveyTest;

// Readings of the hour the clocks repeat carry the times of two moments: the computation stops
// naming that hour and the thermocouple, where one without readings there is measured on the time
// that passed (see the ramp-up and lag across a clock change).
TEST_F(CalendarFaultTest, ReadingsInTheHourTheClocksRepeatAreRefusedNamingIt)
{
    const platform::ScopedEnv zone("TZ", "Europe/Berlin");
    def.ReportStart = SYSTEMTIME{2026, 10, 0, 25, 1, 0, 0, 0};
    def.ReportEnd = SYSTEMTIME{2026, 10, 0, 25, 5, 0, 0, 0};
    const std::string tag = AddTc(0);
    Series(tag, def.ReportStart, 60, std::vector<double>(4 * 60, 100.0));
    AddSetpoint(0, 100.0, -5.0, 5.0, 1);
    EXPECT_EQ(Prepare(), Docwright::CALC_NO_DATA);
    // The text's key, with no lexicon here (the shipped text names the hour: see the broken
    // recording samples), and the tag.
    EXPECT_EQ(context.ErrorText(), "$Error.RepeatedClockHour");
    EXPECT_EQ(context.Failure().Tag, tag);
    EXPECT_EQ(context.FindSetpointResult(0), nullptr);
}

TEST_F(CalendarFaultTest, AFixedStartOutOfRangeEndsPrepareWithOne)
{
    const std::string tag = AddTc(0);
    Series(tag, docwright_test::At(10, 0), 60, std::vector<double>(60, 100.0));
    AddSetpoint(0, 100.0, -5.0, 5.0, 0, SYSTEMTIME{2024, 3, 0, 14, 10, 75, 0, 0});
    EXPECT_EQ(Prepare(), Docwright::CALC_FAILED);
}

}  // namespace
