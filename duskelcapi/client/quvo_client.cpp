// The client base: handshake, context close and the marshalling routine of every API call.
#include "client/quvo_client.h"

#include "protocol/diagnostics.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace duskel {

using namespace wire;

namespace {

// Null until an entry is registered. Being atomic, it can be swapped by one thread while another
// reads it, but a reader works on its own copy of the pointer and may still call the old entry
// after an exchange.
std::atomic<RequestEntryFn> g_entry{nullptr};

}  // namespace

// Returns the entry that was in place before, so a caller can put it back later; passing null
// unregisters.
RequestEntryFn SetInProcessRequestEntry(RequestEntryFn entry)
{
    return g_entry.exchange(entry);
}

RequestEntryFn InProcessRequestEntry()
{
    return g_entry.load();
}

// The reply buffer starts as a zeroed header rather than empty. PayloadCursor subtracts
// kReplyHeaderSize from the buffer size, and that unsigned subtraction would wrap round if the
// buffer were ever shorter than a header.
QuvoClient::QuvoClient() : reply_(kReplyHeaderSize, 0) {}

// Sends no close request. While a base destructor runs, a derived class's Transact can no longer
// be reached, so CloseContext has to be called before destruction gets this far.
QuvoClient::~QuvoClient() = default;

// The base has no transport, so a request that ends up here fails with kUnknownHandle; on a bare
// QuvoClient the handshake therefore stops at its first request.
int QuvoClient::Transact()
{
    return status::kUnknownHandle;
}

// Header and payload together, for the decoders that take the whole reply. The view is cut at
// whichever is shorter, the buffer or the announced length: with 100 payload bytes announced but
// 60 held, it covers the header and 60 bytes. It points into reply_, so it must be used before the
// next request.
std::span<const std::uint8_t> QuvoClient::reply() const
{
    return {reply_.data(), std::min(reply_.size(), kReplyHeaderSize + replyLength_)};
}

// Unlike reply(), the cursor starts just past the header. It borrows reply_ without copying, so
// decoding has to finish before another request is sent.
ReplyCursor QuvoClient::PayloadCursor() const
{
    // The announced length never reaches past the buffer (the transports keep it so).
    return ReplyCursor(reply_.data() + kReplyHeaderSize, std::min(replyLength_, reply_.size() - kReplyHeaderSize));
}

// Runs control, server and context level requests in that order, because each level depends on the
// one before: the context id needed for the last step comes from the server level. The first
// failure clears alive_ and ends the sequence; nothing here sets alive_ to true.
void QuvoClient::Handshake()
{
    request_.SetClientKind(kClientKindLibrary);
    request_.SetConnectionKey(0);
    request_.SetLevel(Level::Control);
    request_.SetContextId(0);

    Begin(control::kVersion);
    const int st = Transact();
    if (st != status::kOk) {
        Diagnostic(FormatDiagnostic("QUVO Failed to get target version: %d\n", st));
        alive_ = false;
        return;
    }
    // Kept even when it is refused, so the handle can tell which server it met.
    serverVersion_ = GetU16(&reply_[kRepResults]);
    // Only a newer server is refused. An older one is accepted, and the calls that need the
    // current version check serverVersion_ themselves.
    if (serverVersion_ > kServerVersion) {
        Diagnostic(FormatDiagnostic("QUVO Target version too high: %d vs %d\n", serverVersion_, kServerVersion));
        alive_ = false;
        return;
    }

    Begin(control::kCreateContextList);
    if (Transact() != status::kOk) {
        alive_ = false;
        return;
    }
    request_.SetLevel(Level::Server);
    Begin(server::kPing);
    if (Transact() != status::kOk) {
        alive_ = false;
        return;
    }
    Begin(server::kNewContext);
    if (Transact() != status::kOk) {
        alive_ = false;
        return;
    }
    // Stored before the context is pinged, so if that ping fails CloseContext still has an id with
    // which to release the server's context.
    contextId_ = GetU32(&reply_[kRepResults]);

    // From here on requests carry this level and context id. The ordinary API calls set neither,
    // so they rely on the handshake having reached this point.
    request_.SetLevel(Level::Context);
    request_.SetContextId(contextId_);
    Begin(op::kPing);
    if (Transact() != status::kOk) {
        alive_ = false;
    }
}

