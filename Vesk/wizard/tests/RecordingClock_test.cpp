// The window's times on the recording's clock: the data source page, the stability page and the
// check before Print take, show and measure every time of the recording by the clock its plug-in
// handed over at Connect, so that a PC in any zone reads the same moments.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDateEdit>
#include <QTime>
#include <QTimeEdit>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CFListCtrl.h"
#include "Localization/Localization.h"
#include "VeskCore/SurveyData.h"
#include "VeskPrompt/ScriptedPrompt.h"
#include "VeskWizard/DataSourcePage.h"
#include "VeskWizard/PrintingPage.h"
#include "VeskWizard/PrintingRules.h"
#include "VeskWizard/RecordingTimes.h"
#include "VeskWizard/StabilityPage.h"
#include "WizardFixture.h"
#include "platform/scoped_env.h"
#include "platform/systemtime.h"
#include "sample_report.h"
#include "sample_survey.h"

namespace {

namespace fs = std::filesystem;
using ReportTessel::VeskReportDef;

// Seconds from 2024-01-01 00:00 UTC to day `day` of the year (0-based) at h:m:s.
constexpr std::int64_t Second(int day, int h, int m, int s) { return ((std::int64_t{day} * 24 + h) * 60 + m) * 60 + s; }

SYSTEMTIME At(int month, int day, int hour, int minute)
{
    return *platform::FromMillis1601(
        platform::ToMillis1601(SYSTEMTIME{2024, static_cast<std::uint16_t>(month), 0, static_cast<std::uint16_t>(day),
                                          static_cast<std::uint16_t>(hour), static_cast<std::uint16_t>(minute), 0, 0}));
}

std::string Text(const SYSTEMTIME& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// The recorders: kept at UTC+1 all year, by the central European rules, by the rules of Sydney.
struct Recorder {
    const char* name;
    vesk_sample::RecordingZone zone;
};
const Recorder kPlusOne{"utc_plus_one", {3600000, u"", u"", Second(134, 6, 0, 0)}};
const Recorder kBerlin{"berlin", {3600000, u"2,-1,1,7200000", u"9,-1,1,10800000", Second(134, 6, 0, 0)}};
const Recorder kSydney{"sydney", {36000000, u"9,1,1,7200000", u"3,1,1,10800000", Second(134, 6, 0, 0)}};

// The PCs: none, one and two of them sharing a change of the clocks with a recorder.
const char* const kPcs[] = {"UTC", "Europe/Berlin", "Australia/Lord_Howe", "America/New_York"};

// A reading of the recorder's clock typed in, and what it is: one moment (its UTC time), or a
// time the recorder's clock skips or shows twice from `from` up to `until`.
struct Typed {
    SYSTEMTIME clock;
    VeskWizard::ClockTime::Kind kind;
    SYSTEMTIME utc{};
    SYSTEMTIME from{};
    SYSTEMTIME until{};
};
struct TypedCase {
    const Recorder* recorder;
    std::vector<Typed> times;
};

using Kind = VeskWizard::ClockTime::Kind;

// Readings the PCs skip (New York 10 March 02:30, Berlin 31 March 02:30, Lord Howe 6 October
// 02:15) or show twice (Lord Howe 7 April 01:45, Berlin 27 October 02:30, New York 3 November
// 01:30), and the recorders' own.
const TypedCase kTyped[] = {
    {&kPlusOne,
     {{At(3, 10, 2, 30), Kind::Once, At(3, 10, 1, 30)},
      {At(3, 31, 2, 30), Kind::Once, At(3, 31, 1, 30)},
      {At(4, 7, 1, 45), Kind::Once, At(4, 7, 0, 45)},
      {At(4, 7, 2, 30), Kind::Once, At(4, 7, 1, 30)},
      {At(10, 6, 2, 15), Kind::Once, At(10, 6, 1, 15)},
      {At(10, 27, 2, 30), Kind::Once, At(10, 27, 1, 30)},
      {At(11, 3, 1, 30), Kind::Once, At(11, 3, 0, 30)},
      {At(5, 14, 6, 0), Kind::Once, At(5, 14, 5, 0)}}},
    {&kBerlin,
     {{At(3, 10, 2, 30), Kind::Once, At(3, 10, 1, 30)},
      {At(3, 31, 2, 30), Kind::Skipped, {}, At(3, 31, 2, 0), At(3, 31, 3, 0)},
      {At(4, 7, 1, 45), Kind::Once, At(4, 6, 23, 45)},
      {At(4, 7, 2, 30), Kind::Once, At(4, 7, 0, 30)},
      {At(10, 6, 2, 15), Kind::Once, At(10, 6, 0, 15)},
      {At(10, 27, 2, 30), Kind::Twice, {}, At(10, 27, 2, 0), At(10, 27, 3, 0)},
      {At(11, 3, 1, 30), Kind::Once, At(11, 3, 0, 30)},
      {At(5, 14, 6, 0), Kind::Once, At(5, 14, 4, 0)}}},
    {&kSydney,
     {{At(3, 10, 2, 30), Kind::Once, At(3, 9, 15, 30)},
      {At(3, 31, 2, 30), Kind::Once, At(3, 30, 15, 30)},
      {At(4, 7, 1, 45), Kind::Once, At(4, 6, 14, 45)},
      {At(4, 7, 2, 30), Kind::Twice, {}, At(4, 7, 2, 0), At(4, 7, 3, 0)},
      {At(10, 6, 2, 15), Kind::Skipped, {}, At(10, 6, 2, 0), At(10, 6, 3, 0)},
      {At(10, 27, 2, 30), Kind::Once, At(10, 26, 15, 30)},
      {At(11, 3, 1, 30), Kind::Once, At(11, 2, 14, 30)},
      {At(5, 14, 6, 0), Kind::Once, At(5, 13, 20, 0)}}},
};

// Report periods of each recorder over one of its changes and the PCs', and whether the check
// before Print lets them through (at most 3 days).
struct PeriodCase {
    const Recorder* recorder;
    SYSTEMTIME start;
    SYSTEMTIME end;
    bool accepted;  // 71.5 hours pass; else 72.5
};
const PeriodCase kPeriods[] = {
    {&kPlusOne, At(3, 29, 12, 0), At(4, 1, 12, 30), false},
    {&kPlusOne, At(10, 24, 12, 0), At(10, 27, 11, 30), true},
    {&kPlusOne, At(3, 7, 12, 0), At(3, 10, 11, 30), true},
    {&kBerlin, At(3, 29, 12, 0), At(4, 1, 12, 30), true},
    {&kBerlin, At(10, 24, 12, 0), At(10, 27, 11, 30), false},
    {&kBerlin, At(11, 1, 12, 0), At(11, 4, 12, 30), false},
    {&kSydney, At(4, 4, 12, 0), At(4, 7, 11, 30), false},
    {&kSydney, At(10, 3, 12, 0), At(10, 6, 12, 30), true},
    {&kSydney, At(3, 28, 12, 0), At(3, 31, 11, 30), true},
};

// The wizard's pages over the sample survey recorded by a recorder, answered by a scripted prompt.
class RecordingClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        survey = WizardTest::Survey();
        static_cast<CSurveyReportDef&>(*survey).Reset();
        vesk_sample::UseSampleFormats();
        auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
        prompt = owned.get();
        scoped = std::make_unique<VeskPrompt::ScopedPrompt>(std::move(owned));
    }
    void TearDown() override
    {
        scoped.reset();
        survey->SourceClock = nullptr;
    }
    // The sample survey recorded by `zone` (null: the shipped sample, recorded in UTC), the survey
    // reading it.
    fs::path Recorded(const std::string& name, const vesk_sample::RecordingZone* zone)
    {
        const fs::path folder = fs::path(WizardTest::RootFolder()) / "recording_clock" / name;
        fs::remove_all(folder);
        fs::create_directories(folder / "pdf");
        if (zone == nullptr) {
            fs::copy(VESK_SAMPLE_SURVEY, folder / "survey", fs::copy_options::recursive);
        } else {
            fs::create_directories(folder / "survey");
            EXPECT_TRUE(vesk_sample::WriteSurveyFolder((folder / "survey").string(), {}, *zone));
        }
        static_cast<VeskReportDef&>(*survey) =
            vesk_sample::Definition((folder / "survey").string(), (folder / "pdf").string() + "/");
        return folder;
    }
    // The data source page shown and connected to the survey's source, as the engineer does.
    std::unique_ptr<CDlgDataSourceConf> Connected()
    {
        auto source = std::make_unique<CDlgDataSourceConf>();
        source->resize(1000, 640);
        source->OnInitDialog();
        source->OnShowPage();
        source->OnConnect();
        return source;
    }
    // The row of setpoint `i` of the stability page switched to Real Time.
    static void RealTime(CDlgStabilityCriteria& stability, int i) { WizardTest::ChooseRealTime(stability, i); }
    // A Real Time start of setpoint `i` picked with its row's button: the date dialog answers the
    // recorder's clock reading as its fields (the dialog keeps the UTC fields it is given).
    void Pick(CDlgStabilityCriteria& stability, int i, const SYSTEMTIME& t)
    {
        prompt->AnswerDate(QDateTime(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond), Qt::UTC));
        FL_NOTIFYINFO button;
        button.hdr.code = fl::kNotifyButton;
        button.row = stability.Grid()->GetChildRow(fl::kRoot, i);
        button.column = 3;
        stability.OnPickStartTime(button);
    }
    // The messages shown from Asked()[before] on, as "key: text" lines.
    std::string AskedSince(std::size_t before) const
    {
        std::string said;
        for (std::size_t i = before; i < prompt->Asked().size(); ++i)
            if (prompt->Asked()[i].kind == "message")
                said += prompt->Asked()[i].key.toStdString() + ": " + prompt->Asked()[i].text.toStdString() + "\n";
        return said;
    }

    CSurveyData* survey = nullptr;
    VeskPrompt::CScriptedPrompt* prompt = nullptr;
    std::unique_ptr<VeskPrompt::ScopedPrompt> scoped;
};

