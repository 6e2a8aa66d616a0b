// Page headers and footers built from a report document, and the generator exception.
#include "Generator/PageHeaders.h"
#include "Generator/PictureObjects.h"
#include "Generator/RecordingDevice.h"
#include "Generator/SimpleTable.h"
#include "Generator/TextObjects.h"
#include "LayoutTesting.h"
#include "TestFiles.h"
#include "Tessel/PageElements.h"
#include "Tessel/ReportDocument.h"
#include "Tessel/TextElements.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

using namespace Generator;
namespace fs = std::filesystem;

namespace {

// Returns the element after handing it to the report, so a test can go on changing it. The report
// refers to this same object: later changes show in the headers built from it.
template <class T>
T* Add(ReportTessel::ReportDocument& report, const std::string& text)
{
    auto* element = new T();
    element->Text = text;
    report.SetElement(element);
    return element;
}

class HeadersTest : public GeneratorTest::PageDocumentTest {
protected:
    // The header and footer constructors take no arguments and find their texts through the
    // current document, so the report has to be attached to doc before one is built. doc itself
    // comes from the base SetUp, which therefore runs first.
    void SetUp() override
    {
        PageDocumentTest::SetUp();
        doc->SetReportDocument(&report);
        Add<ReportTessel::PageNumber>(report, "Page");
        Add<ReportTessel::PageFooterLeft>(report, "Brauvik survey");
        Add<ReportTessel::PageFooterCenter>(report, "Page");
        Add<ReportTessel::PageFooterRight>(report, "Printed 2026-12-13");
        header = new ReportTessel::PageHeader();
        header->ReportName = "Survey report";
        header->ReportNameHeight = 8;
        report.SetElement(header);
    }

    // The value is derived from the name, so a cell text tells both its line and its column.
    static ReportTessel::PageHeaderLine Line(int sequence, const std::string& name)
    {
        ReportTessel::PageHeaderLine line;
        line.SequenceNumber = sequence;
        line.Name = name;
        line.Value = name + " value";
        return line;
    }

    // Returns a fixed marker when nothing is thrown, so one string comparison covers both
    // outcomes. Exceptions of other types pass through and fail the test.
    static std::string ThrownText(const std::function<void()>& make)
    {
        try {
            make();
        } catch (const VeskError::VeskException& e) {
            return e.what();
        }
        return "(nothing thrown)";
    }

    ReportTessel::ReportDocument report;
    ReportTessel::PageHeader* header = nullptr;
};

TEST_F(HeadersTest, DataPageHeaderLayout)
{
    // One table row is made per line and the sequence number picks the row. Number 1 occurs twice
    // and 2 is missing, so row 2 stays empty. Here the first of two equal numbers wins, whereas
    // for packet table titles the last one does.
    header->Lines = {Line(1, "Customer"), Line(0, "Report"), Line(1, "Second customer")};
    CDataPageHeader built;
    EXPECT_EQ(built.GetRect(), (RepRect{10, 5, 180, 35}));
    built.SetRect(0, 0, 1, 1);  // ignored: the rectangle comes from the page setup
    EXPECT_EQ(built.GetRect(), (RepRect{10, 5, 180, 35}));
    ASSERT_EQ(built.GetChildCount(), 3);  // name, table, page number (no logo)

    auto* name = dynamic_cast<CTextBox*>(built.GetChild(0));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetText(), "Survey report");
    // The page number takes the top 4 mm, 5 to 9, so the name starts at 9. It is 8 mm high, as set
    // by ReportNameHeight, and the table follows at 17.
    EXPECT_EQ(name->GetRect(), (RepRect{10, 9, 140, 8}));

    auto* table = dynamic_cast<CSimpleTable*>(built.GetChild(1));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetGridVisible(), 0);
    EXPECT_EQ(table->GetRect(), (RepRect{10, 17, 140, 18}));  // down to 40 - 5
    int columns = 0;
    int rows = 0;
    table->GetSize(&columns, &rows);
    EXPECT_EQ(columns, 2);
    EXPECT_EQ(rows, 3);
    std::string text;
    table->GetCellText(0, 0, text);
    EXPECT_EQ(text, "Report");
    table->GetCellText(1, 1, text);
    EXPECT_EQ(text, "Customer value");  // the first line with sequence number 1
    table->GetCellText(0, 2, text);
    EXPECT_EQ(text, "");

    auto* number = dynamic_cast<CPageNumber*>(built.GetChild(2));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->GetRect(), (RepRect{10, 5, 40, 4}));
    // Mode 0 writes the page alone, as in "Page 4"; the footer's mode 2 adds the total, as in
    // "Page 4/9".
    EXPECT_EQ(number->GetMode(), 0);
}

