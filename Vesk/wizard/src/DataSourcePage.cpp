// The data source page: source type and archive, connection, instrument, group, batch and period.
#include "VeskWizard/DataSourcePage.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <strings.h>
#include <thread>

#include "Localization/Localization.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/MainFrame.h"
#include "VeskShell/Progress.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskShell/VeskView.h"
#include "VeskWizard/DataConsistency.h"
#include "VeskWizard/WizardWidgets.h"
#include "platform/systemtime.h"

using VeskShell::UiText;
using VeskWizard::SourceCache;

namespace {

// The current local time as the pickers hold it.
SYSTEMTIME Now()
{
    const QDateTime now = QDateTime::currentDateTime();
    return VeskWizard::ToSystemTime(now);
}

// Runs one request of the data engine under its step of the progress dialog. While another
// program holds the archive database `archive` locked (none for a folder source), the driver waits
// minutes inside the request: the step then says so with `lockedStep`, as long as it lasts. When
// the request fails with the archive still locked, `locked` is set.
int WatchedRequest(VeskShell::ProgressReporter& progress, const QString& step, const QString& lockedStep,
                   const std::string& archive, const std::function<int()>& ask, bool* locked)
{
    progress.Report(step, -1);
    if (archive.empty()) return ask();
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watcher([&] {
        std::unique_lock<std::mutex> hold(mutex);
        while (!done) {
            progress.Report(VeskWizard::IsArchiveLocked(archive) ? step + "\n" + lockedStep : step, -1);
            finished.wait_for(hold, std::chrono::milliseconds(500), [&] { return done; });
        }
    });
    const int result = ask();
    {
        const std::lock_guard<std::mutex> hold(mutex);
        done = true;
    }
    finished.notify_all();
    watcher.join();
    // The driver gives up while the lock is still held; a request that fails for another reason
    // (an archive without batches answers a failure) finds it free.
    if (result != 0 && VeskWizard::IsArchiveLocked(archive)) *locked = true;
    return result;
}

}  // namespace

// The controls of the page.
struct CDlgDataSourceConf::Controls {
    QLabel* title;
    QGroupBox* typeGroup;
    QRadioButton* ovlen;
    QRadioButton* quvo;
    QGroupBox* connGroup;
    QRadioButton* defaultArchive;
    QRadioButton* customArchive;
    QLabel* quvoFolder;
    QLineEdit* path;
    QPushButton* browse;
    QGroupBox* sourceGroup;
    QRadioButton* ds1;
    QRadioButton* ds2;
    QPushButton* connect;
    QLabel* instrumentLabel;
    QLabel* groupLabel;
    QComboBox* instrument;
    QComboBox* group;
    QGroupBox* modeGroup;
    QRadioButton* timePeriod;
    QRadioButton* byBatch;
    QComboBox* batch;
    QPushButton* analyze;
    QGroupBox* availableGroup;
    QLabel* fromLabel;
    QLabel* toLabel;
    QLabel* intervalLabel;
    QLineEdit* dataFrom;
    QLineEdit* dataTo;
    QLineEdit* interval;
    QGroupBox* startGroup;
    QGroupBox* endGroup;
    QLabel* startDateLabel;
    QLabel* startTimeLabel;
    QLabel* endDateLabel;
    QLabel* endTimeLabel;
    QDateEdit* startDate;
    QTimeEdit* startTime;
    QDateEdit* endDate;
    QTimeEdit* endTime;
};

// What the page is about to show of the chosen data source, and what the source answered. Every
// answer may take long (a large archive or folder, an archive another program holds locked), so
// the requests run on a worker thread; the widgets are filled from the answers afterwards.
struct CDlgDataSourceConf::Lookup {
    std::string instrument;
    std::string group;
    bool instruments = false;   // list the instruments
    bool groups = false;        // list the instrument's groups
    bool firstGroup = false;    // the group becomes the first of them as the list sorts them
    bool batches = false;       // list the batches of the instrument and group
    bool availability = false;  // read the span of the group's data

    int instrumentResult = -1;  // -1 not asked (or cancelled before the request)
    std::vector<std::string> instrumentList;
    int groupResult = -1;
    std::vector<std::string> groupList;
    int batchResult = -1;
    std::vector<Fetchwell::BatchInfo> batchList;
    int availabilityResult = -1;
    Fetchwell::DataAvailabilityInfo span;
    // A request failed while another program held the archive locked: what failed says nothing
    // about the data.
    bool locked = false;
};

QRadioButton* CDlgDataSourceConf::QuvoSource() const { return ui_->quvo; }
QRadioButton* CDlgDataSourceConf::OvlenSource() const { return ui_->ovlen; }
QRadioButton* CDlgDataSourceConf::DefaultArchive() const { return ui_->defaultArchive; }
QLabel* CDlgDataSourceConf::QuvoFolderLabel() const { return ui_->quvoFolder; }
QLineEdit* CDlgDataSourceConf::PathBox() const { return ui_->path; }
QPushButton* CDlgDataSourceConf::BrowseButton() const { return ui_->browse; }
QRadioButton* CDlgDataSourceConf::DataSource1() const { return ui_->ds1; }
QRadioButton* CDlgDataSourceConf::DataSource2() const { return ui_->ds2; }
QComboBox* CDlgDataSourceConf::InstrumentList() const { return ui_->instrument; }
QComboBox* CDlgDataSourceConf::GroupList() const { return ui_->group; }
QComboBox* CDlgDataSourceConf::BatchList() const { return ui_->batch; }
QLineEdit* CDlgDataSourceConf::DataFromBox() const { return ui_->dataFrom; }
QLineEdit* CDlgDataSourceConf::DataToBox() const { return ui_->dataTo; }
QLineEdit* CDlgDataSourceConf::IntervalBox() const { return ui_->interval; }
QDateEdit* CDlgDataSourceConf::StartDate() const { return ui_->startDate; }
QTimeEdit* CDlgDataSourceConf::StartTime() const { return ui_->startTime; }
QDateEdit* CDlgDataSourceConf::EndDate() const { return ui_->endDate; }
QTimeEdit* CDlgDataSourceConf::EndTime() const { return ui_->endTime; }

