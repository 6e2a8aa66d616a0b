// The complete sample report the generator's report tests and benchmark build.
#include "SampleReport.h"

#include "TestFiles.h"
#include "Tessel/Tessel.h"

namespace GeneratorTest {

namespace {

// The comma fold runs the lambda once per listed type, left to right, so elements are set in the
// order of the template arguments. A type whose TYPE_ID equals skipType is not even constructed.
template <class... Elements>
void AddAll(ReportTessel::ReportDocument& document, int skipType)
{
    (
        [&] {
            if (Elements::TYPE_ID != skipType) document.SetElement(new Elements());
        }(),
        ...);
}

}  // namespace

// The side margins leave 210 - 10 - 20 = 180 mm of the page width.
ReportTessel::OutputDef SampleOutputDef()
{
    ReportTessel::OutputDef out;
    out.PageFormatName = "A4";
    out.Width = 210;
    out.Height = 297;
    out.MarginLeft = 10;
    out.MarginRight = 20;
    out.MarginTop = 5;
    out.MarginBottom = 5;
    out.HeaderHeight = 35;
    out.HeaderBottomMargin = 5;
    out.FooterHeight = 20;
    // Sets the low eleven bits, 0 to 10.
    out.ReportContent = 0x7FF;
    out.ObjSpacing = 5;
    out.Copies = 1;
    return out;
}

std::unique_ptr<ReportTessel::ReportDocument> MakeSampleReport(const std::string& pictureFolder, int skipType)
{
    using namespace ReportTessel;
    auto document = std::make_unique<ReportDocument>();
    {
        // Must be alive while AddAll runs the element constructors; the enclosing block ends it
        // before the document is set up further.
        ElementConstructorScope on(true);
        AddAll<FrontPageLogo, FrontPageTitleList, PageHeader, PageFooterLeft, PageFooterCenter, PageFooterRight,
               FrontPageReportName, FrontPageInfo, Result, ApprovalInfo, Approval, PageNumber, EquipmentClass,
               Declaration, SetupNote, TestInstrument, ApplianceInstrumentation, EngineerComment, ControllerOffset,
               SetpointTolerance, TcSerial, SummaryReading, TcCorrection, InstrumentCorrection, AppliancePicture,
               Dimension, LocationComment, TcTemperature, TcDeviation, TcMaxDiff, Threshold, MaxOverShoot,
               DataTableList, TrendList, EnergyTrend, ThermalImageList, BAC5621TableList, RampUpTimeTable,
               LagTimeTable, CTcTemperature, CTcDeviation>(*document, skipType);
    }
    const OutputDef out = SampleOutputDef();
    document->SetOutputDef(&out);
    // The page setup is already in place here, so both kinds of report share it; this path writes
    // no files.
    if (pictureFolder.empty()) return document;

    // The names are fixed, so reports built in the same folder point to the same three files.
    const std::string logo = pictureFolder + "/logo.png";
    const std::string plan = pictureFolder + "/locations.jpg";
    const std::string thermal = pictureFolder + "/thermal.jpg";
    WritePng(logo, 400, 100);
    WriteJpeg(plan, 640, 320);
    WriteJpeg(thermal, 320, 240);
    // Each lookup is tested because skipType may have left that element out; the picture files are
    // written regardless.
    if (auto* e = document->GetElementAs<FrontPageLogo>()) e->Path = logo;
    if (auto* e = document->GetElementAs<PageHeader>()) e->LogoPath = logo;
    if (auto* e = document->GetElementAs<AppliancePicture>()) e->PicturePath = plan;
    if (auto* e = document->GetElementAs<Declaration>()) e->SignaturePath = logo;
    if (auto* e = document->GetElementAs<ThermalImageList>()) {
        for (ThermalImage& image : e->Images) {
            // Entries with an empty path stay empty, so the list keeps its mix of images with and
            // without a picture.
            if (!image.Path.empty()) image.Path = thermal;
        }
    }
    return document;
}

}  // namespace GeneratorTest
