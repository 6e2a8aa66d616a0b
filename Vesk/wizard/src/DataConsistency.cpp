// The data consistency dialog of the data source page.
#include "VeskShell/SmallWidgets.h"
#include "VeskWizard/DataConsistency.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "VeskCore/SurveyData.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/Pages.h"
#include "VeskShell/ShellText.h"

using VeskShell::UiText;

// Shows the outcome of a consistency check as plain read-only text, which the user can clear or
// save as a log file. The constructor only builds and wires the widgets; captions and text come
// from Prepare, which exec runs before each showing, so `check` must be filled before exec is
// called. Prepare supplies the wording, and VeskWizard::ConsistencyText chooses the sentences and
// lays out the log. Saving takes what the box holds at that moment, not `check`.
CDataConsistency::CDataConsistency(QWidget* parent) : QDialog(parent)
{
    setObjectName("IDD_DATA_CONSISTENCY");
    SetPageBackground(this, VeskShell::kPageColour);
    text_ = new QTextEdit(this);
    text_->setAcceptRichText(false);
    text_->setReadOnly(true);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setObjectName("IDC_EDIT_ERRORS");
    clear_ = new QPushButton(this);
    clear_->setObjectName("IDC_BTN_CLEAR");
    save_ = new QPushButton(this);
    save_->setObjectName("IDC_BTN_SAVE_TO_FILE");
    close_ = new QPushButton(this);
    close_->setObjectName("IDOK");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clear_);
    buttons->addWidget(save_);
    buttons->addStretch();
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    SizeWithinScreen(this, QSize(720, 480));
    connect(clear_, &QPushButton::clicked, this, &CDataConsistency::OnClear);
    connect(save_, &QPushButton::clicked, this, &CDataConsistency::OnSaveToFile);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
}

