// The channel-setup step and its two channel tabs.
#include "VeskWizard/ChannelSetup.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "CFListCtrl.h"
#include "VeskCore/SurveyData.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/Progress.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskShell/VeskView.h"
#include "VeskWizard/IndexWait.h"
#include "VeskWizard/WizardWidgets.h"

using VeskShell::UiText;
using VeskWizard::ChannelRow;
using VeskWizard::DataSourceEntry;

namespace {

// The channel grid's columns by name, in their order. The TC column's data is the row's
// data-source slot.
enum ChannelColumn : int { kTcColumn, kChannelColumn, kSerialColumn };
}

CChannelTab::CChannelTab(Step page, int tcType, QWidget* parent) : CWizardPage(page, parent), type_(tcType)
{
    setObjectName(IsControl() ? "IDD_CS_CONTROL_CHANNELS" : "IDD_CS_SURVEY_CHANNELS");
    auto* sourceGroup = new QGroupBox(this);
    Caption(sourceGroup, "IDC_GROUP_SELECT_DATA_SOURCE", "Data source");
    ds1_ = new QRadioButton(sourceGroup);
    Caption(ds1_, "IDC_RADIO_DATA_SOURCE_1", "Data source 1");
    ds2_ = new QRadioButton(sourceGroup);
    Caption(ds2_, "IDC_RADIO_DATA_SOURCE_2", "Data source 2");
    auto* instrumentLabel = new QLabel(sourceGroup);
    Caption(instrumentLabel, "IDC_ST_INSTRUMENT_NAME", "&Instrument:");
    auto* groupLabel = new QLabel(sourceGroup);
    Caption(groupLabel, "IDC_ST_GROUP_NAME", "&Group:");
    auto* availableLabel = new QLabel(sourceGroup);
    Caption(availableLabel, "IDC_ST_AVAILABLE_CHANNELS", "&Available channels:");
    instrument_ = new QLineEdit(sourceGroup);
    group_ = new QLineEdit(sourceGroup);
    available_ = new QLineEdit(sourceGroup);
    for (QLineEdit* edit : {instrument_, group_, available_}) edit->setReadOnly(true);
    auto* sourceLayout = new QGridLayout(sourceGroup);
    sourceLayout->addWidget(ds1_, 0, 0);
    sourceLayout->addWidget(ds2_, 0, 1);
    sourceLayout->addWidget(instrumentLabel, 1, 0);
    instrumentLabel->setBuddy(instrument_);
    sourceLayout->addWidget(instrument_, 1, 1);
    sourceLayout->addWidget(groupLabel, 2, 0);
    groupLabel->setBuddy(group_);
    sourceLayout->addWidget(group_, 2, 1);
    sourceLayout->addWidget(availableLabel, 3, 0);
    availableLabel->setBuddy(available_);
    sourceLayout->addWidget(available_, 3, 1);
    sourceLayout->setColumnStretch(1, 1);

    auto* assignGroup = new QGroupBox(this);
    Caption(assignGroup, "IDC_GROUP_ASSIGN_REC_CHANNELS", "Recorder channels");
    auto* countLabel = new QLabel(assignGroup);
    if (IsControl()) {
        Caption(countLabel, "IDC_ST_NUMBER_OF_CONTROL", "N&umber of control thermocouples:");
    } else {
        Caption(countLabel, "IDC_ST_NUMBER_THERMOCOUPLES", "N&umber of thermocouples:");
    }
    count_ = new QComboBox(assignGroup);
    count_->setObjectName("IDC_COMBO_NUMBER");
    for (int i = 0; i <= 128; ++i) count_->addItem(QString::number(i));
    grid_ = new CFListCtrl(assignGroup);
    grid_->setObjectName("IDC_LIST_CHANNELS");
    auto* assignLayout = new QGridLayout(assignGroup);
    assignLayout->addWidget(countLabel, 0, 0);
    countLabel->setBuddy(count_);
    assignLayout->addWidget(count_, 0, 1);
    if (IsControl()) {
        statistics_ = new QCheckBox(assignGroup);
        Caption(statistics_, "IDC_CHECK_CTC_STATISTICS", "Control thermocouple statistics in the report");
        // A row of its own: beside the count its caption was cut off in the default window.
        assignLayout->addWidget(statistics_, 1, 0, 1, 4);
        connect(statistics_, &QCheckBox::clicked, this, [this] { SetModified(); });
    }
    assignLayout->setColumnStretch(3, 1);
    assignLayout->addWidget(grid_, 2, 0, 1, 4);

    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(sourceGroup);
    left->addStretch();
    layout->addLayout(left, 2);
    layout->addWidget(assignGroup, 3);

    connect(count_, &QComboBox::activated, this, [this](int index) {
        SetThermocoupleCount(index);
        SetModified();
    });
    connect(ds1_, &QRadioButton::clicked, this, &CChannelTab::OnDataSourceChanged);
    connect(ds2_, &QRadioButton::clicked, this, &CChannelTab::OnDataSourceChanged);
}

