// The central-database page: connection settings, the customer-furnace-survey drill-down, the report upload dialog.
#include "VeskSetup/CentralDbPage.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>
#include <tuple>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>
#include <mutex>

#include "CFilterListCtrl.h"
#include "Localization/Localization.h"
#include "VeskCore/CentralDbSettings.h"
#include "VeskCore/MessageCatalog.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskCore/UploadFailureText.h"
#include "VeskDb/VeskDb.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/Pages.h"
#include "VeskShell/Progress.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskShell/VeskView.h"
#include "platform/systemtime.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
int RunModal(QDialog& dialog) { return dialog.exec(); }

constexpr int kFilterChanged = 11029;
const char* const kKinds[3] = {"customer", "furnace", "SATnumber"};

// The id under which a row's record was entered: the first field of every filter record.
int RowId(const void* entry, int tab)
{
    if (entry == nullptr) return -1;
    if (tab == 0) return static_cast<const FilterCustomerEntry*>(entry)->value;
    if (tab == 1) return static_cast<const FilterFurnaceEntry*>(entry)->value;
    return static_cast<const FilterSatNumberEntry*>(entry)->value;
}

std::string Format(const SYSTEMTIME& t, const char* layout)
{
    const std::tm tm = platform::ToTm(t);
    char text[64];
    return std::strftime(text, sizeof text, layout, &tm) > 0 ? std::string(text) : std::string();
}

// Every call to the central database may wait on the network (a slow link, a host that is down)
// for up to its login timeout per attempt: it runs off the GUI thread behind the progress dialog,
// so the window keeps painting and answering meanwhile. `work` touches no widget. Returns why
// each failed connection attempt failed, in the driver's words (none when it connected).
template <typename Work>
QStringList WhileCentralDbWaits(QWidget* parent, Work&& work)
{
    struct Reasons {
        std::mutex lock;
        QStringList texts;
    };
    auto reasons = std::make_shared<Reasons>();
    VeskRdbm::VaultryIfc* db = VeskRdbm::VaultryIfc::GetInstance();
    db->SetErrorCallback([reasons](const VeskRdbm::ConnectionFailure& failure) {
        QString text = failure.LexiconKey.empty() ? QString::fromStdString(failure.Text)
                                                  : VeskShell::UiText(failure.LexiconKey.c_str(), failure.Text.c_str());
        text = text.trimmed().replace(QRegularExpression("\\n\\s+"), "\n");  // libpq indents its hint lines
        const std::lock_guard<std::mutex> hold(reasons->lock);
        if (!reasons->texts.contains(text)) reasons->texts.append(text);  // both attempts often say the same
    });
    VeskShell::RunWithProgress(parent, VeskShell::UiText("IDS_CENTRAL_DB_WAIT", "Contacting the central database..."),
                               false, [&](VeskShell::ProgressReporter&) { work(); });
    db->SetErrorCallback({});
    const std::lock_guard<std::mutex> hold(reasons->lock);
    return reasons->texts;
}

// A central database that could not be opened is said, with the driver's reason and what to check;
// an empty list or a button that does nothing would look like a database with nothing in it.
bool SayWhenNotOpened(QWidget* parent, const QStringList& reasons)
{
    if (reasons.isEmpty()) return false;
    VeskPrompt::Ask(parent, "MSG_CENTRAL_DB_NOT_OPENED",
                    VeskShell::UiText("MSG_CENTRAL_DB_NOT_OPENED",
                                      "The central database could not be opened. Check the server, the database, the "
                                      "user name and the password of the central database connection, and that this PC "
                                      "can reach the server.") +
                        "\n\n" + reasons.join("\n"),
                    QMessageBox::Ok, QMessageBox::Warning);
    return true;
}

// A list the central database did not give is said, with why and what to do: left empty or cut
// short without a word, it would read as a database with nothing (more) in it. A connection that
// was not opened is said as such. Returns whether the list failed; the caller then shows none of it.
bool SayWhenNotRead(QWidget* parent, const QStringList& notOpened, int result, const VeskRdbm::UploadFailure& why,
                    const char* key, const QString& message)
{
    if (result == 0) return false;
    const bool connecting =
        why.Code == VeskRdbm::UploadFailureCode::NotConnected || why.Code == VeskRdbm::UploadFailureCode::LoginRefused;
    if (connecting && SayWhenNotOpened(parent, notOpened)) return true;
    VeskPrompt::Ask(parent, key, message + "\n\n" + Q(ListFailureText(why)), QMessageBox::Ok,
                    QMessageBox::Warning);
    return true;
}

