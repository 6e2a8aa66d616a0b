// Data tables (every thermocouple at a fixed sample step) and the BAC5621 pair tables.
#include <algorithm>
#include <array>
#include <cmath>

#include "BlockTables.h"
#include "Docwright/ReportText.h"
#include "Docwright/SurveyTime.h"
#include "Localization/Localization.h"

namespace Docwright {
namespace {

using namespace detail;

// The sample step in milliseconds: whole minutes, at least one.
std::int64_t SampleStepMs(const VeskReportDef& definition)
{
    const std::int64_t minutes = definition.SampleStep < 1 ? 1 : definition.SampleStep;
    return minutes * 60000;
}

// Sample count over [first, end) in steps of step, the last one partial.
std::int64_t SampleCount(std::int64_t first, std::int64_t end, std::int64_t step)
{
    if (end <= first) return 0;
    return (end - first) / step + ((end - first) % step != 0 ? 1 : 0);
}

// A row's time as the table prints it, with its pass through an hour the clock shows twice.
std::string TimeText(std::int64_t ms, const SurveyClock& clock)
{
    std::string text;
    Localization::GetInst()->TimeToString(text, clock.Fields(ms));
    return WithClockPass(std::move(text), ms, clock.Recording());
}

// A list table of the layout with the setpoint value and unit after its first title.
ReportTessel::DataValueTable SetpointTable(const VeskDb::VeBlockTable& layout, double setpointValue)
{
    ReportTessel::DataValueTable table;
    ToBlockTableConfig(&table.Config, layout);
    if (!table.Config.Titles.empty()) {
        std::string& title = table.Config.Titles.front().Text;
        title.append(" ").append(NumberToText(setpointValue)).append(", ");
        title.append(Localization::GetInst()->GetTemperatureFormat());
    }
    return table;
}

// The readings of one tag over a whole table, handed out window by window: windows come in
// ascending order and do not overlap, so one read per tag serves every sample.
class WindowCursor {
public:
    WindowCursor() = default;
    WindowCursor(const Readings& readings, bool corrected, double correction)
        : readings_(readings), corrected_(corrected), correction_(correction)
    {
        const std::size_t n = readings.Count;
        if (n >= 2 && readings.Times[n - 1] > readings.Times[0])
            perMs_ = static_cast<double>(n - 1) / static_cast<double>(readings.Times[n - 1] - readings.Times[0]);
    }

    // The value of the first reading in [from, to] (milliseconds), corrected as the tag's list
    // would be; false when there is none. A value that is not a number is no reading, as the
    // data check counts it.
    bool First(std::int64_t from, std::int64_t to, double* value)
    {
        // Recorders keep their pace: the readings since the last window's, at the tag's mean
        // rate, say where this window's first one lies.
        std::size_t guess = next_;
        if (next_ < readings_.Count && readings_.Times[next_] < from)
            guess += static_cast<std::size_t>(std::min(static_cast<double>(from - readings_.Times[next_]) * perMs_,
                                                       static_cast<double>(readings_.Count)));
        next_ = FirstNumberFrom(readings_, next_, from, guess);
        if (next_ >= readings_.Count || readings_.Times[next_] > to) return false;
        const double v = readings_.Values[next_];
        *value = corrected_ ? v + correction_ : v;
        return true;
    }

private:
    Readings readings_;
    bool corrected_ = false;
    double correction_ = 0.0;
    double perMs_ = 0.0;  // readings per millisecond over the lent stretch
    std::size_t next_ = 0;
};

// The first reading of every tag in a run of sample windows, count windows of step from first
// (at most Samples()), the last ending at end at the latest: Found[r * tags + k] tells whether
// tag k has one in window r of the run, and Values holds it there. Worked out a tag at a time,
// so each tag's readings are walked front to back for the whole run and its next window's
// reading is fetched from memory while the last one's is still in use; sample after sample,
// every window would wait for forty fresh fetches. Held on the stack: a table on the heap, given
// back after the builder, could leave the heap's top free for the system to take back and hand
// out afresh, fault by fault, to the next report's cells.
class SampledValues {
public:
    // More thermocouples than a run holds of one sample take a table of one sample on the heap.
    explicit SampledValues(std::size_t tags)
        : tags_(tags), wideValues_(tags > kCells ? tags : 0), wideFound_(tags > kCells ? tags : 0)
    {
    }
    SampledValues(const SampledValues&) = delete;
    SampledValues& operator=(const SampledValues&) = delete;

