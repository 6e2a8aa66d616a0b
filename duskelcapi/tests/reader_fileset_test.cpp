// File sets: folder listing, segments, the joined time line, and reading across slices.
#include "reader/quvo_file_access.h"
#include "reader/quvo_fileset.h"
#include "reader/quvo_set_reader.h"
#include "reader_test_util.h"

#include "folder_fuzz/folder_input.h"

#include <gtest/gtest.h>
#include <platform/stuck_share.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace duskel;
using namespace reader_test;

namespace {

constexpr uint32_t kInst = 0x001234;
constexpr uint32_t kGroup = 5;

std::string Name(uint32_t seqno)
{
    return qw::FileName("F", kInst, 0, kGroup, seqno);
}

void Build(QuvoFileSet& set, const TempFolder& dir)
{
    InitFileSet(set, {static_cast<int32_t>(kInst), -1, -1, -1}, dir.Path(), 0, 255, kGroup);
    ASSERT_TRUE(BuildFileSet(set, false, nullptr));
}

std::vector<int32_t> Seqnos(const QuvoSegment& seg)
{
    std::vector<int32_t> v;
    for (const auto& s : seg.slices) v.push_back(s.seqno);
    return v;
}

TEST(ReaderFileSet, SequenceWrapFormsOneSegmentAndAGapStartsAnother)
{
    TempFolder dir;
    std::filesystem::create_directories(dir.File("sub"));
    const uint32_t seqs[] = {0xFFFFFE, 0xFFFFFF, 0, 1, 3};
    uint64_t t = 1000;
    for (uint32_t sq : seqs) {
        qw::Writer w = WriteFile(64, t, 5, true);
        const std::string sub = sq == 0 ? "sub/" : "";  // one file one folder down
        ASSERT_TRUE(w.Save(dir.File(sub + Name(sq))));
        t += 50;
    }
    // Files of another group, another instrument, and not history files at all.
    ASSERT_TRUE(WriteFile(64, 0, 2, true).Save(dir.File(qw::FileName("F", kInst, 0, 6, 2))));
    ASSERT_TRUE(WriteFile(64, 0, 2, true).Save(dir.File(qw::FileName("F", 0x99, 0, kGroup, 2))));
    ASSERT_TRUE(WriteFile(64, 0, 2, true).Save(dir.File("notes.quvo")));

    std::vector<QuvoFileEntry> all;
    ASSERT_EQ(ScanDirectory(dir.Path(), QuvoFileFilter{}, all), 0);
    EXPECT_EQ(all.size(), 7u);
    EXPECT_EQ(DistinctValues(all, 5), (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(DistinctInstruments(all).size(), 2u);

    QuvoFileSet set;
    Build(set, dir);
    ASSERT_EQ(set.segments.size(), 2u);
    EXPECT_EQ(Seqnos(set.segments.front()), (std::vector<int32_t>{0xFFFFFE, 0xFFFFFF, 0, 1}));
    EXPECT_EQ(Seqnos(set.segments.back()), (std::vector<int32_t>{3}));
    const QuvoSlice& sub = *std::next(set.segments.front().slices.begin(), 2);
    EXPECT_EQ(sub.path, dir.Path() + "/sub/" + Name(0));
    EXPECT_EQ(set.segments.front().slices.front().path, dir.Path() + "/" + Name(0xFFFFFE));
    // Every slice is read and joined: the file after the gap follows on the line.
    const QuvoSlice& last = set.segments.back().slices.back();
    EXPECT_EQ(last.status, kSliceComplete);
    EXPECT_TRUE(last.lastOfSet);
    const QuvoSlice& before = set.segments.front().slices.back();
    EXPECT_EQ(last.earliest, before.endWithGap);
}

TEST(ReaderFileSet, ContiguousFilesKeepTheirTimes)
{
    TempFolder dir;
    // Each file's first reading record is at its start; a file of 5 samples ends 50 ticks later.
    ASSERT_TRUE(WriteFile(64, 1000, 5, true).Save(dir.File(Name(1))));
    ASSERT_TRUE(WriteFile(64, 1050, 5, true).Save(dir.File(Name(2))));
    QuvoFileSet set;
    Build(set, dir);
    auto& slices = set.segments.front().slices;
    ASSERT_EQ(slices.size(), 2u);
    EXPECT_EQ(slices.front().shift, 0);
    EXPECT_EQ(slices.back().shift, 0);
    EXPECT_FALSE(slices.front().endMark);
    EXPECT_FALSE(slices.back().startMark);
    EXPECT_EQ(PtimeToTime(set, 1070), 1070);
}

TEST(ReaderFileSet, TenMinutePauseIsShiftedAndCounted)
{
    TempFolder dir;
    // 10 ticks per second: 10 minutes are 6000 ticks.
    ASSERT_TRUE(WriteFile(64, 1000, 5, true).Save(dir.File(Name(1))));       // 1000..1050
    ASSERT_TRUE(WriteFile(64, 1050 + 6000, 5, true).Save(dir.File(Name(2))));  // same time segment
    QuvoFileSet set;
    Build(set, dir);
    auto& slices = set.segments.front().slices;
    ASSERT_EQ(slices.size(), 2u);
    const QuvoSlice& a = slices.front();
    const QuvoSlice& b = slices.back();
    // Neither gap given: one tick of trailing gap, the rest is a real pause.
    EXPECT_EQ(a.endWithGap, 1051);
    EXPECT_EQ(b.start, 1051);
    EXPECT_EQ(b.shift, -5999);
    EXPECT_EQ(b.ownGap, 5999);
    EXPECT_EQ(b.gapTotal, 5999);
    EXPECT_TRUE(a.endMark);
    EXPECT_TRUE(b.startMark);

    // Clock times stay the recorder's own.
    EXPECT_EQ(PtimeToTime(set, 1020), 1020);
    EXPECT_EQ(PtimeToTime(set, 1061), 7060);
    bool notFound = false;
    EXPECT_EQ(TimeToPtime(set, true, 7060, 0, notFound), 1061);
    EXPECT_FALSE(notFound);
    EXPECT_EQ(TimeToPtime(set, true, 4000, 0, notFound), -1);  // inside the pause
    EXPECT_TRUE(notFound);
    EXPECT_EQ(TimeToPtimes(set, 1030), (std::vector<double>{1030}));

    // Durations: within a slice plainly; across the join the 10 minutes count.
    EXPECT_EQ(PtimeMinusDuration(set, 1101, 20), 1081);
    EXPECT_EQ(PtimeMinusDuration(set, 1101, 50 + 5999 + 10), 1041);
    EXPECT_EQ(PtimeMinusDuration(set, 1101, 50 + 100), 1051);  // ends inside the pause
    EXPECT_EQ(PtimeMinusDuration(set, 1101, 1e9), 1000);      // runs out of slices

    // Reading across the join: a slice change (which counts instead of a break) and the break
    // flag of the discontinuity; with the alternative times the pause is put back.
    for (bool alt : {false, true}) {
        SCOPED_TRACE(alt);
        QuvoSetReader reader(set, QuvoReadKind::Samples, false, alt);
        double tick = 0;
        ASSERT_EQ(reader.PlaceAtStart(tick), kQuvoOk);
        reader.Record().ClearCounters();
        std::vector<double> times;
        int out = 0;
        while (reader.StepForward(0, out) == kQuvoOk) times.push_back(reader.Record().time);
        ASSERT_EQ(times.size(), 10u);
        EXPECT_EQ(times[4], 1050);
        EXPECT_EQ(times[5], alt ? 7060 : 1061);
        EXPECT_EQ(reader.Record().breaks, 0);
        EXPECT_EQ(reader.Record().sliceChanges, 1);
        EXPECT_EQ(reader.Record().breakFlag, 1);
    }
}

// Three contiguous files, one with a worn bit in its end header's end time: read as written, the
// header claims an end some minutes past the next file's start, so the next file would be laid
// after it as if the two overlapped. The header cannot be trusted (its checksum no longer fits):
// the files join as the recorder wrote them, each sample once at its own time.
TEST(ReaderFileSet, AnEndTimeWornPastTheNextFileKeepsTheFilesJoined)
{
    for (const uint32_t damaged : {1u, 2u, 3u}) {
        SCOPED_TRACE(damaged);
        TempFolder dir;
        for (const uint32_t sq : {1u, 2u, 3u}) {
            const qw::Writer w = WriteFile(64, 1000 + 50 * (sq - 1), 5, true);  // 1000..1050 and on
            std::vector<uint8_t> bytes = w.Bytes();
            if (sq == damaged) {
                // After the marker: the back-offset, then the end time, least significant group
                // first; a bit of its last group moves it 2048 ticks on.
                auto at = static_cast<std::size_t>(w.LastRecordOffset()) + 2;
                while ((bytes[at] & 0x80) != 0) ++at;
                ++at;
                while ((bytes[at] & 0x80) != 0) ++at;
                ASSERT_EQ(bytes[at] & 0x10, 0);
                bytes[at] ^= 0x10;
            }
            std::ofstream(dir.File(Name(sq)), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        QuvoFileSet set;
        Build(set, dir);
        ASSERT_EQ(set.segments.size(), 1u);
        for (const QuvoSlice& slice : set.segments.front().slices) {
            EXPECT_EQ(slice.shift, 0) << slice.seqno;
            EXPECT_NE(slice.status, kSliceMalformed) << slice.seqno;
        }
        QuvoSetReader reader(set, QuvoReadKind::Samples, false, false);
        double tick = 0;
        ASSERT_EQ(reader.PlaceAtStart(tick), kQuvoOk);
        std::vector<double> times;
        int out = 0;
        while (reader.StepForward(0, out) == kQuvoOk) times.push_back(reader.Record().time);
        std::vector<double> written;
        for (int k = 1; k <= 15; ++k) written.push_back(1000 + 10 * k);
        EXPECT_EQ(times, written);
    }
}

// With the alternative times the file after the pause keeps its own clock (7050..7100), and a
// position is asked in the times the reader gives; a place found by the joined line instead
// missed that file or landed at its start.
TEST(ReaderFileSet, PlacingAtATickFindsTheSampleOnTheLineOfTheReadersTimes)
{
    TempFolder dir;
    ASSERT_TRUE(WriteFile(64, 1000, 5, true).Save(dir.File(Name(1))));       // 1000..1050
    ASSERT_TRUE(WriteFile(64, 1050 + 6000, 5, true).Save(dir.File(Name(2))));  // joined at 1051
    QuvoFileSet set;
    Build(set, dir);

    enum From { Fresh, AtStart, AtEnd };  // active in the first file, active in the last
    struct Case {
        bool alt;
        From from;
        double x;
        int rc;
        double time;  // of the sample placed at, and its first value, when rc is 0
        double value;
        int32_t seqno;
    };
    const Case cases[] = {
        {true, Fresh, 7080, kQuvoOk, 7080, 3, 2},
        {true, AtStart, 7080, kQuvoOk, 7080, 3, 2},
        {true, AtEnd, 7080, kQuvoOk, 7080, 3, 2},
        {true, AtEnd, 1030, kQuvoOk, 1030, 3, 1},
        {true, AtStart, 7100, kQuvoOk, 7100, 5, 2},
        {true, AtStart, 4000, kQuvoOk, 7050, 0, 2},  // in the pause: the first sample after it
        {true, Fresh, 7101, kQuvoEndOfData, 0, 0, 0},
        {true, AtStart, 7101, kQuvoEndOfData, 0, 0, 0},
        {true, AtEnd, 7101, kQuvoEndOfData, 0, 0, 0},
        {true, Fresh, 999, kQuvoAtStart, 0, 0, 0},
        {false, Fresh, 1081, kQuvoOk, 1081, 3, 2},
        {false, AtStart, 1081, kQuvoOk, 1081, 3, 2},
        {false, AtEnd, 1030, kQuvoOk, 1030, 3, 1},
        {false, AtStart, 1102, kQuvoEndOfData, 0, 0, 0},
        {false, AtEnd, 7080, kQuvoEndOfData, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alt " << c.alt << " from " << c.from << " x " << c.x);
        QuvoSetReader reader(set, QuvoReadKind::Samples, false, c.alt);
        double tick = 0;
        if (c.from == AtStart) {
            ASSERT_EQ(reader.PlaceAtStart(tick), kQuvoOk);
        } else if (c.from == AtEnd) {
            ASSERT_EQ(reader.PlaceAtEnd(tick), kQuvoOk);
        }
        int crossed = -1;
        ASSERT_EQ(reader.PlaceAt(c.x, tick, crossed), c.rc);
        if (c.rc != kQuvoOk) continue;
        EXPECT_EQ(crossed, 0);
        EXPECT_EQ(tick, c.time);
        EXPECT_EQ(reader.Record().time, c.time);
        EXPECT_EQ(reader.Record().Value(0, 0).value, c.value);
        ASSERT_NE(reader.CurrentSlice(), nullptr);
        EXPECT_EQ(reader.CurrentSlice()->seqno, c.seqno);
        // Reading on from there goes on with the next sample.
        int out = 0;
        if (c.time != 7100) {
            ASSERT_EQ(reader.StepForward(0, out), kQuvoOk);
            EXPECT_EQ(reader.Record().time, c.time + 10);
            EXPECT_EQ(reader.Record().Value(0, 0).value, c.value + 1);
        }
    }
}

TEST(ReaderFileSet, NextTimeSegmentJoinsWithoutAGap)
{
    TempFolder dir;
    qw::Options o1 = TwoPoints(64, 1000);
    o1.timeSegment = 4;
    qw::Writer a(o1);
    a.Begin(ValueState(0));
    for (int k = 1; k <= 5; ++k) a.Sample(ValueState(k));
    a.Finish();
    qw::Options o2 = TwoPoints(64, 90000);
    o2.timeSegment = 5;
    qw::Writer b(o2);
    b.Begin(ValueState(0));
    b.Sample(ValueState(1));
    b.Finish();
    ASSERT_TRUE(a.Save(dir.File(Name(1))));
    ASSERT_TRUE(b.Save(dir.File(Name(2))));
    QuvoFileSet set;
    Build(set, dir);
    const QuvoSlice& s = set.segments.front().slices.back();
    EXPECT_EQ(s.ownGap, 0);
    EXPECT_EQ(s.start, 1051);
}

TEST(ReaderFileSet, RefreshDropsVanishedFilesAndAddsNewOnes)
{
    TempFolder dir;
    ASSERT_TRUE(WriteFile(64, 1000, 5, true).Save(dir.File(Name(1))));
    ASSERT_TRUE(WriteFile(64, 1050, 5, true).Save(dir.File(Name(2))));
    QuvoFileSet set;
    Build(set, dir);
    QuvoSetReader reader(set, QuvoReadKind::Samples);
    double tick = 0;
    ASSERT_EQ(reader.PlaceAtStart(tick), kQuvoOk);
    ASSERT_NE(reader.CurrentSlice(), nullptr);
    EXPECT_EQ(reader.CurrentSlice()->seqno, 1);

    std::filesystem::remove(dir.File(Name(1)));
    ASSERT_TRUE(WriteFile(64, 1100, 5, false).Save(dir.File(Name(3))));
    ASSERT_TRUE(BuildFileSet(set, false, nullptr));
    EXPECT_EQ(Seqnos(set.segments.front()), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(reader.CurrentSlice(), nullptr);  // it stood on the dropped file
    EXPECT_EQ(set.segments.front().slices.back().status, kSliceOpen);
}

// A listing the share holds up says nothing of the files: the set stays as it was, told as one the
// folder did not answer for, and the next listing that answers brings it up to date.
TEST(ReaderFileSet, AListingThatDoesNotAnswerKeepsTheSet)
{
    TempFolder dir;
    ASSERT_TRUE(WriteFile(64, 1000, 5, true).Save(dir.File(Name(1))));
    ASSERT_TRUE(WriteFile(64, 1050, 5, true).Save(dir.File(Name(2))));
    QuvoFileSet set;
    Build(set, dir);
    EXPECT_FALSE(set.listingNoAnswer);
    std::filesystem::remove(dir.File(Name(1)));
    {
        platform::testing::StuckShare share(dir.Path());
        EXPECT_TRUE(BuildFileSet(set, false, nullptr));
        EXPECT_EQ(share.Held(), 1);
        EXPECT_TRUE(set.listingNoAnswer);
        EXPECT_EQ(Seqnos(set.segments.front()), (std::vector<int32_t>{1, 2}));
    }
    ASSERT_TRUE(BuildFileSet(set, false, nullptr));
    EXPECT_FALSE(set.listingNoAnswer);
    EXPECT_EQ(Seqnos(set.segments.front()), (std::vector<int32_t>{2}));

    // Nothing listed yet: an empty set, told alike.
    QuvoFileSet fresh;
    InitFileSet(fresh, {static_cast<int32_t>(kInst), -1, -1, -1}, dir.Path(), 0, 255, kGroup);
    platform::testing::StuckShare share(dir.Path());
    EXPECT_FALSE(BuildFileSet(fresh, false, nullptr));
    EXPECT_TRUE(fresh.listingNoAnswer);
    EXPECT_TRUE(fresh.segments.empty());
}

TEST(ReaderFileSet, ReadingAcrossSegmentsCountsChanges)
{
    TempFolder dir;
    // Three segments (1-2, 4, 6): two segment changes forward.
    uint64_t t = 1000;
    for (uint32_t sq : {1u, 2u, 4u, 6u}) {
        ASSERT_TRUE(WriteFile(64, t, 3, true).Save(dir.File(Name(sq))));
        t += 30;
    }
    QuvoFileSet set;
    Build(set, dir);
    ASSERT_EQ(set.segments.size(), 3u);
    QuvoSetReader reader(set, QuvoReadKind::Samples);
    double tick = 0;
    ASSERT_EQ(reader.PlaceAtStart(tick), kQuvoOk);
    EXPECT_EQ(tick, 1000);
    QuvoItem& rec = reader.Record();
    rec.ClearCounters();
    int out = 0, rc, items = 0;
    while ((rc = reader.StepForward(0, out)) == kQuvoOk) ++items;
    EXPECT_EQ(rc, kQuvoEndOfData);
    EXPECT_EQ(items, 12);
    EXPECT_EQ(rec.segmentChanges, 2);
    EXPECT_EQ(rec.sliceChanges, 1);  // 1 -> 2
    EXPECT_EQ(rec.sliceGaps, 2);     // 2 -> 4, 4 -> 6
    EXPECT_EQ(rec.Value(0, 0).value, 3);

    // And back again to the start.
    rec.ClearCounters();
    items = 0;
    while ((rc = reader.StepBackward(0, out)) == kQuvoOk) ++items;
    EXPECT_EQ(rc, kQuvoAtStart);
    EXPECT_EQ(rec.segmentChanges, 2);
    EXPECT_EQ(rec.Value(0, 0).value, 0);

    // Positioning before the first and after the last item.
    int crossed = 0;
    EXPECT_EQ(reader.PlaceAt(500, tick, crossed), kQuvoAtStart);
    ASSERT_EQ(reader.PlaceAt(1045, tick, crossed), kQuvoOk);
    EXPECT_EQ(rec.Value(0, 0).value, 1);
    EXPECT_EQ(reader.CurrentSlice()->seqno, 2);
    EXPECT_EQ(reader.PlaceAt(1e7, tick, crossed), kQuvoEndOfData);
    ASSERT_EQ(reader.PlaceAt(1095, tick, crossed), kQuvoOk);
    EXPECT_EQ(reader.CurrentSlice()->seqno, 6);
    EXPECT_EQ(crossed, 2);
}

// Two readers of one set, as two handles on one group: the second opens the live last file
// after it grew. The first reads on to the end it opened, as it would alone; it failed with a
// file error once it reached the last block, whose end it took from the other reader's opening.
TEST(ReaderFileSet, AReaderKeepsItsEndWhenAnotherOpensTheGrownLiveFile)
{
    struct Case {
        int stepsFirst;  // items the first reader takes before the file grows
        int grownBy;     // samples written after that
    };
    for (const Case c : {Case{8, 1}, Case{17, 5}, Case{30, 30}, Case{35, 2}}) {
        SCOPED_TRACE(testing::Message() << "after " << c.stepsFirst << " items, " << c.grownBy << " more samples");
        TempFolder dir;
        ASSERT_TRUE(WriteFile(64, 1000, 5, true).Save(dir.File(Name(1))));
        ASSERT_TRUE(WriteFile(64, 1050, 30, false).Save(dir.File(Name(2))));
        QuvoFileSet set;
        Build(set, dir);
        std::vector<double> alone;  // the times of the items the first reader gives by itself
        {
            QuvoSetReader reader(set, QuvoReadKind::Samples);
            double tick = 0;
            ASSERT_EQ(reader.PlaceAtStart(tick), kQuvoOk);
            int out = 0, rc;
            while ((rc = reader.StepForward(0, out)) == kQuvoOk) alone.push_back(reader.Record().time);
            ASSERT_EQ(rc, kQuvoEndOfData);
        }
        QuvoSetReader first(set, QuvoReadKind::Samples);
        double tick = 0;
        ASSERT_EQ(first.PlaceAtStart(tick), kQuvoOk);
        std::vector<double> read;
        int out = 0, rc = kQuvoOk;
        while (static_cast<int>(read.size()) < c.stepsFirst && (rc = first.StepForward(0, out)) == kQuvoOk)
            read.push_back(first.Record().time);
        ASSERT_TRUE(WriteFile(64, 1050, 30 + c.grownBy, false).Save(dir.File(Name(2))));
        QuvoSetReader second(set, QuvoReadKind::Samples);
        ASSERT_EQ(second.PlaceAtEnd(tick), kQuvoOk);
        if (rc == kQuvoOk) {
            while ((rc = first.StepForward(0, out)) == kQuvoOk) read.push_back(first.Record().time);
        }
        EXPECT_EQ(rc, kQuvoEndOfData);
        EXPECT_EQ(read, alone);
    }
}

// Two readers of one set take turns at random while the live last file grows: whatever the
// second does, the first gives what it gives with the second never there.
TEST(ReaderFileSet, AnotherReaderTakingTurnsChangesNothingTheFirstGives)
{
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const auto run = [seed](bool withSecond) {
            std::mt19937 rng(seed);
            const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
            TempFolder dir;
            int live = 25 + pick(40);
            EXPECT_TRUE(WriteFile(64, 1000, 5, true).Save(dir.File(Name(1))));
            EXPECT_TRUE(WriteFile(64, 1050, live, false).Save(dir.File(Name(2))));
            QuvoFileSet set;
            Build(set, dir);
            QuvoSetReader first(set, QuvoReadKind::Samples);
            QuvoSetReader second(set, QuvoReadKind::Samples);
            std::vector<std::string> seen;
            for (int op = 0; op < 80; ++op) {
                const int kind = pick(12);
                const int other = pick(4);
                const double at = 1000 + pick(700);
                int out = 0, crossed = 0, rc = 0;
                double tick = 0;
                if (kind == 0) {
                    live += 1 + pick(12);
                    EXPECT_TRUE(WriteFile(64, 1050, live, false).Save(dir.File(Name(2))));
                    continue;
                }
                if (kind <= 3) {
                    if (withSecond) {
                        if (other == 0) (void)second.PlaceAtEnd(tick);
                        else if (other == 1) (void)second.PlaceAtStart(tick);
                        else if (other == 2) (void)second.PlaceAt(at, tick, crossed);
                        else (void)second.StepForward(0, out);
                    }
                    continue;
                }
                switch (kind) {
                case 4: rc = first.PlaceAtStart(tick); break;
                case 5: rc = first.PlaceAt(at, tick, crossed); break;
                case 6: rc = first.StepBackward(0, out); break;
                default: rc = first.StepForward(0, out); break;
                }
                const QuvoItem& r = first.Record();
                std::ostringstream line;
                line << "op " << op << " kind " << kind << ": rc " << rc << " out " << out << " tick " << tick
                     << " time " << r.time;
                for (const QuvoItemValue& v : r.values) line << " " << v.value;
                seen.push_back(line.str());
            }
            return seen;
        };
        EXPECT_EQ(run(true), run(false));
    }
}

TEST(ReaderFileSet, MessageReaderStepsBackAcrossSlices)
{
    TempFolder dir;
    for (uint32_t sq : {1u, 2u}) {
        qw::Writer w(TwoPoints(64, 1000 + (sq - 1) * 30));
        w.Begin(ValueState(0));
        w.Message({static_cast<uint8_t>(sq)});
        for (int k = 1; k <= 3; ++k) w.Sample(ValueState(k));
        w.Finish();
        ASSERT_TRUE(w.Save(dir.File(Name(sq))));
    }
    QuvoFileSet set;
    Build(set, dir);
    QuvoSetReader reader(set, QuvoReadKind::Messages);
    double tick = 0;
    ASSERT_EQ(reader.PlaceAtEnd(tick), kQuvoOk);
    std::vector<uint8_t> got;
    int out = 0, rc;
    while ((rc = reader.MessageStep(0, out)) == kQuvoOk)
        if (out == 3) got.push_back(reader.Message().raw.at(0));
    EXPECT_EQ(rc, kQuvoAtStart);
    EXPECT_EQ(got, (std::vector<uint8_t>{2, 1}));
}

TEST(ReaderFileSet, FileAccessTellsFilesOfOneNameApartByTheirFolder)
{
    TempFolder dir;
    std::filesystem::create_directories(dir.File("sub"));
    ASSERT_TRUE(WriteFile(64, 1000, 5, true).Save(dir.File(Name(1))));
    ASSERT_TRUE(WriteFile(64, 9000, 5, true).Save(dir.File("sub/" + Name(1))));

    QuvoFileAccess access;
    const QuvoInstrumentKey key{static_cast<int32_t>(kInst), -1, -1, -1};
    ASSERT_EQ(access.OpenFileByPath(dir.Path(), key, kGroup, dir.File("sub/" + Name(1)), nullptr), 0);
    ASSERT_NE(access.Slice(), nullptr);
    EXPECT_EQ(std::filesystem::path(access.Slice()->path).lexically_normal(),
              std::filesystem::path(dir.File("sub/" + Name(1))).lexically_normal());
    ASSERT_EQ(access.OpenFileByPath(dir.Path(), key, kGroup, dir.File(Name(1)), nullptr), 0);
    EXPECT_EQ(std::filesystem::path(access.Slice()->path).lexically_normal(),
              std::filesystem::path(dir.File(Name(1))).lexically_normal());
    // Spelt another way and ambiguous by name: nothing is guessed.
    EXPECT_EQ(access.OpenFileByPath(dir.Path(), key, kGroup, "elsewhere/" + Name(1), nullptr), 1);
}

TEST(ReaderFileSet, FileAccessReadsOneFileThroughForTheIndex)
{
    TempFolder dir;
    ASSERT_TRUE(WriteFile(64, 1000, 5, true).Save(dir.File(Name(1))));
    qw::Writer w(TwoPoints(64, 1050));
    w.BatchRecord(1, 1050, 0, u"opener", {{u"Lot", u"9"}});
    w.Begin(ValueState(0));
    w.Sample(ValueState(1));
    w.Message({7, 8}, 4);
    w.BatchStart(w.Time(), u"Ann", {{u"Part", u"42"}});
    w.Sample(ValueState(2));
    w.BatchEnd(w.Time(), u"Bob");
    w.Sample(ValueState(3));
    w.Finish();
    ASSERT_TRUE(w.Save(dir.File(Name(2))));

    QuvoFileAccess access;
    const QuvoInstrumentKey key{static_cast<int32_t>(kInst), -1, -1, -1};
    EXPECT_EQ(access.OpenFileByPath(dir.Path(), key, kGroup, "elsewhere/" + Name(9), nullptr), 1);
    ASSERT_EQ(access.OpenFileByPath(dir.Path(), key, kGroup, "elsewhere/" + Name(2), nullptr), 0);
    ASSERT_NE(access.Slice(), nullptr);
    EXPECT_EQ(access.Slice()->seqno, 2);
    ASSERT_TRUE(access.Slice()->openingBatch);
    EXPECT_EQ(access.Slice()->openingBatch->actionedby, u"opener");
    EXPECT_EQ(access.Slice()->openingBatch->time, 1050);

    std::vector<double> times;
    std::vector<std::vector<uint8_t>> messages;
    std::vector<int> batches;
    int rc;
    while ((rc = access.NextScanItem()) == kQuvoOk) {
        QuvoItem& item = access.Item();
        times.push_back(item.time);
        if (item.messageCount == 1) messages.push_back(item.messages.front().raw);
        for (const auto& b : item.batches) batches.push_back(b.recordType);
    }
    EXPECT_EQ(rc, kQuvoEndOfData);
    EXPECT_EQ(messages, (std::vector<std::vector<uint8_t>>{{7, 8}}));
    EXPECT_EQ(batches, (std::vector<int>{282, 283}));
    EXPECT_EQ(times, (std::vector<double>{1060, 1060, 1070, 1080}));
}

}  // namespace

namespace {

TEST(ReaderFileSet, TimeInsideALeadGapMapsOnceAndTheListEnds)
{
    TempFolder dir;
    qw::Options o = TwoPoints(64, 1000);
    o.leadGap = 50;
    qw::Writer w(o);
    w.Begin(ValueState(0));
    for (int k = 1; k <= 5; ++k) w.Sample(ValueState(k));
    w.Finish();
    ASSERT_TRUE(w.Save(dir.File(Name(1))));
    QuvoFileSet set;
    Build(set, dir);
    ASSERT_EQ(set.earliest, 950);
    struct Case {
        double time;
        std::vector<double> ptimes;
    };
    for (const Case& c : {Case{970, {970}}, Case{1020, {1020}}, Case{900, {}}, Case{1051, {}}}) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(TimeToPtimes(set, c.time), c.ptimes);
    }
}

TEST(ReaderFileSet, CrossingTheSequenceWrapIsASliceChange)
{
    TempFolder dir;
    ASSERT_TRUE(WriteFile(64, 1000, 5, true).Save(dir.File(Name(0xFFFFFF))));
    ASSERT_TRUE(WriteFile(64, 1050, 5, true).Save(dir.File(Name(0))));
    ASSERT_TRUE(WriteFile(64, 1100, 5, true).Save(dir.File(Name(2))));
    QuvoFileSet set;
    Build(set, dir);
    ASSERT_EQ(set.segments.size(), 2u);
    QuvoSetReader reader(set, QuvoReadKind::Samples);
    double tick = 0;
    ASSERT_EQ(reader.PlaceAtStart(tick), kQuvoOk);
    QuvoItem& rec = reader.Record();
    rec.ClearCounters();
    int out = 0;
    while (reader.StepForward(0, out) == kQuvoOk) {
    }
    EXPECT_EQ(rec.sliceChanges, 1);  // FFFFFF -> 000000
    EXPECT_EQ(rec.sliceGaps, 1);     // 000000 -> 000002
    EXPECT_EQ(rec.segmentChanges, 1);
    EXPECT_EQ(rec.breaks, 0);
    rec.ClearCounters();
    while (reader.StepBackward(0, out) == kQuvoOk) {
    }
    EXPECT_EQ(rec.sliceChanges, 1);
    EXPECT_EQ(rec.sliceGaps, 1);
    EXPECT_EQ(rec.segmentChanges, 1);
    EXPECT_EQ(rec.breaks, 0);
}

TEST(ReaderFileSet, PlacingAfterTheLastSliceEndAnswersTheSameWithOrWithoutAPosition)
{
    TempFolder dir;
    ASSERT_TRUE(WriteFile(64, 1000, 5, true).Save(dir.File(Name(1))));
    ASSERT_TRUE(WriteFile(64, 1050, 5, true, 6).Save(dir.File(Name(2))));
    QuvoFileSet set;
    Build(set, dir);
    const QuvoSlice& last = set.segments.back().slices.back();
    ASSERT_EQ(last.end, 1100);
    ASSERT_EQ(last.endWithGap, 1106);
    struct Case {
        double x;
        int rc;
    };
    for (bool positioned : {false, true}) {
        for (const Case& c : {Case{1103, kQuvoEndOfData}, Case{1100, kQuvoOk}, Case{1075, kQuvoOk}, Case{900, kQuvoAtStart}}) {
            SCOPED_TRACE(testing::Message() << positioned << " " << c.x);
            QuvoSetReader reader(set, QuvoReadKind::Samples);
            double tick = 0;
            int crossed = 0;
            if (positioned) {
                ASSERT_EQ(reader.PlaceAtStart(tick), kQuvoOk);
            }
            EXPECT_EQ(reader.PlaceAt(c.x, tick, crossed), c.rc);
        }
    }
}

}  // namespace

namespace {

TEST(ReaderFileSet, ALiveFileKeepsItsTimesFromBuildToBuild)
{
    // A closed file with a trailing gap of 10, then a file still being written that starts 5
    // ticks after it in the same time segment: the first join shortens the trailing gap to the
    // pause; reading the live file again must join it the same way.
    TempFolder dir;
    ASSERT_TRUE(WriteFile(64, 1000, 5, true, 10).Save(dir.File(Name(1))));  // ends at 1050
    ASSERT_TRUE(WriteFile(64, 1055, 3, false).Save(dir.File(Name(2))));
    QuvoFileSet set;
    Build(set, dir);
    const QuvoSlice& a = set.segments.front().slices.front();
    const QuvoSlice& b = set.segments.front().slices.back();
    ASSERT_EQ(b.status, kSliceOpen);
    const double start = b.start, shift = b.shift, end = b.end, endWithGap = a.endWithGap;
    EXPECT_EQ(start, 1060);  // 1050 + the trailing gap 10
    for (int build = 0; build < 2; ++build) {
        SCOPED_TRACE(build);
        ASSERT_TRUE(BuildFileSet(set, false, nullptr));
        const QuvoSlice& again = set.segments.front().slices.back();
        EXPECT_EQ(again.start, start);
        EXPECT_EQ(again.shift, shift);
        EXPECT_EQ(again.end, end);
        EXPECT_EQ(set.segments.front().slices.front().endWithGap, endWithGap);
    }
    // With the live file holding no data any more, the closed file ends the set with its own
    // trailing gap.
    ASSERT_TRUE(qw::Writer(TwoPoints(64, 1055)).Save(dir.File(Name(2))));
    ASSERT_TRUE(BuildFileSet(set, false, nullptr));
    EXPECT_EQ(set.segments.front().slices.back().status, kSlicePremature);
    EXPECT_EQ(set.end, 1060);
}

TEST(ReaderFileSet, ALiveFileCutInsideItsLastReadingRecordEndsAtTheBlockBeforeIt)
{
    // Blocks of ten samples at 116 ticks: the third block's reading record (after sample 20) is
    // cut after its first seven bytes, which happen to pass as its checksum while the interval
    // field is still to come.
    qw::Options opt = TwoPoints(64, 1000);
    opt.interval = 116;
    qw::Writer w(opt);
    w.Begin(ValueState(0));
    for (int k = 1; k <= 25; ++k) w.Sample(ValueState(k));
    const auto reading = static_cast<std::size_t>(w.LastReadingOffset());
    std::vector<uint8_t> bytes = w.Bytes();
    bytes.resize(reading + 7);
    ASSERT_TRUE(CutPassesAsChecksum(bytes, reading, bytes.size()));
    TempFolder dir;
    {
        std::ofstream out(dir.File(Name(1)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    QuvoFileSet set;
    Build(set, dir);
    const QuvoSlice& live = set.segments.front().slices.front();
    EXPECT_EQ(live.status, kSliceOpen);
    EXPECT_EQ(live.start, 1000);
    EXPECT_EQ(live.end, 1000 + 20 * 116);  // the last sample before the cut block
    EXPECT_EQ(set.earliest, 1000);
    EXPECT_EQ(set.end, 1000 + 21 * 116);  // and one interval of trailing gap
}

}  // namespace

// The seed corpus of the folder fuzz target holds the folders it says it holds: the files come
// back from each seed and the reader joins them.
TEST(ReaderFileSet, TheFolderFuzzSeedsAreFoldersOfJoinedFiles)
{
    const char* fixtures = std::getenv("DUSKEL_TEST_FIXTURES");
    ASSERT_NE(fixtures, nullptr);
    const std::filesystem::path corpus = std::filesystem::path(fixtures) / ".." / "folder_fuzz" / "corpus";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::vector<folderfuzz::InputFile> files = folderfuzz::SplitInput(input.data(), input.size());
        ASSERT_GE(files.size(), 2U);
        EXPECT_EQ(folderfuzz::JoinInput(files), input);
        TempFolder dir;
        for (const auto& f : files) {
            std::ofstream out(dir.File(qw::FileName("F", folderfuzz::kInstrument, f.series, folderfuzz::kGroup, f.seqno)),
                              std::ios::binary);
            out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
        }
        QuvoFileSet set;
        InitFileSet(set, {static_cast<int32_t>(folderfuzz::kInstrument), -1, -1, -1}, dir.Path(), 0, 255,
                    folderfuzz::kGroup);
        ASSERT_TRUE(BuildFileSet(set, true, nullptr));
        int read = 0;
        for (const auto& seg : set.segments) {
            for (const auto& s : seg.slices) read += (s.status == kSliceComplete || s.status == kSliceOpen) ? 1 : 0;
        }
        EXPECT_GE(read, 2);
        ++seeds;
    }
    EXPECT_GE(seeds, 7);
}
