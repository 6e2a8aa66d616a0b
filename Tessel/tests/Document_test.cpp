// Tests of the report document: element store, result codes and output definition.
#include "Tessel/PageElements.h"
#include "Tessel/ReportDocument.h"
#include "Tessel/TableElements.h"
#include "Tessel/TextElements.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace ReportTessel;

// A page header that counts its destructions, to see which elements the document frees.
class CountedPageHeader : public PageHeader {
public:
    // Keeps a reference, so the counter must outlive the element. The tests therefore declare
    // counters outside the scope that holds the document.
    explicit CountedPageHeader(int& destroyed) : m_destroyed(destroyed) {}
    ~CountedPageHeader() override { ++m_destroyed; }

private:
    int& m_destroyed;
};

OutputDef FilledOutputDef()
{
    // The values differ from zero and empty, so a field that is not overwritten or not copied
    // shows up in a comparison.
    OutputDef def;
    def.PageFormatName = "A4";
    def.Landscape = 1;
    def.Width = 297.0;
    def.Height = 210.0;
    def.MarginLeft = 10.0;
    def.MarginRight = 11.0;
    def.MarginTop = 12.0;
    def.MarginBottom = 13.0;
    def.HeaderHeight = 20.0;
    def.HeaderBottomMargin = 2.0;
    def.FooterHeight = 8.0;
    def.ReportLanguage = "English";
    def.DateFormat = "%d.%m.%Y";
    def.TimeFormat = "%H:%M";
    def.TemperatureUnit = "°C";
    def.PdfPath = "/reports/old.pdf";
    def.PrinterName = "office";
    def.Copies = 2;
    def.ReportTargets = 3;
    def.ReportContent = 0x7FE;
    def.ObjSpacing = 4.5;
    return def;
}

TEST(ReportDocument, NewDocumentIsEmptyWithZeroOutputDef)
{
    ReportDocument doc;
    EXPECT_EQ(doc.GetElementCount(), 0u);
    // Starts out filled so that the checks below prove the call overwrote it, rather than passing
    // on an untouched default.
    OutputDef def = FilledOutputDef();
    ASSERT_EQ(doc.GetOutputDef(&def), 0);
    EXPECT_EQ(def, OutputDef());
    // Comparing with OutputDef() alone would pass whatever the defaults were; these lines pin them
    // to zero and empty.
    EXPECT_EQ(def.Width, 0.0);
    EXPECT_EQ(def.Copies, 0);
    EXPECT_TRUE(def.PdfPath.empty());
}

TEST(ReportDocument, AbsentElementGivesNullAndThree)
{
    ReportDocument doc;
    // Something is stored first, so the absent ids are looked up in a store that is not empty.
    doc.SetElement(new PageNumber);
    // Neither expected code is -1, so a result that was not written would be noticed.
    int result = -1;
    EXPECT_EQ(doc.GetElement(370, &result), nullptr);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(doc.GetElement(120, &result), nullptr);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(doc.GetElement(370), nullptr);  // no result pointer: only the null return

    ReportElement* found = doc.GetElement(PageNumber::TYPE_ID, &result);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(found->Type, 110);
}

TEST(ReportDocument, NullArgumentsGiveFour)
{
    ReportDocument doc;
    // The plain numbers pin the values of the result codes, which a comparison with the named
    // constants would not.
    EXPECT_EQ(doc.SetElement(nullptr), 4);
    EXPECT_EQ(doc.GetOutputDef(nullptr), 4);
    EXPECT_EQ(doc.SetOutputDef(nullptr), 4);
    EXPECT_EQ(doc.GetAllElements(nullptr), 4);
    // The refused null element must not have left an entry behind.
    EXPECT_EQ(doc.GetElementCount(), 0u);
}

TEST(ReportDocument, SettingTheSameIdTwiceKeepsTheSecondAndFreesTheFirst)
{
    int firstDestroyed = 0;
    int secondDestroyed = 0;
    {
        // The inner scope ends the document's life before the final counts are checked.
        ReportDocument doc;
        auto* first = new CountedPageHeader(firstDestroyed);
        auto* second = new CountedPageHeader(secondDestroyed);
        // The test depends on both headers sharing one id, and GetElement(20) below relies on its
        // value.
        ASSERT_EQ(first->Type, 20);
        EXPECT_EQ(doc.SetElement(first), 0);
        EXPECT_EQ(doc.SetElement(second), 0);
        EXPECT_EQ(doc.GetElementCount(), 1u);
        // The first header is deleted during the second SetElement call, so `first` dangles from
        // here on and must not be dereferenced.
        EXPECT_EQ(firstDestroyed, 1);
        EXPECT_EQ(secondDestroyed, 0);
        EXPECT_EQ(doc.GetElement(20), second);
    }
    EXPECT_EQ(firstDestroyed, 1);
    EXPECT_EQ(secondDestroyed, 1);
}

