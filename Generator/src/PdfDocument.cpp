// PDF output through cairo's PDF surface, written to a temporary file and renamed into place.
#include "Generator/PdfDocument.h"

#include "CairoDevice.h"

#include <cairo-pdf.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Generator {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kMmPerInch = 25.4;

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length)
{
    std::FILE* file = static_cast<std::FILE*>(closure);
    return std::fwrite(data, 1, length, file) == length ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

struct PdfDocument::Impl {
    std::string path;
    std::string tempPath;
    std::FILE* file = nullptr;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    std::unique_ptr<CairoDevice> page;
    bool pageOpen = false;

    void EndPage()
    {
        page.reset();
        if (pageOpen) cairo_show_page(cr);
        pageOpen = false;
    }

    // Releases everything; returns false when cairo or the file reported an error.
    bool Release()
    {
        bool ok = true;
        page.reset();
        if (cr != nullptr) {
            ok = ok && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
            cairo_destroy(cr);
            cr = nullptr;
        }
        if (surface != nullptr) {
            cairo_surface_finish(surface);
            ok = ok && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
        if (file != nullptr) {
            ok = ok && std::fflush(file) == 0 && fsync(fileno(file)) == 0;
            ok = std::fclose(file) == 0 && ok;
            file = nullptr;
        }
        return ok;
    }
};

PdfDocument::PdfDocument() : impl_(std::make_unique<Impl>()) {}

PdfDocument::~PdfDocument() { Abandon(); }

bool PdfDocument::Open(const std::string& path)
{
    Abandon();
    if (path.empty()) return false;
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    // mkstemp makes the file private; the report gets the permissions of any new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    impl_->file = fdopen(fd, "wb");
    if (impl_->file == nullptr) {
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    impl_->path = path;
    impl_->tempPath = temp;
    // The first page sets its own size; A4 until then.
    impl_->surface = cairo_pdf_surface_create_for_stream(WriteToFile, impl_->file, 595.28, 841.89);
    impl_->cr = cairo_create(impl_->surface);
    if (cairo_surface_status(impl_->surface) != CAIRO_STATUS_SUCCESS || cairo_status(impl_->cr) != CAIRO_STATUS_SUCCESS) {
        Abandon();
        return false;
    }
    return true;
}

DeviceContext* PdfDocument::NewPage(double widthMm, double heightMm)
{
    if (impl_->cr == nullptr) return nullptr;
    if (!std::isfinite(widthMm) || !std::isfinite(heightMm) || widthMm <= 0 || heightMm <= 0 || widthMm > 5000 ||
        heightMm > 5000)
        return nullptr;
    impl_->EndPage();
    cairo_pdf_surface_set_size(impl_->surface, widthMm / kMmPerInch * kPointsPerInch,
                               heightMm / kMmPerInch * kPointsPerInch);
    cairo_identity_matrix(impl_->cr);
    cairo_scale(impl_->cr, kPointsPerInch / kDpi, kPointsPerInch / kDpi);
    const SIZE extent{ToDeviceInt(widthMm / kMmPerInch * kDpi), ToDeviceInt(heightMm / kMmPerInch * kDpi)};
    impl_->page = std::make_unique<CairoDevice>(impl_->cr, kDpi, kDpi, extent, printing_);
    impl_->pageOpen = true;
    return impl_->page.get();
}

bool PdfDocument::Close()
{
    if (impl_->cr == nullptr) return false;
    impl_->EndPage();
    const bool ok = impl_->Release();
    if (!ok || std::rename(impl_->tempPath.c_str(), impl_->path.c_str()) != 0) {
        unlink(impl_->tempPath.c_str());
        impl_->tempPath.clear();
        return false;
    }
    impl_->tempPath.clear();
    return true;
}

void PdfDocument::Abandon()
{
    impl_->Release();
    if (!impl_->tempPath.empty()) unlink(impl_->tempPath.c_str());
    impl_->tempPath.clear();
}

}  // namespace Generator
