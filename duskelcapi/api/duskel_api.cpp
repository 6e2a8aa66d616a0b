// The exported duskel_* functions: the handle registry, one or more requests per call through the
// handle's client, and the conversion of replies into the public records.
#include "duskelcapi.h"

#include "client/api_records.h"
#include "client/quvo_client.h"
#include "platform/systemtime.h"
#include "protocol/diagnostics.h"
#include "server/indexer_lock.h"
#include "server/request_server.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <sys/stat.h>

namespace {

using duskel::QuvoClient;
namespace wire = duskel::wire;
namespace records = duskel::records;

// ---- Handle registry ------------------------------------------------------------------------
//
// A handle is the address of its client. The registry owns the clients; a handle that is not in
// it is unknown and every function answers its unknown-handle value without a request.

struct Node {
    // The node owns the client, and the client's address is the handle the caller holds. The
    // client object must therefore stay where it is for as long as the handle is registered;
    // moving the pointer into the node leaves that address as it was.
    std::unique_ptr<QuvoClient> client;
    int baseYear = -1;  // cached for the SYSTEMTIME conversions; -1 until known
    // The item decoder's messages and batches, reused from item to item.
    records::ItemScratch scratch;
};

// Guards the list and each change of the version. It is held for lookups and changes of the
// registry, not while a request runs, so a slow call on one handle does not hold up calls on
// another.
std::mutex gRegistryLock;
// A list, because Find hands out and caches pointers to nodes: adding or erasing other nodes
// leaves those pointers valid, where a vector would move its elements. Apart from a hit in the
// thread's cache, it must be reached with gRegistryLock held.
std::list<Node>& Registry()
{
    static std::list<Node> registry;
    return registry;
}

// Moves on, under the registry lock, whenever a handle enters or leaves the registry. A reader
// asks for the same handle once an item, hundreds of thousands of times a report; the lock
// taken for each was a tenth of an item's cost. A thread's last lookup stands while the
// version has not moved: a freed handle, or a new one at a freed one's address, moves it.
std::atomic<std::uint64_t> gRegistryVersion{0};

// The three fields are one unit: `node` may be used only while `handle` is the one asked for and
// `version` equals the registry's. The default entry cannot match, because Find turns a null
// handle away before it looks here.
struct LastLookup {
    void* handle = nullptr;
    Node* node = nullptr;
    std::uint64_t version = 0;
};
thread_local LastLookup tLastLookup;

// Must be called with gRegistryLock held, after the list has changed and before the lock is
// released. Otherwise a lookup could store the new list's node under the old version, or an old
// node under the new one.
void RegistryChanged()
{
    gRegistryVersion.fetch_add(1, std::memory_order_release);
}

// Two stages: the thread's last lookup without the lock, then a scan of the list under it.
// Example: a handle cached at version 3 is answered from the cache until some handle is added or
// freed; the version is then 4, the cache is passed over and the list decides. The node is used
// after the lock is gone, so a handle must not be freed while another call on it is running.
Node* Find(void* handle)
{
    if (handle == nullptr) {
        return nullptr;
    }
    LastLookup& last = tLastLookup;
    // The acquire load pairs with the release increment in RegistryChanged. A change to any
    // handle, not just this one, makes the entry stale, which costs one scan and no wrong answer.
    if (last.handle == handle && last.version == gRegistryVersion.load(std::memory_order_acquire)) {
        return last.node;
    }
    std::lock_guard guard(gRegistryLock);
    for (Node& n : Registry()) {
        if (n.client.get() == handle) {
            // Relaxed is enough here: the version changes only under the lock held now, so it
            // cannot move between finding the node and storing the entry. A failed search stores
            // nothing and leaves the earlier entry in place.
            last = LastLookup{handle, &n, gRegistryVersion.load(std::memory_order_relaxed)};
            return &n;
        }
    }
    return nullptr;
}

// The in-process client's way into this library's request server.
void InProcessEntry(const std::uint8_t* request, std::size_t requestSize, std::uint8_t* reply, std::size_t capacity)
{
    duskel::server::HandleRequest(request, requestSize, reply, capacity);
}

// Runs `body` with the handle's node; `unknown` when the handle is not registered or the body
// throws (nothing may leave an exported function).
template <typename R, typename Body>
R WithNode(void* handle, R unknown, R failed, Body body)
{
    // The lookup is inside the try as well, since taking the lock may throw. Any exception, from
    // it or from the body, becomes `failed`, while `unknown` is kept for a handle that is not
    // registered; callers may pass the same value for both.
    try {
        Node* node = Find(handle);
        if (node == nullptr) {
            return unknown;
        }
        return body(*node);
    } catch (...) {
        return failed;
    }
}

// For functions that answer with a status code and need nothing of the node but its client. An
// exception is reported as QUVO_ERR_NO_MEMORY whatever its type. The body runs only for a
// registered handle, so argument checks made inside it come second to the unknown-handle answer.
template <typename Body>
int WithClient(void* handle, Body body)
{
    return WithNode<int>(handle, QUVO_ERR_UNKNOWN_HANDLE, QUVO_ERR_NO_MEMORY,
                         [&](Node& node) { return body(*node.client); });
}

// Copies the whole milliseconds of `time` after 1 January 00:00 of `year` into `st`.
bool YearTimeToSystemTime(int year, double time, SYSTEMTIME& st)
{
    // A NaN or an infinity has to be turned away before the conversion to an integer below, which
    // is undefined for them. The year must fit a SYSTEMTIME, whose documented years run from 1601
    // to 30827.
    if (!std::isfinite(time) || year < 1601 || year > 30827) {
        return false;
    }
    SYSTEMTIME start;
    start.wYear = static_cast<std::uint16_t>(year);
    start.wMonth = 1;
    start.wDay = 1;
    // Truncation goes toward zero: 1500.9 gives 1500 and -0.5 gives 0. A negative time is allowed
    // and lands before the start of the year.
    const double ms = std::trunc(time);
    constexpr double kLimit = 9.0e15;  // far beyond any SYSTEMTIME, well inside int64
    // Converting a double outside the int64 range is undefined, so the bound comes before the
    // cast. It also leaves room for the addition: the start of year 30827 is below 1e15 ms after
    // 1601, so the sum stays near 1e16, against an int64 limit of about 9.2e18.
    if (ms > kLimit || ms < -kLimit) {
        return false;
    }
    // With year 2024 and time 86400000 the sum is the start of 2024 plus one day, 2 January 2024
    // 00:00. A sum that cannot be expressed as a SYSTEMTIME comes back empty.
    std::optional<SYSTEMTIME> result = platform::FromMillis1601(platform::ToMillis1601(start) + static_cast<std::int64_t>(ms));
    if (!result) {
        return false;
    }
    // The caller's structure is written only here, so each failing path leaves it untouched.
    st = *result;
    return true;
}

// The first successful read of the group description is kept in the node and spares later
// conversions that request. The default year is returned but not stored, so the next conversion
// asks again and can still pick up the real year.
int BaseYear(Node& node, int defaultYear)
{
    if (node.baseYear != -1) {
        return node.baseYear;
    }
    duskel::GroupDescription group;
    if (node.client->ReadGroupDescription(group) == QUVO_OK) {
        node.baseYear = group.history.baseYear;
        return node.baseYear;
    }
    return defaultYear;
}

// The conversions hold only while the read position lies within the open group.
bool PositionWithinGroup(QuvoClient& client)
{
    // Up to three requests, stopping at the first that fails, and a failure counts as outside.
    // Both ends belong to the group: with a range of 10 to 20, positions 10 and 20 pass.
    double earliest = 0;
    double latest = 0;
    double current = 0;
    if (client.GetPtimeEarliest(earliest) != QUVO_OK || client.GetPtimeLatest(latest) != QUVO_OK ||
        client.GetPtime(current) != QUVO_OK) {
        return false;
    }
    return current >= earliest && current <= latest;
}

// Shared by the functions that report one ptime; `read` picks the client method. The value is read
// into a local, so the caller's variable changes only on success, and a null `ptime` still makes
// the request and returns its code.
template <typename Read>
int ReadPtime(void* handle, double* ptime, Read read)
{
    return WithClient(handle, [&](QuvoClient& c) {
        double t = 0;
        const int rc = read(c, t);
        if (rc == QUVO_OK && ptime != nullptr) {
            *ptime = t;
        }
        return rc;
    });
}

// Copies min(count, max) elements of a list; max below 0 copies none.
template <typename T>
std::size_t CopyCount(const std::vector<T>& list, int max)
{
    // The sign is tested before the cast, as a negative int would become a huge size_t. For a list
    // of 5: max 3 gives 3, max 10 gives 5, and max 0 or -1 gives 0.
    return max <= 0 ? 0 : std::min(list.size(), static_cast<std::size_t>(max));
}

}  // namespace

