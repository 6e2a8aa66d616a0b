// Reading families of the report-layout tables: first row, by key, by element, lists, owners.
#include "LayoutFixture.h"

#include <functional>
#include <list>
#include <string>
#include <vector>

using namespace veskdb_test;
using namespace VeskDb;

// VeApproval holds two rows, and the read must take 'Approval.Text', inserted first, over
// 'Approval.Second'. The statement has neither a condition nor a sort, so the row is simply the
// first one SQLite delivers.
TEST_F(LayoutTest, FirstRowReadsTheFirstRowAndIgnoresTheRest)
{
    VeApproval a;
    ASSERT_EQ(DbGetVeApproval(&a), 0);
    EXPECT_EQ(a.REF_ReportElementId, 5);
    EXPECT_EQ(a.REF_TextParamId, 7);
    EXPECT_EQ(a.TextKey, "Approval.Text");
    EXPECT_EQ(a.Height, 12.5);
    EXPECT_EQ(a.UseBorder, 1);
    EXPECT_EQ(a.BorderColor, "0.128.255");
    // The exact comparison holds because the value stays a double all the way. A detour through
    // float would turn 0.3 into about 0.30000001 and fail here.
    EXPECT_EQ(a.BorderWidth, 0.3);
    EXPECT_EQ(a.ReportElementPtr.Get(), nullptr);  // a plain read leaves the holders alone
    EXPECT_EQ(a.TextParamPtr.Get(), nullptr);
}

// The layout rows put nothing into VeResult. An empty table counts as success, so the result code
// alone doesn't tell a caller whether a row was found.
TEST_F(LayoutTest, FirstRowOfAnEmptyTableLeavesTheRecord)
{
    VeResult r;
    // Values that differ from a new record's defaults are needed here: they show that the record
    // was left alone and not reset.
    r.Height = 42;
    r.NameTextKey = "kept";
    ASSERT_EQ(DbGetVeResult(&r), 0);
    EXPECT_EQ(r.Height, 42);
    EXPECT_EQ(r.NameTextKey, "kept");
}

TEST_F(LayoutTest, ByKeyReadsThatRowAndAMissLeavesTheRecord)
{
    VeTable t;
    ASSERT_EQ(DbGetVeTable(&t, 2), 0);
    EXPECT_EQ(t.PK_Id, 2);
    EXPECT_EQ(t.REF_ReportElementId, 2);
    EXPECT_EQ(t.Desc, "Setup notes");
    EXPECT_EQ(t.REF_RowHeaderTextParamId, 8);
    EXPECT_EQ(t.REF_CellTextParamId, 1);
    EXPECT_EQ(t.LineMinHeight, 5.0);
    EXPECT_EQ(t.HeaderHeight, 7.0);

    // The record still holds row 2 from the read above. Key 99 matches nothing, yet the result is
    // 0 and the old fields stay, so a caller who reuses a record can mistake stale data for a hit.
    ASSERT_EQ(DbGetVeTable(&t, 99), 0);
    EXPECT_EQ(t.PK_Id, 2);
    EXPECT_EQ(t.Desc, "Setup notes");

    VePageHeader h;
    ASSERT_EQ(DbGetVePageHeader(&h, 1), 0);
    EXPECT_EQ(h.LogoPath, "logo.png");
    EXPECT_EQ(h.ReportNameHeight, 12.0);
    EXPECT_EQ(h.REF_ReportNameTextParamId, 7);
}

TEST_F(LayoutTest, ByElementFollowsTheElementTypeId)
{
    VeTable t;
    // 140 is an ElementId, not a key. It matches the element row with key 2, and the table whose
    // REF_ReportElementId is 2 is then read. Comparing 140 with the reference column directly
    // would find nothing.
    ASSERT_EQ(DbGetVeTableByElem(&t, 140), 0);
    EXPECT_EQ(t.PK_Id, 2);
    // The same record is reused, so this hit must overwrite what the previous one left.
    ASSERT_EQ(DbGetVeTableByElem(&t, 120), 0);
    EXPECT_EQ(t.PK_Id, 1);
    EXPECT_EQ(t.Desc, "Equipment classes");

    VeBlockTable b;
    ASSERT_EQ(DbGetVeBlockTableByElem(&b, 210), 0);
    EXPECT_EQ(b.PK_Id, 1);
    EXPECT_EQ(b.ColumnCount, 4);
    EXPECT_EQ(b.REF_CellTextParamId, 1);
    EXPECT_EQ(b.REF_RowHeaderTextParamId, 8);

    VeFooterCenter c;
    ASSERT_EQ(DbGetVeFooterCenterByElem(&c, 40), 0);
    EXPECT_EQ(c.TextKey, "Footer.Center");
    VeApproval a;
    // Both approval rows refer to element key 5, which has id 100. The join therefore yields two
    // rows, and the first one wins as in a first-row read.
    ASSERT_EQ(DbGetVeApprovalByElem(&a, 100), 0);
    EXPECT_EQ(a.TextKey, "Approval.Text");
}

