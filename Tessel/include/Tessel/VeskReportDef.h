// The report definition: everything the engineer entered for one survey report.
#pragma once

#include "platform/systemtime.h"
#include "platform/wintypes.h"

#include <limits>
#include <string>
#include <vector>

namespace ReportTessel {

// The sections a report holds: the bits of `VeskReportDef::ReportContent` (and of the output
// definition's copy). The report generator reads 0 as kHeaderPages alone.
namespace content {
enum Bits : int {
    kHeaderPages = 0x002,    // front page and second header page
    kSummary = 0x004,        // summary and data tables
    kSetpointCharts = 0x008, // one trend page per setpoint
    kEnergyTrend = 0x010,
    kThermalImages = 0x020,
    kSummaryChart = 0x040,   // the summary trend chart of all setpoints
    kBac5621 = 0x080,        // the BAC5621 section
    kRampUpTimes = 0x100,
    kLagTimes = 0x200,
    kControlTables = 0x400,  // the control thermocouples' temperature and deviation tables
};
}  // namespace content

// Where a report goes: the bits of `VeskReportDef::ReportTargets`.
namespace target {
enum Bits : int {
    kPdf = 1,
    kPrinter = 2,
};
}  // namespace target

// One plain record filled by the wizard and by profile and report files, read by the document
// creator, which writes back `Result` and `OutputFileName`. Texts are UTF-8; times are local
// time, and 1971-01-01 00:00:00.000 (platform::kTimeNotSet) means "not set". Every number the
// record does not give a default starts at 0. Copies are deep; lists are copied element by element.
//
// Some fields carry the name of their nested record type (`TestInstrument`, `BAC5621Analysis`);
// the field hides the type there, so name the type as `VeskReportDef::TestInstrumentRecord` (or
// `struct VeskReportDef::TestInstrument`).
struct VeskReportDef {
    // Values of `Result`.
    static constexpr int RESULT_AUTO = 0;  // the document creator decides and writes PASS or FAIL back
    static constexpr int RESULT_PASS = 1;
    static constexpr int RESULT_FAIL = 2;
    static constexpr int RESULT_TO_BE_DETERMINED = 3;

    struct TestInstrument {
        std::string Model;
        std::string Serial;
        std::string CalibrationCert;
        SYSTEMTIME CalibrationCertExp = platform::kTimeNotSet;  // expiry of the certificate

        bool operator==(const TestInstrument&) const = default;
    };
    using TestInstrumentRecord = struct TestInstrument;

    struct ApplianceInstrument {
        std::string Model;
        std::string Serial;
        std::string Description;
        SYSTEMTIME CalibrationDate = platform::kTimeNotSet;

        bool operator==(const ApplianceInstrument&) const = default;
    };

    struct DataSource {
        static constexpr int TYPE_DS1 = 0;  // slot of the first data source
        static constexpr int TYPE_DS2 = 1;  // slot of the second data source

        int Type = 0;        // TYPE_DS1 or TYPE_DS2
        int SourceType = 0;  // its kind of source: SOURCE_TYPE_OVLEN or _QUVO ("IxorPlugin.h"), or one registered
        // 1: the source path is CustomArchive. A folder of history files always uses
        // CustomArchive; an archive database with 0 leaves the path empty and its plug-in finds
        // the database itself.
        int UseCustomArchive = 0;
        std::string CustomArchive;
        std::string InstrumentName;
        std::string GroupName;
        int SmoothSampleCount = 10;
        int SteadySampleCount = 20;
        double SlopeThreshold = 0.2;  // slope below which the signal counts as steady

        bool operator==(const DataSource&) const = default;
    };

    struct Thermocouple {
        static constexpr int TYPE_NORMAL = 0;   // survey thermocouple
        static constexpr int TYPE_CONTROL = 1;  // control thermocouple

        int Type = 0;
        int SequenceNumber = 0;  // 0-based, shown plus 1
        int DataSourceType = 0;  // DataSource::TYPE_DS1 or TYPE_DS2
        std::string Channel;     // recorder channel or tag name
        std::string Serial;
        std::string PositionComment;

        bool operator==(const Thermocouple&) const = default;
    };

    // The tolerance band runs from Value + ToleranceLow to Value + ToleranceHigh.
    struct Setpoint {
        int SequenceNumber = 0;
        std::string Label;
        double Value = 0.0;
        double ToleranceHigh = 0.0;
        double ToleranceLow = 0.0;

        bool operator==(const Setpoint&) const = default;
    };

    // How a setpoint's stable start is found: the values StabilityStartDef::CriteriaType stores
    // (the criteria list's item values in the window).
    enum StabilityCriteria : int {
        kCriteriaRealTime = 0,     // a fixed start time
        kCriteriaElapsedTime = 1,  // a delay after every thermocouple is within tolerance
        kCriteriaAnalysis = 2,     // the stable period is searched in the readings
    };

    struct StabilityStartDef {
        int SpNumber = 0;  // setpoint sequence number
        // One of StabilityCriteria, stored as the number; another number reads as a delay.
        int CriteriaType = kCriteriaRealTime;
        // Type 0: the start time. Type 1: wMinute holds the delay in minutes.
        SYSTEMTIME Start = platform::kTimeNotSet;

        bool operator==(const StabilityStartDef&) const = default;
    };

    struct Correction {
        int SpSequenceNumber = 0;
        int TcSequenceNumber = 0;
        double Correction = 0.0;  // added to the readings

        bool operator==(const struct Correction&) const = default;
    };

    struct TrendLine {
        int Enabled = 0;
        int SpSequenceNumber = 0;
        int TcSequenceNumber = 0;
        int TcType = 0;  // Thermocouple::TYPE_NORMAL or TYPE_CONTROL

