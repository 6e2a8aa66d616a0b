// The page layout engine: section pages flowed over pages, tables split and pushed objects.
#include "Generator/PageLayout.h"

#include "Generator/VeskException.h"

#include <algorithm>
#include <cmath>

namespace Generator {

namespace {

// Flows the objects of each section page over as many pages as they need. Run groups objects by
// section page, lays out each group as if it began on page 0, then shifts it behind the pages of
// earlier groups. FlowObjects settles the tables from top to bottom; MoveObject moves an object
// and recursively pushes what lies beneath, while FitToPage turns an overrun into a page change.
// Positions are local to a page and are compared as global ones, with page times page height
// added. The helpers rely on the page height and body that Run sets first.
bool OverlapHorizontally(const RepRect& a, const RepRect& b) { return a.x < b.x + b.width && a.x + a.width > b.x; }

double Bottom(const RepRect& r) { return r.y + r.height; }

void Split(CRepObject& object)
{
    if (object.IsDynamicSize()) static_cast<CIDynamicSizeObject&>(object).SplitToPages();
}

}  // namespace

CRepPageLayout::CRepPageLayout(CRepDocument* document) : document_(document) {}

RepRect CRepPageLayout::LayoutRect(const CRepObject& object)
{
    // A table counts with its first part only, the one on its own page; FlowObjects deals with the
    // rest.
    return object.IsDynamicSize() ? static_cast<const CIDynamicSizeObject&>(object).GetFirstPartRect() : object.GetRect();
}

RepRect CRepPageLayout::GlobalRect(const CRepObject& object) const
{
    RepRect r = LayoutRect(object);
    r.y += object.GetPage() * pageHeight_;
    return r;
}

void CRepPageLayout::Run()
{
    if (document_ == nullptr || document_->GetObjectCount() == 0 || document_->GetPageCount() == 0) return;
    PageSetup setup;
    document_->GetPageSetup(setup);
    pageHeight_ = setup.Height;
    // The tests below are written as !(x > 0) so that NaN is rejected along with zero and negative
    // sizes.
    body_ = document_->GetBodyRect();
    // Without a page height every object would land on a page of its own, endlessly.
    if (!(pageHeight_ > 0) || !(body_.height > 0) || !(body_.width > 0) || !std::isfinite(pageHeight_) ||
        !std::isfinite(body_.height)) {
        throw VeskError::VeskException("CRepPageLayout::Run(), page setup has no page size or body area");
    }

    // Taken before the layout starts, because AddPage raises the document's page count.
    const int sectionPages = document_->GetPageCount();
    std::vector<std::vector<CRepObject*>> groups(static_cast<std::size_t>(sectionPages));
    for (int i = 0; i < document_->GetObjectCount(); ++i) {
        CRepObject* object = document_->GetObject(i);
        const int page = object->GetPage();
        if (page < 0 || page >= sectionPages) continue;
        groups[static_cast<std::size_t>(page)].push_back(object);
        // The group index now holds the section page. The page is reset before splitting because a
        // table's parts take their page numbers from it.
        object->SetPage(0);
        Split(*object);
    }

    int total = 0;
    for (const std::vector<CRepObject*>& group : groups) {
        pagesUsed_ = 1;
        std::vector<CRepObject*> inBody;
        std::copy_if(group.begin(), group.end(), std::back_inserter(inBody),
                     [this](const CRepObject* o) { return IsInBody(*o); });
        // Objects outside the body, such as page headers, are not flowed and stay on the section's
        // first page.
        FlowObjects(inBody);
        total += pagesUsed_;
        while (document_->GetPageCount() < total) document_->AddPage();
        for (CRepObject* object : group) {
            // The total already includes this group: after sections of 3 and 2 pages it is 5, so
            // the second section's page 1 becomes 1 + 5 - 2 = 4. Tables are split again to
            // renumber their parts.
            object->SetPage(object->GetPage() + total - pagesUsed_);
            Split(*object);
        }
    }
}

bool CRepPageLayout::IsInBody(const CRepObject& object) const
{
    const RepRect r = LayoutRect(object);
    const RepPoint corners[] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    return std::any_of(std::begin(corners), std::end(corners), [this](const RepPoint& p) {
        // The vertical bounds are strict, so an object that ends exactly at the body's top edge is
        // not in the body.
        return body_.x <= p.x && p.x <= body_.x + body_.width && body_.y < p.y && p.y < body_.y + body_.height;
    });
}

void CRepPageLayout::FlowObjects(std::vector<CRepObject*> objects)
{
    // Equal keys keep their creation order.
    std::stable_sort(objects.begin(), objects.end(), [](const CRepObject* a, const CRepObject* b) {
        if (a->GetPage() != b->GetPage()) return a->GetPage() < b->GetPage();
        return a->GetRect().y < b->GetRect().y;
    });
    candidates_.clear();
    // The starting rectangles stay fixed during the flow; MoveObject uses them to tell which
    // objects were originally below others.
    for (CRepObject* object : objects) candidates_.push_back(Candidate{object, GlobalRect(*object)});

    for (std::size_t e = 0; e < candidates_.size(); ++e) {
        CRepObject& table = *candidates_[e].object;
        if (!table.IsDynamicSize()) continue;
        // A move by zero still fits the table to its page, splits it and pushes what is too close
        // beneath its first part.
        MoveObject(e, 0);
        const auto& dynamic = static_cast<const CIDynamicSizeObject&>(table);
        const double offset = table.GetPage() * pageHeight_;
        RepRect first = dynamic.GetFirstPartRect();
        RepRect last = dynamic.GetLastPartRect();
        first.y += offset;
        last.y += offset;
        UsePages(static_cast<int>(std::trunc(Bottom(last) / pageHeight_)) + 1);
        for (std::size_t o = e + 1; o < candidates_.size(); ++o) {
            const RepRect current = GlobalRect(*candidates_[o].object);
            // Objects below the first part must also clear the last one. With the last bottom at
            // 700 and a spacing of 5, an object at 200 moves by 505 to 705.
            if (current.y - Bottom(last) < spacing_ && Bottom(first) <= current.y && OverlapHorizontally(first, current)) {
                MoveObject(o, Bottom(last) - current.y + spacing_);
            }
        }
    }
}

void CRepPageLayout::MoveObject(std::size_t index, double dy)
{
    CRepObject& object = *candidates_[index].object;
    RepPoint position = object.GetPosition();
    position.y += dy;
    object.SetPosition(position);
    FitToPage(object);
    if (object.IsDynamicSize()) {
        auto& table = static_cast<CIDynamicSizeObject&>(object);
        table.SplitToPages();
        // A table that needs several parts always starts at the top of a page.
        if (table.GetRect().y > body_.y && table.GetPartCount() > 1) {
            table.SetPosition(RepPoint{table.GetRect().x, body_.y});
            table.SetPage(table.GetPage() + 1);
            FitToPage(table);
            table.SplitToPages();
        }
    }
    const RepRect moved = GlobalRect(object);
    const RepRect& start = candidates_[index].start;
    for (std::size_t r = index + 1; r < candidates_.size(); ++r) {
        const RepRect& rStart = candidates_[r].start;
        // Read afresh for each object, since an earlier push in this loop may have moved it
        // already.
        const double y = GlobalRect(*candidates_[r].object).y;
        // Only objects that started below this one are pushed, and only downwards; a gap wider
        // than the spacing is not closed. Recursion goes to higher indices only, so it ends.
        if (Bottom(start) <= rStart.y && y - Bottom(moved) < spacing_ && OverlapHorizontally(moved, rStart)) {
            MoveObject(r, Bottom(moved) - y + spacing_);
        }
    }
}

void CRepPageLayout::UsePages(int count)
{
    // The count only grows within a section; Run resets it to 1 for the next.
    pagesUsed_ = std::max(pagesUsed_, count);
    while (document_->GetPageCount() < pagesUsed_) document_->AddPage();
}

void CRepPageLayout::FitToPage(CRepObject& object)
{
    const int p = object.GetPage();
    const double globalY = object.GetRect().y + p * pageHeight_;
    // Folds a position past the sheet onto its real page: y 705 on page 0 with a height of 297
    // gives page 2 and y 111.
    const int k = static_cast<int>(std::trunc(globalY / pageHeight_));
    if (k > p) {
        object.SetPosition(RepPoint{object.GetRect().x, object.GetRect().y - (k - p) * pageHeight_});
        object.SetPage(k);
        UsePages(k + 1);
    }
    const RepRect r = LayoutRect(object);
    const int page = object.GetPage();
    if (Bottom(r) > body_.y + body_.height) {
        // Moved once to the top of the next page; an object taller than the body runs past its
        // bottom there.
        object.SetPage(page + 1);
        // Pages count from zero, so an object on page + 1 needs page + 2 pages.
        UsePages(page + 2);
        object.SetPosition(RepPoint{object.GetRect().x, body_.y});
    } else if (r.y < body_.y) {
        object.SetPosition(RepPoint{object.GetRect().x, body_.y});
    }
}

}  // namespace Generator
