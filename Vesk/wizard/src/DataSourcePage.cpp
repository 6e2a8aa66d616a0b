// The data source page: source type and archive, connection, instrument, group, batch and period.
#include "VeskWizard/DataSourcePage.h"
#include "VeskWizard/PrintingNotices.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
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

#include "Docwright/ReportText.h"
#include "IxorPlugin.h"
#include "Localization/Localization.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/NotSetDate.h"
#include "VeskShell/Progress.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskShell/VeskView.h"
#include "VeskWizard/DataConsistency.h"
#include "VeskWizard/DataSourceRules.h"
#include "VeskWizard/IndexWait.h"
#include "VeskWizard/RecordingTimes.h"
#include "VeskWizard/WizardWidgets.h"
#include "platform/systemtime.h"

using VeskShell::UiText;
using VeskWizard::DataSourceKind;
using VeskWizard::KindText;
using VeskWizard::SourceCache;

namespace {

QString Text(const KindText& text) { return UiText(text.key.c_str(), text.english.c_str()); }

// The time now as the pickers hold it: the recording's clock reading when its clock is known.
SYSTEMTIME Now(const platform::RecordingClock* clock)
{
    if (clock == nullptr) return VeskWizard::ToSystemTime(QDateTime::currentDateTime());
    static const std::int64_t kUnixEpochMs = platform::ToMillis1601(SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0});
    return VeskWizard::ClockReadingAt(*clock, kUnixEpochMs + QDateTime::currentMSecsSinceEpoch() / 1000 * 1000);
}

// The clocks a source hands over cover every time a survey may be typed at.
const std::int64_t kClockFromMs = platform::ToMillis1601(SYSTEMTIME{1971, 1, 5, 1, 0, 0, 0, 0});
const std::int64_t kClockToMs = platform::ToMillis1601(SYSTEMTIME{2100, 1, 5, 1, 0, 0, 0, 0});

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
    struct KindButton {
        int id;
        QRadioButton* button;
    };
    std::vector<KindButton> kinds;  // one per kind listed, in the registry's order
    QGroupBox* connGroup;
    QRadioButton* defaultArchive;
    QRadioButton* customArchive;
    QLabel* pathLabel;  // over the path of a kind without a default path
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
    bool onlyGroup = false;     // no group named: the group becomes the instrument's only one, if so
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

