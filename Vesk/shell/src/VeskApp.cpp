// Start-up and shut-down of the program.
#include "VeskShell/VeskApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageWriter>
#include <QLayout>
#include <QTimer>
#include <QScreen>
#include <QSettings>
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string_view>
#include <unistd.h>

#include "Lexicon/Lexicon.h"
#include "VeskCore/CommandServer.h"
#include "VeskCore/ShippedSample.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskDb/VeskDb.h"
#include "VeskPrompt/FolderDialog.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/MainFrame.h"
#include "VeskShell/NavigationView.h"
#include "VeskShell/Pages.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskShell/VeskView.h"
#include "platform/odbc.h"
#include "platform/paths.h"
#include "platform/temporary_files.h"

namespace fs = std::filesystem;

namespace VeskShell {

CommandServerHooks& CommandServer()
{
    static CommandServerHooks hooks;
    return hooks;
}

void StartCommandServer(QWidget* window, bool unattended)
{
    if (!CommandServer().start || CommandServer().start()) return;
    const std::string address = CommandServerAddress();
    const std::string port = address.substr(address.rfind(':') + 1);
    const char* english = "Vesk cannot take requests from other PCs: another program already uses its port. Other "
                          "PCs cannot fetch profiles from this PC or send profiles to it; everything else works.";
    const QString whatToDo = UiText("MSG_COMMAND_SERVER_WHAT_TO_DO",
                                    "Close the program that uses port %1 (a second Vesk, perhaps) and start Vesk again.")
                                 .arg(QString::fromStdString(port));
    // Nobody to ask: the same words go where an unattended run's output is read, in the user's language.
    if (unattended) {
        const QString text = UiText("MSG_COMMAND_SERVER_NOT_LISTENING", english) + " " + whatToDo;
        TellOnStandardError(text);
        return;
    }
    ShowMessage(window, "MSG_COMMAND_SERVER_NOT_LISTENING", english, QMessageBox::Ok, QMessageBox::Warning, whatToDo);
}

namespace {

// In one pass, so that a "%2" in a folder's name is not taken for the reason's place.
std::string Text(const char* key, const char* english, const std::string& a)
{
    return UiText(key, english).arg(QString::fromStdString(a)).toStdString();
}
// The nearest level of `path` that exists: the folder to give write access to, or a file standing
// where the data folder or one above it must go. Empty when none can be looked at.
fs::path NearestExisting(const fs::path& path)
{
    std::error_code ec;
    for (fs::path level = path; !level.empty(); level = level.parent_path()) {
        if (fs::exists(fs::status(level, ec))) return level;
        if (level == level.parent_path()) break;
    }
    return {};
}

// What failed at `path` (a folder when `folder`), why, and what the user can do about it. Said
// at start-up, before the main window or the configuration database exist.
std::string DataFolderProblem(const fs::path& path, bool folder, const std::error_code& ec)
{
    const QString where = QString::fromStdString(path.string());
    QString text = (folder ? UiText("IDS_DATA_FOLDER_NOT_MADE", "The data folder %1 cannot be created: %2.")
                           : UiText("IDS_DATA_FILE_NOT_MADE", "The file %1 cannot be created: %2."))
                       .arg(where, QString::fromStdString(ec.message()));
    const fs::path nearest = NearestExisting(folder ? path : path.parent_path());
    std::error_code ignored;
    QString remedy;
    if (!nearest.empty() && !fs::is_directory(nearest, ignored))
        remedy = UiText("IDS_DATA_FOLDER_FILE_IN_WAY",
                        "A file stands where Vesk needs a folder: %1. Move that file away, or start Vesk with "
                        "VESK_DATA_DIR set to another folder.")
                     .arg(QString::fromStdString(nearest.string()));
    else if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
             ec == std::errc::read_only_file_system)
        remedy = UiText("IDS_DATA_FOLDER_NOT_WRITABLE",
                        "You may not write there: give your user the right to write in %1, or start Vesk with "
                        "VESK_DATA_DIR set to a folder you may write in.")
                     .arg(QString::fromStdString((nearest.empty() ? path : nearest).string()));
    else if (ec == std::errc::filename_too_long)
        remedy = UiText("IDS_DATA_FOLDER_NAME_TOO_LONG",
                        "The path %1 is longer than the file system allows: start Vesk with VESK_DATA_DIR set to a "
                        "folder with a shorter path.")
                     .arg(where);
    else if (ec == std::errc::no_space_on_device || ec.value() == EDQUOT)
        remedy = UiText("IDS_DATA_FOLDER_DISK_FULL", "The disk is full: make room on it, then start Vesk again.");
    else
        remedy = UiText("IDS_DATA_FOLDER_CHECK",
                        "Check that the folder can be written, or start Vesk with VESK_DATA_DIR set to another "
                        "folder.");
    return (text + "\n" + remedy).toStdString();
}

// Copies `from` to `to` when `to` is missing (or, with `refresh`, older than `from`, or with
// `force`, whatever it holds).
bool CopyShipped(const fs::path& from, const fs::path& to, bool refresh, std::string& problem, bool force = false)
{
    std::error_code ec;
    if (!fs::exists(from, ec)) {
        if (fs::exists(to, ec)) return true;
        problem = Text("IDS_PROGRAM_FILE_MISSING", "The program's file %1 is missing.", from.string()) + "\n" +
                  UiText("MSG_PROGRAM_FILE_WHAT_TO_DO", "Build or install the program again.").toStdString();
        return false;
    }
    const bool present = fs::exists(to, ec);
    if (present && !force && !(refresh && fs::last_write_time(to, ec) < fs::last_write_time(from, ec))) return true;
    // Through a temporary name of its own, so a failed copy never leaves half a database behind
    // and no file of the user's is taken for the temporary one.
    std::string temporary;
    platform::UniqueFd created = platform::CreateFileBeside(to.string(), temporary);
    if (!created) ec.assign(errno, std::generic_category());
    created.reset();
    if (!ec) fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
    // The copy takes the program file's permissions: from a program folder installed read-only it
    // would be a configuration the user may not write.
    if (!ec) fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
    // On the disk before the rename: a machine that stops just after it would otherwise leave the
    // name on a file of no bytes.
    if (!ec) {
        const platform::UniqueFd copied(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
        int synced = copied ? ::fsync(copied.get()) : -1;
        while (synced != 0 && errno == EINTR) synced = ::fsync(copied.get());
        if (synced != 0) ec.assign(errno, std::generic_category());
    }
    if (!ec) fs::rename(temporary, to, ec);
    if (ec) {
        std::error_code ignored;
        if (!temporary.empty()) fs::remove(temporary, ignored);
        problem = DataFolderProblem(to, false, ec);
        return false;
    }
    return true;
}

}  // namespace

bool PrepareDataFolder(const std::string& dataFolder, const std::string& shippedFolder, std::string& problem)
{
    std::error_code ec;
    fs::create_directories(dataFolder, ec);
    if (!ec && !fs::is_directory(dataFolder, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        problem = DataFolderProblem(dataFolder, true, ec);
        return false;
    }
    const fs::path data(dataFolder);
    const fs::path shipped(shippedFolder);
    // "vesk.data" is the user's configuration: made once from the template, never replaced. The
    // template stays beside it for the migration of an older database; the lexicon is the
    // program's own and follows a newer program.
    // One of no bytes holds nothing: a first start the machine stopped in left it, and refused as
    // damaged it would keep the program from starting until the user moved it away.
    std::error_code sizeEc;
    const bool emptyDatabase = fs::is_regular_file(data / "vesk.data", sizeEc) &&
                               fs::file_size(data / "vesk.data", sizeEc) == 0 && !sizeEc;
    const fs::path programTemplate = shipped / "vesk.tmpl";
    std::string damage;
    if ((emptyDatabase || !fs::exists(data / "vesk.data", ec)) && fs::exists(programTemplate, ec) &&
        VeskDb::DbCheckFile(programTemplate.string(), &damage) != 0) {
        // Made from it, the configuration database would be refused as damaged at every start,
        // and moving it away would only make it again: the program's file is the one at fault.
        problem = Text("IDS_PROGRAM_FILE_DAMAGED", "The program's file %1 is damaged: it cannot be read.",
                       programTemplate.string()) +
                  "\n" + Text("IDS_CONFIG_DB_FAULT", "What is wrong: %1", damage) + "\n" +
                  UiText("MSG_PROGRAM_FILE_WHAT_TO_DO", "Build or install the program again.").toStdString();
        return false;
    }
    if (!CopyShipped(programTemplate, data / "vesk.data", false, problem, emptyDatabase) ||
        !CopyShipped(programTemplate, data / "vesk.tmpl", false, problem))
        return false;
    // A lexicon that does not read would put every caption's key on the pages. The program's own
    // is copied only when it reads, so a damaged one never replaces a sound copy; a copy damaged
    // since (newer than the program's, so never refreshed) is replaced by it. A newer copy is
    // otherwise kept, as a site may have edited its texts, unless it lacks a key the program's
    // holds: an install keeps the build's file times, so after an upgrade an older copy can look
    // newer, and every text added since would show its key.
    const fs::path lexicon = data / "Lexicon.mdb";
    const fs::path programLexicon = shipped / "Lexicon.mdb";
    const bool programLexiconReads = CLexicon::HoldsLanguages(programLexicon.string());
    // A copy that reads carries the program where a newer one cannot be written over it (a full
    // disk, a data folder the user may only read), as a configuration database the user may only
    // read does: the texts added since show their English, where refusing the start shows nothing.
    const auto keepLexicon = [&lexicon](const std::string& why) {
        TellOnStandardError(UiText("IDS_LEXICON_KEPT",
                                   "Vesk goes on with the lexicon %1 as it is: the program's newer lexicon cannot be "
                                   "copied over it, so texts added since then show in English.")
                                .arg(QString::fromStdString(lexicon.string())) +
                            "\n" + QString::fromStdString(why));
    };
    std::string notRefreshed;
    if (programLexiconReads) CopyShipped(programLexicon, lexicon, true, notRefreshed);
    if (!CLexicon::HoldsLanguages(lexicon.string())) {
        if (!programLexiconReads) {
            problem = (fs::exists(programLexicon, ec)
                           ? Text("IDS_PROGRAM_FILE_DAMAGED", "The program's file %1 is damaged: it cannot be read.",
                                  programLexicon.string())
                           : Text("IDS_PROGRAM_FILE_MISSING", "The program's file %1 is missing.", programLexicon.string())) +
                      "\n" + UiText("MSG_PROGRAM_FILE_WHAT_TO_DO", "Build or install the program again.").toStdString();
            return false;
        }
        if (!CopyShipped(programLexicon, lexicon, true, problem, true)) return false;
    } else if (!programLexiconReads) {
        std::fprintf(stderr, "Vesk: %s\n",
                     Text("IDS_PROGRAM_FILE_DAMAGED", "The program's file %1 is damaged: it cannot be read.",
                          programLexicon.string())
                         .c_str());
    } else if (!notRefreshed.empty()) {
        keepLexicon(notRefreshed);
    } else if (!CLexicon::HoldsKeysOf(lexicon.string(), programLexicon.string())) {
        // A site's edited texts are kept beside it, to carry over by hand: replaced without a trace
        // they would be lost. Without room for that copy the old one stays in use.
        std::error_code keptEc;
        fs::copy_file(lexicon, data / "Lexicon.mdb.old", fs::copy_options::overwrite_existing, keptEc);
        std::string notReplaced;
        if (keptEc)
            keepLexicon(DataFolderProblem(data / "Lexicon.mdb.old", false, keptEc));
        else if (!CopyShipped(programLexicon, lexicon, true, notReplaced, true))
            keepLexicon(notReplaced);
    }
    // The program works without its sample: a failed copy is only noted.
    std::string sampleProblem;
    if (!InstallShippedSample(shippedFolder, dataFolder, sampleProblem))
        std::fprintf(stderr, "Vesk: %s\n", sampleProblem.c_str());
    return true;
}

namespace {

void ReportStartFailure(const std::string& problem)
{
    ShowMessage(nullptr, "MSG_CONFIG_DB_NOT_OPEN", "The configuration database cannot be opened, so Vesk cannot start.",
                QMessageBox::Ok, QMessageBox::Critical, QString::fromStdString(problem));
}

}  // namespace

CMainFrame* CreateMainWindow()
{
    CSurveyData* survey = CSurveyData::GetInstance();
    CUiLexicon::GetInstance()->SetLanguage(survey->DisplayLanguage);
    if (!survey->IsDbOpen() && !survey->GetDbDamage().empty()) {
        // Named with its file and the fault found, so the user knows which file to restore.
        const QString detail =
            UiText("IDS_CONFIG_DB_FILE", "File: %1").arg(QString::fromStdString(survey->GetDbFile())) + "\n" +
            UiText("IDS_CONFIG_DB_FAULT", "What is wrong: %1").arg(QString::fromStdString(survey->GetDbDamage())) +
            "\n\n" +
            UiText("MSG_CONFIG_DB_DAMAGED_WHAT_TO_DO",
                   "Put the file back from a backup, or move it away to start with a fresh configuration database.");
        ShowMessage(nullptr, "MSG_CONFIG_DB_DAMAGED",
                    "The configuration database is damaged or is not a Vesk configuration database, so Vesk cannot "
                    "start. The file was left as it is.",
                    QMessageBox::Ok, QMessageBox::Critical, detail);
        return nullptr;
    }
    if (!survey->IsDbOpen() && !platform::odbc::SqlitePathAccepted(survey->GetDbFile())) {
        // Nothing is wrong with the database itself: the general advice would have the user move a
        // sound vesk.data away.
        ShowMessage(nullptr, "MSG_DATA_FOLDER_PATH_UNUSABLE",
                    "Vesk cannot start: the database driver cannot open a file whose path holds ';', '{' or '}'.",
                    QMessageBox::Ok, QMessageBox::Critical,
                    UiText("MSG_DATA_FOLDER_PATH_UNUSABLE_WHAT_TO_DO",
                           "The data folder is %1. Rename the folders on its path that hold these characters, or "
                           "start Vesk with VESK_DATA_DIR set to a folder whose path has none of them.")
                        .arg(QString::fromStdString(survey->GetDbFolder())));
        return nullptr;
    }
    if (!survey->IsDbOpen()) {
        ReportStartFailure(survey->GetDbProblem() + "\n" +
                           UiText("MSG_CONFIG_DB_WHAT_TO_DO",
                                  "Check that the data folder can be written and that vesk.data in it is a Vesk "
                                  "configuration database; move a damaged vesk.data away to start with a fresh one.")
                               .toStdString());
        return nullptr;
    }
    if (!survey->CanWriteDb()) {
        // It opens for reading, so the program runs; but every profile, setting and list saved
        // from now on would fail, and the first word of it would come when the work is done.
        ShowMessage(nullptr, "MSG_CONFIG_DB_READ_ONLY",
                    "Vesk may read its configuration database but not write it: profiles, settings and lists "
                    "changed now cannot be saved.",
                    QMessageBox::Ok, QMessageBox::Warning,
                    UiText("MSG_CONFIG_DB_READ_ONLY_WHAT_TO_DO",
                           "Close Vesk, give your user the right to write in the folder %1 and in the file vesk.data "
                           "in it, and start Vesk again.")
                        .arg(QString::fromStdString(survey->GetDbFolder())));
    }
    CMainFrame::CreateDataFolders();
    // The pickers of the prompt layer take their captions from the lexicon too.
    VeskPrompt::SetTextSource([](const char* key, const char* english) { return UiText(key, english); });

    auto* frame = new CMainFrame(survey);
    CVeskView* view = frame->View();
    CNavigationView* pane = frame->NavigationPane();
    pane->SetView(view);
    view->SetNavigationPane(pane);

    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    frame->restoreState(settings.value("MainFrame/State").toByteArray());
    const bool autoHide = settings.value("NavigationPane/AutoHide", false).toBool();
    pane->setVisible(true);
    if (autoHide) pane->SetAutoHideMode(true);

    const int width = MainWindowWidth(autoHide);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const auto centre = [frame, &area](int windowWidth) {
        const WindowRect centred = MainWindowRect(area.width(), area.height(), windowWidth, kMainWindowHeight);
        frame->PlaceOnScreen(QRect(area.left() + centred.left, area.top() + centred.top, centred.right - centred.left,
                                   centred.bottom - centred.top));
    };
    centre(width);
    // The pane comes back as wide as the user left it, and the window is as much wider or narrower,
    // as when the pane is pinned again: the pages keep the width they are laid out for.
    if (!autoHide) {
        frame->layout()->activate();
        const int paneWidth = pane->width();
        if (paneWidth != CNavigationView::kPaneWidth) {
            centre(width + paneWidth - CNavigationView::kPaneWidth);
            frame->resizeDocks({pane}, {paneWidth}, Qt::Horizontal);
        }
    }

    view->CreatePages();
    // The tree starts at the page shown, so the arrows and Enter work in it from the start; with
    // no current item they did nothing until an item was clicked.
    pane->MarkShownStep(view->ShownStep());
    // The window's first focus goes to the page shown, not to the navigation tree: the tree, given
    // the focus with no item chosen, chooses its first item itself, and that stored and loaded
    // the page again (writing its settings) before the user had done anything. In the page it goes
    // to the first input, where a keyboard user starts.
    view->FocusShownPage();
    survey->SetLanguageChangedHandler([view](const std::string& language) {
        CUiLexicon::GetInstance()->SetLanguage(language);
        view->OnLanguageChanged(language);
    });
    return frame;
}

void TellAboutKeptSurvey(QWidget* window)
{
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    const QString path = settings.value(kKeptSurveySetting).toString();
    if (path.isEmpty()) return;
    settings.remove(kKeptSurveySetting);
    const QString report = settings.value(kKeptFromReportSetting).toString();
    settings.remove(kKeptFromReportSetting);
    // Changes to a retained report loaded are kept beside that report, which stays as it was; the
    // profile had nothing to do with them.
    if (!report.isEmpty()) {
        ShowMessage(window, "MSG_UNSAVED_REPORT_KEPT",
                    "When Vesk was last ended from outside (the desktop session ended, or it was stopped), the survey "
                    "had changes that were not saved. Vesk kept them as a retained report of their own and left the "
                    "report it was loaded from as it was.",
                    QMessageBox::Ok, QMessageBox::Information,
                    UiText("MSG_UNSAVED_REPORT_KEPT_WHERE",
                           "The report is \"%1\" in %2, beside \"%3\". Load it on the Reports tab of Initial Setup to "
                           "go on with the changes, and save it as \"%3\" to keep them there.")
                        .arg(QFileInfo(path).completeBaseName(), QFileInfo(path).absolutePath(), report));
        return;
    }
    ShowMessage(window, "MSG_UNSAVED_SURVEY_KEPT",
                "When Vesk was last ended from outside (the desktop session ended, or it was stopped), the survey had "
                "changes that were not saved. Vesk kept them as a retained report and left the profile as it was.",
                QMessageBox::Ok, QMessageBox::Information,
                UiText("MSG_UNSAVED_SURVEY_KEPT_WHERE",
                       "The report is \"%1\" in %2. Load it on the Reports tab of Initial Setup to go on with the "
                       "changes, and save the profile to keep them there.")
                    .arg(QFileInfo(path).completeBaseName(), QFileInfo(path).absolutePath()));
}

void KeepDecimalPointNumbers()
{
    // Every number the program reads or writes with the C library (typed values, the profile
    // and report texts, the configuration database) has a decimal point; under a German locale
    // strtod read "1.5" as 1 and printf wrote "1,250".
    std::setlocale(LC_NUMERIC, "C");
}

namespace {

QtMessageHandler qtMessages = nullptr;

// Qt ends a start without a display with its advice to reinstall the program and an abort (a core
// dump): the user is told instead what is missing and how to start without a desktop session.
void NoDisplayMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        qtMessages(type, context, message);
        return;
    }
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString text =
        UiText("MSG_NO_DISPLAY", "Vesk cannot open its window: no display can be reached (DISPLAY is \"%1\").")
            .arg(display) +
        " " +
        UiText("MSG_NO_DISPLAY_WHAT_TO_DO",
               "Start Vesk in a desktop session, or without one on a virtual screen: xvfb-run -a vesk "
               "(scripts/run --xvfb in the project folder).");
    TellOnStandardError(text);
    std::_Exit(1);
}

// Answers for a run that may ask nothing (the window picture): a message goes to standard error
// and gets its box's escape answer, a picker is cancelled. A box nobody can see would otherwise
// hold the run for good.
class CUnattendedPrompt final : public VeskPrompt::CPrompt {
public:
    QMessageBox::StandardButton Message(QWidget*, const VeskPrompt::MessageRequest& request) override
    {
        // Error boxes of the shell are on standard error already.
        if (request.icon != QMessageBox::Critical) TellOnStandardError(request.text);
        for (const QMessageBox::StandardButton button : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok})
            if (request.buttons.testFlag(button)) return button;
        return QMessageBox::NoButton;
    }
    bool OpenFile(QWidget*, const VeskPrompt::FileRequest&, QString&) override { return false; }
    bool OpenFiles(QWidget*, const VeskPrompt::FileRequest&, QStringList&) override { return false; }
    bool SaveFile(QWidget*, const VeskPrompt::FileRequest&, QString&) override { return false; }
    bool Folder(QWidget*, const QString&, const QString&, QString&) override { return false; }
    bool Printer(QWidget*, const QString&, const QStringList&, QString&) override { return false; }
    bool Date(QWidget*, const VeskPrompt::DateRequest&, QDateTime&) override { return false; }
    bool Color(QWidget*, const QString&, QColor&) override { return false; }
};