// The row a list shows as chosen: its selected row, which need not be the row with the focus.
QTreeWidgetItem* SelectedRow(const QTreeWidget* list)
{
    const QList<QTreeWidgetItem*> rows = list->selectedItems();
    return rows.isEmpty() ? nullptr : rows.front();
}

bool SameSecond(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

}  // namespace

// ---- reports to update --------------------------------------------------------------------------------

CDlgSelectReportsToUpd::CDlgSelectReportsToUpd(QWidget* parent)
    : QDialog(parent), list_(new QTreeWidget(this)), remove_(new QPushButton(this))
{
    const auto text = [](const char* key, const char* english) { return VeskShell::UiText(key, english); };
    setObjectName("IDD_SELECT_REPORTS_TO_UPDATE");
    // Its own title: the key it used to borrow belongs to the survey-engineers list.
    setWindowTitle(text("IDD_SELECT_REPORTS_TO_UPDATE", "Reports to update"));
    SizeWithinScreen(this, QSize(560, 380));
    list_->setObjectName("IDC_LIST_REPORTS");
    list_->setRootIsDecorated(false);
    list_->setColumnCount(3);
    list_->setHeaderLabels({text("LIST_DATE", "Date"), text("LIST_REPORT_NUMBER", "SAT Number"),
                            text("LIST_CUSTOMER_NAME", "Customer")});
    auto* group = new QGroupBox(text("IDC_GROUP_SELECT_REPORTS", "IDC_GROUP_SELECT_REPORTS"), this);
    auto* gl = new QVBoxLayout(group);
    auto* instruction = new QLabel(text("IDC_ST_DLG_INSTRUCTION", "IDC_ST_DLG_INSTRUCTION"), group);
    instruction->setWordWrap(true);
    gl->addWidget(instruction);
    gl->addWidget(list_, 1);
    auto* update = new QPushButton(text("IDC_BTN_UPDATE_DATABASE", "IDC_BTN_UPDATE_DATABASE"), this);
    update->setObjectName("IDC_BTN_UPDATE_DATABASE");
    auto* cancel = new QPushButton(text("IDCANCEL", "IDCANCEL"), this);
    cancel->setObjectName("IDCANCEL");
    update->setAutoDefault(false);
    remove_->setText(text("IDC_BTN_REMOVE_REPORTS", "&Remove from list"));
    remove_->setObjectName("IDC_BTN_REMOVE_REPORTS");
    remove_->setAutoDefault(false);
    remove_->setToolTip(text("IDS_TIP_REMOVE_REPORTS",
                             "Take the ticked reports (or the selected one) out of this list without uploading them"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    auto* row = new QHBoxLayout;
    // Apart from the two that end with the dialog: taking a report out is not the way to send it.
    row->addWidget(remove_);
    row->addStretch(1);
    row->addWidget(update);
    row->addWidget(cancel);
    layout->addLayout(row);
    // The page colour as the desktop lets its texts read on it. A style sheet rather than the
    // palette, so that the list and the buttons keep the frames they have always had.
    setStyleSheet(QStringLiteral("QDialog { background: %1; } QLabel { background: transparent; }")
                      .arg(PageColour(VeskShell::kPageColour, QApplication::palette(this)).name()));
    connect(update, &QPushButton::clicked, this, &CDlgSelectReportsToUpd::OnUpdate);
    connect(remove_, &QPushButton::clicked, this, &CDlgSelectReportsToUpd::OnRemove);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemChanged, this, &CDlgSelectReportsToUpd::UpdateButtons);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &CDlgSelectReportsToUpd::UpdateButtons);
    UpdateButtons();
}

QList<QTreeWidgetItem*> CDlgSelectReportsToUpd::RowsToRemove() const
{
    QList<QTreeWidgetItem*> rows;
    for (int row = 0; row < list_->topLevelItemCount(); ++row)
        if (list_->topLevelItem(row)->checkState(0) == Qt::Checked) rows.append(list_->topLevelItem(row));
    return rows.isEmpty() ? list_->selectedItems() : rows;
}

void CDlgSelectReportsToUpd::UpdateButtons() { remove_->setEnabled(!RowsToRemove().isEmpty()); }