CDlgDataSourceConf::CDlgDataSourceConf(QWidget* parent)
    : CWizardPage(kStepId, parent), ui_(std::make_unique<Controls>()), consistency_(new CDataConsistency(this))
{
    setObjectName("IDD_DATA_SOURCE_CONF");
    Controls& c = *ui_;
    c.title = new QLabel(this);
    c.title->setFont(PageTitleFont());
    Caption(c.title, "IDS_DATA_SOURCE_DIALOG", "Data source configuration");

    c.typeGroup = new QGroupBox(this);
    Caption(c.typeGroup, "IDC_GROUP_SELECT_CONN_TYPE", "Type of data source");
    c.ovlen = new QRadioButton(c.typeGroup);
    Caption(c.ovlen, "IDC_RADIO_OVLEN", "Ovlen archive database");
    c.quvo = new QRadioButton(c.typeGroup);
    Caption(c.quvo, "IDC_RADIO_QUVO", "Folder of Quvo history files");
    auto* typeLayout = new QVBoxLayout(c.typeGroup);
    typeLayout->addWidget(c.ovlen);
    typeLayout->addWidget(c.quvo);

    c.connGroup = new QGroupBox(this);
    Caption(c.connGroup, "IDC_GROUP_CONF_CONN", "Archive or folder");
    c.defaultArchive = new QRadioButton(c.connGroup);
    Caption(c.defaultArchive, "IDC_RADIO_USE_DEF_ARCHIVE", "Use the default archive");
    c.customArchive = new QRadioButton(c.connGroup);
    Caption(c.customArchive, "IDC_RADIO_SELECT_CUSTOM_ARCHIVE", "Select an archive");
    c.quvoFolder = new QLabel(c.connGroup);
    Caption(c.quvoFolder, "IDC_ST_SELECT_QUVO_FOLDER", "Folder with the Quvo history files:");
    c.quvoFolder->hide();
    c.path = new QLineEdit(c.connGroup);
    c.path->setObjectName("IDC_EDIT_PATH");
    c.browse = new QPushButton("...", c.connGroup);
    c.browse->setObjectName("IDC_BTN_BROWSE");
    c.browse->setFixedWidth(32);
    Tip(c.browse, "IDS_TIP_BROWSE_DATA_SOURCE", "Choose the folder of history files or the archive database");
    auto* connLayout = new QGridLayout(c.connGroup);
    connLayout->addWidget(c.defaultArchive, 0, 0, 1, 2);
    connLayout->addWidget(c.customArchive, 1, 0, 1, 2);
    connLayout->addWidget(c.quvoFolder, 2, 0, 1, 2);
    connLayout->addWidget(c.path, 3, 0);
    connLayout->addWidget(c.browse, 3, 1);

    c.sourceGroup = new QGroupBox(this);
    Caption(c.sourceGroup, "IDC_GROUP_SELECT_DATA_SOURCE", "Data source");
    c.ds1 = new QRadioButton(c.sourceGroup);
    Caption(c.ds1, "IDC_RADIO_DATA_SOURCE_1", "Data source 1");
    c.ds2 = new QRadioButton(c.sourceGroup);
    Caption(c.ds2, "IDC_RADIO_DATA_SOURCE_2", "Data source 2");
    c.connect = new QPushButton(c.sourceGroup);
    Caption(c.connect, "IDC_BTN_CONNECT", "C&onnect");
    c.instrumentLabel = new QLabel(c.sourceGroup);
    Caption(c.instrumentLabel, "IDC_ST_SELECT_INSTR_NAME", "&Instrument:");
    c.groupLabel = new QLabel(c.sourceGroup);
    Caption(c.groupLabel, "IDC_ST_SELECT_GROUP_NAME", "&Group:");
    c.instrument = new QComboBox(c.sourceGroup);
    c.instrument->setObjectName("IDC_COMBO_INSTRUMENT");
    c.instrument->setEditable(true);
    c.instrument->setInsertPolicy(QComboBox::NoInsert);
    c.group = new QComboBox(c.sourceGroup);
    c.group->setObjectName("IDC_COMBO_GROUP");
    c.group->setEditable(true);
    c.group->setInsertPolicy(QComboBox::NoInsert);
    auto* sourceLayout = new QGridLayout(c.sourceGroup);
    sourceLayout->addWidget(c.ds1, 0, 0);
    sourceLayout->addWidget(c.ds2, 0, 1);
    sourceLayout->addWidget(c.connect, 0, 2);
    sourceLayout->addWidget(c.instrumentLabel, 1, 0);
    c.instrumentLabel->setBuddy(c.instrument);
    sourceLayout->addWidget(c.instrument, 1, 1, 1, 2);
    sourceLayout->addWidget(c.groupLabel, 2, 0);
    c.groupLabel->setBuddy(c.group);
    sourceLayout->addWidget(c.group, 2, 1, 1, 2);
    sourceLayout->setColumnStretch(1, 1);

    c.modeGroup = new QGroupBox(this);
    Caption(c.modeGroup, "IDC_GROUP_TIME_PERIOD_TYPE", "Survey data");
    c.timePeriod = new QRadioButton(c.modeGroup);
    Caption(c.timePeriod, "IDC_RADIO_DATA_TIME_PERIOD", "Data for a time period");
    c.byBatch = new QRadioButton(c.modeGroup);
    Caption(c.byBatch, "IDC_RADIO_DATA_BY_BATCH", "Data by batch");
    c.batch = new QComboBox(c.modeGroup);
    c.batch->setObjectName("IDC_COMBO_BATCH");
    c.batch->setEnabled(false);
    c.timePeriod->setChecked(true);
    auto* modeLayout = new QGridLayout(c.modeGroup);
    modeLayout->addWidget(c.timePeriod, 0, 0);
    modeLayout->addWidget(c.byBatch, 1, 0);
    modeLayout->addWidget(c.batch, 1, 1);
    modeLayout->setColumnStretch(1, 1);

    c.analyze = new QPushButton(this);
    Caption(c.analyze, "IDC_BTN_ANALYZE_DATA_CONS", "&Verify data consistency");

    c.availableGroup = new QGroupBox(this);
    Caption(c.availableGroup, "IDC_GROUP_DATA_AVAILABLE_FOR", "Data available for the instrument and group");
    c.fromLabel = new QLabel(c.availableGroup);
    Caption(c.fromLabel, "IDC_ST_FROM", "From:");
    c.toLabel = new QLabel(c.availableGroup);
    Caption(c.toLabel, "IDC_ST_TO", "To:");
    c.intervalLabel = new QLabel(c.availableGroup);
    Caption(c.intervalLabel, "IDC_ST_USED_RECORD_INTERVAL", "Record interval:");
    c.dataFrom = new QLineEdit(c.availableGroup);
    c.dataFrom->setObjectName("IDC_EDIT_DATA_FROM");
    c.dataTo = new QLineEdit(c.availableGroup);
    c.dataTo->setObjectName("IDC_EDIT_DATA_TO");
    c.interval = new QLineEdit(c.availableGroup);
    c.interval->setObjectName("IDC_EDIT_RECORD_INTERVAL");
    for (QLineEdit* edit : {c.dataFrom, c.dataTo, c.interval}) edit->setEnabled(false);
    auto* availLayout = new QGridLayout(c.availableGroup);
    availLayout->addWidget(c.fromLabel, 0, 0);
    availLayout->addWidget(c.dataFrom, 0, 1);
    availLayout->addWidget(c.toLabel, 1, 0);
    availLayout->addWidget(c.dataTo, 1, 1);
    availLayout->addWidget(c.intervalLabel, 2, 0);
    availLayout->addWidget(c.interval, 2, 1);

    auto makePeriod = [this](QGroupBox*& group, const char* key, const char* english, QLabel*& dateLabel,
                             const char* dateKey, QLabel*& timeLabel, const char* timeKey, QDateEdit*& date,
                             QTimeEdit*& time, const char* name) {
        group = new QGroupBox(this);
        Caption(group, key, english);
        dateLabel = new QLabel(group);
        Caption(dateLabel, dateKey, "Date:");
        timeLabel = new QLabel(group);
        Caption(timeLabel, timeKey, "Time:");
        date = new QDateEdit(group);
        date->setObjectName(QString(name) + "_DATE");
        date->setCalendarPopup(true);
        time = new QTimeEdit(group);
        time->setObjectName(QString(name) + "_TIME");
        time->setDisplayFormat("HH:mm:ss");
        auto* layout = new QGridLayout(group);
        layout->addWidget(dateLabel, 0, 0);
        dateLabel->setBuddy(date);
        layout->addWidget(date, 0, 1);
        layout->addWidget(timeLabel, 1, 0);
        timeLabel->setBuddy(time);
        layout->addWidget(time, 1, 1);
        layout->setColumnStretch(1, 1);
    };
    makePeriod(c.startGroup, "IDC_GROUP_START_PERIOD", "Report start", c.startDateLabel, "IDC_ST_START_SELECT_DATE",
               c.startTimeLabel, "IDC_ST_START_SELECT_TIME", c.startDate, c.startTime, "IDC_START");
    makePeriod(c.endGroup, "IDC_GROUP_END_PERIOD", "Report end", c.endDateLabel, "IDC_ST_END_SELECT_DATE",
               c.endTimeLabel, "IDC_ST_END_SELECT_TIME", c.endDate, c.endTime, "IDC_END");

    // Two columns: where the data comes from at the left, what of it the report uses at the right.
    auto* left = new QVBoxLayout;
    left->addWidget(c.typeGroup);
    left->addWidget(c.connGroup);
    left->addWidget(c.sourceGroup);
    left->addWidget(c.modeGroup);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(c.availableGroup);
    auto* period = new QHBoxLayout;
    period->addWidget(c.startGroup);
    period->addWidget(c.endGroup);
    right->addLayout(period);
    right->addWidget(c.analyze, 0, Qt::AlignLeft);
    right->addStretch();
    auto* columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    QHBoxLayout* buttons = PageButtons({.step = kStepId, .back = true, .next = true});
    auto* page = new QVBoxLayout(this);
    page->addWidget(c.title);
    page->addLayout(columns, 1);
    page->addLayout(buttons);

    connect(c.ovlen, &QRadioButton::clicked, this, [this] { OnSourceType(0); });
    connect(c.quvo, &QRadioButton::clicked, this, [this] { OnSourceType(1); });
    connect(c.defaultArchive, &QRadioButton::clicked, this, &CDlgDataSourceConf::OnArchiveChoice);
    connect(c.customArchive, &QRadioButton::clicked, this, &CDlgDataSourceConf::OnArchiveChoice);
    connect(c.browse, &QPushButton::clicked, this, &CDlgDataSourceConf::OnBrowse);
    connect(c.ds1, &QRadioButton::clicked, this, &CDlgDataSourceConf::OnDataSourceChoice);
    connect(c.ds2, &QRadioButton::clicked, this, &CDlgDataSourceConf::OnDataSourceChoice);
    connect(c.connect, &QPushButton::clicked, this, &CDlgDataSourceConf::OnConnect);
    connect(c.instrument, &QComboBox::activated, this, &CDlgDataSourceConf::OnInstrumentChanged);
    connect(c.group, &QComboBox::activated, this, &CDlgDataSourceConf::OnGroupChanged);
    connect(c.timePeriod, &QRadioButton::clicked, this, &CDlgDataSourceConf::OnDataMode);
    connect(c.byBatch, &QRadioButton::clicked, this, &CDlgDataSourceConf::OnDataMode);
    connect(c.batch, &QComboBox::activated, this, &CDlgDataSourceConf::UpdateAvailability);
    connect(c.analyze, &QPushButton::clicked, this, &CDlgDataSourceConf::OnAnalyzeData);
    // The profile keeps the folder and the names as typed: closing must ask before they are lost.
    connect(c.path, &QLineEdit::textEdited, this, [this] { SetModified(); });
    // A drop from the file manager is taken as the browse button takes its choice: a folder for
    // history files, a file for an archive database.
    VeskWizard::TakeDroppedPath(
        c.path,
        [this] { return sourceType_ != 0 ? VeskWizard::DroppedPath::Folder : VeskWizard::DroppedPath::File; },
        [this](const QString& path) { TakeChosenPath(path); });
    for (QComboBox* box : {c.instrument, c.group})
        connect(box->lineEdit(), &QLineEdit::textEdited, this, [this] { SetModified(); });
    for (QDateTimeEdit* edit : std::initializer_list<QDateTimeEdit*>{c.startDate, c.startTime, c.endDate, c.endTime}) {
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this] { SetModified(); });
    }
}

