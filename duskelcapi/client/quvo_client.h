// The client behind every C API handle: its two transports (in process and TCP), the version
// handshake, and one marshalling routine per API call that fills a request and reads the reply.
#pragma once

#include "protocol/item_sink.h"
#include "protocol/records.h"
#include "protocol/request.h"

#include "platform/unique_fd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duskel {

// ---- The in-process seam ---------------------------------------------------------------------
//
// An in-process client hands each request straight to the library's own request entry. The
// request server installs that entry with SetInProcessRequestEntry() before the first in-process
// client is made (the C API does this in duskel_new_duskel); clients made while no entry is
// installed fail their handshake and answer status 5 to every request.
//
// Contract of the entry: `request` points at `requestSize` bytes, a 32-byte header and the
// payload its bytes 0-2 announce (the caller guarantees the two agree); the entry fills the reply
// into `reply`, never writing more than `replyCapacity` bytes, and reports a reply that does not
// fit with status 7 and the size needed in bytes 4-6 (the client then grows its buffer and asks
// again with opcode 2). The entry serialises requests itself; it may be called from any thread.
using RequestEntryFn = void (*)(const std::uint8_t* request, std::size_t requestSize, std::uint8_t* reply,
                                std::size_t replyCapacity);

// Installs the process-wide entry (null removes it) and returns the previous one.
RequestEntryFn SetInProcessRequestEntry(RequestEntryFn entry);
RequestEntryFn InProcessRequestEntry();

// The form an in-process client calls; tests may give a client an entry of their own.
using RequestEntry = std::function<void(const std::uint8_t* request, std::size_t requestSize, std::uint8_t* reply,
                                        std::size_t replyCapacity)>;

// ---- Results of the composite routines -------------------------------------------------------

struct PointDescription {
    wire::PointHeaderReply header;
    bool hasPart2 = false;
    wire::PointHeaderPart2Reply part2;
};

// What duskel_get_group_info gathers: history header, group definition, segment header (when
// the definition says there is one) and every point's header with its second part.
struct GroupDescription {
    wire::HistoryHeaderReply history;
    wire::GroupDefinitionReply definition;
    bool hasSegmentHeader = false;
    wire::SegmentHeaderReply segment;
    std::vector<PointDescription> points;
};

// ---- The client ------------------------------------------------------------------------------

// One handle's connection to a request server: a request buffer, a reply buffer that grows to the
// largest reply seen, the server's version and one server context. Not safe for two threads at
// once; different clients may be used from different threads.
class QuvoClient {
public:
    virtual ~QuvoClient();
    QuvoClient(const QuvoClient&) = delete;
    QuvoClient& operator=(const QuvoClient&) = delete;

    bool alive() const { return alive_; }
    int serverVersion() const { return serverVersion_; }
    std::uint32_t contextId() const { return contextId_; }

    // Sends the request buffer, fills the reply buffer and returns the reply's status byte
    // (status 7 is resolved inside). The base class sends nothing and answers 1.
    virtual int Transact();

    wire::RequestBuffer& request() { return request_; }
    // The last reply: header and payload.
    std::span<const std::uint8_t> reply() const;

    // ---- Marshalling: each clears the request, sets the opcode and arguments, transacts and on
    // status 0 reads its results. The result is the reply status unless noted.

