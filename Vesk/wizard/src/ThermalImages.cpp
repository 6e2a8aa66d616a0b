// The thermal images page: six fixed views, each with a use flag, a description and a picture file.
#include "VeskWizard/ThermalImages.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "DetailCommon.h"
#include "VeskCore/SurveyData.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskWizard/WizardWidgets.h"

namespace VeskWizard {

using Def = ReportTessel::VeskReportDef;

namespace {

// Shows the survey's thermal images in fixed slots and writes them back as a list. OnInitDialog
// builds the widgets, LoadPage fills them from surveyData_, and StorePage replaces the stored list
// with what they hold. Browsing and dropping a file both end in TakePicture, so a picture is taken
// the same way from either. Until StorePage runs, edits and clearing live in the widgets alone.
// The slot index ties everything together: it picks the default text, the grid lines and the
// stored SequenceNumber.
struct SlotText {
    const char* key;
    const char* english;
};
constexpr SlotText kDefaultDescriptions[CDlgThermalImages::kSlots] = {
    {"EDIT_DEF_DESC_FRONT", "Front elevation picture:"}, {"EDIT_DEF_DESC_REAR", "Rear elevation picture:"},
    {"EDIT_DEF_DESC_LH", "LH elevation picture:"},       {"EDIT_DEF_DESC_RH", "RH elevation picture:"},
    {"EDIT_DEF_DESC_TOP", "Top elevation picture:"},     {"EDIT_DEF_DESC_BOTTOM", "Bottom elevation picture:"},
};

}  // namespace

CDlgThermalImages::CDlgThermalImages(QWidget* parent) : CBaseDialog(Step::ThermalImages, parent)
{
    setObjectName("IDD_THERMAL_IMAGES");
}

bool CDlgThermalImages::OnInitDialog()
{
    // Setting the suggested descriptions below fires textChanged and with it SetModified, so
    // tracking stays off until the page is built; otherwise opening it would count as a change.
    changeTracking = false;
    CBaseDialog::OnInitDialog();
    title_ = new QLabel(this);
    title_->setFont(PageTitleFont());
    auto* group = new QGroupBox(this);
    auto* slotGrid = new QGridLayout(group);
    slotGrid->setVerticalSpacing(4);
    for (int k = 0; k < kSlots; ++k) {
        enabled_[k] = new QCheckBox(group);
        description_[k] = new QLineEdit(group);
        path_[k] = new QLineEdit(group);
        auto* browse = new QPushButton("...", group);
        browse->setFixedWidth(32);
        QPushButton* clear = IconButton(group, QStyle::SP_DialogResetButton, "IDC_BTN_CLEAR_SLOT");
        clear->setFixedWidth(32);
        Hint(description_[k], "IDS_HINT_THERMAL_IMAGE_DESCRIPTION", "Description of the thermal image in the report");
        Hint(path_[k], "IDS_HINT_THERMAL_IMAGE_FILE", "Picture file of the thermal image");
        Tip(enabled_[k], "IDS_TIP_USE_THERMAL_IMAGE", "Put this thermal image into the report");
        Tip(browse, "IDS_TIP_BROWSE_THERMAL_IMAGE", "Choose the picture file of this thermal image");
        Tip(clear, "IDS_TIP_CLEAR_THERMAL_IMAGE_PICTURE",
            "Clear this thermal image's picture file and leave the image out of the report; its description stays");
        const int line = k * 3;
        slotGrid->addWidget(enabled_[k], line, 0);
        slotGrid->addWidget(description_[k], line, 1, 1, 3);
        slotGrid->addWidget(path_[k], line + 1, 1);
        slotGrid->addWidget(browse, line + 1, 2);
        slotGrid->addWidget(clear, line + 1, 3);
        if (k + 1 < kSlots) slotGrid->setRowMinimumHeight(line + 2, 8);
        // The slot index is captured by value, since the loop variable is gone when the button is
        // clicked.
        connect(browse, &QPushButton::clicked, this, [this, k] { OnBrowse(k); });
        connect(clear, &QPushButton::clicked, this, [this, k] { OnClear(k); });
        // The use flag belongs to what is stored, so ticking it is a change of the survey.
        connect(enabled_[k], &QCheckBox::clicked, this, [this] { SetModified(); });
        for (QLineEdit* e : {description_[k], path_[k]})
            connect(e, &QLineEdit::textChanged, this, [this] { SetModified(); });
        VeskWizard::TakeDroppedFile(path_[k], [this, k](const QString& path) { TakePicture(k, path); });
    }
    slotGrid->setColumnStretch(1, 1);

    constexpr Step step = Step::ThermalImages;
    QHBoxLayout* buttons = PageButtons(
        {.step = step,
         .back = true,
         .next = true,
         .beforeClose = [this] { StorePage(); },
         .order = {PageButton::Stretch, PageButton::Back, PageButton::Next, PageButton::Close, PageButton::Help},
         .styleIcons = true,
         .own = {{.key = "IDC_BTN_CLEAR_ALL_DATA",
                  .english = "Clear all &data",
                  .styleIcon = QStyle::SP_DialogResetButton,
                  .action = [this] { OnClearAll(); },
                  .atLeft = true}}});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 16);
    layout->addWidget(title_);
    layout->addWidget(group);
    layout->addStretch(1);
    layout->addLayout(buttons);