CDlgDataSourceConf::~CDlgDataSourceConf() = default;

bool CDlgDataSourceConf::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    // The profile's date format is applied with the language.
    Caption(ui_->startDate, [this] {
        const QString dateFormat = VeskWizard::PickerDateFormat(surveyData_);
        ui_->startDate->setDisplayFormat(dateFormat);
        ui_->endDate->setDisplayFormat(dateFormat);
    });
    LoadPage();
    OnArchiveChoice();
    return true;
}

int CDlgDataSourceConf::Chosen() const { return ui_->ds2->isChecked() ? 1 : 0; }

QString CDlgDataSourceConf::PathText() const { return ui_->path->text(); }

void CDlgDataSourceConf::ResetCache(int ds) { caches_[ds] = std::make_unique<SourceCache>(); }

bool CDlgDataSourceConf::LookUp(Lookup& lookup)
{
    const int ds = Chosen();
    Fetchwell::DataConnectionIfc* connection = connections_[ds].get();
    if (connection == nullptr) return true;
    if (!caches_[ds]) ResetCache(ds);
    SourceCache& cache = *caches_[ds];
    // What the cache holds needs no worker: choosing a batch or going back to a group read before
    // shows at once.
    const auto cached = [&](const auto& map) {
        const auto inst = map.find(lookup.instrument);
        return inst != map.end() && inst->second.count(lookup.group) != 0;
    };
    if (!lookup.instruments && !lookup.groups && (!lookup.batches || cached(cache.batches)) &&
        (!lookup.availability || lookup.instrument.empty() || lookup.group.empty() || cached(cache.availability))) {
        if (lookup.batches) lookup.batchResult = VeskWizard::CachedBatches(cache, lookup.instrument, lookup.group,
                                                                           lookup.batchList, nullptr);
        if (lookup.availability && !lookup.instrument.empty() && !lookup.group.empty())
            lookup.availabilityResult = VeskWizard::CachedAvailability(cache, lookup.instrument, lookup.group,
                                                                       lookup.span, nullptr);
        return true;
    }
    bool cancelled = false;
    // Only the text of the steps is made here: the work touches no widget.
    const QString instrumentsStep = UiText("IDS_READING_INSTRUMENTS", "Reading the instruments...");
    const QString groupsStep =
        UiText("IDS_READING_GROUPS", "Reading the groups of %1...").arg(QString::fromStdString(lookup.instrument));
    const QString batchesStep = UiText("IDS_READING_BATCHES", "Reading the batches of %1...");
    const QString spanStep = UiText("IDS_READING_DATA_SPAN", "Reading the span of the data of %1...");
    const QString lockedStep = UiText("IDS_ARCHIVE_LOCKED_WAIT",
                                      "Another program holds the archive database locked. Waiting until it lets go; "
                                      "this can take some minutes.");
    const std::string archive = archives_[ds];
    VeskShell::RunWithProgress(
        this, UiText("IDS_CONNECTING_DATA_SOURCE", "Reading the data source..."), true,
        [&](VeskShell::ProgressReporter& progress) {
            // A request cannot be stopped once it runs; a cancel is honoured before the next one.
            const auto stop = [&] { return cancelled = cancelled || progress.Cancelled(); };
            const auto request = [&](const QString& step, const std::function<int()>& ask) {
                return WatchedRequest(progress, step, lockedStep, archive, ask, &lookup.locked);
            };
            if (lookup.instruments) {
                lookup.instrumentResult =
                    request(instrumentsStep, [&] { return connection->GetInstrumentList(&lookup.instrumentList); });
            }
            if (lookup.groups && !lookup.instrument.empty() && !stop()) {
                lookup.groupResult = request(groupsStep, [&] {
                    return connection->GetGroupListByInstrument(&lookup.instrument, &lookup.groupList);
                });
                if (lookup.firstGroup) {
                    // The list sorts without regard to case and keeps equal names in the order given.
                    lookup.group.clear();
                    QString first;
                    for (const std::string& name : lookup.groupList) {
                        const QString text = QString::fromStdString(name);
                        if (lookup.group.empty() || QString::compare(text, first, Qt::CaseInsensitive) < 0) {
                            first = text;
                            lookup.group = name;
                        }
                    }
                }
            }
            const QString where = QString::fromStdString(lookup.instrument) + " : " + QString::fromStdString(lookup.group);
            if (lookup.batches && !stop()) {
                lookup.batchResult = request(batchesStep.arg(where), [&] {
                    return VeskWizard::CachedBatches(
                        cache, lookup.instrument, lookup.group, lookup.batchList,
                        [connection](const std::string& inst, const std::string& grp,
                                     std::vector<Fetchwell::BatchInfo>* out) {
                            return connection->GetBatchList(&inst, &grp, out);
                        });
                });
            }
            // A group the instrument does not list has no data to span.
            const bool listed = lookup.groupResult != 0 || std::find(lookup.groupList.begin(), lookup.groupList.end(),
                                                                     lookup.group) != lookup.groupList.end();
            if (lookup.availability && listed && !lookup.instrument.empty() && !lookup.group.empty() && !stop()) {
                lookup.availabilityResult = request(spanStep.arg(where), [&] {
                    return VeskWizard::CachedAvailability(
                        cache, lookup.instrument, lookup.group, lookup.span,
                        [connection](const std::string& inst, const std::string& grp,
                                     Fetchwell::DataAvailabilityInfo* out) {
                            return connection->GetDataAvailabilityInfoByInstrumentGroup(inst, grp, out);
                        });
                });
            }
        });
    return !cancelled;
}

