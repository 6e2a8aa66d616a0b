// The setpoint page.
#include "VeskWizard/SetpointPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>
#include <limits>
#include <optional>

#include "CColorButton.h"
#include "CFListCtrl.h"
#include "Localization/Localization.h"
#include "VeskCore/SurveyData.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskWizard/WizardWidgets.h"

using VeskShell::UiText;

namespace {
constexpr double kNoLimit = std::numeric_limits<double>::lowest();

// The setpoint grid's columns by name, in their order; kSetpointColumns describes each.
enum SetpointColumn : int { kValueColumn, kLowColumn, kHighColumn };
const std::vector<VeskWizard::GridColumn> kSetpointColumns{
    {"TABLE_SETPOINT", "Setpoint", 33},
    {"TABLE_TOLERANCE_LOW", "Tolerance low", 33},
    {"TABLE_TOLERANCE_HIGH", "Tolerance high", 33},
};
}

CDlgSetpointSetup::CDlgSetpointSetup(QWidget* parent) : CWizardPage(kStepId, parent)
{
    setObjectName("IDD_SETPOINT_SETUP");
    auto* title = new QLabel(this);
    title->setFont(PageTitleFont());
    Caption(title, "IDS_SETPOINT_SETUP_DIALOG", "Setpoint setup");

    auto* countGroup = new QGroupBox(this);
    Caption(countGroup, "IDC_GROUP_NUMBER_SETPOINTS", "Survey setpoints");
    auto* countLabel = new QLabel(countGroup);
    Caption(countLabel, "IDC_ST_NUMBER_SETPOINTS", "Number of &setpoints:");
    count_ = new QComboBox(countGroup);
    count_->setObjectName("IDC_COMBO_NUMBER_SETPOINTS");
    for (int i = 0; i <= 48; ++i) count_->addItem(QString::number(i));
    auto* countLayout = new QHBoxLayout(countGroup);
    countLayout->addWidget(countLabel);
    countLabel->setBuddy(count_);
    countLayout->addWidget(count_);
    countLayout->addStretch();

    auto* gridGroup = new QGroupBox(this);
    Caption(gridGroup, "IDC_GROUP_SET_POINTS", "Setpoints");
    grid_ = new CFListCtrl(gridGroup);
    grid_->setObjectName("IDC_LIST_SETPOINTS");
    auto* gridLayout = new QVBoxLayout(gridGroup);
    gridLayout->addWidget(grid_);

    auto* colourGroup = new QGroupBox(this);
    Caption(colourGroup, "IDC_ADVANCED_VISUALIZATION_STATIC", "Values outside the tolerance band");
    auto* aboveLabel = new QLabel(colourGroup);
    Caption(aboveLabel, "IDC_ABOVE_THRESHOLD_COLOR_STATIC", "Colour of values &above the band:");
    above_ = new CColorButton(colourGroup);
    above_->setObjectName("IDC_ABOVE_THRESHOLD_COLOR");
    above_->InitPalette();
    Caption(above_, "IDS_CLR_BTN_OTHER_COLORS", "Other colors", [this](const QString& text) { above_->EnableOtherButton(text); });
    belowLabel_ = new QLabel(colourGroup);
    Caption(belowLabel_, "IDC_BELOW_THRESHOLD_COLOR_STATIC", "Colour of values be&low the band:");
    below_ = new CColorButton(colourGroup);
    below_->setObjectName("IDC_BELOW_THRESHOLD_COLOR");
    below_->InitPalette();
    Caption(below_, "IDS_CLR_BTN_OTHER_COLORS", "Other colors", [this](const QString& text) { below_->EnableOtherButton(text); });
    same_ = new QCheckBox(colourGroup);
    Caption(same_, "IDC_BELOW_COLOR_SAME_WITH_ABOVE_CHECK", "Values below the band in the same colour");
    auto* colourLayout = new QGridLayout(colourGroup);
    colourLayout->addWidget(aboveLabel, 0, 0);
    aboveLabel->setBuddy(above_);
    colourLayout->addWidget(above_, 0, 1);
    colourLayout->addWidget(belowLabel_, 1, 0);
    belowLabel_->setBuddy(below_);
    colourLayout->addWidget(below_, 1, 1);
    colourLayout->addWidget(same_, 2, 0, 1, 2);
    colourLayout->setColumnStretch(2, 1);

    QHBoxLayout* buttons = PageButtons({.step = kStepId,
                                               .toStart = true,
                                               .back = true,
                                               .backKey = "IDC_BTN_PREVIOUS_STEP",
                                               .next = true,
                                               .beforeClose = [this] { StorePage(); }});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(countGroup);
    layout->addWidget(gridGroup, 1);
    layout->addWidget(colourGroup);
    layout->addLayout(buttons);

    connect(count_, &QComboBox::activated, this, [this](int index) {
        SetSetpointCount(index);
        SetModified();
    });
    connect(same_, &QCheckBox::clicked, this, [this] {
        OnSameColour();
        SetModified();
    });
    connect(above_, &CColorButton::ColorChosen, this, [this] { SetModified(); });
    connect(below_, &CColorButton::ColorChosen, this, [this] { SetModified(); });
}

