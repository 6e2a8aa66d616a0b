// The printing page's checks and the report upload, without widgets.
#include "VeskWizard/PrintingRules.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <optional>
#include <strings.h>
#include <system_error>

#include "Docwright/Builders.h"
#include "Docwright/SurveyCalc.h"
#include "Fetchwell/SourceKinds.h"
#include "IxorPlugin.h"
#include "Localization/Localization.h"
#include "Vaultry/Vaultry.h"
#include "VeskCore/CentralDbSettings.h"
#include "VeskCore/GeneratedReports.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/Zip.h"
#include "VeskDb/VeskDb.h"
#include "VeskWizard/RecordingTimes.h"
#include "VeskWizard/SurveyTables.h"
#include "platform/systemtime.h"

namespace VeskWizard {

using ReportTessel::VeskReportDef;

const PageFormat kPageFormats[9] = {
    {"A3 (297mm x 420mm)", "A3", 8},          {"A4 (210mm x 297mm)", "A4", 9},
    {"A5 (148mm x 210mm)", "A5", 11},         {"B5 (176mm x 250mm)", "B5", 13},
    {"B6 (125mm x 176mm)", "B6", 88},         {"Letter (216mm x 279mm)", "Letter", 1},
    {"Legal (216mm x 356mm)", "Legal", 5},    {"Ledger (432mm x 279mm)", "Ledger", 4},
    {"Tabloid (279mm x 432mm)", "Tabloid", 3},
};

const PageFormat& PageFormatByName(const std::string& name)
{
    for (const PageFormat& format : kPageFormats)
        if (strcasecmp(format.name, name.c_str()) == 0) return format;
    return kPageFormats[1];
}

std::string PageFormatName(int id)
{
    for (const PageFormat& format : kPageFormats)
        if (format.id == id) return format.name;
    return "A4";
}

PrintingSettings PrintingSettingsOf(const VeskReportDef& def)
{
    namespace target = ReportTessel::target;
    PrintingSettings settings;
    settings.printer = def.PrinterName;
    settings.pageFormat = PageFormatByName(def.PageFormatName).id;
    settings.copies = def.Copies;
    settings.pdfFolder = def.PdfFilePath.empty() ? DefaultReportFolder() : def.PdfFilePath;
    settings.pdf = (def.ReportTargets & target::kPdf) != 0;
    settings.toPrinter = (def.ReportTargets & target::kPrinter) != 0;
    settings.openPdf = def.OpenPdf != 0;
    settings.content = def.ReportContent;
    settings.result = def.Result;
    settings.sampleStep = def.SampleStep;
    return settings;
}

void StorePrintingSettings(VeskReportDef& def, const PrintingSettings& settings)
{
    namespace content = ReportTessel::content;
    namespace target = ReportTessel::target;
    def.PrinterName = settings.printer;
    def.PageFormatName = PageFormatName(settings.pageFormat);
    def.Copies = settings.copies;
    def.PdfFilePath = StoredPdfFolder(settings.pdfFolder);
    def.ReportTargets = (settings.pdf ? target::kPdf : 0) | (settings.toPrinter ? target::kPrinter : 0);
    def.OpenPdf = settings.openPdf ? 1 : 0;
    int contentBits = (def.ReportContent & content::kControlTables) | settings.content;
    if (def.BAC5621Analysis.Enabled != 0) contentBits |= content::kBac5621;
    def.ReportContent = contentBits;
    def.Result = settings.result < 0 ? VeskReportDef::RESULT_AUTO : settings.result;
    def.SampleStep = settings.sampleStepTaken ? settings.sampleStep : 2;
}

std::string DefaultReportFolder()
{
    std::string folder = GetDataFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "reports/";
}

void MakeDefaultReportFolder(const std::string& folder)
{
    if (folder != DefaultReportFolder()) return;
    // A folder that cannot be made is told when the PDF is written, with why.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
}

std::string StoredPdfFolder(const std::string& text)
{
    if (text.empty()) return DefaultReportFolder();
    return text.back() == '/' ? text : text + '/';
}

bool PdfFolderTooLong(const std::string& folder)
{
    for (std::size_t start = 0; start < folder.size();) {
        const std::size_t end = std::min(folder.find('/', start), folder.size());
        if (end - start > NAME_MAX) return true;
        start = end + 1;
    }
    // The shortest report name; the preview's is shorter still. PATH_MAX counts the closing null.
    const std::size_t shortest = Docwright::ReportFileName(folder, {}, {}, {}, SYSTEMTIME{}).size();
    return shortest > std::size_t{PATH_MAX} - 1;
}

int MaxSampleStep(const std::string& parameter)
{
    const int value = std::atoi(parameter.c_str());
    return value < 1 ? 60 : value;
}

namespace {

// Times not set all compare equal.
bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    const bool unsetA = platform::IsTimeNotSet(a);
    const bool unsetB = platform::IsTimeNotSet(b);
    if (unsetA || unsetB) return unsetA && unsetB;
    return platform::ToMillis1601(a) == platform::ToMillis1601(b);
}

}  // namespace

long long MaxSurveyDays(const std::string& maxDays) { return std::atoi(maxDays.empty() ? "3" : maxDays.c_str()); }

