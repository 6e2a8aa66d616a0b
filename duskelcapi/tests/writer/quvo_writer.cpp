// Writes ".quvo" history files for tests, samples and benchmarks (the system itself only reads them).
#include "quvo_writer.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace quvo_writer {

// High byte first, and only the low 16 bits of v are kept: 0x1234 becomes 12 34.
void PutU16(std::vector<uint8_t>& p, uint32_t v)
{
    p.push_back(static_cast<uint8_t>(v >> 8));
    p.push_back(static_cast<uint8_t>(v));
}

void PutU32(std::vector<uint8_t>& p, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) p.push_back(static_cast<uint8_t>(v >> s));
}

// Seven bits per byte, lowest group first, with the high bit set while more follow: 300 becomes AC
// 02. The loop tests after writing, so zero still takes one byte.
void PutVarint(std::vector<uint8_t>& p, uint64_t v)
{
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        p.push_back(b);
    } while (v);
}

// A zero unit ends the text, so a zero inside t would look like its end to whoever decodes it.
void PutText(std::vector<uint8_t>& p, const std::u16string& t)
{
    for (char16_t c : t) PutU16(p, c);
    PutU16(p, 0);
}

void PutDouble(std::vector<uint8_t>& p, double v)
{
    uint64_t b = 0;
    std::memcpy(&b, &v, 8);
    for (int s = 56; s >= 0; s -= 8) p.push_back(static_cast<uint8_t>(b >> s));
}

void PutFloat(std::vector<uint8_t>& p, float v)
{
    uint32_t b = 0;
    std::memcpy(&b, &v, 4);
    PutU32(p, b);
}

namespace {

// byte26 is left out here; the Writer constructor appends it at the end of the point record from
// version 36 on.
void PutInfo(std::vector<uint8_t>& p, const Info& i)
{
    p.push_back(i.byte27);
    PutDouble(p, i.low);
    PutDouble(p, i.high);
    PutFloat(p, i.scaleLow);
    PutFloat(p, i.scaleHigh);
    p.push_back(i.byte24);
    p.push_back(i.byte25);
}

// One count serves both lists: all descriptions come first, then all values in the same order.
void PutFields(std::vector<uint8_t>& p, const std::vector<Field>& fields)
{
    PutVarint(p, fields.size());
    for (const auto& f : fields) PutText(p, f.desc);
    for (const auto& f : fields) PutText(p, f.value);
}

// Bytes 254 and 255 open records, so inside a payload they become a pair starting with 254: 254 is
// written as 254 252 and 255 as 254 253. The sum counts the bytes as written, so a 255 adds 507 to
// it.
void PutEscaped(std::vector<uint8_t>& out, unsigned& sum, uint8_t b)
{
    if (b >= 254) {
        out.push_back(254);
        out.push_back(static_cast<uint8_t>(b - 2));
        sum += 254u + (b - 2u);
    } else {
        out.push_back(b);
        sum += b;
    }
}

}  // namespace

// Frames a payload as marker, escaped payload and checksum. The sum starts at 43 and includes the
// marker bytes. Type 281 with no payload gives 254 and 25, the sum is 43 + 254 + 25 = 322, and the
// last byte is 322 & 255 = 66.
std::vector<uint8_t> Writer::Record(int type, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> r;
    unsigned sum = 43;
    if (type == 508) {
        r.push_back(255);
        sum += 255;
    } else {
        // The limit of 507 keeps the second marker byte at 251 or below, so a marker cannot be
        // confused with the escape pairs 254 252 and 254 253.
        if (type < 256 || type > 507) throw std::invalid_argument("record type");
        r.push_back(254);
        r.push_back(static_cast<uint8_t>(type - 256));
        sum += 254u + static_cast<unsigned>(type - 256);
    }
    for (uint8_t b : payload) PutEscaped(r, sum, b);
    // The checksum byte may itself be 254 or 255 and needs escaping too, but its own bytes must
    // not alter the sum, so they are added to a throwaway.
    unsigned dummy = 0;
    PutEscaped(r, dummy, static_cast<uint8_t>(sum & 255u));
    return r;
}

