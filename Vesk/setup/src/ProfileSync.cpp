// Profile exchange dialogs: the direction, the ticked-profiles transfer as a cancellable job on its own thread, the PC selection.
#include "VeskSetup/ProfileSync.h"
#include "VeskSetup/NetworkBrowser.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "CFListCtrl.h"
#include "Vaultry/Vaultry.h"
#include "VeskCore/CommandServer.h"
#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/ProfileConversion.h"
#include "VeskCore/SurveyData.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/Pages.h"
#include "VeskShell/Progress.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"

namespace {

// The profiles grid's one column: the name, with its tick.
enum ProfileColumn : int { kProfileNameColumn };

QString Text(const char* key) { return VeskShell::UiText(key, key); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

int RunModal(QDialog& dialog) { return dialog.exec(); }

// What went wrong with the other PC and what to do about it, naming the PC and the port asked:
// `code` and `why` as an exchange gave them; `sending` for a send, whose refusal means something
// else than a failed read.
QString PcFailureText(const std::string& pc, int code, VeskSync::Failure why, bool sending)
{
    using VeskSync::Failure;
    const std::string address = VeskSync::MakePcAddress(pc);
    const QString port = Q(address.substr(address.rfind(':') + 1));
    const char* key = "MSG_PC_EXCHANGE_FAILED";
    switch (why) {
    case Failure::None:
        // The transport worked: the other PC's program gave its own code.
        if (code != 0) key = sending ? "MSG_PC_PROFILES_NOT_STORED" : "MSG_PC_PROFILES_NOT_READ";
        break;
    case Failure::NameNotResolved: key = "MSG_PC_NAME_UNKNOWN"; break;
    case Failure::Refused: key = "MSG_PC_REFUSED"; break;
    case Failure::Unreachable: key = "MSG_PC_UNREACHABLE"; break;
    case Failure::ConnectTimedOut: key = "MSG_PC_CONNECT_TIMED_OUT"; break;
    case Failure::NoAnswer: key = "MSG_PC_NO_ANSWER"; break;
    case Failure::Closed: key = "MSG_PC_CLOSED"; break;
    case Failure::NotProtocol: key = "MSG_PC_NOT_VESK"; break;
    case Failure::Cancelled:
    case Failure::Other: break;
    }
    // Not every text names the port: it goes in first, so the PC fills the one place left.
    return Text(key).replace("%2", port).arg(Q(pc));
}

// The messages by which each transfer's result comes back to the dialog.
constexpr int kStart = 11124;
constexpr int kSendCentral = 11224;
constexpr int kSendPc = 11324;
constexpr int kFetchCentral = 11424;
constexpr int kFetchPc = 11524;
constexpr int kNamesCentral = 11624;
constexpr int kNamesPc = 11724;
constexpr int kFetchedCentral = 11824;
constexpr int kFetchedPc = 11924;
constexpr int kSentCentral = 12024;
constexpr int kSentPc = 12124;

}  // namespace

// One transfer and the thread it runs on. It owns everything the thread uses: the PC, its own copy
// of the central-database settings (the client's process-wide settings are left alone), what it
// sends or asks for, and its cancel flag. Destroying it cancels and joins the thread, so no
// thread outlives it; the transports look at the flag every 100 ms or between profiles.
class SyncJob {
public:
    SyncJob(unsigned serialNumber, int kind, std::string pc, const VeskRdbm::ConnectionParam& central,
            std::list<VeskSync::ProfileInfo> profiles)
        : serial(serialNumber), message(kind), transfer(std::move(profiles)), pc_(std::move(pc)), central_(central)
    {
    }
    ~SyncJob()
    {
        Cancel();
        if (thread_.joinable()) thread_.join();
    }
    SyncJob(const SyncJob&) = delete;
    SyncJob& operator=(const SyncJob&) = delete;

    // Runs the transfer on the job's own thread and calls `done` there as its last act.
    void Start(std::function<void()> done)
    {
        thread_ = std::thread([this, done = std::move(done)] {
            Run();
            done();
            ended_ = true;
        });
    }
    void Cancel() { cancel_ = true; }
    // True once the thread has called `done`: joining it then waits for nothing.
    bool Ended() const { return ended_.load(); }
    // Waits for the thread, which has called `done` or is about to return.
    void Join()
    {
        if (thread_.joinable()) thread_.join();
    }