bool CChannelTab::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    SetupTextGrid(grid_);
    // The thermocouple column is headed as the tab's thermocouples are named.
    const VeskWizard::GridColumn tc =
        IsControl() ? VeskWizard::GridColumn{"TABLE_CTC", "CTC", 10} : VeskWizard::GridColumn{"TABLE_TC", "TC", 10};
    VeskWizard::InsertGridColumns(this, grid_,
                                  {tc, {"TABLE_CHANNEL_NAME", "Channel name", 45}, {"TABLE_SERIAL_NUMBERS", "Serial numbers", 45}},
                                  std::max(grid_->viewport()->width(), 480));
    channelProfile_ = grid_->AddControlProfile(fl::kList | fl::kEditorButton);
    serialProfile_ = grid_->AddControlProfile(fl::kTextEditable);
    grid_->SetNotifyHandler([this](FL_NOTIFYINFO& info) {
        if (info.hdr.code == fl::kNotifyFocus && info.row != fl::kNoRow) OnFocusRow(info.row);
        if (info.hdr.code == fl::kNotifyEndEdit) SetModified();
        return 0;
    });
    if (!IsControl()) ds2_->setEnabled(false);
    return true;
}

bool CChannelTab::SourceNamed() const
{
    return surveyData_ != nullptr && !surveyData_->DataSource1.InstrumentName.empty() &&
           !surveyData_->DataSource1.GroupName.empty();
}

void CChannelTab::ApplyAvailable(const std::vector<std::string>& names)
{
    availableNames_ = names;
    auto& items = grid_->GetControlProfileComboItems(channelProfile_);
    items.clear();
    for (const std::string& name : names) grid_->AddControlProfileComboItem(channelProfile_, name, 0);
}