void Writer::Emit(int type, const std::vector<uint8_t>& payload)
{
    lastRecord_ = static_cast<int64_t>(out_.size());
    std::vector<uint8_t> r = Record(type, payload);
    out_.insert(out_.end(), r.begin(), r.end());
}

// Writes the headers the options ask for and then lays out the value slots. Fields that depend on
// the version are appended behind the same checks throughout this class, so a changed check shifts
// the bytes that follow it in that record.
Writer::Writer(Options options) : opt_(std::move(options))
{
    interval_ = opt_.interval;
    const int v = opt_.version;
    // Start header, framed like any record (pinned: it carries a checksum).
    {
        std::vector<uint8_t> p{'Q', 'O', 'V', 0, static_cast<uint8_t>(v)};
        PutVarint(p, opt_.startTix);
        PutVarint(p, opt_.leadGap);
        PutU32(p, opt_.timeSegment);
        if (v >= 35) PutU32(p, opt_.historyByte);
        Emit(256, p);
    }
    if (opt_.writeHistHeader) {
        const HistHeader& h = opt_.hist;
        std::vector<uint8_t> p;
        PutText(p, h.versionText);
        PutVarint(p, h.headerValue);
        p.insert(p.end(), h.identifier.begin(), h.identifier.end());
        p.push_back(h.headerFlag);
        PutU16(p, h.baseYear);
        p.push_back(h.ticksPerSecond);
        Emit(258, p);
    }
    if (opt_.writeSegHeader) {
        const SegHeader& s = opt_.seg;
        std::vector<uint8_t> p;
        PutText(p, s.swversion);
        p.push_back(s.byte2);
        PutText(p, s.instrument);
        PutText(p, s.groupname);
        PutText(p, s.batch);
        PutU16(p, static_cast<uint32_t>(opt_.points.size()));
        // Two bits per point, four points to a byte, the first in the lowest bits: classes 1, 2,
        // 3, 0 give 1 + 8 + 48 = 0x39.
        for (std::size_t i = 0; i < opt_.points.size(); i += 4) {
            uint8_t b = 0;
            for (std::size_t j = 0; j < 4 && i + j < opt_.points.size(); ++j)
                b |= static_cast<uint8_t>((opt_.points[i + j].pointClass & 3) << (2 * j));
            p.push_back(b);
        }
        PutVarint(p, s.interval1);
        PutVarint(p, s.interval2);
        p.push_back(s.byte10);
        PutText(p, s.language);
        PutText(p, s.country);
        PutText(p, s.tzid);
        PutU32(p, s.tzValue);
        PutText(p, s.tzdststart);
        PutText(p, s.tzdstend);
        p.push_back(s.tzFlag);
        if (v >= 36) {
            p.insert(p.end(), s.ext.begin(), s.ext.end());
            PutDouble(p, s.range1Low);
            PutDouble(p, s.range1High);
            PutFloat(p, s.scale1Low);
            PutFloat(p, s.scale1High);
        }
        if (v >= 37) {
            PutDouble(p, s.range2Low);
            PutDouble(p, s.range2High);
            PutFloat(p, s.scale2Low);
            PutFloat(p, s.scale2High);
        }
        Emit(259, p);
        for (const Point& pt : opt_.points) {
            std::vector<uint8_t> q;
            PutU16(q, pt.number);
            q.push_back(pt.pointByte);
            PutInfo(q, pt.ainfo);
            PutInfo(q, pt.binfo);
            // The low four bits hold the width, 0x10 marks doubles and 0x40 a second value: a
            // float of width 4 with two values gives 0x44.
            q.push_back(static_cast<uint8_t>((pt.width & 0x0F) | (pt.doubles ? 0x10 : 0) | (pt.twoValues ? 0x40 : 0)));
            PutDouble(q, pt.offset);
            q.push_back(pt.other1);
            q.push_back(pt.other2);
            PutText(q, pt.descriptor);
            PutText(q, pt.units);
            PutText(q, pt.active);
            PutText(q, pt.inactive);
            q.push_back(static_cast<uint8_t>(pt.alarmTypes.size()));
            // Two alarm types share a byte, the earlier in the low half: 3, 5, 7 become 53 07. The
            // count written before tells whether the last high half is used.
            for (std::size_t i = 0; i < pt.alarmTypes.size(); i += 2) {
                uint8_t b = pt.alarmTypes[i] & 0x0F;
                if (i + 1 < pt.alarmTypes.size()) b |= static_cast<uint8_t>(pt.alarmTypes[i + 1] << 4);
                q.push_back(b);
            }
            if (v >= 36) {
                q.push_back(pt.ainfo.byte26);
                q.push_back(pt.binfo.byte26);
            }
            Emit(pt.recordType, q);
        }
    }
    // Slots are made even when no segment header is written. Their flat order, point by point, is
    // the order of State::values and of the values in reading and sample records; changing it
    // changes both.
    for (std::size_t p = 0; p < opt_.points.size(); ++p) {
        const Point& pt = opt_.points[p];
        for (int k = 0; k < pt.ValueCount(); ++k) {
            ValueSlot s;
            s.point = p;
            s.index = k;
            s.width = pt.width;
            s.doubles = pt.doubles;
            s.offset = pt.offset;
            values_.push_back(s);
        }
    }
    pointStatus_.assign(opt_.points.size(), 0);
}

