// The statements the layout readers run, as SQLite receives them: the texts of every family, the
// references each binding resolves in its order, and what a failed allocation leaves.
#define VESKDB_TEST_DEFINE_HOOKS
#include "LayoutHooks.h"
#include "LayoutFixture.h"

#include <functional>
#include <list>
#include <string>
#include <vector>

using namespace veskdb_test;
using namespace VeskDb;

namespace {

// A statement in short: the table it reads, then "#key" for a read by key, " <owner column>=key"
// for the rows of one owner, " element=id" for the element join, " description=text" for a
// format by description, nothing more for the whole table. Any other text shows in full.
std::string Summary(const PreparedStatement& s)
{
    // The search text includes the opening bracket, so the table name starts right behind it. For
    // "select ... from [VeTable] where [PK_Id]=?" the name becomes "VeTable" and the rest " where
    // [PK_Id]=?".
    const std::string from = " from [";
    const std::size_t at = s.text.find(from);
    // Anything that isn't a select from a bracketed table is returned whole behind "? ". It can't
    // equal an expected summary, so an unexpected statement shows up in the failure message.
    if (s.text.rfind("select ", 0) != 0 || at == std::string::npos) return "? " + s.text;
    const std::size_t end = s.text.find(']', at + from.size());
    const std::string table = s.text.substr(at + from.size(), end - at - from.size());
    const std::string rest = s.text.substr(end + 1);
    // A first-row read and a list read have the same text, so both come out as the bare table
    // name.
    if (rest.empty()) return table;
    if (rest == " where [PK_Id]=?") return table + "#" + s.param;
    if (rest == " where [Description]=?") return table + " description=" + s.param;
    // The table name is built into the expected join. A join on another table's reference column
    // would not match and would fall through to the full text.
    if (rest == " inner join [VeReportElement] on [" + table +
                    "].[REF_ReportElementId] = [VeReportElement].[PK_Id] where [VeReportElement].[ElementId]=?")
        return table + " element=" + s.param;
    // The length check keeps prefix and ending from overlapping and demands at least one character
    // between them. For " where [FK_TableId]=?" the lengths are 21 - 11 - 3 = 7, which cuts out
    // "TableId".
    const std::string owner = " where [FK_";
    if (rest.rfind(owner, 0) == 0 && rest.size() > owner.size() + 3 && rest.substr(rest.size() - 3) == "]=?")
        return table + " FK_" + rest.substr(owner.size(), rest.size() - owner.size() - 3) + "=" + s.param;
    return "? " + s.text;
}

std::string Summaries(const std::vector<PreparedStatement>& statements)
{
    // Statements are joined in the order they started, so comparing one string checks their
    // number, order and parameters together. A call that runs no statement gives an empty string.
    std::string all;
    for (const PreparedStatement& s : statements) all += (all.empty() ? "" : " ") + Summary(s);
    return all;
}

// Runs `call` with the statement log on; its result code and the statements it ran.
std::pair<int, std::vector<PreparedStatement>> Logged(const std::function<int()>& call)
{
    // Constructing the log clears what earlier calls recorded, so the result holds this call's
    // statements alone. The log must exist before the call, and anything run outside this function
    // stays out of the count.
    StatementLog log;
    const int rc = call();
    // Take stops the recording and moves the statements out. The destructor then stops it a second
    // time, which changes nothing.
    return {rc, log.Take()};
}

}  // namespace

