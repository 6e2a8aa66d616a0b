// The small recorded files the history benchmarks fill their folders with, written by the one
// history-file writer: numbered thermocouples read once a second, a batch and two messages.
#pragma once

#include "quvo_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench_files {

struct Shape {
    int points = 8;
    int samples = 120;  // a file's readings, which also set where the file of the next seq begins
    int samplesPerBlock = 60;
};

// The file of sequence number `seq`; `written` readings (the shape's count unless given) so a last
// file can be made to grow in place. The batch starts a twelfth into the file, the messages come at
// a third and two thirds and the batch ends a twelfth before its nominal end. Exits on a failed
// write: a benchmark over a half-written folder measures nothing.
inline void Write(const std::string& path, std::uint32_t seq, const Shape& shape, int written = -1)
{
    namespace qw = quvo_writer;
    if (written < 0) written = shape.samples;
    qw::Options o;
    o.version = 64;
    o.hist.baseYear = 2024;
    o.hist.ticksPerSecond = 10;
    o.seg.instrument = u"Furnace 1";
    o.seg.groupname = u"Survey";
    o.interval = 10;
    o.samplesPerBlock = shape.samplesPerBlock;
    o.startTix = 1000 + std::uint64_t{seq} * static_cast<std::uint64_t>(shape.samples + 1) * 10;
    for (int p = 0; p < shape.points; ++p) {
        qw::Point point;
        point.number = static_cast<std::uint16_t>(p + 1);
        point.width = 4;
        point.descriptor = u"TC" + std::u16string(1, static_cast<char16_t>(u'1' + p));
        point.units = u"degC";
        o.points.push_back(point);
    }
    qw::Writer w(o);
    const auto state = [&](int k) {
        qw::State s;
        for (int p = 0; p < shape.points; ++p) s.values.push_back(800.0 + p + (k % 7) * 0.5);
        return s;
    };
    const int batchStart = shape.samples / 12 > 0 ? shape.samples / 12 : 1;
    const int batchEnd = shape.samples - batchStart;
    w.Begin(state(0));
    for (int k = 1; k <= written; ++k) {
        if (k == batchStart) {
            w.BatchStart(w.Time(), u"operator", {{u"Load", u"L-" + std::u16string(1, u'0' + seq % 10)},
                                                  {u"Part", u"Gear"}});
        }
        if (k == shape.samples / 3 || k == 2 * shape.samples / 3) w.Message({0, 'O', 0, 'K', 0, 0}, 1);
        if (k == batchEnd) w.BatchEnd(w.Time(), u"operator");
        w.Sample(state(k));
    }
    w.Finish();
    if (!w.Save(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace bench_files