    // Samples in one run: at least one, however many thermocouples.
    std::int64_t Samples() const
    {
        return static_cast<std::int64_t>(tags_ > kCells || tags_ == 0 ? 1 : kCells / tags_);
    }
    bool Found(std::size_t at) const { return (tags_ > kCells ? wideFound_.data() : found_.data())[at] != 0; }
    double Value(std::size_t at) const { return (tags_ > kCells ? wideValues_.data() : values_.data())[at]; }

    void Fill(std::vector<WindowCursor>& cursors, std::int64_t first, std::int64_t count, std::int64_t step,
              std::int64_t end)
    {
        double* values = tags_ > kCells ? wideValues_.data() : values_.data();
        unsigned char* found = tags_ > kCells ? wideFound_.data() : found_.data();
        for (std::size_t k = 0; k < tags_; ++k)
            for (std::int64_t r = 0; r < count; ++r) {
                const std::int64_t t = first + r * step;
                const std::size_t at = static_cast<std::size_t>(r) * tags_ + k;
                found[at] = cursors[k].First(t, std::min(t + step - 1, end), &values[at]) ? 1 : 0;
            }
    }

private:
    static constexpr std::size_t kCells = 2048;
    std::size_t tags_;
    std::array<double, kCells> values_;
    std::array<unsigned char, kCells> found_;
    std::vector<double> wideValues_;
    std::vector<unsigned char> wideFound_;
};

// Every tag's readings over all sample windows at once, lent into one cursor per tag (each
// with a buffer of its own): count samples of step from first, the last window ending at end at
// the latest. No samples leave every cursor empty.
int ReadSamples(SurveyCalc& calc, const std::vector<std::string>& tags, const std::vector<bool>& corrected,
                std::int64_t first, std::int64_t count, std::int64_t step, std::int64_t end, int setpointNumber,
                std::vector<Fetchwell::SampleBuffer>& buffers, std::vector<WindowCursor>& cursors)
{
    cursors.assign(tags.size(), WindowCursor());
    if (count <= 0) return CALC_OK;
    if (corrected.size() != tags.size()) return CALC_BAD_ARGUMENT;
    buffers.resize(tags.size());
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

const VeskReportDef::Thermocouple* FindTc(const VeskReportDef& definition, int type, int sequenceNumber)
{
    for (const VeskReportDef::Thermocouple& tc : definition.TcList)
        if (tc.Type == type && tc.SequenceNumber == sequenceNumber) return &tc;
    return nullptr;
}

// The smallest and the largest difference of a pair at one setpoint, by magnitude, sign kept.
struct PairSpread {
    bool Counted = false;
    double Smallest = 0.0;
    double Largest = 0.0;

    void Add(double d)
    {
        if (!Counted || std::abs(d) < std::abs(Smallest)) Smallest = d;
        if (std::abs(d) > std::abs(Largest)) Largest = d;
        Counted = true;
    }
};

}  // namespace

int CreateDataTableList(ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    VeskDb::VeBlockTable layout;
    if (const int rc = ReadBlockLayout(ReportTessel::DataTableList::TYPE_ID, &layout); rc != CALC_OK) return rc;
    TextParamDef unstable;
    TextParamDef stable;
    TextParamDef timeStyle;
    if (const int rc = ReadNamedStyle("Data table cell (unstable)", &unstable); rc != CALC_OK) return rc;
    if (const int rc = ReadNamedStyle("Data table cell (stable)", &stable); rc != CALC_OK) return rc;
    if (const int rc = ReadNamedStyle("Data table cell (time)", &timeStyle); rc != CALC_OK) return rc;

    auto element = std::make_unique<ReportTessel::DataTableList>();
    CalcContext* calc = GetCalcContext();
    const SurveyClock& clock = calc->Clock();
    const std::int64_t step = SampleStepMs(*definition);
    const std::int64_t reportEnd = calc->InstantMs(definition->ReportEnd);
    const auto& colours = definition->SetpointAV;
    const int lowColour = colours.UseSameHiHiValueColor != 0 ? colours.HiHiValueColor : colours.LoLoValueColor;

    const Localization* localization = Localization::GetInst();
    const PositionedTableCell timeCell = PlacedCell(1, 0, "", timeStyle);
    const PositionedTableCell stableCell = PlacedCell(1, 0, "", stable);
    const PositionedTableCell unstableCell = PlacedCell(1, 0, "", unstable);

    std::vector<std::string> tags;
    std::vector<bool> corrected;
    for (const VeskReportDef::Thermocouple& tc : definition->TcList) {
        tags.push_back(TcTagName(*definition, tc));
        corrected.push_back(tc.Type == VeskReportDef::Thermocouple::TYPE_NORMAL);
    }

    std::vector<Fetchwell::SampleBuffer> buffers;  // reused from setpoint to setpoint
    SampledValues sampled(tags.size());            // likewise
    for (const VeskReportDef::Setpoint& setpoint : definition->SetpointList) {
        SetpointResult* result = calc->FindSetpointResult(setpoint.SequenceNumber);
        if (result == nullptr) return CALC_FAILED;
        ReportTessel::DataValueTable table = SetpointTable(layout, setpoint.Value);
        const TextParamDef labelStyle = table.Config.TextParam;
        auto& block = table.Config.Block;
        block.RowCount = static_cast<int>(definition->TcList.size()) + 1;
        block.RowCells.push_back(StyledCell("", labelStyle));
        for (const VeskReportDef::Thermocouple& tc : definition->TcList)
            block.RowCells.push_back(StyledCell(TcLabel(tc), labelStyle));

        const std::int64_t crossed = result->PeriodInfo.FirstCrossTime;
        const std::int64_t end = result->StableEnd + step;
        const std::int64_t stableStart = result->StableStart;
        std::int64_t count = SampleCount(crossed, end, step);
        std::int64_t first = crossed;
        if (result->StabilityStart->CriteriaType == VeskReportDef::kCriteriaRealTime) {
            // Fixed start: the grid runs through the stable start; the first sample is the first
            // grid time strictly after the crossing, which the later tables take as the crossing.
            const std::int64_t t0 = stableStart - (stableStart - crossed) / step * step;
            first = crossed < t0 ? t0 : t0 + step;
            result->PeriodInfo.FirstCrossTime = first;
            while (count > 0 && first + count * step > end) --count;
        }

        const double high = setpoint.Value + setpoint.ToleranceHigh;
        const double low = setpoint.Value + setpoint.ToleranceLow;
        const bool rising = result->IsRising();
        std::vector<WindowCursor> cursors;
        if (const int rc =
                ReadSamples(*calc, tags, corrected, first, count, step, end, setpoint.SequenceNumber, buffers, cursors);
            rc != CALC_OK)
            return rc;
        table.Data.Blocks.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
        for (std::int64_t r = 0; r < count; ++r) {
            const std::int64_t run = r % sampled.Samples();
            if (run == 0) sampled.Fill(cursors, first + r * step, std::min(count - r, sampled.Samples()), step, end);
            const std::int64_t t = first + r * step;
            const bool isStable = t >= stableStart;
            const PositionedTableCell& valueCell = isStable && t <= reportEnd ? stableCell : unstableCell;
            // Sized once: grown a cell at a time, a block's cells (41 for 40 thermocouples) would
            // be written into an array of each power of two up to their count, each fresh memory.
            std::vector<PositionedTableCell>& cells = table.Data.Blocks.emplace_back().Cells;
            cells.reserve(tags.size() + 1);
            std::string& timeText = cells.emplace_back(timeCell).Text;
            localization->TimeToString(timeText, clock.Fields(t));
            if (clock.Recording() != nullptr && clock.Recording()->ShowsTwice(t))
                timeText = WithClockPass(std::move(timeText), t, clock.Recording());
            const std::size_t row = static_cast<std::size_t>(run) * tags.size();
            for (std::size_t k = 0; k < tags.size(); ++k) {
                // Copies of a finished cell: a cell put together field by field would make its
                // style three times over.
                PositionedTableCell& cell = cells.emplace_back(valueCell);
                cell.PositionY = static_cast<int>(k) + 1;
                if (!sampled.Found(row + k)) continue;
                const double v = sampled.Value(row + k);
                localization->ToString(cell.Text, v);
                if (AboveLimit(v, high) && (rising || isStable))
                    cell.TextParam.FgColor = colours.HiHiValueColor;
                else if (BelowLimit(v, low) && (!rising || isStable))
                    cell.TextParam.FgColor = lowColour;
            }
        }
        element->Tables.push_back(std::move(table));
    }
    document->SetElement(element.release());
    return CALC_OK;
}

int CreateBAC5621TableList(ReportDocument* document, const VeskReportDef* definition)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    VeskDb::VeBlockTable layout;
    if (const int rc = ReadBlockLayout(ReportTessel::BAC5621TableList::TYPE_ID, &layout); rc != CALC_OK) return rc;
    TextParamDef cellStyle;
    TextParamDef pairStyle;
    if (const int rc = ReadNamedStyle("BAC5621 table cell", &cellStyle); rc != CALC_OK) return rc;
    if (const int rc = ReadNamedStyle("BAC5621 table cell thermocouple pair", &pairStyle); rc != CALC_OK) return rc;