void CDataConsistency::Prepare()
{
    setWindowTitle(UiText("NAME_DATA_CONSISTENCY_DIALOG", "Verify data consistency"));
    clear_->setText(UiText("IDC_BTN_CLEAR", "&Clear"));
    save_->setText(UiText("IDC_BTN_SAVE_TO_FILE", "&Save to file..."));
    close_->setText(UiText("IDS_OK", "OK"));
    VeskWizard::ConsistencyTexts texts;
    // toStdString gives UTF-8 and fromStdString below reads UTF-8, so translated sentences pass
    // through the widget-free ConsistencyText unchanged.
    const auto text = [](const char* key, const char* english) { return UiText(key, english).toStdString(); };
    texts.title = text("IDS_CONSISTENCY_LOG_TITLE", "Data consistency check");
    texts.source = text("IDS_CONSISTENCY_SOURCE", "Instrument and group:");
    texts.period = text("IDS_CONSISTENCY_PERIOD", "Period:");
    texts.channels = text("IDS_CONSISTENCY_CHANNELS", "Channels checked:");
    // Written when check.channels is negative; the log then ends here, but for the text of
    // check.failure.
    texts.noChannels = text("IDS_CONSISTENCY_NO_CHANNELS", "The channels of the group could not be read; nothing was checked.");
    // Takes the place of the channel count when check.analysisFailed is set; the errors and advice
    // in `check` are still listed after it.
    texts.notAnalysed = text("IDS_CONSISTENCY_NOT_ANALYSED", "The recorded data could not be analysed, so its consistency "
                                                             "is not known. Check the data source and run the check again.");
    // Followed by the number of findings, not of channels: one break that hits three channels
    // counts as one, and each line of check.advice counts too.
    texts.found = text("IDS_CONSISTENCY_FOUND", "Problems found:");
    texts.none = text("IDS_CONSISTENCY_NONE", "No problems found.");
    // The analysis marks both channels of a pair whose mean spacings differ, and a channel with
    // fewer than two readings: no channel is held against the group as a whole.
    texts.interval = text("ERROR_INTERVAL",
                          "the spacing of its readings differs from another channel's, or it has too few readings");
    // Stands for error code 2 on a channel's own line, as in "T1 - no data or bad data"; an error
    // that names a history file gets one of the sentences below instead.
    texts.quality = text("ERROR_QUALITY", "no data or bad data");
    // One sentence for each way a channel's readings break; see ConsistencyTexts for %1..%4.
    texts.damaged = text("IDS_CONSISTENCY_DAMAGED", "The history file %1 is damaged: its readings cannot be read after %2.");
    // Here and below, a text saying that the readings stop after %2 is for a break with no later
    // reading known (NextStart is 0); its "passed" twin, for readings that go on, names the
    // stretch from %2 to %3.
    texts.unreadable = text("IDS_CONSISTENCY_UNREADABLE",
                            "The history file %1 cannot be read (check its permissions): the readings stop after %2.");
    // Has no twin: running out of memory is told this way whether or not a later reading is known.
    texts.noMemory = text("IDS_CONSISTENCY_NO_MEMORY",
                          "Memory ran out while reading the history file %1, so the readings stop after %2. The file "
                          "itself may be sound: close other programs, or check a shorter period.");
    texts.empty = text("IDS_CONSISTENCY_EMPTY",
                       "The history file %1 holds no readings (it is empty, or it was cut before its first reading), "
                       "so the readings stop after %2.");
    texts.interrupted = text("IDS_CONSISTENCY_INTERRUPTED",
                             "The recording stops at %2: the history file %1 ends there without being closed by the "
                             "recorder (it is still being written, or it was cut short).");
    texts.resumed = text("IDS_CONSISTENCY_RESUMED",
                         "The recording is interrupted at %2: the history file %1 ends there without being closed by "
                         "the recorder (a power cut, or a file cut short), and the next file begins at %3.");
    // The one sentence that uses %4, the file before the gap; %1 is the file after it. With a.quvo
    // ending at 10:00 and b.quvo beginning at 12:00, %4 is a.quvo, %2 is 10:00, %1 is b.quvo and
    // %3 is 12:00.
    texts.missing = text("IDS_CONSISTENCY_MISSING",
                         "No history file holds the readings between %2 and %3: the file %4 ends at %2 and the next one, "
                         "%1, begins at %3. A file between them is missing from the folder (lost in a copy), or the "
                         "recorder was not recording.");
    texts.late = text("IDS_CONSISTENCY_LATE",
                      "The recording begins only at %3, in the history file %1, though its readings are needed from "
                      "%2: the history files before it are missing from the folder (lost in a copy), or the recorder "
                      "began later.");
    texts.lateEarlierMissing = text("IDS_CONSISTENCY_LATE_EARLIER_MISSING",
                                    "The recording begins only at %3, in the history file %1, though its readings "
                                    "are needed from %2: the recorder wrote history files before it, and they are "
                                    "missing from the folder (lost in a copy). Copy the recorder's files again.");
    // The reverse of a late start: a file before the gap is known but no reading after it, so %3
    // falls back to the period's end.
    texts.endsEarly = text("IDS_CONSISTENCY_ENDS_EARLY",
                           "The recording ends at %2, with the history file %1, though its readings are needed until "
                           "%3: the history files after it are missing from the folder (lost in a copy), or the "
                           "recorder stopped.");
    texts.passedDamaged = text("IDS_CONSISTENCY_PASSED_DAMAGED",
                               "The history file %1 is damaged, so the readings between %2 and %3 cannot be read.");
    // Used instead of the damaged sentence when Docwright::IsUnplacedFile says so, which is asked
    // only if no later reading is known and the period has an end. An empty text here brings the
    // damaged sentence back.
    texts.unplaced = text("IDS_CONSISTENCY_UNPLACED",
                          "The history file %1 begins before the file before it ends: the files are out of the "
                          "recorder's order, or its start is damaged, so where its readings lie cannot be told. Copy "
                          "the recorder's files again.");
    texts.passedUnreadable = text("IDS_CONSISTENCY_PASSED_UNREADABLE",
                                  "The history file %1 cannot be opened or read (it may not be read by this user, or "
                                  "it is no history file at all), so the readings between %2 and %3 cannot be read.");
    texts.noAnswer = text("IDS_CONSISTENCY_NO_ANSWER",
                          "The history file %1 did not answer within a minute (the share or disk that holds it, "
                          "or the connection to it, stopped answering): the readings stop after %2. Check the "
                          "share and the connection, then run the check again.");
    texts.passedNoAnswer = text("IDS_CONSISTENCY_PASSED_NO_ANSWER",
                                "The history file %1 did not answer within a minute (the share or disk that "
                                "holds it, or the connection to it, stopped answering), so the readings between "
                                "%2 and %3 cannot be read. Check the share and the connection, then check "
                                "again.");
    texts.passedEmpty = text("IDS_CONSISTENCY_PASSED_EMPTY",
                             "The history file %1 holds no readings (it is empty, or it was cut before its first "
                             "reading), so the readings between %2 and %3 are missing.");
    // No channel has a good reading: the recorder stopped, or it marked every reading bad; the
    // files cannot tell the two apart.
    texts.paused = text("IDS_CONSISTENCY_PAUSED", "The recorder recorded nothing from %2 to %3 (history file %1), or "
                                                  "marked every reading of that time bad.");
    // For this and the paused sentence, %1 can be two names, "a.quvo, b.quvo", when the stretch
    // runs from one file into the next.
    texts.silent = text("IDS_CONSISTENCY_SILENT",
                        "No good readings from %2 to %3 (history file %1), though the recorder went on recording: "
                        "the thermocouple was disconnected, or its readings were marked bad.");
    texts.pausedArchive = text("IDS_CONSISTENCY_PAUSED_ARCHIVE",
                               "The collector recorded nothing from %2 to %3 (archive database %1), or marked "
                               "every reading of that time bad.");
    texts.silentArchive = text("IDS_CONSISTENCY_SILENT_ARCHIVE",
                               "No good readings from %2 to %3 (archive database %1), though the collector went on "
                               "recording: the thermocouple was disconnected, or its readings were marked bad.");
    // Added once at the end of the log if at least one paused or silent stretch was found; an
    // empty text leaves it out.
    texts.pauseMeans = text("IDS_CONSISTENCY_PAUSE_MEANS",
                            "A stretch without readings before the furnace reaches a setpoint's band costs no figure: "
                            "the report is made, its ramp-up timed across it. From a setpoint's first crossing to the "
                            "end of its stable period, it stops the report.");
    texts.hits = text("IDS_CONSISTENCY_BREAK_CHANNELS", "Channels without these readings: %1.");
    // Here %1 is a count, not names: if check.channels is 8 and a break hits all 8, it reads "All
    // 8 channels"; with 7 hit, or in a group of one channel, the sentence above lists the names.
    texts.hitsAll = text("IDS_CONSISTENCY_BREAK_ALL_CHANNELS", "All %1 channels are without these readings.");
    // The edit box shows lines ended by "\n"; saving makes them CR LF again.
    text_->setPlainText(QString::fromStdString(VeskWizard::ConsistencyText(check, texts)).replace("\r\n", "\n"));
    // A channel's line that wraps hangs below its tag, so each line of the log is seen to begin at the
    // margin; the format is only shown, the text (and the saved log) stays as it is.
    const int hang = text_->fontMetrics().horizontalAdvance(QStringLiteral("MMM"));
    QTextCursor cursor(text_->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat hanging;
    hanging.setLeftMargin(hang);
    // The negative indent cancels the margin for a line's first row: with a hang of 30 it starts
    // at 30 - 30 = 0, and the wrapped rows start at 30.
    hanging.setTextIndent(-hang);
    cursor.mergeBlockFormat(hanging);
}

// Prepare has to come first, since it alone sets the captions and the text; show or open would
// bring the dialog up without them.
int CDataConsistency::exec()
{
    Prepare();
    return QDialog::exec();
}

// Empties the box alone; `check` stays as it was, and a save after this writes an empty log.
void CDataConsistency::OnClear() { text_->clear(); }

QString CDataConsistency::Text() const { return text_->toPlainText(); }

void CDataConsistency::OnSaveToFile()
{
    // The edit box holds lines ended by "\n"; the log keeps the CR LF ends it was made with.
    QString text = Text();
    text.replace("\n", "\r\n");
    QString folder;
    if (!VeskPrompt::Prompt().Folder(this, UiText("IDS_SELECT_CONSISTENCY_LOG_FOLDER",
                                                  "Select folder to save consistency analysis log file"),
                                     QString(), folder)) {
        return;
    }
    // The name carries the local time to the second, so repeated saves get names of their own
    // unless they fall within one second. Slashes, backslashes and control characters become
    // underscores: report number 12/7 gives 12_7.
    const std::string name = VeskWizard::ConsistencyLogName(CSurveyData::GetInstance()->ReportNumber, std::time(nullptr));
    // A folder that already ends in "/" gives "//", which POSIX paths read as one.
    const std::string path = folder.toStdString() + "/" + name;
    // Takes the errno value of a failed write; it selects the remedy and gives the reason text
    // below.
    int error = 0;
    if (!VeskWizard::WriteConsistencyLog(path, text.toStdString(), &error)) {
        // The log's name is made of the report number, which the user types as the certificate
        // number: a long one makes a name no folder can hold, and another folder would not help.
        const QString remedy =
            error == ENAMETOOLONG
                ? UiText("IDS_CONSISTENCY_LOG_NAME_TOO_LONG",
                         "The file name, made with the report number, is longer than the file system allows. "
                         "Shorten the certificate number on the Welcome Data Entry page, then save again.")
                : UiText("IDS_CONSISTENCY_LOG_CHOOSE_FOLDER",
                         "Choose a folder that exists, that you may write in and that has room for the log, then "
                         "save again.");
        // strerror answers in the locale's encoding, hence fromLocal8Bit, while the path was made
        // as UTF-8 and is read back as such.
        VeskPrompt::Ask(this, "MSG_CONSISTENCY_LOG_NOT_WRITTEN",
                        UiText("MSG_CONSISTENCY_LOG_NOT_WRITTEN", "The consistency log could not be written:") + "\n" +
                            QString::fromStdString(path) + "\n" +
                            UiText("IDS_WRITE_FAILED_REASON", "Reason: %1.").arg(QString::fromLocal8Bit(std::strerror(error))) +
                            "\n" + remedy,
                        QMessageBox::Ok, QMessageBox::Warning);
    }
}