// Does nothing without a context, so calling it twice is harmless. Afterwards the request stays at
// server level with context id 0, and context calls no longer work until a new handshake.
void QuvoClient::CloseContext()
{
    if (contextId_ == 0) {
        return;
    }
    request_.SetLevel(Level::Server);
    request_.SetContextId(0);
    Begin(server::kCloseContext);
    request_.PutU32(kReqArgs, contextId_);
    // Cleared only after the id has been written into the request, and before sending, so the
    // context counts as closed whatever the outcome; the status is ignored.
    contextId_ = 0;
    Transact();
}

// Has to come before any argument is written, since it clears the request. Handshake sets level
// and context id ahead of Begin, so Clear must leave those two in place.
void QuvoClient::Begin(std::uint8_t opcode)
{
    request_.Clear();
    request_.SetOpcode(opcode);
}

int QuvoClient::Simple(std::uint8_t opcode)
{
    Begin(opcode);
    return Transact();
}

// ptime is written only on kOk; on failure the caller's value stays as it was.
int QuvoClient::ReadTime(std::uint8_t opcode, double& ptime)
{
    Begin(opcode);
    const int st = Transact();
    if (st == status::kOk) {
        ptime = GetTimeField(&reply_[kRepResults]);
    }
    return st;
}

int QuvoClient::SetDirectory(std::string_view dir)
{
    Begin(op::kSetDirectory);
    // When the path cannot be stored the call returns before Transact, so a request without its
    // path never goes out.
    if (!request_.SetPathPayload(dir)) {
        return status::kNoMemory;
    }
    return Transact();
}

// The list is replaced only on success; after a failure it still holds what the caller passed in.
// SeriesNumbers and GroupNumbers behave the same way.
int QuvoClient::InstrumentNumbers(std::vector<std::uint32_t>& numbers)
{
    const int st = Simple(op::kInstrumentNumbers);
    if (st == status::kOk) {
        numbers = DecodeInstrumentNumbers(reply());
    }
    return st;
}

int QuvoClient::SetInstrumentNumber(std::uint32_t number)
{
    Begin(op::kSetInstrumentNumber);
    // The field is three bytes wide, so higher bits are dropped: 0x01000005 is sent as 5.
    request_.PutU24(kReqArgs, number & 0xFFFFFF);
    return Transact();
}

int QuvoClient::SeriesNumbers(std::vector<std::uint8_t>& series)
{
    const int st = Simple(op::kSeriesNumbers);
    if (st == status::kOk) {
        series = DecodeByteList(reply());
    }
    return st;
}

int QuvoClient::SelectSeries(std::uint8_t highest, std::uint8_t lowest)
{
    Begin(op::kSelectSeries);
    request_.PutByte(14, highest);
    request_.PutByte(15, lowest);
    return Transact();
}

int QuvoClient::GroupNumbers(std::vector<std::uint8_t>& groups)
{
    const int st = Simple(op::kGroupNumbers);
    if (st == status::kOk) {
        groups = DecodeByteList(reply());
    }
    return st;
}

// The arguments are packed without gaps: group at byte 14, the suspend flag at 15, a 16-bit point
// limit at 16 and 17, options at 18. Group and options keep only their low 8 bits.
int QuvoClient::Open(int group, bool startSuspended, int maxPoints, int options)
{
    Begin(op::kOpen);
    request_.PutByte(14, static_cast<std::uint8_t>(group));
    request_.PutByte(15, startSuspended ? 1 : 0);
    // The wire carries one more than the caller's limit: 100 points go out as 101.
    request_.PutU16(16, static_cast<std::uint16_t>(maxPoints + 1));
    request_.PutByte(18, static_cast<std::uint8_t>(options));
    return Transact();
}