// Each family's statement: the table's select text and the family's suffix, with its parameter.
TEST_F(LayoutTest, EveryReadingFamilyRunsItsSelectTextAndSuffix)
{
    // Summary shows the table and the suffix but drops the column list. This text is for the exact
    // comparison at the end of the test, which covers the columns too.
    const std::string element =
        "select [VeReportElement].[PK_Id], [VeReportElement].[ElementId], [VeReportElement].[Description] "
        "from [VeReportElement]";
    struct Case {
        const char* family;
        std::function<int()> call;
        std::string summary;
    };
    // Some owners here, such as table 7 for titles, have no rows. That doesn't matter, since the
    // statement is recorded when it starts and a read without rows still returns 0.
    const std::vector<Case> cases{
        {"first row", [] { VeApproval r; return DbGetVeApproval(&r); }, "VeApproval"},
        {"by key", [] { VeTable r; return DbGetVeTable(&r, 2); }, "VeTable#2"},
        {"by element", [] { VeTable r; return DbGetVeTableByElem(&r, 120); }, "VeTable element=120"},
        {"by element, keyless table", [] { VeResult r; return DbGetVeResultByElem(&r, 140); },
         "VeResult element=140"},
        {"list", [] { std::list<VeTrend> l; return DbGetVeTrendList(&l); }, "VeTrend"},
        {"list by owner", [] { std::list<VeTableTitle> l; return DbGetVeTableTitleList(&l, 7); },
         "VeTableTitle FK_TableId=7"},
        {"array by owner",
         [] { SharedArray<SharedPtr<VeBlockHeaderCell>> a; return DbGetVeBlockHeaderCellArray(&a, 3); },
         "VeBlockHeaderCell FK_BlockTableId=3"},
        {"lines of a page header",
         [] { std::list<VePageHeaderLine> l; return DbGetVePageHeaderLineList(&l, 1); },
         "VePageHeaderLine FK_PageHeaderId=1"},
        {"lines of an information block",
         [] { SharedArray<SharedPtr<VeFrontPageInfoLine>> a; return DbGetVeFrontPageInfoLineArray(&a, 2); },
         "VeFrontPageInfoLine FK_FrontPageInfoBlockId=2"},
        {"format by key: the row alone", [] { VeTextParam r; return DbGetVeTextParam(&r, 4); }, "VeTextParam#4"},
        {"format by description, then its font",
         [] {
             // A read by description goes on to load the font: the row found is format 4, whose
             // REF_FontId is 7, hence Font#7. The read by key in the case above stops at the
             // format row.
             VeTextParam r;
             const std::string d = "BAC5621 table cell";
             return DbGetVeTextParam(&r, &d);
         },
         "VeTextParam description=BAC5621 table cell Font#7"},
        {"empty description is NULL; the font follows the record",
         [] {
             VeTextParam r;
             // The empty text is bound as NULL, and in SQL a comparison with NULL is never true,
             // so no row is found. The record keeps the 6 set here, and the font read that follows
             // uses it. A format that isn't found therefore doesn't stop the font step.
             r.REF_FontId = 6;
             const std::string d;
             return DbGetVeTextParam(&r, &d);
         },
         "VeTextParam description=NULL Font#6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        const auto [rc, statements] = Logged(c.call);
        EXPECT_EQ(rc, 0);
        // Comparing the whole summary also catches an extra statement, for example a binding
        // slipped into a plain read.
        EXPECT_EQ(Summaries(statements), c.summary);
    }

    // The one select text quoted in full, with the key suffix.
    const auto [rc, statements] = Logged([] { VeReportElement r; return DbGetVeReportElement(&r, 3); });
    ASSERT_EQ(rc, 0);
    // Must be fatal, because the next check indexes the first statement.
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements[0].text, element + " where [PK_Id]=?");
}

