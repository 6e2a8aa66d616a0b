// Multi-line text output with the recording device's fixed-width font, and bidi reordering.
#include "Generator/RecordingDevice.h"
#include "Generator/TextLines.h"

#include <gtest/gtest.h>

using namespace Generator;

namespace {

// A 20-unit font: every character 10 wide, every line 20 high.
class TextLinesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LOGFONTA font{};
        font.lfHeight = -20;
        dc.SelectFont(font);
    }

    std::vector<std::pair<POINT, std::string>> Drawn() const
    {
        std::vector<std::pair<POINT, std::string>> out;
        for (const DrawRecord& r : dc.RecordsOf("text")) out.emplace_back(POINT{r.args[0], r.args[1]}, r.text);
        return out;
    }

    RecordingDevice dc;
};

// Header rows have room for one line: a longer text is cut on a whole character and ends in
// dots, and the result never needs more than the room given.
TEST_F(TextLinesTest, FitOnOneLineCutsWithDotsWithinTheRoom)
{
    const struct {
        const char* text;
        int width;
        const char* shown;
    } cases[] = {
        {"abc", 30, "abc"},
        {"abcdef", 50, "ab..."},
        {"ab cdef", 60, "ab..."},         // no blank left before the dots
        {"a\nb", 100, "a b"},             // one line, whatever was typed
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 40, "\xC3\xA9..."},  // never half a character
        {"abcdef", 20, ".."},
        {"abcdef", 0, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        const std::string shown = FitOnOneLine(dc, c.text, c.width);
        EXPECT_EQ(shown, c.shown) << c.text << " " << c.width;
        EXPECT_LE(dc.GetTextExtent(shown).cx, c.width) << c.text;
    }
}

TEST_F(TextLinesTest, CalculatedHeights)
{
    struct Case {
        const char* text;
        int width;
        unsigned flags;
        int height;
    };
    const Case cases[] = {
        {"", 100, DT_CALCRECT, 0},
        {"a", 100, DT_CALCRECT, 20},
        {"a\n", 100, DT_CALCRECT, 40},       // the empty last line counts
        {"a\n\nb", 100, DT_CALCRECT, 60},
        {"aaa bbb ccc", 75, DT_CALCRECT | DT_WORDBREAK, 40},
        {"aaa bbb ccc", 75, DT_CALCRECT, 20},  // without word break: one line
        {"abc", 5, DT_CALCRECT | DT_WORDBREAK, 60},  // one character a line at least
        {"abc", -10, DT_CALCRECT | DT_WORDBREAK, 60},
        {"aaa bbb ccc", 110, DT_CALCRECT | DT_WORDBREAK, 20},
        // Blanks where a line breaks end that line; none makes a line of its own.
        {"a b", 5, DT_CALCRECT | DT_WORDBREAK, 40},
        {"aaaa  bbbb", 45, DT_CALCRECT | DT_WORDBREAK, 40},
        {"aaaa   bbbb", 45, DT_CALCRECT | DT_WORDBREAK, 40},
        {"      aaaa", 45, DT_CALCRECT | DT_WORDBREAK, 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DrawTextLines(dc, c.text, RECT{0, 0, c.width, 1000}, c.flags), c.height) << c.text << " " << c.width;
    }
    EXPECT_TRUE(dc.Records().empty());
}

