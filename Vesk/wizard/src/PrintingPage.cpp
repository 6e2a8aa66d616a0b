// The printing page and the report run behind it.
#include "VeskWizard/PrintingPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

#include "Docwright/Builders.h"
#include "Docwright/Docwright.h"
#include "Generator/CupsPrinter.h"
#include "Generator/Output.h"
#include "Generator/VeskException.h"
#include "Localization/Localization.h"
#include "Tessel/ReportDocument.h"
#include "Vaultry/Vaultry.h"
#include "VeskCore/CommandServer.h"
#include "VeskCore/MessageCatalog.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UploadFailureText.h"
#include "VeskPrompt/Prompt.h"
#include "VeskShell/Progress.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/SmallWidgets.h"
#include "VeskWizard/DataSourceModel.h"
#include "VeskWizard/PrintingRules.h"
#include "VeskWizard/WizardWidgets.h"
#include "platform/cancel.h"
#include "platform/paths.h"
#include "platform/systemtime.h"

using ReportTessel::VeskReportDef;
namespace content = ReportTessel::content;
namespace target = ReportTessel::target;
using VeskShell::UiText;

namespace {

struct ResultItem {
    const char* key;
    const char* english;
    int value;
};
constexpr ResultItem kResults[] = {
    {"SURVEY_RESULT_AUTO", "AUTO", VeskReportDef::RESULT_AUTO},
    {"SURVEY_RESULT_PASS", "PASS", VeskReportDef::RESULT_PASS},
    {"SURVEY_RESULT_FAILED", "FAILED", VeskReportDef::RESULT_FAIL},
    {"SURVEY_RESULT_DETERMINED", "TO BE DETERMINED", VeskReportDef::RESULT_TO_BE_DETERMINED},
};

struct ContentItem {
    const char* key;
    const char* english;
    int bit;
};
constexpr ContentItem kContent[] = {
    {"IDC_CHECK_SUMMARY", "Summary", content::kHeaderPages},
    {"IDC_CHECK_DATA", "Data", content::kSummary},
    {"IDC_CHECK_CHARTS", "Charts", content::kSetpointCharts},
    {"IDC_CHECK_SUMMARY_TREND", "Summary trend", content::kSummaryChart},
    {"IDC_CHECK_ENERGY_PROFILES", "Energy profiles", content::kEnergyTrend},
    {"IDC_CHECK_THERMAL_IMAGES", "Thermal images", content::kThermalImages},
    {"IDC_RAMP_UP_CALCULATION_CHECK", "Ramp-up calculation", content::kRampUpTimes},
    {"IDC_LAG_TIME_CALCULATION_CHECK", "Lag-time calculation", content::kLagTimes},
};

// The CUPS destinations of this machine, the default one first.
QStringList PrinterNames()
{
    QStringList names;
    for (const std::string& name : Generator::PrinterNames()) names.append(QString::fromStdString(name));
    return names;
}

std::string Catalogue(const char* id)
{
    std::string text;
    return CMessageCatalog::GetInstance()->GetMessage(text, id);
}

// What the worker thread brings back from one report run.
struct RunOutcome {
    int createRc = -1;
    std::string createError;
    Docwright::CalcFailure createFailure;
    int generateRc = -1;
    bool generatorException = false;
    bool otherException = false;
    std::string exceptionText;
    std::string pdfPath;
    Generator::PdfFailure pdfFailure;         // why the PDF file was not written
    Generator::PrintFailure printFailure;     // why a print job did not complete
    std::vector<Generator::UnreadPicture> unreadPictures;  // named by the generator; the report is made without them
    std::vector<Docwright::WindowFallback> fallbacks;  // automatic starts that found no window
    Docwright::VerdictReason verdict;                  // why the automatic result failed
};

// The lines under "could not be read" that name each picture with why it was not read, and say
// what the user can do about them.
std::string UnreadPicturesDetail(const std::vector<Generator::UnreadPicture>& pictures)
{
    QString detail;
    for (const Generator::UnreadPicture& picture : pictures) {
        // A file that opens in an image viewer may still be no form the report reads (WebP, HEIC,
        // TIFF, a JPEG renamed or cut short): the user has to be told it is the form.
        const QString why = picture.error != 0
                                ? QString::fromStdString(picture.reason)
                                : UiText("REPORT_PICTURE_NOT_DECODED", "not a JPEG, PNG, GIF or BMP picture, or a damaged one");
        detail += "\n" + QString::fromStdString(picture.path) + " (" + why + ")";
    }
    // A line apart: the advice is for every picture named above it.
    detail += "\n\n" + UiText("REPORT_PICTURES_CHOOSE_AGAIN",
                            "Save each of them as a JPEG, PNG, GIF or BMP file where the report can read it, choose "
                            "it again where it was chosen (TC Locations in Detail Data Entry, Thermal images, or "
                            "Logo management in Initial Setup), and print again.");
    return detail.toStdString();
}

// The lines under "ticked but have no picture file" that name each such thermal image as the
// Thermal images page numbers it, and say where to choose its picture; empty when there is none.
// The report prints such an image's description over an empty frame, and nothing else tells why.
std::string ThermalImagesWithoutPictureDetail(const VeskReportDef& def)
{
    if ((def.ReportContent & content::kThermalImages) == 0) return {};
    std::array<bool, 6> seen{};  // the page shows the first image of each slot only
    QString detail;
    for (const VeskReportDef::ThermalImage& image : def.ThermalImageList) {
        if (image.SequenceNumber < 0 || image.SequenceNumber >= static_cast<int>(seen.size())) continue;
        const std::size_t slot = static_cast<std::size_t>(image.SequenceNumber);
        if (seen[slot] || image.Enabled == 0) continue;
        seen[slot] = true;
        if (!image.Path.empty()) continue;
        detail += "\n" + UiText("IDS_THERMAL_IMAGE_NUMBER", "Thermal image %1").arg(image.SequenceNumber + 1);
        if (!image.Description.empty()) detail += " (" + QString::fromStdString(image.Description) + ")";
    }
    if (detail.isEmpty()) return {};
    detail += "\n\n" + UiText("REPORT_THERMAL_IMAGES_CHOOSE_PICTURE",
                              "Choose each picture with the ... button beside it on the Thermal images page, or "
                              "untick the image there if it is not wanted, and print again.");
    return detail.toStdString();
}

// Whether chart pages are asked for but none can come out: a setpoint's chart holds the
// thermocouples chosen for it on the Calvane trends tab, and the summary trend is drawn only beside
// a setpoint's chart. A new survey chooses none, and its report left every chart out unsaid.
bool NoTrendChartsComeOut(const VeskReportDef& def)
{
    if ((def.ReportContent & (content::kSetpointCharts | content::kSummaryChart)) == 0) return false;
    for (const VeskReportDef::Setpoint& sp : def.SetpointList)
        for (const VeskReportDef::Thermocouple& tc : def.TcList)
            if (Docwright::IsTrendLineEnabled(def.TrendLineList, sp.SequenceNumber, tc.SequenceNumber, tc.Type))
                return false;
    return true;
}

// The lines under "ticked but have no picture file" that name each such logo as the Logo
// management tab heads its row, and say where to choose its picture; empty when there is none.
// The report leaves such a logo out, and nothing else tells why. Only logos the report prints
// count: the first entry of each kind, the front page's and the approvals' with the header pages.
std::string LogosWithoutPictureDetail(const VeskReportDef& def)
{
    const bool headerPages = def.ReportContent == 0 || (def.ReportContent & content::kHeaderPages) != 0;
    const struct {
        int type;
        const char* key;
        const char* english;
        bool printed;
    } kinds[] = {
        {0, "IDC_ST_FRONT_PAGE_HEADER", "&Front page header logo", headerPages},
        {1, "IDC_ST_CONTINUATION_PAGE", "C&ontinuation page logo", true},
        {2, "IDC_ST_APPROVALS_BODY", "&Approvals body logo", headerPages},
    };
    QString detail;
    for (const auto& kind : kinds) {
        const auto logo = std::find_if(def.LogoList.begin(), def.LogoList.end(),
                                       [&](const VeskReportDef::LogoParam& l) { return l.Type == kind.type; });
        if (!kind.printed || logo == def.LogoList.end() || logo->Enabled == 0 || !logo->Path.empty()) continue;
        detail += "\n" + UiText(kind.key, kind.english).remove('&');
    }
    if (detail.isEmpty()) return {};
    detail += "\n\n" + UiText("REPORT_LOGOS_CHOOSE_PICTURE",
                              "Choose each picture with the ... button beside it on the Logo management tab of Initial "
                              "Setup, or untick the logo there if it is not wanted, and print again.");
    return detail.toStdString();
}

// True when the report's thermocouple locations page shows the appliance drawing, ticked on the
// TC Locations tab, without a picture file: an empty frame under its title, and nothing else
// tells why.
bool DrawingWithoutPicture(const VeskReportDef& def)
{
    return (def.ReportContent & content::kSummary) != 0 && def.AppliancePictureEnabled != 0 &&
           def.AppliancePicture.empty();
}

// A path as a message shows it: one of a few thousand characters would push the message off the
// screen, so its middle gives way to "..." and its beginning and its last folders stay.
QString ShortenedPath(const QString& path)
{
    constexpr qsizetype kKept = 60;
    if (path.size() <= 3 * kKept) return path;
    return path.left(kKept) + "..." + path.right(kKept);
}

// The lines under a message that say which PDF file was not written, why, and what the user can
// do about it; empty when the PDF was not the trouble.
std::string PdfFailureDetail(const Generator::PdfFailure& failure)
{
    if (failure.reason.empty()) return {};
    QString detail = "\n" + UiText("REPORT_PDF_WRITE_REASON", "%1 could not be written: %2.")
                                 .arg(QString::fromStdString(failure.path), QString::fromStdString(failure.reason));
    // The report's own name is cut to fit the folder: a path too long is the folder's.
    if (failure.error == ENAMETOOLONG)
        detail += "\n" + UiText("REPORT_PDF_NAME_TOO_LONG",
                                "The path is longer than the file system allows. Choose an output folder with a "
                                "shorter path.");
    else if (failure.error != 0)
        detail += "\n" + UiText("REPORT_PDF_CHOOSE_FOLDER",
                                "Choose an output folder that exists, that you may write to and that has room for "
                                "the report.");
    return detail.toStdString();
}

// The line under "could not be printed" that says what went wrong with the printer and what the
// user can do about it; empty when the printer was not the trouble.
std::string PrintFailureDetail(const Generator::PrintFailure& failure)
{
    const QString printer = QString::fromStdString(failure.printer);
    const QString reason = QString::fromStdString(failure.reason);
    QString detail;
    switch (failure.kind) {
    case Generator::PrintFailure::NO_PRINTER:
        detail = failure.printer.empty()
                     ? UiText("REPORT_PRINT_NO_DEFAULT",
                              "The print service (CUPS) has no default printer, or it is not running. Choose a "
                              "printer on this page, or start the print service, then print again.")
                     : UiText("REPORT_PRINT_NO_PRINTER",
                              "The print service (CUPS) does not know the printer %1: it was removed, or the print "
                              "service is not running. Choose another printer on this page, or start the print "
                              "service, then print again.")
                           .arg(printer);
        break;
    case Generator::PrintFailure::REFUSED:
        detail = UiText("REPORT_PRINT_REFUSED",
                        "The print service did not take the job for %1 (%2). Check that the print service (CUPS) "
                        "is running and that the printer accepts jobs, then print again.")
                     .arg(printer, reason);
        break;
    case Generator::PrintFailure::ENDED:
        detail = UiText("REPORT_PRINT_JOB_ENDED",
                        "The job on %1 was cancelled or aborted before it was printed. Check the printer and its "
                        "queue, then print again.")
                     .arg(printer);
        break;
    case Generator::PrintFailure::NOT_RENDERED:
        detail = UiText("REPORT_PRINT_NOT_RENDERED",
                        "The pages for the printer could not be written (%1). Make room in the temporary folder, "
                        "then print again.")
                     .arg(reason);
        break;
    case Generator::PrintFailure::PRINTER_STOPPED:
        detail = UiText("REPORT_PRINT_PRINTER_STOPPED",
                        "The printer %1 is stopped (%2): the report waits in its queue and is printed once the "
                        "printer is resumed. Resume it in the print service (CUPS), or cancel the jobs there; "
                        "printing again would print the report twice.")
                     .arg(printer, reason.isEmpty() ? UiText("REPORT_PRINT_NO_REASON", "no reason given") : reason);
        break;
    case Generator::PrintFailure::NONE:
        break;
    }
    return detail.isEmpty() ? std::string() : "\n" + detail.toStdString();
}

// The thermocouple of a tag as the channel setup page numbers it ("TC3", "CTC1"), with its
// channel; the tag's own text when no thermocouple reads it.
std::pair<QString, QString> ThermocoupleOf(const VeskReportDef& def, const std::string& tag)
{
    for (const VeskReportDef::Thermocouple& tc : def.TcList) {
        if (Docwright::TcTagName(def, tc) != tag) continue;
        const bool control = tc.Type == VeskReportDef::Thermocouple::TYPE_CONTROL;
        const QString kind = control ? UiText("TABLE_CTC", "CTC") : UiText("TABLE_TC", "TC");
        return {kind + QString::number(tc.SequenceNumber + 1), QString::fromStdString(tc.Channel)};
    }
    return {QString::fromStdString(tag), QString()};
}

// A setpoint or band limit with the digits it has: the report's precision would show a band of
// 399.99 to 400.01 as 400.0 to 400.0.
QString Number(double value) { return QString::number(value, 'g', 10); }

// A band without lower limit keeps the lowest double as its lower end: it is named by its upper
// end alone.
bool OpenBelow(const Docwright::CalcFailure& failure)
{
    return failure.Low == VeskReportDef::TemperatureRange::NO_LIMIT;
}

QString SetpointValue(const VeskReportDef& def, int number)
{
    for (const VeskReportDef::Setpoint& sp : def.SetpointList)
        if (sp.SequenceNumber == number) return Number(sp.Value);
    return QString::number(number + 1);
}

// Whether the failure lies in reading the recorded data (rather than in the survey's settings).
bool DataUnread(const VeskReportDef& def, const Docwright::CalcFailure& failure)
{
    using Failure = Docwright::CalcFailure;
    if (failure.What == Failure::READ_FAILED) return !ThermocoupleOf(def, failure.Tag).second.isEmpty();
    return failure.What == Failure::NONE || failure.What == Failure::SOURCE_FAILED ||
           failure.What == Failure::INDEX_NO_SPACE || failure.What == Failure::INDEX_NOT_WRITABLE;
}

// A setpoint the furnace was to come back or down to after the one before it, which the readings
// after that hold never reach: the band itself was read earlier, so the setpoint is named by its
// row as well as its value (a repeated value names two rows) and the hold it was looked for after.
QString NoReturnText(const VeskReportDef& def, const Docwright::CalcFailure& failure, const QString& tc,
                     const QString& channel)
{
    const auto& list = def.SetpointList;
    const auto self = std::find_if(list.begin(), list.end(), [&](const VeskReportDef::Setpoint& sp) {
        return sp.SequenceNumber == failure.Setpoint;
    });
    const QString before = self != list.begin() && self != list.end() ? Number(std::prev(self)->Value) : QString();
    std::string after;
    std::string end;
    Localization::GetInst()->DateTimeToString(after, failure.After);
    Localization::GetInst()->DateTimeToString(end, def.ReportEnd);
    if (OpenBelow(failure))
        return UiText("REPORT_FAULT_NO_RETURN_BELOW",
                      "%1 (channel %2) never reads at or below %3 for setpoint %4 (row %5) after %6, where setpoint "
                      "%7 before it ends. Check the order of the setpoints on the setpoint page, and that the report "
                      "end, %8, lies after the last hold.")
            .arg(tc, channel, Number(failure.High), SetpointValue(def, failure.Setpoint),
                 QString::number(failure.Setpoint + 1), QString::fromStdString(after), before,
                 QString::fromStdString(end));
    return UiText("REPORT_FAULT_NO_RETURN",
                  "%1 (channel %2) never reads between %3 and %4 for setpoint %5 (row %6) after %7, where "
                  "setpoint %8 before it ends. Check the order of the setpoints on the setpoint page, and that the "
                  "report end, %9, lies after the last hold.")
        .arg(tc, channel, Number(failure.Low), Number(failure.High), SetpointValue(def, failure.Setpoint),
             QString::number(failure.Setpoint + 1), QString::fromStdString(after), before, QString::fromStdString(end));
}

// The band a thermocouple never reaches, and what to check for it.
QString NoCrossingText(const VeskReportDef& def, const Docwright::CalcFailure& failure, const QString& tc,
                       const QString& channel)
{
    if (failure.Monitoring)
        return UiText("REPORT_FAULT_NO_MONITORING_CROSSING",
                      "%1 (channel %2) never comes within %3 of setpoint %4 (%5 to %6) in the report period. "
                      "Check the monitoring threshold on the stability criteria page, the thermocouple's channel, "
                      "and that the report period holds the whole survey.")
            .arg(tc, channel, Number(def.MonitoringThreshold), SetpointValue(def, failure.Setpoint),
                 Number(failure.Low), Number(failure.High));
    if (failure.After.wYear != 0) return NoReturnText(def, failure, tc, channel);
    if (OpenBelow(failure))
        return UiText("REPORT_FAULT_NO_CROSSING_BELOW",
                      "%1 (channel %2) never reads at or below %3 for setpoint %4 in the report period. Check the "
                      "setpoint and its tolerances on the setpoint page, the thermocouple's channel, and that the "
                      "report period holds the whole survey.")
            .arg(tc, channel, Number(failure.High), SetpointValue(def, failure.Setpoint));
    return UiText("REPORT_FAULT_NO_CROSSING",
                  "%1 (channel %2) never reads between %3 and %4 for setpoint %5 in the report period. Check "
                  "the setpoint and its tolerances on the setpoint page, the thermocouple's channel, and that "
                  "the report period holds the whole survey.")
        .arg(tc, channel, Number(failure.Low), Number(failure.High), SetpointValue(def, failure.Setpoint));
}

// The correction the computation adds to the readings of the tag's survey thermocouple at the
// failing setpoint (both factors in use together); 0 when none is added.
double CorrectionOf(const VeskReportDef& def, const Docwright::CalcFailure& failure)
{
    for (const VeskReportDef::Thermocouple& tc : def.TcList)
        if (tc.Type == VeskReportDef::Thermocouple::TYPE_NORMAL && Docwright::TcTagName(def, tc) == failure.Tag)
            return Docwright::CorrectionAt(def, tc.SequenceNumber, failure.Setpoint);
    return 0.0;
}

// The history file passed over in a stretch without readings, what is wrong with it and what to
// do, after a space; empty when none is known.
QString PassedFileText(const Docwright::CalcFailure& failure)
{
    const Fetchwell::ReadFault& file = failure.Passed;
    if (file.File.empty()) return {};
    const QString name = QString::fromStdString(file.File);
    switch (file.Kind) {
    case HdaFaultKind::Empty:
        return " " + UiText("REPORT_FAULT_PASSED_EMPTY",
                            "The history file %1 of that time holds no readings: it is empty, or it was cut before "
                            "its first reading. Copy it from the recorder again.")
                         .arg(name);
    case HdaFaultKind::Unreadable:
        return " " + UiText("REPORT_FAULT_PASSED_UNREADABLE",
                            "The history file %1 of that time cannot be read. Make it readable (check its "
                            "permissions) or copy it from the recorder again.")
                         .arg(name);
    case HdaFaultKind::Interrupted:
        return " " + UiText("REPORT_FAULT_PASSED_INTERRUPTED",
                            "The history file %1 of that time ends without being closed by the recorder (a power "
                            "cut, or a file cut short). Copy the recorder's files again.")
                         .arg(name);
    case HdaFaultKind::Missing:
        return " " + UiText("REPORT_FAULT_PASSED_MISSING",
                            "No history file of that time is in the folder (the readings go on in %1): one was "
                            "lost in a copy, or the recorder was not recording. Copy the recorder's files again.")
                         .arg(name);
    case HdaFaultKind::NoMemory:  // a file passed over is never one that memory stopped
    case HdaFaultKind::Damaged:
        break;
    }
    return " " + UiText("REPORT_FAULT_PASSED_DAMAGED",
                        "The history file %1 of that time is damaged, so its readings cannot be read. Copy it from "
                        "the recorder again.")
                     .arg(name);
}

// Which phase's data item the energy chart could not read, why as far as the survey tells, and where
// to choose another: the engine's own words named the item without the phase or a remedy.
QString EnergyItemText(const VeskReportDef& def, const Docwright::CalcFailure& failure)
{
    const std::vector<std::string>& items = def.EnergyTrendList;
    const auto at = std::find(items.begin(), items.end(), failure.Tag);
    const QString phase = QString::number(std::distance(items.begin(), at) + 1);
    const QString item = QString::fromStdString(failure.Tag);
    // Only what comes before the first full stop names the data source, and only DS1 and DS2 are.
    const int slot = failure.Tag.rfind("DS1.", 0) == 0 ? 0 : (failure.Tag.rfind("DS2.", 0) == 0 ? 1 : -1);
    if (slot < 0)
        return UiText("REPORT_FAULT_ENERGY_NO_SOURCE",
                      "Current, phase %1: the data item %2 names no data source: an item begins with DS1. or DS2. "
                      "Choose it with the ... button beside it on the Energy trends tab of Trends setup.")
            .arg(phase, item);
    // The survey opens a data source only for its thermocouples.
    const bool opened = std::any_of(def.TcList.begin(), def.TcList.end(),
                                    [slot](const VeskReportDef::Thermocouple& tc) { return tc.DataSourceType == slot; });
    if (!opened)
        return UiText("REPORT_FAULT_ENERGY_SOURCE_UNUSED",
                      "Current, phase %1: the data item %2 is on data source %3, which no thermocouple reads, so it is "
                      "not opened. Choose an item of the thermocouples' data source with the ... button on the Energy "
                      "trends tab of Trends setup.")
            .arg(phase, item, QString::number(slot + 1));
    std::string from;
    std::string to;
    Localization::GetInst()->DateTimeToString(from, def.ReportStart);
    Localization::GetInst()->DateTimeToString(to, def.ReportEnd);
    return UiText("REPORT_FAULT_ENERGY_UNREAD",
                  "Current, phase %1: the data item %2 could not be read from %3 to %4; its data source does not "
                  "hold it, or holds no readings of it then. Choose it again with the ... button on the Energy "
                  "trends tab of Trends setup, or check the report period.")
        .arg(phase, item, QString::fromStdString(from), QString::fromStdString(to));
}

// What stopped the survey's computation and what the engineer can change, in the user's language;
// empty when the computation said no more than its error text.
QString CalcFailureText(const VeskReportDef& def, const Docwright::CalcFailure& failure)
{
    using Failure = Docwright::CalcFailure;
    const auto [tc, channel] = ThermocoupleOf(def, failure.Tag);
    switch (failure.What) {
    case Failure::SOURCE_FAILED:
        return UiText("REPORT_FAULT_SOURCE",
                      "The data source could not be opened. On the data source page, choose the folder or archive "
                      "database and press Connect.");
    case Failure::READ_FAILED:
        if (channel.isEmpty())
            return UiText("REPORT_FAULT_NO_CHANNEL",
                          "%1 has no channel. Choose its channel on the channel setup page, or remove the row.")
                .arg(tc);
        return UiText("REPORT_FAULT_READ",
                      "The readings of %1 (channel %2) could not be read for the report period. On the data source "
                      "page, press Connect and check the instrument, group and report period; on the channel setup "
                      "page, choose a channel the group has.")
            .arg(tc, channel);
    case Failure::INDEX_NO_SPACE:
        return UiText("REPORT_FAULT_INDEX_NO_SPACE",
                      "The history folder %1 could not be read: the disk that holds it is full, so the index of its "
                      "files could not be written there. Free space on that disk, then try again.")
            .arg(QString::fromStdString(failure.Folder));
    case Failure::INDEX_NOT_WRITABLE:
        // The folder may be writable and the index file alone not (copied from a read-only medium):
        // the file is named, so the engineer knows what to mend.
        return UiText("REPORT_FAULT_INDEX_NOT_WRITABLE",
                      "The history folder %1 could not be read: its index file %2 could not be written, because the "
                      "folder or that file is read-only or this user may not write to it. Make both writable for "
                      "this user, then try again.")
            .arg(QString::fromStdString(failure.Folder),
                 QString::fromStdString(platform::JoinPath(failure.Folder, VeskWizard::kHistoryIndexFileName)));
    case Failure::NO_THERMOCOUPLES:
        return UiText("REPORT_FAULT_NO_TCS",
                      "The survey has no survey thermocouples. Add them on the channel setup page and choose their "
                      "channels.");
    case Failure::NO_CROSSING: {
        QString text = NoCrossingText(def, failure, tc, channel);
        if (failure.Until.wYear != 0) {
            std::string stop;
            Localization::GetInst()->DateTimeToString(stop, failure.Until);
            text += " " + UiText("REPORT_FAULT_READINGS_STOP",
                                 "Its readings stop at %1: it stopped reporting there, or its readings were marked bad.")
                              .arg(QString::fromStdString(stop));
        }
        // The bands are met by the corrected readings: a mistyped factor (a reading from the
        // certificate, a misplaced point) keeps a good thermocouple out of every band.
        const double correction = CorrectionOf(def, failure);
        if (correction == 0.0) return text;
        return text + " " +
               UiText("REPORT_FAULT_CORRECTED",
                      "Its readings are corrected by %1 at this setpoint: check its correction factors on the "
                      "detail data page as well.")
                   .arg(Number(correction));
    }
    case Failure::STABLE_AFTER_END: {
        std::string end;
        Localization::GetInst()->DateTimeToString(end, def.ReportEnd);
        return UiText("REPORT_FAULT_STABLE_AFTER_END",
                      "The stable period of setpoint %1 would end after the report end, %2. Choose a later report "
                      "end on the data source page, or an earlier start or a shorter stable period on the "
                      "stability criteria page.")
            .arg(SetpointValue(def, failure.Setpoint), QString::fromStdString(end));
    }
    case Failure::READINGS_MISSING: {
        std::string from;
        std::string to;
        Localization::GetInst()->DateTimeToString(from, failure.After);
        Localization::GetInst()->DateTimeToString(to, failure.Until);
        return UiText("REPORT_FAULT_READINGS_MISSING",
                      "%1 (channel %2) has no readings from %3 to %4 while setpoint %5 is held: none were recorded "
                      "or they were marked bad. Check the thermocouple and the recording, or choose a recorded "
                      "stable period on the stability criteria page.")
                   .arg(tc, channel, QString::fromStdString(from), QString::fromStdString(to),
                        SetpointValue(def, failure.Setpoint)) +
               PassedFileText(failure);
    }
    case Failure::CROSSING_UNSEEN: {
        std::string from;
        std::string to;
        Localization::GetInst()->DateTimeToString(from, failure.After);
        Localization::GetInst()->DateTimeToString(to, failure.Until);
        return UiText("REPORT_FAULT_CROSSING_UNSEEN",
                      "%1 (channel %2) has no readings from %3 to %4, and the next is within %5 to %6 for setpoint "
                      "%7: when it got there is not known. A history file of that time is missing or damaged, or "
                      "the readings were marked bad. Copy the recorder's files again.")
                   .arg(tc, channel, QString::fromStdString(from), QString::fromStdString(to), Number(failure.Low),
                        Number(failure.High), SetpointValue(def, failure.Setpoint)) +
               PassedFileText(failure);
    }
    case Failure::READINGS_TWICE: {
        std::string at;
        Localization::GetInst()->DateTimeToString(at, failure.After);
        return UiText("REPORT_FAULT_READINGS_TWICE",
                      "%1 (channel %2) has two different readings at %3 while setpoint %4 is held: the recorder's "
                      "clock was set back there. Choose a fixed stable start after the step on the stability "
                      "criteria page, or record the survey again.")
            .arg(tc, channel, QString::fromStdString(at), SetpointValue(def, failure.Setpoint));
    }
    case Failure::ENERGY_ITEM_UNREAD:
        return EnergyItemText(def, failure);
    case Failure::ENERGY_ITEM_COUNT:
        // Only three boxes show on the tab, so the extra items cannot be seen there; storing the tab
        // keeps just the three shown.
        return UiText("REPORT_FAULT_ENERGY_ITEM_COUNT",
                      "The energy trend takes 3 data items, one for each phase, but the survey holds %1. Open the "
                      "Energy trends tab of Trends setup, check the three items shown and go back to the printing "
                      "page: only those three are kept.")
            .arg(failure.Setpoint);
    case Failure::NONE:
        break;
    }
    return {};
}

// The reading that failed the survey, where and when, under the message that it failed; empty
// when the evaluation named none.
std::string VerdictDetail(const VeskReportDef& def, const Docwright::VerdictReason& reason)
{
    using Reason = Docwright::VerdictReason;
    const auto [tc, channel] = ThermocoupleOf(def, reason.Tag);
    std::string at;
    Localization::GetInst()->DateTimeToString(at, reason.Time);
    const QString when = QString::fromStdString(at);
    const QString setpoint = SetpointValue(def, reason.Setpoint);
    // The four rules on readings name the same things in one order: thermocouple, channel, reading,
    // time, setpoint, limit.
    const auto reading = [&, tc = tc, channel = channel](const char* key, const char* english) {
        return UiText(key, english).arg(tc, channel, Number(reason.Reading), when, setpoint, Number(reason.Limit));
    };
    QString text;
    switch (reason.What) {
    case Reason::ABOVE_BAND:
        text = reading("REPORT_VERDICT_ABOVE_BAND",
                       "%1 (channel %2) reads %3 at %4 while setpoint %5 is held, above its upper tolerance limit of %6.");
        break;
    case Reason::BELOW_BAND:
        text = reading("REPORT_VERDICT_BELOW_BAND",
                       "%1 (channel %2) reads %3 at %4 while setpoint %5 is held, below its lower tolerance limit of %6.");
        break;
    case Reason::OVERSHOOT:
        text = reading("REPORT_VERDICT_OVERSHOOT",
                       "%1 (channel %2) reads %3 at %4 while the furnace heats up to setpoint %5, above its upper "
                       "tolerance limit of %6: the furnace overshoots the tolerance band.");
        break;
    case Reason::UNDERSHOOT:
        text = reading("REPORT_VERDICT_UNDERSHOOT",
                       "%1 (channel %2) reads %3 at %4 while the furnace cools down to setpoint %5, below its lower "
                       "tolerance limit of %6: the furnace undershoots the tolerance band.");
        break;
    case Reason::STABLE_AFTER_END: {
        std::string end;
        Localization::GetInst()->DateTimeToString(end, def.ReportEnd);
        text = UiText("REPORT_FAULT_STABLE_AFTER_END",
                      "The stable period of setpoint %1 would end after the report end, %2. Choose a later report "
                      "end on the data source page, or an earlier start or a shorter stable period on the "
                      "stability criteria page.")
                   .arg(setpoint, QString::fromStdString(end));
        break;
    }
    case Reason::NONE:
        return {};
    }
    // The limits are met by corrected readings: the reading named is not the one recorded.
    Docwright::CalcFailure failure;
    failure.Tag = reason.Tag;
    failure.Setpoint = reason.Setpoint;
    if (const double correction = CorrectionOf(def, failure); correction != 0.0 && !reason.Tag.empty())
        text += " " + UiText("REPORT_VERDICT_CORRECTED", "The reading includes its correction of %1 at this setpoint.")
                          .arg(Number(correction));
    return std::string("\n").append(text.toStdString());
}

// The lines under the warning that automatic searches found no stable period: each setpoint with
// the time it was judged from, then what to change.
std::string NoWindowDetail(const VeskReportDef& def, const std::vector<Docwright::WindowFallback>& fallbacks)
{
    std::string lines;
    for (const Docwright::WindowFallback& fallback : fallbacks) {
        std::string from;
        Localization::GetInst()->DateTimeToString(from, fallback.StableStart);
        lines += "\n" + UiText("IDS_NO_STABLE_WINDOW_SETPOINT", "Setpoint %1: judged from %2")
                            .arg(SetpointValue(def, fallback.Setpoint), QString::fromStdString(from))
                            .toStdString();
    }
    return lines + "\n" +
           UiText("IDS_NO_STABLE_WINDOW_REMEDY",
                  "Choose a shorter stable period, or a Real Time or Elapsed Time start, on the stability criteria page.")
               .toStdString();
}

}  // namespace