// Adds the offset, takes the bits of the float or double and keeps only the top width bytes,
// cutting rather than rounding. As a float of width 2, 1.0 (3F800000) becomes 3F80. The width must
// be 1 to 8 for doubles and at most 4 for floats, or the shift goes out of range.
uint64_t Writer::Encode(const ValueSlot& slot, double value) const
{
    const double raw = value + slot.offset;
    uint64_t bits = 0;
    int size = 8;
    if (slot.doubles) {
        std::memcpy(&bits, &raw, 8);
    } else {
        float f = static_cast<float>(raw);
        uint32_t b = 0;
        std::memcpy(&b, &f, 4);
        bits = b;
        size = 4;
    }
    return bits >> (8 * (size - slot.width));
}

// Gives the value as it survives Encode, for comparing with what is read back: the lost low bytes
// return as zeros and the offset is taken off again. With offset 0, 1.1 in a float of width 2
// comes back as 1.09375. An index past the last slot throws.
double Writer::Stored(std::size_t valueIndex, double value) const
{
    const ValueSlot& s = values_.at(valueIndex);
    const uint64_t stored = Encode(s, value);
    if (s.doubles) {
        uint64_t bits = stored << (8 * (8 - s.width));
        double d = 0;
        std::memcpy(&d, &bits, 8);
        return d - s.offset;
    }
    uint32_t bits = static_cast<uint32_t>(stored << (8 * (4 - s.width)));
    float f = 0;
    std::memcpy(&f, &bits, 4);
    return static_cast<double>(f) - s.offset;
}

// Writes the full current state, from which the samples after it are differences. The first field
// is the distance back to the previous reading, or this record's own offset when it is the first.
void Writer::WriteReading(uint64_t blockTime, uint64_t lag)
{
    const int64_t here = static_cast<int64_t>(out_.size());
    std::vector<uint8_t> p;
    PutVarint(p, static_cast<uint64_t>(lastReading_ < 0 ? here : here - lastReading_));
    PutVarint(p, blockTime);
    PutVarint(p, interval_);
    PutVarint(p, lag);
    for (const ValueSlot& s : values_)
        for (int b = s.width - 1; b >= 0; --b) p.push_back(static_cast<uint8_t>(s.stored >> (8 * b)));
    // Three status bits per point, two points to a byte, the first in the low half; with an odd
    // count the last high half stays zero.
    for (std::size_t i = 0; i < pointStatus_.size(); i += 2) {
        uint8_t b = pointStatus_[i] & 7;
        if (i + 1 < pointStatus_.size()) b |= static_cast<uint8_t>((pointStatus_[i + 1] & 7) << 4);
        p.push_back(b);
    }
    for (const ValueSlot& s : values_) p.push_back(s.status);
    Emit(274, p);
    lastReading_ = here;
    readings_.push_back(here);
    inBlock_ = 0;
}