QRadioButton* CDlgDataSourceConf::KindButton(int kind) const
{
    for (const Controls::KindButton& entry : ui_->kinds)
        if (entry.id == kind) return entry.button;
    return nullptr;
}
QRadioButton* CDlgDataSourceConf::QuvoSource() const { return KindButton(SOURCE_TYPE_QUVO); }
QRadioButton* CDlgDataSourceConf::OvlenSource() const { return KindButton(SOURCE_TYPE_OVLEN); }
QRadioButton* CDlgDataSourceConf::DefaultArchive() const { return ui_->defaultArchive; }
QLabel* CDlgDataSourceConf::QuvoFolderLabel() const { return ui_->pathLabel; }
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
    : CWizardPage(kStepId, parent),
      ui_(std::make_unique<Controls>()),
      kinds_(VeskWizard::DataSourceKinds()),
      consistency_(new CDataConsistency(this))
{
    setObjectName("IDD_DATA_SOURCE_CONF");
    Controls& c = *ui_;
    c.title = new QLabel(this);
    c.title->setFont(PageTitleFont());
    Caption(c.title, "IDS_DATA_SOURCE_DIALOG", "Data source configuration");

    c.typeGroup = new QGroupBox(this);
    Caption(c.typeGroup, "IDC_GROUP_SELECT_CONN_TYPE", "Type of data source");
    auto* typeLayout = new QVBoxLayout(c.typeGroup);
    for (const DataSourceKind& kind : kinds_) {
        auto* button = new QRadioButton(c.typeGroup);
        Caption(button, kind.caption.key.c_str(), kind.caption.english.c_str());
        typeLayout->addWidget(button);
        c.kinds.push_back({kind.id, button});
    }

    c.connGroup = new QGroupBox(this);
    Caption(c.connGroup, "IDC_GROUP_CONF_CONN", "Archive or folder");
    c.defaultArchive = new QRadioButton(c.connGroup);
    Caption(c.defaultArchive, "IDC_RADIO_USE_DEF_ARCHIVE", "Use the default archive");
    c.customArchive = new QRadioButton(c.connGroup);
    Caption(c.customArchive, "IDC_RADIO_SELECT_CUSTOM_ARCHIVE", "Select an archive");
    c.pathLabel = new QLabel(c.connGroup);
    c.pathLabel->setObjectName("IDC_ST_SELECT_QUVO_FOLDER");
    Caption(c.pathLabel, [this] { ui_->pathLabel->setText(Text(Kind().pathLabel)); });
    c.pathLabel->hide();
    c.path = new QLineEdit(c.connGroup);
    c.path->setObjectName("IDC_EDIT_PATH");
    c.pathLabel->setBuddy(c.path);
    c.browse = new QPushButton("...", c.connGroup);
    c.browse->setObjectName("IDC_BTN_BROWSE");
    c.browse->setFixedWidth(32);
    Tip(c.browse, "IDS_TIP_BROWSE_DATA_SOURCE", "Choose the folder of history files or the archive database");
    auto* connLayout = new QGridLayout(c.connGroup);
    connLayout->addWidget(c.defaultArchive, 0, 0, 1, 2);
    connLayout->addWidget(c.customArchive, 1, 0, 1, 2);
    connLayout->addWidget(c.pathLabel, 2, 0, 1, 2);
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
        // A period not set (the survey's 1971-01-01 00:00:00) reads "Not set", as the welcome page
        // writes a date the survey does not have; its time with it, while the date is not set.
        VeskShell::AllowNotSet(date);
        const auto notSetTime = [date, time] {
            const bool unset = date->dateTime() <= VeskShell::NotSetTime();
            time->setSpecialValueText(unset ? date->specialValueText() : QString());
        };
        Caption(date, "IDS_DATE_NOT_SET", "Not set", [date, notSetTime](const QString& text) {
            date->setSpecialValueText(text);
            notSetTime();
        });
        connect(date, &QDateEdit::dateChanged, this, notSetTime);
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

    for (const Controls::KindButton& entry : c.kinds)
        connect(entry.button, &QRadioButton::clicked, this, [this, id = entry.id] { OnSourceType(id); });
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
    // The span under "Data available" is that of the folder or archive connected: one typed,
    // browsed or dropped in its place has shown nothing yet, until Connect reads it. Nor does the
    // old connection stay: the data check, the lists and the span would read the old folder while
    // the box names another.
    connect(c.path, &QLineEdit::textChanged, this, [this](const QString& text) {
        const int ds = Chosen();
        if (VeskWizard::ConnectionParam(Kind(), text.toStdString()).Path == connectedPaths_[ds]) return;
        connections_[ds].reset();
        ResetCache(ds);
        connectedPaths_[ds].clear();
        ClearAvailableData();
    });
    // A drop from the file manager is taken as the browse button takes its choice: a folder for a
    // kind whose path is a folder, a file for one whose path is a file.
    VeskWizard::TakeDroppedPath(
        c.path,
        [this] {
            return Kind().shape == VeskWizard::SourceShape::Folder ? VeskWizard::DroppedPath::Folder
                                                                   : VeskWizard::DroppedPath::File;
        },
        [this](const QString& path) { TakeChosenPath(path); });
    for (QComboBox* box : {c.instrument, c.group})
        connect(box->lineEdit(), &QLineEdit::textEdited, this, [this] { SetModified(); });
    for (QDateTimeEdit* edit : std::initializer_list<QDateTimeEdit*>{c.startDate, c.startTime, c.endDate, c.endTime}) {
        // The pickers hold the recording clock's readings: as UTC fields no zone of the PC skips
        // or moves one of them.
        edit->setTimeSpec(Qt::UTC);
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this] { SetModified(); });
    }
    for (QDateTimeEdit* edit : std::initializer_list<QDateTimeEdit*>{c.startDate, c.startTime})
        connect(edit, &QDateTimeEdit::editingFinished, this, [this] { OnPeriodEdited(false); });
    for (QDateTimeEdit* edit : std::initializer_list<QDateTimeEdit*>{c.endDate, c.endTime})
        connect(edit, &QDateTimeEdit::editingFinished, this, [this] { OnPeriodEdited(true); });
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

const DataSourceKind& CDlgDataSourceConf::KindOf(int id) const
{
    // A type no listed kind has is shown as the folder of history files, as it always was.
    const auto listed = [this](int wanted) {
        return std::find_if(kinds_.begin(), kinds_.end(), [wanted](const DataSourceKind& k) { return k.id == wanted; });
    };
    auto found = listed(id);
    if (found == kinds_.end()) found = listed(SOURCE_TYPE_QUVO);
    return found != kinds_.end() ? *found : kinds_.front();
}

