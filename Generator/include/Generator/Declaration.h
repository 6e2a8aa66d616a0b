// The declaration block: the framed, signed statement of the survey result on the second header
// page (title, result, declaration text, engineer, approval and signature, printed name).
#pragma once

#include "Generator/PictureObjects.h"
#include "Generator/SimpleTable.h"

#include <string>
#include <vector>

namespace Generator {

// An object of four columns and six rows; it does not split over pages.
class CDeclaration : public CRepObject {
public:
    CDeclaration();

    void DrawContent(DeviceContext* dc) override;
    // The grid's columns and rows are scaled to the new rectangle.
    void SetRect(double x, double y, double width, double height) override;

    // The title cell is filled with the title background colour; no other cell is filled.
    void SetTitle(const SimpleTableCell& cell);
    void SetResultName(const SimpleTableCell& cell) { SetTextCell(0, 1, cell); }
    void SetResultValue(const SimpleTableCell& cell) { SetTextCell(1, 1, cell); }
    void SetDeclarationText(const SimpleTableCell& cell) { SetTextCell(1, 2, cell); }
    void SetEngineerName(const SimpleTableCell& cell) { SetTextCell(0, 3, cell); }
    void SetEngineerValue(const SimpleTableCell& cell) { SetTextCell(1, 3, cell); }
    void SetEngineerDate(const SimpleTableCell& cell) { SetTextCell(3, 3, cell); }
    void SetApproved(const SimpleTableCell& cell) { SetTextCell(0, 4, cell); }
    void SetSigned(const SimpleTableCell& cell) { SetTextCell(1, 4, cell); }
    void SetSignedDate(const SimpleTableCell& cell) { SetTextCell(3, 4, cell); }
    void SetPrintedName(const SimpleTableCell& cell) { SetTextCell(1, 5, cell); }
    void SetPrintedValue(const SimpleTableCell& cell) { SetTextCell(2, 5, cell); }

    void SetTitleBackColor(COLORREF colour) { titleBackColor_ = colour; }
    COLORREF GetTitleBackColor() const { return titleBackColor_; }
    // Loads the signature; a missing or unreadable file leaves its cell blank.
    void SetPicture(const std::string& path) { picture_.LoadPicture(path); }
    const CPicture& GetPicture() const { return picture_.GetPicture(); }

    void GetColumnWidths(std::vector<double>& widths) const { widths = grid_.GetColumnWidths(); }
    void GetRowHeights(std::vector<double>& heights) const { heights = grid_.GetRowHeights(); }
    // The object's width (height) becomes the grid's.
    void SetColumnWidths(const std::vector<double>& widths);
    void SetRowHeights(const std::vector<double>& heights);
    // Rows below the title whose texts wrap beyond them grow to hold them; so does the block.
    void GrowRowsToText();

    const CSimpleTable& GetGrid() const { return grid_; }
    // Where the signature is drawn (mm), or a zero rectangle without a usable picture.
    RepRect SignatureRect() const;

private:
    void SetTextCell(int col, int row, const SimpleTableCell& cell);

    CSimpleTable grid_;
    CPictureBox picture_;
    int pictureColumn_ = 2;
    int pictureRow_ = 4;
    COLORREF backColor_ = RGB(255, 255, 255);
    COLORREF titleBackColor_ = RGB(200, 200, 200);
    COLORREF frameColor_ = RGB(0, 0, 0);
};

// The declaration block of the report document being built, at y across the body on the page the
// caller appends next; `nextY` gets its bottom. Throws VeskError::VeskException when the document
// has no declaration or a declaration line's sequence number lies outside the lines. The caller
// adds the block to the document.
CDeclaration* CreateDeclaration(CRepDocument& document, double y, double* nextY);

}  // namespace Generator
