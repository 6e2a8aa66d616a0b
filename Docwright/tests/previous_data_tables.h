// The data tables' builder as it stood before the samples were looked up a thermocouple at a
// time: each sample's cells made one by one, each window's first reading found by walking every
// reading before it. Kept only as the reference the comparison test holds the current builder to.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "test_clock.h"
#include "../src/BlockTables.h"
#include "Docwright/Builders.h"
#include "Docwright/Docwright.h"
#include "Docwright/ReportText.h"
#include "Docwright/SurveyCalc.h"
#include "Docwright/SurveyTime.h"
#include "Localization/Localization.h"
#include "Tessel/TableElements.h"

namespace PreviousDataTables {

using namespace Docwright;
using ReportTessel::PositionedTableCell;
using ReportTessel::TableCell;
using ReportTessel::TextParamDef;
using ReportTessel::VeskReportDef;

// The cell and style helpers every table builder shares, unchanged since.
using detail::PlacedCell;
using detail::ReadNamedStyle;
using detail::StyledCell;

// The calculation context turns the instant into calendar time first, so the cell shows the time
// as the survey's context sees it, in the localized format.
inline std::string TimeText(std::int64_t ms)
{
    std::string text;
    Localization::GetInst()->TimeToString(text, GetCalcContext()->FromInstantMs(ms));
    return text;
}

// Walks one tag's readings forward only: next_ never goes back, so windows must be asked for in
// ascending order. With readings at 0, 30000 and 70000 ms and a 60000 ms step, the first window
// gives the one at 0, and the second skips 30000 and gives 70000.
class WindowCursor {
public:
    WindowCursor() = default;
    WindowCursor(const Readings& readings, bool corrected, double correction)
        : readings_(readings), corrected_(corrected), correction_(correction)
    {
    }

