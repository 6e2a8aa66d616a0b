// The whole contract between the system and its plug-in libraries: interfaces, records, exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recording_clock.h"
#include "platform/wintypes.h"

// Texts are UTF-8 std::string; lists handed to a plug-in are appended to, never cleared by it.
// Virtual slots keep the order below: callers and plug-ins are built separately, and a reordered
// slot would call the wrong operation without any error.

// Result codes that cross the boundary beside 0 (success).
inline constexpr int IXOR_CREATE_FAILED = 5;         // a library's CreateObject could not make its object
inline constexpr int HDA_TAG_NOT_PRECACHED = 101;    // GetTagValues for a tag not pre-read on this object
// A read of a tag's values stopped at recorded data that cannot be read (a damaged history file):
// what came before it is not the period's data, so none of it is kept. HdaReadFaults tells where.
inline constexpr int HDA_DATA_DAMAGED = 19;
// A read of a tag's values stopped at recorded data that could not be read (a file that cannot be
// opened or read, a lost connection): as with damage, nothing of it is kept.
inline constexpr int HDA_DATA_UNREADABLE = 17;
// The recording of a tag stops inside the period: a history file ends without being closed by its
// recorder (a power cut, a file cut short, or the newest file while the period reaches past its
// data). The readings before the stop are sound, but a report would silently miss what follows.
inline constexpr int HDA_DATA_INTERRUPTED = 20;
// A read of a tag's values stopped at a history file that holds no readings (emptied, or cut
// before its first reading) where the period goes on: as with damage, nothing of it is kept.
inline constexpr int HDA_DATA_EMPTY = 21;
// No history file holds a tag's readings for a stretch of the period: a file is missing from the
// folder (lost in a copy), or the recorder was not recording. Told of a stretch (HdaReadFaults::
// GetPassedFiles), never answered by a read: the readings around it are sound.
inline constexpr int HDA_DATA_MISSING = 25;
// A stretch inside the recording longer than a reading or two lost (platform/reading_gap.h) where a
// tag has no good reading, told by a data check (HdaReadFaults::GetPassedFiles after
// DoDataAnalysis) with the history file that holds it, never answered by a read: the recorder
// paused, every point of the group without a reading there (30), or it recorded the group's other
// points while this one had none that is good (31: disconnected, or its readings marked bad).
inline constexpr int HDA_DATA_PAUSED = 30;
inline constexpr int HDA_DATA_SILENT = 31;
// Connect of the history plug-in for a folder of history files: the folder's index of its files
// could not be written, for want of space on the disk that holds the folder (22), or because the
// folder is read-only or this user may not write there (23). Nothing of the folder can be read
// until the user has mended it.
inline constexpr int HDA_INDEX_NO_SPACE = 22;
inline constexpr int HDA_INDEX_NOT_WRITABLE = 23;
// Connect of the history plug-in for a folder of history files that holds none to read: the
// folder does not exist (26), cannot be listed (27: not a folder, or this user may not list it),
// or holds no history file (28). Nothing can be read until the user chooses the right folder.
inline constexpr int HDA_FOLDER_MISSING = 26;
inline constexpr int HDA_FOLDER_UNLISTABLE = 27;
inline constexpr int HDA_FOLDER_EMPTY = 28;
// The history folder did not answer within the read time limit (a minute: a network share, or the
// connection to it, that stopped answering): Connect, or a read that had to list the folder again.
// The folder itself may be sound, and is asked again at the next Connect or read.
inline constexpr int HDA_FOLDER_NO_ANSWER = 29;
// A read of a tag's values stopped because memory ran out while reading the history file: the
// file itself may be sound; as with damage, nothing of the read is kept.
inline constexpr int HDA_DATA_NO_MEMORY = 24;

// Source types, the first field of the connect string, and the types profiles, retained reports
// and "vesk.data" store for the two kinds of source the system ships (which plug-in pair reads
// each type is the table of source kinds, Fetchwell/SourceKinds.h).
inline constexpr int SOURCE_TYPE_OVLEN = 0;  // an Ovlen archive database file
inline constexpr int SOURCE_TYPE_QUVO = 1;   // a folder of recorder history files

// Connect string handed to Connect right after an object is made: source type and path. The path
// goes in as it stands (a ";" inside it is not escaped; an empty path lets the archive plug-ins
// find their database themselves).
inline constexpr char IXOR_CONNECT_STRING_FORMAT[] = "T=%d;P=%s;";