CDlgPrinting::CDlgPrinting(QWidget* parent) : CWizardPage(kStepId, parent)
{
    setObjectName("IDD_PRINTING");
    auto* title = new QLabel(this);
    title->setFont(PageTitleFont());
    Caption(title, "IDS_PRINTING_DIALOG", "Printing");

    auto* printerGroup = new QGroupBox(this);
    Caption(printerGroup, "IDC_GROUP_SELECT_PRINTER", "Printer");
    printer_ = new QLineEdit(printerGroup);
    printer_->setObjectName("IDC_EDIT_PRINTER");
    printer_->setReadOnly(true);
    printerButton_ = new QPushButton("...", printerGroup);
    printerButton_->setObjectName("IDC_BTN_SELECT_PRINTER");
    printerButton_->setFixedWidth(32);
    Tip(printerButton_, "IDS_TIP_SELECT_PRINTER", "Choose the printer");
    auto* printerLayout = new QHBoxLayout(printerGroup);
    printerLayout->addWidget(printer_, 1);
    printerLayout->addWidget(printerButton_);

    auto* setupGroup = new QGroupBox(this);
    Caption(setupGroup, "IDC_GROUP_PRINTING_SETUP", "Printing setup");
    auto* pageSizeLabel = new QLabel(setupGroup);
    Caption(pageSizeLabel, "IDC_ST_PAGE_SIZE", "&Page size:");
    pageSize_ = new QComboBox(setupGroup);
    pageSize_->setObjectName("IDC_COMBO_PAGE_SIZE");
    auto* copiesLabel = new QLabel(setupGroup);
    Caption(copiesLabel, "IDC_ST_COPLES", "C&opies:");
    copies_ = new QSpinBox(setupGroup);
    copies_->setObjectName("IDC_EDIT_COPIES");
    copies_->setRange(1, 20);  // a typed value outside is refused by the box itself
    auto* setupLayout = new QGridLayout(setupGroup);
    setupLayout->addWidget(pageSizeLabel, 0, 0);
    pageSizeLabel->setBuddy(pageSize_);
    setupLayout->addWidget(pageSize_, 0, 1);
    setupLayout->addWidget(copiesLabel, 1, 0);
    copiesLabel->setBuddy(copies_);
    setupLayout->addWidget(copies_, 1, 1);

    auto* targetGroup = new QGroupBox(this);
    Caption(targetGroup, "IDC_GROUP_OUTPUT_TARGET", "Output");
    printerCheck_ = new QCheckBox(targetGroup);
    Caption(printerCheck_, "IDC_CHECK_PRINTER", "Printer");
    pdfCheck_ = new QCheckBox(targetGroup);
    Caption(pdfCheck_, "IDC_CHECK_PDF", "PDF");
    auto* folderLabel = new QLabel(targetGroup);
    Caption(folderLabel, "IDC_ST_SELECT_FOLDER", "PDF &folder");
    pdfFolder_ = new QLineEdit(targetGroup);
    pdfFolder_->setObjectName("IDC_EDIT_PDF_FOLDER");
    folderButton_ = new QPushButton("...", targetGroup);
    folderButton_->setObjectName("IDC_BTN_SELECT_FOLDER");
    folderButton_->setFixedWidth(32);
    Tip(folderButton_, "IDS_TIP_SELECT_PDF_FOLDER", "Choose the folder the PDF reports are written to");
    openPdf_ = new QCheckBox(targetGroup);
    Caption(openPdf_, "IDC_CHECK_OPEN_PDF_AFTER", "Open the PDF after printing");
    auto* targetLayout = new QGridLayout(targetGroup);
    targetLayout->addWidget(printerCheck_, 0, 0);
    targetLayout->addWidget(pdfCheck_, 1, 0);
    targetLayout->addWidget(folderLabel, 2, 0);
    folderLabel->setBuddy(pdfFolder_);
    targetLayout->addWidget(pdfFolder_, 2, 1);
    targetLayout->addWidget(folderButton_, 2, 2);
    targetLayout->addWidget(openPdf_, 3, 0, 1, 3);
    targetLayout->setColumnStretch(1, 1);

    auto* itemsGroup = new QGroupBox(this);
    Caption(itemsGroup, "IDC_GROUP_ITEMS_TO_PRINT", "Items to print");
    auto* itemsLayout = new QGridLayout(itemsGroup);
    auto* advancedGroup = new QGroupBox(this);
    Caption(advancedGroup, "IDC_ADVANCED_CALCULATIONS_STATIC", "Advanced calculations");
    auto* advancedLayout = new QVBoxLayout(advancedGroup);
    for (int i = 0; i < 8; ++i) {
        QWidget* group = i < 6 ? itemsGroup : advancedGroup;
        auto* box = new QCheckBox(group);
        Caption(box, kContent[i].key, kContent[i].english);
        content_[i] = {box, kContent[i].bit};
        if (i < 6) itemsLayout->addWidget(box, i % 3, i / 3);
        else advancedLayout->addWidget(box);
    }

    auto* dataGroup = new QGroupBox(this);
    Caption(dataGroup, "IDC_ST_GROUP_DATA", "Data tables");
    auto* everyLabel = new QLabel(dataGroup);
    Caption(everyLabel, "IDC_ST_PRINT_SAMPLES_FOR_EVERY", "Print a sample &every");
    sampleStep_ = new QSpinBox(dataGroup);
    sampleStep_->setObjectName("IDC_EDIT_SAMPLE_STEP");
    auto* minutes = new QLabel(dataGroup);
    Caption(minutes, "IDC_ST_MIN", "min");
    auto* channels = new QPushButton(dataGroup);
    Caption(channels, "IDC_BTN_SELECT_CHANNELS_TO_PILOT", "&Select channels to plot");
    auto* dataLayout = new QHBoxLayout(dataGroup);
    dataLayout->addWidget(everyLabel);
    everyLabel->setBuddy(sampleStep_);
    dataLayout->addWidget(sampleStep_);
    dataLayout->addWidget(minutes);
    dataLayout->addStretch();
    dataLayout->addWidget(channels);

    auto* previewGroup = new QGroupBox(this);
    Caption(previewGroup, "IDC_GROUP_PREVIEW", "Preview and result");
    auto* preview = new QPushButton(previewGroup);
    Caption(preview, "IDC_BTN_PRINT_PREVIEW", "Print pre&view");
    result_ = new QComboBox(previewGroup);
    result_->setObjectName("IDC_COMBO_SURVEY_RESULT");
    Tip(result_, "IDS_TIP_SURVEY_RESULT",
        "Result the report states: AUTO takes the one the survey's data gives; Check result shows it");
    auto* check = new QPushButton(previewGroup);
    Caption(check, "IDC_BUTTON_CHECK_RESULT", "Chec&k result");
    auto* previewLayout = new QHBoxLayout(previewGroup);
    previewLayout->addWidget(preview);
    previewLayout->addStretch();
    previewLayout->addWidget(result_);
    previewLayout->addWidget(check);

    auto* print = new CImageButton(this);
    Caption(print, "IDC_BTN_PRINT", "P&rint");
    auto* upload = new QPushButton(this);
    Caption(upload, "IDC_BTN_UPLOAD_QUVO_FILES", "&Upload");
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(upload);
    actions->addWidget(print);

    QHBoxLayout* buttons = PageButtons({.step = kStepId, .toStart = true, .back = true});

    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(printerGroup);
    left->addWidget(setupGroup);
    left->addWidget(targetGroup);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(itemsGroup);
    right->addWidget(advancedGroup);
    right->addStretch();
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addLayout(columns);
    layout->addWidget(dataGroup);
    layout->addWidget(previewGroup);
    layout->addStretch();
    // Print and Upload stay beside the page buttons, in sight in a window of any size.
    auto* footer = new QVBoxLayout;
    footer->addLayout(actions);
    footer->addLayout(buttons);
    layout->addLayout(footer);

    connect(print, &QPushButton::clicked, this, &CDlgPrinting::OnPrint);
    connect(preview, &QPushButton::clicked, this, &CDlgPrinting::OnPreview);
    connect(check, &QPushButton::clicked, this, &CDlgPrinting::OnCheckResult);
    connect(upload, &QPushButton::clicked, this, &CDlgPrinting::OnUpload);
    connect(printerButton_, &QPushButton::clicked, this, &CDlgPrinting::OnSelectPrinter);
    connect(folderButton_, &QPushButton::clicked, this, &CDlgPrinting::OnSelectPdfFolder);
    connect(channels, &QPushButton::clicked, this, [this] { VeskWizard::SwitchStep(this, kStepId, Step::TrendsSetup); });
    auto checked = [this] {
        UpdateOutputControls();
        SetModified();
    };
    for (QCheckBox* box : {printerCheck_, pdfCheck_, openPdf_}) connect(box, &QCheckBox::clicked, this, checked);
    for (const ContentBox& item : content_) connect(item.box, &QCheckBox::clicked, this, checked);
    connect(printer_, &QLineEdit::textChanged, this, [this] {
        UpdateOutputControls();
        SetModified();
    });
    connect(pdfFolder_, &QLineEdit::textChanged, this, [this] { SetModified(); });
    connect(pageSize_, &QComboBox::currentIndexChanged, this, [this] { SetModified(); });
    // The profile keeps the sample step too.
    connect(sampleStep_, &QSpinBox::valueChanged, this, [this] { SetModified(); });
}

