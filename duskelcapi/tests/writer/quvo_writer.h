// Writes ".quvo" history files for tests, samples and benchmarks (the system itself only reads them).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Written apart from the reader on purpose: it shares no code with duskel_core, so a misreading
// of the format in one of them shows up as a failing round trip.
//
// Choices the recorders leave open, pinned here:
// - The start header carries a checksum, like any record, so the head stretch frames end to end.
// - Point headers are written as record type 260.
// - Back-offsets are measured from the first byte of the record's own marker to the first byte
//   of the target record's marker.
// - The first reading record carries the state given to Begin() at block time `firstBlockTime`
//   (offset ticks, lag 0); every sample follows the previous one by the current interval. A new
//   block's reading record repeats the state after the last sample, at block time = that
//   sample's time + lag with the given lag.
// - A jump is a pause before the next sample: that one sample's interval is raised by the jump
//   (an interval increase before it, the same decrease after it). Readers walking the samples
//   pass reading records over, so a pause put only into a block time would give the file a
//   second time line.
// - The end header's end time is the absolute tick of the last sample (start + offset time).
// - Batch end (283) and phase (286) records point back to the previous batch record of any of
//   the types 282, 283, 284, 286 (0 when there is none); the phase back-offset is written from
//   version 64 on, as the batch end's. Message records point back to the previous message.
// - Status nibbles and status bytes are written only for what changed; a change count n of 1 on
//   an 8-byte value is written as 2 bytes (code 1), as a 3-bit code cannot say 8 otherwise.
namespace quvo_writer {

struct Info {
    double low = 0, high = 0;
    float scaleLow = 0, scaleHigh = 0;
    uint8_t byte24 = 0;  // raw code as written (the reader translates it)
    uint8_t byte25 = 0;
    uint8_t byte26 = 0;  // version 36 on
    uint8_t byte27 = 0;
};

struct Point {
    uint16_t number = 0;
    uint8_t pointClass = 0;  // 2 bits
    uint8_t pointByte = 0;
    Info ainfo, binfo;
    uint8_t width = 4;  // bytes stored per value
    bool doubles = false;
    bool twoValues = false;
    double offset = 0;
    uint8_t other1 = 0, other2 = 0;
    std::u16string descriptor, units, active, inactive;
    std::vector<uint8_t> alarmTypes;  // 4-bit codes
    int recordType = 260;

    int ValueCount() const { return twoValues ? 2 : 1; }
};

struct HistHeader {
    std::u16string versionText = u"V1";
    uint32_t headerValue = 0;
    std::array<uint8_t, 6> identifier{};
    uint8_t headerFlag = 0;
    uint16_t baseYear = 2020;
    uint8_t ticksPerSecond = 10;
};

struct SegHeader {
    std::u16string swversion = u"sw";
    uint8_t byte2 = 0;
    std::u16string instrument = u"Recorder", groupname = u"Group", batch;
    uint64_t interval1 = 10, interval2 = 10;  // ticks
    uint8_t byte10 = 0;
    std::u16string language = u"en", country = u"GB", tzid = u"UTC";
    uint32_t tzValue = 0;
    std::u16string tzdststart, tzdstend;
    uint8_t tzFlag = 0;
    std::array<uint8_t, 4> ext{1, 10, 1, 1};  // version 36 on
    double range1Low = 0, range1High = 1;
    float scale1Low = 0, scale1High = 100;
    double range2Low = 0, range2High = 1;  // version 37 on
    float scale2Low = 0, scale2High = 100;
};

struct Options {
    int version = 64;
    uint64_t startTix = 1000;
    uint64_t leadGap = 0;
    uint32_t timeSegment = 0;
    uint32_t historyByte = 0;
    HistHeader hist;
    SegHeader seg;
    std::vector<Point> points;
    uint64_t interval = 10;     // ticks between samples at the start
    int samplesPerBlock = 50;   // a new block after this many samples
    uint64_t firstBlockTime = 0;
    bool writeHistHeader = true;
    bool writeSegHeader = true;
};

// One sample: values in point order (value 0 before value 1), 3-bit point statuses, value
// status bytes. Empty status vectors mean all 0.
struct State {
    std::vector<double> values;
    std::vector<uint8_t> pointStatus;
    std::vector<uint8_t> valueStatus;
};

struct Field {
    std::u16string desc, value;
};

class Writer {
public:
    // Writes the start header and the definitions (history, segment, point headers).
    explicit Writer(Options options);

