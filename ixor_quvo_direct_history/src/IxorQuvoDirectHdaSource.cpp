// The direct history plug-in's connection and data operations over the shared duskel handle.
#include "IxorQuvoDirectHda.h"

#include "TagPath.h"
#include "platform/millis_calendar.h"
#include "platform/reading_gap.h"
#include "platform/systemtime.h"
#include "platform/text.h"
#include "platform/diagnostics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace QuvoDirect;

namespace {

constexpr int kNotConnected = 8;
constexpr int kBadPath = 2;
constexpr int kNothingRead = 3;
constexpr int kGroupNotOpened = 8;
constexpr int kEmptyList = 13;
constexpr int kStillShared = 4;  // TakeTagSamples: another holder still reads the values
constexpr std::size_t kBatchNameBytes = 511;

// Whole seconds of a local calendar time, as the views compare them; a year before 1900 counts
// as second 0.
std::int64_t WholeSeconds(const SYSTEMTIME& t)
{
    if (t.wYear < 1900) {
        return 0;
    }
    SYSTEMTIME s = t;
    s.wMilliseconds = 0;
    return SampleTime(s) / 1000;
}

// The longest stretch between two readings that is no gap: a reading or two lost at the recording
// interval (ms), and never less than two minutes, as the report creator's data check has it.
std::int64_t GapLimit(double intervalMs)
{
    const double twice = 2.0 * intervalMs;
    constexpr std::int64_t kShortest = 2 * 60 * 1000;
    return twice > static_cast<double>(kShortest) && twice < 1.0e15 ? static_cast<std::int64_t>(twice) : kShortest;
}

// The number a recorder gives its history file in its sequence: the six hexadecimal digits that
// end the file's name before ".quvo". -1 when the name has none.
long SequenceNumber(const char* path)
{
    if (path == nullptr) return -1;
    const std::string name(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < 6) return -1;
    long number = 0;
    for (std::size_t i = dot - 6; i < dot; ++i) {
        const char c = name[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f'                     ? c - 'a' + 10
                                                                     : -1;
        if (digit < 0) return -1;
        number = number * 16 + digit;
    }
    return number;
}

bool Unset(const SYSTEMTIME& t)
{
    return t.wYear == 0;
}

// A history file begins with the recorder's opening state: the reading it held then (the last of
// the file before), one interval or a stop before the file's own first reading. Each break's
// NextReading is the first reading the read holds from its NextStart on, the earliest of any point;
// none where the read holds none there (the period ends first).
// How a file the reader passes over is told, by why it passes it over.
HdaFaultKind KindOf(std::int32_t fault)
{
    switch (fault) {
    case DUSKEL_FILE_UNOPENABLE:
    case DUSKEL_FILE_NO_ANSWER: return HdaFaultKind::Unreadable;
    case DUSKEL_FILE_EMPTY: return HdaFaultKind::Empty;
    default: return HdaFaultKind::Damaged;
    }
}

void ResumeAtFirstReadings(const std::vector<PointSamples>& arrays, std::vector<HdaReadFault>& breaks)
{
    for (HdaReadFault& fault : breaks) {
        if (fault.NextStart == 0) {
            continue;
        }
        const std::int64_t start = fault.NextStart;
        std::optional<std::int64_t> first;
        for (const PointSamples& samples : arrays) {
            const auto begin = samples.times->begin();
            const auto end = begin + static_cast<std::ptrdiff_t>(std::min(samples.size(), samples.times->size()));
            const auto at = std::lower_bound(begin, end, start);
            if (at != end && (!first || *at < *first)) {
                first = *at;
            }
        }
        if (first) {
            fault.NextReading = *first;
        }
    }
}

std::string Utf16Text(const char16_t* text)
{
    return text == nullptr ? std::string() : platform::Utf16ToUtf8(text);
}

}  // namespace

IxorQuvoDirectHda::IxorQuvoDirectHda(CDuskelcapiManager& manager) : manager_(manager) {}

IxorQuvoDirectHda::~IxorQuvoDirectHda()
{
    manager_.Shut(handle_);
}

const CDuskelcapiWrapper& IxorQuvoDirectHda::Api() const
{
    return manager_.GetDuskelcapiWrapper();
}

int IxorQuvoDirectHda::GetName(char* buffer, int size)
{
    if (buffer != nullptr && size > 0) {
        platform::CopyToBuffer(buffer, static_cast<std::size_t>(size), "BrauvikHda");
    }
    return 0;
}

int IxorQuvoDirectHda::Connect(const char* connectString)
{
    if (connectString == nullptr) {
        return 0;
    }
    ParseConnectString(connectString, connect_);
    if (connect_.recorder) {
        return 0;
    }
    if (connect_.folderCut) {
        // Connecting to the part before the ";" would read another folder's files as this one's.
        platform::DiagnosticF("quvo direct: a folder whose name holds \";\" cannot be connected to: %s\n",
                              connectString);
        return 2;
    }
    if (connect_.withUserName && IsNetworkFolder(connect_.folder)) {
        platform::DiagnosticF("quvo direct: network folders with a user name are not supported: %s\n",
                     connect_.folder.c_str());
        return 8;
    }
    void* handle = nullptr;
    const int rc = manager_.Init(connect_.folder.c_str(), &handle, notice_);
    if (rc == 0) {
        // A second connect moves the object's one use to the new folder instead of leaking the old,
        // and the group read kept for the next tags was the old folder's.
        manager_.Shut(handle_);
        handle_ = handle;
        groupRead_.reset();
    }
    return rc;
}

void IxorQuvoDirectHda::SetWaitNotice(IxorWaitNoticeFn notice, void* context)
{
    notice_ = WaitNotice{notice, context};
}

int IxorQuvoDirectHda::Disconnect()
{
    return 0;
}

void IxorQuvoDirectHda::LoadZone(const duskel_group_info& info)
{
    zone_.Load(info.tz_value, info.tzdststart != nullptr ? std::u16string_view(info.tzdststart) : std::u16string_view(),
               info.tzdstend != nullptr ? std::u16string_view(info.tzdstend) : std::u16string_view(), info.tz_flag != 0);
    zoneRead_ = true;
}

std::int64_t IxorQuvoDirectHda::PtimeToInstant(double ptime)
{
    SYSTEMTIME t = kDefaultTime;
    Api().duskel_time_to_systemtime(handle_, Api().duskel_time_from_ptime(handle_, ptime), &t, 1970);
    return SampleTime(t);
}

std::pair<std::int64_t, std::int64_t> IxorQuvoDirectHda::InstantsOf(const SYSTEMTIME& from, const SYSTEMTIME& to) const
{
    return {zone_.FirstHistoryMillis(SampleTime(from)), zone_.LastHistoryMillis(SampleTime(to))};
}

SYSTEMTIME IxorQuvoDirectHda::InstantToLocal(std::int64_t instant) const
{
    return SampleSystemTime(zone_.ToLocalMillis(instant));
}

SYSTEMTIME IxorQuvoDirectHda::PtimeToLocal(double ptime)
{
    return InstantToLocal(PtimeToInstant(ptime));
}

int IxorQuvoDirectHda::ReadTag(const std::string& tag, const SYSTEMTIME& from, const SYSTEMTIME& to,
                               SharedSamples& out, std::optional<GroupRead>* keep)
{
    passed_.clear();
    if (handle_ == nullptr) {
        return kNotConnected;
    }
    const std::vector<std::string> parts = SplitValueTag(tag);
    if (!HasNumber(parts[0])) {
        return kBadPath;
    }
    // A number the library cannot take names no instrument or group the folder holds (sent cut
    // down, it would name another one): nothing of it opens or reads, as for a number the folder
    // does not have.
    const std::optional<unsigned int> instrument = InstrumentNumber(parts[0]);
    if (parts.size() <= 2) {
        return kBadPath;
    }
    const bool numbered = HasNumber(parts[1]);
    const std::optional<int> group = GroupNumber(parts[1]);
    const bool found = instrument && group;
    if (numbered && found && parts.size() == 3 && keep != nullptr && keep->has_value() &&
        (*keep)->Matches(*instrument, *group, from, to)) {
        // Selecting the instrument again (which lists the folder) and opening the group again
        // (which scans its files) would only repeat what the kept read saw, for every point.
        return FromGroupRead(**keep, parts[2], out);
    }
    // An instrument that cannot be selected fails the read: reading on would take whatever
    // recorder the handle had selected before. Every read that opens a group selects its own.
    if (instrument && Api().duskel_set_instrument_number(handle_, *instrument) != 0) {
        return kBadPath;
    }
    if (numbered && found) {
        // A folder whose listing did not answer is told as such: the files may be sound.
        const int opened = Api().duskel_open(handle_, *group, 0, 512, 0);
        if (opened == QUVO_ERR_NO_ANSWER) return HDA_FOLDER_NO_ANSWER;
        if (opened != 0) return kGroupNotOpened;
    } else if (numbered) {
        return kGroupNotOpened;
    }
    if (parts.size() > 3 || !instrument) {
        return kNothingRead;
    }
    const int rc = ReadPoint(parts, *instrument, numbered ? *group : -1, from, to, out, numbered ? keep : nullptr);
    Api().duskel_close(handle_);
    return rc;
}

int IxorQuvoDirectHda::FromGroupRead(const GroupRead& read, const std::string& point, SharedSamples& out)
{
    zone_ = read.zone;
    readFault_ = read.fault;
    passed_ = read.passed;
    const std::optional<std::int32_t> number = PointNumber(point);
    if (read.code == kNothingRead || !HasNumber(point) || !number) {
        return kNothingRead;
    }
    const auto it = std::find(read.pointNumbers.begin(), read.pointNumbers.end(), *number);
    if (it == read.pointNumbers.end()) {
        return kNothingRead;
    }
    if (read.code == 0) {
        out = read.points[static_cast<std::size_t>(it - read.pointNumbers.begin())];
    }
    return read.code;
}

int IxorQuvoDirectHda::ReadPoint(const std::vector<std::string>& parts, std::int64_t instrument, std::int64_t group,
                                 const SYSTEMTIME& from, const SYSTEMTIME& to, SharedSamples& out,
                                 std::optional<GroupRead>* keep)
{
    const std::string& point = parts[2];
    int rc = kNothingRead;
    const int positioned = Api().duskel_set_ptime_earliest(handle_, nullptr);
    duskel_group_info info{};
    if (const int described = Api().duskel_get_group_info(handle_, &info); described != 0) {
        // The group's points are described at the start of its earliest file: where that cannot
        // be read (or the read cannot stand there), no point can be read, and the earliest file is
        // the cause, not a tag the folder lacks.
        if (positioned == QUVO_ERR_MALFORMED || described == QUVO_ERR_MALFORMED ||
            (positioned == QUVO_ERR_NOT_POSITIONED && described == QUVO_ERR_NOT_POSITIONED)) {
            duskel_file_info earliest{};
            constexpr double kAnyTime = 1.0e15;  // ms: past any recording
            if (Api().duskel_get_file_info(handle_, 0.0, kAnyTime, 1, &earliest) > 0) {
                readFault_ = HdaReadFault{};
                readFault_.Kind = HdaFaultKind::Damaged;
                readFault_.File = earliest.path != nullptr ? earliest.path : "";
                readFault_.Time = zone_.FirstHistoryMillis(SampleTime(from));
                Api().duskel_release_file_info(handle_, 1, &earliest);
                return HDA_DATA_DAMAGED;
            }
        }
        return rc;
    }
    LoadZone(info);
    const std::size_t count = info.num_points > 0 && info.points != nullptr ? static_cast<std::size_t>(info.num_points) : 0;
    std::vector<std::int32_t> numbers;
    for (std::size_t i = 0; i < count; ++i) {
        numbers.push_back(info.points[i].ptno);
    }
    const double interval = info.interval1;
    const int baseYear = info.base_year;
    Api().duskel_free_group_info(handle_, &info);
    // A number that is not among the group's points reads nothing: taking it as a position
    // could hand over another thermocouple's values.
    const std::optional<std::int32_t> number = PointNumber(point);
    if (!HasNumber(point) || !number) {
        return rc;
    }
    const auto it = std::find(numbers.begin(), numbers.end(), *number);
    if (it == numbers.end()) {
        return rc;
    }
    const auto position = static_cast<std::size_t>(it - numbers.begin());
    std::vector<PointSamples> arrays;
    rc = ReadGroupSamples(Api(), handle_, zone_, count, keep != nullptr ? kAllPoints : position, interval, baseYear,
                          from, to, arrays);
    if (rc == HDA_DATA_DAMAGED || rc == HDA_DATA_UNREADABLE || rc == HDA_DATA_NO_MEMORY) {
        readFault_ = DamageAt(from, rc);
        readFault_.Kind = static_cast<HdaFaultKind>(rc);
    } else if (rc == 0 && UnusableTailBefore(to, readFault_)) {
        rc = static_cast<int>(readFault_.Kind);
    }
    if (rc == 0) {
        // A file that was not closed, or a stretch no file holds, leaves the readings around it
        // sound: the read keeps them, and tells the breaks for whoever needs the readings there.
        passed_ = PassedOverIn(from, to);
        InterruptionsIn(from, to, interval, passed_);
        // The recorder may have gone over to a slower interval than its header's: the step
        // between the point's last two readings is the interval where the readings end.
        const PointSamples& read = arrays[position];
        const double lastStep = read.size() >= 2 ? static_cast<double>(read.Time(read.size() - 1) - read.Time(read.size() - 2)) : 0.0;
        MissingIn(from, to, interval, std::max(interval, lastStep), passed_);
        ResumeAtFirstReadings(arrays, passed_);
        if (analysing_) {
            files_ = FilesInOrder();
        }
    }
    if (keep == nullptr) {
        if (rc == 0) {
            out = std::make_shared<PointSamples>(std::move(arrays[position]));
        }
        return rc;
    }
    GroupRead read;
    if (IsFault(rc)) {
        read.fault = readFault_;
    }
    read.instrument = instrument;
    read.group = group;
    read.from = from;
    read.to = to;
    read.code = rc;
    read.pointNumbers = std::move(numbers);
    read.zone = zone_;
    read.passed = passed_;
    if (rc == 0) {
        for (PointSamples& samples : arrays) {
            read.points.push_back(std::make_shared<PointSamples>(std::move(samples)));
        }
        out = read.points[position];
    }
    keep->reset();  // the previous group's unclaimed points go before the new ones are kept
    keep->emplace(std::move(read));
    return rc;
}

HdaReadFault IxorQuvoDirectHda::DamageAt(const SYSTEMTIME& from, int rc)
{
    HdaReadFault fault;
    const std::int64_t start = zone_.FirstHistoryMillis(SampleTime(from));
    fault.Time = start;
    // The group's files on the history's line, in time order: the damage lies in one of them.
    struct Span {
        std::string path;
        double start = 0.0;
        double end = 0.0;
    };
    std::vector<Span> files;
    double earliest = 0.0;
    double latest = 0.0;
    if (Api().duskel_get_ptime_earliest(handle_, &earliest) == 0 && Api().duskel_get_ptime_latest(handle_, &latest) == 0) {
        constexpr double kSlack = 1.0e3;  // ms: a file's last reading lies at the set's latest time
        const int count = Api().duskel_get_file_info(handle_, earliest - kSlack, latest + kSlack, 0, nullptr);
        if (count > 0) {
            std::vector<duskel_file_info> info(static_cast<std::size_t>(count));
            const int got = std::min(count, Api().duskel_get_file_info(handle_, earliest - kSlack, latest + kSlack,
                                                                       count, info.data()));
            for (int i = 0; i < got; ++i) {
                const duskel_file_info& file = info[static_cast<std::size_t>(i)];
                files.push_back({file.path != nullptr ? file.path : "", file.start, file.end});
            }
            Api().duskel_release_file_info(handle_, got, info.data());
        }
    }
    std::stable_sort(files.begin(), files.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    // The handle stands at the last item the read took. A read whose placing at its start met the
    // damage never moved it (it stands where the search for the start began): the damage then
    // lies at or after the start, in the file that goes on past it.
    double position = 0.0;
    std::optional<double> lastGood;
    if (Api().duskel_get_ptime(handle_, &position) == 0 && PtimeToInstant(position) >= start) {
        lastGood = position;
    }
    const auto damaged = std::find_if(files.begin(), files.end(), [&](const Span& file) {
        return lastGood ? file.end > *lastGood : PtimeToInstant(file.end) > start;
    });
    if (damaged == files.end()) {
        return fault;
    }
    fault.File = damaged->path;
    // Only damaged data is read again: a file that cannot be read, or a share that does not
    // answer, would only fail (or hold up) every try.
    if (rc != HDA_DATA_DAMAGED) {
        if (lastGood) fault.Time = std::max(start, PtimeToInstant(*lastGood));
        return fault;
    }
    // The item read from ptime `at` on; none where the library cannot place there or read it.
    const auto itemFrom = [&](double at) -> std::optional<double> {
        int segments = 0;
        if (Api().duskel_set_ptime(handle_, at, &segments) != 0) return std::nullopt;
        duskel_data_item item{};
        if (Api().duskel_get_next_item(handle_, &item) != 0) return std::nullopt;
        const double ptime = item.ptime;
        Api().duskel_free_item(handle_, &item);
        return ptime;
    };
    if (!lastGood) {
        // Read the file again from its own start up to the damage: its last reading before it,
        // which may lie before the period. The first file's opening state is no reading of the
        // recording's; a later file's repeats the last of the file before.
        int segments = 0;
        if (Api().duskel_set_ptime(handle_, damaged->start, &segments) == 0) {
            for (;;) {
                duskel_data_item item{};
                if (Api().duskel_get_next_item(handle_, &item) != 0) break;
                const double ptime = item.ptime;
                Api().duskel_free_item(handle_, &item);
                if (ptime > damaged->end) break;
                if (ptime > damaged->start || damaged != files.begin()) lastGood = ptime;
            }
        }
    }
    if (lastGood) fault.Time = PtimeToInstant(*lastGood);
    // Where the library reads again after the damage: the file's end, else a later file's start,
    // is where to look first; the earliest readable time before it is then found by halving (a
    // time is readable from wherever the reader's decoding no longer crosses the damage on).
    const double bad = lastGood ? *lastGood : damaged->start;
    std::optional<double> readable;
    double good = 0.0;
    for (auto file = damaged; file != files.end() && !readable; ++file) {
        good = file == damaged ? file->end : file->start;
        if (good > bad) readable = itemFrom(good);
    }
    if (!readable) {
        return fault;
    }
    double low = bad;
    constexpr double kFinest = 1.0;  // ms
    while (good - low > kFinest) {
        const double middle = low + (good - low) / 2.0;
        const std::optional<double> found = itemFrom(middle);
        if (found && *found > bad) {
            good = middle;
            readable = found;
        } else {
            low = middle;
        }
    }
    fault.NextStart = PtimeToInstant(*readable);
    fault.NextReading = fault.NextStart;
    return fault;
}

void IxorQuvoDirectHda::InterruptionsIn(const SYSTEMTIME& from, const SYSTEMTIME& to, double intervalMs,
                                        std::vector<HdaReadFault>& out)
{
    // Every file of the group that ends without an end header: a later file follows it only
    // after an interrupted recording, and the newest one is still being written or was cut.
    double earliest = 0.0;
    double latest = 0.0;
    if (Api().duskel_get_ptime_earliest(handle_, &earliest) != 0 || Api().duskel_get_ptime_latest(handle_, &latest) != 0) {
        return;
    }
    const int count = Api().duskel_get_file_ends(handle_, earliest, latest, 0, nullptr);
    if (count <= 0) {
        return;
    }
    std::vector<duskel_file_end> files(static_cast<std::size_t>(count));
    const int got = std::min(count, Api().duskel_get_file_ends(handle_, earliest, latest, count, files.data()));
    const auto [first, last] = InstantsOf(from, to);
    for (int i = 0; i < got; ++i) {
        const duskel_file_end& file = files[static_cast<std::size_t>(i)];
        const std::int64_t at = PtimeToInstant(file.end);
        // A stop at or after the period's end cuts nothing off it. A newest file whose data ends
        // before the period ends leaves the rest unrecorded, even when it ends before the start;
        // an earlier file matters only where its stretch to the next file meets the period.
        if (at >= last) {
            continue;
        }
        HdaReadFault fault;
        fault.Kind = HdaFaultKind::Interrupted;
        fault.File = file.path != nullptr ? file.path : "";
        fault.Time = at;
        if (file.newest == 0) {
            // Gone on in the next file after no more than a reading or two: nothing is missing.
            // Measured on the instants: a night the clocks go on, the clock times on the two
            // sides lie an hour further apart than the recording did.
            const std::int64_t next = PtimeToInstant(file.next_start);
            fault.NextStart = next;
            const std::int64_t stretch = next - at;
            if (next <= first || stretch <= GapLimit(intervalMs)) {
                continue;
            }
        }
        out.push_back(std::move(fault));
    }
    Api().duskel_release_file_ends(handle_, got, files.data());
}

void IxorQuvoDirectHda::MissingIn(const SYSTEMTIME& from, const SYSTEMTIME& to, double intervalMs, double lastIntervalMs,
                                  std::vector<HdaReadFault>& out)
{
    // The files that hold readings, in time order: a step between two of them, or from the
    // period's start to the first, longer than a reading or two lost (the recording interval
    // twice, two minutes at least) is a stretch no file holds. A stretch a file the read passed
    // over, or one not closed, already stands for is not told again.
    double earliest = 0.0;
    double latest = 0.0;
    if (Api().duskel_get_ptime_earliest(handle_, &earliest) != 0 || Api().duskel_get_ptime_latest(handle_, &latest) != 0) {
        return;
    }
    constexpr double kSlack = 1.0e3;  // ms: a file's last reading lies at the set's latest time
    const int count = Api().duskel_get_file_info(handle_, earliest - kSlack, latest + kSlack, 0, nullptr);
    if (count <= 0) {
        return;
    }
    std::vector<duskel_file_info> files(static_cast<std::size_t>(count));
    const int got = std::min(count, Api().duskel_get_file_info(handle_, earliest - kSlack, latest + kSlack, count,
                                                               files.data()));
    std::vector<const duskel_file_info*> sorted;
    for (int i = 0; i < got; ++i) {
        sorted.push_back(&files[static_cast<std::size_t>(i)]);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const duskel_file_info* a, const duskel_file_info* b) { return a->start < b->start; });
    const std::int64_t limit = GapLimit(intervalMs);
    // Named, not a structured binding: the lambda below captures them.
    const std::pair<std::int64_t, std::int64_t> period = InstantsOf(from, to);
    const std::int64_t first = period.first;
    const std::int64_t last = period.second;
    const std::size_t told = out.size();
    const auto covered = [&](std::int64_t next) {
        for (std::size_t k = 0; k < told; ++k) {
            if (out[k].NextStart != 0 && out[k].NextStart == next) {
                return true;
            }
        }
        return false;
    };
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const duskel_file_info& file = *sorted[i];
        HdaReadFault fault;
        fault.Kind = HdaFaultKind::Missing;
        fault.File = file.path != nullptr ? file.path : "";
        // On the instants, which the clocks' changes leave alone.
        const std::int64_t next = PtimeToInstant(file.start);
        fault.NextStart = next;
        std::int64_t before = first;
        std::int64_t stretch = next - first;
        if (i > 0) {
            const duskel_file_info& previous = *sorted[i - 1];
            fault.PreviousFile = previous.path != nullptr ? previous.path : "";
            before = PtimeToInstant(previous.end);
            fault.Time = before;
            stretch = next - before;
            fault.NoneBetween = SequenceNumber(previous.path) >= 0 &&
                                SequenceNumber(file.path) == SequenceNumber(previous.path) + 1;
        } else {
            // A recorder numbers its files from 0 on: a first file of a later number had files
            // before it, which the folder does not hold.
            fault.EarlierMissing = SequenceNumber(file.path) > 0;
        }
        // Only a stretch that meets the period, and is longer than the recording lets pass.
        if (next <= first || before >= last || stretch <= limit || covered(fault.NextStart)) {
            continue;
        }
        out.push_back(std::move(fault));
    }
    // After the last file: the recording ends before the period does, though that file was
    // closed (one not closed is told as such). The readings stop there, as when files after it
    // are lost.
    if (!sorted.empty()) {
        const duskel_file_info& newest = *sorted.back();
        HdaReadFault fault;
        fault.Kind = HdaFaultKind::Missing;
        fault.File = newest.path != nullptr ? newest.path : "";
        fault.PreviousFile = fault.File;
        const std::int64_t end = PtimeToInstant(newest.end);
        fault.Time = end;
        const bool stopped = std::any_of(out.begin(), out.end(), [&](const HdaReadFault& f) {
            return f.NextStart == 0 || (f.Time != 0 && f.Time >= end);
        });
        if (end >= first && last - end > GapLimit(lastIntervalMs) && !stopped) {
            out.push_back(std::move(fault));
        }
    }
    Api().duskel_release_file_info(handle_, got, files.data());
}