// The program's command line. Its usage and its complaints are the lexicon's texts: Qt's own are
// English whatever the language, and named options of Qt's the user never sees.
struct CommandLine {
    CommandLine()
    {
        // "-screenshot" is taken for "--screenshot", not for the letters s, c, r ... each an option.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(screenshot);
    }
    QCommandLineParser parser;
    const QCommandLineOption help{{"h", "help", "?"}, UiText("IDS_OPTION_HELP", "Show these options, then quit.")};
    const QCommandLineOption version{{"v", "version"},
                                     UiText("IDS_OPTION_VERSION", "Show the program's name and version, then quit.")};
    // For the installation check and the documentation: a picture of the started window, then exit
    // (0 when the picture was written) without asking anything.
    const QCommandLineOption screenshot{
        "screenshot",
        UiText("IDS_OPTION_SCREENSHOT", "Save a picture of the main window to <%1> once it is shown, then quit.")
            .arg(UiText("IDS_OPTION_FILE", "file")),
        UiText("IDS_OPTION_FILE", "file")};
};

// An option's names as typed: one letter after "-", a word after "--".
QString OptionNames(const QCommandLineOption& option)
{
    QStringList names;
    for (const QString& name : option.names()) names << (name.size() == 1 ? "-" : "--") + name;
    if (!option.valueName().isEmpty()) names.back() += " <" + option.valueName() + ">";
    return names.join(", ");
}

