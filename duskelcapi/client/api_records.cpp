// Public C records filled from decoded replies, and their release.
#include "client/api_records.h"

#include "platform/systemtime.h"
#include "protocol/item_decode.h"
#include "protocol/item_encoder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <span>
#include <utility>
#include <vector>
#include <sys/stat.h>

namespace duskel::records {

namespace {

// Allocates n elements (at least one, so an empty array is still a real allocation that the free
// function releases), zero-filled.
template <typename T>
T* HeapArray(std::size_t n)
{
    return static_cast<T*>(std::calloc(std::max<std::size_t>(n, 1), sizeof(T)));
}

void Release(char16_t*& text)
{
    std::free(text);
    text = nullptr;
}

void CopyBlock(const wire::InfoBlock& b, double& low, double& high, float& scaleLow, float& scaleHigh,
               std::uint8_t (&bytes)[4])
{
    low = b.low;
    high = b.high;
    scaleLow = b.scaleLow;
    scaleHigh = b.scaleHigh;
    std::copy(b.bytes.begin(), b.bytes.end(), bytes);
}

void FreePoint(duskel_point_info& p)
{
    Release(p.descriptor);
    Release(p.units);
    Release(p.active);
    Release(p.inactive);
    std::free(p.alarmtypes);
    p.alarmtypes = nullptr;
}

bool FillPoint(const PointDescription& src, duskel_point_info& p)
{
    p.ptno = src.header.ptno;
    p.pt_class = src.header.ptClass;
    p.pt_byte = src.header.ptByte;
    const wire::InfoBlock* a = nullptr;
    const wire::InfoBlock* b = nullptr;
    if (src.hasPart2) {
        const wire::PointHeaderPart2Reply& part = src.part2;
        p.descriptor = HeapText(part.descriptor);
        p.units = HeapText(part.units);
        p.active = HeapText(part.active);
        p.inactive = HeapText(part.inactive);
        if (p.descriptor == nullptr || p.units == nullptr || p.active == nullptr || p.inactive == nullptr) {
            return false;
        }
        p.other_byte1 = part.otherByte1;
        p.other_byte2 = part.otherByte2;
        p.num_alarmtypes = static_cast<std::int32_t>(part.alarmTypes.size());
        if (!part.alarmTypes.empty()) {
            p.alarmtypes = HeapArray<std::int32_t>(part.alarmTypes.size());
            if (p.alarmtypes == nullptr) {
                return false;
            }
            std::copy(part.alarmTypes.begin(), part.alarmTypes.end(), p.alarmtypes);
        }
        if (part.hasBlocks) {
            a = &part.ainfo;
            b = &part.binfo;
        }
    }
    if (a == nullptr && src.header.hasInlineBlocks) {
        a = &src.header.ainfo;
        b = &src.header.binfo;
    }
    if (a != nullptr) {
        CopyBlock(*a, p.ainfo_low, p.ainfo_high, p.ainfo_scale_low, p.ainfo_scale_high, p.ainfo_bytes);
        CopyBlock(*b, p.binfo_low, p.binfo_high, p.binfo_scale_low, p.binfo_scale_high, p.binfo_bytes);
    }
    return true;
}

void FreeTextList(char16_t**& list, std::int32_t count)
{
    if (list != nullptr) {
        for (std::int32_t i = 0; i < count; ++i) {
            std::free(list[i]);
        }
        std::free(list);
    }
    list = nullptr;
}

char16_t** HeapTextList(const std::vector<std::u16string>& texts, std::size_t count)
{
    char16_t** list = HeapArray<char16_t*>(count);
    if (list == nullptr) {
        return nullptr;
    }
    for (std::size_t i = 0; i < count; ++i) {
        list[i] = HeapText(i < texts.size() ? std::u16string_view{texts[i]} : std::u16string_view{});
        if (list[i] == nullptr) {
            FreeTextList(list, static_cast<std::int32_t>(i));
            return nullptr;
        }
    }
    return list;
}

}  // namespace

char16_t* HeapText(std::u16string_view text)
{
    auto* p = static_cast<char16_t*>(std::malloc((text.size() + 1) * sizeof(char16_t)));
    if (p != nullptr) {
        std::copy(text.begin(), text.end(), p);
        p[text.size()] = u'\0';
    }
    return p;
}

char* HeapNarrow(std::string_view text)
{
    auto* p = static_cast<char*>(std::malloc(text.size() + 1));
    if (p != nullptr) {
        std::memcpy(p, text.data(), text.size());
        p[text.size()] = '\0';
    }
    return p;
}

// ---- Group info -----------------------------------------------------------------------------

bool FillGroupInfo(const GroupDescription& group, duskel_group_info& info)
{
    duskel_group_info g{};
    g.header_value = static_cast<std::int32_t>(group.history.headerValue);
    std::copy(group.history.identifier.begin(), group.history.identifier.end(), g.identifier);
    g.header_flag = group.history.headerFlag;
    g.base_year = group.history.baseYear;
    g.alarmtypes_total = group.definition.alarmTypeTotal;
    g.interval1 = group.definition.interval1;
    g.interval2 = group.definition.interval2;

    const wire::SegmentHeaderReply defaults;
    const wire::SegmentHeaderReply& s = group.hasSegmentHeader ? group.segment : defaults;
    g.tz_value = static_cast<std::int32_t>(s.tzValue);
    g.tz_flag = s.tzFlag;
    g.ext_byte1 = s.extBytes[0];
    g.ext_byte2 = s.extBytes[1];
    g.ext_byte3 = s.extBytes[2];
    g.ext_byte4 = s.extBytes[3];
    g.range1_low = s.range1Low;
    g.range1_high = s.range1High;
    g.scale1_low = s.scale1Low;
    g.scale1_high = s.scale1High;
    g.range2_low = s.range2Low;
    g.range2_high = s.range2High;
    g.scale2_low = s.scale2Low;
    g.scale2_high = s.scale2High;

    bool ok = true;
    if (group.hasSegmentHeader) {
        g.instrument = HeapText(s.instrument);
        g.groupname = HeapText(s.groupname);
        g.language = HeapText(s.language);
        g.country = HeapText(s.country);
        g.tzid = HeapText(s.tzid);
        g.tzdststart = HeapText(s.tzdststart);
        g.tzdstend = HeapText(s.tzdstend);
        ok = g.instrument != nullptr && g.groupname != nullptr && g.language != nullptr && g.country != nullptr &&
             g.tzid != nullptr && g.tzdststart != nullptr && g.tzdstend != nullptr;
    }
    if (ok) {
        g.points = HeapArray<duskel_point_info>(group.points.size());
        ok = g.points != nullptr;
    }
    for (std::size_t i = 0; ok && i < group.points.size(); ++i) {
        g.num_points = static_cast<std::int32_t>(i + 1);
        ok = FillPoint(group.points[i], g.points[i]);
    }
    if (!ok) {
        FreeGroupInfo(g);
        return false;
    }
    g.num_points = static_cast<std::int32_t>(group.points.size());
    info = g;
    return true;
}

void FreeGroupInfo(duskel_group_info& info)
{
    if (info.points != nullptr) {
        for (std::int32_t i = 0; i < info.num_points; ++i) {
            FreePoint(info.points[i]);
        }
        std::free(info.points);
        info.points = nullptr;
    }
    info.num_points = 0;
    Release(info.instrument);
    Release(info.groupname);
    Release(info.language);
    Release(info.country);
    Release(info.tzid);
    Release(info.tzdststart);
    Release(info.tzdstend);
}

// ---- Items and messages ---------------------------------------------------------------------

namespace {

// An item's block: the point entries, a tag, then the values of all points. The tag holds the
// block's real size and a seal derived from its address and size, so the free function can tell
// a block laid out here (and its room) from a record a caller has changed.
struct BlockTag {
    std::size_t capacity;
    std::uintptr_t seal;
};
static_assert(sizeof(duskel_item_point) % alignof(BlockTag) == 0);
static_assert(sizeof(BlockTag) % alignof(duskel_item_value) == 0);

constexpr std::uintptr_t kBlockSeal = static_cast<std::uintptr_t>(0x9E3779B97F4A7C15ULL);
// Larger blocks go back to malloc at once rather than stay kept.
constexpr std::size_t kMaxKeptBlock = 256 * 1024;
constexpr std::size_t kCacheLine = 64;

std::uintptr_t SealOf(const void* block, std::size_t capacity)
{
    return reinterpret_cast<std::uintptr_t>(block) ^ capacity ^ kBlockSeal;
}

// The block a thread freed last, for the next item it reads that fits, and behind it one block
// for the process. A reader reads item after item of the same shape on one thread, so nearly
// every item finds the thread's own block and skips malloc and free, and without an atomic
// exchange: two of those an item (take and give back), each waiting for the item's stores to
// drain, were a tenth of its cost. A thread that frees more items than it reads (a consumer of
// another thread's items), and every thread at its end, passes its block on to the process's
// slot, where any thread finds it once its own is gone.
//
// Both pointers are where LeakSanitizer's exit-time scan finds them: the library is loaded with
// dlopen, and dynamic TLS blocks are what that scan cannot walk reliably, so the thread's pointer
// is initial-exec (static TLS), and what a thread keeps goes to the static slot at its end. A
// kept block holds its capacity in its first word (its contents are dead once released).
std::atomic<void*> gKept{nullptr};
__attribute__((tls_model("initial-exec"))) thread_local void* tKept = nullptr;
// 0: the thread keeps nothing yet; 1: its end is watched; 2: it is ending, keeps nothing more.
__attribute__((tls_model("initial-exec"))) thread_local std::uint8_t tKeptState = 0;

// Gives `block` to the process's slot; the block there before it is freed.
void PassOn(void* block)
{
    std::free(gKept.exchange(block, std::memory_order_acq_rel));
}

struct KeptAtThreadEnd {
    KeptAtThreadEnd() = default;
    KeptAtThreadEnd(const KeptAtThreadEnd&) = delete;
    KeptAtThreadEnd& operator=(const KeptAtThreadEnd&) = delete;
    ~KeptAtThreadEnd()
    {
        tKeptState = 2;
        if (void* block = std::exchange(tKept, nullptr)) {
            PassOn(block);
        }
    }
};

// Keeps `block` as the calling thread's; the one the thread kept before goes to the process.
void KeepForThread(void* block)
{
    if (tKeptState != 1) {
        if (tKeptState == 2) {
            PassOn(block);
            return;
        }
        // The first block a thread keeps: its end hands the block on (the destructor is
        // registered here, once a thread).
        static thread_local KeptAtThreadEnd atEnd;
        tKeptState = 1;
    }
    if (void* previous = std::exchange(tKept, block)) {
        PassOn(previous);
    }
}

std::size_t KeptCapacity(const void* block)
{
    std::size_t capacity = 0;
    std::memcpy(&capacity, block, sizeof capacity);
    return capacity;
}

struct ItemBlock {
    duskel_item_point* points = nullptr;
    duskel_item_value* values = nullptr;
};

// The points from the block's start, its tag (capacity and seal) after them, then the values.
void LayOutItemBlock(void* block, std::size_t capacity, std::size_t tagAt, ItemBlock& out)
{
    auto* base = static_cast<char*>(block);
    const BlockTag tag{capacity, SealOf(block, capacity)};
    std::memcpy(base + tagAt, &tag, sizeof tag);
    out.points = reinterpret_cast<duskel_item_point*>(base);
    out.values = reinterpret_cast<duskel_item_value*>(base + tagAt + sizeof(BlockTag));
}

// A kept block of at least `need` bytes, the thread's own before the process's; null when none
// fits. A block too small for this item stays kept for a later one.
void* KeptBlockFor(std::size_t need)
{
    if (tKept != nullptr && KeptCapacity(tKept) >= need) {
        return std::exchange(tKept, nullptr);
    }
    // Looked at before it is taken: most reads never need it, and a load costs no exchange.
    if (gKept.load(std::memory_order_relaxed) == nullptr) {
        return nullptr;
    }
    void* block = gKept.exchange(nullptr, std::memory_order_acquire);
    if (block != nullptr && KeptCapacity(block) < need) {
        PassOn(block);  // unless another was released meanwhile
        return nullptr;
    }
    return block;
}

bool AllocateItemBlock(std::size_t points, std::size_t values, ItemBlock& out)
{
    const std::size_t tagAt = points * sizeof(duskel_item_point);
    const std::size_t need = tagAt + sizeof(BlockTag) + values * sizeof(duskel_item_value);
    void* block = KeptBlockFor(need);
    std::size_t capacity = need;
    if (block != nullptr) {
        capacity = KeptCapacity(block);
    } else {
        // Whole cache lines: a kept block then also serves an item a little larger. A block sized
        // to the byte also read measurably slower in the reading benchmark, with a small record
        // of the thread's end watch allocated right behind it.
        capacity = (need + kCacheLine - 1) & ~(kCacheLine - 1);
        block = std::malloc(capacity);
        if (block == nullptr) {
            return false;
        }
    }
    LayOutItemBlock(block, capacity, tagAt, out);
    return true;
}

// Blocks released together by duskel_free_items, for the items of a later bulk request: a bulk
// reader frees one request's items and asks for as many again, of the same shape. A request takes
// the blocks it may need in one go (one lock a request, not one a block) and gives back those it
// did not use. Kept blocks hold their capacity in their first word, as the single kept one does.
// The list is never destroyed: its blocks stay reachable for the exit-time leak scan.
constexpr std::size_t kMaxKeptBlocksBytes = 4 * 1024 * 1024;

struct KeptBlocks {
    std::mutex lock;
    std::vector<void*> blocks;  // guarded by lock
    std::size_t bytes = 0;      // guarded by lock
};

KeptBlocks& Kept()
{
    static KeptBlocks* kept = new KeptBlocks;
    return *kept;
}

// Moves up to `count` kept blocks into `spare`.
void TakeKeptBlocks(std::size_t count, std::vector<void*>& spare)
{
    KeptBlocks& k = Kept();
    const std::lock_guard guard(k.lock);
    const std::size_t n = std::min(count, k.blocks.size());
    if (n == 0) {
        return;
    }
    try {
        spare.reserve(spare.size() + n);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        void* block = k.blocks.back();
        k.blocks.pop_back();
        k.bytes -= KeptCapacity(block);
        spare.push_back(block);
    }
}

// Keeps the blocks of `spare` as far as the limit allows, frees the rest, and empties it.
void KeepBlocks(std::vector<void*>& spare)
{
    if (spare.empty()) {
        return;
    }
    KeptBlocks& k = Kept();
    std::size_t kept = 0;
    {
        const std::lock_guard guard(k.lock);
        for (; kept < spare.size(); ++kept) {
            const std::size_t capacity = KeptCapacity(spare[kept]);
            if (k.bytes + capacity > kMaxKeptBlocksBytes) {
                break;
            }
            try {
                k.blocks.push_back(spare[kept]);
            } catch (const std::bad_alloc&) {
                break;
            }
            k.bytes += capacity;
        }
    }
    for (std::size_t i = kept; i < spare.size(); ++i) {
        std::free(spare[i]);
    }
    spare.clear();
}

// A block from `spare` (blocks taken for a bulk request) when one there fits; blocks too small
// for this item are freed, since the items of one read have one shape.
bool AllocateItemBlock(std::size_t points, std::size_t values, ItemBlock& out, std::vector<void*>* spare)
{
    if (spare == nullptr) {
        return AllocateItemBlock(points, values, out);
    }
    const std::size_t tagAt = points * sizeof(duskel_item_point);
    const std::size_t need = tagAt + sizeof(BlockTag) + values * sizeof(duskel_item_value);
    while (!spare->empty()) {
        void* block = spare->back();
        spare->pop_back();
        const std::size_t capacity = KeptCapacity(block);
        if (capacity >= need) {
            LayOutItemBlock(block, capacity, tagAt, out);
            return true;
        }
        std::free(block);
    }
    return AllocateItemBlock(points, values, out);
}

// A released item's block as a kept block (its capacity in its first word), or null when it is
// not a block laid out here or too large to keep; such a block is freed.
void* KeepableBlock(duskel_item_point* points, std::size_t count)
{
    if (points == nullptr) {
        return nullptr;
    }
    BlockTag tag{};
    std::memcpy(&tag, reinterpret_cast<const char*>(points) + count * sizeof(duskel_item_point), sizeof tag);
    if (tag.seal != SealOf(points, tag.capacity) || tag.capacity > kMaxKeptBlock) {
        std::free(points);
        return nullptr;
    }
    std::memcpy(static_cast<void*>(points), &tag.capacity, sizeof tag.capacity);
    return points;
}

void ReleaseItemBlock(duskel_item_point* points, std::size_t count)
{
    if (void* block = KeepableBlock(points, count)) {
        KeepForThread(block);
    }
}

// The point entries as a destination of the item decoder's point pass: each point's values
// follow those of the point before it in the block.
struct DataItemPointsOut {
    duskel_item_point* points;
    duskel_item_value* next;

