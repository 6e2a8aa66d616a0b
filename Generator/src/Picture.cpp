// Picture loading: regular files only, size- and pixel-capped, the size a file claims checked
// against its length before anything is allocated, then decoded once, row by row, by
// libjpeg-turbo, libpng, giflib or our bounds-checked BMP reader into pixels of at most
// Picture::kMaxKeptSide a side. Loads of the same unchanged file share those pixels. A JPEG's
// Exif orientation is kept with the pixels and applied where they are drawn.
#include "Generator/Picture.h"

#include "PictureData.h"
#include "platform/unique_fd.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Generator {

namespace {

using Bytes = std::vector<unsigned char>;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const noexcept { cairo_surface_destroy(surface); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// --- Files --------------------------------------------------------------------------------

// What tells one version of a file from another: any write changes the change time.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    explicit FileIdentity(const struct stat& st)
        : device(st.st_dev), inode(st.st_ino), size(st.st_size), modified(st.st_mtim), changed(st.st_ctim)
    {
    }
    bool operator==(const FileIdentity& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

// The pictures decoded from files, by file identity. An entry holds its pixels only weakly: a
// report's pictures share one decoding while the report holds them, and memory goes with the last.
class DecodedFiles {
public:
    std::shared_ptr<const Picture::Data> Find(const FileIdentity& file)
    {
        const std::lock_guard lock(mutex_);
        for (const auto& [identity, data] : entries_) {
            if (identity == file) return data.lock();
        }
        return nullptr;
    }

    void Add(const FileIdentity& file, const std::shared_ptr<const Picture::Data>& data)
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const auto& entry) { return entry.second.expired() || entry.first == file; });
        entries_.emplace_back(file, data);
    }

    // The pictures alive now.
    std::vector<std::shared_ptr<const Picture::Data>> Alive()
    {
        const std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<const Picture::Data>> alive;
        for (const auto& entry : entries_) {
            if (auto data = entry.second.lock()) alive.push_back(std::move(data));
        }
        return alive;
    }

private:
    std::mutex mutex_;  // guards entries_
    std::vector<std::pair<FileIdentity, std::weak_ptr<const Picture::Data>>> entries_;
};

DecodedFiles& FileCache()
{
    static DecodedFiles files;
    return files;
}