void CDlgSelectReportsToUpd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const int w = list_->viewport()->width();
    list_->setColumnWidth(0, w / 100 * 35);
    list_->setColumnWidth(1, w / 100 * 30);
    Fill();
}

void CDlgSelectReportsToUpd::Fill()
{
    list_->clear();
    std::list<VeskRdbm::VeskReportInfo> central;
    VeskRdbm::VaultryIfc* db = VeskRdbm::VaultryIfc::GetInstance();
    const VeskRdbm::ConnectionParam param = param_;
    int result = 8;
    VeskRdbm::UploadFailure why;
    const QStringList notOpened = WhileCentralDbWaits(this, [&] {
        if (db->SetConnectionParam(&param) == 0) result = db->GetVeskReportInfoList(&central, &why);
    });
    // Without the central list every report would look not yet uploaded.
    if (SayWhenNotRead(this, notOpened, result, why, "MSG_CENTRAL_REPORTS_NOT_READ",
                       VeskShell::UiText("MSG_CENTRAL_REPORTS_NOT_READ",
                                         "The central database could not say which reports it holds already, so the "
                                         "reports still to be uploaded are not listed.")))
        return;
    std::list<VeskDb::GeneratedReport> local;
    // An empty list would read as nothing left to upload.
    if (VeskDb::DbGetGeneratedReportList(&local) != 0) {
        VeskPrompt::Ask(this, "MSG_GENERATED_REPORTS_NOT_READ",
                        VeskShell::UiText("MSG_GENERATED_REPORTS_NOT_READ",
                                          "The reports made on this PC could not be read from the configuration "
                                          "database: another program may be writing to it. None are listed; open "
                                          "this list again in a moment."),
                        QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    for (const VeskDb::GeneratedReport& report : local) {
        if (report.ReportNumber.empty()) continue;
        bool uploaded = false;
        for (const VeskRdbm::VeskReportInfo& info : central) {
            if (info.VeskNumber == report.ReportNumber && !platform::IsTimeNotSet(info.PdfTimestamp) &&
                !platform::IsTimeNotSet(report.Timestamp) && SameSecond(info.PdfTimestamp, report.Timestamp)) {
                uploaded = true;
                break;
            }
        }
        if (uploaded) continue;
        SYSTEMTIME shown = report.Timestamp;
        if (shown.wYear < 1971) shown = SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0};  // time value 0
        auto* item = new QTreeWidgetItem(
            QStringList{Q(Format(shown, "%Y-%m-%d %H:%M:%S")), Q(report.ReportNumber), Q(report.Customer)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, Qt::UserRole, report.PK_Id);
        list_->insertTopLevelItem(0, item);
    }
    UpdateButtons();
}

void CDlgSelectReportsToUpd::OnUpdate()
{
    VeskRdbm::VaultryIfc* db = VeskRdbm::VaultryIfc::GetInstance();
    // Said, or the engineer takes the report for sent: its row stays in the list either way.
    const auto notUpdated = [this](const QString& number, const QString& why) {
        VeskPrompt::Ask(this, "MSG_REPORT_NNN_NOT_UPDATED",
                        VeskShell::UiText("MSG_REPORT_NNN_NOT_UPDATED", "Report %1 has not been updated; it stays in the list.")
                                .arg(number) +
                            "\n\n" + why,
                        QMessageBox::Ok, QMessageBox::Warning);
    };
    // Taken first: a row leaves the list as its report goes.
    QList<QTreeWidgetItem*> ticked;
    for (int row = 0; row < list_->topLevelItemCount(); ++row)
        if (list_->topLevelItem(row)->checkState(0) == Qt::Checked) ticked.append(list_->topLevelItem(row));
    for (QTreeWidgetItem* item : ticked) {
        const int id = item->data(0, Qt::UserRole).toInt();
        VeskDb::GeneratedReport report;
        if (VeskDb::DbGetGeneratedReport(&report, id) != 0) {
            notUpdated(item->text(1), VeskShell::UiText("GENERATED_REPORT_NOT_READ",
                                                        "Its record could not be read from the configuration database: "
                                                        "another program may be writing to it. Upload again in a moment."));
            continue;
        }
        // Gone since the list was filled (sent or taken out of the list from another window): there
        // is nothing left to send, and a record read as empty would be sent under no number.
        if (report.PK_Id != id || report.ReportNumber.empty()) {
            delete item;
            continue;
        }
        VeskRdbm::EnergyData energy;
        energy.Voltage = report.Voltage;
        energy.Phase1Tag = report.Phase1Tag;
        energy.Phase2Tag = report.Phase2Tag;
        energy.Phase3Tag = report.Phase3Tag;
        energy.StartTime = report.StartTime;
        energy.EndTime = report.EndTime;
        energy.Consumption = report.Consumption;
        int result = 8;
        VeskRdbm::UploadFailure why;
        const QStringList notOpened = WhileCentralDbWaits(this, [&] {
            result = db->UpdateVeskReportData(&report.ReportNumber, &report.PdfFileName, &report.Timestamp,
                                              &report.QuvoArchiveName, &report.ThermalImageArchiveName, &energy, &why);
        });
        if (SayWhenNotOpened(this, notOpened)) break;  // the next report would fail the same way
        if (result != 0) {
            notUpdated(Q(report.ReportNumber), Q(UploadFailureText(why)));
            continue;
        }
        // Sent: it leaves the list now, not when the dialog is opened again.
        delete item;
        QString said = Q(CMessageCatalog::GetInstance()->FormatMessage("REPORT_NNN_UPDATED", report.ReportNumber));
        // A record left behind is not offered again (the central database holds the report at its
        // time), but it is said: the engineer would otherwise take the list for emptied.
        if (VeskDb::DbDelGeneratedReport(report.PK_Id) != 0)
            said += "\n\n" + VeskShell::UiText("MSG_SENT_REPORT_RECORD_KEPT",
                                                "Its record on this PC could not be removed from the list: another "
                                                "program may be writing to the configuration database. The central "
                                                "database holds the report, so it is not offered for upload again.");
        VeskPrompt::Ask(this, "REPORT_NNN_UPDATED", said, QMessageBox::Ok, QMessageBox::Information);
    }
    UpdateButtons();
}

void CDlgSelectReportsToUpd::OnRemove()
{
    const QList<QTreeWidgetItem*> rows = RowsToRemove();
    if (rows.isEmpty()) return;
    QStringList numbers;
    for (const QTreeWidgetItem* item : rows) numbers.append(item->text(1));
    const QString question =
        VeskShell::UiText("MSG_REMOVE_REPORTS_FROM_LIST",
                          "Take report %1 out of the list? It is not uploaded from this PC then; its PDF and archives "
                          "stay where they are, and what the central database holds is not changed.")
            .arg(numbers.join(", "));
    if (VeskPrompt::Ask(this, "MSG_REMOVE_REPORTS_FROM_LIST", question, QMessageBox::Yes | QMessageBox::No,
                        QMessageBox::Question) != QMessageBox::Yes)
        return;
    for (QTreeWidgetItem* item : rows) {
        if (VeskDb::DbDelGeneratedReport(item->data(0, Qt::UserRole).toInt()) == 0) {
            delete item;
            continue;
        }
        VeskPrompt::Ask(this, "MSG_REPORT_NOT_REMOVED",
                        VeskShell::UiText("MSG_REPORT_NOT_REMOVED",
                                          "Report %1 could not be taken out of the list: another program may be "
                                          "writing to the configuration database. Try again in a moment.")
                            .arg(item->text(1)),
                        QMessageBox::Ok, QMessageBox::Warning);
    }
    UpdateButtons();
}

// ---- page ------------------------------------------------------------------------------------------------

int (*CConnCentralDbDialog::RunDialog)(QDialog& dialog) = &RunModal;

CConnCentralDbDialog::CConnCentralDbDialog(QWidget* parent)
    : CSetupTabPage(Step::CentralDb, "IDD_CONN_CENTRAL_DB", parent),
      server_(new QLineEdit(this)),
      user_(new QLineEdit(this)),
      password_(new QLineEdit(this)),
      database_(new QLineEdit(this)),
      result_(new QPlainTextEdit(this)),
      tabs_(new QTabWidget(this)),
      upload_(this)
{
    setObjectName("IDD_CONN_CENTRAL_DB");
    server_->setObjectName("IDC_EDIT_HOST");
    user_->setObjectName("IDC_EDIT_USERNAME");
    password_->setObjectName("IDC_EDIT_PASSWORD");
    password_->setEchoMode(QLineEdit::Password);
    database_->setObjectName("IDC_EDIT_DATABASE");
    result_->setObjectName("IDC_EDIT_TEST_RESULT");
    result_->setReadOnly(true);
    result_->setMaximumHeight(48);

    QLabel* title = MakeLabel("IDC_NAME_CONN_CENTRAL_DB");
    title->setFont(QFont("Arial", 15));

    // The sign-in fields and the test of them side by side: Tab goes through the fields first.
    QGroupBox* connection = MakeGroup("IDC_GROUP_REM_CONN_DATA");
    auto* cg = new QHBoxLayout(connection);
    auto* fields = new QGridLayout;
    QLabel* serverLabel = MakeLabel("IDC_STATIC_HOST");
    QLabel* userLabel = MakeLabel("IDC_ST_USERNAME");
    QLabel* passwordLabel = MakeLabel("IDC_ST_PASSWORD");
    // The database is set where the server is: the stored settings name it, and they win over
    // the defaults the environment gives, so a field is the one way to change it.
    QLabel* databaseLabel = MakeLabel("IDC_ST_DATABASE");
    serverLabel->setBuddy(server_);
    userLabel->setBuddy(user_);
    passwordLabel->setBuddy(password_);
    databaseLabel->setBuddy(database_);
    fields->addWidget(serverLabel, 0, 0);
    fields->addWidget(server_, 0, 1);
    fields->addWidget(userLabel, 1, 0);
    fields->addWidget(user_, 1, 1);
    fields->addWidget(passwordLabel, 2, 0);
    fields->addWidget(password_, 2, 1);
    fields->addWidget(databaseLabel, 3, 0);
    fields->addWidget(database_, 3, 1);
    fields->setColumnStretch(1, 1);
    auto* test = MakeButton<QPushButton>("IDC_BTN_TEST_CONNECTION");
    auto* testColumn = new QVBoxLayout;
    testColumn->addWidget(test);
    testColumn->addWidget(result_);
    cg->addLayout(fields, 1);
    cg->addLayout(testColumn, 1);

    QGroupBox* select = MakeGroup("IDC_GROUP_NAME_SELECT");
    auto* sg = new QGridLayout(select);
    auto* fetch = MakeButton<QPushButton>("IDC_BTN_FETCH_DATA");
    auto* synchronize = MakeButton<QPushButton>("IDC_BTN_SYNCHRONIZE_DATA");
    sg->addWidget(fetch, 0, 0, Qt::AlignLeft);
    sg->addWidget(tabs_, 1, 0);
    sg->addWidget(synchronize, 2, 0, Qt::AlignLeft);
    for (int tab = 0; tab < 3; ++tab) {
        auto* list = new CFilterListCtrl;
        list->m_strKind = kKinds[tab];
        list->m_pNotifyWnd = this;
        list->m_nNotifyMsg = kFilterChanged;
        list->setObjectName(kKinds[tab]);
        list->setColumnCount(tab == 2 ? 3 : 2);
        list->setRootIsDecorated(false);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        // Columns share the width equally: halves, or thirds on the SAT-number list.
        list->header()->setSectionResizeMode(QHeaderView::Stretch);
        lists_[tab] = list;
        tabs_->addTab(list, QString());
        // A row is chosen when it becomes selected: moving the focus alone chooses nothing, a click on
        // the row already selected reloads nothing, and a row deselected with Ctrl counts anew.
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, tab](const QItemSelection& selected, const QItemSelection&) {
                    if (!selected.isEmpty() && !quiet_) OnRowChanged(tab);
                });
    }

    QPushButton* print = nullptr;
    QHBoxLayout* buttons = PageButtons(
        {.step = Step::CentralDb,
         .next = true,
         .nextKey = "IDC_BTN_NEXT",
         .closeKey = "IDC_BTN_CLOSECONN",
         .order = {PageButton::Help, PageButton::Stretch, PageButton::Next, PageButton::Close},
         .own = {{.key = "IDC_BTN_PRINT",
                  .icon = kPrintIcon,
                  .action = [this] {
                      if (CVeskView* view = View()) view->SwitchPage(Step::CentralDb, Step::Printing, -1);
                  },
                  .made = &print}}});
    // It leads to the printing page; printing itself is done there.
    Tip(print, "IDS_TIP_GO_TO_PRINTING", "Go to the Printing page, where Print makes the report");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(title);
    layout->addWidget(connection);
    layout->addWidget(select, 1);
    layout->addLayout(buttons);

    connect(test, &QPushButton::clicked, this, &CConnCentralDbDialog::OnTestConnection);
    connect(fetch, &QPushButton::clicked, this, &CConnCentralDbDialog::OnFetchData);
    connect(synchronize, &QPushButton::clicked, this, &CConnCentralDbDialog::OnSynchronizeData);
    for (const auto& [index, key, english] : {std::tuple{0, "TAB_CUSTOMER", "Customer"}, std::tuple{1, "TAB_FURNACE", "Furnace"},
                                             std::tuple{2, "TAB_SAT_NUMBER", "SAT Number"}})
        Caption(tabs_, key, english, [this, tab = index](const QString& text) { tabs_->setTabText(tab, text); });
    Caption(lists_[0], [this] {
        lists_[0]->setHeaderLabels({Text("CUSTOMER_NAME", "Customer name"), Text("CUSTOMER_COUNTRY", "Country")});
    });
    Caption(lists_[1], [this] {
        lists_[1]->setHeaderLabels({Text("FURNACE_NAME", "Furnace name"), Text("FURNACE_MODEL", "Model")});
    });
    Caption(lists_[2], [this] {
        lists_[2]->setHeaderLabels({Text("SAT_NUMBER_NUMBER", "SAT number"), Text("SAT_NUMBER_ENGINEER", "Engineer"),
                                    Text("SAT_NUMBER_DATE", "Date")});
    });
}