    auto element = std::make_unique<ReportTessel::BAC5621TableList>();
    CalcContext* calc = GetCalcContext();
    const std::int64_t step = SampleStepMs(*definition);
    const std::string tcText = TranslateReportText("TC");
    const std::string ctcText = TranslateReportText("CTC");

    // The pairs whose two thermocouples exist, with their tags and labels.
    struct Pair {
        std::string Label;
        std::vector<std::string> Tags;  // control, survey
    };
    std::vector<Pair> pairs;
    for (const VeskReportDef::BAC5621Compare& compare : definition->BAC5621Analysis.CompareList) {
        const auto* control = FindTc(*definition, VeskReportDef::Thermocouple::TYPE_CONTROL, compare.CTcSequenceNumber);
        const auto* survey = FindTc(*definition, VeskReportDef::Thermocouple::TYPE_NORMAL, compare.TcSequenceNumber);
        if (control == nullptr || survey == nullptr) continue;
        const std::string label = ctcText + OrdinalText(compare.CTcSequenceNumber) + " - " + tcText +
                                  OrdinalText(compare.TcSequenceNumber);
        pairs.push_back(Pair{label, {TcTagName(*definition, *control), TcTagName(*definition, *survey)}});
    }
    const std::vector<bool> corrected{false, true};
    // spreads[pair][setpoint index]
    std::vector<std::vector<PairSpread>> spreads(pairs.size());