    // Head stretch or data: record 284.
    void BatchRecord(uint8_t startFlag, uint64_t time, uint32_t timeseg, const std::u16string& by,
        const std::vector<Field>& fields, uint16_t phaseno = 0, uint64_t phaseptime = 0,
        const std::u16string& phasename = u"", const std::u16string& phaseby = u"");

    // Opens the first block with this state; Sample() calls it with its own state when needed.
    void Begin(const State& initial);
    void Sample(const State& next);
    // A new block; `jump` ticks of pause before the next sample (none when no sample follows).
    void NewBlock(uint64_t jump = 0, uint64_t lag = 0);
    void SetInterval(uint64_t interval);  // writes 272 or 273
    void Break();
    void Message(const std::vector<uint8_t>& raw, uint32_t category = 0);
    void MessageAt(uint64_t time, const std::vector<uint8_t>& raw, uint32_t category = 0);
    void MessagePointer();  // needs an earlier message (throws std::logic_error otherwise)
    void BatchStart(uint64_t time, const std::u16string& by, const std::vector<Field>& fields);
    void BatchEnd(uint64_t time, const std::u16string& by);
    void BatchPhase(uint64_t time, uint16_t phaseno, const std::u16string& name, const std::u16string& by);
    // Raw bytes appended as they are (for damaged files).
    void Raw(const std::vector<uint8_t>& bytes);

    // End header; endTime absolute ticks (default: start + time of the last sample).
    void Finish(uint64_t trailingGap = 0, int endByte = 0);
    void FinishAt(uint64_t endTime, uint64_t trailingGap, int endByte);

    const std::vector<uint8_t>& Bytes() const { return out_; }
    bool Save(const std::string& path) const;

    // Offset ticks of the current state; absolute = start + that.
    uint64_t Time() const { return time_; }
    uint64_t AbsTime() const { return opt_.startTix + time_; }
    uint64_t Interval() const { return interval_; }
    int64_t LastRecordOffset() const { return lastRecord_; }
    int64_t LastReadingOffset() const { return lastReading_; }
    const std::vector<int64_t>& ReadingOffsets() const { return readings_; }
    // The value the reader gives back for `value` of point value i (after width truncation).
    double Stored(std::size_t valueIndex, double value) const;
    std::size_t ValueCount() const { return values_.size(); }

    // Escaped record of `type` (256..507 or 508) around `payload`, with its checksum.
    static std::vector<uint8_t> Record(int type, const std::vector<uint8_t>& payload);

private:
    struct ValueSlot {
        std::size_t point = 0;
        int index = 0;
        int width = 4;
        bool doubles = false;
        double offset = 0;
        uint64_t stored = 0;  // the width bytes, right-aligned
        uint8_t status = 0;
    };
    void Emit(int type, const std::vector<uint8_t>& payload);
    void WriteReading(uint64_t blockTime, uint64_t lag);
    uint64_t Encode(const ValueSlot& slot, double value) const;

    Options opt_;
    std::vector<uint8_t> out_;
    std::vector<ValueSlot> values_;
    std::vector<uint8_t> pointStatus_;
    bool begun_ = false;
    uint64_t time_ = 0;
    uint64_t interval_ = 0;
    int inBlock_ = 0;
    uint64_t pendingJump_ = 0;
    int64_t lastRecord_ = -1;
    int64_t lastReading_ = -1;
    int64_t lastMessage_ = -1;
    int64_t lastBatch_ = -1;
    std::vector<int64_t> readings_;
};

// Payload primitives (unescaped data bytes; Record() escapes them).
void PutU16(std::vector<uint8_t>& p, uint32_t v);
void PutU32(std::vector<uint8_t>& p, uint32_t v);
void PutVarint(std::vector<uint8_t>& p, uint64_t v);
void PutText(std::vector<uint8_t>& p, const std::u16string& t);
void PutDouble(std::vector<uint8_t>& p, double v);
void PutFloat(std::vector<uint8_t>& p, float v);

// File name "<prefix>_<inst1:6>00<groupno:2><seqno:6>.quvo" style helper: prefix, inst1, series,
// group and sequence number as the recorders name their files.
std::string FileName(const std::string& prefix, uint32_t inst1, uint32_t quvosn, uint32_t groupno, uint32_t seqno);

}  // namespace quvo_writer
