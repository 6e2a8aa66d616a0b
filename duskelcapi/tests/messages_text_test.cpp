// Tests of recorder message texts: the properties lookup, placeholders, value formats and the
// expansion of raw parameter blocks, including hostile raw messages.
#include "protocol/message_text.h"

#include "raw_message.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace duskel::texts;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A properties file in a fresh temporary folder, removed with the fixture.
class PropertiesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
               ("duskel_messages_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        path_ = (dir_ / std::string(kPropertiesFileName)).string();
        Write("# Recorder message texts\n"
              "HighKey = Point {1} high\\u00B0\n"
              "HighKeyLonger = wrong line\n"
              "Plain = just text\n"
              "Escapes = a\\nb\\\\c\\qd\\u00e9\\u12\n"
              "NoEquals here\n"
              "NoEquals = found after all\n"
              "Crlf = windows line\r\n"
              "Empty =\n"
              "alarmIdKey =  [{0} {1} A{2}]\n"
              "ANALOG_INPUT_PV = Input\n"
              "MATH_PV = Maths\n"
              "Utf8 = Gr\xC3\xBC\xC3\x9F""e\n"
              "Accent = x\\\xC3\xA9y\n");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const std::string& text)
    {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
    }

    fs::path dir_;
    std::string path_;
};

TEST_F(PropertiesFixture, LooksUpKeysAndDecodesEscapes)
{
    const PropertiesFile texts(path_);
    EXPECT_EQ(texts.Lookup(u"HighKey"), u"Point {1} high\u00B0");
    EXPECT_EQ(texts.Lookup(u"Plain"), u"just text");
    // \n a line break, \\ a backslash, \q plain q, \u with four digits that unit, \u cut short
    // the letter u followed by what is there.
    EXPECT_EQ(texts.Lookup(u"Escapes"), u"a\nb\\cqd\u00E9u12");
    EXPECT_EQ(texts.Lookup(u"Crlf"), u"windows line");
    EXPECT_EQ(texts.Lookup(u"Empty"), u"");
    EXPECT_EQ(texts.Lookup(u"Utf8"), u"Gr\u00FC\u00DFe");
    EXPECT_EQ(texts.Lookup(u"Accent"), u"x\u00E9y");
    // The value starts two characters after the "=", so a second blank is part of it.
    EXPECT_EQ(texts.Lookup(u"alarmIdKey"), u" [{0} {1} A{2}]");
}

TEST_F(PropertiesFixture, KeyMustBeFollowedByABlank)
{
    const PropertiesFile texts(path_);
    EXPECT_EQ(texts.Lookup(u"HighKeyLonger"), u"wrong line");
    EXPECT_EQ(texts.Lookup(u"HighKeyLong"), u"");
    EXPECT_EQ(texts.Lookup(u"High"), u"");
    EXPECT_EQ(texts.Lookup(u"Missing"), u"");
    // A matching line without "=" is skipped; a later proper line still matches.
    EXPECT_EQ(texts.Lookup(u"NoEquals"), u"found after all");
}

TEST_F(PropertiesFixture, MissingFileGivesEmptyTextsAndAChangedFileIsReadAgain)
{
    EXPECT_EQ(PropertiesFile((dir_ / "absent.properties").string()).Lookup(u"Plain"), u"");
    EXPECT_EQ(PropertiesFile("").Lookup(u"Plain"), u"");

    const PropertiesFile texts(path_);
    EXPECT_EQ(texts.Lookup(u"Plain"), u"just text");
    Write("Plain = changed text, longer than before\n");
    EXPECT_EQ(texts.Lookup(u"Plain"), u"changed text, longer than before");
    fs::remove(path_);
    EXPECT_EQ(texts.Lookup(u"Plain"), u"");
}