TEST_F(TextLinesTest, WordBreakAndAlignment)
{
    EXPECT_EQ(DrawTextLines(dc, "aaa bbb ccc", RECT{10, 5, 85, 500}, DT_WORDBREAK), 0);
    const auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].second, "aaa bbb");
    EXPECT_EQ(drawn[0].first, (POINT{10, 5}));
    EXPECT_EQ(drawn[1].second, "ccc");
    EXPECT_EQ(drawn[1].first, (POINT{10, 25}));

    dc.ClearRecords();
    DrawTextLines(dc, "ab  \n   cd", RECT{0, 0, 100, 100}, DT_RIGHT);
    auto right = Drawn();
    ASSERT_EQ(right.size(), 2u);
    EXPECT_EQ(right[0], (std::pair<POINT, std::string>{POINT{80, 0}, "ab"}));  // trailing blanks dropped
    EXPECT_EQ(right[1], (std::pair<POINT, std::string>{POINT{50, 20}, "   cd"}));

    dc.ClearRecords();
    DrawTextLines(dc, "   cd", RECT{0, 0, 101, 100}, DT_CENTER);
    auto centred = Drawn();
    ASSERT_EQ(centred.size(), 1u);
    EXPECT_EQ(centred[0], (std::pair<POINT, std::string>{POINT{40, 0}, "cd"}));  // (101 - 20) / 2

    dc.ClearRecords();
    DrawTextLines(dc, "abcdef", RECT{0, 0, 25, 100}, DT_WORDBREAK);
    auto broken = Drawn();
    ASSERT_EQ(broken.size(), 3u);
    EXPECT_EQ(broken[0].second, "ab");
    EXPECT_EQ(broken[2].second, "ef");
}

TEST_F(TextLinesTest, BlanksWhereALineBreaksEndThatLine)
{
    // Two blanks after a full stop at a break: no empty line, and the next line starts with its word.
    struct Case {
        const char* text;
        int width;
        std::vector<std::pair<POINT, std::string>> drawn;
    };
    const Case cases[] = {
        {"Done.  Stop.", 55, {{POINT{0, 0}, "Done."}, {POINT{0, 20}, "Stop."}}},
        {"Done.  Go on", 55, {{POINT{0, 0}, "Done."}, {POINT{0, 20}, "Go on"}}},
        {"Done.   Stop.", 55, {{POINT{0, 0}, "Done."}, {POINT{0, 20}, "Stop."}}},
        {"Done.  Stop.", 65, {{POINT{0, 0}, "Done."}, {POINT{0, 20}, "Stop."}}},
        {"a b", 5, {{POINT{0, 0}, "a"}, {POINT{0, 20}, "b"}}},
    };
    for (const Case& c : cases) {
        dc.ClearRecords();
        DrawTextLines(dc, c.text, RECT{0, 0, c.width, 500}, DT_WORDBREAK);
        EXPECT_EQ(Drawn(), c.drawn) << c.text << " " << c.width;
    }
}

// A long paragraph (an engineer's comment, a setup note pasted in) is broken by measuring the
// start of what is left, not all of it for every line: that took time growing with the cube of
// its length, minutes for a few pages of text. The lines are the ones the whole text gives.
TEST_F(TextLinesTest, ALongParagraphIsMeasuredAboutOnce)
{
    for (const int words : {10, 2000}) {
        SCOPED_TRACE(words);
        std::string text;
        for (int i = 0; i < words; ++i) text += i == 0 ? "abcd" : " abcd";
        const std::size_t before = dc.MeasuredCharacters();
        // 39 characters a line: eight words of four.
        const int height = DrawTextLines(dc, text, RECT{0, 0, 395, 10}, DT_CALCRECT | DT_WORDBREAK);
        EXPECT_EQ(height, (words + 7) / 8 * 20);
        EXPECT_LE(dc.MeasuredCharacters() - before, 3 * text.size());
    }
}