std::vector<IxorQuvoDirectHda::HistoryFile> IxorQuvoDirectHda::FilesInOrder()
{
    std::vector<HistoryFile> found;
    double earliest = 0.0;
    double latest = 0.0;
    if (Api().duskel_get_ptime_earliest(handle_, &earliest) != 0 || Api().duskel_get_ptime_latest(handle_, &latest) != 0) {
        return found;
    }
    constexpr double kSlack = 1.0e3;  // ms: a file's last reading lies at the set's latest time
    const int count = Api().duskel_get_file_info(handle_, earliest - kSlack, latest + kSlack, 0, nullptr);
    if (count <= 0) {
        return found;
    }
    std::vector<duskel_file_info> files(static_cast<std::size_t>(count));
    const int got = std::min(count, Api().duskel_get_file_info(handle_, earliest - kSlack, latest + kSlack, count,
                                                               files.data()));
    for (int i = 0; i < got; ++i) {
        const duskel_file_info& file = files[static_cast<std::size_t>(i)];
        found.push_back({file.path != nullptr ? file.path : "", PtimeToInstant(file.start), PtimeToInstant(file.end)});
    }
    Api().duskel_release_file_info(handle_, got, files.data());
    std::stable_sort(found.begin(), found.end(), [](const HistoryFile& a, const HistoryFile& b) { return a.start < b.start; });
    return found;
}

