// Constructors of the front-page, header, result, declaration, picture, trend and image
// elements, with their sample content.
#include "Tessel/PageElements.h"

#include "Tessel/SampleContent.h"

#include "SampleTables.h"

#include <cstdint>

namespace ReportTessel {
namespace {

// The chart title style shared by the trend elements' samples.
void SetChartTitleStyle(TextParamDef& style)
{
    // UseBgColor is not touched here: the background shows because the sample style from
    // TextParamDef's constructor already has it at 1.
    style.BgColor = sample::kPaleGrey;
    style.FgColor = sample::kBlue;
    style.Align = 1;
}

// A line with one value at each end of the period.
TrendLine StraightLine(std::string name, std::int64_t start, double startValue, std::int64_t end, double endValue)
{
    TrendLine line;
    line.Name = std::move(name);
    // The start goes in before the end because the values are kept in the order they are added.
    line.Values.PushBack(startValue, start);
    line.Values.PushBack(endValue, end);
    return line;
}

// The sample charts run from now on.
std::int64_t NowInstant() { return platform::ToMillis1601(platform::NowUtc()); }

}  // namespace

FrontPageTitleList::FrontPageTitleList() : ReportElement(TYPE_ID)
{
    // With sample content off, the element keeps its type number and its members' defaults, and
    // the list stays empty. The other constructors in this file begin with the same test.
    if (!GetElementConstructor()) return;
    for (int i = 0; i < 2; ++i) {
        FrontPageTitleLine line;
        line.SequenceNumber = i;
        line.Text = "Main header line " + std::to_string(i + 1);
        line.LineHeight = 7.0;
        Lines.push_back(std::move(line));
    }
}

PageHeader::PageHeader() : ReportElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    LogoPath = "c\\logo.jpg";
    ReportName = "Report Name";
    ReportNameHeight = 10.0;
    // The members are already constructed when this body runs, so these lines override what
    // TextParamDef's constructor set, for example height 20 in place of 8.
    ReportNameTextParam.lfHeight = 20;
    ReportNameTextParam.lfWeight = FW_BOLD;
    ReportNameTextParam.lfItalic = 1;
    ReportNameTextParam.UseBgColor = 1;
    // A COLORREF has red in the low byte; here red and blue are both F0 and green is FF, a very
    // pale green.
    ReportNameTextParam.BgColor = 0xF0FFF0;
    ReportNameTextParam.FgColor = 0;
    ReportNameTextParam.Align = 0;
    for (int i = 0; i < 4; ++i) {
        PageHeaderLine line;
        line.SequenceNumber = i;
        line.Height = 4.0;
        line.Name = "Page Header Line " + std::to_string(i + 1);
        line.Value = "Page Header Value " + std::to_string(i + 1);
        line.NameTextParam.lfHeight = 8;
        // Turns off the background that the sample style switches on, for the names only; the
        // values keep theirs.
        line.NameTextParam.UseBgColor = 0;
        line.ValueTextParam.lfHeight = 8;
        Lines.push_back(std::move(line));
    }
}

FrontPageInfo::FrontPageInfo() : ReportElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    for (int i = 0; i < 4; ++i) {
        FrontPageInfoBlock block;
        block.SequenceNumber = i;
        block.UseBorder = 1;
        block.BorderColor = 0;
        block.BorderWidth = 1.0;
        block.BorderIndentTop = 1.0;
        block.BorderIndentBottom = 1.0;
        block.BorderIndentLeft = 1.0;
        block.BorderIndentRight = 1.0;
        for (int j = 0; j < 3; ++j) {
            const std::string where = "block " + std::to_string(i) + ", line " + std::to_string(j);
            FrontPageInfoLine line;
            line.SequenceNumber = j;
            line.Name = "Info, " + where;
            line.Value = "Value, " + where;
            line.Height = 7.0;
            line.NameTextParam.lfHeight = 12;
            line.NameTextParam.lfWeight = FW_BOLD;
            line.ValueTextParam.lfHeight = 12;
            block.Lines.push_back(std::move(line));
        }
        // The block is moved only after its inner loop has filled it; lines added to it later
        // would not reach Blocks.
        Blocks.push_back(std::move(block));
    }
}

Result::Result() : ReportElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    Name = "Result";
    // Fixed sample text; nothing is evaluated here, and the green of text and border is chosen to
    // go with it.
    Value = "PASS";
    ValueTextParam.UseBgColor = 1;
    ValueTextParam.BgColor = sample::kGrey;
    ValueTextParam.FgColor = sample::kGreen;
    Height = 10.0;
    UseValueBorder = 1;
    ValueBorderColor = sample::kGreen;
    ValueBorderWidth = 1.0;
}

