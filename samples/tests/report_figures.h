// The sample's report read in place from a history folder through the direct plug-in and the
// creator, and the figures it gives: what the tests of broken or unusual recordings compare with
// the intact sample's.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Docwright/Docwright.h"
#include "Tessel/TableElements.h"
#include "history_bytes.h"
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

struct Made {
    vesk_sample::ReportRun Run;
    Figures Found;
};

// The sample's report read in place from `folder` (the report period and all else as shipped,
// unless `adjust` changes it).
inline Made ReportOf(const std::filesystem::path& folder,
                     const std::function<void(ReportTessel::VeskReportDef&)>& adjust = {})
{
    Made made;
    made.Run = vesk_sample::MakeSampleReport(
        folder.string(), "", "A4", false, VESK_BIN_DIR,
        [&](ReportTessel::VeskReportDef& definition) {
            definition.DataSource1.CustomArchive = folder.string();
            if (adjust) adjust(definition);
        },
        [&](const ReportTessel::ReportDocument& document) {
            Take<ReportTessel::RampUpTimeTable>(document, made.Found);
            Take<ReportTessel::TcTemperature>(document, made.Found);
            Take<ReportTessel::TcDeviation>(document, made.Found);
            Take<ReportTessel::TcMaxDiff>(document, made.Found);
            Take<ReportTessel::MaxOverShoot>(document, made.Found);
            Take<ReportTessel::LagTimeTable>(document, made.Found);
            Take<ReportTessel::SummaryReading>(document, made.Found);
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