    // 8 without sending when `dir` is longer than 256 characters.
    int SetDirectory(std::string_view dir);
    int InstrumentNumbers(std::vector<std::uint32_t>& numbers);
    int SetInstrumentNumber(std::uint32_t number);
    int SeriesNumbers(std::vector<std::uint8_t>& series);
    int SelectSeries(std::uint8_t highest, std::uint8_t lowest);
    int GroupNumbers(std::vector<std::uint8_t>& groups);
    // `maxPoints` -1 reads every point (0 travels).
    int Open(int group, bool startSuspended, int maxPoints, int options);
    int OpenForMessages(int group);
    int OpenForBatches(int group);
    int Close();
    int Suspend();
    int Resume();
    int NextSegment();
    int SetDirection(int direction);
    int SetInterval(double ms);
    int SetTraceMode(std::int32_t mode);
    int SetMessageMode(std::int32_t mode);
    int SetMessageFilter(std::uint32_t filter);
    // Opcodes 29 to 34: the time field at reply byte 4.
    int GetPtimeEarliest(double& ptime) { return ReadTime(wire::op::kGetEarliest, ptime); }
    int GetPtimeEarliestSamePoints(double& ptime) { return ReadTime(wire::op::kGetEarliestSamePoints, ptime); }
    int GetPtimeLatest(double& ptime) { return ReadTime(wire::op::kGetLatest, ptime); }
    int GetPtime(double& ptime) { return ReadTime(wire::op::kGetPtime, ptime); }
    int SetPtimeEarliest(double& ptime) { return ReadTime(wire::op::kSetEarliest, ptime); }
    int SetPtimeLatest(double& ptime) { return ReadTime(wire::op::kSetLatest, ptime); }
    int SetPtime(double ptime, std::int32_t& segments);
    int TimeFromPtime(double ptime, double& time);
    int HistoryHeader(wire::HistoryHeaderReply& header);
    int GroupDefinition(wire::GroupDefinitionReply& definition);
    int SegmentHeader(wire::SegmentHeaderReply& segment);
    int PointHeader(std::uint16_t index, wire::PointHeaderReply& point);
    int PointHeaderPart2(std::uint16_t index, wire::PointHeaderPart2Reply& point);
    // Opcodes 55, 40, 41 (when flagged), then 42 and 43 (when flagged) per point; the status of
    // the first request that fails.
    int ReadGroupDescription(GroupDescription& group);
    int NextItem(wire::Item& item);
    // Up to `count` items; `items` holds the delivered ones (as many as the reply holds).
    int NextItems(std::uint16_t count, std::vector<wire::Item>& items);
    // The same requests for callers that decode the items themselves: on status 0 `in` reads the
    // reply's payload, and `announced` is the number of items the reply says it holds (never more
    // than `count`). Both stay valid until the next request.
    int NextItemReply(wire::ReplyCursor& in);
    int NextItemsReply(std::uint16_t count, wire::ReplyCursor& in, std::size_t& announced);
    // The same requests with a sink that an in-process server may hand the items to instead of
    // their bytes (the payload is then empty); over TCP, or from a server that does not use it,
    // the items arrive as bytes as above. The sink is used only within the call.
    int NextItemReply(wire::ReplyCursor& in, wire::ItemSink& sink);
    int NextItemsReply(std::uint16_t count, wire::ReplyCursor& in, std::size_t& announced, wire::ItemSink& sink);
    int HistorySummary(std::string& summary);
    int NextMessage(double limit, wire::MessageRecord& message);
    int NextBatch(double limit, wire::BatchRecord& batch);
    int SetInstrument(const wire::InstrumentEntry& instrument);
    int Instruments(std::vector<wire::InstrumentEntry>& instruments);
    // Version 272 and later only: 3 from older servers, without sending.
    int PtimeFromTime(double time, double limit, bool firstOnly, double& ptime);
    // Version 272 and later only: `count` is -1 from older servers. `count` is the number the
    // reply announces, but never more than the ptimes it holds (`ptimes`).
    int PtimesFromTime(double time, int& count, std::vector<double>& ptimes);
    // Version 272 and later only: -1 from older servers.
    int InstrumentName(std::uint32_t number, std::u16string& name);
    int FileInfo(double from, double to, std::vector<wire::FileEntry>& files);
    // An older server answers 3 (it does not know the request).
    int FileEnds(double from, double to, std::vector<wire::FileEndEntry>& files);
    // An older server answers 3 (it does not know the request).
    int BadFiles(std::vector<wire::BadFileEntry>& files);
    // -1 from older servers; 8 without sending when the text is longer than 256 units.
    int SearchText(std::uint32_t mode, std::u16string_view text, std::uint16_t offset, std::uint16_t max,
                   std::int32_t& total, std::vector<wire::SearchHit>& hits);

    // Version-gate result of routines that need version 272.
    static constexpr int kNewerServerNeeded = -1;

protected:
    QuvoClient();

    // Runs the handshake: version, context list, a new context, a first context ping. Leaves the
    // client not alive when any step fails or the server is newer than this client.
    void Handshake();
    // Closes the server context (server opcode 17) when there is one.
    void CloseContext();

    std::vector<std::uint8_t>& replyBuffer() { return reply_; }
    void SetReplyLength(std::size_t length) { replyLength_ = length; }
    void SetAlive(bool alive) { alive_ = alive; }
    // The sink of the item request being sent; null for every other request.
    wire::ItemSink* itemSink() const { return itemSink_; }

private:
    void Begin(std::uint8_t opcode);
    int Simple(std::uint8_t opcode);
    int ReadTime(std::uint8_t opcode, double& ptime);
    wire::ReplyCursor PayloadCursor() const;
    std::uint8_t ReplyByte(std::size_t offset) const { return reply_[offset]; }

    wire::RequestBuffer request_;
    std::vector<std::uint8_t> reply_;
    std::size_t replyLength_ = 0;
    int serverVersion_ = 0;
    std::uint32_t contextId_ = 0;
    bool alive_ = true;
    wire::ItemSink* itemSink_ = nullptr;
};

// In process: requests go to the library's own request entry.
class QuvoClientC final : public QuvoClient {
public:
    // Uses the installed process-wide entry.
    QuvoClientC();
    explicit QuvoClientC(RequestEntry entry);
    ~QuvoClientC() override;

    int Transact() override;

private:
    RequestEntry entry_;
};

// How a TCP client gets its socket and connection.
struct ConnectPolicy {
    std::uint16_t port = 50010;
    int socketAttempts = 6;
    int connectAttempts = 60;
    std::chrono::milliseconds pause{200};
};

// Over TCP to the listener of another process.
class QuvoClientSoc final : public QuvoClient {
public:
    explicit QuvoClientSoc(std::string_view address, const ConnectPolicy& policy = {});
    ~QuvoClientSoc() override;

    int Transact() override;

private:
    void CloseSocket();

    platform::UniqueFd socket_;
};

// A client as duskel_new_duskel makes it: in process for a null address, else TCP to port 50010.
// Both have run their handshake. Null only when memory runs out.
std::unique_ptr<QuvoClient> MakeClient(const char* address);

}  // namespace duskel
