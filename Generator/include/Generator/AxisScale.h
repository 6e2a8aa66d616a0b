// One axis of a trend chart (gfScalePlate): a value range laid along a horizontal or vertical
// line from an origin, with its ticks, tick labels and title. Device units throughout.
#pragma once

#include "Generator/AxisLabels.h"
#include "Generator/TextBox.h"
#include "Generator/TimeStep.h"

#include <string>
#include <utility>
#include <vector>

namespace Generator {

// Step choices of a scale.
constexpr int SCALE_NICE = 0;
constexpr int SCALE_EXACT = 1;
constexpr int SCALE_SPACING = 2;
constexpr int SCALE_FIXED = 3;
constexpr int SCALE_TIME_STEPS = 4;

struct ScaleTick {
    double position = 0;  // origin coordinate - f x length, f the value's fraction of the range
    double value = 0;
};

class gfScalePlate {
public:
    // The most ticks one scale computes; a step that would make more is widened so that the
    // ticks still run over the whole range.
    static constexpr int kMaxTicks = 2000;

    gfScalePlate();

    // Sets the label size and the label font height (points to device units, negative).
    void SetLabelSize(int points);
    int GetLabelSize() const { return labelSize_; }
    void SetRange(double min, double max)
    {
        min_ = min;
        max_ = max;
    }
    double GetMin() const { return min_; }
    double GetMax() const { return max_; }
    void SetLength(double length) { length_ = length; }
    double GetLength() const { return length_; }
    // 0 horizontal, 1 vertical.
    void SetOrientation(int orientation) { orientation_ = orientation; }
    int GetOrientation() const { return orientation_; }
    // 0 labels left of a vertical axis (below a horizontal one), 1 right of a vertical axis.
    void SetSide(int side) { side_ = side; }
    int GetSide() const { return side_; }
    void SetType(int type) { type_ = type; }
    int GetType() const { return type_; }
    void SetLabelType(int labelType) { labelType_ = labelType; }
    int GetLabelType() const { return labelType_; }
    void SetZoom(double zoom) { zoom_ = zoom; }
    double GetZoom() const { return zoom_; }
    void SetOrigin(double x, double y) { origin_ = PointD{x, y}; }
    PointD GetOrigin() const { return origin_; }
    // The axis colour and the label text colour.
    void SetColor(COLORREF colour);
    COLORREF GetColor() const { return colour_; }
    void SetTickSpacing(double spacing);
    void SetFixedStep(double step);
    void SetStepDefinition(const CStepDefinition& definition) { stepDefinition_ = definition; }
    const CStepDefinition& GetStepDefinition() const { return stepDefinition_; }
    void SetTitle(const std::string& title) { title_ = title; }
    void SetTitleFont(const LOGFONTA& font) { titleFont_ = font; }
    void SetAbsoluteRow(int flag) { absoluteRow_ = flag; }
    void SetElapsedRow(int flag) { elapsedRow_ = flag; }
    void SetLabelFormats(const LabelFormats& formats) { formats_ = formats; }
    const LabelFormats& GetLabelFormats() const { return formats_; }
    const LOGFONTA& GetLabelFont() const { return label_.font; }

    double ValueToPos(double value) const;
    double PosToValue(double pos) const;
    // The device coordinate (x of a horizontal, y of a vertical scale) of a tick at the zoom.
    double TickCoordinate(const ScaleTick& tick) const;
    // The device coordinate of a value at the zoom.
    double ValueCoordinate(double value) const;

    double GetStep(int type) const;
    void CalcTicks();
    std::vector<ScaleTick> GetTicks();
    const std::vector<ScaleTick>& Ticks() const { return ticks_; }
    // Measures labels and title: the box the scale occupies (also stored).
    RectD GetBoundingBox();
    void Draw(DeviceContext& dc);

    std::string FormatLabel(double value) const { return Generator::FormatLabel(labelType_, value, formats_); }
    // Widths of the date and time parts of the label of t, in the label font at zoom 1.
    std::pair<int, int> MeasureDateTime(double t) const;

private:
    struct LabelBox {
        double left = 0;
        double top = 0;
        double right = 0;
        double bottom = 0;
    };

    double OriginCoordinate() const { return orientation_ == 1 ? origin_.y : origin_.x; }
    double TickLengthX() const;
    double TickLengthY() const;
    double LabelHeight() const;
    // The value of the last decimal a numeric label of this range shows at its largest end.
    double LabelResolution() const;
    // Widest label width among the given values, date and time parts taken apart for type 0.
    double WidestLabel(const std::vector<double>& values, double zoom) const;
    PointD PlaceLabel(double x, double y, double width, double height) const;
    void DrawAxis(DeviceContext& dc) const;
    void DrawLabels(DeviceContext& dc, bool elapsed, bool withTitle);
    void DrawTitle(DeviceContext& dc);

    gfText label_;
    int labelSize_ = 8;
    double min_ = 0;
    double max_ = 100;
    double length_;
    RectD box_;
    int orientation_ = 0;
    int type_ = SCALE_EXACT;
    int side_ = 0;
    int labelType_ = LABEL_NUMERIC;
    double zoom_ = 1.0;
    PointD origin_;
    COLORREF colour_ = 0;
    double tickSpacing_;
    double fixedStep_ = 100;
    CStepDefinition stepDefinition_;
    std::vector<ScaleTick> ticks_;
    double tickLength_ = 100;  // hundredths of a millimetre
    std::string title_;
    LOGFONTA titleFont_;
    int absoluteRow_ = 1;
    int elapsedRow_ = 0;
    LabelFormats formats_{"dd/MM/yy", "hh:mm:ss", "AM", "PM"};
};

// d x ceil(|a| / d) with d = 10^e x base, e the decimal exponent of a; the sign of a.
double NiceNumber(double a, double base);

}  // namespace Generator
