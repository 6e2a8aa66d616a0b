// The trends setup step: the Calvane trend lines tab and the energy trend tab.
#include "VeskWizard/Trends.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "CFListCtrl.h"
#include "DetailCommon.h"
#include "VeskCore/SurveyData.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/ButtonRow.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskShell/VeskView.h"
#include "VeskWizard/Bac5621.h"
#include "VeskWizard/DetailTextLists.h"
#include "VeskWizard/SelectDataItemDialog.h"
#include "VeskWizard/SurveyTables.h"
#include "VeskWizard/ThermalImages.h"
#include "VeskWizard/WizardWidgets.h"

namespace VeskWizard {

using Def = ReportTessel::VeskReportDef;

namespace {

// The trend-lines grid's columns by name: the data point (its data: the thermocouple's type),
// the description (its data: the thermocouple's sequence number), then one per setpoint from
// kFirstSetpointColumn.
enum TrendColumn : int { kDataPointColumn, kDescriptionColumn, kFirstSetpointColumn };

// The select-data-item dialog, without a parent window or a preset data source.
bool PickWithDialog(QWidget*, std::string& source, std::string& path)
{
    CSelectSingleDataItemDialog dialog;
    if (dialog.exec() != QDialog::Accepted) return false;
    source = dialog.sourceName.toStdString();
    path = dialog.selectedPath.toStdString();
    return true;
}

CTSEnergyTrend::DataItemPicker& Picker()
{
    static CTSEnergyTrend::DataItemPicker picker = PickWithDialog;
    return picker;
}

}  // namespace

// ---- Calvane trends ---------------------------------------------------------------------------------

CTSCalvaneTrend::CTSCalvaneTrend(QWidget* parent) : CBaseDialog(Step::CalvaneTrendsTab, parent) { setObjectName("IDD_TS_CALVANE_TREND"); }

bool CTSCalvaneTrend::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    auto* group = new QGroupBox(this);
    auto* groupLayout = new QVBoxLayout(group);
    grid_ = new CFListCtrl(group);
    grid_->setObjectName("IDC_LIST_TREND_LINES");
    groupLayout->addWidget(grid_, 1);
    auto* tools = new QHBoxLayout;
    auto* copySp1 = new QPushButton(group);
    auto* selectAll = new QPushButton(group);
    auto* unselectAll = new QPushButton(group);
    for (QPushButton* b : {copySp1, selectAll, unselectAll}) tools->addWidget(b);
    tools->addStretch(1);
    groupLayout->addLayout(tools);
    // Back leads to Printing, the step before the trends; Help and Close are on the host's row.
    QHBoxLayout* nav = PageButtons({.step = Step::CalvaneTrendsTab,
                                    .toStart = true,
                                    .back = true,
                                    .backKey = "IDC_BTN_BACK_TO_PRINT",
                                    .backEnglish = "&Back to printing",
                                    .tab = true,
                                    .order = {PageButton::Stretch, PageButton::ToStart, PageButton::Back},
                                    .styleIcons = true});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(nav);

    SetupTextGrid(grid_);
    checkProfile_ = grid_->AddControlProfile(fl::kCheckBox | fl::kClickToggles);
    grid_->SetNotifyHandler([this](FL_NOTIFYINFO& info) {
        // A toggled trend line is a change of the survey, as is an edit.
        if ((info.hdr.code == fl::kNotifyEndEdit || info.hdr.code == fl::kNotifyCheck) && info.row != fl::kNoRow)
            SetModified();
        return 0;
    });

    Caption(group, "IDC_GROUP_SELECT_TREND_LINES", "Select trend lines");
    Caption(copySp1, "IDC_BTN_COPY_SP1_TO_ALL", "C&opy SP1 to all");
    Caption(selectAll, "IDC_BTN_SELECT_ALL", "&Select all");
    Caption(unselectAll, "IDC_BTN_UNSELECT_ALL", "&Unselect all");

