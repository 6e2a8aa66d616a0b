// The look before a report start reads a short stretch before a long hold first: it must give
// exactly the answer a read over the whole hold gives, and read no further than the stretch needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Docwright/LeadIn.h"
#include "platform/scoped_env.h"
#include "platform/systemtime.h"

namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr double kBad = std::numeric_limits<double>::quiet_NaN();

const SYSTEMTIME kStart{2024, 5, 2, 14, 12, 0, 0, 0};
const std::int64_t kStartMs = platform::ToMillis1601(kStart);

struct Sample {
    std::int64_t at = 0;
    double value = 0.0;
};

// A recording every `step` from `first` to `last` (ms before the start, negative after it) of what
// `value` gives at each time (ms before the start).
std::vector<Sample> Record(std::int64_t first, std::int64_t last, std::int64_t step,
                           const std::function<double(std::int64_t before)>& value)
{
    std::vector<Sample> out;
    for (std::int64_t before = first; before >= last; before -= step) out.push_back({kStartMs - before, value(before)});
    return out;
}

// Hands each name's recording over from..to, as the data engine lends a plug-in's cache, and notes
// how far back it was asked to read.
struct FakeSource {
    std::map<std::string, std::vector<Sample>> recordings;
    std::int64_t earliestFrom = std::numeric_limits<std::int64_t>::max();
    // Lends the readings to keep, as a read on a connection of its own does: a longer window then
    // reads only the stretch before them.
    bool keep = false;
    std::int64_t readMs = 0;  // the stretches asked, in all

    Docwright::LeadInReader Reader()
    {
        Docwright::LeadInReader reader;
        reader.Read = [this](const std::vector<std::string>& names, std::int64_t fromMs, std::int64_t toMs,
                             const Docwright::SurveyClock&, const Docwright::LeadInVisit& each) {
            earliestFrom = std::min(earliestFrom, fromMs);
            readMs += toMs - fromMs;
            struct Held {
                std::vector<std::int64_t> times;
                std::vector<double> values;
            };
            for (std::size_t n = 0; n < names.size(); ++n) {
                const auto held = std::make_shared<Held>();
                for (const Sample& s : recordings[names[n]])
                    if (s.at >= fromMs && s.at <= toMs) {
                        held->times.push_back(s.at);
                        held->values.push_back(s.value);
                    }
                Docwright::LeadInReadings lent;
                lent.Times = held->times.data();
                lent.Values = held->values.data();
                lent.Count = held->times.size();
                if (keep) lent.Keep = held;
                each(n, lent, {});
            }
            return true;
        };
        return reader;
    }
};