std::vector<std::pair<std::size_t, std::size_t>> IxorQuvoDirectHda::GapsIn(const PointSamples& samples,
                                                                             const SYSTEMTIME& from,
                                                                             const SYSTEMTIME& to) const
{
    const auto [first, last] = InstantsOf(from, to);
    return platform::ReadingGaps(
        samples.size(), first, last, [&](std::size_t i) { return samples.Time(i); },
        [&](std::size_t i) { return samples.Time(i) - samples.Time(i - 1) <= platform::kLongestHoleMs; },
        [&](std::size_t i) { return samples.RecordedInterval(i); });
}

bool IxorQuvoDirectHda::MeetsAGap(const PointSamples& samples, const std::vector<std::pair<std::size_t, std::size_t>>& gaps,
                                  std::int64_t from, std::int64_t to)
{
    return std::any_of(gaps.begin(), gaps.end(), [&](const std::pair<std::size_t, std::size_t>& gap) {
        return (gap.first == platform::kNoReading || samples.Time(gap.first) < to) &&
               (gap.second == platform::kNoReading || samples.Time(gap.second) > from);
    });
}

void IxorQuvoDirectHda::PausesIn(const PointSamples& samples, const std::vector<std::pair<std::size_t, std::size_t>>& gaps,
                                 const std::vector<SharedSamples>& group, const SYSTEMTIME& from, const SYSTEMTIME& to,
                                 std::vector<HdaReadFault>& told) const
{
    const std::size_t known = told.size();
    // Named, not a structured binding: the lambdas below capture them.
    const std::pair<std::int64_t, std::int64_t> period = InstantsOf(from, to);
    const std::int64_t first = period.first;
    const std::int64_t last = period.second;
    // The first file holding the instant `at`, or the last one (a file begins where the one
    // before ended, at its last reading).
    const auto fileAt = [&](std::int64_t at, bool lastOne) -> const HistoryFile* {
        const HistoryFile* found = nullptr;
        for (const HistoryFile& file : files_) {
            if (file.start <= at && at <= file.end && (found == nullptr || lastOne)) {
                found = &file;
            }
        }
        return found;
    };
    for (const auto& [b, a] : gaps) {
        const std::int64_t before = b == platform::kNoReading ? first : samples.Time(b);
        const std::int64_t after = a == platform::kNoReading ? last : samples.Time(a);
        // A file missing, passed over or not closed there is already told, with its own cause.
        const bool covered = std::any_of(told.begin(), told.begin() + static_cast<std::ptrdiff_t>(known), [&](const HdaReadFault& f) {
            const std::int64_t stops = f.Time != 0 ? f.Time : first;
            const std::int64_t goesOn = f.ResumesAt() != 0 ? f.ResumesAt() : last;
            return stops < after && goesOn > before;
        });
        if (covered) {
            continue;
        }
        // The recorder paused when no point of the group has a reading inside the stretch.
        const bool others = group.empty() || std::any_of(group.begin(), group.end(), [&](const SharedSamples& point) {
            if (point == nullptr) {
                return false;
            }
            const auto begin = point->times->begin();
            const auto end = begin + static_cast<std::ptrdiff_t>(std::min(point->size(), point->times->size()));
            const auto at = std::upper_bound(begin, end, before);
            return at != end && *at < after;
        });
        HdaReadFault fault;
        fault.Kind = others ? HdaFaultKind::Silent : HdaFaultKind::Paused;
        if (b != platform::kNoReading) {
            fault.Time = before;
        }
        if (a != platform::kNoReading) {
            fault.NextStart = after;
            fault.NextReading = after;
        }
        const HistoryFile* previous = b != platform::kNoReading ? fileAt(before, false) : nullptr;
        const HistoryFile* next = a != platform::kNoReading ? fileAt(after, true) : previous;
        if (next == nullptr) {
            next = previous;
        }
        fault.File = next != nullptr ? next->path : "";
        if (previous != nullptr && previous != next) {
            fault.PreviousFile = previous->path;
        }
        told.push_back(std::move(fault));
    }
}