PeriodFault ReportPeriodFault(const VeskReportDef& def, const std::string& maxDays, const platform::RecordingClock* clock)
{
    const long long days = MaxSurveyDays(maxDays);
    const ClockTime start = ReadClockTime(clock, def.ReportStart);
    const ClockTime end = ReadClockTime(clock, def.ReportEnd);
    const auto skippedOrTwice = [](const ClockTime& t) {
        return t.kind == ClockTime::Kind::Skipped || t.kind == ClockTime::Kind::Twice;
    };
    if (skippedOrTwice(start) || skippedOrTwice(end)) return PeriodFault::NotOneMoment;
    // The time that really passes between the two readings of the recording's clock: a period over
    // a change of the clocks is an hour shorter or longer than its readings say, on every PC alike.
    const std::optional<std::int64_t> span = ElapsedOnClock(clock, def.ReportStart, def.ReportEnd);
    if (!span || *span <= 0) return PeriodFault::NotAfterStart;
    if (*span > days * 24 * 3600 * 1000) return PeriodFault::TooLong;
    return PeriodFault::None;
}

std::string CheckReportPeriod(const VeskReportDef& def, const std::string& maxDays, const platform::RecordingClock* clock)
{
    return ReportPeriodFault(def, maxDays, clock) == PeriodFault::None ? std::string() : "REPORT_BAD_TIME_PERIOD";
}

std::string CheckEnergyTrend(const VeskReportDef& def)
{
    if ((def.ReportContent & ReportTessel::content::kEnergyTrend) == 0) return {};
    bool good = def.Voltage > 0 && def.EnergyTrendList.size() >= 3;
    for (const std::string& point : def.EnergyTrendList) good = good && !point.empty();
    return good ? std::string() : "ENERGY_TREND_BAD_SETTINGS";
}

std::string CheckSetpoints(const VeskReportDef& def)
{
    // Stability starts left from setpoints since removed would let such a survey through to a
    // report that passes with nothing evaluated.
    return def.SetpointList.empty() ? "SURVEY_NO_SETPOINTS" : std::string();
}

std::vector<VeskReportDef::Setpoint> EmptyBands(const VeskReportDef& def)
{
    // The setpoint page refuses such a band as it is typed, but a profile stored before it did, or
    // a band an equipment class of such a profile proposed, still holds one. With the stability
    // found from the band the run stops on a crossing that never comes, blaming the channels and
    // the period; with a fixed start it makes a report that fails every reading, or states a
    // result chosen by hand against a band nothing can meet.
    std::vector<VeskReportDef::Setpoint> empty;
    for (const VeskReportDef::Setpoint& sp : def.SetpointList)
        if (VeskReportDef::TemperatureRange::HoldsNoReading(sp.ToleranceLow, sp.ToleranceHigh))
            empty.push_back(sp);
    return empty;
}

std::string CheckSetpointBands(const VeskReportDef& def)
{
    return EmptyBands(def).empty() ? std::string() : "SETPOINT_BAND_EMPTY";
}

namespace {

// What the stability check refuses, one entry a line of its explanation.
struct StabilityFault {
    enum What { NoPeriod, NoStarts, NotSet, FixedAtStart, FixedBeforeStart, NoDelay, NoStart } what;
    std::string value;  // the whole minutes of the period (NoPeriod), else the setpoint as shown
};

// Why the check refuses a start definition; nullopt when it does not.
std::optional<StabilityFault::What> StartFault(const VeskReportDef& def, const VeskReportDef::StabilityStartDef& start)
{
    // A Real Time start is the engineer's reading of the recording; one the page made up (the
    // report start and a few minutes, say) judges every setpoint on the same moments.
    if (start.CriteriaType == kCriteriaRealTime && !RealTimeStartSet(start.Start)) return StabilityFault::NotSet;
    if (start.CriteriaType == kCriteriaRealTime && SameTime(start.Start, def.ReportStart)) return StabilityFault::FixedAtStart;
    // The crossings are looked for from the report start on: a stable period before it is judged
    // on readings the report does not cover, or on none.
    if (start.CriteriaType == kCriteriaRealTime && !platform::IsTimeNotSet(def.ReportStart) &&
        platform::ToMillis1601(start.Start) < platform::ToMillis1601(def.ReportStart))
        return StabilityFault::FixedBeforeStart;
    if (start.CriteriaType == kCriteriaElapsedTime && !DelayAccepted(start.Start.wMinute)) return StabilityFault::NoDelay;
    return std::nullopt;
}

// The setpoint a definition belongs to, as the setpoint page shows its value ("400" or "402.5").
std::string SetpointText(const VeskReportDef& def, int spNumber)
{
    for (const VeskReportDef::Setpoint& sp : def.SetpointList) {
        if (sp.SequenceNumber != spNumber) continue;
        char text[64];
        std::snprintf(text, sizeof text, "%.10g", sp.Value);
        return text;
    }
    return "SP" + std::to_string(spNumber + 1);
}

// A period under a minute, then no definitions at all, or each definition refused and each
// setpoint without one; empty when the check passes.
std::vector<StabilityFault> StabilityFaultList(const VeskReportDef& def)
{
    std::vector<StabilityFault> faults;
    // The computation takes whole minutes: a shorter period judges every setpoint on the readings
    // of one instant, and a survey that was never stable would pass.
    const double minutes = std::trunc(def.StablePeriod);
    if (!(minutes >= 1.0)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", std::isfinite(minutes) && minutes != 0.0 ? minutes : 0.0);
        faults.push_back({StabilityFault::NoPeriod, text});
    }
    if (def.StabilityStartDefList.empty()) {
        faults.push_back({StabilityFault::NoStarts, {}});
        return faults;
    }
    for (const VeskReportDef::StabilityStartDef& start : def.StabilityStartDefList)
        if (const auto fault = StartFault(def, start)) faults.push_back({*fault, SetpointText(def, start.SpNumber)});
    // A setpoint added on the setpoint page gets its start only when the stability page stores
    // its rows; without one the survey cannot be evaluated at all.
    for (const VeskReportDef::Setpoint& sp : def.SetpointList) {
        bool started = false;
        for (const VeskReportDef::StabilityStartDef& start : def.StabilityStartDefList)
            started = started || start.SpNumber == sp.SequenceNumber;
        if (!started) faults.push_back({StabilityFault::NoStart, SetpointText(def, sp.SequenceNumber)});
    }
    return faults;
}

// `text` with its first "%s" replaced by `value`.
std::string WithValue(std::string text, const std::string& value)
{
    if (const std::size_t mark = text.find("%s"); mark != std::string::npos) text.replace(mark, 2, value);
    return text;
}

}  // namespace

