// The survey computations that look at several thermocouples' lent readings side by side give
// what one pass over every reading, tag after tag, gives: on recordings full of equal readings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Docwright/SurveyCalc.h"
#include "Docwright/SurveyTime.h"
#include "memory_calc.h"

namespace {

using docwright_test::MemoryCalc;
using ReportTessel::VeskReportDef;

// FindExtremes as the definition reads: one pass over every reading of the survey tags in the
// order given, a reading replacing the lowest (highest) so far only when strictly lower (higher).
int PassOverEveryReading(const MemoryCalc& calc, const std::vector<std::string>& tags, std::int64_t from,
                         std::int64_t to, double setpointValue, int setpointNumber,
                         Fetchwell::DeviationInfo extremes[2])
{
    double lowest = DBL_MAX;
    double highest = -DBL_MAX;
    bool haveLowest = false;
    bool haveHighest = false;
    for (const std::string& tag : tags) {
        if (calc.IsControlTc(tag)) continue;
        if (calc.Data.count(tag) == 0) return Docwright::CALC_FAILED;
        const auto [begin, end] = calc.Span(tag, from, to);
        if (begin == end) return Docwright::CALC_NO_DATA;
        const double correction = calc.GetCorrection(tag, setpointNumber);
        const MemoryCalc::Recorded& r = calc.Data.at(tag);
        const Docwright::TcTagInfo* info = calc.FindTcTag(tag);
        const int number = info != nullptr && info->Thermocouple != nullptr ? info->Thermocouple->SequenceNumber : 0;
        for (std::size_t i = begin; i < end; ++i) {
            const double x = r.Values[i] + correction;
            if (x < lowest) {
                lowest = x;
                extremes[0] = {tag, number, x, r.Times[i], x - setpointValue, 0.0, {}, 0.0};
                haveLowest = true;
            }
            if (x > highest) {
                highest = x;
                extremes[1] = {tag, number, 0.0, {}, 0.0, x, r.Times[i], x - setpointValue};
                haveHighest = true;
            }
        }
    }
    return haveLowest && haveHighest ? Docwright::CALC_OK : Docwright::CALC_NO_DATA;
}

// ComputeDeviations as the definition reads: for each tag in the order given (control tags
// with keepControl), its lowest and highest reading, the first of equal ones; the tags before a
// tag without a source keep their records.
int DeviationsOfEveryReading(const MemoryCalc& calc, const std::vector<std::string>& tags, std::int64_t from,
                             std::int64_t to, double setpointValue, int setpointNumber, bool keepControl,
                             std::vector<Fetchwell::DeviationInfo>* out)
{
    for (const std::string& tag : tags) {
        if (!keepControl && calc.IsControlTc(tag)) continue;
        if (calc.Data.count(tag) == 0) return Docwright::CALC_FAILED;
        const auto [begin, end] = calc.Span(tag, from, to);
        const double correction = calc.GetCorrection(tag, setpointNumber);
        const MemoryCalc::Recorded& r = calc.Data.at(tag);
        const Docwright::TcTagInfo* info = calc.FindTcTag(tag);
        Fetchwell::DeviationInfo record;
        record.Tag = tag;
        record.TcNumber = info != nullptr && info->Thermocouple != nullptr ? info->Thermocouple->SequenceNumber : 0;
        double lowest = DBL_MAX;
        double highest = -DBL_MAX;
        for (std::size_t i = begin; i < end; ++i) {
            const double x = r.Values[i] + correction;
            if (x < lowest) {
                lowest = x;
                record.MinValue = x;
                record.MinTime = r.Times[i];
                record.MinDeviation = x - setpointValue;
            }
            if (x > highest) {
                highest = x;
                record.MaxValue = x;
                record.MaxTime = r.Times[i];
                record.MaxDeviation = x - setpointValue;
            }
        }
        out->push_back(record);
    }
    return Docwright::CALC_OK;
}

void ExpectSameDeviation(const Fetchwell::DeviationInfo& a, const Fetchwell::DeviationInfo& b)
{
    EXPECT_EQ(a.Tag, b.Tag);
    EXPECT_EQ(a.TcNumber, b.TcNumber);
    EXPECT_EQ(a.MinValue, b.MinValue);
    EXPECT_EQ(a.MinTime, b.MinTime);
    EXPECT_EQ(a.MinDeviation, b.MinDeviation);
    EXPECT_EQ(a.MaxValue, b.MaxValue);
    EXPECT_EQ(a.MaxTime, b.MaxTime);
    EXPECT_EQ(a.MaxDeviation, b.MaxDeviation);
}

// A survey of 16 thermocouples (the last three control ones) read every second for 10 minutes
// from 2024-03-14 10:00: readings on a coarse grid, so many tags share their lowest and highest
// values, a few of them not numbers; corrections of whole grid steps make more ties.
struct RandomSurvey {
    VeskReportDef Def;
    std::vector<std::string> Tags;
    MemoryCalc Lent;
    MemoryCalc Copied;