// Opens a regular file of at most the size cap; 0 or an errno value.
int OpenRegularFile(const std::string& path, platform::UniqueFd& fd, struct stat& st)
{
    fd.reset(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd) return errno;
    if (fstat(fd.get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (static_cast<std::uint64_t>(st.st_size) > Picture::kMaxFileBytes) return EFBIG;
    return 0;
}

// Reads what the file holds, up to `size` bytes; 0 or an errno value.
int ReadAll(int fd, std::size_t size, Bytes& bytes)
{
    bytes.resize(size);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return 0;
}

// --- Pixels -------------------------------------------------------------------------------

bool PixelsAllowed(std::uint64_t width, std::uint64_t height)
{
    return width > 0 && height > 0 && width <= 65535 && height <= 65535 && width * height <= Picture::kMaxPixels;
}

struct Size {
    int width = 0;
    int height = 0;
};

// The size a picture is kept at: its own, or reduced to kMaxKeptSide on its longer side.
Size KeptSize(int width, int height)
{
    const int longer = std::max(width, height);
    if (longer <= Picture::kMaxKeptSide) return {width, height};
    const double factor = static_cast<double>(Picture::kMaxKeptSide) / longer;
    return {std::max(1, static_cast<int>(std::lround(width * factor))),
            std::max(1, static_cast<int>(std::lround(height * factor)))};
}

// The pixel memory of a large surface, in huge pages where the system offers them. A surface of
// cairo's own gets its 4 KB pages one fault at a time as the decoder first writes them, and in a
// virtual machine the 16,000 faults of a 64 MB surface cost about as much as decoding its pixels.
struct SurfaceMemory {
    void* address;
    std::size_t length;
};

const cairo_user_data_key_t kSurfaceMemoryKey{};

void ReleaseSurfaceMemory(void* data)
{
    auto* memory = static_cast<SurfaceMemory*>(data);
    munmap(memory->address, memory->length);
    delete memory;
}

constexpr std::size_t kHugePage = 2u * 1024u * 1024u;

// An opaque (RGB24) or alpha (ARGB32) image surface of the size, or nullptr.
SurfacePtr NewSurface(Size size, bool alpha)
{
    const cairo_format_t format = alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
    const int stride = cairo_format_stride_for_width(format, size.width);
    const std::size_t bytes = stride > 0 && size.height > 0 ? static_cast<std::size_t>(stride) * static_cast<std::size_t>(size.height) : 0;
    if (bytes >= 2 * kHugePage) {
        // Whole huge pages, aligned to one.
        const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
        void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (address != MAP_FAILED) {
            auto* memory = new SurfaceMemory{address, length};
            const auto at = reinterpret_cast<std::uintptr_t>(address);
            auto* pixels = reinterpret_cast<unsigned char*>((at + kHugePage - 1) / kHugePage * kHugePage);
            madvise(pixels, length - kHugePage, MADV_HUGEPAGE);
            SurfacePtr surface(cairo_image_surface_create_for_data(pixels, format, size.width, size.height, stride));
            if (cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS &&
                cairo_surface_set_user_data(surface.get(), &kSurfaceMemoryKey, memory, ReleaseSurfaceMemory) ==
                    CAIRO_STATUS_SUCCESS)
                return surface;
            surface.reset();
            ReleaseSurfaceMemory(memory);
        }
    }
    SurfacePtr surface(cairo_image_surface_create(format, size.width, size.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return surface;
}

// One pixel as cairo stores it: a native 32-bit word, colour premultiplied by alpha.
std::uint32_t Pack(unsigned r, unsigned g, unsigned b, unsigned a = 255)
{
    if (a != 255) {
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
    }
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// A multiplier m for which (n * m) >> 32 is n / d rounded down, for every n with n * d < 2^32:
// m = 2^32 / d rounded up exceeds it by less than d / 2^32 per unit of n.
std::uint64_t ExactInverse(std::uint32_t d) { return 0xFFFFFFFFull / d + 1; }

// A pixel's four channels as Pack stores them (blue, green, red, alpha), each in its own 16-bit lane.
std::uint64_t Spread(std::uint32_t v)
{
    return (v & 0xFFu) | (static_cast<std::uint64_t>(v & 0xFF00u) << 8) | (static_cast<std::uint64_t>(v & 0xFF0000u) << 16) |
           (static_cast<std::uint64_t>(v & 0xFF000000u) << 24);
}

// The rows a decoder hands to a reducer, read pixel by pixel without a converted copy of the row:
// Packed(i) is pixel i as Pack makes it, Spread(i) the same pixel as Spread makes it.
struct PackedRow {
    const std::uint32_t* pixels;
    std::uint32_t Packed(int i) const { return pixels[i]; }
    std::uint64_t Spread(int i) const { return Generator::Spread(pixels[i]); }
};

// Opaque pixels of three bytes: red, green, blue.
struct RgbRow {
    const unsigned char* bytes;
    std::uint32_t Packed(int i) const
    {
        const unsigned char* p = bytes + static_cast<std::ptrdiff_t>(i) * 3;
        return Pack(p[0], p[1], p[2]);
    }
    std::uint64_t Spread(int i) const
    {
        const unsigned char* p = bytes + static_cast<std::ptrdiff_t>(i) * 3;
        return p[2] | (static_cast<std::uint64_t>(p[1]) << 16) | (static_cast<std::uint64_t>(p[0]) << 32) |
               (std::uint64_t{255} << 48);
    }
};

// Pixels of four bytes: red, green, blue and an alpha the colour is not yet multiplied by.
struct RgbaRow {
    const unsigned char* bytes;
    std::uint32_t Packed(int i) const
    {
        const unsigned char* p = bytes + static_cast<std::ptrdiff_t>(i) * 4;
        return Pack(p[0], p[1], p[2], p[3]);
    }
    std::uint64_t Spread(int i) const { return Generator::Spread(Packed(i)); }
};

// Colour indices into a palette of 256 entries, given both as Pack and as Spread make them.
struct IndexedRow {
    const unsigned char* indices;
    const std::uint32_t* palette;
    const std::uint64_t* spread;
    std::uint32_t Packed(int i) const { return palette[indices[i]]; }
    std::uint64_t Spread(int i) const { return spread[indices[i]]; }
};

// Adds a row's pixels to the four channel sums of the target columns: `ends[j]` is the index after
// the last pixel of column j, the columns taking the pixels in turn. A running total of the
// pixels' spread channels is read at each column's end, and a column's sums are the difference of
// two totals: no branch per pixel, where a loop per column stumbles over its two or three pixels.
// Lanes carry into each other as the total grows, but a difference is exact modulo 2^64 and each
// of its channels fits a lane while a column takes at most kMaxRun pixels; wider columns are
// summed channel by channel.
class ColumnSummer {
public:
    static constexpr int kMaxRun = 257;  // 257 * 255 < 2^16

    // `ends` (`columns` of them) stay the summer's to read.
    ColumnSummer(const int* ends, int columns)
        : ends_(ends), columns_(columns), totals_(static_cast<std::size_t>(columns > 0 ? ends[columns - 1] : 0) + 1, 0)
    {
        int start = 0;
        for (int j = 0; j < columns; ++j) {
            narrow_ = narrow_ && ends[j] - start <= kMaxRun;
            start = ends[j];
        }
    }

    template <class Row, class Sum>
    void Add(const Row& row, Sum* sums)
    {
        if (!narrow_) {
            AddWide(row, sums);
            return;
        }
        const int count = columns_ > 0 ? ends_[columns_ - 1] : 0;
        std::uint64_t* totals = totals_.data();
        std::uint64_t total = 0;
        for (int i = 0; i < count; ++i) {
            total += row.Spread(i);
            totals[i + 1] = total;
        }
        int start = 0;
        for (int j = 0; j < columns_; ++j) {
            const std::uint64_t d = totals[ends_[j]] - totals[start];
            start = ends_[j];
            Sum* s = sums + static_cast<std::ptrdiff_t>(j) * 4;
            s[0] += static_cast<Sum>(d & 0xFFFFu);
            s[1] += static_cast<Sum>((d >> 16) & 0xFFFFu);
            s[2] += static_cast<Sum>((d >> 32) & 0xFFFFu);
            s[3] += static_cast<Sum>(d >> 48);
        }
    }

private:
    template <class Row, class Sum>
    void AddWide(const Row& row, Sum* sums)
    {
        int i = 0;
        for (int j = 0; j < columns_; ++j) {
            std::uint64_t a[4] = {0, 0, 0, 0};
            for (; i < ends_[j]; ++i) {
                const std::uint32_t v = row.Packed(i);
                for (int c = 0; c < 4; ++c) a[c] += (v >> (8 * c)) & 0xFFu;
            }
            Sum* s = sums + static_cast<std::ptrdiff_t>(j) * 4;
            for (int c = 0; c < 4; ++c) s[c] += static_cast<Sum>(a[c]);
        }
    }

    const int* ends_;
    int columns_;
    bool narrow_ = true;
    std::vector<std::uint64_t> totals_;  // totals_[i]: the spread pixels before pixel i, of the current row
};

// ExactInverse(d) for the divisors a reducer meets, kept: a target pixel's pixel count repeats from
// pixel to pixel, and a 64-bit division per target pixel costs about as much as decoding.
class Inverses {
public:
    Inverses()
    {
        for (std::uint32_t d = 1; d < table_.size(); ++d) table_[d] = ExactInverse(d);
    }

    std::uint64_t operator()(std::uint32_t d) const { return d < table_.size() ? table_[d] : ExactInverse(d); }

private:
    std::vector<std::uint64_t> table_ = std::vector<std::uint64_t>(1024, 0);
};

// The index after each target column's last source column, `counts` giving each column's share.
std::vector<int> ColumnEnds(const int* counts, int columns)
{
    std::vector<int> ends(static_cast<std::size_t>(columns));
    int end = 0;
    for (int j = 0; j < columns; ++j) ends[static_cast<std::size_t>(j)] = end += counts[j];
    return ends;
}

// Takes a picture's rows top to bottom and area-averages them into a surface of the same or a
// smaller size, so a large picture never needs its full size in memory.
class RowReducer {
public:
    // `target` is at most the source size either way; it is complete after the last row.
    RowReducer(int sourceWidth, int sourceHeight, cairo_surface_t* target)
        : sourceWidth_(sourceWidth),
          sourceHeight_(sourceHeight),
          targetWidth_(cairo_image_surface_get_width(target)),
          targetHeight_(cairo_image_surface_get_height(target)),
          target_(target),
          data_(cairo_image_surface_get_data(target)),
          stride_(cairo_image_surface_get_stride(target)),
          same_(targetWidth_ == sourceWidth && targetHeight_ == sourceHeight)
    {
        cairo_surface_flush(target);
        if (same_) return;
        columnCount_.assign(static_cast<std::size_t>(targetWidth_), 0);
        for (int x = 0; x < sourceWidth; ++x)
            ++columnCount_[static_cast<std::size_t>(static_cast<std::int64_t>(x) * targetWidth_ / sourceWidth)];
        columnEnds_ = ColumnEnds(columnCount_.data(), targetWidth_);
        summer_ = std::make_unique<ColumnSummer>(columnEnds_.data(), targetWidth_);
        sums_.assign(static_cast<std::size_t>(targetWidth_) * 4, 0);
    }

    // The next source row, sourceWidth pixels (PackedRow, RgbRow, RgbaRow or IndexedRow).
    template <class Row>
    void Add(const Row& row)
    {
        if (sourceRow_ >= sourceHeight_) return;
        if (same_) {
            auto* out = reinterpret_cast<std::uint32_t*>(data_ + static_cast<std::ptrdiff_t>(sourceRow_) * stride_);
            for (int x = 0; x < sourceWidth_; ++x) out[x] = row.Packed(x);
        } else {
            summer_->Add(row, sums_.data());
            ++binRows_;
        }
        ++sourceRow_;
        if (!same_) {
            const int next = sourceRow_ < sourceHeight_
                                 ? static_cast<int>(static_cast<std::int64_t>(sourceRow_) * targetHeight_ / sourceHeight_)
                                 : targetHeight_;
            if (next != targetRow_) Flush();
        }
        if (sourceRow_ == sourceHeight_) cairo_surface_mark_dirty(target_);
    }

    bool Complete() const { return sourceRow_ == sourceHeight_; }

private:
    // Writes the averages of the rows gathered into the current target row.
    void Flush()
    {
        unsigned char* out = data_ + static_cast<std::ptrdiff_t>(targetRow_) * stride_;
        for (int j = 0; j < targetWidth_; ++j) {
            std::uint64_t* s = &sums_[static_cast<std::size_t>(j) * 4];
            const std::uint64_t count = static_cast<std::uint64_t>(columnCount_[static_cast<std::size_t>(j)]) * binRows_;
            std::uint32_t value = 0;
            if (count < 4096) {
                // A sum stays below 256 * count, so the multiplication divides exactly (see
                // ExactInverse).
                const std::uint64_t inverse = inverses_(static_cast<std::uint32_t>(count));
                for (int c = 0; c < 4; ++c) {
                    value |= static_cast<std::uint32_t>(((s[c] + count / 2) * inverse) >> 32) << (8 * c);
                    s[c] = 0;
                }
            } else {
                for (int c = 0; c < 4; ++c) {
                    value |= static_cast<std::uint32_t>((s[c] + count / 2) / count) << (8 * c);
                    s[c] = 0;
                }
            }
            std::memcpy(out + static_cast<std::ptrdiff_t>(j) * 4, &value, 4);
        }
        binRows_ = 0;
        ++targetRow_;
    }

    int sourceWidth_;
    int sourceHeight_;
    int targetWidth_;
    int targetHeight_;
    cairo_surface_t* target_;
    unsigned char* data_;
    int stride_;
    bool same_;
    int sourceRow_ = 0;
    int targetRow_ = 0;
    int binRows_ = 0;                       // source rows summed into the current target row
    std::vector<int> columnCount_;          // the source columns of each target column (in turn)
    std::vector<int> columnEnds_;           // where each target column's source columns end
    std::unique_ptr<ColumnSummer> summer_;  // reads columnEnds_
    std::vector<std::uint64_t> sums_;       // 4 channels of each target column
    Inverses inverses_;
};

// One pass of an interlaced picture: its rows are rowStart, rowStart + rowStep, ... and in each
// row its pixels are the columns colStart, colStart + colStep, ...
struct Pass {
    int rowStart;
    int rowStep;
    int colStart;
    int colStep;
};

// Takes an interlaced picture's rows pass by pass and area-averages them into a surface of the
// same or a smaller size, as RowReducer does for rows in order, without the picture's full size in
// memory. Each pass adds its pixels to every target pixel they fall into: the target keeps the
// average of the pixels seen so far, and a pass's sums are weighed against the number of pixels
// before it (known from the passes' layout). Rounding each pass's average leaves the result about
// one step per channel from the average RowReducer makes of the same pixels: every pass brings
// about as many pixels as all passes before it together, so the rounding left by the earlier
// passes weighs about half as much in each later one. A target the source size gets each pixel
// as it is. At most eight passes (Adam7 has seven, GIF four).
class PassReducer {
public:
    PassReducer(int sourceWidth, int sourceHeight, cairo_surface_t* target, std::vector<Pass> passes)
        : sourceHeight_(sourceHeight),
          targetWidth_(cairo_image_surface_get_width(target)),
          targetHeight_(cairo_image_surface_get_height(target)),
          target_(target),
          data_(cairo_image_surface_get_data(target)),
          stride_(cairo_image_surface_get_stride(target)),
          passes_(std::move(passes))
    {
        cairo_surface_flush(target);
        const std::size_t count = passes_.size();
        columnCounts_.assign(count * static_cast<std::size_t>(targetWidth_), 0);
        rowCounts_.assign(count * static_cast<std::size_t>(targetHeight_), 0);
        for (std::size_t p = 0; p < count; ++p) {
            const Pass& pass = passes_[p];
            for (int x = pass.colStart; x < sourceWidth; x += pass.colStep)
                ++columnCounts_[p * static_cast<std::size_t>(targetWidth_) +
                                static_cast<std::size_t>(static_cast<std::int64_t>(x) * targetWidth_ / sourceWidth)];
            for (int y = pass.rowStart; y < sourceHeight; y += pass.rowStep) {
                ++rowCounts_[p * static_cast<std::size_t>(targetHeight_) + static_cast<std::size_t>(TargetRow(y))];
                ++expectedRows_;
            }
        }
        for (std::size_t p = 0; p < count; ++p)
            columnEnds_.push_back(ColumnEnds(&columnCounts_[p * static_cast<std::size_t>(targetWidth_)], targetWidth_));
        for (std::size_t p = 0; p < count; ++p) summers_.emplace_back(columnEnds_[p].data(), targetWidth_);
        sums_.assign(static_cast<std::size_t>(targetWidth_) * 4, 0);
        earlier_.assign(static_cast<std::size_t>(targetWidth_), 0);
    }

    // The next row of pass `pass` (its rows in order, the passes in order): the pass's pixels of
    // source row `y` (PackedRow, RgbRow, RgbaRow or IndexedRow).
    template <class Row>
    void Add(std::size_t pass, int y, const Row& pixels)
    {
        if (pass >= passes_.size() || y < 0 || y >= sourceHeight_) return;
        const int row = TargetRow(y);
        if (pass != pass_ || row != targetRow_) Flush();
        pass_ = pass;
        targetRow_ = row;
        summers_[pass].Add(pixels, sums_.data());
        pending_ = true;
        ++rows_;
    }

    // True once every row of every pass came; the target is then complete.
    bool Finish()
    {
        Flush();
        cairo_surface_mark_dirty(target_);
        return rows_ == expectedRows_;
    }

private:
    int TargetRow(int y) const { return static_cast<int>(static_cast<std::int64_t>(y) * targetHeight_ / sourceHeight_); }

    // Weighs the sums of the current pass in the current target row into what the target holds.
    void Flush()
    {
        if (!pending_) return;
        pending_ = false;
        unsigned char* out = data_ + static_cast<std::ptrdiff_t>(targetRow_) * stride_;
        const std::size_t w = static_cast<std::size_t>(targetWidth_);
        const std::size_t h = static_cast<std::size_t>(targetHeight_);
        const std::size_t r = static_cast<std::size_t>(targetRow_);
        const std::uint32_t rowsNow = rowCounts_[pass_ * h + r];
        const int* columnsNow = &columnCounts_[pass_ * w];
        // The pixels the earlier passes brought to each target pixel of this row, from the
        // passes with rows in it, a pass at a time.
        std::uint32_t* earlier = earlier_.data();
        std::fill(earlier, earlier + w, 0u);
        for (std::size_t q = 0; q < pass_; ++q) {
            const std::uint32_t rows = rowCounts_[q * h + r];
            if (rows == 0) continue;
            const int* columns = &columnCounts_[q * w];
            for (std::size_t j = 0; j < w; ++j) earlier[j] += rows * static_cast<std::uint32_t>(columns[j]);
        }
        for (std::size_t j = 0; j < w; ++j) {
            std::uint32_t* s = &sums_[j * 4];
            const std::uint32_t now = rowsNow * static_cast<std::uint32_t>(columnsNow[j]);
            if (now == 0) continue;
            const std::uint32_t before = earlier[j];
            // The first pass to reach a target pixel writes it without reading it: a fresh
            // surface's pages are then only written, once.
            std::uint32_t old = 0;
            if (before != 0) std::memcpy(&old, out + j * 4, 4);
            const std::uint32_t all = before + now;
            // Exact here: a bin holds at most 17 x 17 pixels (the kept size is at least 1/16 of a
            // side of at most 65,535), so a sum stays below 2^17 and its product with `all`
            // below 2^32.
            const std::uint64_t inverse = inverses_(all);
            std::uint32_t value = 0;
            for (int c = 0; c < 4; ++c) {
                const std::uint64_t sum = ((old >> (8 * c)) & 0xFFu) * before + s[c] + all / 2;
                value |= static_cast<std::uint32_t>((sum * inverse) >> 32) << (8 * c);
                s[c] = 0;
            }
            std::memcpy(out + j * 4, &value, 4);
        }
    }

    int sourceHeight_;
    int targetWidth_;
    int targetHeight_;
    cairo_surface_t* target_;
    unsigned char* data_;
    int stride_;
    std::vector<Pass> passes_;
    std::vector<int> columnCounts_;      // per pass: its source columns in each target column (in turn)
    std::vector<std::uint32_t> rowCounts_;  // per pass: its source rows in each target row
    std::vector<std::vector<int>> columnEnds_;  // per pass: where its pixels of each target column end
    std::vector<ColumnSummer> summers_;  // per pass, reading columnEnds_
    std::vector<std::uint32_t> sums_;    // 4 channels of each target column, of the current pass and row
    std::vector<std::uint32_t> earlier_;  // of Flush: the earlier passes' pixels in each target column
    Inverses inverses_;
    std::size_t pass_ = 0;
    int targetRow_ = 0;
    bool pending_ = false;
    std::int64_t rows_ = 0;
    std::int64_t expectedRows_ = 0;
};

// Hands a decoder's rows, in order, to a reducer on a thread of its own when the picture is large,
// so that decompressing it and reducing it overlap (each costs about as much as the other); a
// small picture's rows are reduced as they come, without a thread. Rows pass through a ring of
// kSlots row buffers. Only the pipe's thread touches the reducer until Close() has joined it: the
// owner calls Close() before reading the result, and the destructor closes a pipe a failed
// decoding left.
class RowPipe {
public:
    // A row of pass `pass` (0 when not interlaced) at source row `y`.
    using Consumer = std::function<void(std::size_t pass, int y, const unsigned char* row)>;

    RowPipe(std::size_t rowBytes, bool threaded, Consumer consume)
        : rowBytes_(rowBytes),
          buffer_(rowBytes * (threaded ? kSlots : 1)),
          consume_(std::move(consume)),
          threaded_(threaded)
    {
        if (threaded_) worker_ = std::thread([this] { Run(); });
    }
    ~RowPipe() { Close(); }
    RowPipe(const RowPipe&) = delete;
    RowPipe& operator=(const RowPipe&) = delete;

    // Where the next row is to be written; waits while every slot holds a row not yet reduced.
    unsigned char* NextRow()
    {
        if (!threaded_) return buffer_.data();
        std::unique_lock lock(mutex_);
        slotFree_.wait(lock, [this] { return written_ - read_ < kSlots; });
        return buffer_.data() + (written_ % kSlots) * rowBytes_;
    }

    // The row NextRow() gave is written.
    void Push(std::size_t pass, int y)
    {
        if (!threaded_) {
            consume_(pass, y, buffer_.data());
            return;
        }
        {
            std::lock_guard lock(mutex_);
            rows_[written_ % kSlots] = {pass, y};
            ++written_;
        }
        rowReady_.notify_one();
    }

    // Returns once every row pushed is reduced.
    void Close()
    {
        if (!worker_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        rowReady_.notify_one();
        worker_.join();
    }

private:
    static constexpr std::size_t kSlots = 32;

    struct RowPlace {
        std::size_t pass = 0;
        int y = 0;
    };

    void Run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            rowReady_.wait(lock, [this] { return read_ < written_ || closed_; });
            if (read_ == written_) return;
            const std::size_t slot = read_ % kSlots;
            const RowPlace place = rows_[slot];
            lock.unlock();
            consume_(place.pass, place.y, buffer_.data() + slot * rowBytes_);
            lock.lock();
            ++read_;
            slotFree_.notify_one();
        }
    }

    std::size_t rowBytes_;
    Bytes buffer_;
    Consumer consume_;
    bool threaded_;
    std::mutex mutex_;
    std::condition_variable rowReady_;
    std::condition_variable slotFree_;
    RowPlace rows_[kSlots];
    std::size_t written_ = 0;  // rows pushed
    std::size_t read_ = 0;     // rows reduced
    bool closed_ = false;
    std::thread worker_;
};

// What a decoder hands back: the kept pixels, the picture's own size as stored, and how to
// show it upright.
struct Decoded {
    SurfacePtr surface;
    int width = 0;
    int height = 0;
    int orientation = 1;
};

// --- JPEG ---------------------------------------------------------------------------------

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

void JpegSilence(j_common_ptr, int) {}

// The orientation tag of an Exif block (the APP1 segment after its "Exif" signature), 1 to 8;
// 1 when the block has none or cannot be read. Cameras store a photo taken on its side as the
// sensor saw it and say here how to turn it.
int ExifOrientation(const unsigned char* data, std::size_t length)
{
    static constexpr unsigned char kSignature[] = {'E', 'x', 'i', 'f', 0, 0};
    if (length < sizeof kSignature + 8 || std::memcmp(data, kSignature, sizeof kSignature) != 0) return 1;
    const unsigned char* tiff = data + sizeof kSignature;
    const std::size_t size = length - sizeof kSignature;
    bool big = false;
    if (tiff[0] == 'M' && tiff[1] == 'M') big = true;
    else if (tiff[0] != 'I' || tiff[1] != 'I') return 1;
    const auto u16 = [&](std::size_t at) {
        return big ? static_cast<unsigned>(tiff[at] << 8 | tiff[at + 1]) : static_cast<unsigned>(tiff[at + 1] << 8 | tiff[at]);
    };
    const auto u32 = [&](std::size_t at) {
        return big ? (static_cast<std::uint32_t>(u16(at)) << 16 | u16(at + 2)) : (static_cast<std::uint32_t>(u16(at + 2)) << 16 | u16(at));
    };
    if (u16(2) != 42) return 1;
    const std::uint32_t directory = u32(4);
    if (directory > size || size - directory < 2) return 1;
    const unsigned count = u16(directory);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t entry = directory + 2 + static_cast<std::size_t>(i) * 12;
        if (entry + 12 > size) return 1;
        // Tag 0x112, one SHORT held in the entry itself.
        if (u16(entry) != 0x0112) continue;
        if (u16(entry + 2) != 3 || u32(entry + 4) != 1) return 1;
        const unsigned value = u16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

// Everything a JPEG decoding changes lives here, outside the frame that libjpeg's error jump
// returns to, so nothing is left half-updated or undestroyed by the jump.
struct JpegJob {
    const Bytes* bytes = nullptr;
    jpeg_decompress_struct info{};
    JpegError error{};
    Bytes line;
    std::vector<std::uint32_t> row;
    std::unique_ptr<RowReducer> reducer;
    Decoded result;
    bool reduced = false;
    bool cmyk = false;
};

bool RunJpeg(JpegJob& job)
{
    jpeg_decompress_struct& info = job.info;
    if (setjmp(job.error.jump) != 0) return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, job.bytes->data(), static_cast<unsigned long>(job.bytes->size()));
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1) continue;
        job.result.orientation = ExifOrientation(marker->data, marker->data_length);
        break;
    }
    const std::uint64_t width = info.image_width;
    const std::uint64_t height = info.image_height;
    if (!PixelsAllowed(width, height)) return false;
    // Every 8 x 8 block of the full-size component costs at least one bit of entropy-coded data.
    if (static_cast<std::uint64_t>(job.bytes->size()) * 8 < ((width + 7) / 8) * ((height + 7) / 8)) return false;
    const Size kept = KeptSize(static_cast<int>(width), static_cast<int>(height));
    // libjpeg halves the picture up to three times inside its transform, far cheaper than decoding
    // every pixel; the result stays at least the kept size.
    info.scale_num = 1;
    info.scale_denom = 1;
    for (unsigned denom = 8; denom > 1; denom /= 2) {
        if ((width + denom - 1) / denom >= static_cast<std::uint64_t>(kept.width) &&
            (height + denom - 1) / denom >= static_cast<std::uint64_t>(kept.height)) {
            info.scale_denom = denom;
            break;
        }
    }
    // Print shops and Photoshop save in CMYK (or YCCK, which libjpeg turns into CMYK); libjpeg
    // does not turn those into RGB itself.
    job.cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = job.cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    if (info.output_components != 4) return false;
    // Adobe's files store the inks inverted (255 is no ink) and say so with their marker.
    const bool inverted = info.saw_Adobe_marker != 0;
    const auto outWidth = static_cast<int>(info.output_width);
    const auto outHeight = static_cast<int>(info.output_height);
    const Size size{std::min(kept.width, outWidth), std::min(kept.height, outHeight)};
    job.result.surface = NewSurface(size, false);
    if (!job.result.surface) return false;
    job.result.width = static_cast<int>(width);
    job.result.height = static_cast<int>(height);
    job.reduced = size.width != job.result.width || size.height != job.result.height;
    job.line.resize(static_cast<std::size_t>(outWidth) * 4);
    job.row.resize(static_cast<std::size_t>(outWidth));
    job.reducer = std::make_unique<RowReducer>(outWidth, outHeight, job.result.surface.get());
    while (info.output_scanline < info.output_height) {
        JSAMPROW line = job.line.data();
        if (jpeg_read_scanlines(&info, &line, 1) != 1) return false;
        for (int x = 0; x < outWidth; ++x) {
            const unsigned char* p = &job.line[static_cast<std::size_t>(x) * 4];
            if (job.cmyk) {
                // Each colour is what its ink and the black leave of the paper's white.
                const auto left = [&](unsigned ink) { return inverted ? ink : 255 - ink; };
                const unsigned k = left(p[3]);
                job.row[static_cast<std::size_t>(x)] =
                    Pack((left(p[0]) * k + 127) / 255, (left(p[1]) * k + 127) / 255, (left(p[2]) * k + 127) / 255);
            } else {
                job.row[static_cast<std::size_t>(x)] = Pack(p[2], p[1], p[0]);
            }
        }
        job.reducer->Add(PackedRow{job.row.data()});
    }
    jpeg_finish_decompress(&info);
    return job.reducer->Complete();
}

// `keepStream` tells whether the file's own JPEG stream can stand for the pixels in the PDF: not
// when they were reduced, nor for CMYK, whose inks a PDF viewer would read its own way.
bool DecodeJpeg(const Bytes& bytes, Decoded& out, bool& keepStream)
{
    JpegJob job;
    job.bytes = &bytes;
    job.info.err = jpeg_std_error(&job.error.manager);
    job.error.manager.error_exit = JpegErrorExit;
    job.error.manager.emit_message = JpegSilence;
    const bool ok = RunJpeg(job);
    jpeg_destroy_decompress(&job.info);
    if (!ok) return false;
    keepStream = !job.reduced && !job.cmyk;
    out = std::move(job.result);
    return true;
}

// --- PNG ----------------------------------------------------------------------------------

// Everything a PNG decoding changes, outside the frame libpng's error jump returns to.
struct PngJob {
    const Bytes* bytes = nullptr;
    std::size_t at = 0;  // read position in bytes
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::unique_ptr<RowReducer> reducer;
    std::unique_ptr<PassReducer> passReducer;
    Decoded result;
    std::unique_ptr<RowPipe> rows;  // feeds a reducer, which writes into result: ends first
};

// Pictures of this many pixels or more are reduced beside their decoding.
constexpr std::uint64_t kPipedPixels = 1u << 20;

void PngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (length > job->bytes->size() - job->at) png_error(png, "truncated");
    std::memcpy(out, job->bytes->data() + job->at, length);
    job->at += length;
}

[[noreturn]] void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PngWarn(png_structp, png_const_charp) {}

bool RunPng(PngJob& job)
{
    png_structp png = job.png;
    png_infop info = job.info;
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_read_fn(png, &job, PngRead);
    png_set_user_limits(png, 65535, 65535);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colourType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
    if (!PixelsAllowed(width, height)) return false;
    // Deflate makes at most 1,032 bytes of one, and the picture's bits are all in the stream.
    const std::uint64_t bits = static_cast<std::uint64_t>(width) * height * static_cast<unsigned>(depth) *
                               png_get_channels(png, info);
    if (static_cast<std::uint64_t>(job.bytes->size()) * 8 * 1032 < bits) return false;
    const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // The IDAT chunks' CRC already covers the compressed stream; zlib's own checksum over the
    // inflated bytes (a few hundred MB for a large picture) adds nothing to that.
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    // Interlaced rows are taken pass by pass as stored, not put together by libpng.
    const int passes = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7 ? 7 : 1;
    png_read_update_info(png, info);
    const auto w = static_cast<int>(width);
    const auto h = static_cast<int>(height);
    const std::size_t rowBytes = static_cast<std::size_t>(w) * (alpha ? 4 : 3);
    if (png_get_rowbytes(png, info) != rowBytes) return false;
    job.result.surface = NewSurface(KeptSize(w, h), alpha);
    if (!job.result.surface) return false;
    job.result.width = w;
    job.result.height = h;
    const bool piped = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) >= kPipedPixels;
    if (passes == 1) {
        job.reducer = std::make_unique<RowReducer>(w, h, job.result.surface.get());
        RowReducer* reducer = job.reducer.get();
        job.rows = std::make_unique<RowPipe>(rowBytes, piped, [reducer, alpha](std::size_t, int, const unsigned char* row) {
            if (alpha) reducer->Add(RgbaRow{row});
            else reducer->Add(RgbRow{row});
        });
        for (int y = 0; y < h; ++y) {
            png_read_row(png, job.rows->NextRow(), nullptr);
            job.rows->Push(0, y);
        }
        job.rows->Close();
        return job.reducer->Complete();
    }
    // Adam7: libpng hands each pass's rows as they are stored (libpng skips a pass without
    // pixels), and they go into the kept size pass by pass.
    std::vector<Pass> layout;
    for (int pass = 0; pass < 7; ++pass) {
        layout.push_back(Pass{static_cast<int>(PNG_PASS_START_ROW(pass)), 1 << PNG_PASS_ROW_SHIFT(pass),
                              static_cast<int>(PNG_PASS_START_COL(pass)), 1 << PNG_PASS_COL_SHIFT(pass)});
    }
    job.passReducer = std::make_unique<PassReducer>(w, h, job.result.surface.get(), std::move(layout));
    PassReducer* reducer = job.passReducer.get();
    job.rows = std::make_unique<RowPipe>(rowBytes, piped, [reducer, alpha](std::size_t pass, int y, const unsigned char* row) {
        if (alpha) reducer->Add(pass, y, RgbaRow{row});
        else reducer->Add(pass, y, RgbRow{row});
    });
    for (int pass = 0; pass < 7; ++pass) {
        const auto columns = static_cast<int>(PNG_PASS_COLS(width, pass));
        const auto rows = static_cast<int>(PNG_PASS_ROWS(height, pass));
        if (columns == 0 || rows == 0) continue;
        const int rowStart = static_cast<int>(PNG_PASS_START_ROW(pass));
        const int rowStep = 1 << PNG_PASS_ROW_SHIFT(pass);
        for (int i = 0; i < rows; ++i) {
            png_read_row(png, job.rows->NextRow(), nullptr);
            job.rows->Push(static_cast<std::size_t>(pass), rowStart + i * rowStep);
        }
    }
    job.rows->Close();
    return job.passReducer->Finish();
}