// Values or statuses missing from the initial state count as zero, and a missing value still goes
// through Encode, so its offset is applied. The clock starts at the first block time; the first
// sample then lies one interval later.
void Writer::Begin(const State& initial)
{
    for (std::size_t i = 0; i < values_.size(); ++i) {
        values_[i].stored = Encode(values_[i], i < initial.values.size() ? initial.values[i] : 0.0);
        values_[i].status = i < initial.valueStatus.size() ? initial.valueStatus[i] : 0;
    }
    for (std::size_t p = 0; p < pointStatus_.size(); ++p)
        pointStatus_[p] = p < initial.pointStatus.size() ? (initial.pointStatus[p] & 7) : 0;
    time_ = opt_.firstBlockTime;
    WriteReading(time_, 0);
    begun_ = true;
}

// The lag goes into the record's block time but does not move time_. The jump is only saved up for
// the next Sample, so jumps of 3 and 4 before one sample add up to 7.
void Writer::NewBlock(uint64_t jump, uint64_t lag)
{
    if (!begun_) throw std::logic_error("NewBlock before Begin");
    WriteReading(time_ + lag, lag);
    pendingJump_ += jump;
}

// Writes one sample as its difference from the state before it, then makes the new state current.
// Without an earlier Begin the first sample also supplies the opening reading, so its own record
// shows no change.
void Writer::Sample(const State& next)
{
    if (!begun_) Begin(next);
    // The new block must be written before any slot is updated: its reading has to hold the old
    // state that this sample's differences apply to.
    if (inBlock_ >= opt_.samplesPerBlock) NewBlock();
    const uint64_t jump = pendingJump_;
    pendingJump_ = 0;
    // A jump is a longer interval for one sample, undone at the end. With interval 10 and jump 30,
    // a record adds 30, time_ moves by 40, and a second record takes the 30 off again.
    if (jump != 0) SetInterval(interval_ + jump);
    time_ += interval_;
    const std::size_t nv = values_.size();
    std::vector<uint8_t> codes(nv, 0);
    std::vector<uint8_t> changeBytes;
    std::vector<uint8_t> nibbles;
    std::vector<uint8_t> statusBytes;
    std::vector<uint8_t> newStatus(nv, 0);
    for (std::size_t i = 0; i < nv; ++i) {
        ValueSlot& s = values_[i];
        const uint64_t stored = Encode(s, i < next.values.size() ? next.values[i] : 0.0);
        // The XOR leaves zeros where nothing changed, and n counts the low bytes up to the highest
        // changed one. Going from 3F80 to 3F8C gives 000C, so n is 1 and only 0C is written.
        const uint64_t diff = stored ^ s.stored;
        int n = 0;
        while (n < 8 && (diff >> (8 * n)) != 0) ++n;
        // Three bits hold the length, since bit 8 of the code is the status flag. Width 8 has nine
        // possible lengths, so a one-byte change is padded to two and codes 1 to 7 stand for 2 to
        // 8 bytes.
        if (s.width == 8 && n == 1) n = 2;
        const int c = (s.width == 8 && n > 0) ? n - 1 : n;
        codes[i] = static_cast<uint8_t>(c);
        for (int b = n - 1; b >= 0; --b) changeBytes.push_back(static_cast<uint8_t>(diff >> (8 * b)));
        s.stored = stored;
        newStatus[i] = i < next.valueStatus.size() ? next.valueStatus[i] : 0;
    }
    // Status flags: value 0 through the point's nibble, value 1 through its change code.
    std::vector<bool> byteFlag(nv, false);
    std::vector<uint8_t> pointNibbles;
    for (std::size_t i = 0; i < nv; ++i) {
        ValueSlot& s = values_[i];
        const bool statusChanged = newStatus[i] != s.status;
        if (s.index == 0) {
            const uint8_t ps = s.point < next.pointStatus.size() ? (next.pointStatus[s.point] & 7) : 0;
            const uint8_t toggle = ps ^ pointStatus_[s.point];
            // The nibble carries the toggled point status bits, plus 8 if the value's own status
            // changed. A point status going from 1 to 3 with the value status unchanged gives 2.
            if (toggle != 0 || statusChanged) {
                codes[i] |= 8;
                pointNibbles.push_back(static_cast<uint8_t>(toggle | (statusChanged ? 8 : 0)));
            }
            pointStatus_[s.point] = ps;
        } else if (statusChanged) {
            codes[i] |= 8;
        }
        byteFlag[i] = statusChanged;
    }
    std::vector<uint8_t> p;
    // The codes go first because they tell how many change bytes, nibbles and status bytes follow,
    // in that order.
    for (std::size_t i = 0; i < nv; i += 2) {
        uint8_t b = codes[i];
        if (i + 1 < nv) b |= static_cast<uint8_t>(codes[i + 1] << 4);
        p.push_back(b);
    }
    p.insert(p.end(), changeBytes.begin(), changeBytes.end());
    for (std::size_t k = 0; k < pointNibbles.size(); k += 2) {
        uint8_t b = pointNibbles[k];
        if (k + 1 < pointNibbles.size()) b |= static_cast<uint8_t>(pointNibbles[k + 1] << 4);
        p.push_back(b);
    }
    for (std::size_t i = 0; i < nv; ++i) {
        if (!byteFlag[i]) continue;
        // Status bytes are differences too: 1 to 5 writes 4. The old status is replaced only here,
        // because the flag loop above still compares against it.
        p.push_back(static_cast<uint8_t>(newStatus[i] ^ values_[i].status));
        values_[i].status = newStatus[i];
    }
    // A sample with no values still needs its checksum byte after the marker; the empty
    // change-code part makes the payload only that byte.
    Emit(508, p);
    ++inBlock_;
    if (jump != 0) SetInterval(interval_ - jump);
}