Declaration::Declaration() : ReportElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    Title.Height = 5.0;
    Title.Text = "Title";
    ResultName = "ResaultName";
    ResultValue = "ResultValue";
    EngineerName = "EngineerName";
    EngineerValue = "EngineerValue";
    EngineerDate = "EngineerDate";
    Approved = "Approved";
    Signed = "Signed";
    SignedDate = "SignedDate";
    PrintedName = "PrintedName";
    PrintedValue = "PrintedValue";
    Height = 60.0;
    SignaturePath = "c:\\signature.jpg";
    for (int i = 0; i < 2; ++i) {
        DeclarationLine line;
        line.SequenceNumber = i;
        line.Text = "Line " + std::to_string(i + 1);
        Lines.push_back(std::move(line));
    }
}

AppliancePicture::AppliancePicture() : ReportElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    // Title is a member with its own height, text and style, so it is filled field by field, apart
    // from the element's own Height further down.
    Title.Height = 5.0;
    Title.Text = "Thermocouple Locations";
    Title.TextParam.lfHeight = 10;
    Title.TextParam.lfWeight = FW_BOLD;
    Title.TextParam.UseBgColor = 1;
    Title.TextParam.BgColor = sample::kGrey;
    Title.TextParam.FgColor = sample::kDarkGreen;
    Title.TextParam.Align = 1;
    PictureHeight = 50.0;
    NoteHeight = 5.0;
    NoteName = "Note";
    NoteText = "Note text";
    // Only the colours of the two note styles are set; font, size and alignment stay as
    // TextParamDef's constructor left them.
    NoteNameTextParam.BgColor = sample::kLightGrey;
    NoteNameTextParam.FgColor = sample::kRed;
    NoteValueTextParam.BgColor = sample::kPaleGrey;
    NoteValueTextParam.FgColor = sample::kBlue;
    PicturePath = "c:\\locations.jpg";
    PictureEnabled = 1;
}

TrendList::TrendList() : ReportElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    Title = "Summary";
    SetChartTitleStyle(TextParam);
    // The clock is read once, so the three trends keep exact distances from each other.
    const std::int64_t now = NowInstant();
    for (int q = 0; q < 3; ++q) {
        Trend trend;
        trend.Name = "SetPoint " + std::to_string(q);
        SetChartTitleStyle(trend.TextParam);
        // Each trend starts three hours after the previous one but lasts five, so neighbours
        // overlap by two hours: the first covers hours 0 to 5, the second 3 to 8.
        trend.StartTime = now + 3 * q * sample::kHour;
        trend.EndTime = trend.StartTime + 5 * sample::kHour;
        // Multiplying before dividing gives two and a half hours; 5 / 2 on its own would be 2 in
        // integer arithmetic.
        trend.MiddleTime = trend.StartTime + 5 * sample::kHour / 2;
        // Gives 100, 250 and 400 for q = 0, 1 and 2.
        trend.SetpointValue = 150.0 * q + 100.0;
        trend.ToleranceLow = -10.0;
        trend.ToleranceHigh = 10.0;
        for (int l = 1; l <= 3; ++l) {
            const double base = 50.0 * l + 150.0 * q;
            trend.Lines.push_back(
                StraightLine("Line " + std::to_string(l), trend.StartTime, base, trend.EndTime, base + 100.0));
        }
        Trends.push_back(std::move(trend));
    }
}

EnergyTrend::EnergyTrend() : ReportElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    Title = "EnergyTrend";
    SetChartTitleStyle(TextParam);
    // EndTime and the lines below are derived from this stored value rather than from a second
    // clock reading, so the lines span the period exactly.
    StartTime = NowInstant();
    EndTime = StartTime + 5 * sample::kHour;
    for (int i = 1; i <= 3; ++i) {
        // The phases run from 50 to 150, from 100 to 200 and from 150 to 250.
        Lines.push_back(StraightLine("Phase " + std::to_string(i), StartTime, 50.0 * i, EndTime, 50.0 * i + 100.0));
    }
    // Power is the fourth entry of the same list; only its name and position set it apart from the
    // phases.
    Lines.push_back(StraightLine("Power", StartTime, 100.0, EndTime, 120.0));
}

ThermalImageList::ThermalImageList() : ReportElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    DescHeight = 5.0;
    BoxHeight = 60.0;
    struct SampleImage {
        int sequence;
        const char* description;
        const char* path;
    };
    // The entries stand in descending sequence, so the order in Images is not the order of the
    // sequence numbers: code that wants "Image 1" first has to go by SequenceNumber. The entry
    // with sequence 2 has an empty path and gives a sample of an image place without a picture.
    static constexpr SampleImage kImages[] = {
        {5, "Image 6", "c:\\th_img1.jpg"}, {4, "Image 5", "c:\\th_img2.jpg"}, {3, "Image 4", "c:\\th_img3.jpg"},
        {2, "Empty image", ""},            {1, "Image 2", "c:\\th_img5.jpg"}, {0, "Image 1", "c:\\th_img6.jpg"},
    };
    for (const auto& sampleImage : kImages) {
        ThermalImage image;
        image.SequenceNumber = sampleImage.sequence;
        image.Description = sampleImage.description;
        image.Path = sampleImage.path;
        Images.push_back(std::move(image));
    }
}

}  // namespace ReportTessel