bool DecodePng(const Bytes& bytes, Decoded& out)
{
    PngJob job;
    job.bytes = &bytes;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarn);
    if (job.png == nullptr) return false;
    job.info = png_create_info_struct(job.png);
    const bool ok = job.info != nullptr && RunPng(job);
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    if (!ok) return false;
    out = std::move(job.result);
    return true;
}

// --- GIF ----------------------------------------------------------------------------------

struct GifInput {
    const Bytes* bytes = nullptr;
    std::size_t at = 0;
};

int GifRead(GifFileType* gif, GifByteType* out, int length)
{
    auto* input = static_cast<GifInput*>(gif->UserData);
    const std::size_t take = std::min(static_cast<std::size_t>(std::max(length, 0)), input->bytes->size() - input->at);
    std::memcpy(out, input->bytes->data() + input->at, take);
    input->at += take;
    return static_cast<int>(take);
}

struct GifCloser {
    void operator()(GifFileType* gif) const noexcept
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// The first image of the file, at its own size; `transparent` is the colour index its graphic
// control block made transparent, or -1.
bool DecodeGifImage(GifFileType& gif, std::size_t fileBytes, int transparent, Decoded& out)
{
    if (DGifGetImageDesc(&gif) == GIF_ERROR) return false;
    const GifImageDesc& desc = gif.Image;
    if (desc.Width <= 0 || desc.Height <= 0 || !PixelsAllowed(static_cast<std::uint64_t>(desc.Width), static_cast<std::uint64_t>(desc.Height)))
        return false;
    const int w = desc.Width;
    const int h = desc.Height;
    // An LZW code has at least 2 bits and stands for at most 4,096 pixels.
    if (static_cast<std::uint64_t>(fileBytes) * 8 / 2 * 4096 < static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h))
        return false;
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif.SColorMap;
    if (map == nullptr || map->Colors == nullptr) return false;
    std::uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i] = i < map->ColorCount ? Pack(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue) : Pack(0, 0, 0);
    }
    if (transparent >= 0 && transparent < 256) palette[transparent] = 0;
    std::uint64_t spread[256];
    for (int i = 0; i < 256; ++i) spread[i] = Spread(palette[i]);

    SurfacePtr surface = NewSurface(KeptSize(w, h), transparent >= 0);
    if (!surface) return false;
    static_assert(sizeof(GifPixelType) == 1);
    std::vector<GifPixelType> line(static_cast<std::size_t>(w));
    const IndexedRow row{line.data(), palette, spread};
    if (!desc.Interlace) {
        RowReducer reducer(w, h, surface.get());
        for (int y = 0; y < h; ++y) {
            if (DGifGetLine(&gif, line.data(), w) == GIF_ERROR) return false;
            reducer.Add(row);
        }
        if (!reducer.Complete()) return false;
    } else {
        // Interlaced rows come in four passes of whole rows; they go into the kept size pass by pass.
        const std::vector<Pass> layout{{0, 8, 0, 1}, {4, 8, 0, 1}, {2, 4, 0, 1}, {1, 2, 0, 1}};
        PassReducer reducer(w, h, surface.get(), layout);
        for (std::size_t pass = 0; pass < layout.size(); ++pass) {
            for (int y = layout[pass].rowStart; y < h; y += layout[pass].rowStep) {
                if (DGifGetLine(&gif, line.data(), w) == GIF_ERROR) return false;
                reducer.Add(pass, y, row);
            }
        }
        if (!reducer.Finish()) return false;
    }
    out.surface = std::move(surface);
    out.width = w;
    out.height = h;
    return true;
}

