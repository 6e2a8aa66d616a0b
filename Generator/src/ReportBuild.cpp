// The report build: page setup, section creators, layout, then headers and footers by page type.
#include "Generator/ChartPages.h"
#include "Generator/Output.h"
#include "Generator/PageHeaders.h"
#include "Generator/PageLayout.h"
#include "Generator/PageModel.h"
#include "Generator/SectionCreators.h"
#include "Tessel/ReportDocument.h"

#include <memory>

namespace Generator {

namespace {

namespace content = ReportTessel::content;
constexpr double kDefaultSpacing = 5;
constexpr double kMaxSpacing = 20;

}  // namespace

bool CRepDocument::Build(ReportTessel::ReportDocument* document, const platform::CancelCheck& cancel)
{
    Clear();
    report_ = document;
    if (document == nullptr) return true;

    ReportTessel::OutputDef out;
    document->GetOutputDef(&out);
    PageSetup setup;
    setup.PageFormatName = out.PageFormatName;
    setup.Portrait = out.Landscape == 0 ? 1 : 0;
    setup.Width = out.Width;
    setup.Height = out.Height;
    // The pages are laid out on the sheet they are drawn on. The page geometry the output
    // definition brings comes from rows for some papers only, and the A4 one stands in for the
    // rest: a report laid out for it was cut off on A5 and left in a corner of A3. Without a
    // geometry at all the layout refuses the page setup, as before.
    if (out.Width > 0 && out.Height > 0) {
        const PaperSize sheet = PdfPageSize(out.PageFormatName, setup.Portrait);
        setup.Width = sheet.width;
        setup.Height = sheet.height;
    }
    setup.MarginLeft = out.MarginLeft;
    setup.MarginRight = out.MarginRight;
    setup.MarginTop = out.MarginTop;
    setup.MarginBottom = out.MarginBottom;
    setup.HeaderHeight = out.HeaderHeight;
    setup.HeaderBottomMargin = out.HeaderBottomMargin;
    setup.FooterHeight = out.FooterHeight;
    setup.SectionBits = static_cast<unsigned>(out.ReportContent);
    setup.ObjSpacing = out.ObjSpacing;
    if (setup.SectionBits == 0) setup.SectionBits = content::kHeaderPages;
    if (!(setup.ObjSpacing >= 0 && setup.ObjSpacing <= kMaxSpacing)) setup.ObjSpacing = kDefaultSpacing;
    setup_ = setup;

    // A stopped build leaves no pages to draw: half a report must not be written by mistake.
    const auto stopped = [&] {
        if (!platform::CancelRequested(cancel)) return false;
        Clear();
        return true;
    };
    if ((setup.SectionBits & content::kHeaderPages) != 0) CHeaderPagesCreator(this).Create();
    if (stopped()) return false;
    if ((setup.SectionBits & content::kSummary) != 0) {
        CSummarySectionCreator(this).Create();
        if (stopped()) return false;
        CDataSectionCreator(this).Create();
        if (stopped()) return false;
    }
    if ((setup.SectionBits & content::kBac5621) != 0) CBAC5621SectionCreator(this).Create();
    if (stopped()) return false;
    CChartsPagesCreator(this).Create();
    if (stopped()) return false;
    if ((setup.SectionBits & content::kThermalImages) != 0) CThermalImagesSectionCreator(this).Create();
    if (stopped()) return false;

    {
        CRepPageLayout layout(this);
        layout.SetSpacing(setup.ObjSpacing);
        layout.Run();
    }
    if (stopped()) return false;

    for (const auto& object : objects_) {
        if (object->GetPageType() == PAGE_TYPE_SUMMARY_TREND && object->GetPage() >= 0 &&
            object->GetPage() < GetPageCount()) {
            pages_[static_cast<std::size_t>(object->GetPage())]->SetType(PAGE_TYPE_SUMMARY_TREND);
        }
    }

    const int pages = GetPageCount();
    for (int j = 0; j < pages; ++j) {
        std::unique_ptr<CRepObject> header;
        std::unique_ptr<CRepObject> footer;
        switch (pages_[static_cast<std::size_t>(j)]->GetType()) {
        case PAGE_TYPE_DATA:
            header = std::make_unique<CDataPageHeader>();
            footer = std::make_unique<CPageFooter>();
            break;
        case PAGE_TYPE_FRONT:
            footer = std::make_unique<CPageFooter>();
            break;
        case PAGE_TYPE_SUMMARY_TREND:
            header = std::make_unique<CDataPageHeader>();
            footer = std::make_unique<CSummaryTrendPageFooter>();
            break;
        default:
            break;
        }
        for (auto* object : {&header, &footer}) {
            if (*object == nullptr) continue;
            (*object)->SetPage(j);
            AddObject(object->release());
        }
    }
    return true;
}

}  // namespace Generator
