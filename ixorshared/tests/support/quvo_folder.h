// Writer-made history folders for the direct history and browser tests, and what they hold.
#pragma once

#include "platform/systemtime.h"
#include "platform/wintypes.h"
#include "quvo_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include "platform/scratch_folder.h"
#include "platform/test_time.h"

namespace quvotest {

namespace qw = quvo_writer;

// A scratch folder below the temporary folder, removed with everything in it.
class ScratchFolder : public platform::ScratchFolder {
public:
    ScratchFolder() : platform::ScratchFolder("quvo-direct") {}
};

struct PointSpec {
    std::uint16_t number = 1;
    std::u16string descriptor;
};

// A batch record written before sample `at` (0-based sample index within the group).
struct BatchSpec {
    int at = 0;
    int kind = 0;  // 0 start, 1 end, 2 phase
    std::u16string name;
};

// One group of one instrument written as `files` files of `samplesPerFile` samples each. Sample k
// (0-based over the group) lies at `start` + k * interval seconds after 1 January of the base
// year, history time; its value of point position p is Value(k, p) and its status Status(k, p).
struct GroupSpec {
    std::uint32_t instrument = 3;
    std::uint32_t group = 1;
    std::u16string instrumentName = u"Furnace 2";
    std::u16string groupName = u"Group";
    std::vector<PointSpec> points{{1, u"TC 1"}, {12, u"TC 4"}};
    std::uint16_t baseYear = 2024;
    std::uint8_t ticksPerSecond = 10;
    std::uint64_t startTicks = 0;  // ticks after 1 January of the base year
    std::uint64_t interval = 10;   // ticks between samples
    int files = 1;
    int samplesPerFile = 60;
    std::uint32_t firstSeqno = 0;
    std::int32_t zoneOffsetMs = 0;
    std::u16string dstStart, dstEnd;
    bool dst = false;
    std::array<std::uint8_t, 6> identifier{1, 2, 3, 4, 5, 6};
    std::vector<BatchSpec> batches;
    // Ticks between sample k - 1 and sample k when not `interval` (empty: always `interval`).
    std::function<std::uint64_t(int)> intervalBefore;
    std::function<double(int, std::size_t)> value = [](int k, std::size_t p) { return 100.0 + k * 0.5 + static_cast<double>(p); };
    std::function<std::uint8_t(int, std::size_t)> status = [](int, std::size_t) { return std::uint8_t{0}; };
};

// One sample as written: history-time ticks after 1 January of the base year, sample index.
struct Written {
    std::uint64_t ticks = 0;
    int k = 0;
};

inline std::vector<Written> WriteGroup(const std::string& folder, const GroupSpec& spec)
{
    std::vector<Written> written;
    std::uint64_t start = spec.startTicks;
    int k = 0;
    for (int f = 0; f < spec.files; ++f) {
        qw::Options o;
        o.startTix = start;
        o.hist.ticksPerSecond = spec.ticksPerSecond;
        o.hist.baseYear = spec.baseYear;
        o.hist.identifier = spec.identifier;
        o.interval = spec.interval;
        o.seg.interval1 = spec.interval;
        o.seg.interval2 = spec.interval;
        o.seg.instrument = spec.instrumentName;
        o.seg.groupname = spec.groupName;
        o.seg.tzValue = static_cast<std::uint32_t>(spec.zoneOffsetMs);
        o.seg.tzdststart = spec.dstStart;
        o.seg.tzdstend = spec.dstEnd;
        o.seg.tzFlag = spec.dst ? 1 : 0;
        for (const PointSpec& p : spec.points) {
            qw::Point point;
            point.number = p.number;
            point.doubles = true;
            point.width = 8;
            point.descriptor = p.descriptor;
            o.points.push_back(point);
        }
        qw::Writer w(o);
        auto state = [&](int i) {
            qw::State s;
            for (std::size_t p = 0; p < spec.points.size(); ++p) {
                s.values.push_back(spec.value(i, p));
                s.valueStatus.push_back(spec.status(i, p));
            }
            return s;
        };
        // The opening reading record carries the state before the file's first sample.
        w.Begin(state(k > 0 ? k - 1 : 0));
        for (int i = 0; i < spec.samplesPerFile; ++i, ++k) {
            for (const BatchSpec& b : spec.batches) {
                if (b.at != k) {
                    continue;
                }
                if (b.kind == 0) {
                    w.BatchStart(w.Time() + w.Interval(), u"Ann", {{u"Batch", b.name}});
                } else if (b.kind == 1) {
                    w.BatchEnd(w.Time() + w.Interval(), u"Ann");
                } else {
                    w.BatchPhase(w.Time() + w.Interval(), 1, b.name, u"Ann");
                }
            }
            if (spec.intervalBefore && w.Interval() != spec.intervalBefore(k)) {
                w.SetInterval(spec.intervalBefore(k));
            }
            w.Sample(state(k));
            written.push_back({w.AbsTime(), k});
        }
        w.Finish();
        const std::uint32_t seqno = (spec.firstSeqno + static_cast<std::uint32_t>(f)) & 0xFFFFFFu;
        EXPECT_TRUE(w.Save(folder + "/" + qw::FileName("T", spec.instrument, 0, spec.group, seqno)));
        start = w.AbsTime() + spec.interval;
    }
    return written;
}

// The history calendar time of a written sample.
inline SYSTEMTIME HistoryTime(const GroupSpec& spec, std::uint64_t ticks)
{
    SYSTEMTIME base{};
    base.wYear = spec.baseYear;
    base.wMonth = 1;
    base.wDay = 1;
    const std::int64_t ms = platform::ToMillis1601(base) +
                            static_cast<std::int64_t>(ticks * 1000 / spec.ticksPerSecond);
    return *platform::FromMillis1601(ms);
}

inline SYSTEMTIME At(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    return platform::TestTime(year, month, day, hour, minute, second);
}

inline std::uint64_t TicksAfterNewYear(const GroupSpec& spec, const SYSTEMTIME& history)
{
    SYSTEMTIME base{};
    base.wYear = spec.baseYear;
    base.wMonth = 1;
    base.wDay = 1;
    return static_cast<std::uint64_t>((platform::ToMillis1601(history) - platform::ToMillis1601(base)) *
                                      spec.ticksPerSecond / 1000);
}

}  // namespace quvotest