// The varint has no sign, so the direction is in the record type: 272 for longer or equal, 273 for
// shorter.
void Writer::SetInterval(uint64_t interval)
{
    std::vector<uint8_t> p;
    if (interval >= interval_) {
        PutVarint(p, interval - interval_);
        Emit(272, p);
    } else {
        PutVarint(p, interval_ - interval);
        Emit(273, p);
    }
    interval_ = interval;
}

void Writer::Break()
{
    Emit(281, {});
}

void Writer::Message(const std::vector<uint8_t>& raw, uint32_t category)
{
    MessageAt(time_, raw, category);
}

// From version 34 on, each message holds the distance back to the one before it, with 0 for the
// first. The offset is taken before Emit, which grows the output.
void Writer::MessageAt(uint64_t time, const std::vector<uint8_t>& raw, uint32_t category)
{
    const int64_t here = static_cast<int64_t>(out_.size());
    std::vector<uint8_t> p;
    PutVarint(p, time);
    PutVarint(p, raw.size());
    p.insert(p.end(), raw.begin(), raw.end());
    if (opt_.version >= 34) {
        PutVarint(p, static_cast<uint64_t>(lastMessage_ < 0 ? 0 : here - lastMessage_));
        PutVarint(p, category);
    }
    Emit(280, p);
    lastMessage_ = here;
}

void Writer::MessagePointer()
{
    // A pointer has nothing to say before the first message; readers take 0 as malformed.
    if (lastMessage_ < 0) throw std::logic_error("message pointer without a message");
    const int64_t here = static_cast<int64_t>(out_.size());
    std::vector<uint8_t> p;
    // Counts back from the start of this record to the start of the last message. lastMessage_
    // stays put, so later messages and pointers still refer to that message.
    PutVarint(p, static_cast<uint64_t>(here - lastMessage_));
    Emit(285, p);
}

// This record stores no distance back, but it becomes the target of the distance in the next batch
// end or phase, from version 64 on.
void Writer::BatchStart(uint64_t time, const std::u16string& by, const std::vector<Field>& fields)
{
    const int64_t here = static_cast<int64_t>(out_.size());
    std::vector<uint8_t> p;
    PutVarint(p, time);
    PutText(p, by);
    PutFields(p, fields);
    Emit(282, p);
    lastBatch_ = here;
}

