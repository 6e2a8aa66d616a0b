// Conversion between the reader's header records and the byte images the index stores.
#include "index/header_images.h"

#include <bit>
#include <cstring>

namespace duskel {
namespace {

// Writes big-endian numbers into a fixed image.
class ImageWriter {
public:
    explicit ImageWriter(std::span<std::uint8_t> out) : out_(out) {}

    void U8(std::uint8_t v) { Put(v, 1); }
    void U16(std::uint16_t v) { Put(v, 2); }
    void U32(std::uint32_t v) { Put(v, 4); }
    void I32(std::int32_t v) { Put(static_cast<std::uint32_t>(v), 4); }
    void F32(float v) { Put(std::bit_cast<std::uint32_t>(v), 4); }
    void F64(double v) { Put(std::bit_cast<std::uint64_t>(v), 8); }
    void Bytes(const std::uint8_t* p, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            U8(p[i]);
        }
    }

private:
    void Put(std::uint64_t v, std::size_t n)
    {
        for (std::size_t i = 0; i < n && pos_ < out_.size(); ++i, ++pos_) {
            out_[pos_] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
        }
    }
    std::span<std::uint8_t> out_;
    std::size_t pos_ = 0;
};

class ImageReader {
public:
    explicit ImageReader(std::span<const std::uint8_t> in) : in_(in) {}

    std::uint8_t U8() { return static_cast<std::uint8_t>(Get(1)); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Get(2)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Get(4)); }
    std::int32_t I32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(Get(4))); }
    float F32() { return std::bit_cast<float>(static_cast<std::uint32_t>(Get(4))); }
    double F64() { return std::bit_cast<double>(Get(8)); }
    void Bytes(std::uint8_t* p, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            p[i] = U8();
        }
    }

private:
    std::uint64_t Get(std::size_t n)
    {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            v <<= 8;
            if (pos_ < in_.size()) {
                v |= in_[pos_++];
            }
        }
        return v;
    }
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
};

void PutInfo(ImageWriter& w, const QuvoInfoBlock& b)
{
    w.F64(b.low);
    w.F64(b.high);
    w.F32(b.scaleLow);
    w.F32(b.scaleHigh);
    w.U8(b.byte24);
    w.U8(b.byte25);
    w.U8(b.byte26);
    w.U8(b.byte27);
    w.Bytes(b.rest, sizeof b.rest);
}

QuvoInfoBlock GetInfo(ImageReader& r)
{
    QuvoInfoBlock b;
    b.low = r.F64();
    b.high = r.F64();
    b.scaleLow = r.F32();
    b.scaleHigh = r.F32();
    b.byte24 = r.U8();
    b.byte25 = r.U8();
    b.byte26 = r.U8();
    b.byte27 = r.U8();
    r.Bytes(b.rest, sizeof b.rest);
    return b;
}

std::array<std::uint8_t, kInfoBlockSize> InfoImage(const QuvoInfoBlock& b)
{
    std::array<std::uint8_t, kInfoBlockSize> image{};
    ImageWriter w(image);
    PutInfo(w, b);
    return image;
}

}  // namespace

StartHeaderImage StartHeaderToImage(const QuvoStartHeader& h)
{
    StartHeaderImage image{};
    ImageWriter w(image);
    w.I32(h.version);
    w.F64(h.startTix);
    w.F64(h.leadGap);
    w.U32(h.timeSegment);
    w.U32(h.historyByte);
    return image;
}

QuvoStartHeader StartHeaderFromImage(const StartHeaderImage& image)
{
    ImageReader r(image);
    QuvoStartHeader h;
    h.version = r.I32();
    h.startTix = r.F64();
    h.leadGap = r.F64();
    h.timeSegment = r.U32();
    h.historyByte = r.U32();
    return h;
}

EndHeaderImage EndHeaderToImage(const QuvoEndHeader& h)
{
    EndHeaderImage image{};
    ImageWriter w(image);
    w.I32(h.backOffset);
    w.F64(h.endTime);
    w.F64(h.trailingGap);
    w.I32(h.messageBackOffset);
    w.I32(h.endByte);
    w.I32(h.batchBackOffset);
    return image;
}

QuvoEndHeader EndHeaderFromImage(const EndHeaderImage& image)
{
    ImageReader r(image);
    QuvoEndHeader h;
    h.backOffset = r.I32();
    h.endTime = r.F64();
    h.trailingGap = r.F64();
    h.messageBackOffset = r.I32();
    h.endByte = r.I32();
    h.batchBackOffset = r.I32();
    return h;
}

IndexHistoryHeader HistHeaderToIndex(const QuvoHistHeader& h)
{
    IndexHistoryHeader out;
    out.version = h.versionText;
    ImageWriter w(out.image);
    w.I32(h.headerValue);
    w.Bytes(h.identifier.data(), h.identifier.size());
    w.U8(h.headerFlag);
    w.U16(h.baseYear);
    w.U8(h.ticksPerSecond);
    return out;
}

