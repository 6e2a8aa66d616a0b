// Test environment of the wizard: one application, a data folder, a scripted prompt, sample folders.
#pragma once

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QList>
#include <QUrl>
#include <initializer_list>
#include <memory>
#include <string>

#include "Tessel/VeskReportDef.h"
#include "platform/lock_holder.h"

class CSurveyData;
class CDlgStabilityCriteria;

namespace WizardTest {

// The application; made on first use with the data folder prepared from the built program files.
QApplication& App();
const std::string& RootFolder();
// The program's survey data, opened on the test data folder.
CSurveyData* Survey();
// Writes a history-file folder: instrument "Furnace 2" with groups "Zone A" (points "TC 1",
// "TC 4", "Roof") and "Zone B"; returns the folder.
std::string SampleHistoryFolder();
// A copy of the sample's history files in a folder of their own, `name` below the root, without
// an index: the first reader of it builds one.
std::string CopyOfSampleHistoryFolder(const std::string& name);
// Another program indexing `folder`: a process of its own holding the folder's index lock until
// Release() or the end of the scope. Two minutes on, a hang guard lets go, to end a failing test
// whose wait is never ended otherwise.
class OtherIndexer {
public:
    explicit OtherIndexer(const std::string& folder);
    // True while the lock is held: neither Release nor the guard has let go.
    bool Holds() const { return holder_.held(); }
    void Release();

private:
    platform::LockHolder holder_;
    QTimer guard_;
};
// Ends the first wait for another program's index work of `folder` that a progress dialog tells,
// while it lives: presses the dialog's Cancel, or Escape, once the dialog names the folder (the
// dialog's own event loop runs the look). `grab`: a picture of the dialog by that name first.
class EndIndexWaitWhenTold {
public:
    enum class How { Cancel, Escape };
    EndIndexWaitWhenTold(const std::string& folder, How how, const std::string& grab = {});
    ~EndIndexWaitWhenTold();
    EndIndexWaitWhenTold(const EndIndexWaitWhenTold&) = delete;
    EndIndexWaitWhenTold& operator=(const EndIndexWaitWhenTold&) = delete;
    bool Ended() const { return ended_; }
    // The dialog's text when it told the wait.
    const QString& Said() const { return said_; }

private:
    std::unique_ptr<QTimer> look_;
    bool ended_ = false;
    QString said_;
};
// The text of a PDF file as `pdftotext -layout` reads it (empty when it cannot be read).
std::string PdfText(const std::string& pdf);
// Grabs a widget, once pending events are handled, to "<root>/<name>.png" (and to
// $VESK_WIZARD_PNG_DIR when set, to look at); the path.
std::string Grab(QWidget* widget, const std::string& name);
// Every label, button, group title, line edit and grid heading below `root` shows a text, never a
// lexicon key (ShellTest::LooksLikeKey).
void ExpectNoRawKeys(QWidget* root);
// Each key has an English text shipped in the lexicon, not only the one written beside it.
void ExpectShipped(std::initializer_list<const char*> keys);
// The local generated-report records of `number` (the reports whose upload has not succeeded).
int GeneratedReportRecords(const std::string& number);
// A thermocouple entry of the survey definition (type 0 survey, 1 control) in its tab's order.
ReportTessel::VeskReportDef::Thermocouple Tc(int type, int seq, const std::string& channel = {},
                                             const std::string& comment = {});

// Drags a local file onto a field and drops it there, as a file manager does: the file's address
// as a URL and, with a line end, as text.
void DropFile(QWidget* field, const QString& path);
// Drags the addresses `urls` onto a field as a file manager does and drops them there, even when
// the field refused the drag; whether it took the drag.
bool DropUrls(QWidget* field, const QList<QUrl>& urls);

// Chooses Real Time for setpoint row `row` of the stability page as its grid's drop-down does,
// and stores in the grid what the page accepted of the choice.
void ChooseRealTime(CDlgStabilityCriteria& stability, int row);

}  // namespace WizardTest