struct Case {
    const char* name;
    std::vector<Sample> tc1;
    std::vector<Sample> tc2;
    Docwright::LeadIn::Kind what;
    std::int64_t cameAt;  // ms before the start, CAME_BEFORE only
    bool within;
    std::int64_t mostRead;  // how far back a look over a hold of a day reads, at most (a thermocouple
                            // outside the band is walked through its whole stretch)
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

double Step(std::int64_t before, std::int64_t within) { return before <= within ? 400.0 : 300.0; }

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    // Within the band for the last five minutes: two hours read settle it.
    cases.push_back({"within for minutes",
                     Record(30 * kHour, -kHour, kSecond, [](std::int64_t b) { return Step(b, 5 * kMinute); }),
                     Record(30 * kHour, -kHour, kSecond, [](std::int64_t b) { return Step(b, 3 * kMinute); }),
                     Docwright::LeadIn::CAME_BEFORE, 5 * kMinute, true, 2 * kHour});
    // Within for five hours: beyond the short read, found over the hold.
    cases.push_back({"within for hours",
                     Record(30 * kHour, -kHour, kSecond, [](std::int64_t b) { return Step(b, 5 * kHour); }),
                     Record(30 * kHour, -kHour, kSecond, [](std::int64_t b) { return Step(b, 4 * kHour); }),
                     Docwright::LeadIn::CAME_BEFORE, 5 * kHour, true, 24 * kHour});
    // Readings every five minutes, the coming within at the short read's edge: its steps beside
    // it lie before that read.
    cases.push_back({"five-minute readings, within from the short read's edge",
                     Record(30 * kHour, -kHour, 5 * kMinute, [](std::int64_t b) { return Step(b, 115 * kMinute); }),
                     Record(30 * kHour, -kHour, 5 * kMinute, [](std::int64_t b) { return Step(b, 20 * kMinute); }),
                     Docwright::LeadIn::CAME_BEFORE, 115 * kMinute, true, 24 * kHour});
    // Readings every five minutes, within the band from 200 minutes back, then every second from
    // the short read's second reading on: at its edge the slow step looks like a break, which the
    // five-minute steps before it say it is not.
    {
        std::vector<Sample> slow = Record(30 * kHour, 120 * kMinute, 5 * kMinute,
                                          [](std::int64_t b) { return Step(b, 200 * kMinute); });
        const std::vector<Sample> fast = Record(115 * kMinute, -kHour, kSecond, [](std::int64_t) { return 400.0; });
        slow.insert(slow.end(), fast.begin(), fast.end());
        cases.push_back({"slow readings, then fast ones at the short read's edge", slow,
                         Record(30 * kHour, -kHour, kSecond, [](std::int64_t b) { return Step(b, 3 * kMinute); }),
                         Docwright::LeadIn::CAME_BEFORE, 200 * kMinute, true, 24 * kHour});
    }
    // The recorder stopped and started again within the band just inside the short read: the
    // stretch begins at its first reading after the stop.
    {
        std::vector<Sample> stopped = Record(30 * kHour, 125 * kMinute, kSecond, [](std::int64_t) { return 300.0; });
        const std::vector<Sample> again = Record(119 * kMinute, -kHour, kSecond, [](std::int64_t) { return 400.0; });
        stopped.insert(stopped.end(), again.begin(), again.end());
        cases.push_back({"restarted within the band", stopped,
                         Record(30 * kHour, -kHour, kSecond, [](std::int64_t) { return 300.0; }),
                         Docwright::LeadIn::CAME_BEFORE, 119 * kMinute, true, 48 * kHour});
    }
    // Outside the band before the start, within it hours before: the latest coming within.
    cases.push_back({"within hours before, outside since",
                     Record(30 * kHour, -kHour, kSecond,
                            [](std::int64_t b) { return b > 3 * kHour && b <= 4 * kHour ? 400.0 : 300.0; }),
                     Record(30 * kHour, -kHour, kSecond, [](std::int64_t) { return 300.0; }),
                     Docwright::LeadIn::CAME_BEFORE, 4 * kHour, false, 48 * kHour});
    // The recorder stopped five minutes before the start: the recording begins there.
    cases.push_back({"stopped just before the start",
                     Record(30 * kHour, 5 * kMinute, kSecond, [](std::int64_t) { return 400.0; }),
                     Record(30 * kHour, -kHour, kSecond, [](std::int64_t) { return 300.0; }),
                     Docwright::LeadIn::BEGINS, 0, false, 48 * kHour});
    // Readings marked bad for the last five minutes: what the furnace did then is not known.
    cases.push_back({"marked bad just before the start",
                     Record(30 * kHour, -kHour, kSecond,
                            [](std::int64_t b) { return b > 0 && b <= 5 * kMinute ? kBad : 400.0; }),
                     Record(30 * kHour, -kHour, kSecond, [](std::int64_t) { return 300.0; }),
                     Docwright::LeadIn::BROKEN, 0, false, 48 * kHour});
    return cases;
}

class LeadInTest : public ::testing::TestWithParam<Case> {
protected:
    platform::ScopedEnv zone_{"TZ", "UTC"};
};

Docwright::LeadIn Look(FakeSource& source, std::int64_t holdMs)
{
    const SYSTEMTIME end = *platform::FromMillis1601(kStartMs + kHour);
    return Docwright::LookBack(source.Reader(), {{"TC1", 0.0}, {"TC2", 0.0}}, kStart, end, 350.0, 450.0, holdMs, true,
                               Docwright::SurveyClock::PcZone());
}

// The same answer, field by field, as another look gave.
void ExpectSameAnswer(const Docwright::LeadIn& got, const Docwright::LeadIn& want)
{
    EXPECT_EQ(got.What, want.What);
    EXPECT_EQ(got.Tag, want.Tag);
    EXPECT_EQ(got.At, want.At);
    EXPECT_EQ(got.Reading, want.Reading);
    EXPECT_EQ(got.Within, want.Within);
    EXPECT_EQ(got.Break.Kind, want.Break.Kind);
    EXPECT_EQ(got.Break.Time, want.Break.Time);
    EXPECT_EQ(got.Break.NextReading, want.Break.NextReading);
}