void CDlgDataSourceConf::Say(const char* key, const char* english, QMessageBox::Icon icon, const QString& detail)
{
    if (!showMessages_) return;
    QString text = UiText(key, english);
    if (!detail.isEmpty()) text += " " + detail;
    VeskPrompt::Ask(this, key, text, QMessageBox::Ok, icon);
}

// ---- page protocol ---------------------------------------------------------------------------------

void CDlgDataSourceConf::LoadPage()
{
    if (surveyData_ == nullptr) return;
    changeTracking = false;
    surveyData_->DataSource1.Type = DataSource::TYPE_DS1;
    surveyData_->DataSource2.Type = DataSource::TYPE_DS2;
    if (surveyData_->DataSourceType != 0) {
        ui_->ds2->setChecked(true);
        ShowDataSource(surveyData_->DataSource2, true);
    } else {
        ui_->ds1->setChecked(true);
        ShowDataSource(surveyData_->DataSource1, false);
    }
    SetReportPeriod(surveyData_->ReportStart, surveyData_->ReportEnd);
    if (!surveyData_->BatchID.empty()) SelectBatch(QString::fromStdString(surveyData_->BatchID));
    changeTracking = true;
}

void CDlgDataSourceConf::SelectBatch(const QString& batch)
{
    int index = ui_->batch->findText(batch, Qt::MatchFixedString);
    // A batch the source does not list has no place in the batch list, so no batch's times are
    // shown for it.
    if (index < 0) index = VeskWizard::AddSorted(ui_->batch, batch, -1);
    ui_->batch->setCurrentIndex(index);
}

void CDlgDataSourceConf::ShowDataSource(const DataSource& entry, bool isDs2)
{
    Controls& c = *ui_;
    c.instrument->clear();
    c.instrument->setEditText(QString::fromStdString(entry.InstrumentName));
    c.group->clear();
    c.group->setEditText(QString::fromStdString(entry.GroupName));
    ApplyLayout(entry.SourceType != 0 ? 1 : 0);
    if (entry.SourceType != DataSource::SOURCE_TYPE_QUVO && entry.UseCustomArchive == 0) {
        c.defaultArchive->setChecked(true);
        c.path->setText(QString::fromStdString(VeskWizard::FindDefaultArchivePath()));
    } else {
        c.customArchive->setChecked(true);
        c.path->setText(QString::fromStdString(entry.CustomArchive));
    }
    const bool custom = c.customArchive->isChecked();
    c.path->setEnabled(custom);
    c.browse->setEnabled(custom);

    const int ds = isDs2 ? 1 : 0;
    shownSource_ = ds;
    Lookup lookup;
    lookup.instrument = entry.InstrumentName;
    lookup.group = entry.GroupName;
    lookup.instruments = lookup.groups = lookup.batches = true;
    lookup.availability = ui_->timePeriod->isChecked();
    const bool complete = connections_[ds] == nullptr || LookUp(lookup);
    if (connections_[ds] != nullptr) {
        for (const std::string& name : lookup.instrumentList)
            VeskWizard::AddSorted(c.instrument, QString::fromStdString(name), 0);
        for (const std::string& name : lookup.groupList) VeskWizard::AddSorted(c.group, QString::fromStdString(name), 0);
        c.instrument->setEditText(QString::fromStdString(entry.InstrumentName));
        c.group->setEditText(QString::fromStdString(entry.GroupName));
    }
    ShowBatches(lookup.batchList);
    ShowAvailability(complete ? lookup : Lookup{});
}

void CDlgDataSourceConf::ApplyLayout(int type)
{
    Controls& c = *ui_;
    sourceType_ = type;
    c.ovlen->setChecked(type == 0);
    c.quvo->setChecked(type != 0);
    c.defaultArchive->setVisible(type == 0);
    c.customArchive->setVisible(type == 0);
    c.quvoFolder->setVisible(type != 0);
    const bool editable = type != 0 || c.customArchive->isChecked();
    c.path->setEnabled(editable);
    c.browse->setEnabled(editable);
}

void CDlgDataSourceConf::ReadDataSource(DataSource& entry) const
{
    entry.SourceType = sourceType_;
    entry.UseCustomArchive = ui_->customArchive->isChecked() ? 1 : 0;
    entry.CustomArchive = ui_->path->text().toStdString();
    entry.GroupName = ui_->group->currentText().toStdString();
    entry.InstrumentName = ui_->instrument->currentText().toStdString();
}

void CDlgDataSourceConf::StorePage()
{
    if (surveyData_ == nullptr) return;
    surveyData_->DataSource1.Type = DataSource::TYPE_DS1;
    surveyData_->DataSource2.Type = DataSource::TYPE_DS2;
    DataSource& stored = Chosen() == 1 ? surveyData_->DataSource2 : surveyData_->DataSource1;
    DataSource copy = stored;
    ReadDataSource(copy);
    if (copy.InstrumentName != stored.InstrumentName || copy.GroupName != stored.GroupName) {
        surveyData_->TcList.clear();
    }
    stored = copy;

    SYSTEMTIME start{};
    SYSTEMTIME end{};
    ReadReportPeriod(start, end);
    const SYSTEMTIME oldStart = surveyData_->ReportStart;
    surveyData_->ReportStart = start;
    surveyData_->ReportEnd = end;
    if (!VeskWizard::SameSecond(oldStart, start)) {
        for (auto& def : surveyData_->StabilityStartDefList) {
            if (def.CriteriaType == 0) def.Start = start;
        }
    }
    if (ui_->batch->currentIndex() >= 0) surveyData_->BatchID = ui_->batch->currentText().toStdString();
    surveyData_->DataSourceType = Chosen();
    surveyData_->IsDataByBatch = ui_->timePeriod->isChecked() ? 0 : 1;
    if (surveyData_->IsDataByBatch == 0) surveyData_->BatchID.clear();
}

void CDlgDataSourceConf::CloseConnections()
{
    for (int ds = 0; ds < 2; ++ds) {
        connections_[ds].reset();
        if (caches_[ds]) caches_[ds]->availability.clear();
    }
}