QuvoHistHeader HistHeaderFromIndex(const IndexHistoryHeader& in)
{
    QuvoHistHeader h;
    h.versionText = in.version.value_or(std::u16string());
    ImageReader r(in.image);
    h.headerValue = r.I32();
    r.Bytes(h.identifier.data(), h.identifier.size());
    h.headerFlag = r.U8();
    h.baseYear = r.U16();
    h.ticksPerSecond = r.U8();
    return h;
}

IndexSegmentHeader GroupDefToIndex(const QuvoGroupDef& def)
{
    IndexSegmentHeader out;
    {
        ImageWriter w(out.groupdef);
        w.U16(def.pointCount);
        w.F64(def.interval1Ms);
        w.F64(def.interval2Ms);
        w.U8(def.hasSegHeader ? 1 : 0);
    }
    const QuvoSegHeader& s = def.seg;
    {
        ImageWriter w(out.other);
        w.U8(s.byte2);
        w.U8(s.byte10);
        w.U32(s.tzValue);
        w.U8(s.tzFlag);
        w.Bytes(s.ext.data(), s.ext.size());
        w.F64(s.range1Low);
        w.F64(s.range1High);
        w.F32(s.scale1Low);
        w.F32(s.scale1High);
        w.F64(s.range2Low);
        w.F64(s.range2High);
        w.F32(s.scale2Low);
        w.F32(s.scale2High);
    }
    out.swversion = s.swversion;
    out.instrument = s.instrument;
    out.groupname = s.groupname;
    out.batch = s.batch;
    out.language = s.language;
    out.country = s.country;
    out.tzid = s.tzid;
    out.tzdststart = s.tzdststart;
    out.tzdstend = s.tzdstend;
    for (const QuvoPointHeader& p : def.points) {
        IndexPointHeader ip;
        {
            ImageWriter w(ip.entry);
            w.U16(static_cast<std::uint16_t>(p.recordType));
            w.U16(p.number);
            w.U8(p.pointClass);
            w.U8(p.pointByte);
            w.U8(p.valueFormat);
            w.F64(p.valueOffset);
        }
        {
            ImageWriter w(ip.definition);
            w.U8(p.other.other1);
            w.U8(p.other.other2);
            PutInfo(w, p.ainfo);
            PutInfo(w, p.binfo);
        }
        ip.descriptor = p.other.descriptor;
        ip.units = p.other.units;
        ip.active = p.other.active;
        ip.inactive = p.other.inactive;
        ip.alarmtypes = p.other.alarmTypes;
        ip.hasInfo = true;
        ip.ainfo = InfoImage(p.ainfo);
        ip.binfo = InfoImage(p.binfo);
        out.points.push_back(std::move(ip));
    }
    return out;
}

bool GroupDefFromIndex(const IndexSegmentHeader& in, QuvoGroupDef& def)
{
    def = QuvoGroupDef{};
    QuvoGroupDef out;
    {
        ImageReader r(in.groupdef);
        out.pointCount = r.U16();
        out.interval1Ms = r.F64();
        out.interval2Ms = r.F64();
        out.hasSegHeader = r.U8() != 0;
    }
    if (out.pointCount != in.points.size()) {
        return false;
    }
    QuvoSegHeader& s = out.seg;
    {
        ImageReader r(in.other);
        s.byte2 = r.U8();
        s.byte10 = r.U8();
        s.tzValue = r.U32();
        s.tzFlag = r.U8();
        r.Bytes(s.ext.data(), s.ext.size());
        s.range1Low = r.F64();
        s.range1High = r.F64();
        s.scale1Low = r.F32();
        s.scale1High = r.F32();
        s.range2Low = r.F64();
        s.range2High = r.F64();
        s.scale2Low = r.F32();
        s.scale2High = r.F32();
    }
    s.swversion = in.swversion;
    s.instrument = in.instrument;
    s.groupname = in.groupname;
    s.batch = in.batch;
    s.language = in.language;
    s.country = in.country;
    s.tzid = in.tzid;
    s.tzdststart = in.tzdststart;
    s.tzdstend = in.tzdstend;
    for (const IndexPointHeader& ip : in.points) {
        QuvoPointHeader p;
        {
            ImageReader r(ip.entry);
            p.recordType = r.U16();
            p.number = r.U16();
            p.pointClass = r.U8();
            p.pointByte = r.U8();
            p.valueFormat = r.U8();
            p.valueOffset = r.F64();
        }
        {
            ImageReader r(ip.definition);
            p.other.other1 = r.U8();
            p.other.other2 = r.U8();
            p.ainfo = GetInfo(r);
            p.binfo = GetInfo(r);
        }
        if (ip.hasInfo) {
            ImageReader a(ip.ainfo);
            p.ainfo = GetInfo(a);
            ImageReader b(ip.binfo);
            p.binfo = GetInfo(b);
        }
        p.other.descriptor = ip.descriptor;
        p.other.units = ip.units;
        p.other.active = ip.active;
        p.other.inactive = ip.inactive;
        p.other.alarmTypes = ip.alarmtypes;
        out.points.push_back(std::move(p));
    }
    def = std::move(out);
    return true;
}

}  // namespace duskel
