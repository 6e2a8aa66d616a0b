// Fuzz entry for what a client takes from a server: the reply decoders, the public records filled
// from them, the client's transact and marshalling over arbitrary replies, and message expansion.
// Items go through both decoders (the protocol item, and the C item made straight from the reply),
// which must accept, refuse and fill alike.
//
// Input: byte 0 picks the target, byte 1 the server version the decoders assume (an index into
// kVersions), the rest is the reply or raw message. Texts are looked up in the
// "ProgramResource.properties" of the working folder (build/bin for the replay test), so alarm
// lists and keyed texts meet real templates.
#include "client/api_records.h"
#include "client/quvo_client.h"
#include "protocol/message_text.h"
#include "protocol/records.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace duskel;
using namespace duskel::wire;

namespace {

constexpr int kVersions[] = {256, 257, 258, 260, 261, 264, 265, 272};

// The fuzzer stops at the first broken promise; a replay test fails on it.
void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

const texts::PropertiesFile& Texts()
{
    static const texts::PropertiesFile file{std::string(texts::kPropertiesFileName)};
    return file;
}

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Two C items alike in every field the caller reads.
void CheckSameItem(const duskel_data_item& a, const duskel_data_item& b)
{
    Check(SameBits(a.ptime, b.ptime) && SameBits(a.ptime_end, b.ptime_end));
    Check(a.history_byte == b.history_byte && a.samples == b.samples);
    Check(a.segment_changes == b.segment_changes && a.slice_changes == b.slice_changes &&
          a.slice_gaps == b.slice_gaps && a.layout_changes == b.layout_changes && a.breaks == b.breaks);
    Check(a.break_flag == b.break_flag && a.set_start_flag == b.set_start_flag && a.set_end_flag == b.set_end_flag);
    Check(a.num_points == b.num_points && a.points != nullptr && b.points != nullptr);
    for (std::size_t i = 0; i < a.num_points; ++i) {
        const duskel_item_point& p = a.points[i];
        const duskel_item_point& q = b.points[i];
        Check(p.toggles1 == q.toggles1 && p.toggles2 == q.toggles2 && p.toggles3 == q.toggles3);
        Check(p.status_bit1 == q.status_bit1 && p.status_bit2 == q.status_bit2 && p.status_bit3 == q.status_bit3);
        Check(p.num_values == q.num_values);
        for (std::size_t k = 0; k < p.num_values; ++k) {
            Check(SameBits(p.values[k].value, q.values[k].value));
            Check(p.values[k].status == q.values[k].status && p.values[k].status_changes == q.values[k].status_changes);
        }
    }
    Check(a.num_messages == b.num_messages);
    for (std::int32_t m = 0; m < a.num_messages; ++m) {
        Check(SameBits(a.messages[m].ptime, b.messages[m].ptime) && a.messages[m].category == b.messages[m].category);
        Check(std::u16string_view(a.messages[m].text) == std::u16string_view(b.messages[m].text));
        Check(std::char_traits<char16_t>::length(a.messages[m].text) < texts::kMessageBufferUnits);
    }
}

duskel_data_item Untouched()
{
    duskel_data_item d;
    std::memset(&d, 0x5A, sizeof d);
    return d;
}

// Both item decoders over the same bytes: the protocol item (then converted) and the C item made
// straight from the reply accept and refuse alike, stop at the same byte and give the same record;
// a refused item leaves the C record as it was.
void Items(std::span<const std::uint8_t> data, int version)
{
    ReplyCursor a(data);
    ReplyCursor b(data);
    Item item;
    records::ItemScratch scratch;
    while (a.remaining() > 0) {
        const bool ok = DecodeItem(a, version, item);
        const duskel_data_item before = Untouched();
        duskel_data_item out = before;
        const int rc = records::DecodeDataItem(b, version, Texts(), scratch, out);
        if (rc == QUVO_ERR_NO_MEMORY) {
            Check(std::memcmp(&out, &before, sizeof out) == 0);
            break;
        }
        Check(ok == (rc == QUVO_OK));
        if (!ok) {
            Check(rc == QUVO_ERR_MALFORMED && std::memcmp(&out, &before, sizeof out) == 0);
            break;
        }
        Check(a.position() == b.position());
        Check(item.points.size() <= 0xFFFF);
        duskel_data_item converted{};
        if (records::FillDataItem(item, Texts(), converted)) {
            Check(std::size_t{converted.num_points} == item.points.size());
            CheckSameItem(out, converted);
            records::FreeDataItem(converted);
        }
        records::FreeDataItem(out);
    }
    Check(a.position() <= data.size());
}

void Batches(std::span<const std::uint8_t> data, int version)
{
    ReplyCursor in(data);
    BatchRecord batch;
    while (in.remaining() > 0 && DecodeBatchRecord(in, version, batch)) {
        duskel_batch_item out{};
        out.kind = -1;  // a record of no kind leaves it so, and the free function then frees nothing
        if (records::FillBatchItem(batch, out)) {
            if (out.kind == 0) {
                Check(out.num_fields >= 0);
            }
            records::FreeBatchItem(out);
        }
    }
}

void Messages(std::span<const std::uint8_t> data, int version)
{
    ReplyCursor in(data);
    MessageRecord message;
    while (in.remaining() > 0 && DecodeMessageRecord(in, version, message)) {
        duskel_message_item out{};
        if (records::FillMessageItem(message, Texts(), out)) {
            Check(std::char_traits<char16_t>::length(out.text) < texts::kMessageBufferUnits);
            records::FreeMessageItem(out);
        }
    }
}

// The five group replies one after another, as duskel_get_group_info would receive them.
void Group(std::span<const std::uint8_t> data, int version)
{
    ReplyCursor in(data);
    GroupDescription group;
    if (!DecodeHistoryHeader(in, group.history) || !DecodeGroupDefinition(in, group.definition)) {
        return;
    }
    group.hasSegmentHeader = group.definition.segmentHeaderFlag != 0;
    if (group.hasSegmentHeader && !DecodeSegmentHeader(in, version, group.segment)) {
        return;
    }
    // Each point needs its own replies; a count the data cannot hold ends the walk early.
    for (std::size_t i = 0; i < group.definition.pointCount && in.remaining() > 0; ++i) {
        PointDescription p;
        if (!DecodePointHeader(in, version, p.header)) {
            break;
        }
        p.hasPart2 = p.header.part2Flag != 0;
        if (p.hasPart2 && !DecodePointHeaderPart2(in, version, p.part2)) {
            break;
        }
        group.points.push_back(std::move(p));
    }
    duskel_group_info out{};
    if (records::FillGroupInfo(group, out)) {
        Check(out.num_points == static_cast<std::int32_t>(group.points.size()));
        records::FreeGroupInfo(out);
    }
}

// The data as a whole reply (header included) of every list opcode.
void Lists(std::span<const std::uint8_t> reply)
{
    const std::size_t payload = ReplyPayload(reply).size();
    Check(DecodeInstrumentNumbers(reply).size() <= payload / 3);
    Check(DecodeByteList(reply).size() <= payload);
    Check(DecodeInstruments(reply).size() <= payload / 10);
    Check(DecodePtimes(reply).size() <= payload / kTimeFieldSize);
    std::vector<FileEntry> files;
    DecodeFileList(reply, files);
    Check(files.size() <= payload);
    std::vector<FileEndEntry> ends;
    DecodeFileEnds(reply, ends);
    Check(ends.size() <= payload);
    std::int32_t total = 0;
    std::vector<SearchHit> hits;
    DecodeSearchHits(reply, total, hits);
    Check(hits.size() <= payload);
    for (const SearchHit& hit : hits) {
        duskel_search_result out{};
        if (records::FillSearchResult(hit, out)) {
            records::FreeSearchResult(out);
        }
    }
}

void Expansion(std::span<const std::uint8_t> raw)
{
    for (std::size_t units : {std::size_t{1}, std::size_t{30}, texts::kParameterBufferUnits, texts::kMessageBufferUnits}) {
        for (texts::ExpandMode mode : {texts::ExpandMode::Single, texts::ExpandMode::Multiple}) {
            std::u16string out;
            texts::ExpandMessage(raw, Texts(), mode, units, out);
            Check(out.size() < units);
        }
    }
    // The same bytes as a properties value and as a template with three parameters.
    const std::string line(raw.begin(), raw.end());
    const std::u16string value = texts::DecodePropertiesValue(line);
    Check(value.size() <= texts::kMaxTextUnits);
    const std::u16string params[] = {u"A", u"7", u""};
    texts::SubstitutePlaceholders(value, params);
}

// A client whose server answers the handshake properly and every later request with the data:
// whole when it fits the client's buffer, else with status 7 and the size, and whole again on the
// re-read (or status 3 when the buffer is still too small).
void Client(std::span<const std::uint8_t> data, int version)
{
    std::uint32_t nextContext = 1;
    QuvoClientC client([&](const std::uint8_t* request, std::size_t, std::uint8_t* reply, std::size_t capacity) {
        std::memset(reply, 0, std::min<std::size_t>(capacity, kReplyHeaderSize));
        const RequestHeader h = ReadRequestHeader(request);
        if (h.level == 0 && h.opcode == control::kVersion) {
            PutU16(reply + kRepResults, static_cast<std::uint16_t>(version));
            return;
        }
        if (h.level == 1 && h.opcode == server::kNewContext) {
            PutU32(reply + kRepResults, nextContext++);
            return;
        }
        if (h.level != 2 || h.opcode == op::kPing) {
            return;
        }
        if (data.size() <= capacity) {
            std::copy(data.begin(), data.end(), reply);
        } else if (h.opcode == op::kReread) {
            reply[kRepStatus] = status::kBadRequest;
        } else {
            reply[kRepStatus] = status::kReplyTooLarge;
            PutU24(reply + kRepKeptSize, static_cast<std::uint32_t>(data.size()));
        }
    });
    if (!client.alive()) {
        return;
    }
    // The protocol items and the C items through the same client and replies: the same answers.
    Item item;
    const int st = client.NextItem(item);
    records::ItemScratch scratch;
    const duskel_data_item before = Untouched();
    duskel_data_item out = before;
    const int rc = records::GetNextDataItem(client, Texts(), scratch, out);
    if (rc != QUVO_ERR_NO_MEMORY) {
        Check(rc == st);
    }
    if (rc == QUVO_OK) {
        duskel_data_item converted{};
        if (records::FillDataItem(item, Texts(), converted)) {
            CheckSameItem(out, converted);
            records::FreeDataItem(converted);
        }
        records::FreeDataItem(out);
    } else {
        Check(std::memcmp(&out, &before, sizeof out) == 0);
    }
    std::vector<Item> items;
    const int bulkStatus = client.NextItems(8, items);
    Check(items.size() <= 8);
    std::vector<duskel_data_item> bulk(9, before);
    const int got = records::GetNextDataItems(client, Texts(), scratch, bulk.data(), 8);
    if (bulkStatus != status::kOk) {
        Check(got == -1);
    } else if (got != -1) {
        Check(static_cast<std::size_t>(got) == items.size());
    }
    for (std::size_t i = 0; i < bulk.size(); ++i) {
        if (got >= 0 && i < static_cast<std::size_t>(got)) {
            duskel_data_item converted{};
            if (records::FillDataItem(items[i], Texts(), converted)) {
                CheckSameItem(bulk[i], converted);
                records::FreeDataItem(converted);
            }
            records::FreeDataItem(bulk[i]);
        } else {
            Check(std::memcmp(&bulk[i], &before, sizeof before) == 0);
        }
    }
    MessageRecord message;
    client.NextMessage(0.0, message);
    BatchRecord batch;
    client.NextBatch(0.0, batch);
    std::vector<std::uint32_t> numbers;
    client.InstrumentNumbers(numbers);
    std::vector<std::uint8_t> bytes;
    client.SeriesNumbers(bytes);
    client.GroupNumbers(bytes);
    std::vector<InstrumentEntry> instruments;
    client.Instruments(instruments);
    int count = 0;
    std::vector<double> ptimes;
    client.PtimesFromTime(0.0, count, ptimes);
    std::u16string name;
    client.InstrumentName(1, name);
    std::vector<FileEntry> files;
    client.FileInfo(0.0, 1.0, files);
    std::int32_t total = 0;
    std::vector<SearchHit> hits;
    client.SearchText(0, u"x", 0, 39, total, hits);
    Check(hits.size() <= 39);
    std::string summary;
    client.HistorySummary(summary);
    std::int32_t segments = 0;
    client.SetPtime(0.0, segments);
    double time = 0.0;
    client.TimeFromPtime(0.0, time);
    Check(client.reply().size() >= kReplyHeaderSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const int version = kVersions[bytes[1] % std::size(kVersions)];
    const std::span<const std::uint8_t> data(bytes + 2, size - 2);
    switch (bytes[0] % 7) {
    case 0:
        Items(data, version);
        break;
    case 1:
        Batches(data, version);
        break;
    case 2:
        Messages(data, version);
        break;
    case 3:
        Group(data, version);
        break;
    case 4:
        Lists(data);
        break;
    case 5:
        Expansion(data);
        break;
    default:
        Client(data, version);
        break;
    }
    return 0;
}