// GIF87a and GIF89a; the first image of an animation is the picture.
bool DecodeGif(const Bytes& bytes, Decoded& out)
{
    GifInput input{&bytes, 0};
    int error = 0;
    const std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&input, GifRead, &error));
    if (!gif) return false;
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return false;
        if (type == IMAGE_DESC_RECORD_TYPE) return DecodeGifImage(*gif, bytes.size(), transparent, out);
        if (type != EXTENSION_RECORD_TYPE) return false;  // the end, or garbage, before any image
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return false;
        // block[0] is the block's length; the graphic control block's flags and index follow.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) transparent = (block[1] & 1) != 0 ? block[4] : -1;
        while (block != nullptr) {
            if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return false;
        }
    }
}

// --- BMP ----------------------------------------------------------------------------------

std::uint32_t Le32(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t Le16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

// Uncompressed Windows bitmaps of 1, 4, 8, 24 or 32 bits per pixel (the forms paint programs
// and the original's picture loader produce), bottom-up or top-down.
bool DecodeBmp(const Bytes& b, Decoded& out)
{
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    const std::uint32_t dataOffset = Le32(b, 10);
    const std::uint32_t headerSize = Le32(b, 14);
    if (headerSize < 40 || 14 + static_cast<std::uint64_t>(headerSize) > b.size()) return false;
    const auto width = static_cast<std::int32_t>(Le32(b, 18));
    const auto rawHeight = static_cast<std::int32_t>(Le32(b, 22));
    const std::uint16_t bits = Le16(b, 28);
    const std::uint32_t compression = Le32(b, 30);
    std::uint32_t paletteCount = Le32(b, 46);
    const bool topDown = rawHeight < 0;
    const std::int64_t height = topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
    if (width <= 0 || height <= 0 || !PixelsAllowed(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
        return false;
    // BI_RGB, or BI_BITFIELDS with the usual 32-bit masks.
    if (compression != 0 && !(compression == 3 && bits == 32)) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;

    std::vector<std::uint32_t> palette;
    if (bits <= 8) {
        const std::uint32_t maxColours = 1u << bits;
        if (paletteCount == 0 || paletteCount > maxColours) paletteCount = maxColours;
        const std::uint64_t paletteAt = 14 + static_cast<std::uint64_t>(headerSize);
        if (paletteAt + static_cast<std::uint64_t>(paletteCount) * 4 > b.size()) return false;
        for (std::uint32_t i = 0; i < paletteCount; ++i) {
            const std::size_t at = static_cast<std::size_t>(paletteAt) + i * 4;
            palette.push_back(Pack(b[at + 2], b[at + 1], b[at]));
        }
    }
    // Uncompressed: the rows the header claims must all be in the file.
    const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
    if (dataOffset > b.size() || rowBytes * static_cast<std::uint64_t>(height) > b.size() - dataOffset) return false;

    const int h = static_cast<int>(height);
    SurfacePtr surface = NewSurface(KeptSize(width, h), false);
    if (!surface) return false;
    RowReducer reducer(width, h, surface.get());
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
    for (int y = 0; y < h; ++y) {
        const std::int64_t stored = topDown ? y : height - 1 - y;
        const std::size_t rowAt = dataOffset + static_cast<std::size_t>(stored * static_cast<std::int64_t>(rowBytes));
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
            row[static_cast<std::size_t>(x)] = value;
        }
        reducer.Add(PackedRow{row.data()});
    }
    out.surface = std::move(surface);
    out.width = width;
    out.height = h;
    return true;
}

// Decodes a picture held in memory into its kept pixels; false when it is none of the forms read,
// claims more than its bytes can hold, or cannot be decoded. The same bytes give the same pixels.
bool DecodeKept(const Bytes& bytes, Decoded& decoded)
{
    bool ok = false;
    bool keepJpegStream = false;
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        ok = DecodeJpeg(bytes, decoded, keepJpegStream);
    } else if (bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0) {
        ok = DecodePng(bytes, decoded);
    } else if (bytes.size() >= 6 && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0)) {
        ok = DecodeGif(bytes, decoded);
    } else if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        ok = DecodeBmp(bytes, decoded);
    }
    if (!ok || !decoded.surface) return false;
    if (keepJpegStream) {
        // The PDF embeds the file's own JPEG stream instead of re-encoding the pixels. The copy
        // belongs to the surface, which a PDF page may keep after this picture is gone.
        auto* copy = static_cast<unsigned char*>(std::malloc(bytes.size()));
        if (copy != nullptr) {
            std::memcpy(copy, bytes.data(), bytes.size());
            cairo_surface_set_mime_data(decoded.surface.get(), CAIRO_MIME_TYPE_JPEG, copy, bytes.size(), std::free, copy);
        }
    }
    return true;
}

