// Byte limits that keep UTF-8 characters whole, and UTF-16 conversion.
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

// Pins how text is cut at byte limits, copied into fixed buffers, converted to UTF-16 and back,
// and compared without regard to case.
TEST(Text, PrefixNeverSplitsACharacter)
{
    // The literal is split before C, which the hex escape would otherwise take in as a digit. The
    // degree sign fills the third and fourth bytes, so a limit of 3 falls back to 2.
    const std::string degree = "12\xC2\xB0" "C";  // "12°C"
    EXPECT_EQ(platform::Utf8Prefix(degree, 2), "12");
    EXPECT_EQ(platform::Utf8Prefix(degree, 3), "12");
    EXPECT_EQ(platform::Utf8Prefix(degree, 4), "12\xC2\xB0");
    EXPECT_EQ(platform::Utf8Prefix(degree, 99), degree);
    EXPECT_EQ(platform::Utf8Prefix("\xFF\xFE" "a", 2), "\xFF\xFE");  // malformed bytes count as one
}

TEST(Text, CopyToBufferTerminatesAndCuts)
{
    char buf[4];
    EXPECT_EQ(platform::CopyToBuffer(buf, "abcdef"), 3u);
    EXPECT_STREQ(buf, "abc");
    // Three bytes fit beside the terminator, but the text has four.
    EXPECT_EQ(platform::CopyToBuffer(buf, "a\xE2\x82\xAC"), 1u);  // "a€" does not fit whole
    EXPECT_STREQ(buf, "a");
    char unterminated[3] = {'x', 'y', 'z'};
    EXPECT_EQ(platform::BufferText(unterminated), "xyz");
}

TEST(Text, Utf16RoundTripAndBadInput)
{
    const std::string s = "A\xC2\xB0\xE2\x82\xAC\xF0\x9F\x98\x80";  // A ° € 😀
    const std::u16string u = platform::Utf8ToUtf16(s);
    // U+1F600 needs a surrogate pair, so four characters give five units.
    EXPECT_EQ(u, (std::u16string{u'A', u'\u00B0', u'\u20AC', 0xD83D, 0xDE00}));
    EXPECT_EQ(platform::Utf16ToUtf8(u), s);
    EXPECT_EQ(platform::Utf8ToUtf16("\xC0\x80"), std::u16string{0xFFFD});  // overlong
    EXPECT_EQ(platform::Utf16ToUtf8(std::u16string{0xD800}), "\xEF\xBF\xBD");
}

TEST(Text, EqualsNoCase)
{
    EXPECT_TRUE(platform::EqualsNoCase("Vesk", "vESK"));
    EXPECT_FALSE(platform::EqualsNoCase("Vesk", "Vesk "));
    EXPECT_TRUE(platform::HasExtensionNoCase("a.QUVO", ".quvo"));
    // A name that is nothing but the extension does not count.
    EXPECT_FALSE(platform::HasExtensionNoCase(".quvo", ".quvo"));
    EXPECT_FALSE(platform::HasExtensionNoCase("a.quvo.bak", ".quvo"));
}

}  // namespace
