// Conversion between the reader's header records and the byte images the index stores.
#include "index/header_images.h"

#include <bit>
#include <cstring>

namespace duskel {
namespace {

// Writes big-endian numbers into a fixed image, one field at a time.
class ImageWriter {
public:
    explicit ImageWriter(std::span<std::uint8_t> out) : out_(out) {}

    // The declared type of the argument picks the overload and with it the stored width. Changing
    // a record member's type therefore moves the fields after it in the image, and images already
    // stored would be read wrongly.
    void operator()(std::uint8_t v) { Put(v, 1); }
    void operator()(std::uint16_t v) { Put(v, 2); }
    void operator()(std::uint32_t v) { Put(v, 4); }
    // The value goes in as its two's complement bits: -2 is stored as FF FF FF FE.
    void operator()(std::int32_t v) { Put(static_cast<std::uint32_t>(v), 4); }
    void operator()(bool v) { Put(v ? 1 : 0, 1); }
    // Floating-point values are stored by bit pattern, not rounded or scaled: 1.0f becomes 3F 80
    // 00 00.
    void operator()(float v) { Put(std::bit_cast<std::uint32_t>(v), 4); }
    void operator()(double v) { Put(std::bit_cast<std::uint64_t>(v), 8); }
    // Raw bytes carry no length in the image, so the reader has to pass a span of the same size.
    void operator()(std::span<const std::uint8_t> bytes)
    {
        for (const std::uint8_t b : bytes) {
            Put(b, 1);
        }
    }
    // A field kept in the image as a number of type S.
    template <typename S, typename T>
    void As(const T& v)
    {
        (*this)(static_cast<S>(v));
    }

private:
    // Takes the lowest n bytes of v, most significant first. For v = 0x1234 and n = 2 the shifts
    // are 8 and 0, which gives 12 34.
    void Put(std::uint64_t v, std::size_t n)
    {
        // Bytes that would fall past the end of the image are dropped without a report, so a
        // longer field list needs an image type with room for it.
        for (std::size_t i = 0; i < n && pos_ < out_.size(); ++i, ++pos_) {
            out_[pos_] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
        }
    }
    std::span<std::uint8_t> out_;
    std::size_t pos_ = 0;
};

// Reads what ImageWriter wrote, through the same field lists.
class ImageReader {
public:
    explicit ImageReader(std::span<const std::uint8_t> in) : in_(in) {}