const DataSourceKind& CDlgDataSourceConf::Kind() const { return KindOf(sourceType_); }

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
            const VeskWizard::IndexWaitsTold told(progress);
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
                if (lookup.onlyGroup && lookup.group.empty() && lookup.groupResult == 0 &&
                    lookup.groupList.size() == 1)
                    lookup.group = lookup.groupList.front();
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
            // The group a request has just read is the one whose clock the plug-in tells.
            bool groupRead = false;
            if (lookup.batches && !stop()) {
                lookup.batchResult = request(batchesStep.arg(where), [&] {
                    return VeskWizard::CachedBatches(
                        cache, lookup.instrument, lookup.group, lookup.batchList,
                        [connection, &groupRead](const std::string& inst, const std::string& grp,
                                                 std::vector<Fetchwell::BatchInfo>* out) {
                            groupRead = true;
                            return connection->GetBatchList(&inst, &grp, out);
                        });
                });
                groupRead = groupRead && lookup.batchResult == 0;
            }
            // A group the instrument does not list has no data to span.
            const bool listed = lookup.groupResult != 0 || std::find(lookup.groupList.begin(), lookup.groupList.end(),
                                                                     lookup.group) != lookup.groupList.end();
            if (lookup.availability && listed && !lookup.instrument.empty() && !lookup.group.empty() && !stop()) {
                lookup.availabilityResult = request(spanStep.arg(where), [&] {
                    return VeskWizard::CachedAvailability(
                        cache, lookup.instrument, lookup.group, lookup.span,
                        [connection, &groupRead](const std::string& inst, const std::string& grp,
                                                 Fetchwell::DataAvailabilityInfo* out) {
                            groupRead = true;
                            return connection->GetDataAvailabilityInfoByInstrumentGroup(inst, grp, out);
                        });
                });
                groupRead = groupRead && lookup.availabilityResult == 0;
            }
            if (groupRead) {
                const std::string source;  // the group just read
                platform::RecordingClock clock;
                if (connection->GetRecordingClock(&source, kClockFromMs, kClockToMs, &clock) == 0)
                    cache.clocks[lookup.instrument][lookup.group] =
                        std::make_shared<const platform::RecordingClock>(std::move(clock));
            }
            // A Cancel during the last request (a wait for another program's index work, which it
            // ends) leaves its answer incomplete all the same.
            stop();
        });
    TakeSourceClock();
    return !cancelled;
}

std::shared_ptr<const platform::RecordingClock> CDlgDataSourceConf::SourceClock() const
{
    const int ds = Chosen();
    if (connections_[ds] == nullptr || !caches_[ds]) return nullptr;
    return VeskWizard::CachedClock(*caches_[ds], ui_->instrument->currentText().toStdString(),
                                   ui_->group->currentText().toStdString());
}

void CDlgDataSourceConf::TakeSourceClock()
{
    if (surveyData_ != nullptr) surveyData_->SourceClock = SourceClock();
}

void CDlgDataSourceConf::OnPeriodEdited(bool isEnd)
{
    // A reading the recording's clock skips or shows twice names no moment of the recording: it is
    // refused, naming the change, and the bound goes back to the one it was.
    SYSTEMTIME start{};
    SYSTEMTIME end{};
    ReadReportPeriod(start, end);
    const SYSTEMTIME& typed = isEnd ? end : start;
    const std::shared_ptr<const platform::RecordingClock> clock = SourceClock();
    const VeskWizard::ClockTime time = VeskWizard::ReadClockTime(clock.get(), typed);
    const VeskWizard::Text refusal = VeskWizard::RefusalOf(
        time, typed, isEnd ? VeskWizard::TypedWhat::ReportEnd : VeskWizard::TypedWhat::ReportStart);
    SYSTEMTIME& accepted = isEnd ? acceptedEnd_ : acceptedStart_;
    if (refusal.empty()) {
        accepted = typed;
        return;
    }
    if (showMessages_)
        VeskPrompt::Ask(this, "CLOCK_TIME_REFUSED", QString::fromStdString(VeskWizard::Render(refusal)),
                        QMessageBox::Ok, QMessageBox::Warning);
    if (IsValidSystemTime(accepted) && VeskWizard::ReadClockTime(clock.get(), accepted).kind ==
                                          VeskWizard::ClockTime::Kind::Once)
        ShowReportBound(accepted, isEnd);
}

