// A configuration database with a small report layout for the layout tests.
// Elements, text formats, three simple tables, a block table, page header, footers, approval,
// front-page blocks and trends.
#pragma once

#include "Fixture.h"

#include "VeskDb/VeskDbLayout.h"

namespace veskdb_test {

// The rows every layout test starts from; the shipped Font rows 1 to 8 are there too.
inline const char* const kLayoutRows = R"SQL(
INSERT INTO VeReportElement (PK_Id, ElementId, Description) VALUES
    (1, 120, 'EquipmentClass'), (2, 140, 'SetupNote'), (3, 210, 'SummaryReading'), (4, 20, 'PageHeader'),
    (5, 100, 'Approval'), (6, 130, 'Declaration'), (7, 240, 'AppliancePicture'), (8, 0, 'FrontPageLogo'),
    (9, 300, 'Threshold'), (10, 40, 'PageFooterCenter');
INSERT INTO VeTextParam (PK_Id, Description, REF_FontId, UseBgColor, BgColor, FgColor, Align, UseWordBreak) VALUES
    (1, 'Data table cell (unstable)', 3, 1, '255.255.0', '0.0.0', 1, 0),
    (2, 'Data table cell (stable)', 3, 0, NULL, '0.0.0', 1, 0),
    (3, 'Data table cell (time)', 1, 0, NULL, '0.0.0', 2, 0),
    (4, 'BAC5621 table cell', 7, 0, NULL, '0.0.0', 1, 1),
    (5, 'BAC5621 table cell thermocouple pair', 4, 1, '200.200.200', '0.0.128', 1, 1),
    (6, 'Table header', 4, 1, '192.192.192', '0.0.0', 1, 1),
    (7, 'Table title', 5, 0, NULL, '0.0.0', 0, 0),
    (8, 'Row header', 2, 0, NULL, '0.0.0', 0, 0),
    (9, 'Unknown font', 99, 0, NULL, '1.2.3', 0, 0);
INSERT INTO VeTable (PK_Id, REF_ReportElementId, "Desc", REF_RowHeaderTextParamId, REF_CellTextParamId,
                     LineMinHeight, HeaderHeight) VALUES
    (1, 1, 'Equipment classes', 8, 2, 4.5, 6.0),
    (2, 2, 'Setup notes', 8, 1, 5.0, 7.0),
    (3, 9, 'Thresholds', 6, 77, 3.0, 4.0);
INSERT INTO VeTableColHeader (PK_Id, FK_TableId, SequenceNumber, REF_TextParamId, TextKey) VALUES
    (1, 1, 0, 6, 'EquipClass.Name'), (2, 2, 0, 6, 'SetupNote.Text'), (3, 1, 1, 6, 'EquipClass.High'),
    (4, 1, 2, 3, 'EquipClass.Low');
INSERT INTO VeTableTitle (PK_Id, FK_TableId, SequenceNumber, REF_TextParamId, Height, TextKey) VALUES
    (1, 1, 0, 7, 8.0, 'EquipClass.Title'), (2, 2, 0, 7, 8.0, 'SetupNote.Title'),
    (3, 1, 1, 8, 5.5, 'EquipClass.Subtitle'), (4, 0, 0, 7, 9.0, 'Declaration.Title');
INSERT INTO VeBlockTable (PK_Id, REF_ReportElementId, "Desc", ColumnCount, HeaderRowCount, HeaderColumnCount,
                          REF_CellTextParamId, REF_RowHeaderTextParamId, LineHeight) VALUES
    (1, 3, 'Summary', 4, 2, 1, 1, 8, 4.25);
INSERT INTO VeBlockCellUnion (PK_Id, FK_BlockTableId, "Desc", "Left", "Top", "Right", "Bottom") VALUES
    (1, 1, 'Setpoint header', 1, 0, 3, 0), (2, 2, 'Other table', 0, 0, 1, 1);
INSERT INTO VeBlockHeaderCell (PK_Id, FK_BlockTableId, TextKey, REF_TextParamId, UseDefaultTextParams,
                               PositionX, PositionY) VALUES
    (1, 1, 'Summary.Setpoint', 6, 0, 1, 0), (2, 1, 'Summary.Min', 6, 1, 1, 1), (3, 1, 'Summary.Max', 7, 0, 2, 1);
INSERT INTO VeBlockTableTitle (PK_Id, FK_BlockTableId, SequenceNumber, REF_TextParamId, Height, TextKey) VALUES
    (1, 1, 0, 7, 8.0, 'Summary.Title');
INSERT INTO VePageHeader (PK_Id, REF_ReportElementId, LogoPath, ReportNameHeight, REF_ReportNameTextParamId) VALUES
    (1, 4, 'logo.png', 12.0, 7);
INSERT INTO VePageHeaderLine (PK_Id, FK_PageHeaderId, SequenceNumber, NameTextKey, REF_NameTextParamId,
                              REF_ValueTextParamId, Height) VALUES
    (1, 1, 0, 'Header.Customer', 8, 2, 5.0), (2, 1, 1, 'Header.Appliance', 8, 3, 5.0);
INSERT INTO VeApproval (REF_ReportElementId, REF_TextParamId, TextKey, Height, UseBorder, BorderColor, BorderWidth)
    VALUES (5, 7, 'Approval.Text', 12.5, 1, '0.128.255', 0.3), (5, 6, 'Approval.Second', 1.0, 0, NULL, 0);
INSERT INTO VeFooterCenter (REF_ReportElementId, REF_TextParamId, TextKey) VALUES (10, 3, 'Footer.Center');
INSERT INTO VeFrontPageLogo (REF_ReportElementId, Height, Path) VALUES (8, 30.0, 'front.png');
INSERT INTO VeFrontPageInfoBlock (PK_Id, Description, SequenceNumber, UseBorder, BorderColor, BorderWidth,
                                  BorderIndentTop, BorderIndentBottom, BorderIndentLeft, BorderIndentRight)
    VALUES (1, 'Customer', 0, 1, '0.0.0', 0.5, 1, 2, 3, 4), (2, 'Empty', 1, 0, NULL, 0, 0, 0, 0, 0);
INSERT INTO VeFrontPageInfoLine (PK_Id, FK_FrontPageInfoBlockId, LineId, SequenceNumber, NameTextKey,
                                 REF_NameTextParamId, REF_ValueTextParamId, Height) VALUES
    (1, 1, 0, 0, 'Info.Customer', 8, 2, 6.0), (2, 1, 15, 1, 'Info.Result', 8, 1, 6.0);
INSERT INTO VeTrend (PK_Id, REF_TitleTextParamId, TitleTextKey, Type) VALUES
    (1, 7, 'Trend.Title1', 0), (2, 7, 'Trend.Title2', 1), (3, 6, 'Trend.Energy', 2);
)SQL";

