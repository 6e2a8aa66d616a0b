// Pieces every table builder shares: styled cells, the block-table layout read and the store.
#pragma once

#include <memory>
#include <string>

#include "Docwright/Builders.h"
#include "Docwright/Docwright.h"
#include "Docwright/ReportText.h"
#include "Tessel/TableElements.h"

namespace Docwright::detail {

using ReportTessel::PositionedTableCell;
using ReportTessel::TableCell;
using ReportTessel::TextParamDef;

inline TableCell StyledCell(const std::string& text, const TextParamDef& style)
{
    TableCell cell;
    cell.Text = text;
    cell.UseTextParam = 1;
    cell.TextParam = style;
    return cell;
}

// A cell of a simple table under the header whose text key is `column`.
inline TableCell NamedCell(const char* column, const std::string& text, const TextParamDef& style)
{
    TableCell cell = StyledCell(text, style);
    cell.Column = column;
    return cell;
}

inline PositionedTableCell PlacedCell(int column, int row, const std::string& text, const TextParamDef& style)
{
    PositionedTableCell cell;
    static_cast<TableCell&>(cell) = StyledCell(text, style);
    cell.PositionX = column;
    cell.PositionY = row;
    return cell;
}

// One body column of a block table: the text key of its header cell in the layout, and the column
// the cell stands in within the document (what the shipped layout gives that header). The
// generator places the cell under the header of that name, wherever the layout puts it.
struct BlockColumn {
    const char* Name;
    int Position;
};

inline PositionedTableCell ColumnCell(const BlockColumn& column, int row, const std::string& text,
                                      const TextParamDef& style)
{
    PositionedTableCell cell = PlacedCell(column.Position, row, text, style);
    cell.Column = column.Name;
    return cell;
}

inline TextParamDef StyleOf(const VeskDb::VeTextParam* style)
{
    TextParamDef out;
    ToTextParamDef(&out, style);
    return out;
}

// The block-table layout of an element type, read and bound; the first non-zero code.
inline int ReadBlockLayout(int typeId, VeskDb::VeBlockTable* layout)
{
    if (const int rc = VeskDb::DbGetVeBlockTableByElem(layout, typeId); rc != CALC_OK) return rc;
    return VeskDb::DbBindVeBlockTable(layout);
}

// A text style read by its description and bound; the first non-zero code.
inline int ReadNamedStyle(const std::string& description, TextParamDef* out)
{
    VeskDb::VeTextParam style;
    if (const int rc = VeskDb::DbGetVeTextParam(&style, &description); rc != CALC_OK) return rc;
    if (const int rc = VeskDb::DbBindVeTextParam(&style); rc != CALC_OK) return rc;
    ToTextParamDef(out, &style);
    return CALC_OK;
}

// A block table of the element's type: the layout read, bound and converted, then filled by
// fill (given the element and the layout's cell style; it may answer a code), then stored. On
// any code or exception the element goes with its holder and nothing is stored.
template <class Element, class Fill>
int BuildBlockTable(ReportDocument* document, const VeskReportDef* definition, Fill fill)
{
    if (document == nullptr || definition == nullptr) return CALC_BAD_ARGUMENT;
    VeskDb::VeBlockTable layout;
    if (const int rc = ReadBlockLayout(Element::TYPE_ID, &layout); rc != CALC_OK) return rc;
    auto element = std::make_unique<Element>();
    ToBlockTableConfig(&element->Config, layout);
    const TextParamDef style = element->Config.TextParam;
    if (const int rc = fill(*element, style); rc != CALC_OK) return rc;
    document->SetElement(element.release());
    return CALC_OK;
}

// Whether a thermocouple's statistics saw any reading: only a reading gives them a time.
inline bool HasReadings(const Fetchwell::DeviationInfo& info) { return info.MinTime != 0; }

// The thermocouples of one type in the definition's order with their tags.
struct ListedTc {
    const VeskReportDef::Thermocouple* Tc;
    std::string Tag;
};

}  // namespace Docwright::detail