int QuvoClient::OpenForMessages(int group)
{
    Begin(op::kOpenForMessages);
    request_.PutByte(14, static_cast<std::uint8_t>(group));
    return Transact();
}

int QuvoClient::OpenForBatches(int group)
{
    Begin(op::kOpenForBatches);
    request_.PutByte(14, static_cast<std::uint8_t>(group));
    return Transact();
}

int QuvoClient::Close()
{
    return Simple(op::kClose);
}

int QuvoClient::Suspend()
{
    return Simple(op::kSuspend);
}

int QuvoClient::Resume()
{
    return Simple(op::kResume);
}

int QuvoClient::NextSegment()
{
    return Simple(op::kNextSegment);
}

int QuvoClient::SetDirection(int direction)
{
    Begin(op::kDirection);
    // Only 1 selects the flag; any other value, such as 2 or -1, is sent as 0.
    request_.PutByte(14, direction == 1 ? 1 : 0);
    return Transact();
}

int QuvoClient::SetInterval(double ms)
{
    Begin(op::kInterval);
    request_.PutTime(kReqArgs, ms);
    return Transact();
}

int QuvoClient::SetTraceMode(std::int32_t mode)
{
    Begin(op::kTraceMode);
    // The cast keeps the bit pattern, so a negative mode survives the unsigned field: -1 travels
    // as 0xFFFFFFFF.
    request_.PutU32(kReqArgs, static_cast<std::uint32_t>(mode));
    return Transact();
}

int QuvoClient::SetMessageMode(std::int32_t mode)
{
    Begin(op::kMessageMode);
    request_.PutU32(kReqArgs, static_cast<std::uint32_t>(mode));
    return Transact();
}

int QuvoClient::SetMessageFilter(std::uint32_t filter)
{
    Begin(op::kMessageFilter);
    request_.PutU32(kReqArgs, filter);
    return Transact();
}

int QuvoClient::SetPtime(double ptime, std::int32_t& segments)
{
    Begin(op::kSetPtime);
    request_.PutTime(kReqArgs, ptime);
    const int st = Transact();
    if (st == status::kOk) {
        // The unsigned field is read back as signed, so 0xFFFFFFFF arrives as -1.
        segments = static_cast<std::int32_t>(GetU32(&reply_[kRepResults]));
    }
    return st;
}

int QuvoClient::TimeFromPtime(double ptime, double& time)
{
    Begin(op::kTimeFromPtime);
    request_.PutTime(kReqArgs, ptime);
    const int st = Transact();
    if (st == status::kOk) {
        time = GetTimeField(&reply_[kRepResults]);
    }
    return st;
}

// Two kinds of failure share the return value: the server's own status when it refuses, and
// kMalformed when it answers kOk but the payload does not decode. The other calls that decode
// through a cursor follow the same pattern.
int QuvoClient::HistoryHeader(HistoryHeaderReply& header)
{
    const int st = Simple(op::kHistoryHeader);
    if (st != status::kOk) {
        return st;
    }
    ReplyCursor in = PayloadCursor();
    return DecodeHistoryHeader(in, header) ? st : status::kMalformed;
}

int QuvoClient::GroupDefinition(GroupDefinitionReply& definition)
{
    const int st = Simple(op::kGroupDefinition);
    if (st != status::kOk) {
        return st;
    }
    ReplyCursor in = PayloadCursor();
    return DecodeGroupDefinition(in, definition) ? st : status::kMalformed;
}

int QuvoClient::SegmentHeader(SegmentHeaderReply& segment)
{
    const int st = Simple(op::kSegmentHeader);
    if (st != status::kOk) {
        return st;
    }
    ReplyCursor in = PayloadCursor();
    // The decoder also needs the server version, so this call depends on the handshake having
    // stored it.
    return DecodeSegmentHeader(in, serverVersion_, segment) ? st : status::kMalformed;
}

