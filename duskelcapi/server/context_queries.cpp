// The queries of a context that leave its position alone: the header, group and point
// descriptions at the position, the set's times, time conversions and file information.
#include "server/context_queries.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace duskel::server {
namespace {

// Answers queries by copying from the context's file set into reply structures that the wire
// encoders write out, or by setting a status when there is nothing to answer from. The set counts
// time in ticks while requests and most replies use milliseconds, so the tick length links nearly
// all the time queries. TakeTickLength has to succeed before ComputeTimes, whose stored results
// SetTime later returns. The file list queries answer with an empty list, not a status, when there
// is no set or tick length.
wire::InfoBlock ToWireBlock(const QuvoInfoBlock& b)
{
    wire::InfoBlock w;
    w.low = b.low;
    w.high = b.high;
    w.scaleLow = b.scaleLow;
    w.scaleHigh = b.scaleHigh;
    w.bytes = {b.byte24, b.byte25, b.byte26, b.byte27};
    return w;
}

}  // namespace

// ---- Headers ------------------------------------------------------------------------------

namespace {

// The reader's own definition wins; without one, the first segment that has a definition loaded
// stands in, so a group can be described before anything was read. Null means that no segment has
// one either.
const QuvoGroupDef* CurrentGroupDef(const QuvoGroupDef* readerDef, const QuvoFileSet& set)
{
    if (readerDef != nullptr) {
        return readerDef;
    }
    for (const QuvoSegment& s : set.segments) {
        if (s.groupDef) {
            return s.groupDef.get();
        }
    }
    return nullptr;
}

}  // namespace

void SetQueries::HistoryHeader(wire::ReplyWriter& out) const
{
    // The set pointer is dereferenced unchecked here, so a file set must be present; only its
    // history header may be absent.
    const std::shared_ptr<QuvoHistHeader>& hist = set_->hist;
    if (!hist) {
        out.SetStatus(wire::status::kNotPositioned);
        return;
    }
    wire::HistoryHeaderReply h;
    h.version = hist->versionText;
    h.headerValue = static_cast<std::uint32_t>(hist->headerValue);
    h.identifier = hist->identifier;
    h.headerFlag = hist->headerFlag;
    h.baseYear = hist->baseYear;
    h.ticksPerSecond = hist->ticksPerSecond;
    wire::EncodeHistoryHeader(out, h);
}

// Sets the status itself when there is no definition, so callers just return on null without
// touching the reply.
const QuvoGroupDef* SetQueries::GroupDefAt(const QuvoGroupDef* readerDef, wire::ReplyWriter& out) const
{
    const QuvoGroupDef* def = CurrentGroupDef(readerDef, *set_);
    if (def == nullptr) {
        out.SetStatus(wire::status::kNotPositioned);
    }
    return def;
}

void SetQueries::GroupDefinition(const QuvoGroupDef* readerDef, wire::ReplyWriter& out) const
{
    const QuvoGroupDef* def = GroupDefAt(readerDef, out);
    if (def == nullptr) {
        return;
    }
    wire::GroupDefinitionReply g;
    std::size_t count = def->points.size();
    // A negative limit means all points. With 10 points, a limit of 4 gives 4 and a limit of 20
    // still gives 10.
    if (modes_.pointLimit >= 0 && static_cast<std::size_t>(modes_.pointLimit) < count) {
        count = static_cast<std::size_t>(modes_.pointLimit);
    }
    // Clamped because the reply field has 16 bits: 70000 points would otherwise wrap to 4464
    // instead of reading 65535.
    g.pointCount = static_cast<std::uint16_t>(std::min<std::size_t>(count, 0xFFFF));
    std::size_t alarms = 0;
    // Sums the alarm types of all the group's points, including those beyond the point limit.
    for (const QuvoPointHeader& p : def->points) {
        alarms += p.other.alarmTypes.size();
    }
    g.alarmTypeTotal = static_cast<std::uint16_t>(std::min<std::size_t>(alarms, 0xFFFF));
    g.interval1 = def->interval1Ms;
    g.interval2 = def->interval2Ms;
    g.segmentHeaderFlag = def->hasSegHeader ? 1 : 0;
    wire::EncodeGroupDefinition(out, g);
}

