// Tests only: two C item records compared field by field, values and times bit for bit.
#pragma once

#include "duskelcapi.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace duskel_test {

// `where` names the item in failures. Values stop at the first difference so that a broken item
// of many points reports once.
inline void ExpectSameItem(const duskel_data_item& a, const duskel_data_item& b, const std::string& where = {})
{
    // The trace adds the caller's label to every failure below, which would otherwise point only
    // at a line of this header.
    SCOPED_TRACE(where);
    // Comparing doubles as 64-bit patterns lets a NaN equal the same NaN, which == never does, and
    // tells 0.0 from -0.0, which == takes as equal.
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    EXPECT_EQ(bits(a.ptime), bits(b.ptime));
    EXPECT_EQ(bits(a.ptime_end), bits(b.ptime_end));
    EXPECT_EQ(a.history_byte, b.history_byte);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.segment_changes, b.segment_changes);
    EXPECT_EQ(a.slice_changes, b.slice_changes);
    EXPECT_EQ(a.slice_gaps, b.slice_gaps);
    EXPECT_EQ(a.layout_changes, b.layout_changes);
    EXPECT_EQ(a.breaks, b.breaks);
    EXPECT_EQ(a.break_flag, b.break_flag);
    EXPECT_EQ(a.set_start_flag, b.set_start_flag);
    EXPECT_EQ(a.set_end_flag, b.set_end_flag);
    // The counts must match before the loop, which indexes both arrays up to a.num_points. ASSERT
    // leaves only this function, so the calling test still runs on after a mismatch.
    ASSERT_EQ(a.num_points, b.num_points);
    // Only being null or not is compared, because two equal items may keep their points at
    // different addresses.
    EXPECT_EQ(a.points == nullptr, b.points == nullptr);
    for (std::size_t i = 0; i < a.num_points; ++i) {
        const duskel_item_point& p = a.points[i];
        const duskel_item_point& q = b.points[i];
        EXPECT_EQ(p.toggles1, q.toggles1) << "point " << i;
        EXPECT_EQ(p.toggles2, q.toggles2) << "point " << i;
        EXPECT_EQ(p.toggles3, q.toggles3) << "point " << i;
        EXPECT_EQ(p.status_bit1, q.status_bit1) << "point " << i;
        EXPECT_EQ(p.status_bit2, q.status_bit2) << "point " << i;
        EXPECT_EQ(p.status_bit3, q.status_bit3) << "point " << i;
        // A differing count ends the comparison here, before the value loop could read past the
        // shorter array.
        ASSERT_EQ(p.num_values, q.num_values) << "point " << i;
        for (std::size_t k = 0; k < p.num_values; ++k) {
            ASSERT_EQ(bits(p.values[k].value), bits(q.values[k].value)) << "point " << i << " value " << k;
            ASSERT_EQ(p.values[k].status, q.values[k].status) << "point " << i << " value " << k;
            ASSERT_EQ(p.values[k].status_changes, q.values[k].status_changes) << "point " << i << " value " << k;
        }
    }
    ASSERT_EQ(a.num_messages, b.num_messages);
    EXPECT_EQ(a.messages == nullptr, b.messages == nullptr);
    for (std::int32_t m = 0; m < a.num_messages; ++m) {
        EXPECT_EQ(bits(a.messages[m].ptime), bits(b.messages[m].ptime)) << "message " << m;
        EXPECT_EQ(a.messages[m].category, b.messages[m].category) << "message " << m;
        // Building strings compares the characters up to the terminating zero; comparing the text
        // members directly would compare addresses.
        EXPECT_EQ(std::u16string(a.messages[m].text), std::u16string(b.messages[m].text)) << "message " << m;
    }
}

}  // namespace duskel_test
