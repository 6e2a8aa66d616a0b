// The report document: the output definition and at most one report element per type id.
#pragma once

#include "Tessel/ReportElement.h"
#include "platform/recording_clock.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ReportTessel {

// Page geometry, language and format texts, output file and printer of one report. The numbers
// start at 0 and mean something only once the document creator has set the record.
struct OutputDef {
    std::string PageFormatName;  // paper format name
    int Landscape = 0;           // 0 portrait, 1 landscape
    double Width = 0.0;          // page width, mm
    double Height = 0.0;         // page height, mm
    double MarginLeft = 0.0;     // mm
    double MarginRight = 0.0;
    double MarginTop = 0.0;
    double MarginBottom = 0.0;
    double HeaderHeight = 0.0;        // page header, mm
    double HeaderBottomMargin = 0.0;  // gap below the page header, mm
    double FooterHeight = 0.0;        // page footer, mm
    std::string ReportLanguage;
    std::string DateFormat;
    std::string TimeFormat;
    std::string TemperatureUnit;
    std::string PdfPath;  // full path of the PDF file to write
    std::string PrinterName;
    int Copies = 0;
    int ReportTargets = 0;  // target::Bits, as VeskReportDef::ReportTargets
    int ReportContent = 0;  // content::Bits, as VeskReportDef::ReportContent
    double ObjSpacing = 0.0;  // vertical spacing between report objects, mm

    bool operator==(const OutputDef&) const = default;
};

// Result codes of the document.
constexpr int DOC_OK = 0;
constexpr int DOC_ELEMENT_ABSENT = 3;
constexpr int DOC_NULL_ARGUMENT = 4;

// Owns its elements: storing an element hands it to the document, which deletes it when it is
// replaced or when the document is destroyed. Documents are not copied.
class ReportDocument {
public:
    ReportDocument();
    ~ReportDocument();
    ReportDocument(const ReportDocument&) = delete;
    ReportDocument& operator=(const ReportDocument&) = delete;

    // The element stored under `type`, or null. Stores 0 (found) or 3 (absent) in `result`
    // when it is not null. The document keeps ownership.
    ReportElement* GetElement(int type, int* result = nullptr) const;

    // Takes ownership of `element` and stores it under its Type, deleting an element stored
    // there before. Returns 4 for null; 0 otherwise. Passing the element already stored changes
    // nothing. If storing fails for lack of memory the element is deleted and std::bad_alloc
    // propagates.
    int SetElement(ReportElement* element);

    // Copies the output definition into `def`; 4 for null, else 0.
    int GetOutputDef(OutputDef* def) const;
    // Copies `def` into the document; 4 for null, else 0.
    int SetOutputDef(const OutputDef* def);
    // Replaces only PdfPath of the output definition; a file of that name is replaced when the
    // PDF is put in place, as no name to take instead is known any more.
    void SetOutputFileName(const std::string& path);
    // The names the PDF takes, one a call, when PdfPath (or the name before) is held by a file
    // that came after PdfPath was chosen; the file there is never replaced. Empty: it is replaced.
    void SetPdfNameWhenTaken(std::function<std::string()> next);
    const std::function<std::string()>& PdfNameWhenTaken() const;

    // The clock the recording was kept by, whose local times the report's times are: the charts
    // place their points and name their times by it. Null (as made): the PC's zone.
    void SetRecordingClock(std::shared_ptr<const platform::RecordingClock> clock);
    const std::shared_ptr<const platform::RecordingClock>& GetRecordingClock() const;

    // Appends every stored element to `elements` in ascending type-id order; 4 for null, else
    // 0. The document keeps ownership.
    int GetAllElements(std::vector<ReportElement*>* elements) const;

    unsigned int GetElementCount() const;

    // The element stored under T's type id as a T, or null when absent or of another record.
    template <class T>
    T* GetElementAs(int* result = nullptr) const
    {
        return dynamic_cast<T*>(GetElement(T::TYPE_ID, result));
    }

private:
    struct Body;
    std::unique_ptr<Body> m_body;
};

}  // namespace ReportTessel