// A text taller than a page is cut into pieces of whole lines, one a page: each piece no taller
// than the room but for a line taller than it, and every line in one piece only, as it wraps in
// the whole text.
TEST_F(TextLinesTest, CutIntoPiecesOfWholeLines)
{
    const struct {
        const char* text;
        int width;
        int height;
        std::vector<std::string> pieces;
    } cases[] = {
        {"aaa bbb ccc ddd", 35, 40, {"aaa bbb", "ccc ddd"}},
        {"aaa bbb ccc ddd", 35, 59, {"aaa bbb", "ccc ddd"}},
        {"aaa bbb ccc", 35, 60, {"aaa bbb ccc"}},
        {"aaa  bbb   ccc", 35, 20, {"aaa", "bbb", "ccc"}},    // blanks at the breaks stay out
        {"a\nb\nc", 100, 40, {"a\nb", "c"}},
        {"a\n\nb\nc", 100, 40, {"a\n", "b\nc"}},              // an empty line keeps its place
        {"abcdefghij", 35, 40, {"abcdef", "ghij"}},           // a word longer than a line
        {"aaa bbb", 35, 10, {"aaa", "bbb"}},                  // lines taller than the room
        {"", 35, 40, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<std::string> pieces = CutIntoPieces(dc, c.text, c.width, c.height, DT_WORDBREAK);
        EXPECT_EQ(pieces, c.pieces);
        std::vector<std::string> whole;
        DrawTextLines(dc, c.text, RECT{0, 0, c.width, 500}, DT_WORDBREAK);
        for (const auto& drawn : Drawn()) whole.push_back(drawn.second);
        dc.ClearRecords();
        std::vector<std::string> cut;
        for (const std::string& piece : pieces) {
            EXPECT_LE(DrawTextLines(dc, piece, RECT{0, 0, c.width, 500}, DT_CALCRECT | DT_WORDBREAK), std::max(c.height, 20));
            DrawTextLines(dc, piece, RECT{0, 0, c.width, 500}, DT_WORDBREAK);
            for (const auto& drawn : Drawn()) cut.push_back(drawn.second);
            dc.ClearRecords();
        }
        EXPECT_EQ(cut, whole);
    }
}

TEST_F(TextLinesTest, EndEllipsis)
{
    struct Case {
        const char* text;
        int width;
        const char* shown;
    };
    const Case cases[] = {
        {"abcd", 40, "abcd"},      // fits: unchanged
        {"abcdefgh", 45, "abc..."},  // 4 fit, one fewer, then three dots
        {"abcde", 45, "abc.."},      // only two characters follow
        {"abcdef", 15, "a..."},      // one fits: kept
        {"abcdef", 5, "..."},
    };
    for (const Case& c : cases) {
        dc.ClearRecords();
        DrawTextLines(dc, c.text, RECT{0, 0, c.width, 100}, DT_END_ELLIPSIS);
        ASSERT_EQ(Drawn().size(), 1u) << c.text;
        EXPECT_EQ(Drawn()[0].second, c.shown) << c.text << " " << c.width;
    }
    // Not together with word break.
    dc.ClearRecords();
    DrawTextLines(dc, "abcdefgh", RECT{0, 0, 45, 100}, DT_END_ELLIPSIS | DT_WORDBREAK);
    EXPECT_EQ(Drawn()[0].second, "abcd");
}

TEST_F(TextLinesTest, CutsOnlyAtCharacterBoundaries)
{
    // Two-byte characters: a break or an ellipsis never splits one.
    DrawTextLines(dc, "äöüß", RECT{0, 0, 25, 100}, DT_WORDBREAK);
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].second, "äö");
    EXPECT_EQ(drawn[1].second, "üß");
    dc.ClearRecords();
    DrawTextLines(dc, "äöüßäöüß", RECT{0, 0, 45, 100}, DT_END_ELLIPSIS);
    EXPECT_EQ(Drawn()[0].second, "äöü...");
}

TEST(ReorderForDisplay, RightToLeftRunsAreReversedAndMirrored)
{
    struct Case {
        const char* text;
        int count;
        const char* shown;
    };
    const Case cases[] = {
        {"Zone (A)", 100, "Zone (A)"},
        {"Zone [1] <2> {3}", 100, "Zone [1] <2> {3}"},
        // Hebrew alef bet gimel in brackets: reversed, and the brackets still face outwards.
        {"(\u05D0\u05D1\u05D2)", 5, "(\u05D2\u05D1\u05D0)"},
        {"\u05D0\u05D1 (\u05D2)", 10, "(\u05D2) \u05D1\u05D0"},
        {"ab \u05D0\u05D1\u05D2 cd", 100, "ab \u05D2\u05D1\u05D0 cd"},
        {"\u05D0\u05D1\u05D2", 2, "\u05D1\u05D0"},  // counted in characters, not bytes
        {"abc", 0, ""},
        {"", 3, ""},
        {"abc", -1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ReorderForDisplay(c.text, c.count), c.shown) << c.text;
}

}  // namespace