    std::vector<Fetchwell::SampleBuffer> buffers;  // reused from setpoint to setpoint
    for (const VeskReportDef::Setpoint& setpoint : definition->SetpointList) {
        SetpointResult* result = calc->FindSetpointResult(setpoint.SequenceNumber);
        if (result == nullptr) return CALC_FAILED;
        const std::int64_t first = result->PeriodInfo.FirstCrossTime;
        const std::int64_t end = result->StableEnd + step;
        const std::int64_t count = SampleCount(first, end, step);
        ReportTessel::DataValueTable table = SetpointTable(layout, setpoint.Value);
        auto& block = table.Config.Block;
        block.RowCount = static_cast<int>(count) + 1;
        block.RowCells.push_back(StyledCell("Time", pairStyle));
        for (std::int64_t r = 0; r < count; ++r) block.RowCells.push_back(StyledCell(TimeText(first + r * step, calc->Clock()), pairStyle));

        table.Data.Blocks.reserve(pairs.size());
        for (std::size_t p = 0; p < pairs.size(); ++p) {
            PairSpread spread;
            ReportTessel::BlockData data;
            data.Cells.reserve(static_cast<std::size_t>(count) + 1);
            data.Cells.push_back(PlacedCell(1, 0, pairs[p].Label, pairStyle));
            std::vector<WindowCursor> cursors;
            if (const int rc = ReadSamples(*calc, pairs[p].Tags, corrected, first, count, step, end,
                                           setpoint.SequenceNumber, buffers, cursors);
                rc != CALC_OK)
                return rc;
            for (std::int64_t r = 0; r < count; ++r) {
                const std::int64_t t = first + r * step;
                const std::int64_t windowEnd = std::min(t + step - 1, end);
                double control = 0.0;
                double survey = 0.0;
                const bool haveControl = cursors[0].First(t, windowEnd, &control);
                const bool haveSurvey = cursors[1].First(t, windowEnd, &survey);
                const int row = static_cast<int>(r) + 1;
                if (!haveControl || !haveSurvey) {
                    data.Cells.push_back(PlacedCell(1, row, "", cellStyle));
                    continue;
                }
                const double d = control - survey;
                spread.Add(d);
                data.Cells.push_back(PlacedCell(1, row, NumberToText(d), cellStyle));
            }
            table.Data.Blocks.push_back(std::move(data));
            spreads[p].push_back(spread);
        }
        element->Tables.push_back(std::move(table));
    }

