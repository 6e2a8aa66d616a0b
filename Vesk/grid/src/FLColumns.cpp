// The grid's columns.
#include "FLColumns.h"

#include <stdexcept>

// Keeps the grid's columns from left to right and derives headings, widths and left edges from
// that order. Check throws for an index outside 0 to Count() - 1.
void FLColumns::Check(int column) const
{
    if (column < 0 || column >= Count()) throw std::invalid_argument("column out of range");
}

int FLColumns::Insert(int column, const XFList_Column& c)
{
    // A position out of range appends; the returned index tells where the column really went.
    if (column < 0 || column > Count()) column = Count();
    m_columns.insert(m_columns.begin() + column, c);
    return column;
}

void FLColumns::Erase(int column)
{
    m_columns.erase(m_columns.begin() + column);
    if (m_treeColumn >= Count()) m_treeColumn = -1;
}

std::string FLColumns::Heading(int column) const
{
    Check(column);
    const std::string& h = At(column).heading;
    if (h.size() <= 199) return h;
    // Steps back over UTF-8 continuation bytes so that no character is split: a two-byte character
    // starting at byte 198 is dropped whole and 198 bytes remain.
    size_t cut = 199;
    while (cut > 0 && (static_cast<unsigned char>(h[cut]) & 0xc0) == 0x80) --cut;
    return h.substr(0, cut);
}

int FLColumns::TotalWidth() const
{
    int w = 0;
    for (const auto& c : m_columns) w += c.shownWidth;
    return w;
}

int FLColumns::Left(int column) const
{
    int x = 0;
    for (int c = 0; c < column; ++c) x += At(c).shownWidth;
    return x;
}
