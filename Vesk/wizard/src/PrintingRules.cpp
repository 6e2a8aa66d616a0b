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
#include <optional>
#include <strings.h>
#include <system_error>

#include "Docwright/Builders.h"
#include "Docwright/SurveyCalc.h"
#include "Vaultry/Vaultry.h"
#include "VeskCore/GeneratedReports.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/Zip.h"
#include "VeskDb/VeskDb.h"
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

// Times before 1971 are "not set" and all compare equal.
bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    const bool unsetA = a.wYear < 1971;
    const bool unsetB = b.wYear < 1971;
    if (unsetA || unsetB) return unsetA && unsetB;
    return platform::ToMillis1601(a) == platform::ToMillis1601(b);
}

}  // namespace

long long MaxSurveyDays(const std::string& maxDays) { return std::atoi(maxDays.empty() ? "3" : maxDays.c_str()); }

PeriodFault ReportPeriodFault(const VeskReportDef& def, const std::string& maxDays)
{
    const long long days = MaxSurveyDays(maxDays);
    // The time that really passes between the two local times: a period over a change of the
    // clocks is an hour shorter or longer than its clock readings say.
    const std::optional<std::int64_t> from = platform::LocalFieldsToUnixMillis(def.ReportStart);
    const std::optional<std::int64_t> to = platform::LocalFieldsToUnixMillis(def.ReportEnd);
    if (!from || !to) return PeriodFault::NotAfterStart;
    const long long span = *to - *from;
    if (span <= 0) return PeriodFault::NotAfterStart;
    if (span > days * 24 * 3600 * 1000) return PeriodFault::TooLong;
    return PeriodFault::None;
}