inline std::string IxorConnectString(int sourceType, std::string_view path)
{
    std::string text = "T=" + std::to_string(sourceType) + ";P=";
    text.append(path);
    text += ';';
    return text;
}

// Root of every plug-in object. Objects are made and destroyed only by their own library's
// CreateObject and DestroyObject, so memory never changes allocator across the boundary.
class IxorPlugin {
public:
    virtual ~IxorPlugin() = default;                         // slot 0

    // Copies the plug-in's name into buffer (at most size bytes with the terminator); 0.
    virtual int GetName(char* buffer, int size) = 0;         // slot 1

protected:
    IxorPlugin() = default;
    IxorPlugin(const IxorPlugin&) = default;
    IxorPlugin& operator=(const IxorPlugin&) = default;
};

// A history plug-in: recorded values, batches, data ranges and data checks of one source.
// Every operation returns 0 on success. Times are local times (a read fault's are instants).
class HdaClient : public IxorPlugin {
public:
    // Note the field order: time first, unlike the data engine's own DataValue.
    struct DataValue {
        SYSTEMTIME Time{};
        double Value = 0.0;
    };

    struct BatchData {
        std::string Name;
        SYSTEMTIME Start{};
        SYSTEMTIME End{};
    };

    struct TagDataError {
        std::string Tag;
        int Code = 0;   // 1 the sample spacing differs from the expected interval, 2 missing or bad-quality data
    };

    struct AvailabilityInfo {
        SYSTEMTIME First{};
        SYSTEMTIME Last{};
        int Flags = 0;  // the plug-in's own meaning (the record interval); carried through unchanged
        // The instants First and Last were recorded at (milliseconds since 1601-01-01 UTC); 0 when
        // the plug-in cannot tell. On the night a clock goes back, First or Last alone does not say
        // which pass of the repeated hour it lies in.
        std::int64_t FirstInstant = 0;
        std::int64_t LastInstant = 0;
    };

    // Opens the source named by the connect string; non-zero on failure.
    virtual int Connect(const char* connectString) = 0;                                    // slot 2
    // Closes the source. The data engine never calls it; it destroys the object instead.
    virtual int Disconnect() = 0;                                                          // slot 3
    // Appends the pre-read values of the tag within from..to, in the order they were recorded;
    // HDA_TAG_NOT_PRECACHED (appending nothing) for a tag not pre-read on this object. Where the
    // recording's clock went back, its local times step back with it, and from..to runs from the
    // first time the clock read `from` to the last time it read `to`.
    virtual int GetTagValues(std::string tag, const SYSTEMTIME* from, const SYSTEMTIME* to,
                             std::vector<DataValue>* values) = 0;                          // slot 4
    // Reads the tag's values over from..to from the source and keeps them for GetTagValues.
    virtual int PrecacheTagValues(std::string tag, const SYSTEMTIME* from, const SYSTEMTIME* to) = 0;  // slot 5
    // Appends the batches of the instrument and group.
    virtual int GetBatchList(std::string instrument, std::string group, std::vector<BatchData>* batches) = 0;  // slot 6
    // Stores an identifying text of the instrument.
    virtual int GetInstrumentInfo(std::string instrument, std::string* info) = 0;         // slot 7
    // Stores the first and last time for which the listed tags have data.
    virtual int GetDataAvailabilityInfo(const std::vector<std::string>* tags, AvailabilityInfo* info) = 0;  // slot 8
    // The same for a whole instrument and group.
    virtual int GetDataAvailabilityInfoByInstrumentGroup(std::string instrument, std::string group,
                                                         AvailabilityInfo* info) = 0;      // slot 9
    // Checks the listed tags over from..to and appends one entry per faulty tag.
    virtual int DoDataAnalysis(const std::vector<std::string>* tags, const SYSTEMTIME* from, const SYSTEMTIME* to,
                               std::vector<TagDataError>* errors) = 0;                     // slot 10
};

// The recording interval a source's own records give: from the reading at From (a time as
// HdaSampleSpan's Times) on, the recorder took a reading every IntervalMs milliseconds (0: not
// known there). A pause keeps the interval the recorder kept, so the late reading after it is no
// reading of a slower interval.
struct HdaIntervalRun {
    std::int64_t From = 0;
    std::int64_t IntervalMs = 0;
};

// Pre-read samples as a history plug-in keeps them, lent without a copy: Times[i] (local time as
// milliseconds since 1 January 1601 of its calendar fields) goes with Values[i], in recorded
// order (ascending but where the recording's clock went back, as GetTagValues gives them).
// Intervals, when the plug-in can tell them, are the recording intervals over the tag's pre-read
// in recorded order (IntervalCount of them; null and 0 otherwise), lent as the samples are.
struct HdaSampleSpan {
    const std::int64_t* Times = nullptr;
    const double* Values = nullptr;
    std::size_t Count = 0;
    const HdaIntervalRun* Intervals = nullptr;
    std::size_t IntervalCount = 0;
};