bool CDlgPrinting::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    copies_->setValue(1);
    maxSampleStep_ = VeskWizard::MaxSampleStep(GetConfigParamValue("Vesk", "MaxPrintEvery"));
    sampleStep_->setRange(1, maxSampleStep_);
    if (surveyData_ != nullptr) sampleStep_->setValue(surveyData_->SampleStep);
    pageSize_->clear();
    for (const VeskWizard::PageFormat& format : VeskWizard::kPageFormats)
        VeskWizard::AddSorted(pageSize_, QString::fromLatin1(format.display), format.id);
    pageSize_->setCurrentIndex(1);
    FillResultList(VeskReportDef::RESULT_AUTO);
    // Sorted by their texts, the results change places with the language; the chosen one stays.
    Caption(result_, [this] { FillResultList(result_->currentData().isValid() ? result_->currentData().toInt() : -1); });
    UpdateOutputControls();
    return true;
}

void CDlgPrinting::FillResultList(int selectValue)
{
    result_->clear();
    for (const ResultItem& item : kResults) VeskWizard::AddSorted(result_, UiText(item.key, item.english), item.value);
    SelectResult(selectValue);
}

void CDlgPrinting::SelectResult(int value) { result_->setCurrentIndex(result_->findData(value)); }

void CDlgPrinting::UpdateOutputControls()
{
    printerCheck_->setEnabled(!printer_->text().isEmpty());
    pdfFolder_->setEnabled(pdfCheck_->isChecked());
    folderButton_->setEnabled(pdfCheck_->isChecked());
}

