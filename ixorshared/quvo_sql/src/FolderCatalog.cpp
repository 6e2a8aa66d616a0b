// Reading a history folder's instruments, groups, points and batches for the SQL layer's tables.
#include "QuvoSqlInternal.h"

#include "DirectSamples.h"
#include "platform/systemtime.h"
#include "platform/text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

namespace quvosql {
namespace {

namespace qd = QuvoDirect;

// Reads a history folder through the duskel library into lists of areas, groups with their points,
// and batches, and keeps the result per folder. CatalogOf compares the folder's file list with the
// one stored beside the kept catalogue and calls ReadCatalog only when they differ. ReadCatalog
// selects each instrument, opens its groups one after another on a single handle and reads each
// group's batches before closing it. Times become local milliseconds since 1601, which TimeText
// and ParseTimeText turn into text and back. FolderHandles lends out library handles, so that
// reads running side by side do not disturb each other's position.
std::string Utf16Text(const char16_t* text)
{
    return text == nullptr ? std::string() : platform::Utf16ToUtf8(text);
}

std::string OrNumbered(std::string text, const char* kind, long number)
{
    if (!text.empty()) return text;
    return std::string(kind) + " " + std::to_string(number);
}

// Goes from ptime to library time, to calendar fields, through the group's zone to local fields,
// and then to milliseconds since 1601. The group's zone must be loaded before this is called.
std::int64_t LocalOfPtime(const qd::CDuskelcapiWrapper& api, void* h, const GroupMeta& group, double ptime)
{
    SYSTEMTIME t = qd::kDefaultTime;
    api.duskel_time_to_systemtime(h, api.duskel_time_from_ptime(h, ptime), &t, 1970);
    return platform::ToMillis1601(group.zone.ToLocalTime(t));
}

// The group's batch records, newest first, paired as the direct history plug-in pairs them.
void ReadBatches(const qd::CDuskelcapiWrapper& api, void* h, const GroupMeta& group, std::vector<BatchRow>& out)
{
    // A group that cannot be opened for batches adds none but stays in the catalogue; closing the
    // handle is left to the caller.
    if (api.duskel_open_for_batches(h, group.group) != 0) return;
    api.duskel_set_direction(h, DUSKEL_BACKWARD);
    api.duskel_set_interval(h, 0.0);
    double earliest = 0.0, latest = 0.0;
    api.duskel_get_ptime_earliest(h, &earliest);
    api.duskel_set_ptime_latest(h, &latest);
    std::vector<BatchRow> found;
    std::optional<std::int64_t> pendingEnd;
    std::string pendingBy, pendingPhase;
    bool phaseSeen = false;
    for (;;) {
        duskel_batch_item item{};
        // The limit lies one below the earliest ptime, so a record at that very position is still
        // inside it.
        if (api.duskel_get_next_batch(h, &item, earliest - 1) != 0) break;
        const std::int64_t at = LocalOfPtime(api, h, group, item.ptime);
        // Reading backward meets a batch's end before its start, so the end waits here. Of several
        // ends before one start the latest in time wins: start 08:00, ends 09:00 and 09:10 give a
        // batch from 08:00 to 09:10.
        if (item.kind == 1 && !pendingEnd) {
            pendingEnd = at;
            pendingBy = Utf16Text(item.actionedby);
        } else if (item.kind == 2 && !phaseSeen) {
            pendingPhase = Utf16Text(item.phase_name);
            phaseSeen = true;
        } else if (item.kind == 0 && item.num_fields > 0) {
            // A start record completes the batch with whatever end and phase were met since the
            // previous batch. Without a waiting end, endMs stays empty and stoppedBy is blank.
            BatchRow batch;
            batch.groupId = group.groupId;
            for (int f = 0; f < 2 && f < item.num_fields; ++f) {
                if (item.field_descs != nullptr) batch.fieldDescription[f] = Utf16Text(item.field_descs[f]);
                if (item.field_values != nullptr) batch.fieldData[f] = Utf16Text(item.field_values[f]);
            }
            batch.name = batch.fieldData[0];
            batch.startMs = at;
            batch.endMs = pendingEnd;
            batch.startedBy = Utf16Text(item.actionedby);
            batch.stoppedBy = pendingEnd ? pendingBy : std::string();
            batch.phase = pendingPhase;
            found.push_back(std::move(batch));
            // Cleared so that an end, its operator and a phase belong to one batch and do not pass
            // on to the next older one.
            pendingEnd.reset();
            pendingBy.clear();
            pendingPhase.clear();
            phaseSeen = false;
        }
        api.duskel_free_batch(h, &item);
    }
    // found was filled newest first, so walking it in reverse appends this group's batches oldest
    // first.
    out.insert(out.end(), found.rbegin(), found.rend());
}

// Asks for the count, then fills a buffer of that size. The groups are those of the instrument
// selected on the handle, so duskel_set_instrument_number must come first. A failing call gives an
// empty list.
std::vector<unsigned char> GroupNumbers(const qd::CDuskelcapiWrapper& api, void* h)
{
    std::vector<unsigned char> groups;
    const int n = api.duskel_get_group_numbers(h, nullptr, 0);
    if (n > 0) {
        groups.resize(static_cast<std::size_t>(n));
        const int got = api.duskel_get_group_numbers(h, groups.data(), n);
        groups.resize(static_cast<std::size_t>(std::clamp(got, 0, n)));
    }
    return groups;
}

}  // namespace

// Returns false only when the instrument list cannot be read; a folder with no instruments gives
// an empty catalogue and true. An instrument or group that fails later is skipped and the rest is
// still read.
bool ReadCatalog(const qd::CDuskelcapiWrapper& api, void* h, FolderCatalog& out)
{
    const int n = api.duskel_get_instrument_numbers(h, nullptr, 0);
    if (n < 0) return false;
    std::vector<unsigned int> numbers(static_cast<std::size_t>(n));
    const int got = n > 0 ? api.duskel_get_instrument_numbers(h, numbers.data(), n) : 0;
    if (got < 0) return false;
    // The second call may report fewer than the first: with n = 3 and got = 2, the unfilled third
    // entry is cut off.
    numbers.resize(static_cast<std::size_t>(std::clamp(got, 0, n)));
    // Ids count on across all groups of the folder, in reading order, so a catalogue read after
    // the files changed may number the points differently.
    std::int64_t nextPointId = 1;
    for (const unsigned int number : numbers) {
        char16_t name[257] = {};
        if (api.duskel_get_instrument_name(h, number, name, 257) != 0) name[0] = u'\0';
        const std::string area = OrNumbered(platform::Utf16ToUtf8(name), "Instrument", static_cast<long>(number));
        // Added before the instrument is selected, so one that cannot be selected still appears as
        // an area.
        out.areas.push_back({number, area});
        if (api.duskel_set_instrument_number(h, number) != 0) continue;
        for (const unsigned char g : GroupNumbers(api, h)) {
            if (api.duskel_open(h, g, 0, 512, 0) != 0) continue;
            api.duskel_set_ptime_earliest(h, nullptr);
            duskel_group_info info{};
            if (api.duskel_get_group_info(h, &info) != 0) {
                api.duskel_close(h);
                continue;
            }
            GroupMeta group;
            // The group number is below 256, so each pair has its own id: instrument 3, group 2
            // gives 770.
            group.groupId = static_cast<std::int64_t>(number) * 256 + g;
            group.instrument = number;
            group.group = g;
            group.areaName = area;
            group.groupName = OrNumbered(Utf16Text(info.groupname), "Group", g);
            group.zone.Load(info.tz_value,
                            info.tzdststart != nullptr ? std::u16string_view(info.tzdststart) : std::u16string_view(),
                            info.tzdstend != nullptr ? std::u16string_view(info.tzdstend) : std::u16string_view(),
                            info.tz_flag != 0);
            group.zoneOffsetMs = info.tz_value;
            group.dstStartRule = Utf16Text(info.tzdststart);
            group.dstEndRule = Utf16Text(info.tzdstend);
            group.dst = info.tz_flag != 0;
            group.baseYear = info.base_year;
            group.intervalMs = info.interval1;
            for (int i = 0; i < info.num_points && info.points != nullptr; ++i) {
                PointMeta point;
                point.pointId = nextPointId++;
                point.number = info.points[i].ptno;
                // The index in the library's point list, by which HistValuesData finds the point's
                // values in each item read; it is separate from the point's number.
                point.position = static_cast<std::size_t>(i);
                point.descriptor = OrNumbered(Utf16Text(info.points[i].descriptor), "Point", info.points[i].ptno);
                point.units = Utf16Text(info.points[i].units);
                group.points.push_back(std::move(point));
            }
            api.duskel_free_group_info(h, &info);
            // Needs the zone loaded above for its local times, and must run before group is moved
            // into out.groups.
            ReadBatches(api, h, group, out.batches);
            api.duskel_close(h);
            out.groups.push_back(std::move(group));
        }
    }
    return true;
}

// One line per history file with its name, size, modification and change times and inode, so a
// file replaced by one of equal size still shows. A folder that cannot be listed gives an empty
// list.
std::vector<std::string> FolderFiles(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> state;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!platform::HasExtensionNoCase(name, ".quvo")) continue;
        struct stat st {};
        if (::stat(it->path().c_str(), &st) != 0) continue;
        state.push_back(name + "|" + std::to_string(st.st_size) + "|" + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec) + "|" + std::to_string(st.st_ctim.tv_sec) + "." +
                        std::to_string(st.st_ctim.tv_nsec) + "|" + std::to_string(st.st_ino));
    }
    // Directory order is unspecified; sorting makes two lists of an unchanged folder compare
    // equal.
    std::sort(state.begin(), state.end());
    return state;
}