int QuvoClient::PointHeader(std::uint16_t index, PointHeaderReply& point)
{
    Begin(op::kPointHeader);
    request_.PutU16(kReqArgs, index);
    const int st = Transact();
    if (st != status::kOk) {
        return st;
    }
    ReplyCursor in = PayloadCursor();
    return DecodePointHeader(in, serverVersion_, point) ? st : status::kMalformed;
}

int QuvoClient::PointHeaderPart2(std::uint16_t index, PointHeaderPart2Reply& point)
{
    Begin(op::kPointHeaderPart2);
    request_.PutU16(kReqArgs, index);
    const int st = Transact();
    if (st != status::kOk) {
        return st;
    }
    ReplyCursor in = PayloadCursor();
    return DecodePointHeaderPart2(in, serverVersion_, point) ? st : status::kMalformed;
}

// Collects the description over several requests, stopping at the first failure with `group`
// partly filled, so its contents count only on kOk. A group with a segment header and three
// points, one of them with a second part, takes seven requests: two for history and definition,
// one for the segment, three for the points and one for part 2.
int QuvoClient::ReadGroupDescription(GroupDescription& group)
{
    if (int st = HistoryHeader(group.history); st != status::kOk) {
        return st;
    }
    if (int st = GroupDefinition(group.definition); st != status::kOk) {
        return st;
    }
    group.hasSegmentHeader = group.definition.segmentHeaderFlag != 0;
    // Reset even when no segment header follows, so a reused `group` does not keep the one from an
    // earlier read.
    group.segment = SegmentHeaderReply{};
    if (group.hasSegmentHeader) {
        if (int st = SegmentHeader(group.segment); st != status::kOk) {
            return st;
        }
    }
    // assign replaces every element, which leaves part2 at its defaults for points that have none.
    group.points.assign(group.definition.pointCount, PointDescription{});
    for (std::uint16_t i = 0; i < group.definition.pointCount; ++i) {
        PointDescription& p = group.points[i];
        if (int st = PointHeader(i, p.header); st != status::kOk) {
            return st;
        }
        p.hasPart2 = p.header.part2Flag != 0;
        if (p.hasPart2) {
            if (int st = PointHeaderPart2(i, p.part2); st != status::kOk) {
                return st;
            }
        }
    }
    return status::kOk;
}

int QuvoClient::NextItem(Item& item)
{
    ReplyCursor in(nullptr, 0);
    const int st = NextItemReply(in);
    if (st != status::kOk) {
        return st;
    }
    return DecodeItem(in, serverVersion_, item) ? st : status::kMalformed;
}

// A reply that breaks off is not an error here: the items decoded before the break are kept and
// the status stays kOk. With 5 announced and the third unreadable, `items` ends up with 2. A
// failed request empties the list.
int QuvoClient::NextItems(std::uint16_t count, std::vector<Item>& items)
{
    ReplyCursor in(nullptr, 0);
    std::size_t announced = 0;
    const int st = NextItemsReply(count, in, announced);
    if (st != status::kOk) {
        items.clear();
        return st;
    }
    // Sized up front so that each item is decoded in place; the second resize drops the elements
    // that were not filled.
    items.resize(announced);
    std::size_t decoded = 0;
    while (decoded < announced && DecodeItem(in, serverVersion_, items[decoded])) {
        ++decoded;
    }
    items.resize(decoded);
    return st;
}

int QuvoClient::NextItemReply(ReplyCursor& in)
{
    const int st = Simple(op::kNextItem);
    if (st == status::kOk) {
        in = PayloadCursor();
    }
    return st;
}

// Leaves decoding to the caller. `announced` is an upper limit, not a promise: asking for 10 when
// the reply says 12 gives 10, and the payload may hold fewer. On failure it is 0 and `in` is not
// touched.
int QuvoClient::NextItemsReply(std::uint16_t count, ReplyCursor& in, std::size_t& announced)
{
    Begin(op::kNextItems);
    request_.PutU16(kReqArgs, count);
    const int st = Transact();
    if (st != status::kOk) {
        announced = 0;
        return st;
    }
    // Never more than were asked for; the decoder stops at the first item the reply does not hold.
    announced = std::min<std::size_t>(GetU16(&reply_[kRepResults]), count);
    in = PayloadCursor();
    return st;
}

