// The sample's report read in place from a history folder through the direct plug-in and the
// creator, and the figures it gives: what the tests of broken or unusual recordings compare with
// the intact sample's, with the local times they print put back as the intact sample prints the
// same minute of the survey.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Docwright/Docwright.h"
#include "Tessel/TableElements.h"
#include "history_bytes.h"
#include "platform/recording_clock.h"
#include "platform/systemtime.h"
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

// The offsets (local minus UTC, milliseconds) of a window's minutes, minute 0 recorded
// `firstSecond` seconds after 2024-01-01 00:00 UTC and each one a minute after the one before.
inline std::vector<std::int64_t> WindowOffsets(const std::vector<SYSTEMTIME>& window, std::int64_t firstSecond)
{
    const std::int64_t base = platform::ToMillis1601(SYSTEMTIME{2024, 1, 1, 1, 0, 0, 0, 0});
    std::vector<std::int64_t> offsets;
    for (std::size_t minute = 0; minute < window.size(); ++minute)
        offsets.push_back(platform::ToMillis1601(window[minute]) -
                          (base + (firstSecond + static_cast<std::int64_t>(minute) * 60) * 1000));
    return offsets;
}

// The figures with each local time they print ("yyyy-mm-dd hh:mm:ss" or "hh:mm:ss") of the
// survey's minute m, window[m], put back as the intact sample prints the same minute: a time
// measured or printed wrongly (on another clock, or in UTC) names another minute. A clock time
// the window shows for two minutes (the hour the clocks repeat the night they go back) is
// printed with the clock's offset then (offsets[m], as the lexicon's "$Time $Offset"), which
// tells the two apart.
inline Figures AsTheIntactSamplePrints(Figures figures, const std::vector<SYSTEMTIME>& window,
                                       const std::vector<std::int64_t>& offsets = {})
{
    std::vector<std::pair<std::string, std::string>> marked;
    std::vector<std::pair<std::string, std::string>> texts;
    for (std::size_t minute = 0; minute < window.size(); ++minute) {
        const std::string stamp = vesk_sample::Stamp(static_cast<int>(minute));
        const std::string text = Text(window[minute]);
        const bool twice = std::count_if(window.begin(), window.end(), [&](const SYSTEMTIME& t) { return Text(t) == text; }) > 1;
        if (twice && minute < offsets.size()) {
            const std::string offset = " " + platform::OffsetText(offsets[minute]);
            marked.emplace_back(text + offset, stamp);
            marked.emplace_back(text.substr(11) + offset, stamp.substr(11));
        }
        texts.emplace_back(text, stamp);
        texts.emplace_back(text.substr(11), stamp.substr(11));
    }
    // The marked texts first: their times alone would be put back as the first minute of the two.
    marked.insert(marked.end(), texts.begin(), texts.end());
    ReplaceInCells(figures, marked);
    return figures;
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