std::size_t SurfaceBytes(cairo_surface_t* surface)
{
    return static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) *
           static_cast<std::size_t>(cairo_image_surface_get_height(surface));
}

// Kept pixels of at least this many bytes are let go once printed smaller, when the file's bytes
// are at most an eighth of them: a 10,000 x 10,000 logo holds 64 MB of kept pixels against a few
// hundred KB of file. Below, decoding again would save too little to be worth it.
constexpr std::size_t kLetGoBytes = 2 * kHugePage;

// Decodes a picture held in memory; nullptr when DecodeKept cannot. Keeps `bytes` (see
// Picture::Data::source) when its kept pixels are worth letting go.
std::shared_ptr<const Picture::Data> Decode(Bytes&& bytes)
{
    Decoded decoded;
    if (!DecodeKept(bytes, decoded)) return nullptr;
    auto data = std::make_shared<Picture::Data>();
    const unsigned char* jpeg = nullptr;
    unsigned long jpegLength = 0;
    cairo_surface_get_mime_data(decoded.surface.get(), CAIRO_MIME_TYPE_JPEG, &jpeg, &jpegLength);
    data->isJpeg = jpeg != nullptr;
    data->keptWidth = cairo_image_surface_get_width(decoded.surface.get());
    data->keptHeight = cairo_image_surface_get_height(decoded.surface.get());
    const std::size_t keptBytes = SurfaceBytes(decoded.surface.get());
    if (keptBytes >= kLetGoBytes && bytes.size() <= keptBytes / 8) {
        bytes.shrink_to_fit();
        data->source = std::make_shared<const Bytes>(std::move(bytes));
    }
    data->surface = decoded.surface.release();
    data->orientation = decoded.orientation;
    data->width = data->Turned() ? decoded.height : decoded.width;
    data->height = data->Turned() ? decoded.width : decoded.height;
    return data;
}

}  // namespace