void Writer::BatchEnd(uint64_t time, const std::u16string& by)
{
    const int64_t here = static_cast<int64_t>(out_.size());
    std::vector<uint8_t> p;
    PutVarint(p, time);
    PutText(p, by);
    if (opt_.version >= 64) PutVarint(p, static_cast<uint64_t>(lastBatch_ < 0 ? 0 : here - lastBatch_));
    Emit(283, p);
    lastBatch_ = here;
}

void Writer::BatchPhase(uint64_t time, uint16_t phaseno, const std::u16string& name, const std::u16string& by)
{
    const int64_t here = static_cast<int64_t>(out_.size());
    std::vector<uint8_t> p;
    PutVarint(p, time);
    PutU16(p, phaseno);
    PutText(p, name);
    PutText(p, by);
    if (opt_.version >= 64) PutVarint(p, static_cast<uint64_t>(lastBatch_ < 0 ? 0 : here - lastBatch_));
    Emit(286, p);
    lastBatch_ = here;
}

// Like BatchStart, it stores no distance back yet moves lastBatch_. The phase arguments are
// dropped below version 64.
void Writer::BatchRecord(uint8_t startFlag, uint64_t time, uint32_t timeseg, const std::u16string& by,
    const std::vector<Field>& fields, uint16_t phaseno, uint64_t phaseptime, const std::u16string& phasename,
    const std::u16string& phaseby)
{
    const int64_t here = static_cast<int64_t>(out_.size());
    std::vector<uint8_t> p;
    p.push_back(startFlag);
    PutVarint(p, time);
    PutU32(p, timeseg);
    PutText(p, by);
    PutFields(p, fields);
    if (opt_.version >= 64) {
        PutU16(p, phaseno);
        PutVarint(p, phaseptime);
        PutText(p, phasename);
        PutText(p, phaseby);
    }
    Emit(284, p);
    lastBatch_ = here;
}

// Adds the bytes without marker, escaping or checksum. Later distances still come out right, since
// they are taken from the output size.
void Writer::Raw(const std::vector<uint8_t>& bytes)
{
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void Writer::Finish(uint64_t trailingGap, int endByte)
{
    // time_ counts from the start time, while the end record takes the sum of the two.
    FinishAt(opt_.startTix + time_, trailingGap, endByte);
}

// Stores the distances back to the last reading, message and batch record as the version allows; 0
// means there was none.
void Writer::FinishAt(uint64_t endTime, uint64_t trailingGap, int endByte)
{
    const int64_t here = static_cast<int64_t>(out_.size());
    std::vector<uint8_t> p;
    PutVarint(p, static_cast<uint64_t>(lastReading_ < 0 ? 0 : here - lastReading_));
    PutVarint(p, endTime);
    PutVarint(p, trailingGap);
    if (opt_.version >= 34) PutVarint(p, static_cast<uint64_t>(lastMessage_ < 0 ? 0 : here - lastMessage_));
    if (opt_.version >= 35) p.push_back(static_cast<uint8_t>(endByte));
    if (opt_.version >= 64) PutVarint(p, static_cast<uint64_t>(lastBatch_ < 0 ? 0 : here - lastBatch_));
    Emit(257, p);
}

bool Writer::Save(const std::string& path) const
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(out_.data(), 1, out_.size(), f) == out_.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // because buffered bytes may fail only then.
    return std::fclose(f) == 0 && ok;
}

// Fixed-width upper-case hex, each number masked to its digits so the length cannot vary: T,
// 0x1234, 0, 1, 10 gives T_001234000100000A.quvo. An empty prefix also drops the underscore.
std::string FileName(const std::string& prefix, uint32_t inst1, uint32_t quvosn, uint32_t groupno, uint32_t seqno)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%06X%02X%02X%06X.quvo", inst1 & 0xFFFFFFu, quvosn & 0xFFu, groupno & 0xFFu,
        seqno & 0xFFFFFFu);
    return prefix.empty() ? std::string(buf) : prefix + "_" + buf;
}

}  // namespace quvo_writer