// Every time typed on the data source page and the stability page is kept as the recorder's
// reading and stands for the same instant, whatever the PC's zone; a time the recorder skips or
// shows twice is refused, naming the change, on every PC alike, and the period-length check gives
// every PC the same answer.
TEST_F(RecordingClockTest, EveryPcReadsTheSameMomentsOfTheRecording)
{
    for (const TypedCase& recording : kTyped) {
        const fs::path folder = Recorded(recording.recorder->name, &recording.recorder->zone);
        for (const char* pc : kPcs) {
            SCOPED_TRACE(std::string(recording.recorder->name) + " recorder on a PC in " + pc);
            const platform::ScopedEnv zone("TZ", pc);
            static_cast<VeskReportDef&>(*survey) =
                vesk_sample::Definition((folder / "survey").string(), (folder / "pdf").string() + "/");
            const std::unique_ptr<CDlgDataSourceConf> source = Connected();
            ASSERT_NE(survey->SourceClock, nullptr) << "no clock handed over at Connect";
            const platform::RecordingClock& clock = *survey->SourceClock;
            CDlgStabilityCriteria stability;
            stability.resize(900, 600);
            stability.OnInitDialog();
            RealTime(stability, 1);
            for (const Typed& typed : recording.times) {
                SCOPED_TRACE(Text(typed.clock));
                // The data source page's report start: typed, left, stored and shown again.
                SYSTEMTIME before{};
                SYSTEMTIME end{};
                source->ReadReportPeriod(before, end);
                std::size_t asked = prompt->Asked().size();
                source->StartDate()->setDate(QDate(typed.clock.wYear, typed.clock.wMonth, typed.clock.wDay));
                source->StartTime()->setTime(QTime(typed.clock.wHour, typed.clock.wMinute));
                source->OnPeriodEdited(false);
                SYSTEMTIME start{};
                source->ReadReportPeriod(start, end);
                // The stability page's Real Time start of 600.
                const std::size_t stabilityAsked = prompt->Asked().size();
                Pick(stability, 1, typed.clock);
                stability.StorePage();
                const SYSTEMTIME stable = survey->StabilityStartDefList.at(1).Start;
                if (typed.kind == Kind::Once) {
                    EXPECT_EQ(AskedSince(asked), "");
                    EXPECT_EQ(Text(start), Text(typed.clock));
                    source->StorePage();
                    EXPECT_EQ(Text(survey->ReportStart), Text(typed.clock));
                    source->SetReportPeriod(survey->ReportStart, survey->ReportEnd);
                    source->ReadReportPeriod(start, end);
                    EXPECT_EQ(Text(start), Text(typed.clock)) << "shown again";
                    EXPECT_EQ(Text(stable), Text(typed.clock));
                    for (const SYSTEMTIME& kept : {survey->ReportStart, stable}) {
                        const VeskWizard::ClockTime read = VeskWizard::ReadClockTime(&clock, kept);
                        ASSERT_EQ(read.kind, Kind::Once);
                        EXPECT_EQ(Text(*platform::FromMillis1601(read.instantMs)), Text(typed.utc));
                        EXPECT_EQ(Text(VeskWizard::ClockReadingAt(clock, read.instantMs)), Text(typed.clock));
                    }
                    stability.LoadPage();
                    EXPECT_EQ(stability.Grid()->GetItemText(stability.Grid()->GetChildRow(fl::kRoot, 1), 3),
                              Text(typed.clock));
                    continue;
                }
                // Refused on both pages, naming the change; the report start goes back.
                const std::string change =
                    typed.kind == Kind::Skipped ? "skipped when it was put forward" : "shown twice";
                const std::string span = "(" + Text(typed.from) + " up to " + Text(typed.until) + ")";
                const std::string dataSource =
                    AskedSince(asked).substr(0, AskedSince(asked).size() - AskedSince(stabilityAsked).size());
                EXPECT_NE(dataSource.find("CLOCK_TIME_REFUSED: " +
                                          std::string(typed.kind == Kind::Skipped ? "" : "The report start ") +
                                          Text(typed.clock)),
                          std::string::npos)
                    << dataSource;
                EXPECT_NE(dataSource.find(change), std::string::npos) << dataSource;
                EXPECT_NE(dataSource.find(span), std::string::npos) << dataSource;
                EXPECT_EQ(Text(start), Text(before)) << "a refused start stays in the pickers";
                const std::string stabilitySaid = AskedSince(stabilityAsked);
                EXPECT_NE(stabilitySaid.find(span), std::string::npos) << stabilitySaid;
                if (typed.kind == Kind::Twice) {
                    EXPECT_NE(stabilitySaid.find("of setpoint 600"), std::string::npos) << stabilitySaid;
                }
                EXPECT_NE(Text(stable), Text(typed.clock)) << "a refused stable start is not kept";
            }
            // The check before Print measures the period on the recorder's clock.
            for (const PeriodCase& period : kPeriods) {
                if (period.recorder != recording.recorder) continue;
                SCOPED_TRACE(Text(period.start) + " to " + Text(period.end));
                survey->ReportStart = period.start;
                survey->ReportEnd = period.end;
                EXPECT_EQ(VeskWizard::ReportPeriodFault(*survey, "", survey->SourceClock.get()),
                          period.accepted ? VeskWizard::PeriodFault::None : VeskWizard::PeriodFault::TooLong);
                const VeskWizard::PrintCheckInput input{*survey, VeskWizard::kRunPrint, true, 60, {}, "",
                                                        survey->SourceClock.get()};
                bool refused = false;
                for (const VeskWizard::Notice& notice : VeskWizard::NoticesBeforeRun(input))
                    refused = refused || notice.id == "REPORT_BAD_TIME_PERIOD";
                EXPECT_EQ(refused, !period.accepted);
            }
        }
    }
    WizardTest::ExpectShipped({"CLOCK_TIME_SKIPPED", "CLOCK_NOT_KNOWN"});
}

