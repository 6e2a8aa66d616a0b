// PDF output through cairo's PDF surface, written to a temporary file and renamed into place.
#include "Generator/PdfDocument.h"

#include "CairoDevice.h"
#include "Generator/PdfContentDeflater.h"
#include "platform/unique_fd.h"

#include <cairo-pdf.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <random>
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

cairo_status_t WriteToDeflater(void* closure, const unsigned char* data, unsigned int length)
{
    return static_cast<PdfContentDeflater*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                           : CAIRO_STATUS_WRITE_ERROR;
}

// Creates a new file beside `path` under a name no one else holds (`temp` gets it). The file is
// made with mode 0666 and the kernel takes off what the umask (or the folder's default ACL)
// takes off any new file, so the report gets the permissions of any new file without this
// process's mask being read or changed: another thread creating files meanwhile is not affected.
platform::UniqueFd CreateBeside(const std::string& path, std::string& temp)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::minstd_rand random(static_cast<std::minstd_rand::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ (static_cast<long long>(getpid()) << 16)));
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = path + ".";
        for (int i = 0; i < 6; ++i) temp += kLetters[random() % (sizeof kLetters - 1)];
        platform::UniqueFd fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        if (fd || errno != EEXIST) return fd;
    }
    return {};
}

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

    void EndPage()
    {
        page.reset();
        if (pageOpen) cairo_show_page(cr);
        pageOpen = false;
    }

    // Releases everything; returns false when cairo or the file reported an error. A file that
    // will not be kept is not finished.
    bool Release(bool keep)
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
        if (deflater) {
            ok = keep && deflater->Finish() && ok;
            deflater.reset();
        }
        if (file) {
            ok = ok && std::fflush(file.get()) == 0 && fsync(fileno(file.get())) == 0;
            ok = std::fclose(file.release()) == 0 && ok;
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
    // The finished file is renamed over the name, which cannot replace a folder: refuse it now
    // rather than after every page is written.
    struct stat target {};
    if (lstat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return false;
    std::string temp;
    platform::UniqueFd fd = CreateBeside(path, temp);
    if (!fd) return false;
    impl_->file.reset(fdopen(fd.get(), "wb"));
    if (!impl_->file) {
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
        impl_->surface = cairo_pdf_surface_create_for_stream(WriteToFile, impl_->file.get(), 595.28, 841.89);
    }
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
    const bool ok = impl_->Release(true);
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
    impl_->Release(false);
    if (!impl_->tempPath.empty()) unlink(impl_->tempPath.c_str());
    impl_->tempPath.clear();
}

}  // namespace Generator
