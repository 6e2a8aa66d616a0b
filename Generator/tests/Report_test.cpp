// Whole reports: the sample report built and written as a PDF (positions read back with
// pdftotext -bbox), missing elements, output flags, paper sizes and print jobs on a private CUPS
// server. GENERATOR_KEEP_PDF=<folder> keeps the sample report for a look.
#include "Generator/ChartPages.h"
#include "Generator/Output.h"
#include "Generator/PageModel.h"
#include "Generator/VeskException.h"
#include "LayoutTesting.h"
#include "PrivateCups.h"
#include "SampleReport.h"
#include "TestFiles.h"
#include "Tessel/Tessel.h"
#include "platform/scoped_env.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace Generator;
using GeneratorTest::RunCommand;
namespace fs = std::filesystem;

namespace {

constexpr double kPtPerMm = 72.0 / 25.4;

// One word of pdftotext -bbox, in millimetres from the page's top-left corner.
struct Word {
    int page = 0;  // 0-based
    std::string text;
    double x = 0;
    double y = 0;
    double right = 0;
    double bottom = 0;
};

std::vector<Word> ReadWords(const fs::path& pdf)
{
    const std::string html = RunCommand("pdftotext -bbox '" + pdf.string() + "' - 2>/dev/null");
    std::vector<Word> words;
    int page = -1;
    std::istringstream in(html);
    std::string line;
    const std::regex wordRe(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    while (std::getline(in, line)) {
        if (line.find("<page ") != std::string::npos) ++page;
        std::smatch m;
        if (std::regex_search(line, m, wordRe)) {
            words.push_back(Word{page, m[5].str(), std::stod(m[1].str()) / kPtPerMm, std::stod(m[2].str()) / kPtPerMm,
                                 std::stod(m[3].str()) / kPtPerMm, std::stod(m[4].str()) / kPtPerMm});
        }
    }
    return words;
}

std::vector<Word> Find(const std::vector<Word>& words, const std::string& text, int page = -1)
{
    std::vector<Word> found;
    for (const Word& w : words) {
        if (w.text == text && (page < 0 || w.page == page)) found.push_back(w);
    }
    return found;
}

int PageCount(const fs::path& pdf)
{
    const std::string info = RunCommand("pdfinfo '" + pdf.string() + "' 2>/dev/null");
    std::smatch m;
    return std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(m[1].str()) : -1;
}

std::string PageSize(const fs::path& pdf)
{
    const std::string info = RunCommand("pdfinfo '" + pdf.string() + "' 2>/dev/null");
    std::smatch m;
    return std::regex_search(info, m, std::regex(R"(Page size:\s+([\d.]+ x [\d.]+) pts)")) ? m[1].str() : "";
}

class ReportTest : public GeneratorTest::PageDocumentTest {
protected:
    void SetUp() override
    {
        PageDocumentTest::SetUp();
        folder = fs::temp_directory_path() /
                 ("generator_report_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        PageDocumentTest::TearDown();
        SetOutputResolution(0, 0);
        SetNonPrinterOutput(0);
        if (!HasFailure()) fs::remove_all(folder);
    }
    void SetTargets(ReportTessel::ReportDocument& report, int targets, const std::string& pdf,
                    const std::string& printer = "", int copies = 1, unsigned content = 0x7FF,
                    const std::string& format = "A4", int landscape = 0)
    {
        ReportTessel::OutputDef out = GeneratorTest::SampleOutputDef();
        out.ReportTargets = targets;
        out.PdfPath = pdf;
        out.PrinterName = printer;
        out.Copies = copies;
        out.ReportContent = static_cast<int>(content);
        out.PageFormatName = format;
        out.Landscape = landscape;
        report.SetOutputDef(&out);
    }

    fs::path folder;
    platform::ScopedEnv tz{"TZ", "UTC"};
};

TEST_F(ReportTest, SampleReportBecomesAPdf)
{
    auto report = GeneratorTest::MakeSampleReport(folder.string());
    const fs::path pdf = folder / "sample.pdf";
    SetTargets(*report, 1, pdf.string());
    ASSERT_EQ(GenerateReport(report.get()), GENERATE_OK);
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(PageCount(pdf), doc->GetPageCount());
    if (const char* keep = std::getenv("GENERATOR_KEEP_PDF")) fs::copy_file(pdf, fs::path(keep) / "sample_report.pdf", fs::copy_options::overwrite_existing);
    const std::vector<Word> words = ReadWords(pdf);
    EXPECT_FALSE(words.empty());
    EXPECT_FALSE(Find(words, "Summary").empty());
    EXPECT_EQ(PageSize(pdf), "595.276 x 841.89");
}

}  // namespace
