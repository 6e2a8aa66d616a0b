// Trend charts per setpoint and over the report, the energy trend and the thermal image list.
#include <algorithm>
#include <list>
#include <span>
#include <utility>

#include "BlockTables.h"
#include "Docwright/ReportText.h"
#include "Docwright/SurveyTime.h"
#include "Localization/Localization.h"
#include "Tessel/PageElements.h"

namespace Docwright {
namespace {

using namespace detail;

// The report text a chart shows in its plot when none of its lines holds a reading.
constexpr const char* kNoDataKey = "Trend.NoData";
// How a time label names the pass through an hour the recording's clock shows twice.
constexpr const char* kRepeatedTimeKey = "Time.RepeatedHour";

// An instant a chart can place: from 1971 on (earlier ones are no time the computations found).
bool IsValidTime(std::int64_t t) { return t >= UtcDayMs(1971, 1, 1); }

// The last trend layout row of a type, or null.
VeskDb::VeTrend* LastOfType(std::list<VeskDb::VeTrend>& rows, int type)
{
    VeskDb::VeTrend* found = nullptr;
    for (VeskDb::VeTrend& row : rows)
        if (row.Type == type) found = &row;
    return found;
}

std::string UnitText() { return Localization::GetInst()->GetTemperatureFormat(); }

// A chart's time: a computed instant, kNoInstant for one no valid time.
std::int64_t ChartInstant(std::int64_t t) { return IsValidTime(t) ? t : ReportTessel::kNoInstant; }

// A value of a chart line at an instant.
void PushReading(ReportTessel::TrendValues& values, double value, std::int64_t instant)
{
    if (instant != 0 && ReportTessel::TrendValues::MillisFit(instant))
        values.PushBack(value, instant);
    else
        values.push_back({value, SYSTEMTIME{}});
}

// Where the next stable period may start: just after this one, or after the reading that left
// the setpoint's band, when one did.
void NextNotBefore(SurveyCalc& calc, int setpointNumber, std::int64_t stableEnd, std::int64_t* notBefore)
{
    *notBefore = stableEnd + 1;
    calc.FindLeaveTime(setpointNumber, calc.ReportEndMs(), notBefore);
}

}  // namespace

bool IsTrendLineEnabled(const std::vector<VeskReportDef::TrendLine>& lines, int setpointNumber, int tcNumber,
                        int tcType)
{
    for (const VeskReportDef::TrendLine& line : lines)
        if (line.Enabled != 0 && line.SpSequenceNumber == setpointNumber && line.TcSequenceNumber == tcNumber &&
            line.TcType == tcType)
            return true;
    return false;
}

int CreateTrendList(ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    std::list<VeskDb::VeTrend> rows;
    if (const int rc = VeskDb::DbGetVeTrendList(&rows); rc != CALC_OK) return rc;
    VeskDb::VeTrend* chartRow = LastOfType(rows, 0);
    VeskDb::VeTrend* summaryRow = LastOfType(rows, 1);
    if (chartRow == nullptr || summaryRow == nullptr) return CALC_FAILED;
    if (const int rc = VeskDb::DbBindVeTrend(chartRow); rc != CALC_OK) return rc;
    if (const int rc = VeskDb::DbBindVeTrend(summaryRow); rc != CALC_OK) return rc;

    auto element = std::make_unique<ReportTessel::TrendList>();
    element->Title = TranslateReportText(summaryRow->TitleTextKey) + ", " + UnitText();
    element->TextParam = StyleOf(summaryRow->TitleTextParamPtr.Get());
    element->NoDataText = TranslateReportText(kNoDataKey);
    element->RepeatedTimeText = TranslateReportText(kRepeatedTimeKey);
    const TextParamDef chartStyle = StyleOf(chartRow->TitleTextParamPtr.Get());
    const std::string chartTitle = TranslateReportText(chartRow->TitleTextKey);
    CalcContext* calc = GetCalcContext();
    const std::int64_t reportStart = calc->InstantMs(definition->ReportStart);
    const std::int64_t reportEnd = calc->InstantMs(definition->ReportEnd);

    double low = 0.0;
    double high = 0.0;
    bool haveBand = false;
    std::int64_t notBefore = 0;
    bool haveNotBefore = false;
    for (const VeskReportDef::Setpoint& setpoint : definition->SetpointList) {
        SetpointResult* result = calc->FindSetpointResult(setpoint.SequenceNumber);
        if (result == nullptr) return CALC_FAILED;
        const double setpointLow = setpoint.Value + setpoint.ToleranceLow;
        const double setpointHigh = setpoint.Value + setpoint.ToleranceHigh;
        low = haveBand && low < setpointLow ? low : setpointLow;
        high = haveBand && high > setpointHigh ? high : setpointHigh;
        haveBand = true;

        std::vector<const VeskReportDef::Thermocouple*> chosen;
        std::vector<std::string> tags;
        bool anySurvey = false;
        for (const VeskReportDef::Thermocouple& tc : definition->TcList)
            if (IsTrendLineEnabled(definition->TrendLineList, setpoint.SequenceNumber, tc.SequenceNumber, tc.Type)) {
                chosen.push_back(&tc);
                tags.push_back(TcTagName(*definition, tc));
                anySurvey = anySurvey || tc.Type == VeskReportDef::Thermocouple::TYPE_NORMAL;
            }
        if (chosen.empty()) continue;

        Fetchwell::StablePeriodInfo info;
        std::int64_t stableStart = 0;
        std::int64_t stableEnd = 0;
        if (anySurvey) {
            if (const int rc = calc->FindStablePeriod(setpoint.SequenceNumber, tags, &info, &stableStart, &stableEnd,
                                                      nullptr, haveNotBefore ? notBefore : 0);
                rc != CALC_OK)
                return rc;
        } else {
            // Control thermocouples alone have no crossing of their own: the setpoint's times serve.
            info = result->PeriodInfo;
            stableStart = result->StableStart;
            stableEnd = result->StableEnd;
        }
        NextNotBefore(*calc, setpoint.SequenceNumber, stableEnd, &notBefore);
        haveNotBefore = true;

        ReportTessel::Trend trend;
        trend.Name = chartTitle + " " + NumberToText(setpoint.Value) + ", " + UnitText();
        trend.TextParam = chartStyle;
        trend.SetpointValue = setpoint.Value;
        trend.ToleranceLow = setpoint.ToleranceLow;
        trend.ToleranceHigh = setpoint.ToleranceHigh;
        std::int64_t chartStart =
            result->StabilityStart->CriteriaType == VeskReportDef::kCriteriaRealTime ? result->PeriodInfo.FirstCrossTime : info.FirstCrossTime;
        std::int64_t chartEnd = stableEnd;
        if (!IsValidTime(chartStart) || !IsValidTime(stableStart) || !IsValidTime(stableEnd)) {
            chartStart = stableStart = reportStart;
            chartEnd = stableEnd = reportEnd;
        }
        trend.StartTime = ChartInstant(chartStart);  // crossing time
        trend.MiddleTime = ChartInstant(stableStart);
        trend.EndTime = ChartInstant(stableEnd);
        trend.MarkTime1 = trend.StartTime;
        trend.MarkTime2 = trend.EndTime;  // chart end
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            ReportTessel::TrendLine line;
            // Named as every table of the report names it (TC1, CTC1): its channel's name, which a
            // control thermocouple's table row does not show, would make it a thermocouple of its own.
            line.Name = TcLabel(*chosen[i]);
            if (const int rc = calc->ReadTrendValues(&line.Values, tags[i], chartStart, chartEnd,
                                                     setpoint.SequenceNumber);
                rc != CALC_OK)
                return rc;
            trend.Lines.push_back(std::move(line));
        }
        element->Trends.push_back(std::move(trend));
    }