    connect(copySp1, &QPushButton::clicked, this, [this] { OnCopySp1ToAll(); });
    connect(selectAll, &QPushButton::clicked, this, [this] { OnSelectAll(true); });
    connect(unselectAll, &QPushButton::clicked, this, [this] { OnSelectAll(false); });
    return true;
}

std::vector<FLHandle> CTSCalvaneTrend::TcRows() const
{
    std::vector<FLHandle> rows = Rows(grid_);
    if (!rows.empty()) rows.erase(rows.begin());  // the setpoint row
    return rows;
}

void CTSCalvaneTrend::BuildTable()
{
    grid_->LockRedraw();
    const std::string sp = CaptionText("SP_STR_ID", "SP").toStdString();
    const std::string tc = CaptionText("TC_STR_ID", "TC").toStdString();
    const std::string ctc = CaptionText("CTC_STR_ID", "CTC").toStdString();
    grid_->DeleteAllRows();
    while (grid_->GetColumnCount() > 0) grid_->DeleteColumn(grid_->GetColumnCount() - 1);
    grid_->InsertColumn(kDataPointColumn, "", 80);
    CaptionColumn(this, grid_, kDataPointColumn, "TABLE_DATA_POINT", "Data Point");
    grid_->InsertColumn(kDescriptionColumn, "", 200);
    CaptionColumn(this, grid_, kDescriptionColumn, "TABLE_DESCRIPTION", "Description");
    const int n = static_cast<int>(setpoints_.size());
    for (int s = 0; s < n; ++s)
        grid_->InsertColumn(kFirstSetpointColumn + s, NumberedName(sp, setpoints_[static_cast<std::size_t>(s)].SequenceNumber), 60);
    const FLHandle head = grid_->InsertRow(fl::kRoot, fl::kAppend, "");
    for (int s = 0; s < n; ++s) grid_->SetItemText(head, kFirstSetpointColumn + s, NumberText(setpoints_[static_cast<std::size_t>(s)].Value));
    for (const Def::Thermocouple& t : tcs_) {
        const bool normal = t.Type == Def::Thermocouple::TYPE_NORMAL;
        const FLHandle row = grid_->InsertRow(fl::kRoot, fl::kAppend, NumberedName(normal ? tc : ctc, t.SequenceNumber));
        grid_->SetItemText(row, kDescriptionColumn, t.Channel);
        grid_->SetItemData(row, kDataPointColumn, t.Type);
        grid_->SetItemData(row, kDescriptionColumn, t.SequenceNumber);
        for (int s = 0; s < n; ++s) {
            grid_->SetItemControlProfile(row, kFirstSetpointColumn + s, checkProfile_);
            grid_->SetItemData(row, kFirstSetpointColumn + s, s);
        }
    }
    grid_->LockRedraw(1);
}

void CTSCalvaneTrend::LoadPage()
{
    changeTracking = false;
    const Def& def = *surveyData_;
    setpoints_ = SortedSetpoints(def.SetpointList);
    tcs_ = SurveyThenControl(def.TcList);
    BuildTable();
    const std::vector<FLHandle> rows = TcRows();
    for (const Def::TrendLine& line : def.TrendLineList) {
        if (line.Enabled == 0) continue;
        // Widened first: a stored number may lie anywhere in the int range.
        const long long column = static_cast<long long>(line.SpSequenceNumber) + kFirstSetpointColumn;
        if (column < kFirstSetpointColumn || column >= grid_->GetColumnCount()) continue;
        for (FLHandle row : rows)
            if (grid_->GetItemData(row, kDataPointColumn) == line.TcType && grid_->GetItemData(row, kDescriptionColumn) == line.TcSequenceNumber) {
                grid_->SetItemCheck(row, static_cast<int>(column), 1);
                break;
            }
    }
    changeTracking = true;
}