        bool operator==(const TrendLine&) const = default;
    };

    struct TemperatureRange {
        // From and ToleranceLow hold this when the range has no lower limit (stored as "NO_LIMIT").
        static constexpr double NO_LIMIT = std::numeric_limits<double>::lowest();

        // A tolerance band (a class's or a setpoint's) whose low end is not below its high end: no
        // reading can be inside it. A band without lower limit always holds readings.
        static constexpr bool HoldsNoReading(double low, double high) { return low != NO_LIMIT && !(low < high); }

        double From = 0.0;
        double To = 0.0;
        std::string Class;
        double ToleranceHigh = 0.0;
        double ToleranceLow = 0.0;

        bool operator==(const TemperatureRange&) const = default;
    };

    struct ControllerOffset {
        std::string Controller;
        double OffsetAsFound = 0.0;
        double OffsetAsLeft = 0.0;

        bool operator==(const ControllerOffset&) const = default;
    };

    struct ThermalImage {
        int SequenceNumber = 0;
        int Enabled = 0;
        std::string Description;
        std::string Path;

        bool operator==(const ThermalImage&) const = default;
    };

    struct LogoParam {
        int Type = 0;
        int Enabled = 0;
        std::string Path;

        bool operator==(const LogoParam&) const = default;
    };

    struct SetpointAdvancedVisualization {
        int HiHiValueColor = 0;
        int LoLoValueColor = 0;
        int UseSameHiHiValueColor = 0;

        bool operator==(const SetpointAdvancedVisualization&) const = default;
    };

    struct BAC5621Compare {
        int TcSequenceNumber = 0;   // survey thermocouple
        int CTcSequenceNumber = 0;  // control thermocouple

        bool operator==(const BAC5621Compare&) const = default;
    };

    struct BAC5621Analysis {
        int Enabled = 0;
        std::vector<BAC5621Compare> CompareList;

        bool operator==(const BAC5621Analysis&) const = default;
    };
    using BAC5621AnalysisRecord = struct BAC5621Analysis;

    // Returns every field to its default, as a newly constructed definition has it.
    void Reset();

    bool operator==(const VeskReportDef&) const = default;

    std::string ReportNumber;
    std::string CustomerName;
    std::string CustomerAddress;
    std::string ApplianceId;
    std::string ApplianceManufacturer;
    std::string ApplianceModel;
    std::string ApplianceSerial;
    std::string ApplianceClass;  // equipment class of the appliance
    std::string TestSpecification;
    std::string Engineer;
    std::string GeneratedBy;
    std::string InstrumentType;
    std::string CompanyName;
    std::string CompanyAddress;
    std::string CompanyInfo1;
    std::string CompanyInfo2;
    std::string FooterLeft;
    std::string FooterRight;
    int AppliancePictureEnabled = 0;  // 1: the report shows the appliance picture
    std::string AppliancePicture;     // path of the picture file
    std::string PictureNote;
    int ApplianceType = 0;  // 0 rectangular, 1 cylindrical
    double Size1 = 0.0;     // width (rectangular) or diameter (cylindrical)
    double Size2 = 0.0;     // height
    double Size3 = 0.0;     // depth (rectangular only)
    std::string DimensionUnit = "m";
    double MonitoringThreshold = 0.0;
    double StablePeriod = 0.0;
    std::string ReportLanguage;
    std::string DateFormat;
    std::string TimeFormat;
    std::string TemperatureUnit;
    std::string ApprovalInfo;
    SYSTEMTIME SurveyDate = platform::kTimeNotSet;
    int Result = RESULT_AUTO;
    std::string ProfileName;
    std::string PageFormatName;  // paper format, for example "A4"
    int Landscape = 0;           // 0 portrait, 1 landscape
    std::string PdfFilePath;     // folder for generated PDF files
    std::string OutputFileName;  // full path of the PDF the document creator chose last
    std::string PrinterName;
    int Copies = 0;
    int ReportTargets = 0;  // target::Bits
    int ReportContent = 0;  // content::Bits
    struct TestInstrument TestInstrument;
    DataSource DataSource1;
    DataSource DataSource2;
    int SampleStep = 2;
    double Voltage = 0.0;  // supply voltage of the energy trend
    int UseTcCorrection = 0;
    int UseInstrumentCorrection = 0;
    int OpenPdf = 0;
    SYSTEMTIME ReportStart = platform::kTimeNotSet;
    SYSTEMTIME ReportEnd = platform::kTimeNotSet;
    std::string BatchID;
    SYSTEMTIME GenerationTime = platform::kTimeNotSet;  // local time of the last successful generation
    bool ReportGenerated = false;
    int FloatPrecision = 0;  // decimals of numbers in the report; the program sets it from the profile
    SetpointAdvancedVisualization SetpointAV;
    std::vector<ApplianceInstrument> ApplianceInstrumentList;
    std::vector<std::string> SetupNoteList;
    std::vector<LogoParam> LogoList;
    std::vector<TemperatureRange> TemperatureRangeList;
    std::vector<ThermalImage> ThermalImageList;
    std::vector<ControllerOffset> ControllerOffsetList;
    std::vector<Setpoint> SetpointList;
    std::vector<Correction> TcCorrectionList;
    std::vector<Correction> InstrumentCorrectionList;
    std::vector<TrendLine> TrendLineList;
    std::vector<std::string> EnergyTrendList;  // energy-trend data points
    std::vector<std::string> EngineerCommentList;
    std::vector<Thermocouple> TcList;
    std::vector<StabilityStartDef> StabilityStartDefList;
    struct BAC5621Analysis BAC5621Analysis;
};

}  // namespace ReportTessel