    ReportTessel::DataValueTable summary;
    ToBlockTableConfig(&summary.Config, layout);
    if (!summary.Config.Titles.empty()) summary.Config.Titles.front().Text = "Summary";
    auto& block = summary.Config.Block;
    block.ColumnCount = 3;
    block.RowCount = static_cast<int>(definition->SetpointList.size()) + 2;
    block.HeaderColumnCount = 1;
    block.HeaderRowCount = 2;
    block.CellUnions = {ReportTessel::BlockHeaderCellUnion(1, 0, 2, 0)};
    block.RowCells.push_back(StyledCell("Setpoint", pairStyle));
    block.RowCells.push_back(StyledCell("", pairStyle));
    const std::string unit = Localization::GetInst()->GetTemperatureFormat();
    for (const VeskReportDef::Setpoint& setpoint : definition->SetpointList)
        block.RowCells.push_back(StyledCell(NumberToText(setpoint.Value) + " " + unit, pairStyle));
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        ReportTessel::BlockData data;
        data.Cells.push_back(PlacedCell(1, 0, pairs[p].Label, pairStyle));
        data.Cells.push_back(PlacedCell(2, 0, "", pairStyle));
        data.Cells.push_back(PlacedCell(1, 1, "MIN", pairStyle));
        data.Cells.push_back(PlacedCell(2, 1, "MAX", pairStyle));
        for (std::size_t i = 0; i < spreads[p].size(); ++i) {
            const PairSpread& spread = spreads[p][i];
            const int row = static_cast<int>(i) + 2;
            data.Cells.push_back(PlacedCell(1, row, spread.Counted ? NumberToText(spread.Smallest) : "", cellStyle));
            data.Cells.push_back(PlacedCell(2, row, spread.Counted ? NumberToText(spread.Largest) : "", cellStyle));
        }
        summary.Data.Blocks.push_back(std::move(data));
    }
    element->Tables.push_back(std::move(summary));
    document->SetElement(element.release());
    return CALC_OK;
}

}  // namespace Docwright