// What a history plug-in object may offer beside HdaClient (found by dynamic_cast, so HdaClient's
// slots stay as they are): its pre-read samples without turning each time into calendar fields.
class HdaSampleView {
public:
    // The samples GetTagValues would append for the same arguments, as a view into the object's
    // cache: the memory stays valid and unchanged until the object is destroyed, or until the
    // tag's samples are handed over (HdaSampleHandover). 0; HDA_TAG_NOT_PRECACHED (out emptied)
    // for a tag not pre-read on this object; a tag whose samples were handed over is read again
    // first, and answers that read's code when it fails.
    virtual int ViewTagSamples(const std::string& tag, const SYSTEMTIME* from, const SYSTEMTIME* to,
                               HdaSampleSpan* out) = 0;

protected:
    HdaSampleView() = default;
    HdaSampleView(const HdaSampleView&) = default;
    HdaSampleView& operator=(const HdaSampleView&) = default;
    virtual ~HdaSampleView() = default;
};

// A tag's pre-read values handed over by a history plug-in object: the caller owns them from then
// on and may write them; Times[i] (as in HdaSampleSpan, read-only) goes with Values[i]. Both stay
// valid until the caller hands Keeper to Release, exactly once, from any thread; that may be after
// the object is destroyed (the plug-in library stays loaded).
struct HdaSampleLease {
    double* Values = nullptr;
    const std::int64_t* Times = nullptr;
    std::size_t Count = 0;
    void* Keeper = nullptr;                              // the plug-in's own; null when nothing is held
    void (*Release)(void* keeper) noexcept = nullptr;  // the plug-in's function giving the memory back
};

// What a history plug-in object may offer beside HdaClient (found by dynamic_cast, as
// HdaSampleView): a tag's cached values handed over instead of lent, for a caller that would
// otherwise copy them and never read the tag's cache again.
class HdaSampleHandover {
public:
    // Hands over the samples ViewTagSamples would lend for the same arguments. Views of the tag
    // lent before end with it; the tag stays pre-read, and a later request for it reads its
    // values from the source again over the pre-read's period. 0; HDA_TAG_NOT_PRECACHED for a
    // tag not pre-read on this object; another non-zero code when the object cannot hand this
    // tag's values over (they stay cached and lent as before). out is emptied on any non-zero.
    virtual int TakeTagSamples(const std::string& tag, const SYSTEMTIME* from, const SYSTEMTIME* to,
                               HdaSampleLease* out) = 0;

protected:
    HdaSampleHandover() = default;
    HdaSampleHandover(const HdaSampleHandover&) = default;
    HdaSampleHandover& operator=(const HdaSampleHandover&) = default;
    virtual ~HdaSampleHandover() = default;
};

// What a history plug-in object may offer beside HdaClient (found by dynamic_cast, as
// HdaSampleView): a pre-read tag's samples on the times they were recorded at. The night a clock
// goes back, an hour of its local times stands for two moments; the instants never do, so a
// caller that measures time reads these and converts none.
class HdaInstantView {
public:
    // The samples of the tag recorded at fromMs..toMs (both included; milliseconds since
    // 1601-01-01 UTC), lent as ViewTagSamples lends them, but Times and the Intervals' From are
    // those instants, ascending. The same codes as ViewTagSamples.
    virtual int ViewTagInstants(const std::string& tag, std::int64_t fromMs, std::int64_t toMs,
                                HdaSampleSpan* out) = 0;

protected:
    HdaInstantView() = default;
    HdaInstantView(const HdaInstantView&) = default;
    HdaInstantView& operator=(const HdaInstantView&) = default;
    virtual ~HdaInstantView() = default;
};

