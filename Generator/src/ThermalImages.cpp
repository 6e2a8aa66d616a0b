// The thermal-image page: up to six images with their descriptions in a grid of two columns and
// three rows.
#include "ElementLookup.h"
#include "Generator/PictureObjects.h"
#include "Generator/SectionCreators.h"
#include "Tessel/PageElements.h"

#include <algorithm>
#include <memory>

namespace Generator {

namespace {

constexpr int kColumns = 2;
constexpr int kRows = 3;
constexpr int kCells = kColumns * kRows;
constexpr double kFallbackDescription = 5.0;

}  // namespace

void CThermalImagesSectionCreator::Create()
{
    CRepDocument& doc = *document_;
    const auto& list = FetchElement<ReportTessel::ThermalImageList>(doc, "CThermalImagesSectionCreator::Create",
                                                                    "ThermalImageList");
    const RepRect body = doc.GetBodyRect();
    const int p = doc.GetPageCount();

    const double cellWidth = body.width / kColumns;
    double description = list.DescHeight;
    double box = list.BoxHeight;
    if (kRows * (box + description) > body.height) {
        box = body.height / kRows;
        description = kFallbackDescription;
    }
    for (const ReportTessel::ThermalImage& image : list.Images) {
        if (image.SequenceNumber < 0 || image.SequenceNumber >= kCells) {
            throw VeskError::VeskException(
                "CThermalImagesSectionCreator::Create(), ThermalImage object contains wrong sequence number");
        }
    }
    // A description that wraps would run over the grid line into its picture: the description
    // rows take the lines the longest one needs, from the picture strips, which keep half the
    // row at least.
    double wrapped = 0;
    for (const ReportTessel::ThermalImage& image : list.Images) {
        CTextBox measured;
        measured.SetTextStyle(ToTextStyle(image.DescTextParam));
        measured.SetText(image.Description);
        measured.SetRect(0, 0, cellWidth, description);
        wrapped = std::max(wrapped, measured.ExtraWrappedHeight());
    }
    description = std::max(description, std::min(description + wrapped, box / 2));
    // A description taller than its row would give the picture strip a negative height.
    description = std::clamp(description, 0.0, std::max(box, 0.0));
    box = std::max(box, 0.0);
    const double pictureStrip = box - description;

    auto grid = std::make_unique<CSimpleTable>();
    grid->SetPage(p);
    grid->SetSize(kColumns, 2 * kRows);
    grid->SetGridVisible(1);
    grid->SetGridColor(RGB(0, 0, 0));
    grid->SetBackColorAll(RGB(255, 255, 255));
    grid->SetColumnWidths({cellWidth, cellWidth});
    grid->SetRowHeights({description, pictureStrip, description, pictureStrip, description, pictureStrip});
    grid->SetPosition(RepPoint{body.x, body.y});
    doc.AddObject(grid.release());

    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const int n = row * kColumns + column;
            const auto image = std::find_if(list.Images.begin(), list.Images.end(),
                                            [n](const ReportTessel::ThermalImage& i) { return i.SequenceNumber == n; });
            if (image == list.Images.end()) continue;
            const double cellX = body.x + column * cellWidth;
            const double cellY = body.y + row * box;

            auto text = std::make_unique<CTextBox>();
            text->SetPage(p);
            text->SetRect(cellX, cellY, cellWidth, description);
            text->SetTextStyle(ToTextStyle(image->DescTextParam));
            text->SetDrawFrame(1);
            text->SetFrameColor(RGB(0, 0, 0));
            text->SetText(image->Description);
            // A description longer than its box would run on over the picture below it.
            text->SetClipText(1);
            doc.AddObject(text.release());

            auto picture = std::make_unique<CPictureBox>();
            picture->LoadPicture(image->Path);
            NoteIfUnread(doc, image->Path, picture->GetPicture());
            int size[2] = {0, 0};
            picture->GetPictureSize(size);
            // 0.5 mm stays free on every side; a strip with no room for that shows no picture.
            const double a = cellWidth;
            const double b = pictureStrip;
            if (size[0] <= 0 || size[1] <= 0 || a <= 1 || b <= 1) continue;
            const double scale = std::min((a - 1) / size[0], (b - 1) / size[1]);
            const double w = size[0] * scale;
            const double h = size[1] * scale;
            picture->SetPage(p);
            picture->SetRect(cellX + (a - w) / 2, cellY + description + (b - h) / 2, w, h);
            doc.AddObject(picture.release());
        }
    }
    doc.AddPage();
}

}  // namespace Generator
