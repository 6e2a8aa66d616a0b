// Tests of the public C records: filled field by field from decoded replies and released by
// their free functions (the sanitizer's leak check sees anything a free function misses).
#include "client/api_records.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace duskel;
using namespace duskel::records;
namespace fs = std::filesystem;

// Turns a null pointer into an empty string, so a comparison with u"" passes for both. Where null
// itself matters, the tests compare the raw pointer with nullptr instead.
std::u16string Str(const char16_t* text)
{
    return text == nullptr ? std::u16string{} : std::u16string(text);
}

// Gives the fill tests one point of each shape: the first has its texts and blocks in a second
// part, the second has its blocks inside the header. The numbers mostly differ from each other and
// from the defaults, so a swapped or skipped field shows up in the checks.
GroupDescription SampleGroup()
{
    GroupDescription g;
    // The top bit is set on purpose: the record keeps this value in a signed 32-bit field, where
    // the same bits read as -2147483647.
    g.history = {u"V", 0x80000001u, {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}, 3, 2024, 10};
    g.definition = {2, 5, 1000.0, 60000.0, 1};
    g.hasSegmentHeader = true;
    g.segment.instrument = u"Furnace 3";
    g.segment.groupname = u"Group 1";
    g.segment.language = u"en";
    g.segment.country = u"GB";
    g.segment.tzid = u"Europe/London";
    g.segment.tzValue = 3600000;
    g.segment.tzdststart = u"M3.5.0/1";
    g.segment.tzdstend = u"M10.5.0/2";
    g.segment.tzFlag = 1;
    // These differ from 1, 10, 1, 1, which the record holds when there is no segment header, so a
    // fill that left the defaults in place would be noticed.
    g.segment.extBytes = {2, 20, 3, 0};
    g.segment.range2High = 7.0;
    g.points.resize(2);
    g.points[0].header = {1, 11, 7, 1, 1, false, {}, {}};
    g.points[0].hasPart2 = true;
    g.points[0].part2.descriptor = u"TC1";
    g.points[0].part2.units = u"\u00B0C";
    g.points[0].part2.active = u"On";
    g.points[0].part2.inactive = u"Off";
    g.points[0].part2.otherByte1 = 8;
    g.points[0].part2.otherByte2 = 9;
    g.points[0].part2.alarmTypes = {1, 4};
    g.points[0].part2.ainfo = {0.0, 1200.0, -1.0F, 2.0F, {3, 4, 5, 6}};
    g.points[0].part2.binfo = {1.0, 2.0, 3.0F, 4.0F, {7, 8, 9, 10}};
    // An old server: blocks inline in the header, no second part.
    g.points[1].header = {2, 12, 0, 1, 0, true, {5.0, 6.0, 7.0F, 8.0F, {1, 2, 0, 27}}, {}};
    return g;
}

// Walks through the filled record from the group level down to both points, then checks that
// freeing also resets the pointers.
TEST(ProtocolApiRecords, GroupInfoIsFilledFieldByField)
{
    duskel_group_info info{};
    ASSERT_TRUE(FillGroupInfo(SampleGroup(), info));
    EXPECT_EQ(info.header_value, static_cast<std::int32_t>(0x80000001u));
    EXPECT_EQ(info.identifier[0], 0xA1);
    EXPECT_EQ(info.identifier[5], 0xF6);
    EXPECT_EQ(info.header_flag, 3);
    EXPECT_EQ(info.base_year, 2024);
    EXPECT_EQ(info.alarmtypes_total, 5);
    EXPECT_EQ(info.interval2, 60000.0);
    EXPECT_EQ(Str(info.tzid), u"Europe/London");
    EXPECT_EQ(Str(info.tzdstend), u"M10.5.0/2");
    EXPECT_EQ(info.tz_value, 3600000);
    EXPECT_EQ(info.tz_flag, 1);
    EXPECT_EQ(info.ext_byte2, 20);
    EXPECT_EQ(info.ext_byte4, 0);
    // SampleGroup sets range2High but not the first range or the scales, so 1.0 and 100 are
    // defaults carried through, while 7.0 is the value that was set.
    EXPECT_EQ(info.range1_high, 1.0);
    EXPECT_EQ(info.range2_high, 7.0);
    EXPECT_EQ(info.scale1_high, 100.0F);
    // An ASSERT, because the code below indexes two points and would read past the array if the
    // count were smaller.
    ASSERT_EQ(info.num_points, 2);
    const duskel_point_info& p0 = info.points[0];
    EXPECT_EQ(p0.ptno, 11);
    EXPECT_EQ(p0.pt_class, 1);
    EXPECT_EQ(p0.pt_byte, 7);
    EXPECT_EQ(Str(p0.units), u"\u00B0C");
    EXPECT_EQ(p0.other_byte2, 9);
    ASSERT_EQ(p0.num_alarmtypes, 2);
    EXPECT_EQ(p0.alarmtypes[1], 4);
    EXPECT_EQ(p0.ainfo_high, 1200.0);
    EXPECT_EQ(p0.ainfo_scale_low, -1.0F);
    EXPECT_EQ(p0.ainfo_bytes[3], 6);
    EXPECT_EQ(p0.binfo_bytes[0], 7);
    const duskel_point_info& p1 = info.points[1];
    // This point has no second part, so its text and its alarm type list stay null. The raw
    // pointers are compared because Str would make null look like an empty text.
    EXPECT_EQ(p1.descriptor, nullptr);
    EXPECT_EQ(p1.alarmtypes, nullptr);
    // With no second part, the numbers come from the block inside the point header: 5.0 is its
    // first value and 27 its last byte.
    EXPECT_EQ(p1.ainfo_low, 5.0);
    EXPECT_EQ(p1.ainfo_scale_high, 8.0F);
    EXPECT_EQ(p1.ainfo_bytes[3], 27);
    // After this call p0 and p1 refer to released memory, so the lines below look at the group
    // record alone.
    FreeGroupInfo(info);
    EXPECT_EQ(info.points, nullptr);
    EXPECT_EQ(info.tzid, nullptr);
}