bool CDlgSetpointSetup::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    grid_->SetExtendedStyle(fl::kExGridLines);
    grid_->SetFullRowSelect(0);
    grid_->m_bHeaderSort = 0;
    VeskWizard::InsertGridColumns(this, grid_, kSetpointColumns, std::max(grid_->viewport()->width(), 420));
    editProfile_ = grid_->AddControlProfile(fl::kTextEditable | fl::kNumberEditable);
    grid_->SetNotifyHandler([this](FL_NOTIFYINFO& info) {
        return info.hdr.code == fl::kNotifyEndEdit ? OnSetpointEditEnd(info) : 0;
    });
    LoadPage();
    return true;
}

std::string CDlgSetpointSetup::Number(double value) const
{
    std::string text;
    Localization::GetInst()->ToString(text, value);
    return text;
}

void CDlgSetpointSetup::AddSetpointRow()
{
    const FLHandle row = grid_->InsertRow(fl::kRoot, fl::kAppend, "<>", -1, editProfile_);
    grid_->SetItemText(row, kLowColumn, "0");
    grid_->SetItemText(row, kHighColumn, "0");
    for (int column = 0; column < static_cast<int>(kSetpointColumns.size()); ++column)
        grid_->SetItemControlProfile(row, column, editProfile_);
}

void CDlgSetpointSetup::SetSetpointCount(int count)
{
    // A row removed and added again is a new setpoint: the loaded one goes now, or its trend
    // lines, corrections and stability start would follow onto the new row when the page is left.
    const auto kept = static_cast<std::size_t>(std::max(count, 0));
    if (setpoints_.size() > kept) setpoints_.resize(kept);
    while (grid_->GetChildCount(fl::kRoot) > count) {
        grid_->DeleteRow(grid_->GetChildRow(fl::kRoot, grid_->GetChildCount(fl::kRoot) - 1));
    }
    while (grid_->GetChildCount(fl::kRoot) < count) AddSetpointRow();
}

void CDlgSetpointSetup::SetTolerances(FLHandle row, const VeskWizard::Tolerances& band)
{
    grid_->SetItemText(row, kLowColumn, band.low == kNoLimit ? std::string() : Number(band.low));
    grid_->SetItemText(row, kHighColumn, Number(band.high));
}

void CDlgSetpointSetup::LoadPage()
{
    if (surveyData_ == nullptr) return;
    changeTracking = false;
    setpoints_ = VeskWizard::SortedSetpoints(surveyData_->SetpointList);
    grid_->DeleteAllRows();
    for (const VeskWizard::Setpoint& sp : setpoints_) {
        AddSetpointRow();
        const FLHandle row = grid_->GetChildRow(fl::kRoot, grid_->GetChildCount(fl::kRoot) - 1);
        grid_->SetItemText(row, kValueColumn, Number(sp.Value));
        SetTolerances(row, {sp.ToleranceLow, sp.ToleranceHigh});
    }
    count_->setCurrentIndex(setpoints_.size() <= 48 ? static_cast<int>(setpoints_.size()) : -1);
    above_->SetColorRef(static_cast<unsigned>(surveyData_->SetpointAV.HiHiValueColor));
    below_->SetColorRef(static_cast<unsigned>(surveyData_->SetpointAV.LoLoValueColor));
    same_->setChecked(surveyData_->SetpointAV.UseSameHiHiValueColor != 0);
    OnSameColour();
    changeTracking = true;
}

