// Shared helpers of the reader tests: a temporary folder and small history files from the writer.
#pragma once

#include "quvo_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace reader_test {

namespace qw = quvo_writer;

// A fresh folder under the system's temporary folder, removed with its contents.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("quvo_test_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string Path() const { return path_.string(); }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Two float points; value k of the sample at index k is easy to check.
inline qw::Options TwoPoints(int version, uint64_t start)
{
    qw::Options o;
    o.version = version;
    o.startTix = start;
    o.hist.ticksPerSecond = 10;
    qw::Point a;
    a.number = 1;
    a.width = 4;
    qw::Point b;
    b.number = 2;
    b.width = 8;
    b.doubles = true;
    o.points = {a, b};
    o.interval = 10;
    o.samplesPerBlock = 10;
    return o;
}

inline qw::State ValueState(int k)
{
    qw::State s;
    s.values = {static_cast<double>(k), 1000.0 + k * 0.5};
    s.pointStatus = {static_cast<uint8_t>(k % 3 == 0 ? 1 : 0), 0};
    return s;
}

// A file of `samples` samples after the first state, closed with an end header when `close`.
inline qw::Writer WriteFile(int version, uint64_t start, int samples, bool close, uint64_t trailingGap = 0)
{
    qw::Writer w(TwoPoints(version, start));
    w.Begin(ValueState(0));
    for (int k = 1; k <= samples; ++k) w.Sample(ValueState(k));
    if (close) w.Finish(trailingGap);
    return w;
}

// Whether the bytes [from, to) of a record cut short pass as a whole record: their last byte, a
// plain data byte, is 43 plus the sum of the others modulo 256. The record then frames, and its
// fields run out instead.
inline bool CutPassesAsChecksum(const std::vector<uint8_t>& bytes, std::size_t from, std::size_t to)
{
    if (to < from + 3 || to > bytes.size() || bytes[to - 1] >= 254 || bytes[to - 2] == 254) return false;
    unsigned sum = 43;
    for (std::size_t i = from; i + 1 < to; ++i) sum += bytes[i];
    return sum % 256 == bytes[to - 1];
}

}  // namespace reader_test
