// Descriptors of the report-layout tables: every column in column order, key and owner column.
#include "LayoutTables.h"

namespace VESKDB_NS {

// C(VeTable, Desc) becomes ColumnDef<VeTable>{"Desc", &VeTable::Desc}, so one spelling gives both
// the SQL column name and the member, and renaming a member renames the column in the statements.
// The order of the entries is the statement order, so a column must not be moved as mere
// formatting. An owner column such as "FK_TableId" is given as text and turns into " where
// [FK_TableId]=?"; tables with nullptr there cannot use the reads by owner. Each descriptor is a
// static built on the first Table<T>() call. The short macro name is undefined again at the end.
#define C(T, name) VESKDB_COLUMN(T, name)
// A layout table without PK_Id: its select names only its columns.
#define VESKDB_DEFINE_KEYLESS_DESCRIPTOR(T, ...)                            \
    template <>                                                             \
    const TableDef<T>& Table<T>()                                           \
    {                                                                       \
        static const TableDef<T> def(#T, nullptr, nullptr, {__VA_ARGS__});  \
        return def;                                                         \
    }

// ---- elements, text formats and tables --------------------------------------------------------

VESKDB_DEFINE_DESCRIPTOR(VeReportElement, nullptr, C(VeReportElement, ElementId), C(VeReportElement, Description))
VESKDB_DEFINE_DESCRIPTOR(VeTextParam, nullptr, C(VeTextParam, Description), C(VeTextParam, REF_FontId),
                         C(VeTextParam, UseBgColor), C(VeTextParam, BgColor), C(VeTextParam, FgColor),
                         C(VeTextParam, Align), C(VeTextParam, UseWordBreak))
VESKDB_DEFINE_DESCRIPTOR(VeTable, nullptr, C(VeTable, REF_ReportElementId), C(VeTable, Desc),
                         C(VeTable, REF_RowHeaderTextParamId), C(VeTable, REF_CellTextParamId),
                         C(VeTable, LineMinHeight), C(VeTable, HeaderHeight))
VESKDB_DEFINE_DESCRIPTOR(VeTableTitle, "FK_TableId", C(VeTableTitle, FK_TableId), C(VeTableTitle, SequenceNumber),
                         C(VeTableTitle, REF_TextParamId), C(VeTableTitle, Height), C(VeTableTitle, TextKey))
VESKDB_DEFINE_DESCRIPTOR(VeTableColHeader, "FK_TableId", C(VeTableColHeader, FK_TableId),
                         C(VeTableColHeader, SequenceNumber), C(VeTableColHeader, REF_TextParamId),
                         C(VeTableColHeader, TextKey))
VESKDB_DEFINE_DESCRIPTOR(VeBlockTable, nullptr, C(VeBlockTable, REF_ReportElementId), C(VeBlockTable, Desc),
                         C(VeBlockTable, ColumnCount), C(VeBlockTable, HeaderRowCount),
                         C(VeBlockTable, HeaderColumnCount), C(VeBlockTable, REF_CellTextParamId),
                         C(VeBlockTable, REF_RowHeaderTextParamId), C(VeBlockTable, LineHeight))
VESKDB_DEFINE_DESCRIPTOR(VeBlockTableTitle, "FK_BlockTableId", C(VeBlockTableTitle, FK_BlockTableId),
                         C(VeBlockTableTitle, SequenceNumber), C(VeBlockTableTitle, REF_TextParamId),
                         C(VeBlockTableTitle, Height), C(VeBlockTableTitle, TextKey))
VESKDB_DEFINE_DESCRIPTOR(VeBlockHeaderCell, "FK_BlockTableId", C(VeBlockHeaderCell, FK_BlockTableId),
                         C(VeBlockHeaderCell, TextKey), C(VeBlockHeaderCell, REF_TextParamId),
                         C(VeBlockHeaderCell, UseDefaultTextParams), C(VeBlockHeaderCell, PositionX),
                         C(VeBlockHeaderCell, PositionY))
VESKDB_DEFINE_DESCRIPTOR(VeBlockCellUnion, "FK_BlockTableId", C(VeBlockCellUnion, FK_BlockTableId),
                         C(VeBlockCellUnion, Desc), C(VeBlockCellUnion, Left), C(VeBlockCellUnion, Top),
                         C(VeBlockCellUnion, Right), C(VeBlockCellUnion, Bottom))

// ---- page header, page number and footers -----------------------------------------------------

VESKDB_DEFINE_DESCRIPTOR(VePageHeader, nullptr, C(VePageHeader, REF_ReportElementId), C(VePageHeader, LogoPath),
                         C(VePageHeader, ReportNameHeight), C(VePageHeader, REF_ReportNameTextParamId))
VESKDB_DEFINE_DESCRIPTOR(VePageHeaderLine, "FK_PageHeaderId", C(VePageHeaderLine, FK_PageHeaderId),
                         C(VePageHeaderLine, SequenceNumber), C(VePageHeaderLine, NameTextKey),
                         C(VePageHeaderLine, REF_NameTextParamId), C(VePageHeaderLine, REF_ValueTextParamId),
                         C(VePageHeaderLine, Height))
VESKDB_DEFINE_KEYLESS_DESCRIPTOR(VePageNumber, C(VePageNumber, REF_ReportElementId), C(VePageNumber, REF_TextParamId),
                                 C(VePageNumber, TextKey))
VESKDB_DEFINE_KEYLESS_DESCRIPTOR(VeFooterLeft, C(VeFooterLeft, REF_ReportElementId), C(VeFooterLeft, REF_TextParamId))
VESKDB_DEFINE_KEYLESS_DESCRIPTOR(VeFooterCenter, C(VeFooterCenter, REF_ReportElementId),
                                 C(VeFooterCenter, REF_TextParamId), C(VeFooterCenter, TextKey))
VESKDB_DEFINE_KEYLESS_DESCRIPTOR(VeFooterRight, C(VeFooterRight, REF_ReportElementId),
                                 C(VeFooterRight, REF_TextParamId))
#if VESKDB_SCHEMA >= 200
VESKDB_DEFINE_DESCRIPTOR(VeFooterRightText, nullptr, C(VeFooterRightText, NoCorrectionKey),
                         C(VeFooterRightText, TCCorrectionKey), C(VeFooterRightText, InstrumentCorrectionKey),
                         C(VeFooterRightText, BothCorrectionKey))
#endif

// ---- front page ------------------------------------------------------------------------------

VESKDB_DEFINE_KEYLESS_DESCRIPTOR(VeFrontPageLogo, C(VeFrontPageLogo, REF_ReportElementId),
                                 C(VeFrontPageLogo, Height), C(VeFrontPageLogo, Path))
VESKDB_DEFINE_DESCRIPTOR(VeFrontPageTitleLine, nullptr, C(VeFrontPageTitleLine, SequenceNumber),
                         C(VeFrontPageTitleLine, LineHeight), C(VeFrontPageTitleLine, REF_TextParamId))
VESKDB_DEFINE_KEYLESS_DESCRIPTOR(VeFrontPageReportName, C(VeFrontPageReportName, REF_ReportElementId),
                                 C(VeFrontPageReportName, REF_TextParamId), C(VeFrontPageReportName, Height))
VESKDB_DEFINE_DESCRIPTOR(VeFrontPageInfoBlock, nullptr, C(VeFrontPageInfoBlock, Description),
                         C(VeFrontPageInfoBlock, SequenceNumber), C(VeFrontPageInfoBlock, UseBorder),
                         C(VeFrontPageInfoBlock, BorderColor), C(VeFrontPageInfoBlock, BorderWidth),
                         C(VeFrontPageInfoBlock, BorderIndentTop), C(VeFrontPageInfoBlock, BorderIndentBottom),
                         C(VeFrontPageInfoBlock, BorderIndentLeft), C(VeFrontPageInfoBlock, BorderIndentRight))
VESKDB_DEFINE_DESCRIPTOR(VeFrontPageInfoLine, "FK_FrontPageInfoBlockId",
                         C(VeFrontPageInfoLine, FK_FrontPageInfoBlockId), C(VeFrontPageInfoLine, LineId),
                         C(VeFrontPageInfoLine, SequenceNumber), C(VeFrontPageInfoLine, NameTextKey),
                         C(VeFrontPageInfoLine, REF_NameTextParamId), C(VeFrontPageInfoLine, REF_ValueTextParamId),
                         C(VeFrontPageInfoLine, Height))

// ---- result, approval, declaration -----------------------------------------------------------

VESKDB_DEFINE_KEYLESS_DESCRIPTOR(VeResult, C(VeResult, REF_ReportElementId), C(VeResult, NameTextKey),
                                 C(VeResult, REF_NameTextParamId), C(VeResult, REF_ValueTextParamId),
                                 C(VeResult, Height), C(VeResult, UseValueBorder), C(VeResult, ValueBorderColor),
                                 C(VeResult, ValueBorderWidth), C(VeResult, REF_PassValueTextParamId),
                                 C(VeResult, REF_FailValueTextParamId), C(VeResult, REF_DeterminValueTextParamId))
VESKDB_DEFINE_KEYLESS_DESCRIPTOR(VeApprovalInfo, C(VeApprovalInfo, REF_ReportElementId), C(VeApprovalInfo, Height),
                                 C(VeApprovalInfo, REF_TextParamId))
VESKDB_DEFINE_KEYLESS_DESCRIPTOR(VeApproval, C(VeApproval, REF_ReportElementId), C(VeApproval, REF_TextParamId),
                                 C(VeApproval, TextKey), C(VeApproval, Height), C(VeApproval, UseBorder),
                                 C(VeApproval, BorderColor), C(VeApproval, BorderWidth))
VESKDB_DEFINE_KEYLESS_DESCRIPTOR(
    VeDeclaration, C(VeDeclaration, REF_ReportElementId), C(VeDeclaration, REF_TitleId),
    C(VeDeclaration, ResultNameTextKey), C(VeDeclaration, ResultValueTextKey),
    C(VeDeclaration, REF_ResultNameTextParamId), C(VeDeclaration, REF_ResultValueTextParamId),
    C(VeDeclaration, EngineerNameTextKey), C(VeDeclaration, REF_EngineerNameTextParamId),
    C(VeDeclaration, REF_EngineerValueTextParamId), C(VeDeclaration, ApprovedTextKey),
    C(VeDeclaration, REF_ApprovedTextParamId), C(VeDeclaration, EngineerDateTextKey),
    C(VeDeclaration, REF_EngineerDateTextParamId), C(VeDeclaration, REF_EngineerDateValueTextParamId),
    C(VeDeclaration, SignNameTextKey), C(VeDeclaration, REF_SignNameTextParamId),
    C(VeDeclaration, REF_SignValueTextParamId), C(VeDeclaration, SignDateTextKey),
    C(VeDeclaration, REF_SignDateNameTextParamId), C(VeDeclaration, REF_SignDateValueTextParamId),
    C(VeDeclaration, PrintTextKey), C(VeDeclaration, REF_PrintNameTextParamId),
    C(VeDeclaration, REF_PrintValueTextParamId), C(VeDeclaration, Height), C(VeDeclaration, PictureHeight),
    C(VeDeclaration, PictureWidth))
VESKDB_DEFINE_DESCRIPTOR(VeDeclarationLine, nullptr, C(VeDeclarationLine, SequenceNumber),
                         C(VeDeclarationLine, REF_TextParamId), C(VeDeclarationLine, TextKey))

// ---- pictures and trends ---------------------------------------------------------------------

VESKDB_DEFINE_KEYLESS_DESCRIPTOR(VeAppliancePicture, C(VeAppliancePicture, REF_ReportElementId),
                                 C(VeAppliancePicture, REF_TitleId), C(VeAppliancePicture, Height),
                                 C(VeAppliancePicture, NoteHeight), C(VeAppliancePicture, NoteTextKey),
                                 C(VeAppliancePicture, REF_NoteNameTextParamId),
                                 C(VeAppliancePicture, REF_NoteValueTextParamId))
VESKDB_DEFINE_DESCRIPTOR(VeThermalImageTable, nullptr, C(VeThermalImageTable, BoxHeight))
VESKDB_DEFINE_DESCRIPTOR(VeThermalImage, nullptr, C(VeThermalImage, SequenceNumber), C(VeThermalImage, DescHeight),
                         C(VeThermalImage, REF_DescTextParamId), C(VeThermalImage, Path), C(VeThermalImage, Enabled))
VESKDB_DEFINE_DESCRIPTOR(VeTrend, nullptr, C(VeTrend, REF_TitleTextParamId), C(VeTrend, TitleTextKey),
                         C(VeTrend, Type))

#undef VESKDB_DEFINE_KEYLESS_DESCRIPTOR
#undef C

}  // namespace VESKDB_NS
