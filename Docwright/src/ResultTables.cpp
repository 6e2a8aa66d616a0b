// Per-setpoint result tables: temperatures and deviations, maximum difference, overshoot,
// ramp-up and lag times.
#include <cstdio>
#include <limits>

#include "BlockTables.h"
#include "Docwright/SurveyTime.h"

namespace Docwright {
namespace {

using namespace detail;

enum class TcGroup { Survey, Control };
enum class TcFigure { Reading, Deviation };

// The body columns of the temperature and deviation tables, under the layout's headers of these
// names.
constexpr BlockColumn kLowest{"Column.Min", 1};
constexpr BlockColumn kHighest{"Column.Max", 2};

// The lowest and highest reading (or deviation) of every thermocouple of one group, a block per
// setpoint; a thermocouple without readings in the stable period gets empty cells.
template <class Element>
int BuildTcTable(ReportDocument* document, const VeskReportDef* definition, TcGroup group, TcFigure figure)
{
    const bool control = group == TcGroup::Control;
    const bool deviation = figure == TcFigure::Deviation;
    return BuildBlockTable<Element>(document, definition, [&](Element& element, const TextParamDef& style) {
        auto& block = element.Config.Block;
        block.RowCells.push_back(StyledCell("", style));
        block.RowCells.push_back(StyledCell("", style));
        const std::string label = TranslateReportText(control ? "CTC" : "TC");
        const int wanted = control ? VeskReportDef::Thermocouple::TYPE_CONTROL : VeskReportDef::Thermocouple::TYPE_NORMAL;
        std::vector<std::string> tags;
        for (const VeskReportDef::Thermocouple& tc : definition->TcList) {
            if (tc.Type != wanted) continue;
            tags.push_back(TcTagName(*definition, tc));
            std::string rowLabel = label;
            rowLabel += OrdinalText(tc.SequenceNumber);
            block.RowCells.push_back(StyledCell(rowLabel, style));
        }
        block.RowCount = static_cast<int>(tags.size()) + 2;
        CalcContext* calc = GetCalcContext();
        for (const VeskReportDef::Setpoint& setpoint : definition->SetpointList) {
            SetpointResult* result = calc->FindSetpointResult(setpoint.SequenceNumber);
            if (result == nullptr) return CALC_FAILED;
            std::vector<Fetchwell::DeviationInfo> records;
            if (const int rc = calc->ComputeDeviations(&records, tags, result->StableStart, result->StableEnd,
                                                       setpoint.Value, setpoint.SequenceNumber, control);
                rc != CALC_OK)
                return rc;
            ReportTessel::BlockData data;
            data.Cells.push_back(PlacedCell(1, 0, NumberToText(setpoint.Value), style));
            data.Cells.push_back(PlacedCell(2, 0, "", style));
            // The records follow the rows' tags, but a tag the calculation counts for a
            // thermocouple of the other kind (a survey and a control thermocouple on one channel,
            // the first listed deciding) has none: its row stays empty instead of taking the next
            // thermocouple's figures.
            std::size_t next = 0;
            for (std::size_t k = 0; k < tags.size(); ++k) {
                const int row = static_cast<int>(k) + 2;
                std::string low;
                std::string high;
                if (next < records.size() && records[next].Tag == tags[k]) {
                    const Fetchwell::DeviationInfo& record = records[next++];
                    if (HasReadings(record)) {
                        low = NumberToText(deviation ? record.MinDeviation : record.MinValue);
                        high = NumberToText(deviation ? record.MaxDeviation : record.MaxValue);
                    }
                }
                data.Cells.push_back(ColumnCell(kLowest, row, low, style));
                data.Cells.push_back(ColumnCell(kHighest, row, high, style));
            }
            element.Data.Blocks.push_back(std::move(data));
        }
        return CALC_OK;
    });
}

// One two-row block per setpoint: the setpoint value over the text made from its result.
template <class Element, class Value>
int BuildSetpointRows(ReportDocument* document, const VeskReportDef* definition, Value value)
{
    return BuildBlockTable<Element>(document, definition, [&](Element& element, const TextParamDef& style) {
        element.Config.Block.RowCount = 2;
        for (const VeskReportDef::Setpoint& setpoint : definition->SetpointList) {
            SetpointResult* result = GetCalcContext()->FindSetpointResult(setpoint.SequenceNumber);
            if (result == nullptr) return CALC_FAILED;
            ReportTessel::BlockData data;
            data.Cells.push_back(PlacedCell(0, 0, NumberToText(setpoint.Value), style));
            data.Cells.push_back(PlacedCell(0, 1, value(*result), style));
            element.Data.Blocks.push_back(std::move(data));
        }
        return CALC_OK;
    });
}

std::string DurationText(std::int64_t ms)
{
    std::string text;
    FormatDuration(text, ms > 0 ? ms : 0);
    return text;
}

}  // namespace

void FormatDuration(std::string& text, std::int64_t ms)
{
    const std::int64_t hours = ms / 3600000;
    const std::int64_t rest = ms % 3600000;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(rest / 60000), static_cast<long long>(rest % 60000 / 1000));
    text = buffer;
}