void CChannelTab::ShowDataSource(const DataSourceEntry& entry)
{
    instrument_->setText(QString::fromStdString(entry.InstrumentName));
    group_->setText(QString::fromStdString(entry.GroupName));
    const std::string source =
        std::to_string(entry.SourceType) + '\n' + entry.CustomArchive + '\n' + entry.InstrumentName + '\n' + entry.GroupName;
    auto known = readChannels_.find(source);
    std::vector<std::string> names;
    bool notRead = false;
    if (known != readChannels_.end()) {
        names = known->second.names;
    } else {
        // Opening an archive database or a folder of history files can take long (another program
        // indexing the folder, an archive held locked): off the GUI thread, behind the progress
        // dialog. The focus moves from row to row with no read once the group's list is known.
        ReadChannels read;
        const QString step = UiText("IDS_READING_CHANNELS", "Reading the channels of %1...")
                                 .arg(QString::fromStdString(entry.InstrumentName) + " : " +
                                      QString::fromStdString(entry.GroupName));
        // Cancel ends a wait for another program indexing the folder; the list is then not known,
        // and the next visit reads it.
        bool cancelled = false;
        VeskShell::RunWithProgress(this, UiText("IDS_CONNECTING_DATA_SOURCE", "Reading the data source..."), true,
                                   [&](VeskShell::ProgressReporter& progress) {
                                       const VeskWizard::IndexWaitsTold told(progress);
                                       progress.Report(step, -1);
                                       read.names = VeskWizard::FetchChannelNames(entry, &read.failed);
                                       cancelled = progress.Cancelled();
                                   });
        if (!cancelled) {
            names = read.names;
            known = readChannels_.emplace(source, std::move(read)).first;
        }
        // A wait ended by the engineer leaves the list unknown: "0 available" and an empty list would
        // read as a recorder without channels, so the page says it was not read and how to read it.
        if (cancelled) {
            notRead = true;
            const QString tab = IsControl() ? UiText("TAB_CONTROL_CHANNELS", "Control channels")
                                            : UiText("TAB_SURVEY_CHANNELS", "Survey channels");
            const QString other = IsControl() ? UiText("TAB_SURVEY_CHANNELS", "Survey channels")
                                              : UiText("TAB_CONTROL_CHANNELS", "Control channels");
            VeskPrompt::Ask(this, "MSG_CHANNELS_WAIT_ENDED",
                            UiText("MSG_CHANNELS_WAIT_ENDED",
                                   "The channels of group %1 of instrument %2 were not read: the wait for %3 was "
                                   "ended, so none are offered and how many there are is not known. To read them, "
                                   "choose the %4 tab and then the %5 tab again, or come back to this page.")
                                .arg(QString::fromStdString(entry.GroupName),
                                     QString::fromStdString(entry.InstrumentName),
                                     QString::fromStdString(entry.CustomArchive), other, tab),
                            QMessageBox::Ok, QMessageBox::Information);
        }
        // "0 available" alone would read as a group without channels. Said when read, so once a visit.
        if (!cancelled && known->second.failed) {
            VeskPrompt::Ask(this, "MSG_CHANNELS_NOT_READ",
                            UiText("MSG_CHANNELS_NOT_READ",
                                   "The channels of group %1 of instrument %2 could not be read from %3, so none are "
                                   "offered. Check the data source on the Data source configuration page and press "
                                   "Connect.")
                                .arg(QString::fromStdString(entry.GroupName),
                                     QString::fromStdString(entry.InstrumentName),
                                     QString::fromStdString(entry.CustomArchive)),
                            QMessageBox::Ok, QMessageBox::Warning);
        }
    }
    ApplyAvailable(names);
    available_->setText(notRead ? UiText("IDS_CHANNELS_NOT_READ", "not read")
                                : QString::number(availableNames_.size()));
    shownSlot_ = entry.Type != 0 ? 1 : 0;
    (shownSlot_ == 1 ? ds2_ : ds1_)->setChecked(true);
}

// Rows of `entry` naming a channel its group does not hold: renamed or removed in the recorded
// data since the profile was saved, or a group chosen anew. Unsaid, the row looks like any other
// and the survey is refused only at Print. Said when the page is loaded, so once a visit.
void CChannelTab::WarnChannelsNotHeld(const DataSourceEntry& entry)
{
    if (availableNames_.empty()) return;  // nothing read, or the failure was said already
    const int slot = entry.Type != 0 ? DataSourceEntry::TYPE_DS2 : DataSourceEntry::TYPE_DS1;
    const QString label = IsControl() ? UiText("TABLE_CTC", "CTC") : UiText("TABLE_TC", "TC");
    QStringList rows;
    int i = 0;
    for (const ChannelRow& row : Rows()) {
        ++i;
        if (row.slot != slot || row.channel.empty()) continue;
        if (std::find(availableNames_.begin(), availableNames_.end(), row.channel) != availableNames_.end()) continue;
        rows.append(UiText("IDS_CHANNEL_OF_TC", "%1 (%2)").arg(label + QString::number(i), QString::fromStdString(row.channel)));
    }
    if (rows.isEmpty()) return;
    VeskPrompt::Ask(this, "MSG_CHANNELS_NOT_IN_GROUP",
                    UiText("MSG_CHANNELS_NOT_IN_GROUP",
                           "Group %1 of instrument %2 holds no channel of these names: %3. They may have been renamed "
                           "or removed in the recorded data. Choose their channels from the list on this page, or "
                           "check the instrument and group on the Data source configuration page.")
                        .arg(QString::fromStdString(entry.GroupName), QString::fromStdString(entry.InstrumentName),
                             rows.join(", ")),
                    QMessageBox::Ok, QMessageBox::Warning);
}