void CDlgPrinting::LoadPage()
{
    if (surveyData_ == nullptr) return;
    changeTracking = false;
    CSurveyData& def = *surveyData_;
    printer_->setText(QString::fromStdString(def.PrinterName));
    pageSize_->setCurrentIndex(pageSize_->findData(VeskWizard::PageFormatByName(def.PageFormatName).id));
    copies_->setValue(def.Copies);
    pdfFolder_->setText(QString::fromStdString(def.PdfFilePath.empty() ? VeskWizard::DefaultReportFolder() : def.PdfFilePath));
    pdfCheck_->setChecked((def.ReportTargets & target::kPdf) != 0);
    printerCheck_->setChecked((def.ReportTargets & target::kPrinter) != 0);
    openPdf_->setChecked(def.OpenPdf != 0);
    for (const ContentBox& item : content_) item.box->setChecked((def.ReportContent & item.bit) != 0);
    SelectResult(def.Result);
    sampleStep_->setValue(def.SampleStep);
    UpdateOutputControls();
    changeTracking = true;
}

void CDlgPrinting::StorePage()
{
    if (surveyData_ == nullptr) return;
    CSurveyData& def = *surveyData_;
    def.PrinterName = printer_->text().toStdString();
    def.PageFormatName = pageSize_->currentIndex() < 0 ? "A4" : VeskWizard::PageFormatName(pageSize_->currentData().toInt());
    def.Copies = copies_->value();
    def.PdfFilePath = VeskWizard::StoredPdfFolder(pdfFolder_->text().toStdString());
    def.ReportTargets = (pdfCheck_->isChecked() ? target::kPdf : 0) | (printerCheck_->isChecked() ? target::kPrinter : 0);
    def.OpenPdf = openPdf_->isChecked() ? 1 : 0;
    int contentBits = def.ReportContent & content::kControlTables;
    for (const ContentBox& item : content_)
        if (item.box->isChecked()) contentBits |= item.bit;
    if (def.BAC5621Analysis.Enabled != 0) contentBits |= content::kBac5621;
    def.ReportContent = contentBits;
    def.Result = result_->currentIndex() < 0 ? 0 : result_->currentData().toInt();
    def.SampleStep = sampleStep_->hasAcceptableInput() ? sampleStep_->value() : 2;
}