// The handle must already be set to the folder. Gives null, and keeps nothing, when the read
// fails. Callers share ownership, so a catalogue in use outlives its replacement in kept.
std::shared_ptr<const FolderCatalog> CatalogOf(const std::string& folder, const qd::CDuskelcapiWrapper& api, void* handle)
{
    struct Kept {
        std::vector<std::string> state;
        std::shared_ptr<const FolderCatalog> catalog;
    };
    static std::mutex mutex;  // guards kept
    static std::map<std::string, Kept> kept;
    std::vector<std::string> state = FolderFiles(folder);
    {
        const std::lock_guard lock(mutex);
        const auto it = kept.find(folder);
        if (it != kept.end() && it->second.state == state) return it->second.catalog;
    }
    // The read runs without the lock, so a slow folder does not hold up others; two callers may
    // then read the same folder at once, and the last to finish is kept.
    auto catalog = std::make_shared<FolderCatalog>();
    if (!ReadCatalog(api, handle, *catalog)) return nullptr;
    // The state is taken again: a file written while the catalogue was read must not leave a
    // stale catalogue under the newer state.
    if (FolderFiles(folder) != state) return catalog;
    const std::lock_guard lock(mutex);
    kept[folder] = Kept{std::move(state), catalog};
    return catalog;
}

