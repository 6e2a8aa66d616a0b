// The cairo device context: GDI-like drawing on PDF pages and the measuring surface.
#include "CairoDevice.h"

#include "PictureData.h"
#include "Utf8.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <unordered_map>
#include <vector>

namespace Generator {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::string_view kZeroWidthSpace = "\xE2\x80\x8B";

struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

struct FontDescDeleter {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
using FontDescPtr = std::unique_ptr<PangoFontDescription, FontDescDeleter>;

std::string FaceName(const LOGFONTA& font)
{
    const std::string_view face = platform::BufferText(font.lfFaceName);
    // GDI picks a sans-serif face for an empty name; fontconfig maps "Arial" to Liberation Sans.
    return face.empty() ? std::string("Arial") : std::string(face);
}

FontDescPtr MakeDescription(const LOGFONTA& font, double emSize)
{
    FontDescPtr desc(pango_font_description_new());
    const std::string face = FaceName(font);
    pango_font_description_set_family(desc.get(), face.c_str());
    const int weight = font.lfWeight == 0 ? 400 : std::clamp(static_cast<int>(font.lfWeight), 100, 1000);
    pango_font_description_set_weight(desc.get(), static_cast<PangoWeight>(weight));
    pango_font_description_set_style(desc.get(), font.lfItalic != 0 ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_font_description_set_absolute_size(desc.get(), std::max(emSize, 0.01) * PANGO_SCALE);
    return desc;
}

}  // namespace

CairoDevice::CairoDevice(cairo_t* cr, int dpiX, int dpiY, SIZE extent, bool printing)
    : cr_(cr), dpiX_(dpiX), dpiY_(dpiY), extent_(extent), printing_(printing)
{
    pango_ = pango_cairo_create_context(cr_);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(pango_, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(pango_, FALSE);
    pango_context_set_base_dir(pango_, PANGO_DIRECTION_LTR);
}

void CairoDevice::DropLayouts()
{
    for (auto& entry : layouts_) g_object_unref(entry.second);
    layouts_.clear();
}

CairoDevice::~CairoDevice()
{
    FlushDots();
    if (clipSet_) cairo_restore(cr_);
    DropLayouts();
    if (layout_ != nullptr) g_object_unref(layout_);
    g_object_unref(pango_);
}

double CairoDevice::EmSize(const LOGFONTA& font)
{
    if (font.lfHeight < 0) return -static_cast<double>(font.lfHeight);
    if (font.lfHeight == 0) return 12.0 * dpiY_ / 72.0;
    // A positive height is the whole cell (ascent + descent): find the face's cell per em. The
    // ratio belongs to the face alone, so it is measured once per face, weight and slant.
    constexpr double kProbe = 1000.0;
    static thread_local std::map<std::tuple<std::string, int, int>, double> cells;
    const auto key = std::make_tuple(FaceName(font), static_cast<int>(font.lfWeight), static_cast<int>(font.lfItalic));
    auto it = cells.find(key);
    if (it == cells.end()) {
        // Measured on a context of its own without the page's transform: a page context carries
        // the device's scale in its matrix and would report the cell in scaled units, and the
        // first device to measure a face decides the ratio for every device after it.
        struct Unref {
            void operator()(PangoContext* c) const { g_object_unref(c); }
        };
        static thread_local std::unique_ptr<PangoContext, Unref> neutral;
        if (neutral == nullptr) {
            neutral.reset(pango_font_map_create_context(pango_cairo_font_map_get_default()));
            pango_cairo_context_set_font_options(neutral.get(), pango_cairo_context_get_font_options(pango_));
        }
        FontDescPtr desc = MakeDescription(font, kProbe);
        PangoFontMetrics* metrics = pango_context_get_metrics(neutral.get(), desc.get(), nullptr);
        const double measured =
            static_cast<double>(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) /
            PANGO_SCALE;
        pango_font_metrics_unref(metrics);
        it = cells.emplace(key, measured).first;
    }
    const double cell = it->second;
    return cell > 0 ? font.lfHeight * kProbe / cell : font.lfHeight;
}

PangoLayout* CairoDevice::MakeLayout(std::string_view text)
{
    const LOGFONTA& font = state_.font;
    if (layout_ == nullptr) {
        layout_ = pango_layout_new(pango_);
        pango_layout_set_single_paragraph_mode(layout_, TRUE);
        pango_layout_set_auto_dir(layout_, FALSE);
    }
    if (!layoutFontSet_ || std::memcmp(&layoutFont_, &font, sizeof font) != 0) {
        FontDescPtr desc = MakeDescription(font, EmSize(font));
        pango_layout_set_font_description(layout_, desc.get());
        PangoAttrList* attrs = pango_attr_list_new();
        pango_attr_list_insert(attrs, pango_attr_font_features_new("kern=0,liga=0,clig=0,dlig=0,hlig=0,calt=0"));
        if (font.lfUnderline != 0) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        if (font.lfStrikeOut != 0) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
        pango_layout_set_attributes(layout_, attrs);
        pango_attr_list_unref(attrs);
        layoutFont_ = font;
        layoutFontSet_ = true;
    }
    // Texts repeat on a page (table values, labels): a layout shaped once is drawn again.
    std::string key(reinterpret_cast<const char*>(&font), sizeof font);
    key.append(text);
    if (const auto it = layouts_.find(key); it != layouts_.end()) return PANGO_LAYOUT(g_object_ref(it->second));
    PangoLayout* layout = pango_layout_copy(layout_);

    // Texts come in reading order, on paper and in a PDF alike: pango lays right-to-left runs out
    // right to left. A caller that hands over a text already in display order wraps it in a
    // left-to-right override itself.
    std::string shown;
    // GDI's TextOut shows control characters (a carriage return left before a line feed, a tab)
    // as nothing; pango would draw them as boxes or expand them. Each becomes a zero-width space,
    // one character for one, so character positions stay those of the text.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            shown.append(kZeroWidthSpace);
        else
            shown.push_back(c);
    }
    // Pango wants valid UTF-8: malformed bytes become U+FFFD rather than dropping the text.
    if (!g_utf8_validate(shown.data(), static_cast<gssize>(shown.size()), nullptr)) {
        gchar* valid = g_utf8_make_valid(shown.data(), static_cast<gssize>(shown.size()));
        shown = valid;
        g_free(valid);
    }
    pango_layout_set_text(layout, shown.data(), static_cast<int>(shown.size()));
    if (layouts_.size() >= kMaxLayouts) DropLayouts();
    layouts_.emplace(std::move(key), layout);  // the cache keeps this reference
    return PANGO_LAYOUT(g_object_ref(layout));
}

namespace {

// Measurements of texts already shaped, by device resolution, direction handling, font and text:
// table pages measure the same few texts in the same few fonts over and over. Bounded; cleared
// when full.
class MeasureCache {
public:
    std::string Key(char kind, int dpiX, int dpiY, bool printing, const LOGFONTA& font, std::string_view text) const
    {
        std::string key;
        key.reserve(sizeof font + text.size() + 16);
        key.push_back(kind);
        key.push_back(printing ? 'p' : 's');
        key.append(reinterpret_cast<const char*>(&dpiX), sizeof dpiX);
        key.append(reinterpret_cast<const char*>(&dpiY), sizeof dpiY);
        key.append(reinterpret_cast<const char*>(&font), sizeof font);
        key.append(text);
        return key;
    }
    const std::vector<int>* Find(const std::string& key) const
    {
        const auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : &it->second;
    }
    void Put(std::string key, std::vector<int> value)
    {
        if (entries_.size() >= kMaxEntries) entries_.clear();
        entries_.emplace(std::move(key), std::move(value));
    }

private:
    static constexpr std::size_t kMaxEntries = 20000;
    std::unordered_map<std::string, std::vector<int>> entries_;
};

MeasureCache& Measured()
{
    static thread_local MeasureCache cache;
    return cache;
}

}  // namespace

SIZE CairoDevice::GetTextExtent(std::string_view text)
{
    const std::string key = Measured().Key('e', dpiX_, dpiY_, printing_, state_.font, text);
    if (const std::vector<int>* hit = Measured().Find(key)) return SIZE{(*hit)[0], (*hit)[1]};
    const SIZE size = MeasureTextExtent(text);
    Measured().Put(key, {size.cx, size.cy});
    return size;
}

std::vector<int> CairoDevice::GetCharacterEnds(std::string_view text)
{
    const std::string key = Measured().Key('c', dpiX_, dpiY_, printing_, state_.font, text);
    if (const std::vector<int>* hit = Measured().Find(key)) return *hit;
    std::vector<int> ends = MeasureCharacterEnds(text);
    Measured().Put(key, ends);
    return ends;
}

SIZE CairoDevice::MeasureTextExtent(std::string_view text)
{
    // An empty text is one line of the font high, as a blank line of a note is drawn. Pango gives
    // an empty layout the height of the context's metrics, which on a page carry the device's
    // scale: a blank line came out eight lines high there. A character of no width has the
    // height of its font.
    LayoutPtr layout(MakeLayout(text.empty() ? kZeroWidthSpace : text));
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    const double width = text.empty() ? 0.0 : static_cast<double>(logical.width) / PANGO_SCALE;
    const double height = static_cast<double>(logical.height) / PANGO_SCALE;
    return SIZE{ToDeviceInt(width), ToDeviceInt(height)};
}

std::vector<int> CairoDevice::MeasureCharacterEnds(std::string_view text)
{
    std::vector<int> ends;
    if (text.empty()) return ends;
    LayoutPtr layout(MakeLayout(text));
    const char* shown = pango_layout_get_text(layout.get());
    const std::string_view shownText(shown);
    // Offsets are those of the text actually laid out (malformed bytes may have been replaced).
    const std::vector<std::size_t> offsets = detail::CharacterOffsets(shownText);
    // The widths of the characters in reading order: a right-to-left run is drawn from its right
    // end, so where a character stands on the line says nothing of how much of the text fits.
    int along = 0;
    for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
        PangoRectangle pos;
        pango_layout_index_to_pos(layout.get(), static_cast<int>(offsets[i]), &pos);
        along += std::abs(pos.width);
        ends.push_back(ToDeviceInt(static_cast<double>(along) / PANGO_SCALE));
    }
    return ends;
}

namespace {

bool SameClip(const std::optional<RECT>& a, const std::optional<RECT>& b)
{
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom);
}

}  // namespace