std::string CheckStability(const VeskReportDef& def)
{
    return StabilityFaultList(def).empty() ? std::string() : "STABILITY_CRITERIA_BAD_SETTINGS";
}

std::string StabilityFaults(const VeskReportDef& def, const StabilityTexts& texts)
{
    std::string faults;
    for (const StabilityFault& fault : StabilityFaultList(def)) {
        if (!faults.empty()) faults += "\n";
        const std::string* why = nullptr;
        switch (fault.what) {
        case StabilityFault::NoPeriod: faults += WithValue(texts.noPeriod, fault.value); continue;
        case StabilityFault::NoStarts: faults += texts.none; continue;
        case StabilityFault::NotSet: why = &texts.notSet; break;
        case StabilityFault::FixedAtStart: why = &texts.fixedAtStart; break;
        case StabilityFault::FixedBeforeStart: why = &texts.fixedBeforeStart; break;
        case StabilityFault::NoDelay: why = &texts.noDelay; break;
        case StabilityFault::NoStart: why = &texts.noStart; break;
        }
        faults += WithValue(texts.setpoint, fault.value) + " " + *why;
    }
    return faults;
}

Text StabilityFaultText(const VeskReportDef& def)
{
    const auto withValue = [](Phrase phrase, const std::string& value) {
        phrase.args = {Literal(value)};
        phrase.percentS = true;
        return phrase;
    };
    Text text;
    for (const StabilityFault& fault : StabilityFaultList(def)) {
        if (!text.empty()) text.push_back(Literal("\n"));
        Phrase why;
        switch (fault.what) {
        case StabilityFault::NoPeriod:
            text.push_back(withValue(Ui("IDS_STABILITY_NO_PERIOD",
                                        "The stable period is %s minutes, which judges each setpoint on a single "
                                        "instant; type its length, 1 minute or more, on the stability criteria page."),
                                     fault.value));
            continue;
        case StabilityFault::NoStarts:
            text.push_back(Ui("IDS_STABILITY_NO_STARTS",
                              "No setpoint has a stability start: set one for each setpoint on the stability criteria "
                              "page."));
            continue;
        case StabilityFault::NotSet:
            why = Ui("IDS_STABILITY_REAL_TIME_NOT_SET",
                     "its Real Time start is not set; pick the time its temperatures are stable from with the button "
                     "in its row on the stability criteria page, or choose Elapsed Time or Analysis Time.");
            break;
        case StabilityFault::FixedAtStart:
            why = Ui("IDS_STABILITY_FIXED_AT_REPORT_START",
                     "its Real Time start is the report start; enter a later time or choose Elapsed Time or Analysis "
                     "Time on the stability criteria page.");
            break;
        case StabilityFault::FixedBeforeStart:
            why = Ui("IDS_STABILITY_FIXED_BEFORE_REPORT_START",
                     "its Real Time start lies before the report start; enter a time inside the report period on the "
                     "stability criteria page, or an earlier report start on the data source page.");
            break;
        case StabilityFault::NoDelay:
            why = Ui("IDS_STABILITY_NO_DELAY",
                     "its Elapsed Time is 0 minutes; enter the minutes after the thermocouples come within tolerance "
                     "on the stability criteria page.");
            break;
        case StabilityFault::NoStart:
            why = Ui("IDS_STABILITY_NO_START",
                     "it has no stability start; choose Real Time, Elapsed Time or Analysis Time for it on the "
                     "stability criteria page.");
            break;
        }
        text.push_back(withValue(Ui("IDS_STABILITY_SETPOINT", "Setpoint %s:"), fault.value));
        text.push_back(Literal(" "));
        text.push_back(std::move(why));
    }
    return text;
}