TEST(ProtocolApiRecords, GroupWithoutSegmentHeaderOrPointsKeepsTheDefaults)
{
    GroupDescription g = SampleGroup();
    // The segment texts stay in g.segment and just the flag is cleared, so the null pointers below
    // show that the fill goes by the flag and not by whether texts are present.
    g.hasSegmentHeader = false;
    // The definition still starts with 2, so a num_points of 0 shows that the count is taken from
    // the vector.
    g.points.clear();
    duskel_group_info info{};
    ASSERT_TRUE(FillGroupInfo(g, info));
    EXPECT_EQ(info.instrument, nullptr);
    EXPECT_EQ(info.tzdststart, nullptr);
    EXPECT_EQ(info.tz_value, 0);
    EXPECT_EQ(info.tz_flag, 0);
    // The defaults are not all zero: the four bytes become 1, 10, 1, 1 and both upper range ends
    // keep usable values.
    EXPECT_EQ(info.ext_byte1, 1);
    EXPECT_EQ(info.ext_byte2, 10);
    EXPECT_EQ(info.ext_byte3, 1);
    EXPECT_EQ(info.ext_byte4, 1);
    EXPECT_EQ(info.range2_low, 0.0);
    EXPECT_EQ(info.range2_high, 1.0);
    EXPECT_EQ(info.scale2_high, 100.0F);
    EXPECT_EQ(info.num_points, 0);
    EXPECT_NE(info.points, nullptr);  // an empty array that the free function still frees
    FreeGroupInfo(info);
}