// `text` broken into lines of at most `width` characters at its spaces.
QStringList Wrapped(const QString& text, int width)
{
    QStringList lines{QString()};
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        if (!lines.back().isEmpty() && lines.back().size() + 1 + word.size() > width) lines << QString();
        if (!lines.back().isEmpty()) lines.back() += ' ';
        lines.back() += word;
    }
    return lines;
}

}  // namespace

QString UsageText(const QString& program)
{
    const CommandLine line;
    const std::vector<const QCommandLineOption*> options = {&line.help, &line.version, &line.screenshot};
    qsizetype column = 0;
    for (const QCommandLineOption* option : options) column = std::max(column, OptionNames(*option).size());
    column += 4;
    QString text = UiText("IDS_USAGE", "Usage: %1 [options]").arg(program) + "\n\n" +
                   UiText("IDS_USAGE_OPTIONS", "Options:") + "\n";
    for (const QCommandLineOption* option : options) {
        const QStringList lines = Wrapped(option->description(), std::max<int>(30, 79 - static_cast<int>(column)));
        text += ("  " + OptionNames(*option)).leftJustified(column) + lines.front() + "\n";
        for (qsizetype i = 1; i < lines.size(); ++i) text += QString(column, ' ') + lines[i] + "\n";
    }
    return text;
}