    duskel_item_value* Point(std::size_t i, const wire::ItemPointFields& f)
    {
        duskel_item_point& p = points[i];
        p.toggles1 = f.toggles[0];
        p.toggles2 = f.toggles[1];
        p.toggles3 = f.toggles[2];
        p.status_bit1 = f.statusBits[0];
        p.status_bit2 = f.statusBits[1];
        p.status_bit3 = f.statusBits[2];
        p.num_values = f.values;
        p.values = next;
        next += f.values;
        return p.values;
    }
    static void Value(duskel_item_value& v, double value, std::uint8_t status, std::int32_t statusChanges)
    {
        v.value = value;
        v.status_changes = statusChanges;
        v.status = status;
    }
};

// The fields before the points: the same names in the protocol item and the decoder's head.
template <typename Head>
void CopyItemHead(const Head& h, duskel_data_item& d)
{
    d.ptime = h.ptime;
    d.ptime_end = h.ptimeEnd;
    d.history_byte = h.historyByte;
    d.samples = h.samples;
    d.segment_changes = h.segmentChanges;
    d.slice_changes = h.sliceChanges;
    d.slice_gaps = h.sliceGaps;
    d.layout_changes = h.layoutChanges;
    d.breaks = h.breaks;
    d.break_flag = h.breakFlag;
    d.set_start_flag = h.setStartFlag;
    d.set_end_flag = h.setEndFlag;
}

// The messages with their texts expanded; false when memory runs out (what was made stays in
// `d` for FreeDataItem). `time` gives a message's ptime as the reader receives it.
bool FillItemMessages(std::span<const wire::MessageRecord> messages, const texts::PropertiesFile& texts,
                      duskel_data_item& d, double (*time)(double) = nullptr)
{
    if (messages.empty()) {
        return true;
    }
    d.messages = HeapArray<duskel_item_message>(messages.size());
    if (d.messages == nullptr) {
        return false;
    }
    for (const wire::MessageRecord& m : messages) {
        duskel_item_message& e = d.messages[d.num_messages];
        e.ptime = time != nullptr ? time(m.ptime) : m.ptime;
        e.category = m.category;
        e.text = HeapText(texts::ExpandMessageText(m.raw, texts));
        if (e.text == nullptr) {
            return false;
        }
        ++d.num_messages;
    }
    return true;
}

}  // namespace

int DecodeDataItem(wire::ReplyCursor& in, int serverVersion, const texts::PropertiesFile& texts,
                   ItemScratch& scratch, duskel_data_item& out)
{
    // Every count is checked against the reply before anything is allocated or written.
    wire::ItemLayout layout;
    if (!wire::ScanItem(in, serverVersion, layout, scratch.messages, scratch.batches)) {
        return QUVO_ERR_MALFORMED;
    }
    duskel_data_item d{};
    CopyItemHead(layout.head, d);
    ItemBlock block;
    if (!AllocateItemBlock(layout.points, layout.values, block)) {
        return QUVO_ERR_NO_MEMORY;
    }
    DataItemPointsOut points{block.points, block.values};
    wire::ReadItemPoints(layout, points);
    d.num_points = static_cast<std::uint16_t>(layout.points);
    d.points = block.points;
    if (!FillItemMessages(scratch.messages, texts, d)) {
        FreeDataItem(d);
        return QUVO_ERR_NO_MEMORY;
    }
    out = d;
    return QUVO_OK;
}

bool FillDataItem(const wire::Item& item, const texts::PropertiesFile& texts, duskel_data_item& out)
{
    duskel_data_item d{};
    CopyItemHead(item, d);
    const std::size_t points = std::min<std::size_t>(item.points.size(), 0xFFFF);
    std::size_t values = 0;
    for (std::size_t i = 0; i < points; ++i) {
        values += std::min<std::size_t>(item.points[i].values.size(), 0xFF);
    }
    ItemBlock block;
    if (!AllocateItemBlock(points, values, block)) {
        return false;
    }
    DataItemPointsOut pointsOut{block.points, block.values};
    for (std::size_t i = 0; i < points; ++i) {
        const wire::ItemPoint& src = item.points[i];
        const wire::ItemPointFields f{{src.statusBits[0], src.statusBits[1], src.statusBits[2]},
                                      static_cast<std::uint8_t>(std::min<std::size_t>(src.values.size(), 0xFF)),
                                      {src.toggles[0], src.toggles[1], src.toggles[2]}};
        duskel_item_value* v = pointsOut.Point(i, f);
        for (std::size_t k = 0; k < f.values; ++k) {
            DataItemPointsOut::Value(v[k], src.values[k].value, src.values[k].status, src.values[k].statusChanges);
        }
    }
    d.num_points = static_cast<std::uint16_t>(points);
    d.points = block.points;
    if (!FillItemMessages(item.messages, texts, d)) {
        FreeDataItem(d);
        return false;
    }
    out = d;
    return true;
}

namespace {

void FreeItemMessages(duskel_data_item& item)
{
    if (item.messages != nullptr) {
        for (std::int32_t i = 0; i < item.num_messages; ++i) {
            Release(item.messages[i].text);
        }
        std::free(item.messages);
        item.messages = nullptr;
    }
    item.num_messages = 0;
}

}  // namespace

void FreeDataItems(duskel_data_item* items, std::size_t count)
{
    std::vector<void*> blocks;
    try {
        blocks.reserve(count);
    } catch (const std::bad_alloc&) {
        // Freed one by one instead.
    }
    for (std::size_t i = 0; i < count; ++i) {
        duskel_data_item& item = items[i];
        if (blocks.capacity() > blocks.size()) {
            if (void* block = KeepableBlock(item.points, item.num_points)) {
                blocks.push_back(block);
            }
        } else {
            ReleaseItemBlock(item.points, item.num_points);
        }
        item.points = nullptr;
        item.num_points = 0;
        FreeItemMessages(item);
    }
    KeepBlocks(blocks);
}

void FreeDataItem(duskel_data_item& item)
{
    ReleaseItemBlock(item.points, item.num_points);
    item.points = nullptr;
    item.num_points = 0;
    FreeItemMessages(item);
}

namespace {

// The C items of one request, filled by an in-process server straight from its reader: what
// DecodeDataItem would make of the item's bytes, without the bytes. Items past `capacity`, and
// every item after memory ran out, are not taken.
class DataItemSink final : public wire::ItemSink {
public:
    // `spare`: blocks taken for this request, used before any other (null: none).
    DataItemSink(const texts::PropertiesFile& texts, duskel_data_item* items, std::size_t capacity,
                 std::vector<double>& intervals, std::vector<void*>* spare = nullptr)
        : texts_(texts), items_(items), capacity_(capacity), intervals_(intervals), spare_(spare)
    {
    }
    DataItemSink(const DataItemSink&) = delete;
    DataItemSink& operator=(const DataItemSink&) = delete;

