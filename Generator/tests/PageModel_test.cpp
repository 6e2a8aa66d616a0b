// The page document: pages, objects, body area, page drawing and the palette.
#include "Generator/PageModel.h"
#include "Generator/RecordingDevice.h"
#include "LayoutTesting.h"

#include <gtest/gtest.h>

using namespace Generator;

namespace {

// A report object that records the pages it was asked to draw.
class Probe : public CRepObject {
public:
    // The list is borrowed, not owned, so it has to stay alive for as long as the probe may be
    // drawn.
    explicit Probe(std::vector<int>* drawn) : drawn_(drawn) {}
    // The device is ignored, which is why a probe can be drawn with a null device. The page number
    // goes into the list once per call, so the list gives both the count and the pages of the
    // draws.
    void DrawContent(DeviceContext*) override { drawn_->push_back(GetPage()); }

private:
    std::vector<int>* drawn_;
};

class PageModelTest : public GeneratorTest::PageDocumentTest {
protected:
    Probe* AddProbe(int page)
    {
        auto* probe = new Probe(&drawn);
        probe->SetPage(page);
        doc->AddObject(probe);
        return probe;
    }

    std::vector<int> drawn;
};

TEST_F(PageModelTest, DefaultSetupAndBodyArea)
{
    EXPECT_EQ(CRepDocument::GetInstance(), doc);
    PageSetup setup;
    doc->GetPageSetup(setup);
    EXPECT_EQ(setup.PageFormatName, "A4");
    EXPECT_EQ(setup.Portrait, 1);
    EXPECT_EQ(setup.SectionBits, 0x7Fu);
    // Between header and footer; the header bottom margin is not part of the sum.
    EXPECT_EQ(doc->GetBodyRect(), (RepRect{10, 40, 180, 232}));
}

TEST_F(PageModelTest, DrawPageDrawsTheBodyBackgroundThenItsObjects)
{
    doc->AddPage();
    doc->AddPage()->SetBackgroundColor(RGB(1, 2, 3));
    AddProbe(0);
    AddProbe(1);
    AddProbe(1);
    RecordingDevice dc(254, 254);
    doc->DrawPage(&dc, 1);
    EXPECT_TRUE(dc.IsAdvancedGraphicsMode());
    EXPECT_EQ(doc->GetCurrentPage(), 1);
    EXPECT_EQ(drawn, (std::vector<int>{1, 1}));
    const auto fills = dc.RecordsOf("fill");
    ASSERT_EQ(fills.size(), 1u);
    // At 254 dpi a millimetre is 254 / 25.4 = 10 units. The body rectangle (10, 40, 180, 232)
    // becomes edges, not a size: right is (10 + 180) x 10 = 1900 and bottom is (40 + 232) x 10 =
    // 2720.
    EXPECT_EQ(fills[0].args, (std::vector<int>{100, 400, 1900, 2720}));  // 10 units per mm
    EXPECT_EQ(fills[0].fillColor, RGB(1, 2, 3));

    // The two indexes just outside a document of two pages. The device is still switched to
    // advanced graphics mode, but nothing is drawn and the current page stays the 1 left by the
    // draw above.
    for (const int outside : {-1, 2}) {
        RecordingDevice other;
        drawn.clear();
        doc->DrawPage(&other, outside);
        EXPECT_TRUE(other.IsAdvancedGraphicsMode());
        EXPECT_TRUE(other.Records().empty());
        EXPECT_TRUE(drawn.empty());
        EXPECT_EQ(doc->GetCurrentPage(), 1);
    }
}

TEST_F(PageModelTest, DeleteAndInsertPagesMoveObjects)
{
    for (int i = 0; i < 3; ++i) doc->AddPage();
    AddProbe(0);
    AddProbe(1);
    Probe* onPage2 = AddProbe(2);
    doc->AddObject(nullptr);
    EXPECT_EQ(doc->GetObjectCount(), 3);

    // Deleting a page takes its objects with it, and objects on later pages move down by one:
    // onPage2 goes from 2 to 1.
    doc->DeletePage(1);
    EXPECT_EQ(doc->GetPageCount(), 2);
    EXPECT_EQ(doc->GetObjectCount(), 2);
    EXPECT_EQ(onPage2->GetPage(), 1);
    doc->DeletePage(5);
    doc->DeletePage(-1);
    EXPECT_EQ(doc->GetPageCount(), 2);

    // Inserting at the front moves the objects up: the first probe from page 0 to 1, onPage2 from
    // 1 back to 2.
    CRepPage* inserted = doc->InsertPage(-3);  // counts as 0
    EXPECT_EQ(doc->GetPageIndex(inserted), 0);
    EXPECT_EQ(onPage2->GetPage(), 2);
    EXPECT_EQ(doc->GetObject(0)->GetPage(), 1);
    CRepPage* appended = doc->InsertPage(99);
    EXPECT_EQ(doc->GetPageIndex(appended), 3);
    EXPECT_EQ(doc->GetPage(4), nullptr);

    // A removed object loses its page and is the caller's to delete, as below.
    doc->RemoveObject(onPage2);
    EXPECT_EQ(onPage2->GetPage(), -1);
    EXPECT_EQ(doc->GetObjectCount(), 1);
    delete onPage2;
}

TEST_F(PageModelTest, PagesTakeTheDocumentsSize)
{
    PageSetup setup;
    setup.Width = 297;
    setup.Height = 210;
    doc->SetPageSetup(setup);
    double w = 0;
    double h = 0;
    doc->AddPage()->GetSize(&w, &h);
    EXPECT_EQ(w, 297);
    EXPECT_EQ(h, 210);
    EXPECT_EQ(doc->GetPage(0)->GetType(), PAGE_TYPE_DATA);
}

TEST_F(PageModelTest, Palette)
{
    EXPECT_EQ(doc->GetPaletteColor(0), RGB(0, 0, 255));
    EXPECT_EQ(doc->GetPaletteColor(48), RGB(0, 0, 255));
    EXPECT_EQ(doc->GetPaletteColor(38), RGB(0, 0, 0));
    EXPECT_EQ(doc->GetPaletteColor(47), RGB(150, 150, 0));
    EXPECT_EQ(doc->GetPaletteColor(13), RGB(255, 204, 0));
    // Wraps without reading outside the table.
    EXPECT_EQ(doc->GetPaletteColor(-1), RGB(150, 150, 0));
    // The lowest int, spelled so that the literal fits. Its remainder by 48 is -32, so the
    // expected entry is -32 + 48 = 16.
    EXPECT_EQ(doc->GetPaletteColor(-2147483647 - 1), doc->GetPaletteColor(((-2147483647 - 1) % 48) + 48));
}

TEST(ObjectBase, GeometryAndPage)
{
    std::vector<int> drawn;
    Probe probe(&drawn);
    EXPECT_EQ(probe.GetRect(), RepRect{});
    EXPECT_FALSE(probe.IsDynamicSize());
    probe.SetRect(1, 2, 3, 4);
    probe.Offset(10, 20);
    EXPECT_EQ(probe.GetRect(), (RepRect{11, 22, 3, 4}));
    probe.SetPosition(RepPoint{5, 6});
    EXPECT_EQ(probe.GetRect(), (RepRect{5, 6, 3, 4}));
    probe.SetPage(2);
    // Draw compares the page it is given with the object's own: 1 is skipped, 2 is recorded.
    probe.Draw(nullptr, 1);
    probe.Draw(nullptr, 2);
    EXPECT_EQ(drawn, (std::vector<int>{2}));
}

}  // namespace
