// The page document, its pages and the base behaviour of report objects.
#include "Generator/PageModel.h"

#include <algorithm>
#include <array>

namespace Generator {

namespace {

// The order is part of the contract, because GetPaletteColor picks colours by position. The
// array's length is fixed by kPaletteSize: extra entries would not compile, while missing ones
// would silently become zero, which is black.
constexpr std::array<COLORREF, CRepDocument::kPaletteSize> kPalette = {
    RGB(0, 0, 255),     RGB(0, 255, 0),     RGB(255, 0, 0),     RGB(0, 0, 150),     RGB(0, 150, 0),
    RGB(150, 0, 0),     RGB(255, 153, 204), RGB(192, 192, 192), RGB(153, 51, 102),  RGB(0, 204, 255),
    RGB(0, 255, 255),   RGB(153, 204, 255), RGB(255, 255, 0),   RGB(255, 204, 0),   RGB(255, 0, 255),
    RGB(150, 150, 150), RGB(128, 0, 128),   RGB(51, 102, 255),  RGB(51, 204, 204),  RGB(51, 153, 102),
    RGB(153, 204, 0),   RGB(255, 153, 0),   RGB(204, 153, 255), RGB(128, 128, 128), RGB(102, 102, 153),
    RGB(204, 255, 204), RGB(0, 128, 128),   RGB(0, 128, 0),     RGB(128, 128, 0),   RGB(255, 102, 0),
    RGB(128, 0, 0),     RGB(51, 51, 51),    RGB(51, 51, 153),   RGB(0, 0, 128),     RGB(0, 51, 102),
    RGB(0, 51, 0),      RGB(51, 51, 0),     RGB(153, 51, 0),    RGB(0, 0, 0),       RGB(192, 0, 0),
    RGB(0, 192, 0),     RGB(0, 0, 192),     RGB(192, 192, 0),   RGB(0, 192, 192),   RGB(255, 204, 153),
    RGB(255, 255, 153), RGB(204, 255, 255), RGB(150, 150, 0),
};

}  // namespace

// --- CRepObject ---------------------------------------------------------------------------

CRepObject::~CRepObject() = default;

void CRepObject::Draw(DeviceContext* dc, int page)
{
    // DrawPage offers every object to every page and relies on this test. An object whose page is
    // -1 therefore never appears.
    if (page == page_) DrawContent(dc);
}

void CRepObject::SetRect(double x, double y, double width, double height) { rect_ = RepRect{x, y, width, height}; }

void CRepObject::Offset(double dx, double dy)
{
    rect_.x += dx;
    rect_.y += dy;
}

void CRepObject::SetPosition(const RepPoint& p)
{
    rect_.x = p.x;
    rect_.y = p.y;
}

// --- CRepPage ----------------------------------------------------------------------------

CRepPage::CRepPage(CRepDocument* document) : document_(document) {}
CRepPage::~CRepPage() = default;

void CRepPage::SetSize(double width, double height)
{
    width_ = width;
    height_ = height;
}

// Either pointer may be null when the caller wants only one of the two measures.
void CRepPage::GetSize(double* width, double* height) const
{
    if (width != nullptr) *width = width_;
    if (height != nullptr) *height = height_;
}

void CRepPage::Draw(DeviceContext* dc) const
{
    if (dc == nullptr || document_ == nullptr) return;
    // The filled area comes from the document's current setup, not from this page's own width_ and
    // height_.
    const RepRect body = document_->GetBodyRect();
    // The far edges are converted from the summed millimetres, not from a rounded width and
    // height, so rounding errors do not add up.
    const RECT r{ToDeviceInt(MmToDeviceX(*dc, body.x)), ToDeviceInt(MmToDeviceY(*dc, body.y)),
                 ToDeviceInt(MmToDeviceX(*dc, body.x + body.width)), ToDeviceInt(MmToDeviceY(*dc, body.y + body.height))};
    dc->FillRect(r, background_);
}

// --- CRepDocument ------------------------------------------------------------------------

CRepDocument* CRepDocument::GetInstance()
{
    // Never freed: the pages and objects of the last report stay until the next build.
    static CRepDocument* instance = new CRepDocument();
    return instance;
}

CRepDocument::~CRepDocument() = default;

void CRepDocument::DrawPage(DeviceContext* dc, int page)
{
    if (dc == nullptr) return;
    dc->SetAdvancedGraphicsMode();
    // An index out of range leaves currentPage_ as it was, though the graphics mode has already
    // been set.
    if (page < 0 || page >= GetPageCount()) return;
    currentPage_ = page;
    pages_[static_cast<std::size_t>(page)]->Draw(dc);
    // The page's background is already down, and objects follow in list order, so later ones cover
    // earlier ones.
    for (const auto& object : objects_) object->Draw(dc, page);
}

// Destroys the pages and objects, so pointers obtained from AddPage, GetPage or GetObject dangle
// afterwards. The page setup is kept.
void CRepDocument::Clear()
{
    pages_.clear();
    objects_.clear();
    unreadPictures_.clear();
}

// Keeps one entry per distinct picture, in the order first noted.
void CRepDocument::NoteUnreadPicture(const UnreadPicture& picture)
{
    if (std::find(unreadPictures_.begin(), unreadPictures_.end(), picture) == unreadPictures_.end())
        unreadPictures_.push_back(picture);
}

// The page copies its size from the setup as it is now. The returned pointer stays valid as pages
// are added, since the list holds pointers, but the document owns the page.
CRepPage* CRepDocument::AddPage()
{
    auto page = std::make_unique<CRepPage>(this);
    page->SetSize(setup_.Width, setup_.Height);
    pages_.push_back(std::move(page));
    return pages_.back().get();
}

// Takes ownership, so the object must come from new and be added only once; a second entry would
// delete it twice.
void CRepDocument::AddObject(CRepObject* object)
{
    if (object == nullptr) return;
    objects_.emplace_back(object);
}

// Inserting at 1 among three pages moves objects on pages 1 and 2 to 2 and 3, while those on page
// 0 or -1 stay. A position at or past the end appends, and a negative one counts as 0.
CRepPage* CRepDocument::InsertPage(int at)
{
    if (pages_.empty() || at >= GetPageCount()) return AddPage();
    at = std::max(at, 0);
    auto page = std::make_unique<CRepPage>(this);
    page->SetSize(setup_.Width, setup_.Height);
    // Taken before the move below, which leaves `page` empty.
    CRepPage* inserted = page.get();
    pages_.insert(pages_.begin() + at, std::move(page));
    for (const auto& object : objects_) {
        if (object->GetPage() >= at) object->SetPage(object->GetPage() + 1);
    }
    return inserted;
}

void CRepDocument::DeletePage(int i)
{
    if (i < 0 || i >= GetPageCount()) return;
    pages_.erase(pages_.begin() + i);
    // Must run before the renumbering: otherwise objects from page i + 1, just moved down to i,
    // would be destroyed too.
    std::erase_if(objects_, [i](const std::unique_ptr<CRepObject>& o) { return o->GetPage() == i; });
    for (const auto& object : objects_) {
        if (object->GetPage() > i) object->SetPage(object->GetPage() - 1);
    }
}

// Hands ownership back to the caller, who must delete the object or add it again. A pointer that
// is not in the list is left untouched.
void CRepDocument::RemoveObject(CRepObject* object)
{
    const auto it = std::find_if(objects_.begin(), objects_.end(),
                                 [object](const std::unique_ptr<CRepObject>& o) { return o.get() == object; });
    if (it == objects_.end()) return;
    // Without the release, erasing the entry would delete the object that the caller is about to
    // receive.
    static_cast<void>(it->release());
    objects_.erase(it);
    object->SetPage(-1);
}

CRepPage* CRepDocument::GetPage(int i) const
{
    return i >= 0 && i < GetPageCount() ? pages_[static_cast<std::size_t>(i)].get() : nullptr;
}

// Compares addresses, and gives -1 for null or for a page that is not in this document.
int CRepDocument::GetPageIndex(const CRepPage* page) const
{
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i].get() == page) return static_cast<int>(i);
    }
    return -1;
}

CRepObject* CRepDocument::GetObject(int i) const
{
    return i >= 0 && i < GetObjectCount() ? objects_[static_cast<std::size_t>(i)].get() : nullptr;
}

// With a 210 by 297 page, side margins of 20 and 10, top and bottom margins of 10, a header of 15
// and a footer of 12, the body starts at (20, 25) and measures 180 by 250.
RepRect CRepDocument::GetBodyRect() const
{
    return RepRect{setup_.MarginLeft, setup_.MarginTop + setup_.HeaderHeight,
                   setup_.Width - setup_.MarginLeft - setup_.MarginRight,
                   setup_.Height - setup_.MarginTop - setup_.MarginBottom - setup_.HeaderHeight - setup_.FooterHeight};
}

COLORREF CRepDocument::GetPaletteColor(int i) const
{
    // The remainder of a negative number is negative in C++, hence the second step: -1 gives the
    // last colour, and kPaletteSize wraps to the first.
    const int index = ((i % kPaletteSize) + kPaletteSize) % kPaletteSize;
    return kPalette[static_cast<std::size_t>(index)];
}

}  // namespace Generator