namespace {

// The client's sink for the length of one call.
struct SinkFor {
    wire::ItemSink*& slot;
    SinkFor(wire::ItemSink*& s, wire::ItemSink& sink) : slot(s) { slot = &sink; }
    // Runs on every way out of the call, exceptions included, so the client never keeps a pointer
    // to a sink that has gone. It stores null rather than the previous sink, so these scopes must
    // not be nested on one client.
    ~SinkFor() { slot = nullptr; }
    // A copy's destructor would clear the slot while the original call was still using it.
    SinkFor(const SinkFor&) = delete;
    SinkFor& operator=(const SinkFor&) = delete;
};

}  // namespace

int QuvoClient::NextItemReply(ReplyCursor& in, wire::ItemSink& sink)
{
    // Needs a name: an unnamed temporary would be destroyed at the end of this statement, and the
    // request would run without the sink.
    const SinkFor use(itemSink_, sink);
    return NextItemReply(in);
}

int QuvoClient::NextItemsReply(std::uint16_t count, ReplyCursor& in, std::size_t& announced, wire::ItemSink& sink)
{
    const SinkFor use(itemSink_, sink);
    return NextItemsReply(count, in, announced);
}

int QuvoClient::HistorySummary(std::string& summary)
{
    const int st = Simple(op::kHistorySummary);
    if (st == status::kOk) {
        const auto payload = ReplyPayload(reply());
        // The payload bytes are copied as they are, with no decoding step, so this call has no
        // kMalformed result.
        summary.assign(payload.begin(), payload.end());
    }
    return st;
}

int QuvoClient::NextMessage(double limit, MessageRecord& message)
{
    Begin(op::kNextMessage);
    request_.PutTime(kReqArgs, limit);
    const int st = Transact();
    if (st != status::kOk) {
        return st;
    }
    ReplyCursor in = PayloadCursor();
    return DecodeMessageRecord(in, serverVersion_, message) ? st : status::kMalformed;
}

int QuvoClient::NextBatch(double limit, BatchRecord& batch)
{
    Begin(op::kNextBatch);
    request_.PutTime(kReqArgs, limit);
    const int st = Transact();
    if (st != status::kOk) {
        return st;
    }
    ReplyCursor in = PayloadCursor();
    return DecodeBatchRecord(in, serverVersion_, batch) ? st : status::kMalformed;
}

int QuvoClient::SetInstrument(const InstrumentEntry& instrument)
{
    // Two 32-bit numbers fill bytes 14 to 17 and 18 to 21, and the two single bytes follow
    // directly at 22 and 23.
    Begin(op::kSetInstrument);
    request_.PutU32(14, static_cast<std::uint32_t>(instrument.inst1));
    request_.PutU32(18, static_cast<std::uint32_t>(instrument.inst2));
    request_.PutByte(22, instrument.procr);
    request_.PutByte(23, instrument.redundancy);
    return Transact();
}

int QuvoClient::Instruments(std::vector<InstrumentEntry>& instruments)
{
    const int st = Simple(op::kInstruments);
    if (st == status::kOk) {
        instruments = DecodeInstruments(reply());
    }
    return st;
}

int QuvoClient::PtimeFromTime(double time, double limit, bool firstOnly, double& ptime)
{
    // Answered locally without a request. Note the status: this call reports kBadRequest for an
    // older server, where the other version checks return kNewerServerNeeded.
    if (serverVersion_ < kServerVersion) {
        return status::kBadRequest;
    }
    Begin(op::kPtimeFromTime);
    request_.PutTime(kReqArgs, time);
    request_.PutTime(kReqSecondTime, limit);
    request_.PutByte(kReqMatchFlag, firstOnly ? 1 : 0);
    const int st = Transact();
    if (st == status::kOk) {
        ptime = GetTimeField(&reply_[kRepResults]);
    }
    return st;
}

