// Front-page, page-header, result, declaration, picture, trend and thermal-image elements.
#pragma once

#include "Tessel/ReportElement.h"
#include "Tessel/TableBlocks.h"
#include "Tessel/TextParamDef.h"
#include "Tessel/TrendValues.h"

#include "platform/systemtime.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ReportTessel {

// Times of these records are local times; a time nobody set holds platform::kTimeNotSet.

struct FrontPageTitleLine {
    int SequenceNumber = 0;
    std::string Text;
    double LineHeight = 0.0;  // mm
    TextParamDef TextParam;

    bool operator==(const FrontPageTitleLine&) const = default;
};

// SequenceNumber picks the value the document creator shows: 0 ReportNumber, 1 CustomerName,
// 2 ApplianceId, 3 ApplianceClass.
struct PageHeaderLine {
    int SequenceNumber = 0;
    double Height = 0.0;
    TextParamDef NameTextParam;
    TextParamDef ValueTextParam;
    std::string Name;
    std::string Value;

    bool operator==(const PageHeaderLine&) const = default;
};

// LineId picks the value the document creator shows: 0 ReportNumber, 1 CustomerName,
// 2 CustomerAddress, 3 ApplianceId, 4 ApplianceManufacturer, 5 ApplianceModel,
// 6 ApplianceSerial, 7 InstrumentType, 8 TestSpecification, 9 ReportStart, 10 ReportEnd,
// 11 instrument and group of the first data source, 12 SurveyDate (next survey due), 13 Engineer,
// 14 GeneratedBy, 15 the result text.
struct FrontPageInfoLine {
    int LineId = 0;
    int SequenceNumber = 0;
    std::string Name;
    std::string Value;
    double Height = 0.0;
    TextParamDef NameTextParam;
    TextParamDef ValueTextParam;

    bool operator==(const FrontPageInfoLine&) const = default;
};

struct FrontPageInfoBlock {
    int SequenceNumber = 0;
    int UseBorder = 0;
    int BorderColor = 0;  // COLORREF
    double BorderWidth = 0.0;
    double BorderIndentTop = 0.0;
    double BorderIndentBottom = 0.0;
    double BorderIndentLeft = 0.0;
    double BorderIndentRight = 0.0;
    std::vector<FrontPageInfoLine> Lines;

    bool operator==(const FrontPageInfoBlock&) const = default;
};

struct DeclarationLine {
    int SequenceNumber = 0;
    TextParamDef TextParam;
    std::string Text;

    bool operator==(const DeclarationLine&) const = default;
};

// The instant a chart time stands for: milliseconds since 1601-01-01 UTC, as the plug-in contract
// gives instants; kNoInstant for a time nobody set. Charts place their points, marks and range on
// instants and name them by the recording's clock only when they label them, so an hour a clock
// shows twice is two hours on the chart.
inline constexpr std::int64_t kNoInstant = 0;

// One plotted line; the times of its values are instants (see kNoInstant), not clock fields.
struct TrendLine {
    std::string Name;
    TrendValues Values;

    bool operator==(const TrendLine&) const = default;
};

struct TrendSetpointInfo {
    double SetpointValue = 0.0;
    double ToleranceLow = 0.0;
    double ToleranceHigh = 0.0;
    std::int64_t StartTime = kNoInstant;
    std::int64_t MiddleTime = kNoInstant;
    std::int64_t EndTime = kNoInstant;

    bool operator==(const TrendSetpointInfo&) const = default;
};

// One setpoint chart.
struct Trend {
    std::string Name;
    TextParamDef TextParam;
    double SetpointValue = 0.0;
    double ToleranceLow = 0.0;
    double ToleranceHigh = 0.0;
    std::int64_t StartTime = kNoInstant;
    std::int64_t MiddleTime = kNoInstant;
    std::int64_t EndTime = kNoInstant;
    std::int64_t MarkTime1 = kNoInstant;  // the chart's range
    std::int64_t MarkTime2 = kNoInstant;
    std::vector<TrendLine> Lines;

    bool operator==(const Trend&) const = default;
};

struct SummaryTrend {
    std::int64_t StartTime = kNoInstant;
    std::int64_t EndTime = kNoInstant;
    std::vector<TrendSetpointInfo> SetpointInfos;
    std::vector<TrendLine> Lines;

    bool operator==(const SummaryTrend&) const = default;
};

struct ThermalImage {
    int SequenceNumber = 0;
    std::string Description;
    TextParamDef DescTextParam;
    std::string Path;