extern "C" {

// Returns null on any failure, exceptions included. The caller gives the handle back through
// duskel_free_duskel, which destroys the client.
DUSKEL_API void* duskel_new_duskel(const char* address)
{
    try {
        // The entry has to be in place before MakeClient runs for a null address. One that is
        // already set is kept.
        if (address == nullptr && duskel::InProcessRequestEntry() == nullptr) {
            duskel::SetInProcessRequestEntry(&InProcessEntry);
        }
        std::unique_ptr<QuvoClient> client = duskel::MakeClient(address);
        if (!client) {
            return nullptr;
        }
        // The address is taken before the move below empties `client`. Nothing is visible to other
        // calls until the node is in the list and the version has moved, both under the one lock.
        void* handle = client.get();
        std::lock_guard guard(gRegistryLock);
        Registry().push_front(Node{std::move(client), -1, {}});
        RegistryChanged();
        return handle;
    } catch (...) {
        return nullptr;
    }
}

// Unlinks the node first and destroys the client afterwards. A second call with the same handle
// finds no node and answers QUVO_ERR_UNKNOWN_HANDLE, as a null handle does.
DUSKEL_API int duskel_free_duskel(void* handle)
{
    try {
        std::unique_ptr<QuvoClient> client;
        {
            std::lock_guard guard(gRegistryLock);
            auto& registry = Registry();
            const auto it = std::find_if(registry.begin(), registry.end(),
                                         [&](const Node& n) { return handle != nullptr && n.client.get() == handle; });
            if (it == registry.end()) {
                return QUVO_ERR_UNKNOWN_HANDLE;
            }
            // The client is moved out so that erasing the node does not destroy it under the lock.
            // The node's scratch and cached year go with the node, and the version moves before
            // the lock is released, which ends every thread's cached pointer to it.
            client = std::move(it->client);
            registry.erase(it);
            RegistryChanged();
        }
        client.reset();  // closes its server context, outside the registry lock
        return QUVO_OK;
    } catch (...) {
        return QUVO_ERR_NO_MEMORY;
    }
}

// A null `dir` is sent as an empty text, since the client's method is not to be handed a null
// pointer.
DUSKEL_API int duskel_set_directory(void* handle, const char* dir)
{
    return WithClient(handle, [&](QuvoClient& c) { return c.SetDirectory(dir != nullptr ? dir : ""); });
}

// The answer is a time and not a code, so two values stand for trouble: 1.0 for an unknown handle,
// 0.0 for a failed request or an exception.
DUSKEL_API double duskel_time_from_ptime(void* handle, double ptime)
{
    return WithNode<double>(handle, 1.0, 0.0, [&](Node& n) {
        double time = 0;
        return n.client->TimeFromPtime(ptime, time) == QUVO_OK ? time : 0.0;
    });
}

DUSKEL_API int duskel_set_trace_mode(void* handle, duskel_trace_mode mode)
{
    return WithClient(handle, [&](QuvoClient& c) { return c.SetTraceMode(mode); });
}

DUSKEL_API int duskel_set_ptime_latest(void* handle, double* ptime)
{
    return WithClient(handle, [&](QuvoClient& c) {
        double t = 0;
        const int rc = c.SetPtimeLatest(t);
        if (rc == QUVO_OK && ptime != nullptr) {
            *ptime = t;
        }
        return rc;
    });
}

DUSKEL_API int duskel_set_ptime_earliest(void* handle, double* ptime)
{
    return WithClient(handle, [&](QuvoClient& c) {
        double t = 0;
        const int rc = c.SetPtimeEarliest(t);
        if (rc == QUVO_OK && ptime != nullptr) {
            *ptime = t;
        }
        return rc;
    });
}

// `segments` is filled only when the move succeeds, and may be null when the caller does not want
// the count.
DUSKEL_API int duskel_set_ptime(void* handle, double ptime, int* segments)
{
    return WithClient(handle, [&](QuvoClient& c) {
        std::int32_t crossed = 0;
        const int rc = c.SetPtime(ptime, crossed);
        if (rc == QUVO_OK && segments != nullptr) {
            *segments = crossed;
        }
        return rc;
    });
}

DUSKEL_API int duskel_set_message_mode(void* handle, duskel_message_mode mode)
{
    return WithClient(handle, [&](QuvoClient& c) { return c.SetMessageMode(mode); });
}

DUSKEL_API int duskel_set_message_filter(void* handle, unsigned int filter)
{
    return WithClient(handle, [&](QuvoClient& c) { return c.SetMessageFilter(filter); });
}

DUSKEL_API int duskel_set_interval(void* handle, double interval)
{
    return WithClient(handle, [&](QuvoClient& c) { return c.SetInterval(interval); });
}

DUSKEL_API int duskel_set_instrument(void* handle, duskel_instr* instr)
{
    return WithClient(handle, [&](QuvoClient& c) {
        if (instr == nullptr) {
            // The cast gives this return the plain int of the others; a lambda with several
            // returns must have them all deduce one type.
            return static_cast<int>(QUVO_ERR_BAD_REQUEST);
        }
        // The instrument first, so that the series range is the new instrument's own.
        const int rc = c.SetInstrument({instr->inst1, instr->inst2, instr->procr, instr->redundancy});
        if (rc != QUVO_OK) {
            return rc;
        }
        std::vector<std::uint8_t> series;
        // back() is taken as the highest number, which relies on the client listing the series in
        // ascending order. A failed or empty listing falls back to 153, so a series is selected
        // either way. With the list 1, 4, 9 the choice is 9.
        const std::uint8_t highest = c.SeriesNumbers(series) == QUVO_OK && !series.empty() ? series.back() : 153;
        return c.SelectSeries(highest, 0);
    });
}

// Returns the code of the instrument request. The series selection that follows is made whatever
// that code was, and its own result is not reported, unlike in duskel_set_instrument, which stops
// at a failure and returns the selection's code.
DUSKEL_API int duskel_set_instrument_number(void* handle, unsigned int number)
{
    return WithClient(handle, [&](QuvoClient& c) {
        const int rc = c.SetInstrumentNumber(number);
        std::vector<std::uint8_t> series;
        const std::uint8_t highest = c.SeriesNumbers(series) == QUVO_OK && !series.empty() ? series.back() : 153;
        c.SelectSeries(highest, 0);
        return rc;
    });
}

// Only 1 is passed on as 1; any other value becomes 0, so the client sees no third direction.
DUSKEL_API int duskel_set_direction(void* handle, duskel_direction dir)
{
    return WithClient(handle, [&](QuvoClient& c) { return c.SetDirection(dir == 1 ? 1 : 0); });
}

DUSKEL_API int duskel_suspend(void* handle)
{
    return WithClient(handle, [&](QuvoClient& c) { return c.Suspend(); });
}

DUSKEL_API int duskel_resume(void* handle)
{
    return WithClient(handle, [&](QuvoClient& c) { return c.Resume(); });
}

DUSKEL_API int duskel_open_for_messages(void* handle, int group)
{
    return WithClient(handle, [&](QuvoClient& c) { return c.OpenForMessages(group); });
}

DUSKEL_API int duskel_open_for_batches(void* handle, int group)
{
    return WithClient(handle, [&](QuvoClient& c) { return c.OpenForBatches(group); });
}

DUSKEL_API int duskel_open(void* handle, int group, unsigned char start_suspended, int max_points, int options)
{
    return WithClient(handle, [&](QuvoClient& c) { return c.Open(group, start_suspended != 0, max_points, options); });
}

// The description is read into a local first, so `info` is not touched when the request fails.
// After success the record is given back through duskel_free_group_info.
DUSKEL_API int duskel_get_group_info(void* handle, duskel_group_info* info)
{
    return WithClient(handle, [&](QuvoClient& c) {
        if (info == nullptr) {
            return static_cast<int>(QUVO_ERR_BAD_REQUEST);
        }
        duskel::GroupDescription group;
        const int rc = c.ReadGroupDescription(group);
        if (rc != QUVO_OK) {
            return rc;
        }
        return records::FillGroupInfo(group, *info) ? static_cast<int>(QUVO_OK) : static_cast<int>(QUVO_ERR_NO_MEMORY);
    });
}

// The handle is not looked up here or in the other functions that free records, so a record can
// still be released after its handle has been freed. A null record is ignored.
DUSKEL_API void duskel_free_group_info(void* /*handle*/, duskel_group_info* info)
{
    if (info != nullptr) {
        records::FreeGroupInfo(*info);
    }
}

DUSKEL_API int duskel_next_segment(void* handle)
{
    return WithClient(handle, [&](QuvoClient& c) { return c.NextSegment(); });
}

DUSKEL_API int duskel_get_ptime_latest(void* handle, double* ptime)
{
    return ReadPtime(handle, ptime, [](QuvoClient& c, double& t) { return c.GetPtimeLatest(t); });
}

DUSKEL_API int duskel_get_ptime_earliest_same_num_points(void* handle, double* ptime)
{
    return ReadPtime(handle, ptime, [](QuvoClient& c, double& t) { return c.GetPtimeEarliestSamePoints(t); });
}

DUSKEL_API int duskel_get_ptime_earliest(void* handle, double* ptime)
{
    return ReadPtime(handle, ptime, [](QuvoClient& c, double& t) { return c.GetPtimeEarliest(t); });
}

DUSKEL_API int duskel_get_ptime(void* handle, double* ptime)
{
    return ReadPtime(handle, ptime, [](QuvoClient& c, double& t) { return c.GetPtime(t); });
}

// Two steps that can fail separately: the request, whose code is returned as it is, and the
// conversion into the public record, whose failure is reported as QUVO_ERR_NO_MEMORY. By the time
// the second fails, the request for this message has already succeeded.
DUSKEL_API int duskel_get_next_message(void* handle, duskel_message_item* msg, double limit)
{
    return WithClient(handle, [&](QuvoClient& c) {
        if (msg == nullptr) {
            return static_cast<int>(QUVO_ERR_BAD_REQUEST);
        }
        wire::MessageRecord message;
        const int rc = c.NextMessage(limit, message);
        if (rc != QUVO_OK) {
            return rc;
        }
        return records::FillMessageItem(message, duskel::texts::LibraryTexts(), *msg) ? static_cast<int>(QUVO_OK)
                                                                                    : static_cast<int>(QUVO_ERR_NO_MEMORY);
    });
}

DUSKEL_API void duskel_free_message(void* /*handle*/, duskel_message_item* msg)
{
    if (msg != nullptr) {
        records::FreeMessageItem(*msg);
    }
}

DUSKEL_API int duskel_get_next_batch(void* handle, duskel_batch_item* batch, double limit)
{
    return WithClient(handle, [&](QuvoClient& c) {
        if (batch == nullptr) {
            return static_cast<int>(QUVO_ERR_BAD_REQUEST);
        }
        wire::BatchRecord record;
        const int rc = c.NextBatch(limit, record);
        if (rc != QUVO_OK) {
            return rc;
        }
        return records::FillBatchItem(record, *batch) ? static_cast<int>(QUVO_OK) : static_cast<int>(QUVO_ERR_NO_MEMORY);
    });
}

DUSKEL_API void duskel_free_batch(void* /*handle*/, duskel_batch_item* batch)
{
    if (batch != nullptr) {
        records::FreeBatchItem(*batch);
    }
}

// Goes through WithNode and not WithClient because the decoder needs the node's scratch as well as
// the client. The scratch belongs to the handle, so two threads must not read items through one
// handle at the same time.
DUSKEL_API int duskel_get_next_item(void* handle, duskel_data_item* item)
{
    return WithNode<int>(handle, QUVO_ERR_UNKNOWN_HANDLE, QUVO_ERR_NO_MEMORY, [&](Node& n) {
        if (item == nullptr) {
            return static_cast<int>(QUVO_ERR_BAD_REQUEST);
        }
        return records::GetNextDataItem(*n.client, duskel::texts::LibraryTexts(), n.scratch, *item);
    });
}

DUSKEL_API void duskel_free_item(void* /*handle*/, duskel_data_item* item)
{
    if (item != nullptr) {
        records::FreeDataItem(*item);
    }
}

// Both an unknown handle and a failure give -1. The count is tested before the pointer, so a count
// of 0 or less gives 0 even with a null array.
DUSKEL_API int duskel_get_next_items(void* handle, duskel_data_item* items, int count)
{
    return WithNode<int>(handle, -1, -1, [&](Node& n) {
        if (count <= 0) {
            return 0;
        }
        if (items == nullptr) {
            return -1;
        }
        // The request holds the count in 16 bits. A count of 70000 is cut to 65535; without the
        // cap the cast would wrap it to 4464.
        const auto wanted = static_cast<std::uint16_t>(std::min(count, 0xFFFF));
        return records::GetNextDataItems(*n.client, duskel::texts::LibraryTexts(), n.scratch, items, wanted);
    });
}

DUSKEL_API void duskel_free_items(void* /*handle*/, duskel_data_item* items, int count)
{
    if (items == nullptr || count <= 0) {
        return;
    }
    // The check above also protects this cast, which would turn a negative count into a huge one.
    // `count` must cover only records that were filled.
    records::FreeDataItems(items, static_cast<std::size_t>(count));
}

// Makes no request: it reads the list kept in the handle's scratch, the same scratch the item
// readers pass to the decoder. The result is the number known, not the number copied: with 3 known
// and max 2, two are copied and 3 is returned. A null array therefore asks for the size.
DUSKEL_API int duskel_get_item_intervals(void* handle, double* intervals, int max)
{
    return WithNode<int>(handle, -1, -1, [&](Node& n) {
        const std::vector<double>& known = n.scratch.intervals;
        if (intervals != nullptr && max > 0) {
            std::copy_n(known.begin(), std::min(known.size(), static_cast<std::size_t>(max)), intervals);
        }
        return static_cast<int>(known.size());
    });
}

DUSKEL_API int duskel_get_instrument_numbers(void* handle, unsigned int* numbers, int max)
{
    return WithNode<int>(handle, -1, -1, [&](Node& n) {
        std::vector<std::uint32_t> list;
        if (n.client->InstrumentNumbers(list) != QUVO_OK) {
            return -1;
        }
        // A null array asks for the size, whatever `max` says. With an array the result is the
        // number copied, so a result equal to `max` may mean that the list was longer.
        if (numbers == nullptr) {
            return static_cast<int>(list.size());
        }
        const std::size_t k = CopyCount(list, max);
        std::copy_n(list.begin(), k, numbers);
        return static_cast<int>(k);
    });
}

DUSKEL_API int duskel_get_instruments(void* handle, duskel_instr* instrs, int max)
{
    return WithNode<int>(handle, -1, -1, [&](Node& n) {
        std::vector<wire::InstrumentEntry> list;
        if (n.client->Instruments(list) != QUVO_OK) {
            return -1;
        }
        // Here the result is the size of the whole list in both cases, unlike
        // duskel_get_instrument_numbers, which reports the number copied.
        if (max <= 0 || instrs == nullptr) {
            return static_cast<int>(list.size());
        }
        // The array must hold `max` entries, because all of them are written: those past the end
        // of the list get -1, -1, 0, 0. With 2 instruments and max 4, entries 2 and 3 are such
        // fillers and the result is 2.
        for (int i = 0; i < max; ++i) {
            if (static_cast<std::size_t>(i) < list.size()) {
                const wire::InstrumentEntry& e = list[static_cast<std::size_t>(i)];
                instrs[i] = duskel_instr{e.inst1, e.inst2, e.procr, e.redundancy};
            } else {
                instrs[i] = duskel_instr{-1, -1, 0, 0};
            }
        }
        return static_cast<int>(list.size());
    });
}

DUSKEL_API int duskel_get_instrument_name(void* handle, unsigned int number, char16_t* name, int size)
{
    return WithClient(handle, [&](QuvoClient& c) {
        std::u16string text;
        const int rc = c.InstrumentName(number, text);
        if (rc != QUVO_OK) {
            return rc;
        }
        // `size` counts char16_t units including the terminator. With size 5, a name of 6 units is
        // cut to 4 plus the zero, and the call still succeeds. A null buffer or a size of 0 or
        // less only tells whether the name can be read.
        if (name != nullptr && size > 0) {
            const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size) - 1);
            std::copy_n(text.begin(), n, name);
            name[n] = u'\0';
        }
        return rc;
    });
}