std::vector<RepeatedChannel> RepeatedChannels(const VeskReportDef& def, const std::string& survey,
                                              const std::string& control)
{
    // Survey rows first, then control rows, each in their page order: a channel a survey and a
    // control thermocouple both read is one channel with both on it, and the control reading
    // would pass unseen as a survey position's.
    std::vector<const VeskReportDef::Thermocouple*> ordered;
    for (int type : {VeskReportDef::Thermocouple::TYPE_NORMAL, VeskReportDef::Thermocouple::TYPE_CONTROL}) {
        const std::size_t first = ordered.size();
        for (const VeskReportDef::Thermocouple& tc : def.TcList)
            if (tc.Type == type && !tc.Channel.empty()) ordered.push_back(&tc);
        std::stable_sort(ordered.begin() + static_cast<std::ptrdiff_t>(first), ordered.end(),
                         [](const auto* a, const auto* b) { return a->SequenceNumber < b->SequenceNumber; });
    }
    std::vector<RepeatedChannel> repeated;
    std::vector<bool> told(ordered.size(), false);
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        if (told[i]) continue;
        RepeatedChannel entry{ordered[i]->Channel, {}};
        for (std::size_t j = i; j < ordered.size(); ++j) {
            if (ordered[j]->Channel != ordered[i]->Channel || ordered[j]->DataSourceType != ordered[i]->DataSourceType)
                continue;
            told[j] = true;
            entry.thermocouples.push_back(
                (ordered[j]->Type == VeskReportDef::Thermocouple::TYPE_CONTROL ? control : survey) +
                std::to_string(ordered[j]->SequenceNumber + 1));
        }
        if (entry.thermocouples.size() > 1) repeated.push_back(std::move(entry));
    }
    return repeated;
}

std::vector<RepeatedChannel> CorrectionConflicts(const VeskReportDef& def, const std::string& survey,
                                                 const std::string& control)
{
    // Only survey thermocouples carry corrections; a repeated control channel has none to differ.
    VeskReportDef surveyOnly;
    for (const VeskReportDef::Thermocouple& tc : def.TcList)
        if (tc.Type == VeskReportDef::Thermocouple::TYPE_NORMAL) surveyOnly.TcList.push_back(tc);
    std::vector<RepeatedChannel> conflicts;
    for (const RepeatedChannel& repeated : RepeatedChannels(surveyOnly, survey, control)) {
        std::vector<int> numbers;
        for (const VeskReportDef::Thermocouple& tc : surveyOnly.TcList)
            if (tc.Channel == repeated.channel &&
                std::find(repeated.thermocouples.begin(), repeated.thermocouples.end(),
                          survey + std::to_string(tc.SequenceNumber + 1)) != repeated.thermocouples.end())
                numbers.push_back(tc.SequenceNumber);
        bool differ = false;
        for (const VeskReportDef::Setpoint& sp : def.SetpointList)
            for (int number : numbers)
                differ = differ || Docwright::CorrectionAt(def, number, sp.SequenceNumber) !=
                                       Docwright::CorrectionAt(def, numbers.front(), sp.SequenceNumber);
        if (differ) conflicts.push_back(repeated);
    }
    return conflicts;
}

std::string CheckSharedCorrections(const VeskReportDef& def)
{
    return CorrectionConflicts(def, "TC", "CTC").empty() ? std::string() : "TC_CHANNEL_CORRECTIONS_DIFFER";
}

std::string CheckBac5621Pairs(const VeskReportDef& def)
{
    // The wizard holds the engineer on the BAC5621 page while the analysis has no pair, but the
    // navigation tree leads past it, and thermocouples taken off on the channel pages take their
    // pairs with them: the report would print its BAC5621 pages as empty grids.
    if ((def.ReportContent & ReportTessel::content::kBac5621) == 0) return {};
    const auto has = [&def](int type, std::optional<int> number) {
        return std::any_of(def.TcList.begin(), def.TcList.end(), [&](const VeskReportDef::Thermocouple& tc) {
            return tc.Type == type && (!number || tc.SequenceNumber == *number);
        });
    };
    // Without survey thermocouples the run is refused for that, with what to add first.
    if (!has(VeskReportDef::Thermocouple::TYPE_NORMAL, std::nullopt)) return {};
    for (const VeskReportDef::BAC5621Compare& pair : def.BAC5621Analysis.CompareList)
        if (has(VeskReportDef::Thermocouple::TYPE_NORMAL, pair.TcSequenceNumber) &&
            has(VeskReportDef::Thermocouple::TYPE_CONTROL, pair.CTcSequenceNumber))
            return {};
    return "MSG_NO_CMP_FOR_BAC5621";
}

namespace {

namespace target = ReportTessel::target;

Phrase NotKeptByProfile()
{
    // A loaded profile leaves these unset by design; said, the engineer knows where they come from.
    return Ui("REPORT_NOT_KEPT_BY_PROFILE",
              "A profile does not keep the report period, the stability starts, the certificate number or the "
              "engineer comments: after a profile is loaded, set them again, or load the retained report (Initial "
              "Setup, Reports) that keeps them.");
}

// A number as the setpoint page shows it.
Phrase Shown(double value)
{
    std::string text;
    Localization::GetInst()->ToString(text, value);
    return Literal(std::move(text));
}

// Whether the run writes a PDF: a preview always does.
bool WritesPdf(const PrintCheckInput& in) { return in.run == kRunPreview || (in.def.ReportTargets & target::kPdf) != 0; }

// A path as a message shows it: one of a few thousand characters would push the message off the
// screen, so its middle gives way to "..." and its beginning and its last folders stay. Counted in
// UTF-16 units, as the window counts its characters; cut only between characters.
std::string ShortenedPath(const std::string& path)
{
    constexpr std::size_t kKept = 60;
    std::vector<std::size_t> starts;  // byte offset of each UTF-16 unit's character
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if ((byte & 0xC0) == 0x80) continue;
        starts.push_back(i);
        if (byte >= 0xF0) starts.push_back(i);  // beyond the first plane: two units
    }
    if (starts.size() <= 3 * kKept) return path;
    const std::size_t head = starts[kKept];
    const std::size_t tail = starts[starts.size() - kKept];
    return path.substr(0, head) + "..." + path.substr(tail);
}