int CreateTcTemperature(ReportDocument* document, const VeskReportDef* definition)
{
    return BuildTcTable<ReportTessel::TcTemperature>(document, definition, TcGroup::Survey, TcFigure::Reading);
}

int CreateTcDeviation(ReportDocument* document, const VeskReportDef* definition)
{
    return BuildTcTable<ReportTessel::TcDeviation>(document, definition, TcGroup::Survey, TcFigure::Deviation);
}

int CreateCTcTemperature(ReportDocument* document, const VeskReportDef* definition)
{
    return BuildTcTable<ReportTessel::CTcTemperature>(document, definition, TcGroup::Control, TcFigure::Reading);
}

int CreateCTcDeviation(ReportDocument* document, const VeskReportDef* definition)
{
    return BuildTcTable<ReportTessel::CTcDeviation>(document, definition, TcGroup::Control, TcFigure::Deviation);
}

int CreateTcMaxDiff(ReportDocument* document, const VeskReportDef* definition)
{
    // The spread of all survey thermocouples over the whole stable period.
    return BuildSetpointRows<ReportTessel::TcMaxDiff>(document, definition, [](const SetpointResult& result) {
        const double spread = result.Extremes[1].MaxValue - result.Extremes[0].MinValue;
        return NumberToText(spread < 0 ? -spread : spread);
    });
}

int CreateMaxOverShoot(ReportDocument* document, const VeskReportDef* definition)
{
    return BuildBlockTable<ReportTessel::MaxOverShoot>(
        document, definition, [&](ReportTessel::MaxOverShoot& element, const TextParamDef& style) {
            auto& block = element.Config.Block;
            block.RowCells.push_back(StyledCell("", style));
            std::vector<std::string> tags;
            for (const VeskReportDef::Thermocouple& tc : definition->TcList) {
                if (tc.Type != VeskReportDef::Thermocouple::TYPE_NORMAL) continue;
                tags.push_back(TcTagName(*definition, tc));
                block.RowCells.push_back(StyledCell(TcLabel(tc), style));
            }
            block.RowCount = static_cast<int>(tags.size()) + 1;
            CalcContext* calc = GetCalcContext();
            for (const VeskReportDef::Setpoint& setpoint : definition->SetpointList) {
                SetpointResult* result = calc->FindSetpointResult(setpoint.SequenceNumber);
                if (result == nullptr) return CALC_FAILED;
                const std::int64_t crossed = result->PeriodInfo.FirstCrossTime;
                // The first survey thermocouple in list order tells the direction; an unreadable
                // one counts as rising.
                if (!tags.empty()) {
                    double change = 1.0;
                    calc->GetApproachChange(&change, tags.front(), *result);
                    result->SetRising(change > 0.0);
                }
                const bool rising = result->IsRising();
                const double low = setpoint.Value + setpoint.ToleranceLow;
                const double high = setpoint.Value + setpoint.ToleranceHigh;
                ReportTessel::BlockData data;
                data.Cells.push_back(PlacedCell(1, 0, NumberToText(setpoint.Value), style));
                // Beyond the band on the side the furnace went on to.
                constexpr double kEndless = std::numeric_limits<double>::infinity();
                const double pastLow = rising ? high : -kEndless;
                const double pastHigh = rising ? kEndless : low;
                for (std::size_t k = 0; k < tags.size(); ++k) {
                    std::int64_t entry = 0;
                    bool entered = calc->FindBandEntry(&entry, tags[k], setpoint.SequenceNumber, true, crossed,
                                                       result->StableEnd, low, high) == CALC_OK;
                    // A thermocouple that went from short of the band to past it between two
                    // readings (a fast ramp, a slow recording) overshot before any reading inside
                    // the band: its extreme is looked for from that reading on. One that came from
                    // the far side is not overshooting there, and starts at its band entry.
                    std::int64_t past = 0;
                    if (calc->FindBandEntry(&past, tags[k], setpoint.SequenceNumber, true, crossed,
                                            entered ? entry : result->StableEnd, pastLow, pastHigh) == CALC_OK &&
                        (!entered || past < entry)) {
                        double before = 0.0;
                        if (calc->ReadingBefore(&before, tags[k], setpoint.SequenceNumber, past) == CALC_OK &&
                            (rising ? BelowLimit(before, low) : AboveLimit(before, high))) {
                            entry = past;
                            entered = true;
                        }
                    }
                    if (!entered) continue;
                    // A failed read or a window without readings leaves the time unset: no cell.
                    Fetchwell::DataValue extreme;
                    const int rc = rising ? calc->FindMaximum(&extreme, tags[k], setpoint.SequenceNumber, entry,
                                                              result->StableStart)
                                          : calc->FindMinimum(&extreme, tags[k], setpoint.SequenceNumber, entry,
                                                              result->StableStart);
                    if (rc != CALC_OK || extreme.Time.wYear == 0) continue;
                    data.Cells.push_back(
                        PlacedCell(1, static_cast<int>(k) + 1, NumberToText(extreme.Value - setpoint.Value), style));
                }
                element.Data.Blocks.push_back(std::move(data));
            }
            return CALC_OK;
        });
}

