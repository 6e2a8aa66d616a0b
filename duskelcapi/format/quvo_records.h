// Records of a history file (headers, definitions, messages, batches) and their decoders.
#pragma once

#include "format/quvo_stream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace duskel {

// Start header: the fields after the magic, read at token level from offset 0.
struct QuvoStartHeader {
    int32_t version = 0;
    double startTix = 0;  // ticks, the file's first tick
    double leadGap = 0;   // ticks
    uint32_t timeSegment = 0;
    uint32_t historyByte = 0;  // version 35 on; only the low byte counts
};

// End header (type 257) of a closed file. endTime is absolute ticks, not relative to the start.
struct QuvoEndHeader {
    int32_t backOffset = 0;
    double endTime = 0;
    double trailingGap = 0;
    int32_t messageBackOffset = 0;  // version 34 on
    int32_t endByte = 0;            // version 35 on
    int32_t batchBackOffset = 0;    // version 64 on
};

// History header (type 258).
struct QuvoHistHeader {
    std::u16string versionText;
    int32_t headerValue = 0;
    std::array<uint8_t, 6> identifier{};
    uint8_t headerFlag = 0;
    uint16_t baseYear = 0;
    uint8_t ticksPerSecond = 0;  // never 0 once decoded

    // Milliseconds per tick.
    double TickMs() const { return ticksPerSecond ? 1000.0 / ticksPerSecond : 0.0; }
};

// Info block: 32 bytes in memory, the layout the index stores.
struct QuvoInfoBlock {
    double low = 0;
    double high = 0;
    float scaleLow = 0;
    float scaleHigh = 0;
    uint8_t byte24 = 0;  // translated by the code table
    uint8_t byte25 = 0;
    // Stored from version 36 on; a point is created with 1, which older files keep.
    uint8_t byte26 = 1;
    uint8_t byte27 = 0;
    uint8_t rest[4] = {0, 0, 0, 0};
};
static_assert(sizeof(QuvoInfoBlock) == 32);

// Second part of a point header: texts and alarm types.
struct QuvoPointOther {
    uint8_t other1 = 0;
    uint8_t other2 = 0;
    std::u16string descriptor;
    std::u16string units;
    std::u16string active;
    std::u16string inactive;
    std::vector<uint8_t> alarmTypes;  // 4-bit codes
};

// Point header (types 260 to 263).
struct QuvoPointHeader {
    int recordType = kRecPointHeaderFirst;
    uint16_t number = 0;
    uint8_t pointClass = 0;  // 2 bits, from the segment header
    uint8_t pointByte = 0;
    QuvoInfoBlock ainfo;
    QuvoInfoBlock binfo;
    uint8_t valueFormat = 0;
    double valueOffset = 0;
    QuvoPointOther other;

    // Bytes stored per raw value (1..8), whether values are doubles, values per sample.
    int Width() const { return valueFormat & 0x0F; }
    bool IsDouble() const { return (valueFormat & 0x10) != 0; }
    int ValueCount() const { return (valueFormat & 0x40) ? 2 : 1; }
    // Bytes of the full float or double.
    int FieldSize() const { return IsDouble() ? 8 : 4; }
};

// Extended part of the segment header (type 259).
struct QuvoSegHeader {
    std::u16string swversion;
    uint8_t byte2 = 0;
    std::u16string instrument;
    std::u16string groupname;
    std::u16string batch;
    uint8_t byte10 = 0;
    std::u16string language;
    std::u16string country;
    std::u16string tzid;
    uint32_t tzValue = 0;
    std::u16string tzdststart;
    std::u16string tzdstend;
    uint8_t tzFlag = 0;
    std::array<uint8_t, 4> ext{1, 10, 1, 1};  // version 36 on; ext[3] translated by the code table
    double range1Low = 0.0, range1High = 1.0;
    float scale1Low = 0.0f, scale1High = 100.0f;
    double range2Low = 0.0, range2High = 1.0;  // version 37 on
    float scale2Low = 0.0f, scale2High = 100.0f;
};

// Group definition: the segment header with its points; shared by every slice of a segment.
struct QuvoGroupDef {
    uint16_t pointCount = 0;
    std::vector<QuvoPointHeader> points;
    double interval1Ms = 0;
    double interval2Ms = 0;
    bool hasSegHeader = false;
    QuvoSegHeader seg;

    // Total values per sample (1 or 2 per point).
    int ValueCount() const;
    // Same point count and the same value count for every point.
    bool SameLayout(const QuvoGroupDef& other) const;
};

// A message record (280) as the chain delivers it.
struct QuvoMessageRecord {
    double time = 0;  // ticks on the slice's line
    int32_t category = 65535;
    std::vector<uint8_t> raw;
    double tixhead = 0;
    int64_t recoffset = 0;
};

// A batch record (282, 283, 284, 286): the one record of a batch event, as the reader reads it and
// as the index stores and gives it back. Times unset (smallest normal double) until read.
struct QuvoBatchItem {
    double tixhead = 0;
    int64_t recoffset = 0;
    int recordType = 0;
    double time = kTicksUnsetStart;
    std::u16string actionedby;
    std::vector<std::u16string> fieldDescs;
    std::vector<std::u16string> fieldValues;
    uint8_t startFlag = 0;
    uint32_t timeseg = 0;
    uint16_t phaseno = 0;
    std::u16string phasename;
    double phaseptime = kTicksUnsetStart;
    std::u16string phaseactionedby;
    int32_t backOffset = 0;  // 283 and 286 from version 64; 0 none
    int64_t id = 0;          // the index's row, for a record the index gave
};

// Code table for the fourth extension byte and byte 24 of the info blocks.
uint8_t QuvoTranslateCode(uint8_t raw);

// Token-level readers at the stream's read position.
int ReadStartHeader(QuvoStream& s, QuvoStartHeader& out);
// After the marker 254 1 (the read position just past the tag byte).
int ReadEndHeaderFields(QuvoStream& s, int version, QuvoEndHeader& out);

// Payload decoders of the record just framed (cur at its payload start).
int DecodeHistHeader(QuvoStream& s, QuvoHistHeader& out);
// Fills the segment part of `def` and sizes its points (classes set, the rest empty).
int DecodeSegHeader(QuvoStream& s, int version, const QuvoHistHeader& hist, QuvoGroupDef& def);
// Fills one point (its class kept from the segment header). A width that cannot be decoded is 19.
int DecodePointHeader(QuvoStream& s, int version, QuvoPointHeader& point);
int DecodeMessage(QuvoStream& s, int version, QuvoMessageRecord& out, int32_t& backOffset);
// Batch records 282, 283, 284, 286 by the framed record's type; time as read (offset ticks,
// or for 284 with the start flag the time the slice's shift is added to).
int DecodeBatch(QuvoStream& s, int version, QuvoBatchItem& out);

}  // namespace duskel
