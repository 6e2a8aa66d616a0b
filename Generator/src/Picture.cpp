// Picture loading: regular files only, size- and pixel-capped, decoded by libjpeg-turbo,
// libpng or our bounds-checked BMP reader. A JPEG keeps its own bytes for the PDF.
#include "Generator/Picture.h"

#include "PictureData.h"

#include <jpeglib.h>
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Generator {

namespace {

using Bytes = std::vector<unsigned char>;

// Reads a regular file of at most the size cap; returns 0 or an errno value.
int ReadRegularFile(const std::string& path, Bytes& bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat st {};
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (static_cast<std::uint64_t>(st.st_size) > Picture::kMaxFileBytes)
        error = EFBIG;
    if (error == 0) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error = errno;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
    }
    close(fd);
    return error;
}

bool PixelsAllowed(std::uint64_t width, std::uint64_t height)
{
    return width > 0 && height > 0 && width <= 65535 && height <= 65535 && width * height <= Picture::kMaxPixels;
}

// An opaque (RGB24) or alpha (ARGB32) image surface of the size, or nullptr.
cairo_surface_t* NewSurface(int width, int height, bool alpha)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

std::uint32_t Pack(unsigned r, unsigned g, unsigned b, unsigned a = 255)
{
    // Premultiplied, as cairo stores ARGB32.
    r = r * a / 255;
    g = g * a / 255;
    b = b * a / 255;
    return (a << 24) | (r << 16) | (g << 8) | b;
}

void SetPixel(cairo_surface_t* surface, int x, int y, std::uint32_t value)
{
    unsigned char* row = cairo_image_surface_get_data(surface) + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
    std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &value, 4);
}

// --- JPEG -------------------------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

// Decodes into `surface`; the libjpeg state lives in a separate frame from the longjmp target.
cairo_surface_t* DecodeJpeg(const Bytes& bytes)
{
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.emit_message = JpegSilence;
    cairo_surface_t* volatile surface = nullptr;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        if (surface != nullptr) cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !PixelsAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    info.out_color_space = JCS_EXT_BGRX;  // cairo's RGB24 byte order on little-endian machines
    jpeg_start_decompress(&info);
    surface = NewSurface(static_cast<int>(info.output_width), static_cast<int>(info.output_height), false);
    if (surface == nullptr || info.output_components != 4) {
        jpeg_destroy_decompress(&info);
        if (surface != nullptr) cairo_surface_destroy(surface);
        return nullptr;
    }
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = data + static_cast<std::ptrdiff_t>(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cairo_surface_mark_dirty(surface);
    return surface;
}

// --- PNG --------------------------------------------------------------------------------

cairo_surface_t* DecodePng(const Bytes& bytes)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return nullptr;
    if (!PixelsAllowed(image.width, image.height)) {
        png_image_free(&image);
        return nullptr;
    }
    image.format = PNG_FORMAT_BGRA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return nullptr;
    }
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    cairo_surface_t* surface = NewSurface(width, height, true);
    if (surface == nullptr) return nullptr;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            SetPixel(surface, x, y, Pack(p[2], p[1], p[0], p[3]));
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// --- BMP --------------------------------------------------------------------------------

