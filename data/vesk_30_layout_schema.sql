-- Report-layout tables of the configuration database "vesk.data" (names beginning with Ve).
-- How each element of a survey report is laid out. The library only reads them; their rows come
-- with the database file.
-- Lengths are millimetres on the page; colours are texts "red.green.blue"; flags are 0 off and
-- anything else on; columns ending in Key hold report text keys of the lexicon. FK_ columns hold
-- the owner row's key, REF_ columns the key of a row the row uses; nothing checks them.

CREATE TABLE VeReportElement (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    ElementId INTEGER,
    Description TEXT
);
CREATE INDEX IX_VeReportElement_ElementId ON VeReportElement (ElementId);

-- The report creator looks text formats up by their description, without regard to case.
CREATE TABLE VeTextParam (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    Description TEXT COLLATE NOCASE,
    REF_FontId INTEGER,
    UseBgColor INTEGER,
    BgColor TEXT,
    FgColor TEXT,
    Align INTEGER,
    UseWordBreak INTEGER
);
CREATE INDEX IX_VeTextParam_Description ON VeTextParam (Description);

CREATE TABLE VeTable (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    REF_ReportElementId INTEGER,
    "Desc" TEXT,
    REF_RowHeaderTextParamId INTEGER,
    REF_CellTextParamId INTEGER,
    LineMinHeight DOUBLE,
    HeaderHeight DOUBLE
);

CREATE TABLE VeTableTitle (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_TableId INTEGER,
    SequenceNumber INTEGER,
    REF_TextParamId INTEGER,
    Height DOUBLE,
    TextKey TEXT
);
CREATE INDEX IX_VeTableTitle_Table ON VeTableTitle (FK_TableId);

CREATE TABLE VeTableColHeader (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_TableId INTEGER,
    SequenceNumber INTEGER,
    REF_TextParamId INTEGER,
    TextKey TEXT
);
CREATE INDEX IX_VeTableColHeader_Table ON VeTableColHeader (FK_TableId);

-- The cell format comes before the row header format here, unlike VeTable.
CREATE TABLE VeBlockTable (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    REF_ReportElementId INTEGER,
    "Desc" TEXT,
    ColumnCount INTEGER,
    HeaderRowCount INTEGER,
    HeaderColumnCount INTEGER,
    REF_CellTextParamId INTEGER,
    REF_RowHeaderTextParamId INTEGER,
    LineHeight DOUBLE
);

CREATE TABLE VeBlockTableTitle (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_BlockTableId INTEGER,
    SequenceNumber INTEGER,
    REF_TextParamId INTEGER,
    Height DOUBLE,
    TextKey TEXT
);
CREATE INDEX IX_VeBlockTableTitle_Table ON VeBlockTableTitle (FK_BlockTableId);

-- PositionX is the column, PositionY the row of the cell in the header grid.
CREATE TABLE VeBlockHeaderCell (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_BlockTableId INTEGER,
    TextKey TEXT,
    REF_TextParamId INTEGER,
    UseDefaultTextParams INTEGER,
    PositionX INTEGER,
    PositionY INTEGER
);
CREATE INDEX IX_VeBlockHeaderCell_Table ON VeBlockHeaderCell (FK_BlockTableId);

CREATE TABLE VeBlockCellUnion (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_BlockTableId INTEGER,
    "Desc" TEXT,
    "Left" INTEGER,
    "Top" INTEGER,
    "Right" INTEGER,
    "Bottom" INTEGER
);
CREATE INDEX IX_VeBlockCellUnion_Table ON VeBlockCellUnion (FK_BlockTableId);

CREATE TABLE VePageHeader (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    REF_ReportElementId INTEGER,
    LogoPath TEXT,
    ReportNameHeight DOUBLE,
    REF_ReportNameTextParamId INTEGER
);

CREATE TABLE VePageHeaderLine (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_PageHeaderId INTEGER,
    SequenceNumber INTEGER,
    NameTextKey TEXT,
    REF_NameTextParamId INTEGER,
    REF_ValueTextParamId INTEGER,
    Height DOUBLE
);
CREATE INDEX IX_VePageHeaderLine_Header ON VePageHeaderLine (FK_PageHeaderId);

-- The tables without PK_Id hold the layout of one report element each.
CREATE TABLE VePageNumber (
    REF_ReportElementId INTEGER,
    REF_TextParamId INTEGER,
    TextKey TEXT
);

CREATE TABLE VeFooterLeft (
    REF_ReportElementId INTEGER,
    REF_TextParamId INTEGER
);

CREATE TABLE VeFooterCenter (
    REF_ReportElementId INTEGER,
    REF_TextParamId INTEGER,
    TextKey TEXT
);

CREATE TABLE VeFooterRight (
    REF_ReportElementId INTEGER,
    REF_TextParamId INTEGER
);