    bool operator==(const ThermalImage&) const = default;
};

class FrontPageTitleList : public ReportElement {
public:
    static constexpr int TYPE_ID = 10;
    FrontPageTitleList();

    bool operator==(const FrontPageTitleList&) const = default;

    std::vector<FrontPageTitleLine> Lines;
};

class PageHeader : public ReportElement {
public:
    static constexpr int TYPE_ID = 20;
    PageHeader();

    bool operator==(const PageHeader&) const = default;

    std::string LogoPath;  // from the definition's logo of type 1
    int LogoEnabled = 0;
    std::string ReportName;
    double ReportNameHeight = 0.0;
    TextParamDef ReportNameTextParam;
    std::vector<PageHeaderLine> Lines;
};

class FrontPageInfo : public ReportElement {
public:
    static constexpr int TYPE_ID = 70;
    FrontPageInfo();

    bool operator==(const FrontPageInfo&) const = default;

    std::vector<FrontPageInfoBlock> Blocks;
};

// The document creator builds no element 80; the result reaches the report through the
// declaration and front-page line 15.
class Result : public ReportElement {
public:
    static constexpr int TYPE_ID = 80;
    Result();

    bool operator==(const Result&) const = default;

    std::string Name;
    std::string Value;
    TextParamDef NameTextParam;
    TextParamDef ValueTextParam;
    double Height = 0.0;
    int UseValueBorder = 0;
    int ValueBorderColor = 0;  // COLORREF
    double ValueBorderWidth = 0.0;
};

class Declaration : public ReportElement {
public:
    static constexpr int TYPE_ID = 130;
    Declaration();

    bool operator==(const Declaration&) const = default;

    TableTitle Title;
    std::string ResultName;
    std::string ResultValue;
    TextParamDef ResultNameTextParam;
    TextParamDef ResultValueTextParam;
    std::string EngineerName;
    std::string EngineerValue;
    TextParamDef EngineerNameTextParam;
    TextParamDef EngineerValueTextParam;
    std::string EngineerDate;
    TextParamDef EngineerDateTextParam;
    std::string Approved;
    TextParamDef ApprovedTextParam;
    std::string Signed;
    TextParamDef SignedTextParam;
    std::string SignedDate;
    TextParamDef SignedDateTextParam;
    std::string PrintedName;
    std::string PrintedValue;
    TextParamDef PrintedNameTextParam;
    TextParamDef PrintedValueTextParam;
    double Height = 0.0;  // height of the block, mm
    double PictureHeight = 0.0;
    std::string SignaturePath;
    std::vector<DeclarationLine> Lines;
};

class AppliancePicture : public ReportElement {
public:
    static constexpr int TYPE_ID = 240;
    AppliancePicture();

    bool operator==(const AppliancePicture&) const = default;

    TableTitle Title;
    double PictureHeight = 0.0;
    double NoteHeight = 0.0;
    std::string NoteName;
    std::string NoteText;
    TextParamDef NoteNameTextParam;
    TextParamDef NoteValueTextParam;
    std::string PicturePath;
    int PictureEnabled = 0;  // 0: the element carries no picture
};

class TrendList : public ReportElement {
public:
    static constexpr int TYPE_ID = 330;
    TrendList();

    bool operator==(const TrendList&) const = default;

    std::string Title;
    TextParamDef TextParam;
    std::vector<Trend> Trends;  // one chart per setpoint
    SummaryTrend Summary;
    std::string NoDataText;  // what a chart without readings says instead
    // How a chart's time label of an hour the recording's clock shows twice names its pass: "$Time"
    // the time, "$Offset" the clock's offset then ("+02:00"); empty: the time alone.
    std::string RepeatedTimeText;
};

class EnergyTrend : public ReportElement {
public:
    static constexpr int TYPE_ID = 340;
    EnergyTrend();

    bool operator==(const EnergyTrend&) const = default;

    std::string Title;
    TextParamDef TextParam;
    std::int64_t StartTime = kNoInstant;
    std::int64_t EndTime = kNoInstant;
    std::vector<TrendLine> Lines;
    std::string NoDataText;  // what the chart says when no line holds a reading
    std::string RepeatedTimeText;  // as TrendList's
};

class ThermalImageList : public ReportElement {
public:
    static constexpr int TYPE_ID = 350;
    ThermalImageList();

    bool operator==(const ThermalImageList&) const = default;

    double DescHeight = 0.0;
    double BoxHeight = 0.0;
    std::vector<ThermalImage> Images;
};

}  // namespace ReportTessel
