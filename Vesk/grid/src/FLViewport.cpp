// The grid's window onto its lines: scrolling and line geometry.
#include "FLViewport.h"

#include <algorithm>

// Turns a top line, a sideways offset and a client size into line rectangles, hit tests and scroll
// moves. SetClientSize and SetPosition store their values unchecked, and the Reveal methods may
// overshoot the content, so Clamp has to follow them.
void FLViewport::SetClientSize(int width, int height)
{
    m_clientWidth = width;
    m_clientHeight = height;
}

void FLViewport::SetPosition(int topLine, int scrollX)
{
    m_topLine = topLine;
    m_scrollX = scrollX;
}

void FLViewport::SetLinesPerRow(int lines) { m_linesPerRow = std::max(1, lines); }

int FLViewport::CountPerPage() const
{
    const int h = RowHeight();
    return h > 0 ? std::max(0, m_clientHeight / h) : 0;
}

void FLViewport::Clamp(int totalWidth, int lineCount)
{
    const int maxX = std::max(0, totalWidth - m_clientWidth);
    m_scrollX = std::clamp(m_scrollX, 0, maxX);
    // A page counts as at least one line: 20 lines at 6 per page give a largest top of 14.
    const int maxTop = std::max(0, lineCount - std::max(1, CountPerPage()));
    m_topLine = std::clamp(m_topLine, 0, maxTop);
}

void FLViewport::KeepTopOnALine(int lineCount)
{
    if (m_topLine > 0 && m_topLine >= lineCount) m_topLine = std::max(0, lineCount - 1);
}

FLRect FLViewport::LineRect(int line, int totalWidth) const
{
    const int h = RowHeight();
    const int top = (line - m_topLine) * h;
    return {-m_scrollX, top, totalWidth - m_scrollX, top + h};
}

int FLViewport::LineAt(int y, int lineCount) const
{
    if (lineCount == 0 || m_topLine >= lineCount) return -1;
    const int h = RowHeight();
    if (y < 0 || h <= 0) return -1;
    const int line = m_topLine + y / h;
    // The extra line is the partly shown one: height 105 with rows of 20 accepts six lines, not
    // five.
    if (line >= m_topLine + CountPerPage() + 1 || line >= lineCount) return -1;
    return line;
}

void FLViewport::RevealLine(int line)
{
    const int perPage = std::max(1, CountPerPage());
    if (line < m_topLine) m_topLine = line;
    else if (line >= m_topLine + perPage) m_topLine = line - perPage + 1;
}

void FLViewport::RevealSpan(int left, int right, bool firstColumn)
{
    const int width = right - left;
    int dx = 0;
    if (left < 0) {
        dx = left - (firstColumn ? 0 : 10);
    } else if (right > m_clientWidth) {
        dx = right - m_clientWidth + 10;
        // For a span too wide to fit, dx becomes left - 10, so its start shows rather than its
        // end.
        if (width > m_clientWidth - 20) dx -= width - m_clientWidth + 20;
    }
    m_scrollX += dx;
}