// What a history plug-in object may offer beside HdaClient (found by dynamic_cast, as
// HdaSampleView): the clock a recording was kept by, handed over whole. Local times the plug-in
// gives are that clock's readings; the instants are the times the readings were recorded at.
class HdaRecordingClock {
public:
    // The clock of the recording of `tag`, a tag pre-read on this object, or with an empty tag the
    // source's: the clock of the group whose data span (GetDataAvailabilityInfoByInstrumentGroup)
    // or batch list (GetBatchList of an instrument and group) was read last. Its offsets and every change of them from fromMs to toMs (milliseconds since
    // 1601-01-01 UTC; a plug-in may tell more). False (out untouched) for a tag not pre-read, no
    // span read yet, or a source whose clock the plug-in cannot tell.
    virtual bool GetRecordingClock(const std::string& tag, std::int64_t fromMs, std::int64_t toMs,
                                   platform::RecordingClock* out) = 0;

protected:
    HdaRecordingClock() = default;
    HdaRecordingClock(const HdaRecordingClock&) = default;
    HdaRecordingClock& operator=(const HdaRecordingClock&) = default;
    virtual ~HdaRecordingClock() = default;
};

// Why a read of a tag stopped short, with the code the read answered.
enum class HdaFaultKind : int {
    Damaged = HDA_DATA_DAMAGED,
    Unreadable = HDA_DATA_UNREADABLE,
    Interrupted = HDA_DATA_INTERRUPTED,
    Empty = HDA_DATA_EMPTY,
    NoMemory = HDA_DATA_NO_MEMORY,
    Missing = HDA_DATA_MISSING,
    Paused = HDA_DATA_PAUSED,
    Silent = HDA_DATA_SILENT,
};

// Where a read of a tag stopped short of its period. Its times are instants, as HdaInstantView's
// (milliseconds since 1601-01-01 UTC; 0: none): a time in the hour a recording's clock repeats
// stands for one of its two passes, which clock fields could not tell. Whoever prints one makes
// its clock fields by the recording's clock (HdaRecordingClock).
struct HdaReadFault {
    std::string File;  // the file as the plug-in reached it (its path)
    std::int64_t Time = 0;  // the last reading read before the stop; the period's start (its first instant) when none
    HdaFaultKind Kind = HdaFaultKind::Damaged;
    std::int64_t NextStart = 0;  // Interrupted: the start of the next file; 0 when the file is the newest
    // Damaged, where a read stopped at damaged data: Time the last reading before the damage (it may
    // lie before the period), NextStart and NextReading the first the plug-in reads again after it;
    // 0 when none can be read after it (or the plug-in cannot tell).
    // Missing: the file whose readings end where the stretch begins (File is the one they go on
    // in); empty when no file comes before the stretch, and Time then is 0. With NextStart 0 the
    // readings end there (no file after it): File and PreviousFile are that file.
    // Paused, Silent: Time the tag's last good reading before the stretch, NextStart and
    // NextReading its first after it, File the file that holds that one and PreviousFile the one
    // that holds the reading before, when that is another file (else empty). From an archive
    // database: File the archive, and a stretch at the edge of the group's recording runs from
    // (or to) the first (last) reading of the group's other tags.
    std::string PreviousFile{};
    // Where the readings go on after the break: the first reading the read holds from NextStart
    // on. A file's start is its opening state, which repeats the reading before it one interval
    // or a stop before the file's own first reading. 0 when no reading follows (or the plug-in
    // cannot tell): NextStart then stands for it.
    std::int64_t NextReading = 0;
    // Unreadable: the file's share did not answer within the read time limit (the file itself may
    // be sound, and is read again once the share answers).
    bool NoAnswer = false;
    // Missing with no PreviousFile: the recorder's sequence of files (their numbers) shows that it
    // wrote files before File which are not there; false when File is the first it wrote, or the
    // plug-in cannot tell.
    bool EarlierMissing = false;
    // Missing with a PreviousFile: the recorder numbered File right after PreviousFile, so none
    // of its files is lost there: it stopped between them (a recorder left off overnight).
    bool NoneBetween = false;

    // Where the readings go on: the first reading after the break when known, else NextStart.
    std::int64_t ResumesAt() const { return NextReading != 0 ? NextReading : NextStart; }
};

// What a history plug-in object may offer beside HdaClient (found by dynamic_cast, as
// HdaSampleView): where the last read of a tag, by PrecacheTagValues or DoDataAnalysis, stopped
// short: at damaged or unreadable data, or where the recording was interrupted.
class HdaReadFaults {
public:
    // True with *out filled when the tag's last read answered one of the codes of HdaFaultKind
    // (or, in a data check, met such data); false when it met none or the tag was never read.
    virtual bool GetReadFault(const std::string& tag, HdaReadFault* out) = 0;
    // The breaks in the files of the tag's last read inside its period, each with Time the last
    // reading before it (0 when none) and NextStart where the readings go on (0 when they do
    // not; NextReading the first reading there): files it passed over while a later file held its readings (empty, damaged or
    // unreadable ones), files that end without being closed (Interrupted; the newest one's
    // readings end the data), and stretches no file holds (Missing) longer than the plug-in's
    // recording interval allows. The read shows each stretch as a gap, or as the data's end.
    // Appended to *out; a plug-in that cannot tell appends none.
    virtual void GetPassedFiles(const std::string& tag, std::vector<HdaReadFault>* out)
    {
        static_cast<void>(tag);
        static_cast<void>(out);
    }

protected:
    HdaReadFaults() = default;
    HdaReadFaults(const HdaReadFaults&) = default;
    HdaReadFaults& operator=(const HdaReadFaults&) = default;
    virtual ~HdaReadFaults() = default;
};