TEST_F(PropertiesFixture, OnlyTheFirst255CharactersOfALineCount)
{
    // The tail of a long line is not a line of its own (it would start at character 256).
    Write("Long = " + std::string(248, 'x') + "Tail = hidden\n" + "Next = seen\n");
    const PropertiesFile texts(path_);
    EXPECT_EQ(texts.Lookup(u"Long"), std::u16string(248, u'x'));
    EXPECT_EQ(texts.Lookup(u"Tail"), u"");
    EXPECT_EQ(texts.Lookup(u"Next"), u"seen");
}

TEST(MessagesPlaceholders, SubstitutesDropsAndKeepsAsThePatternSays)
{
    const std::vector<std::u16string> three = {u"A", u"7", u"Z"};
    struct Case {
        std::u16string_view tmpl;
        std::u16string_view expected;
    };
    const Case cases[] = {
        {u"Point {1} high\u00B0", u"Point 7 high\u00B0"},
        {u"{0}{1}{2}", u"A7Z"},
        {u"{5} dropped", u" dropped"},
        {u"{99999999999999999999} dropped", u" dropped"},
        {u"{x} kept", u"{x} kept"},
        {u"{} kept", u"{} kept"},
        {u"{1 open", u"{1 open"},
        {u"end {", u"end {"},
        {u"{{1}}", u"{7}"},
        {u"{01}", u"7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SubstitutePlaceholders(c.tmpl, three), c.expected) << std::string(c.tmpl.begin(), c.tmpl.end());
    }
    EXPECT_EQ(SubstitutePlaceholders(u"{0}", {}), u"");
}

struct ValueCase {
    double value;
    std::uint8_t format;
    std::uint8_t decimals;
    std::uint8_t status;
    std::u16string_view expected;
};

const ValueCase kValueCases[] = {
    // Status words.
    {1.0, 0, 2, 3, u"Bad status: Under range"},
    {1.0, 0, 2, 1, u"Bad status: Off"},
    {1.0, 0, 2, 10, u"Bad status: Bad lin."},
    {1.0, 0, 2, 11, u"Bad status: "},
    // Digital.
    {0.49, 1, 0, 0, u"0"},
    {0.5, 1, 0, 0, u"1"},
    // Duration.
    {3723000.0, 2, 0, 0, u"01:02:03"},
    {3723999.0, 2, 0, 0, u"01:02:03"},
    {360000000.0, 2, 0, 0, u"00100:00"},
    {359999999999.0, 2, 0, 0, u"99999:59"},
    {360000000000.0, 2, 0, 0, u"Overflow"},
    {-1.0, 2, 0, 0, u"Overflow"},
    // Scientific: three exponent digits as printed, the leading 0 removed.
    {1500.0, 3, 3, 0, u"1.500E+03"},
    {-1500.0, 3, 3, 0, u"-1.500E+03"},
    {0.000015, 3, 3, 0, u"1.500E-05"},
    {0.0, 3, 2, 0, u"0.00E+00"},
    {1500.0, 3, 0, 0, u"1.5E+03"},
    {1500.0, 3, 12, 0, u"1.50000000E+03"},
    // An exponent of three digits costs a mantissa digit above precision 2.
    {1.5e100, 3, 3, 0, u"1.50E+100"},
    {1.5e-100, 3, 2, 0, u"1.50E-100"},
    {-1.23456789e100, 3, 8, 0, u"-1.2345679E+100"},
    {-1.23456789e10, 3, 8, 0, u"-1.23456789E+10"},
    // Time of day and date of 1970 plus the milliseconds.
    {3723456.0, 4, 0, 0, u"01:02:03 UTC"},
    {1765670599757.0, 5, 0, 0, u"2025-12-14"},
    {1765670599757.0, 4, 0, 0, u"00:03:19 UTC"},
    // Fixed point.
    {0.0, 0, 3, 0, u"0"},
    {3.14159, 0, 2, 0, u"3.14"},
    {-2.5, 0, 0, 0, u"-3"},
    {0.005, 0, 2, 0, u"0.01"},
    {1.1, 0, 1, 0, u"1.1"},
    {0.9999999, 0, 2, 0, u"1.00"},
    {-0.001, 0, 2, 0, u"-0.00"},
    {7.0, 0, 9, 0, u"7.000000"},
    {123456789.123456, 0, 6, 0, u"123456789.12346"},
    {999999999.0, 0, 0, 0, u"999999999"},
    {1000000000.0, 0, 0, 0, u"Overflow"},
    {-99999999.0, 6, 0, 0, u"-99999999"},
    {-100000000.0, 0, 0, 0, u"Overflow"},
};

void ExpectValueCases()
{
    for (const ValueCase& c : kValueCases) {
        EXPECT_EQ(FormatValue(c.value, c.format, c.decimals, c.status), c.expected)
            << c.value << " format " << int{c.format} << " decimals " << int{c.decimals};
    }
}

TEST(MessagesValues, FormatsEveryKindOfValue)
{
    ExpectValueCases();
}

TEST(MessagesValues, DoNotDependOnTheProcessLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing (scripts/setup generates it)";
    ExpectValueCases();
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(MessagesValues, TimestampOfAMessage)
{
    EXPECT_EQ(FormatUtcTimestamp(1765670599757.0), u"2025-12-14 00:03:19.757 UTC");
    EXPECT_EQ(FormatUtcTimestamp(-11644473600001.0), u"");  // before 1601
    EXPECT_EQ(FormatUtcTimestamp(1e300), u"");
}

using Raw = duskel_test::RawMessage;

TEST_F(PropertiesFixture, KeyedTextWithParametersExpands)
{
    const PropertiesFile texts(path_);
    const Raw raw = Raw().Keyed(u"HighKey", 2).Text(u"A").Value(7.0, 0, 0, 0);
    EXPECT_EQ(ExpandMessageText(raw.bytes(), texts), u"Point 7 high\u00B0");

    // One parameter only: {1} has nothing to insert and is dropped.
    const Raw one = Raw().Keyed(u"HighKey", 1).Text(u"A");
    EXPECT_EQ(ExpandMessageText(one.bytes(), texts), u"Point  high\u00B0");

    // Without parameters the text is used as it stands.
    const Raw none = Raw().Keyed(u"HighKey", 0);
    EXPECT_EQ(ExpandMessageText(none.bytes(), texts), u"Point {1} high\u00B0");

    // An unknown key gives nothing, the following blocks still count.
    const Raw unknown = Raw().Keyed(u"NoSuchKey", 1).Text(u"x").Text(u"after");
    EXPECT_EQ(ExpandMessageText(unknown.bytes(), texts), u"after");
}

TEST_F(PropertiesFixture, EveryBlockKindAppendsInOrder)
{
    const PropertiesFile texts(path_);
    const Raw raw = Raw()
                        .Text(u"Batch ")
                        .Literal(u"{0}/{1}", 2)
                        .Value(1500.0, 3, 3, 0)
                        .Value(2.0, 0, 1, 0)
                        .Text(u" at ")
                        .Time(1765670599757.0)
                        .Value(1.0, 0, 0, 3);
    EXPECT_EQ(ExpandMessageText(raw.bytes(), texts),
              u"Batch 1.500E+03/2.0 at 2025-12-14 00:03:19.757 UTCBad status: Under range");

    // Single mode stops after the first block.
    std::u16string out;
    EXPECT_TRUE(ExpandMessage(raw.bytes(), texts, ExpandMode::Single, kMessageBufferUnits, out));
    EXPECT_EQ(out, u"Batch ");

    // A text block without terminator runs to the end of the data.
    const Raw open = Raw().U16(kBlockText).Z(u"open", false);
    EXPECT_EQ(ExpandMessageText(open.bytes(), texts), u"open");
}

TEST_F(PropertiesFixture, AlarmListExpandsEachSetBit)
{
    const PropertiesFile texts(path_);
    // Point byte 2 (point 3), analogue input (high nibble 0), alarms 1 and 3 set; then a maths
    // point (nibble 1) with alarm 4; then an alarm byte of 64 or more: no point type text.
    const Raw raw = Raw()
                        .U16(kBlockAlarms)
                        .U16(3)
                        .Byte(2)
                        .Byte(0x05)
                        .Text(u"<")
                        .Text(u">")
                        .Byte(0)
                        .Byte(0x18)
                        .Text(u"")
                        .Text(u";")
                        .Byte(9)
                        .Byte(0x41)
                        .Text(u"")
                        .Text(u"");
    EXPECT_EQ(ExpandMessageText(raw.bytes(), texts),
              u"< [Input 3 A1] [Input 3 A3]> [Maths 1 A4]; [ 10 A1]");
}

TEST_F(PropertiesFixture, TimestampNeedsRoomFor28Units)
{
    const PropertiesFile texts(path_);
    // 484 units written leave 28 of the 512 (terminator included): the timestamp fits.
    const std::u16string half(242, u'f');
    const Raw fits = Raw().Text(half).Text(half).Time(0.0);
    EXPECT_EQ(ExpandMessageText(fits.bytes(), texts), half + half + u"1970-01-01 00:00:00.000 UTC");
    const Raw full = Raw().Text(half).Text(half + u"g").Time(0.0).Text(u"!");
    EXPECT_EQ(ExpandMessageText(full.bytes(), texts), half + half + u"g!");
}

TEST_F(PropertiesFixture, OutputIsCutAtTheBuffer)
{
    const PropertiesFile texts(path_);
    Raw raw;
    for (int i = 0; i < 3; ++i) {
        raw.Text(std::u16string(256, static_cast<char16_t>(u'a' + i)));
    }
    const std::u16string text = ExpandMessageText(raw.bytes(), texts);
    EXPECT_EQ(text.size(), kMessageBufferUnits - 1);
    EXPECT_EQ(text.substr(0, 256), std::u16string(256, u'a'));
    EXPECT_EQ(text.back(), u'b');

    // A block text longer than 256 units keeps its first 256, and the framing continues.
    const Raw longText = Raw().Text(std::u16string(300, u'x')).Text(u"y");
    EXPECT_EQ(ExpandMessageText(longText.bytes(), texts), std::u16string(256, u'x') + u"y");

    // A parameter expands into a 256-unit buffer.
    const Raw param = Raw().Literal(u"[{0}]", 1).Text(std::u16string(256, u'p'));
    EXPECT_EQ(ExpandMessageText(param.bytes(), texts), u"[" + std::u16string(255, u'p') + u"]");
}

TEST_F(PropertiesFixture, NestedBlocksAreLimitedInDepth)
{
    const PropertiesFile texts(path_);
    const auto nested = [](int depth) {
        Raw raw;
        for (int i = 0; i < depth; ++i) {
            raw.Literal(u"({0})", 1);
        }
        raw.Text(u"core");
        return raw;
    };
    std::u16string out;
    EXPECT_TRUE(ExpandMessage(nested(kMaxBlockDepth).bytes(), texts, ExpandMode::Multiple, 512, out));
    EXPECT_EQ(out, std::u16string(kMaxBlockDepth, u'(') + u"core" + std::u16string(kMaxBlockDepth, u')'));
    EXPECT_FALSE(ExpandMessage(nested(kMaxBlockDepth + 1).bytes(), texts, ExpandMode::Multiple, 512, out));
    EXPECT_TRUE(out.empty());
    // Far deeper than any stack would take unchecked.
    EXPECT_FALSE(ExpandMessage(nested(100000).bytes(), texts, ExpandMode::Multiple, 512, out));
}

TEST_F(PropertiesFixture, MalformedMessagesStopWithoutReadingPastTheEnd)
{
    const PropertiesFile texts(path_);
    const Raw good = Raw()
                         .Text(u"ok ")
                         .Keyed(u"HighKey", 2)
                         .Text(u"A")
                         .Value(7.0, 0, 0, 0)
                         .U16(kBlockAlarms)
                         .U16(1)
                         .Byte(0)
                         .Byte(1)
                         .Time(0.0)
                         .Value(1.0, 1, 0, 0);
    std::u16string out;
    ASSERT_TRUE(ExpandMessage(good.bytes(), texts, ExpandMode::Multiple, 512, out));
    // Every cut inside the blocks after the first text fails; the earlier text survives.
    const std::size_t firstBlock = 2 + 4 * 2;
    const std::size_t keyedEnd = firstBlock + 20 + 6 + 13;
    for (std::size_t n = firstBlock + 1; n < good.bytes().size(); ++n) {
        if (n == keyedEnd) {
            continue;  // a cut between two whole blocks is a shorter, well-formed message
        }
        const Bytes cut(good.bytes().begin(), good.bytes().begin() + static_cast<std::ptrdiff_t>(n));
        out.clear();
        EXPECT_FALSE(ExpandMessage(cut, texts, ExpandMode::Multiple, 512, out)) << n;
        EXPECT_EQ(out.substr(0, 3), u"ok ") << n;
    }

    // A block of an unknown kind adds nothing and takes only its two kind bytes; the blocks
    // after it still count, in multiple mode and as parameters.
    const Raw unknown = Raw().Text(u"before").U16(6).Text(u" after").U16(0).U16(0xFFFF);
    EXPECT_TRUE(ExpandMessage(unknown.bytes(), texts, ExpandMode::Multiple, 512, out));
    EXPECT_EQ(out, u"before after");
    EXPECT_TRUE(ExpandMessage(Raw().U16(6).Text(u"next").bytes(), texts, ExpandMode::Single, 512, out));
    EXPECT_EQ(out, u"");
    const Raw unknownParameter = Raw().Literal(u"[{0}|{1}]", 2).U16(9).Text(u"x");
    EXPECT_TRUE(ExpandMessage(unknownParameter.bytes(), texts, ExpandMode::Multiple, 512, out));
    EXPECT_EQ(out, u"[|x]");

    // Counts far beyond the data are refused at once.
    const Raw params = Raw().Literal(u"{0}", 0xFFFF).Text(u"x");
    EXPECT_FALSE(ExpandMessage(params.bytes(), texts, ExpandMode::Multiple, 512, out));
    const Raw alarms = Raw().U16(kBlockAlarms).U16(0xFFFF).Byte(0).Byte(1);
    EXPECT_FALSE(ExpandMessage(alarms.bytes(), texts, ExpandMode::Multiple, 512, out));

    // An empty message is an empty text; a lone byte is malformed.
    EXPECT_TRUE(ExpandMessage({}, texts, ExpandMode::Multiple, 512, out));
    EXPECT_EQ(out, u"");
    const Bytes lone = {4};
    EXPECT_FALSE(ExpandMessage(lone, texts, ExpandMode::Multiple, 512, out));
}

TEST(MessagesShipped, ShippedPropertiesHoldEveryKeyTheLibraryAsksFor)
{
    // Tests run in the output folder, where the build puts the file beside the library.
    const PropertiesFile texts{std::string(kPropertiesFileName)};
    for (std::u16string_view key : {u"alarmIdKey", u"ANALOG_INPUT_PV", u"MATH_PV", u"TOTALISER_PV", u"COUNTER_PV"}) {
        EXPECT_FALSE(texts.Lookup(key).empty()) << std::string(key.begin(), key.end());
    }
    const Raw raw = Raw().U16(kBlockAlarms).U16(1).Byte(4).Byte(0x22).Text(u"TC5").Text(u"");
    EXPECT_EQ(ExpandMessageText(raw.bytes(), texts), u"TC5 Totaliser 5 alarm 2");
}

}  // namespace
