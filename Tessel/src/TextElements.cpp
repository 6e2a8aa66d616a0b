// Constructors of the text elements and the front-page logo, with their sample content.
#include "Tessel/TextElements.h"

#include "Tessel/SampleContent.h"

#include "SampleTables.h"

namespace ReportTessel {

// Gives the text elements and the logo their type ids and, when the sample-content switch is on at
// construction, placeholder values. With the switch off the constructors assign nothing
// themselves, so the members keep whatever their own initialisation gave them.
PageFooterLeft::PageFooterLeft() : TextElement(TYPE_ID)
{
    if (GetElementConstructor()) Text = "Left Footer Part";
}

PageFooterCenter::PageFooterCenter() : TextElement(TYPE_ID)
{
    if (GetElementConstructor()) Text = "PAGE";
}

PageFooterRight::PageFooterRight() : TextElement(TYPE_ID)
{
    if (GetElementConstructor()) Text = "Right Footer Part";
}

PageNumber::PageNumber() : TextElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    Text = "pg";
    TextParam.lfHeight = 8;
    TextParam.lfWeight = FW_NORMAL;
    TextParam.lfItalic = 1;
    TextParam.lfCharSet = EASTEUROPE_CHARSET;
    TextParam.SetFaceName("Arial");
    // Reverses the 1 that the TextParamDef constructor sets under the same switch, so this text
    // has its background colour turned off.
    TextParam.UseBgColor = 0;
    TextParam.Align = 0;
    TextParam.UseWordBreak = 1;
}

FrontPageReportName::FrontPageReportName() : SizedTextElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    Height = 15.0;
    Text = "Report Name";
    TextParam.lfHeight = 24;
    TextParam.lfWeight = FW_BOLD;
    TextParam.UseBgColor = 0;
    TextParam.FgColor = sample::kBlue;
    TextParam.Align = 1;
}

ApprovalInfo::ApprovalInfo() : SizedTextElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    Height = 25.0;
    Text = "Approval Info";
}

Approval::Approval() : SizedTextElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    Height = 25.0;
    Text = "Approval";
    // The border is what sets this sample apart from ApprovalInfo, which has the same height.
    UseBorder = 1;
    BorderColor = 0;
    BorderWidth = 2.0;
}

FrontPageLogo::FrontPageLogo() : ReportElement(TYPE_ID)
{
    if (!GetElementConstructor()) return;
    Height = 20.0;
    // Only the string is stored; the constructor does not open the file, so it need not exist. The
    // doubled backslash is one character.
    Path = "c:\\first_logo.jpg";
}

}  // namespace ReportTessel