void CDlgDataSourceConf::Say(const KindText& message, QMessageBox::Icon icon, const QString& detail)
{
    if (!showMessages_) return;
    QString text = Text(message);
    if (!detail.isEmpty()) text += " " + detail;
    VeskPrompt::Ask(this, QString::fromStdString(message.key), text, QMessageBox::Ok, icon);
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
    const DataSourceKind& kind = KindOf(entry.SourceType);
    ApplyLayout(kind.id);
    if (VeskWizard::ShowsDefaultPath(kind, entry.UseCustomArchive)) {
        c.defaultArchive->setChecked(true);
        c.path->setText(QString::fromStdString(kind.defaultPath()));
    } else {
        c.customArchive->setChecked(true);
        c.path->setText(QString::fromStdString(entry.CustomArchive));
    }
    const bool editable = VeskWizard::PathEditable(kind, c.customArchive->isChecked());
    c.path->setEnabled(editable);
    c.browse->setEnabled(editable);

    const int ds = isDs2 ? 1 : 0;
    shownSource_ = ds;
    periodSources_[ds] = VeskWizard::ConnectionParam(kind, c.path->text().toStdString()).Path;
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
    const DataSourceKind& kind = KindOf(type);
    sourceType_ = kind.id;
    for (const Controls::KindButton& entry : c.kinds) entry.button->setChecked(entry.id == kind.id);
    // A kind with a path of the program's own offers it beside one of the engineer's; any other
    // names its path over the box.
    const bool offersDefault = static_cast<bool>(kind.defaultPath);
    c.defaultArchive->setVisible(offersDefault);
    c.customArchive->setVisible(offersDefault);
    c.pathLabel->setText(Text(kind.pathLabel));
    c.pathLabel->setVisible(!offersDefault);
    const bool editable = VeskWizard::PathEditable(kind, c.customArchive->isChecked());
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
    VeskWizard::DataSourceChoice choice;
    choice.slot = Chosen();
    ReadDataSource(choice.entry);
    ReadReportPeriod(choice.start, choice.end);
    choice.byBatch = !ui_->timePeriod->isChecked();
    if (ui_->batch->currentIndex() >= 0) choice.batch = ui_->batch->currentText().toStdString();
    VeskWizard::StoreDataSourceChoice(*surveyData_, choice);
    TakeSourceClock();
}

void CDlgDataSourceConf::CloseConnections()
{
    for (int ds = 0; ds < 2; ++ds) {
        connections_[ds].reset();
        if (caches_[ds]) {
            caches_[ds]->availability.clear();
            caches_[ds]->clocks.clear();
        }
    }
    TakeSourceClock();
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
    const bool clears = VeskWizard::ClearsPathOnKindChange(Kind(), ui_->defaultArchive->isChecked(),
                                                           ui_->path->text().toStdString(), KindOf(type));
    ApplyLayout(type);
    if (clears) ui_->path->clear();
}

void CDlgDataSourceConf::OnArchiveChoice()
{
    const DataSourceKind& kind = Kind();
    const bool custom = ui_->customArchive->isChecked();
    const bool offersDefault = static_cast<bool>(kind.defaultPath);
    // The path box is open exactly for a path of the user's own choosing.
    if (offersDefault && custom != ui_->path->isEnabledTo(ui_->connGroup)) SetModified();
    if (!custom && !ui_->defaultArchive->isChecked()) ui_->defaultArchive->setChecked(true);
    const bool editable = VeskWizard::PathEditable(kind, custom);
    ui_->path->setEnabled(editable);
    ui_->browse->setEnabled(editable);
    if (!custom && offersDefault) ui_->path->setText(QString::fromStdString(kind.defaultPath()));
}

void CDlgDataSourceConf::OnBrowse()
{
    const DataSourceKind& kind = Kind();
    QString chosen;
    if (kind.shape == VeskWizard::SourceShape::Folder) {
        // The picker opens at the folder the path names, else where the program keeps its data
        // (the shipped sample survey lies there), not in whatever folder the program started in.
        QString start = ui_->path->text().trimmed();
        if (start.isEmpty() || !QFileInfo(start).isDir()) start = QString::fromStdString(GetDataFolder());
        if (VeskPrompt::Prompt().Folder(this, Text(kind.browseTitle), start, chosen)) {
            TakeChosenPath(chosen);
        }
        return;
    }
    VeskPrompt::FileRequest request;
    request.caption = Text(kind.browseTitle);
    request.filter = QString::fromStdString(kind.browseFilter);
    if (VeskPrompt::Prompt().OpenFile(this, request, chosen)) TakeChosenPath(chosen);
}

void CDlgDataSourceConf::TakeChosenPath(const QString& chosen)
{
    if (chosen != ui_->path->text()) SetModified();
    ui_->path->setText(chosen);
}

QString CDlgDataSourceConf::SourceFaultText(VeskWizard::SourceFault fault, const QString& path) const
{
    // Only the program's own default path is told apart: a path shown in the shut box is another.
    const DataSourceKind& kind = Kind();
    const bool atDefault =
        !ui_->customArchive->isChecked() && kind.defaultPath && path.toStdString() == kind.defaultPath();
    const VeskWizard::KindText message = VeskWizard::SourceFaultMessage(fault, kind, !atDefault);
    if (message.key != "MSG_DEFAULT_SOURCE_MISSING") return Text(message).arg(path);
    QString choice = ui_->customArchive->text();
    return Text(message).arg(choice.remove(QLatin1Char('&')));
}

