// The page layout engine: moves the objects of every section page down and over as many pages
// as they need, splitting tables and keeping the object spacing below them.
#pragma once

#include "Generator/PageModel.h"

#include <vector>

namespace Generator {

// A local object of the report build, run once after the section creators and before headers
// and footers are added. Every page that exists when it runs is a section page.
class CRepPageLayout {
public:
    explicit CRepPageLayout(CRepDocument* document);

    // mm; the document's object spacing is what the build passes.
    void SetSpacing(double spacing) { spacing_ = spacing; }
    // Lays out every section page. Throws VeskError::VeskException when the page setup has no
    // page height or no body area (no page-parameter row), which could never be laid out.
    void Run();

private:
    struct Candidate {
        CRepObject* object = nullptr;
        RepRect start;  // global rectangle when the section page's layout began
    };

    bool IsInBody(const CRepObject& object) const;
    void FlowObjects(std::vector<CRepObject*> objects);
    void MoveObject(std::size_t index, double dy);
    void FitToPage(CRepObject& object);
    void UsePages(int count);
    // The layout rectangle (first part of a table), page-local.
    static RepRect LayoutRect(const CRepObject& object);
    RepRect GlobalRect(const CRepObject& object) const;

    CRepDocument* document_;
    double pageHeight_ = 0;
    RepRect body_;
    double spacing_ = 5;
    int pagesUsed_ = 1;
    std::vector<Candidate> candidates_;  // of the section page being laid out, in layout order
};

}  // namespace Generator