bool IxorQuvoDirectHda::UnusableTailBefore(const SYSTEMTIME& to, HdaReadFault& out)
{
    // The read ends where the last usable file ends, as it would for a recording that stopped
    // there; a file the library passes over after it (emptied, garbage, not readable) holds the
    // rest of the period, and the engineer can mend or copy that file again.
    const int count = Api().duskel_get_bad_files(handle_, 0, nullptr);
    if (count <= 0) {
        return false;
    }
    std::vector<duskel_bad_file> files(static_cast<std::size_t>(count));
    const int got = std::min(count, Api().duskel_get_bad_files(handle_, count, files.data()));
    bool found = false;
    for (int i = 0; i < got && !found; ++i) {
        const duskel_bad_file& file = files[static_cast<std::size_t>(i)];
        if (file.next_start != 0.0 || file.after == 0.0) {
            continue;  // a later file holds data (the read sees the gap), or nothing came before it
        }
        const std::int64_t last = PtimeToInstant(file.after);
        if (last >= zone_.LastHistoryMillis(SampleTime(to))) {
            continue;
        }
        out = HdaReadFault{};
        out.Kind = KindOf(file.fault);
        out.NoAnswer = file.fault == DUSKEL_FILE_NO_ANSWER;
        out.File = file.path != nullptr ? file.path : "";
        out.Time = last;
        found = true;
    }
    Api().duskel_release_bad_files(handle_, got, files.data());
    return found;
}

