// The records that replies carry (items, batch and message records, the group description,
// instrument, file and search lists) with their encoding and their version-aware decoding.
//
// The server always encodes in the current form (version 272). Decoders take the version the
// server reported, because older servers leave fields out, and check every count against the
// bytes that remain before they allocate anything.
#pragma once

#include "protocol/reply.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace duskel::wire {

// Record types of batch records.
inline constexpr std::int32_t kBatchStart = 282;
inline constexpr std::int32_t kBatchEnd = 283;
inline constexpr std::int32_t kBatchRecord = 284;
inline constexpr std::int32_t kBatchPhase = 286;

// ---- Items (opcodes 44 and 45) -------------------------------------------------------------

struct ItemValue {
    double value = 0.0;
    std::uint8_t status = 0;
    std::int32_t statusChanges = 0;  // full form only
};

struct ItemPoint {
    std::array<std::uint8_t, 3> statusBits{};
    std::array<std::int32_t, 3> toggles{};  // full form only
    std::vector<ItemValue> values;  // at most 255 travel
};

// A message record: the reply of opcode 49, and (ptime, category and raw bytes only) a message
// carried by an item. Times in ms; tixhead is not scaled.
struct MessageRecord {
    double ptime = 0.0;
    std::int32_t category = 0;
    std::vector<std::uint8_t> raw;
    double tixhead = 0.0;
    std::int32_t recoffset = 0;
};

// A batch record (opcode 54, and inside items). The fields after ptime that travel depend on the
// record type: 282 actionedby and the fields; 283 actionedby; 284 start flag, timeseg, then as
// 282; 286 phase number, name and actioned-by. Other types carry only the common fields.
struct BatchRecord {
    double tixhead = 0.0;
    std::int32_t recoffset = 0;
    std::int32_t type = 0;
    double ptime = 0.0;
    std::u16string actionedby;
    std::vector<std::u16string> fieldDescs;
    std::vector<std::u16string> fieldValues;
    std::uint8_t startFlag = 0;
    std::uint32_t timeseg = 0;
    std::int32_t phaseno = 0;
    std::u16string phasename;
    std::u16string phaseactionedby;
};

// The fields of an item before its points: what the encoder, both decoders and the C item share.
struct ItemHead {
    double ptime = 0.0;
    double ptimeEnd = 0.0;
    std::int32_t samples = 0;
    std::uint8_t historyByte = 0;
    // Milliseconds: the recording interval the item's sample came at (a pause's late sample has
    // the one the recorder kept); 0 when not known. The request protocol has no field for it: it
    // reaches only a reader in the server's own process (ItemSink), never the bytes of a reply.
    double interval = 0.0;
    std::int32_t segmentChanges = 0;
    std::int32_t sliceChanges = 0;
    std::int32_t sliceGaps = 0;
    std::int32_t layoutChanges = 0;
    std::int32_t breaks = 0;
    std::uint8_t breakFlag = 0;
    std::uint8_t setStartFlag = 0;
    std::uint8_t setEndFlag = 0;
};

struct Item : ItemHead {
    std::vector<ItemPoint> points;
    std::vector<MessageRecord> messages;
    std::vector<BatchRecord> batches;
};

// Points that travel: `pointLimit` when it is 0 or more and below the point count, else all
// (never more than 65535).
std::size_t ItemPointCount(const Item& item, int pointLimit);
// True when the item needs the full form: a counter, flag, message, batch, or a counter of any
// of its points is non-zero. The flag looks at the whole item, also at points that a point limit
// keeps from travelling.
bool ItemIsFull(const Item& item);

void EncodeItem(ReplyWriter& out, const Item& item, int pointLimit);
// Decodes into `item`, reusing its vectors (point and value arrays keep their storage while the
// layout stays the same). A compact item clears the counters, flags, messages and batches.
bool DecodeItem(ReplyCursor& in, int serverVersion, Item& item);

// ---- Batch and message records (opcodes 54 and 49) ------------------------------------------

void EncodeBatchRecord(ReplyWriter& out, const BatchRecord& batch);
bool DecodeBatchRecord(ReplyCursor& in, int serverVersion, BatchRecord& batch);