TEST_F(LayoutTest, ByElementMissesLeaveTheRecordAsItWas)
{
    // 999: no element row; 210: an element row that no simple table points to.
    for (int element : {999, 210}) {
        // Names the element id in a failure message, since both passes run the same checks.
        SCOPED_TRACE(element);
        VeTable t;
        ASSERT_EQ(DbGetVeTableByElem(&t, element), 0);
        EXPECT_EQ(t.PK_Id, 0);
        EXPECT_EQ(t.REF_ReportElementId, 0);
        EXPECT_EQ(t.Desc, "");
        EXPECT_EQ(t.LineMinHeight, 0);
    }
    // A new record can't show whether a miss leaves the fields or clears them, as both look the
    // same. Starting from a filled record settles it.
    VeTable filled;
    ASSERT_EQ(DbGetVeTable(&filled, 1), 0);
    ASSERT_EQ(DbGetVeTableByElem(&filled, 999), 0);
    EXPECT_EQ(filled.PK_Id, 1);
    EXPECT_EQ(filled.Desc, "Equipment classes");
}

TEST_F(LayoutTest, ListsAppendEveryRowInTableOrder)
{
    std::list<VeTable> tables;
    // An entry already in the list shows that the read appends behind the caller's content and
    // doesn't clear it.
    tables.emplace_back();
    tables.back().Desc = "caller's";
    ASSERT_EQ(DbGetVeTableList(&tables), 0);
    std::vector<std::string> descs;
    for (const VeTable& t : tables) descs.push_back(t.Desc);
    EXPECT_EQ(descs, (std::vector<std::string>{"caller's", "Equipment classes", "Setup notes", "Thresholds"}));

    // A second call appends every row again.
    ASSERT_EQ(DbGetVeTableList(&tables), 0);
    // One entry from the caller plus three rows from each of the two calls: 1 + 3 + 3 = 7.
    EXPECT_EQ(tables.size(), 7u);

    std::list<VeTrend> trends;
    ASSERT_EQ(DbGetVeTrendList(&trends), 0);
    std::vector<int> types;
    for (const VeTrend& t : trends) types.push_back(t.Type);
    EXPECT_EQ(types, (std::vector<int>{0, 1, 2}));

    // A table without rows leaves the list as it was.
    std::list<VeDeclaration> none;
    ASSERT_EQ(DbGetVeDeclarationList(&none), 0);
    EXPECT_TRUE(none.empty());
}

TEST_F(LayoutTest, ListsByOwnerTakeOnlyThatOwnersRows)
{
    std::list<VeTableTitle> titles;
    ASSERT_EQ(DbGetVeTableTitleList(&titles, 1), 0);
    std::vector<int> keys;
    for (const VeTableTitle& t : titles) keys.push_back(t.PK_Id);
    // Titles 1 and 3 belong to table 1. Title 2 belongs to table 2 and title 4 has owner 0, so
    // both are left out.
    EXPECT_EQ(keys, (std::vector<int>{1, 3}));

    std::list<VeTableTitle> all;
    // The overload without an owner reads the whole table, including title 4, whose owner 0
    // matches no table row.
    ASSERT_EQ(DbGetVeTableTitleList(&all), 0);
    EXPECT_EQ(all.size(), 4u);

    std::list<VeBlockCellUnion> unions;
    ASSERT_EQ(DbGetVeBlockCellUnionList(&unions, 1), 0);
    ASSERT_EQ(unions.size(), 1u);
    EXPECT_EQ(unions.front().Desc, "Setpoint header");
    EXPECT_EQ(unions.front().Right, 3);

    std::list<VeFrontPageInfoLine> lines;
    // Block 2 exists but has no lines. An owner without children gives 0 and an unchanged list.
    ASSERT_EQ(DbGetVeFrontPageInfoLineList(&lines, 2), 0);
    EXPECT_TRUE(lines.empty());
}

TEST_F(LayoutTest, ArraysByOwnerAppendNewRecordsWithEmptyHolders)
{
    SharedArray<SharedPtr<VeTableColHeader>> headers;
    ASSERT_EQ(DbGetVeTableColHeaderArray(&headers, 1), 0);
    // Table 1 owns the headers with keys 1, 3 and 4; they land at positions 0 to 2, so a position
    // in the array is not a key.
    ASSERT_EQ(headers.GetCount(), 3u);
    EXPECT_EQ(headers.GetAt(0).Get()->TextKey, "EquipClass.Name");
    EXPECT_EQ(headers.GetAt(1).Get()->TextKey, "EquipClass.High");
    EXPECT_EQ(headers.GetAt(2).Get()->TextKey, "EquipClass.Low");
    // Reading an array fills the columns only. The format behind REF_TextParamId is resolved by a
    // separate bind call.
    EXPECT_EQ(headers.GetAt(0).Get()->TextParamPtr.Get(), nullptr);

    // The second owner's row goes behind the three already there, at index 3. A caller who wants
    // one owner's rows alone must pass an empty array.
    ASSERT_EQ(DbGetVeTableColHeaderArray(&headers, 2), 0);
    ASSERT_EQ(headers.GetCount(), 4u);
    EXPECT_EQ(headers.GetAt(3).Get()->TextKey, "SetupNote.Text");

    SharedArray<SharedPtr<VePageHeaderLine>> lines;
    ASSERT_EQ(DbGetVePageHeaderLineArray(&lines, 7), 0);
    EXPECT_EQ(lines.GetCount(), 0u);
}