int CreateRampUpTimeTable(ReportDocument* document, const VeskReportDef* definition)
{
    if (definition == nullptr) return CALC_BAD_ARGUMENT;
    std::int64_t previousEnd = GetCalcContext()->InstantMs(definition->ReportStart);
    bool leftAfterHole = false;
    return BuildSetpointRows<ReportTessel::RampUpTimeTable>(document, definition, [&](SetpointResult& result) {
        const int criteria = result.StabilityStart->CriteriaType;
        // An automatic search that found no window leaves its times unset, and the stable period
        // starts at the tolerance entry instead: the furnace arrived there, not before the report.
        const bool searched = result.PeriodInfo.LastStableTime != 0;
        const std::int64_t arrival = criteria == VeskReportDef::kCriteriaRealTime || criteria == VeskReportDef::kCriteriaElapsedTime ? result.PeriodInfo.FirstCrossTime
                                    : searched                     ? result.PeriodInfo.LastStableTime
                                                                   : result.StableStart;
        // A ramp whose start or arrival the recorder missed took an unknown time: any figure
        // from the readings either side of the hole would be wrong.
        // One whose recording begins with the furnace at the setpoint, likewise.
        const bool missed = leftAfterHole ||
                            ((criteria == VeskReportDef::kCriteriaRealTime || criteria == VeskReportDef::kCriteriaElapsedTime) &&
                             result.CrossedAfterHole) ||
                            result.ApproachUnrecorded;
        const std::string text = result.Unreached ? TranslateReportText("RampUp.NotReached")
                                 : missed         ? TranslateReportText("RampUp.NotRecorded")
                                                  : DurationText(arrival - previousEnd);
        // The next ramp starts at the reading that left this setpoint's band, or at its stable end
        // when none did. The next crossing is looked for from just after that reading, but the
        // ramp is timed from the reading itself: a ramp of whole minutes prints whole minutes.
        previousEnd = result.StableEnd;
        GetCalcContext()->FindLeaveReading(result.Setpoint->SequenceNumber, GetCalcContext()->InstantMs(definition->ReportEnd),
                                           &previousEnd);
        leftAfterHole = result.LeftAfterHole;
        return text;
    });
}

int CreateLagTimeTable(ReportDocument* document, const VeskReportDef* definition)
{
    return BuildSetpointRows<ReportTessel::LagTimeTable>(document, definition, [](const SetpointResult& result) {
        return DurationText(result.PeriodInfo.LastStableTime - result.PeriodInfo.FirstStableTime);
    });
}

}  // namespace Docwright