void CTSCalvaneTrend::StorePage()
{
    grid_->setFocus();
    std::vector<Def::TrendLine> lines;
    for (FLHandle row : TcRows())
        for (int c = kFirstSetpointColumn; c < grid_->GetColumnCount(); ++c)
            if (grid_->GetItemCheck(row, c) != 0)
                lines.push_back({1, c - kFirstSetpointColumn, static_cast<int>(grid_->GetItemData(row, kDescriptionColumn)),
                                 static_cast<int>(grid_->GetItemData(row, kDataPointColumn))});
    surveyData_->TrendLineList = lines;
}

void CTSCalvaneTrend::OnCopySp1ToAll()
{
    if (grid_->GetColumnCount() <= kFirstSetpointColumn) return;
    for (FLHandle row : TcRows()) {
        const int first = grid_->GetItemCheck(row, kFirstSetpointColumn);
        for (int c = kFirstSetpointColumn + 1; c < grid_->GetColumnCount(); ++c) grid_->SetItemCheck(row, c, first);
    }
    SetModified();
}

void CTSCalvaneTrend::OnSelectAll(bool check)
{
    if (grid_->GetColumnCount() <= kFirstSetpointColumn) return;
    for (FLHandle row : TcRows())
        for (int c = kFirstSetpointColumn; c < grid_->GetColumnCount(); ++c) grid_->SetItemCheck(row, c, check ? 1 : 0);
    SetModified();
}

// ---- energy trend -----------------------------------------------------------------------------------

void CTSEnergyTrend::SetDataItemPicker(DataItemPicker picker) { Picker() = picker ? std::move(picker) : PickWithDialog; }

CTSEnergyTrend::CTSEnergyTrend(QWidget* parent) : CBaseDialog(Step::EnergyTrendsTab, parent) { setObjectName("IDD_TS_ENERGY_TREND"); }

bool CTSEnergyTrend::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    auto* voltageLabel = new QLabel(group);
    voltage_ = new QLineEdit(group);
    grid->addWidget(voltageLabel, 0, 0);
    grid->addWidget(voltage_, 0, 1);
    voltageLabel->setBuddy(voltage_);
    static constexpr const char* kKeys[3] = {"IDC_ST_DATA_1_CURRENCY", "IDC_ST_DATA_2_CURRENCY",
                                             "IDC_ST_DATA_3_CURRENCY"};
    static constexpr const char* kEnglish[3] = {"Current, phase &1", "Current, phase &2", "Current, phase &3"};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(group);
        items_[i] = new QLineEdit(group);
        auto* pick = new QPushButton("...", group);
        pick->setFixedWidth(32);
        Tip(pick, "IDS_TIP_SELECT_DATA_ITEM", "Choose the data item from the data source");
        grid->addWidget(label, i + 1, 0);
        grid->addWidget(items_[i], i + 1, 1);
        label->setBuddy(items_[i]);
        grid->addWidget(pick, i + 1, 2);
        Caption(label, kKeys[i], kEnglish[i]);
        connect(pick, &QPushButton::clicked, this, [this, i] { OnPick(i); });
        connect(items_[i], &QLineEdit::textChanged, this, [this] { SetModified(); });
    }
    grid->setColumnStretch(1, 1);
    connect(voltage_, &QLineEdit::textChanged, this, [this] { SetModified(); });
    connect(voltage_, &QLineEdit::editingFinished, this, [this] { TakeVoltage(); });

    // Print leads to the Printing page, where the report is made: no step follows the trends in the run.
    QPushButton* print = nullptr;
    QHBoxLayout* nav = PageButtons(
        {.step = Step::EnergyTrendsTab,
         .toStart = true,
         .back = true,
         .tab = true,
         .order = {PageButton::Stretch, PageButton::ToStart, PageButton::Back, PageButton::Own},
         .styleIcons = true,
         .own = {{.key = "IDC_BTN_PRINT",
                  .english = "P&rint",
                  .styleIcon = QStyle::SP_ArrowForward,
                  .action = [this] { SwitchStep(this, Step::EnergyTrendsTab, Step::Printing, -1); },
                  .made = &print}}});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch(1);
    layout->addLayout(nav);

    Caption(group, "IDC_GROUP_SELECT_TREND_LINES", "Select trend lines");
    Caption(voltageLabel, "IDC_ST_ENTER_VOLTAGE", "&Voltage");
    Tip(print, "IDS_TIP_GO_TO_PRINTING", "Go to the Printing page, where Print makes the report");
    return true;
}