DUSKEL_API int duskel_get_group_numbers(void* handle, unsigned char* groups, int max)
{
    return WithNode<int>(handle, -1, -1, [&](Node& n) {
        std::vector<std::uint8_t> list;
        if (n.client->GroupNumbers(list) != QUVO_OK) {
            return -1;
        }
        // The same contract as duskel_get_instrument_numbers: null asks for the size, an array
        // gets at most `max` entries and the result is the number copied.
        if (groups == nullptr) {
            return static_cast<int>(list.size());
        }
        const std::size_t k = CopyCount(list, max);
        std::copy_n(list.begin(), k, groups);
        return static_cast<int>(k);
    });
}

DUSKEL_API int duskel_close(void* handle)
{
    return WithClient(handle, [&](QuvoClient& c) { return c.Close(); });
}

DUSKEL_API int duskel_ptime_from_time(void* handle, double time, double limit, duskel_time_search mode, double* ptime,
                                      double* found_time)
{
    return WithClient(handle, [&](QuvoClient& c) {
        double p = 0;
        // Only mode 1 is passed on as true; other values all search the other way.
        int rc = c.PtimeFromTime(time, limit, mode == 1, p);
        double found = 0;
        // The second request translates the ptime found back into its time, which may differ from
        // the time asked for. If only this one fails, the found time is 0 and the call still
        // reports success.
        if (rc == QUVO_OK && c.TimeFromPtime(p, found) != QUVO_OK) {
            found = 0;
        }
        if (rc != QUVO_OK) {
            p = 0;
        }
        // Both outputs are written on failure too, then as 0, unlike the ptime getters, which
        // leave the caller's variable alone.
        if (ptime != nullptr) {
            *ptime = p;
        }
        if (found_time != nullptr) {
            *found_time = found;
        }
        return rc;
    });
}

