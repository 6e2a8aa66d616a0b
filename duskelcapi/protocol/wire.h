// Request and reply layout of the history access protocol: header offsets, opcodes, limits and
// the big-endian value encodings shared by the clients, the request server and the TCP transport.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace duskel::wire {

// Version this server reports and the highest version a client accepts.
inline constexpr int kServerVersion = 272;
inline constexpr std::uint16_t kTcpPort = 50010;

// Request: 32-byte header, then the payload.
inline constexpr std::size_t kRequestHeaderSize = 32;
// Largest request payload a client sends: 256 UTF-16 units and a spare unit.
inline constexpr std::size_t kMaxRequestPayload = 514;
inline constexpr std::size_t kRequestBufferSize = kRequestHeaderSize + kMaxRequestPayload;  // 546
// Longest text (folder path, search text) a request carries, in characters or UTF-16 units.
inline constexpr std::size_t kMaxRequestTextUnits = 256;

// Request header offsets.
inline constexpr std::size_t kReqPayloadLength = 0;  // 24-bit
inline constexpr std::size_t kReqClientKind = 3;
inline constexpr std::size_t kReqConnectionKey = 4;  // 32-bit
inline constexpr std::size_t kReqLevel = 8;
inline constexpr std::size_t kReqOpcode = 9;
inline constexpr std::size_t kReqContextId = 10;  // 32-bit
inline constexpr std::size_t kReqArgs = 14;  // arguments run to byte 31
inline constexpr std::size_t kReqSecondTime = 21;  // second time field argument
inline constexpr std::size_t kReqMatchFlag = 28;  // opcode 59

// Every client of this library identifies itself with this kind.
inline constexpr std::uint8_t kClientKindLibrary = 2;

// Reply: 16-byte header, then the payload.
inline constexpr std::size_t kReplyHeaderSize = 16;
inline constexpr std::size_t kRepPayloadLength = 0;  // 24-bit
inline constexpr std::size_t kRepStatus = 3;
inline constexpr std::size_t kRepResults = 4;  // small results, bytes 4-15
inline constexpr std::size_t kRepKeptSize = 4;  // with status 7: 24-bit size of the kept reply
// A reply's total size (header included) must fit the 24-bit size field of status 7.
inline constexpr std::size_t kMaxReplySize = 0xFFFFFF;

enum class Level : std::uint8_t { Control = 0, Server = 1, Context = 2 };

// Control level (payload must be empty).
namespace control {
inline constexpr std::uint8_t kPing = 1;
inline constexpr std::uint8_t kVersion = 16;
inline constexpr std::uint8_t kCreateContextList = 17;
inline constexpr std::uint8_t kStartListener = 18;
}  // namespace control

// Server level.
namespace server {
inline constexpr std::uint8_t kPing = 1;
inline constexpr std::uint8_t kNewContext = 16;
inline constexpr std::uint8_t kCloseContext = 17;
inline constexpr std::uint8_t kRemoveKind1 = 18;
inline constexpr std::uint8_t kRemoveConnection = 19;
inline constexpr std::uint8_t kRefreshSuspended = 20;
}  // namespace server

// Context level.
namespace op {
inline constexpr std::uint8_t kPing = 1;
inline constexpr std::uint8_t kReread = 2;  // fetch the reply kept after status 7
inline constexpr std::uint8_t kSetDirectory = 16;
inline constexpr std::uint8_t kInstrumentNumbers = 17;
inline constexpr std::uint8_t kSetInstrumentNumber = 18;
inline constexpr std::uint8_t kSeriesNumbers = 19;
inline constexpr std::uint8_t kMaxSeries = 20;
inline constexpr std::uint8_t kSelectSeries = 21;
inline constexpr std::uint8_t kGroupNumbers = 22;
inline constexpr std::uint8_t kOpen = 23;
inline constexpr std::uint8_t kClose = 24;
inline constexpr std::uint8_t kDirection = 25;
inline constexpr std::uint8_t kInterval = 26;
inline constexpr std::uint8_t kMessageMode = 27;
inline constexpr std::uint8_t kTraceMode = 28;
inline constexpr std::uint8_t kGetEarliest = 29;
inline constexpr std::uint8_t kGetEarliestSamePoints = 30;
inline constexpr std::uint8_t kGetLatest = 31;
inline constexpr std::uint8_t kGetPtime = 32;
inline constexpr std::uint8_t kSetEarliest = 33;
inline constexpr std::uint8_t kSetLatest = 34;
inline constexpr std::uint8_t kSetPtime = 35;
inline constexpr std::uint8_t kTimeFromPtime = 36;
inline constexpr std::uint8_t kReopen = 37;
inline constexpr std::uint8_t kSuspend = 38;
inline constexpr std::uint8_t kResume = 39;
inline constexpr std::uint8_t kGroupDefinition = 40;
inline constexpr std::uint8_t kSegmentHeader = 41;
inline constexpr std::uint8_t kPointHeader = 42;
inline constexpr std::uint8_t kPointHeaderPart2 = 43;
inline constexpr std::uint8_t kNextItem = 44;
inline constexpr std::uint8_t kNextItems = 45;
inline constexpr std::uint8_t kHistorySummary = 46;
inline constexpr std::uint8_t kOpenForMessages = 47;
inline constexpr std::uint8_t kMessageFilter = 48;
inline constexpr std::uint8_t kNextMessage = 49;
inline constexpr std::uint8_t kPtimeMinusDuration = 50;
inline constexpr std::uint8_t kFileSetFlag = 51;
inline constexpr std::uint8_t kOpenForBatches = 52;
inline constexpr std::uint8_t kBatchFlag = 53;
inline constexpr std::uint8_t kNextBatch = 54;
inline constexpr std::uint8_t kHistoryHeader = 55;
inline constexpr std::uint8_t kNextSegment = 56;
inline constexpr std::uint8_t kSetInstrument = 57;
inline constexpr std::uint8_t kInstruments = 58;
inline constexpr std::uint8_t kPtimeFromTime = 59;
inline constexpr std::uint8_t kPtimesFromTime = 60;
inline constexpr std::uint8_t kInstrumentName = 61;
inline constexpr std::uint8_t kFileInfo = 62;
inline constexpr std::uint8_t kSearchText = 63;
inline constexpr std::uint8_t kFileEnds = 64;
inline constexpr std::uint8_t kBadFiles = 65;
}  // namespace op