void CTSEnergyTrend::OnPick(int index)
{
    std::string source, path;
    // OK with no item or no data source chosen is no choice: the phase keeps the item it has.
    if (!Picker()(this, source, path) || source.empty() || path.empty()) return;
    items_[index]->setText(QString::fromStdString(source + "." + path));
    SetModified();
}

void CTSEnergyTrend::LoadPage()
{
    changeTracking = false;
    shownVoltage_ = NumberText(surveyData_->Voltage);
    voltage_->setText(QString::fromStdString(shownVoltage_));
    const std::vector<std::string>& points = surveyData_->EnergyTrendList;
    for (std::size_t i = 0; i < 3; ++i)
        items_[i]->setText(i < points.size() ? QString::fromStdString(points[i]) : QString());
    changeTracking = true;
}

bool CTSEnergyTrend::TakeVoltage()
{
    // The power line is the currents times the voltage: "abc" or "0" stored as 0 surfaced only at
    // Print, as a report refused for reasons it did not name. Left as shown, or emptied (no energy
    // chart wanted), there is nothing to judge.
    const QString typed = voltage_->text();
    if (typed.isEmpty() || typed.toStdString() == shownVoltage_) return true;
    const std::optional<double> value = LeadingNumber(typed.toStdString());
    if (value && *value > 0) return true;
    // Put back first: the message takes the focus, and the box must not be judged again.
    voltage_->setText(QString::fromStdString(shownVoltage_));
    VeskPrompt::Ask(this, "MSG_VOLTAGE_NOT_POSITIVE",
                    VeskShell::UiText("MSG_VOLTAGE_NOT_POSITIVE",
                                      "The voltage \"%1\" was not taken: type the supply voltage as a number above "
                                      "0, such as 400, with a point before any decimals.")
                        .arg(typed),
                    QMessageBox::Ok, QMessageBox::Warning);
    return false;
}

void CTSEnergyTrend::StorePage()
{
    // A tab chosen with the mouse takes no focus: the text may not have been judged yet.
    TakeVoltage();
    // Shown with the configured decimals: left as shown, it keeps the voltage it stands for.
    surveyData_->Voltage = StoredGeneralValue(voltage_->text().toStdString(), shownVoltage_, surveyData_->Voltage);
    shownVoltage_ = NumberText(surveyData_->Voltage);
    surveyData_->EnergyTrendList.clear();
    for (QLineEdit* item : items_) surveyData_->EnergyTrendList.push_back(item->text().toStdString());
}

// ---- the trends setup step --------------------------------------------------------------------------

CDlgTrendsSetup::CDlgTrendsSetup(QWidget* parent)
    : CTabHost(Step::TrendsSetup, "IDS_TRENDS_SETUP_DIALOG", "Trends setup", parent),
      calvane_(new CTSCalvaneTrend),
      energy_(new CTSEnergyTrend)
{
    setObjectName("IDD_TRENDS_SETUP");
    AddTab({calvane_, "TAB_CALVANE_TREND", "Calvane Trends"});
    AddTab({energy_, "TAB_ENERGY_TREND", "Energy trends"});
    // The way on is on the tabs; the host keeps only help and close.
    AddStepButtons(this, {.step = Step::TrendsSetup});
}

}  // namespace VeskWizard