void CairoDevice::ApplyClip(const std::optional<RECT>& clip)
{
    if (clipSet_ ? SameClip(clip, clipRect_) : !clip.has_value()) return;
    if (clipSet_) cairo_restore(cr_);
    clipSet_ = false;
    if (clip) {
        const RECT& c = *clip;
        cairo_save(cr_);
        cairo_new_path(cr_);
        cairo_rectangle(cr_, std::min(c.left, c.right), std::min(c.top, c.bottom), std::abs(c.right - c.left),
                        std::abs(c.bottom - c.top));
        cairo_clip(cr_);
        clipSet_ = true;
        clipRect_ = c;
    }
}

void CairoDevice::BeginDraw()
{
    // The clip stays on the context from one drawing to the next while it is the same: made anew
    // for each of a chart's thousands of strokes, it cost cairo more than the strokes themselves.
    FlushDots();
    ApplyClip(state_.clip);
    // Clipping used to end the path; a text leaves its origin as the current point.
    if (clipSet_) cairo_new_path(cr_);
    cairo_save(cr_);
}

void CairoDevice::EndDraw() { cairo_restore(cr_); }

void CairoDevice::SetColour(COLORREF c)
{
    cairo_set_source_rgb(cr_, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

bool CairoDevice::ApplyPen(const Pen& pen, double scale)
{
    if (pen.style == PS_NULL) return false;
    const double width = std::max(1, pen.width);
    cairo_set_line_width(cr_, width * scale);
    SetColour(pen.color);
    // Dash lengths of GDI's cosmetic pens, in 96-dpi pixels, scaled to this device and the pen.
    const double unit = std::max(width, dpiX_ / 96.0);
    static const double kDash[] = {18, 6};
    static const double kDot[] = {3, 3};
    static const double kDashDot[] = {9, 6, 3, 6};
    static const double kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    auto setDashes = [&](const double* pattern, int count) {
        double scaled[6];
        for (int i = 0; i < count; ++i) scaled[i] = pattern[i] * unit * scale;
        cairo_set_dash(cr_, scaled, count, 0);
    };
    switch (pen.style) {
    case PS_DASH: setDashes(kDash, 2); break;
    case PS_DOT: setDashes(kDot, 2); break;
    case PS_DASHDOT: setDashes(kDashDot, 4); break;
    case PS_DASHDOTDOT: setDashes(kDashDotDot, 6); break;
    default: cairo_set_dash(cr_, nullptr, 0, 0); break;
    }
    cairo_set_line_cap(cr_, pen.width > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr_, pen.width > 1 ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    return true;
}

void CairoDevice::FillAndStroke()
{
    if (!state_.brush.hollow) {
        SetColour(state_.brush.color);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill_preserve(cr_);
    }
    if (ApplyPen(state_.pen)) cairo_stroke_preserve(cr_);
    cairo_new_path(cr_);
}

double CairoDevice::PlainScale() const
{
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    const bool plain = m.xy == 0 && m.yx == 0 && m.x0 == 0 && m.y0 == 0 && m.xx == m.yy && m.xx > 0;
    return plain ? m.xx : 0;
}

namespace {

// Dots that never touch, however coarse the rendering: at least this far apart, in points.
constexpr double kDotGapPoints = 2.0;

}  // namespace

bool CairoDevice::ContinuesDots(POINT from, POINT to, double scale) const
{
    if (dots_.segments.empty() || !(dots_.pen == state_.pen) || dots_.scale != scale ||
        !SameClip(dots_.clip, state_.clip))
        return false;
    const bool horizontal = from.y == to.y;
    if (horizontal != dots_.horizontal || (horizontal ? from.y : from.x) != dots_.across) return false;
    const int low = horizontal ? std::min(from.x, to.x) : std::min(from.y, to.y);
    const int high = horizontal ? std::max(from.x, to.x) : std::max(from.y, to.y);
    const double gap = kDotGapPoints / scale;
    return low - dots_.high >= gap || dots_.low - high >= gap;
}

void CairoDevice::FlushDots()
{
    if (dots_.segments.empty()) return;
    // Drawn with the pen and clip they were given with.
    ApplyClip(dots_.clip);
    if (clipSet_) cairo_new_path(cr_);
    cairo_save(cr_);
    if (ApplyPen(dots_.pen, dots_.scale)) {
        cairo_identity_matrix(cr_);
        for (const auto& [from, to] : dots_.segments) {
            cairo_move_to(cr_, from.x * dots_.scale, from.y * dots_.scale);
            cairo_line_to(cr_, to.x * dots_.scale, to.y * dots_.scale);
        }
        cairo_stroke(cr_);
    }
    cairo_restore(cr_);
    dots_.segments.clear();
}

void CairoDevice::DrawLineSegment(POINT from, POINT to)
{
    const double scale = PlainScale();
    // A dotted grid line comes as thousands of short strokes along one line. Thin, butt-ended,
    // one after another and apart from each other, they are stroked together as one path: the
    // pixels are the same and the PDF holds one stroke where it held a stroke per dot.
    const bool dot = scale > 0 && (from.x == to.x) != (from.y == to.y) && state_.pen.style == PS_SOLID &&
                     state_.pen.width <= 1;
    if (dot) {
        if (!ContinuesDots(from, to, scale)) {
            FlushDots();
            dots_.pen = state_.pen;
            dots_.clip = state_.clip;
            dots_.scale = scale;
            dots_.horizontal = from.y == to.y;
            dots_.across = dots_.horizontal ? from.y : from.x;
            dots_.low = dots_.high = dots_.horizontal ? from.x : from.y;
        }
        const int low = dots_.horizontal ? std::min(from.x, to.x) : std::min(from.y, to.y);
        const int high = dots_.horizontal ? std::max(from.x, to.x) : std::max(from.y, to.y);
        if (dots_.segments.empty()) {
            dots_.low = low;
            dots_.high = high;
        }
        dots_.low = std::min(dots_.low, low);
        dots_.high = std::max(dots_.high, high);
        dots_.segments.emplace_back(from, to);
        return;
    }
    BeginDraw();
    // Under a scaled page cairo's PDF writer wraps every stroke in its own "q cm ... Q" for the
    // transformation left over once it takes the scale out, and a chart page is thousands of
    // strokes. Given in page units under no transformation, the same stroke is written bare.
    // The coordinates are those cairo would compute itself (x times the scale, plus nothing).
    if (scale > 0) {
        if (ApplyPen(state_.pen, scale)) {
            cairo_identity_matrix(cr_);
            cairo_move_to(cr_, from.x * scale, from.y * scale);
            cairo_line_to(cr_, to.x * scale, to.y * scale);
            cairo_stroke(cr_);
        }
    } else if (ApplyPen(state_.pen)) {
        cairo_move_to(cr_, from.x, from.y);
        cairo_line_to(cr_, to.x, to.y);
        cairo_stroke(cr_);
    }
    EndDraw();
}

void CairoDevice::Polyline(const std::vector<POINT>& points)
{
    if (points.size() < 2) return;
    const double scale = PlainScale();
    BeginDraw();
    // One path and one stroke for the whole line: the PDF surface keeps every stroke as an
    // operation of its own until the page is written, so a trace of a day of one-second samples
    // drawn piece by piece cost a stroke, its allocations and its operators per sample. Under a
    // plain scale the points go in as page units, as DrawLineSegment gives them.
    const double s = scale > 0 ? scale : 1;
    if (ApplyPen(state_.pen, s)) {
        if (scale > 0) cairo_identity_matrix(cr_);
        // Pieces stroked apart never met in a mitre: one would put spikes on a sharp turn.
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
        // A PDF holds the path and the pen; cairo still strokes the line into a polygon twice (to
        // find and to clip to its extents), with round joins of as many sides as the tolerance
        // asks: a chart trace has thousands of them. Between one and four times the pen's radius
        // the pen has four sides on the axes, whose extents are the round pen's (a polygon of
        // more sides falls short of them); from four times on it would be a point, the extents
        // empty and the stroke left out. Pens thinner than cairo's own tolerance (0.1) keep it;
        // other surfaces keep it too, as there it shapes the pixels.
        if (scale > 0 && cairo_surface_get_type(cairo_get_target(cr_)) == CAIRO_SURFACE_TYPE_PDF) {
            const double radius = cairo_get_line_width(cr_) / 2;
            if (radius > 0.1) cairo_set_tolerance(cr_, radius * 1.5);
        }
        cairo_move_to(cr_, points[0].x * s, points[0].y * s);
        for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x * s, points[i].y * s);
        cairo_stroke(cr_);
    }
    EndDraw();
}

void CairoDevice::Polygon(const std::vector<POINT>& points)
{
    if (points.size() < 2) return;
    BeginDraw();
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    cairo_close_path(cr_);
    FillAndStroke();
    EndDraw();
}

void CairoDevice::Rectangle(int left, int top, int right, int bottom)
{
    BeginDraw();
    cairo_rectangle(cr_, left, top, right - left, bottom - top);
    FillAndStroke();
    EndDraw();
}

void CairoDevice::Ellipse(int left, int top, int right, int bottom)
{
    const double w = std::abs(right - left);
    const double h = std::abs(bottom - top);
    if (w <= 0 || h <= 0) return;
    BeginDraw();
    cairo_save(cr_);
    cairo_translate(cr_, (left + right) / 2.0, (top + bottom) / 2.0);
    cairo_scale(cr_, w / 2.0, h / 2.0);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr_);
    FillAndStroke();
    EndDraw();
}

void CairoDevice::FillRect(const RECT& r, COLORREF colour)
{
    BeginDraw();
    SetColour(colour);
    cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(cr_);
    EndDraw();
}

// A text as the cairo glyph runs pango's renderer would draw for it, relative to the text's origin.
struct ShapedRun {
    cairo_scaled_font_t* font = nullptr;  // one reference
    double baseX = 0;                      // the run's origin
    double baseY = 0;
    std::string text;                      // the run's characters, for the clusters
    std::vector<cairo_glyph_t> glyphs;     // offsets from the run's origin
    std::vector<cairo_text_cluster_t> clusters;
    cairo_text_cluster_flags_t flags{};
};

struct ShapedText {
    ShapedText() = default;
    ShapedText(const ShapedText&) = delete;
    ShapedText& operator=(const ShapedText&) = delete;
    ~ShapedText()
    {
        for (ShapedRun& run : runs) cairo_scaled_font_destroy(run.font);
    }
    std::vector<ShapedRun> runs;
    double width = 0;  // logical extent, for an opaque background
    double height = 0;
};

namespace {

// One run of a laid-out line as cairo glyphs and clusters, the way pango's cairo renderer hands it
// to cairo_show_text_glyphs, so the PDF holds the same operators either way. False when the run
// needs pango's own drawing.
bool AddRun(ShapedText& shaped, const char* text, PangoGlyphItem* run, int x, int y)
{
    if (run->y_offset != 0 || run->start_x_offset != 0 || run->end_x_offset != 0) return false;
    PangoItem* item = run->item;
    PangoGlyphString* glyphs = run->glyphs;
    cairo_scaled_font_t* font =
        item->analysis.font == nullptr ? nullptr : pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(item->analysis.font));
    if (font == nullptr || cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) return false;

    ShapedRun out;
    out.baseX = static_cast<double>(x) / PANGO_SCALE;
    out.baseY = static_cast<double>(y) / PANGO_SCALE;
    int position = 0;
    for (int i = 0; i < glyphs->num_glyphs; ++i) {
        const PangoGlyphInfo& gi = glyphs->glyphs[i];
        if (gi.glyph != PANGO_GLYPH_EMPTY) {
            // A missing glyph is drawn as a hex box by pango (a space as nothing).
            if ((gi.glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0) {
                if (gi.glyph != (0x20 | PANGO_GLYPH_UNKNOWN_FLAG)) return false;
            } else {
                cairo_glyph_t g;
                g.index = gi.glyph;
                g.x = static_cast<double>(position + gi.geometry.x_offset) / PANGO_SCALE;
                g.y = static_cast<double>(gi.geometry.y_offset) / PANGO_SCALE;
                out.glyphs.push_back(g);
            }
        }
        position += gi.geometry.width;
    }

    const bool backward = (item->analysis.level & 1) != 0;
    out.flags = backward ? CAIRO_TEXT_CLUSTER_FLAG_BACKWARD : static_cast<cairo_text_cluster_flags_t>(0);
    PangoGlyphItemIter iter;
    if (pango_glyph_item_iter_init_start(&iter, run, text)) {
        do {
            const int bytes = iter.end_index - iter.start_index;
            int count = backward ? iter.start_glyph - iter.end_glyph : iter.end_glyph - iter.start_glyph;
            for (int i = std::min(iter.start_glyph, iter.end_glyph + 1); i < std::max(iter.start_glyph + 1, iter.end_glyph);
                 ++i) {
                const PangoGlyph glyph = glyphs->glyphs[i].glyph;
                if (glyph == PANGO_GLYPH_EMPTY || (glyph & PANGO_GLYPH_UNKNOWN_FLAG) != 0) --count;
            }
            out.clusters.push_back(cairo_text_cluster_t{bytes, count});
        } while (pango_glyph_item_iter_next_cluster(&iter));
    }
    out.text.assign(text + item->offset, static_cast<std::size_t>(item->length));
    out.font = cairo_scaled_font_reference(font);
    shaped.runs.push_back(std::move(out));
    return true;
}

std::unique_ptr<ShapedText> ShapeRuns(PangoLayout* layout)
{
    auto shaped = std::make_unique<ShapedText>();
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    shaped->width = static_cast<double>(logical.width) / PANGO_SCALE;
    shaped->height = static_cast<double>(logical.height) / PANGO_SCALE;
    const char* text = pango_layout_get_text(layout);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    bool ok = true;
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        PangoRectangle lineLogical;
        pango_layout_iter_get_line_extents(iter, nullptr, &lineLogical);
        const int baseline = pango_layout_iter_get_baseline(iter);
        int along = 0;
        for (GSList* l = line->runs; l != nullptr && ok; l = l->next) {
            auto* run = static_cast<PangoGlyphItem*>(l->data);
            ok = AddRun(*shaped, text, run, lineLogical.x + along, baseline);
            along += pango_glyph_string_get_width(run->glyphs);
        }
    } while (ok && pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    if (!ok) return nullptr;
    return shaped;
}

// Texts shaped for drawing, shared by every page: a long report draws the same values, labels and
// headers on page after page. Keyed by everything the shaping depends on; bounded, cleared when full.
class ShapedCache {
public:
    std::unordered_map<std::string, std::unique_ptr<ShapedText>>& Entries() { return entries_; }
    static constexpr std::size_t kMaxEntries = 20000;

private:
    std::unordered_map<std::string, std::unique_ptr<ShapedText>> entries_;
};

ShapedCache& ShapedTexts()
{
    static thread_local ShapedCache cache;
    return cache;
}

}  // namespace

const ShapedText* CairoDevice::Shaped(std::string_view text)
{
    const LOGFONTA& font = state_.font;
    if (font.lfUnderline != 0 || font.lfStrikeOut != 0) return nullptr;
    // Shaping follows the device's resolution, the surface's font options and the transformation
    // without its translation.
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    const double linear[4] = {m.xx, m.yx, m.xy, m.yy};
    const int kind[4] = {dpiX_, dpiY_, printing_ ? 1 : 0, static_cast<int>(cairo_surface_get_type(cairo_get_target(cr_)))};
    std::string key;
    key.reserve(sizeof linear + sizeof kind + sizeof font + text.size());
    key.append(reinterpret_cast<const char*>(linear), sizeof linear);
    key.append(reinterpret_cast<const char*>(kind), sizeof kind);
    key.append(reinterpret_cast<const char*>(&font), sizeof font);
    key.append(text);
    auto& entries = ShapedTexts().Entries();
    if (const auto it = entries.find(key); it != entries.end()) return it->second.get();
    LayoutPtr layout(MakeLayout(text));
    pango_cairo_update_layout(cr_, layout.get());
    std::unique_ptr<ShapedText> shaped = ShapeRuns(layout.get());
    if (entries.size() >= ShapedCache::kMaxEntries) entries.clear();
    return entries.emplace(std::move(key), std::move(shaped)).first->second.get();
}

void CairoDevice::DrawText(double x, double y, std::string_view text, double rotationDegrees)
{
    const ShapedText* shaped = rotationDegrees == 0 ? Shaped(text) : nullptr;
    if (shaped == nullptr) {
        DrawLayout(x, y, text, rotationDegrees);
        return;
    }
    cairo_save(cr_);
    if (state_.bkMode == OPAQUE) {
        SetColour(state_.bkColor);
        cairo_rectangle(cr_, x, y, shaped->width, shaped->height);
        cairo_fill(cr_);
    }
    SetColour(state_.textColor);
    // The origin as cairo gives it back, as pango's renderer takes it.
    cairo_move_to(cr_, x, y);
    double originX = 0;
    double originY = 0;
    cairo_get_current_point(cr_, &originX, &originY);
    std::vector<cairo_glyph_t>& placed = placed_;
    for (const ShapedRun& run : shaped->runs) {
        const double baseX = originX + run.baseX;
        const double baseY = originY + run.baseY;
        placed.resize(run.glyphs.size());
        for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
            placed[i].index = run.glyphs[i].index;
            placed[i].x = baseX + run.glyphs[i].x;
            placed[i].y = run.glyphs[i].y == 0 ? baseY : baseY + run.glyphs[i].y;
        }
        cairo_set_scaled_font(cr_, run.font);
        cairo_show_text_glyphs(cr_, run.text.data(), static_cast<int>(run.text.size()), placed.data(),
                               static_cast<int>(placed.size()), run.clusters.data(), static_cast<int>(run.clusters.size()),
                               run.flags);
    }
    cairo_restore(cr_);
}