TEST_F(HeadersTest, HeaderWithoutLinesAndWithBadSequenceNumbers)
{
    {
        CDataPageHeader built;
        int rows = 0;
        // The table keeps one empty row even without lines, so child 1 is a table in this case
        // too.
        dynamic_cast<CSimpleTable*>(built.GetChild(1))->GetSize(nullptr, &rows);
        EXPECT_EQ(rows, 1);
    }
    // Three lines allow the numbers 0 to 2, so 3 is the first one out of range.
    header->Lines = {Line(0, "a"), Line(1, "b"), Line(3, "c")};
    EXPECT_EQ(ThrownText([] { CDataPageHeader built; }),
              "CDataPageHeader::CDataPageHeader(), PageHeaderLine object contains wrong sequence number");
}

TEST_F(HeadersTest, LogoInTheTopRightCorner)
{
    // The process id in the folder name keeps test runs at the same time out of each other's
    // files.
    const fs::path folder = fs::temp_directory_path() / ("generator_logo_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string logo = (folder / "logo.png").string();
    // The picture is four times as wide as it is high. Fitted into 40 by 30 mm it is limited by
    // the width and becomes 40 by 10, at x = 10 + 140 = 150.
    ASSERT_TRUE(GeneratorTest::WritePng(logo, 400, 100));
    header->LogoPath = logo;
    header->LogoEnabled = 1;
    // Free area: 180 - 140 = 40 mm wide, 35 - 5 = 30 mm high.
    {
        CDataPageHeader built;
        ASSERT_EQ(built.GetChildCount(), 4);
        auto* box = dynamic_cast<CPictureBox*>(built.GetChild(2));
        ASSERT_NE(box, nullptr);
        const RepRect r = box->GetRect();
        EXPECT_NEAR(r.x, 150, 1e-9);
        EXPECT_NEAR(r.y, 5, 1e-9);
        EXPECT_NEAR(r.width, 40, 1e-9);
        EXPECT_NEAR(r.height, 10, 1e-9);
        EXPECT_NE(dynamic_cast<CPageNumber*>(built.GetChild(3)), nullptr);  // drawn last
    }
    // No room beside the table (a page narrower than the table's share): no logo.
    PageSetup narrow;
    narrow.MarginRight = 80;
    doc->SetPageSetup(narrow);
    {
        CDataPageHeader built;
        EXPECT_EQ(built.GetChildCount(), 3);
    }
    // A logo that cannot be loaded is left out.
    doc->SetPageSetup(PageSetup{});
    // The default page setup is back, so there is room beside the table again and only the missing
    // file can keep the logo out.
    header->LogoPath = (folder / "missing.png").string();
    {
        CDataPageHeader built;
        EXPECT_EQ(built.GetChildCount(), 3);
    }
    fs::remove_all(folder);
}

TEST_F(HeadersTest, FooterLayoutAndPageNumber)
{
    // The two texts are 75 mm wide each, 10 to 85 and 115 to 190, and leave a gap of 30 mm for the
    // page number. The number sits in the lowest 5 mm: 272 + 20 - 5 = 287.
    CPageFooter footer;
    EXPECT_EQ(footer.GetRect(), (RepRect{10, 272, 180, 20}));
    ASSERT_EQ(footer.GetChildCount(), 3);
    EXPECT_EQ(footer.GetChild(0)->GetRect(), (RepRect{10, 272, 75, 20}));
    EXPECT_EQ(footer.GetChild(1)->GetRect(), (RepRect{115, 272, 75, 20}));
    auto* number = dynamic_cast<CPageNumber*>(footer.GetChild(2));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->GetRect(), (RepRect{85, 287, 30, 5}));
    EXPECT_EQ(number->GetMode(), 2);
    EXPECT_EQ(number->GetAlignment(), static_cast<int>(DT_CENTER));
    EXPECT_EQ(number->GetFillBackground(), 0);
    // The word in front is the text of the PageFooterCenter element.
    EXPECT_EQ(number->MakeText(4, 9), "Page 4/9");

    // This footer has no right-hand text, so the page number moves up to child 1 while its
    // rectangle stays the same.
    CSummaryTrendPageFooter trend;
    ASSERT_EQ(trend.GetChildCount(), 2);
    EXPECT_EQ(trend.GetChild(1)->GetRect(), (RepRect{85, 287, 30, 5}));
}

