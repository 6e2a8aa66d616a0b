// Line breaking, alignment and ellipsis of report texts, and bidirectional reordering.
#include "Generator/TextLines.h"

#include "Utf8.h"

#include <fribidi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Generator {

namespace {

struct Line {
    std::string text;
    SIZE extent;
    std::size_t next = 0;  // byte offset in the whole text where the following line begins
};

std::string_view TrimTrailingSpaces(std::string_view s)
{
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::string_view TrimLeadingSpaces(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// The first `n` characters of the text (whole UTF-8 characters).
std::string_view Characters(std::string_view text, const std::vector<std::size_t>& offsets, std::size_t n)
{
    return text.substr(0, offsets[std::min(n, offsets.size() - 1)]);
}

void AddLine(DeviceContext& dc, std::vector<Line>& lines, std::string_view text, std::size_t next)
{
    lines.push_back(Line{std::string(text), dc.GetTextExtent(text), next});
}

// Breaks one paragraph of `whole` into lines no wider than `width` where it can; the last line's
// following line begins at `paragraphNext`.
void BreakParagraph(DeviceContext& dc, std::string_view whole, std::string_view rest, std::size_t paragraphNext,
                    int width, bool centre, std::vector<Line>& lines)
{
    // Only the start of the rest is measured, a stretch longer than a line takes (doubled until
    // the text stops fitting in it): measuring all of a long paragraph for each of its lines made
    // its breaking take time growing with the cube of its length.
    std::size_t window = 64;
    for (;;) {
        rest = TrimTrailingSpaces(rest);
        if (centre) rest = TrimLeadingSpaces(rest);
        const std::vector<std::size_t> offsets = detail::CharacterOffsets(rest);
        const std::size_t count = offsets.size() - 1;
        std::size_t fit = 0;
        for (;;) {
            const std::size_t measured = std::min(window, count);
            fit = static_cast<std::size_t>(dc.FitCharacters(Characters(rest, offsets, measured), width));
            if (fit < measured || measured == count) break;
            window *= 2;
        }
        if (fit >= count) {
            AddLine(dc, lines, rest, paragraphNext);
            return;
        }
        // Blanks where the text stops fitting belong to this line, so the next line starts with
        // its word rather than with a blank (or as an empty line of blanks alone).
        while (fit < count && rest[offsets[fit]] == ' ') ++fit;
        fit = std::max<std::size_t>(fit, 1);
        std::size_t cut = fit;
        for (std::size_t i = std::min(fit + 1, count); i > 0; --i) {
            if (rest[offsets[i - 1]] == ' ') {
                cut = i;
                break;
            }
        }
        // A line of leading blanks alone (an indent wider than the box) takes no height.
        const std::string_view line = TrimTrailingSpaces(Characters(rest, offsets, cut));
        rest.remove_prefix(offsets[cut]);
        if (!line.empty()) AddLine(dc, lines, line, static_cast<std::size_t>(rest.data() - whole.data()));
        if (rest.empty()) return;
    }
}

// The line cut to what fits, its last characters (up to three) turned into dots.
std::string WithEllipsis(DeviceContext& dc, const std::string& line, int width)
{
    const std::vector<std::size_t> offsets = detail::CharacterOffsets(line);
    const std::size_t count = offsets.size() - 1;
    std::size_t fit = static_cast<std::size_t>(dc.FitCharacters(line, width));
    if (fit >= count) return line;
    if (fit > 1) --fit;
    std::string out(line.substr(0, offsets[fit]));
    out.append(std::min<std::size_t>(3, count - fit), '.');
    return out;
}

// The text's lines as they are drawn `width` wide with the font selected in dc.
std::vector<Line> BreakLines(DeviceContext& dc, std::string_view text, int width, unsigned flags)
{
    // A tab typed into a note or a comment is a gap between words: the device draws control
    // characters as nothing, and "seals<tab>checked" read "sealschecked". It is a blank here, one
    // character for one, so lines break at it and offsets into the text stay as they were.
    if (text.find('\t') != std::string_view::npos) {
        std::string blanks(text);
        std::replace(blanks.begin(), blanks.end(), '\t', ' ');
        return BreakLines(dc, blanks, width, flags);
    }
    const bool centre = (flags & DT_CENTER) != 0;
    const bool wordBreak = (flags & DT_WORDBREAK) != 0;
    std::vector<Line> lines;
    if (text.empty()) return lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', start);
        std::string_view paragraph = text.substr(start, lf == std::string_view::npos ? text.npos : lf - start);
        const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
        if (wordBreak) {
            BreakParagraph(dc, text, paragraph, next, width, centre, lines);
        } else {
            paragraph = TrimTrailingSpaces(paragraph);
            if (centre) paragraph = TrimLeadingSpaces(paragraph);
            AddLine(dc, lines, paragraph, next);
        }
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    return lines;
}

}  // namespace

int DrawTextLines(DeviceContext& dc, std::string_view text, const RECT& rect, unsigned flags)
{
    const bool centre = (flags & DT_CENTER) != 0;
    const bool right = (flags & DT_RIGHT) != 0;
    const bool wordBreak = (flags & DT_WORDBREAK) != 0;
    const bool calculate = (flags & DT_CALCRECT) != 0;
    const bool ellipsis = (flags & DT_END_ELLIPSIS) != 0 && !wordBreak;
    const int width = std::max(0, rect.right - rect.left);

    const std::vector<Line> lines = BreakLines(dc, text, width, flags);

    if (calculate) {
        if (lines.empty()) return 0;
        int height = 0;
        for (const Line& line : lines) height += line.extent.cy;
        return height;
    }

    int y = rect.top;
    for (const Line& line : lines) {
        // An empty line only takes its height.
        if (!line.text.empty()) {
            std::string shown = line.text;
            int lineWidth = line.extent.cx;
            if (ellipsis && lineWidth > width) {
                shown = WithEllipsis(dc, line.text, width);
                lineWidth = dc.GetTextExtent(shown).cx;
            }
            int x = rect.left;
            if (right)
                x += width - lineWidth;
            else if (centre)
                x += (width - lineWidth) / 2;
            dc.TextOut(x, y, shown);
        }
        y += line.extent.cy;
    }
    return 0;
}

std::vector<std::string> CutIntoPieces(DeviceContext& dc, std::string_view text, int width, int height, unsigned flags)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;  // where the open piece begins
    std::size_t end = 0;    // where the line after its last line begins
    int used = -1;          // the open piece's height; -1 while none is open
    const auto close = [&] {
        std::string_view piece = text.substr(start, end - start);
        // The piece ends where the page does: the line feed or blanks it breaks at stay out, the
        // line feed would add an empty line to it.
        if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
        piece = TrimTrailingSpaces(piece);
        pieces.emplace_back(piece);
        start = end;
        used = -1;
    };
    for (const Line& line : BreakLines(dc, text, std::max(0, width), flags | DT_WORDBREAK)) {
        if (used >= 0 && used + line.extent.cy > height) close();
        used = std::max(used, 0) + line.extent.cy;
        end = line.next;
    }
    if (used >= 0) close();
    return pieces;
}

std::string FitOnOneLine(DeviceContext& dc, std::string_view text, int width)
{
    std::string line(text);
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::replace(line.begin(), line.end(), '\t', ' ');
    if (dc.GetTextExtent(line).cx <= width) return line;
    const std::vector<std::size_t> offsets = detail::CharacterOffsets(line);
    // The longest start whose text with the dots still fits; extents grow with the characters.
    std::size_t low = 0;
    std::size_t high = offsets.size() - 1;
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        const std::string candidate = std::string(TrimTrailingSpaces(Characters(line, offsets, mid))) + "...";
        if (dc.GetTextExtent(candidate).cx <= width) low = mid;
        else high = mid - 1;
    }
    std::string out = std::string(TrimTrailingSpaces(Characters(line, offsets, low))) + "...";
    while (!out.empty() && dc.GetTextExtent(out).cx > width) out.pop_back();
    return out;
}

