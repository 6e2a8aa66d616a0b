// The description of one trend chart that the chart pages fill and the chart engine reads:
// title, fonts, colours, legend, traces with their two axes (the Y axis first) and the
// horizontal reference lines with tolerance marks. Times are seconds since 1970-01-01 UTC.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <utility>
#include <vector>

namespace Generator {

// The colour that means "paint nothing here".
constexpr COLORREF kNoColor = 0xFEFEFE;

struct ChartFont {
    std::string face = "Arial";
    int size = 10;  // points
    int charset = 238;
    int bold = 0;
    int italic = 0;
    int underline = 0;
    COLORREF textColor = 0;
    COLORREF backColor = 0xFFFFFF;
    // Title: 0 left, 1 centred, 2 right. Legend: 1 right of the plot, 2 below it.
    int align = 0;
};

struct ValueBandDef {
    std::string low;
    std::string high;
    COLORREF color = 0;
};

// Marker colours by value range.
struct ValueBands {
    int enabled = 0;
    std::vector<ValueBandDef> entries;
};

struct AxisDef {
    int visible = 1;
    int group = -1;  // index of the trace whose axis this one shares; -1 none
    int labelType = 100;
    int showAbsoluteRow = 1;
    int showElapsedRow = 0;
    int rangeMode = 0;  // 0 data, 1 from zero, 2 the fixed texts, 3 data widened by 40 % a side
    std::string rangeMin;
    std::string rangeMax;
    int scaleMode = 0;  // 0 nice, 1 exact, 2 spacing in mm, 100 fixed step, 101-108 time units
    double step = 10.0;
    std::string title;
    ValueBands bands;
};

struct TraceDef {
    TraceDef();
    std::pair<int, int> keyNumbers{0, -1};
    std::string key;
    std::string name;
    COLORREF color = 0xFF0000;
    int lineStyle = 0;
    int lineWidth = 0;  // pen width 0.28 mm x (lineWidth + 1)
    int markerMode = 0;  // 0 line, 1 line and markers, 2 markers
    int stepMode = 0;    // time X only: 1 draws steps
    int xRangeMode = 0;
    AxisDef yAxis;
    AxisDef xAxis;
    int reserved3 = 0;
    std::vector<std::string> reserved4;
    int fitKind = 0;  // 25 straight-line fit, 26 power-curve fit
    int numericX = 0;  // 0: X values are times
    std::string text1;
    std::string text2;
    int liveEnd = 0;  // below 100: a time trace extends its last point to now
    int reserved5 = 1;
    double reserved6 = 0;
};

struct ReferenceLine {
    double value = 0;
    double upper = 0;  // distance of the upper tolerance mark above the value
    double lower = 0;  // distance of the lower mark below the value
    COLORREF lineColor = 255;
    COLORREF markColor = 0;
    int width = 2;  // units of 0.28 mm
    std::vector<double> markTimes;
};

struct ChartSettings {
    ChartSettings();
    int reserved = 0;
    int xRangeMode = 0;
    std::string name;
    std::string title;
    int showTitle = 1;
    int showLegend = 0;
    int showXAxes = 1;
    int showYAxes = 1;
    int showHorzGrid = 1;
    int showVertGrid = 1;
    COLORREF reserved2 = 0xFFFFFF;
    COLORREF plotColor = 0xFFFFFF;
    COLORREF gridColor = 0;
    COLORREF frameColor = 0;
    ChartFont titleFont;
    ChartFont legendFont;
    std::string text1;
    std::string text2;
    std::string text3;
    std::vector<TraceDef> traces;
    std::vector<ReferenceLine> referenceLines;

    // Sets the mode here and in every trace already listed.
    void SetXRangeMode(int mode);
};

// The names the chart pages use for the same records.
using ChartDefinition = ChartSettings;
using ChartTrace = TraceDef;
using ChartScale = AxisDef;
using ChartMarker = ReferenceLine;

}  // namespace Generator