    ReportTessel::SummaryTrend& summary = element->Summary;
    summary.StartTime = ChartInstant(reportStart);
    summary.EndTime = ChartInstant(reportEnd);
    std::vector<const VeskReportDef::Thermocouple*> surveyTcs;
    std::vector<std::string> surveyTags;
    for (const VeskReportDef::Thermocouple& tc : definition->TcList) {
        if (tc.Type != VeskReportDef::Thermocouple::TYPE_NORMAL) continue;
        surveyTcs.push_back(&tc);
        surveyTags.push_back(TcTagName(*definition, tc));
    }

    // The summary's setpoint entries are found before its lines are read, though a failing line
    // still answers first: the automatic search reads the survey tags again, and a line that is
    // its tag's last reader may then take the engine's readings over instead of copying them.
    const std::string textBefore = calc->ErrorText();
    int entriesRc = CALC_OK;
    haveNotBefore = false;
    for (const VeskReportDef::Setpoint& setpoint : definition->SetpointList) {
        if (calc->FindSetpointResult(setpoint.SequenceNumber) == nullptr) {
            entriesRc = CALC_FAILED;
            break;
        }
        Fetchwell::StablePeriodInfo info;
        std::int64_t stableStart = 0;
        std::int64_t stableEnd = 0;
        if (const int rc = calc->FindStablePeriod(setpoint.SequenceNumber, surveyTags, &info, &stableStart, &stableEnd,
                                                  nullptr, haveNotBefore ? notBefore : 0);
            rc != CALC_OK) {
            entriesRc = rc;
            break;
        }
        NextNotBefore(*calc, setpoint.SequenceNumber, stableEnd, &notBefore);
        haveNotBefore = true;
        ReportTessel::TrendSetpointInfo entry{setpoint.Value, setpoint.ToleranceLow, setpoint.ToleranceHigh,
                                              ChartInstant(info.FirstCrossTime), ChartInstant(stableStart),
                                              ChartInstant(stableEnd)};
        if (!IsValidTime(info.FirstCrossTime) || !IsValidTime(stableStart) || !IsValidTime(stableEnd)) {
            entry.StartTime = entry.MiddleTime = ChartInstant(reportStart);
            entry.EndTime = ChartInstant(reportEnd);
        }
        summary.SetpointInfos.push_back(entry);
    }
    const std::string entriesText = calc->ErrorText();
    calc->SetErrorText(textBefore);