std::vector<HdaReadFault> IxorQuvoDirectHda::PassedOverIn(const SYSTEMTIME& from, const SYSTEMTIME& to)
{
    // Such a file leaves only a gap in the readings; where the survey needed them, the engineer
    // is told which file holds them and can mend or copy it again.
    std::vector<HdaReadFault> passed;
    const auto [first, last] = InstantsOf(from, to);
    const int count = Api().duskel_get_bad_files(handle_, 0, nullptr);
    if (count <= 0) {
        return passed;
    }
    std::vector<duskel_bad_file> files(static_cast<std::size_t>(count));
    const int got = std::min(count, Api().duskel_get_bad_files(handle_, count, files.data()));
    for (int i = 0; i < got; ++i) {
        const duskel_bad_file& file = files[static_cast<std::size_t>(i)];
        // The newest files: the read stops there (UnusableTailBefore). One the library found
        // damaged past the period's last reading is no stop, yet may hold the period: a file that
        // begins before the one before it ends (swapped with another, its start moved) is damaged
        // at its start, and where its readings belong cannot be told. It is listed with no next
        // start, its times those of the last usable reading before it.
        const bool unplaced = file.next_start == 0.0 && file.fault == DUSKEL_FILE_MALFORMED && file.after != 0.0 &&
                              PtimeToInstant(file.after) >= last;
        if (file.next_start == 0.0 && !unplaced) {
            continue;
        }
        HdaReadFault fault;
        fault.Kind = KindOf(file.fault);
        fault.NoAnswer = file.fault == DUSKEL_FILE_NO_ANSWER;
        fault.File = file.path != nullptr ? file.path : "";
        if (file.after != 0.0) {
            fault.Time = PtimeToInstant(file.after);
        }
        if (unplaced) {
            passed.push_back(std::move(fault));
            continue;
        }
        fault.NextStart = PtimeToInstant(file.next_start);
        if (fault.NextStart <= first || (file.after != 0.0 && fault.Time >= last)) {
            continue;
        }
        passed.push_back(std::move(fault));
    }
    Api().duskel_release_bad_files(handle_, got, files.data());
    return passed;
}

bool IxorQuvoDirectHda::IsFault(int rc)
{
    return rc == HDA_DATA_DAMAGED || rc == HDA_DATA_UNREADABLE || rc == HDA_DATA_INTERRUPTED || rc == HDA_DATA_EMPTY ||
           rc == HDA_DATA_NO_MEMORY;
}

void IxorQuvoDirectHda::NoteFault(const std::string& tag, int rc)
{
    if (passed_.empty()) {
        passedByTag_.erase(tag);
    } else {
        passedByTag_[tag] = passed_;
    }
    if (IsFault(rc)) {
        faults_[tag] = readFault_;
    } else {
        faults_.erase(tag);
    }
}

void IxorQuvoDirectHda::GetPassedFiles(const std::string& tag, std::vector<HdaReadFault>* out)
{
    const auto it = passedByTag_.find(tag);
    if (it != passedByTag_.end() && out != nullptr) {
        out->insert(out->end(), it->second.begin(), it->second.end());
    }
}

bool IxorQuvoDirectHda::GetReadFault(const std::string& tag, HdaReadFault* out)
{
    const auto it = faults_.find(tag);
    if (it == faults_.end()) {
        return false;
    }
    if (out != nullptr) {
        *out = it->second;
    }
    return true;
}

int IxorQuvoDirectHda::PrecacheTagValues(std::string tag, const SYSTEMTIME* from, const SYSTEMTIME* to)
{
    const ScopedWaitNotice told(Api(), notice_);
    if (cache_.count(tag) != 0) {
        return 0;
    }
    if (from == nullptr || to == nullptr) {
        return kBadPath;
    }
    SharedSamples samples;
    const int rc = ReadTag(tag, *from, *to, samples, &groupRead_);
    NoteFault(tag, rc);
    if (rc != 0) {
        return rc;
    }
    cache_.emplace(std::move(tag),
                   CachedTag{samples != nullptr ? samples : std::make_shared<PointSamples>(), *from, *to, zone_});
    return 0;
}

bool IxorQuvoDirectHda::GetRecordingClock(const std::string& tag, std::int64_t fromMs, std::int64_t toMs,
                                          platform::RecordingClock* out)
{
    const ScopedWaitNotice told(Api(), notice_);
    // The history's time is the recorder's UTC: a reading's instant is its history time.
    if (out == nullptr) {
        return false;
    }
    if (tag.empty()) {
        if (!zoneRead_) {
            return false;
        }
        *out = zone_.Clock(fromMs, toMs);
        return true;
    }
    const auto it = cache_.find(tag);
    if (it == cache_.end()) {
        return false;
    }
    *out = it->second.zone.Clock(fromMs, toMs);
    return true;
}

