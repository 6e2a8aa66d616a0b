// The library's view of the report-layout records, their readers and their table descriptors.
#pragma once

#include "Families.h"

#include "VeskDb/LayoutRecords.inc"
#include "VeskDb/LayoutFunctions.inc"

namespace VESKDB_NS {

// The descriptors of the layout tables (defined in LayoutTables.cpp). Each names the table's
// owner column where it has one; the tables without PK_Id have no key.
template <> const TableDef<VeReportElement>& Table<VeReportElement>();
// The general Table<T>() is declared without a body, so the statement and row templates work for a
// record type only through its own specialization, which must be declared before the first use.
template <> const TableDef<VeTextParam>& Table<VeTextParam>();
// TableRow keeps the returned reference as long as it lives, so a definition must return an object
// that outlives every row, not a local one.
template <> const TableDef<VeTable>& Table<VeTable>();
template <> const TableDef<VeTableTitle>& Table<VeTableTitle>();
template <> const TableDef<VeTableColHeader>& Table<VeTableColHeader>();
template <> const TableDef<VeBlockTable>& Table<VeBlockTable>();
template <> const TableDef<VeBlockTableTitle>& Table<VeBlockTableTitle>();
template <> const TableDef<VeBlockHeaderCell>& Table<VeBlockHeaderCell>();
template <> const TableDef<VeBlockCellUnion>& Table<VeBlockCellUnion>();
// Cells match columns by position: a descriptor with a key and three columns fills select columns
// 1 to 4, key first, but its insert takes only parameters 1 to 3.
template <> const TableDef<VePageHeader>& Table<VePageHeader>();
template <> const TableDef<VePageHeaderLine>& Table<VePageHeaderLine>();
template <> const TableDef<VePageNumber>& Table<VePageNumber>();
template <> const TableDef<VeFooterLeft>& Table<VeFooterLeft>();
template <> const TableDef<VeFooterCenter>& Table<VeFooterCenter>();
template <> const TableDef<VeFooterRight>& Table<VeFooterRight>();
#if VESKDB_SCHEMA >= 200
// Code that names this descriptor needs the same schema condition: a build with 199 has no such
// declaration.
template <> const TableDef<VeFooterRightText>& Table<VeFooterRightText>();
#endif
template <> const TableDef<VeFrontPageLogo>& Table<VeFrontPageLogo>();
template <> const TableDef<VeFrontPageTitleLine>& Table<VeFrontPageTitleLine>();
template <> const TableDef<VeFrontPageReportName>& Table<VeFrontPageReportName>();
template <> const TableDef<VeFrontPageInfoBlock>& Table<VeFrontPageInfoBlock>();
template <> const TableDef<VeFrontPageInfoLine>& Table<VeFrontPageInfoLine>();
template <> const TableDef<VeResult>& Table<VeResult>();
template <> const TableDef<VeApprovalInfo>& Table<VeApprovalInfo>();
template <> const TableDef<VeApproval>& Table<VeApproval>();
template <> const TableDef<VeDeclaration>& Table<VeDeclaration>();
template <> const TableDef<VeDeclarationLine>& Table<VeDeclarationLine>();
template <> const TableDef<VeAppliancePicture>& Table<VeAppliancePicture>();
template <> const TableDef<VeThermalImageTable>& Table<VeThermalImageTable>();
template <> const TableDef<VeThermalImage>& Table<VeThermalImage>();
// The record member's type picks how a column is bound: an int goes as a long, and an empty string
// is written as NULL.
template <> const TableDef<VeTrend>& Table<VeTrend>();

}  // namespace VESKDB_NS