    void operator()(std::uint8_t& v) { v = static_cast<std::uint8_t>(Get(1)); }
    void operator()(std::uint16_t& v) { v = static_cast<std::uint16_t>(Get(2)); }
    void operator()(std::uint32_t& v) { v = static_cast<std::uint32_t>(Get(4)); }
    // The cast to 32 bits comes first so that the top stored bit becomes the sign: FF FF FF FE
    // reads back as -2.
    void operator()(std::int32_t& v) { v = static_cast<std::int32_t>(static_cast<std::uint32_t>(Get(4))); }
    void operator()(bool& v) { v = Get(1) != 0; }
    void operator()(float& v) { v = std::bit_cast<float>(static_cast<std::uint32_t>(Get(4))); }
    void operator()(double& v) { v = std::bit_cast<double>(Get(8)); }
    void operator()(std::span<std::uint8_t> bytes)
    {
        for (std::uint8_t& b : bytes) {
            b = static_cast<std::uint8_t>(Get(1));
        }
    }
    // Reads the stored width first and then converts to the member's own type. Writer and reader
    // get the same S because both run through one field list.
    template <typename S, typename T>
    void As(T& v)
    {
        S stored{};
        (*this)(stored);
        v = static_cast<T>(stored);
    }

private:
    // Builds the number from n bytes, most significant first. Past the end of the image, missing
    // bytes count as 0 but still shift: a two-byte read with only 12 left gives 0x1200.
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

// The field lists of the images: each is the one order of its image, for writing (a const
// record) and reading alike, so the two directions cannot drift apart.

template <typename Io, typename B>
void InfoFields(Io& io, B& b)
{
    // Two f64 and two f32 fill offsets 0 to 23, which puts byte24 at offset 24. With the four
    // single bytes and the four of `rest`, the block is 32 bytes long.
    io(b.low);
    io(b.high);
    io(b.scaleLow);
    io(b.scaleHigh);
    io(b.byte24);
    io(b.byte25);
    io(b.byte26);
    io(b.byte27);
    io(std::span(b.rest));
}

// Uses 28 of the 32 bytes (4 + 8 + 8 + 4 + 4); the last four stay 0.
template <typename Io, typename H>
void StartFields(Io& io, H& h)
{
    io(h.version);
    io(h.startTix);
    io(h.leadGap);
    io(h.timeSegment);
    io(h.historyByte);
}

// Uses 32 of the 40 bytes (4 + 8 + 8 + 4 + 4 + 4); the last eight stay 0.
template <typename Io, typename H>
void EndFields(Io& io, H& h)
{
    io(h.backOffset);
    io(h.endTime);
    io(h.trailingGap);
    io(h.messageBackOffset);
    io(h.endByte);
    io(h.batchBackOffset);
}

// The version text is not in this list; it travels beside the image in the index record.
template <typename Io, typename H>
void HistFields(Io& io, H& h)
{
    io(h.headerValue);
    io(std::span(h.identifier));
    io(h.headerFlag);
    io(h.baseYear);
    io(h.ticksPerSecond);
}

template <typename Io, typename D>
void GroupDefFields(Io& io, D& d)
{
    // Kept in 16 bits, so the image can hold counts from 0 to 65535. GroupDefFromIndex compares
    // this number with the points it is given.
    io.template As<std::uint16_t>(d.pointCount);
    io(d.interval1Ms);
    io(d.interval2Ms);
    io(d.hasSegHeader);
}

template <typename Io, typename S>
void SegOtherFields(Io& io, S& s)
{
    io(s.byte2);
    io(s.byte10);
    io(s.tzValue);
    io(s.tzFlag);
    io(std::span(s.ext));
    // The two range blocks take 24 bytes each (8 + 8 + 4 + 4).
    io(s.range1Low);
    io(s.range1High);
    io(s.scale1Low);
    io(s.scale1High);
    io(s.range2Low);
    io(s.range2High);
    io(s.scale2Low);
    io(s.scale2High);
}

template <typename Io, typename P>
void PointEntryFields(Io& io, P& p)
{
    // The record type is cast to 16 bits for the image and back to the member's own type on
    // reading.
    io.template As<std::uint16_t>(p.recordType);
    io(p.number);
    io(p.pointClass);
    io(p.pointByte);
    io(p.valueFormat);
    io(p.valueOffset);
}

// The two kept bytes put ainfo at offset 2 and binfo at offset 34, so 66 of the 88 bytes are used.
template <typename Io, typename P>
void PointDefinitionFields(Io& io, P& p)
{
    io(p.other.other1);
    io(p.other.other2);
    InfoFields(io, p.ainfo);
    InfoFields(io, p.binfo);
}

// The texts kept beside the images, as pairs of the reader's field and the index's; `copy`
// takes (reader field, index field) and copies in its direction.
template <typename S, typename I, typename Copy>
void SegTexts(S& s, I& i, Copy copy)
{
    copy(s.swversion, i.swversion);
    copy(s.instrument, i.instrument);
    copy(s.groupname, i.groupname);
    copy(s.batch, i.batch);
    copy(s.language, i.language);
    copy(s.country, i.country);
    copy(s.tzid, i.tzid);
    copy(s.tzdststart, i.tzdststart);
    copy(s.tzdstend, i.tzdstend);
}

template <typename P, typename I, typename Copy>
void PointTexts(P& p, I& i, Copy copy)
{
    copy(p.other.descriptor, i.descriptor);
    copy(p.other.units, i.units);
    copy(p.other.active, i.active);
    copy(p.other.inactive, i.inactive);
    copy(p.other.alarmTypes, i.alarmtypes);
}

// Both take the reader's field first, whichever way they copy. Using the wrong one on a const
// source does not compile, as the assignment would go to a const field.
const auto kToIndex = [](const auto& reader, auto& index) { index = reader; };
const auto kFromIndex = [](auto& reader, const auto& index) { reader = index; };

// An image made by `fields` from `record`.
template <typename Image, typename Record, typename Fields>
Image MakeImage(const Record& record, Fields fields)
{
    // The zeroed image matters: the writer touches only the bytes of its fields, and the rest of
    // the fixed size must be 0.
    Image image{};
    ImageWriter w(image);
    fields(w, record);
    return image;
}

// `record` read by `fields` from `image`.
template <typename Record, typename Image, typename Fields>
void ReadImage(const Image& image, Record& record, Fields fields)
{
    ImageReader r(image);
    // Only members named in the field list are assigned; others keep what the caller's record
    // held.
    fields(r, record);
}

}  // namespace

StartHeaderImage StartHeaderToImage(const QuvoStartHeader& h)
{
    // `auto& r` deduces a const record here and a mutable one when reading, which lets one field
    // list serve both directions.
    return MakeImage<StartHeaderImage>(h, [](auto& io, auto& r) { StartFields(io, r); });
}

QuvoStartHeader StartHeaderFromImage(const StartHeaderImage& image)
{
    QuvoStartHeader h;
    ReadImage(image, h, [](auto& io, auto& r) { StartFields(io, r); });
    return h;
}

EndHeaderImage EndHeaderToImage(const QuvoEndHeader& h)
{
    return MakeImage<EndHeaderImage>(h, [](auto& io, auto& r) { EndFields(io, r); });
}

QuvoEndHeader EndHeaderFromImage(const EndHeaderImage& image)
{
    QuvoEndHeader h;
    ReadImage(image, h, [](auto& io, auto& r) { EndFields(io, r); });
    return h;
}

IndexHistoryHeader HistHeaderToIndex(const QuvoHistHeader& h)
{
    IndexHistoryHeader out;
    out.version = h.versionText;
    out.image = MakeImage<decltype(out.image)>(h, [](auto& io, auto& r) { HistFields(io, r); });
    return out;
}

QuvoHistHeader HistHeaderFromIndex(const IndexHistoryHeader& in)
{
    QuvoHistHeader h;
    // An absent version reads as an empty text, so the reader's record does not tell the two
    // apart.
    h.versionText = in.version.value_or(std::u16string());
    ReadImage(in.image, h, [](auto& io, auto& r) { HistFields(io, r); });
    return h;
}

IndexSegmentHeader GroupDefToIndex(const QuvoGroupDef& def)
{
    IndexSegmentHeader out;
    out.groupdef = MakeImage<decltype(out.groupdef)>(def, [](auto& io, auto& r) { GroupDefFields(io, r); });
    out.other = MakeImage<decltype(out.other)>(def.seg, [](auto& io, auto& r) { SegOtherFields(io, r); });
    SegTexts(def.seg, out, kToIndex);
    for (const QuvoPointHeader& p : def.points) {
        IndexPointHeader ip;
        ip.entry = MakeImage<decltype(ip.entry)>(p, [](auto& io, auto& r) { PointEntryFields(io, r); });
        // This image already contains ainfo and binfo; they are stored again below as images of
        // their own.
        ip.definition = MakeImage<decltype(ip.definition)>(p, [](auto& io, auto& r) { PointDefinitionFields(io, r); });
        PointTexts(p, ip, kToIndex);
        // Tells GroupDefFromIndex that the separate info images are filled and may replace the
        // copies in the definition.
        ip.hasInfo = true;
        ip.ainfo = MakeImage<decltype(ip.ainfo)>(p.ainfo, [](auto& io, auto& r) { InfoFields(io, r); });
        ip.binfo = MakeImage<decltype(ip.binfo)>(p.binfo, [](auto& io, auto& r) { InfoFields(io, r); });
        out.points.push_back(std::move(ip));
    }
    return out;
}

// Works on a local record and moves it out at the end, so a false result leaves `def` in its
// default state, not half filled.
bool GroupDefFromIndex(const IndexSegmentHeader& in, QuvoGroupDef& def)
{
    def = QuvoGroupDef{};
    QuvoGroupDef out;
    ReadImage(in.groupdef, out, [](auto& io, auto& r) { GroupDefFields(io, r); });
    // Checked before any point is read. A stored count of 3 with two point rows, for instance,
    // means the set is incomplete.
    if (out.pointCount != in.points.size()) {
        return false;
    }
    ReadImage(in.other, out.seg, [](auto& io, auto& r) { SegOtherFields(io, r); });
    SegTexts(out.seg, in, kFromIndex);
    for (const IndexPointHeader& ip : in.points) {
        QuvoPointHeader p;
        ReadImage(ip.entry, p, [](auto& io, auto& r) { PointEntryFields(io, r); });
        ReadImage(ip.definition, p, [](auto& io, auto& r) { PointDefinitionFields(io, r); });
        // Must follow the definition, since the separate images overwrite the ainfo and binfo read
        // from it. Without them the definition's values stand.
        if (ip.hasInfo) {
            ReadImage(ip.ainfo, p.ainfo, [](auto& io, auto& r) { InfoFields(io, r); });
            ReadImage(ip.binfo, p.binfo, [](auto& io, auto& r) { InfoFields(io, r); });
        }
        PointTexts(p, ip, kFromIndex);
        out.points.push_back(std::move(p));
    }
    def = std::move(out);
    return true;
}

}  // namespace duskel
