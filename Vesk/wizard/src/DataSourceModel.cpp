// The data source page's caches, period check and consistency log, free of widgets.
#include "VeskWizard/DataSourceModel.h"

#include "Docwright/FindingText.h"

#include <sqlite3.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

#include "Docwright/ReportText.h"
#include "VeskCore/TextFile.h"
#include "VeskCore/UiText.h"
#include "VeskWizard/DataSourceKinds.h"
#include "VeskWizard/RecordingTimes.h"
#include "brauvik/ArchivePath.h"
#include "platform/read_limit.h"
#include "platform/systemtime.h"
#include "platform/text.h"

namespace VeskWizard {

int CachedBatches(SourceCache& cache, const std::string& instrument, const std::string& group,
                  std::vector<Fetchwell::BatchInfo>& out, const BatchRequest& request)
{
    out.clear();
    if (auto inst = cache.batches.find(instrument); inst != cache.batches.end()) {
        if (auto found = inst->second.find(group); found != inst->second.end()) {
            out = found->second;
            return 0;
        }
    }
    const int result = request(instrument, group, &out);
    if (result != 0) return result;
    cache.batches[instrument][group] = out;
    return 0;
}

int CachedAvailability(SourceCache& cache, const std::string& instrument, const std::string& group,
                       Fetchwell::DataAvailabilityInfo& out, const AvailabilityRequest& request)
{
    if (auto inst = cache.availability.find(instrument); inst != cache.availability.end()) {
        if (auto found = inst->second.find(group); found != inst->second.end()) {
            out = found->second;
            return 0;
        }
    }
    out = Fetchwell::DataAvailabilityInfo{};
    const int result = request(instrument, group, &out);
    if (result != 0) return result;
    cache.availability[instrument][group] = out;
    return 0;
}

std::shared_ptr<const platform::RecordingClock> CachedClock(const SourceCache& cache, const std::string& instrument,
                                                            const std::string& group)
{
    const auto inst = cache.clocks.find(instrument);
    if (inst == cache.clocks.end()) return nullptr;
    const auto found = inst->second.find(group);
    return found != inst->second.end() ? found->second : nullptr;
}

bool SameSecond(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

bool IsAnalysisPeriodValid(const platform::RecordingClock* clock, const SYSTEMTIME& start, const SYSTEMTIME& end)
{
    if (start.wYear <= 1980 || end.wYear <= 1980) return false;
    if (!IsValidSystemTime(start) || !IsValidSystemTime(end)) return false;
    // Instants of the recording's clock, not its readings: over a change of the clocks the order
    // is the order in which the moments passed.
    const std::optional<std::int64_t> span = ElapsedOnClock(clock, start, end);
    return span && *span > 0;
}

PeriodCoverage CoverageOf(const platform::RecordingClock* clock, const SYSTEMTIME& start, const SYSTEMTIME& end,
                          const Fetchwell::DataAvailabilityInfo& span)
{
    if (!IsValidSystemTime(span.First) || !IsValidSystemTime(span.Last)) return PeriodCoverage::Unknown;
    // A reading the clock shows twice stands for its first moment at a start, its last at an end.
    const auto instant = [clock](SYSTEMTIME t, bool last) -> std::optional<std::int64_t> {
        t.wMilliseconds = 0;
        if (!IsValidSystemTime(t)) return std::nullopt;
        const std::int64_t local = platform::ToMillis1601(t);
        if (clock == nullptr) return local;
        const platform::RecordingClock::Instants passes = clock->InstantsOfLocal(local);
        return last ? passes.later : passes.earlier;
    };
    const std::optional<std::int64_t> from = instant(start, false);
    const std::optional<std::int64_t> to = instant(end, true);
    // Where the plug-in tells the instants of the span's ends, the pass of the hour is known.
    const auto whole = [](std::int64_t ms) { return ms - ms % 1000; };
    const std::optional<std::int64_t> first =
        clock != nullptr && span.FirstInstant != 0 ? whole(span.FirstInstant) : instant(span.First, false);
    const std::optional<std::int64_t> last =
        clock != nullptr && span.LastInstant != 0 ? whole(span.LastInstant) : instant(span.Last, true);
    if (!from || !to || !first || !last) return PeriodCoverage::Unknown;
    if (*to < *first || *from > *last) return PeriodCoverage::None;
    if (*from < *first || *to > *last) return PeriodCoverage::Part;
    return PeriodCoverage::Full;
}

std::vector<std::string> AnalysisTagPaths(const std::string& instrument, const std::string& group,
                                          const std::vector<std::string>& tags)
{
    std::vector<std::string> paths;
    paths.reserve(tags.size());
    for (const std::string& tag : tags) paths.push_back(instrument + ":" + group + "." + tag);
    return paths;
}

namespace {

// `text` with each "%1".."%4" replaced by its argument, in one pass: a file name holding "%2"
// stays as it is.
std::string FillIn(const std::string& text, const std::string (&args)[4])
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '4') {
            out += args[text[i + 1] - '1'];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string ClockText(const SYSTEMTIME& t)
{
    char out[64];
    std::snprintf(out, sizeof out, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    return out;
}

// An instant as the recording's clock shows it, marked with its pass where the clock shows it twice.
std::string ClockText(const Docwright::SurveyClock& clock, std::int64_t instant)
{
    return Docwright::WithClockPass(ClockText(clock.Fields(instant)), instant, clock.Recording());
}

// The sentence for a break in a channel's readings: which file, and the stretch from the last
// reading before it (else the period's start) to the first after it (else the period's end).
std::string BreakText(const HdaReadFault& fault, const ConsistencyCheck& check, const ConsistencyTexts& texts)
{
    const bool before = fault.Time != 0;
    const bool after = fault.NextStart != 0;
    const std::string* what = &texts.damaged;
    switch (fault.Kind) {
    case HdaFaultKind::Damaged:
        what = after ? &texts.passedDamaged : &texts.damaged;
        // A file out of order is told as Print tells it, not as damage "after" the period's end.
        if (!after && check.to.wYear != 0 && !texts.unplaced.empty() &&
            Docwright::IsUnplacedFile(fault, check.clock.InstantMs(check.to)))
            what = &texts.unplaced;
        break;
    case HdaFaultKind::Unreadable:
        // A share that did not answer is no fault of the file's permissions: the advice differs.
        what = fault.NoAnswer ? (after ? &texts.passedNoAnswer : &texts.noAnswer)
                              : (after ? &texts.passedUnreadable : &texts.unreadable);
        break;
    case HdaFaultKind::Empty: what = after ? &texts.passedEmpty : &texts.empty; break;
    case HdaFaultKind::NoMemory: what = &texts.noMemory; break;
    case HdaFaultKind::Interrupted: what = after ? &texts.resumed : &texts.interrupted; break;
    case HdaFaultKind::Missing:
        what = !fault.PreviousFile.empty() ? (after ? &texts.missing : &texts.endsEarly)
               : fault.EarlierMissing      ? &texts.lateEarlierMissing
                                           : &texts.late;
        break;
    case HdaFaultKind::Paused: what = check.archive ? &texts.pausedArchive : &texts.paused; break;
    case HdaFaultKind::Silent: what = check.archive ? &texts.silentArchive : &texts.silent; break;
    }
    // The period's ends are written as the errors' times are, so a sentence never mixes two forms.
    const auto period = [](const SYSTEMTIME& t, const std::string& shown) { return t.wYear != 0 ? ClockText(t) : shown; };
    // The readings go on with the next file's first reading, not with its opening state.
    const std::int64_t next = fault.ResumesAt();
    // A stretch inside the recording that runs over from one file into the next is in both.
    const bool inside = fault.Kind == HdaFaultKind::Paused || fault.Kind == HdaFaultKind::Silent;
    const std::string file = inside && !fault.PreviousFile.empty() ? fault.PreviousFile + ", " + fault.File : fault.File;
    const std::string args[4] = {file, before ? ClockText(check.clock, fault.Time) : period(check.from, check.start),
                                 after ? ClockText(check.clock, next) : period(check.to, check.end),
                                 fault.PreviousFile};
    return FillIn(*what, args);
}

}  // namespace

std::string ConsistencyText(const ConsistencyCheck& check, const ConsistencyTexts& texts)
{
    std::string text = texts.title + "\r\n";
    text += texts.source + " " + check.instrument + " : " + check.group + "\r\n";
    text += texts.period + " " + check.start + " - " + check.end + "\r\n";
    const std::string failure = check.failure.empty() ? std::string() : check.failure + "\r\n";
    if (check.channels < 0) return text + texts.noChannels + "\r\n" + failure;
    if (check.analysisFailed) {
        text += texts.notAnalysed + "\r\n" + failure;
    } else {
        text += texts.channels + " " + std::to_string(check.channels) + "\r\n";
        if (!check.coverage.empty()) text += check.coverage + "\r\n";
    }
    // A break in the files hits every channel recorded in them alike: it is told once, with the
    // channels it hits, rather than once for each of them. A finding of one channel alone (its
    // spacing, bad readings) keeps a line of its own.
    struct Finding {
        std::string said;
        std::vector<std::string> channels;  // those a break hits; empty for a channel's own line
    };
    std::vector<Finding> findings;
    bool inside = false;  // a stretch inside the recording is among them
    // A channel is named as the page's lists name it, without the instrument and group the log
    // names once at its head.
    const std::string prefix = check.instrument + ":" + check.group + ".";
    const auto channelOf = [&prefix](const std::string& tag) {
        return tag.compare(0, prefix.size(), prefix) == 0 ? tag.substr(prefix.size()) : tag;
    };
    for (const Fetchwell::TagDataError& error : check.errors) {
        if (error.Fault.File.empty()) {
            std::string line = channelOf(error.Tag);
            if (error.Code == 1) line += " - " + texts.interval;
            if (error.Code == 2) line += " - " + texts.quality;
            findings.push_back({line, {}});
            continue;
        }
        inside = inside || error.Fault.Kind == HdaFaultKind::Paused || error.Fault.Kind == HdaFaultKind::Silent;
        const std::string said = (error.Code == 1 ? texts.interval + ". " : std::string()) +
                                 BreakText(error.Fault, check, texts);
        const std::string channel = channelOf(error.Tag);
        const auto same = std::find_if(findings.begin(), findings.end(), [&](const Finding& f) {
            return !f.channels.empty() && f.said == said;
        });
        if (same == findings.end()) {
            findings.push_back({said, {channel}});
        } else if (std::find(same->channels.begin(), same->channels.end(), channel) == same->channels.end()) {
            same->channels.push_back(channel);
        }
    }
    // What Print would refuse a setpoint for is a problem as much as a channel's finding, and
    // the one that stops the report: counted with the rest, and listed first.
    std::vector<Finding> refusals;
    for (const std::string& line : check.advice) refusals.push_back({line, {}});
    findings.insert(findings.begin(), refusals.begin(), refusals.end());
    if (findings.empty()) {
        // A failed analysis, or data short of the period, never reads as nothing found.
        return check.analysisFailed || !check.coverage.empty() ? text : text + texts.none + "\r\n";
    }
    text += texts.found + " " + std::to_string(findings.size()) + "\r\n";
    for (const Finding& finding : findings) {
        text += finding.said;
        if (!finding.channels.empty()) {
            std::string names;
            for (const std::string& channel : finding.channels) names += (names.empty() ? "" : ", ") + channel;
            const bool all = check.channels > 1 && static_cast<int>(finding.channels.size()) == check.channels;
            const std::string args[4] = {all ? std::to_string(check.channels) : names, {}, {}, {}};
            text += " " + FillIn(all ? texts.hitsAll : texts.hits, args);
        }
        text += "\r\n";
    }
    if (inside && !texts.pauseMeans.empty()) text += texts.pauseMeans + "\r\n";
    return text;
}

std::string ConsistencyLogName(const std::string& reportNumber, std::time_t when)
{
    std::string number = reportNumber;
    for (char& c : number) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
    }
    std::tm local{};
    localtime_r(&when, &local);
    // The month's English abbreviation, as the C locale writes it, whatever locale the program runs in.
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char stamp[64] = {};
    std::snprintf(stamp, sizeof stamp, "%02d_%s_%04d %02d_%02d_%02d", local.tm_mday, kMonths[local.tm_mon % 12],
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    // No report number yet: no blank for it either.
    return "Calvane " + (number.empty() ? std::string() : number + " ") + "data consistency analysis " + stamp + ".log";
}

bool WriteConsistencyLog(const std::string& path, const std::string& text, int* error)
{
    return ReplaceFileWithText(path, text, error);
}

SourceFault DiagnoseSource(int type, const std::string& path)
{
    const DataSourceKind kind = ShownDataSourceKind(type);
    return kind.diagnose ? kind.diagnose(path) : SourceFault::Unknown;
}

namespace {

SourceFault LookAtHistoryFolder(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno == EACCES ? SourceFault::NotReadable : SourceFault::Missing;
    if (!S_ISDIR(info.st_mode)) return SourceFault::NotFolder;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir) return SourceFault::NotReadable;
    bool history = false;
    while (const dirent* entry = ::readdir(dir.get()))
        history = history || platform::HasExtensionNoCase(entry->d_name, ".quvo");
    if (!history) return SourceFault::NoHistoryFiles;
    // The history-file reader's requests carry a folder path of at most 256 bytes.
    if (path.size() > 256) return SourceFault::PathTooLong;
    // A folder the user may only read (a recorder's share, a CD) is read all the same: the
    // history-file library keeps the index of such a folder in the user's cache folder.
    return SourceFault::Unknown;
}

}  // namespace

SourceFault DiagnoseHistoryFolder(const std::string& path)
{
    // A folder on a share that stopped answering holds its status and listing up in the kernel,
    // maybe for good: the look runs under the read time limit, as the history plug-in's own, and
    // such a folder is told as one that did not answer.
    auto fault = std::make_shared<SourceFault>(SourceFault::Unknown);
    const platform::LimitedCall call =
        platform::RunPassWithinReadLimit(path, [fault, path](platform::LimitedSteps& steps) {
            steps.Step(path);
            *fault = LookAtHistoryFolder(path);
        });
    return call == platform::LimitedCall::Done ? *fault : SourceFault::NoAnswer;
}

SourceFault DiagnoseArchive(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno == EACCES ? SourceFault::NotReadable : SourceFault::Missing;
    if (S_ISDIR(info.st_mode)) return SourceFault::NotFile;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return SourceFault::NotReadable;
    // Every SQLite database file begins with these 16 bytes; an empty file is none either.
    static constexpr char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                               'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
    char header[16] = {};
    const std::size_t read = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    if (read != sizeof header || std::memcmp(header, kSqliteHeader, sizeof header) != 0) return SourceFault::NotDatabase;
    if (IsArchiveLocked(path)) return SourceFault::Locked;
    return SourceFault::Unknown;
}

bool IsArchiveLocked(const std::string& path)
{
    // Through the same SQLite library as the archive driver, which knows the locks this process
    // holds itself: closing a file of its own beside them would otherwise drop them. Read-only and
    // without a busy wait, so the look neither changes the file nor waits for the lock it looks for.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 0);
    const int result = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return result == SQLITE_BUSY || result == SQLITE_LOCKED;
}

std::string FindDefaultArchivePath()
{
    // A missing settings file or registry value is the normal case, not worth a line.
    return brauvik::ArchiveDatabasePath([](const std::string&) {});
}

}  // namespace VeskWizard