    const unsigned serial;
    const int message;
    // The results: read only after Join.
    std::list<VeskSync::ProfileInfo> transfer;
    std::vector<std::string> names;
    bool ok = false;
    int code = 0;  // the failed call's code (a transport code, the other PC's Rc, or the client's)
    VeskSync::Failure why = VeskSync::Failure::None;  // what went wrong with the other PC
    std::string error;

private:
    void Run();

    const std::string pc_;
    const VeskRdbm::ConnectionParam central_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

// The dialog's side of the jobs' threads: cleared when the dialog goes, so a job that outlives it
// (one left in a connection attempt) posts nothing to it.
struct SyncLink {
    std::mutex lock;
    CProfilesForSyncDialog* target = nullptr;
};

void SyncJob::Run()
{
    VeskRdbm::VaultryClient central(central_, {}, &cancel_);
    switch (message) {
    case kNamesCentral: {
        std::list<std::string> received;
        code = central.GetVeskProfileNameList(&received, &error, nullptr);
        ok = code == 0;
        if (ok) names.assign(received.begin(), received.end());
        break;
    }
    case kNamesPc: {
        std::list<std::string> received;
        code = VeskSync::GetPcProfileNames(pc_, received, &cancel_, &why);
        ok = code == 0;
        if (ok) names.assign(received.begin(), received.end());
        break;
    }
    case kSentCentral:
        if (!transfer.empty()) ok = (code = central.SetVeskProfiles(&transfer, &error)) == 0;
        break;
    case kSentPc:
        if (!transfer.empty()) ok = (code = VeskSync::SendPcProfiles(pc_, transfer, &cancel_, &why)) == 0;
        break;
    case kFetchedCentral:
        if (!transfer.empty()) ok = (code = central.GetVeskProfiles(&transfer, &error)) == 0;
        break;
    default:
        if (!transfer.empty()) ok = (code = VeskSync::GetPcProfiles(pc_, transfer, &cancel_, &why)) == 0;
        break;
    }
}

// ---- direction dialog ----------------------------------------------------------------------------------

CProfilesSynchronizationDialog::CProfilesSynchronizationDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Text("IDD_PROFILES_SYNCHRONIZATION_DIALOG"));
    const char* keys[4] = {"IDS_PROFILES_FROM_VESK_TO_DB", "IDS_PROFILES_FROM_DB_TO_VESK", "IDS_PROFILES_FROM_VESK_TO_PC",
                           "IDS_PROFILES_FROM_PC_TO_VESK"};
    auto* layout = new QVBoxLayout(this);
    // Each pair shares the places of the central-database pair: the PC pair is shown instead.
    auto* central = new QWidget(this);
    auto* pc = new QWidget(this);
    for (int mode = 0; mode < 4; ++mode) {
        radios_[mode] = new QRadioButton(Text(keys[mode]), mode < 2 ? central : pc);
        radios_[mode]->setObjectName(keys[mode]);
    }
    for (QWidget* group : {central, pc}) {
        auto* box = new QVBoxLayout(group);
        box->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(group);
    }
    // Directions that end at the local database first, as they are selected.
    central->layout()->addWidget(radios_[1]);
    central->layout()->addWidget(radios_[0]);
    pc->layout()->addWidget(radios_[3]);
    pc->layout()->addWidget(radios_[2]);
    radios_[1]->setChecked(true);
    radios_[3]->setChecked(true);
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton(Text("IDOK"), this);
    auto* cancel = new QPushButton(Text("IDCANCEL"), this);
    ok->setObjectName("IDOK");
    cancel->setObjectName("IDCANCEL");
    ok->setDefault(true);
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    SetKind(0);
}

void CProfilesSynchronizationDialog::SetKind(int kind)
{
    kind_ = kind;
    radios_[0]->parentWidget()->setVisible(kind == 0);
    radios_[2]->parentWidget()->setVisible(kind != 0);
}

