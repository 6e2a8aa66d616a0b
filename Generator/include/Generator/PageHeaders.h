// The page header of data and chart pages and the two page footers: composite report objects
// built from the page setup and the report document's header and footer elements.
#pragma once

#include "Generator/PageModel.h"
#include "Generator/VeskException.h"

#include <memory>
#include <vector>

namespace Generator {

// Draws its children in the order it built them; its rectangle always comes from the page
// setup (SetRect ignores its arguments).
class CCompositeObject : public CRepObject {
public:
    void DrawContent(DeviceContext* dc) override;
    int GetChildCount() const { return static_cast<int>(children_.size()); }
    CRepObject* GetChild(int i) const;

protected:
    void Append(std::unique_ptr<CRepObject> child) { children_.push_back(std::move(child)); }

private:
    std::vector<std::unique_ptr<CRepObject>> children_;
};

// Page number, report name, header-line table and logo. Throws VeskError::VeskException when
// the page-number or page-header element is missing or a header line's sequence number lies
// outside the lines.
class CDataPageHeader : public CCompositeObject {
public:
    CDataPageHeader();
    void SetRect(double x, double y, double width, double height) override;
};

// The footers: left text, centred page number "prefix n/count" and, on data pages, right text.
class CFooterBase : public CCompositeObject {
public:
    void SetRect(double x, double y, double width, double height) override;

protected:
    // `where` names the constructor in the exception texts; elements are checked left, right,
    // centre.
    CFooterBase(const char* where, bool withRightPart);
};

class CPageFooter : public CFooterBase {
public:
    CPageFooter();
};

// As the page footer without its right part.
class CSummaryTrendPageFooter : public CFooterBase {
public:
    CSummaryTrendPageFooter();
};

// The header and footer rectangles of the current page setup.
RepRect HeaderRect(const PageSetup& setup);
RepRect FooterRect(const PageSetup& setup);

}  // namespace Generator
