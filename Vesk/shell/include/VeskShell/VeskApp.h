// Start-up and shut-down of the program: data folder, survey data, main window, command server.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "VeskShell/MainWindow.h"

class CMainFrame;
class QWidget;

namespace VeskShell {

// Makes the data folder on the first start: creates it and copies the shipped "vesk.tmpl" (also
// as "vesk.data") and "Lexicon.mdb" from `shippedFolder` when they are missing there; a newer
// shipped lexicon replaces the copy. The shipped sample survey goes into it once as well
// (`InstallShippedSample`). False with `problem` set when the folder cannot be made.
bool PrepareDataFolder(const std::string& dataFolder, const std::string& shippedFolder, std::string& problem);

// The local command server, started at the end of start-up and stopped at exit. Empty until
// the command server joins the program. `start` answers false when the server cannot listen.
struct CommandServerHooks {
    std::function<bool()> start;
    std::function<void()> stop;
};
CommandServerHooks& CommandServer();

// Starts the command server through its hook. A server that cannot listen on its port is told
// once, with what it costs and what to do, in a message over `window`; `unattended` (nothing may
// be asked) leaves it to standard error.
void StartCommandServer(QWidget* window, bool unattended);

// Creates the main window on the survey data of the data folder (which must be prepared): null
// after showing why when the configuration database cannot be opened. The window is sized,
// its pages created and the first page shown, but the window is not shown.
CMainFrame* CreateMainWindow();

// Tells, once, where the changes were kept that the end of the last session could not ask about.
void TellAboutKeptSurvey(QWidget* window);

// After QApplication has taken the user's locale for the C library: its number conversions go
// back to the "C" locale, while dates and texts keep the user's.
void KeepDecimalPointNumbers();

// The options the program takes, with what each does, for --help; `program` as it was started.
QString UsageText(const QString& program);

// What is wrong with a command line (`arguments` with the program first), with what to do about
// it; empty when it reads. Qt's window options (-platform ...) must have been taken out.
QString CommandLineProblem(const QStringList& arguments);

// What keeps the window's picture from being written to `file` (--screenshot), said before the
// program starts: a name without a picture format, a folder that does not exist. Empty when none.
QString ScreenshotFileProblem(const QString& file);

// The whole program: argc/argv of main, the exit code.
int RunVesk(int argc, char** argv);

}  // namespace VeskShell