void CDlgDataSourceConf::CloseDataConnection()
{
    for (int ds = 0; ds < 2; ++ds) {
        connections_[ds].reset();
        ResetCache(ds);
    }
    LoadPage();
    showMessages_ = false;
    OnConnect();
    if (surveyData_ != nullptr && surveyData_->IsDataByBatch == 0) {
        ui_->timePeriod->setChecked(true);
        ui_->batch->setEnabled(false);
    } else {
        ui_->byBatch->setChecked(true);
        ui_->batch->setEnabled(true);
    }
    UpdateAvailability();
    if (surveyData_ != nullptr) SetReportPeriod(surveyData_->ReportStart, surveyData_->ReportEnd);
    showMessages_ = true;
}

// ---- source type, archive, connection --------------------------------------------------------------

void CDlgDataSourceConf::OnSourceType(int type)
{
    if (type != sourceType_) SetModified();
    // The default archive's path was the program's, not a folder the engineer chose: a folder of
    // history files starts empty rather than at ".../ovlen.olx", which no folder is. A path the
    // engineer typed or browsed stays as it is.
    const bool programsPath = sourceType_ == 0 && ui_->defaultArchive->isChecked() &&
                              ui_->path->text().toStdString() == VeskWizard::FindDefaultArchivePath();
    ApplyLayout(type);
    if (type != 0 && programsPath) ui_->path->clear();
}

void CDlgDataSourceConf::OnArchiveChoice()
{
    const bool custom = ui_->customArchive->isChecked();
    // The path box is open exactly for an archive of the user's own choosing.
    if (sourceType_ == 0 && custom != ui_->path->isEnabledTo(ui_->connGroup)) SetModified();
    if (!custom && !ui_->defaultArchive->isChecked()) ui_->defaultArchive->setChecked(true);
    const bool editable = custom || sourceType_ != 0;
    ui_->path->setEnabled(editable);
    ui_->browse->setEnabled(editable);
    if (!custom && sourceType_ == 0) ui_->path->setText(QString::fromStdString(VeskWizard::FindDefaultArchivePath()));
}

void CDlgDataSourceConf::OnBrowse()
{
    QString chosen;
    if (sourceType_ != 0) {
        // The picker opens at the folder the path names, else where the program keeps its data
        // (the shipped sample survey lies there), not in whatever folder the program started in.
        QString start = ui_->path->text().trimmed();
        if (start.isEmpty() || !QFileInfo(start).isDir()) start = QString::fromStdString(GetDataFolder());
        if (VeskPrompt::Prompt().Folder(this, UiText("QUVO_SELECT_FOLDER_DIALOG_INFO", "Select folder with Quvo files"),
                                        start, chosen)) {
            TakeChosenPath(chosen);
        }
        return;
    }
    VeskPrompt::FileRequest request;
    request.caption = UiText("IDS_SELECT_OVLEN_ARCHIVE", "Select the Ovlen archive database");
    request.filter = "OLX (*.olx)";
    if (VeskPrompt::Prompt().OpenFile(this, request, chosen)) TakeChosenPath(chosen);
}

void CDlgDataSourceConf::TakeChosenPath(const QString& chosen)
{
    if (chosen != ui_->path->text()) SetModified();
    ui_->path->setText(chosen);
}

QString CDlgDataSourceConf::SourceFaultText(VeskWizard::SourceFault fault, const QString& path) const
{
    using Fault = VeskWizard::SourceFault;
    switch (fault) {
    case Fault::Missing:
        return UiText("MSG_SOURCE_MISSING", "%1 does not exist. Choose an existing one with the ... button.").arg(path);
    case Fault::NotReadable:
        return UiText("MSG_SOURCE_NOT_READABLE",
                      "You have no permission to read %1. Ask for read access, or copy the data to a folder of your own.")
            .arg(path);
    case Fault::NotFolder:
        return UiText("MSG_QUVO_NOT_FOLDER",
                      "%1 is a file, not a folder. Choose the folder that holds the history files (*.quvo).")
            .arg(path);
    case Fault::NoHistoryFiles:
        return UiText("MSG_QUVO_NO_HISTORY_FILES",
                      "%1 holds no Quvo history files (*.quvo). Choose the folder the recorder wrote its history files to.")
            .arg(path);
    case Fault::PathTooLong:
        return UiText("MSG_QUVO_PATH_TOO_LONG",
                      "The path %1 is longer than history folders may be (256 characters). Copy the folder to a "
                      "place with a shorter path and choose the copy.")
            .arg(path);
    case Fault::NotWritable:
        return UiText("MSG_QUVO_FOLDER_NOT_WRITABLE",
                      "Vesk keeps an index of the history files in their folder, and you may not write in %1. Copy "
                      "the folder to one of your own and choose the copy, or ask for the right to write in it.")
            .arg(path);
    case Fault::NotFile:
        return UiText("MSG_OVLEN_NOT_FILE",
                      "%1 is a folder, not an archive database. Choose the Ovlen archive database file (*.olx).")
            .arg(path);
    case Fault::NotDatabase:
        return UiText("MSG_OVLEN_NOT_DATABASE",
                      "%1 is not a database file. Choose the Ovlen archive database file (*.olx).")
            .arg(path);
    case Fault::Locked:
        return UiText("MSG_OVLEN_LOCKED",
                      "Another program holds %1 locked: it is writing to the archive database or copying it. Wait "
                      "until it has finished, or close it, and try again.")
            .arg(path);
    case Fault::Unknown:
        break;
    }
    if (sourceType_ != 0)
        return UiText("MSG_QUVO_FILES_NOT_READ",
                      "The history files in %1 could not be read: they are damaged or not Quvo history files. Copy "
                      "them from the recorder again, or choose another folder.")
            .arg(path);
    return UiText("MSG_OVLEN_NOT_ARCHIVE",
                  "%1 could not be read as an Ovlen archive database: it is another database, or another program "
                  "holds it locked. Close that program and connect again, or choose the archive database file (*.olx).")
        .arg(path);
}

