// Report elements that hold one text (footers, page number, report name, approval) or a logo.
#pragma once

#include "Tessel/ReportElement.h"
#include "Tessel/TextParamDef.h"

#include <string>

namespace ReportTessel {

// Shape of the footer parts and the page number.
class TextElement : public ReportElement {
public:
    bool operator==(const TextElement&) const = default;

    std::string Text;
    TextParamDef TextParam;

protected:
    explicit TextElement(int type) : ReportElement(type) {}
};

// Shape of the report name and the approval texts: a text in a box of given height.
class SizedTextElement : public ReportElement {
public:
    bool operator==(const SizedTextElement&) const = default;

    double Height = 0.0;  // mm
    std::string Text;
    TextParamDef TextParam;

protected:
    explicit SizedTextElement(int type) : ReportElement(type) {}
};

class PageFooterLeft : public TextElement {
public:
    static constexpr int TYPE_ID = 30;
    PageFooterLeft();
};

class PageFooterCenter : public TextElement {
public:
    static constexpr int TYPE_ID = 40;
    PageFooterCenter();
};

class PageFooterRight : public TextElement {
public:
    static constexpr int TYPE_ID = 50;
    PageFooterRight();
};

class PageNumber : public TextElement {
public:
    static constexpr int TYPE_ID = 110;
    PageNumber();
};

class FrontPageReportName : public SizedTextElement {
public:
    static constexpr int TYPE_ID = 60;
    FrontPageReportName();
};

class ApprovalInfo : public SizedTextElement {
public:
    static constexpr int TYPE_ID = 90;
    ApprovalInfo();
};

class Approval : public SizedTextElement {
public:
    static constexpr int TYPE_ID = 100;
    Approval();

    bool operator==(const Approval&) const = default;

    int UseBorder = 0;
    int BorderColor = 0;  // COLORREF
    double BorderWidth = 0.0;
};

class FrontPageLogo : public ReportElement {
public:
    static constexpr int TYPE_ID = 0;
    FrontPageLogo();

    bool operator==(const FrontPageLogo&) const = default;

    double Height = 0.0;  // mm
    std::string Path;     // picture file
};

}  // namespace ReportTessel