int IxorQuvoDirectHda::Refill(const std::string& tag, CachedTag& entry)
{
    if (entry.samples != nullptr) {
        return 0;
    }
    // Only this point, not its group: the others are still cached (or were handed over too).
    SharedSamples samples;
    const int rc = ReadTag(tag, entry.from, entry.to, samples, nullptr);
    NoteFault(tag, rc);
    if (rc == 0) {
        entry.samples = samples != nullptr ? samples : std::make_shared<PointSamples>();
    }
    return rc;
}

std::pair<std::size_t, std::size_t> IxorQuvoDirectHda::LocalRange(const CachedTag& entry, const SYSTEMTIME& from,
                                                                    const SYSTEMTIME& to)
{
    // Local times compare in whole seconds, and every time before 1900 as the one second 0: a
    // sample's local second from..to. On the instants that is one run of them, from the first
    // pass of `from`'s second to the last of `to`'s, found by bisection (a creator asks for many
    // short windows of a long pre-read).
    static const std::int64_t kYear1900 = SampleTime(SYSTEMTIME{1900, 1, 0, 1, 0, 0, 0, 0});
    const PointSamples& samples = *entry.samples;
    const TimeArray& times = *samples.times;
    const auto begin = times.begin();
    const auto end = begin + static_cast<std::ptrdiff_t>(std::min(samples.size(), times.size()));
    const std::int64_t first = WholeSeconds(from);
    const std::int64_t last = WholeSeconds(to);
    auto b = begin;
    if (first > 0) {
        const std::int64_t at = entry.zone.FirstHistoryMillis(first * 1000);
        b = std::lower_bound(begin, end, at);
    }
    const std::int64_t upTo = last > 0 ? entry.zone.LastHistoryMillis(last * 1000 + 999)
                                       : entry.zone.LastHistoryMillis(kYear1900 - 1);
    const auto e = std::max(b, std::upper_bound(begin, end, upTo));
    return {static_cast<std::size_t>(b - begin), static_cast<std::size_t>(e - begin)};
}

IxorQuvoDirectHda::LocalColumns IxorQuvoDirectHda::LocalOf(const CachedTag& entry)
{
    const PointSamples& samples = *entry.samples;
    if (entry.zone.KeepsHistoryTime()) {
        return {samples.times, samples.intervals};
    }
    LocalColumns local;
    LocalTimes& times = localTimes_[samples.times.get()];
    if (!times.local) {
        // In recorded order: the night the clock goes back, its times step back an hour.
        auto column = std::make_shared<TimeArray>(*samples.times);
        entry.zone.ToLocalMillis(column->data(), column->size());
        times.instants = samples.times;
        times.local = std::move(column);
    }
    local.times = times.local;
    if (samples.intervals != nullptr) {
        LocalRuns& runs = localRuns_[samples.intervals.get()];
        if (!runs.local) {
            auto column = std::make_shared<IntervalRuns>(*samples.intervals);
            for (HdaIntervalRun& run : *column) {
                run.From = entry.zone.ToLocalMillis(run.From);
            }
            runs.instants = samples.intervals;
            runs.local = std::move(column);
        }
        local.intervals = runs.local;
    }
    return local;
}

void IxorQuvoDirectHda::DropUnusedLocalColumns()
{
    std::erase_if(localTimes_, [](const auto& kept) { return kept.second.instants.use_count() == 1; });
    std::erase_if(localRuns_, [](const auto& kept) { return kept.second.instants.use_count() == 1; });
}

int IxorQuvoDirectHda::ViewTagSamples(const std::string& tag, const SYSTEMTIME* from, const SYSTEMTIME* to,
                                      HdaSampleSpan* out)
{
    const ScopedWaitNotice told(Api(), notice_);
    // Pre-reading is over once values are asked for: the group read has served its purpose.
    groupRead_.reset();
    HdaSampleSpan span;
    const auto it = cache_.find(tag);
    const int rc = it == cache_.end() ? HDA_TAG_NOT_PRECACHED : Refill(it->first, it->second);
    if (rc == 0 && from != nullptr && to != nullptr) {
        const CachedTag& entry = it->second;
        const auto [b, e] = LocalRange(entry, *from, *to);
        const LocalColumns local = LocalOf(entry);
        span.Times = local.times->data() + b;
        span.Values = entry.samples->values.data() + b;
        span.Count = e - b;
        if (local.intervals != nullptr) {
            span.Intervals = local.intervals->data();
            span.IntervalCount = local.intervals->size();
        }
    }
    if (out != nullptr) {
        *out = span;
    }
    return rc;
}

int IxorQuvoDirectHda::ViewTagInstants(const std::string& tag, std::int64_t fromMs, std::int64_t toMs, HdaSampleSpan* out)
{
    const ScopedWaitNotice told(Api(), notice_);
    groupRead_.reset();
    HdaSampleSpan span;
    const auto it = cache_.find(tag);
    const int rc = it == cache_.end() ? HDA_TAG_NOT_PRECACHED : Refill(it->first, it->second);
    if (rc == 0) {
        const PointSamples& samples = *it->second.samples;
        const TimeArray& times = *samples.times;
        const auto begin = times.begin();
        const auto end = begin + static_cast<std::ptrdiff_t>(std::min(samples.size(), times.size()));
        const auto b = std::lower_bound(begin, end, fromMs);
        const auto e = std::max(b, std::upper_bound(begin, end, toMs));
        span.Times = times.data() + (b - begin);
        span.Values = samples.values.data() + (b - begin);
        span.Count = static_cast<std::size_t>(e - b);
        if (samples.intervals != nullptr) {
            span.Intervals = samples.intervals->data();
            span.IntervalCount = samples.intervals->size();
        }
    }
    if (out != nullptr) {
        *out = span;
    }
    return rc;
}

namespace {

// Handed-over samples: the values taken out of the cache and the times they go with.
struct HandedSamples {
    ValueArray values;
    std::shared_ptr<const TimeArray> times;
    std::shared_ptr<const TimeArray> local;  // the local times lent, when they are not `times`
};

void ReleaseHandedSamples(void* keeper) noexcept
{
    delete static_cast<HandedSamples*>(keeper);
}

}  // namespace

int IxorQuvoDirectHda::TakeTagSamples(const std::string& tag, const SYSTEMTIME* from, const SYSTEMTIME* to,
                                      HdaSampleLease* out)
{
    const ScopedWaitNotice told(Api(), notice_);
    if (out != nullptr) {
        *out = HdaSampleLease{};
    }
    if (from == nullptr || to == nullptr) {
        return kBadPath;
    }
    HdaSampleSpan span;
    const int rc = ViewTagSamples(tag, from, to, &span);
    if (rc != 0 || out == nullptr) {
        return rc;
    }
    CachedTag& entry = cache_.find(tag)->second;
    // The same point pre-read under another spelling of its tag holds the same samples.
    if (entry.samples.use_count() != 1) {
        return kStillShared;
    }
    const std::size_t offset = span.Count == 0 ? 0 : static_cast<std::size_t>(span.Values - entry.samples->values.data());
    auto handed = std::make_unique<HandedSamples>();
    handed->times = entry.samples->times;
    handed->local = LocalOf(entry).times;
    handed->values = std::move(entry.samples->values);
    entry.samples.reset();
    DropUnusedLocalColumns();
    out->Values = handed->values.data() + offset;
    out->Times = span.Times;
    out->Count = span.Count;
    out->Keeper = handed.release();
    out->Release = &ReleaseHandedSamples;
    return 0;
}