void CDlgDataSourceConf::OnConnect()
{
    const QString path = ui_->path->text();
    if (path.isEmpty()) {
        if (sourceType_ == 1) {
            Say("MSG_NO_QUVO_FOLDER", "No Quvo folder is selected. Please, select Quvo folder path.", QMessageBox::Critical);
        } else {
            Say("MSG_NO_OVLEN_DATABASE", "No Ovlen database is selected. Please, select valid Ovlen database.",
                QMessageBox::Critical);
        }
        return;
    }
    Fetchwell::DataSourceConnectionParam param;
    param.Type = sourceType_;
    param.Path = path.toStdString();
    const int ds = Chosen();
    Fetchwell::OpenOwnedConnection(&param, &connections_[ds]);
    ResetCache(ds);
    archives_[ds] = sourceType_ == 0 ? param.Path : std::string();
    connectedPaths_[ds] = param.Path;
    connectedTypes_[ds] = sourceType_;

    // The first request reads the whole folder or archive: off the GUI thread for a large one.
    Lookup listing;
    listing.instruments = true;
    if (connections_[ds] != nullptr && !LookUp(listing)) {
        // Cancelled: nothing is known of the source, so nothing of it is shown as connected.
        connections_[ds].reset();
        ResetCache(ds);
        ui_->instrument->clear();
        ui_->group->clear();
        ShowBatches({});
        return;
    }
    const std::vector<std::string>& instruments = listing.instrumentList;
    const int result = connections_[ds] != nullptr ? listing.instrumentResult : 2;
    if (result != 0) {
        // A part of the program that could not be loaded is named, with where it was looked for;
        // otherwise what is wrong with the chosen path, and what to choose instead.
        QString why = connections_[ds] != nullptr ? VeskWizard::LoadProblemText(connections_[ds]->GetLoadProblem())
                                                  : QString();
        const VeskWizard::SourceFault fault = listing.locked ? VeskWizard::SourceFault::Locked
                                                             : VeskWizard::DiagnoseSource(sourceType_, path.toStdString());
        if (why.isEmpty() || fault != VeskWizard::SourceFault::Unknown) why = SourceFaultText(fault, path);
        // Nothing of a source connected before stays listed: its instruments, groups, batches and
        // span would read as this one's. The names the survey gives stay, as Connect keeps them.
        const QString instrumentText = ui_->instrument->currentText();
        const QString groupText = ui_->group->currentText();
        const QString batchText = ui_->batch->currentIndex() >= 0 ? ui_->batch->currentText() : QString();
        ui_->instrument->clear();
        ui_->instrument->setEditText(instrumentText);
        ui_->group->clear();
        ui_->group->setEditText(groupText);
        ShowBatches({});
        if (!batchText.isEmpty()) SelectBatch(batchText);
        ui_->dataFrom->clear();
        ui_->dataTo->clear();
        ui_->interval->clear();
        if (sourceType_ == 1) {
            Say("MSG_QUVO_CONNECT_FAILED", "Error: can't connect to the selected Quvo folder.", QMessageBox::Critical,
                "\n" + why);
        } else {
            Say("MSG_OVLEN_CONNECT_FAILED", "Error: can't connect to the selected Ovlen database. Path is", QMessageBox::Critical,
                path + "\n" + why);
        }
        return;
    }
    if (sourceType_ == 1) {
        Say("MSG_QUVO_CONNECTED", "Connection to Quvo succeeded!", QMessageBox::NoIcon);
    } else {
        Say("MSG_OVLEN_CONNECTED", "Connection to Ovlen database succeeded!", QMessageBox::NoIcon);
    }
    const QString instrumentText = ui_->instrument->currentText();
    const QString groupText = ui_->group->currentText();
    const QString batchText = ui_->batch->currentIndex() >= 0 ? ui_->batch->currentText() : QString();
    ui_->instrument->clear();
    for (const std::string& name : instruments) VeskWizard::AddSorted(ui_->instrument, QString::fromStdString(name), 0);
    ui_->group->clear();
    // The instrument and group the survey names, when the source has them, are as good as picked:
    // their groups, batches and the span of their data are shown at once, and for data of a time
    // period the report period becomes that span only when it is unset or lies wholly outside the
    // data (a period the engineer chose for this data, such as a retained report's, stays, even
    // where it reaches past the data's ends).
    SYSTEMTIME periodStart{};
    SYSTEMTIME periodEnd{};
    ReadReportPeriod(periodStart, periodEnd);
    const std::string instrument = instrumentText.toStdString();
    const std::string group = groupText.toStdString();
    Lookup lookup;
    lookup.instrument = instrument;
    lookup.group = group;
    lookup.groups = lookup.batches = true;
    lookup.availability = ui_->timePeriod->isChecked();
    const bool complete = LookUp(lookup);
    std::vector<std::string> groups;
    if (lookup.groupResult == 0) groups = lookup.groupList;
    // Connected, but the archive was locked before its groups, batches or span were read: that is
    // said rather than a group missing from the source or data that cannot be read.
    const bool locked = SayLocked(lookup);
    for (const std::string& name : groups) VeskWizard::AddSorted(ui_->group, QString::fromStdString(name), 0);
    ui_->instrument->setEditText(instrumentText);
    ui_->group->setEditText(groupText);
    ShowBatches(lookup.batchList);
    // Connecting picks no batch: the one chosen before, such as a retained report's, stays.
    if (!batchText.isEmpty()) SelectBatch(batchText);
    if (!complete || locked) {
        // The engineer stopped the reading, or the archive was locked: the lists show what was
        // read, no span is shown for a group that was not read, and the report period stays.
        ui_->dataFrom->clear();
        ui_->dataTo->clear();
        ui_->interval->clear();
        return;
    }
    if (std::find(groups.begin(), groups.end(), group) == groups.end()) {
        // The survey's thermocouples are read from the instrument and group it names: a source
        // without them connects, but no report can be made from it as the survey stands.
        if (!group.empty() && showMessages_) {
            VeskPrompt::Ask(this, "MSG_SURVEY_GROUP_NOT_IN_SOURCE",
                            UiText("MSG_SURVEY_GROUP_NOT_IN_SOURCE",
                                   "This data source has no group %2 of the instrument %1, which the survey reads its "
                                   "thermocouples from. Choose the instrument and group from the lists, or connect "
                                   "to the data source that holds them.")
                                .arg(instrumentText, groupText),
                            QMessageBox::Ok, QMessageBox::Warning);
        }
        // The span shown was that of the group in the source connected before: this source has
        // none of it. The report period stays the engineer's.
        ui_->dataFrom->clear();
        ui_->dataTo->clear();
        ui_->interval->clear();
        return;
    }
    if (!ShowAvailability(lookup)) SayGroupUnreadable();
    // Only a known span of the group's data replaces the period, and only one the period has no
    // part in. In batch mode the period is the chosen batch's or the engineer's own, and a span
    // that cannot be read tells nothing about the period: both stay, not the current time that
    // UpdateAvailability falls back to.
    bool keep = IsValidSystemTime(periodStart) && IsValidSystemTime(periodEnd);
    Fetchwell::DataAvailabilityInfo span;
    if (keep && ui_->timePeriod->isChecked() && caches_[ds] &&
        VeskWizard::CachedAvailability(*caches_[ds], instrument, group, span,
                                       [](const std::string&, const std::string&, Fetchwell::DataAvailabilityInfo*) {
                                           return 1;  // asked just now: the cache has it
                                       }) == 0) {
        keep = VeskWizard::IsAnalysisPeriodValid(periodStart, periodEnd) &&
               VeskWizard::CoverageOf(periodStart, periodEnd, span) != VeskWizard::PeriodCoverage::None;
    }
    if (!keep) return;
    const bool tracking = changeTracking;
    changeTracking = false;
    const QDateTime start = VeskWizard::ToDateTime(periodStart);
    const QDateTime end = VeskWizard::ToDateTime(periodEnd);
    ui_->startDate->setDate(start.date());
    ui_->startTime->setTime(start.time());
    ui_->endDate->setDate(end.date());
    ui_->endTime->setTime(end.time());
    changeTracking = tracking;
}

void CDlgDataSourceConf::OnDataSourceChoice()
{
    if (surveyData_ == nullptr) return;
    const int now = Chosen();
    if (now == shownSource_) return;
    if (now == 0) {
        ReadDataSource(surveyData_->DataSource2);
        ShowDataSource(surveyData_->DataSource1, false);
    } else {
        ReadDataSource(surveyData_->DataSource1);
        ShowDataSource(surveyData_->DataSource2, true);
    }
}

// ---- instrument, group, batch and period --------------------------------------------------------------

void CDlgDataSourceConf::ShowBatches(const std::vector<Fetchwell::BatchInfo>& batches)
{
    batches_ = batches;
    ui_->batch->clear();
    for (std::size_t i = 0; i < batches_.size(); ++i) {
        VeskWizard::AddSorted(ui_->batch, QString::fromStdString(batches_[i].Name), static_cast<int>(i));
    }
}