// What is wrong with the report period and what to change.
Text PeriodDetail(const PrintCheckInput& in)
{
    const PeriodFault fault = ReportPeriodFault(in.def, in.maxDays, in.clock);
    if (fault == PeriodFault::NotOneMoment) {
        const ClockTime start = ReadClockTime(in.clock, in.def.ReportStart);
        Text said = RefusalOf(start, in.def.ReportStart, TypedWhat::ReportStart);
        if (said.empty()) said = RefusalOf(ReadClockTime(in.clock, in.def.ReportEnd), in.def.ReportEnd, TypedWhat::ReportEnd);
        said.insert(said.begin(), Literal("\n"));
        return said;
    }
    if (fault == PeriodFault::TooLong)
        return {Literal("\n"), Ui("REPORT_PERIOD_TOO_LONG",
                                  "The report period is longer than a survey may last, %1 days: choose a later start "
                                  "or an earlier end.",
                                  {Literal(std::to_string(MaxSurveyDays(in.maxDays)))})};
    // Neither end set is no period typed wrong: the survey comes from a profile, which keeps none.
    if (platform::IsTimeNotSet(in.def.ReportStart) && platform::IsTimeNotSet(in.def.ReportEnd))
        return {Literal("\n"),
                Ui("REPORT_PERIOD_NOT_SET",
                   "The report period is not set: press Connect on the data source page to take the period of the "
                   "recorded data, or type Report start and Report end there."),
                Literal("\n"), NotKeptByProfile()};
    return {Literal("\n"), Ui("REPORT_PERIOD_NOT_AFTER_START", "The report end must come after the report start.")};
}

// The energy chart's voltage or phase data items that are missing and where to set them, after a
// blank line.
Text EnergyDetail(const PrintCheckInput& in)
{
    Text lines;
    if (!(in.def.Voltage > 0))
        lines.insert(lines.end(), {Literal("\n"), Ui("IDS_ENERGY_VOLTAGE_NOT_POSITIVE",
                                                     "The voltage is %1: type the supply voltage, a number above 0, "
                                                     "in Voltage on the Energy trends tab of Trends setup.",
                                                     {Shown(in.def.Voltage)})});
    const std::vector<std::string>& items = in.def.EnergyTrendList;
    for (std::size_t i = 0; i < 3; ++i)
        if (i >= items.size() || items[i].empty())
            lines.insert(lines.end(), {Literal("\n"), Ui("IDS_ENERGY_PHASE_NO_ITEM",
                                                         "Current, phase %1 has no data item: choose it with the ... "
                                                         "button beside it on the Energy trends tab of Trends setup.",
                                                         {Literal(std::to_string(i + 1))})});
    if (!lines.empty()) lines.insert(lines.begin(), Literal("\n"));
    return lines;
}

// The setpoints whose tolerance band holds no reading, a line each with its limits.
Text BandDetail(const PrintCheckInput& in)
{
    Text lines;
    for (const VeskReportDef::Setpoint& sp : EmptyBands(in.def))
        lines.insert(lines.end(), {Literal("\n"), Ui("IDS_SETPOINT_BAND_LIMITS",
                                                     "Setpoint %1: Tolerance low %2, Tolerance high %3.",
                                                     {Shown(sp.Value), Shown(sp.ToleranceLow), Shown(sp.ToleranceHigh)})});
    return lines;
}

// The setpoints whose stability start the check refuses and what to change, after a blank line.
Text StabilityDetail(const PrintCheckInput& in)
{
    Text detail{Literal("\n\n")};
    const Text faults = StabilityFaultText(in.def);
    detail.insert(detail.end(), faults.begin(), faults.end());
    if (in.def.StabilityStartDefList.empty()) detail.insert(detail.end(), {Literal("\n"), NotKeptByProfile()});
    return detail;
}

// One line a shared channel, naming its thermocouples as the channel pages number them (in the
// user's language), then `remedy` on a line of its own.
Text SharedChannelText(std::vector<RepeatedChannel> (*find)(const VeskReportDef&, const std::string&, const std::string&),
                       const VeskReportDef& def, Phrase remedy)
{
    Text lines;
    for (const RepeatedChannel& repeated : find(def, Render(Ui("TABLE_TC", "TC")), Render(Ui("TABLE_CTC", "CTC")))) {
        std::string names;
        for (const std::string& name : repeated.thermocouples) names += (names.empty() ? "" : ", ") + name;
        lines.insert(lines.end(), {Literal("\n"), Ui("IDS_CHANNEL_REPEATED", "%1 all read channel %2.",
                                                     {Literal(names), Literal(repeated.channel)})});
    }
    lines.insert(lines.end(), {Literal("\n"), std::move(remedy)});
    return lines;
}

}  // namespace