DUSKEL_API int duskel_ptimes_from_time(void* handle, double time, int max, int* count, double* ptimes)
{
    return WithClient(handle, [&](QuvoClient& c) {
        int announced = 0;
        std::vector<double> list;
        const int rc = c.PtimesFromTime(time, announced, list);
        // A failed search leaves its mark in the count, because the return value below is QUVO_OK
        // either way: -1 is passed on if the client announced it, any other failure gives 0.
        // Callers must look at `count`.
        int result = rc == QUVO_OK ? announced : (announced == -1 ? -1 : 0);
        if (rc == QUVO_OK && ptimes != nullptr) {
            // Only what the reply holds, whatever it announced.
            const std::size_t k = CopyCount(list, max);
            std::copy_n(list.begin(), k, ptimes);
            // With an array the count becomes the number copied. If 5 are announced, the reply
            // holds 3 and max is 10, the count is 3; with a null array it stays 5.
            result = static_cast<int>(k);
        }
        if (count != nullptr) {
            *count = result;
        }
        return static_cast<int>(QUVO_OK);
    });
}

DUSKEL_API unsigned char duskel_time_to_systemtime(void* handle, double time, SYSTEMTIME* st, int default_year)
{
    return WithNode<unsigned char>(handle, 0, 0, [&](Node& n) -> unsigned char {
        // The position is checked before the base year is asked for, so `st` stays as it was and
        // no description is read when the position is outside the group. The default year counts
        // only when the description cannot be read.
        if (st == nullptr || !PositionWithinGroup(*n.client)) {
            return 0;
        }
        return YearTimeToSystemTime(BaseYear(n, default_year), time, *st) ? 1 : 0;
    });
}