void CDlgPrinting::Message(const char* id, QMessageBox::Icon icon, const std::string& detail)
{
    VeskPrompt::Ask(this, id, QString::fromStdString(Catalogue(id) + detail), QMessageBox::Ok, icon);
}

bool CDlgPrinting::CheckSampleStep()
{
    if (sampleStep_->hasAcceptableInput()) return true;
    char text[512];
    std::snprintf(text, sizeof text, "%s (%d, %d)", Catalogue("MSG_WRONG_SAMPLE_STEP").c_str(), 1, maxSampleStep_);
    VeskPrompt::Ask(this, "MSG_WRONG_SAMPLE_STEP", QString::fromStdString(text), QMessageBox::Ok, QMessageBox::Warning);
    return false;
}

std::string CDlgPrinting::StabilityDetail() const
{
    VeskWizard::StabilityTexts texts;
    texts.none = UiText("IDS_STABILITY_NO_STARTS",
                        "No setpoint has a stability start: set one for each setpoint on the stability criteria page.")
                     .toStdString();
    texts.setpoint = UiText("IDS_STABILITY_SETPOINT", "Setpoint %s:").toStdString();
    texts.fixedAtStart = UiText("IDS_STABILITY_FIXED_AT_REPORT_START",
                                "its Real Time start is the report start; enter a later time or choose Elapsed "
                                "Time or Analysis Time on the stability criteria page.")
                             .toStdString();
    texts.fixedBeforeStart = UiText("IDS_STABILITY_FIXED_BEFORE_REPORT_START",
                                    "its Real Time start lies before the report start; enter a time inside the "
                                    "report period on the stability criteria page, or an earlier report start on the "
                                    "data source page.")
                                 .toStdString();
    texts.noStart = UiText("IDS_STABILITY_NO_START",
                           "it has no stability start; choose Real Time, Elapsed Time or Analysis Time for it on the "
                           "stability criteria page.")
                        .toStdString();
    texts.noDelay = UiText("IDS_STABILITY_NO_DELAY",
                           "its Elapsed Time is 0 minutes; enter the minutes after the thermocouples come "
                           "within tolerance on the stability criteria page.")
                        .toStdString();
    texts.noPeriod = UiText("IDS_STABILITY_NO_PERIOD",
                            "The stable period is %s minutes, which judges each setpoint on a single instant; type "
                            "its length, 1 minute or more, on the stability criteria page.")
                         .toStdString();
    std::string detail = "\n\n" + VeskWizard::StabilityFaults(*surveyData_, texts);
    if (surveyData_->StabilityStartDefList.empty()) detail += "\n" + NotKeptByProfile();
    return detail;
}