const std::vector<PrintCheck>& PrintChecks()
{
    // In the order the user meets them: what the run would write first (nothing, or where), then
    // the page's own box, then the survey's settings, and last the question that lets it go on.
    static const std::vector<PrintCheck> checks = {
        // With no output the run would make nothing and still say the report was made.
        {"REPORT_NO_OUTPUT", kRunPrint, false,
         [](const PrintCheckInput& in) { return (in.def.ReportTargets & (target::kPdf | target::kPrinter)) == 0; },
         nullptr,
         [](const PrintCheckInput&) {
             return Notice{"REPORT_NO_OUTPUT", NoticeIcon::Warning,
                           {Ui("REPORT_NO_OUTPUT",
                               "Print makes nothing: neither PDF nor Printer is ticked under Output. Tick PDF, or "
                               "choose a printer and tick Printer, then print again.")}};
         }},
        // A folder typed without its full path ("reports", "~/reports") is taken from the folder the
        // program happened to start in: the report lands where the engineer does not look, or fails
        // in a folder they know to exist. Both Print's PDF and the preview go there.
        {"REPORT_PDF_FOLDER_NOT_FULL", kRunPrint | kRunPreview, false,
         [](const PrintCheckInput& in) {
             return WritesPdf(in) && (in.def.PdfFilePath.empty() || in.def.PdfFilePath.front() != '/');
         },
         nullptr,
         [](const PrintCheckInput& in) {
             return Notice{"REPORT_PDF_FOLDER_NOT_FULL", NoticeIcon::Warning,
                           {Ui("REPORT_PDF_FOLDER_NOT_FULL",
                               "The PDF folder %1 is not a full path: the report would be written below whichever "
                               "folder the program was started in. Type the folder from the top of the file system, "
                               "such as %2, or choose it with the ... button beside the PDF folder box (PDF ticked).",
                               {Literal(in.pdfFolderText), Literal(DefaultReportFolder())})}};
         }},
        // Found after the run, a folder too long to hold the report lost the whole computation first.
        {"REPORT_PDF_FOLDER_TOO_LONG", kRunPrint | kRunPreview, false,
         [](const PrintCheckInput& in) { return WritesPdf(in) && PdfFolderTooLong(in.def.PdfFilePath); },
         nullptr,
         [](const PrintCheckInput& in) {
             return Notice{"REPORT_PDF_FOLDER_TOO_LONG", NoticeIcon::Warning,
                           {Ui("REPORT_PDF_FOLDER_TOO_LONG",
                               "The PDF folder %1 is too long for the file system: a folder name in it is over 255 "
                               "bytes, or its path leaves no room for the report's name. Choose a folder with a "
                               "shorter path (the ... button beside the PDF folder box), then print again.",
                               {Literal(ShortenedPath(in.pdfFolderText))})}};
         }},
        {"MSG_WRONG_SAMPLE_STEP", kRunAny, false, [](const PrintCheckInput& in) { return !in.sampleStepTaken; },
         [](const PrintCheckInput& in) { return Text{Literal(" (1, " + std::to_string(in.maxSampleStep) + ")")}; }},
        {"REPORT_BAD_TIME_PERIOD", kRunAny, true,
         [](const PrintCheckInput& in) { return !CheckReportPeriod(in.def, in.maxDays, in.clock).empty(); },
         PeriodDetail, nullptr},
        {"ENERGY_TREND_BAD_SETTINGS", kRunAny, true,
         [](const PrintCheckInput& in) { return !CheckEnergyTrend(in.def).empty(); }, EnergyDetail, nullptr},
        {"SURVEY_NO_SETPOINTS", kRunAny, true, [](const PrintCheckInput& in) { return !CheckSetpoints(in.def).empty(); },
         nullptr, nullptr},
        {"SETPOINT_BAND_EMPTY", kRunAny, true,
         [](const PrintCheckInput& in) { return !CheckSetpointBands(in.def).empty(); }, BandDetail, nullptr},
        {"STABILITY_CRITERIA_BAD_SETTINGS", kRunAny, true,
         [](const PrintCheckInput& in) { return !CheckStability(in.def).empty(); }, StabilityDetail, nullptr},
        {"TC_CHANNEL_CORRECTIONS_DIFFER", kRunAny, true,
         [](const PrintCheckInput& in) { return !CheckSharedCorrections(in.def).empty(); },
         [](const PrintCheckInput& in) {
             return SharedChannelText(CorrectionConflicts, in.def,
                                      Ui("IDS_CHANNEL_CORRECTIONS_REMEDY",
                                         "Give each its own channel on the channel setup page, or give them the same "
                                         "correction factors on the detail data page."));
         }},
        {"MSG_NO_CMP_FOR_BAC5621", kRunAny, true,
         [](const PrintCheckInput& in) { return !CheckBac5621Pairs(in.def).empty(); }, nullptr, nullptr},
        // Two positions on one channel are nearly always a slip that would pass unseen, but a survey
        // may mean it (one thermocouple wired to two positions' rows): the engineer decides.
        {"TC_CHANNEL_REPEATED", kRunAny, false,
         [](const PrintCheckInput& in) { return !RepeatedChannels(in.def, "TC", "CTC").empty(); },
         nullptr,
         [](const PrintCheckInput& in) {
             Notice notice = Said("TC_CHANNEL_REPEATED", NoticeIcon::Warning,
                                  SharedChannelText(RepeatedChannels, in.def,
                                                    Ui("IDS_CHANNEL_REPEATED_REMEDY",
                                                       "To give each thermocouple its own channel, answer No and "
                                                       "choose them on the channel setup page. Make the report with "
                                                       "the shared channels all the same?")));
             notice.question = true;
             return notice;
         }},
    };
    return checks;
}