void CProfilesSynchronizationDialog::accept()
{
    if (kind_ == 0)
        direction_ = radios_[1]->isChecked() ? 1 : 0;
    else
        direction_ = radios_[3]->isChecked() ? 3 : 2;
    QDialog::accept();
}

// ---- transfer dialog -----------------------------------------------------------------------------------

int (*CProfilesForSyncDialog::RunDialog)(QDialog& dialog) = &RunModal;

CProfilesForSyncDialog::CProfilesForSyncDialog(CSurveyData* survey, QWidget* parent)
    : QDialog(parent),
      survey_(survey),
      grid_(new CFListCtrl(this)),
      sync_(new QPushButton(Text("IDS_SYNCHRONIZE"), this)),
      ok_(new QPushButton(Text("IDOK"), this)),
      cancel_(new QPushButton(Text("IDCANCEL"), this)),
      progress_(new QProgressBar(this)),
      link_(std::make_shared<SyncLink>())
{
    link_->target = this;
    setWindowTitle(Text("IDD_PROFILES_FOR_SYNC_DIALOG"));
    SizeWithinScreen(this, QSize(420, 380));
    grid_->setObjectName("IDC_PROFILES_GRID");
    SetupTextGrid(grid_);
    grid_->InsertColumn(kProfileNameColumn, Text("IDS_SEL_PROFILE_FOR_UPDATE").toStdString(), 380);
    checkProfile_ = grid_->AddControlProfile(fl::kCheckBox | fl::kClickToggles);
    sync_->setObjectName("IDS_SYNCHRONIZE");
    ok_->setObjectName("IDOK");
    cancel_->setObjectName("IDCANCEL");
    progress_->setRange(0, 10000);
    progress_->setTextVisible(false);
    progress_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addWidget(progress_);
    auto* row = new QHBoxLayout;
    row->addWidget(sync_);
    row->addStretch(1);
    row->addWidget(ok_);
    row->addWidget(cancel_);
    layout->addLayout(row);
    connect(sync_, &QPushButton::clicked, this, &CProfilesForSyncDialog::OnSynchronize);
    connect(ok_, &QPushButton::clicked, this, &CProfilesForSyncDialog::OnOK);
    connect(cancel_, &QPushButton::clicked, this, &CProfilesForSyncDialog::reject);
    timer_.setInterval(30);
    connect(&timer_, &QTimer::timeout, this, [this] {
        const int next = progress_->value() + 1;
        progress_->setValue(next >= 10000 ? 0 : next);
    });
}

CProfilesForSyncDialog::~CProfilesForSyncDialog()
{
    {
        const std::lock_guard<std::mutex> hold(link_->lock);
        link_->target = nullptr;
    }
    Stop();
}

void CProfilesForSyncDialog::Stop()
{
    if (job_ == nullptr) return;
    // A transfer with another PC ends within 100 ms of the cancel and is joined here. One with the
    // central database may sit in a connection attempt that nothing can break off, up to its
    // login timeout: the window does not wait for that, the job ends on a thread of its own.
    // Either way a result it posts finds no job of its serial.
    job_->Cancel();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!job_->Ended() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (job_->Ended()) {
        job_.reset();
        return;
    }
    std::thread([job = std::move(job_)]() mutable { job.reset(); }).detach();
}

void CProfilesForSyncDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // One column over the grid's width, leaving room for the vertical scroll bar.
    const int bar = grid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    grid_->SetColumnWidth(0, std::max(60, grid_->width() - 2 * grid_->frameWidth() - (bar + 5)));
    if (!started_) {
        started_ = true;
        QMetaObject::invokeMethod(this, &CProfilesForSyncDialog::Start, Qt::QueuedConnection);
    }
}

void CProfilesForSyncDialog::closeEvent(QCloseEvent* event)
{
    Stop();
    SetProgress(false);
    QDialog::closeEvent(event);
}

void CProfilesForSyncDialog::reject()
{
    // A running transfer is cancelled and waited for; nothing it received is stored.
    Stop();
    SetProgress(false);
    QDialog::reject();
}