void CDlgDataSourceConf::OnConnect()
{
    const DataSourceKind& kind = Kind();
    const QString path = ui_->path->text();
    if (const std::optional<KindText> stop = VeskWizard::CheckBeforeConnect(kind, path.toStdString())) {
        Say(*stop, QMessageBox::Critical);
        return;
    }
    const Fetchwell::DataSourceConnectionParam param = VeskWizard::ConnectionParam(kind, path.toStdString());
    const int ds = Chosen();
    Fetchwell::OpenOwnedConnection(&param, &connections_[ds]);
    ResetCache(ds);
    archives_[ds] = kind.lockable ? param.Path : std::string();
    connectedPaths_[ds] = param.Path;
    connectedTypes_[ds] = kind.id;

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
        const QString loadProblem =
            connections_[ds] != nullptr ? VeskWizard::LoadProblemText(connections_[ds]->GetLoadProblem()) : QString();
        // The look at the path may wait on a share that stopped answering: off the GUI thread.
        VeskWizard::ConnectFailure failure;
        VeskShell::RunWithProgress(this, UiText("IDS_CONNECTING_DATA_SOURCE", "Reading the data source..."), false,
                                   [&, chosen = path.toStdString()](VeskShell::ProgressReporter&) {
                                       failure = VeskWizard::ExplainFailedConnect(kind, chosen, listing.locked,
                                                                                  !loadProblem.isEmpty());
                                   });
        const QString why = failure.namesLoadProblem ? loadProblem : SourceFaultText(failure.fault, path);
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
        ClearAvailableData();
        Say(kind.connectFailed, QMessageBox::Critical,
            QString::fromStdString(VeskWizard::ConnectFailedDetail(kind, path.toStdString(), why.toStdString())));
        return;
    }
    // A survey that names no instrument yet (a new one) takes the source's instrument when it has
    // only one, and that instrument's group when it has only one: the period then becomes the
    // span of their data, as for a survey that names them.
    const VeskWizard::ConnectPick instrument =
        VeskWizard::InstrumentAfterConnect(ui_->instrument->currentText().toStdString(), instruments);
    const std::string namedGroup = ui_->group->currentText().toStdString();
    const QString batchText = ui_->batch->currentIndex() >= 0 ? ui_->batch->currentText() : QString();
    ui_->instrument->clear();
    for (const std::string& name : instruments) VeskWizard::AddSorted(ui_->instrument, QString::fromStdString(name), 0);
    ui_->group->clear();
    // The instrument and group the survey names, when the source has them, are as good as picked:
    // their groups, batches and the span of their data are shown at once, and for data of a time
    // period the report period becomes that span when it is unset, lies wholly outside the data or
    // was chosen for another folder or archive (a period the engineer chose for this data, such as
    // a retained report's, stays, even where it reaches past the data's ends).
    SYSTEMTIME periodStart{};
    SYSTEMTIME periodEnd{};
    ReadReportPeriod(periodStart, periodEnd);
    const bool sameSource = param.Path == periodSources_[ds];
    periodSources_[ds] = param.Path;
    Lookup lookup;
    lookup.instrument = instrument.name;
    lookup.group = namedGroup;
    lookup.groups = lookup.batches = true;
    lookup.onlyGroup = VeskWizard::AsksOnlyGroup(namedGroup);
    lookup.availability = ui_->timePeriod->isChecked();
    const bool complete = LookUp(lookup);
    std::vector<std::string> groups;
    if (lookup.groupResult == 0) groups = lookup.groupList;
    const VeskWizard::ConnectPick group =
        VeskWizard::GroupAfterConnect(namedGroup, lookup.onlyGroup ? lookup.group : std::string());
    const QString instrumentText = QString::fromStdString(instrument.name);
    const QString groupText = QString::fromStdString(group.name);
    const std::optional<VeskWizard::Phrase> choose =
        VeskWizard::ChooseFromListsSentence(instrument.name, instruments, group.name, groups);
    Say(kind.connected, QMessageBox::NoIcon, choose ? QString::fromStdString(VeskWizard::Render(*choose)) : QString());
    // What Connect chose is the engineer's survey as much as a pick from the lists.
    if (instrument.picked || group.picked) SetModified();
    // Connected, but the archive was locked before its groups, batches or span were read: that is
    // said rather than a group missing from the source or data that cannot be read.
    const bool locked = SayLocked(lookup);
    for (const std::string& name : groups) VeskWizard::AddSorted(ui_->group, QString::fromStdString(name), 0);
    ui_->instrument->setEditText(instrumentText);
    ui_->group->setEditText(groupText);
    ShowBatches(lookup.batchList);
    // Connecting picks no batch: the one chosen before, such as a retained report's, stays.
    if (!batchText.isEmpty()) SelectBatch(batchText);
    TakeSourceClock();
    switch (VeskWizard::SpanAfterConnect(complete, locked, groups, group.name)) {
    case VeskWizard::ConnectSpan::Cleared:
        // The lists show what was read, no span is shown for a group that was not read, and the
        // report period stays.
        ClearAvailableData();
        return;
    case VeskWizard::ConnectSpan::GroupMissing:
        if (VeskWizard::SaysGroupNotInSource(groups, group.name) && showMessages_) {
            const KindText message = VeskWizard::GroupNotInSourceMessage();
            VeskPrompt::Ask(this, QString::fromStdString(message.key), Text(message).arg(instrumentText, groupText),
                            QMessageBox::Ok, QMessageBox::Warning);
        }
        // The span shown was that of the group in the source connected before: this source has
        // none of it. The report period stays the engineer's.
        ClearAvailableData();
        return;
    case VeskWizard::ConnectSpan::Shown:
        break;
    }
    if (!ShowAvailability(lookup)) SayGroupUnreadable();
    // Only a known span of the group's data replaces the period, and only one the period has no
    // part in. In batch mode the period is the chosen batch's or the engineer's own, and a span
    // that cannot be read tells nothing about the period: both stay, not the current time that
    // UpdateAvailability falls back to.
    if (!VeskWizard::KeepsReportPeriodAfterConnect(periodStart, periodEnd, ui_->timePeriod->isChecked(),
                                                   caches_[ds].get(), instrument.name, group.name, sameSource))
        return;
    SetReportPeriod(periodStart, periodEnd);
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