QString CommandLineProblem(const QStringList& arguments)
{
    CommandLine line;
    if (line.parser.parse(arguments)) return {};
    // Each option at fault as the user typed it, up to its "=".
    const auto typed = [&arguments](const std::function<bool(const QString& name, bool hasValue)>& wrong) {
        QStringList found;
        for (qsizetype i = 1; i < arguments.size() && arguments[i] != "--"; ++i) {
            const QString& argument = arguments[i];
            if (!argument.startsWith('-') || argument == "-") continue;
            const qsizetype equals = argument.indexOf('=');
            const QString asTyped = argument.left(equals);
            QString name = asTyped;
            while (name.startsWith('-')) name.remove(0, 1);
            if (wrong(name, equals >= 0)) found << asTyped;
        }
        return found.join(", ");
    };
    const QString whatToDo =
        " " + UiText("MSG_COMMAND_LINE_WHAT_TO_DO", "Start Vesk with --help to see the options it takes.");
    if (const QStringList unknown = line.parser.unknownOptionNames(); !unknown.isEmpty()) {
        const QString names = typed([&unknown](const QString& name, bool) { return unknown.contains(name); });
        const QString text = unknown.size() == 1 ? UiText("MSG_UNKNOWN_OPTION", "Vesk does not know the option %1.")
                                                 : UiText("MSG_UNKNOWN_OPTIONS", "Vesk does not know the options %1.");
        return text.arg(names.isEmpty() ? unknown.join(", ") : names) + whatToDo;
    }
    const QString noValue = typed([&line](const QString& name, bool hasValue) {
        return hasValue && (line.help.names().contains(name) || line.version.names().contains(name));
    });
    if (!noValue.isEmpty()) return UiText("MSG_OPTION_TAKES_NO_VALUE", "The option %1 takes no value.").arg(noValue) + whatToDo;
    // The one option with a value: only its missing value is left to be wrong.
    return UiText("MSG_OPTION_NEEDS_VALUE", "The option %1 needs a value after it: %2.")
               .arg(typed([&line](const QString& name, bool) { return line.screenshot.names().contains(name); }),
                    OptionNames(line.screenshot)) +
           whatToDo;
}

