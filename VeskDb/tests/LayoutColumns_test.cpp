// Every report-layout table: its columns in their order in the schema and in the select text, and
// each column read into the member of the same name.
#include "LayoutFixture.h"
#include "LayoutHooks.h"

#include <list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

using namespace veskdb_test;
using namespace VeskDb;

namespace {

// Checks each report-layout table against its record type from a single list of column names and
// members. ExpectColumns turns that list into the expected schema order, the expected select text
// and an INSERT with values derived from each column's position, then calls the library's list
// function and compares the row it returns. The DbTest case does this table by table on one file,
// and every call replaces the rows of its own table. The last test counts the tables in a separate
// file, without opening the library.
template <class T>
using Field = std::variant<int T::*, double T::*, std::string T::*>;
// The order of the entries matters, since positions give both the expected texts and the stored
// values. The member's type picks the variant's alternative, so only int, double and string
// members can be listed.
template <class T>
using Columns = std::vector<std::pair<const char*, Field<T>>>;

// `columns` lists the table's columns in their order. The schema has them in that order, the
// select text names them in that order ("select [T].[A], [T].[B] from [T]"), and a row stored with
// a value of its own in every column reads back member by member.
template <class T>
void ExpectColumns(const std::string& file, const std::string& table, const Columns<T>& columns,
                   int (*list)(std::list<T>*))
{
    // Adds the table's name to each failure below; all tables share this one function.
    SCOPED_TRACE(table);
    std::string names;
    std::string values;
    std::string schemaOrder;
    std::string select = "select ";
    // Used as the position, as the separator switch (no comma at 0) and as the source of the
    // stored value.
    int n = 0;
    // For VeReportElement the loop gives the names "PK_Id", "ElementId", "Description", the schema
    // order PK_Id,ElementId,Description and the values 100, 101, 'VeReportElement.Description'.
    for (const auto& [name, field] : columns) {
        names += (n == 0 ? "\"" : ", \"") + std::string(name) + "\"";
        schemaOrder += (n == 0 ? "" : ",") + std::string(name);
        select += (n == 0 ? "[" : ", [") + table + "].[" + name + "]";
        values += n == 0 ? "" : ", ";
        // No two columns of a table get the same value, so a member filled from its neighbour's
        // column is noticed. Integers start at 100, well above the doubles, and an n.5 value is
        // exact in binary, so it can be compared with ==. Height of VeTableTitle, at position 4,
        // gets 4.5.
        if (std::holds_alternative<int T::*>(field)) values += std::to_string(100 + n);
        else if (std::holds_alternative<double T::*>(field)) values += std::to_string(n) + ".5";
        else values += "'" + table + "." + name + "'";
        ++n;
    }
    select += " from [" + table + "]";
    // The inner select sorts by cid so that group_concat joins the names in table order. A column
    // added to the schema but not to the list fails here, as does a changed order.
    EXPECT_EQ(QueryText(file, "select group_concat(name, ',') from (select name from pragma_table_info('" + table +
                                  "') order by cid)"),
              schemaOrder);
    // The DELETE makes the new row the only one, which the row count below depends on. Reference
    // columns get values such as 101 that need not lead to a row, as the list call is expected to
    // run just one select on this table.
    ExecSql(file, "DELETE FROM \"" + table + "\"; INSERT INTO \"" + table + "\" (" + names + ") VALUES (" + values + ");");

    std::list<T> rows;
    // Created after the function's own SQL has run and right before the library call, whose
    // statements it is there to collect.
    StatementLog log;
    ASSERT_EQ(list(&rows), 0);
    const std::vector<PreparedStatement> statements = log.Take();
    // One statement for the whole list: a list call that also looked up fonts or child rows would
    // fail here. It is an ASSERT because statements[0] is read next.
    ASSERT_EQ(statements.size(), 1u);
    // Compares character by character, so brackets, spaces and the order of the columns all count.
    EXPECT_EQ(statements[0].text, select);
    ASSERT_EQ(rows.size(), 1u);
    const T& row = rows.front();
    // Starts again at 0 so that the second pass repeats the numbering under which the values were
    // stored.
    n = 0;
    for (const auto& [name, field] : columns) {
        // get_if gives a pointer to the stored member pointer: *i is the member pointer, and row.*
        // applies it to the row.
        if (const auto* i = std::get_if<int T::*>(&field)) EXPECT_EQ(row.**i, 100 + n) << name;
        else if (const auto* d = std::get_if<double T::*>(&field)) EXPECT_EQ(row.**d, n + 0.5) << name;
        else EXPECT_EQ(row.*std::get<std::string T::*>(field), table + "." + name) << name;
        ++n;
    }
}

// Makes the text and the member pointer from one word, so the two cannot differ: COL(RE, PK_Id)
// becomes {"PK_Id", &RE::PK_Id}. A column without a member of that name does not compile.
#define COL(T, name) {#name, &T::name}

}  // namespace