// Every binding reads its references in holder order, each text format followed by its font and
// each title by its format; child rows are read by the record's own key and bound in turn.
TEST_F(LayoutTest, EveryBindingResolvesItsReferencesInHolderOrder)
{
    struct Case {
        const char* binding;
        std::function<int()> call;
        std::string summary;
    };
    // The records are filled by hand and not read, so each case chooses its own references and the
    // log starts with the binding itself. The expected fonts follow from the format rows: format 1
    // leads to font 3, format 4 to font 7, format 7 to font 5.
    const std::vector<Case> cases{
        {"VeAppliancePicture",
         [] {
             // Both note formats come before the element, and the title comes last. Title 4 brings
             // its own chain: its row names format 7, and that names font 5. Font 3 is read twice
             // because formats 1 and 2 both use it and nothing is kept between them.
             VeAppliancePicture r;
             r.REF_NoteNameTextParamId = 1;
             r.REF_NoteValueTextParamId = 2;
             r.REF_ReportElementId = 7;
             r.REF_TitleId = 4;
             return DbBindVeAppliancePicture(&r);
         },
         "VeTextParam#1 Font#3 VeTextParam#2 Font#3 VeReportElement#7 VeTableTitle#4 VeTextParam#7 Font#5"},
        {"VeApproval",
         [] {
             VeApproval r;
             r.REF_ReportElementId = 5;
             r.REF_TextParamId = 3;
             return DbBindVeApproval(&r);
         },
         "VeReportElement#5 VeTextParam#3 Font#1"},
        {"VeApprovalInfo",
         [] {
             VeApprovalInfo r;
             r.REF_ReportElementId = 5;
             r.REF_TextParamId = 4;
             return DbBindVeApprovalInfo(&r);
         },
         "VeReportElement#5 VeTextParam#4 Font#7"},
        {"VeBlockHeaderCell",
         [] {
             VeBlockHeaderCell r;
             r.REF_TextParamId = 6;
             return DbBindVeBlockHeaderCell(&r);
         },
         "VeTextParam#6 Font#4"},
        {"VeBlockTable",
         [] {
             // The own key 1 matters here, since the three child reads use it as owner. All header
             // cells are read before the first is bound: cells 1, 2 and 3 name formats 6, 6 and 7,
             // giving fonts 4, 4 and 5. The cell unions add one statement only, as none of them
             // has a reference followed here. Unlike VeTable, this binding takes the formats
             // before the element.
             VeBlockTable r;
             r.PK_Id = 1;
             r.REF_CellTextParamId = 1;
             r.REF_RowHeaderTextParamId = 8;
             r.REF_ReportElementId = 3;
             return DbBindVeBlockTable(&r);
         },
         "VeTextParam#1 Font#3 VeTextParam#8 Font#2 VeReportElement#3 VeBlockCellUnion FK_BlockTableId=1 "
         "VeBlockHeaderCell FK_BlockTableId=1 VeTextParam#6 Font#4 VeTextParam#6 Font#4 VeTextParam#7 Font#5 "
         "VeBlockTableTitle FK_BlockTableId=1 VeTextParam#7 Font#5"},
        {"VeBlockTableTitle",
         [] {
             VeBlockTableTitle r;
             r.REF_TextParamId = 5;
             return DbBindVeBlockTableTitle(&r);
         },
         "VeTextParam#5 Font#4"},
        {"VeDeclaration",
         [] {
             // Thirteen formats, 21 to 33, are numbered apart so that two swapped holders would
             // show in the summary. None of them has a row, so each new format keeps REF_FontId 0
             // and asks for Font#0, and the binding still returns 0. Only title 4 at the end leads
             // to real rows.
             VeDeclaration r;
             r.REF_ReportElementId = 6;
             r.REF_TitleId = 4;
             r.REF_ResultNameTextParamId = 21;
             r.REF_ResultValueTextParamId = 22;
             r.REF_EngineerNameTextParamId = 23;
             r.REF_EngineerValueTextParamId = 24;
             r.REF_ApprovedTextParamId = 25;
             r.REF_EngineerDateTextParamId = 26;
             r.REF_EngineerDateValueTextParamId = 27;
             r.REF_SignNameTextParamId = 28;
             r.REF_SignValueTextParamId = 29;
             r.REF_SignDateNameTextParamId = 30;
             r.REF_SignDateValueTextParamId = 31;
             r.REF_PrintNameTextParamId = 32;
             r.REF_PrintValueTextParamId = 33;
             return DbBindVeDeclaration(&r);
         },
         "VeTextParam#21 Font#0 VeTextParam#22 Font#0 VeTextParam#23 Font#0 VeTextParam#24 Font#0 "
         "VeTextParam#25 Font#0 VeTextParam#26 Font#0 VeTextParam#27 Font#0 VeTextParam#28 Font#0 "
         "VeTextParam#29 Font#0 VeTextParam#30 Font#0 VeTextParam#31 Font#0 VeTextParam#32 Font#0 "
         "VeTextParam#33 Font#0 VeReportElement#6 VeTableTitle#4 VeTextParam#7 Font#5"},
        {"VeDeclarationLine",
         [] {
             // Format 9 exists but names font 99, which has no row. The font is still asked for,
             // and the dangling reference is not an error.
             VeDeclarationLine r;
             r.REF_TextParamId = 9;
             return DbBindVeDeclarationLine(&r);
         },
         "VeTextParam#9 Font#99"},
        {"VeFooterCenter",
         [] {
             VeFooterCenter r;
             r.REF_ReportElementId = 10;
             r.REF_TextParamId = 3;
             return DbBindVeFooterCenter(&r);
         },
         "VeReportElement#10 VeTextParam#3 Font#1"},
        {"VeFooterLeft",
         [] {
             // Element key 11 has no row in the layout data. The binding goes on to the format all
             // the same and returns 0.
             VeFooterLeft r;
             r.REF_ReportElementId = 11;
             r.REF_TextParamId = 4;
             return DbBindVeFooterLeft(&r);
         },
         "VeReportElement#11 VeTextParam#4 Font#7"},
        {"VeFooterRight",
         [] {
             VeFooterRight r;
             r.REF_ReportElementId = 12;
             r.REF_TextParamId = 5;
             return DbBindVeFooterRight(&r);
         },
         "VeReportElement#12 VeTextParam#5 Font#4"},
        {"VeFrontPageInfoBlock",
         [] {
             VeFrontPageInfoBlock r;
             r.PK_Id = 1;
             return DbBindVeFrontPageInfoBlock(&r);
         },
         "VeFrontPageInfoLine FK_FrontPageInfoBlockId=1 VeTextParam#8 Font#2 VeTextParam#2 Font#3 "
         "VeTextParam#8 Font#2 VeTextParam#1 Font#3"},
        {"VeFrontPageInfoLine",
         [] {
             VeFrontPageInfoLine r;
             r.REF_NameTextParamId = 8;
             r.REF_ValueTextParamId = 2;
             return DbBindVeFrontPageInfoLine(&r);
         },
         "VeTextParam#8 Font#2 VeTextParam#2 Font#3"},
        {"VeFrontPageLogo",
         [] {
             VeFrontPageLogo r;
             r.REF_ReportElementId = 8;
             return DbBindVeFrontPageLogo(&r);
         },
         "VeReportElement#8"},
        {"VeFrontPageReportName",
         [] {
             VeFrontPageReportName r;
             r.REF_ReportElementId = 8;
             r.REF_TextParamId = 7;
             return DbBindVeFrontPageReportName(&r);
         },
         "VeReportElement#8 VeTextParam#7 Font#5"},
        {"VeFrontPageTitleLine",
         [] {
             VeFrontPageTitleLine r;
             r.REF_TextParamId = 6;
             return DbBindVeFrontPageTitleLine(&r);
         },
         "VeTextParam#6 Font#4"},
        {"VePageHeader",
         [] {
             VePageHeader r;
             r.PK_Id = 1;
             r.REF_ReportElementId = 4;
             r.REF_ReportNameTextParamId = 7;
             return DbBindVePageHeader(&r);
         },
         "VeReportElement#4 VeTextParam#7 Font#5 VePageHeaderLine FK_PageHeaderId=1 VeTextParam#8 Font#2 "
         "VeTextParam#2 Font#3 VeTextParam#8 Font#2 VeTextParam#3 Font#1"},
        {"VePageHeaderLine",
         [] {
             VePageHeaderLine r;
             r.REF_NameTextParamId = 8;
             r.REF_ValueTextParamId = 3;
             return DbBindVePageHeaderLine(&r);
         },
         "VeTextParam#8 Font#2 VeTextParam#3 Font#1"},
        {"VePageNumber",
         [] {
             VePageNumber r;
             r.REF_ReportElementId = 10;
             r.REF_TextParamId = 2;
             return DbBindVePageNumber(&r);
         },
         "VeReportElement#10 VeTextParam#2 Font#3"},
        {"VeResult",
         [] {
             // The five formats get the values 1 to 5 in holder order, so a swapped pair would
             // change the summary. Their fonts are 3, 3, 1, 7 and 4.
             VeResult r;
             r.REF_ReportElementId = 5;
             r.REF_NameTextParamId = 1;
             r.REF_ValueTextParamId = 2;
             r.REF_PassValueTextParamId = 3;
             r.REF_FailValueTextParamId = 4;
             r.REF_DeterminValueTextParamId = 5;
             return DbBindVeResult(&r);
         },
         "VeReportElement#5 VeTextParam#1 Font#3 VeTextParam#2 Font#3 VeTextParam#3 Font#1 VeTextParam#4 Font#7 "
         "VeTextParam#5 Font#4"},
        {"VeTable",
         [] {
             // Table 2 has one header and one title, which keeps the sequence short: own
             // references, the header list with its format, and only then the title list with its
             // format. The titles are not even read until the headers are bound.
             VeTable r;
             r.PK_Id = 2;
             r.REF_ReportElementId = 2;
             r.REF_RowHeaderTextParamId = 8;
             r.REF_CellTextParamId = 1;
             return DbBindVeTable(&r);
         },
         "VeReportElement#2 VeTextParam#8 Font#2 VeTextParam#1 Font#3 VeTableColHeader FK_TableId=2 "
         "VeTextParam#6 Font#4 VeTableTitle FK_TableId=2 VeTextParam#7 Font#5"},
        {"VeTableColHeader",
         [] {
             VeTableColHeader r;
             r.REF_TextParamId = 3;
             return DbBindVeTableColHeader(&r);
         },
         "VeTextParam#3 Font#1"},
        {"VeTableTitle",
         [] {
             VeTableTitle r;
             r.REF_TextParamId = 4;
             return DbBindVeTableTitle(&r);
         },
         "VeTextParam#4 Font#7"},
        {"VeThermalImage",
         [] {
             VeThermalImage r;
             r.REF_DescTextParamId = 5;
             return DbBindVeThermalImage(&r);
         },
         "VeTextParam#5 Font#4"},
        {"VeTrend",
         [] {
             VeTrend r;
             r.REF_TitleTextParamId = 6;
             return DbBindVeTrend(&r);
         },
         "VeTextParam#6 Font#4"},
        {"VeTextParam",
         [] {
             // A format has a single reference, its font. The other bindings show the same step
             // after each format they load.
             VeTextParam r;
             r.REF_FontId = 4;
             return DbBindVeTextParam(&r);
         },
         "Font#4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binding);
        const auto [rc, statements] = Logged(c.call);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(Summaries(statements), c.summary);
    }
}

// A table with 5 column headers and 2 titles: 1 + 2 x 2 + 2 + 5 x 2 + 2 x 2 statements.
TEST_F(LayoutTest, BindingATableWithFiveHeadersAndTwoTitlesRuns21Statements)
{
    // Table 1 already has three headers and two titles in the layout rows, so two more headers
    // make the five in the test's name.
    ExecSql(DbFile(), "INSERT INTO VeTableColHeader (FK_TableId, SequenceNumber, REF_TextParamId, TextKey)"
                      " VALUES (1, 3, 2, 'EquipClass.Extra1'), (1, 4, 2, 'EquipClass.Extra2')");
    VeTable t;
    // This read runs outside the log; inside, it would add a statement and make 22.
    ASSERT_EQ(DbGetVeTable(&t, 1), 0);
    const auto [rc, statements] = Logged([&] { return DbBindVeTable(&t); });
    ASSERT_EQ(rc, 0);
    // Each further header or title costs two statements, one for its format and one for the font,
    // even where rows share a format. Keeping formats or fonts between reads would lower this
    // number. The summary is printed on failure to show which statement is extra or absent.
    EXPECT_EQ(statements.size(), 21u) << Summaries(statements);
    EXPECT_EQ(t.TableColHeaderArray.GetCount(), 5u);
    EXPECT_EQ(t.TableTitleArray.GetCount(), 2u);
}

// The value format (third holder) of a result cannot be allocated: 4, the element and the caption
// format filled, the value holder empty, the last three as they were.
TEST_F(LayoutTest, NestedRecordThatCannotBeAllocatedGives4AndKeepsTheHoldersBeforeIt)
{
    VeResult r;
    r.REF_ReportElementId = 5;
    r.REF_NameTextParamId = 7;
    r.REF_ValueTextParamId = 2;
    r.REF_PassValueTextParamId = 1;
    // Two holders are filled beforehand for opposite reasons: this one must end up empty, since
    // its own replacement fails, while the next must survive because the binding never gets that
    // far. Both are created before the counter is armed, so they don't use up any of the allowed
    // allocations.
    r.ValueTextParamPtr.Reset(new VeTextParam());
    r.PassValueTextParamPtr.Reset(new VeTextParam());
    // Keeping the address shows later that the holder still has the same object, not merely an
    // equal one. The record goes on owning it.
    const VeTextParam* pass = r.PassValueTextParamPtr.Get();

    int rc = 0;
    {
        // Element, caption format and its font come first.
        FailingAllocation failing(3);
        rc = DbBindVeResult(&r);
    }
    EXPECT_EQ(rc, 4);
    ASSERT_NE(r.ReportElementPtr.Get(), nullptr);
    EXPECT_EQ(r.ReportElementPtr.Get()->ElementId, 100);
    ASSERT_NE(r.NameTextParamPtr.Get(), nullptr);
    EXPECT_EQ(r.NameTextParamPtr.Get()->Description, "Table title");
    // The font behind the caption format was the last allocation allowed, so the chain before the
    // failure is complete.
    ASSERT_NE(r.NameTextParamPtr.Get()->FontPtr.Get(), nullptr);
    EXPECT_EQ(r.ValueTextParamPtr.Get(), nullptr);
    EXPECT_EQ(r.PassValueTextParamPtr.Get(), pass);
    EXPECT_EQ(r.FailValueTextParamPtr.Get(), nullptr);

    // Nothing is left locked or open: the same binding goes through afterwards.
    EXPECT_EQ(DbBindVeResult(&r), 0);
    ASSERT_NE(r.ValueTextParamPtr.Get(), nullptr);
    EXPECT_EQ(r.ValueTextParamPtr.Get()->Description, "Data table cell (stable)");
}

// A child row that cannot be allocated ends an array read with 4 instead of an exception leaving
// the library; the rows read before it stay, and a binding passes the 4 on.
TEST_F(LayoutTest, ChildRowThatCannotBeAllocatedGives4AndKeepsTheRowsBeforeIt)
{
    SharedArray<SharedPtr<VeTableColHeader>> headers;
    int rc = 0;
    {
        // The first record and the array's first block, then the second record fails.
        FailingAllocation failing(2);
        rc = DbGetVeTableColHeaderArray(&headers, 1);
    }
    EXPECT_EQ(rc, 4);
    // The record is allocated before it is appended, so the failed one leaves no empty entry
    // behind.
    ASSERT_EQ(headers.GetCount(), 1u);
    EXPECT_EQ(headers.GetAt(0).Get()->TextKey, "EquipClass.Name");

    VeTable t;
    ASSERT_EQ(DbGetVeTable(&t, 1), 0);
    {
        // Element, two formats with their fonts, the first header and the block; then the second
        // header fails.
        FailingAllocation failing(7);
        rc = DbBindVeTable(&t);
    }
    EXPECT_EQ(rc, 4);
    ASSERT_NE(t.CellTextParamPtr.Get(), nullptr);
    EXPECT_EQ(t.CellTextParamPtr.Get()->Description, "Data table cell (stable)");
    EXPECT_EQ(t.TableColHeaderArray.GetCount(), 1u);
    // Titles come after the headers, so the binding stops before it reads any of them.
    EXPECT_EQ(t.TableTitleArray.GetCount(), 0u);

    std::list<VeTableTitle> titles;
    // A read by owner on another table still works after the two failures. Table 1 owns titles 1
    // and 3, hence two entries.
    EXPECT_EQ(DbGetVeTableTitleList(&titles, 1), 0);
    EXPECT_EQ(titles.size(), 2u);
}
