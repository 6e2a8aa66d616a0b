// The section creators of a report build: each appends the pages of one report section to the
// page document and stacks its objects on them from the body top; the layout paginates later.
#pragma once

#include "Generator/PacketTable.h"
#include "Generator/SimpleTable.h"
#include "Generator/StepTable.h"

#include <string>

namespace ReportTessel {
struct TableConfig;
struct TableData;
struct BlockTableConfig;
struct BlockTableData;
struct FrontPageTitleLine;
struct FrontPageInfoBlock;
struct FrontPageInfoLine;
struct DeclarationLine;
}  // namespace ReportTessel

namespace Generator {

// The three table placements every creator uses. Each makes the object on the page appended next,
// at y across the body, with a nominal height of 5 mm; `nextY` gets y + 5. The caller adds it.
CVertStepTable* PlaceStepTable(CRepDocument& document, double y, const ReportTessel::TableConfig& config,
                               const ReportTessel::TableData& data, double* nextY);
CNotes* PlaceNotes(CRepDocument& document, double y, const ReportTessel::TableConfig& config,
                   const ReportTessel::TableData& data, double* nextY);
CPacketTable* PlacePacketTable(CRepDocument& document, double y, const ReportTessel::BlockTableConfig& config,
                               const ReportTessel::BlockTableData& data, double* nextY);

// The front page and the second header page (section bit 0x02).
class CHeaderPagesCreator {
public:
    explicit CHeaderPagesCreator(CRepDocument* document) : document_(document) {}

    void Create();
    void CreateMainPage();
    void CreateSecondPage();

    CRepObject* CreateEquipmentClasses(double y, double* nextY);
    CRepObject* CreateSummaryOfReading(double y, double* nextY);
    CRepObject* CreateEngineerComments(double y, double* nextY);
    CRepObject* CreateDeclaration(double y, double* nextY);
    CSimpleTable* CreateInfoBlock(const ReportTessel::FrontPageInfoBlock& block, double y, double* nextY);

    static const ReportTessel::FrontPageTitleLine* FindTitleLine(const std::vector<ReportTessel::FrontPageTitleLine>& lines,
                                                                 int sequence);
    static const ReportTessel::FrontPageInfoBlock* FindInfoBlock(const std::vector<ReportTessel::FrontPageInfoBlock>& blocks,
                                                                 int sequence);
    static const ReportTessel::FrontPageInfoLine* FindInfoLine(const std::vector<ReportTessel::FrontPageInfoLine>& lines,
                                                               int sequence);
    static const ReportTessel::DeclarationLine* FindDeclarationLine(const std::vector<ReportTessel::DeclarationLine>& lines,
                                                                    int sequence);
    // The picture (pixels) scaled into the area less `inset` mm on each side, centred across, at
    // the area's top.
    static void FitLogo(double inset, const RepRect& area, const int pictureSize[2], RepRect& out);

private:
    CRepDocument* document_;
};

// The first summary page, the thermocouple location page and the second summary page (bit 0x04).
class CSummarySectionCreator {
public:
    explicit CSummarySectionCreator(CRepDocument* document) : document_(document) {}

    void Create();

    CRepObject* CreateSetupNotes(double y, double* nextY);
    CRepObject* CreateTestInstrument(double y, double* nextY);
    CRepObject* CreateApplianceInstrumentation(double y, double* nextY);
    CRepObject* CreateControllerOffset(double y, double* nextY);
    CRepObject* CreateSetpoitTemperatureAndTolerance(double y, double* nextY);
    CRepObject* CreateTestThermocouplesSerialNumbers(double y, double* nextY);
    CRepObject* CreateTCCorrectionFactors(double y, double* nextY);
    CRepObject* CreateRecorderCorrectionFactors(double y, double* nextY);
    CRepObject* CreateSurveyThermocoupleTempDuringMeasurementPeriod(double y, double* nextY);
    CRepObject* CreateSurveyThermocoupleDeviationsDuringMeasurementPeriod(double y, double* nextY);
    CRepObject* CreateSurveyControlThermocoupleTempDuringMeasurementPeriod(double y, double* nextY);
    CRepObject* CreateSurveyControlThermocoupleDeviationsDuringMeasurementPeriod(double y, double* nextY);
    CRepObject* CreateMaxDifferenceAcrossSurveyThermocouples(double y, double* nextY);
    CRepObject* CreateRampUpTime(double y, double* nextY);
    CRepObject* CreateLagTime(double y, double* nextY);
    CRepObject* CreateMonitoringThreshold(double y, double* nextY);
    CRepObject* CreateMaximumOver_UnderShutOnRamp(double y, double* nextY);

    CVertStepTable* CreateVertStepTable(double y, const ReportTessel::TableConfig& config,
                                        const ReportTessel::TableData& data);
    CPacketTable* CreatePacketTable(double y, const ReportTessel::BlockTableConfig& config,
                                    const ReportTessel::BlockTableData& data);

private:
    template <class Element>
    CRepObject* StepTable(const char* where, const char* name, double y, double* nextY);
    template <class Element>
    CRepObject* PacketTable(const char* where, const char* name, double y, double* nextY);

    CRepDocument* document_;
};

// The thermocouple location page: location block, dimensions table and comments.
class CLocationBlockPagesCreator {
public:
    explicit CLocationBlockPagesCreator(CRepDocument* document) : document_(document) {}

    void Create();
    // Null when the appliance picture is disabled.
    CRepObject* CreateThermocoupleLocations(double y, double* nextY);
    CRepObject* CreateDimensions(double y, double* nextY);
    CRepObject* CreateComments(double y, double* nextY);

private:
    CRepDocument* document_;
};

// One section page per measured-data table (bit 0x04, after the summary).
class CDataSectionCreator {
public:
    explicit CDataSectionCreator(CRepDocument* document) : document_(document) {}
    void Create();

private:
    CRepDocument* document_;
};

// The BAC5621 tables (bit 0x80): all but the last stacked on pages filled here, the last apart.
class CBAC5621SectionCreator {
public:
    explicit CBAC5621SectionCreator(CRepDocument* document) : document_(document) {}
    void Create();

private:
    CRepDocument* document_;
};

// One page of up to six thermal images in two columns and three rows (bit 0x20).
class CThermalImagesSectionCreator {
public:
    explicit CThermalImagesSectionCreator(CRepDocument* document) : document_(document) {}
    void Create();

private:
    CRepDocument* document_;
};

}  // namespace Generator