QString CDlgDataSourceConf::SpanBoundText(const SYSTEMTIME& time, std::int64_t instant,
                                          const platform::RecordingClock* clock) const
{
    // A first or last reading in the hour the clock shows twice is marked with its pass, as the
    // report and the check mark every such time.
    const QString text = FormatDisplay(time);
    if (instant == 0 || clock == nullptr) return text;
    return QString::fromStdString(Docwright::WithClockPass(text.toStdString(), instant, clock));
}

int CDlgDataSourceConf::ShowPeriodBound(const SYSTEMTIME& time, bool isEnd, std::int64_t instant,
                                        const platform::RecordingClock* clock)
{
    if (!IsValidSystemTime(time)) {
        ui_->dataFrom->clear();
        ui_->dataTo->clear();
        return 0;
    }
    // A reading the clock shows twice names two moments, which Print refuses as a report bound:
    // the pickers take the bound its refusal advises that keeps the readings, the edit the reading
    // itself, with its pass.
    const std::optional<SYSTEMTIME> advised =
        VeskWizard::AdvisedBound(VeskWizard::ReadClockTime(clock, time),
                                 isEnd ? VeskWizard::TypedWhat::ReportEnd : VeskWizard::TypedWhat::ReportStart);
    // Otherwise the pickers and the edits show the same existing time: one skipped by a change of
    // the clock moves forward, as the period is read back.
    const SYSTEMTIME shown = ShowReportBound(advised.value_or(time), isEnd);
    (isEnd ? ui_->dataTo : ui_->dataFrom)->setText(SpanBoundText(advised ? time : shown, instant, clock));
    return 1;
}

SYSTEMTIME CDlgDataSourceConf::ShowReportBound(const SYSTEMTIME& time, bool isEnd)
{
    // The recording clock's reading as it stands, whatever the PC's zone makes of it; a day its
    // month lacks (30 February, from a profile received from another PC) runs on into the next.
    const QDate date = QDate(time.wYear, time.wMonth, 1).addDays(time.wDay - 1);
    const QTime clock(time.wHour, time.wMinute, time.wSecond);
    const bool tracking = changeTracking;
    changeTracking = false;  // the page sets the pickers; only the engineer's edits mark the survey
    (isEnd ? ui_->endDate : ui_->startDate)->setDate(date);
    (isEnd ? ui_->endTime : ui_->startTime)->setTime(clock);
    changeTracking = tracking;
    const SYSTEMTIME shown = VeskWizard::ToSystemTime(date, clock);
    (isEnd ? acceptedEnd_ : acceptedStart_) = shown;
    return shown;
}

void CDlgDataSourceConf::SetReportPeriod(const SYSTEMTIME& start, const SYSTEMTIME& end)
{
    // Only the pickers: the boxes under "Data available" tell where the recorded data begins and
    // ends, and a period chosen within it (a later start, a retained report's) changes neither.
    if (IsValidSystemTime(start)) ShowReportBound(start, false);
    if (IsValidSystemTime(end)) ShowReportBound(end, true);
}

void CDlgDataSourceConf::ReadReportPeriod(SYSTEMTIME& start, SYSTEMTIME& end) const
{
    // The recording clock's readings as typed: the clock, not the PC, tells what they stand for.
    start = VeskWizard::ToSystemTime(ui_->startDate->date(), ui_->startTime->time());
    end = VeskWizard::ToSystemTime(ui_->endDate->date(), ui_->endTime->time());
}