void CairoDevice::DrawLayout(double x, double y, std::string_view text, double rotationDegrees)
{
    LayoutPtr layout(MakeLayout(text));
    cairo_save(cr_);
    if (rotationDegrees != 0) {
        // Escapement turns the text counter-clockwise about its reference point.
        cairo_translate(cr_, x, y);
        cairo_rotate(cr_, -rotationDegrees * kPi / 180.0);
        cairo_translate(cr_, -x, -y);
    }
    if (state_.bkMode == OPAQUE) {
        PangoRectangle logical;
        pango_layout_get_extents(layout.get(), nullptr, &logical);
        SetColour(state_.bkColor);
        cairo_rectangle(cr_, x, y, static_cast<double>(logical.width) / PANGO_SCALE,
                        static_cast<double>(logical.height) / PANGO_SCALE);
        cairo_fill(cr_);
    }
    SetColour(state_.textColor);
    cairo_move_to(cr_, x, y);
    pango_cairo_update_layout(cr_, layout.get());
    pango_cairo_show_layout(cr_, layout.get());
    cairo_restore(cr_);
}

void CairoDevice::TextOut(int x, int y, std::string_view text)
{
    if (text.empty()) return;
    BeginDraw();
    DrawText(x, y, text, state_.font.lfEscapement / 10.0);
    EndDraw();
}