DUSKEL_API unsigned char __duskel_search_time_to_systemtime(double ms, SYSTEMTIME* st)
{
    // Takes no handle, so it does not pass through WithNode and needs its own barrier against
    // exceptions.
    try {
        return st != nullptr && records::SearchTimeToSystemTime(ms, *st) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

DUSKEL_API double duskel_systemtime_to_time(void* handle, const SYSTEMTIME* st, int default_year)
{
    return WithNode<double>(handle, 0.0, 0.0, [&](Node& n) -> double {
        // 0.0 stands for an unknown handle, a null `st`, a position outside the group or an
        // exception, while -1.0 below stands for a date or year that cannot be converted. 0.0 is
        // also the true result for 1 January 00:00 of the base year.
        if (st == nullptr || !PositionWithinGroup(*n.client)) {
            return 0.0;
        }
        const int year = BaseYear(n, default_year);
        if (!platform::IsValidSystemTime(*st) || year < 1601 || year > 30827) {
            return -1.0;
        }
        SYSTEMTIME start;
        start.wYear = static_cast<std::uint16_t>(year);
        start.wMonth = 1;
        start.wDay = 1;
        // The inverse of YearTimeToSystemTime: milliseconds since the year began. 2 January 00:00
        // gives 86400000, and a date before the base year gives a negative number.
        return static_cast<double>(platform::ToMillis1601(*st) - platform::ToMillis1601(start));
    });
}

DUSKEL_API int duskel_get_file_info(void* handle, double from, double to, int max, duskel_file_info* files)
{
    // An unknown handle has no files: 0, unlike the listing functions whose unknown answer is -1.
    return WithNode<int>(handle, 0, -1, [&](Node& n) {
        std::vector<wire::FileEntry> list;
        const int rc = n.client->FileInfo(from, to, list);
        if (rc != QUVO_OK) {
            return -1;
        }
        // A null array makes this a pure count request.
        if (files != nullptr) {
            const std::size_t k = CopyCount(list, max);
            for (std::size_t i = 0; i < k; ++i) {
                if (!records::FillFileInfo(list[i], files[i])) {
                    // All or nothing: when one record cannot be filled, those before it are
                    // released, so after -1 the caller has nothing to free.
                    for (std::size_t j = 0; j < i; ++j) {
                        records::FreeFileInfo(files[j]);
                    }
                    return -1;
                }
            }
        }
        // The size of the whole list, even when fewer records were filled. With 10 files and max
        // 4, four records are written and 10 is returned; the caller must then release 4, not 10.
        return static_cast<int>(list.size());
    });
}

DUSKEL_API void duskel_release_file_info(void* /*handle*/, int count, duskel_file_info* files)
{
    if (files == nullptr) {
        return;
    }
    // Releases exactly `count` records without knowing how many were filled, so the caller passes
    // the smaller of its `max` and the returned size. A count of 0 or less releases nothing.
    for (int i = 0; i < count; ++i) {
        records::FreeFileInfo(files[i]);
    }
}

DUSKEL_API int duskel_get_file_ends(void* handle, double from, double to, int max, duskel_file_end* files)
{
    return WithNode<int>(handle, 0, -1, [&](Node& n) {
        std::vector<wire::FileEndEntry> list;
        if (n.client->FileEnds(from, to, list) != QUVO_OK) {
            return -1;
        }
        if (files != nullptr) {
            const std::size_t k = CopyCount(list, max);
            for (std::size_t i = 0; i < k; ++i) {
                // The same rollback and result as in duskel_get_file_info: -1 leaves no filled
                // records behind, and success returns the full list size, which may exceed `max`.
                if (!records::FillFileEnd(list[i], files[i])) {
                    for (std::size_t j = 0; j < i; ++j) {
                        records::FreeFileEnd(files[j]);
                    }
                    return -1;
                }
            }
        }
        return static_cast<int>(list.size());
    });
}

DUSKEL_API void duskel_release_file_ends(void* /*handle*/, int count, duskel_file_end* files)
{
    if (files == nullptr) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        records::FreeFileEnd(files[i]);
    }
}

DUSKEL_API int duskel_get_bad_files(void* handle, int max, duskel_bad_file* files)
{
    // Follows the file listings: 0 for an unknown handle, -1 for a failure, otherwise the size of
    // the whole list, of which at most `max` records are filled.
    return WithNode<int>(handle, 0, -1, [&](Node& n) {
        std::vector<wire::BadFileEntry> list;
        if (n.client->BadFiles(list) != QUVO_OK) {
            return -1;
        }
        if (files != nullptr) {
            const std::size_t k = CopyCount(list, max);
            for (std::size_t i = 0; i < k; ++i) {
                if (!records::FillBadFile(list[i], files[i])) {
                    for (std::size_t j = 0; j < i; ++j) {
                        records::FreeBadFile(files[j]);
                    }
                    return -1;
                }
            }
        }
        return static_cast<int>(list.size());
    });
}

DUSKEL_API void duskel_release_bad_files(void* /*handle*/, int count, duskel_bad_file* files)
{
    if (files == nullptr) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        records::FreeBadFile(files[i]);
    }
}