std::string CDlgPrinting::NotKeptByProfile()
{
    // A loaded profile leaves these unset by design; said, the engineer knows where they come from.
    return UiText("REPORT_NOT_KEPT_BY_PROFILE",
                  "A profile does not keep the report period, the stability starts, the certificate number or the "
                  "engineer comments: after a profile is loaded, set them again, or load the retained report "
                  "(Initial Setup, Reports) that keeps them.")
        .toStdString();
}

std::string CDlgPrinting::BandDetail() const
{
    // As the setpoint page shows them.
    const auto number = [](double value) {
        std::string text;
        Localization::GetInst()->ToString(text, value);
        return QString::fromStdString(text);
    };
    std::string lines;
    for (const VeskReportDef::Setpoint& sp : VeskWizard::EmptyBands(*surveyData_))
        lines += "\n" + UiText("IDS_SETPOINT_BAND_LIMITS", "Setpoint %1: Tolerance low %2, Tolerance high %3.")
                            .arg(number(sp.Value), number(sp.ToleranceLow), number(sp.ToleranceHigh))
                            .toStdString();
    return lines;
}

std::string CDlgPrinting::EnergyDetail() const
{
    std::string lines;
    if (!(surveyData_->Voltage > 0)) {
        std::string shown;
        Localization::GetInst()->ToString(shown, surveyData_->Voltage);
        lines += "\n" + UiText("IDS_ENERGY_VOLTAGE_NOT_POSITIVE",
                               "The voltage is %1: type the supply voltage, a number above 0, in Voltage on the "
                               "Energy trends tab of Trends setup.")
                            .arg(QString::fromStdString(shown))
                            .toStdString();
    }
    const std::vector<std::string>& items = surveyData_->EnergyTrendList;
    for (std::size_t i = 0; i < 3; ++i)
        if (i >= items.size() || items[i].empty())
            lines += "\n" + UiText("IDS_ENERGY_PHASE_NO_ITEM",
                                   "Current, phase %1 has no data item: choose it with the ... button beside it on "
                                   "the Energy trends tab of Trends setup.")
                                .arg(static_cast<int>(i) + 1)
                                .toStdString();
    return lines.empty() ? lines : "\n" + lines;
}

std::string CDlgPrinting::PeriodDetail() const
{
    const std::string maxDays = GetConfigParamValue("Vesk", "MaxSurveyDuration");
    if (VeskWizard::ReportPeriodFault(*surveyData_, maxDays) == VeskWizard::PeriodFault::TooLong)
        return "\n" + UiText("REPORT_PERIOD_TOO_LONG",
                              "The report period is longer than a survey may last, %1 days: choose a later start or "
                              "an earlier end.")
                           .arg(VeskWizard::MaxSurveyDays(maxDays))
                           .toStdString();
    // Neither end set is no period typed wrong: the survey comes from a profile, which keeps none.
    if (platform::IsTimeNotSet(surveyData_->ReportStart) && platform::IsTimeNotSet(surveyData_->ReportEnd))
        return "\n" +
               UiText("REPORT_PERIOD_NOT_SET",
                      "The report period is not set: press Connect on the data source page to take the period of "
                      "the recorded data, or type Survey Start and Survey End there.")
                   .toStdString() +
               "\n" + NotKeptByProfile();
    return "\n" + UiText("REPORT_PERIOD_NOT_AFTER_START", "The report end must come after the report start.").toStdString();
}

namespace {

// One line a shared channel, naming its thermocouples as the channel pages number them.
std::string SharedChannelLines(const std::vector<VeskWizard::RepeatedChannel>& channels)
{
    std::string lines;
    for (const VeskWizard::RepeatedChannel& repeated : channels) {
        QStringList names;
        for (const std::string& name : repeated.thermocouples) names.append(QString::fromStdString(name));
        lines += "\n" + UiText("IDS_CHANNEL_REPEATED", "%1 all read channel %2.")
                            .arg(names.join(", "), QString::fromStdString(repeated.channel))
                            .toStdString();
    }
    return lines;
}

}  // namespace

std::string CDlgPrinting::CorrectionDetail() const
{
    return SharedChannelLines(VeskWizard::CorrectionConflicts(*surveyData_, UiText("TABLE_TC", "TC").toStdString(),
                                                              UiText("TABLE_CTC", "CTC").toStdString())) +
           "\n" +
           UiText("IDS_CHANNEL_CORRECTIONS_REMEDY",
                  "Give each its own channel on the channel setup page, or give them the same correction factors on "
                  "the detail data page.")
               .toStdString();
}

std::string CDlgPrinting::ChannelDetail() const
{
    const std::string detail =
        SharedChannelLines(VeskWizard::RepeatedChannels(*surveyData_, UiText("TABLE_TC", "TC").toStdString(),
                                                        UiText("TABLE_CTC", "CTC").toStdString()));
    return detail + "\n" +
           UiText("IDS_CHANNEL_REPEATED_REMEDY",
                  "To give each thermocouple its own channel, answer No and choose them on the channel setup page. "
                  "Make the report with the shared channels all the same?")
               .toStdString();
}

bool CDlgPrinting::CheckBeforeRun()
{
    if (surveyData_ == nullptr || !CheckSampleStep()) return false;
    const std::string failure = VeskWizard::CheckReportSettings(*surveyData_, GetConfigParamValue("Vesk", "MaxSurveyDuration"));
    if (failure.empty()) return SharedChannelsAccepted();
    std::string detail;
    if (failure == "REPORT_BAD_TIME_PERIOD") detail = PeriodDetail();
    if (failure == "STABILITY_CRITERIA_BAD_SETTINGS") detail = StabilityDetail();
    if (failure == "ENERGY_TREND_BAD_SETTINGS") detail = EnergyDetail();
    if (failure == "SETPOINT_BAND_EMPTY") detail = BandDetail();
    if (failure == "TC_CHANNEL_CORRECTIONS_DIFFER") detail = CorrectionDetail();
    Message(failure.c_str(), QMessageBox::Warning, detail);
    return false;
}

bool CDlgPrinting::SharedChannelsAccepted()
{
    // Two positions on one channel are nearly always a slip that would pass unseen, but a survey
    // may mean it (one thermocouple wired to two positions' rows): the engineer decides.
    if (VeskWizard::RepeatedChannels(*surveyData_, "TC", "CTC").empty()) return true;
    const char* id = "TC_CHANNEL_REPEATED";
    return VeskPrompt::Ask(this, id, QString::fromStdString(Catalogue(id) + ChannelDetail()),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::Warning) == QMessageBox::Yes;
}

void CDlgPrinting::OnPrint() { RunReport(false); }

void CDlgPrinting::OnPreview() { RunReport(true); }

