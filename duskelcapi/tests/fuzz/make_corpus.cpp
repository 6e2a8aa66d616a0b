// Writes the fuzz seed corpus: small history files of every version, closed, live and cut.
#include "quvo_writer.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace qw = quvo_writer;

// Builds 21 files, three variants for each of seven versions, from v33_0.quvo to v64_2.quvo. The
// folder has to exist already, because fopen creates no directories.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    int written = 0;
    for (int version : {33, 34, 35, 36, 37, 63, 64}) {
        for (int variant = 0; variant < 3; ++variant) {
            qw::Options o;
            o.version = version;
            o.startTix = 1000 + static_cast<uint64_t>(variant);
            o.samplesPerBlock = 5;
            qw::Point a;
            a.number = 1;
            a.descriptor = u"TC\u00FE";
            a.alarmTypes = {1, 2, 3};
            qw::Point b;
            b.number = 2;
            b.doubles = true;
            b.width = 6;
            b.twoValues = true;
            b.offset = 1.5;
            o.points = {a, b};
            qw::Writer w(o);
            w.BatchRecord(1, 990, 0, u"start", {{u"Lot", u"7"}}, 1, 5, u"P", u"Q");
            for (int k = 0; k < 12; ++k) {
                qw::State s;
                // The first point has one value and the second, with twoValues set, has two. So
                // values and valueStatus need three entries and pointStatus two; adding a point or
                // a second value means extending these lists to match.
                s.values = {20.0 + k, std::sin(k) * 300.0, k * 0.5};
                s.pointStatus = {static_cast<uint8_t>(k & 7), static_cast<uint8_t>(k % 2)};
                s.valueStatus = {0, static_cast<uint8_t>(k % 3), 255};
                // The extra records are written ahead of sample k, so the batch start at k == 4
                // lands between the fourth and the fifth sample. Moving the Sample call up would
                // shift every one of them.
                if (k == 3) w.Message({0xFE, 0xFF, 1}, 2);
                if (k == 4) w.BatchStart(w.Time(), u"op", {{u"a", u"b"}});
                if (k == 6) w.SetInterval(20);
                if (k == 7) {
                    w.BatchPhase(w.Time(), 2, u"soak", u"op");
                    w.MessagePointer();
                    w.Break();
                }
                if (k == 9) w.BatchEnd(w.Time(), u"op");
                if (k == 10) w.NewBlock(50, 3);
                w.Sample(s);
            }
            std::vector<uint8_t> bytes;
            // Only variant 0 calls Finish. The other two take the bytes as they stand after the
            // twelfth sample.
            if (variant == 0) {
                w.Finish(5, 1);
                bytes = w.Bytes();
            } else if (variant == 1) {
                bytes = w.Bytes();  // still being written: no end header
            } else {
                bytes = w.Bytes();
                bytes.resize(bytes.size() - 7);  // cut inside the last block
            }
            const std::string path = dir + "/v" + std::to_string(version) + "_" + std::to_string(variant) + ".quvo";
            std::FILE* f = std::fopen(path.c_str(), "wb");
            // Gives up at the first file that cannot be opened; files written before it stay in
            // the folder.
            if (!f) return 1;
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
            ++written;
        }
    }
    std::printf("wrote %d files\n", written);
    return 0;
}
