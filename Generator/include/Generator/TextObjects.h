// Text report objects: the text style shared with table cells, the text box and the page
// number made at draw time.
#pragma once

#include "Generator/PageModel.h"
#include "Generator/TextLines.h"

#include <string>

namespace ReportTessel {
struct TextParamDef;
}

namespace Generator {

constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_NOPREFIX = 0x800;

// Text inset of text boxes and table cells, mm.
constexpr double kTextInsetX = 0.79;
constexpr double kTextInsetY = 0.53;
// Frame pen of a text box at factor 1, mm.
constexpr double kFramePenWidth = 0.28;

// Style of a text box or table cell. font.lfHeight holds the size in points (positive).
struct TextStyle {
    TextStyle();
    LOGFONTA font;
    int alignment = 0;  // DT_LEFT, DT_CENTER or DT_RIGHT; other bits are passed on
    COLORREF textColor = 0;
    COLORREF backColor = 0xFFFFFF;
    int fill = 0;
};

// Arial 10 pt, weight 400, everything else 0.
LOGFONTA DefaultReportFont();

// A report element's text style as a TextStyle (its word-break flag is not carried).
TextStyle ToTextStyle(const ReportTessel::TextParamDef& definition);

// The font of a style for the device: the height in points becomes -MulDiv(points, LOGPIXELSY, 72).
LOGFONTA DeviceFont(const LOGFONTA& pointFont, const DeviceContext& dc);

// Device rectangle of a millimetre rectangle: each edge RoundHalfUp of its conversion.
RECT ToDeviceRect(const DeviceContext& dc, double x, double y, double width, double height);
// The text area of a device rectangle: inset 0.79 mm left and right, 0.53 mm top and bottom.
RECT TextArea(const DeviceContext& dc, const RECT& r);

class CTextBox : public CRepObject {
public:
    CTextBox();

    void DrawContent(DeviceContext* dc) override;

    void SetText(const std::string& text) { text_ = text; }
    const std::string& GetText() const { return text_; }
    void SetFont(const LOGFONTA& font) { font_ = font; }
    const LOGFONTA& GetFont() const { return font_; }
    void SetFontSize(int points) { font_.lfHeight = points; }
    int GetFontSize() const { return font_.lfHeight; }
    void SetAlignment(int flags) { alignment_ = flags; }
    int GetAlignment() const { return alignment_; }
    void SetTextColor(COLORREF c) { textColor_ = c; }
    COLORREF GetTextColor() const { return textColor_; }
    void SetBackColor(COLORREF c) { backColor_ = c; }
    COLORREF GetBackColor() const { return backColor_; }
    void SetFrameColor(COLORREF c) { frameColor_ = c; }
    COLORREF GetFrameColor() const { return frameColor_; }
    void SetFillBackground(int fill) { fill_ = fill; }
    int GetFillBackground() const { return fill_; }
    void SetDrawFrame(int frame) { frame_ = frame; }
    int GetDrawFrame() const { return frame_; }
    void SetWordBreak(int wordBreak) { wordBreak_ = wordBreak; }
    int GetWordBreak() const { return wordBreak_; }
    // 1: the text is cut at the box's edges instead of running on below it.
    void SetClipText(int clip) { clipText_ = clip; }
    int GetClipText() const { return clipText_; }
    // 1: a text too tall for the box is drawn smaller, so that all of it stays inside; for boxes
    // of a fixed size that nothing may run out of.
    void SetShrinkToFit(int shrink) { shrinkToFit_ = shrink; }
    void SetFrameWidth(double factor) { frameWidth_ = factor; }
    void SetTextStyle(const TextStyle& style);
    TextStyle GetTextStyle() const;

    // The frame pen width on a device: RoundHalfUp(MmToDeviceX(0.28) x factor).
    int FramePenWidth(const DeviceContext& dc) const;
    // How much taller than one line the text runs once wrapped to the box's width, in mm: 0 for
    // a text that fits on one line. Measured on the measuring context; for creators that give a
    // box of one line's height the room its text needs.
    double ExtraWrappedHeight() const;

protected:
    void DrawBackgroundAndFrame(DeviceContext& dc, const RECT& r) const;

private:
    std::string text_;
    LOGFONTA font_;
    int alignment_ = 0;
    double frameWidth_ = 1.0;
    COLORREF textColor_ = 0;
    COLORREF backColor_ = 0xFFFFFF;
    COLORREF frameColor_ = 0;
    int fill_ = 0;
    int frame_ = 0;
    int wordBreak_ = 1;
    int clipText_ = 0;
    int shrinkToFit_ = 0;
};

// A text box whose text is made when it is drawn: the prefix, a space and the page number
// and/or the page count of the page document.
class CPageNumber : public CTextBox {
public:
    CPageNumber();

    void DrawContent(DeviceContext* dc) override;

    void SetPrefix(const std::string& prefix) { prefix_ = prefix; }
    void SetSeparator(const std::string& separator) { separator_ = separator; }
    // 0 the current page, 1 the page count, 2 both; other values as 0.
    void SetMode(int mode) { mode_ = mode; }
    int GetMode() const { return mode_; }

    // The text for page `current` (1-based) of `total`.
    std::string MakeText(int current, int total) const;

private:
    std::string prefix_;
    std::string separator_ = "/";
    int mode_ = 0;
};

}  // namespace Generator
