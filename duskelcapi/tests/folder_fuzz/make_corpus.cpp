// Writes the seed corpus of the folder fuzz target: folders of two or three small history files
// made by the test writer, of several versions, joined, with gaps, live, damaged and with batches
// and messages across files.
#include "folder_input.h"
#include "quvo_writer.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace qw = quvo_writer;
namespace ff = duskel::folderfuzz;

namespace {

// One row of the seed table in main. `steps` must hold at least `files` - 1 entries, because main
// reads entry i - 1 for file i, and each step must be 1 to 4 to fit the two bits the input keeps
// for it.
struct Seed {
    const char* name;
    int version;
    int files;
    std::vector<std::uint32_t> steps;  // sequence step before each file after the first
    bool lastLive;
    bool cutSecond;  // the second file loses its last third
    std::uint32_t secondSeries;
};

// Builds one file of 12 samples in memory. `start` goes in as this file's start time and comes
// back as the next one's, so the files of a seed must be written in order. `index` is the file's
// place in the seed and picks which batch events it gets.
std::vector<std::uint8_t> WriteFile(int version, std::uint64_t& start, int index, bool finish)
{
    qw::Options o;
    o.version = version;
    o.startTix = start;
    o.samplesPerBlock = 5;
    o.hist.ticksPerSecond = 10;
    qw::Point a;
    a.number = 1;
    a.descriptor = u"TC1";
    qw::Point b;
    b.number = 2;
    b.doubles = true;
    b.width = 8;
    b.twoValues = true;
    o.points = {a, b};
    qw::Writer w(o);
    qw::State s;
    s.values = {20.0, 1.0, 2.0};
    w.Begin(s);
    for (int k = 1; k <= 12; ++k) {
        s.values = {20.0 + k + index, 1.5 * k, -0.5 * k};
        s.pointStatus = {static_cast<std::uint8_t>(k % 3 == 0 ? 1 : 0), 0};
        // The version 33 seed therefore carries no messages.
        if (k == 3 && version >= 34) {
            w.Message({0, 4, 0, 'm', 0, 0}, static_cast<std::uint32_t>(1 + index));
        }
        if (k == 4 && index == 0) {
            w.BatchStart(w.Time(), u"op", {{u"Lot", u"A"}});
        }
        if (k == 6) {
            w.BatchPhase(w.Time(), static_cast<std::uint16_t>(index + 1), u"Soak", u"op");
        }
        // Ends, in the second file, the batch that the first file opened at sample 4, so that
        // batch spans the file boundary.
        if (k == 8 && index == 1) {
            w.BatchEnd(w.Time(), u"op");
        }
        // Nothing ends this batch: with three files it is still open when the third begins.
        if (k == 10 && index == 1) {
            w.BatchStart(w.Time(), u"op", {{u"Lot", u"B"}, {u"Load", u"Rings"}});
        }
        w.Sample(s);
    }
    if (finish) {
        w.Finish();
    }
    // Leaves a gap of 10 after the time the writer reached, so the next file starts later than
    // this one ends.
    start = w.AbsTime() + 10;
    return w.Bytes();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const std::vector<Seed> seeds = {
        {"joined_v64", 64, 2, {1}, false, false, 0},
        {"three_with_gap_live_v64", 64, 3, {1, 2}, true, false, 0},
        {"two_series_v35", 35, 2, {1}, false, false, 1},
        {"batches_across_v63", 63, 2, {1}, false, false, 0},
        {"three_v33", 33, 3, {1, 1}, false, false, 0},
        {"second_cut_v64", 64, 3, {1, 1}, false, true, 0},
        {"new_segment_v37", 37, 2, {4}, true, false, 0},
    };
    int written = 0;
    for (const Seed& seed : seeds) {
        std::vector<ff::InputFile> files;
        std::uint64_t start = 1000;
        std::uint32_t seqno = 0;
        for (int i = 0; i < seed.files; ++i) {
            if (i > 0) {
                // Steps {1, 2} give the numbers 0, 1 and 3.
                seqno += seed.steps[static_cast<std::size_t>(i - 1)];
            }
            ff::InputFile f;
            f.seqno = seqno;
            f.series = i == 1 ? seed.secondSeries : 0;
            f.bytes = WriteFile(seed.version, start, i, !(seed.lastLive && i + 1 == seed.files));
            // Cut after writing, so `start` already counts the whole file and the third file's
            // times don't move. 300 bytes would become 200.
            if (seed.cutSecond && i == 1) {
                f.bytes.resize(f.bytes.size() * 2 / 3);
            }
            files.push_back(std::move(f));
        }
        // Lengths are stored in 16 bits, so every file but the last must stay below 65536 bytes to
        // split back correctly.
        const std::vector<std::uint8_t> input = ff::JoinInput(files);
        std::ofstream out(dir + "/" + seed.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
        // The stream doesn't create the folder; if it is absent, no seed counts and the exit code
        // is 1.
        written += out ? 1 : 0;
    }
    std::printf("%d seeds written to %s\n", written, dir.c_str());
    return written == static_cast<int>(seeds.size()) ? 0 : 1;
}