bool CConnCentralDbDialog::OnInitDialog()
{
    const bool ok = CSetupTabPage::OnInitDialog();
    // The view loaded the stored settings before the pages were made; without one, read them here.
    CentralDbTexts texts;
    if (CVeskView* view = View())
        texts = {view->HostAddress, view->User, view->Pwd, view->DbName};
    else
        texts = LoadCentralDbTexts();
    server_text_ = texts.HostAddress;
    user_text_ = texts.User;
    pwd_ = texts.Pwd;
    db_ = texts.DbName;
    server_->setText(Q(server_text_));
    user_->setText(Q(user_text_));
    password_->setText(Q(pwd_));
    database_->setText(Q(db_));
    return ok;
}

void CConnCentralDbDialog::StorePage()
{
    server_text_ = S(server_->text());
    user_text_ = S(user_->text());
    pwd_ = S(password_->text());
    db_ = S(database_->text());
    if (CVeskView* view = View()) {
        view->HostAddress = server_text_;
        view->User = user_text_;
        view->Pwd = pwd_;
        view->DbName = db_;
    }
    // Stored encrypted; only the survey data in memory holds it plainly.
    const CentralDbTexts typed{server_text_, user_text_, pwd_, db_};
    const int saved = SaveCentralDbTexts(typed);
    if (saved == kPasswordTooLong) {
        VeskShell::ShowMessage(this, "MSG_CENTRAL_PASSWORD_TOO_LONG",
                               "The central-database password is too long to be stored; the settings were not saved.",
                               QMessageBox::Ok, QMessageBox::Warning);
    } else if (saved != 0) {
        // Said only when the typed settings are not what is stored already: a read-only data
        // folder must not bring the message up every time the page is left unchanged.
        const CentralDbTexts stored = LoadCentralDbTexts();
        if (stored.HostAddress != typed.HostAddress || stored.User != typed.User || stored.Pwd != typed.Pwd ||
            stored.DbName != typed.DbName)
            VeskShell::ShowMessage(this, "MSG_CENTRAL_SETTINGS_NOT_SAVED", nullptr, QMessageBox::Ok,
                                   QMessageBox::Warning);
    }
    if (surveyData_ != nullptr) {
        surveyData_->HostAddress = server_text_;
        surveyData_->User = user_text_;
        surveyData_->Pwd = pwd_;
        surveyData_->DbName = db_;
    }
}