    // After the summary only the energy trend reads recorded data, and only its own tags.
    const bool energyReads = (definition->ReportContent & ReportTessel::content::kEnergyTrend) != 0;
    const auto lastReader = [&](std::size_t i) {
        const std::string& tag = surveyTags[i];
        const auto later = surveyTags.begin() + static_cast<std::ptrdiff_t>(i) + 1;
        if (std::find(later, surveyTags.end(), tag) != surveyTags.end()) return false;
        return !energyReads || std::find(definition->EnergyTrendList.begin(), definition->EnergyTrendList.end(), tag) ==
                                   definition->EnergyTrendList.end();
    };
    // Without a setpoint there is no band to keep the readings in. The band is applied as the
    // readings come in, in the one pass that adds their correction.
    const TrendBand band{low - definition->MonitoringThreshold, high + definition->MonitoringThreshold};
    const TrendBand* held = haveBand ? &band : nullptr;
    for (std::size_t i = 0; i < surveyTags.size(); ++i) {
        ReportTessel::TrendLine line;
        line.Name = TcLabel(*surveyTcs[i]);
        const int rc = lastReader(i)
                           ? calc->TakeTrendValues(&line.Values, surveyTags[i], reportStart, reportEnd, -1, held)
                           : calc->ReadTrendValues(&line.Values, surveyTags[i], reportStart, reportEnd, -1, held);
        if (rc != CALC_OK) return rc;
        if (line.Values.size() < 2) return CALC_FAILED;
        line.Values.pop_back();
        summary.Lines.push_back(std::move(line));
    }
    if (entriesText != textBefore) calc->SetErrorText(entriesText);
    if (entriesRc != CALC_OK) return entriesRc;
    document->SetElement(element.release());
    return CALC_OK;
}

