// Profile XML helpers: the well-formed check, the declaration cut, the pieces and the name filter.
#include "ProfileXml.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace VeskRdbm::profilexml;

TEST(ProfileXml, WellFormedCheck)
{
    EXPECT_EQ(CheckWellFormed("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\r\n<Profile a=\"1\"/>"), std::nullopt);
    // In order: empty, unclosed, crossed tags, no markup, and a declaration without a root
    // element.
    for (const char* bad : {"", "<Profile>", "<a><b></a></b>", "plain text", "<?xml version=\"1.0\"?>"}) {
        const auto fault = CheckWellFormed(bad);
        ASSERT_TRUE(fault.has_value()) << bad;
        EXPECT_NE(fault->find("offset"), std::string::npos);
    }
}

TEST(ProfileXml, DeclarationCut)
{
    struct Case {
        std::u16string in;
        std::u16string out;
    };
    // In the second case the first line feed is followed by '<' and is passed over; the one after
    // the comment is followed by a carriage return, so the comment goes too. The third has no such
    // pair and loses only the declaration and the blanks after it.
    const Case cases[] = {
        {u"<?xml version=\"1.0\"?>\n\r\n<P/>", u"<P/>"},
        // Only the first line feed that a carriage return follows counts.
        {u"<?xml?>\n<!-- c -->\n\r\n<P/>", u"<P/>"},
        {u"<?xml version=\"1.0\"?>\r\n  <P/>", u"<P/>"},
        {u"<P>\n</P>", u"<P>\n</P>"},
        {u"<?xml version=\"1.0\"?>\n\r", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(CutDeclaration(c.in), c.out);
}

TEST(ProfileXml, PiecesNeverSplitASurrogatePair)
{
    std::u16string text(255, u'a');
    text += u"\U0001F525";  // units 255 and 256
    text += std::u16string(300, u'b');
    const auto pieces = Pieces(text);
    // The text has 255 + 2 + 300 = 557 units. A cut at 256 would split the pair, so the first
    // piece stops at 255, the second takes 256 and the last holds 46.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), 255u);
    EXPECT_EQ(pieces[1].size(), 256u);
    std::u16string joined;
    for (auto p : pieces) {
        EXPECT_LE(p.size(), 256u);
        joined += p;
    }
    EXPECT_EQ(joined, text);
    EXPECT_TRUE(Pieces(u"").empty());
}

TEST(ProfileXml, FilterTakesTheValueAsTheServerDid)
{
    // Letter case and trailing blanks do not matter, but the whole value must match, so "truely"
    // fails.
    const Filter filter("(/Profile/Shared)[1]");
    struct Case {
        const char* xml;
        bool matches;
    };
    const Case cases[] = {
        {"<Profile><Shared>true</Shared></Profile>", true},
        {"<Profile><Shared>TRUE  </Shared></Profile>", true},
        {"<Profile><Shared>false</Shared></Profile>", false},
        {"<Profile><Shared>truely</Shared></Profile>", false},
        {"<Profile/>", false},
        {"not xml", false},
    };
    for (const Case& c : cases) EXPECT_EQ(filter.Matches(c.xml), c.matches) << c.xml;
    // A bad XPath throws at construction, whereas a bad document merely does not match.
    EXPECT_THROW(Filter{"(/Profile["}, std::invalid_argument);
}

}  // namespace
