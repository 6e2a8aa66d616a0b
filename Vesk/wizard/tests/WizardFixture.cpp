// One application, one prepared data folder and writer-made history folders for the wizard tests.
#include "WizardFixture.h"


#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>

#include "CFListCtrl.h"
#include "DuskelcapiWrapper.h"
#include "VeskCore/SurveyData.h"
#include "VeskWizard/StabilityPage.h"
#include "VeskWizard/SurveyTables.h"
#include "VeskCore/UiText.h"
#include "VeskDb/VeskDb.h"
#include "ShellFixture.h"
#include "TestFiles.h"
#include "ixorplugincreator/IxorPluginCreator.h"
#include "quvo_folder.h"

namespace WizardTest {

namespace {

// The shell's test environment (application, data folder) plus what the wizard reads: the common
// application-data folder of the Ovlen settings, the plug-in folder and the time zone.
struct Environment {
    // The shell's application comes first, as the root is taken from its data folder. The
    // variables and folders are set here so that they are in place before a test gets the
    // application from App().
    Environment()
    {
        ShellTest::App();
        root = std::filesystem::path(ShellTest::DataFolder()).parent_path().string();
        setenv("XDG_DATA_HOME", (root + "/common").c_str(), 1);
        setenv("TZ", "UTC", 1);
        // The C library takes over a changed TZ for certain only through tzset; with UTC, times
        // read the same on every machine.
        tzset();
        QuvoDirect::CDuskelcapiWrapper::SetLibraryFolder(VESK_BIN_DIR);
        ixorplugincreator::SetPluginFolder(VESK_BIN_DIR);
    }
    std::string root;
};

Environment& Env()
{
    // Built by the first call and kept until the program ends, so all tests of one run share one
    // root folder.
    static Environment environment;
    return environment;
}

}  // namespace

QApplication& App()
{
    // Called for its effect: the wizard's variables and folders must be set before the caller gets
    // the application.
    Env();
    return ShellTest::App();
}

const std::string& RootFolder() { return Env().root; }

CSurveyData* Survey()
{
    App();
    return CSurveyData::GetInstance();
}

std::string SampleHistoryFolder()
{
    const std::string folder = Env().root + "/history";
    // Written once and then shared by its callers. A test that changes files or needs a folder
    // without an index takes CopyOfSampleHistoryFolder instead.
    if (std::filesystem::exists(folder)) return folder;
    std::filesystem::create_directories(folder);
    quvotest::GroupSpec zoneA;
    zoneA.instrumentName = u"Furnace 2";
    zoneA.groupName = u"Zone A";
    zoneA.group = 1;
    zoneA.points = {{1, u"TC 1"}, {12, u"TC 4"}, {13, u"Roof"}};
    zoneA.baseYear = 2024;
    // Ticks are tenths of a second: 10 days * 86,400 s * 10 = 8,640,000 ticks after the start of
    // 2024. At 10 s a sample, the 120 samples of a file cover 20 minutes.
    zoneA.startTicks = 10ull * 24 * 3600 * 10;  // 11 January 2024
    zoneA.interval = 100;                       // 10 s
    zoneA.samplesPerFile = 120;
    // Copied before the status function is set, so Zone B shares the instrument and times but not
    // the bad readings. Those hit point index 2 ("Roof") in samples 40 to 59, which is 400 s to
    // 590 s after the start.
    quvotest::GroupSpec zoneB = zoneA;
    // The roof thermocouple reads badly for a while: the consistency check has something to find.
    zoneA.status = [](int k, std::size_t p) { return static_cast<std::uint8_t>(p == 2 && k >= 40 && k < 60 ? 1 : 0); };
    quvotest::WriteGroup(folder, zoneA);
    zoneB.groupName = u"Zone B";
    zoneB.group = 2;
    zoneB.points = {{2, u"Door"}};
    quvotest::WriteGroup(folder, zoneB);
    return folder;
}

std::string CopyOfSampleHistoryFolder(const std::string& name)
{
    namespace fs = std::filesystem;
    const std::string folder = Env().root + "/" + name;
    // Clears what an earlier use of the name left, an index included; the copy below takes only
    // .quvo files, so none comes back.
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const fs::directory_entry& e : fs::directory_iterator(SampleHistoryFolder()))
        if (e.path().extension() == ".quvo") fs::copy_file(e.path(), fs::path(folder) / e.path().filename());
    return folder;
}

OtherIndexer::OtherIndexer(const std::string& folder) : holder_(folder + "/quvoindex.lock")
{
    EXPECT_TRUE(holder_.held()) << "no lock taken on " << folder;
    guard_.setSingleShot(true);
    // The timer fires only while this thread runs an event loop, as a progress dialog's wait does.
    // A test that blocks without one is not ended by it.
    QObject::connect(&guard_, &QTimer::timeout, [this] { holder_.Release(); });
    guard_.start(std::chrono::minutes(2));
}

void OtherIndexer::Release()
{
    // Stopped first, so the guard does not fire later for a lock already given back.
    guard_.stop();
    holder_.Release();
}