void CProfilesForSyncDialog::Start()
{
    started_ = true;
    if (mode_ == 0 || mode_ == 2) {
        ReadLocal();
        FillGrid(names_);
    } else if (mode_ == 1 || mode_ == 3) {
        Launch(kStart);
    }
}

void CProfilesForSyncDialog::ReadLocal()
{
    names_.clear();
    byName_.clear();
    local_.clear();
    if (VeskDb::DbGetProfileList(&local_) != 0) {
        local_.clear();
        VeskPrompt::Ask(this, "MSG_PROFILES_NOT_READ", Text("MSG_PROFILES_NOT_READ"), QMessageBox::Ok,
                        QMessageBox::Warning);
    }
    for (VeskDb::Profile& profile : local_) {
        names_.push_back(profile.Name);
        byName_[profile.Name] = &profile;  // a later record of the same name wins
    }
}

void CProfilesForSyncDialog::FillGrid(const std::vector<std::string>& names)
{
    grid_->DeleteAllRows();
    for (const std::string& name : names) {
        const FLHandle row = grid_->InsertRow(fl::kRoot, fl::kAppend, name);
        grid_->SetItemControlProfile(row, kProfileNameColumn, checkProfile_);
    }
}

bool CProfilesForSyncDialog::Tick(const std::string& name)
{
    for (FLHandle row = grid_->GetChildRow(fl::kRoot, 0); row != fl::kNoRow; row = grid_->GetNextRow(row, fl::kNextSibling)) {
        if (grid_->GetItemText(row, kProfileNameColumn) == name) {
            grid_->SetItemCheck(row, kProfileNameColumn, 1);
            return true;
        }
    }
    return false;
}

std::vector<std::string> CProfilesForSyncDialog::Ticked() const
{
    std::vector<std::string> ticked;
    for (FLHandle row = grid_->GetChildRow(fl::kRoot, 0); row != fl::kNoRow; row = grid_->GetNextRow(row, fl::kNextSibling))
        if (grid_->GetItemCheck(row, kProfileNameColumn) != 0) ticked.push_back(grid_->GetItemText(row, kProfileNameColumn));
    return ticked;
}

void CProfilesForSyncDialog::OnOK() { Transfer(true); }
void CProfilesForSyncDialog::OnSynchronize() { Transfer(false); }

void CProfilesForSyncDialog::Transfer(bool closeWhenDone)
{
    if (job_ != nullptr) return;
    const std::vector<std::string> ticked = Ticked();
    if (ticked.empty()) {
        VeskPrompt::Ask(this, "MSG_NO_PROFILES_FOR_SYNC", Text("MSG_NO_PROFILES_FOR_SYNC"));
        return;
    }
    closeWhenDone_ = closeWhenDone;
    std::list<VeskSync::ProfileInfo> transfer;
    if (mode_ == 0 || mode_ == 2) {
        // Read whole in one read, or nothing goes: a profile sent without its rows would replace
        // a complete one on the other side. Of two stored profiles of one name the later goes.
        std::list<VeskDb::Profile> whole;
        if (VeskDb::DbGetWholeProfiles(&whole, &ticked) != 0) {
            VeskPrompt::Ask(this, "MSG_PROFILES_NOT_READ", Text("MSG_PROFILES_NOT_READ"), QMessageBox::Ok,
                            QMessageBox::Warning);
            return;
        }
        std::map<std::string, const VeskDb::Profile*> latest;
        for (const VeskDb::Profile& profile : whole) latest[profile.Name] = &profile;
        for (const std::string& name : ticked) {
            const auto found = latest.find(name);
            if (found == latest.end()) continue;
            VeskSync::ProfileInfo entry;
            entry.Name = name;
            ProfileToXml(*found->second, entry.Xml);
            transfer.push_back(std::move(entry));
        }
    } else {
        for (const std::string& name : ticked) transfer.push_back({name, std::string()});
    }
    static const int kByMode[4] = {kSendCentral, kFetchCentral, kSendPc, kFetchPc};
    if (mode_ < 0 || mode_ > 3) return;
    Launch(kByMode[mode_], std::move(transfer));
}