// Gives an empty text for a time outside the calendar conversion. Fields have fixed width, so for
// four-digit years text order is time order: "07:08:09" sorts before "07:08:09.050", and that
// before "07:08:10".
std::string TimeText(std::int64_t ms1601)
{
    const auto t = platform::FromMillis1601(ms1601);
    if (!t) return {};
    char text[64];
    if (t->wMilliseconds != 0) {
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t->wYear, t->wMonth, t->wDay, t->wHour,
                      t->wMinute, t->wSecond, t->wMilliseconds);
    } else {
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t->wYear, t->wMonth, t->wDay, t->wHour,
                      t->wMinute, t->wSecond);
    }
    return text;
}

std::optional<std::int64_t> ParseTimeText(std::string_view text)
{
    // Fixed positions: "YYYY-MM-DD HH:MM:SS" then an optional fraction.
    if (text.size() < 19) return std::nullopt;
    // Reads without a bounds check; the length test above covers all the positions asked for.
    const auto digits = [&](std::size_t at, std::size_t count) -> std::optional<int> {
        int v = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    if (text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const auto y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2), h = digits(11, 2), mi = digits(14, 2),
               s = digits(17, 2);
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    int ms = 0;
    if (text.size() > 19) {
        if (text[19] != '.' || text.size() == 20) return std::nullopt;
        // ".5" gives 500 and ".050" gives 50. After three digits scale is 0, so ".1239" gives 123:
        // further digits must still be digits but add nothing.
        int scale = 100;
        for (std::size_t i = 20; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            ms += (text[i] - '0') * scale;
            scale /= 10;
        }
    }
    SYSTEMTIME t{};
    t.wYear = static_cast<std::uint16_t>(*y);
    t.wMonth = static_cast<std::uint16_t>(*mo);
    t.wDay = static_cast<std::uint16_t>(*d);
    t.wHour = static_cast<std::uint16_t>(*h);
    t.wMinute = static_cast<std::uint16_t>(*mi);
    t.wSecond = static_cast<std::uint16_t>(*s);
    // Milliseconds are counted from 1601, so an earlier year is refused.
    if (!platform::IsValidSystemTime(t) || t.wYear < 1601) return std::nullopt;
    return platform::ToMillis1601(t) + ms;
}

// The first borrower gets the shared handle; while it is out, others get a new one set to the same
// folder, since a handle holds one open group and read position. Null means that no such handle
// could be made.
void* FolderHandles::Borrow()
{
    if (!lent_) {
        lent_ = true;
        return shared_;
    }
    void* own = Api().duskel_new_duskel(nullptr);
    if (own == nullptr) return nullptr;
    if (Api().duskel_set_directory(own, folder_.c_str()) != 0) {
        Api().duskel_free_duskel(own);
        return nullptr;
    }
    return own;
}

// The shared handle is only marked free again, so its borrower must close any open group first. A
// handle made by Borrow is closed and freed, and must not be used afterwards.
void FolderHandles::Return(void* handle)
{
    if (handle == nullptr) return;
    if (handle == shared_) {
        lent_ = false;
        return;
    }
    Api().duskel_close(handle);
    Api().duskel_free_duskel(handle);
}

}  // namespace quvosql