QString CConnCentralDbDialog::ListNotRead(int tab) const
{
    return VeskShell::UiText("MSG_CENTRAL_LIST_NOT_READ",
                             "The %1 list could not be read from the central database; it is left empty.")
        .arg(tabs_->tabText(tab).remove(QLatin1Char('&')));
}

VeskRdbm::ConnectionParam CConnCentralDbDialog::Param() const
{
    VeskRdbm::ConnectionParam param;  // keeps the driver of the settings
    param.Server = server_text_;
    param.User = user_text_;
    param.Password = pwd_;
    param.Database = db_;
    return param;
}

void CConnCentralDbDialog::OnTestConnection()
{
    StorePage();
    const VeskRdbm::ConnectionParam param = Param();
    VeskRdbm::VaultryIfc* db = VeskRdbm::VaultryIfc::GetInstance();
    if (db->SetConnectionParam(&param) != 0) return;
    int code = 8;
    const QStringList notOpened = WhileCentralDbWaits(this, [&] { code = db->TestConnection(); });
    result_->setPlainText(code == 0 ? Text("CENTRAL_DB_CONNECTION_OK", "Connection succeeded")
                                    : Text("CENTRAL_DB_CONNECTION_FAIL", "Connection failed"));
    SayWhenNotOpened(this, notOpened);
}

