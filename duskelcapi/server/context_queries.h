// The queries about the file set a context reads that leave its position alone: the history,
// group, segment and point headers, the set's times and time conversions, and its files.
#pragma once

#include "protocol/records.h"
#include "reader/quvo_fileset.h"
#include "server/context_modes.h"
#include "server/request.h"

#include <cstdint>

namespace duskel::server {

class SetQueries {
public:
    // The modes give the times asked for (real gaps put back or not) and the point limit.
    explicit SetQueries(const ReadModes& modes) : modes_(modes) {}
    SetQueries(const SetQueries&) = delete;
    SetQueries& operator=(const SetQueries&) = delete;

    // The set asked about; null when the context has none. The times stay as last computed.
    void Attach(const QuvoFileSet* set) { set_ = set; }
    const TickClock& clock() const { return clock_; }
    // Takes the tick length from the set's history header; false when there is none.
    bool TakeTickLength();
    // The set's earliest, earliest with the same points and latest times, and its flag.
    void ComputeTimes();

    // ---- Times of the set: the callers refresh the set first ----
    // Opcodes 29, 30 and 31.
    void SetTime(std::uint8_t opcode, wire::ReplyWriter& out) const;
    void FileSetFlag(wire::ReplyWriter& out) const { out.SetResultByte(4, fileSetFlag_); }
    void TimeFromPtime(const Request& req, wire::ReplyWriter& out) const;
    void PtimeFromTime(const Request& req, wire::ReplyWriter& out) const;
    void PtimesFromTime(const Request& req, wire::ReplyWriter& out) const;
    void PtimeMinusDuration(const Request& req, wire::ReplyWriter& out) const;
    void FileInfo(const Request& req, wire::ReplyWriter& out) const;
    // Opcode 64: the files whose last reading lies in from..to and that end without a usable end
    // header (still being recorded, or cut short), in set order.
    void FileEnds(const Request& req, wire::ReplyWriter& out) const;
    // Opcode 65: the files the reader passes over (no readings, malformed, not opened), in set
    // order, with the last reading before each and the start of the next file that holds data.
    void BadFiles(wire::ReplyWriter& out) const;
    void HistorySummary(wire::ReplyWriter& out) const;

    // ---- Headers at the position: the callers check that the cursor stands somewhere ----
    void HistoryHeader(wire::ReplyWriter& out) const;
    // `readerDef` is the definition the reader stands in; without one the set's first.
    void GroupDefinition(const QuvoGroupDef* readerDef, wire::ReplyWriter& out) const;
    void SegmentHeader(const QuvoGroupDef* readerDef, wire::ReplyWriter& out) const;
    void PointHeader(const QuvoGroupDef* readerDef, const Request& req, wire::ReplyWriter& out, bool secondPart) const;

private:
    // The set can answer time conversions: status 16 when not.
    bool CanConvert(wire::ReplyWriter& out) const;
    // The group definition at the position; null (with the status set) when there is none.
    const QuvoGroupDef* GroupDefAt(const QuvoGroupDef* readerDef, wire::ReplyWriter& out) const;

    const ReadModes& modes_;
    const QuvoFileSet* set_ = nullptr;
    TickClock clock_;
    double earliest_ = 0;
    double earliestSame_ = 0;
    double latest_ = 0;
    std::uint8_t fileSetFlag_ = 0;
};

}  // namespace duskel::server