void CProfilesForSyncDialog::SetProgress(bool on)
{
    sync_->setEnabled(!on);
    ok_->setEnabled(!on);
    progress_->setVisible(on);
    if (on) {
        progress_->setValue(0);
        timer_.start();
    } else {
        timer_.stop();
    }
}

void CProfilesForSyncDialog::Launch(int message, std::list<VeskSync::ProfileInfo> transfer)
{
    if (job_ != nullptr) return;
    if (message == kStart) {
        message = mode_ == 1 ? kNamesCentral : kNamesPc;
    } else {
        message = message == kSendCentral  ? kSentCentral
                  : message == kSendPc     ? kSentPc
                  : message == kFetchCentral ? kFetchedCentral
                                             : kFetchedPc;
    }
    VeskRdbm::ConnectionParam central;
    if (survey_ != nullptr) {
        central.Server = survey_->HostAddress;
        central.User = survey_->User;
        central.Password = survey_->Pwd;
        central.Database = survey_->DbName;
    }
    const bool names = message == kNamesCentral || message == kNamesPc;
    // A send or fetch with nothing to transfer fails without any progress shown.
    SetProgress(names || !transfer.empty());
    const unsigned serial = ++serial_;
    job_ = std::make_unique<SyncJob>(serial, message, pc_, central, std::move(transfer));
    // A stopped job's serial matches no job; one that ends after the dialog finds no target.
    job_->Start([link = link_, serial] {
        const std::lock_guard<std::mutex> hold(link->lock);
        if (CProfilesForSyncDialog* target = link->target)
            QMetaObject::invokeMethod(target, [target, serial] { target->Finished(serial); }, Qt::QueuedConnection);
    });
}

void CProfilesForSyncDialog::Finished(unsigned serial)
{
    if (job_ == nullptr || job_->serial != serial) return;  // a stopped job's late word
    job_->Join();
    const std::unique_ptr<SyncJob> job = std::move(job_);
    const int message = job->message;
    SetProgress(false);
    const auto withError = [&job](const char* key) {
        QString text = Text(key);
        if (!job->error.empty()) text += "\n" + Q(job->error);
        return text;
    };
    // A failed exchange with the other PC: which PC, what went wrong and what to do. Nothing to
    // say of a PC never asked (none of the ticked profiles was left to send).
    const auto withPc = [this, &job](const char* key, bool sending) {
        if (job->code == 0 && job->why == VeskSync::Failure::None) return Text(key);
        return Text(key) + "\n" + PcFailureText(pc_, job->code, job->why, sending);
    };
    switch (message) {
    case kNamesCentral:
        if (!job->ok)
            VeskPrompt::Ask(this, "MSG_OPERATION_COMPLETE_ERR", withError("MSG_OPERATION_COMPLETE_ERR"));
        names_ = job->names;
        FillGrid(names_);
        return;
    case kNamesPc:
        // An empty grid alone would read as a PC without profiles.
        if (!job->ok) VeskPrompt::Ask(this, "MSG_OPERATION_COMPLETE_ERR", withPc("MSG_OPERATION_COMPLETE_ERR", false));
        names_ = job->names;
        FillGrid(names_);
        return;
    case kFetchedCentral:
    case kFetchedPc:
        if (job->ok) {
            VeskPrompt::Ask(this, "MSG_OPERATION_COMPLETE_OK", Text("MSG_OPERATION_COMPLETE_OK"));
            StoreReceived(job->transfer);
        } else if (message == kFetchedPc && job->code == kProfileRcTooLarge) {
            VeskPrompt::Ask(this, "MSG_PROFILES_REPLY_TOO_LARGE", Text("MSG_PROFILES_REPLY_TOO_LARGE"), QMessageBox::Ok,
                            QMessageBox::Warning);
        } else {
            VeskPrompt::Ask(this, "MSG_OPERATION_COMPLETE_ERR",
                            message == kFetchedCentral ? withError("MSG_OPERATION_COMPLETE_ERR")
                                                       : withPc("MSG_OPERATION_COMPLETE_ERR", false));
        }
        break;
    case kSentCentral:
        if (job->ok)
            VeskPrompt::Ask(this, "MSG_OPERATION_COMPLETE_OK", Text("MSG_OPERATION_COMPLETE_OK"));
        else
            VeskPrompt::Ask(this, "MSG_OPERATION_COMPLETE_ERR", withError("MSG_OPERATION_COMPLETE_ERR"));
        break;
    default:
        if (job->ok)
            VeskPrompt::Ask(this, "MSG_OPERATION_COMPLETE_OK", Text("MSG_OPERATION_COMPLETE_OK"));
        else
            VeskPrompt::Ask(this, "MSG_OPERATION_COMPLETE_ERR", withPc("MSG_OPERATION_COMPLETE_ERR", true));
        break;
    }
    if (closeWhenDone_) QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
}