TEST_F(DbTest, EveryLayoutColumnReadsIntoItsMember)
{
    const std::string f = DbFile();
    using RE = VeReportElement;
    ExpectColumns<RE>(f, "VeReportElement", {COL(RE, PK_Id), COL(RE, ElementId), COL(RE, Description)},
                      &DbGetVeReportElementList);
    using TP = VeTextParam;
    ExpectColumns<TP>(f, "VeTextParam",
                      {COL(TP, PK_Id), COL(TP, Description), COL(TP, REF_FontId), COL(TP, UseBgColor), COL(TP, BgColor),
                       COL(TP, FgColor), COL(TP, Align), COL(TP, UseWordBreak)},
                      &DbGetVeTextParamList);
    using TB = VeTable;
    // The row header's format stands before the cell's here, while VeBlockTable has them the other
    // way round.
    ExpectColumns<TB>(f, "VeTable",
                      {COL(TB, PK_Id), COL(TB, REF_ReportElementId), COL(TB, Desc), COL(TB, REF_RowHeaderTextParamId),
                       COL(TB, REF_CellTextParamId), COL(TB, LineMinHeight), COL(TB, HeaderHeight)},
                      &DbGetVeTableList);
    using TT = VeTableTitle;
    ExpectColumns<TT>(f, "VeTableTitle",
                      {COL(TT, PK_Id), COL(TT, FK_TableId), COL(TT, SequenceNumber), COL(TT, REF_TextParamId),
                       COL(TT, Height), COL(TT, TextKey)},
                      &DbGetVeTableTitleList);
    using CH = VeTableColHeader;
    ExpectColumns<CH>(f, "VeTableColHeader",
                      {COL(CH, PK_Id), COL(CH, FK_TableId), COL(CH, SequenceNumber), COL(CH, REF_TextParamId),
                       COL(CH, TextKey)},
                      &DbGetVeTableColHeaderList);
    using BT = VeBlockTable;
    // The cell format is at position 6 and the row header's at 7, so they are stored as 106 and
    // 107 and a swap of the two integers is caught.
    ExpectColumns<BT>(f, "VeBlockTable",
                      {COL(BT, PK_Id), COL(BT, REF_ReportElementId), COL(BT, Desc), COL(BT, ColumnCount),
                       COL(BT, HeaderRowCount), COL(BT, HeaderColumnCount), COL(BT, REF_CellTextParamId),
                       COL(BT, REF_RowHeaderTextParamId), COL(BT, LineHeight)},
                      &DbGetVeBlockTableList);
    using BTT = VeBlockTableTitle;
    ExpectColumns<BTT>(f, "VeBlockTableTitle",
                       {COL(BTT, PK_Id), COL(BTT, FK_BlockTableId), COL(BTT, SequenceNumber), COL(BTT, REF_TextParamId),
                        COL(BTT, Height), COL(BTT, TextKey)},
                       &DbGetVeBlockTableTitleList);
    using HC = VeBlockHeaderCell;
    ExpectColumns<HC>(f, "VeBlockHeaderCell",
                      {COL(HC, PK_Id), COL(HC, FK_BlockTableId), COL(HC, TextKey), COL(HC, REF_TextParamId),
                       COL(HC, UseDefaultTextParams), COL(HC, PositionX), COL(HC, PositionY)},
                      &DbGetVeBlockHeaderCellList);
    using CU = VeBlockCellUnion;
    ExpectColumns<CU>(f, "VeBlockCellUnion",
                      {COL(CU, PK_Id), COL(CU, FK_BlockTableId), COL(CU, Desc), COL(CU, Left), COL(CU, Top),
                       COL(CU, Right), COL(CU, Bottom)},
                      &DbGetVeBlockCellUnionList);
    using PH = VePageHeader;
    ExpectColumns<PH>(f, "VePageHeader",
                      {COL(PH, PK_Id), COL(PH, REF_ReportElementId), COL(PH, LogoPath), COL(PH, ReportNameHeight),
                       COL(PH, REF_ReportNameTextParamId)},
                      &DbGetVePageHeaderList);
    using PL = VePageHeaderLine;
    ExpectColumns<PL>(f, "VePageHeaderLine",
                      {COL(PL, PK_Id), COL(PL, FK_PageHeaderId), COL(PL, SequenceNumber), COL(PL, NameTextKey),
                       COL(PL, REF_NameTextParamId), COL(PL, REF_ValueTextParamId), COL(PL, Height)},
                      &DbGetVePageHeaderLineList);
    using PN = VePageNumber;
    // No key column here: the element reference comes first and gets the value 100 that PK_Id gets
    // in other tables. The three footer tables start the same way.
    ExpectColumns<PN>(f, "VePageNumber", {COL(PN, REF_ReportElementId), COL(PN, REF_TextParamId), COL(PN, TextKey)},
                      &DbGetVePageNumberList);
    using FL = VeFooterLeft;
    // Left and right footers have no TextKey, unlike the centre one, so the three lists are not
    // interchangeable.
    ExpectColumns<FL>(f, "VeFooterLeft", {COL(FL, REF_ReportElementId), COL(FL, REF_TextParamId)},
                      &DbGetVeFooterLeftList);
    using FC = VeFooterCenter;
    ExpectColumns<FC>(f, "VeFooterCenter", {COL(FC, REF_ReportElementId), COL(FC, REF_TextParamId), COL(FC, TextKey)},
                      &DbGetVeFooterCenterList);
    using FR = VeFooterRight;
    ExpectColumns<FR>(f, "VeFooterRight", {COL(FR, REF_ReportElementId), COL(FR, REF_TextParamId)},
                      &DbGetVeFooterRightList);
    using FT = VeFooterRightText;
    ExpectColumns<FT>(f, "VeFooterRightText",
                      {COL(FT, PK_Id), COL(FT, NoCorrectionKey), COL(FT, TCCorrectionKey),
                       COL(FT, InstrumentCorrectionKey), COL(FT, BothCorrectionKey)},
                      &DbGetVeFooterRightTextList);
    using FPL = VeFrontPageLogo;
    ExpectColumns<FPL>(f, "VeFrontPageLogo", {COL(FPL, REF_ReportElementId), COL(FPL, Height), COL(FPL, Path)},
                       &DbGetVeFrontPageLogoList);
    using TL = VeFrontPageTitleLine;
    ExpectColumns<TL>(f, "VeFrontPageTitleLine",
                      {COL(TL, PK_Id), COL(TL, SequenceNumber), COL(TL, LineHeight), COL(TL, REF_TextParamId)},
                      &DbGetVeFrontPageTitleLineList);
    using RN = VeFrontPageReportName;
    ExpectColumns<RN>(f, "VeFrontPageReportName",
                      {COL(RN, REF_ReportElementId), COL(RN, REF_TextParamId), COL(RN, Height)},
                      &DbGetVeFrontPageReportNameList);
    using IB = VeFrontPageInfoBlock;
    // Has no element reference, unlike the page header or the logo; its lines point back to it
    // through FK_FrontPageInfoBlockId.
    ExpectColumns<IB>(f, "VeFrontPageInfoBlock",
                      {COL(IB, PK_Id), COL(IB, Description), COL(IB, SequenceNumber), COL(IB, UseBorder),
                       COL(IB, BorderColor), COL(IB, BorderWidth), COL(IB, BorderIndentTop), COL(IB, BorderIndentBottom),
                       COL(IB, BorderIndentLeft), COL(IB, BorderIndentRight)},
                      &DbGetVeFrontPageInfoBlockList);
    using IL = VeFrontPageInfoLine;
    ExpectColumns<IL>(f, "VeFrontPageInfoLine",
                      {COL(IL, PK_Id), COL(IL, FK_FrontPageInfoBlockId), COL(IL, LineId), COL(IL, SequenceNumber),
                       COL(IL, NameTextKey), COL(IL, REF_NameTextParamId), COL(IL, REF_ValueTextParamId),
                       COL(IL, Height)},
                      &DbGetVeFrontPageInfoLineList);
    using RS = VeResult;
    // The three outcome formats stand at the end, after the border columns, at positions 8 to 10,
    // and are stored as 108, 109 and 110.
    ExpectColumns<RS>(f, "VeResult",
                      {COL(RS, REF_ReportElementId), COL(RS, NameTextKey), COL(RS, REF_NameTextParamId),
                       COL(RS, REF_ValueTextParamId), COL(RS, Height), COL(RS, UseValueBorder),
                       COL(RS, ValueBorderColor), COL(RS, ValueBorderWidth), COL(RS, REF_PassValueTextParamId),
                       COL(RS, REF_FailValueTextParamId), COL(RS, REF_DeterminValueTextParamId)},
                      &DbGetVeResultList);
    using AI = VeApprovalInfo;
    ExpectColumns<AI>(f, "VeApprovalInfo", {COL(AI, REF_ReportElementId), COL(AI, Height), COL(AI, REF_TextParamId)},
                      &DbGetVeApprovalInfoList);
    using AP = VeApproval;
    ExpectColumns<AP>(f, "VeApproval",
                      {COL(AP, REF_ReportElementId), COL(AP, REF_TextParamId), COL(AP, TextKey), COL(AP, Height),
                       COL(AP, UseBorder), COL(AP, BorderColor), COL(AP, BorderWidth)},
                      &DbGetVeApprovalList);
    using DC = VeDeclaration;
    // The longest list, with 26 columns. Keys and formats do not alternate evenly: the result has
    // both text keys first and then both formats, while the engineer, sign and print groups have
    // one key followed by a name and a value format. Take the order from the schema when changing
    // it, not from the pattern.
    ExpectColumns<DC>(f, "VeDeclaration",
                      {COL(DC, REF_ReportElementId), COL(DC, REF_TitleId), COL(DC, ResultNameTextKey),
                       COL(DC, ResultValueTextKey), COL(DC, REF_ResultNameTextParamId),
                       COL(DC, REF_ResultValueTextParamId), COL(DC, EngineerNameTextKey),
                       COL(DC, REF_EngineerNameTextParamId), COL(DC, REF_EngineerValueTextParamId),
                       COL(DC, ApprovedTextKey), COL(DC, REF_ApprovedTextParamId), COL(DC, EngineerDateTextKey),
                       COL(DC, REF_EngineerDateTextParamId), COL(DC, REF_EngineerDateValueTextParamId),
                       COL(DC, SignNameTextKey), COL(DC, REF_SignNameTextParamId), COL(DC, REF_SignValueTextParamId),
                       COL(DC, SignDateTextKey), COL(DC, REF_SignDateNameTextParamId),
                       COL(DC, REF_SignDateValueTextParamId), COL(DC, PrintTextKey),
                       COL(DC, REF_PrintNameTextParamId), COL(DC, REF_PrintValueTextParamId), COL(DC, Height),
                       COL(DC, PictureHeight), COL(DC, PictureWidth)},
                      &DbGetVeDeclarationList);
    using DL = VeDeclarationLine;
    ExpectColumns<DL>(f, "VeDeclarationLine",
                      {COL(DL, PK_Id), COL(DL, SequenceNumber), COL(DL, REF_TextParamId), COL(DL, TextKey)},
                      &DbGetVeDeclarationLineList);
    using APP = VeAppliancePicture;
    // The binding test for this table inserts its row without column names, so a change of this
    // order also changes what that row means.
    ExpectColumns<APP>(f, "VeAppliancePicture",
                       {COL(APP, REF_ReportElementId), COL(APP, REF_TitleId), COL(APP, Height), COL(APP, NoteHeight),
                        COL(APP, NoteTextKey), COL(APP, REF_NoteNameTextParamId), COL(APP, REF_NoteValueTextParamId)},
                       &DbGetVeAppliancePictureList);
    using TIT = VeThermalImageTable;
    ExpectColumns<TIT>(f, "VeThermalImageTable", {COL(TIT, PK_Id), COL(TIT, BoxHeight)}, &DbGetVeThermalImageTableList);
    using TI = VeThermalImage;
    ExpectColumns<TI>(f, "VeThermalImage",
                      {COL(TI, PK_Id), COL(TI, SequenceNumber), COL(TI, DescHeight), COL(TI, REF_DescTextParamId),
                       COL(TI, Path), COL(TI, Enabled)},
                      &DbGetVeThermalImageList);
    using TR = VeTrend;
    // The thirtieth list. A new layout table needs a list here and a higher count in the test
    // below.
    ExpectColumns<TR>(f, "VeTrend", {COL(TR, PK_Id), COL(TR, REF_TitleTextParamId), COL(TR, TitleTextKey), COL(TR, Type)},
                      &DbGetVeTrendList);
}

// The same 30 tables and no others begin with Ve in the shipped schema.
TEST(LayoutSchema, ShipsExactlyTheThirtyLayoutTables)
{
    // Has a folder of its own and never calls DbInit: only the built file is looked at, through
    // SQLite.
    TempDir dir;
    const std::string file = dir.File("vesk.data");
    BuildDatabase(file);
    // Counts tables only, so indexes with such names do not matter. LIKE ignores the case of ASCII
    // letters, so a table starting with "VE" or "ve" would count as well.
    EXPECT_EQ(QueryInt(file, "select count(*) from sqlite_master where type='table' and name like 'Ve%'"), 30);
    // Descriptions are looked up without regard to case.
    ExecSql(file, "INSERT INTO VeTextParam (Description) VALUES ('Data Table Cell (Time)')");
    // SQLite's = compares text byte by byte unless the column's collation says otherwise, so a
    // count of 1 shows that the schema itself makes this column ignore case. It also shows that
    // the built file had no such row before the insert.
    EXPECT_EQ(QueryInt(file, "select count(*) from VeTextParam where Description='data table cell (time)'"), 1);
}
