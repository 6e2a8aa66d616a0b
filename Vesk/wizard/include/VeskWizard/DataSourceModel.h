// What the data source page knows without its widgets: caches, period check, consistency log.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Docwright/SurveyTime.h"
#include "Fetchwell/Fetchwell.h"
#include "platform/recording_clock.h"
#include "platform/wintypes.h"

namespace VeskWizard {

// Per data source: what the data engine said about each instrument and group, so that going back
// and forth between them does not ask the recorder data again. Keys compare case-sensitively.
struct SourceCache {
    std::map<std::string, std::map<std::string, std::vector<Fetchwell::BatchInfo>>> batches;
    std::map<std::string, std::map<std::string, Fetchwell::DataAvailabilityInfo>> availability;
    // The clock each group's recording was kept by, as its plug-in handed it over with the span.
    std::map<std::string, std::map<std::string, std::shared_ptr<const platform::RecordingClock>>> clocks;
};

// The cached clock of an instrument and group; null when none was handed over.
std::shared_ptr<const platform::RecordingClock> CachedClock(const SourceCache& cache, const std::string& instrument,
                                                            const std::string& group);

using BatchRequest = std::function<int(const std::string& instrument, const std::string& group,
                                       std::vector<Fetchwell::BatchInfo>* out)>;
using AvailabilityRequest = std::function<int(const std::string& instrument, const std::string& group,
                                              Fetchwell::DataAvailabilityInfo* out)>;

// The batches of an instrument and group: the cached copy, else `request`'s answer, cached when
// it is 0. `out` is emptied first; a failed request's code comes back and nothing is cached.
int CachedBatches(SourceCache& cache, const std::string& instrument, const std::string& group,
                  std::vector<Fetchwell::BatchInfo>& out, const BatchRequest& request);
// The same for the data availability. `out` is cleared before each request, so a failed one
// never leaves an earlier group's times behind.
int CachedAvailability(SourceCache& cache, const std::string& instrument, const std::string& group,
                       Fetchwell::DataAvailabilityInfo& out, const AvailabilityRequest& request);

// Equal from the year to the second.
bool SameSecond(const SYSTEMTIME& a, const SYSTEMTIME& b);

// Whether a period may be analysed: both years after 1980, both valid calendar times, each one
// moment of the recording's clock, and the end strictly after the start on it.
bool IsAnalysisPeriodValid(const platform::RecordingClock* clock, const SYSTEMTIME& start, const SYSTEMTIME& end);

// How much of a period (readings of the recording's clock) the recorded data of a group spans: all
// of it, part of it, none of it, or not known (a span without valid first and last times).
// Compared at whole seconds, as the pickers show the period, on the instants of the clock.
enum class PeriodCoverage { Full, Part, None, Unknown };
PeriodCoverage CoverageOf(const platform::RecordingClock* clock, const SYSTEMTIME& start, const SYSTEMTIME& end,
                          const Fetchwell::DataAvailabilityInfo& span);

// "instrument:group.tag" for each tag, in order.
std::vector<std::string> AnalysisTagPaths(const std::string& instrument, const std::string& group,
                                          const std::vector<std::string>& tags);

// What one consistency check looked at and what it found.
struct ConsistencyCheck {
    std::string instrument;
    std::string group;
    std::string start;  // the period as the page shows it
    std::string end;
    int channels = -1;  // tags listed for the analysis; -1 when the tag list could not be read
    std::vector<Fetchwell::TagDataError> errors;
    // The tags were listed but the analysis failed: nothing is known about them beyond `errors`.
    bool analysisFailed = false;
    // Why the tag list or the analysis failed, in the user's language; empty when not known.
    std::string failure{};
    // How the group's recorded data falls short of the period, and what to do, in the user's
    // language; empty when it spans the whole period or its span is not known.
    std::string coverage{};
    // What the survey's setpoints meet where the readings begin (a setpoint the recording or the
    // report start already passed), one sentence each, in the user's language.
    std::vector<std::string> advice{};
    // The period as local clock fields, written as the errors' times are; wYear 0 when not given,
    // and `start` or `end` stands in.
    SYSTEMTIME from{};
    SYSTEMTIME to{};
    // The source is an archive database: a stretch inside its recording is told with the archive,
    // not a history file.
    bool archive = false;
    // The clock the group's recording was kept by: the findings' times (instants) are written as
    // it shows them, with which pass of an hour it repeats they are.
    Docwright::SurveyClock clock = Docwright::SurveyClock::PcZone();
};

// The log's texts in the user's language, one per role.
// The file in which the history-file library keeps its index of a history folder, in that folder.
inline constexpr const char* kHistoryIndexFileName = "quvoindex.dat";

struct ConsistencyTexts {
    std::string title;       // "Data consistency check"
    std::string source;      // "Instrument and group:"
    std::string period;      // "Period:"
    std::string channels;    // "Channels checked:"
    std::string noChannels;  // the tag list could not be read
    std::string notAnalysed; // the analysis failed, with what to do
    std::string found;       // "Problems found:"
    std::string none;        // "No problems found."
    std::string interval;    // what code 1 means
    std::string quality;     // what code 2 means
    // Where a channel's readings break, one sentence each: %1 the history file the break is told
    // by, %2 where the stretch without readings begins (the last reading before it, else the
    // period's start), %3 where it ends (the first reading after it, else the period's end), %4
    // the file before the stretch.
    std::string damaged;     // the read stopped at damaged data in %1 after %2
    std::string unreadable;  // the read stopped at %1, which cannot be read, after %2
    std::string interrupted; // %1 ends without being closed at %2, and nothing follows it
    std::string resumed;     // %1 ends without being closed at %2; the next file begins at %3
    std::string empty;       // the read stopped at %1, which holds no readings, after %2
    std::string noMemory;    // memory ran out reading %1 after %2
    std::string missing{};   // no file holds %2 to %3: %4 ends at %2, the next one, %1, begins at %3
    std::string late{};      // the recording begins only at %3, in %1, though needed from %2
    // The same where the recorder's numbering of its files shows that it wrote files before %1
    // which are not in the folder: the recorder did not begin later.
    std::string lateEarlierMissing{};
    std::string endsEarly{};         // the recording ends at %2, with %1, though needed until %3
    std::string passedDamaged{};     // %1 is damaged: no readings from %2 to %3
    // %1 begins before the file before it ends, so where its readings lie cannot be told (the
    // plug-in lists it as damaged from the last usable reading, %2, with no next start).
    std::string unplaced{};
    std::string passedUnreadable{};  // %1 cannot be opened or read: no readings from %2 to %3
    // The same two for a file whose share did not answer within the read time limit (the file
    // itself may be sound, and is read again once it answers).
    std::string noAnswer{};        // %1 did not answer: the readings stop after %2
    std::string passedNoAnswer{};  // %1 did not answer: no readings from %2 to %3
    std::string passedEmpty{};       // %1 holds no readings: none from %2 to %3
    // Inside the recording, in %1 (the two files, where it runs over from one into the next):
    std::string paused{};  // the recorder recorded nothing from %2 to %3
    std::string silent{};  // the channels had no good reading from %2 to %3 while others had
    std::string pausedArchive{};  // the same, %1 the archive database
    std::string silentArchive{};
    // Once after the findings when one of them is `paused` or `silent`: what such a stretch means.
    std::string pauseMeans{};
    // After a break's sentence, the channels it hits: %1 their names, or with `hitsAll` the
    // number of channels checked, when it hits every one of them.
    std::string hits{};
    std::string hitsAll{};
};

// The log, lines ended by CR LF: the title, what was checked (instrument and group, period,
// number of channels) and what was found: the count and one line per finding. A channel's own
// finding is its tag, " - " and what is wrong (a code other than 1 and 2 shows the bare tag).
// Where the readings break (a read stopped short at damaged, unreadable or empty data, a file not
// closed, a file passed over, a stretch no file holds, the recording beginning after the period's
// start or ending before its end), the break is told once, in a sentence naming the file or files
// and the times, followed by the channels it hits (their names without the instrument and group,
// or their number when it hits all). What Print would refuse a setpoint for (`advice`) is a
// problem too: counted with the rest and listed first under the count. Data that spans only part
// of the period, or none of it, is said before the count: the log then never reads as nothing
// found. When the tag list or the analysis failed,
// that failure and its reason take the place of the channel count, and a failed analysis never
// reads as nothing found: only the errors it had already found follow.
std::string ConsistencyText(const ConsistencyCheck& check, const ConsistencyTexts& texts);

// "Calvane <report number> data consistency analysis <dd_Mon_YYYY HH_MM_SS>.log" for the local
// time `when`. "/", "\" and control characters of the report number become "_", so the name
// always stays inside the chosen folder.
std::string ConsistencyLogName(const std::string& reportNumber, std::time_t when);

// Writes the log text unchanged; false when the file cannot be written, with the system's error
// number in `error` when it is given.
bool WriteConsistencyLog(const std::string& path, const std::string& text, int* error = nullptr);

// Why a connection to `path` failed, as far as the path itself tells: what the message to the
// engineer names and what it tells them to do. `type` is the source type; its kind's diagnosis
// answers (DataSourceKinds.h).
enum class SourceFault {
    Unknown,        // the path looks right; the data engine refused it all the same
    Missing,        // nothing at that path
    NotReadable,    // there, but this user may not read it
    NotFolder,      // a history-file source that is a file
    NoHistoryFiles, // a folder without any "*.quvo" file
    PathTooLong,    // a history folder whose path is longer than the history-file reader takes
    NotFile,        // an archive source that is a folder
    NotDatabase,    // an archive source that is no SQLite database at all
    Locked,         // an archive source that another program holds locked (it writes or copies it)
    NoAnswer,       // a history folder whose status or listing did not answer within the read time limit
};
SourceFault DiagnoseSource(int type, const std::string& path);

// Whether another program (or another connection of this one) holds the archive database at
// `path` locked against reading at this moment; the database driver then waits minutes on every
// statement before it gives up. False for a file that cannot be opened as a database at all.
bool IsArchiveLocked(const std::string& path);

// The Ovlen archive database: the settings file's ODBC/DBQ, else the Ovlen registry value, else
// the built-in path. Never fails.
std::string FindDefaultArchivePath();

}  // namespace VeskWizard