int IxorQuvoDirectHda::GetTagValues(std::string tag, const SYSTEMTIME* from, const SYSTEMTIME* to,
                                    std::vector<DataValue>* values)
{
    const ScopedWaitNotice told(Api(), notice_);
    HdaSampleSpan span;
    const int rc = ViewTagSamples(tag, from, to, &span);
    if (rc != 0 || values == nullptr) {
        return rc;
    }
    values->reserve(values->size() + span.Count);
    platform::MillisCalendar calendar;
    for (std::size_t i = 0; i < span.Count; ++i) {
        values->push_back({calendar.Fields(span.Times[i]).value_or(kDefaultTime), span.Values[i]});
    }
    return 0;
}

int IxorQuvoDirectHda::GetBatchList(std::string instrument, std::string group, std::vector<BatchData>* batches)
{
    const ScopedWaitNotice told(Api(), notice_);
    if (handle_ == nullptr) {
        return kNotConnected;
    }
    // An instrument or group number the library cannot take is one the folder does not hold.
    const bool numbered = HasNumber(instrument);
    const std::optional<unsigned int> selected = InstrumentNumber(instrument);
    if (numbered && selected && Api().duskel_set_instrument_number(handle_, *selected) != 0) {
        return kBadPath;
    }
    if (numbered && !selected) {
        return HasNumber(group) ? kGroupNotOpened : 0;
    }
    if (HasNumber(group)) {
        const std::optional<int> number = GroupNumber(group);
        if (!number) {
            return kGroupNotOpened;
        }
        if (Api().duskel_open(handle_, *number, 0, 512, 0) == 0) {
            Api().duskel_set_ptime_earliest(handle_, nullptr);
            duskel_group_info info{};
            if (Api().duskel_get_group_info(handle_, &info) == 0) {
                LoadZone(info);
                Api().duskel_free_group_info(handle_, &info);
            }
        }
        if (Api().duskel_open_for_batches(handle_, *number) != 0) {
            return kGroupNotOpened;
        }
    }
    std::vector<BatchData> found;
    ReadBatches(found);
    if (batches != nullptr) {
        batches->insert(batches->end(), found.begin(), found.end());
    }
    Api().duskel_close(handle_);
    return 0;
}

void IxorQuvoDirectHda::ReadBatches(std::vector<BatchData>& out)
{
    Api().duskel_set_direction(handle_, DUSKEL_BACKWARD);
    Api().duskel_set_interval(handle_, 0.0);
    double earliest = 0.0;
    double latest = 0.0;
    Api().duskel_get_ptime_earliest(handle_, &earliest);
    Api().duskel_set_ptime_latest(handle_, &latest);
    // The end record met since the last start, if any (kDefaultTime: a running batch).
    SYSTEMTIME pendingEnd = kDefaultTime;
    bool hasPendingEnd = false;
    for (;;) {
        duskel_batch_item item{};
        if (Api().duskel_get_next_batch(handle_, &item, earliest - 1) != 0) {
            break;
        }
        const SYSTEMTIME at = PtimeToLocal(item.ptime);
        if (item.kind == 1 && !hasPendingEnd) {
            pendingEnd = at;
            hasPendingEnd = true;
        } else if (item.kind == 0 && item.num_fields > 0) {
            BatchData batch;
            if (item.field_values != nullptr) {
                batch.Name = std::string(platform::Utf8Prefix(Utf16Text(item.field_values[0]), kBatchNameBytes));
            }
            batch.Start = at;
            batch.End = pendingEnd;
            out.push_back(std::move(batch));
            pendingEnd = kDefaultTime;
            hasPendingEnd = false;
        }
        Api().duskel_free_batch(handle_, &item);
    }
}

int IxorQuvoDirectHda::GetInstrumentInfo(std::string instrument, std::string* info)
{
    const ScopedWaitNotice told(Api(), notice_);
    if (handle_ == nullptr) {
        return kNotConnected;
    }
    // A number the library cannot take is an instrument the folder does not hold: it has no groups.
    const std::optional<unsigned int> number = InstrumentNumber(instrument);
    if (!HasNumber(instrument) || !number) {
        return 0;
    }
    if (Api().duskel_set_instrument_number(handle_, *number) != 0) {
        return kBadPath;
    }
    int rc = 0;
    const int n = Api().duskel_get_group_numbers(handle_, nullptr, 0);
    std::vector<unsigned char> groups;
    if (n >= 1) {
        groups.resize(static_cast<std::size_t>(n));
        const int got = Api().duskel_get_group_numbers(handle_, groups.data(), n);
        groups.resize(static_cast<std::size_t>(std::clamp(got, 0, n)));
    }
    if (!groups.empty()) {
        if (Api().duskel_open(handle_, groups.front(), 0, 512, 0) != 0) {
            rc = kGroupNotOpened;
        } else {
            Api().duskel_set_ptime_earliest(handle_, nullptr);
            duskel_group_info group{};
            if (Api().duskel_get_group_info(handle_, &group) != 0) {
                rc = kNothingRead;
            } else {
                char text[32];
                std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", group.identifier[0],
                              group.identifier[1], group.identifier[2], group.identifier[3], group.identifier[4],
                              group.identifier[5]);
                if (info != nullptr) {
                    *info = text;
                }
                Api().duskel_free_group_info(handle_, &group);
            }
            Api().duskel_close(handle_);
        }
    }
    return rc;
}

int IxorQuvoDirectHda::AvailabilityOf(const std::string& instrument, const std::string& group, AvailabilityInfo& out,
                                      bool widen)
{
    if (!HasNumber(instrument)) {
        return 0;
    }
    // An instrument or group number the library cannot take is one the folder does not hold:
    // no group of it opens and no group information is read.
    const std::optional<unsigned int> selected = InstrumentNumber(instrument);
    if (selected && Api().duskel_set_instrument_number(handle_, *selected) != 0) {
        return kBadPath;
    }
    const std::optional<int> number = GroupNumber(group);
    if (HasNumber(group) && (!selected || !number || Api().duskel_open(handle_, *number, 0, 512, 0) != 0)) {
        return kGroupNotOpened;
    }
    if (!selected) {
        return kNothingRead;
    }
    Api().duskel_set_ptime_earliest(handle_, nullptr);
    double e1 = 0.0;
    double e2 = 0.0;
    Api().duskel_get_ptime_earliest(handle_, &e1);
    Api().duskel_get_ptime_latest(handle_, &e2);
    // The history's earliest time is that of a file's opening state, one interval (or a lead gap)
    // before the first reading: a report period from there would time the first ramp from a
    // moment nothing was read. The data begins with the first reading; when none can be read,
    // the history's own earliest time stands.
    Api().duskel_set_direction(handle_, DUSKEL_FORWARD);
    Api().duskel_set_interval(handle_, 0.0);
    duskel_data_item firstItem{};
    if (Api().duskel_get_next_item(handle_, &firstItem) == 0) {
        if (firstItem.ptime > e1 && firstItem.ptime <= e2) {
            e1 = firstItem.ptime;
        }
        Api().duskel_free_item(handle_, &firstItem);
    }
    // Likewise its latest time is where the next reading would fall: past the last file's last
    // reading by its trailing gap, a whole interval for a file cut short. The data ends with the
    // last reading, so a period set from here asks for nothing that was not read.
    Api().duskel_set_direction(handle_, DUSKEL_BACKWARD);
    Api().duskel_set_ptime_latest(handle_, nullptr);
    duskel_data_item lastItem{};
    if (Api().duskel_get_next_item(handle_, &lastItem) == 0) {
        if (lastItem.ptime >= e1 && lastItem.ptime < e2) {
            e2 = lastItem.ptime;
        }
        Api().duskel_free_item(handle_, &lastItem);
    }
    int rc = 0;
    duskel_group_info info{};
    if (Api().duskel_get_group_info(handle_, &info) != 0) {
        rc = kNothingRead;
    } else {
        LoadZone(info);
        // Compared on the instants: a group's local times may repeat an hour another's do not.
        const std::int64_t firstInstant = PtimeToInstant(e1);
        const std::int64_t lastInstant = PtimeToInstant(e2);
        if (!widen || Unset(out.First) || out.FirstInstant > firstInstant) {
            out.First = InstantToLocal(firstInstant);
            out.FirstInstant = firstInstant;
        }
        if (!widen || Unset(out.Last) || out.LastInstant < lastInstant) {
            out.Last = InstantToLocal(lastInstant);
            out.LastInstant = lastInstant;
        }
        out.Flags = static_cast<int>(std::trunc(std::clamp(info.interval1, -2.0e9, 2.0e9)));
        Api().duskel_free_group_info(handle_, &info);
    }
    Api().duskel_close(handle_);
    return rc;
}

