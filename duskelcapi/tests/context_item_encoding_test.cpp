// A forward read encodes its item straight from the reader's record; the bytes must be those of
// the record copied into a reply item and encoded from there, whatever the item's shape.
#include "protocol/records.h"
#include "server/context_read.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace duskel::server {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <typename F>
Bytes Payload(F&& write)
{
    Bytes buf(1 << 16, 0);
    wire::ReplyWriter w(buf.data(), buf.size());
    write(w);
    EXPECT_TRUE(w.Finish().empty());
    const std::size_t n = wire::GetU24(buf.data());
    return Bytes(buf.begin() + 16, buf.begin() + 16 + static_cast<std::ptrdiff_t>(n));
}

// A record of `counts.size()` points with the given value counts, values and statuses that
// differ from point to point.
QuvoItem Record(const std::vector<std::uint8_t>& counts)
{
    QuvoItem r;
    r.time = 1234;
    r.historyByte = 0x1A5;  // only the low byte travels
    r.samples = 3;
    r.pointCount = static_cast<std::uint16_t>(counts.size());
    for (std::size_t p = 0; p < counts.size(); ++p) {
        QuvoItemPoint pt;
        pt.firstValue = static_cast<std::uint32_t>(r.values.size());
        pt.valueCount = counts[p];
        pt.statusBits[p % 3] = 1;
        r.points.push_back(pt);
        for (std::uint8_t k = 0; k < counts[p]; ++k) {
            QuvoItemValue v;
            v.value = p % 4 == 3 ? std::numeric_limits<double>::quiet_NaN() : -1.5 * static_cast<double>(p) + k;
            v.status = static_cast<std::uint8_t>((p + k) % 3 == 0 ? 9 : 0);
            r.values.push_back(v);
        }
    }
    r.pointCountersSet = false;
    return r;
}

struct Shape {
    std::string name;
    std::vector<std::uint8_t> counts;
    int pointLimit = -1;
    void (*touch)(QuvoItem& record, wire::Item& gathered) = nullptr;
};

TEST(ContextItemEncoding, RecordEncodesAsItsCopyInAReplyItem)
{
    const std::vector<Shape> shapes = {
        {"plain", {1, 1, 1, 1, 1}, -1, nullptr},
        {"two values and none", {2, 0, 1, 2}, -1, nullptr},
        {"no points", {}, -1, nullptr},
        {"point limit", {1, 2, 1, 1}, 2, nullptr},
        {"point limit zero", {1, 1}, 0, nullptr},
        {"point limit above count", {1, 1}, 9, nullptr},
        {"counters", {1, 1, 1}, -1,
         [](QuvoItem& r, wire::Item&) {
             r.segmentChanges = 1;
             r.sliceChanges = 2;
             r.sliceGaps = 3;
             r.layoutChanges = 4;
             r.breaks = 5;
         }},
        {"flags", {1, 1}, -1,
         [](QuvoItem& r, wire::Item&) {
             r.breakFlag = 1;
             r.setEndFlag = 1;
         }},
        {"toggle", {1, 2, 1}, -1,
         [](QuvoItem& r, wire::Item&) {
             r.points[1].toggles[2] = 7;
             r.pointCountersSet = true;
         }},
        {"status change behind the point limit", {1, 2, 1}, 1,
         [](QuvoItem& r, wire::Item&) {
             r.values[r.points[2].firstValue].statusChanges = 1;
             r.pointCountersSet = true;
         }},
        {"counters may be set but are not", {1, 1, 1}, -1, [](QuvoItem& r, wire::Item&) { r.pointCountersSet = true; }},
        {"messages", {1, 1}, -1,
         [](QuvoItem&, wire::Item& g) {
             wire::MessageRecord m;
             m.ptime = 5000;
             m.category = 4;
             m.raw = {1, 2, 3};
             g.messages = {m, m};
         }},
        {"batches", {1}, -1,
         [](QuvoItem&, wire::Item& g) {
             wire::BatchRecord b;
             b.type = wire::kBatchStart;
             b.ptime = 7000;
             b.actionedby = u"op";
             b.fieldDescs = {u"Lot"};
             b.fieldValues = {u"42"};
             g.batches = {b};
         }},
    };
    for (const Shape& shape : shapes) {
        QuvoItem record = Record(shape.counts);
        wire::Item gathered;
        if (shape.touch != nullptr) {
            shape.touch(record, gathered);
        }
        const double ptime = 86400000.0 * 3 + 0.75;
        const double ptimeEnd = ptime + 1000;
        const Bytes direct = Payload(
            [&](wire::ReplyWriter& w) { EncodeRecordItem(w, record, gathered, ptime, ptimeEnd, 0.0, shape.pointLimit); });
        // A reply item that held another layout before, as the cursor's item does.
        wire::Item copy = gathered;
        copy.points.resize(7);
        copy.points[0].values.resize(3);
        CopyRecordToItem(copy, record);
        copy.ptime = ptime;
        copy.ptimeEnd = ptimeEnd;
        const Bytes viaItem = Payload([&](wire::ReplyWriter& w) { wire::EncodeItem(w, copy, shape.pointLimit); });
        EXPECT_EQ(direct, viaItem) << shape.name;
        // The form follows the item: a counter, flag, message or batch asks for the full one.
        ASSERT_FALSE(direct.empty()) << shape.name;
        EXPECT_EQ(direct[0], wire::ItemIsFull(copy) ? 1 : 0) << shape.name;
    }
}

}  // namespace
}  // namespace duskel::server