void CDlgSetpointSetup::StorePage()
{
    if (surveyData_ == nullptr) return;
    grid_->setFocus();
    const int rows = grid_->GetChildCount(fl::kRoot);
    // Row i holds the setpoint loaded there; rows go and come only at the end.
    std::vector<VeskWizard::Renumbering> renumbered;
    for (std::size_t i = 0; i < setpoints_.size() && i < static_cast<std::size_t>(rows); ++i)
        renumbered.push_back({setpoints_[i].SequenceNumber, static_cast<int>(i)});
    // The cells show the survey's decimals only: a cell still showing its loaded number keeps
    // that number, so passing through the page does not round what was typed in earlier.
    const auto read = [this](const std::string& text, const double* loaded) {
        return loaded != nullptr ? VeskWizard::StoredGeneralValue(text, Number(*loaded), *loaded)
                                 : VeskWizard::ReadNumber(text);
    };
    // A tolerance cell still showing the band proposed for its setpoint is that band, not its
    // rounding: the report would judge the survey by 2.8 where the equipment class says 2.75.
    const auto tolerance = [&](const std::string& text, const double* loaded, double proposed) {
        if (loaded != nullptr && text == Number(*loaded)) return *loaded;
        if (proposed != kNoLimit) return VeskWizard::StoredGeneralValue(text, Number(proposed), proposed);
        return VeskWizard::ReadNumber(text);
    };
    std::vector<VeskWizard::Setpoint> stored;
    for (int i = 0; i < rows; ++i) {
        const FLHandle row = grid_->GetChildRow(fl::kRoot, i);
        const auto index = static_cast<std::size_t>(i);
        const VeskWizard::Setpoint* loaded = index < setpoints_.size() ? &setpoints_[index] : nullptr;
        VeskWizard::Setpoint sp;
        sp.SequenceNumber = i;
        sp.Value = read(grid_->GetItemText(row, kValueColumn), loaded != nullptr ? &loaded->Value : nullptr);
        const VeskWizard::Tolerances proposed =
            VeskWizard::DefaultTolerances(surveyData_->TemperatureRangeList, sp.Value);
        sp.ToleranceHigh = tolerance(grid_->GetItemText(row, kHighColumn), loaded != nullptr ? &loaded->ToleranceHigh : nullptr,
                                     proposed.high);
        const std::string low = grid_->GetItemText(row, kLowColumn);
        const bool loadedLow = loaded != nullptr && loaded->ToleranceLow != kNoLimit;
        sp.ToleranceLow = low.empty() ? kNoLimit
                                      : tolerance(low, loadedLow ? &loaded->ToleranceLow : nullptr, proposed.low);
        stored.push_back(sp);
    }
    setpoints_ = std::move(stored);
    surveyData_->SetpointList = setpoints_;
    VeskWizard::FollowSetpointRenumbering(*surveyData_, renumbered);
    surveyData_->SetpointAV.HiHiValueColor = static_cast<int>(above_->GetColorRef());
    surveyData_->SetpointAV.LoLoValueColor = static_cast<int>(below_->GetColorRef());
    surveyData_->SetpointAV.UseSameHiHiValueColor = same_->isChecked() ? 1 : 0;
}