// `count` tells the cases apart: -1 when the server is too old to be asked, 0 when the request
// failed or nothing matched, otherwise the size of `ptimes`.
int QuvoClient::PtimesFromTime(double time, int& count, std::vector<double>& ptimes)
{
    ptimes.clear();
    if (serverVersion_ < kServerVersion) {
        count = -1;
        return kNewerServerNeeded;
    }
    Begin(op::kPtimesFromTime);
    request_.PutTime(kReqArgs, time);
    const int st = Transact();
    count = 0;
    if (st == status::kOk) {
        // The decoder takes no more than the announced count, nor more than the reply holds.
        ptimes = DecodePtimes(reply());
        count = static_cast<int>(ptimes.size());
    }
    return st;
}

int QuvoClient::InstrumentName(std::uint32_t number, std::u16string& name)
{
    if (serverVersion_ < kServerVersion) {
        return kNewerServerNeeded;
    }
    Begin(op::kInstrumentName);
    request_.PutU32(kReqArgs, number);
    const int st = Transact();
    if (st != status::kOk) {
        return st;
    }
    ReplyCursor in = PayloadCursor();
    // `name` is overwritten before the cursor is checked, so after kMalformed its content means
    // nothing; go by the status.
    name = in.Text();
    return in.ok() ? st : status::kMalformed;
}

int QuvoClient::FileInfo(double from, double to, std::vector<FileEntry>& files)
{
    files.clear();
    if (serverVersion_ < kServerVersion) {
        return kNewerServerNeeded;
    }
    Begin(op::kFileInfo);
    request_.PutTime(kReqArgs, from);
    request_.PutTime(kReqSecondTime, to);
    const int st = Transact();
    if (st != status::kOk) {
        return st;
    }
    return DecodeFileList(reply(), files) ? st : status::kMalformed;
}

// Has no version check, unlike FileInfo: the request goes to any server and that server's status
// is passed on. BadFiles does the same.
int QuvoClient::FileEnds(double from, double to, std::vector<FileEndEntry>& files)
{
    files.clear();
    Begin(op::kFileEnds);
    request_.PutTime(kReqArgs, from);
    request_.PutTime(kReqSecondTime, to);
    const int st = Transact();
    if (st != status::kOk) {
        return st;
    }
    return DecodeFileEnds(reply(), files) ? st : status::kMalformed;
}

int QuvoClient::BadFiles(std::vector<BadFileEntry>& files)
{
    files.clear();
    Begin(op::kBadFiles);
    const int st = Transact();
    if (st != status::kOk) {
        return st;
    }
    return DecodeBadFiles(reply(), files) ? st : status::kMalformed;
}

int QuvoClient::SearchText(std::uint32_t mode, std::u16string_view text, std::uint16_t offset, std::uint16_t max,
                           std::int32_t& total, std::vector<SearchHit>& hits)
{
    // Both outputs are reset before the version check, so every early return leaves an empty
    // result instead of the previous search's hits.
    hits.clear();
    total = 0;
    if (serverVersion_ < kServerVersion) {
        return kNewerServerNeeded;
    }
    Begin(op::kSearchText);
    request_.PutU32(14, mode);
    request_.PutU16(18, offset);
    request_.PutU16(20, max);
    if (!request_.SetTextPayload(text)) {
        return status::kNoMemory;
    }
    const int st = Transact();
    if (st != status::kOk) {
        return st;
    }
    if (!DecodeSearchHits(reply(), total, hits)) {
        return status::kMalformed;
    }
    // Keeps the caller's limit even if the reply holds more: with max 20 and 25 hits decoded, 20
    // remain. `total` is left as decoded, so it can be larger than the number of hits returned.
    if (hits.size() > max) {
        hits.resize(max);
    }
    return st;
}

}  // namespace duskel