void CDlgPrinting::RunReport(bool preview)
{
    StorePage();
    // With no output the run would make nothing and still say the report was made.
    if (!preview && (surveyData_ == nullptr || (surveyData_->ReportTargets & (target::kPdf | target::kPrinter)) == 0)) {
        VeskPrompt::Ask(this, "REPORT_NO_OUTPUT",
                        UiText("REPORT_NO_OUTPUT",
                               "Print makes nothing: neither PDF nor Printer is ticked under Output. Tick PDF, or "
                               "choose a printer and tick Printer, then print again."),
                        QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    // A folder typed without its full path ("reports", "~/reports") is taken from the folder the
    // program happened to start in: the report lands where the engineer does not look, or fails
    // in a folder they know to exist. Both Print's PDF and the preview go there.
    if (surveyData_ != nullptr && (preview || (surveyData_->ReportTargets & target::kPdf) != 0) &&
        (surveyData_->PdfFilePath.empty() || surveyData_->PdfFilePath.front() != '/')) {
        VeskPrompt::Ask(this, "REPORT_PDF_FOLDER_NOT_FULL",
                        UiText("REPORT_PDF_FOLDER_NOT_FULL",
                               "The PDF folder %1 is not a full path: the report would be written below whichever "
                               "folder the program was started in. Type the folder from the top of the file system, "
                               "such as %2, or choose it with the ... button beside the PDF folder box (PDF ticked).")
                            .arg(pdfFolder_->text(), QString::fromStdString(VeskWizard::DefaultReportFolder())),
                        QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    // Found after the run, a folder too long to hold the report lost the whole computation first.
    if (surveyData_ != nullptr && (preview || (surveyData_->ReportTargets & target::kPdf) != 0) &&
        VeskWizard::PdfFolderTooLong(surveyData_->PdfFilePath)) {
        VeskPrompt::Ask(this, "REPORT_PDF_FOLDER_TOO_LONG",
                        UiText("REPORT_PDF_FOLDER_TOO_LONG",
                               "The PDF folder %1 is too long for the file system: a folder name in it is over 255 "
                               "bytes, or its path leaves no room for the report's name. Choose a folder with a "
                               "shorter path (the ... button beside the PDF folder box), then print again.")
                            .arg(ShortenedPath(pdfFolder_->text())),
                        QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    if (!CheckBeforeRun()) return;
    CSurveyData& def = *surveyData_;
    if (preview || (def.ReportTargets & target::kPdf) != 0) VeskWizard::MakeDefaultReportFolder(def.PdfFilePath);
    def.ReportGenerated = false;
    const int savedTargets = def.ReportTargets;
    if (preview) def.ReportTargets = target::kPdf;
    VeskWizard::OrderThermocouples(def);

    // An automatic result that comes out failed is told with its reason: the report only says FAILED.
    const bool automaticResult = def.Result == VeskReportDef::RESULT_AUTO;
    RunOutcome outcome;
    const QString createStep = UiText("IDS_STEP_CREATE_REPORT", "Reading the data and evaluating the survey...");
    const QString generateStep = UiText("IDS_STEP_GENERATE_REPORT", "Writing the report...");
    const std::string defaultFolder = VeskWizard::DefaultReportFolder();
    // The survey data is left alone by the GUI thread while the modal progress dialog is up. A
    // wrong period or a week of one-second readings is stopped with Cancel rather than sat out.
    VeskShell::RunWithProgress(this, UiText("IDS_REPORT_RUN", "Survey report"), true,
                               [&](VeskShell::ProgressReporter& progress) {
        progress.Report(createStep, -1);
        const platform::CancelCheck cancel = [&progress] { return progress.Cancelled(); };
        ReportTessel::ReportDocument* document = nullptr;
        try {
            outcome.createRc = Docwright::CreateReportDocument(&def, &document, &outcome.createError, cancel);
            outcome.createFailure = Docwright::LastCalcFailure();
            outcome.fallbacks = Docwright::LastWindowFallbacks();
            outcome.verdict = Docwright::LastVerdictReason();
            if (outcome.createRc == Docwright::CALC_OK && document != nullptr) {
                ReportTessel::OutputDef output;
                if (preview) {
                    document->GetOutputDef(&output);
                    const std::size_t slash = output.PdfPath.rfind('/');
                    const std::string folder = slash == std::string::npos ? defaultFolder : output.PdfPath.substr(0, slash + 1);
                    const std::string previewFile = folder + "preview.pdf";
                    std::remove(previewFile.c_str());
                    document->SetOutputFileName(previewFile);
                }
                progress.Report(generateStep, -1);
                outcome.generateRc = GenerateReport(document, cancel);
                outcome.pdfFailure = Generator::LastPdfFailure();
                outcome.printFailure = Generator::LastPrintFailure();
                outcome.unreadPictures = Generator::UnreadPictures();
                document->GetOutputDef(&output);
                outcome.pdfPath = output.PdfPath;
            }
        } catch (const VeskError::VeskException& e) {
            outcome.generatorException = true;
            outcome.exceptionText = e.what();
        } catch (...) {
            outcome.otherException = true;
        }
        Docwright::ReleaseReportDocument(document);
    });
    if (preview) def.ReportTargets = savedTargets;
    // The creator writes its verdict into the definition; kept there, AUTO would have become the
    // engineer's choice, and the next run would print that verdict whatever the data then says.
    const int verdictOfRun = def.Result;
    if (automaticResult) def.Result = VeskReportDef::RESULT_AUTO;

    if (outcome.generatorException) {
        VeskPrompt::Ask(this, "VESK_EXCEPTION", QString::fromStdString(outcome.exceptionText), QMessageBox::Ok,
                        QMessageBox::Critical);
        return;
    }
    if (outcome.otherException) {
        Message("UNHANDLED_GENERATE_ERROR", QMessageBox::Critical);
        return;
    }
    // The user stopped it: nothing of the run is kept, and there is nothing to warn about.
    if (outcome.createRc == Docwright::CALC_CANCELLED || outcome.generateRc == Generator::GENERATE_CANCELLED) return;
    if (outcome.createRc == Docwright::CALC_HISTORY_STOPS_SHORT) {
        // Not a settings problem: the recorded files themselves end short, and the text says where.
        Message("REPORT_HISTORY_STOPS_SHORT", QMessageBox::Warning, "\n" + outcome.createError);
        return;
    }
    if (outcome.createRc != Docwright::CALC_OK) {
        // What to change, when the computation says; else its own words.
        const QString why = CalcFailureText(def, outcome.createFailure);
        std::string detail;
        if (!why.isEmpty()) detail = "\n" + why.toStdString();
        else if (!outcome.createError.empty())
            detail = "\n" + UiText("REPORT_LAST_ERROR", "Last error string is:").toStdString() + " " + outcome.createError;
        Message("DATA_CFG_NOT_COMPLETE", QMessageBox::Warning, detail);
        return;
    }
    // The report is made, but its stable periods there were not found in the readings: the
    // engineer learns which and what to change before the report goes out.
    if (!outcome.fallbacks.empty())
        Message("REPORT_NO_STABLE_WINDOW", QMessageBox::Warning, NoWindowDetail(def, outcome.fallbacks));
    if (automaticResult && verdictOfRun == VeskReportDef::RESULT_FAIL)
        Message("REPORT_SURVEY_FAILED", QMessageBox::Warning, VerdictDetail(def, outcome.verdict));
    if (!outcome.unreadPictures.empty())
        Message("REPORT_PICTURES_NOT_READ", QMessageBox::Warning, UnreadPicturesDetail(outcome.unreadPictures));
    if (const std::string detail = ThermalImagesWithoutPictureDetail(def); !detail.empty())
        Message("REPORT_THERMAL_IMAGES_NO_PICTURE", QMessageBox::Warning, detail);
    if (NoTrendChartsComeOut(def)) Message("REPORT_NO_TREND_CHARTS", QMessageBox::Warning);
    if (const std::string detail = LogosWithoutPictureDetail(def); !detail.empty())
        Message("REPORT_LOGOS_NO_PICTURE", QMessageBox::Warning, detail);
    if (DrawingWithoutPicture(def))
        Message("REPORT_DRAWING_NO_PICTURE", QMessageBox::Warning,
                "\n\n" + UiText("REPORT_DRAWING_CHOOSE_PICTURE",
                                 "Choose the picture with the ... button beside it there, or untick Show the drawing "
                                 "if it is not wanted, and print again.")
                              .toStdString());
    const QString pdf = QString::fromStdString(outcome.pdfPath);
    if (preview) {
        if (outcome.generateRc == Generator::GENERATE_OK) OpenPdf(pdf);
        else Message("REPORT_PREVIEW_FAILED", QMessageBox::Critical, PdfFailureDetail(outcome.pdfFailure));
        return;
    }
    // Where the PDF went, when one was asked for and written: the user finds the file by it.
    const bool pdfWritten = (def.ReportTargets & target::kPdf) != 0 && !pdf.isEmpty() &&
                            (outcome.generateRc == Generator::GENERATE_OK ||
                             outcome.generateRc == Generator::GENERATE_PRINT_FAILED);
    // A file that took the chosen name while the pages were written sent the PDF to the next one.
    if (pdfWritten) def.OutputFileName = outcome.pdfPath;
    // Appended, not joined with operator+: GCC 12 at -O3 warns of an overlap that cannot happen.
    std::string writtenTo;
    if (pdfWritten) writtenTo.append("\n").append(UiText("REPORT_PDF_WRITTEN_TO", "The PDF file is %1").arg(pdf).toStdString());
    switch (outcome.generateRc) {
    case Generator::GENERATE_OK:
        def.GenerationTime = platform::NowLocal();
        def.ReportGenerated = true;
        // The upload sends the file OutputFileName names and refuses one it cannot read, so a
        // report that went to the printer only must not name the PDF it never wrote: empty, the
        // report is uploaded without a PDF. Recorded here rather than read from the targets at
        // upload time, which the page may have changed since.
        if (!pdfWritten) def.OutputFileName.clear();
        if (def.OpenPdf != 0 && pdfWritten) OpenPdf(pdf);
        // Jobs waiting on a stopped printer are no printed report: said even when the PDF opened.
        if (outcome.printFailure.kind == Generator::PrintFailure::PRINTER_STOPPED)
            Message("REPORT_GENERATION_COMPLETE", QMessageBox::Warning, PrintFailureDetail(outcome.printFailure) + writtenTo);
        else if (def.OpenPdf == 0 || !pdfWritten)
            Message("REPORT_GENERATION_COMPLETE", QMessageBox::Information, writtenTo);
        break;
    case Generator::GENERATE_PRINT_FAILED:
        if (def.OpenPdf != 0 && pdfWritten) OpenPdf(pdf);
        Message("REPORT_PRINT_FAILED", QMessageBox::Warning, PrintFailureDetail(outcome.printFailure) + writtenTo);
        break;
    case Generator::GENERATE_PDF_FAILED:
        Message("REPORT_PDF_NOT_WRITTEN", QMessageBox::Warning, PdfFailureDetail(outcome.pdfFailure));
        break;
    default:
        Message("REPORT_GENERATION_FAILED", QMessageBox::Critical,
                PdfFailureDetail(outcome.pdfFailure) + PrintFailureDetail(outcome.printFailure));
        break;
    }
}

void CDlgPrinting::OpenPdf(const QString& pdf)
{
    VeskPrompt::Prompt().OpenDocument(pdf, this, [this, pdf](const VeskPrompt::OpenOutcome& outcome) {
        // The file is there all the same: the user is told where, and why no viewer showed it.
        const QString why =
            outcome.kind == VeskPrompt::OpenOutcome::NO_VIEWER
                ? UiText("MSG_NO_PDF_OPENER", "xdg-open, the desktop's opener of documents, is not installed (Debian package xdg-utils).")
                : UiText("MSG_PDF_OPENER_FAILED", "No application opened it (xdg-open ended with code %1).").arg(outcome.exitCode);
        VeskPrompt::Ask(this, "MSG_PDF_NOT_OPENED",
                        UiText("MSG_PDF_NOT_OPENED", "The PDF file could not be opened: %1").arg(why) + "\n" +
                            UiText("REPORT_PDF_WRITTEN_TO", "The PDF file is %1").arg(pdf),
                        QMessageBox::Ok, QMessageBox::Warning);
    });
}

void CDlgPrinting::OnCheckResult()
{
    StorePage();
    if (!CheckBeforeRun()) return;
    CSurveyData& def = *surveyData_;
    VeskWizard::OrderThermocouples(def);
    int result = VeskReportDef::RESULT_FAIL;
    int prepared = -1;
    Docwright::CalcFailure failure;
    std::string stopsShort;  // where the recorded history stops short, as the computation names it
    std::vector<Docwright::WindowFallback> fallbacks;
    Docwright::VerdictReason verdict;
    const QString step = UiText("IDS_STEP_CHECK_RESULT", "Evaluating the survey...");
    VeskShell::RunWithProgress(this, UiText("IDS_REPORT_RUN", "Survey report"), true,
                               [&](VeskShell::ProgressReporter& progress) {
        progress.Report(step, -1);
        const platform::CancelCheck cancel = [&progress] { return progress.Cancelled(); };
        try {
            // The data must be read before a verdict means anything: a survey whose data could
            // not be read has no result, which is not the same as a failed one.
            Docwright::ResetCalcContext();
            Docwright::GetCalcContext()->SetCancelCheck(cancel);
            prepared = Docwright::GetCalcContext()->Prepare(&def);
            // Readings Print would refuse to report on give no verdict either.
            if (prepared == Docwright::CALC_OK) prepared = Docwright::GetCalcContext()->CheckData();
            failure = Docwright::GetCalcContext()->Failure();
            if (prepared == Docwright::CALC_HISTORY_STOPS_SHORT) stopsShort = Docwright::GetCalcContext()->ErrorText();
            if (prepared == Docwright::CALC_OK) fallbacks = Docwright::GetCalcContext()->WindowFallbacks();
            Docwright::ResetCalcContext();
            // A stop in the verdict's own read would leave the fail it starts from.
            if (prepared == Docwright::CALC_OK) {
                if (Docwright::CheckReportResult(&def, &result, cancel) == Docwright::CALC_CANCELLED)
                    prepared = Docwright::CALC_CANCELLED;
                else
                    verdict = Docwright::LastVerdictReason();
            }
        } catch (...) {
            prepared = -1;
        }
    });
    // Stopped by the user: the result shown stays, and nothing went wrong.
    if (prepared == Docwright::CALC_CANCELLED) return;
    if (prepared != Docwright::CALC_OK) {
        // Data that could not be read is the data source's fault; a survey whose data was read but
        // gave no stable period is its settings' fault, and the source is not to blame.
        // A history file that stops short is named with what to do about it, as Print names it.
        const QString why = stopsShort.empty() ? CalcFailureText(def, failure) : QString::fromStdString(stopsShort);
        Message(DataUnread(def, failure) ? "REPORT_RESULT_NOT_EVALUATED" : "REPORT_RESULT_NOT_FOUND", QMessageBox::Warning,
                why.isEmpty() ? std::string() : "\n" + why.toStdString());
        return;
    }
    // The verdict is told, not chosen: the survey result stays what the engineer picked, and AUTO
    // goes on evaluating the data of every later run (a narrowed tolerance included).
    // The verdict stands, but it was reached on stable periods not found in the readings.
    if (!fallbacks.empty()) Message("REPORT_NO_STABLE_WINDOW", QMessageBox::Warning, NoWindowDetail(def, fallbacks));
    // A verdict picked by hand that the readings contradict is pointed out; TO BE DETERMINED
    // contradicts nothing.
    std::string chosen;
    if ((def.Result == VeskReportDef::RESULT_PASS || def.Result == VeskReportDef::RESULT_FAIL) && def.Result != result)
        chosen = "\n\n" + UiText("REPORT_RESULT_CHOSEN_PRINTS",
                                  "The report prints the survey result chosen on this page, %1; choose AUTO to "
                                  "print the evaluated one.")
                               .arg(result_->currentText())
                               .toStdString();
    if (result == VeskReportDef::RESULT_FAIL) {
        Message("REPORT_SURVEY_FAILED", QMessageBox::Warning, VerdictDetail(def, verdict) + chosen);
    } else {
        VeskPrompt::Ask(this, "REPORT_SURVEY_PASSED",
                        UiText("REPORT_SURVEY_PASSED",
                               "The survey passed: every survey thermocouple stayed within its tolerance in every "
                               "stable period.") +
                            QString::fromStdString(chosen),
                        QMessageBox::Ok, QMessageBox::Information);
    }
}

void CDlgPrinting::OnUpload()
{
    if (surveyData_ == nullptr) return;
    CSurveyData& def = *surveyData_;
    // Where the number is typed and what makes a report: no page calls either by these names.
    if (def.ReportNumber.empty()) {
        Message("REPORT_NUMBER_FOR_UPLOAD", QMessageBox::Warning,
                "\n" + UiText("MSG_UPLOAD_NEEDS_CERTIFICATE_NO",
                              "Type the report number as the certificate number on the Welcome Data Entry page, "
                              "or choose the SAT number on the Connection to the Central Database page, then "
                              "print the report again.")
                           .toStdString());
        return;
    }
    if (!def.ReportGenerated) {
        Message("GENERATE_REPORT_BEFORE_UPLOAD", QMessageBox::Warning,
                "\n" + UiText("MSG_UPLOAD_NEEDS_PRINT",
                              "Press Print on this page first: the upload sends the report the last Print made.")
                           .toStdString());
        return;
    }
    const VeskWizard::CentralLogin login{def.HostAddress, def.User, def.Pwd, def.DbName};
    // The central database is asked first: with none set up (the settings still the shipped ones)
    // the engineer was asked for history files with no word why, only to be told afterwards that
    // nothing could be sent. Off the GUI thread, as the upload: a server may take long to answer.
    bool reached = false;
    VeskShell::RunWithProgress(this, UiText("IDS_UPLOADING_REPORT", "Uploading the report to the central database..."),
                               false, [&](VeskShell::ProgressReporter&) { reached = VeskWizard::CentralReachable(login); });
    if (!reached) {
        VeskPrompt::Ask(this, "MSG_UPLOAD_CENTRAL_NOT_REACHED",
                        UiText("MSG_UPLOAD_CENTRAL_NOT_REACHED",
                               "The central database cannot be reached with the settings of the Connection to the "
                               "Central Database page (server \"%1\", database \"%2\"). Set them there, press Test "
                               "connection, then Upload again: the printed report stays ready to upload.")
                            .arg(QString::fromStdString(def.HostAddress), QString::fromStdString(def.DbName)),
                        QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    VeskPrompt::FileRequest request;
    request.caption = UiText("IDS_UPLOAD_PICK_HISTORY_FILES",
                             "Upload: the recorder history files (*.quvo) to send with the report (Cancel sends none)");
    request.filter = QStringLiteral("QUVO (*.quvo)");
    QStringList picked;
    std::vector<std::string> history;
    if (VeskPrompt::Prompt().OpenFiles(this, request, picked))
        for (const QString& path : picked) history.push_back(path.toStdString());
    // Packing the history files and waiting on the central database can take long: off the GUI
    // thread, which leaves the survey data alone while the modal progress dialog is up.
    std::string answer;
    VeskRdbm::UploadFailure why;
    VeskShell::RunWithProgress(this, UiText("IDS_UPLOADING_REPORT", "Uploading the report to the central database..."),
                               false, [&](VeskShell::ProgressReporter&) {
                                   answer = VeskWizard::UploadReport(def, login, history, &why);
                               });
    if (answer == "UPLOAD_COMPLETE") Message("UPLOAD_COMPLETE", QMessageBox::Information);
    else if (answer == "UPLOAD_FAILED") Message("UPLOAD_FAILED", QMessageBox::Warning, "\n\n" + UploadFailureText(why));
    else if (answer == "GENERATED_REPORT_SAVE_FAILED")
        Message("GENERATED_REPORT_SAVE_FAILED", QMessageBox::Warning,
                "\n\n" + UiText("MSG_GENERATED_REPORT_NOT_SAVED",
                                "The report could not be recorded in the configuration database: another program may "
                                "be writing to it, or it cannot be written. Nothing was uploaded; upload again in a "
                                "moment.")
                             .toStdString());
    else Message(answer.c_str());
}

void CDlgPrinting::OnSelectPrinter()
{
    const QStringList printers = PrinterNames();
    if (printers.isEmpty()) {
        // An empty list would leave the button doing nothing, with no word why.
        VeskPrompt::Ask(this, "MSG_NO_PRINTERS",
                        UiText("MSG_NO_PRINTERS",
                               "The print service (CUPS) lists no printers: it is not running, or no printer is set "
                               "up. Set up a printer in the system's printer settings or start the print service, "
                               "then choose it here. The report can still be written as a PDF file."),
                        QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    QString chosen = printer_->text();
    if (VeskPrompt::Prompt().Printer(this, UiText("IDS_SELECT_PRINTER", "Select printer"), printers, chosen) &&
        chosen.compare(printer_->text(), Qt::CaseInsensitive) != 0) {
        SetModified();
        printer_->setText(chosen);
    }
    UpdateOutputControls();
}

void CDlgPrinting::OnSelectPdfFolder()
{
    QString folder;
    if (!VeskPrompt::Prompt().Folder(this, UiText("IDS_SELECT_PDF_FOLDER", "Select the PDF folder"), pdfFolder_->text(), folder))
        return;
    while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
    if (folder.compare(pdfFolder_->text(), Qt::CaseInsensitive) != 0) {
        SetModified();
        pdfFolder_->setText(folder);
    }
}