// --- Picture::Data ------------------------------------------------------------------------

Picture::Data::~Data()
{
    for (const Scaled& s : scaled) cairo_surface_destroy(s.surface);
    if (surface != nullptr) cairo_surface_destroy(surface);
}

cairo_surface_t* Picture::Data::Kept() const
{
    if (surface != nullptr || !source) return surface;
    Decoded again;
    if (!DecodeKept(*source, again) || cairo_image_surface_get_width(again.surface.get()) != keptWidth ||
        cairo_image_surface_get_height(again.surface.get()) != keptHeight)
        return nullptr;
    surface = again.surface.release();
    return surface;
}

cairo_surface_t* Picture::Data::ForPrint(int printWidth, int printHeight) const
{
    const std::lock_guard lock(mutex);
    if (keptWidth <= 0 || keptHeight <= 0) return nullptr;
    const int w = std::clamp(printWidth, 1, keptWidth);
    const int h = std::clamp(printHeight, 1, keptHeight);
    // Up to twice the pixels the print needs go to the page as they are (and a JPEG as its own
    // stream): reducing those gains little and costs sharpness.
    if (static_cast<std::uint64_t>(keptWidth) * static_cast<std::uint64_t>(keptHeight) <=
        2 * static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h)) {
        cairo_surface_t* kept = Kept();
        keptHandedOut = keptHandedOut || kept != nullptr;
        return kept;
    }
    for (const Scaled& s : scaled) {
        if (s.width == w && s.height == h) return s.surface;
    }
    cairo_surface_t* kept = Kept();
    if (kept == nullptr) return nullptr;
    SurfacePtr reduced = NewSurface({w, h}, cairo_image_surface_get_format(kept) == CAIRO_FORMAT_ARGB32);
    if (!reduced) {
        keptHandedOut = true;
        return kept;
    }
    cairo_surface_flush(kept);
    RowReducer reducer(keptWidth, keptHeight, reduced.get());
    const unsigned char* data = cairo_image_surface_get_data(kept);
    const int stride = cairo_image_surface_get_stride(kept);
    for (int y = 0; y < keptHeight; ++y)
        reducer.Add(PackedRow{reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride)});
    scaled.push_back(Scaled{w, h, reduced.get()});
    return reduced.release();
}

