// Picture loading and drawing for the page model, and the thermocouple-location block.
#include "Generator/PictureObjects.h"

#include "Generator/SimpleTable.h"

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Generator {

namespace {

// Loads pictures, draws them into device rectangles and lays out a framed block of title, picture
// and note row. A picture is decoded into a local object first and then copied into CPicture,
// whose width of zero marks a load that gave nothing. NoteIfUnread turns that mark into an entry
// on the document, so it has to run after the load. The location block keeps three part heights
// that the setters, FitNoteToText and SetRect adjust, and DrawContent derives each part's position
// from them.
constexpr std::size_t kMaxErrorText = 255;

}  // namespace

// --- CPicture ----------------------------------------------------------------------------

CPicture::~CPicture() = default;

// The old picture is dropped before the new file is tried, so a failed load leaves the object
// empty. The buffer variant below differs: it keeps the old picture when decoding fails.
int CPicture::LoadFromFile(const std::string& path)
{
    FreePictureData();
    int error = 0;
    Picture loaded;
    const bool ok = loaded.LoadFromFile(path, &error);
    error_ = error;
    if (error != 0) {
        // The text is set only together with a nonzero code and FreePictureData does not clear it,
        // so read it only after checking the code.
        errorText_ = std::generic_category().message(error).substr(0, kMaxErrorText);
        return 0;
    }
    // A load can also fail without a system error code. The width of zero is then the one sign of
    // failure.
    if (!ok) return 0;
    picture_ = loaded;
    width_ = picture_.Width();
    height_ = picture_.Height();
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    // The overload with an error code does not throw. If the size can't be read it becomes 0 and
    // the load still counts as successful. The cap is applied before narrowing to int.
    size_ = ec ? 0 : static_cast<int>(std::min<std::uintmax_t>(bytes, Picture::kMaxFileBytes));
    path_ = path;
    return 1;
}

int CPicture::LoadFromBuffer(const void* data, int length)
{
    if (data == nullptr || length <= 0) return 0;
    Picture loaded;
    if (!loaded.LoadFromBuffer(data, static_cast<std::size_t>(length))) return 0;
    // Freed only after decoding succeeded. This also clears the path, since the picture no longer
    // comes from a file.
    FreePictureData();
    picture_ = loaded;
    width_ = picture_.Width();
    height_ = picture_.Height();
    size_ = length;
    return 1;
}

int CPicture::Draw(DeviceContext* dc, int left, int top, int right, int bottom) const
{
    if (dc == nullptr || !picture_.IsLoaded()) return 0;
    dc->DrawPicture(picture_, RECT{left, top, right, bottom});
    return 1;
}

void CPicture::FreePictureData()
{
    picture_ = Picture();
    width_ = 0;
    height_ = 0;
    size_ = 0;
    path_.clear();
}

void NoteIfUnread(CRepDocument& document, const std::string& path, const CPicture& picture)
{
    // An empty path means no picture was asked for, so there is nothing to note.
    if (!path.empty() && picture.GetWidth() == 0)
        document.NoteUnreadPicture(
            UnreadPicture{path, picture.GetError(), picture.GetError() != 0 ? picture.GetErrorText() : std::string()});
}

// --- CPictureBox -------------------------------------------------------------------------

void CPictureBox::DrawContent(DeviceContext* dc)
{
    if (dc == nullptr) return;
    const RECT r = ToDeviceRect(*dc, rect_.x, rect_.y, rect_.width, rect_.height);
    picture_.Draw(dc, r.left, r.top, r.right, r.bottom);
}

void CPictureBox::GetPictureSize(int* size) const
{
    if (size == nullptr) return;
    size[0] = picture_.GetWidth();
    size[1] = picture_.GetHeight();
}

// --- CThermocoupleLocations ---------------------------------------------------------------

CThermocoupleLocations::CThermocoupleLocations() { rect_ = RepRect{0, 0, 30, 20}; }

void CThermocoupleLocations::SetTitleHeight(double mm)
{
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // heights.
    if (!(mm > 0)) return;
    titleHeight_ = mm;
    UpdateHeight();
}

void CThermocoupleLocations::SetPictureHeight(double mm)
{
    if (!(mm > 0)) return;
    pictureHeight_ = mm;
    UpdateHeight();
}

void CThermocoupleLocations::SetNoteHeight(double mm)
{
    if (!(mm > 0)) return;
    noteHeight_ = mm;
    UpdateHeight();
}

void CThermocoupleLocations::FitNoteToText()
{
    // A note of a few lines in a row of one or two ran over the tables below the block.
    const double needed = std::max(PrintedRowHeight(note_, noteStyle_, rect_.width - captionWidth_),
                                   PrintedRowHeight(caption_, captionStyle_, captionWidth_));
    // The note row takes what it lacks from the picture, at most half of it. With a note of 10, a
    // picture of 80 and 25 needed, extra is 15, giving 25 and 65; with 70 needed it stops at 40.
    // The sum stays the same, so the block keeps its height.
    const double extra = std::min(needed - noteHeight_, pictureHeight_ / 2);
    if (!(extra > 0)) return;
    pictureHeight_ -= extra;
    noteHeight_ += extra;
}

void CThermocoupleLocations::SetRect(double x, double y, double width, double height)
{
    if (!(width > 0) || !(height > 0)) return;
    pictureHeight_ = height - titleHeight_ - noteHeight_;
    // The picture gets what title and note leave. When nothing is left, all three share equally:
    // height 20 with a title of 10 and a note of 15 gives -5, so each becomes 20/3.
    if (pictureHeight_ <= 0) titleHeight_ = pictureHeight_ = noteHeight_ = height / 3;
    rect_ = RepRect{x, y, width, height};
}

RepRect CThermocoupleLocations::PictureRect() const
{
    int size[2] = {0, 0};
    picture_.GetPictureSize(size);
    if (size[0] == 0 || size[1] == 0) return {};
    // The largest scale that keeps the proportions and a margin of 1 on each side. For a 102 by 52
    // area and a 400 by 100 picture it is min(0.25, 0.5), so the picture is 100 by 25.
    const double scale = std::min((rect_.width - 2) / size[0], (pictureHeight_ - 2) / size[1]);
    // An area of 2 or less in either direction gives no usable scale; the empty rectangle makes
    // DrawContent skip the picture.
    if (!(scale > 0) || !std::isfinite(scale)) return {};
    const double w = size[0] * scale;
    const double h = size[1] * scale;
    return RepRect{rect_.x + (rect_.width - w) / 2, rect_.y + titleHeight_ + (pictureHeight_ - h) / 2, w, h};
}

void CThermocoupleLocations::DrawTextPart(DeviceContext* dc, const RepRect& r, const std::string& text,
                                          const TextStyle& style, bool shrinkToFit) const
{
    CTextBox box;
    box.SetShrinkToFit(shrinkToFit ? 1 : 0);
    box.SetRect(r.x, r.y, r.width, r.height);
    box.SetText(text);
    box.SetDrawFrame(1);
    box.SetFrameColor(frameColor_);
    box.SetTextStyle(style);
    box.DrawContent(dc);
}

void CThermocoupleLocations::DrawContent(DeviceContext* dc)
{
    if (dc == nullptr) return;
    const RepRect& b = rect_;
    const RECT outer = ToDeviceRect(*dc, b.x, b.y, b.width, b.height);
    const RECT area = ToDeviceRect(*dc, b.x, b.y + titleHeight_, b.width, b.height - titleHeight_ - noteHeight_);
    // The pen has the background colour too, so the filled area shows no edge of its own. The
    // first pen is kept here and put back after the outline.
    const Pen oldPen = dc->SelectPen(Pen{PS_SOLID, 1, backColor_});
    const Brush oldBrush = dc->SelectBrush(Brush{false, backColor_});
    dc->Polygon({{area.left, area.top}, {area.right, area.top}, {area.right, area.bottom}, {area.left, area.bottom}});
    dc->SelectBrush(oldBrush);
    dc->SelectPen(Pen{PS_SOLID, 1, frameColor_});
    DrawOutline(*dc, outer);
    dc->SelectPen(oldPen);

    DrawTextPart(dc, RepRect{b.x, b.y, b.width, titleHeight_}, title_, titleStyle_);
    const RepRect picture = PictureRect();
    if (picture.width > 0 && picture.height > 0) {
        // A copy is placed and drawn, so the member's own rectangle stays as it was.
        CPictureBox box = picture_;
        box.SetRect(picture.x, picture.y, picture.width, picture.height);
        box.DrawContent(dc);
    }
    const double noteTop = b.y + titleHeight_ + pictureHeight_;
    // Shrinking is on for this row because FitNoteToText may stop before the whole text fits.
    DrawTextPart(dc, RepRect{b.x, noteTop, captionWidth_, noteHeight_}, caption_, captionStyle_, true);
    DrawTextPart(dc, RepRect{b.x + captionWidth_, noteTop, b.width - captionWidth_, noteHeight_}, note_, noteStyle_,
                 true);
}

}  // namespace Generator