-- The right footer's text, chosen by the corrections a survey applies; the first row counts.
CREATE TABLE VeFooterRightText (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    NoCorrectionKey TEXT,
    TCCorrectionKey TEXT,
    InstrumentCorrectionKey TEXT,
    BothCorrectionKey TEXT
);

CREATE TABLE VeFrontPageLogo (
    REF_ReportElementId INTEGER,
    Height DOUBLE,
    Path TEXT
);

CREATE TABLE VeFrontPageTitleLine (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    SequenceNumber INTEGER,
    LineHeight DOUBLE,
    REF_TextParamId INTEGER
);

CREATE TABLE VeFrontPageReportName (
    REF_ReportElementId INTEGER,
    REF_TextParamId INTEGER,
    Height DOUBLE
);

-- BorderWidth is a line width in the report generator's unit.
CREATE TABLE VeFrontPageInfoBlock (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    Description TEXT,
    SequenceNumber INTEGER,
    UseBorder INTEGER,
    BorderColor TEXT,
    BorderWidth DOUBLE,
    BorderIndentTop DOUBLE,
    BorderIndentBottom DOUBLE,
    BorderIndentLeft DOUBLE,
    BorderIndentRight DOUBLE
);

-- LineId: the survey value the line shows (15 the survey result).
CREATE TABLE VeFrontPageInfoLine (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    FK_FrontPageInfoBlockId INTEGER,
    LineId INTEGER,
    SequenceNumber INTEGER,
    NameTextKey TEXT,
    REF_NameTextParamId INTEGER,
    REF_ValueTextParamId INTEGER,
    Height DOUBLE
);
CREATE INDEX IX_VeFrontPageInfoLine_Block ON VeFrontPageInfoLine (FK_FrontPageInfoBlockId);

CREATE TABLE VeResult (
    REF_ReportElementId INTEGER,
    NameTextKey TEXT,
    REF_NameTextParamId INTEGER,
    REF_ValueTextParamId INTEGER,
    Height DOUBLE,
    UseValueBorder INTEGER,
    ValueBorderColor TEXT,
    ValueBorderWidth DOUBLE,
    REF_PassValueTextParamId INTEGER,
    REF_FailValueTextParamId INTEGER,
    REF_DeterminValueTextParamId INTEGER
);

CREATE TABLE VeApprovalInfo (
    REF_ReportElementId INTEGER,
    Height DOUBLE,
    REF_TextParamId INTEGER
);

CREATE TABLE VeApproval (
    REF_ReportElementId INTEGER,
    REF_TextParamId INTEGER,
    TextKey TEXT,
    Height DOUBLE,
    UseBorder INTEGER,
    BorderColor TEXT,
    BorderWidth DOUBLE
);

CREATE TABLE VeDeclaration (
    REF_ReportElementId INTEGER,
    REF_TitleId INTEGER,
    ResultNameTextKey TEXT,
    ResultValueTextKey TEXT,
    REF_ResultNameTextParamId INTEGER,
    REF_ResultValueTextParamId INTEGER,
    EngineerNameTextKey TEXT,
    REF_EngineerNameTextParamId INTEGER,
    REF_EngineerValueTextParamId INTEGER,
    ApprovedTextKey TEXT,
    REF_ApprovedTextParamId INTEGER,
    EngineerDateTextKey TEXT,
    REF_EngineerDateTextParamId INTEGER,
    REF_EngineerDateValueTextParamId INTEGER,
    SignNameTextKey TEXT,
    REF_SignNameTextParamId INTEGER,
    REF_SignValueTextParamId INTEGER,
    SignDateTextKey TEXT,
    REF_SignDateNameTextParamId INTEGER,
    REF_SignDateValueTextParamId INTEGER,
    PrintTextKey TEXT,
    REF_PrintNameTextParamId INTEGER,
    REF_PrintValueTextParamId INTEGER,
    Height DOUBLE,
    PictureHeight DOUBLE,
    PictureWidth DOUBLE
);

CREATE TABLE VeDeclarationLine (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    SequenceNumber INTEGER,
    REF_TextParamId INTEGER,
    TextKey TEXT
);

CREATE TABLE VeAppliancePicture (
    REF_ReportElementId INTEGER,
    REF_TitleId INTEGER,
    Height DOUBLE,
    NoteHeight DOUBLE,
    NoteTextKey TEXT,
    REF_NoteNameTextParamId INTEGER,
    REF_NoteValueTextParamId INTEGER
);

CREATE TABLE VeThermalImageTable (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    BoxHeight DOUBLE
);

CREATE TABLE VeThermalImage (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    SequenceNumber INTEGER,
    DescHeight DOUBLE,
    REF_DescTextParamId INTEGER,
    Path TEXT,
    Enabled INTEGER
);

-- Type: 0 and 1 the titles of the two trend charts, 2 the energy trend.
CREATE TABLE VeTrend (
    PK_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    REF_TitleTextParamId INTEGER,
    TitleTextKey TEXT,
    Type INTEGER
);