    Caption(title_, "IDS_THERMAL_IMAGES_DIALOG", "Thermal images");
    Caption(group, "IDC_GROUP_THERMAL_IMAGES", "Thermal images");
    // Suggested descriptions: what the engineer types, not captions, so a change of language leaves them.
    for (int k = 0; k < kSlots; ++k)
        description_[k]->setText(CaptionText(kDefaultDescriptions[k].key, kDefaultDescriptions[k].english));

    changeTracking = true;
    return true;
}

void CDlgThermalImages::OnBrowse(int slot)
{
    VeskPrompt::FileRequest request;
    request.caption = CaptionText("IDC_GROUP_THERMAL_IMAGES", "Thermal images");
    request.filter = PictureFileFilter();
    QString chosen;
    // A cancelled dialog leaves the slot's picture and flag as they were.
    if (!VeskPrompt::Prompt().OpenFile(this, request, chosen)) return;
    TakePicture(slot, chosen);
}

// Choosing a picture also ticks its use flag, so it goes into the report without a second step.
void CDlgThermalImages::TakePicture(int slot, const QString& path)
{
    path_[slot]->setText(path);
    enabled_[slot]->setChecked(true);
    // Needed although the path box reports its own changes: setChecked emits no clicked signal,
    // and setting the same path again emits no textChanged, so ticking the flag alone would go
    // unnoticed.
    SetModified();
}

// The flag goes with the picture, so no slot is left ticked by this button without a file.
void CDlgThermalImages::OnClear(int slot)
{
    path_[slot]->clear();
    enabled_[slot]->setChecked(false);
    SetModified();
}

// Unlike OnClear, this empties the descriptions too, and the suggested ones do not come back.
void CDlgThermalImages::OnClearAll()
{
    for (int k = 0; k < kSlots; ++k) {
        description_[k]->clear();
        path_[k]->clear();
        enabled_[k]->setChecked(false);
    }
    SetModified();
}

void CDlgThermalImages::LoadPage()
{
    changeTracking = false;
    // Blanked first, because the stored list may be shorter than the slots and a survey loaded
    // before would show through.
    for (int k = 0; k < kSlots; ++k) {
        enabled_[k]->setChecked(false);
        description_[k]->clear();
        path_[k]->clear();
    }
    const std::vector<Def::ThermalImage>& list = surveyData_->ThermalImageList;
    // Entries beyond the number of slots are not read.
    for (std::size_t i = 0; i < list.size() && i < kSlots; ++i) {
        const Def::ThermalImage& image = list[i];
        // A number outside 1 to 5 falls to slot 0, be it 0 itself, -1 or 7; when several entries
        // land on one slot, the last one shows.
        const int k = image.SequenceNumber >= 1 && image.SequenceNumber <= 5 ? image.SequenceNumber : 0;
        enabled_[k]->setChecked(image.Enabled != 0);
        ShowStoredText(description_[k], QString::fromStdString(image.Description));
        ShowStoredText(path_[k], QString::fromStdString(image.Path));
    }
    changeTracking = true;
}

// Writes one entry per slot, blank and unticked ones included, numbered from 0 in slot order.
// LoadPage therefore finds each entry's own slot again, and descriptions of unused images are
// kept.
void CDlgThermalImages::StorePage()
{
    std::vector<Def::ThermalImage>& list = surveyData_->ThermalImageList;
    list.clear();
    for (int k = 0; k < kSlots; ++k)
        list.push_back({k, enabled_[k]->isChecked() ? 1 : 0, description_[k]->text().toStdString(),
                        path_[k]->text().toStdString()});
}

}  // namespace VeskWizard