// Before a Connect no clock is known: a Real Time start is kept as typed, and the engineer is
// told the recording's clock is not known yet rather than given a guess of the PC's.
TEST_F(RecordingClockTest, BeforeAConnectTheWindowSaysTheClockIsNotKnown)
{
    const platform::ScopedEnv zone("TZ", "Europe/Berlin");
    Recorded("before_connect", &kPlusOne.zone);
    CDlgStabilityCriteria stability;
    stability.resize(900, 600);
    stability.OnInitDialog();
    RealTime(stability, 1);
    const std::size_t before = prompt->Asked().size();
    Pick(stability, 1, At(3, 31, 2, 30));
    stability.StorePage();
    EXPECT_EQ(Text(survey->StabilityStartDefList.at(1).Start), "2024-03-31 02:30:00");
    EXPECT_EQ(AskedSince(before),
              "CLOCK_NOT_KNOWN: The clock the recording was kept by is not known until the data source is connected: "
              "the time is kept as typed, and is checked against that clock once Connect on the data source page has "
              "read it.\n");
}

// Lines of the PDF's text from the line holding `heading` on, `count` of them, blanks left out.
std::string Block(const std::string& text, const std::string& heading, int count)
{
    const std::size_t at = text.find(heading);
    if (at == std::string::npos) return "(no " + heading + ")";
    std::istringstream lines(text.substr(text.rfind('\n', at) + 1));
    std::string block;
    std::string line;
    for (int n = 0; n < count && std::getline(lines, line);) {
        if (line.find_first_not_of(' ') == std::string::npos) continue;
        block += line + "\n";
        ++n;
    }
    return block;
}