    Room Take(const wire::ItemFrame& frame, std::size_t points, std::size_t values) override
    {
        ++offered_;
        if (failed_ || taken_ >= capacity_) {
            failed_ = true;
            return {};
        }
        // Built in place: the caller's buffer of this request (a copy of the whole record, made
        // after its fields were stored one by one, would wait on those stores).
        duskel_data_item& d = items_[taken_];
        d = duskel_data_item{};
        CopyItemHead(frame, d);
        d.ptime = wire::TimeFieldValue(frame.ptime);
        d.ptime_end = wire::TimeFieldValue(frame.ptimeEnd);
        ItemBlock block;
        if (!AllocateItemBlock(points, values, block, spare_)) {
            failed_ = true;
            return {};
        }
        d.num_points = static_cast<std::uint16_t>(points);
        d.points = block.points;
        // The points' fields follow once this returns; until then the entries are only room.
        bool filled = false;
        try {
            filled = FillItemMessages(frame.messages, texts_, d, &wire::TimeFieldValue);
        } catch (...) {
            // As when the bytes are decoded: the call fails as out of memory, the server having
            // stepped on. Nothing may leave into the server's request.
            filled = false;
        }
        if (!filled) {
            FreeDataItem(d);
            d = duskel_data_item{};
            failed_ = true;
            return {};
        }
        // No reply carries it: only an in-process read knows it.
        intervals_.resize(taken_ + 1);
        intervals_[taken_] = frame.interval;
        ++taken_;
        return {block.points, block.values};
    }