void SetQueries::SegmentHeader(const QuvoGroupDef* readerDef, wire::ReplyWriter& out) const
{
    const QuvoGroupDef* def = GroupDefAt(readerDef, out);
    if (def == nullptr) {
        return;
    }
    const QuvoSegHeader& s = def->seg;
    wire::SegmentHeaderReply r;
    r.swversion = s.swversion;
    // The reply numbers its bytes differently from the segment header: its byte1 carries the
    // header's byte2, and its byte2 the header's byte10. Matching the fields by name would mix
    // them up.
    r.byte1 = s.byte2;
    r.instrument = s.instrument;
    r.groupname = s.groupname;
    r.batch = s.batch;
    r.byte2 = s.byte10;
    r.language = s.language;
    r.country = s.country;
    r.tzid = s.tzid;
    r.tzValue = s.tzValue;
    r.tzdststart = s.tzdststart;
    r.tzdstend = s.tzdstend;
    r.tzFlag = s.tzFlag;
    r.extBytes = s.ext;
    r.range1Low = s.range1Low;
    r.range1High = s.range1High;
    r.scale1Low = s.scale1Low;
    r.scale1High = s.scale1High;
    r.range2Low = s.range2Low;
    r.range2High = s.range2High;
    r.scale2Low = s.scale2Low;
    r.scale2High = s.scale2High;
    wire::EncodeSegmentHeader(out, r);
}

void SetQueries::PointHeader(const QuvoGroupDef* readerDef, const Request& req, wire::ReplyWriter& out,
                             bool secondPart) const
{
    const QuvoGroupDef* def = GroupDefAt(readerDef, out);
    if (def == nullptr) {
        return;
    }
    // A zero-based position in the group's point list, not the point's own number. The point limit
    // is not applied, so points beyond it can still be asked for.
    const std::size_t index = req.U16(wire::kReqArgs);
    // The index comes from the caller: a point the group does not have is refused.
    if (index >= def->points.size()) {
        out.SetStatus(wire::status::kBadRequest);
        return;
    }
    const QuvoPointHeader& p = def->points[index];
    if (!secondPart) {
        wire::PointHeaderReply r;
        r.ptClass = p.pointClass;
        r.ptno = p.number;
        r.ptByte = p.pointByte;
        r.valueCount = static_cast<std::uint8_t>(p.ValueCount());
        r.part2Flag = 1;
        wire::EncodePointHeader(out, r);
        return;
    }
    wire::PointHeaderPart2Reply r;
    r.descriptor = p.other.descriptor;
    r.units = p.other.units;
    r.active = p.other.active;
    r.inactive = p.other.inactive;
    r.otherByte1 = p.other.other1;
    r.otherByte2 = p.other.other2;
    r.alarmTypes = p.other.alarmTypes;
    r.ainfo = ToWireBlock(p.ainfo);
    r.binfo = ToWireBlock(p.binfo);
    wire::EncodePointHeaderPart2(out, r);
}