// The figures of a report printed from the pages: its verdict and the tables of the stable
// periods and ramps, which hold no clock time.
std::string Figures(const std::string& pdfText)
{
    return Block(pdfText, "Result  ", 1) + Block(pdfText, "Summary of readings", 6) +
           Block(pdfText, "Survey thermocouple temperatures during the stable period", 11) +
           Block(pdfText, "Maximum difference across survey thermocouples", 3) + Block(pdfText, "Ramp-up time", 3);
}

// A UTC+1 recorder read on a Berlin PC: the Real Time start of 600 typed as 02:30 on 31 March, a
// time the recorder shows and the PC skips, stays 02:30 and Print makes the report of the same
// survey recorded in UTC. The PC once stored it as 03:30, a stable period in the hold of 800.
TEST_F(RecordingClockTest, ARealTimeStartThePcSkipsPrintsTheFiguresOfTheSurveyRecordedInUtc)
{
    // The intact sample's stable periods start at minutes 53, 143 and 243 of its readings.
    const auto printed = [&](const std::string& name, const vesk_sample::RecordingZone* zone, const char* pc,
                             const std::vector<SYSTEMTIME>& starts) {
        const platform::ScopedEnv tz("TZ", pc);
        const fs::path folder = Recorded(name, zone);
        const std::unique_ptr<CDlgDataSourceConf> source = Connected();
        source->StorePage();
        EXPECT_NE(survey->SourceClock, nullptr);
        CDlgStabilityCriteria stability;
        stability.resize(900, 600);
        stability.OnInitDialog();
        for (int i = 0; i < 3; ++i) {
            RealTime(stability, i);
            Pick(stability, i, starts[static_cast<std::size_t>(i)]);
        }
        stability.StorePage();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Text(survey->StabilityStartDefList.at(static_cast<std::size_t>(i)).Start),
                      Text(starts[static_cast<std::size_t>(i)]));
        CDlgPrinting print;
        print.resize(900, 700);
        print.OnInitDialog();
        print.LoadPage();
        const std::size_t before = prompt->Asked().size();
        print.OnPrint();
        EXPECT_EQ(AskedSince(before).substr(0, 27), "REPORT_GENERATION_COMPLETE:") << AskedSince(before);
        return WizardTest::PdfText(survey->OutputFileName);
    };
    const std::string utc =
        printed("recorded_in_utc", nullptr, "UTC", {At(5, 14, 6, 53), At(5, 14, 8, 23), At(5, 14, 10, 3)});
    // Recorded from 2024-03-30 23:07 UTC on, by a clock an hour ahead: minute 143 is 02:30 there.
    const vesk_sample::RecordingZone plusOne{3600000, u"", u"", Second(89, 23, 7, 0)};
    const std::string berlinPc = printed("utc_plus_one_on_a_berlin_pc", &plusOne, "Europe/Berlin",
                                         {At(3, 31, 1, 0), At(3, 31, 2, 30), At(3, 31, 4, 10)});
    EXPECT_EQ(Figures(berlinPc), Figures(utc));
    EXPECT_NE(Figures(utc).find("Pass"), std::string::npos) << Figures(utc);
    EXPECT_NE(berlinPc.find("Survey start                                                2024-03-31 00:07:00"),
              std::string::npos);
}

