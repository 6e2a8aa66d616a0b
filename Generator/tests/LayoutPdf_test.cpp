// Laid-out report pages written to PDF and read back: a step table and a packet table split over
// pages with their titles and headers repeated, a notes block and the declaration pushed below.
// Set GENERATOR_KEEP_PDF to a folder to keep the file for a look (pdftoppm -png).
#include "Generator/Declaration.h"
#include "Generator/PageLayout.h"
#include "Generator/PdfDocument.h"
#include "Generator/TableConfig.h"
#include "LayoutTesting.h"
#include "Tessel/PageElements.h"
#include "Tessel/ReportDocument.h"
#include "Tessel/TableBlocks.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Generator;
using GeneratorTest::RunCommand;
namespace fs = std::filesystem;

namespace {

// Builds a report of two section pages, lays it out, writes it to PDF and checks the text and
// pictures that command line tools read back. The helpers fill configuration and data structures,
// turn them into tables and add these to the page document at provisional positions. The layout
// then splits what is too tall and moves down what follows, so it has to run after the last object
// is added and before a page is drawn. The PDF must be closed before it is read.
ReportTessel::TextParamDef Style(int points, COLORREF background = RGB(255, 255, 255), int fill = 0, int align = 0,
                                 int weight = 400)
{
    ReportTessel::TextParamDef style;
    style.lfHeight = points;
    style.lfWeight = weight;
    style.SetFaceName("Arial");
    style.BgColor = static_cast<int>(background);
    style.UseBgColor = fill;
    style.Align = align;
    return style;
}

// Rows 0 and 1 are the header rows and get the grey fill; below them the colour is still set, but
// its flag is 0.
ReportTessel::PositionedTableCell At(int col, int row, const std::string& text, int align = 1)
{
    ReportTessel::PositionedTableCell cell;
    cell.PositionX = col;
    cell.PositionY = row;
    cell.Text = text;
    cell.TextParam = Style(7, RGB(220, 220, 220), row < 2 ? 1 : 0, align);
    return cell;
}

// A data table of one time column and three values per setpoint block (two header rows).
void AddDataTable(CRepDocument& doc, int page, double y)
{
    // Counts the two header rows too, so readings fill rows 2 to 39. At 4.5 mm a row, one band of
    // blocks is 180 mm high, and two can't share a page.
    constexpr int kRows = 40;
    ReportTessel::BlockTableConfig config;
    ReportTessel::TableTitle title;
    title.Text = "Survey readings per setpoint";
    title.Height = 6;
    title.TextParam = Style(9, RGB(200, 200, 200), 1, 1, 700);
    config.Titles.push_back(title);
    config.LineHeight = 4.5;
    config.Block.ColumnCount = 4;
    config.Block.RowCount = kRows;
    config.Block.HeaderColumnCount = 1;
    config.Block.HeaderRowCount = 2;
    // The setpoint caption at column 1, row 0 spans the three value columns.
    config.Block.CellUnions.emplace_back(1, 0, 3, 0);
    for (int r = 0; r < kRows; ++r) {
        ReportTessel::TableCell label;
        // One label for each row, header rows included, so that list index and row agree: 0 is
        // blank, 1 is "Time", 2 gives "12:02" and 39 gives "12:39".
        label.Text = r == 0 ? "" : r == 1 ? "Time" : "12:" + std::string(r < 10 ? "0" : "") + std::to_string(r);
        label.TextParam = Style(7, RGB(220, 220, 220), r < 2 ? 1 : 0, 1);
        config.Block.RowCells.push_back(label);
    }
    // These captions are the same for all blocks and so belong to the configuration; the setpoint
    // caption differs and goes with each block's data.
    for (const auto& [col, text] : {std::pair{1, "TC1"}, std::pair{2, "TC2"}, std::pair{3, "TC3"}}) {
        config.Block.HeaderCells.push_back(At(col, 1, text));
    }
    ReportTessel::BlockTableData data;
    for (int b = 0; b < 7; ++b) {
        ReportTessel::BlockData block;
        block.Cells.push_back(At(1, 0, "Setpoint " + std::to_string(100 * (b + 1)) + " °C"));
        for (int r = 2; r < kRows; ++r) {
            for (int c = 1; c <= 3; ++c) {
                // The last block's last cell, b = 6, r = 39, c = 3, is 700 + 117 % 7 = 705,
                // written "705.0".
                block.Cells.push_back(At(c, r, std::to_string(100 * (b + 1) + (r * c) % 7) + ".0", 2));
            }
        }
        data.Blocks.push_back(block);
    }
    CPacketTable* table = CreatePacketTable(doc, y, config, data);
    table->SetPage(page);
    doc.AddObject(table);
}

// Adds a table that can't fit on one page: title 6, header 6 and 60 rows of at least 5 make 312 mm
// or more, against a page of 297.
void AddInstrumentTable(CRepDocument& doc, int page, double y)
{
    ReportTessel::TableConfig config;
    ReportTessel::TableTitle title;
    title.Text = "Instruments";
    title.Height = 6;
    title.TextParam = Style(9, RGB(200, 200, 200), 1, 1, 700);
    config.Titles.push_back(title);
    for (const char* caption : {"Instrument", "Serial number", "Calibrated"}) {
        ReportTessel::TableCell cell;
        cell.Text = caption;
        cell.TextParam = Style(8, RGB(210, 210, 230), 1, 0, 700);
        config.ColumnHeaders.push_back(cell);
    }
    config.TextParam = Style(8, RGB(255, 255, 255), 1);
    config.LineMinHeight = 5;
    config.HeaderHeight = 6;
    StepTableCfg cfg;
    ConvertToStepTableCfg(config, cfg);
    // The columns come from the converted captions, so widths can be set only after the
    // conversion. They add up to the 180 of the table's rectangle.
    cfg.columns[0].width = 80;
    cfg.columns[1].width = 60;
    cfg.columns[2].width = 40;
    cfg.alternateShading = 1;
    auto* table = new CVertStepTable();
    table->ApplyConfig(cfg);
    table->SetPage(page);
    // The height of 5 is only a start value, far below what the rows need.
    table->SetRect(10, y, 180, 5);
    ReportTessel::TableData data;
    data.RowCount = 60;
    for (int r = 1; r <= 60; ++r) {
        // Cells go in row by row, in the order of the captions. The date is made a std::string
        // because the braced list needs a single element type.
        for (const std::string& text : {"Recorder " + std::to_string(r), "SN-" + std::to_string(4000 + r), std::string("2026-11-30")}) {
            ReportTessel::TableCell cell;
            cell.Text = text;
            data.Cells.push_back(cell);
        }
    }
    FillStepTableRows(*table, data);
    doc.AddObject(table);
}

// Keeps the signature picture and the PDF of a test in a folder of its own, named by process id.
class LayoutPdfTest : public GeneratorTest::PageDocumentTest {
protected:
    void SetUp() override
    {
        PageDocumentTest::SetUp();
        folder = fs::temp_directory_path() / ("generator_layout_pdf_" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        // Copying comes before the folder is removed, and TearDown also runs after a failed
        // ASSERT, so the PDF of a failing run can be kept as well.
        if (const char* keep = std::getenv("GENERATOR_KEEP_PDF")) {
            // With an error code the copy reports a failure instead of throwing, so a bad target
            // folder neither fails the test nor stops the clean-up.
            std::error_code ignored;
            fs::copy(folder, keep, fs::copy_options::overwrite_existing | fs::copy_options::recursive, ignored);
        }
        fs::remove_all(folder);
        PageDocumentTest::TearDown();
    }

    // The text of page `page` (1-based).
    std::string PageText(const fs::path& pdf, int page)
    {
        // The same number as first and last page limits the output to one page; -layout keeps the
        // cells of a row on one line, and the lone dash sends the text to standard output.
        const std::string n = std::to_string(page);
        return RunCommand("pdftotext -layout -f " + n + " -l " + n + " '" + pdf.string() + "' - 2>/dev/null");
    }

    fs::path folder;
};

TEST_F(LayoutPdfTest, TablesSplitOverPagesAndTheDeclarationBelowThem)
{
    ASSERT_TRUE(GeneratorTest::WritePng((folder / "signature.png").string(), 240, 60));
    ReportTessel::ReportDocument report;
    auto* declaration = new ReportTessel::Declaration();
    declaration->Height = 60;
    declaration->Title.Height = 6;
    declaration->Title.Text = "Declaration";
    declaration->Title.TextParam = Style(9, RGB(200, 200, 200), 0, 1, 700);
    declaration->ResultName = "Survey result";
    declaration->ResultNameTextParam = Style(8);
    declaration->ResultValue = "PASSED";
    declaration->ResultValueTextParam = Style(8, RGB(255, 255, 255), 0, 0, 700);
    declaration->Lines = {{0, Style(8), "This survey was carried out as the furnace's test standard asks."},
                          {1, Style(8), "The instruments were calibrated."}};
    declaration->EngineerName = "Survey engineer";
    declaration->EngineerNameTextParam = Style(8);
    declaration->EngineerValue = "A. Engineer";
    declaration->EngineerValueTextParam = Style(8);
    declaration->EngineerDate = "2026-12-13";
    declaration->EngineerDateTextParam = Style(8);
    declaration->Approved = "Approved";
    declaration->ApprovedTextParam = Style(8);
    declaration->Signed = "Signed";
    declaration->SignedTextParam = Style(8);
    declaration->SignedDate = "Date";
    declaration->SignedDateTextParam = Style(8);
    declaration->PrintedName = "Printed name";
    declaration->PrintedNameTextParam = Style(8);
    declaration->PrintedValue = "A. Engineer";
    declaration->PrintedValueTextParam = Style(8);
    declaration->SignaturePath = (folder / "signature.png").string();
    report.SetElement(declaration);
    doc->SetReportDocument(&report);

    // Section page 0: instruments and notes; section page 1: the data table and the declaration.
    AddInstrumentTable(*doc, 0, 40);
    auto* notes = new CNotes();
    // Starting from the block's own configuration changes the title and leaves its other settings
    // alone.
    StepTableCfg notesCfg = notes->GetConfig();
    notesCfg.title = "Set-up notes";
    notes->ApplyConfig(notesCfg);
    notes->SetPage(0);
    // At y 50 the notes overlap the instrument table, which starts at 40 and is over 300 high; the
    // layout moves them below it.
    notes->SetRect(10, 50, 180, 5);
    notes->SetNotes({"Thermocouples were placed as the location sketch shows.",
                     "Door seal replaced before the survey; the furnace was held at 850 °C for two hours before "
                     "the first setpoint so that the load and the fixtures reached an even temperature.\nSecond line."});
    doc->AddObject(notes);
    // Has to come before CreateDeclaration, which takes no page number and places its block by the
    // document's state.
    doc->AddPage();
    AddDataTable(*doc, 1, 40);
    double next = 0;
    doc->AddObject(CreateDeclaration(*doc, 50, &next));
    doc->AddPage();

    CRepPageLayout layout(doc);
    layout.SetSpacing(5);
    layout.Run();
    // Each of the two section pages becomes two. An ASSERT, because the checks below read pages 1
    // to 4.
    ASSERT_EQ(doc->GetPageCount(), 4);

    const fs::path pdf = folder / "layout.pdf";
    PdfDocument out;
    ASSERT_TRUE(out.Open(pdf.string()));
    // DrawPage counts from 0, while PageText counts from 1.
    for (int i = 0; i < doc->GetPageCount(); ++i) {
        DeviceContext* dc = out.NewPage(210, 297);
        ASSERT_NE(dc, nullptr);
        doc->DrawPage(dc, i);
    }
    ASSERT_TRUE(out.Close());

    const std::string p1 = PageText(pdf, 1);
    const std::string p2 = PageText(pdf, 2);
    const std::string p3 = PageText(pdf, 3);
    const std::string p4 = PageText(pdf, 4);
    // The instrument list continues with title and header row; the notes follow on page 2.
    EXPECT_NE(p1.find("Instruments"), std::string::npos);
    // The space after the 1 keeps "Recorder 10" and the like from matching.
    EXPECT_NE(p1.find("Recorder 1 "), std::string::npos);
    EXPECT_NE(p2.find("Instruments"), std::string::npos);
    EXPECT_NE(p2.find("Serial number"), std::string::npos);
    EXPECT_NE(p2.find("Recorder 60"), std::string::npos);
    EXPECT_NE(p2.find("Set-up notes"), std::string::npos);
    EXPECT_NE(p2.find("Door seal replaced"), std::string::npos);
    // The data table's second band continues on page 4 below the repeated title and band header.
    EXPECT_NE(p3.find("Survey readings per setpoint"), std::string::npos);
    EXPECT_NE(p3.find("Setpoint 600"), std::string::npos);
    // Setpoint 700 is expected here and on page 4, since its block is cut by the page break and
    // its header is drawn again.
    EXPECT_NE(p3.find("Setpoint 700"), std::string::npos);
    EXPECT_NE(p4.find("Survey readings per setpoint"), std::string::npos);
    EXPECT_NE(p4.find("Setpoint 700"), std::string::npos);
    EXPECT_NE(p4.find("Declaration"), std::string::npos);
    EXPECT_NE(p4.find("PASSED"), std::string::npos);
    // grep -c prints the number of matching lines and a line break, so one listed picture, the
    // signature, gives "1\n".
    EXPECT_EQ(RunCommand("pdfimages -list '" + pdf.string() + "' 2>/dev/null | grep -c image"), "1\n");
}

}  // namespace