void CConnCentralDbDialog::ClearFrom(int tab)
{
    quiet_ = true;
    if (tab <= 0) {
        customers_.clear();
        customer_ = -1;
        lists_[0]->DeleteAllCustomers();
        lists_[0]->ClearShownCustomers();
        lists_[0]->ShowCustomers();
    }
    if (tab <= 1) {
        furnaces_.clear();
        furnace_ = -1;
        lists_[1]->DeleteAllFurnaces();
        lists_[1]->ClearShownFurnaces();
        lists_[1]->ShowFurnaces();
    }
    numbers_.clear();
    lists_[2]->DeleteAllSatNumbers();
    lists_[2]->ClearShownSatNumbers();
    lists_[2]->ShowSatNumbers();
    quiet_ = false;
}

void CConnCentralDbDialog::OnFetchData()
{
    ClearFrom(0);
    StorePage();
    const VeskRdbm::ConnectionParam param = Param();
    VeskRdbm::VaultryIfc* db = VeskRdbm::VaultryIfc::GetInstance();
    db->SetConnectionParam(&param);
    std::list<VeskRdbm::CustomerInfo> found;
    int result = 8;
    VeskRdbm::UploadFailure why;
    const QStringList notOpened = WhileCentralDbWaits(this, [&] { result = db->GetCustomerList(&found, &why); });
    if (SayWhenNotRead(this, notOpened, result, why, "MSG_CENTRAL_LIST_NOT_READ", ListNotRead(0))) found.clear();
    quiet_ = true;
    int id = 0;
    for (const VeskRdbm::CustomerInfo& customer : found) {
        lists_[0]->AddCustomer(id, customer.Name, customer.Address, customer.Region, id);
        customers_.push_back(customer);
        ++id;
    }
    lists_[0]->ShowCustomers();
    lists_[1]->ShowFurnaces();
    lists_[2]->ShowSatNumbers();
    lists_[0]->setCurrentItem(nullptr);
    quiet_ = false;
}

