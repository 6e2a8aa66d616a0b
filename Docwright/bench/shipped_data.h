// The data folder the report benchmarks open as the program does: the shipped template and texts,
// and the benchmark survey reported through the shipped profile's layout.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "Localization/Localization.h"
#include "VeskDb/VeskDb.h"
#include "bench_survey.h"
#include "platform/paths.h"

namespace bench_survey {

// Copies the shipped template and texts beside the program into `dir` (with a "pdf" folder for
// the reports) and opens them as the program's data folder.
inline bool OpenShippedData(const std::filesystem::path& dir)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir / "pdf", ec);
    const fs::path program = platform::ProgramFolder();
    if (!ec) fs::copy_file(program / "vesk.tmpl", dir / "vesk.data", ec);
    if (!ec) fs::copy_file(program / "Lexicon.mdb", dir / "Lexicon.mdb", ec);
    if (ec) return false;
    ::setenv("VESK_DATA_DIR", dir.c_str(), 1);
    if (VeskDb::DbInit(dir.string()) != 0) return false;
    Localization::GetInst()->SetLanguage("English");
    Localization::GetInst()->SetFloatPrecision(1);
    return true;
}

// The benchmark survey as the shipped profile reports it: its layout, page format and the texts
// of a front page; the PDF goes into `pdfFolder`.
inline VeskReportDef ShippedDefinition(const std::string& folder, const std::string& pdfFolder, int days, bool automatic)
{
    VeskReportDef def = Definition(folder, days, automatic);
    def.ProfileName = "Sample survey";
    def.PageFormatName = "A4";
    def.PdfFilePath = pdfFolder;
    def.ReportNumber = "TUS-BENCH-" + std::to_string(days);
    def.CustomerName = "Benchmark customer";
    def.ApplianceId = "Furnace 3";
    def.Engineer = "Benchmark";
    def.GeneratedBy = "Vesk";
    def.SurveyDate = def.ReportStart;
    def.BAC5621Analysis.Enabled = 1;
    return def;
}

}  // namespace bench_survey