void CProfilesForSyncDialog::StoreReceived(const std::list<VeskSync::ProfileInfo>& received)
{
    skipped_.clear();
    QString failed;
    QString tooLong;
    for (const VeskSync::ProfileInfo& entry : received) {
        VeskDb::Profile profile;
        // A name the other side no longer has comes back without XML, and a text that is no
        // profile would read as an empty one: storing either would replace a good local profile.
        if (entry.Xml.empty() || !ProfileFromXml(profile, entry.Xml)) {
            skipped_.push_back(entry.Name);
            continue;
        }
        profile.Name = entry.Name;
        profile.PK_Id = 0;
        // Stored cut, a picture's path would name no file and a text would lose its end: refused as
        // a local save refuses it, the local profile of the name kept.
        std::string field;
        if (ProfileTextNotKept(profile, &field) != nullptr) {
            tooLong += "\n" + Text("MSG_RECEIVED_PROFILE_FIELD").arg(Q(entry.Name), Q(field));
            continue;
        }
        // Looked up and replaced in one transaction: a failed lookup or save keeps the old
        // profile and never adds a second one of the name. The replaced profile's description
        // stays: the profile text carries none.
        int oldId = 0;
        if (VeskDb::DbStoreReceivedProfile(&profile, &oldId) != 0) {
            failed += "\n" + Q(entry.Name);
            continue;
        }
        // The survey being edited stays as it is, but its profile record follows the new id so a
        // later save replaces the profile that is now stored.
        if (survey_ != nullptr && oldId != 0 && survey_->GetProfile().PK_Id == oldId)
            survey_->GetProfile().PK_Id = profile.PK_Id;
    }
    if (!skipped_.empty()) {
        QString names;
        for (const std::string& name : skipped_) names += "\n" + Q(name);
        VeskPrompt::Ask(this, "MSG_PROFILES_NOT_RECEIVED", Text("MSG_PROFILES_NOT_RECEIVED") + names, QMessageBox::Ok,
                        QMessageBox::Warning);
    }
    if (!tooLong.isEmpty())
        VeskPrompt::Ask(this, "MSG_RECEIVED_PROFILE_TEXT_TOO_LONG", Text("MSG_RECEIVED_PROFILE_TEXT_TOO_LONG") + tooLong,
                        QMessageBox::Ok, QMessageBox::Warning);
    if (!failed.isEmpty())
        VeskPrompt::Ask(this, "MSG_PROFILES_NOT_STORED", Text("MSG_PROFILES_NOT_STORED") + failed, QMessageBox::Ok,
                        QMessageBox::Warning);
    if (CBaseDialog* tab = CPageRegistry::GetInstance()->FindById(Step::ProfilesTab)) tab->LoadPage();
}

// ---- PC selection dialog --------------------------------------------------------------------------------