const void* CConnCentralDbDialog::Current(int tab) const
{
    QTreeWidgetItem* item = SelectedRow(lists_[tab]);
    if (item == nullptr) return nullptr;
    return lists_[tab]->GetItemData(lists_[tab]->indexOfTopLevelItem(item));
}

void CConnCentralDbDialog::LoadFurnaces()
{
    ClearFrom(1);
    std::list<VeskRdbm::ApplianceInfo> found;
    const VeskRdbm::CustomerInfo customer = customers_[customer_];
    int result = 8;
    VeskRdbm::UploadFailure why;
    const QStringList notOpened = WhileCentralDbWaits(this, [&] {
        result = VeskRdbm::VaultryIfc::GetInstance()->GetApplianceList(&customer, &found, &why);
    });
    if (SayWhenNotRead(this, notOpened, result, why, "MSG_CENTRAL_LIST_NOT_READ", ListNotRead(1))) found.clear();
    quiet_ = true;
    int id = 0;
    for (const VeskRdbm::ApplianceInfo& f : found) {
        lists_[1]->AddFurnace(id, f.Name, f.Model, f.Manufacturer, f.SerialNumber, f.Class, f.Type, f.FrequencyKey, id);
        furnaces_.push_back(f);
        ++id;
    }
    lists_[1]->ShowFurnaces();
    lists_[2]->ShowSatNumbers();
    quiet_ = false;
}