// Builds plain text for the whole set. Without a set the reply still has its title and a total of
// 0.
void SetQueries::HistorySummary(wire::ReplyWriter& out) const
{
    std::string text = "\nHISTORY SUMMARY\n";
    long total = 0;
    if (set_ != nullptr) {
        char line[160];
        for (const QuvoSegment& segment : set_->segments) {
            text += "    Segment\n";
            for (const QuvoSlice& s : segment.slices) {
                ++total;
                std::snprintf(line, sizeof line, "        Slice %ld        ", static_cast<long>(s.seqno));
                text += line;
                if (s.status == kSliceMalformed || s.status == kSliceUnopenable || s.status == kSliceNoAnswer) {
                    text += "INVALID\n";
                } else if (s.status == kSlicePremature) {
                    text += "PREMATURE\n";
                } else {
                    // These are the slice's times in ticks as stored, not converted to
                    // milliseconds as in the other queries.
                    std::snprintf(line, sizeof line, "Ptix: %.0f to %.0f offset %.0f\n", s.start, s.end, s.shift);
                    text += line;
                }
            }
        }
    }
    char last[64];
    std::snprintf(last, sizeof last, "Total slices: %ld\n\n", total);
    text += last;
    // Sends exactly the characters of the text, with no terminating zero.
    out.Bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool SetQueries::TakeTickLength()
{
    if (set_ == nullptr || !set_->hist || set_->hist->ticksPerSecond == 0) {
        return false;
    }
    // The division drops fractions: 10 ticks a second give 100 ms, 3 give 333 ms. A rate above
    // 1000 gives 0, which CanConvert treats as an unknown length. When the function returns false,
    // the earlier length stays in place.
    clock_.length = 1000 / set_->hist->ticksPerSecond;
    return true;
}

void SetQueries::ComputeTimes()
{
    if (set_ == nullptr) {
        return;
    }
    const QuvoFileSet& set = *set_;
    const double tick = clock_.length;
    // Computed first because the two times below fall back to it. With 100 ms ticks, an earliest
    // of 50 and an end of 80 give 5000 and 8000; if the end is unset, latest_ becomes 5000 too.
    earliest_ = IsSetTime(set.earliest) ? tick * set.earliest : 0.0;
    const double same = modes_.altTimes ? set.layoutEarliestPlusGap : set.layoutEarliest;
    const double last = modes_.altTimes ? set.endPlusGap : set.end;
    earliestSame_ = IsSetTime(same) ? tick * same : earliest_;
    latest_ = IsSetTime(last) ? tick * last : earliest_;
    fileSetFlag_ = static_cast<std::uint8_t>(set.historyByte);
}

// Returns what the last ComputeTimes stored, so a changed set or altTimes mode shows only after
// that runs again. Any opcode other than the two tested gets the latest time.
void SetQueries::SetTime(std::uint8_t opcode, wire::ReplyWriter& out) const
{
    out.SetResultTime(4, opcode == wire::op::kGetEarliest             ? earliest_
                         : opcode == wire::op::kGetEarliestSamePoints ? earliestSame_
                                                                      : latest_);
}

// Also protects the divisions by the tick length in the callers, which return at once on false
// because the status is already set.
bool SetQueries::CanConvert(wire::ReplyWriter& out) const
{
    if (set_ == nullptr || clock_.length <= 0) {
        out.SetStatus(wire::status::kNotPositioned);
        return false;
    }
    return true;
}

// ---- Time conversions and files -----------------------------------------------------------

void SetQueries::TimeFromPtime(const Request& req, wire::ReplyWriter& out) const
{
    if (!CanConvert(out)) {
        return;
    }
    const double ptime = req.Time(wire::kReqArgs);
    const double t = clock_.Tick(ptime);
    // Only whole ticks are mapped; the part within the tick is added back afterwards. With 100 ms
    // ticks, 1234 splits into tick 12 and 34 ms, so if tick 12 maps to 20 the result is 2034.
    out.SetResultTime(4, PtimeToTime(*set_, t) * clock_.length + (ptime - t * clock_.length));
}

void SetQueries::PtimeFromTime(const Request& req, wire::ReplyWriter& out) const
{
    if (!CanConvert(out)) {
        return;
    }
    bool notFound = false;
    // Both times are divided without rounding down, so fractions of a tick reach the lookup,
    // unlike in TimeFromPtime.
    const double result = TimeToPtime(*set_, req.Byte(wire::kReqMatchFlag) != 0,
                                      req.Time(wire::kReqArgs) / clock_.length,
                                      req.Time(wire::kReqSecondTime) / clock_.length, notFound) *
                          clock_.length;
    // A negative result is what makes the reply "not found"; 0 is a valid time. The tick length is
    // positive here, so multiplying by it has not changed the sign.
    if (result < 0) {
        out.SetStatus(wire::status::kNotFound);
        return;
    }
    out.SetResultTime(4, result);
}

void SetQueries::PtimesFromTime(const Request& req, wire::ReplyWriter& out) const
{
    if (!CanConvert(out)) {
        return;
    }
    // One time can give several results; they come back in ticks and are scaled in place before
    // encoding.
    std::vector<double> ptimes = TimeToPtimes(*set_, req.Time(wire::kReqArgs) / clock_.length);
    for (double& p : ptimes) {
        p *= clock_.length;
    }
    wire::EncodePtimes(out, ptimes);
}

void SetQueries::PtimeMinusDuration(const Request& req, wire::ReplyWriter& out) const
{
    if (!CanConvert(out)) {
        return;
    }
    // The namespace is spelled out because the member of the same name hides the free function.
    // Both arguments are cut to whole ticks first: with 100 ms ticks, 1250 and 330 become 12 and
    // 3.
    const double result = duskel::PtimeMinusDuration(*set_, clock_.Tick(req.Time(wire::kReqArgs)),
                                                     clock_.Tick(req.Time(wire::kReqSecondTime)));
    out.SetResultTime(4, result * clock_.length);
}

void SetQueries::FileInfo(const Request& req, wire::ReplyWriter& out) const
{
    std::vector<wire::FileEntry> files;
    if (set_ != nullptr && clock_.length > 0) {
        const double from = clock_.Tick(req.Time(wire::kReqArgs));
        const double to = clock_.Tick(req.Time(wire::kReqSecondTime));
        for (const QuvoSegment& segment : set_->segments) {
            for (const QuvoSlice& s : segment.slices) {
                if (!IsSetTime(s.start) || !IsSetTime(s.end)) {
                    continue;  // never read: no times to compare
                }
                // Keeps slices that overlap the range, with both ends exclusive. For ticks 10 to
                // 20, a slice from 5 to 10 is left out and one from 19 to 30 is listed.
                if (s.end > from && s.start < to) {
                    files.push_back({s.start * clock_.length, s.end * clock_.length, s.path});
                }
            }
        }
    }
    wire::EncodeFileList(out, files);
}

void SetQueries::FileEnds(const Request& req, wire::ReplyWriter& out) const
{
    // The joining rules count a file without an end header as complete once a later file follows
    // it, so its status no longer tells a cut file from a closed one: the end header does.
    std::vector<wire::FileEndEntry> files;
    if (set_ != nullptr && clock_.length > 0) {
        const double from = clock_.Tick(req.Time(wire::kReqArgs));
        const double to = clock_.Tick(req.Time(wire::kReqSecondTime));
        // Usable slices of all segments are gathered first, so that the next file can be found
        // across a segment border. The pointers hold because the set is not changed here.
        std::vector<const QuvoSlice*> good;
        for (const QuvoSegment& segment : set_->segments) {
            for (const QuvoSlice& s : segment.slices) {
                if ((s.status == kSliceOpen || s.status == kSliceComplete) && IsSetTime(s.start) && IsSetTime(s.end)) {
                    good.push_back(&s);
                }
            }
        }
        for (std::size_t i = 0; i < good.size(); ++i) {
            const QuvoSlice& s = *good[i];
            // Only files without an end header are listed, and only if their end lies in the
            // range, limits included.
            if (s.endHeaderRead || s.end < from || s.end > to) {
                continue;
            }
            wire::FileEndEntry entry;
            entry.start = s.start * clock_.length;
            entry.end = s.end * clock_.length;
            // Newest means last among all usable slices of the set, not last in the requested
            // range. It has no next file, so nextStart is 0.
            entry.newest = i + 1 == good.size() ? 1 : 0;
            entry.nextStart = entry.newest != 0 ? 0.0 : good[i + 1]->start * clock_.length;
            // An openedSize of 5000 with a fileSize of 4096 gives 904; a file that is not larger
            // than its fileSize gives 0. The 64-bit difference is capped before it is narrowed to
            // the 32-bit field.
            const std::int64_t dropped = s.openedSize > s.fileSize ? s.openedSize - s.fileSize : 0;
            entry.dropped = static_cast<std::int32_t>(std::min<std::int64_t>(dropped, std::numeric_limits<std::int32_t>::max()));
            entry.path = s.path;
            files.push_back(std::move(entry));
        }
    }
    wire::EncodeFileEnds(out, files);
}

void SetQueries::BadFiles(wire::ReplyWriter& out) const
{
    // A file the reader passes over leaves no trace in the set's times: at the end of the set the
    // recording simply seems to stop, though the readings after it are in that file.
    std::vector<wire::BadFileEntry> files;
    if (set_ != nullptr && clock_.length > 0) {
        // End of the last usable slice so far, which stays 0 for bad files that come before any
        // usable one.
        double after = 0.0;
        std::size_t waiting = 0;  // files at the back of `files` that still wait for a next start
        for (const QuvoSegment& segment : set_->segments) {
            for (const QuvoSlice& s : segment.slices) {
                if ((s.status == kSliceOpen || s.status == kSliceComplete) && IsSetTime(s.start) && IsSetTime(s.end)) {
                    // Fills in the bad files passed since the last usable slice. With 100 ms
                    // ticks, two bad files between a slice ending at 80 and one starting at 120
                    // both get 8000 and 12000. The start index cannot underflow, since waiting
                    // grows only when an entry is added.
                    for (std::size_t i = files.size() - waiting; i < files.size(); ++i) {
                        files[i].nextStart = s.start * clock_.length;
                    }
                    waiting = 0;
                    after = s.end * clock_.length;
                    continue;
                }
                const std::int32_t fault = s.status == kSlicePremature   ? DUSKEL_FILE_EMPTY
                                           : s.status == kSliceMalformed  ? DUSKEL_FILE_MALFORMED
                                           : s.status == kSliceUnopenable ? DUSKEL_FILE_UNOPENABLE
                                           : s.status == kSliceNoAnswer   ? DUSKEL_FILE_NO_ANSWER
                                                                          : 0;
                // Slices with any other status, such as an open one whose times are unset, are
                // skipped and leave the waiting entries waiting.
                if (fault == 0) {
                    continue;
                }
                // The 0.0 is the next start, and it remains if no usable slice follows. No range
                // of the request is applied, so the whole set is covered.
                files.push_back({after, 0.0, fault, s.path});
                ++waiting;
            }
        }
    }
    wire::EncodeBadFiles(out, files);
}

}  // namespace duskel::server