    // Both ends of the window are inclusive. Without a reading in it the result is false and
    // *value is left as it was. The reading found is not consumed; the next window's later start
    // skips it.
    bool First(std::int64_t from, std::int64_t to, double* value)
    {
        while (next_ < readings_.Count && (readings_.Times[next_] < from || std::isnan(readings_.Values[next_]))) ++next_;
        // A reading past this window is left in place for a later one.
        if (next_ >= readings_.Count || readings_.Times[next_] > to) return false;
        const double v = readings_.Values[next_];
        *value = corrected_ ? v + correction_ : v;
        return true;
    }

private:
    Readings readings_;
    bool corrected_ = false;
    double correction_ = 0.0;
    std::size_t next_ = 0;
};

// Makes one cursor per tag, in the order of tags, over the whole sample range. The first failing
// read ends it with that code, and the cursors after it stay empty.
inline int ReadSamples(SurveyCalc& calc, const std::vector<std::string>& tags, const std::vector<bool>& corrected,
                       std::int64_t first, std::int64_t count, std::int64_t step, std::int64_t end, int setpointNumber,
                       std::vector<Fetchwell::SampleBuffer>& buffers, std::vector<WindowCursor>& cursors)
{
    cursors.assign(tags.size(), WindowCursor());
    if (count <= 0) return CALC_OK;
    if (corrected.size() != tags.size()) return CALC_BAD_ARGUMENT;
    // Sized before the loop, since growing the vector later would move buffers whose addresses
    // were already handed to LendReadings.
    buffers.resize(tags.size());
    // The last millisecond of the last window, but not past end: first 0, count 3, step 60000 and
    // end 150000 give 150000, not 179999.
    const std::int64_t to = std::min(first + count * step - 1, end);
    for (std::size_t k = 0; k < tags.size(); ++k) {
        Readings readings;
        double correction = 0.0;
        if (const int rc = calc.LendReadings(tags[k], first, to, corrected[k], setpointNumber, &buffers[k], &readings,
                                             &correction);
            rc != CALC_OK)
            return rc;
        cursors[k] = WindowCursor(readings, corrected[k], correction);
    }
    return CALC_OK;
}

// Builds one table per setpoint, a block per sample time. The element joins the document only
// after every setpoint succeeded, so an error return leaves the document's elements unchanged.
inline int CreateDataTableList(ReportTessel::ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    VeskDb::VeBlockTable layout;
    if (const int rc = VeskDb::DbGetVeBlockTableByElem(&layout, ReportTessel::DataTableList::TYPE_ID); rc != CALC_OK)
        return rc;
    if (const int rc = VeskDb::DbBindVeBlockTable(&layout); rc != CALC_OK) return rc;
    TextParamDef unstable;
    TextParamDef stable;
    TextParamDef timeStyle;
    if (const int rc = ReadNamedStyle("Data table cell (unstable)", &unstable); rc != CALC_OK) return rc;
    if (const int rc = ReadNamedStyle("Data table cell (stable)", &stable); rc != CALC_OK) return rc;
    if (const int rc = ReadNamedStyle("Data table cell (time)", &timeStyle); rc != CALC_OK) return rc;

    auto element = std::make_unique<ReportTessel::DataTableList>();
    CalcContext* calc = GetCalcContext();
    // Minutes to milliseconds, at least one minute: 0 gives 60000, 5 gives 300000. A step of 0
    // would divide by zero below. The product is formed in 64 bits.
    const std::int64_t step = std::int64_t{definition->SampleStep < 1 ? 1 : definition->SampleStep} * 60000;
    const std::int64_t reportEnd = calc->ReportEndMs();
    const auto& colours = definition->SetpointAV;
    const int lowColour = colours.UseSameHiHiValueColor != 0 ? colours.HiHiValueColor : colours.LoLoValueColor;

    // Both lists stay parallel to TcList: index k picks the tag, its cursor and cell row k + 1,
    // row 0 being the time.
    std::vector<std::string> tags;
    std::vector<bool> corrected;
    for (const VeskReportDef::Thermocouple& tc : definition->TcList) {
        tags.push_back(TcTagName(*definition, tc));
        corrected.push_back(tc.Type == VeskReportDef::Thermocouple::TYPE_NORMAL);
    }

    std::vector<Fetchwell::SampleBuffer> buffers;
    for (const VeskReportDef::Setpoint& setpoint : definition->SetpointList) {
        SetpointResult* result = calc->FindSetpointResult(setpoint.SequenceNumber);
        if (result == nullptr) return CALC_FAILED;
        ReportTessel::DataValueTable table;
        ToBlockTableConfig(&table.Config, layout);
        if (!table.Config.Titles.empty()) {
            std::string& title = table.Config.Titles.front().Text;
            title.append(" ").append(NumberToText(setpoint.Value)).append(", ");
            title.append(Localization::GetInst()->GetTemperatureFormat());
        }
        const TextParamDef labelStyle = table.Config.TextParam;
        auto& block = table.Config.Block;
        block.RowCount = static_cast<int>(definition->TcList.size()) + 1;
        block.RowCells.push_back(StyledCell("", labelStyle));
        for (const VeskReportDef::Thermocouple& tc : definition->TcList)
            block.RowCells.push_back(StyledCell(TcLabel(tc), labelStyle));

        const std::int64_t crossed = result->PeriodInfo.FirstCrossTime;
        // One step past the stable end, so that a sample falling exactly on StableEnd is still
        // counted.
        const std::int64_t end = result->StableEnd + step;
        const std::int64_t stableStart = result->StableStart;
        // Rounds up: crossed 0, end 150000 and step 60000 give 2 + 1 = 3 samples.
        std::int64_t count = end <= crossed ? 0 : (end - crossed) / step + ((end - crossed) % step != 0 ? 1 : 0);
        std::int64_t first = crossed;
        if (result->StabilityStart->CriteriaType == 0) {
            // Shifts the grid so that a sample falls on stableStart. Crossed 10000, stableStart
            // 200000 and step 60000 give t0 = 20000, hence samples at 20000, 80000, 140000 and
            // 200000. A crossing already on the grid starts one step later.
            const std::int64_t t0 = stableStart - (stableStart - crossed) / step * step;
            first = crossed < t0 ? t0 : t0 + step;
            // The aligned start is stored in the calculation's own result, so whatever reads
            // FirstCrossTime afterwards sees the first sample's time, not the crossing.
            result->PeriodInfo.FirstCrossTime = first;
            while (count > 0 && first + count * step > end) --count;
        }

        const double high = setpoint.Value + setpoint.ToleranceHigh;
        // The lower tolerance is added with its sign: 850 and -10 give 840.
        const double low = setpoint.Value + setpoint.ToleranceLow;
        const bool rising = result->IsRising();
        std::vector<WindowCursor> cursors;
        if (const int rc =
                ReadSamples(*calc, tags, corrected, first, count, step, end, setpoint.SequenceNumber, buffers, cursors);
            rc != CALC_OK)
            return rc;
        table.Data.Blocks.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
        for (std::int64_t r = 0; r < count; ++r) {
            const std::int64_t t = first + r * step;
            const std::int64_t windowEnd = std::min(t + step - 1, end);
            const bool isStable = t >= stableStart;
            const TextParamDef& valueStyle = isStable && t <= reportEnd ? stable : unstable;
            ReportTessel::BlockData data;
            data.Cells.reserve(tags.size() + 1);
            data.Cells.push_back(PlacedCell(1, 0, TimeText(t), timeStyle));
            for (std::size_t k = 0; k < tags.size(); ++k) {
                const int row = static_cast<int>(k) + 1;
                double v = 0.0;
                if (!cursors[k].First(t, windowEnd, &v)) {
                    data.Cells.push_back(PlacedCell(1, row, "", valueStyle));
                    continue;
                }
                PositionedTableCell cell = PlacedCell(1, row, NumberToText(v), valueStyle);
                // Before stability a rising setpoint marks only readings too high and a falling
                // one only those too low, since on the way there the other side is expected. Once
                // stable, both limits count.
                if (AboveLimit(v, high) && (rising || isStable))
                    cell.TextParam.FgColor = colours.HiHiValueColor;
                else if (BelowLimit(v, low) && (!rising || isStable))
                    cell.TextParam.FgColor = lowColour;
                data.Cells.push_back(std::move(cell));
            }
            table.Data.Blocks.push_back(std::move(data));
        }
        element->Tables.push_back(std::move(table));
    }
    // The document receives a raw pointer, so the unique_ptr must give up its hold here.
    document->SetElement(element.release());
    return CALC_OK;
}

}  // namespace PreviousDataTables