void CConnCentralDbDialog::LoadSatNumbers()
{
    numbers_.clear();
    quiet_ = true;
    lists_[2]->DeleteAllSatNumbers();
    lists_[2]->ClearShownSatNumbers();
    lists_[2]->ShowSatNumbers();
    std::list<VeskRdbm::VeskNumberInfo> found;
    const VeskRdbm::CustomerInfo customer = customers_[customer_];
    const VeskRdbm::ApplianceInfo furnace = furnaces_[furnace_];
    int result = 8;
    VeskRdbm::UploadFailure why;
    const QStringList notOpened = WhileCentralDbWaits(this, [&] {
        result = VeskRdbm::VaultryIfc::GetInstance()->GetVeskNumberList(&customer, &furnace, &found, &why);
    });
    if (SayWhenNotRead(this, notOpened, result, why, "MSG_CENTRAL_LIST_NOT_READ", ListNotRead(2))) found.clear();
    int id = 0;
    for (const VeskRdbm::VeskNumberInfo& n : found) {
        // The month is named as every other date the program shows names it: in the report
        // language, from the lexicon, not in the desktop's locale.
        std::string date;
        if (IsValidSystemTime(n.VeskDate)) Localization::GetInst()->ToString(date, n.VeskDate, "%d %b %Y %H:%M:%S");
        lists_[2]->AddSatNumber(id, n.VeskNumber, n.VeskEngineer, date, id);
        numbers_.push_back(n);
        ++id;
    }
    lists_[2]->ShowSatNumbers();
    quiet_ = false;
}

void CConnCentralDbDialog::Reselect(int tab)
{
    CFilterListCtrl* list = lists_[tab];
    const void* current = Current(tab);
    quiet_ = true;
    if (current != nullptr) {
        const int remembered = RowId(current, tab);
        list->ApplyFilter();
        quiet_ = false;
        if (list->topLevelItemCount() == 0) {
            ClearFrom(tab);
            return;
        }
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            if (RowId(list->GetItemData(row), tab) == remembered) {
                list->setCurrentItem(list->topLevelItem(row));
                return;
            }
        }
        list->setCurrentItem(nullptr);
        return;
    }
    list->ApplyFilter();
    quiet_ = false;
    if (list->topLevelItemCount() > 0) list->setCurrentItem(list->topLevelItem(0));
}

void CConnCentralDbDialog::OnRowChanged(int tab)
{
    const void* entry = Current(tab);
    const int id = RowId(entry, tab);
    if (entry == nullptr || surveyData_ == nullptr) return;
    if (tab == 0 && id >= 0 && id < static_cast<int>(customers_.size())) {
        surveyData_->SetSelectedCustomer({customers_[id].Name, customers_[id].Address});
        customer_ = id;
        LoadFurnaces();
        Reselect(1);
        Reselect(2);
    } else if (tab == 1 && id >= 0 && id < static_cast<int>(furnaces_.size())) {
        const VeskRdbm::ApplianceInfo& f = furnaces_[id];
        surveyData_->SetSelectedAppliance({f.Name, f.Manufacturer, f.Model, f.SerialNumber, f.Class, f.Type, f.FrequencyKey});
        furnace_ = id;
        if (customer_ >= 0 && customer_ < static_cast<int>(customers_.size())) {
            LoadSatNumbers();
            Reselect(2);
        }
    } else if (tab == 2) {
        const QTreeWidgetItem* item = SelectedRow(lists_[2]);
        surveyData_->SetSelectedSatNumber(S(item->text(0)));
        surveyData_->SetSelectedSatDate(S(item->text(1)));  // the engineer of that survey
    }
}

void CConnCentralDbDialog::ChooseCustomer(int row) { lists_[0]->setCurrentItem(lists_[0]->topLevelItem(row)); }
void CConnCentralDbDialog::ChooseFurnace(int row) { lists_[1]->setCurrentItem(lists_[1]->topLevelItem(row)); }
void CConnCentralDbDialog::ChooseSatNumber(int row) { lists_[2]->setCurrentItem(lists_[2]->topLevelItem(row)); }

bool CConnCentralDbDialog::event(QEvent* event)
{
    if (event->type() == CFilterListNotifyEvent::EventType()) {
        auto* notify = static_cast<CFilterListNotifyEvent*>(event);
        if (notify->message == kFilterChanged && !quiet_) {
            for (int tab = 0; tab < 3; ++tab) {
                if (notify->list != lists_[tab]) continue;
                if (lists_[tab]->topLevelItemCount() > 0)
                    lists_[tab]->setCurrentItem(lists_[tab]->topLevelItem(0));
                else
                    Reselect(tab);
            }
        }
        return true;
    }
    return CSetupTabPage::event(event);
}

void CConnCentralDbDialog::OnSynchronizeData()
{
    StorePage();
    upload_.SetConnectionParam(Param());
    RunDialog(upload_);
}
