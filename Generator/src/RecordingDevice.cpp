// The recording device context used by tests.
#include "Generator/RecordingDevice.h"

#include "Utf8.h"

#include <cstdlib>

namespace Generator {

// Records drawing calls instead of painting them, so that tests can look at what was drawn. The
// drawing methods go through Add, which stores the operation name, the integer coordinates and a
// copy of the state current at that moment; RecordsOf then picks records by name. Text is measured
// by plain arithmetic on the font height, so results don't depend on installed fonts.
RecordingDevice::RecordingDevice(int dpiX, int dpiY, SIZE extent, bool printing)
    : dpiX_(dpiX), dpiY_(dpiY), extent_(extent), printing_(printing)
{
}

int RecordingDevice::CellHeight(const LOGFONTA& font)
{
    // The sign of the height is ignored, and a height of zero counts as 20.
    return font.lfHeight == 0 ? 20 : std::abs(font.lfHeight);
}

// Half the cell height, rounded up: 20 gives 10 and 13 gives 7.
int RecordingDevice::CharWidth(const LOGFONTA& font) { return (CellHeight(font) + 1) / 2; }

// The returned reference lets callers fill in text or colour afterwards. Finish with it before the
// next Add, which grows the list.
DrawRecord& RecordingDevice::Add(std::string op, std::vector<int> args)
{
    DrawRecord record;
    record.op = std::move(op);
    record.args = std::move(args);
    record.state = state_;
    records_.push_back(std::move(record));
    return records_.back();
}

// With saveFails_ set the base class is not called, so nothing is saved and the caller sees 0.
int RecordingDevice::SaveDC() { return saveFails_ ? 0 : DeviceContext::SaveDC(); }

void RecordingDevice::DrawLineSegment(POINT from, POINT to) { Add("line", {from.x, from.y, to.x, to.y}); }

namespace {

std::vector<int> Coordinates(const std::vector<POINT>& points)
{
    std::vector<int> args;
    args.reserve(points.size() * 2);
    for (const POINT& p : points) {
        args.push_back(p.x);
        args.push_back(p.y);
    }
    return args;
}

}  // namespace

void RecordingDevice::Polyline(const std::vector<POINT>& points)
{
    // Fewer than two points make no line, so no record is added.
    if (points.size() >= 2) Add("polyline", Coordinates(points));
}

void RecordingDevice::Polygon(const std::vector<POINT>& points) { Add("polygon", Coordinates(points)); }

void RecordingDevice::Rectangle(int left, int top, int right, int bottom)
{
    Add("rectangle", {left, top, right, bottom});
}

void RecordingDevice::Ellipse(int left, int top, int right, int bottom) { Add("ellipse", {left, top, right, bottom}); }

void RecordingDevice::FillRect(const RECT& r, COLORREF colour)
{
    Add("fill", {r.left, r.top, r.right, r.bottom}).fillColor = colour;
}

void RecordingDevice::TextOut(int x, int y, std::string_view text) { Add("text", {x, y}).text = std::string(text); }

void RecordingDevice::ExtTextOut(int x, int y, unsigned options, const RECT* clip, std::string_view text,
                                 const std::vector<int>& advances)
{
    std::vector<int> args{x, y};
    // The record has two numbers without a clip rectangle and six with one.
    if (clip != nullptr) args.insert(args.end(), {clip->left, clip->top, clip->right, clip->bottom});
    DrawRecord& record = Add("exttext", std::move(args));
    record.text = std::string(text);
    record.advances = advances;
    record.options = options;
}

SIZE RecordingDevice::GetTextExtent(std::string_view text)
{
    const int count = static_cast<int>(detail::CharacterCount(text));
    return SIZE{count * CharWidth(state_.font), CellHeight(state_.font)};
}

std::vector<int> RecordingDevice::GetCharacterEnds(std::string_view text)
{
    const int count = static_cast<int>(detail::CharacterCount(text));
    // Adds up over calls, so a test can tell how much text was measured in total.
    measuredCharacters_ += static_cast<std::size_t>(count);
    std::vector<int> ends;
    // The ends are running right edges: three characters at height 20 give 10, 20, 30.
    for (int i = 1; i <= count; ++i) ends.push_back(i * CharWidth(state_.font));
    return ends;
}

void RecordingDevice::DrawPicture(const Picture&, const RECT& dest)
{
    Add("picture", {dest.left, dest.top, dest.right, dest.bottom});
}

std::vector<DrawRecord> RecordingDevice::RecordsOf(std::string_view op) const
{
    std::vector<DrawRecord> out;
    for (const DrawRecord& r : records_) {
        if (r.op == op) out.push_back(r);
    }
    return out;
}

}  // namespace Generator
