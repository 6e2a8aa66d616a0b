// Binding of the report-layout records and the text formats found by description.
// Text formats with fonts, elements, titles, child rows, and what a failure inside a binding
// leaves.
#include "LayoutFixture.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace veskdb_test;
using namespace VeskDb;

namespace {

// The description and the font face and weight a bound format carries.
void ExpectFormat(const SharedPtr<VeTextParam>& holder, const std::string& description, int fontId, int weight)
{
    // A failed ASSERT leaves only this helper, not the calling test. It stands before each
    // dereference, so a missing format or font is reported instead of crashing the run.
    ASSERT_NE(holder.Get(), nullptr) << description;
    const VeTextParam& p = *holder.Get();
    EXPECT_EQ(p.Description, description);
    EXPECT_EQ(p.REF_FontId, fontId) << description;
    ASSERT_NE(p.FontPtr.Get(), nullptr) << description;
    EXPECT_EQ(p.FontPtr.Get()->PK_Id, fontId) << description;
    EXPECT_EQ(p.FontPtr.Get()->Weight, weight) << description;
}

// The values of a font record that no row has filled. The tests use it for references that lead
// nowhere, where a record is still expected in the holder.
void ExpectEmptyFont(const Font& f)
{
    EXPECT_EQ(f.PK_Id, 0);
    EXPECT_EQ(f.Height, 0);
    EXPECT_EQ(f.Weight, 0);
    EXPECT_EQ(f.FaceName, "");
}

}  // namespace

// Starts from an element id, then lets one bind call follow every reference of the table. Each
// format is checked down to its font, so the test also covers the second level: binding a table
// has to bind the formats it loads.
TEST_F(LayoutTest, BindTableResolvesElementFormatsHeadersAndTitles)
{
    VeTable t;
    ASSERT_EQ(DbGetVeTableByElem(&t, 120), 0);
    ASSERT_EQ(DbBindVeTable(&t), 0);

    ASSERT_NE(t.ReportElementPtr.Get(), nullptr);
    EXPECT_EQ(t.ReportElementPtr.Get()->ElementId, 120);
    EXPECT_EQ(t.ReportElementPtr.Get()->Description, "EquipmentClass");
    ExpectFormat(t.RowHeaderTextParamPtr, "Row header", 2, 700);
    ExpectFormat(t.CellTextParamPtr, "Data table cell (stable)", 3, 400);
    EXPECT_EQ(t.CellTextParamPtr.Get()->FontPtr.Get()->FaceName, "Arial");
    EXPECT_EQ(t.CellTextParamPtr.Get()->FontPtr.Get()->Height, -11);

    // Asserted before the loop and the fixed indexes below, which need three entries to read.
    ASSERT_EQ(t.TableColHeaderArray.GetCount(), 3u);
    // The order is part of the expectation: header i must carry key i, so child rows that arrive
    // in another order fail even if all three are there.
    const std::vector<std::string> keys{"EquipClass.Name", "EquipClass.High", "EquipClass.Low"};
    for (unsigned int i = 0; i < 3; ++i) EXPECT_EQ(t.TableColHeaderArray.GetAt(i).Get()->TextKey, keys[i]);
    ExpectFormat(t.TableColHeaderArray.GetAt(0).Get()->TextParamPtr, "Table header", 4, 700);
    ExpectFormat(t.TableColHeaderArray.GetAt(2).Get()->TextParamPtr, "Data table cell (time)", 1, 400);

    ASSERT_EQ(t.TableTitleArray.GetCount(), 2u);
    EXPECT_EQ(t.TableTitleArray.GetAt(0).Get()->TextKey, "EquipClass.Title");
    EXPECT_EQ(t.TableTitleArray.GetAt(1).Get()->TextKey, "EquipClass.Subtitle");
    EXPECT_EQ(t.TableTitleArray.GetAt(1).Get()->Height, 5.5);
    ExpectFormat(t.TableTitleArray.GetAt(0).Get()->TextParamPtr, "Table title", 5, 700);
    ExpectFormat(t.TableTitleArray.GetAt(1).Get()->TextParamPtr, "Row header", 2, 700);
}

