// The grid's window onto its lines: client size, line height, the top line and the horizontal
// scroll position, and the geometry of lines that follows from them. Pixels are client
// coordinates (the area below the heading); lines are the row tree's shown lines.
#pragma once

#include "FListTypes.h"

class FLViewport {
public:
    int TopLine() const { return m_topLine; }
    int ScrollX() const { return m_scrollX; }
    int ClientWidth() const { return m_clientWidth; }
    int ClientHeight() const { return m_clientHeight; }
    // The font's height plus external leading, as the view measured it.
    int LineHeight() const { return m_lineHeight; }
    int LinesPerRow() const { return m_linesPerRow; }

    void SetClientSize(int width, int height);
    void SetPosition(int topLine, int scrollX);
    void SetLineHeight(int lineHeight) { m_lineHeight = lineHeight; }
    // At least 1.
    void SetLinesPerRow(int lines);

    // Every shown row has the same height.
    int RowHeight() const { return m_lineHeight * m_linesPerRow + 4; }
    // Whole rows that fit the client height.
    int CountPerPage() const;
    // Keeps the position within what totalWidth pixels of columns and lineCount lines allow.
    void Clamp(int totalWidth, int lineCount);
    // A top line at or past the end moves onto the last line (lines went away under it).
    void KeepTopOnALine(int lineCount);

    // Where a line stands across totalWidth pixels of columns.
    FLRect LineRect(int line, int totalWidth) const;
    // The line under client y when it is one on screen (or the partly shown one below the last
    // whole one); -1 otherwise.
    int LineAt(int y, int lineCount) const;

    // Scrolls the least that brings line into the page.
    void RevealLine(int line);
    // Scrolls the least that brings a cell spanning [left, right) (client pixels) into the
    // width, keeping 10 pixels of margin except at the first column's left edge; a cell wider
    // than the client area shows its left part.
    void RevealSpan(int left, int right, bool firstColumn);

private:
    int m_topLine = 0;
    int m_scrollX = 0;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_lineHeight = 0;
    int m_linesPerRow = 1;
};