CSelectPCForSyncDialog::CSelectPCForSyncDialog(CSurveyData* survey, QWidget* parent)
    : QDialog(parent),
      survey_(survey),
      address_(new QLineEdit(this)),
      test_(new QPushButton(Text("IDS_TEST_CONNECTION"), this)),
      sync_(new QPushButton(Text("IDS_SYNCHRONIZE"), this))
{
    setWindowTitle(Text("IDD_SELECT_PC_FOR_SYNC_DIALOG"));
    address_->setObjectName("IDC_PC_ADDRESS");
    test_->setObjectName("IDS_TEST_CONNECTION");
    sync_->setObjectName("IDS_SYNCHRONIZE");
    auto* browse = new QPushButton("...", this);
    browse->setObjectName("IDC_BTN_BROWSE");
    browse->setToolTip(Text("IDS_TIP_BROWSE_PCS"));
    auto* cancel = new QPushButton(Text("IDCANCEL"), this);
    cancel->setObjectName("IDCANCEL");
    for (QPushButton* b : {test_, sync_, browse, cancel}) b->setAutoDefault(false);
    auto* layout = new QGridLayout(this);
    auto* addressLabel = new QLabel(Text("IDS_PC_ADDRESS"), this);
    addressLabel->setBuddy(address_);
    layout->addWidget(addressLabel, 0, 0, 1, 3);
    layout->addWidget(address_, 1, 0, 1, 2);
    layout->addWidget(browse, 1, 2);
    layout->addWidget(test_, 2, 0);
    layout->addWidget(sync_, 2, 1);
    layout->addWidget(cancel, 2, 2);
    connect(address_, &QLineEdit::textChanged, this, &CSelectPCForSyncDialog::UpdateButtons);
    connect(browse, &QPushButton::clicked, this, &CSelectPCForSyncDialog::OnBrowse);
    connect(test_, &QPushButton::clicked, this, &CSelectPCForSyncDialog::OnTestConnection);
    connect(sync_, &QPushButton::clicked, this, &CSelectPCForSyncDialog::OnSynchronize);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateButtons();
}

std::string CSelectPCForSyncDialog::Pc() const
{
    // A name pasted with a blank before or after it is still that name; no name has blanks.
    return address_->text().trimmed().toStdString();
}

void CSelectPCForSyncDialog::UpdateButtons()
{
    const bool any = !Pc().empty();
    test_->setEnabled(any);
    sync_->setEnabled(any);
}

void CSelectPCForSyncDialog::OnBrowse()
{
    CBrowseNetworkServers browser(this);
    if (CProfilesForSyncDialog::RunDialog(browser) != QDialog::Accepted) return;
    QString pc = browser.GetSelection();
    if (pc.startsWith("\\\\")) pc = pc.mid(2);
    address_->setText(pc);
    UpdateButtons();
}

void CSelectPCForSyncDialog::OnTestConnection()
{
    // A PC that takes the connection and never answers holds the transfer for its two minutes:
    // off the GUI thread, and the engineer may give up waiting.
    const std::string pc = Pc();
    int code = 0;
    VeskSync::Failure why = VeskSync::Failure::None;
    bool cancelled = false;
    VeskShell::RunWithProgress(this, Text("IDS_TESTING_PC_CONNECTION"), true, [&](VeskShell::ProgressReporter& progress) {
        code = VeskSync::TestPcConnection(pc, progress.CancelFlag(), &why);
        cancelled = progress.Cancelled();
    });
    if (cancelled) return;  // not heard out: no verdict
    if (code == 0)
        VeskPrompt::Ask(this, "MSG_CONNECTION_PC_OK", Text("MSG_CONNECTION_PC_OK"), QMessageBox::Ok,
                        QMessageBox::Information);
    else
        VeskPrompt::Ask(this, "MSG_CONNECTION_PC_FAILED",
                        Text("MSG_CONNECTION_PC_FAILED") + "\n" + PcFailureText(pc, code, why, false), QMessageBox::Ok,
                        QMessageBox::Critical);
}

void CSelectPCForSyncDialog::OnSynchronize()
{
    CProfilesSynchronizationDialog direction(this);
    direction.SetKind(1);
    if (CProfilesForSyncDialog::RunDialog(direction) != QDialog::Accepted) return;
    CProfilesForSyncDialog sync(survey_, this);
    sync.SetPcAddress(Pc());
    sync.SetMode(direction.GetDirection() == 3 ? 3 : 2);
    CProfilesForSyncDialog::RunDialog(sync);
}