// A single holder gets a new record on each bind, while the child arrays are only added to. Code
// that wants one set of child rows has to bind a newly made record.
TEST_F(LayoutTest, BindingTwiceReplacesSingleHoldersAndAppendsChildRowsAgain)
{
    VeTable t;
    ASSERT_EQ(DbGetVeTable(&t, 1), 0);
    ASSERT_EQ(DbBindVeTable(&t), 0);
    // Changes only the reference. The holder keeps the format of the first bind, "Data table cell
    // (stable)", until the second bind reads format 1.
    t.REF_CellTextParamId = 1;
    ASSERT_EQ(DbBindVeTable(&t), 0);
    ExpectFormat(t.CellTextParamPtr, "Data table cell (unstable)", 3, 400);
    // Three headers and two titles from each bind: 3 + 3 = 6 and 2 + 2 = 4.
    EXPECT_EQ(t.TableColHeaderArray.GetCount(), 6u);
    EXPECT_EQ(t.TableTitleArray.GetCount(), 4u);
    // Elements already in the array are bound again too.
    ExpectFormat(t.TableColHeaderArray.GetAt(0).Get()->TextParamPtr, "Table header", 4, 700);
}

// A dangling reference is not an error: the bind returns 0 and puts a default record into the
// holder. Callers therefore have to look at PK_Id, not at the pointer or the return code, to learn
// whether a row was found.
TEST_F(LayoutTest, ReferenceWithoutRowGivesAnEmptyFormatAndGoesOn)
{
    VeTable t;
    ASSERT_EQ(DbGetVeTableByElem(&t, 300), 0);
    // Makes sure the row really points to format 77, which has no row; otherwise the empty record
    // below would prove nothing.
    ASSERT_EQ(t.REF_CellTextParamId, 77);
    ASSERT_EQ(DbBindVeTable(&t), 0);
    ASSERT_NE(t.CellTextParamPtr.Get(), nullptr);
    EXPECT_EQ(t.CellTextParamPtr.Get()->PK_Id, 0);
    EXPECT_EQ(t.CellTextParamPtr.Get()->Description, "");
    // The font step runs for the empty format too, so code that reads the font through a bound
    // format finds a record there.
    ASSERT_NE(t.CellTextParamPtr.Get()->FontPtr.Get(), nullptr);
    ExpectEmptyFont(*t.CellTextParamPtr.Get()->FontPtr.Get());
    // The row header and the child rows are still handled after the reference that led nowhere.
    ExpectFormat(t.RowHeaderTextParamPtr, "Table header", 4, 700);
    EXPECT_EQ(t.TableColHeaderArray.GetCount(), 0u);

    VeTextParam unknownFont;
    // Format 9 has a row of its own, but its font reference leads to none, so the gap is one level
    // deeper than above.
    ASSERT_EQ(DbGetVeTextParam(&unknownFont, 9), 0);
    EXPECT_EQ(unknownFont.FontPtr.Get(), nullptr);  // by key reads the row alone
    ASSERT_EQ(DbBindVeTextParam(&unknownFont), 0);
    ASSERT_NE(unknownFont.FontPtr.Get(), nullptr);
    ExpectEmptyFont(*unknownFont.FontPtr.Get());
}