namespace {

// The usage and the version need no window: they are answered before the application connects to
// a display, so that they work where there is none (a shell over ssh, a server).
void AnswerUsageOrVersion(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") return;
        if (argument == "-h" || argument == "-?" || argument == "--help" || argument == "-help" || argument == "-v" ||
            argument == "--version" || argument == "-version") {
            const QCoreApplication core(argc, argv);
            CommandLine line;
            // The window options of Qt (-platform, -style ...) are not known here: errors are left
            // to the full parse.
            line.parser.parse(QCoreApplication::arguments());
            if (line.parser.isSet(line.help)) {
                std::fputs(UsageText(QCoreApplication::arguments().constFirst()).toUtf8().constData(), stdout);
                std::exit(0);
            }
            if (line.parser.isSet(line.version)) line.parser.showVersion();
            return;
        }
    }
}

}  // namespace

QString ScreenshotFileProblem(const QString& file)
{
    const QFileInfo info(file);
    const QByteArray format = info.suffix().toLower().toLatin1();
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        return UiText("MSG_SCREENSHOT_FORMAT",
                      "The picture of the main window cannot be written to %1: the file name must end in .png, .jpg "
                      "or .bmp, which says the picture's format.")
            .arg(file);
    if (!info.absoluteDir().exists())
        return UiText("MSG_SCREENSHOT_NO_FOLDER",
                      "The picture of the main window cannot be written to %1: the folder %2 does not exist. Make "
                      "it, or name a file in a folder that exists.")
            .arg(file, info.absolutePath());
    return {};
}

