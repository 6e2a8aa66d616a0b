// PDF output through cairo's PDF surface, written to a temporary file and renamed into place.
#include "Generator/PdfDocument.h"

#include "CairoDevice.h"
#include "Generator/PdfContentDeflater.h"
#include "platform/temporary_files.h"
#include "platform/unique_fd.h"

#include <cairo-pdf.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Generator {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kMmPerInch = 25.4;
// Names tried after the first when each is taken in turn, before the placing gives up.
constexpr int kNamesToTry = 1000;

cairo_status_t WriteToDeflater(void* closure, const unsigned char* data, unsigned int length)
{
    return static_cast<PdfContentDeflater*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                           : CAIRO_STATUS_WRITE_ERROR;
}

// A failure cairo reports without a system error behind it, told as the nearest system error.
int CairoError(cairo_status_t status) { return status == CAIRO_STATUS_NO_MEMORY ? ENOMEM : EIO; }

}  // namespace

struct PdfDocument::Impl {
    std::string path;
    std::string tempPath;
    platform::UniqueFile file;
    std::unique_ptr<PdfContentDeflater> deflater;  // between cairo and the file, when cairo leaves contents plain
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    std::unique_ptr<CairoDevice> page;
    bool pageOpen = false;
    // The system's error behind the first failure; reading it back is what tells the user why.
    int error = 0;

    void Fail(int systemError)
    {
        if (error == 0) error = systemError != 0 ? systemError : EIO;
    }

    static cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length)
    {
        Impl* impl = static_cast<Impl*>(closure);
        if (std::fwrite(data, 1, length, impl->file.get()) == length) return CAIRO_STATUS_SUCCESS;
        impl->Fail(errno);
        return CAIRO_STATUS_WRITE_ERROR;
    }

    void EndPage()
    {
        page.reset();
        if (pageOpen) cairo_show_page(cr);
        pageOpen = false;
    }

    // Releases everything; returns false when cairo or the file reported an error. A file that
    // will not be kept is not finished. A write error the system gave is kept over what cairo
    // makes of it, since that is the reason the user can act on.
    bool Release(bool keep)
    {
        bool ok = true;
        cairo_status_t cairoStatus = CAIRO_STATUS_SUCCESS;
        page.reset();
        if (cr != nullptr) {
            cairoStatus = cairo_status(cr);
            cairo_destroy(cr);
            cr = nullptr;
        }
        if (surface != nullptr) {
            cairo_surface_finish(surface);
            if (cairoStatus == CAIRO_STATUS_SUCCESS) cairoStatus = cairo_surface_status(surface);
            cairo_surface_destroy(surface);
            surface = nullptr;
        }
        ok = cairoStatus == CAIRO_STATUS_SUCCESS;
        if (deflater) {
            const bool finished = keep && deflater->Finish();
            if (keep && !finished) Fail(deflater->Error());
            ok = finished && ok;
            deflater.reset();
        }
        if (file) {
            if (keep && ok && (std::fflush(file.get()) != 0 || fsync(fileno(file.get())) != 0)) {
                Fail(errno);
                ok = false;
            }
            if (std::fclose(file.release()) != 0 && keep && ok) {
                Fail(errno);
                ok = false;
            }
        }
        if (!ok && keep && error == 0) Fail(CairoError(cairoStatus));
        return ok;
    }
};

PdfDocument::PdfDocument() : impl_(std::make_unique<Impl>()) {}

PdfDocument::~PdfDocument() { Abandon(); }

bool PdfDocument::Open(const std::string& path)
{
    Abandon();
    impl_->error = 0;
    if (path.empty()) {
        impl_->Fail(ENOENT);
        return false;
    }
    // The finished file is renamed over the name, which cannot replace a folder: refuse it now
    // rather than after every page is written. A name the file system refuses (too long, below
    // a file, in a folder that cannot be searched) is refused now for the same reason.
    struct stat target {};
    if (lstat(path.c_str(), &target) == 0) {
        if (S_ISDIR(target.st_mode)) {
            impl_->Fail(EISDIR);
            return false;
        }
    } else if (errno != ENOENT) {
        impl_->Fail(errno);
        return false;
    }
    std::string temp;
    platform::UniqueFd fd = platform::CreateFileBeside(path, temp);
    if (!fd) {
        impl_->Fail(errno);
        return false;
    }
    impl_->file.reset(fdopen(fd.get(), "wb"));
    if (!impl_->file) {
        impl_->Fail(errno);
        unlink(temp.c_str());
        return false;
    }
    fd.release();  // the stream owns the descriptor now
    impl_->path = path;
    impl_->tempPath = temp;
    // The first page sets its own size; A4 until then.
    if (PdfContentDeflater::ContentsLeftPlain()) {
        impl_->deflater = std::make_unique<PdfContentDeflater>(impl_->file.get());
        impl_->surface = cairo_pdf_surface_create_for_stream(WriteToDeflater, impl_->deflater.get(), 595.28, 841.89);
    } else {
        impl_->surface = cairo_pdf_surface_create_for_stream(Impl::WriteToFile, impl_.get(), 595.28, 841.89);
    }
    impl_->cr = cairo_create(impl_->surface);
    const cairo_status_t status = cairo_surface_status(impl_->surface) != CAIRO_STATUS_SUCCESS
                                      ? cairo_surface_status(impl_->surface)
                                      : cairo_status(impl_->cr);
    if (status != CAIRO_STATUS_SUCCESS) {
        impl_->Fail(CairoError(status));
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
    bool ok = impl_->Release(true);
    if (ok && !nameWhenTaken_ && std::rename(impl_->tempPath.c_str(), impl_->path.c_str()) != 0) {
        impl_->Fail(errno);
        ok = false;
    }
    // Free when Open looked is not free now: another program (or PC, on a shared folder) may have
    // put its own file there since, which must stay.
    for (int attempt = 0; ok && nameWhenTaken_; ++attempt) {
        if (platform::RenameNoReplace(impl_->tempPath, impl_->path)) break;
        if (errno != EEXIST || attempt == kNamesToTry) {
            impl_->Fail(errno);
            ok = false;
            break;
        }
        impl_->path = nameWhenTaken_();
    }
    if (!ok) unlink(impl_->tempPath.c_str());
    impl_->tempPath.clear();
    return ok;
}

void PdfDocument::Abandon()
{
    impl_->Release(false);
    if (!impl_->tempPath.empty()) unlink(impl_->tempPath.c_str());
    impl_->tempPath.clear();
}

int PdfDocument::Error() const { return impl_->error; }

const std::string& PdfDocument::Path() const { return impl_->path; }

}  // namespace Generator