static Notice NoticeOf(const PrintCheck& check, const PrintCheckInput& input)
{
    if (check.notice != nullptr) return check.notice(input);
    return Said(check.id, NoticeIcon::Warning, check.detail == nullptr ? Text{} : check.detail(input));
}

std::vector<Notice> NoticesBeforeRun(const PrintCheckInput& input)
{
    std::vector<Notice> notices;
    for (const PrintCheck& check : PrintChecks()) {
        if ((check.runs & input.run) == 0 || !check.fails(input)) continue;
        notices.push_back(NoticeOf(check, input));
        if (!notices.back().question) break;
    }
    return notices;
}

std::string CheckReportSettings(const VeskReportDef& def, const std::string& maxDays,
                                const platform::RecordingClock* clock)
{
    const PrintCheckInput input{def, kRunCheckResult, true, 60, {}, maxDays, clock};
    for (const PrintCheck& check : PrintChecks())
        if (check.surveySetting && check.fails(input)) return check.id;
    return {};
}

void OrderThermocouples(VeskReportDef& def)
{
    std::vector<VeskReportDef::Thermocouple> ordered;
    ordered.reserve(def.TcList.size());
    for (int type : {VeskReportDef::Thermocouple::TYPE_NORMAL, VeskReportDef::Thermocouple::TYPE_CONTROL})
        for (const VeskReportDef::Thermocouple& tc : def.TcList)
            if (tc.Type == type) ordered.push_back(tc);
    def.TcList = std::move(ordered);
}

std::string ArchiveStem(const SYSTEMTIME& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4d%.2d%.2d%.2d%.2d%.2d%.5d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond, t.wMilliseconds);
    return text;
}

std::string PhaseTag(const std::string& dataPoint)
{
    const std::size_t dot = dataPoint.rfind('.');
    if (dot == std::string::npos || dot == 0) return dataPoint;
    return dataPoint.substr(dot + 1);
}

std::string HistoryFolder(const VeskReportDef& def)
{
    for (const VeskReportDef::DataSource* source : {&def.DataSource1, &def.DataSource2}) {
        const Fetchwell::SourceKind kind = Fetchwell::KindReadAs(source->SourceType);
        if (kind.pluginType == SOURCE_TYPE_QUVO && kind.shape == Fetchwell::SourceShape::Folder &&
            !source->CustomArchive.empty())
            return source->CustomArchive;
    }
    return {};
}

std::vector<std::string> ThermalImagePaths(const VeskReportDef& def)
{
    std::vector<std::string> paths;
    for (const VeskReportDef::ThermalImage& image : def.ThermalImageList) {
        if (image.Enabled == 0 || image.Path.empty()) continue;
        bool known = false;
        for (const std::string& path : paths) known = known || path == image.Path;
        if (!known) paths.push_back(image.Path);
    }
    return paths;
}

namespace {

bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Where the files of an archive come from, for the reasons that send the user there.
struct ArchiveReasons {
    VeskRdbm::UploadFailureCode missing;   // a file is not there
    VeskRdbm::UploadFailureCode repeated;  // two files have one name
};

// Writes the archive of `files` at `path`; an empty list writes nothing and empties the path.
// False, with the reason in `why`, when a file is missing, two have one name, or the archive could
// not be written.
bool WriteArchive(const std::vector<std::string>& files, std::string& path, const ArchiveReasons& reasons,
                  VeskRdbm::UploadFailure& why)
{
    if (files.empty()) {
        path.clear();
        return true;
    }
    for (const std::string& file : files) {
        if (!IsRegularFile(file)) {
            why = {reasons.missing, file};
            return false;
        }
    }
    std::string repeated;
    if (ZipFiles(files, path, &repeated)) return true;
    if (!repeated.empty())
        why = {reasons.repeated, repeated};
    else
        why = {VeskRdbm::UploadFailureCode::ArchiveNotWritten, path};
    return false;
}

// Hands the page's login to the central database client; false when it refused it.
bool SetCentralLogin(VeskRdbm::VaultryIfc& central, const CentralLogin& login)
{
    VeskRdbm::ConnectionParam param;
    param.Server = login.Server;
    param.User = login.User;
    param.Password = login.Password;
    param.Database = login.Database;
    return central.SetConnectionParam(&param) == 0;
}

}  // namespace

bool CentralReachable(const CentralLogin& login)
{
    VeskRdbm::VaultryIfc* central = VeskRdbm::VaultryIfc::GetInstance();
    return SetCentralLogin(*central, login) && central->TestConnection() == 0;
}

bool CentralSetUp(const CentralLogin& login)
{
    if (login.Database.empty()) return false;
    const CentralDbTexts shipped = DefaultCentralDbTexts();
    return login.Server != shipped.HostAddress || login.Database != shipped.DbName;
}