std::uint32_t Le32(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t Le16(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Uncompressed Windows bitmaps of 1, 4, 8, 24 or 32 bits per pixel (the forms paint programs
// and the original's picture loader produce), bottom-up or top-down.
cairo_surface_t* DecodeBmp(const Bytes& b)
{
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return nullptr;
    const std::uint32_t dataOffset = Le32(b, 10);
    const std::uint32_t headerSize = Le32(b, 14);
    if (headerSize < 40 || 14 + static_cast<std::uint64_t>(headerSize) > b.size()) return nullptr;
    const auto width = static_cast<std::int32_t>(Le32(b, 18));
    const auto rawHeight = static_cast<std::int32_t>(Le32(b, 22));
    const std::uint16_t bits = Le16(b, 28);
    const std::uint32_t compression = Le32(b, 30);
    std::uint32_t paletteCount = Le32(b, 46);
    const bool topDown = rawHeight < 0;
    const std::int64_t height = topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
    if (width <= 0 || height <= 0 || !PixelsAllowed(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
        return nullptr;
    // BI_RGB, or BI_BITFIELDS with the usual 32-bit masks.
    if (compression != 0 && !(compression == 3 && bits == 32)) return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return nullptr;

    std::vector<std::uint32_t> palette;
    if (bits <= 8) {
        const std::uint32_t maxColours = 1u << bits;
        if (paletteCount == 0 || paletteCount > maxColours) paletteCount = maxColours;
        const std::uint64_t paletteAt = 14 + static_cast<std::uint64_t>(headerSize);
        if (paletteAt + static_cast<std::uint64_t>(paletteCount) * 4 > b.size()) return nullptr;
        for (std::uint32_t i = 0; i < paletteCount; ++i) {
            const std::size_t at = static_cast<std::size_t>(paletteAt) + i * 4;
            palette.push_back(Pack(b[at + 2], b[at + 1], b[at]));
        }
    }
    const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
    if (dataOffset > b.size() || rowBytes * static_cast<std::uint64_t>(height) > b.size() - dataOffset) return nullptr;

    cairo_surface_t* surface = NewSurface(width, static_cast<int>(height), false);
    if (surface == nullptr) return nullptr;
    for (std::int64_t row = 0; row < height; ++row) {
        const std::size_t rowAt = dataOffset + static_cast<std::size_t>(row * static_cast<std::int64_t>(rowBytes));
        const int y = static_cast<int>(topDown ? row : height - 1 - row);
        for (int x = 0; x < width; ++x) {
            std::uint32_t value = 0;
            if (bits == 24 || bits == 32) {
                const std::size_t at = rowAt + static_cast<std::size_t>(x) * (bits / 8);
                value = Pack(b[at + 2], b[at + 1], b[at]);
            } else {
                const std::size_t bitIndex = static_cast<std::size_t>(x) * bits;
                const unsigned byte = b[rowAt + bitIndex / 8];
                const unsigned shift = 8 - bits - static_cast<unsigned>(bitIndex % 8);
                const unsigned index = (byte >> shift) & ((1u << bits) - 1);
                value = index < palette.size() ? palette[index] : Pack(0, 0, 0);
            }
            SetPixel(surface, x, y, value);
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace

Picture::Picture() = default;
Picture::~Picture() = default;
Picture::Picture(const Picture&) = default;
Picture& Picture::operator=(const Picture&) = default;

int Picture::Width() const { return data_ ? data_->width : 0; }
int Picture::Height() const { return data_ ? data_->height : 0; }

bool Picture::LoadFromFile(const std::string& path, int* error)
{
    data_.reset();
    Bytes bytes;
    const int readError = ReadRegularFile(path, bytes);
    if (error != nullptr) *error = readError;
    if (readError != 0) return false;
    return LoadFromBuffer(bytes.data(), bytes.size());
}

bool Picture::LoadFromBuffer(const void* data, std::size_t length)
{
    data_.reset();
    if (data == nullptr || length == 0 || length > kMaxFileBytes) return false;
    const auto* begin = static_cast<const unsigned char*>(data);
    const Bytes bytes(begin, begin + length);
    cairo_surface_t* surface = nullptr;
    bool jpeg = false;
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        surface = DecodeJpeg(bytes);
        jpeg = true;
    } else if (bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0) {
        surface = DecodePng(bytes);
    } else if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        surface = DecodeBmp(bytes);
    }
    if (surface == nullptr) return false;
    if (jpeg) {
        // The PDF embeds the file's own JPEG stream instead of re-encoding the pixels. The copy
        // belongs to the surface, which a PDF page may keep after this picture is gone.
        auto* copy = static_cast<unsigned char*>(std::malloc(bytes.size()));
        if (copy != nullptr) {
            std::memcpy(copy, bytes.data(), bytes.size());
            cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, copy, bytes.size(), std::free, copy);
        }
    }
    auto decoded = std::make_shared<Data>();
    decoded->surface = surface;
    decoded->width = cairo_image_surface_get_width(surface);
    decoded->height = cairo_image_surface_get_height(surface);
    decoded->isJpeg = jpeg;
    data_ = std::move(decoded);
    return true;
}

}  // namespace Generator