TEST_P(LeadInTest, AShortReadGivesWhatTheWholeHoldGives)
{
    const Case& c = GetParam();
    FakeSource longHold{{{"TC1", c.tc1}, {"TC2", c.tc2}}};
    FakeSource shortHold{{{"TC1", c.tc1}, {"TC2", c.tc2}}};
    // A hold of a day reads two hours first; one of three hours reads the hold at once.
    const Docwright::LeadIn got = Look(longHold, 24 * kHour);
    const Docwright::LeadIn whole = Look(shortHold, 3 * kHour);
    EXPECT_EQ(got.What, c.what);
    EXPECT_EQ(got.Within, c.within);
    if (c.what == Docwright::LeadIn::CAME_BEFORE) {
        EXPECT_EQ(got.Tag, "TC1");
        EXPECT_EQ(got.At, kStartMs - c.cameAt);
        EXPECT_EQ(got.Reading, 400.0);
    }
    EXPECT_LE(kStartMs - longHold.earliestFrom, c.mostRead);
    ExpectSameAnswer(got, whole);
}

// Kept readings: each longer window reads only the stretch before the last one's and walks both
// as one; the answer is the one whole windows give, for less read.
TEST_P(LeadInTest, ReadingOnlyWhatALongerWindowLacksGivesWhatWholeWindowsGive)
{
    const Case& c = GetParam();
    FakeSource kept{{{"TC1", c.tc1}, {"TC2", c.tc2}}};
    kept.keep = true;
    FakeSource whole{{{"TC1", c.tc1}, {"TC2", c.tc2}}};
    // Windows of 3, 6, 12, ... hours: several for every case that settles before the start.
    const Docwright::LeadIn got = Look(kept, 3 * kHour);
    const Docwright::LeadIn want = Look(whole, 3 * kHour);
    ExpectSameAnswer(got, want);
    EXPECT_EQ(kept.earliestFrom, whole.earliestFrom);
    if (kStartMs - whole.earliestFrom > 3 * kHour) {
        EXPECT_LT(kept.readMs, whole.readMs);
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, LeadInTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             std::string name;
                             for (const char* p = param.param.name; *p != '\0'; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A report's own read is made to take in the look's first window: the first window must be read
// from exactly as far back as LeadInFirstWindowMs says, for short and long holds alike, and reach
// the start.
TEST(LeadInFirstWindow, TheFirstReadIsTheStretchAReportPreReads)
{
    platform::ScopedEnv zone{"TZ", "UTC"};
    struct Hold {
        std::int64_t holdMs;
        std::int64_t windowMs;
    };
    const Hold holds[] = {{0, 10 * kMinute},           {5 * kMinute, 10 * kMinute}, {30 * kMinute, 30 * kMinute},
                          {239 * kMinute, 239 * kMinute}, {4 * kHour, 2 * kHour},      {24 * kHour, 2 * kHour}};
    for (const Hold& hold : holds) {
        SCOPED_TRACE(hold.holdMs);
        EXPECT_EQ(Docwright::LeadInFirstWindowMs(hold.holdMs), hold.windowMs);
        // Within the band for the last minute: the first window settles it.
        FakeSource source{{{"TC1", Record(30 * kHour, -kHour, kSecond, [](std::int64_t b) { return Step(b, kMinute); })}}};
        std::vector<std::pair<std::int64_t, std::int64_t>> reads;
        Docwright::LeadInReader reader = source.Reader();
        reader.Read = [&reads, read = reader.Read](const std::vector<std::string>& names, std::int64_t fromMs,
                                                   std::int64_t toMs, const Docwright::SurveyClock& clock,
                                                   const Docwright::LeadInVisit& each) {
            reads.emplace_back(fromMs, toMs);
            return read(names, fromMs, toMs, clock, each);
        };
        const SYSTEMTIME end = *platform::FromMillis1601(kStartMs + kHour);
        const Docwright::LeadIn got = Docwright::LookBack(reader, {{"TC1", 0.0}}, kStart, end, 350.0, 450.0,
                                                          hold.holdMs, true, Docwright::SurveyClock::PcZone());
        EXPECT_EQ(got.What, Docwright::LeadIn::CAME_BEFORE);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads.front().first, kStartMs - Docwright::LeadInFirstWindowMs(hold.holdMs));
        EXPECT_GT(reads.front().second, kStartMs);
    }
}

// A stretch without a thermocouple's readings just before the start, no file lost there: where
// the source tells that the recorder went on recording the group's others, the readings were
// marked bad and what the furnace did then is not known; where it tells nothing, the recorder
// stopped and the recording begins there.
TEST(LeadInMarked, AStretchTheRecorderRecordedIsABreakNotABeginning)
{
    const platform::ScopedEnv zone("TZ", "UTC");
    const auto within = [](std::int64_t) { return 400.0; };
    std::vector<Sample> cut = Record(30 * kHour, 3 * kMinute, kMinute, within);
    const std::vector<Sample> after = Record(0, -kHour, kMinute, within);
    cut.insert(cut.end(), after.begin(), after.end());
    for (const bool told : {false, true}) {
        SCOPED_TRACE(told ? "marked bad" : "recorder stopped");
        FakeSource source{{{"TC1", cut}, {"TC2", cut}}};
        Docwright::LeadInReader reader = source.Reader();
        std::vector<std::string> asked;
        std::int64_t askedFrom = 0;
        std::int64_t askedTo = 0;
        reader.Marked = [&](const std::vector<std::string>& names, std::int64_t from, std::int64_t to,
                            const Docwright::SurveyClock&) {
            asked = names;
            askedFrom = from;
            askedTo = to;
            std::vector<Docwright::LeadInMarked> marked;
            if (!told) return marked;
            Docwright::LeadInMarked stretch;
            stretch.Name = 1;
            stretch.Stretch.Kind = HdaFaultKind::Silent;
            stretch.Stretch.File = "T_0000010001000000.quvo";
            stretch.Stretch.Time = kStartMs - 3 * kMinute;
            stretch.Stretch.NextStart = stretch.Stretch.NextReading = kStartMs;
            marked.push_back(stretch);
            return marked;
        };
        const Docwright::LeadIn got =
            Docwright::LookBack(reader, {{"TC1", 0.0}, {"TC2", 0.0}}, kStartMs, kStartMs + kHour, 350.0, 450.0,
                                30 * kMinute, true, Docwright::SurveyClock::PcZone());
        // Both thermocouples asked at once, over the stretch from the last reading to the start.
        EXPECT_EQ(asked, (std::vector<std::string>{"TC1", "TC2"}));
        EXPECT_EQ(askedFrom, kStartMs - 3 * kMinute);
        EXPECT_EQ(askedTo, kStartMs);
        if (!told) {
            EXPECT_EQ(got.What, Docwright::LeadIn::BEGINS);
            continue;
        }
        ASSERT_EQ(got.What, Docwright::LeadIn::BROKEN);
        EXPECT_EQ(got.BrokenTag, "TC2");
        EXPECT_EQ(got.Break.Kind, HdaFaultKind::Silent);
        // The channel is named, not a file: copying the files again brings no readings back.
        EXPECT_TRUE(got.Break.File.empty());
        EXPECT_EQ(got.Break.Time, kStartMs - 3 * kMinute);
        EXPECT_EQ(got.Break.ResumesAt(), kStartMs);
    }
}

}  // namespace

namespace {

// TC2's reading at the start missing (dropped by the plug-in, or lent marked bad), its readings
// before outside the band and the next one within it: no break by the rules of lost readings, but
// a step into the period longer than the recording interval, which the look tells with its ends so
// the caller can ask whether the recorder went on then. With every reading there, none is told.
TEST(LeadInStep, AStepIntoThePeriodLongerThanTheIntervalIsTold)
{
    const platform::ScopedEnv zone("TZ", "UTC");
    const auto value = [](std::int64_t before) { return before > 0 ? 300.0 : 400.0; };
    const std::vector<Sample> whole = Record(30 * kHour, -kHour, kMinute, value);
    const struct {
        const char* name;
        bool dropped;  // the reading at the start is not lent at all
        bool bad;      // ... or lent marked bad
    } cases[] = {{"every reading there", false, false}, {"dropped", true, false}, {"marked bad", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Sample> tc2;
        for (const Sample& s : whole) {
            if (s.at != kStartMs) tc2.push_back(s);
            else if (c.bad) tc2.push_back({s.at, kBad});
            else if (!c.dropped) tc2.push_back(s);
        }
        FakeSource source{{{"TC1", whole}, {"TC2", tc2}}};
        const Docwright::LeadIn got =
            Docwright::LookBack(source.Reader(), {{"TC1", 0.0}, {"TC2", 0.0}}, kStartMs, kStartMs + kHour, 350.0,
                                450.0, 30 * kMinute, true, Docwright::SurveyClock::PcZone());
        EXPECT_EQ(got.What, Docwright::LeadIn::IN_PERIOD);
        if (!c.dropped && !c.bad) {
            EXPECT_EQ(got.StepTag, "");
            continue;
        }
        EXPECT_EQ(got.StepTag, "TC2");
        EXPECT_EQ(got.StepFrom, kStartMs - kMinute);
        EXPECT_EQ(got.StepUntil, kStartMs + kMinute);
        EXPECT_EQ(got.StepMarked, c.bad);
    }
}

}  // namespace
