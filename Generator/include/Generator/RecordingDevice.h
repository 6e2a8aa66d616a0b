// A device context that records what is drawn on it, with a fixed-width font, for tests of
// everything that draws.
#pragma once

#include "Generator/DeviceContext.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Generator {

// One drawing call with the state it was made in.
struct DrawRecord {
    std::string op;         // "line", "polyline", "polygon", "rectangle", "ellipse", "fill", "text", "picture"
    std::vector<int> args;  // coordinates: line x1 y1 x2 y2; polyline and polygon x y of each point;
                            // shapes left top right bottom; text x y
    std::string text;       // text drawn
    std::vector<int> advances;
    unsigned options = 0;
    COLORREF fillColor = 0;  // "fill": its colour
    DcState state;
};

// Fixed-width recording font: a cell |lfHeight| units high (20 when lfHeight is 0), every
// character (cell height + 1) / 2 wide, so measured widths are easy to reason about.
class RecordingDevice final : public DeviceContext {
public:
    RecordingDevice(int dpiX = 96, int dpiY = 96, SIZE extent = SIZE{794, 1123}, bool printing = false);

    int LogPixelsX() const override { return dpiX_; }
    int LogPixelsY() const override { return dpiY_; }
    SIZE PageExtent() const override { return extent_; }
    bool IsPrinting() const override { return printing_; }

    void Polyline(const std::vector<POINT>& points) override;
    void Polygon(const std::vector<POINT>& points) override;
    void Rectangle(int left, int top, int right, int bottom) override;
    void Ellipse(int left, int top, int right, int bottom) override;
    void FillRect(const RECT& r, COLORREF colour) override;
    void TextOut(int x, int y, std::string_view text) override;
    void ExtTextOut(int x, int y, unsigned options, const RECT* clip, std::string_view text,
                    const std::vector<int>& advances) override;
    SIZE GetTextExtent(std::string_view text) override;
    std::vector<int> GetCharacterEnds(std::string_view text) override;
    void DrawPicture(const Picture& picture, const RECT& dest) override;

    // The characters measured by GetCharacterEnds so far: the work of breaking texts into lines.
    std::size_t MeasuredCharacters() const { return measuredCharacters_; }

    // Makes SaveDC fail, as a device that cannot save its state would.
    void SetSaveFails(bool fails) { saveFails_ = fails; }
    int SaveDC() override;

    const std::vector<DrawRecord>& Records() const { return records_; }
    // The records of one kind, in order.
    std::vector<DrawRecord> RecordsOf(std::string_view op) const;
    void ClearRecords() { records_.clear(); }

    // The recording font's cell height and character width for a font.
    static int CellHeight(const LOGFONTA& font);
    static int CharWidth(const LOGFONTA& font);

protected:
    void DrawLineSegment(POINT from, POINT to) override;

private:
    DrawRecord& Add(std::string op, std::vector<int> args);

    int dpiX_;
    int dpiY_;
    SIZE extent_;
    bool printing_;
    bool saveFails_ = false;
    std::size_t measuredCharacters_ = 0;
    std::vector<DrawRecord> records_;
};

}  // namespace Generator