void CChannelTab::AddRow()
{
    const int before = grid_->GetChildCount(fl::kRoot);
    const FLHandle row = grid_->InsertRow(fl::kRoot, fl::kAppend, std::to_string(before + 1));
    grid_->SetItemControlProfile(row, kChannelColumn, channelProfile_);
    grid_->SetItemControlProfile(row, kSerialColumn, serialProfile_);
    grid_->SetItemData(row, kTcColumn, ds1_->isChecked() ? DataSourceEntry::TYPE_DS1 : DataSourceEntry::TYPE_DS2);
}

std::vector<ChannelRow> CChannelTab::Rows() const
{
    std::vector<ChannelRow> rows;
    const int count = grid_->GetChildCount(fl::kRoot);
    for (int i = 0; i < count; ++i) {
        const FLHandle row = grid_->GetChildRow(fl::kRoot, i);
        rows.push_back({static_cast<int>(grid_->GetItemData(row, kTcColumn)), grid_->GetItemText(row, kChannelColumn), grid_->GetItemText(row, kSerialColumn)});
    }
    return rows;
}

// Shows `rows`: the rows already there keep their place, missing ones are added, extra ones go.
void CChannelTab::SetRows(const std::vector<ChannelRow>& rows)
{
    while (grid_->GetChildCount(fl::kRoot) > static_cast<int>(rows.size())) {
        grid_->DeleteRow(grid_->GetChildRow(fl::kRoot, grid_->GetChildCount(fl::kRoot) - 1));
    }
    while (grid_->GetChildCount(fl::kRoot) < static_cast<int>(rows.size())) AddRow();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FLHandle row = grid_->GetChildRow(fl::kRoot, static_cast<int>(i));
        grid_->SetItemData(row, kTcColumn, rows[i].slot);
        grid_->SetItemText(row, kChannelColumn, rows[i].channel);
        grid_->SetItemText(row, kSerialColumn, rows[i].serial);
    }
}

void CChannelTab::SetThermocoupleCount(int count)
{
    std::vector<ChannelRow> rows = Rows();
    const int slot = ds1_->isChecked() ? DataSourceEntry::TYPE_DS1 : DataSourceEntry::TYPE_DS2;
    VeskWizard::SetChannelCount(rows, count, !IsControl(), SourceNamed(), availableNames_, slot);
    SetRows(rows);
    // A row removed and added again is a new thermocouple: it starts without a channel, and the
    // entry it had goes now, or its position comment, pair, trend lines and corrections would
    // come back on the new one when the page is left.
    if (hiddenChannels_.size() > rows.size()) hiddenChannels_.resize(rows.size());
    if (working_.size() > rows.size()) working_.resize(rows.size());
}

void CChannelTab::OnDataSourceChanged()
{
    if (surveyData_ == nullptr) return;
    const int slot = ds2_->isChecked() ? 1 : 0;
    if (slot == shownSlot_) return;
    ShowDataSource(slot == 1 ? surveyData_->DataSource2 : surveyData_->DataSource1);
    if (!IsControl()) {
        const FLHandle row = grid_->GetFocusRow();
        if (row != fl::kNoRow) {
            if (const auto i = static_cast<std::size_t>(grid_->GetRowIndex(row)); i < hiddenChannels_.size())
                hiddenChannels_[i].clear();
            grid_->SetItemData(row, kTcColumn, slot);
            grid_->SetItemText(row, kChannelColumn, availableNames_.empty() ? std::string() : availableNames_.front());
        }
    } else {
        // The rows shown, not the count list: above its last item the list keeps an older choice.
        const int count = grid_->GetChildCount(fl::kRoot);
        grid_->DeleteAllRows();
        SetThermocoupleCount(count);
    }
    SetModified();
}