int IxorQuvoDirectHda::GetDataAvailabilityInfo(const std::vector<std::string>* tags, AvailabilityInfo* info)
{
    const ScopedWaitNotice told(Api(), notice_);
    if (tags == nullptr || tags->empty()) {
        return kEmptyList;
    }
    if (info == nullptr) {
        return 0;
    }
    *info = AvailabilityInfo{};
    for (const std::string& tag : *tags) {
        const std::vector<std::string> parts = SplitAvailabilityTag(tag);
        if (parts.size() < 2 || handle_ == nullptr) {
            continue;
        }
        AvailabilityOf(parts[0], parts[1], *info, true);
    }
    return 0;
}

int IxorQuvoDirectHda::GetDataAvailabilityInfoByInstrumentGroup(std::string instrument, std::string group,
                                                                 AvailabilityInfo* info)
{
    const ScopedWaitNotice told(Api(), notice_);
    if (handle_ == nullptr) {
        return kNotConnected;
    }
    if (!HasNumber(instrument)) {
        return 0;
    }
    if (info == nullptr) {
        return 0;
    }
    // Cleared first, so nothing of an earlier answer survives in fields this one does not fill.
    *info = AvailabilityInfo{};
    return AvailabilityOf(instrument, group, *info, false);
}

int IxorQuvoDirectHda::DoDataAnalysis(const std::vector<std::string>* tags, const SYSTEMTIME* from,
                                      const SYSTEMTIME* to, std::vector<TagDataError>* errors)
{
    const ScopedWaitNotice told(Api(), notice_);
    if (tags == nullptr) {
        return 0;
    }
    struct Check {
        double meanSpacing = 0.0;
        bool dataOk = true;
        bool intervalOk = true;
    };
    std::vector<Check> checks(tags->size());
    std::optional<GroupRead> groupRead;  // this analysis' own: the cache is not consulted
    // Reads made for the check keep their group's files, for the pauses found to be told with.
    struct Analysing {
        bool& flag;
        explicit Analysing(bool& f) : flag(f) { flag = true; }
        ~Analysing() { flag = false; }
        Analysing(const Analysing&) = delete;
        Analysing& operator=(const Analysing&) = delete;
    } analysing(analysing_);
    for (std::size_t i = 0; i < tags->size(); ++i) {
        SharedSamples samples;
        int rc = kBadPath;
        std::vector<std::pair<std::size_t, std::size_t>> gaps;
        if (from != nullptr && to != nullptr) {
            rc = ReadTag((*tags)[i], *from, *to, samples, &groupRead);
            // A stretch inside the recording without the tag's readings (the recorder paused, or
            // this point had no good reading) is a break as the report creator sees it: listed
            // with the file that holds it. Each follows the breaks in the files, told first.
            if (rc == 0 && samples != nullptr) {
                gaps = GapsIn(*samples, *from, *to);
                // Between two files the plug-in measures by the header's interval; a recorder gone
                // over to a slower one steps further between them, and that is no break where the
                // readings around it are none by the creator's rule.
                std::erase_if(passed_, [&](const HdaReadFault& fault) {
                    return (fault.Kind == HdaFaultKind::Missing || fault.Kind == HdaFaultKind::Interrupted) &&
                           fault.Time != 0 && fault.ResumesAt() != 0 &&
                           !MeetsAGap(*samples, gaps, fault.Time, fault.ResumesAt());
                });
                static const std::vector<SharedSamples> kGroupUnknown;
                const bool fromGroup = groupRead.has_value() &&
                                       std::find(groupRead->points.begin(), groupRead->points.end(), samples) !=
                                           groupRead->points.end();
                PausesIn(*samples, gaps, fromGroup ? groupRead->points : kGroupUnknown, *from, *to, passed_);
            }
            NoteFault((*tags)[i], rc);
        }
        // A break in the files (one not closed, passed over, or missing) leaves a stretch of the
        // period without readings: the check lists it with the file and the times, as a read
        // stopped by it would be listed. So does a recording that begins after the period's start
        // (the first files lost) or ends before its end (the last ones lost), with the file it
        // begins or ends in: the report creator refuses the period for each of them alike.
        const bool broken = rc == 0 && !passed_.empty();
        if (broken) {
            faults_[(*tags)[i]] = passed_.front();
        }
        const std::size_t count = rc == 0 && samples != nullptr ? samples->size() : 0;
        Check& check = checks[i];
        check.dataOk = !broken;
        if (count == 0) {
            check.dataOk = false;
        } else if (count == 1) {
            check.intervalOk = false;
        } else {
            const PointSamples& s = *samples;
            check.meanSpacing = platform::MeanStepBesideGaps(count, [&](std::size_t k) { return s.Time(k); }, gaps);
        }
    }
    for (std::size_t j = 0; j + 1 < checks.size(); ++j) {
        if (checks[j].intervalOk && checks[j].meanSpacing > 0.0) {
            const double mean = checks[j].meanSpacing;
            for (std::size_t k = j + 1; k < checks.size(); ++k) {
                if (!checks[k].intervalOk) {
                    continue;
                }
                if (checks[k].meanSpacing > 0.0) {
                    if (std::fabs(mean - checks[k].meanSpacing) > 1.0) {
                        checks[j].intervalOk = false;
                        checks[k].intervalOk = false;
                    }
                } else {
                    checks[k].intervalOk = false;
                }
            }
        } else {
            checks[j].intervalOk = false;
        }
    }
    if (errors != nullptr) {
        for (std::size_t i = 0; i < checks.size(); ++i) {
            if (!checks[i].dataOk) {
                errors->push_back({(*tags)[i], 2});
            }
            if (!checks[i].intervalOk) {
                errors->push_back({(*tags)[i], 1});
            }
        }
    }
    return 0;
}
