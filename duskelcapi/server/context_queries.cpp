// The queries of a context that leave its position alone: the header, group and point
// descriptions at the position, time conversions, file information, instrument names and the
// batch text search.
#include "server/context.h"

#include "index/header_images.h"
#include "server/file_sets.h"
#include "server/folder_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace duskel::server {
namespace {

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

const QuvoGroupDef* CurrentGroupDef(const QuvoSetReader* reader, const QuvoFileSet& set)
{
    if (reader != nullptr && reader->GroupDef() != nullptr) {
        return reader->GroupDef();
    }
    for (const QuvoSegment& s : set.segments) {
        if (s.groupDef) {
            return s.groupDef.get();
        }
    }
    return nullptr;
}

}  // namespace

void Context::HistoryHeader(wire::ReplyWriter& out)
{
    if (const int rc = PrepareRead(); rc != 0) {
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return;
    }
    if (!Positioned(out)) {
        return;
    }
    const std::shared_ptr<QuvoHistHeader>& hist = fileSet_->set.hist;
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

const QuvoGroupDef* Context::PositionedGroupDef(wire::ReplyWriter& out)
{
    if (const int rc = PrepareRead(); rc != 0) {
        out.SetStatus(static_cast<std::uint8_t>(rc));
        return nullptr;
    }
    if (!Positioned(out)) {
        return nullptr;
    }
    const QuvoGroupDef* def = CurrentGroupDef(cur_.reader.get(), fileSet_->set);
    if (def == nullptr) {
        out.SetStatus(wire::status::kNotPositioned);
    }
    return def;
}

void Context::GroupDefinition(wire::ReplyWriter& out)
{
    const QuvoGroupDef* def = PositionedGroupDef(out);
    if (def == nullptr) {
        return;
    }
    wire::GroupDefinitionReply g;
    std::size_t count = def->points.size();
    if (sel_.pointLimit >= 0 && static_cast<std::size_t>(sel_.pointLimit) < count) {
        count = static_cast<std::size_t>(sel_.pointLimit);
    }
    g.pointCount = static_cast<std::uint16_t>(std::min<std::size_t>(count, 0xFFFF));
    std::size_t alarms = 0;
    for (const QuvoPointHeader& p : def->points) {
        alarms += p.other.alarmTypes.size();
    }
    g.alarmTypeTotal = static_cast<std::uint16_t>(std::min<std::size_t>(alarms, 0xFFFF));
    g.interval1 = def->interval1Ms;
    g.interval2 = def->interval2Ms;
    g.segmentHeaderFlag = def->hasSegHeader ? kStepReached : kStepGoOn;
    wire::EncodeGroupDefinition(out, g);
}

void Context::SegmentHeader(wire::ReplyWriter& out)
{
    const QuvoGroupDef* def = PositionedGroupDef(out);
    if (def == nullptr) {
        return;
    }
    const QuvoSegHeader& s = def->seg;
    wire::SegmentHeaderReply r;
    r.swversion = s.swversion;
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

void Context::PointHeader(const Request& req, wire::ReplyWriter& out, bool secondPart)
{
    const QuvoGroupDef* def = PositionedGroupDef(out);
    if (def == nullptr) {
        return;
    }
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

void Context::HistorySummary(wire::ReplyWriter& out)
{
    Refresh();
    std::string text = "\nHISTORY SUMMARY\n";
    long total = 0;
    if (fileSet_ != nullptr) {
        char line[160];
        for (const QuvoSegment& segment : fileSet_->set.segments) {
            text += "    Segment\n";
            for (const QuvoSlice& s : segment.slices) {
                ++total;
                std::snprintf(line, sizeof line, "        Slice %ld        ", static_cast<long>(s.seqno));
                text += line;
                if (s.status == kSliceMalformed || s.status == kSliceUnopenable) {
                    text += "INVALID\n";
                } else if (s.status == kSlicePremature) {
                    text += "PREMATURE\n";
                } else {
                    std::snprintf(line, sizeof line, "Ptix: %.0f to %.0f offset %.0f\n", s.start, s.end, s.shift);
                    text += line;
                }
            }
        }
    }
    char last[64];
    std::snprintf(last, sizeof last, "Total slices: %ld\n\n", total);
    text += last;
    out.Bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// ---- Time conversions and files -----------------------------------------------------------

void Context::TimeFromPtime(const Request& req, wire::ReplyWriter& out)
{
    Refresh();
    if (fileSet_ == nullptr || tickLength_ <= 0) {
        out.SetStatus(wire::status::kNotPositioned);
        return;
    }
    const double ptime = req.Time(wire::kReqArgs);
    const double t = Tick(ptime);
    out.SetResultTime(4, PtimeToTime(fileSet_->set, t) * tickLength_ + (ptime - t * tickLength_));
}

void Context::PtimeFromTime(const Request& req, wire::ReplyWriter& out)
{
    Refresh();
    if (fileSet_ == nullptr || tickLength_ <= 0) {
        out.SetStatus(wire::status::kNotPositioned);
        return;
    }
    bool notFound = false;
    const double result = TimeToPtime(fileSet_->set, req.Byte(wire::kReqMatchFlag) != 0,
                                      req.Time(wire::kReqArgs) / tickLength_,
                                      req.Time(wire::kReqSecondTime) / tickLength_, notFound) *
                          tickLength_;
    if (result < 0) {
        out.SetStatus(wire::status::kNotFound);
        return;
    }
    out.SetResultTime(4, result);
}

void Context::PtimesFromTime(const Request& req, wire::ReplyWriter& out)
{
    Refresh();
    if (fileSet_ == nullptr || tickLength_ <= 0) {
        out.SetStatus(wire::status::kNotPositioned);
        return;
    }
    std::vector<double> ptimes = TimeToPtimes(fileSet_->set, req.Time(wire::kReqArgs) / tickLength_);
    for (double& p : ptimes) {
        p *= tickLength_;
    }
    wire::EncodePtimes(out, ptimes);
}

void Context::PtimeMinusDuration(const Request& req, wire::ReplyWriter& out)
{
    Refresh();
    if (fileSet_ == nullptr || tickLength_ <= 0) {
        out.SetStatus(wire::status::kNotPositioned);
        return;
    }
    const double result = duskel::PtimeMinusDuration(fileSet_->set, Tick(req.Time(wire::kReqArgs)),
                                                     Tick(req.Time(wire::kReqSecondTime)));
    out.SetResultTime(4, result * tickLength_);
}

void Context::FileInfo(const Request& req, wire::ReplyWriter& out)
{
    std::vector<wire::FileEntry> files;
    if (fileSet_ != nullptr && tickLength_ > 0) {
        const double from = Tick(req.Time(wire::kReqArgs));
        const double to = Tick(req.Time(wire::kReqSecondTime));
        for (const QuvoSegment& segment : fileSet_->set.segments) {
            for (const QuvoSlice& s : segment.slices) {
                if (!IsSetTime(s.start) || !IsSetTime(s.end)) {
                    continue;  // never read: no times to compare
                }
                if (s.end > from && s.start < to) {
                    files.push_back({s.start * tickLength_, s.end * tickLength_, s.path});
                }
            }
        }
    }
    wire::EncodeFileList(out, files);
}

// ---- Index-only requests ------------------------------------------------------------------

void Context::InstrumentName(const Request& req, wire::ReplyWriter& out)
{
    if (!HasIndex()) {
        out.SetStatus(wire::status::kNotFound);
        return;
    }
    std::array<char16_t, kIndexNameUnits> name{};
    if (!holder_->index->GetInstrumentName(req.U32(wire::kReqArgs), name.data(), name.size())) {
        out.SetStatus(wire::status::kUnknownHandle);
        return;
    }
    name.back() = u'\0';
    out.Text(std::u16string_view(name.data()));
}

void Context::SearchText(const Request& req, wire::ReplyWriter& out)
{
    if (!HasIndex()) {
        out.SetStatus(wire::status::kBadRequest);
        return;
    }
    CloseRead();
    if (req.payload.size() > 2 * wire::kMaxRequestTextUnits) {
        out.SetStatus(wire::status::kNoMemory);
        return;
    }
    const std::u16string text = wire::DecodeTextPayload(req.payload);
    if (text.empty()) {
        out.SetStatus(wire::status::kUnknownHandle);
        return;
    }
    const std::uint16_t maximum = req.U16(wire::kReqArgs + 6);
    std::vector<BatchTextHit> found;
    const int count = holder_->index->SearchBatchText(static_cast<int>(req.U32(wire::kReqArgs)), text,
                                                      req.U16(wire::kReqArgs + 4), maximum, found);
    std::vector<wire::SearchHit> hits;
    hits.reserve(found.size());
    for (const BatchTextHit& h : found) {
        wire::SearchHit hit;
        hit.word = static_cast<std::uint32_t>(h.reserved1);
        hit.ptime = h.ptime;
        hit.clockTime = h.clock_time;
        hit.endPtime = h.endptime;
        hit.endClockTime = h.endclock_time;
        hit.actionedby = h.actionedby;
        hit.endActionedby = h.endactionedby.value_or(u"");
        hit.fieldDesc = h.fielddesc;
        hit.fieldValue = h.fielddata;
        hit.inst1 = h.inst1;
        hit.inst2 = h.inst2;
        hit.procr = h.procr;
        hit.redundancy = h.redundancy;
        hit.groupno = h.groupno;
        hit.instrument.assign(h.instrumentname.data(),
                              std::find(h.instrumentname.begin(), h.instrumentname.end(), u'\0'));
        hit.groupname.assign(h.groupname.data(), std::find(h.groupname.begin(), h.groupname.end(), u'\0'));
        hits.push_back(std::move(hit));
    }
    wire::EncodeSearchHits(out, count, hits, maximum != 0);
}

}  // namespace duskel::server