QString CDlgDataSourceConf::FormatDisplay(const SYSTEMTIME& time) const
{
    std::string datePattern = "%d/%m/%Y";
    std::string timePattern = "%H:%M:%S";
    if (surveyData_ != nullptr) {
        Localization* localization = Localization::GetInst();
        const VeskDb::Profile& profile = surveyData_->GetProfile();
        if (!profile.DateFormat.empty()) datePattern = localization->GetNativeFormat(profile.DateFormat);
        if (!profile.TimeFormat.empty()) timePattern = localization->GetNativeFormat(profile.TimeFormat);
    }
    // Formatted as the report formats it, so that the names a pattern shows (MMMM, dddd, tt) are
    // the report language's from the lexicon and not the desktop locale's.
    std::string text;
    Localization::GetInst()->ToString(text, time, datePattern + " " + timePattern);
    return QString::fromStdString(text);
}

int CDlgDataSourceConf::ShowPeriodBound(const SYSTEMTIME& time, bool isEnd)
{
    if (!IsValidSystemTime(time)) {
        ui_->dataFrom->clear();
        ui_->dataTo->clear();
        return 0;
    }
    // The pickers and the edits show the same existing time: one skipped by a change of the clock
    // moves forward, as the period is read back.
    const SYSTEMTIME shown = VeskWizard::ShownLocalTime(time);
    const QDateTime value = VeskWizard::ToDateTime(shown);
    const bool tracking = changeTracking;
    changeTracking = false;  // the page sets the pickers; only the engineer's edits mark the survey
    if (isEnd) {
        ui_->endDate->setDate(value.date());
        ui_->endTime->setTime(value.time());
        ui_->dataTo->setText(FormatDisplay(shown));
    } else {
        ui_->startDate->setDate(value.date());
        ui_->startTime->setTime(value.time());
        ui_->dataFrom->setText(FormatDisplay(shown));
    }
    changeTracking = tracking;
    return 1;
}

void CDlgDataSourceConf::SetReportPeriod(const SYSTEMTIME& start, const SYSTEMTIME& end)
{
    if (IsValidSystemTime(start)) ShowPeriodBound(start, false);
    if (IsValidSystemTime(end)) ShowPeriodBound(end, true);
}

void CDlgDataSourceConf::ReadReportPeriod(SYSTEMTIME& start, SYSTEMTIME& end) const
{
    // A time the clock skips reads as the time it stands for, as the bounds are shown.
    start = VeskWizard::ShownLocalTime(VeskWizard::ToSystemTime(ui_->startDate->date(), ui_->startTime->time()));
    end = VeskWizard::ShownLocalTime(VeskWizard::ToSystemTime(ui_->endDate->date(), ui_->endTime->time()));
}

bool CDlgDataSourceConf::UpdateAvailability()
{
    Lookup lookup;
    lookup.instrument = ui_->instrument->currentText().toStdString();
    lookup.group = ui_->group->currentText().toStdString();
    lookup.availability = ui_->timePeriod->isChecked();
    if (!LookUp(lookup) || SayLocked(lookup)) lookup = Lookup{};
    return ShowAvailability(lookup);
}

bool CDlgDataSourceConf::ShowAvailability(const Lookup& lookup)
{
    const SYSTEMTIME now = Now();
    ShowPeriodBound(now, false);
    ShowPeriodBound(now, true);
    ui_->dataFrom->clear();
    ui_->dataTo->clear();
    ui_->interval->clear();
    if (connections_[Chosen()] == nullptr) return true;
    const std::string instrument = ui_->instrument->currentText().toStdString();
    const std::string group = ui_->group->currentText().toStdString();
    if (instrument.empty() || group.empty()) return true;
    if (ui_->timePeriod->isChecked()) {
        // A span not asked for (a cancelled reading) is no failure of the group's data.
        if (lookup.availabilityResult < 0 || lookup.instrument != instrument || lookup.group != group) return true;
        const Fetchwell::DataAvailabilityInfo& info = lookup.span;
        if (lookup.availabilityResult != 0 || (!IsValidSystemTime(info.First) && !IsValidSystemTime(info.Last)))
            return false;
        if (IsValidSystemTime(info.First)) ShowPeriodBound(info.First, false);
        if (IsValidSystemTime(info.Last)) ShowPeriodBound(info.Last, true);
        ui_->interval->setText(QString::number(info.Flags));
        return true;
    }
    const int index = ui_->batch->currentIndex();
    if (index < 0) return true;
    const int position = ui_->batch->itemData(index).toInt();
    if (position < 0 || static_cast<std::size_t>(position) >= batches_.size()) return true;
    const Fetchwell::BatchInfo& batch = batches_[static_cast<std::size_t>(position)];
    if (IsValidSystemTime(batch.Start)) ShowPeriodBound(batch.Start, false);
    if (IsValidSystemTime(batch.End)) ShowPeriodBound(batch.End, true);
    return true;
}

bool CDlgDataSourceConf::SayLocked(const Lookup& lookup)
{
    if (!lookup.locked) return false;
    Say("MSG_OVLEN_READ_LOCKED", "The archive database could not be read.", QMessageBox::Warning,
        SourceFaultText(VeskWizard::SourceFault::Locked, QString::fromStdString(archives_[Chosen()])));
    return true;
}

QString CDlgDataSourceConf::ConnectedSourceFault() const
{
    const int ds = Chosen();
    if (connections_[ds] == nullptr || connectedPaths_[ds].empty()) return {};
    const VeskWizard::SourceFault fault = VeskWizard::DiagnoseSource(connectedTypes_[ds], connectedPaths_[ds]);
    if (fault == VeskWizard::SourceFault::Unknown) return {};
    return SourceFaultText(fault, QString::fromStdString(connectedPaths_[ds])) + " " +
           UiText("IDS_CONNECT_AGAIN", "Then press Connect again.");
}