// Looking up by description loads the font in the same call, whereas looking up by key leaves
// FontPtr null until DbBindVeTextParam runs.
TEST_F(LayoutTest, TheFiveNamedFormatsAreFoundByDescription)
{
    struct Case {
        const char* description;
        int key;
        int fontId;
        int weight;
    };
    const Case cases[] = {
        {"Data table cell (unstable)", 1, 3, 400},
        {"Data table cell (stable)", 2, 3, 400},
        {"Data table cell (time)", 3, 1, 400},
        {"BAC5621 table cell", 4, 7, 400},
        {"BAC5621 table cell thermocouple pair", 5, 4, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        VeTextParam p;
        const std::string d = c.description;
        // The pointer to a string picks the lookup by description; an int in its place picks the
        // lookup by key.
        ASSERT_EQ(DbGetVeTextParam(&p, &d), 0);
        EXPECT_EQ(p.PK_Id, c.key);
        ASSERT_NE(p.FontPtr.Get(), nullptr);
        EXPECT_EQ(p.FontPtr.Get()->PK_Id, c.fontId);
        EXPECT_EQ(p.FontPtr.Get()->Weight, c.weight);
    }
    VeTextParam pair;
    const std::string d = "BAC5621 table cell thermocouple pair";
    ASSERT_EQ(DbGetVeTextParam(&pair, &d), 0);
    EXPECT_EQ(pair.UseBgColor, 1);
    EXPECT_EQ(pair.BgColor, "200.200.200");
    EXPECT_EQ(pair.FgColor, "0.0.128");
    EXPECT_EQ(pair.UseWordBreak, 1);
    EXPECT_EQ(pair.FontPtr.Get()->FaceName, "Arial");

    VeTextParam other;
    // The stored text is "Data table cell (stable)", so finding key 2 shows that the comparison
    // ignores case.
    const std::string upper = "DATA TABLE CELL (STABLE)";
    ASSERT_EQ(DbGetVeTextParam(&other, &upper), 0);
    EXPECT_EQ(other.PK_Id, 2);
}

// No match still returns 0 and leaves the columns alone, but the font step runs with whatever
// REF_FontId the record already had. A record that is used again can thus come back with an old
// description and a valid font; on a fresh one, PK_Id staying 0 shows the miss.
TEST_F(LayoutTest, DescriptionWithoutRowKeepsColumnsAndLoadsTheRecordsFont)
{
    // An unknown text, an empty one and one of 300 characters must all behave as a plain miss. The
    // trace prints the length, 14, 0 or 300, to tell the rounds apart.
    for (const std::string& d : {std::string("No such format"), std::string(), std::string(300, 'x')}) {
        SCOPED_TRACE(d.size());
        VeTextParam p;
        p.Description = "kept";
        p.REF_FontId = 3;
        ASSERT_EQ(DbGetVeTextParam(&p, &d), 0);
        EXPECT_EQ(p.PK_Id, 0);
        EXPECT_EQ(p.Description, "kept");
        ASSERT_NE(p.FontPtr.Get(), nullptr);
        // Font 3 comes from the reference set above, not from any format row.
        EXPECT_EQ(p.FontPtr.Get()->PK_Id, 3);
        EXPECT_EQ(p.FontPtr.Get()->Height, -11);
    }
    // With no reference set beforehand the same miss gives an empty font, not a null holder.
    VeTextParam fresh;
    const std::string none = "No such format";
    ASSERT_EQ(DbGetVeTextParam(&fresh, &none), 0);
    ASSERT_NE(fresh.FontPtr.Get(), nullptr);
    ExpectEmptyFont(*fresh.FontPtr.Get());
}

// A block table has three kinds of child rows. Header cells and titles get their formats bound;
// cell unions are only read into their array.
TEST_F(LayoutTest, BindBlockTableTakesCellFormatFirstAndLeavesUnionsUnbound)
{
    VeBlockTable b;
    ASSERT_EQ(DbGetVeBlockTableByElem(&b, 210), 0);
    ASSERT_EQ(DbBindVeBlockTable(&b), 0);
    ExpectFormat(b.CellTextParamPtr, "Data table cell (unstable)", 3, 400);
    ExpectFormat(b.RowHeaderTextParamPtr, "Row header", 2, 700);
    ASSERT_NE(b.ReportElementPtr.Get(), nullptr);
    EXPECT_EQ(b.ReportElementPtr.Get()->ElementId, 210);
    // Only a column is checked here, as a union carries no format reference to follow.
    ASSERT_EQ(b.BlockCellUnionArray.GetCount(), 1u);
    EXPECT_EQ(b.BlockCellUnionArray.GetAt(0).Get()->Left, 1);
    ASSERT_EQ(b.BlockHeaderCellArray.GetCount(), 3u);
    EXPECT_EQ(b.BlockHeaderCellArray.GetAt(2).Get()->PositionX, 2);
    ExpectFormat(b.BlockHeaderCellArray.GetAt(1).Get()->TextParamPtr, "Table header", 4, 700);
    ExpectFormat(b.BlockHeaderCellArray.GetAt(2).Get()->TextParamPtr, "Table title", 5, 700);
    ASSERT_EQ(b.BlockTableTitleArray.GetCount(), 1u);
    ExpectFormat(b.BlockTableTitleArray.GetAt(0).Get()->TextParamPtr, "Table title", 5, 700);
}

// Three record types in one test, each read first and then bound. Lines of the page header and of
// the info block hold two formats each, one for the name and one for the value, and both must be
// filled.
TEST_F(LayoutTest, BindPageHeaderInfoBlockAndLogo)
{
    VePageHeader h;
    ASSERT_EQ(DbGetVePageHeader(&h, 1), 0);
    ASSERT_EQ(DbBindVePageHeader(&h), 0);
    EXPECT_EQ(h.ReportElementPtr.Get()->ElementId, 20);
    ExpectFormat(h.ReportNameTextParamPtr, "Table title", 5, 700);
    ASSERT_EQ(h.PageHeaderLineArray.GetCount(), 2u);
    ExpectFormat(h.PageHeaderLineArray.GetAt(1).Get()->NameTextParamPtr, "Row header", 2, 700);
    ExpectFormat(h.PageHeaderLineArray.GetAt(1).Get()->ValueTextParamPtr, "Data table cell (time)", 1, 400);

    VeFrontPageInfoBlock block;
    ASSERT_EQ(DbGetVeFrontPageInfoBlock(&block, 1), 0);
    ASSERT_EQ(DbBindVeFrontPageInfoBlock(&block), 0);
    ASSERT_EQ(block.FrontPageInfoLineArray.GetCount(), 2u);
    EXPECT_EQ(block.FrontPageInfoLineArray.GetAt(1).Get()->LineId, 15);
    ExpectFormat(block.FrontPageInfoLineArray.GetAt(1).Get()->ValueTextParamPtr, "Data table cell (unstable)", 3, 400);

    VeFrontPageLogo logo;
    // Takes no key, as the logo table has no key column of its own.
    ASSERT_EQ(DbGetVeFrontPageLogo(&logo), 0);
    EXPECT_EQ(logo.Height, 30.0);
    ASSERT_EQ(DbBindVeFrontPageLogo(&logo), 0);
    ASSERT_NE(logo.ReportElementPtr.Get(), nullptr);
    // Here 0 is the id of a real element, the same value an empty record would show. The
    // description on the next line is what proves that a row was found.
    EXPECT_EQ(logo.ReportElementPtr.Get()->ElementId, 0);
    EXPECT_EQ(logo.ReportElementPtr.Get()->Description, "FrontPageLogo");
}

// Each format is described by the role of the column that points to it, so two swapped references
// show up as a wrong description. With shared formats such a swap could pass unseen.
TEST_F(LayoutTest, BindDeclarationFillsThirteenFormatsInColumnOrderThenElementAndTitle)
{
    // Formats 10 to 22 named after the column that points to them.
    const std::vector<std::string> roles{"ResultName", "ResultValue", "EngineerName", "EngineerValue", "Approved",
                                         "EngineerDate", "EngineerDateValue", "SignName", "SignValue",
                                         "SignDateName", "SignDateValue", "PrintName", "PrintValue"};
    std::string sql;
    std::string columns;
    std::string values;
    // The first round makes format 10, 'ResultName', for REF_ResultNameTextParamId; the last makes
    // 22, 'PrintValue', for REF_PrintValueTextParamId.
    for (std::size_t i = 0; i < roles.size(); ++i) {
        const int key = 10 + static_cast<int>(i);
        sql += "INSERT INTO VeTextParam (PK_Id, Description, REF_FontId) VALUES (" + std::to_string(key) + ", '" +
               roles[i] + "', 1);";
        columns += ", REF_" + roles[i] + "TextParamId";
        values += ", " + std::to_string(key);
    }
    // Both lists start with a comma, so they can follow the two fixed columns directly. The 6 is
    // the key of the element's row, not its ElementId: the lookup below finds the same row by 130.
    sql += "INSERT INTO VeDeclaration (REF_ReportElementId, REF_TitleId" + columns + ") VALUES (6, 4" + values + ");";
    ExecSql(DbFile(), sql);

    VeDeclaration d;
    ASSERT_EQ(DbGetVeDeclarationByElem(&d, 130), 0);
    ASSERT_EQ(DbBindVeDeclaration(&d), 0);
    // Must stay in the order of `roles`, since the loop pairs the two by index.
    const SharedPtr<VeTextParam>* holders[] = {
        &d.ResultNameTextParamPtr, &d.ResultValueTextParamPtr, &d.EngineerNameTextParamPtr,
        &d.EngineerValueTextParamPtr, &d.ApprovedTextParamPtr, &d.EngineerDateTextParamPtr,
        &d.EngineerDateValueTextParamPtr, &d.SignNameTextParamPtr, &d.SignValueTextParamPtr,
        &d.SignDateNameTextParamPtr, &d.SignDateValueTextParamPtr, &d.PrintNameTextParamPtr,
        &d.PrintValueTextParamPtr};
    for (std::size_t i = 0; i < roles.size(); ++i) ExpectFormat(*holders[i], roles[i], 1, 400);
    EXPECT_EQ(d.ReportElementPtr.Get()->ElementId, 130);
    ASSERT_NE(d.TitlePtr.Get(), nullptr);
    EXPECT_EQ(d.TitlePtr.Get()->TextKey, "Declaration.Title");
    // The title is a record with a format of its own, so the bind has to go one level further for
    // it.
    ExpectFormat(d.TitlePtr.Get()->TextParamPtr, "Table title", 5, 700);
}

TEST_F(LayoutTest, BindAppliancePictureFillsNoteFormatsElementAndTitle)
{
    // Without column names the values go by position: element row 7, title 4, the two heights, the
    // note's key, then name format 8 and value format 2.
    ExecSql(DbFile(), "INSERT INTO VeAppliancePicture VALUES (7, 4, 80.0, 10.0, 'Picture.Note', 8, 2)");
    VeAppliancePicture p;
    ASSERT_EQ(DbGetVeAppliancePicture(&p), 0);
    ASSERT_EQ(DbBindVeAppliancePicture(&p), 0);
    ExpectFormat(p.NoteNameTextParamPtr, "Row header", 2, 700);
    ExpectFormat(p.NoteValueTextParamPtr, "Data table cell (stable)", 3, 400);
    EXPECT_EQ(p.ReportElementPtr.Get()->ElementId, 240);
    EXPECT_EQ(p.TitlePtr.Get()->TextKey, "Declaration.Title");
}

// The value format (third holder) fails while it is read: 8, with the element and the caption
// format filled, the value holder holding its new record, and the last three left as they were.
TEST_F(LayoutTest, FailureInsideBindingReturns8AndKeepsTheHoldersBeforeIt)
{
    // Reading format 13 makes SQLite itself fail (integer overflow in abs).
    ExecSql(DbFile(), R"SQL(
        INSERT INTO VeTextParam (PK_Id, Description, REF_FontId) VALUES (13, 'Broken', 1);
        ALTER TABLE VeTextParam RENAME TO VeTextParamRows;
        CREATE VIEW VeTextParam AS SELECT PK_Id, Description,
            CASE WHEN PK_Id = 13 THEN abs(-9223372036854775808) ELSE REF_FontId END AS REF_FontId,
            UseBgColor, BgColor, FgColor, Align, UseWordBreak FROM VeTextParamRows;
        INSERT INTO VeResult (REF_ReportElementId, NameTextKey, REF_NameTextParamId, REF_ValueTextParamId,
                              REF_PassValueTextParamId, REF_FailValueTextParamId, REF_DeterminValueTextParamId)
            VALUES (5, 'Result', 7, 13, 1, 2, 3);
    )SQL");

    VeResult r;
    // Reading the result row does not touch the broken view, so this succeeds and the failure can
    // only come from the bind.
    ASSERT_EQ(DbGetVeResult(&r), 0);
    ASSERT_EQ(r.REF_ValueTextParamId, 13);
    // A record put into the fourth holder beforehand separates "left as it was" from "filled
    // anew". The raw pointer checks that it is the same object, the description that nothing was
    // written into it.
    SharedPtr<VeTextParam> marker(new VeTextParam());
    marker.Get()->Description = "before";
    VeTextParam* pass = marker.Get();
    r.PassValueTextParamPtr = marker;

    EXPECT_EQ(DbBindVeResult(&r), 8);
    ASSERT_NE(r.ReportElementPtr.Get(), nullptr);
    EXPECT_EQ(r.ReportElementPtr.Get()->ElementId, 100);
    ExpectFormat(r.NameTextParamPtr, "Table title", 5, 700);
    ASSERT_NE(r.ValueTextParamPtr.Get(), nullptr);
    // The new record is in the holder before its row is read, and the font would come after the
    // row, so the failure leaves a format without a font. After an error, a non-null format does
    // not mean that its FontPtr may be followed.
    EXPECT_EQ(r.ValueTextParamPtr.Get()->FontPtr.Get(), nullptr);
    EXPECT_EQ(r.PassValueTextParamPtr.Get(), pass);
    EXPECT_EQ(r.PassValueTextParamPtr.Get()->Description, "before");
    EXPECT_EQ(r.FailValueTextParamPtr.Get(), nullptr);
    EXPECT_EQ(r.DeterminValueTextParamPtr.Get(), nullptr);

    // The same holder chain with a format that reads well binds completely.
    r.REF_ValueTextParamId = 2;
    // Binds the same record again after the failure; the marker is now replaced by format 1.
    ASSERT_EQ(DbBindVeResult(&r), 0);
    ExpectFormat(r.PassValueTextParamPtr, "Data table cell (unstable)", 3, 400);
    ExpectFormat(r.DeterminValueTextParamPtr, "Data table cell (time)", 1, 400);
}

// The titles are read last, so without their table everything before them is complete: the
// element, both formats and the headers with their formats.
TEST_F(LayoutTest, FailureReadingChildRowsKeepsTheHoldersFilledBeforeIt)
{
    ExecSql(DbFile(), "DROP TABLE VeTableTitle");
    VeTable t;
    ASSERT_EQ(DbGetVeTable(&t, 1), 0);
    EXPECT_EQ(DbBindVeTable(&t), 8);
    EXPECT_EQ(t.ReportElementPtr.Get()->ElementId, 120);
    ExpectFormat(t.RowHeaderTextParamPtr, "Row header", 2, 700);
    ExpectFormat(t.CellTextParamPtr, "Data table cell (stable)", 3, 400);
    // Headers stay in the array after the error. As a bind appends, trying again with this record
    // would add three more.
    EXPECT_EQ(t.TableColHeaderArray.GetCount(), 3u);
    ExpectFormat(t.TableColHeaderArray.GetAt(2).Get()->TextParamPtr, "Data table cell (time)", 1, 400);
    EXPECT_EQ(t.TableTitleArray.GetCount(), 0u);
}

// Copying a record copies its columns but moves its holders: the source loses its font and child
// rows. Passing a record by value therefore empties the caller's holders.
TEST(LayoutRecords, CopyHandsHoldersOverAndKeepsColumns)
{
    VeTextParam a;
    a.Description = "A";
    a.FontPtr.Reset(new Font());
    a.FontPtr.Get()->FaceName = "Arial";
    VeTextParam b;
    // The target starts with a font of its own, so the face name below shows that it was replaced
    // by the source's.
    b.FontPtr.Reset(new Font());
    b = a;
    EXPECT_EQ(b.Description, "A");
    ASSERT_NE(b.FontPtr.Get(), nullptr);
    EXPECT_EQ(b.FontPtr.Get()->FaceName, "Arial");
    EXPECT_EQ(a.FontPtr.Get(), nullptr);
    EXPECT_EQ(a.Description, "A");

    VeTable t;
    t.TableTitleArray.Add(SharedPtr<VeTableTitle>(new VeTableTitle()));
    // The copy constructor follows the same rule, and for child arrays too: the single title moves
    // over and the source's array is left empty.
    VeTable copy(t);
    EXPECT_EQ(copy.TableTitleArray.GetCount(), 1u);
    EXPECT_EQ(t.TableTitleArray.GetCount(), 0u);
    VeTable& same = copy;
    copy = same;  // assignment to itself keeps the holders
    EXPECT_EQ(copy.TableTitleArray.GetCount(), 1u);
}

// The program reads layouts on its GUI thread while the remote-command thread uses the same
// connection; each binding runs whole under the library lock.
TEST_F(LayoutTest, TwoThreadsBindingAtOnceEachGetTheirOwnRows)
{
    // The threads only count into this atomic, and the test checks the sum after the joins.
    std::atomic<int> failures{0};
    auto bindTables = [&](int key, std::size_t headers) {
        for (int i = 0; i < 25; ++i) {
            // Made anew in each round; a record used again would collect the headers of every bind
            // and miss the expected count.
            VeTable t;
            if (DbGetVeTable(&t, key) != 0 || DbBindVeTable(&t) != 0 || t.PK_Id != key ||
                t.TableColHeaderArray.GetCount() != headers)
                ++failures;
        }
    };
    auto findFormats = [&] {
        for (int i = 0; i < 25; ++i) {
            VeTextParam p;
            const std::string d = "BAC5621 table cell";
            if (DbGetVeTextParam(&p, &d) != 0 || p.PK_Id != 4 || p.FontPtr.Get() == nullptr ||
                p.FontPtr.Get()->PK_Id != 7)
                ++failures;
        }
    };
    // Table 1 has three headers and table 2 has one, so rows that end up with the wrong thread
    // change a count or a key.
    std::thread a(bindTables, 1, 3u);
    std::thread b(bindTables, 2, 1u);
    std::thread c(findFormats);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(failures.load(), 0);
}