DUSKEL_API int duskel_search_text(void* handle, unsigned int mode, const char16_t* text, duskel_search_result* hits,
                                  int offset, int max)
{
    // An unknown handle finds no hits.
    return WithNode<int>(handle, 0, -1, [&](Node& n) {
        // Offset and max are bounded here so that the 16-bit casts below lose nothing. max may be
        // 0 to 39, and 0 asks for the number of hits alone.
        if (text == nullptr || max < 0 || max >= 40 || offset < 0 || offset > 0xFFFF) {
            return -1;
        }
        // Measures the text up to its terminator, so `text` must end with a zero unit.
        const std::u16string_view view(text);
        // A text the request cannot carry is refused before anything is sent or copied.
        if (view.size() > wire::kMaxRequestTextUnits) {
            return -1;
        }
        std::int32_t total = 0;
        std::vector<wire::SearchHit> found;
        const int rc = n.client->SearchText(mode, view, static_cast<std::uint16_t>(offset),
                                            static_cast<std::uint16_t>(max), total, found);
        if (rc != QUVO_OK) {
            return -1;
        }
        // Decided before `hits` is looked at, so a caller that only wants the total may pass a
        // null array. A negative total is handed on as it came.
        if (total < 0 || max == 0) {
            return total;
        }
        if (hits == nullptr) {
            return -1;
        }
        const std::size_t k = CopyCount(found, max);
        for (std::size_t i = 0; i < k; ++i) {
            if (!records::FillSearchResult(found[i], hits[i])) {
                for (std::size_t j = 0; j < i; ++j) {
                    records::FreeSearchResult(hits[j]);
                }
                return -1;
            }
        }
        // With max above 0 the result is the number of records filled, not the total: 100 hits
        // with offset 0 and max 20 give at most 20. This is also the count to give to
        // duskel_free_search_results.
        return static_cast<int>(k);
    });
}