    explicit RandomSurvey(std::uint32_t seed)
    {
        std::mt19937 random(seed);
        Def.DataSource1.InstrumentName = "Oven";
        Def.DataSource1.GroupName = "Zone";
        Def.UseTcCorrection = 1;
        for (int n = 0; n < 16; ++n) {
            VeskReportDef::Thermocouple tc;
            tc.SequenceNumber = n;
            tc.Type = n < 13 ? VeskReportDef::Thermocouple::TYPE_NORMAL : VeskReportDef::Thermocouple::TYPE_CONTROL;
            tc.Channel = "T" + std::to_string(n + 1);
            Def.TcList.push_back(tc);
            if (random() % 3 == 0) Def.TcCorrectionList.push_back({1, n, 0.5 * static_cast<double>(random() % 5) - 1.0});
        }
        Def.ReportStart = FromSecond(0);
        Def.ReportEnd = FromSecond(600);
        Copied.Lend = false;
        for (MemoryCalc* calc : {&Lent, &Copied}) calc->Begin(&Def);
        const int spread = 2 + static_cast<int>(random() % 6);
        for (const VeskReportDef::Thermocouple& tc : Def.TcList) {
            const std::string tag = Docwright::TcTagName(Def, tc);
            Tags.push_back(tag);
            MemoryCalc::Recorded r;
            for (int i = 0; i <= 600; ++i) {
                double x = 700.0 + 0.5 * static_cast<double>(static_cast<int>(random() % (2 * spread + 1)) - spread);
                if (random() % 500 == 0) x = std::nan("");
                r.Times.push_back(Second(i));
                r.Values.push_back(x);
                r.Records.push_back({x, FromSecond(i)});
            }
            for (MemoryCalc* calc : {&Lent, &Copied}) {
                calc->AddTcTag(tag, &tc);
                calc->Data[tag] = r;
            }
        }
        std::shuffle(Tags.begin(), Tags.end(), random);
    }

    static std::int64_t Second(int i) { return docwright_test::Ms(SYSTEMTIME{2024, 3, 4, 14, 10, 0, 0, 0}) + i * 1000; }
    static SYSTEMTIME FromSecond(int i) { return docwright_test::Fields(Second(i)); }

    // A period from a few readings to all of them and the tags in their random order; with a
    // seed that divides by 5 a tag without a source among them, by 7 a tag whose readings all
    // lie before the period.
    struct Question {
        int First = 0;
        int Last = 0;
        std::int64_t From = 0;
        std::int64_t To = 0;
        std::vector<std::string> Tags;
    };
    Question Ask(std::uint32_t seed, std::mt19937& random)
    {
        Question q;
        q.First = static_cast<int>(random() % 300);
        q.Last = q.First + static_cast<int>(random() % 300);
        q.From = Second(q.First);
        q.To = Second(q.Last);
        q.Tags = Tags;
        if (seed % 5 == 0) q.Tags.insert(q.Tags.begin() + static_cast<std::ptrdiff_t>(random() % q.Tags.size()), "DS1.Oven:Zone.T99");
        if (seed % 7 == 0) {
            const std::string& tag = q.Tags[random() % q.Tags.size()];
            for (MemoryCalc* calc : {&Lent, &Copied}) calc->Data[tag].Times.assign(601, Second(-10));
        }
        return q;
    }
};

TEST(SideBySideTest, ExtremesOfLentReadingsAreThoseOfOnePassOverEveryReading)
{
    // The tags before one without a source or without readings in the period still count.
    int compared = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        RandomSurvey survey(seed);
        std::mt19937 random(seed);
        const RandomSurvey::Question q = survey.Ask(seed, random);
        const std::int64_t from = q.From;
        const std::int64_t to = q.To;
        const std::vector<std::string>& tags = q.Tags;
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", readings " << q.First << " .. " << q.Last);
        const int setpoint = 1;
        Fetchwell::DeviationInfo expected[2];
        const int code = PassOverEveryReading(survey.Lent, tags, from, to, 700.0, setpoint, expected);
        for (MemoryCalc* calc : {&survey.Lent, &survey.Copied}) {
            SCOPED_TRACE(calc->Lend ? "lent" : "copied");
            Fetchwell::DeviationInfo got[2];
            EXPECT_EQ(calc->FindExtremes(got, tags, from, to, 700.0, setpoint), code);
            ExpectSameDeviation(got[0], expected[0]);
            ExpectSameDeviation(got[1], expected[1]);
        }
        compared += code == Docwright::CALC_OK ? 1 : 0;
    }
    EXPECT_GT(compared, 20);
}