void CDlgDataSourceConf::ClearAvailableData()
{
    ui_->dataFrom->clear();
    ui_->dataTo->clear();
    ui_->interval->clear();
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
    TakeSourceClock();
    const std::shared_ptr<const platform::RecordingClock> clock = SourceClock();
    const SYSTEMTIME now = Now(clock.get());
    ShowPeriodBound(now, false);
    ShowPeriodBound(now, true);
    ClearAvailableData();
    if (connections_[Chosen()] == nullptr) return true;
    const std::string instrument = ui_->instrument->currentText().toStdString();
    const std::string group = ui_->group->currentText().toStdString();
    if (instrument.empty() || group.empty()) return true;
    if (ui_->timePeriod->isChecked()) {
        // A span not asked for (a cancelled reading) is no failure of the group's data.
        const Fetchwell::DataAvailabilityInfo& info = lookup.span;
        const VeskWizard::SpanOutcome outcome = VeskWizard::SpanOf(
            lookup.availabilityResult, lookup.instrument == instrument && lookup.group == group, info);
        if (outcome == VeskWizard::SpanOutcome::NotRead) return true;
        if (outcome == VeskWizard::SpanOutcome::Unreadable) return false;
        if (IsValidSystemTime(info.First)) ShowPeriodBound(info.First, false, info.FirstInstant, clock.get());
        if (IsValidSystemTime(info.Last)) ShowPeriodBound(info.Last, true, info.LastInstant, clock.get());
        ui_->interval->setText(QString::fromStdString(VeskWizard::RecordIntervalText(info.Flags)));
        return true;
    }
    const int index = ui_->batch->currentIndex();
    if (index < 0) return true;
    const int position = ui_->batch->itemData(index).toInt();
    if (position < 0 || static_cast<std::size_t>(position) >= batches_.size()) return true;
    const Fetchwell::BatchInfo& batch = batches_[static_cast<std::size_t>(position)];
    if (IsValidSystemTime(batch.Start)) ShowPeriodBound(batch.Start, false, 0, clock.get());
    if (IsValidSystemTime(batch.End)) ShowPeriodBound(batch.End, true, 0, clock.get());
    return true;
}

std::vector<std::string> CDlgDataSourceConf::SetpointAdvice(const VeskWizard::CheckOutcome& outcome,
                                                           const SYSTEMTIME&) const
{
    // What Print refuses a setpoint for over the period, in the words it refuses it with.
    std::vector<std::string> advice;
    if (outcome.refused && surveyData_ != nullptr)
        advice.push_back(VeskWizard::Render(
            VeskWizard::ComputationFailureText(*surveyData_, outcome.refusedClock, *outcome.refused)));
    return advice;
}

bool CDlgDataSourceConf::SayLocked(const Lookup& lookup)
{
    if (!lookup.locked) return false;
    Say({"MSG_OVLEN_READ_LOCKED", "The archive database could not be read."}, QMessageBox::Warning,
        SourceFaultText(VeskWizard::SourceFault::Locked, QString::fromStdString(archives_[Chosen()])));
    return true;
}

QString CDlgDataSourceConf::ConnectedSourceFault()
{
    const int ds = Chosen();
    if (connections_[ds] == nullptr || connectedPaths_[ds].empty()) return {};
    const DataSourceKind& kind = KindOf(connectedTypes_[ds]);
    // The look at the path may wait on a share that stopped answering: off the GUI thread.
    VeskWizard::SourceFault fault = VeskWizard::SourceFault::Unknown;
    if (kind.diagnose) {
        VeskShell::RunWithProgress(this, UiText("IDS_CONNECTING_DATA_SOURCE", "Reading the data source..."), false,
                                   [&, path = connectedPaths_[ds]](VeskShell::ProgressReporter&) {
                                       fault = kind.diagnose(path);
                                   });
    }
    if (fault == VeskWizard::SourceFault::Unknown) return {};
    return SourceFaultText(fault, QString::fromStdString(connectedPaths_[ds])) + " " +
           UiText("IDS_CONNECT_AGAIN", "Then press Connect again.");
}

