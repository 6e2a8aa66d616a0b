// The select-data-item dialog.
#include "VeskShell/SmallWidgets.h"
#include "VeskWizard/SelectDataItemDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "Tessel/VeskReportDef.h"
#include "VeskWizard/DataSourceModel.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/Pages.h"
#include "VeskShell/Progress.h"
#include "VeskShell/ShellText.h"
#include "VeskWizard/IndexWait.h"
#include "VeskWizard/ItemBrowser.h"

using VeskShell::UiText;

CSelectSingleDataItemDialog::CSelectSingleDataItemDialog(QWidget* parent, const ReportTessel::VeskReportDef* survey)
    : QDialog(parent), driver_(survey)
{
    setObjectName("IDD_SELECT_SINGLE_DATA_ITEM");
    SetPageBackground(this, VeskShell::kPageColour);
    sourceLabel_ = new QLabel(this);
    filterLabel_ = new QLabel(this);
    source_ = new QComboBox(this);
    source_->setObjectName("IDC_COMBO_SOURCE");
    filter_ = new QLineEdit(this);
    filter_->setObjectName("IDC_EDIT_FILTER");
    browser_ = new CItemBrowseListCtrl(this);
    ok_ = new QPushButton(this);
    ok_->setObjectName("IDOK");
    cancel_ = new QPushButton(this);
    cancel_->setObjectName("IDCANCEL");
    auto* top = new QGridLayout;
    top->addWidget(sourceLabel_, 0, 0);
    top->addWidget(source_, 0, 1);
    top->addWidget(filterLabel_, 1, 0);
    top->addWidget(filter_, 1, 1);
    top->setColumnStretch(1, 1);
    sourceLabel_->setBuddy(source_);
    filterLabel_->setBuddy(filter_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(browser_, 1);
    layout->addLayout(buttons);
    SizeWithinScreen(this, QSize(460, 520));

    timer_.setInterval(kFilterTickMs);
    connect(&timer_, &QTimer::timeout, this, &CSelectSingleDataItemDialog::OnTimer);
    connect(filter_, &QLineEdit::textChanged, this, &CSelectSingleDataItemDialog::OnFilterEdited);
    filter_->installEventFilter(this);
    connect(source_, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        sourceName = source_->itemText(index);
        SelectSource(sourceName);
    });
    connect(browser_, &CItemBrowseListCtrl::chosen, this, [this](int command) {
        if (command == kChosenCommand) OnOk();
    });
    // The top level that fails is said by SelectSource, with where the source is chosen.
    connect(browser_, &CItemBrowseListCtrl::browseFailed, this, [this](const QString& path) {
        if (!path.isEmpty()) SayLevelNotRead(path);
    });
    connect(ok_, &QPushButton::clicked, this, &CSelectSingleDataItemDialog::OnOk);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

CSelectSingleDataItemDialog::~CSelectSingleDataItemDialog() { driver_.Close(); }

void CSelectSingleDataItemDialog::Prepare()
{
    if (prepared_) return;
    prepared_ = true;
    source_->clear();
    source_->addItems({"DS1", "DS2"});
    source_->setCurrentIndex(-1);
    const int index = source_->findText(sourceName, Qt::MatchFixedString);
    browser_->owner = this;
    browser_->commandId = kChosenCommand;
    if (index >= 0) {
        source_->setCurrentIndex(index);
        SelectSource(source_->itemText(index));
    }
    setWindowTitle(UiText("SELECT_SINGLE_DATA_ITEM", "Select Data Item"));
    sourceLabel_->setText(UiText("SOURCE_NAME", "&Source Name"));
    filterLabel_->setText(UiText("FILTER", "&Filter"));
    ok_->setText(UiText("IDS_OK", "OK"));
    cancel_->setText(UiText("IDS_CANCEL", "Cancel"));
}

int CSelectSingleDataItemDialog::exec()
{
    Prepare();
    return QDialog::exec();
}

void CSelectSingleDataItemDialog::SelectSource(const QString& name)
{
    // Opening a folder of history files first waits for any other process indexing one, then
    // reads the whole folder: off the GUI thread. The list lets go of the driver meanwhile, so
    // nothing the engineer clicks reaches it while it opens.
    browser_->SetDriver(nullptr);
    VeskWizard::DataSourceBrowser& driver = driver_;
    const std::string source = name.toStdString();
    int opened = 0;
    bool cancelled = false;
    VeskShell::RunWithProgress(this, UiText("IDS_CONNECTING_DATA_SOURCE", "Reading the data source..."), true,
                               [&](VeskShell::ProgressReporter& progress) {
                                   const VeskWizard::IndexWaitsTold told(progress);
                                   driver.Close();
                                   opened = driver.Open(source);
                                   cancelled = progress.Cancelled();
                               });
    if (cancelled) {
        // The wait for another program indexing the folder was ended: nothing of it is listed.
        driver.Close();
        return;
    }
    browser_->SetDriver(&driver_);
    ApplyFilter();
    // A source without a folder or archive, or with one that is not there, may still "open" and
    // list nothing; a browse that failed leaves not even the up row.
    const ReportTessel::VeskReportDef* survey = driver_.Survey();
    const bool second = name.compare("DS2", Qt::CaseInsensitive) == 0;
    const int type = survey == nullptr ? 0 : (second ? survey->DataSource2 : survey->DataSource1).SourceType;
    const std::string path = SourcePath(name);
    if (opened != 0 || browser_->Entries().empty() || path.empty() ||
        VeskWizard::DiagnoseSource(type, path) != VeskWizard::SourceFault::Unknown) {
        // While the data source page still holds the folder it connected to, the history library
        // answers from what it read of it before the folder went: those items are no longer there
        // to pick.
        browser_->SetDriver(nullptr);
        SayNotOpened(name);
    }
}

std::string CSelectSingleDataItemDialog::SourcePath(const QString& name) const
{
    const ReportTessel::VeskReportDef* survey = driver_.Survey();
    if (survey == nullptr) return {};
    const bool second = name.compare("DS2", Qt::CaseInsensitive) == 0;
    return second ? survey->DataSource2.CustomArchive : survey->DataSource1.CustomArchive;
}

// An empty list alone would read as a source that holds nothing; the engineer is told which data
// source could not be opened and where its folder or archive is chosen.
void CSelectSingleDataItemDialog::SayNotOpened(const QString& name)
{
    const bool second = name.compare("DS2", Qt::CaseInsensitive) == 0;
    const std::string path = SourcePath(name);
    const QString number = second ? QStringLiteral("2") : QStringLiteral("1");
    if (path.empty()) {
        VeskPrompt::Ask(this, "MSG_ITEM_SOURCE_NOT_SET",
                        UiText("MSG_ITEM_SOURCE_NOT_SET",
                               "Data source %1 (%2) has no folder or archive yet: choose one for it on the Data "
                               "source configuration page and press Connect, then pick the data item again.")
                            .arg(number, name.toUpper()),
                        QMessageBox::Ok, QMessageBox::Warning);
    } else {
        VeskPrompt::Ask(this, "MSG_ITEM_SOURCE_NOT_OPENED",
                        UiText("MSG_ITEM_SOURCE_NOT_OPENED",
                               "Data source %1 (%2) could not be opened from %3. Check its folder or archive on the "
                               "Data source configuration page and press Connect, then pick the data item again.")
                            .arg(number, name.toUpper(), QString::fromStdString(path)),
                        QMessageBox::Ok, QMessageBox::Warning);
    }
}

// An empty level would read as an instrument or group without data items.
void CSelectSingleDataItemDialog::SayLevelNotRead(const QString& path)
{
    VeskPrompt::Ask(this, "MSG_ITEM_LEVEL_NOT_READ",
                    UiText("MSG_ITEM_LEVEL_NOT_READ",
                           "The items of %1 could not be read from %2: the archive or folder may have changed or be "
                           "held by another program. Press Connect on the Data source configuration page, then pick "
                           "the data item again.")
                        .arg(path, QString::fromStdString(SourcePath(sourceName))),
                    QMessageBox::Ok, QMessageBox::Warning);
}

bool CSelectSingleDataItemDialog::eventFilter(QObject* watched, QEvent* event)
{
    // A filter typed and ended with Enter is the engineer looking for an item, not choosing one:
    // as OK, Enter sent back the item chosen before, while the list still showed it.
    if (watched == filter_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ApplyFilter();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CSelectSingleDataItemDialog::OnFilterEdited()
{
    lastChange_.start();
    if (!timer_.isActive()) timer_.start();
}

void CSelectSingleDataItemDialog::OnTimer()
{
    if (lastChange_.isValid() && lastChange_.elapsed() >= kFilterDelayMs) ApplyFilter();
}

void CSelectSingleDataItemDialog::ApplyFilter()
{
    timer_.stop();
    ++filterApplications_;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    browser_->SetFilter(filter_->text());
    QGuiApplication::restoreOverrideCursor();
}

void CSelectSingleDataItemDialog::OnOk()
{
    std::vector<std::string> paths;
    browser_->GetSelectedPaths(paths);
    selectedPath = paths.empty() ? QString() : QString::fromStdString(paths.front());
    accept();
}