void EncodeMessageRecord(ReplyWriter& out, const MessageRecord& message);
bool DecodeMessageRecord(ReplyCursor& in, int serverVersion, MessageRecord& message);

// ---- Group description (opcodes 55, 40, 41, 42, 43) -----------------------------------------

// An info block of a point: two doubles, two floats and the bytes 24, 25, 26 and 27.
struct InfoBlock {
    double low = 0.0;
    double high = 0.0;
    float scaleLow = 0.0F;
    float scaleHigh = 0.0F;
    std::array<std::uint8_t, 4> bytes{};  // block bytes 24, 25, 26, 27
};

struct HistoryHeaderReply {
    std::u16string version;
    std::uint32_t headerValue = 0;
    std::array<std::uint8_t, 6> identifier{};
    std::uint8_t headerFlag = 0;
    std::uint16_t baseYear = 0;
    std::uint8_t ticksPerSecond = 0;
};

struct GroupDefinitionReply {
    std::uint16_t pointCount = 0;
    std::uint16_t alarmTypeTotal = 0;
    double interval1 = 0.0;  // ms
    double interval2 = 0.0;  // ms
    std::uint8_t segmentHeaderFlag = 0;
};

// Defaults are what a server that sends no extension fields implies.
struct SegmentHeaderReply {
    std::u16string swversion;
    std::uint8_t byte1 = 0;
    std::u16string instrument;
    std::u16string groupname;
    std::u16string batch;
    std::uint8_t byte2 = 0;
    std::u16string language;
    std::u16string country;
    std::u16string tzid;
    std::uint32_t tzValue = 0;
    std::u16string tzdststart;
    std::u16string tzdstend;
    std::uint8_t tzFlag = 0;
    std::array<std::uint8_t, 4> extBytes{1, 10, 1, 1};
    double range1Low = 0.0;
    double range1High = 1.0;
    float scale1Low = 0.0F;
    float scale1High = 100.0F;
    double range2Low = 0.0;
    double range2High = 1.0;
    float scale2Low = 0.0F;
    float scale2High = 100.0F;
};

struct PointHeaderReply {
    std::uint8_t ptClass = 0;
    std::uint16_t ptno = 0;
    std::uint8_t ptByte = 0;
    std::uint8_t valueCount = 1;
    std::uint8_t part2Flag = 0;
    // Servers up to 256 send the info blocks here instead of in the second part.
    bool hasInlineBlocks = false;
    InfoBlock ainfo;
    InfoBlock binfo;
};

struct PointHeaderPart2Reply {
    std::u16string descriptor;
    std::u16string units;
    std::u16string active;
    std::u16string inactive;
    std::uint8_t otherByte1 = 0;
    std::uint8_t otherByte2 = 0;
    std::vector<std::uint8_t> alarmTypes;  // at most 255 travel
    bool hasBlocks = true;  // false from servers up to 256
    InfoBlock ainfo;
    InfoBlock binfo;
};

void EncodeHistoryHeader(ReplyWriter& out, const HistoryHeaderReply& h);
bool DecodeHistoryHeader(ReplyCursor& in, HistoryHeaderReply& h);
void EncodeGroupDefinition(ReplyWriter& out, const GroupDefinitionReply& g);
bool DecodeGroupDefinition(ReplyCursor& in, GroupDefinitionReply& g);
void EncodeSegmentHeader(ReplyWriter& out, const SegmentHeaderReply& s);
bool DecodeSegmentHeader(ReplyCursor& in, int serverVersion, SegmentHeaderReply& s);
void EncodePointHeader(ReplyWriter& out, const PointHeaderReply& p);
bool DecodePointHeader(ReplyCursor& in, int serverVersion, PointHeaderReply& p);
void EncodePointHeaderPart2(ReplyWriter& out, const PointHeaderPart2Reply& p);
bool DecodePointHeaderPart2(ReplyCursor& in, int serverVersion, PointHeaderPart2Reply& p);

// ---- Lists (opcodes 17, 19, 22, 58, 60, 62, 63) ---------------------------------------------
//
// List replies announce a count in the header; the decoders take at most as many entries as the
// payload holds, so a lying count cannot make them read past the reply.

struct InstrumentEntry {
    std::int32_t inst1 = 0;
    std::int32_t inst2 = 0;
    std::uint8_t procr = 0;
    std::uint8_t redundancy = 0;
};