std::string ReorderForDisplay(std::string_view text, int count)
{
    if (text.empty() || count < 1) return {};
    const std::vector<std::size_t> offsets = detail::CharacterOffsets(text);
    const std::string_view head =
        text.substr(0, offsets[std::min(static_cast<std::size_t>(count), offsets.size() - 1)]);

    std::vector<FriBidiChar> chars(head.size() + 1);
    const FriBidiStrIndex length = fribidi_charset_to_unicode(
        FRIBIDI_CHAR_SET_UTF8, head.data(), static_cast<FriBidiStrIndex>(head.size()), chars.data());
    if (length <= 0) return {};
    chars.resize(static_cast<std::size_t>(length));

    std::vector<FriBidiCharType> types(chars.size());
    std::vector<FriBidiBracketType> brackets(chars.size());
    std::vector<FriBidiLevel> levels(chars.size());
    fribidi_get_bidi_types(chars.data(), length, types.data());
    fribidi_get_bracket_types(chars.data(), length, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_LTR;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction, levels.data()) == 0)
        return std::string(head);

    // Only the brackets of a right-to-left run face the other way: "Zone (A)" keeps its own.
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if ((levels[i] & 1) == 0) continue;
        switch (chars[i]) {
        case '(': chars[i] = ')'; break;
        case ')': chars[i] = '('; break;
        case '<': chars[i] = '>'; break;
        case '>': chars[i] = '<'; break;
        case '[': chars[i] = ']'; break;
        case ']': chars[i] = '['; break;
        case '{': chars[i] = '}'; break;
        case '}': chars[i] = '{'; break;
        default: break;
        }
    }

    if (fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, types.data(), length, 0, direction, levels.data(),
                             chars.data(), nullptr) == 0)
        return std::string(head);

    std::string out(chars.size() * 4 + 1, '\0');
    const FriBidiStrIndex bytes = fribidi_unicode_to_charset(FRIBIDI_CHAR_SET_UTF8, chars.data(), length, out.data());
    out.resize(static_cast<std::size_t>(std::max<FriBidiStrIndex>(bytes, 0)));
    return out;
}

LOGFONTA SelectFontToFit(DeviceContext& dc, const LOGFONTA& font, std::string_view text, const RECT& area,
                         unsigned flags)
{
    const LOGFONTA oldFont = dc.SelectFont(font);
    const int width = area.right - area.left;
    const int room = area.bottom - area.top;
    if (text.empty() || width <= 0 || room <= 0) return oldFont;
    const auto tall = [&] { return DrawTextLines(dc, text, area, flags | DT_CALCRECT); };
    int needed = tall();
    LOGFONTA smaller = font;
    // A wrapped text's height goes with the square of the font's size (smaller letters, and fewer
    // lines of them), so the square root of the shortfall comes close in a step or two.
    for (int step = 0; needed > room && step < 16; ++step) {
        const double scale = std::sqrt(static_cast<double>(room) / needed);
        const auto shrink = [&](std::int32_t size) {
            const auto scaled = static_cast<std::int32_t>(size * scale);
            return scaled == size ? (size > 0 ? size - 1 : size + 1) : scaled;
        };
        smaller.lfHeight = shrink(smaller.lfHeight);
        if (smaller.lfWidth != 0) smaller.lfWidth = shrink(smaller.lfWidth);
        if (smaller.lfHeight == 0) break;
        dc.SelectFont(smaller);
        needed = tall();
    }
    return oldFont;
}

}  // namespace Generator