TEST_F(HeadersTest, MissingElementsRaiseTheirTexts)
{
    ReportTessel::ReportDocument empty;
    // Only the right-hand text is missing for CPageFooter. CSummaryTrendPageFooter does not use
    // that element and is built without an error.
    Add<ReportTessel::PageFooterLeft>(empty, "left");
    Add<ReportTessel::PageFooterCenter>(empty, "Page");
    doc->SetReportDocument(&empty);
    EXPECT_EQ(ThrownText([] { CPageFooter f; }), "CPageFooter::CPageFooter, ReportTessel::PageFooterRight is NULL");
    EXPECT_EQ(ThrownText([] { CSummaryTrendPageFooter f; }), "(nothing thrown)");
    // The page header element is missing here as well, but the page number is checked first.
    // Further down, once a PageNumber is added, the missing PageHeader is the one reported.
    EXPECT_EQ(ThrownText([] { CDataPageHeader h; }), "CDataPageHeader::CDataPageHeader, ReportTessel::PageNumber is NULL");

    ReportTessel::ReportDocument none;
    doc->SetReportDocument(&none);
    EXPECT_EQ(ThrownText([] { CPageFooter f; }), "CPageFooter::CPageFooter, ReportTessel::PageFooterLeft is NULL");
    EXPECT_EQ(ThrownText([] { CSummaryTrendPageFooter f; }),
              "CSummaryTrendPageFooter::CSummaryTrendPageFooter, ReportTessel::PageFooterLeft is NULL");
    // Elements are added one at a time, so each step uncovers the next missing one in the order of
    // the checks.
    Add<ReportTessel::PageFooterLeft>(none, "left");
    EXPECT_EQ(ThrownText([] { CSummaryTrendPageFooter f; }),
              "CSummaryTrendPageFooter::CSummaryTrendPageFooter, ReportTessel::PageFooterCenter is NULL");
    Add<ReportTessel::PageNumber>(none, "Page");
    EXPECT_EQ(ThrownText([] { CDataPageHeader h; }), "CDataPageHeader::CDataPageHeader, ReportTessel::PageHeader is NULL");

    // The exception copies and keeps its text.
    const VeskError::VeskException original("text");
    const VeskError::VeskException copy(original);
    EXPECT_STREQ(copy.what(), "text");
    EXPECT_STREQ(VeskError::VeskException(std::string("other")).what(), "other");
}

TEST_F(HeadersTest, HeaderAndFooterDrawOnTheirPage)
{
    header->Lines = {Line(0, "Report")};
    for (int i = 0; i < 9; ++i) doc->AddPage();
    auto* top = new CDataPageHeader();
    // Pages count from 0 while the text counts from 1, so page 3 is written as "Page 4". The total
    // of 9 matches the nine AddPage calls.
    top->SetPage(3);
    doc->AddObject(top);
    auto* bottom = new CPageFooter();
    bottom->SetPage(3);
    doc->AddObject(bottom);
    RecordingDevice dc(254, 254);
    doc->DrawPage(&dc, 3);
    std::vector<std::string> texts;
    for (const DrawRecord& r : dc.RecordsOf("text")) texts.push_back(r.text);
    // Texts come in the order in which the objects were added and, within each, in the order of
    // its children. Hence the header's page number follows its table, and the footer's number
    // comes after both side texts.
    EXPECT_EQ(texts, (std::vector<std::string>{"Survey report", "Report", "Report value", "Page 4", "Brauvik survey",
                                               "Printed 2026-12-13", "Page 4/9"}));
    EXPECT_TRUE(dc.RecordsOf("line").empty());  // no frames, no grid
}

}  // namespace