// One browse result.
struct DataBrowserItem {
    std::string Path;   // the item's full path: browsed further, or used as a tag
    std::string Name;   // the text shown; the data engine keeps only this
    int Kind = 0;       // 1 a level with children (branch), 0 a data item (leaf)
};

// The wizard's item browser calls the same record by this name.
using IxorBrowseItem = DataBrowserItem;

// A browser plug-in: lists instruments, their groups and the tags of a group. Browse paths: ""
// lists instruments, an instrument name lists its groups, instrument + ":" + group its tags.
class IxorDataBrowser : public IxorPlugin {
public:
    // Opens the source; the data engine ignores the result.
    virtual int Connect(const char* connectString) = 0;                                    // slot 2
    // Closes the source; the item browser calls it before destroying the object.
    virtual int Disconnect() = 0;                                                          // slot 3
    // Slots 4, 5, 7 and 9 only hold their places; nothing calls them.
    virtual int Reserved4(const char* text, int value) = 0;                                // slot 4
    virtual int Reserved5(const char* text, const char* other, int value) = 0;             // slot 5
    // Opens a source directly; 3 when it cannot be opened.
    virtual int Open(const char* path, int mode) = 0;                                      // slot 6
    virtual int Reserved7(const char* text) = 0;                                           // slot 7
    // Availability test: true.
    virtual bool IsAvailable() = 0;                                                        // slot 8
    virtual int Reserved9(const char* text, int value) = 0;                                // slot 9
    // Appends the children of path; non-zero when the path cannot be browsed.
    virtual int Browse(std::string path, std::vector<DataBrowserItem>* items) = 0;        // slot 10
    // Extension point; this base answers 0.
    virtual int Extension(void* argument)                                                  // slot 11
    {
        static_cast<void>(argument);
        return 0;
    }
};

// Told while a request of a plug-in object waits for another program to finish with the index of
// the history folder `folder` (UTF-8): `waiting` 1 when the wait begins and again every few tenths
// of a second while it lasts, 0 once when it has ended. A wait that reached its bound while
// another program still held the index is told 2 once before its 0, with what holds it
// ("process 1234, name"; empty when the system does not tell) in place of the folder: the request
// goes on without the index. A nonzero answer to 1 ends the wait at once, as its time-out does. Called on the thread of the request, or on a thread the plug-in
// runs part of that request on while the request waits for it; never after the request returns.
using IxorWaitNoticeFn = int (*)(const char* folder, int waiting, void* context);

// What a plug-in object, history or browser, may offer beside its interface (found by
// dynamic_cast, as HdaSampleView): the waits of its requests told to whoever made them, who may
// end them, rather than sat out unseen.
class IxorWaitNotice {
public:
    // The waits of the object's requests from now on are told to notice with context; null: to
    // no one. Set between requests, by the thread that makes them.
    virtual void SetWaitNotice(IxorWaitNoticeFn notice, void* context) = 0;

protected:
    IxorWaitNotice() = default;
    IxorWaitNotice(const IxorWaitNotice&) = default;
    IxorWaitNotice& operator=(const IxorWaitNotice&) = default;
    virtual ~IxorWaitNotice() = default;
};

// The two functions every plug-in library exports by these plain names. Called through these
// types, which promise nothing: a library built elsewhere may throw, and a call through a
// noexcept pointer would end the process before the caller's handler saw the exception.
extern "C" {
using IxorCreateObjectFn = int (*)(IxorPlugin** object);
using IxorDestroyObjectFn = int (*)(IxorPlugin* object);
}

#define IXOR_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// Makes the library's object into *object: 0, or IXOR_CREATE_FAILED with *object null.
IXOR_PLUGIN_EXPORT int CreateObject(IxorPlugin** object) noexcept;
// Deletes the object through its virtual destructor; a null object is ignored; 0.
IXOR_PLUGIN_EXPORT int DestroyObject(IxorPlugin* object) noexcept;