void CDlgDataSourceConf::SayGroupUnreadable()
{
    if (!showMessages_) return;
    // A folder removed or an archive replaced after Connect is no fault of the recorder's files:
    // copying them again, as for damaged data, would not help.
    if (const QString fault = ConnectedSourceFault(); !fault.isEmpty()) {
        VeskPrompt::Ask(this, "MSG_SOURCE_CHANGED",
                        UiText("MSG_SOURCE_CHANGED",
                               "The data source has changed since it was connected: the group %2 of the instrument "
                               "%1 cannot be read.")
                                .arg(ui_->instrument->currentText(), ui_->group->currentText()) +
                            "\n" + fault,
                        QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    VeskPrompt::Ask(this, "MSG_GROUP_DATA_NOT_READ",
                    UiText("MSG_GROUP_DATA_NOT_READ",
                           "No recorded data of the group %2 of the instrument %1 could be read: it is damaged, cut "
                           "short or empty. Copy the recorder's files again, or choose another instrument and group.")
                        .arg(ui_->instrument->currentText(), ui_->group->currentText()),
                    QMessageBox::Ok, QMessageBox::Warning);
}

void CDlgDataSourceConf::OnInstrumentChanged()
{
    SetModified();
    if (connections_[Chosen()] == nullptr) return;
    const int index = ui_->instrument->currentIndex();
    if (index < 0) return;
    Lookup lookup;
    lookup.instrument = ui_->instrument->itemText(index).toStdString();
    if (lookup.instrument.empty()) return;
    lookup.groups = lookup.firstGroup = lookup.batches = true;
    lookup.availability = ui_->timePeriod->isChecked();
    const bool complete = LookUp(lookup);
    // The lists always belong to the instrument shown: what a cancelled reading did not reach
    // stays empty rather than the previous instrument's.
    ui_->group->clear();
    for (const std::string& name : lookup.groupList) VeskWizard::AddSorted(ui_->group, QString::fromStdString(name), 0);
    if (ui_->group->count() > 0) ui_->group->setCurrentIndex(0);
    ShowBatches(lookup.batchList);
    ui_->instrument->setEditText(QString::fromStdString(lookup.instrument));
    if (SayLocked(lookup)) {
        ShowAvailability(Lookup{});
    } else if (!ShowAvailability(lookup) && complete) {
        SayGroupUnreadable();
    }
}

void CDlgDataSourceConf::OnGroupChanged()
{
    SetModified();
    Lookup lookup;
    lookup.instrument = ui_->instrument->currentText().toStdString();
    lookup.availability = ui_->timePeriod->isChecked();
    bool complete = true;
    if (connections_[Chosen()] != nullptr) {
        const int index = ui_->group->currentIndex();
        const QString group = index >= 0 ? ui_->group->itemText(index) : QString();
        ui_->group->setEditText(group);
        lookup.group = group.toStdString();
        lookup.batches = true;
        complete = LookUp(lookup);
        ShowBatches(lookup.batchList);
    }
    if (SayLocked(lookup)) {
        ShowAvailability(Lookup{});
    } else if (!ShowAvailability(lookup) && complete) {
        SayGroupUnreadable();
    }
}

void CDlgDataSourceConf::OnDataMode()
{
    ui_->batch->setEnabled(ui_->byBatch->isChecked());
    UpdateAvailability();
}

// ---- data consistency ------------------------------------------------------------------------------------

void CDlgDataSourceConf::OnAnalyzeData()
{
    Fetchwell::DataConnectionIfc* connection = connections_[Chosen()].get();
    if (connection == nullptr) {
        VeskPrompt::Ask(this, "DATA_SRC_NOT_CONNECTED", UiText("DATA_SRC_NOT_CONNECTED", "Data Source is not connected!"),
                        QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    consistency_->check = {};
    DataSource entry;
    ReadDataSource(entry);
    SYSTEMTIME start{};
    SYSTEMTIME end{};
    ReadReportPeriod(start, end);
    if (!VeskWizard::IsAnalysisPeriodValid(start, end)) {
        VeskPrompt::Ask(this, "DATA_ANALYSIS_BAD_TIME_PERIOD",
                        UiText("DATA_ANALYSIS_BAD_TIME_PERIOD", "Time period for data analysis is not correct!") + "\n" +
                            UiText("DATA_ANALYSIS_PERIOD_RULE",
                                   "Set a report end later than the report start, both after 1980, under Report "
                                   "start and Report end."),
                        QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    // Every tag of the group is read over the whole period: work for a worker thread.
    VeskWizard::ConsistencyCheck check;
    check.instrument = entry.InstrumentName;
    check.group = entry.GroupName;
    check.start = FormatDisplay(start).toStdString();
    check.end = FormatDisplay(end).toStdString();
    const std::string archive = archives_[Chosen()];
    const QString where = QString::fromStdString(entry.InstrumentName) + " : " + QString::fromStdString(entry.GroupName);
    const QString channelsStep = UiText("IDS_READING_CHANNELS", "Reading the channels of %1...").arg(where);
    const QString checkStep = UiText("IDS_CHECKING_CHANNELS", "Checking the data of %1 channels...");
    const QString lockedStep = UiText("IDS_ARCHIVE_LOCKED_WAIT",
                                      "Another program holds the archive database locked. Waiting until it lets go; "
                                      "this can take some minutes.");
    const QString spanStep = UiText("IDS_READING_DATA_SPAN", "Reading the span of the data of %1...");
    if (!caches_[Chosen()]) ResetCache(Chosen());
    VeskWizard::SourceCache& cache = *caches_[Chosen()];
    Fetchwell::DataAvailabilityInfo span;
    int spanResult = -1;
    bool cancelled = false;
    bool locked = false;
    VeskShell::RunWithProgress(
        this, UiText("IDS_ANALYZING_DATA", "Verifying the data consistency..."), true,
        [&](VeskShell::ProgressReporter& progress) {
            std::vector<std::string> tags;
            if (WatchedRequest(progress, channelsStep, lockedStep, archive, [&] {
                    return connection->GetTagList(&entry.InstrumentName, &entry.GroupName, &tags);
                }, &locked) != 0)
                return;
            // A group of no channels in an archive that stayed locked is a list that was not read.
            if (tags.empty() && !archive.empty() && VeskWizard::IsArchiveLocked(archive)) {
                locked = true;
                return;
            }
            check.channels = static_cast<int>(tags.size());
            // The analysis reads every channel in one request: the last point where a cancel holds.
            if ((cancelled = progress.Cancelled())) return;
            const std::vector<std::string> paths = VeskWizard::AnalysisTagPaths(entry.InstrumentName, entry.GroupName, tags);
            const int result = WatchedRequest(progress, checkStep.arg(paths.size()), lockedStep, archive, [&] {
                return connection->DoDataAnalysis(&paths, &start, &end, &check.errors);
            }, &locked);
            check.analysisFailed = result != 0;
            // The analysis answers a channel it could not read as missing data. When the driver gave
            // up on the lock, those are no findings about the data.
            if (!check.errors.empty() && !archive.empty() && VeskWizard::IsArchiveLocked(archive)) locked = true;
            if (locked || check.analysisFailed || progress.Cancelled()) return;
            // Channels without faults say nothing of the hours the recording does not reach: the
            // span of the group's data does. A span the lock keeps back is only not known: the
            // findings already made stand.
            bool spanLocked = false;
            spanResult = WatchedRequest(progress, spanStep.arg(where), lockedStep, archive, [&] {
                return VeskWizard::CachedAvailability(
                    cache, entry.InstrumentName, entry.GroupName, span,
                    [connection](const std::string& inst, const std::string& grp, Fetchwell::DataAvailabilityInfo* out) {
                        return connection->GetDataAvailabilityInfoByInstrumentGroup(inst, grp, out);
                    });
            }, &spanLocked);
        });
    if (cancelled) return;  // nothing was checked: no log to show
    if (locked) {
        check.errors.clear();
        check.analysisFailed = check.channels >= 0;
        check.failure = SourceFaultText(VeskWizard::SourceFault::Locked, QString::fromStdString(archive)).toStdString();
    } else if (check.channels < 0 || check.analysisFailed) {
        // The tag list comes from the browser plug-in and the analysis from the history plug-in, so
        // either can fail alone; a library that could not be loaded is named.
        QString why = VeskWizard::LoadProblemText(connection->GetLoadProblem());
        // Otherwise the folder or archive may have gone or changed since Connect.
        if (why.isEmpty()) why = ConnectedSourceFault();
        check.failure = why.toStdString();
    } else if (spanResult == 0) {
        const VeskWizard::PeriodCoverage coverage = VeskWizard::CoverageOf(start, end, span);
        const QString from = FormatDisplay(VeskWizard::ShownLocalTime(span.First));
        const QString to = FormatDisplay(VeskWizard::ShownLocalTime(span.Last));
        if (coverage == VeskWizard::PeriodCoverage::None) {
            check.coverage = UiText("IDS_CONSISTENCY_NO_DATA_IN_PERIOD",
                                    "No data of the group was recorded in this period: its data runs from %1 to %2. "
                                    "Set the report period within it under Report start and Report end, or connect "
                                    "the data source that holds this period.")
                                 .arg(from, to)
                                 .toStdString();
        } else if (coverage == VeskWizard::PeriodCoverage::Part) {
            check.coverage = UiText("IDS_CONSISTENCY_PERIOD_PART",
                                    "The recorded data covers only part of this period: the group's data runs from %1 "
                                    "to %2, and the report has no readings for the rest. Set the report period "
                                    "within it under Report start and Report end, or connect the data source that "
                                    "holds the rest.")
                                 .arg(from, to)
                                 .toStdString();
        }
    }
    consistency_->check = std::move(check);
    consistency_->exec();
}