struct FileEntry {
    double start = 0.0;  // ms
    double end = 0.0;  // ms
    std::string path;
};

// A file of the set whose recording ends without a usable end header (opcode 64).
struct FileEndEntry {
    double start = 0.0;  // ms
    double end = 0.0;  // ms: the last reading the file holds
    double nextStart = 0.0;  // ms: start of the next file that holds data; 0 when newest
    std::int32_t dropped = 0;  // bytes of a half-written end that were left out
    std::uint8_t newest = 0;  // 1 when no later file of the set holds data
    std::string path;
};

// A file of the set the reader passes over (opcode 65).
struct BadFileEntry {
    double after = 0.0;  // ms: the last reading of a file before it; 0 when none
    double nextStart = 0.0;  // ms: start of the next file that holds data; 0 when none
    std::int32_t fault = 0;  // a duskel_file_fault
    std::string path;
};

struct SearchHit {
    std::uint32_t word = 0;
    double ptime = 0.0;
    double clockTime = 0.0;
    double endPtime = 0.0;
    double endClockTime = 0.0;
    std::u16string actionedby;
    std::u16string endActionedby;
    std::u16string fieldDesc;
    std::u16string fieldValue;
    std::int32_t inst1 = 0;
    std::int32_t inst2 = 0;
    std::uint8_t procr = 0;
    std::uint8_t redundancy = 0;
    std::int32_t groupno = 0;
    std::u16string instrument;
    std::u16string groupname;
};

// Opcode 17: count at bytes 4-5, 24-bit numbers as payload.
void EncodeInstrumentNumbers(ReplyWriter& out, std::span<const std::uint32_t> numbers);
std::vector<std::uint32_t> DecodeInstrumentNumbers(std::span<const std::uint8_t> reply);
// Opcodes 19 and 22: count at byte 4, one byte each as payload (at most 255 travel).
void EncodeByteList(ReplyWriter& out, std::span<const std::uint8_t> values);
std::vector<std::uint8_t> DecodeByteList(std::span<const std::uint8_t> reply);
// Opcode 58: count at bytes 4-5, 10 bytes per instrument.
void EncodeInstruments(ReplyWriter& out, std::span<const InstrumentEntry> instruments);
std::vector<InstrumentEntry> DecodeInstruments(std::span<const std::uint8_t> reply);
// Opcode 60: count at bytes 4-5, time fields as payload.
void EncodePtimes(ReplyWriter& out, std::span<const double> ptimes);
std::vector<double> DecodePtimes(std::span<const std::uint8_t> reply);
// Opcode 62: count at bytes 4-5; payload: 32-bit count, per file two time fields and a path.
void EncodeFileList(ReplyWriter& out, std::span<const FileEntry> files);
bool DecodeFileList(std::span<const std::uint8_t> reply, std::vector<FileEntry>& files);
// Opcode 64: count at bytes 4-5; payload: 32-bit count, per file three time fields, a 32-bit
// count of dropped bytes, the newest flag and a path.
void EncodeFileEnds(ReplyWriter& out, std::span<const FileEndEntry> files);
bool DecodeFileEnds(std::span<const std::uint8_t> reply, std::vector<FileEndEntry>& files);
// Opcode 65: count at bytes 4-5; payload: 32-bit count, per file two time fields, the 32-bit
// fault and a path.
void EncodeBadFiles(ReplyWriter& out, std::span<const BadFileEntry> files);
bool DecodeBadFiles(std::span<const std::uint8_t> reply, std::vector<BadFileEntry>& files);
// Opcode 63: count at bytes 4-5; payload: 32-bit count, then (when hits are wanted) the hits.
// `total` is the count the payload announces; `hits` the hits the reply holds.
void EncodeSearchHits(ReplyWriter& out, std::int32_t total, std::span<const SearchHit> hits, bool withHits);
bool DecodeSearchHits(std::span<const std::uint8_t> reply, std::int32_t& total, std::vector<SearchHit>& hits);

// The payload of a whole reply (bytes after the header, as many as bytes 0-2 announce and the
// reply holds).
std::span<const std::uint8_t> ReplyPayload(std::span<const std::uint8_t> reply);

}  // namespace duskel::wire