EndIndexWaitWhenTold::EndIndexWaitWhenTold(const std::string& folder, How how, const std::string& grab)
    : look_(std::make_unique<QTimer>())
{
    std::string text;
    GetUiText(text, "IDS_HISTORY_INDEX_WAIT");
    EXPECT_NE(text, "IDS_HISTORY_INDEX_WAIT") << "no shipped text for the wait";
    // The label must hold the wait text directly followed by the folder on the next line, so
    // progress dialogs for other work or other folders are passed over.
    const QString waitText = QString::fromStdString(text) + "\n" + QString::fromStdString(folder);
    QObject::connect(look_.get(), &QTimer::timeout, [this, waitText, how, grab] {
        if (ended_) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QProgressDialog*>(w);
            if (dialog == nullptr || !dialog->isVisible() || !dialog->labelText().contains(waitText)) continue;
            said_ = dialog->labelText();
            // Set before Grab and the key or click: Grab handles pending events, so this timer can
            // fire again inside it, and the check at the top then returns instead of pressing
            // twice. The label is also read first, while the dialog still tells the wait.
            ended_ = true;
            // The picture comes before the press, which ends the wait and may close the dialog.
            if (!grab.empty()) Grab(dialog, grab);
            if (how == How::Escape) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else if (auto* cancel = dialog->findChild<QPushButton*>()) {
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
            return;
        }
    });
    // Looks every 20 ms, but only while an event loop runs; the code under test blocks in the
    // dialog, so the press has to come from a timer.
    look_->start(20);
}

// Destroying look_ stops the polling and drops the connection whose lambda uses `this`.
EndIndexWaitWhenTold::~EndIndexWaitWhenTold() = default;

std::string PdfText(const std::string& pdf)
{
    // The "-" sends the text to standard output, where it is collected; error messages are
    // discarded so they do not mix with it.
    return GeneratorTest::RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null");
}

std::string Grab(QWidget* widget, const std::string& name)
{
    const std::string path = Env().root + "/" + name + ".png";
    QApplication::processEvents();  // layouts and repaints still queued would show a stale page
    const QPixmap pixmap = widget->grab();
    EXPECT_TRUE(pixmap.save(QString::fromStdString(path)));
    if (const char* dir = std::getenv("VESK_WIZARD_PNG_DIR"); dir != nullptr && *dir != '\0') {
        QDir().mkpath(dir);
        // Unlike the save above, this one is not checked: the extra copy is for looking at, and
        // its failure does not fail the test.
        pixmap.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
    }
    return path;
}

void ExpectNoRawKeys(QWidget* root)
{
    using ShellTest::LooksLikeKey;
    // findChildren goes through all levels and also finds hidden widgets, but not `root` itself.
    // EXPECT lets one run report every raw key.
    for (auto* l : root->findChildren<QLabel*>()) EXPECT_FALSE(LooksLikeKey(l->text())) << l->text().toStdString();
    for (auto* b : root->findChildren<QAbstractButton*>()) EXPECT_FALSE(LooksLikeKey(b->text())) << b->text().toStdString();
    for (auto* g : root->findChildren<QGroupBox*>()) EXPECT_FALSE(LooksLikeKey(g->title())) << g->title().toStdString();
    for (auto* e : root->findChildren<QLineEdit*>()) EXPECT_FALSE(LooksLikeKey(e->text())) << e->text().toStdString();
    for (auto* grid : root->findChildren<CFListCtrl*>())
        for (int c = 0; c < grid->GetColumnCount(); ++c)
            EXPECT_FALSE(LooksLikeKey(QString::fromStdString(grid->GetColumnHeading(c)))) << grid->GetColumnHeading(c);
}

void ExpectShipped(std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        std::string shipped;
        // A text equal to its key counts as not shipped, the same test EndIndexWaitWhenTold makes.
        GetUiText(shipped, key);
        EXPECT_NE(shipped, key);
    }
}

int GeneratedReportRecords(const std::string& number)
{
    std::list<VeskDb::GeneratedReport> list;
    VeskDb::DbGetGeneratedReportList(&list);
    int count = 0;
    for (const VeskDb::GeneratedReport& r : list) count += r.ReportNumber == number ? 1 : 0;
    return count;
}

ReportTessel::VeskReportDef::Thermocouple Tc(int type, int seq, const std::string& channel, const std::string& comment)
{
    ReportTessel::VeskReportDef::Thermocouple tc;
    tc.Type = type;
    tc.SequenceNumber = seq;
    tc.Channel = channel;
    tc.PositionComment = comment;
    return tc;
}

void DropFile(QWidget* field, const QString& path) { EXPECT_TRUE(DropUrls(field, {QUrl::fromLocalFile(path)})); }

bool DropUrls(QWidget* field, const QList<QUrl>& urls)
{
    // The events keep only a pointer to this data. It may live on the stack because sendEvent
    // returns after the field has handled the event.
    QMimeData data;
    data.setUrls(urls);
    QString text;
    for (const QUrl& url : urls) text += url.toString() + "\r\n";
    data.setText(text);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(QPoint(5, 5), offered, &data, Qt::LeftButton, Qt::NoModifier);
    // The enter event goes first, as in a real drag, so the field can prepare or refuse before the
    // drop.
    QApplication::sendEvent(field, &enter);
    QDropEvent drop(QPointF(5, 5), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &drop);
    // The answer is about the enter event alone; what the field made of the drop is for the caller
    // to check.
    return enter.isAccepted();
}

void ChooseRealTime(CDlgStabilityCriteria& stability, int row)
{
    CFListCtrl* grid = stability.Grid();
    const FLHandle handle = grid->GetChildRow(fl::kRoot, row);
    FL_NOTIFYINFO chosen;
    chosen.hdr.code = fl::kNotifyEndEdit;
    chosen.row = handle;
    chosen.column = 2;
    chosen.text = "Real Time";
    chosen.data = VeskWizard::kCriteriaRealTime;
    // The page gets the choice before the grid does, and the cell is then filled from `chosen`
    // rather than from constants, so a change the page makes to it reaches the grid.
    stability.OnCriteriaEditEnd(chosen);
    grid->SetItemText(handle, 2, chosen.text);
    grid->SetItemData(handle, 2, chosen.data);
}

}  // namespace WizardTest