int RunVesk(int argc, char** argv)
{
    // Under a file-size limit a write past it would end the program with whatever it had not yet
    // saved; ignored, the write fails with EFBIG and is told like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication::setApplicationName("Vesk");
    QApplication::setOrganizationName(kSettingsOrganisation);
    QApplication::setDesktopFileName("vesk");
    // The version the program's header shows, for a user to report or compare installations.
    QApplication::setApplicationVersion(CDlgProgramPanel::kVersion);
    AnswerUsageOrVersion(argc, argv);
    qtMessages = qInstallMessageHandler(NoDisplayMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtMessages);
    // Every window's, not the main window's alone: the boxes that tell why the program cannot
    // start stand in the task bar by themselves, and the dialogs showed the desktop's generic icon.
    QApplication::setWindowIcon(ProgramIcon());
    KeepDecimalPointNumbers();
    CommandLine line;
    QCommandLineParser& parser = line.parser;
    const QCommandLineOption& screenshot = line.screenshot;
    if (const QString problem = CommandLineProblem(QCoreApplication::arguments()); !problem.isEmpty()) {
        TellOnStandardError(problem);
        return 1;
    }
    parser.parse(QCoreApplication::arguments());
    // Asked for together with Qt's own options (-platform ...), which the first look did not know.
    if (parser.isSet(line.help)) {
        std::fputs(UsageText(QCoreApplication::arguments().constFirst()).toUtf8().constData(), stdout);
        return 0;
    }
    if (parser.isSet(line.version)) parser.showVersion();
    // The survey lives in the configuration database and its retained reports, not in a document
    // file: a file named here would be passed over while the user believed it open.
    if (const QStringList files = parser.positionalArguments(); !files.isEmpty()) {
        const QString text =
            UiText("MSG_NO_FILE_ARGUMENTS", "Vesk opens no file named on its command line (%1).").arg(files.join(", ")) +
            " " +
            UiText("MSG_NO_FILE_ARGUMENTS_WHAT_TO_DO",
                   "Start Vesk without it: a retained report is loaded on the Reports tab of Initial Setup, from the "
                   "folder \"Retain reports\" of the data folder.");
        TellOnStandardError(text);
        return 1;
    }
    if (parser.isSet(screenshot)) {
        // Found after the start, a file that cannot be written cost the whole start first.
        if (const QString problem = ScreenshotFileProblem(parser.value(screenshot)); !problem.isEmpty()) {
            TellOnStandardError(problem);
            return 1;
        }
        VeskPrompt::InstallPrompt(std::make_unique<CUnattendedPrompt>());
    }

    std::string problem;
    if (!PrepareDataFolder(GetDataFolder(), platform::ProgramFolder(), problem)) {
        ShowMessage(nullptr, "MSG_DATA_FOLDER_NOT_READY", "Vesk cannot start: its data folder cannot be made ready.",
                    QMessageBox::Ok, QMessageBox::Critical, QString::fromStdString(problem));
        return 1;
    }
    CMainFrame* frame = CreateMainWindow();
    if (frame == nullptr) return 1;
    frame->show();
    StartCommandServer(frame, parser.isSet(screenshot));
    if (!parser.isSet(screenshot)) TellAboutKeptSurvey(frame);
    if (parser.isSet(screenshot)) {
        QTimer::singleShot(1500, frame, [frame, file = parser.value(screenshot)] {
            QFile out(file);
            const bool opened = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
            bool saved = opened && frame->grab().save(&out, QFileInfo(file).suffix().toLatin1().constData());
            saved = out.flush() && saved;
            out.close();
            const QString said =
                saved ? UiText("MSG_SCREENSHOT_SAVED", "The picture of the main window is saved to %1.").arg(file)
                      : (opened ? UiText("MSG_SCREENSHOT_NOT_WRITTEN_FULL",
                                         "The picture of the main window cannot be written to %1: the disk is full, "
                                         "or a limit on the size of files (ulimit -f) was reached.")
                                : UiText("MSG_SCREENSHOT_NOT_OPENED",
                                         "The picture of the main window cannot be written to %1: Vesk may not "
                                         "write there. Name a file in a folder you may write in."))
                            .arg(file);
            TellOnStandardError(said);
            frame->CloseUnattended();
            QApplication::exit(saved ? 0 : 1);
        });
    }
    const int code = QApplication::exec();
    if (CommandServer().stop) CommandServer().stop();
    delete frame;
    return code;
}

}  // namespace VeskShell
