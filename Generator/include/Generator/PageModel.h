// The report page model: report objects, pages and the process-wide page document that owns
// them, its page setup and body area, page drawing and the trace colour palette. Geometry is in
// millimetres from the paper's top-left corner, y downwards; device units appear only while
// drawing.
#pragma once

#include "Generator/DeviceContext.h"
#include "Generator/Output.h"
#include "Tessel/VeskReportDef.h"
#include "platform/cancel.h"
#include "platform/wintypes.h"

#include <memory>
#include <string>
#include <vector>

namespace ReportTessel {
class ReportDocument;
}

namespace Generator {

struct RepRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const RepRect&, const RepRect&) = default;
};

struct RepPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const RepPoint&, const RepPoint&) = default;
};

// Page types: what headers and footers a page gets.
constexpr int PAGE_TYPE_DATA = 0;
constexpr int PAGE_TYPE_FRONT = 1;
constexpr int PAGE_TYPE_SUMMARY_TREND = 3;

// Base of every report object: a rectangle on one page that draws itself.
class CRepObject {
public:
    CRepObject() = default;
    virtual ~CRepObject();
    CRepObject(const CRepObject&) = default;
    CRepObject& operator=(const CRepObject&) = default;

    virtual bool IsDynamicSize() const { return false; }
    // Draws the object when `page` is its page.
    virtual void Draw(DeviceContext* dc, int page);
    virtual void DrawContent(DeviceContext* dc) = 0;
    virtual void SetRect(double x, double y, double width, double height);
    virtual RepRect GetRect() const { return rect_; }
    virtual void Offset(double dx, double dy);
    virtual void SetPage(int page) { page_ = page; }
    virtual int GetPage() const { return page_; }
    // 3 asks that the page the object ends up on becomes a summary-trend page.
    virtual void SetPageType(int type) { pageType_ = type; }
    virtual int GetPageType() const { return pageType_; }
    virtual void SetPosition(const RepPoint& p);
    virtual RepPoint GetPosition() const { return RepPoint{rect_.x, rect_.y}; }

protected:
    RepRect rect_;
    int page_ = 0;  // -1 once taken out of the document
    int pageType_ = 0;
};

// Base of the objects whose height follows their content and that split over pages.
class CIDynamicSizeObject : public CRepObject {
public:
    bool IsDynamicSize() const override { return true; }
    // The rectangle standing for the first part (page-local on the object's page).
    virtual RepRect GetFirstPartRect() const = 0;
    // x, y and width of the first part; the height reaches the bottom of the last part, counted
    // across pages with the page height.
    virtual RepRect GetLastPartRect() const = 0;
    virtual void SplitToPages() = 0;
    virtual int GetPartCount() const = 0;
};

class CRepDocument;

class CRepPage {
public:
    explicit CRepPage(CRepDocument* document);
    virtual ~CRepPage();
    CRepPage(const CRepPage&) = delete;
    CRepPage& operator=(const CRepPage&) = delete;

    void SetSize(double width, double height);
    void GetSize(double* width, double* height) const;
    void SetType(int type) { type_ = type; }
    int GetType() const { return type_; }
    void SetBackgroundColor(COLORREF c) { background_ = c; }
    COLORREF GetBackgroundColor() const { return background_; }
    // Fills the document's body area (not header, footer or margins) with the background.
    void Draw(DeviceContext* dc) const;

private:
    CRepDocument* document_;
    double width_ = 210;
    double height_ = 297;
    COLORREF background_ = RGB(255, 255, 255);
    int type_ = PAGE_TYPE_DATA;
};

// What GetPageSetup hands out (and what a build copies in from the output definition).
struct PageSetup {
    std::string PageFormatName = "A4";
    int Portrait = 1;
    double Width = 210;
    double Height = 297;
    double MarginLeft = 10;
    double MarginRight = 20;
    double MarginTop = 5;
    double MarginBottom = 5;
    double HeaderHeight = 35;
    double HeaderBottomMargin = 5;
    double FooterHeight = 20;
    // ReportTessel::content::Bits; a page document made without a report holds every bit up to
    // the summary chart.
    unsigned int SectionBits = (ReportTessel::content::kSummaryChart << 1) - 1;
    double ObjSpacing = 5;
};

// The page document: one per process, created on first use and never freed. Not guarded:
// reports are built and drawn one at a time.
class CRepDocument {
public:
    static constexpr int kPaletteSize = 48;

    static CRepDocument* GetInstance();

    virtual ~CRepDocument();
    CRepDocument(const CRepDocument&) = delete;
    CRepDocument& operator=(const CRepDocument&) = delete;

    // Rebuilds pages and objects from a report document: page setup from its output definition,
    // the section creators its section bits ask for, the layout, then headers and footers by
    // page type. Throws VeskError::VeskException when a creator misses an element it needs; the
    // pages and objects made until then stay until the next build. `cancel` is asked between the
    // sections and before the layout: false, with the pages left empty, when it said yes.
    bool Build(ReportTessel::ReportDocument* document, const platform::CancelCheck& cancel = {});

    // Draws page i: its background, then every object that has something on it, in list
    // order. An index outside the pages draws nothing and leaves the current page as it was.
    void DrawPage(DeviceContext* dc, int page);

    // Deletes every page, then every object.
    void Clear();
    CRepPage* AddPage();
    // Takes ownership; null is ignored. The object's page index must already be set.
    void AddObject(CRepObject* object);
    CRepPage* InsertPage(int at);
    // Deletes page i and its objects; objects on later pages move one page up.
    void DeletePage(int i);
    // Takes the object out without deleting it; its page index becomes -1.
    void RemoveObject(CRepObject* object);

    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    CRepPage* GetPage(int i) const;
    int GetPageIndex(const CRepPage* page) const;
    int GetObjectCount() const { return static_cast<int>(objects_.size()); }
    CRepObject* GetObject(int i) const;
    int GetCurrentPage() const { return currentPage_; }

    void GetPageSetup(PageSetup& setup) const { setup = setup_; }
    void SetPageSetup(const PageSetup& setup) { setup_ = setup; }
    // x = left margin, y = top margin + header height, the width between the side margins and
    // the height between header and footer.
    RepRect GetBodyRect() const;

    // The report document being built (borrowed); the header and footer objects read it.
    void SetReportDocument(ReportTessel::ReportDocument* document) { report_ = document; }
    ReportTessel::ReportDocument* GetReportDocument() const { return report_; }

    // Trace colour i, wrapping around the 48 entries (negative indices too).
    COLORREF GetPaletteColor(int i) const;

    // The pictures the build named but could not read (the report is made without them), each
    // once in the order met. Emptied by Clear.
    void NoteUnreadPicture(const UnreadPicture& picture);
    const std::vector<UnreadPicture>& GetUnreadPictures() const { return unreadPictures_; }

private:
    CRepDocument() = default;

    PageSetup setup_;
    ReportTessel::ReportDocument* report_ = nullptr;
    std::vector<std::unique_ptr<CRepObject>> objects_;  // in creation (and drawing) order
    std::vector<std::unique_ptr<CRepPage>> pages_;
    int currentPage_ = 0;
    std::vector<UnreadPicture> unreadPictures_;
};

}  // namespace Generator