int CreateEnergyTrend(ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    CalcContext* calc = GetCalcContext();
    const auto fail = [&](const std::string& text) {
        calc->SetErrorText(text);
        return CALC_FAILED;
    };
    // One item a phase: a profile written elsewhere may carry more, which the chart has no line for.
    if (definition->EnergyTrendList.size() != 3) {
        const auto count = static_cast<int>(definition->EnergyTrendList.size());
        calc->Fail("The energy trend needs exactly 3 data points",
                   CalcFailure{CalcFailure::ENERGY_ITEM_COUNT, {}, count, 0.0, 0.0});
        return CALC_FAILED;
    }
    std::list<VeskDb::VeTrend> rows;
    if (const int rc = VeskDb::DbGetVeTrendList(&rows); rc != CALC_OK) return rc;
    VeskDb::VeTrend* row = nullptr;
    for (VeskDb::VeTrend& candidate : rows)
        if (candidate.Type == 2) {
            row = &candidate;
            break;
        }
    if (row == nullptr) return fail("The report layout has no energy trend");
    if (const int rc = VeskDb::DbBindVeTrend(row); rc != CALC_OK) return rc;

    auto element = std::make_unique<ReportTessel::EnergyTrend>();
    element->Title = TranslateReportText(row->TitleTextKey);
    element->TextParam = StyleOf(row->TitleTextParamPtr.Get());
    element->NoDataText = TranslateReportText(kNoDataKey);
    element->RepeatedTimeText = TranslateReportText(kRepeatedTimeKey);
    const std::int64_t reportStart = calc->InstantMs(definition->ReportStart);
    const std::int64_t reportEnd = calc->InstantMs(definition->ReportEnd);
    element->StartTime = ChartInstant(reportStart);
    element->EndTime = ChartInstant(reportEnd);
    // On the readings' instants, as every chart: the hour a clock repeats is two hours there.
    ReportTessel::TrendValues series[3];
    for (int p = 0; p < 3; ++p) {
        const std::string& tag = definition->EnergyTrendList[static_cast<std::size_t>(p)];
        // Named with the item, so that the engineer learns which phase to choose again and why.
        const CalcFailure unread{CalcFailure::ENERGY_ITEM_UNREAD, tag, -1, 0.0, 0.0};
        if (tag.empty() || !calc->IsEnergyTagCached(tag)) {
            calc->Fail("No values were read for the energy data point \"" + ReadName(tag) + "\"", unread);
            return CALC_FAILED;
        }
        if (const int rc = calc->ReadTrendValues(&series[p], tag, reportStart, reportEnd, -1);
            rc != CALC_OK) {
            calc->Fail("Cannot get values for the energy data point \"" + ReadName(tag) + "\"", unread);
            return rc;
        }
        // The power line needs a reading of every phase: one phase without any in the period left
        // the chart without its power line and nothing on the page said why.
        if (series[p].empty()) {
            calc->Fail("No values were read for the energy data point \"" + ReadName(tag) + "\" in the report period",
                       unread);
            return CALC_FAILED;
        }
        ReportTessel::TrendLine line;
        line.Name = tag;
        line.Values = series[p];
        element->Lines.push_back(std::move(line));
    }
    // Readings are paired by position, not by time.
    ReportTessel::TrendLine power;
    power.Name = "W";
    const std::size_t n = std::min({series[0].size(), series[1].size(), series[2].size()});
    power.Values.reserve(n);
    const std::span<const double> phases[3] = {std::as_const(series[0]).Values(), std::as_const(series[1]).Values(),
                                               std::as_const(series[2]).Values()};
    for (std::size_t k = 0; k < n; ++k)
        PushReading(power.Values, (phases[0][k] + phases[1][k] + phases[2][k]) * definition->Voltage,
                    series[0].TimeMs(k));
    element->Lines.push_back(std::move(power));
    document->SetElement(element.release());
    return CALC_OK;
}

int CreateThermalImageList(ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    VeskDb::VeThermalImageTable table;
    if (const int rc = VeskDb::DbGetVeThermalImageTable(&table, 1); rc != CALC_OK) return rc;
    // Stored also without images: the report's thermal image section needs the element.
    auto element = std::make_unique<ReportTessel::ThermalImageList>();
    element->BoxHeight = table.BoxHeight;
    element->DescHeight = 0.0;
    for (const VeskReportDef::ThermalImage& image : definition->ThermalImageList) {
        if (image.Enabled == 0) continue;
        VeskDb::VeThermalImage row;
        if (const int rc = VeskDb::DbGetVeThermalImage(&row, image.SequenceNumber); rc != CALC_OK) return rc;
        if (const int rc = VeskDb::DbBindVeThermalImage(&row); rc != CALC_OK) return rc;
        ReportTessel::ThermalImage out;
        out.SequenceNumber = image.SequenceNumber;
        out.Path = image.Path;
        out.Description = image.Description;
        out.DescTextParam = StyleOf(row.DescTextParamPtr.Get());
        element->Images.push_back(std::move(out));
        if (row.DescHeight > element->DescHeight) element->DescHeight = row.DescHeight;
    }
    document->SetElement(element.release());
    return CALC_OK;
}

}  // namespace Docwright