void CairoDevice::ExtTextOut(int x, int y, unsigned options, const RECT* clip, std::string_view text,
                             const std::vector<int>& advances)
{
    if (text.empty()) return;
    BeginDraw();
    if ((options & ETO_CLIPPED) != 0 && clip != nullptr) {
        cairo_rectangle(cr_, std::min(clip->left, clip->right), std::min(clip->top, clip->bottom),
                        std::abs(clip->right - clip->left), std::abs(clip->bottom - clip->top));
        cairo_clip(cr_);
    }
    const double rotation = state_.font.lfEscapement / 10.0;
    if (advances.empty()) {
        DrawText(x, y, text, rotation);
    } else {
        // Each character at its own advance along the baseline direction.
        const std::vector<std::size_t> offsets = detail::CharacterOffsets(text);
        const double angle = -rotation * kPi / 180.0;
        double along = 0;
        for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
            const std::string_view ch = text.substr(offsets[i], offsets[i + 1] - offsets[i]);
            DrawText(x + along * std::cos(angle), y + along * std::sin(angle), ch, rotation);
            along += i < advances.size() ? advances[i] : 0;
        }
    }
    EndDraw();
}

void CairoDevice::DrawPicture(const Picture& picture, const RECT& dest)
{
    const Picture::Data* data = picture.GetData();
    if (data == nullptr || data->width <= 0 || data->height <= 0) return;
    const double w = dest.right - dest.left;
    const double h = dest.bottom - dest.top;
    if (w == 0 || h == 0) return;
    // Device units are the pixels of the output: the picture goes to the page at that size, not
    // at its own, which may be far larger. The stored pixels of a turned photo lie across.
    const int printWidth = static_cast<int>(std::ceil(std::abs(w)));
    const int printHeight = static_cast<int>(std::ceil(std::abs(h)));
    const bool turned = data->Turned();
    cairo_surface_t* source = turned ? data->ForPrint(printHeight, printWidth) : data->ForPrint(printWidth, printHeight);
    if (source == nullptr) return;
    const int sourceWidth = cairo_image_surface_get_width(source);
    const int sourceHeight = cairo_image_surface_get_height(source);
    // The stored pixels onto the upright rectangle: mirrored across, down, or both, and with rows
    // and columns swapped for a quarter turn. The pixels (and a JPEG's own stream) stay as stored.
    const int o = data->orientation;
    const bool mirrorAcross = o == 2 || o == 3 || o == 6 || o == 7;
    const bool mirrorDown = o == 3 || o == 4 || o == 7 || o == 8;
    const double across = mirrorAcross ? -w : w;
    const double down = mirrorDown ? -h : h;
    cairo_matrix_t place;
    if (turned) cairo_matrix_init(&place, 0, down / sourceWidth, across / sourceHeight, 0, 0, 0);
    else cairo_matrix_init(&place, across / sourceWidth, 0, 0, down / sourceHeight, 0, 0);
    place.x0 = dest.left + (mirrorAcross ? w : 0);
    place.y0 = dest.top + (mirrorDown ? h : 0);
    BeginDraw();
    cairo_transform(cr_, &place);
    cairo_set_source_surface(cr_, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr_, 0, 0, sourceWidth, sourceHeight);
    cairo_fill(cr_);
    EndDraw();
}

}  // namespace Generator
