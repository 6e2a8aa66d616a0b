// The page layout engine: tables moved to page tops and split, objects pushed below them,
// section pages flowed over pages, and page setups that cannot be laid out.
#include "Generator/PageLayout.h"
#include "Generator/StepTable.h"
#include "Generator/VeskException.h"
#include "LayoutTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Generator;

namespace {

class PageLayoutTest : public GeneratorTest::PageDocumentTest {
protected:
    CTextBox* Box(int page, double x, double y, double width, double height)
    {
        auto* box = new CTextBox();
        box->SetPage(page);
        box->SetRect(x, y, width, height);
        doc->AddObject(box);
        return box;
    }

    // A 60 mm wide one-column step table of `rows` data rows with a nominal 5 mm rectangle.
    CVertStepTable* Table(int page, double y, int rows)
    {
        auto* table = new CVertStepTable();
        StepTableCfg cfg;
        cfg.columns.push_back(StepTableColumn{"Channel", 60});
        table->ApplyConfig(cfg);
        table->SetPage(page);
        table->SetRect(10, y, 60, 5);
        table->SetRowTexts(std::vector<std::string>(static_cast<std::size_t>(rows), "x"), rows);
        doc->AddObject(table);
        return table;
    }

    void Run()
    {
        CRepPageLayout layout(doc);
        layout.SetSpacing(5);
        layout.Run();
    }
};

TEST_F(PageLayoutTest, ObjectsThatFitStayWhereTheyAreEvenWhenTheyOverlap)
{
    doc->AddPage();
    CTextBox* a = Box(0, 10, 40, 100, 30);
    CTextBox* b = Box(0, 50, 60, 100, 30);
    CTextBox* c = Box(0, 10, 70, 100, 30);  // touches a's bottom; b overlaps both
    Run();
    EXPECT_EQ(doc->GetPageCount(), 1);
    EXPECT_EQ(a->GetRect(), (RepRect{10, 40, 100, 30}));
    EXPECT_EQ(b->GetRect(), (RepRect{50, 60, 100, 30}));
    EXPECT_EQ(c->GetRect(), (RepRect{10, 70, 100, 30}));
    EXPECT_EQ(c->GetPage(), 0);
}

TEST_F(PageLayoutTest, AThreePartTableMovesToThePageTopAndPushesWhatLiesUnderIt)
{
    // 100 rows: 44 a page from the body top (5 mm title and header, body 40 to 272).
    doc->AddPage();
    CVertStepTable* table = Table(0, 90, 100);
    CTextBox* under = Box(0, 20, 100, 100, 20);
    CTextBox* beside = Box(0, 150, 100, 40, 20);
    Run();

    EXPECT_EQ(table->GetPage(), 1);
    EXPECT_EQ(table->GetRect().y, 40);
    ASSERT_EQ(table->GetPartCount(), 3);
    EXPECT_EQ(table->GetParts()[2].page, 3);
    EXPECT_EQ(table->GetParts()[2].firstRow, 89);
    // The last part ends at 40 + 5 + 5 + 12 x 5 = 110 on page 3; one spacing below it.
    EXPECT_EQ(under->GetPage(), 3);
    EXPECT_DOUBLE_EQ(under->GetRect().y, 115);
    EXPECT_EQ(beside->GetPage(), 0);
    EXPECT_EQ(beside->GetRect().y, 100);
    EXPECT_EQ(doc->GetPageCount(), 4);
}

TEST_F(PageLayoutTest, TwoSectionPagesTheFirstNeedingThreeGiveFourPages)
{
    doc->AddPage()->SetType(PAGE_TYPE_FRONT);
    doc->AddPage();
    CVertStepTable* table = Table(0, 40, 100);
    CTextBox* second = Box(1, 10, 40, 100, 20);
    Run();

    EXPECT_EQ(doc->GetPageCount(), 4);
    EXPECT_EQ(table->GetPage(), 0);
    EXPECT_EQ(table->GetParts().back().page, 2);
    EXPECT_EQ(second->GetPage(), 3);
    EXPECT_EQ(second->GetRect().y, 40);
    // Pages keep the type they had at their index; added pages are data pages.
    EXPECT_EQ(doc->GetPage(0)->GetType(), PAGE_TYPE_FRONT);
    EXPECT_EQ(doc->GetPage(3)->GetType(), PAGE_TYPE_DATA);
}

TEST_F(PageLayoutTest, ObjectsPushedPastTheBodyGoToTheNextPageTop)
{
    doc->AddPage();
    Table(0, 40, 30);  // ends at 40 + 5 + 5 + 150 = 200
    CTextBox* first = Box(0, 10, 150, 100, 50);
    CTextBox* second = Box(0, 10, 210, 100, 40);
    Run();
    // first lands at 205 and ends at 255; second, pushed to 260, would end at 300.
    EXPECT_EQ(first->GetPage(), 0);
    EXPECT_DOUBLE_EQ(first->GetRect().y, 205);
    EXPECT_EQ(second->GetPage(), 1);
    EXPECT_DOUBLE_EQ(second->GetRect().y, 40);
    EXPECT_EQ(doc->GetPageCount(), 2);
}

TEST_F(PageLayoutTest, AnObjectWithoutACornerInTheBodyIsLeftAlone)
{
    doc->AddPage();
    doc->AddPage();
    Table(0, 40, 60);  // two pages
    // Top corners on the body top, bottom corners below the body bottom: not laid out.
    CTextBox* tall = Box(1, 10, 40, 100, 240);
    CTextBox* outside = Box(7, 10, 40, 100, 20);  // on no section page
    Run();
    EXPECT_EQ(tall->GetPage(), 2);
    EXPECT_EQ(tall->GetRect(), (RepRect{10, 40, 100, 240}));
    EXPECT_EQ(outside->GetPage(), 7);
    EXPECT_EQ(doc->GetPageCount(), 3);
}

TEST_F(PageLayoutTest, APageSetupWithoutPageSizeIsRefused)
{
    struct Case {
        const char* what;
        PageSetup setup;
    };
    PageSetup zero;
    zero.Width = zero.Height = zero.MarginLeft = zero.MarginRight = zero.MarginTop = zero.MarginBottom = 0;
    zero.HeaderHeight = zero.HeaderBottomMargin = zero.FooterHeight = 0;
    PageSetup noBody;
    noBody.FooterHeight = 300;
    for (const Case& c : {Case{"no page-parameter row", zero}, Case{"no body", noBody}}) {
        doc->Clear();
        doc->SetPageSetup(c.setup);
        doc->AddPage();
        Box(0, 10, 40, 10, 10);
        try {
            Run();
            ADD_FAILURE() << c.what;
        } catch (const VeskError::VeskException& e) {
            EXPECT_STREQ(e.what(), "CRepPageLayout::Run(), page setup has no page size or body area") << c.what;
        }
    }
    // Nothing to lay out: nothing to refuse.
    doc->Clear();
    EXPECT_NO_THROW(Run());
}

}  // namespace