// A fresh database with the layout rows, opened with DbInit.
class LayoutTest : public DbTest {
protected:
    // GoogleTest calls this before every test body, so each test starts from the same rows and may
    // drop tables or change rows without regard to the others. The order inside matters: the base
    // class set-up comes first, then the check on it, then the inserts. A test that needs more
    // rows adds them in its own body with ExecSql.
    void SetUp() override
    {
        // The layout script holds nothing but INSERT statements and creates no table, so the base
        // set-up must have provided the database file and its tables before the rows go in.
        DbTest::SetUp();
        // A failed ASSERT in a called function returns from that function alone, not from its
        // caller. Without this check a failed base set-up would run on into the inserts and bury
        // the first error under later ones. GoogleTest also skips the test body after a fatal
        // failure here.
        if (HasFatalFailure()) return;
        // Tests depend on details of these rows. Element keys differ from element ids: key 2
        // carries id 140. Rows of different owners are interleaved, so table 1 owns column headers
        // 1, 3 and 4 while header 2 belongs to table 2. Some references lead nowhere on purpose of
        // the cases: format 9 names font 99, and title 4 has owner 0. Changing a key, an owner or
        // the insert order here changes expected lists, statement summaries and allocation counts
        // in the tests.
        ExecSql(DbFile(), kLayoutRows);
    }
};

}  // namespace veskdb_test