DUSKEL_API void duskel_free_search_results(void* /*handle*/, int count, duskel_search_result* hits)
{
    if (hits == nullptr) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        records::FreeSearchResult(hits[i]);
    }
}

}  // extern "C"

namespace {

// Atomic because a caller may change the sink while another thread is reporting a line.
std::atomic<duskel_diagnostic_sink> gCallerSink{nullptr};

// Adapts the library's sink, which gets a string_view, to the public one, which takes a terminated
// C string. The text lives only for the duration of the call, so a sink that wants to keep it must
// copy it.
void ToCallerSink(std::string_view line)
{
    // Loaded once, so that the pointer tested is the pointer called even if the sink is changed in
    // between.
    const duskel_diagnostic_sink sink = gCallerSink.load();
    if (sink == nullptr) {
        return;
    }
    try {
        const std::string text(line);  // the caller is promised a terminated text
        sink(text.c_str());
    } catch (const std::bad_alloc&) {
        // A line that cannot be copied is lost, not thrown at the code that reported it.
    }
}

}  // namespace

DUSKEL_API void duskel_set_diagnostic_sink(duskel_diagnostic_sink sink)
{
    // Stored before the adapter is installed, so the first line reported through it already finds
    // the new sink. When the sink is cleared, a line still on its way through the adapter finds
    // null and is dropped.
    gCallerSink = sink;
    duskel::SetDiagnosticSink(sink != nullptr ? &ToCallerSink : nullptr);
}

// Set directly on the server side of this library, so it needs no handle and sends no request.
DUSKEL_API void duskel_set_wait_observer(duskel_wait_observer observer, void* context)
{
    duskel::server::SetIndexWaitObserver(observer, context);
}

DUSKEL_API void duskel_set_thread_wait_observer(duskel_wait_observer observer, void* context)
{
    duskel::server::SetThreadIndexWaitObserver(observer, context);
}

// Returns 1 when there is a holder to report, else 0 with an empty text. A null buffer is allowed
// when only the yes or no matters.
DUSKEL_API int duskel_get_wait_holder(char* holder, int size)
{
    std::string text;
    if (!duskel::server::LastWaitEndedAtBound(&text)) {
        if (holder != nullptr && size > 0) {
            holder[0] = '\0';
        }
        return 0;
    }
    if (holder != nullptr && size > 0) {
        // One byte is kept for the terminator, and a longer text is cut without a sign of it in
        // the result: "worker" with size 5 gives "work" and still 1.
        const std::size_t kept = std::min(text.size(), static_cast<std::size_t>(size) - 1);
        std::memcpy(holder, text.data(), kept);
        holder[kept] = '\0';
    }
    return 1;
}
