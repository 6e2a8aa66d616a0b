// What the sample tests compare of a report: its verdict and result tables, and the local times
// they print put back as the intact sample prints the same minute of the survey.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Tessel/TableElements.h"
#include "platform/wintypes.h"
#include "sample_survey.h"

namespace report_figures {

// What a report's figures are: the verdict and every result table.
struct Figures {
    int Result = -1;
    std::vector<ReportTessel::BlockTableData> Tables;
    bool operator==(const Figures&) const = default;
};

template <class Table>
void Take(const ReportTessel::ReportDocument& document, Figures& out)
{
    const Table* table = document.GetElementAs<Table>();
    out.Tables.push_back(table != nullptr ? table->Data : ReportTessel::BlockTableData{});
}

// The result tables of a report: ramp-up, temperatures, deviations, differences, overshoot, lag
// and the summary.
inline void TakeResultTables(const ReportTessel::ReportDocument& document, Figures& out)
{
    Take<ReportTessel::RampUpTimeTable>(document, out);
    Take<ReportTessel::TcTemperature>(document, out);
    Take<ReportTessel::TcDeviation>(document, out);
    Take<ReportTessel::TcMaxDiff>(document, out);
    Take<ReportTessel::MaxOverShoot>(document, out);
    Take<ReportTessel::LagTimeTable>(document, out);
    Take<ReportTessel::SummaryReading>(document, out);
}

// "yyyy-mm-dd hh:mm:ss" of a local time, as the report prints it.
inline std::string Text(const SYSTEMTIME& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return text;
}

// The figures with each local time they print ("yyyy-mm-dd hh:mm:ss" or "hh:mm:ss") of the
// survey's minute m, window[m], put back as the intact sample prints the same minute: a time
// measured or printed wrongly (on another clock, or in UTC) names another minute.
inline Figures AsTheIntactSamplePrints(Figures figures, const std::vector<SYSTEMTIME>& window)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (std::size_t minute = 0; minute < window.size(); ++minute)
        texts.emplace_back(Text(window[minute]), vesk_sample::Stamp(static_cast<int>(minute)));
    for (std::size_t minute = 0; minute < window.size(); ++minute)
        texts.emplace_back(Text(window[minute]).substr(11), vesk_sample::Stamp(static_cast<int>(minute)).substr(11));
    for (ReportTessel::BlockTableData& table : figures.Tables)
        for (ReportTessel::BlockData& block : table.Blocks)
            for (ReportTessel::PositionedTableCell& cell : block.Cells)
                for (const auto& [local, intact] : texts)
                    for (std::size_t at = cell.Text.find(local); at != std::string::npos;
                         at = cell.Text.find(local, at + intact.size()))
                        cell.Text.replace(at, local.size(), intact);
    return figures;
}

}  // namespace report_figures
