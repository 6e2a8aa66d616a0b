// The main window: the navigation pane at the left, the wizard view, the status bar; no menu bar.
#pragma once

#include <QMainWindow>
#include <string>

#include "VeskShell/MainWindow.h"
#include "VeskShell/Pages.h"

class CSurveyData;
class CNavigationView;
class CVeskView;
class QTimer;
class QToolBar;
namespace VeskShell {
class WindowManagerFrame;
}

class CMainFrame : public QMainWindow, public CPageHost {
    Q_OBJECT
public:
    explicit CMainFrame(CSurveyData* surveyData, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CVeskView* View() const override { return view_; }
    CNavigationView* NavigationPane() const { return navigation_; }

    // Asks the window to close, as the pages' Close buttons do: the close sequence runs and the
    // window stays open when the user cancels.
    void OnClose() override { close(); }
    // Closes the window with nobody there to answer (a picture taken from the command line): a
    // modified survey is left unsaved and said so on standard error, instead of a question that
    // nobody answers.
    void CloseUnattended();
    // An end asked for from outside (a kill, as at logout, a closed terminal, Ctrl+C): the program
    // ends without a question, since nobody may be there to answer one. The work under way is
    // asked to stop as its Cancel does and ends first; a modified survey is kept aside as a
    // retained report, the profile left as it was (the next start says where); open dialogs close
    // with their edits dropped; then the close sequence runs without the save question.
    void EndRequested();
    // The desktop session ends (logout, shutdown): true lets it end. With `mayAsk` the save
    // question of Close is asked, and Cancel, or a save that fails, keeps the session. With no one
    // to ask, a modified survey is kept as a retained report of its own, the stored profile left
    // as it was, and the next start says where (TellAboutKeptSurvey). Either way the close that
    // follows asks nothing more unless the survey changes again. Work under way is asked to stop
    // first and nothing is asked over it; a session that may ask is kept until it has stopped. A
    // session that may ask is kept too while a dialog is open, and the user told to finish it.
    bool SessionEnds(bool mayAsk);
    // Opens the HTML help beside the program with the desktop's viewer.
    void ShowHelp() override;
    // The program's name, version and maker, and the licences of the libraries it runs on.
    void ShowAbout() override;
    void RetranslateTexts() override;
    // The title: the profile's name, the unsaved mark while the survey is modified, the program.
    void UpdateTitle() override;
    // Gives the window the client rectangle `wanted`, moved onto its screen's free area and cut to
    // it where larger, the frame the desktop draws around the window included.
    void PlaceOnScreen(const QRect& wanted);

    static std::string GetProgramFolder();
    static std::string GetHelpFilePath();
    // Creates the data folder and its "reports" folder when they are missing.
    static void CreateDataFolders();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    // None: Qt's menu of the docks and tool bars, on a right click at the pane's caption or the
    // strip of the unpinned pane, offered to hide that strip and with it the only way back to the
    // steps. The pane is neither closed nor floated, so the menu had nothing else to offer.
    QMenu* createPopupMenu() override { return nullptr; }

private:
    // The close sequence: the current page stores itself, a modified survey may be saved, the
    // last-start profile is written and the configuration database closed. False when the user
    // cancelled; the program then goes on.
    bool CloseSequence();
    bool RunCloseSequence();
    // The current page stores its inputs into the survey.
    void StoreCurrentPage();
    // The save question of a modified survey: false when the user cancelled or the save failed
    // (said), so the program stays.
    bool AskToSave();
    // The survey as it stands, to tell whether it changed since the session's end settled it.
    std::string SurveyText() const;
    // Writes the survey as a retained report the next start tells about: to `over`, or to a file
    // of its own when empty. The file written; empty when it could not be (said on standard error).
    std::string KeepUnsavedSurvey(const std::string& over = {});
    // An end asked for from outside keeps a modified survey aside (KeepUnsavedSurvey) once.
    void KeepChangesAside();
    void SaveWindowState();
    void SetAutoHide(bool autoHide);
    CSurveyData* surveyData_;
    CVeskView* view_;
    CNavigationView* navigation_;
    QToolBar* pinBar_;
    QTimer* endRetry_;
    bool closed_ = false;
    bool closing_ = false;
    // The survey whose changes the session's end settled (answered, or kept aside); empty when none.
    std::string settledSurvey_;
    // An end was asked for from outside: the close asks nothing.
    bool endedFromOutside_ = false;
    bool unattended_ = false;
    // The frame around the window as it is known now (none before the window manager framed it).
    VeskShell::FrameMargins Frame() const;
    // Places the window again when the frame around it is not the one it was placed with.
    void PlaceInTheFrame();
    // The client rectangle last asked of PlaceOnScreen and the frame the window was placed with.
    VeskShell::FramedPlacement placement_;
    // What the window manager says of the frame, on X; made with the native window.
    VeskShell::WindowManagerFrame* windowManager_ = nullptr;
};