TEST(SideBySideTest, DeviationsOfLentReadingsAreThoseOfOnePassOverEachTag)
{
    // Each tag's record, with and without the control tags; some tags without a source (the
    // records before it stay) or without readings in the period (a record without extremes).
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        RandomSurvey survey(seed);
        std::mt19937 random(seed + 1000);
        const RandomSurvey::Question q = survey.Ask(seed, random);
        const std::int64_t from = q.From;
        const std::int64_t to = q.To;
        const std::vector<std::string>& tags = q.Tags;
        const bool keepControl = seed % 2 == 0;
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", readings " << q.First << " .. " << q.Last
                                          << (keepControl ? ", control tags kept" : ""));
        std::vector<Fetchwell::DeviationInfo> expected;
        const int code = DeviationsOfEveryReading(survey.Lent, tags, from, to, 700.0, 1, keepControl, &expected);
        for (MemoryCalc* calc : {&survey.Lent, &survey.Copied}) {
            SCOPED_TRACE(calc->Lend ? "lent" : "copied");
            std::vector<Fetchwell::DeviationInfo> got;
            EXPECT_EQ(calc->ComputeDeviations(&got, tags, from, to, 700.0, 1, keepControl), code);
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t i = 0; i < got.size(); ++i) ExpectSameDeviation(got[i], expected[i]);
        }
    }
}

TEST(SideBySideTest, TheWindowSearchStopsAtTheFirstFailingTagAsOneSearchAfterTheOtherDoes)
{
    // The searches run once every tag is read, but the code is that of the walk tag after tag:
    // a failing tag stops it with its own code; a tag without a window in the band answers 1
    // only when no tag failed.
    VeskReportDef def;
    def.DataSource1.InstrumentName = "Oven";
    def.DataSource1.GroupName = "Zone";
    def.StablePeriod = 10.0;
    for (int n = 0; n < 3; ++n) {
        VeskReportDef::Thermocouple tc;
        tc.SequenceNumber = n;
        tc.Channel = "T" + std::to_string(n + 1);
        def.TcList.push_back(tc);
    }
    const auto minute = [](int i) { return docwright_test::Ms(SYSTEMTIME{2024, 3, 4, 14, 10, 0, 0, 0}) + i * 60000LL; };
    def.ReportStart = docwright_test::Fields(minute(0));
    def.ReportEnd = docwright_test::Fields(minute(30));
    // T1 lies outside 845 .. 855 throughout, T2 inside it, T3 has one reading.
    const double levels[] = {900.0, 850.0, 850.0};
    const int counts[] = {31, 31, 1};
    std::vector<std::string> tags;
    std::vector<MemoryCalc::Recorded> recorded;
    for (std::size_t n = 0; n < def.TcList.size(); ++n) {
        tags.push_back(Docwright::TcTagName(def, def.TcList[n]));
        MemoryCalc::Recorded& r = recorded.emplace_back();
        for (int i = 0; i < counts[n]; ++i) {
            r.Times.push_back(minute(i));
            r.Values.push_back(levels[n]);
            r.Records.push_back({levels[n], docwright_test::Fields(minute(i))});
        }
    }
    const std::string& outside = tags[0];
    const std::string& inside = tags[1];
    const std::string& single = tags[2];
    struct Case {
        const char* what;
        std::vector<std::string> tags;
        bool refuseInside;
        int code;
    } const cases[] = {
        {"no window, then one reading", {outside, single}, false, Docwright::CALC_TOO_FEW_SAMPLES},
        {"no window, then a failed read", {outside, inside}, true, 101},
        {"no window, a window, then one reading", {outside, inside, single}, false, Docwright::CALC_TOO_FEW_SAMPLES},
        {"one reading, then a failed read", {single, inside}, true, Docwright::CALC_TOO_FEW_SAMPLES},
        {"a failed read, then one reading", {inside, single}, true, 101},
        {"a window, then no window", {inside, outside}, false, Docwright::CALC_FAILED},
        {"a window alone", {inside}, false, Docwright::CALC_OK},
    };
    for (const Case& c : cases) {
        for (const bool lend : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.what << (lend ? ", lent" : ", copied"));
            // A calculation of its own: no window start kept from another case.
            MemoryCalc calc;
            calc.Lend = lend;
            calc.Begin(&def);
            for (std::size_t n = 0; n < tags.size(); ++n) {
                calc.AddTcTag(tags[n], &def.TcList[n]);
                calc.Data[tags[n]] = recorded[n];
            }
            if (c.refuseInside) calc.Refused[inside] = 101;
            Fetchwell::StablePeriodInfo info;
            const int code = calc.FindAutoWindow(&info, minute(0), minute(30), c.tags, 845.0, 855.0, 0);
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(info.LastStableTag, code == Docwright::CALC_OK ? inside : "");
        }
    }
}

}  // namespace
