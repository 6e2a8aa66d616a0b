// What the printing page's runs tell the user: each outcome's message keys and arguments.
#include "VeskWizard/PrintingNotices.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <utility>

#include "Docwright/Builders.h"
#include "Docwright/FindingText.h"
#include "Docwright/ReportText.h"
#include "Docwright/SurveyCalc.h"
#include "Docwright/SurveyTime.h"
#include "IxorPlugin.h"
#include "VeskWizard/DataSourceModel.h"
#include "VeskWizard/PrintingRules.h"
#include "platform/paths.h"
#include "platform/systemtime.h"

namespace VeskWizard {

using ReportTessel::VeskReportDef;
namespace content = ReportTessel::content;
namespace target = ReportTessel::target;

const ResultChoice kResultChoices[4] = {
    {"SURVEY_RESULT_AUTO", "AUTO", VeskReportDef::RESULT_AUTO},
    {"SURVEY_RESULT_PASS", "PASS", VeskReportDef::RESULT_PASS},
    {"SURVEY_RESULT_FAILED", "FAILED", VeskReportDef::RESULT_FAIL},
    {"SURVEY_RESULT_DETERMINED", "TO BE DETERMINED", VeskReportDef::RESULT_TO_BE_DETERMINED},
};

RunPreparation PrepareReportRun(VeskReportDef& def, bool preview)
{
    if (preview || (def.ReportTargets & target::kPdf) != 0) MakeDefaultReportFolder(def.PdfFilePath);
    def.ReportGenerated = false;
    RunPreparation prepared{def.ReportTargets, def.Result == VeskReportDef::RESULT_AUTO};
    if (preview) def.ReportTargets = target::kPdf;
    OrderThermocouples(def);
    return prepared;
}

int EndReportRun(VeskReportDef& def, bool preview, const RunPreparation& prepared)
{
    if (preview) def.ReportTargets = prepared.savedTargets;
    // The creator writes its verdict into the definition; kept there, AUTO would have become the
    // engineer's choice, and the next run would print that verdict whatever the data then says.
    const int verdictOfRun = def.Result;
    if (prepared.automaticResult) def.Result = VeskReportDef::RESULT_AUTO;
    return verdictOfRun;
}

namespace {

const Phrase kNewLine = Literal("\n");

// Phrases one after another, as one argument.
Phrase Joined(Text parts)
{
    Phrase phrase;
    phrase.args = std::move(parts);
    return phrase;
}

Phrase Whole(long long value) { return Literal(std::to_string(value)); }

// The lines under "could not be read" that name each picture with why it was not read, and say
// what the user can do about them.
Text UnreadPicturesDetail(const std::vector<Generator::UnreadPicture>& pictures)
{
    Text detail;
    for (const Generator::UnreadPicture& picture : pictures) {
        // A file that opens in an image viewer may still be no form the report reads (WebP, HEIC,
        // TIFF, a JPEG renamed or cut short): the user has to be told it is the form.
        const Phrase why = picture.error != 0 ? Literal(picture.reason)
                                              : Ui("REPORT_PICTURE_NOT_DECODED",
                                                   "not a JPEG, PNG, GIF or BMP picture, or a damaged one");
        detail.insert(detail.end(), {kNewLine, Literal(picture.path + " ("), why, Literal(")")});
    }
    // A line apart: the advice is for every picture named above it.
    detail.insert(detail.end(),
                  {Literal("\n\n"), Ui("REPORT_PICTURES_CHOOSE_AGAIN",
                                       "Save each of them as a JPEG, PNG, GIF or BMP file where the report can read "
                                       "it, choose it again where it was chosen (TC Locations in Detail Data Entry, "
                                       "Thermal images, or Logo management in Initial Setup), and print again.")});
    return detail;
}

// The lines under "ticked but have no picture file" that name each such thermal image as the
// Thermal images page numbers it, and say where to choose its picture; empty when there is none.
// The report prints such an image's description over an empty frame, and nothing else tells why.
Text ThermalImagesWithoutPictureDetail(const VeskReportDef& def)
{
    if ((def.ReportContent & content::kThermalImages) == 0) return {};
    std::array<bool, 6> seen{};  // the page shows the first image of each slot only
    Text detail;
    for (const VeskReportDef::ThermalImage& image : def.ThermalImageList) {
        if (image.SequenceNumber < 0 || image.SequenceNumber >= static_cast<int>(seen.size())) continue;
        const std::size_t slot = static_cast<std::size_t>(image.SequenceNumber);
        if (seen[slot] || image.Enabled == 0) continue;
        seen[slot] = true;
        if (!image.Path.empty()) continue;
        detail.insert(detail.end(), {kNewLine, Ui("IDS_THERMAL_IMAGE_NUMBER", "Thermal image %1",
                                                  {Whole(image.SequenceNumber + 1)})});
        if (!image.Description.empty()) detail.push_back(Literal(" (" + image.Description + ")"));
    }
    if (detail.empty()) return {};
    detail.insert(detail.end(), {Literal("\n\n"), Ui("REPORT_THERMAL_IMAGES_CHOOSE_PICTURE",
                                                     "Choose each picture with the ... button beside it on the "
                                                     "Thermal images page, or untick the image there if it is not "
                                                     "wanted, and print again.")});
    return detail;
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
Text LogosWithoutPictureDetail(const VeskReportDef& def)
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
    Text detail;
    for (const auto& kind : kinds) {
        const auto logo = std::find_if(def.LogoList.begin(), def.LogoList.end(),
                                       [&](const VeskReportDef::LogoParam& l) { return l.Type == kind.type; });
        if (!kind.printed || logo == def.LogoList.end() || logo->Enabled == 0 || !logo->Path.empty()) continue;
        Phrase caption = Ui(kind.key, kind.english);
        caption.dropMnemonic = true;
        detail.insert(detail.end(), {kNewLine, caption});
    }
    if (detail.empty()) return {};
    detail.insert(detail.end(), {Literal("\n\n"), Ui("REPORT_LOGOS_CHOOSE_PICTURE",
                                                     "Choose each picture with the ... button beside it on the Logo "
                                                     "management tab of Initial Setup, or untick the logo there if it "
                                                     "is not wanted, and print again.")});
    return detail;
}

// True when the report's thermocouple locations page shows the appliance drawing, ticked on the
// TC Locations tab, without a picture file: an empty frame under its title, and nothing else
// tells why.
bool DrawingWithoutPicture(const VeskReportDef& def)
{
    return (def.ReportContent & content::kSummary) != 0 && def.AppliancePictureEnabled != 0 &&
           def.AppliancePicture.empty();
}

// The lines under a message that say which PDF file was not written, why, and what the user can
// do about it; empty when the PDF was not the trouble.
Text PdfFailureDetail(const Generator::PdfFailure& failure)
{
    if (failure.reason.empty()) return {};
    Text detail{kNewLine, Ui("REPORT_PDF_WRITE_REASON", "%1 could not be written: %2.",
                             {Literal(failure.path), Literal(failure.reason)})};
    // The report's own name is cut to fit the folder: a path too long is the folder's.
    if (failure.error == ENAMETOOLONG)
        detail.insert(detail.end(), {kNewLine, Ui("REPORT_PDF_NAME_TOO_LONG",
                                                  "The path is longer than the file system allows. Choose an output "
                                                  "folder with a shorter path.")});
    else if (failure.error != 0)
        detail.insert(detail.end(), {kNewLine, Ui("REPORT_PDF_CHOOSE_FOLDER",
                                                  "Choose an output folder that exists, that you may write to and "
                                                  "that has room for the report.")});
    return detail;
}

// The line under "could not be printed" that says what went wrong with the printer and what the
// user can do about it; empty when the printer was not the trouble.
Text PrintFailureDetail(const Generator::PrintFailure& failure)
{
    const Phrase printer = Literal(failure.printer);
    const Phrase reason = Literal(failure.reason);
    Phrase detail;
    switch (failure.kind) {
    case Generator::PrintFailure::NO_PRINTER:
        detail = failure.printer.empty()
                     ? Ui("REPORT_PRINT_NO_DEFAULT",
                          "The print service (CUPS) has no default printer, or it is not running. Choose a printer on "
                          "this page, or start the print service, then print again.")
                     : Ui("REPORT_PRINT_NO_PRINTER",
                          "The print service (CUPS) does not know the printer %1: it was removed, or the print service "
                          "is not running. Choose another printer on this page, or start the print service, then "
                          "print again.",
                          {printer});
        break;
    case Generator::PrintFailure::REFUSED:
        detail = Ui("REPORT_PRINT_REFUSED",
                    "The print service did not take the job for %1 (%2). Check that the print service (CUPS) is "
                    "running and that the printer accepts jobs, then print again.",
                    {printer, reason});
        break;
    case Generator::PrintFailure::ENDED:
        detail = Ui("REPORT_PRINT_JOB_ENDED",
                    "The job on %1 was cancelled or aborted before it was printed. Check the printer and its queue, "
                    "then print again.",
                    {printer});
        break;
    case Generator::PrintFailure::NOT_RENDERED:
        detail = Ui("REPORT_PRINT_NOT_RENDERED",
                    "The pages for the printer could not be written (%1). Make room in the temporary folder, then "
                    "print again.",
                    {reason});
        break;
    case Generator::PrintFailure::PRINTER_STOPPED:
        detail = Ui("REPORT_PRINT_PRINTER_STOPPED",
                    "The printer %1 is stopped (%2): the report waits in its queue and is printed once the printer is "
                    "resumed. Resume it in the print service (CUPS), or cancel the jobs there; printing again would "
                    "print the report twice.",
                    {printer, failure.reason.empty() ? Ui("REPORT_PRINT_NO_REASON", "no reason given") : reason});
        break;
    case Generator::PrintFailure::NONE:
        return {};
    }
    return {kNewLine, detail};
}

// The thermocouple of a tag as the channel setup page numbers it ("TC3", "CTC1"), with its
// channel; the tag's own text when no thermocouple reads it.
std::pair<Phrase, std::string> ThermocoupleOf(const VeskReportDef& def, const std::string& tag)
{
    for (const VeskReportDef::Thermocouple& tc : def.TcList) {
        if (Docwright::TcTagName(def, tc) != tag) continue;
        const bool control = tc.Type == VeskReportDef::Thermocouple::TYPE_CONTROL;
        const Phrase kind = control ? Ui("TABLE_CTC", "CTC") : Ui("TABLE_TC", "TC");
        return {Joined({kind, Whole(tc.SequenceNumber + 1)}), tc.Channel};
    }
    return {Literal(tag), std::string()};
}

// A time of the computations' results (an instant) as the report prints it: as the clock they were
// measured by shows it, with its pass where that clock shows it twice.
Phrase When(const Docwright::SurveyClock& clock, std::int64_t instant)
{
    return Literal(Docwright::InstantText(clock, instant));
}

// A band without lower limit keeps the lowest double as its lower end: it is named by its upper
// end alone.

bool OpenBelow(const Docwright::CalcFailure& failure) { return failure.Low == VeskReportDef::TemperatureRange::NO_LIMIT; }

Phrase SetpointValue(const VeskReportDef& def, int number)
{
    for (const VeskReportDef::Setpoint& sp : def.SetpointList)
        if (sp.SequenceNumber == number) return Number(sp.Value);
    return Whole(number + 1);
}

// The finding's thermocouple, setpoint and numbers as this page names them, for the words the
// report and the window share.
Docwright::FindingNames FindingNamesOf(const VeskReportDef& def, const Docwright::CalcFailure& failure,
                                       const Phrase& tc, const Phrase& channel)
{
    return {Render(Ui("REPORT_FAULT_TC_ON_CHANNEL", "%1 (channel %2)", {tc, channel})),
            Render(SetpointValue(def, failure.Setpoint)), [](double value) { return Render(Number(value)); }};
}

// The computation's own words (a history that stops short, an hour the clock repeats) name the
// thermocouple by the tag it is read from; every other text of this page names it by its number on
// the channel setup page and its channel, and so do these.
Text InComputationsWords(const VeskReportDef& def, const Docwright::CalcFailure& failure, const std::string& said)
{
    const auto [tc, channel] = ThermocoupleOf(def, failure.Tag);
    const std::string tag = Docwright::ReadName(failure.Tag);
    if (channel.empty() || tag.empty()) return {Literal(said)};
    const Phrase named = Ui("REPORT_FAULT_TC_ON_CHANNEL", "%1 (channel %2)", {tc, Literal(channel)});
    Text text;
    std::size_t from = 0;
    for (std::size_t at = said.find(tag); at != std::string::npos; at = said.find(tag, from)) {
        text.insert(text.end(), {Literal(said.substr(from, at - from)), named});
        from = at + tag.size();
    }
    text.push_back(Literal(said.substr(from)));
    return text;
}

// Whether the failure lies in reading the recorded data (rather than in the survey's settings).
bool DataUnread(const VeskReportDef& def, const Docwright::CalcFailure& failure)
{
    using Failure = Docwright::CalcFailure;
    if (failure.What == Failure::READ_FAILED) return !ThermocoupleOf(def, failure.Tag).second.empty();
    return failure.What == Failure::NONE || failure.What == Failure::SOURCE_FAILED ||
           failure.What == Failure::INDEX_NO_SPACE || failure.What == Failure::INDEX_NOT_WRITABLE ||
           failure.What == Failure::FOLDER_MISSING || failure.What == Failure::FOLDER_UNLISTABLE ||
           failure.What == Failure::FOLDER_EMPTY || failure.What == Failure::FOLDER_NO_ANSWER;
}

// A setpoint the furnace was to come back or down to after the one before it, which the readings
// after that hold never reach: the band itself was read earlier, so the setpoint is named by its
// row as well as its value (a repeated value names two rows) and the hold it was looked for after.
Phrase NoReturnText(const VeskReportDef& def, const Docwright::SurveyClock& clock, const Docwright::CalcFailure& failure, const Phrase& tc,
                    const Phrase& channel)
{
    const auto& list = def.SetpointList;
    const auto self = std::find_if(list.begin(), list.end(), [&](const VeskReportDef::Setpoint& sp) {
        return sp.SequenceNumber == failure.Setpoint;
    });
    const Phrase before = self != list.begin() && self != list.end() ? Number(std::prev(self)->Value) : Literal({});
    if (OpenBelow(failure))
        return Ui("REPORT_FAULT_NO_RETURN_BELOW",
                  "%1 (channel %2) never reads at or below %3 for setpoint %4 (row %5) after %6, where setpoint %7 "
                  "before it ends. Check the order of the setpoints on the setpoint page, and that the report end, "
                  "%8, lies after the last hold.",
                  {tc, channel, Number(failure.High), SetpointValue(def, failure.Setpoint), Whole(failure.Setpoint + 1),
                   When(clock, failure.After), before, DateTime(def.ReportEnd)});
    return Ui("REPORT_FAULT_NO_RETURN",
              "%1 (channel %2) never reads between %3 and %4 for setpoint %5 (row %6) after %7, where setpoint %8 "
              "before it ends. Check the order of the setpoints on the setpoint page, and that the report end, %9, "
              "lies after the last hold.",
              {tc, channel, Number(failure.Low), Number(failure.High), SetpointValue(def, failure.Setpoint),
               Whole(failure.Setpoint + 1), When(clock, failure.After), before, DateTime(def.ReportEnd)});
}

// The band a thermocouple never reaches, and what to check for it.
Phrase NoCrossingText(const VeskReportDef& def, const Docwright::SurveyClock& clock, const Docwright::CalcFailure& failure, const Phrase& tc,
                      const Phrase& channel)
{
    if (failure.Monitoring)
        return Ui("REPORT_FAULT_NO_MONITORING_CROSSING",
                  "%1 (channel %2) never comes within %3 of setpoint %4 (%5 to %6) in the report period. Check the "
                  "monitoring threshold on the stability criteria page, the thermocouple's channel, and that the "
                  "report period holds the whole survey.",
                  {tc, channel, Number(def.MonitoringThreshold), SetpointValue(def, failure.Setpoint),
                   Number(failure.Low), Number(failure.High)});
    if (failure.After != 0) return NoReturnText(def, clock, failure, tc, channel);
    if (OpenBelow(failure))
        return Ui("REPORT_FAULT_NO_CROSSING_BELOW",
                  "%1 (channel %2) never reads at or below %3 for setpoint %4 in the report period. Check the "
                  "setpoint and its tolerances on the setpoint page, the thermocouple's channel, and that the report "
                  "period holds the whole survey.",
                  {tc, channel, Number(failure.High), SetpointValue(def, failure.Setpoint)});
    return Ui("REPORT_FAULT_NO_CROSSING",
              "%1 (channel %2) never reads between %3 and %4 for setpoint %5 in the report period. Check the "
              "setpoint and its tolerances on the setpoint page, the thermocouple's channel, and that the report "
              "period holds the whole survey.",
              {tc, channel, Number(failure.Low), Number(failure.High), SetpointValue(def, failure.Setpoint)});
}

// The correction the computation adds to the readings of the tag's survey thermocouple at the
// failing setpoint (both factors in use together); 0 when none is added.
double CorrectionOf(const VeskReportDef& def, const std::string& tag, int setpoint)
{
    for (const VeskReportDef::Thermocouple& tc : def.TcList)
        if (tc.Type == VeskReportDef::Thermocouple::TYPE_NORMAL && Docwright::TcTagName(def, tc) == tag)
            return Docwright::CorrectionAt(def, tc.SequenceNumber, setpoint);
    return 0.0;
}

// The history file passed over in a stretch without readings, what is wrong with it and what to
// do, after a space; empty when none is known.
Text PassedFileText(const Docwright::CalcFailure& failure)
{
    const Fetchwell::ReadFault& file = failure.Passed;
    if (file.File.empty()) return {};
    const Phrase name = Literal(file.File);
    switch (file.Kind) {
    case HdaFaultKind::Empty:
        return {Literal(" "), Ui("REPORT_FAULT_PASSED_EMPTY",
                                 "The history file %1 of that time holds no readings: it is empty, or it was cut "
                                 "before its first reading. Copy it from the recorder again.",
                                 {name})};
    case HdaFaultKind::Unreadable:
        // A share that did not answer is no fault of the file's permissions: the advice differs.
        if (file.NoAnswer)
            return {Literal(" "), Ui("REPORT_FAULT_PASSED_NO_ANSWER",
                                     "The history file %1 of that time did not answer within a minute: the "
                                     "network share or disk that holds it, or the connection to it, stopped "
                                     "answering. Check the share and the connection, then press Print again.",
                                     {name})};
        return {Literal(" "), Ui("REPORT_FAULT_PASSED_UNREADABLE",
                                 "The history file %1 of that time cannot be read. Make it readable (check its "
                                 "permissions) or copy it from the recorder again.",
                                 {name})};
    case HdaFaultKind::Interrupted:
        return {Literal(" "), Ui("REPORT_FAULT_PASSED_INTERRUPTED",
                                 "The history file %1 of that time ends without being closed by the recorder (a power "
                                 "cut, or a file cut short). Copy the recorder's files again.",
                                 {name})};
    case HdaFaultKind::Missing:
        return {Literal(" "), Ui("REPORT_FAULT_PASSED_MISSING",
                                 "No history file of that time is in the folder (the readings go on in %1): one was "
                                 "lost in a copy, or the recorder was not recording. Copy the recorder's files again.",
                                 {name})};
    case HdaFaultKind::Paused:  // a data check's findings: no file is passed over for them
    case HdaFaultKind::Silent:
        return {};
    case HdaFaultKind::NoMemory:  // a file passed over is never one that memory stopped
    case HdaFaultKind::Damaged:
        break;
    }
    // Damaged past the stretch with no next start: it begins before the file before it ends, and
    // where its readings lie cannot be told; the whole set of files is what to copy again.
    if (Docwright::IsUnplacedFile(file, failure.Until))
        return {Literal(" "), Ui("REPORT_FAULT_PASSED_UNPLACED",
                                 "The history file %1 begins before the file before it ends: the files are out of "
                                 "the recorder's order, or its start is damaged, so where its readings lie cannot be "
                                 "told. Copy the recorder's files again.",
                                 {name})};
    return {Literal(" "), Ui("REPORT_FAULT_PASSED_DAMAGED",
                             "The history file %1 of that time is damaged, so its readings cannot be read. Copy it "
                             "from the recorder again.",
                             {name})};
}

// Which phase's data item the energy chart could not read, why as far as the survey tells, and where
// to choose another: the engine's own words named the item without the phase or a remedy.
Phrase EnergyItemText(const VeskReportDef& def, const Docwright::CalcFailure& failure)
{
    const std::vector<std::string>& items = def.EnergyTrendList;
    const auto at = std::find(items.begin(), items.end(), failure.Tag);
    const Phrase phase = Whole(std::distance(items.begin(), at) + 1);
    const Phrase item = Literal(failure.Tag);
    // Only what comes before the first full stop names the data source, and only DS1 and DS2 are.
    const int slot = failure.Tag.rfind("DS1.", 0) == 0 ? 0 : (failure.Tag.rfind("DS2.", 0) == 0 ? 1 : -1);
    if (slot < 0)
        return Ui("REPORT_FAULT_ENERGY_NO_SOURCE",
                  "Current, phase %1: the data item %2 names no data source: an item begins with DS1. or DS2. Choose "
                  "it with the ... button beside it on the Energy trends tab of Trends setup.",
                  {phase, item});
    // The survey opens a data source only for its thermocouples.
    const bool opened = std::any_of(def.TcList.begin(), def.TcList.end(),
                                    [slot](const VeskReportDef::Thermocouple& tc) { return tc.DataSourceType == slot; });
    if (!opened)
        return Ui("REPORT_FAULT_ENERGY_SOURCE_UNUSED",
                  "Current, phase %1: the data item %2 is on data source %3, which no thermocouple reads, so it is not "
                  "opened. Choose an item of the thermocouples' data source with the ... button on the Energy trends "
                  "tab of Trends setup.",
                  {phase, item, Whole(slot + 1)});
    return Ui("REPORT_FAULT_ENERGY_UNREAD",
              "Current, phase %1: the data item %2 could not be read from %3 to %4; its data source does not hold it, "
              "or holds no readings of it then. Choose it again with the ... button on the Energy trends tab of "
              "Trends setup, or check the report period.",
              {phase, item, DateTime(def.ReportStart), DateTime(def.ReportEnd)});
}

Phrase StableAfterEndText(const VeskReportDef& def, int setpoint)
{
    return Ui("REPORT_FAULT_STABLE_AFTER_END",
              "The stable period of setpoint %1 would end after the report end, %2. Choose a later report end on the "
              "data source page, or an earlier start or a shorter stable period on the stability criteria page.",
              {SetpointValue(def, setpoint), DateTime(def.ReportEnd)});
}

// What stopped the survey's computation and what the engineer can change, in the user's language;
// empty when the computation said no more than its error text.
Text CalcFailureText(const VeskReportDef& def, const Docwright::SurveyClock& clock, const Docwright::CalcFailure& failure)
{
    using Failure = Docwright::CalcFailure;
    const auto [tc, channelText] = ThermocoupleOf(def, failure.Tag);
    const Phrase channel = Literal(channelText);
    switch (failure.What) {
    case Failure::SOURCE_FAILED:
        return {Ui("REPORT_FAULT_SOURCE",
                   "The data source could not be opened. On the data source page, choose the folder or archive "
                   "database and press Connect.")};
    case Failure::READ_FAILED:
        if (channelText.empty())
            return {Ui("REPORT_FAULT_NO_CHANNEL",
                       "%1 has no channel. Choose its channel on the channel setup page, or remove the row.", {tc})};
        return {Ui("REPORT_FAULT_READ",
                   "The readings of %1 (channel %2) could not be read for the report period. On the data source page, "
                   "press Connect and check the instrument, group and report period; on the channel setup page, "
                   "choose a channel the group has.",
                   {tc, channel})};
    case Failure::FOLDER_MISSING:
        return {Ui("REPORT_FAULT_FOLDER_MISSING",
                   "The history folder %1 does not exist. On the data source page, choose the folder the recorder's "
                   "files were copied into and press Connect.",
                   {Literal(failure.Folder)})};
    case Failure::FOLDER_UNLISTABLE:
        return {Ui("REPORT_FAULT_FOLDER_UNLISTABLE",
                   "The history folder %1 cannot be listed: it is no folder, or this user may not read it. Choose the "
                   "right folder on the data source page, or let this user read it.",
                   {Literal(failure.Folder)})};
    case Failure::FOLDER_EMPTY:
        return {Ui("REPORT_FAULT_FOLDER_EMPTY",
                   "The history folder %1 holds no history files. Copy the recorder's files into it, or choose the "
                   "folder that holds them on the data source page.",
                   {Literal(failure.Folder)})};
    case Failure::FOLDER_NO_ANSWER:
        return {Ui("REPORT_FAULT_FOLDER_NO_ANSWER",
                   "The history folder %1 did not answer within a minute: the network share or disk that holds "
                   "it, or the connection to it, stopped answering. Check the share and the connection, then "
                   "press Print again.",
                   {Literal(failure.Folder)})};
    case Failure::INDEX_NO_SPACE:
        return {Ui("REPORT_FAULT_INDEX_NO_SPACE",
                   "The history folder %1 could not be read: the disk that holds it is full, so the index of its files "
                   "could not be written there. Free space on that disk, then try again.",
                   {Literal(failure.Folder)})};
    case Failure::INDEX_NOT_WRITABLE:
        // The folder may be writable and the index file alone not (copied from a read-only medium):
        // the file is named, so the engineer knows what to mend.
        return {Ui("REPORT_FAULT_INDEX_NOT_WRITABLE",
                   "The history folder %1 could not be read: its index file %2 could not be written, because the "
                   "folder or that file is read-only or this user may not write to it. Make both writable for this "
                   "user, then try again.",
                   {Literal(failure.Folder), Literal(platform::JoinPath(failure.Folder, kHistoryIndexFileName))})};
    case Failure::NO_THERMOCOUPLES:
        return {Ui("REPORT_FAULT_NO_TCS",
                   "The survey has no survey thermocouples. Add them on the channel setup page and choose their "
                   "channels.")};
    case Failure::NO_CROSSING: {
        Text text{NoCrossingText(def, clock, failure, tc, channel)};
        if (failure.Until != 0)
            text.insert(text.end(), {Literal(" "), Ui("REPORT_FAULT_READINGS_STOP",
                                                      "Its readings stop at %1: it stopped reporting there, or its "
                                                      "readings were marked bad.",
                                                      {When(clock, failure.Until)})});
        // The bands are met by the corrected readings: a mistyped factor (a reading from the
        // certificate, a misplaced point) keeps a good thermocouple out of every band.
        const double correction = CorrectionOf(def, failure.Tag, failure.Setpoint);
        if (correction == 0.0) return text;
        text.insert(text.end(), {Literal(" "), Ui("REPORT_FAULT_CORRECTED",
                                                  "Its readings are corrected by %1 at this setpoint: check its "
                                                  "correction factors on the detail data page as well.",
                                                  {Number(correction)})});
        return text;
    }
    case Failure::STABLE_AFTER_END:
        return {StableAfterEndText(def, failure.Setpoint)};
    case Failure::STABLE_BEFORE_CROSSING:
        return {Ui("REPORT_FAULT_STABLE_BEFORE_CROSSING",
                   "The Real Time start of setpoint %1, %2, lies before the furnace reached that setpoint: its survey "
                   "thermocouples first came within %3 to %4 at %5. Pick a later start on the stability criteria page, "
                   "or choose Elapsed Time or Analysis Time there.",
                   {SetpointValue(def, failure.Setpoint), When(clock, failure.After), Number(failure.Low),
                    Number(failure.High), When(clock, failure.Until)})};
    case Failure::READINGS_MISSING: {
        // Where the stretch lies decides what can mend it: a stable period can be placed where
        // the readings are, the way the furnace came to a setpoint only recorded again.
        const Phrase from = When(clock, failure.After);
        const Phrase until = When(clock, failure.Until);
        const Phrase setpoint = SetpointValue(def, failure.Setpoint);
        const Phrase crossing = When(clock, failure.Crossing);
        Text text;
        const Text passed = PassedFileText(failure);
        switch (failure.Where) {
        case Failure::IN_HOLD: {
            // In the report's words: the stretch, then the Real Time starts that can still judge
            // the setpoint, or that none can.
            const Docwright::FindingNames names = FindingNamesOf(def, failure, tc, channel);
            if (passed.empty()) {
                text = {Literal(Docwright::ReadingsGapText(failure, names, clock) + " " +
                                Docwright::HoldBreakText(failure, names, def.StablePeriod, clock))};
                break;
            }
            // The file told after it carries its own advice: the report's words would send the
            // engineer to copy the files twice over, once on a condition the file already meets.
            text = {Literal(Docwright::ReadingsGapText(failure, names, clock) + " "),
                    Ui("REPORT_FAULT_HOLD_BREAK_FILE",
                       "Setpoint %1 is held then, and its stable period cannot be judged without them.", {setpoint})};
            text.insert(text.end(), passed.begin(), passed.end());
            text.insert(text.end(), {Literal(" "), Ui("REPORT_FAULT_HOLD_BREAK_OR_START",
                                                      "Or choose a Real Time start for setpoint %1 where they were "
                                                      "recorded, on the stability criteria page.",
                                                      {setpoint})});
            return text;
        }
        case Failure::ON_RAMP:
            text = {failure.Every
                        ? Ui("REPORT_FAULT_READINGS_MISSING_RAMP_ALL",
                             "No survey thermocouple has readings from %1 to %2, while the furnace comes to setpoint %3 "
                             "(it came within the monitoring threshold at %4): an overshoot of the tolerance band may "
                             "lie unseen there.",
                             {from, until, setpoint, crossing})
                        : Ui("REPORT_FAULT_READINGS_MISSING_RAMP",
                             "%1 (channel %2) has no readings from %3 to %4, while the furnace comes to setpoint %5 (it "
                             "came within the monitoring threshold at %6): an overshoot of the tolerance band may lie "
                             "unseen there.",
                             {tc, channel, from, until, setpoint, crossing}),
                    Literal(" "),
                    Ui("REPORT_FAULT_RAMP_ADVICE",
                       "Copy the recorder's files again if a file of that time is missing or damaged. If the recorder "
                       "did not record then, setpoint %1 cannot be judged from this recording: take it out on the "
                       "setpoint page, or record the survey again.",
                       {setpoint})};
            break;
        case Failure::AT_CROSSING:
            // A file out of order may hold the readings of that stretch, somewhere: that none
            // are there is not known, only that the crossing is not among the readings placed.
            if (!failure.Passed.File.empty() && Docwright::IsUnplacedFile(failure.Passed, failure.Until)) {
                text = {Ui("REPORT_FAULT_CROSSING_UNPLACED",
                           "The readings of %1 (channel %2) from %3 to %4 do not show the furnace coming to setpoint "
                           "%5, and a file out of order may hold when it did: its ramp-up, overshoot and stable "
                           "period rest on that, so it cannot be judged.",
                           {tc, channel, from, until, setpoint})};
                break;
            }
            text = {Ui("REPORT_FAULT_READINGS_MISSING_CROSSING",
                       "%1 (channel %2) has no readings from %3 to %4, where the furnace may have come to setpoint "
                       "%5: its ramp-up, overshoot and stable period rest on when it did, so it cannot be judged.",
                       {tc, channel, from, until, setpoint})};
            break;
        case Failure::AT_LEAVE: {
            // The setpoint after it is looked for and timed from the leave: that one is what
            // cannot be judged, and no copy of the files holds readings the recorder marked bad.
            const VeskReportDef::Setpoint* after = Docwright::SetpointAfter(def, failure.Setpoint);
            const Phrase next = after != nullptr ? SetpointValue(def, after->SequenceNumber) : setpoint;
            text = {Ui("REPORT_FAULT_READINGS_MISSING_LEAVE",
                       "%1 (channel %2) has no readings from %3 to %4, where the furnace may have left setpoint %5: "
                       "setpoint %6 is measured from when it did, so it cannot be judged. "
                       "Take setpoint %5 out on the setpoint page, or record the survey again.",
                       {tc, channel, from, until, setpoint, next})};
            break;
        }
        case Failure::FROM_START:
            text = {Ui("REPORT_FAULT_READINGS_MISSING_START",
                       "The readings of %1 (channel %2) begin only at %3, after the furnace came within the monitoring "
                       "threshold of setpoint %4 at %5: how it came to that setpoint is not in them.",
                       {tc, channel, until, setpoint, crossing}),
                    Literal(" "),
                    Ui("REPORT_FAULT_START_ADVICE",
                       "Check the thermocouple's channel on the channel setup page, and copy the recorder's files "
                       "again if a file of that time is missing.")};
            break;
        }
        text.insert(text.end(), passed.begin(), passed.end());
        return text;
    }
    case Failure::CROSSING_UNSEEN: {
        Text text;
        if (failure.FirstReading) {
            // Already there when the period begins: an earlier report start shows the approach,
            // unless the files of that time are what is missing.
            text = {Ui("REPORT_FAULT_CROSSING_AT_FIRST_READING",
                       "%1 (channel %2) reads %3 at %4, its first reading from %5 on, already within %6 to %7 for "
                       "setpoint %8: the furnace reached that setpoint before, and its figures would come from the "
                       "readings of another stretch.",
                       {tc, channel, Number(failure.Reading), When(clock, failure.Until), When(clock, failure.After),
                        Number(failure.Low), Number(failure.High), SetpointValue(def, failure.Setpoint)})};
            if (failure.Passed.File.empty())
                text.insert(text.end(),
                            {Literal(" "), Ui("REPORT_FAULT_CROSSING_EARLIER_START",
                                              "Choose a report start before the furnace reached setpoint %1 on the "
                                              "data source page.",
                                              {SetpointValue(def, failure.Setpoint)})});
            // A factor typed wrongly puts a cold furnace within the band at its first reading.
            if (const double correction = CorrectionOf(def, failure.Tag, failure.Setpoint); correction != 0.0)
                text.insert(text.end(), {Literal(" "), Ui("REPORT_FAULT_CORRECTED",
                                                          "Its readings are corrected by %1 at this setpoint: check "
                                                          "its correction factors on the detail data page as well.",
                                                          {Number(correction)})});
        } else {
            text = {Ui("REPORT_FAULT_CROSSING_UNSEEN",
                       "%1 (channel %2) has no readings from %3 to %4, and the next is within %5 to %6 for setpoint %7: "
                       "when it got there is not known.",
                       {tc, channel, When(clock, failure.After), When(clock, failure.Until), Number(failure.Low),
                        Number(failure.High), SetpointValue(def, failure.Setpoint)})};
            // A file of that time missing or damaged is told after it, with its advice; without
            // one nothing of this thermocouple was recorded then, and copying the files again
            // changes nothing. The others may well have been recorded: the recorder is not said to
            // have stopped.
            if (failure.Passed.File.empty())
                text.insert(text.end(),
                            {Literal(" "), Ui("REPORT_FAULT_CROSSING_NOT_RECORDED",
                                              "None of its readings were recorded then, or they were marked bad: "
                                              "setpoint %1 cannot be judged from this recording. Take setpoint %1 "
                                              "out on the setpoint page, or record the survey again.",
                                              {SetpointValue(def, failure.Setpoint)})});
        }
        const Text passed = PassedFileText(failure);
        text.insert(text.end(), passed.begin(), passed.end());
        return text;
    }
    case Failure::CROSSED_BEFORE_START:
        // When the furnace came within the band is in the readings before the period: a start
        // before then holds the approach.
        return CrossedBeforeStartText(tc, channelText, failure.Low, failure.High, SetpointValue(def, failure.Setpoint),
                                      When(clock, failure.After), failure.Reading, When(clock, failure.Until));
    case Failure::FILES_BEFORE_MISSING:
        return {Ui("REPORT_FAULT_FILES_BEFORE_MISSING",
                   "The recording of %1 (channel %2) begins at %3 in the history file %4, already within %5 to %6, the "
                   "monitoring band of setpoint %7 (it reads %8): the files the recorder wrote before it, which hold "
                   "the approach, are not in the folder.",
                   {tc, channel, When(clock, failure.Until), Literal(failure.Passed.File), Number(failure.Low),
                    Number(failure.High), SetpointValue(def, failure.Setpoint), Number(failure.Reading)}),
                Literal(" "),
                Ui("REPORT_FAULT_FILES_BEFORE_ADVICE",
                   "Copy the recorder's files again, or take setpoint %1 out on the setpoint page.",
                   {SetpointValue(def, failure.Setpoint)})};
    case Failure::HOLD_NOT_RECORDED:
        // Neither the approach nor the hold is in the recording, which is whole: in the report's
        // words, with what can work.
        return {Literal(Docwright::HoldNotRecordedText(failure, FindingNamesOf(def, failure, tc, channel), clock))};
    case Failure::READINGS_TWICE:
        return {Ui("REPORT_FAULT_READINGS_TWICE",
                   "%1 (channel %2) has two different readings at %3 while setpoint %4 is held: the recorder's clock "
                   "was set back there. Choose a Real Time start after the step on the stability criteria page, or "
                   "record the survey again.",
                   {tc, channel, When(clock, failure.After), SetpointValue(def, failure.Setpoint)})};
    case Failure::ENERGY_ITEM_UNREAD:
        return {EnergyItemText(def, failure)};
    case Failure::ENERGY_ITEM_COUNT:
        // Only three boxes show on the tab, so the extra items cannot be seen there; storing the tab
        // keeps just the three shown.
        return {Ui("REPORT_FAULT_ENERGY_ITEM_COUNT",
                   "The energy trend takes 3 data items, one for each phase, but the survey holds %1. Open the Energy "
                   "trends tab of Trends setup, check the three items shown and go back to the printing page: only "
                   "those three are kept.",
                   {Whole(failure.Setpoint)})};
    case Failure::REPEATED_CLOCK:  // the computation's own text says it (AfterReportRun, AfterResultCheck)
    case Failure::NONE:
        break;
    }
    return {};
}

// The reading that failed the survey, where and when, under the message that it failed; empty
// when the evaluation named none.
Text VerdictDetail(const VeskReportDef& def, const Docwright::SurveyClock& clock, const Docwright::VerdictReason& reason)
{
    using Reason = Docwright::VerdictReason;
    const auto [tc, channel] = ThermocoupleOf(def, reason.Tag);
    // The four rules on readings name the same things in one order: thermocouple, channel, reading,
    // time, setpoint, limit.
    const auto reading = [&, tc = tc, channel = channel](const char* key, const char* english) {
        return Ui(key, english,
                  {tc, Literal(channel), Number(reason.Reading), When(clock, reason.Time), SetpointValue(def, reason.Setpoint),
                   Number(reason.Limit)});
    };
    Text text{kNewLine};
    switch (reason.What) {
    case Reason::ABOVE_BAND:
        text.push_back(reading("REPORT_VERDICT_ABOVE_BAND",
                               "%1 (channel %2) reads %3 at %4 while setpoint %5 is held, above its upper tolerance "
                               "limit of %6."));
        break;
    case Reason::BELOW_BAND:
        text.push_back(reading("REPORT_VERDICT_BELOW_BAND",
                               "%1 (channel %2) reads %3 at %4 while setpoint %5 is held, below its lower tolerance "
                               "limit of %6."));
        break;
    case Reason::OVERSHOOT:
        text.push_back(reading("REPORT_VERDICT_OVERSHOOT",
                               "%1 (channel %2) reads %3 at %4 while the furnace heats up to setpoint %5, above its "
                               "upper tolerance limit of %6: the furnace overshoots the tolerance band."));
        break;
    case Reason::UNDERSHOOT:
        text.push_back(reading("REPORT_VERDICT_UNDERSHOOT",
                               "%1 (channel %2) reads %3 at %4 while the furnace cools down to setpoint %5, below its "
                               "lower tolerance limit of %6: the furnace undershoots the tolerance band."));
        break;
    case Reason::STABLE_AFTER_END:
        text.push_back(StableAfterEndText(def, reason.Setpoint));
        break;
    case Reason::NONE:
        return {};
    }
    // The limits are met by corrected readings: the reading named is not the one recorded.
    if (const double correction = CorrectionOf(def, reason.Tag, reason.Setpoint); correction != 0.0 && !reason.Tag.empty())
        text.insert(text.end(), {Literal(" "), Ui("REPORT_VERDICT_CORRECTED",
                                                  "The reading includes its correction of %1 at this setpoint.",
                                                  {Number(correction)})});
    return text;
}

// The lines under the warning that automatic searches found no stable period: each setpoint with
// the time it was judged from, then what to change.
Text NoWindowDetail(const VeskReportDef& def, const Docwright::SurveyClock& clock,
                    const std::vector<Docwright::WindowFallback>& fallbacks)
{
    Text lines;
    for (const Docwright::WindowFallback& fallback : fallbacks)
        lines.insert(lines.end(), {kNewLine, Ui("IDS_NO_STABLE_WINDOW_SETPOINT", "Setpoint %1: judged from %2",
                                                {SetpointValue(def, fallback.Setpoint), When(clock, fallback.StableStart)})});
    lines.insert(lines.end(), {kNewLine, Ui("IDS_NO_STABLE_WINDOW_REMEDY",
                                            "Choose a shorter stable period, or a Real Time or Elapsed Time start, on "
                                            "the stability criteria page.")});
    return lines;
}

// The lines under the notice that readings are missing before a setpoint's crossing: each setpoint
// with the thermocouple, the stretch and the history file passed over there, when one was.
Text RampBreakDetail(const VeskReportDef& def, const Docwright::SurveyClock& clock,
                     const std::vector<Docwright::RampBreak>& breaks)
{
    Text lines;
    for (const Docwright::RampBreak& ramp : breaks) {
        const auto [tc, channel] = ThermocoupleOf(def, ramp.Tag);
        const Phrase setpoint = SetpointValue(def, ramp.Setpoint);
        lines.push_back(kNewLine);
        if (ramp.Approach)
            lines.push_back(Ui("REPORT_RAMP_APPROACH_NOT_RECORDED",
                               "Setpoint %1: the recording begins at %2 with the furnace there already (%3, channel "
                               "%4, reads %5): how it came to that setpoint was not recorded, so its ramp-up time "
                               "reads Not recorded.",
                               {setpoint, When(clock, ramp.Until), tc, Literal(channel), Number(ramp.Reading)}));
        else if (ramp.Every && !ramp.FromStart)
            lines.push_back(Ui("REPORT_RAMP_BREAK_ALL",
                               "Setpoint %1: no survey thermocouple has readings from %2 to %3, on the way there: the "
                               "recorder recorded nothing then.",
                               {setpoint, When(clock, ramp.After), When(clock, ramp.Until)}));
        else if (ramp.FromStart)
            lines.push_back(Ui("REPORT_RAMP_BREAK_FROM_START",
                               "Setpoint %1: the readings of %2 (channel %3) begin only at %4, after the report start.",
                               {setpoint, tc, Literal(channel), When(clock, ramp.Until)}));
        else
            lines.push_back(Ui("REPORT_RAMP_BREAK",
                               "Setpoint %1: %2 (channel %3) has no readings from %4 to %5, on the way there.",
                               {setpoint, tc, Literal(channel), When(clock, ramp.After), When(clock, ramp.Until)}));
        if (!ramp.Passed.File.empty())
            lines.insert(lines.end(), {Literal(" "), Ui("REPORT_RAMP_BREAK_FILE", "History file: %1",
                                                        {Literal(ramp.Passed.File)})});
    }
    return lines;
}

Text Join(Text a, const Text& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Faults of the recorded readings themselves (a stretch without readings, a damaged or missing
// file, a clock set back, a band never reached, a hold not recorded): no setting is incomplete,
// and a lead-in sending the engineer to check the settings sent them looking in the wrong place.
bool RecordingAtFault(const Docwright::CalcFailure& failure)
{
    using Failure = Docwright::CalcFailure;
    // A furnace that never comes within a band is not counted here: a monitoring threshold, a
    // channel or a period chosen wrongly gives it as often as the recording does, and its text
    // leads with those settings.
    switch (failure.What) {
    case Failure::READINGS_MISSING:
    case Failure::READINGS_TWICE:
    case Failure::CROSSING_UNSEEN:
    case Failure::FILES_BEFORE_MISSING:
    case Failure::HOLD_NOT_RECORDED:
        return true;
    default:
        return false;
    }
}

RunStep Tell(Notice notice) { return {RunStep::Tell, std::move(notice), {}}; }
RunStep Open(const std::string& pdf) { return {RunStep::OpenPdf, {}, pdf}; }

}  // namespace

std::vector<RunStep> AfterReportRun(VeskReportDef& def, const RunOutcome& outcome, bool preview,
                                    const RunPreparation& prepared, int verdictOfRun)
{
    using Icon = NoticeIcon;
    std::vector<RunStep> steps;
    if (outcome.generatorException) return {Tell({"VESK_EXCEPTION", Icon::Critical, {Literal(outcome.exceptionText)}})};
    if (outcome.otherException) return {Tell(Said("UNHANDLED_GENERATE_ERROR", Icon::Critical))};
    // The user stopped it: nothing of the run is kept, and there is nothing to warn about.
    if (outcome.createRc == Docwright::CALC_CANCELLED || outcome.generateRc == Generator::GENERATE_CANCELLED) return {};
    if (outcome.createRc == Docwright::CALC_HISTORY_STOPS_SHORT)
        // Not a settings problem: the recorded files themselves end short, and the text says where.
        return {Tell(Said("REPORT_HISTORY_STOPS_SHORT", Icon::Warning,
                          Join({kNewLine}, InComputationsWords(def, outcome.createFailure, outcome.createError))))};
    if (outcome.createRc != Docwright::CALC_OK) {
        // What to change, when the computation says; else its own words.
        // A repeated hour is worded by the computation, with what to choose.
        const Text why = outcome.createFailure.What == Docwright::CalcFailure::REPEATED_CLOCK
                             ? InComputationsWords(def, outcome.createFailure, outcome.createError)
                             : CalcFailureText(def, outcome.clock, outcome.createFailure);
        Text detail;
        if (!why.empty()) detail = Join({kNewLine}, why);
        else if (!outcome.createError.empty())
            detail = {kNewLine, Ui("REPORT_LAST_ERROR", "Last error string is:"), Literal(" " + outcome.createError)};
        return {Tell(Said(RecordingAtFault(outcome.createFailure) ? "REPORT_RECORDING_NO_REPORT" : "DATA_CFG_NOT_COMPLETE",
                          Icon::Warning, detail))};
    }
    // The report is made, but its stable periods there were not found in the readings: the
    // engineer learns which and what to change before the report goes out.
    if (!outcome.fallbacks.empty())
        steps.push_back(Tell(Said("REPORT_NO_STABLE_WINDOW", Icon::Warning, NoWindowDetail(def, outcome.clock, outcome.fallbacks))));
    // Readings missing before a crossing hold no figure, but the engineer should know the
    // recording has a break before the report goes out.
    if (!outcome.rampBreaks.empty())
        steps.push_back(Tell(Said("REPORT_RAMP_BREAKS", Icon::Information, RampBreakDetail(def, outcome.clock, outcome.rampBreaks))));
    // An automatic result that comes out failed is told with its reason: the report only says FAILED.
    if (prepared.automaticResult && verdictOfRun == VeskReportDef::RESULT_FAIL)
        steps.push_back(Tell(Said("REPORT_SURVEY_FAILED", Icon::Warning, VerdictDetail(def, outcome.clock, outcome.verdict))));
    if (!outcome.unreadPictures.empty())
        steps.push_back(Tell(Said("REPORT_PICTURES_NOT_READ", Icon::Warning, UnreadPicturesDetail(outcome.unreadPictures))));
    if (const Text detail = ThermalImagesWithoutPictureDetail(def); !detail.empty())
        steps.push_back(Tell(Said("REPORT_THERMAL_IMAGES_NO_PICTURE", Icon::Warning, detail)));
    if (NoTrendChartsComeOut(def)) steps.push_back(Tell(Said("REPORT_NO_TREND_CHARTS", Icon::Warning)));
    if (const Text detail = LogosWithoutPictureDetail(def); !detail.empty())
        steps.push_back(Tell(Said("REPORT_LOGOS_NO_PICTURE", Icon::Warning, detail)));
    if (DrawingWithoutPicture(def))
        steps.push_back(Tell(Said("REPORT_DRAWING_NO_PICTURE", Icon::Warning,
                                  {Literal("\n\n"), Ui("REPORT_DRAWING_CHOOSE_PICTURE",
                                                       "Choose the picture with the ... button beside it there, or "
                                                       "untick Show the drawing if it is not wanted, and print again.")})));
    const std::string& pdf = outcome.pdfPath;
    if (preview) {
        if (outcome.generateRc == Generator::GENERATE_OK) steps.push_back(Open(pdf));
        else steps.push_back(Tell(Said("REPORT_PREVIEW_FAILED", Icon::Critical, PdfFailureDetail(outcome.pdfFailure))));
        return steps;
    }
    // Where the PDF went, when one was asked for and written: the user finds the file by it.
    const bool pdfWritten = (def.ReportTargets & target::kPdf) != 0 && !pdf.empty() &&
                            (outcome.generateRc == Generator::GENERATE_OK ||
                             outcome.generateRc == Generator::GENERATE_PRINT_FAILED);
    // A file that took the chosen name while the pages were written sent the PDF to the next one.
    if (pdfWritten) def.OutputFileName = pdf;
    Text writtenTo;
    if (pdfWritten) writtenTo = {kNewLine, Ui("REPORT_PDF_WRITTEN_TO", "The PDF file is %1", {Literal(pdf)})};
    switch (outcome.generateRc) {
    case Generator::GENERATE_OK:
        def.GenerationTime = platform::NowLocal();
        def.ReportGenerated = true;
        // The upload sends the file OutputFileName names and refuses one it cannot read, so a
        // report that went to the printer only must not name the PDF it never wrote: empty, the
        // report is uploaded without a PDF. Recorded here rather than read from the targets at
        // upload time, which the page may have changed since.
        if (!pdfWritten) def.OutputFileName.clear();
        if (def.OpenPdf != 0 && pdfWritten) steps.push_back(Open(pdf));
        // Jobs waiting on a stopped printer are no printed report: said even when the PDF opened.
        if (outcome.printFailure.kind == Generator::PrintFailure::PRINTER_STOPPED)
            steps.push_back(Tell(Said("REPORT_GENERATION_COMPLETE", Icon::Warning,
                                      Join(PrintFailureDetail(outcome.printFailure), writtenTo))));
        else if (def.OpenPdf == 0 || !pdfWritten)
            steps.push_back(Tell(Said("REPORT_GENERATION_COMPLETE", Icon::Information, writtenTo)));
        break;
    case Generator::GENERATE_PRINT_FAILED:
        if (def.OpenPdf != 0 && pdfWritten) steps.push_back(Open(pdf));
        steps.push_back(
            Tell(Said("REPORT_PRINT_FAILED", Icon::Warning, Join(PrintFailureDetail(outcome.printFailure), writtenTo))));
        break;
    case Generator::GENERATE_PDF_FAILED:
        steps.push_back(Tell(Said("REPORT_PDF_NOT_WRITTEN", Icon::Warning, PdfFailureDetail(outcome.pdfFailure))));
        break;
    default:
        steps.push_back(Tell(Said("REPORT_GENERATION_FAILED", Icon::Critical,
                                  Join(PdfFailureDetail(outcome.pdfFailure), PrintFailureDetail(outcome.printFailure)))));
        break;
    }
    return steps;
}

std::vector<Notice> AfterResultCheck(const VeskReportDef& def, const ResultOutcome& outcome)
{
    using Icon = NoticeIcon;
    // Stopped by the user: the result shown stays, and nothing went wrong.
    if (outcome.prepared == Docwright::CALC_CANCELLED) return {};
    if (outcome.prepared != Docwright::CALC_OK) {
        // Data that could not be read is the data source's fault; a survey whose data was read but
        // gave no stable period is its settings' fault, and the source is not to blame.
        // A history file that stops short is named with what to do about it, as Print names it.
        const Text why = outcome.stopsShort.empty() ? CalcFailureText(def, outcome.clock, outcome.failure)
                                                    : InComputationsWords(def, outcome.failure, outcome.stopsShort);
        return {Said(DataUnread(def, outcome.failure) ? "REPORT_RESULT_NOT_EVALUATED" : "REPORT_RESULT_NOT_FOUND",
                     Icon::Warning, why.empty() ? Text{} : Join({kNewLine}, why))};
    }
    std::vector<Notice> notices;
    // The verdict is told, not chosen: the survey result stays what the engineer picked, and AUTO
    // goes on evaluating the data of every later run (a narrowed tolerance included).
    // The verdict stands, but it was reached on stable periods not found in the readings.
    if (!outcome.fallbacks.empty())
        notices.push_back(Said("REPORT_NO_STABLE_WINDOW", Icon::Warning, NoWindowDetail(def, outcome.clock, outcome.fallbacks)));
    // A verdict picked by hand that the readings contradict is pointed out; TO BE DETERMINED
    // contradicts nothing.
    Text chosen;
    if ((def.Result == VeskReportDef::RESULT_PASS || def.Result == VeskReportDef::RESULT_FAIL) &&
        def.Result != outcome.result) {
        const auto choice = std::find_if(std::begin(kResultChoices), std::end(kResultChoices),
                                         [&](const ResultChoice& c) { return c.value == def.Result; });
        chosen = {Literal("\n\n"), Ui("REPORT_RESULT_CHOSEN_PRINTS",
                                      "The report prints the survey result chosen on this page, %1; choose AUTO to "
                                      "print the evaluated one.",
                                      {Ui(choice->key, choice->english)})};
    }
    if (outcome.result == VeskReportDef::RESULT_FAIL)
        notices.push_back(Said("REPORT_SURVEY_FAILED", Icon::Warning, Join(VerdictDetail(def, outcome.clock, outcome.verdict), chosen)));
    else
        notices.push_back({"REPORT_SURVEY_PASSED", Icon::Information,
                           Join({Ui("REPORT_SURVEY_PASSED",
                                    "The survey passed: every survey thermocouple stayed within its tolerance in every "
                                    "stable period.")},
                                chosen)});
    return notices;
}

std::vector<Notice> NoticesBeforeUpload(const VeskReportDef& def, const std::optional<UploadedReport>& uploaded)
{
    // Where the number is typed and what makes a report: no page calls either by these names.
    if (def.ReportNumber.empty())
        return {Said("REPORT_NUMBER_FOR_UPLOAD", NoticeIcon::Warning,
                     {kNewLine, Ui("MSG_UPLOAD_NEEDS_CERTIFICATE_NO",
                                   "Type the report number as the certificate number on the Welcome Data Entry page, or "
                                   "choose the SAT number on the Connection to the Central Database page, then print "
                                   "the report again.")})};
    // The report of the last Print went up: "print first" would read as if it had not.
    if (!def.ReportGenerated && uploaded && uploaded->number == def.ReportNumber)
        return {{"MSG_REPORT_ALREADY_UPLOADED", NoticeIcon::Information,
                 {Ui("MSG_REPORT_ALREADY_UPLOADED",
                     "Report %1, printed at %2, is uploaded: the central database holds it. Upload sends each printed "
                     "report once. To send the survey again, press Print on this page, then Upload: the new report "
                     "takes the place of the one the central database holds.",
                     {Literal(uploaded->number), DateTime(uploaded->printed)})}}};
    if (!def.ReportGenerated)
        return {Said("GENERATE_REPORT_BEFORE_UPLOAD", NoticeIcon::Warning,
                     {kNewLine, Ui("MSG_UPLOAD_NEEDS_PRINT",
                                   "Press Print on this page first: the upload sends the report the last Print made.")})};
    return {};
}

Notice CentralNotReached(const std::string& server, const std::string& database)
{
    return {"MSG_UPLOAD_CENTRAL_NOT_REACHED", NoticeIcon::Warning,
            {Ui("MSG_UPLOAD_CENTRAL_NOT_REACHED",
                "The central database cannot be reached with the settings of the Connection to the Central Database "
                "page (server \"%1\", database \"%2\"). Set them there, press Test connection, then Upload again: the "
                "printed report stays ready to upload.",
                {Literal(server), Literal(database)})}};
}

namespace {

// Where a report recorded on this PC is sent from: the button of the central-database page.
Phrase UploadReportsButton()
{
    Phrase caption = Ui("IDC_BTN_SYNCHRONIZE_DATA", "Up&load reports");
    caption.dropMnemonic = true;
    return caption;
}

}  // namespace

Notice CentralNotAnswering(const std::string& server, const std::string& database)
{
    Notice notice{"MSG_UPLOAD_CENTRAL_NOT_ANSWERING", NoticeIcon::Warning,
                  {Ui("MSG_UPLOAD_CENTRAL_NOT_ANSWERING",
                      "The central database does not answer (server \"%1\", database \"%2\"). Record the report on "
                      "this PC now, to send it later with \"%3\" on the Connection to the Central Database page?",
                      {Literal(server), Literal(database), UploadReportsButton()})}};
    notice.question = true;
    return notice;
}

Notice RecordedForLater(const std::string& reportNumber)
{
    return {"MSG_UPLOAD_RECORDED_FOR_LATER", NoticeIcon::Information,
            {Ui("MSG_UPLOAD_RECORDED_FOR_LATER",
                "Report %1 is recorded on this PC. Send it with \"%2\" on the Connection to the Central Database "
                "page once the central database answers.",
                {Literal(reportNumber), UploadReportsButton()})}};
}

Notice UploadAnswer(const std::string& answer, const std::string& why, const std::string& keptReport)
{
    if (answer == "UPLOAD_COMPLETE") return Said("UPLOAD_COMPLETE", NoticeIcon::Information);
    if (answer == "UPLOAD_COMPLETE_RECORD_KEPT")
        return Said("UPLOAD_COMPLETE", NoticeIcon::Information,
                    {Literal("\n\n"), Ui("MSG_SENT_REPORT_RECORD_KEPT",
                                         "Its record on this PC could not be removed from the list: another program "
                                         "may be writing to the configuration database. The central database holds "
                                         "the report, so it is not offered for upload again.")});
    // The upload records the report before it sends it: a failed one leaves it in the list, where
    // a later refusal's advice to take it out would otherwise name a list the engineer never used.
    if (answer == "UPLOAD_FAILED" && !keptReport.empty())
        return Said("UPLOAD_FAILED", NoticeIcon::Warning,
                    {Literal("\n\n" + why + "\n\n"),
                     Ui("MSG_UPLOAD_FAILED_REPORT_KEPT",
                        "Report %1 was kept in the list of reports to update on this PC: send it with \"%2\" on the "
                        "Connection to the Central Database page once the cause above is put right, or take it out "
                        "of that list there.",
                        {Literal(keptReport), UploadReportsButton()})});
    if (answer == "UPLOAD_FAILED") return Said("UPLOAD_FAILED", NoticeIcon::Warning, {Literal("\n\n" + why)});
    if (answer == "GENERATED_REPORT_SAVE_FAILED")
        return Said("GENERATED_REPORT_SAVE_FAILED", NoticeIcon::Warning,
                    {Literal("\n\n"), Ui("MSG_GENERATED_REPORT_NOT_SAVED",
                                         "The report could not be recorded in the configuration database: another "
                                         "program may be writing to it, or it cannot be written. Nothing was uploaded; "
                                         "upload again in a moment.")});
    return Said(answer.c_str(), NoticeIcon::Warning);
}

Text ComputationFailureText(const VeskReportDef& def, const Docwright::SurveyClock& clock,
                            const Docwright::CalcFailure& failure)
{
    return CalcFailureText(def, clock, failure);
}

Text CrossedBeforeStartText(const Phrase& tc, const std::string& channel, double low, double high,
                            const Phrase& setpoint, const Phrase& at, double reading, const Phrase& start)
{
    return {Ui("REPORT_FAULT_CROSSED_BEFORE_START",
               "%1 (channel %2) came within %3 to %4, the monitoring band of setpoint %5, at %6 (it read %7), "
               "before the report start %8: the period does not hold the furnace's approach, so the setpoint "
               "cannot be judged.",
               {tc, Literal(channel), Number(low), Number(high), setpoint, at, Number(reading), start}),
            Literal(" "),
            Ui("REPORT_FAULT_CROSSED_BEFORE_START_ADVICE", "Choose a report start before %1 on the data source page.",
               {at})};
}

Phrase SurveyThermocoupleOf(const VeskReportDef& def, const std::string& channel, int slot)
{
    for (const VeskReportDef::Thermocouple& tc : def.TcList)
        if (tc.Type == VeskReportDef::Thermocouple::TYPE_NORMAL && tc.DataSourceType == slot && tc.Channel == channel)
            return Joined({Ui("TABLE_TC", "TC"), Whole(tc.SequenceNumber + 1)});
    return Literal(channel);
}

}  // namespace VeskWizard