void Picture::Data::LetGoKept() const
{
    const std::lock_guard lock(mutex);
    // The printed copies stand for the kept pixels (a page that drew one holds its own reference),
    // and the file's bytes bring them back should another size be printed.
    if (surface == nullptr || !source || keptHandedOut || scaled.empty()) return;
    cairo_surface_destroy(surface);
    surface = nullptr;
}

std::size_t Picture::Data::PixelBytes() const
{
    const std::lock_guard lock(mutex);
    std::size_t bytes = surface != nullptr ? SurfaceBytes(surface) : 0;
    for (const Scaled& s : scaled) bytes += SurfaceBytes(s.surface);
    return bytes;
}

// --- Picture ------------------------------------------------------------------------------

Picture::Picture() = default;
Picture::~Picture() = default;
Picture::Picture(const Picture&) = default;
Picture& Picture::operator=(const Picture&) = default;

int Picture::Width() const { return data_ ? data_->width : 0; }
int Picture::Height() const { return data_ ? data_->height : 0; }
std::size_t Picture::PixelBytes() const { return data_ ? data_->PixelBytes() : 0; }

void Picture::LetGoPrintedPixels()
{
    for (const auto& data : FileCache().Alive()) data->LetGoKept();
}

bool Picture::LoadFromFile(const std::string& path, int* error)
{
    data_.reset();
    if (error != nullptr) *error = 0;
    platform::UniqueFd fd;
    struct stat st {};
    int readError = OpenRegularFile(path, fd, st);
    if (readError == 0) {
        const FileIdentity file(st);
        if (auto shared = FileCache().Find(file)) {
            data_ = std::move(shared);
            return true;
        }
        Bytes bytes;
        readError = ReadAll(fd.get(), static_cast<std::size_t>(st.st_size), bytes);
        if (readError == 0) {
            if (bytes.empty()) return false;
            data_ = Decode(std::move(bytes));
            if (data_) FileCache().Add(file, data_);
            return data_ != nullptr;
        }
    }
    if (error != nullptr) *error = readError;
    return false;
}

bool Picture::LoadFromBuffer(const void* data, std::size_t length)
{
    data_.reset();
    if (data == nullptr || length == 0 || length > kMaxFileBytes) return false;
    const auto* begin = static_cast<const unsigned char*>(data);
    data_ = Decode(Bytes(begin, begin + length));
    return data_ != nullptr;
}

}  // namespace Generator