TEST_F(LayoutTest, NullAndEmptyColumnsReadAsZeroAndEmpty)
{
    ExecSql(DbFile(), "INSERT INTO VeFrontPageInfoBlock (PK_Id) VALUES (5)");
    VeFrontPageInfoBlock b;
    // Preset values show the difference from a miss: once a row is found, its NULL columns
    // overwrite the fields with empty text and zero.
    b.Description = "x";
    b.BorderColor = "y";
    b.BorderWidth = 3;
    ASSERT_EQ(DbGetVeFrontPageInfoBlock(&b, 5), 0);
    EXPECT_EQ(b.PK_Id, 5);
    EXPECT_EQ(b.Description, "");
    EXPECT_EQ(b.BorderColor, "");
    EXPECT_EQ(b.BorderWidth, 0);
}

TEST_F(LayoutTest, LongTextArrivesAsItsFirst254Bytes)
{
    const std::string key(300, 'k');
    // All 300 bytes are stored, so the cut to 254 happens on reading. The result is still 0, which
    // means the caller gets no sign of the shortening. Each 'k' is one byte, so bytes and
    // characters agree here.
    ExecSql(DbFile(), "UPDATE VeTableTitle SET TextKey='" + key + "' WHERE PK_Id=2");
    VeTableTitle t;
    ASSERT_EQ(DbGetVeTableTitle(&t, 2), 0);
    EXPECT_EQ(t.TextKey, key.substr(0, 254));
}

TEST_F(LayoutTest, NullPointersGive4WithoutReading)
{
    const std::vector<std::pair<const char*, std::function<int()>>> calls{
        {"first row", [] { return DbGetVeApproval(nullptr); }},
        {"by key", [] { return DbGetVeTable(nullptr, 1); }},
        {"by element", [] { return DbGetVeTableByElem(nullptr, 120); }},
        {"list", [] { return DbGetVeTableList(nullptr); }},
        {"list by owner", [] { return DbGetVeTableTitleList(nullptr, 1); }},
        {"array by owner", [] { return DbGetVeTableTitleArray(nullptr, 1); }},
        {"bind", [] { return DbBindVeTable(nullptr); }},
        {"bind text format", [] { return DbBindVeTextParam(nullptr); }},
        {"by description, no record", [] {
             const std::string d = "Table title";
             return DbGetVeTextParam(nullptr, &d);
         }},
        {"by description, no text", [] {
             VeTextParam p;
             // The cast names the overload that takes a description; the other one takes an
             // integer key.
             return DbGetVeTextParam(&p, static_cast<const std::string*>(nullptr));
         }},
    };
    for (const auto& [name, call] : calls) EXPECT_EQ(call(), 4) << name;
}

TEST_F(LayoutTest, MissingTableGives8AndKeepsWhatWasRead)
{
    ExecSql(DbFile(), "DROP TABLE VeTrend");
    VeTrend t;
    // 8 marks a statement that could not be run, in contrast to the 0 for a key that has no row.
    EXPECT_EQ(DbGetVeTrend(&t, 1), 8);
    std::list<VeTrend> list;
    EXPECT_EQ(DbGetVeTrendList(&list), 8);
    EXPECT_TRUE(list.empty());
    // The connection stays usable.
    VeTable table;
    EXPECT_EQ(DbGetVeTable(&table, 1), 0);
    EXPECT_EQ(table.PK_Id, 1);
}

TEST_F(LayoutTest, FooterTextsListInTableOrderAndReadByKey)
{
    // The INSERT names no columns, so its values must follow the table's column order and number.
    // The two NULLs in row 2 check that optional texts read as empty.
    ExecSql(DbFile(), "INSERT INTO VeFooterRightText VALUES (1, 'F.None', 'F.Tc', 'F.Instr', 'F.Both'),"
                      " (2, 'G.None', NULL, NULL, 'G.Both')");
    std::list<VeFooterRightText> texts;
    ASSERT_EQ(DbGetVeFooterRightTextList(&texts), 0);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts.front().NoCorrectionKey, "F.None");
    EXPECT_EQ(texts.front().InstrumentCorrectionKey, "F.Instr");
    EXPECT_EQ(texts.back().TCCorrectionKey, "");
    VeFooterRightText second;
    ASSERT_EQ(DbGetVeFooterRightText(&second, 2), 0);
    EXPECT_EQ(second.BothCorrectionKey, "G.Both");
}