// Status bytes of replies (the values of ENUM_QuvoMsg_Err).
namespace status {
inline constexpr std::uint8_t kOk = 0;
inline constexpr std::uint8_t kUnknownHandle = 1;
inline constexpr std::uint8_t kBadRequest = 3;
inline constexpr std::uint8_t kNotFound = 4;
inline constexpr std::uint8_t kConnectionLost = 5;
inline constexpr std::uint8_t kReplyBuffer = 6;
inline constexpr std::uint8_t kReplyTooLarge = 7;
inline constexpr std::uint8_t kNoMemory = 8;
inline constexpr std::uint8_t kNotPositioned = 16;
inline constexpr std::uint8_t kEndBackward = 17;
inline constexpr std::uint8_t kEndForward = 18;
inline constexpr std::uint8_t kMalformed = 19;
inline constexpr std::uint8_t kIndexNoSpace = 20;
inline constexpr std::uint8_t kIndexNotWritable = 21;
inline constexpr std::uint8_t kNoAnswer = 22;
}  // namespace status

// Fixed sizes of the encodings.
inline constexpr std::size_t kTimeFieldSize = 7;
inline constexpr std::size_t kRawDoubleSize = 8;
inline constexpr std::size_t kRawFloatSize = 4;

// Big-endian integers at a position; the caller guarantees the bytes exist.
inline std::uint16_t GetU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t GetU24(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}
inline std::uint32_t GetU32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline void PutU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
inline void PutU24(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 16);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// Time field: 7 bytes for a millisecond count. The high part is x / 2^24 truncated toward zero
// (32 bits), the low part |x - high * 2^24| truncated (24 bits). Fractions of a millisecond are
// lost, and a value between -2^24 and 0 comes back as its absolute value, because the sign
// travels only in the high part. Values beyond the 32-bit high part (and NaN) are clamped, so
// no input makes the conversion undefined.
void PutTimeField(std::uint8_t* p, double ms);
double GetTimeField(const std::uint8_t* p);
// What a reader gets for `ms` after it travelled in a time field.
double TimeFieldValueBeyond(double ms);  // any ms; TimeFieldValue inlines the usual ones
inline double TimeFieldValue(double ms)
{
    // GetTimeField of PutTimeField's bytes, without the bytes. From 0 to 2^55 the two parts hold
    // the whole milliseconds exactly: the truncation, through a 64-bit integer (the sum of a
    // positive zero and +0.0 is +0.0).
    if (ms >= 0.0 && ms < 36028797018963968.0) {
        return static_cast<double>(static_cast<std::int64_t>(ms)) + 0.0;
    }
    return TimeFieldValueBeyond(ms);
}

// IEEE doubles and floats, most significant byte first.
inline void PutRawDouble(std::uint8_t* p, double v)
{
    const auto bits = std::bit_cast<std::uint64_t>(v);
    PutU32(p, static_cast<std::uint32_t>(bits >> 32));
    PutU32(p + 4, static_cast<std::uint32_t>(bits));
}
inline double GetRawDouble(const std::uint8_t* p)
{
    return std::bit_cast<double>((std::uint64_t{GetU32(p)} << 32) | GetU32(p + 4));
}
inline void PutRawFloat(std::uint8_t* p, float v)
{
    PutU32(p, std::bit_cast<std::uint32_t>(v));
}
inline float GetRawFloat(const std::uint8_t* p)
{
    return std::bit_cast<float>(GetU32(p));
}

}  // namespace duskel::wire