TEST(ReportDocument, SettingTheStoredElementAgainChangesNothing)
{
    int destroyed = 0;
    {
        ReportDocument doc;
        auto* header = new CountedPageHeader(destroyed);
        header->ReportName = "kept";
        ASSERT_EQ(doc.SetElement(header), 0);
        // SetElement briefly wraps the pointer in a second owner and has to release it on finding
        // the same element under its id; otherwise the header would be deleted while still stored.
        EXPECT_EQ(doc.SetElement(header), 0);
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(doc.GetElementCount(), 1u);
        auto* stored = doc.GetElementAs<PageHeader>();
        // An ASSERT, so that the test stops here instead of reading ReportName through a null
        // pointer.
        ASSERT_EQ(stored, header);
        EXPECT_EQ(stored->ReportName, "kept");
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(ReportDocument, ElementWhoseIdChangedAfterStoringIsNeverOwnedTwice)
{
    int destroyed = 0;
    {
        ReportDocument doc;
        auto* header = new CountedPageHeader(destroyed);
        ASSERT_EQ(doc.SetElement(header), 0);
        // The store still files the header under 20. The next SetElement finds it by address,
        // gives up the old entry without deleting, and files it under 30.
        header->Type = 30;
        ASSERT_EQ(doc.SetElement(header), 0);
        EXPECT_EQ(doc.GetElementCount(), 1u);
        EXPECT_EQ(doc.GetElement(20), nullptr);
        EXPECT_EQ(doc.GetElement(30), header);
        EXPECT_EQ(destroyed, 0);
    }
    // Exactly one deletion, at the document's end; a leftover entry under 20 would have caused a
    // second.
    EXPECT_EQ(destroyed, 1);
}

TEST(ReportDocument, GetAllElementsAppendsInAscendingIdOrder)
{
    ReportDocument doc;
    for (ReportElement* e : std::vector<ReportElement*>{new TcDeviation, new FrontPageLogo, new TrendList,
                                                        new PageFooterRight, new CTcDeviation, new EquipmentClass}) {
        ASSERT_EQ(doc.SetElement(e), 0);
    }
    // Lives on the stack, so it may be listed but not passed to SetElement, which would take
    // ownership and delete it.
    PageNumber notStored;
    std::vector<ReportElement*> list{&notStored};
    ASSERT_EQ(doc.GetAllElements(&list), 0);
    // The entry already in the list plus the six stored elements: the call appends and does not
    // clear.
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[0], &notStored);
    std::vector<int> ids;
    for (std::size_t i = 1; i < list.size(); ++i) ids.push_back(list[i]->Type);
    // The order comes from the store's ordered map, not from the order of insertion above.
    EXPECT_EQ(ids, (std::vector<int>{0, 50, 120, 280, 330, 410}));
    EXPECT_EQ(doc.GetElementCount(), 6u);
}

TEST(ReportDocument, OutputDefIsCopiedInAndOut)
{
    ReportDocument doc;
    OutputDef in = FilledOutputDef();
    ASSERT_EQ(doc.SetOutputDef(&in), 0);
    // Changes the caller's copy after the call; if the document only referred to it, the new path
    // would show in `out`.
    in.PdfPath = "changed after storing";
    OutputDef out;
    ASSERT_EQ(doc.GetOutputDef(&out), 0);
    EXPECT_EQ(out, FilledOutputDef());
}

TEST(ReportDocument, SetOutputFileNameChangesOnlyThePdfPath)
{
    ReportDocument doc;
    const OutputDef in = FilledOutputDef();
    ASSERT_EQ(doc.SetOutputDef(&in), 0);
    doc.SetOutputFileName("/reports/Calvane R-1 Acme F7 2024-03-05 10-00-00.pdf");
    OutputDef out;
    ASSERT_EQ(doc.GetOutputDef(&out), 0);
    EXPECT_EQ(out.PdfPath, "/reports/Calvane R-1 Acme F7 2024-03-05 10-00-00.pdf");
    // With the old path put back, one comparison covers the remaining fields.
    out.PdfPath = in.PdfPath;
    EXPECT_EQ(out, in);
}

TEST(ReportDocument, TypedLookupChecksTheRecord)
{
    ReportDocument doc;
    auto* approval = new Approval;
    approval->BorderWidth = 1.5;
    doc.SetElement(approval);
    int result = -1;
    EXPECT_EQ(doc.GetElementAs<Approval>(&result), approval);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(doc.GetElementAs<ApprovalInfo>(&result), nullptr);
    EXPECT_EQ(result, 3);

    // An element stored under the id of another record is not handed out as that record.
    auto* impostor = new PageNumber;
    // Has to happen before SetElement, which files the element under the Type it carries at that
    // moment.
    impostor->Type = ApprovalInfo::TYPE_ID;
    doc.SetElement(impostor);
    // The id matches but the object is a PageNumber, so the typed lookup gives null while the
    // plain lookup below still returns it.
    EXPECT_EQ(doc.GetElementAs<ApprovalInfo>(), nullptr);
    EXPECT_EQ(doc.GetElement(ApprovalInfo::TYPE_ID), impostor);
}

}  // namespace