    // True when the server took the sink: the items are here, not in the reply.
    bool used() const { return offered_ != 0; }
    bool failed() const { return failed_; }
    std::size_t taken() const { return taken_; }
    // Frees every item taken (a request that failed delivers none).
    void Drop()
    {
        for (std::size_t i = 0; i < taken_; ++i) {
            FreeDataItem(items_[i]);
            items_[i] = duskel_data_item{};
        }
        taken_ = 0;
        intervals_.clear();
    }

private:
    const texts::PropertiesFile& texts_;
    duskel_data_item* items_;
    std::size_t capacity_;
    std::vector<double>& intervals_;
    std::vector<void*>* spare_;
    std::size_t taken_ = 0;
    std::size_t offered_ = 0;
    bool failed_ = false;
};

}  // namespace

int GetNextDataItem(QuvoClient& client, const texts::PropertiesFile& texts, ItemScratch& scratch,
                    duskel_data_item& out)
{
    wire::ReplyCursor in(nullptr, 0);
    duskel_data_item item{};
    scratch.intervals.clear();
    scratch.intervals.reserve(1);  // the sink must not allocate inside the server's request
    DataItemSink sink(texts, &item, 1, scratch.intervals);
    const int st = client.NextItemReply(in, sink);
    if (sink.used()) {
        if (st != QUVO_OK || sink.failed() || sink.taken() != 1) {
            sink.Drop();
            return st != QUVO_OK ? st : QUVO_ERR_NO_MEMORY;
        }
        out = item;
        return QUVO_OK;
    }
    if (st != QUVO_OK) {
        return st;
    }
    const int rc = DecodeDataItem(in, client.serverVersion(), texts, scratch, out);
    if (rc == QUVO_OK) {
        scratch.intervals.assign(1, 0.0);
    }
    return rc;
}

int GetNextDataItems(QuvoClient& client, const texts::PropertiesFile& texts, ItemScratch& scratch,
                     duskel_data_item* items, std::uint16_t count)
{
    wire::ReplyCursor in(nullptr, 0);
    std::size_t announced = 0;
    // Taken into a buffer of the caller's size first: the caller's elements past the delivered
    // ones stay untouched, and nothing is delivered when the request fails.
    std::vector<duskel_data_item>& taken = scratch.taken;
    if (taken.size() < count) {
        taken.resize(count);
    }
    // Blocks released by the caller's last bulk free go to this request's items.
    TakeKeptBlocks(count, scratch.spare);
    scratch.intervals.clear();
    scratch.intervals.reserve(count);  // the sink must not allocate inside the server's request
    DataItemSink sink(texts, taken.data(), count, scratch.intervals, &scratch.spare);
    const int st = client.NextItemsReply(count, in, announced, sink);
    KeepBlocks(scratch.spare);
    if (sink.used()) {
        if (st != QUVO_OK || sink.failed() || sink.taken() != announced) {
            sink.Drop();
            return -1;
        }
        std::copy_n(taken.begin(), sink.taken(), items);
        return static_cast<int>(sink.taken());
    }
    if (st != QUVO_OK) {
        return -1;
    }
    // The items before one that is cut short are delivered; memory running out delivers none.
    std::size_t delivered = 0;
    for (; delivered < announced; ++delivered) {
        const int rc = DecodeDataItem(in, client.serverVersion(), texts, scratch, items[delivered]);
        if (rc == QUVO_ERR_MALFORMED) {
            break;
        }
        if (rc != QUVO_OK) {
            for (std::size_t j = 0; j < delivered; ++j) {
                FreeDataItem(items[j]);
            }
            return -1;
        }
    }
    scratch.intervals.assign(delivered, 0.0);
    return static_cast<int>(delivered);
}

bool FillMessageItem(const wire::MessageRecord& message, const texts::PropertiesFile& texts, duskel_message_item& out)
{
    char16_t* text = HeapText(texts::ExpandMessageText(message.raw, texts));
    if (text == nullptr) {
        return false;
    }
    out.ptime = message.ptime;
    out.text = text;
    return true;
}

void FreeMessageItem(duskel_message_item& message)
{
    Release(message.text);
}

// ---- Batches --------------------------------------------------------------------------------

bool FillBatchItem(const wire::BatchRecord& batch, duskel_batch_item& out)
{
    duskel_batch_item b{};
    b.ptime = batch.ptime;
    const bool start = batch.type == wire::kBatchStart || (batch.type == wire::kBatchRecord && batch.startFlag == 1);
    if (start) {
        b.kind = 0;
        const std::size_t n = std::max(batch.fieldDescs.size(), batch.fieldValues.size());
        b.actionedby = HeapText(batch.actionedby);
        b.field_descs = HeapTextList(batch.fieldDescs, n);
        b.field_values = HeapTextList(batch.fieldValues, n);
        b.num_fields = static_cast<std::int32_t>(n);
        if (b.actionedby == nullptr || b.field_descs == nullptr || b.field_values == nullptr) {
            FreeBatchItem(b);
            return false;
        }
    } else if (batch.type == wire::kBatchEnd) {
        b.kind = 1;
        b.actionedby = HeapText(batch.actionedby);
        if (b.actionedby == nullptr) {
            return false;
        }
    } else if (batch.type == wire::kBatchPhase) {
        b.kind = 2;
        b.phase_no = batch.phaseno;
        b.phase_name = HeapText(batch.phasename);
        b.phase_actionedby = HeapText(batch.phaseactionedby);
        if (b.phase_name == nullptr || b.phase_actionedby == nullptr) {
            FreeBatchItem(b);
            return false;
        }
    } else {
        return true;
    }
    out = b;
    return true;
}

void FreeBatchItem(duskel_batch_item& batch)
{
    switch (batch.kind) {
    case 0:
        FreeTextList(batch.field_descs, batch.num_fields);
        FreeTextList(batch.field_values, batch.num_fields);
        batch.num_fields = 0;
        Release(batch.actionedby);
        break;
    case 1:
        Release(batch.actionedby);
        break;
    case 2:
        Release(batch.phase_name);
        Release(batch.phase_actionedby);
        break;
    default:
        break;
    }
}

// ---- Search results and files ----------------------------------------------------------------

bool SearchTimeToSystemTime(double ms, SYSTEMTIME& st)
{
    if (!std::isfinite(ms) || std::fabs(ms) > 1e15) {
        return false;
    }
    constexpr std::int64_t kMillis1601To1970 = 11644473600000LL;
    const auto t = platform::FromMillis1601(static_cast<std::int64_t>(std::trunc(ms)) + kMillis1601To1970);
    if (!t) {
        return false;
    }
    st = *t;
    return true;
}

// The texts of a search result beside the hit's, for copying them out and freeing them alike.
const std::pair<char16_t* duskel_search_result::*, std::u16string wire::SearchHit::*> kSearchTexts[] = {
    {&duskel_search_result::actionedby, &wire::SearchHit::actionedby},
    {&duskel_search_result::fielddesc, &wire::SearchHit::fieldDesc},
    {&duskel_search_result::fielddata, &wire::SearchHit::fieldValue},
    {&duskel_search_result::end_actionedby, &wire::SearchHit::endActionedby},
    {&duskel_search_result::instrument, &wire::SearchHit::instrument},
    {&duskel_search_result::groupname, &wire::SearchHit::groupname},
};

bool FillSearchResult(const wire::SearchHit& hit, duskel_search_result& out)
{
    duskel_search_result r{};
    r.hit_word = static_cast<std::int32_t>(hit.word);
    r.inst1 = hit.inst1;
    r.inst2 = hit.inst2;
    r.procr = hit.procr;
    r.redundancy = hit.redundancy;
    r.groupno = hit.groupno;
    r.ptime = hit.ptime;
    r.clock_time = hit.clockTime;
    SearchTimeToSystemTime(hit.clockTime, r.clock_time_st);
    r.end_ptime = hit.endPtime;
    r.end_clock_time = hit.endClockTime;
    SearchTimeToSystemTime(hit.endClockTime, r.end_clock_time_st);
    bool copied = true;
    for (const auto& [result, source] : kSearchTexts) {
        r.*result = HeapText(hit.*source);
        copied = copied && r.*result != nullptr;
    }
    if (!copied) {
        FreeSearchResult(r);
        return false;
    }
    out = r;
    return true;
}

void FreeSearchResult(duskel_search_result& hit)
{
    for (const auto& text : kSearchTexts) {
        Release(hit.*text.first);
    }
}

bool FillFileInfo(const wire::FileEntry& file, duskel_file_info& out)
{
    char* path = HeapNarrow(file.path);
    if (path == nullptr) {
        return false;
    }
    struct stat st {};
    std::int32_t size = -1;
    if (::stat(path, &st) == 0) {
        size = static_cast<std::int32_t>(
            std::min<long long>(st.st_size, std::numeric_limits<std::int32_t>::max()));
    }
    out.path = path;
    out.start = file.start;
    out.end = file.end;
    out.size = size;
    return true;
}

void FreeFileInfo(duskel_file_info& file)
{
    std::free(file.path);
    file.path = nullptr;
}

bool FillFileEnd(const wire::FileEndEntry& file, duskel_file_end& out)
{
    char* path = HeapNarrow(file.path);
    if (path == nullptr) {
        return false;
    }
    out.path = path;
    out.start = file.start;
    out.end = file.end;
    out.next_start = file.nextStart;
    out.dropped = file.dropped;
    out.newest = file.newest;
    return true;
}

void FreeFileEnd(duskel_file_end& file)
{
    std::free(file.path);
    file.path = nullptr;
}

bool FillBadFile(const wire::BadFileEntry& file, duskel_bad_file& out)
{
    char* path = HeapNarrow(file.path);
    if (path == nullptr) {
        return false;
    }
    out.path = path;
    out.after = file.after;
    out.next_start = file.nextStart;
    out.fault = file.fault;
    return true;
}

void FreeBadFile(duskel_bad_file& file)
{
    std::free(file.path);
    file.path = nullptr;
}

}  // namespace duskel::records
