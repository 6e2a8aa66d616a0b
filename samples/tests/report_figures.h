// The sample's report read in place from a history folder through the direct plug-in and the
// creator, and the figures it gives: what the tests of broken or unusual recordings compare with
// the intact sample's, with the local times they print put back as the intact sample prints the
// same minute of the survey.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Docwright/Docwright.h"
#include "Tessel/TableElements.h"
#include "history_bytes.h"
#include "platform/wintypes.h"
#include "sample_report.h"
#include "sample_survey.h"

namespace report_figures {

// The sample's history file `file` (0 to 2; 3 for one after the sample's).
inline std::string FileName(int file) { return "T_000001000100000" + std::to_string(file) + ".quvo"; }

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

// Each text of every cell replaced by its pair's second, in the order of the pairs.
inline void ReplaceInCells(Figures& figures, const std::vector<std::pair<std::string, std::string>>& texts)
{
    for (ReportTessel::BlockTableData& table : figures.Tables)
        for (ReportTessel::BlockData& block : table.Blocks)
            for (ReportTessel::PositionedTableCell& cell : block.Cells)
                for (const auto& [from, to] : texts)
                    for (std::size_t at = cell.Text.find(from); at != std::string::npos;
                         at = cell.Text.find(from, at + to.size()))
                        cell.Text.replace(at, from.size(), to);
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
    ReplaceInCells(figures, texts);
    return figures;
}

// The intact figures as a report whose window shows one clock time for two minutes (the hour the
// clocks repeat the night they go back) prints them: such a time cannot say which minute it is,
// and AsTheIntactSamplePrints reads it as the first; so does this.
inline Figures WithRepeatedClockTimesAsFirst(Figures intact, const std::vector<SYSTEMTIME>& window)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (std::size_t minute = 0; minute < window.size(); ++minute)
        for (std::size_t first = 0; first < minute; ++first)
            if (Text(window[first]) == Text(window[minute])) {
                const std::string later = vesk_sample::Stamp(static_cast<int>(minute));
                const std::string earlier = vesk_sample::Stamp(static_cast<int>(first));
                texts.emplace_back(later, earlier);
                texts.emplace_back(later.substr(11), earlier.substr(11));
                break;
            }
    ReplaceInCells(intact, texts);
    return intact;
}

struct Made {
    vesk_sample::ReportRun Run;
    Figures Found;
};

// The sample's report read in place from `folder` (the report period and all else as shipped,
// unless `adjust` changes it); `alsoTake`, when given, takes more of the document than the result
// tables.
inline Made ReportOf(const std::filesystem::path& folder,
                     const std::function<void(ReportTessel::VeskReportDef&)>& adjust = {},
                     const std::function<void(const ReportTessel::ReportDocument&, Figures&)>& alsoTake = {})
{
    Made made;
    made.Run = vesk_sample::MakeSampleReport(
        folder.string(), "", "A4", false, VESK_BIN_DIR,
        [&](ReportTessel::VeskReportDef& definition) {
            definition.DataSource1.CustomArchive = folder.string();
            if (adjust) adjust(definition);
        },
        [&](const ReportTessel::ReportDocument& document) {
            TakeResultTables(document, made.Found);
            if (alsoTake) alsoTake(document, made.Found);
        });
    made.Found.Result = made.Run.Definition.Result;
    return made;
}

// The shipped sample's figures, read once per process from a copy of it.
inline const Figures& IntactFigures()
{
    static const Figures figures = [] {
        const history_bytes::SampleCopy copy("vesk-intact-sample", "intact");
        const Made made = ReportOf(copy.Path());
        EXPECT_EQ(made.Run.CreateRc, Docwright::CALC_OK) << made.Run.Error;
        return made.Found;
    }();
    return figures;
}

}  // namespace report_figures