void CChannelTab::OnFocusRow(FLHandle row)
{
    if (surveyData_ == nullptr) return;
    const bool second = grid_->GetItemData(row, kTcColumn) != 0;
    // Rows of the source already shown change nothing: the arrow keys through 100 rows stay quick.
    if ((second ? 1 : 0) == shownSlot_) return;
    ShowDataSource(second ? surveyData_->DataSource2 : surveyData_->DataSource1);
}

void CChannelTab::LoadPage()
{
    if (surveyData_ == nullptr) return;
    changeTracking = false;
    readChannels_.clear();
    surveyData_->DataSource1.Type = DataSourceEntry::TYPE_DS1;
    surveyData_->DataSource2.Type = DataSourceEntry::TYPE_DS2;
    ShowDataSource(surveyData_->DataSource1);
    working_ = VeskWizard::TabEntries(surveyData_->TcList, type_);
    grid_->DeleteAllRows();
    const bool named = SourceNamed();
    std::vector<ChannelRow> rows;
    hiddenChannels_.clear();
    for (const VeskWizard::Thermocouple& tc : working_) {
        const bool shown = IsControl() || named;
        rows.push_back({tc.DataSourceType, shown ? tc.Channel : std::string(), tc.Serial});
        hiddenChannels_.push_back(shown ? std::string() : tc.Channel);
    }
    SetRows(rows);
    WarnChannelsNotHeld(surveyData_->DataSource1);
    // A count the list does not offer shows none: left alone, the list kept the previous survey's.
    const int listed = count_->count() - 1;
    count_->setCurrentIndex(working_.size() <= static_cast<std::size_t>(listed) ? static_cast<int>(working_.size()) : -1);
    if (IsControl()) {
        statistics_->setChecked((surveyData_->ReportContent & ReportTessel::content::kControlTables) != 0);
        if (grid_->GetChildCount(fl::kRoot) > 0) grid_->SetFocusCell(grid_->GetChildRow(fl::kRoot, 0), 1, 1);
    }
    changeTracking = true;
}

void CChannelTab::StorePage()
{
    if (surveyData_ == nullptr) return;
    grid_->setFocus();
    surveyData_->DataSource1.Type = DataSourceEntry::TYPE_DS1;
    surveyData_->DataSource2.Type = DataSourceEntry::TYPE_DS2;
    std::vector<ChannelRow> rows = Rows();
    // A channel shown empty only because data source 1 is not named yet is not lost by a visit:
    // a row still without a channel keeps the one it was stored with.
    for (std::size_t i = 0; i < rows.size() && i < hiddenChannels_.size(); ++i)
        if (rows[i].channel.empty()) rows[i].channel = hiddenChannels_[i];
    const auto renumbered = VeskWizard::StoreTabRows(surveyData_->TcList, working_, type_, rows);
    VeskWizard::FollowRenumbering(*surveyData_, type_, renumbered);
    if (IsControl()) {
        if (statistics_->isChecked()) {
            surveyData_->ReportContent |= ReportTessel::content::kControlTables;
        } else {
            surveyData_->ReportContent &= ~ReportTessel::content::kControlTables;
        }
    }
}

CTabHost* CreateChannelSetup(CVeskView* view)
{
    auto* host = new CTabHost(Step::ChannelSetup, "IDS_CHANNAL_SETUP_DIALOG", "Channel setup", view);
    host->setObjectName("IDD_CHANNEL_SETUP");
    host->AddTab({new CChannelTab(Step::SurveyChannelsTab, VeskWizard::Thermocouple::TYPE_NORMAL), "TAB_SURVEY_CHANNELS", "Survey channels"});
    host->AddTab({new CChannelTab(Step::ControlChannelsTab, VeskWizard::Thermocouple::TYPE_CONTROL), "TAB_CONTROL_CHANNELS", "Control channels"});
    QHBoxLayout* buttons =
        MakePageButtons(host, host->Captions(), {.step = Step::ChannelSetup, .back = true, .next = true});
    if (auto* layout = qobject_cast<QVBoxLayout*>(host->layout())) layout->addLayout(buttons);
    return host;
}
