// The grid's columns: their headings, widths, formats and colours, and which one shows the tree.
#pragma once

#include <string>
#include <vector>

#include "FListTypes.h"

class FLColumns {
public:
    int Count() const { return static_cast<int>(m_columns.size()); }
    // std::invalid_argument outside 0 .. Count() - 1.
    void Check(int column) const;
    XFList_Column& At(int column) { return m_columns[static_cast<size_t>(column)]; }
    const XFList_Column& At(int column) const { return m_columns[static_cast<size_t>(column)]; }
    const std::vector<XFList_Column>& All() const { return m_columns; }

    // Inserts at column (anything outside 0 .. Count() appends); returns where it went.
    int Insert(int column, const XFList_Column& c);
    void Erase(int column);
    // The heading as the list control handed it out: through a 200-character buffer.
    std::string Heading(int column) const;

    // Sum of the shown widths, and a column's left edge before scrolling (pixels).
    int TotalWidth() const;
    int Left(int column) const;

    // -1: no tree column.
    int TreeColumn() const { return m_treeColumn; }
    void SetTreeColumn(int column) { m_treeColumn = column; }
    // The column a new row's text, image and profile go to: the tree column, else the first.
    int TextColumn() const { return m_treeColumn < 0 ? 0 : m_treeColumn; }

private:
    std::vector<XFList_Column> m_columns;
    int m_treeColumn = -1;
};