void CDlgDataSourceConf::SayGroupUnreadable()
{
    if (!showMessages_) return;
    // A folder removed or an archive replaced after Connect is no fault of the recorder's files:
    // copying them again, as for damaged data, would not help.
    const QString fault = ConnectedSourceFault();
    const KindText message = VeskWizard::GroupUnreadableMessage(!fault.isEmpty());
    QString text = Text(message).arg(ui_->instrument->currentText(), ui_->group->currentText());
    if (!fault.isEmpty()) text += "\n" + fault;
    VeskPrompt::Ask(this, QString::fromStdString(message.key), text, QMessageBox::Ok, QMessageBox::Warning);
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
    const std::shared_ptr<const platform::RecordingClock> clock = SourceClock();
    for (const bool isEnd : {false, true}) {
        const SYSTEMTIME& typed = isEnd ? end : start;
        const VeskWizard::Text refusal =
            VeskWizard::RefusalOf(VeskWizard::ReadClockTime(clock.get(), typed), typed,
                                  isEnd ? VeskWizard::TypedWhat::ReportEnd : VeskWizard::TypedWhat::ReportStart);
        if (refusal.empty()) continue;
        VeskPrompt::Ask(this, "CLOCK_TIME_REFUSED", QString::fromStdString(VeskWizard::Render(refusal)),
                        QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    if (!VeskWizard::IsAnalysisPeriodValid(clock.get(), start, end)) {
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
    check.from = start;
    check.to = end;
    const std::string archive = archives_[Chosen()];
    check.archive = !archive.empty();
    const QString where = QString::fromStdString(entry.InstrumentName) + " : " + QString::fromStdString(entry.GroupName);
    const QString channelsStep = UiText("IDS_READING_CHANNELS", "Reading the channels of %1...").arg(where);
    const QString checkStep = UiText("IDS_CHECKING_CHANNELS", "Checking the data of %1 channels...");
    const QString lockedStep = UiText("IDS_ARCHIVE_LOCKED_WAIT",
                                      "Another program holds the archive database locked. Waiting until it lets go; "
                                      "this can take some minutes.");
    const QString spanStep = UiText("IDS_READING_DATA_SPAN", "Reading the span of the data of %1...");
    const QString readingsStep = UiText(
        "IDS_JUDGING_SETPOINTS", "Judging each setpoint from the readings of %1 survey thermocouples as Print does...");
    VeskWizard::SurveyProbe probe =
        surveyData_ != nullptr ? VeskWizard::ProbeOf(*surveyData_, Chosen()) : VeskWizard::SurveyProbe{};
    // The survey as Print would read it: from the data source chosen here.
    if (probe.survey) {
        DataSource& read = Chosen() == DataSource::TYPE_DS2 ? probe.survey->DataSource2 : probe.survey->DataSource1;
        read.SourceType = entry.SourceType;
        read.UseCustomArchive = entry.UseCustomArchive;
        read.CustomArchive = entry.CustomArchive;
        read.InstrumentName = entry.InstrumentName;
        read.GroupName = entry.GroupName;
    }
    if (!caches_[Chosen()]) ResetCache(Chosen());
    VeskWizard::SourceCache& cache = *caches_[Chosen()];
    VeskWizard::CheckOutcome outcome;
    VeskShell::RunWithProgress(
        this, UiText("IDS_ANALYZING_DATA", "Verifying the data consistency..."), true,
        [&](VeskShell::ProgressReporter& progress) {
            const VeskWizard::IndexWaitsTold told(progress);
            VeskWizard::CheckHooks hooks;
            hooks.run = [&](VeskWizard::CheckStep step, std::size_t channels, const std::function<int()>& ask,
                            bool* locked) {
                const QString text = step == VeskWizard::CheckStep::Channels   ? channelsStep
                                     : step == VeskWizard::CheckStep::Analysis ? checkStep.arg(channels)
                                     : step == VeskWizard::CheckStep::Span     ? spanStep.arg(where)
                                                                               : readingsStep.arg(channels);
                return WatchedRequest(progress, text, lockedStep, archive, ask, locked);
            };
            hooks.cancelled = [&] { return progress.Cancelled(); };
            if (!archive.empty()) hooks.locked = [&] { return VeskWizard::IsArchiveLocked(archive); };
            outcome = VeskWizard::RunConsistencyCheck(*connection, cache, entry.InstrumentName, entry.GroupName, start,
                                                      end, check, hooks, probe);
        });
    if (outcome.cancelled) return;  // nothing was checked: no log to show
    if (outcome.locked) {
        VeskWizard::SettleLockedCheck(
            check, SourceFaultText(VeskWizard::SourceFault::Locked, QString::fromStdString(archive)).toStdString());
    } else if (check.channels < 0 || check.analysisFailed) {
        // The tag list comes from the browser plug-in and the analysis from the history plug-in, so
        // either can fail alone; a library that could not be loaded is named.
        QString why = VeskWizard::LoadProblemText(connection->GetLoadProblem());
        // Otherwise the folder or archive may have gone or changed since Connect.
        if (why.isEmpty()) why = ConnectedSourceFault();
        check.failure = why.toStdString();
    } else if (outcome.spanResult == 0) {
        const VeskWizard::PeriodCoverage coverage = VeskWizard::CoverageOf(clock.get(), start, end, outcome.span);
        const QString from = SpanBoundText(outcome.span.First, outcome.span.FirstInstant, clock.get());
        const QString to = SpanBoundText(outcome.span.Last, outcome.span.LastInstant, clock.get());
        if (const std::optional<KindText> message = VeskWizard::CoverageMessage(coverage))
            check.coverage = (Text(*message).arg(from, to) + " " +
                              Text(VeskWizard::StartBeforeFirstSetpointMessage())).toStdString();
        check.advice = SetpointAdvice(outcome, start);
    }
    consistency_->check = std::move(check);
    consistency_->exec();
}