namespace {

// A report recorded on this PC: its local record and what goes to the central database with it.
struct RecordedReport {
    int recordId = 0;
    std::string historyArchive;
    std::string imageArchive;
    VeskRdbm::EnergyData energy;
};

// Writes the archives of the last printed report and records it in the configuration database's
// list of reports to upload. "" when both are done; else the id of the message to show.
std::string RecordReport(VeskReportDef& def, const std::vector<std::string>& historyFiles,
                         VeskRdbm::UploadFailure& why, RecordedReport& recorded)
{
    if (def.ReportNumber.empty()) return "REPORT_NUMBER_FOR_UPLOAD";
    if (!def.ReportGenerated) return "GENERATE_REPORT_BEFORE_UPLOAD";

    std::vector<std::string> history;
    for (const std::string& file : historyFiles)
        if (!file.empty()) history.push_back(file);
    const std::string stem = ArchiveStem(def.GenerationTime);
    recorded.historyArchive = def.PdfFilePath + stem + "D.zip";
    recorded.imageArchive = def.PdfFilePath + stem + "I.zip";
    using Code = VeskRdbm::UploadFailureCode;
    // History files are picked at the upload; thermal images are chosen on their page.
    if (!WriteArchive(history, recorded.historyArchive, {Code::FileMissing, Code::FileNameRepeated}, why) ||
        !WriteArchive(ThermalImagePaths(def), recorded.imageArchive, {Code::PictureMissing, Code::PictureNameRepeated},
                      why))
        return "UPLOAD_FAILED";
    // A report the central database would refuse for its files (the PDF gone or a pipe, a file
    // larger than the database holds) is refused now, by name: recorded, it could never be sent,
    // and would wait in the list of reports to update for good.
    if (VeskRdbm::VaultryIfc::GetInstance()->CheckReportFiles(&def.OutputFileName, &recorded.historyArchive,
                                                              &recorded.imageArchive, &why) != 0)
        return "UPLOAD_FAILED";

    VeskRdbm::EnergyData& energy = recorded.energy;
    energy.Voltage = def.Voltage;
    if (def.EnergyTrendList.size() == 3) {
        energy.Phase1Tag = PhaseTag(def.EnergyTrendList[0]);
        energy.Phase2Tag = PhaseTag(def.EnergyTrendList[1]);
        energy.Phase3Tag = PhaseTag(def.EnergyTrendList[2]);
    }
    energy.StartTime = def.ReportStart;
    energy.EndTime = def.ReportEnd;
    energy.Consumption = 0;

    if (StoreGeneratedReport(def.ReportNumber, def.GenerationTime, def.CustomerName, def.OutputFileName,
                             recorded.historyArchive, recorded.imageArchive, energy, &recorded.recordId) != 0)
        return "GENERATED_REPORT_SAVE_FAILED";
    return {};
}

}  // namespace

std::string UploadReport(VeskReportDef& def, const CentralLogin& login, const std::vector<std::string>& historyFiles,
                         VeskRdbm::UploadFailure* why, std::chrono::steady_clock::duration waited)
{
    VeskRdbm::UploadFailure failure;
    if (why == nullptr) why = &failure;
    VeskRdbm::VaultryIfc* central = VeskRdbm::VaultryIfc::GetInstance();
    // First: the largest file the check before recording allows is that of this central database.
    SetCentralLogin(*central, login);
    RecordedReport recorded;
    if (std::string refused = RecordReport(def, historyFiles, *why, recorded); !refused.empty()) return refused;

    // The time the engineer took to pick files is not the database's: only its waits share the bound.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(VeskRdbm::ConnectionParam{}.LoginTimeoutSeconds) - waited;
    if (central->UpdateVeskReportData(&def.ReportNumber, &def.OutputFileName, &def.GenerationTime,
                                      &recorded.historyArchive, &recorded.imageArchive, &recorded.energy, why,
                                      deadline) != 0)
        return "UPLOAD_FAILED";
    def.ReportGenerated = false;
    // A record left behind is not offered for upload again (the central database holds the report
    // at its time), but it is said.
    if (VeskDb::DbDelGeneratedReport(recorded.recordId) != 0) return "UPLOAD_COMPLETE_RECORD_KEPT";
    return "UPLOAD_COMPLETE";
}

bool PrintedPdfFits(const VeskReportDef& def, const CentralLogin& login, VeskRdbm::UploadFailure& why)
{
    VeskRdbm::VaultryIfc* central = VeskRdbm::VaultryIfc::GetInstance();
    SetCentralLogin(*central, login);  // the largest file is that of this central database
    const std::string none;
    return central->CheckReportFiles(&def.OutputFileName, &none, &none, &why) == 0;
}

bool ReportListed(const std::string& number)
{
    std::list<VeskDb::GeneratedReport> rows;
    if (VeskDb::DbGetGeneratedReportList(&rows) != 0) return false;
    return std::any_of(rows.begin(), rows.end(), [&](const VeskDb::GeneratedReport& row) { return row.ReportNumber == number; });
}

std::string RecordReportForLater(VeskReportDef& def, const std::vector<std::string>& historyFiles,
                                 VeskRdbm::UploadFailure* why)
{
    VeskRdbm::UploadFailure failure;
    if (why == nullptr) why = &failure;
    RecordedReport recorded;
    if (std::string refused = RecordReport(def, historyFiles, *why, recorded); !refused.empty()) return refused;
    // Still the report the page uploads: an Upload with the database in reach sends it, and
    // replaces this record rather than adding a second.
    return "UPLOAD_RECORDED_FOR_LATER";
}

}  // namespace VeskWizard
