// The cairo device context: GDI-like drawing on PDF pages and the measuring surface.
#include "CairoDevice.h"

#include "PictureData.h"
#include "Utf8.h"
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

namespace Generator {

namespace {

constexpr double kPi = 3.14159265358979323846;
// LEFT-TO-RIGHT OVERRIDE: a string handed to a non-printing device is already in display order,
// as the PDF writer of the original drew it; the override keeps pango from reordering it again.
constexpr std::string_view kLeftToRightOverride = "\xE2\x80\xAD";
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
        FontDescPtr desc = MakeDescription(font, kProbe);
        PangoFontMetrics* metrics = pango_context_get_metrics(pango_, desc.get(), nullptr);
        const double measured =
            static_cast<double>(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics)) /
            PANGO_SCALE;
        pango_font_metrics_unref(metrics);
        it = cells.emplace(key, measured).first;
    }
    const double cell = it->second;
    return cell > 0 ? font.lfHeight * kProbe / cell : font.lfHeight;
}

PangoLayout* CairoDevice::MakeLayout(std::string_view text, std::size_t& prefixBytes)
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
    prefixBytes = printing_ ? 0 : kLeftToRightOverride.size();
    std::string key(reinterpret_cast<const char*>(&font), sizeof font);
    key.append(text);
    if (const auto it = layouts_.find(key); it != layouts_.end()) return PANGO_LAYOUT(g_object_ref(it->second));
    PangoLayout* layout = pango_layout_copy(layout_);

    // A printer orders right-to-left runs itself; every other output gets the string as it is.
    std::string shown;
    if (!printing_) shown.append(kLeftToRightOverride);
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
    std::size_t prefix = 0;
    LayoutPtr layout(MakeLayout(text, prefix));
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
    std::size_t prefix = 0;
    LayoutPtr layout(MakeLayout(text, prefix));
    const char* shown = pango_layout_get_text(layout.get());
    const std::string_view shownText(shown);
    // Offsets are those of the text actually laid out (malformed bytes may have been replaced).
    const std::vector<std::size_t> offsets = detail::CharacterOffsets(shownText.substr(prefix));
    double farthest = 0;
    for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
        PangoRectangle pos;
        pango_layout_index_to_pos(layout.get(), static_cast<int>(prefix + offsets[i]), &pos);
        const double right = static_cast<double>(std::max(pos.x, pos.x + pos.width)) / PANGO_SCALE;
        farthest = std::max(farthest, right);
        ends.push_back(ToDeviceInt(farthest));
    }
    return ends;
}

void CairoDevice::BeginDraw()
{
    cairo_save(cr_);
    if (state_.clip) {
        const RECT& c = *state_.clip;
        cairo_rectangle(cr_, std::min(c.left, c.right), std::min(c.top, c.bottom), std::abs(c.right - c.left),
                        std::abs(c.bottom - c.top));
        cairo_clip(cr_);
    }
}

void CairoDevice::EndDraw() { cairo_restore(cr_); }

void CairoDevice::SetColour(COLORREF c)
{
    cairo_set_source_rgb(cr_, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

bool CairoDevice::ApplyPen()
{
    const Pen& pen = state_.pen;
    if (pen.style == PS_NULL) return false;
    const double width = std::max(1, pen.width);
    cairo_set_line_width(cr_, width);
    SetColour(pen.color);
    // Dash lengths of GDI's cosmetic pens, in 96-dpi pixels, scaled to this device and the pen.
    const double unit = std::max(width, dpiX_ / 96.0);
    static const double kDash[] = {18, 6};
    static const double kDot[] = {3, 3};
    static const double kDashDot[] = {9, 6, 3, 6};
    static const double kDashDotDot[] = {9, 3, 3, 3, 3, 3};
    auto setDashes = [&](const double* pattern, int count) {
        double scaled[6];
        for (int i = 0; i < count; ++i) scaled[i] = pattern[i] * unit;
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
    if (ApplyPen()) cairo_stroke_preserve(cr_);
    cairo_new_path(cr_);
}

void CairoDevice::DrawLineSegment(POINT from, POINT to)
{
    BeginDraw();
    if (ApplyPen()) {
        cairo_move_to(cr_, from.x, from.y);
        cairo_line_to(cr_, to.x, to.y);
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

void CairoDevice::DrawText(double x, double y, std::string_view text, double rotationDegrees)
{
    std::size_t prefix = 0;
    LayoutPtr layout(MakeLayout(text, prefix));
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
    if (data == nullptr || data->surface == nullptr || data->width <= 0 || data->height <= 0) return;
    const double w = dest.right - dest.left;
    const double h = dest.bottom - dest.top;
    if (w == 0 || h == 0) return;
    BeginDraw();
    cairo_translate(cr_, dest.left, dest.top);
    cairo_scale(cr_, w / data->width, h / data->height);
    cairo_set_source_surface(cr_, data->surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr_, 0, 0, data->width, data->height);
    cairo_fill(cr_);
    EndDraw();
}

}  // namespace Generator