// A recording kept on local mean time, as Berlin kept it until its clocks went on to central
// European time at midnight of 1 April 1893 (53 minutes 28 seconds ahead of UTC, then an hour):
// the window reads every time to the second, refuses the 6 minutes 32 seconds the clock skipped,
// naming them, and each time it takes stands for an instant that shows it again as typed.
TEST(RecordingTimes, AClockOffsetByMinutesAndSecondsIsReadToTheSecond)
{
    using Said = VeskWizard::ClockTime::Kind;
    constexpr std::int64_t kMeanTimeMs = (53 * 60 + 28) * 1000;
    constexpr std::int64_t kHourMs = 3600000;
    const auto at = [](int day, int h, int m, int s) {
        return SYSTEMTIME{1893, static_cast<std::uint16_t>(day == 31 ? 3 : 4), 0, static_cast<std::uint16_t>(day),
                          static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(m), static_cast<std::uint16_t>(s), 0};
    };
    const std::int64_t midnight = platform::ToMillis1601(at(1, 0, 0, 0));
    const platform::RecordingClock clock{{midnight - kMeanTimeMs}, {kMeanTimeMs, kHourMs}};
    struct Case {
        SYSTEMTIME typed;
        Said kind;
        std::int64_t instant;  // for Once
    };
    const Case cases[] = {
        {at(31, 23, 59, 59), Said::Once, midnight - 1000 - kMeanTimeMs},
        {at(1, 0, 0, 0), Said::Skipped, 0},
        {at(1, 0, 6, 31), Said::Skipped, 0},
        {at(1, 0, 6, 32), Said::Once, midnight - kMeanTimeMs},
        {at(1, 12, 0, 0), Said::Once, midnight + 12 * kHourMs - kHourMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.typed));
        const VeskWizard::ClockTime time = VeskWizard::ReadClockTime(&clock, c.typed);
        ASSERT_EQ(time.kind, c.kind);
        const VeskWizard::Text refusal = VeskWizard::RefusalOf(time, c.typed, VeskWizard::TypedWhat::ReportStart);
        if (c.kind == Said::Skipped) {
            EXPECT_EQ(Text(time.from), Text(at(1, 0, 0, 0)));
            EXPECT_EQ(Text(time.until), Text(at(1, 0, 6, 32)));
            EXPECT_FALSE(refusal.empty());
            continue;
        }
        EXPECT_TRUE(refusal.empty());
        EXPECT_EQ(time.instantMs, c.instant);
        EXPECT_EQ(platform::ToMillis1601(VeskWizard::ClockReadingAt(clock, time.instantMs)), platform::ToMillis1601(c.typed));
    }
    // One second passed from 23:59:59 to 00:06:32.
    EXPECT_EQ(VeskWizard::ElapsedOnClock(&clock, at(31, 23, 59, 59), at(1, 0, 6, 32)), std::optional<std::int64_t>(1000));
}

}  // namespace