std::string CheckReportPeriod(const VeskReportDef& def, const std::string& maxDays)
{
    return ReportPeriodFault(def, maxDays) == PeriodFault::None ? std::string() : "REPORT_BAD_TIME_PERIOD";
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

// Why the check refuses a start definition; nullptr when it does not.
const std::string* StartFault(const VeskReportDef& def, const VeskReportDef::StabilityStartDef& start,
                              const StabilityTexts& texts)
{
    if (start.CriteriaType == 0 && SameTime(start.Start, def.ReportStart)) return &texts.fixedAtStart;
    // The crossings are looked for from the report start on: a stable period before it is judged
    // on readings the report does not cover, or on none. A start never set lies before it too.
    if (start.CriteriaType == 0 && def.ReportStart.wYear >= 1971 &&
        (start.Start.wYear < 1971 || platform::ToMillis1601(start.Start) < platform::ToMillis1601(def.ReportStart)))
        return &texts.fixedBeforeStart;
    if (start.CriteriaType == kCriteriaElapsedTime && !DelayAccepted(start.Start.wMinute)) return &texts.noDelay;
    return nullptr;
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

}  // namespace

std::string CheckStability(const VeskReportDef& def)
{
    const StabilityTexts any{"-", "-", "-", "-", "-", "-", "-"};
    return StabilityFaults(def, any).empty() ? std::string() : "STABILITY_CRITERIA_BAD_SETTINGS";
}

std::string StabilityFaults(const VeskReportDef& def, const StabilityTexts& texts)
{
    std::string faults;
    // The computation takes whole minutes: a shorter period judges every setpoint on the readings
    // of one instant, and a survey that was never stable would pass.
    const double minutes = std::trunc(def.StablePeriod);
    if (!(minutes >= 1.0)) {
        std::string line = texts.noPeriod;
        const std::size_t mark = line.find("%s");
        if (mark != std::string::npos) {
            char text[32];
            std::snprintf(text, sizeof text, "%.0f", std::isfinite(minutes) && minutes != 0.0 ? minutes : 0.0);
            line.replace(mark, 2, text);
        }
        faults = line;
    }
    if (def.StabilityStartDefList.empty()) return faults.empty() ? texts.none : faults + "\n" + texts.none;
    const auto add = [&](int spNumber, const std::string& fault) {
        std::string label = texts.setpoint;
        const std::size_t mark = label.find("%s");
        if (mark != std::string::npos) label.replace(mark, 2, SetpointText(def, spNumber));
        if (!faults.empty()) faults += "\n";
        faults += label + " " + fault;
    };
    for (const VeskReportDef::StabilityStartDef& start : def.StabilityStartDefList)
        if (const std::string* fault = StartFault(def, start, texts)) add(start.SpNumber, *fault);
    // A setpoint added on the setpoint page gets its start only when the stability page stores
    // its rows; without one the survey cannot be evaluated at all.
    for (const VeskReportDef::Setpoint& sp : def.SetpointList) {
        bool started = false;
        for (const VeskReportDef::StabilityStartDef& start : def.StabilityStartDefList)
            started = started || start.SpNumber == sp.SequenceNumber;
        if (!started) add(sp.SequenceNumber, texts.noStart);
    }
    return faults;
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

std::string CheckReportSettings(const VeskReportDef& def, const std::string& maxDays)
{
    std::string failure = CheckReportPeriod(def, maxDays);
    if (failure.empty()) failure = CheckEnergyTrend(def);
    if (failure.empty()) failure = CheckSetpoints(def);
    if (failure.empty()) failure = CheckSetpointBands(def);
    if (failure.empty()) failure = CheckStability(def);
    if (failure.empty()) failure = CheckSharedCorrections(def);
    if (failure.empty()) failure = CheckBac5621Pairs(def);
    return failure;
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

std::string UploadReport(VeskReportDef& def, const CentralLogin& login, const std::vector<std::string>& historyFiles,
                         VeskRdbm::UploadFailure* why)
{
    VeskRdbm::UploadFailure failure;
    if (why == nullptr) why = &failure;
    if (def.ReportNumber.empty()) return "REPORT_NUMBER_FOR_UPLOAD";
    if (!def.ReportGenerated) return "GENERATE_REPORT_BEFORE_UPLOAD";

    std::vector<std::string> history;
    for (const std::string& file : historyFiles)
        if (!file.empty()) history.push_back(file);
    const std::string stem = ArchiveStem(def.GenerationTime);
    std::string historyArchive = def.PdfFilePath + stem + "D.zip";
    std::string imageArchive = def.PdfFilePath + stem + "I.zip";
    using Code = VeskRdbm::UploadFailureCode;
    // History files are picked at the upload; thermal images are chosen on their page.
    if (!WriteArchive(history, historyArchive, {Code::FileMissing, Code::FileNameRepeated}, *why) ||
        !WriteArchive(ThermalImagePaths(def), imageArchive, {Code::PictureMissing, Code::PictureNameRepeated}, *why))
        return "UPLOAD_FAILED";

    VeskRdbm::EnergyData energy;
    energy.Voltage = def.Voltage;
    if (def.EnergyTrendList.size() == 3) {
        energy.Phase1Tag = PhaseTag(def.EnergyTrendList[0]);
        energy.Phase2Tag = PhaseTag(def.EnergyTrendList[1]);
        energy.Phase3Tag = PhaseTag(def.EnergyTrendList[2]);
    }
    energy.StartTime = def.ReportStart;
    energy.EndTime = def.ReportEnd;
    energy.Consumption = 0;

    int recordId = 0;
    if (StoreGeneratedReport(def.ReportNumber, def.GenerationTime, def.CustomerName, def.OutputFileName, historyArchive,
                             imageArchive, energy, &recordId) != 0)
        return "GENERATED_REPORT_SAVE_FAILED";

    VeskRdbm::VaultryIfc* central = VeskRdbm::VaultryIfc::GetInstance();
    SetCentralLogin(*central, login);
    if (central->UpdateVeskReportData(&def.ReportNumber, &def.OutputFileName, &def.GenerationTime, &historyArchive,
                                      &imageArchive, &energy, why) != 0)
        return "UPLOAD_FAILED";
    def.ReportGenerated = false;
    VeskDb::DbDelGeneratedReport(recordId);
    return "UPLOAD_COMPLETE";
}

}  // namespace VeskWizard