int CDlgSetpointSetup::OnSetpointEditEnd(FL_NOTIFYINFO& info)
{
    if (info.row == fl::kNoRow) return 0;
    if (!VeskWizard::LeadingNumber(info.text)) {
        // Put back without a word, "12,5" or "abc" looked taken until the cell showed the old
        // number again. A cell left as it was (an empty Tolerance low passed through) changes
        // nothing and is not worth a message.
        if (info.text != grid_->GetItemText(info.row, info.column))
            VeskShell::SayNumberNotTaken(this, QString::fromStdString(grid_->GetColumnHeading(info.column)),
                                         QString::fromStdString(info.text));
        return fl::kReplyReject;
    }
    const double value = VeskWizard::ReadNumber(info.text);
    const std::string shown = grid_->GetItemText(info.row, info.column);
    info.text = Number(value);
    // A low end above the high end, or on it, leaves no reading inside the band: the survey could
    // only be refused later, at Print, in words that point at the channels and the period as well.
    // An empty low cell is a band without a lower limit. The other end still showing its loaded
    // number is that number, not its rounding: -0.04 shown as "-0.0" lies below a high end of 0.
    if (info.column == kLowColumn || info.column == kHighColumn) {
        const std::string other = grid_->GetItemText(info.row, info.column == kLowColumn ? kHighColumn : kLowColumn);
        const auto index = static_cast<std::size_t>(grid_->GetRowIndex(info.row));
        std::optional<double> otherValue = other.empty() ? std::nullopt : VeskWizard::LeadingNumber(other);
        if (otherValue && index < setpoints_.size()) {
            const double loaded = info.column == kLowColumn ? setpoints_[index].ToleranceHigh : setpoints_[index].ToleranceLow;
            otherValue = VeskWizard::StoredGeneralValue(other, Number(loaded), loaded);
        }
        const double low = info.column == kLowColumn ? value : otherValue.value_or(0.0);
        const double high = info.column == kHighColumn ? value : otherValue.value_or(0.0);
        if (otherValue && low >= high) {
            VeskPrompt::Ask(this, "MSG_TOLERANCE_BAND_INVERTED",
                            UiText("MSG_TOLERANCE_BAND_INVERTED",
                                   "Setpoint %1: Tolerance low (%2) must lie below Tolerance high (%3), or no "
                                   "reading could be inside its band. Type a Tolerance low below the Tolerance "
                                   "high, such as -5 with 5; both are added to the setpoint.")
                                .arg(QString::fromStdString(grid_->GetItemText(info.row, kValueColumn)),
                                     QString::fromStdString(Number(low)), QString::fromStdString(Number(high))),
                            QMessageBox::Ok, QMessageBox::Warning);
            return fl::kReplyReject;
        }
    }
    // The grid reports every commit, also Enter on a cell left as it was or a Tab through it:
    // only a setpoint that now reads differently takes a new band, or the tolerances typed for
    // it would be lost without a word.
    if (info.column == kValueColumn && surveyData_ != nullptr && info.text != shown) {
        // A class band stored upside down (an older profile's) holds no reading: proposed, the
        // survey would be refused only at Print. The engineer is told which class it is and the
        // tolerances are left for them to type.
        const VeskWizard::TemperatureRange* range =
            VeskWizard::ClassRangeOf(surveyData_->TemperatureRangeList, value);
        if (range != nullptr && VeskWizard::TemperatureRange::HoldsNoReading(range->ToleranceLow, range->ToleranceHigh)) {
            const QString setpoint = QString::fromStdString(info.text);
            const QString low = QString::fromStdString(Number(range->ToleranceLow));
            const QString high = QString::fromStdString(Number(range->ToleranceHigh));
            // A class may have no name: "is in equipment class , whose" read as a slip of the program.
            if (range->Class.empty())
                VeskPrompt::Ask(this, "MSG_CLASS_BAND_NOT_PROPOSED_UNNAMED",
                                UiText("MSG_CLASS_BAND_NOT_PROPOSED_UNNAMED",
                                       "Setpoint %1 is in an unnamed equipment class, whose Tolerance low (%2) is "
                                       "not below its Tolerance high (%3): no reading could be inside that band. Its "
                                       "tolerances are left as they were: type them, or correct the class on the "
                                       "Welcome Data Entry page.")
                                    .arg(setpoint, low, high),
                                QMessageBox::Ok, QMessageBox::Warning);
            else
                VeskPrompt::Ask(this, "MSG_CLASS_BAND_NOT_PROPOSED",
                                UiText("MSG_CLASS_BAND_NOT_PROPOSED",
                                       "Setpoint %1 is in equipment class %2, whose Tolerance low (%3) is not below "
                                       "its Tolerance high (%4): no reading could be inside that band. Its "
                                       "tolerances are left as they were: type them, or correct the class on the "
                                       "Welcome Data Entry page.")
                                    .arg(setpoint, QString::fromStdString(range->Class), low, high),
                                QMessageBox::Ok, QMessageBox::Warning);
        } else {
            SetTolerances(info.row, VeskWizard::DefaultTolerances(surveyData_->TemperatureRangeList, value));
        }
    }
    SetModified();
    return 0;
}

void CDlgSetpointSetup::OnSameColour()
{
    const bool separate = !same_->isChecked();
    belowLabel_->setEnabled(separate);
    below_->setEnabled(separate);
}