// Gives each test a properties file with a single message text. The process id in the folder name
// keeps test processes that run side by side out of each other's files.
class ApiRecordsWithTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("duskel_records_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        path_ = (dir_ / "ProgramResource.properties").string();
        // The doubled backslash puts the escape itself into the file, so the reader has to decode
        // it to the degree sign. The unnamed stream closes at the end of the statement, so the
        // text is on disk before a test opens the file.
        std::ofstream(path_) << "HighKey = Point {1} high\\u00B0\n";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Builds the raw bytes of a message with key "HighKey" and the parameters "A" and 7.
    // Placeholders count from 0, so {1} in the file's text picks the 7.
    static std::vector<std::uint8_t> HighMessage()
    {
        // Kind 3, two parameters, key "HighKey"; kind 4 "A"; kind 2 value 7 fixed, no decimals.
        std::vector<std::uint8_t> raw = {0, 3, 0, 2};
        // Texts are big-endian 16-bit units. The key is plain ASCII, so each high byte is 0 and
        // the low byte is the character.
        for (char16_t c : std::u16string_view(u"HighKey")) {
            raw.push_back(0);
            raw.push_back(static_cast<std::uint8_t>(c));
        }
        // The first two zeros end the key. Then follow kind 4 with 'A' and its own two-zero end,
        // and kind 2 with the eight bytes 40 1C 00 ... 00, the big-endian double 7.0.
        raw.insert(raw.end(), {0, 0, 0, 4, 0, 'A', 0, 0, 0, 2, 0x40, 0x1C, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        return raw;
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(ApiRecordsWithTexts, DataItemCarriesPointsValuesAndExpandedMessages)
{
    const texts::PropertiesFile texts(path_);
    wire::Item item;
    item.ptime = 5000.0;
    item.ptimeEnd = 6000.0;
    item.samples = 2;
    item.historyByte = 4;
    item.sliceGaps = 1;
    item.setStartFlag = 1;
    // The points hold one, two and one values, so a fill that used one count for the whole item
    // would fail.
    item.points.resize(3);
    item.points[0].statusBits = {1, 0, 1};
    item.points[0].toggles = {2, 0, 1};
    item.points[0].values = {{21.5, 0, 0}};
    item.points[1].values = {{30.0, 0, 0}, {10.0, 3, 1}};
    item.points[2].values = {{-1.0, 9, 0}};
    item.messages.push_back({5500.0, 7, HighMessage(), 0.0, 0});
    // A message without raw bytes still takes a place in the list and comes out with an empty
    // text.
    item.messages.push_back({5600.0, 8, {}, 0.0, 0});

    duskel_data_item d{};
    ASSERT_TRUE(FillDataItem(item, texts, d));
    EXPECT_EQ(d.ptime, 5000.0);
    EXPECT_EQ(d.ptime_end, 6000.0);
    EXPECT_EQ(d.history_byte, 4);
    EXPECT_EQ(d.samples, 2);
    EXPECT_EQ(d.slice_gaps, 1);
    EXPECT_EQ(d.set_start_flag, 1);
    ASSERT_EQ(d.num_points, 3);
    EXPECT_EQ(d.points[0].toggles1, 2);
    EXPECT_EQ(d.points[0].status_bit3, 1);
    ASSERT_EQ(d.points[1].num_values, 2);
    EXPECT_EQ(d.points[1].values[0].value, 30.0);
    EXPECT_EQ(d.points[1].values[1].value, 10.0);
    EXPECT_EQ(d.points[1].values[1].status, 3);
    EXPECT_EQ(d.points[1].values[1].status_changes, 1);
    EXPECT_EQ(d.points[2].values[0].status, 9);
    ASSERT_EQ(d.num_messages, 2);
    EXPECT_EQ(d.messages[0].category, 7);
    // The key finds "Point {1} high" plus the escape. Parameter 1 is the double 7 shown without
    // decimals, which gives "Point 7 high" and the degree sign.
    EXPECT_EQ(Str(d.messages[0].text), u"Point 7 high\u00B0");
    EXPECT_EQ(Str(d.messages[1].text), u"");
    FreeDataItem(d);
    EXPECT_EQ(d.points, nullptr);
    EXPECT_EQ(d.messages, nullptr);

    // A compact item without points still frees cleanly.
    duskel_data_item empty{};
    ASSERT_TRUE(FillDataItem(wire::Item{}, texts, empty));
    EXPECT_EQ(empty.num_points, 0);
    EXPECT_EQ(empty.num_messages, 0);
    // No messages means a null pointer here, unlike the points of a group without points, which
    // are a non-null empty array.
    EXPECT_EQ(empty.messages, nullptr);
    FreeDataItem(empty);
}

TEST_F(ApiRecordsWithTexts, MessageItemHoldsTheExpandedText)
{
    const texts::PropertiesFile texts(path_);
    duskel_message_item m{};
    ASSERT_TRUE(FillMessageItem({123.0, 1, HighMessage(), 0.0, 0}, texts, m));
    EXPECT_EQ(m.ptime, 123.0);
    EXPECT_EQ(Str(m.text), u"Point 7 high\u00B0");
    FreeMessageItem(m);
    EXPECT_EQ(m.text, nullptr);
}

TEST(ProtocolApiRecords, BatchKindsFollowTheRecordType)
{
    wire::BatchRecord start;
    start.type = wire::kBatchStart;
    start.ptime = 10.0;
    start.actionedby = u"Ann";
    start.fieldDescs = {u"Lot", u"Recipe"};
    start.fieldValues = {u"A17", u"Anneal"};
    // One record is reused for four fills. Each is freed before the next, since a fill over a
    // record still in use would lose the pointers to its texts.
    duskel_batch_item b{};
    ASSERT_TRUE(FillBatchItem(start, b));
    EXPECT_EQ(b.kind, 0);
    EXPECT_EQ(b.ptime, 10.0);
    EXPECT_EQ(Str(b.actionedby), u"Ann");
    ASSERT_EQ(b.num_fields, 2);
    EXPECT_EQ(Str(b.field_descs[1]), u"Recipe");
    EXPECT_EQ(Str(b.field_values[0]), u"A17");
    FreeBatchItem(b);

    wire::BatchRecord record = start;
    record.type = wire::kBatchRecord;
    // The start flag makes a record of this type come out like a batch start: kind 0 with the two
    // fields copied from start.
    record.startFlag = 1;
    ASSERT_TRUE(FillBatchItem(record, b));
    EXPECT_EQ(b.kind, 0);
    EXPECT_EQ(b.num_fields, 2);
    FreeBatchItem(b);

    wire::BatchRecord end;
    end.type = wire::kBatchEnd;
    end.actionedby = u"Bob";
    ASSERT_TRUE(FillBatchItem(end, b));
    EXPECT_EQ(b.kind, 1);
    EXPECT_EQ(Str(b.actionedby), u"Bob");
    // The same record held two fields before the last free, so null also shows that no old pointer
    // is left behind.
    EXPECT_EQ(b.field_descs, nullptr);
    FreeBatchItem(b);

    wire::BatchRecord phase;
    phase.type = wire::kBatchPhase;
    phase.phaseno = 4;
    phase.phasename = u"Soak";
    ASSERT_TRUE(FillBatchItem(phase, b));
    EXPECT_EQ(b.kind, 2);
    EXPECT_EQ(b.phase_no, 4);
    EXPECT_EQ(Str(b.phase_name), u"Soak");
    EXPECT_EQ(Str(b.phase_actionedby), u"");
    FreeBatchItem(b);

    // A batch record that is not a start succeeds and leaves the record alone.
    duskel_batch_item untouched{};
    // Neither marker is a value the fills above produce, so any write to the record would be
    // visible.
    untouched.kind = 77;
    untouched.ptime = -1.0;
    record.startFlag = 0;
    ASSERT_TRUE(FillBatchItem(record, untouched));
    EXPECT_EQ(untouched.kind, 77);
    EXPECT_EQ(untouched.ptime, -1.0);
}

TEST(ProtocolApiRecords, SearchResultConvertsBothClockTimes)
{
    wire::SearchHit hit;
    hit.ptime = 1.0;
    // Milliseconds since 1970. The value lies 199757.9 ms after midnight UTC, so it converts to
    // 0:03:19 and 757 ms: the fraction is cut off, not rounded up to 758.
    hit.clockTime = 1765670599757.9;
    hit.endClockTime = 0.0;
    hit.inst1 = 100;
    hit.inst2 = -1;
    hit.procr = 'A';
    hit.groupno = 3;
    hit.actionedby = u"Ann";
    hit.fieldDesc = u"Lot";
    hit.fieldValue = u"A17";
    hit.instrument = u"Furnace";
    hit.groupname = u"G";
    duskel_search_result r{};
    ASSERT_TRUE(FillSearchResult(hit, r));
    EXPECT_EQ(r.clock_time_st, (SYSTEMTIME{2025, 12, 0, 14, 0, 3, 19, 757}));
    // Clock time 0 is converted like any other and gives the start of 1970, a Thursday, hence day
    // of week 4. It is not treated as a missing time.
    EXPECT_EQ(r.end_clock_time_st, (SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0}));
    EXPECT_EQ(r.inst2, -1);
    EXPECT_EQ(r.procr, 'A');
    EXPECT_EQ(Str(r.fielddata), u"A17");
    EXPECT_EQ(Str(r.end_actionedby), u"");
    FreeSearchResult(r);

    SYSTEMTIME st{1, 2, 3, 4, 5, 6, 7, 8};
    // A SYSTEMTIME conversion counts from the start of 1601, which is -11644473600000 ms. One
    // millisecond earlier is refused, and the distinct values in st show that the output is left
    // alone.
    EXPECT_FALSE(SearchTimeToSystemTime(-11644473600001.0, st));
    EXPECT_EQ(st, (SYSTEMTIME{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ProtocolApiRecords, FileInfoReadsTheSizeOfTheFile)
{
    const fs::path file = fs::temp_directory_path() / ("duskel_file_" + std::to_string(::getpid()) + ".quvo");
    // The unnamed stream is closed at the end of the statement, so all 1234 bytes are in the file
    // before its size is read.
    std::ofstream(file, std::ios::binary) << std::string(1234, 'q');
    duskel_file_info info{};
    ASSERT_TRUE(FillFileInfo({10.0, 20.0, file.string()}, info));
    EXPECT_EQ(std::string(info.path), file.string());
    EXPECT_EQ(info.start, 10.0);
    EXPECT_EQ(info.end, 20.0);
    EXPECT_EQ(info.size, 1234);
    FreeFileInfo(info);
    fs::remove(file);

    // The file is gone now. The fill still succeeds and reports the size as -1, so callers have to
    // look at the size and not at the return value.
    ASSERT_TRUE(FillFileInfo({0.0, 0.0, file.string()}, info));
    EXPECT_EQ(info.size, -1);
    FreeFileInfo(info);
}

}  // namespace
