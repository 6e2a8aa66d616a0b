// PDF output: pages drawn through a device context at a virtual 600 dots per inch.
#pragma once

#include "Generator/DeviceContext.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace Generator {

// Writes a PDF file page by page. The file is written beside its final name and moved into
// place only when Close succeeds, so a failed run never leaves a half-written report.
class PdfDocument {
public:
    static constexpr int kDpi = 600;

    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Pages made from now on report a printing device (charts and legends draw for paper).
    void SetPrinting(bool printing) { printing_ = printing; }

    // False when the file cannot be created.
    bool Open(const std::string& path);
    // Starts a page of the given size (mm). The device context stays valid until the next
    // page or Close; nullptr when the document is not open or the size is unusable.
    DeviceContext* NewPage(double widthMm, double heightMm);
    // The names to take, one a call, when the name is held by a file that came after Open: that
    // file is then never replaced. Without them the file there is replaced.
    void SetNameWhenTaken(std::function<std::string()> next) { nameWhenTaken_ = std::move(next); }
    // Finishes the file and renames it into place. False (and no file) on any failure.
    bool Close();
    // Where the file is (or was to be) put: the name given to Open, or the one taken instead.
    const std::string& Path() const;
    // Drops an open document without creating the file.
    void Abandon();
    // Why the last Open or Close failed: the system's error number (ENAMETOOLONG for a name the
    // file system does not take, ENOSPC for a full disk, EISDIR for a folder of that name).
    int Error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool printing_ = false;
    std::function<std::string()> nameWhenTaken_;
};

}  // namespace Generator
