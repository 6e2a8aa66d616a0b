// Buffered window over one history file: tokens, primitive fields and record framing.
#include "format/quvo_stream.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <unistd.h>

#include "format/read_limit.h"
#include "platform/unique_fd.h"

namespace duskel {

namespace {

// The token reader and the payload reader hand out data bytes differently; the
// numbers built from those bytes are laid out the same way in both.

// Next data byte from the token reader (whole-file scans).
struct TokenByte {
    QuvoStream& stream;
    int operator()(uint8_t& b) const
    {
        int t = 0;
        if (int rc = stream.ReadDataByte(t); rc != kQuvoOk) return rc;
        b = static_cast<uint8_t>(t);
        return kQuvoOk;
    }
};

// Next data byte of the framed record being decoded.
struct PayloadByte {
    QuvoStream& stream;
    int operator()(uint8_t& b) const { return stream.NextData(b); }
};

template <class NextByte>
int DecodeBigEndian(NextByte next, int n, uint64_t& out)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        uint8_t b = 0;
        if (int rc = next(b); rc != kQuvoOk) return rc;
        v = (v << 8) | b;
    }
    out = v;
    return kQuvoOk;
}

template <class NextByte>
int DecodeVarint32(NextByte next, int32_t& out)
{
    uint32_t v = 0;
    for (int i = 0; i < 5; ++i) {
        uint8_t b = 0;
        if (int rc = next(b); rc != kQuvoOk) return rc;
        if (i == 4 && b > 7) return kQuvoMalformed;
        v |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0) {
            out = static_cast<int32_t>(v);
            return kQuvoOk;
        }
    }
    return kQuvoMalformed;
}

// Seven bits a byte, at most eight bytes: the value is kept as two 28-bit halves
// so that it reaches the double exactly.
template <class NextByte>
int DecodeVarint56(NextByte next, double& out)
{
    uint64_t low = 0, high = 0;
    for (int i = 0; i < 8; ++i) {
        uint8_t b = 0;
        if (int rc = next(b); rc != kQuvoOk) return rc;
        const uint64_t g = b & 0x7Fu;
        if (i < 4) low |= g << (7 * i);
        else high |= g << (7 * (i - 4));
        if ((b & 0x80) == 0) {
            out = static_cast<double>(low) + static_cast<double>(high) * 268435456.0;
            return kQuvoOk;
        }
    }
    return kQuvoMalformed;
}

}  // namespace


namespace {

// Scanners of raw bytes for the framing bytes 254 and 255 (a marker or an escape). Each may read
// up to 16 bytes beyond the range it is given, which the padding after the window and after the
// plain scratch allows; only bytes inside the range decide the result. The sums they keep for
// the checksum are right modulo 256, all that the checksum compares.

// One 64-bit word at a time: the path of targets without a vector unit.
struct WordScanner {
    static constexpr uint64_t kOnes = 0x0101010101010101ULL;
    static constexpr uint64_t kLows = 0x7F7F7F7F7F7F7F7FULL;
    static constexpr uint64_t kLanes = 0x00FF00FF00FF00FFULL;

    // The 8 bytes at p with the byte at p in the low bits, whatever the host.
    static uint64_t Load(const uint8_t* p)
    {
        uint64_t w = 0;
        std::memcpy(&w, p, sizeof w);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        return w;
    }
    // The high bit of every byte of w that is 254 or 255, and of no other: exact per byte (no
    // borrow runs from one byte into the next), so the highest mark is as good as the lowest.
    static uint64_t Specials(uint64_t w)
    {
        const uint64_t y = ~(w | kOnes);  // a zero byte where w holds 254 or 255
        return ~(((y & kLows) + kLows) | y | kLows);
    }
    // The sum of a word's bytes: pairs added into four 16-bit lanes, the lanes added by the
    // multiply into the top lane (at most 2040, so no lane carries).
    static unsigned WordSum(uint64_t w)
    {
        const uint64_t pairs = (w & kLanes) + ((w >> 8) & kLanes);
        return static_cast<unsigned>((pairs * 0x0001000100010001ULL) >> 48);
    }

    // The first position in [q, end) holding 254 or 255, or end; sum grows by the bytes before it.
    static std::size_t Skip(const uint8_t* d, std::size_t q, std::size_t end, unsigned& sum)
    {
        while (end - q >= 8) {
            const uint64_t w = Load(d + q);
            const uint64_t special = Specials(w);
            if (special != 0) {
                const auto k = static_cast<unsigned>(std::countr_zero(special) / 8);
                if (k != 0) sum += WordSum(w & (~0ULL >> (64 - 8 * k)));
                return q + k;
            }
            sum += WordSum(w);
            q += 8;
        }
        while (q < end && d[q] < 254) sum += d[q++];
        return q;
    }

    // The position r in [begin, q] such that [r, q) holds no 254 or 255 and r is begin or follows
    // one; sum grows by the bytes of [r, q).
    static std::size_t SkipBack(const uint8_t* d, std::size_t begin, std::size_t q, unsigned& sum)
    {
        while (q - begin >= 8) {
            const uint64_t w = Load(d + q - 8);
            const uint64_t special = Specials(w);
            if (special != 0) {
                const auto k = static_cast<unsigned>((63 - std::countl_zero(special)) / 8);
                if (k != 7) sum += WordSum(w >> (8 * (k + 1)));
                return q - 8 + k + 1;
            }
            sum += WordSum(w);
            q -= 8;
        }
        while (q > begin && d[q - 1] < 254) sum += d[--q];
        return q;
    }

    // Copies the bytes of [q, end) up to the first 254 or 255 to out; gives where it stopped.
    static std::size_t CopyRun(const uint8_t* d, std::size_t q, std::size_t end, uint8_t* out)
    {
        unsigned ignored = 0;
        return SkipCopy(d, q, end, ignored, out);
    }

    // Skip, copying the bytes passed over to out as CopyRun does.
    static std::size_t SkipCopy(const uint8_t* d, std::size_t q, std::size_t end, unsigned& sum, uint8_t* out)
    {
        const std::size_t stop = Skip(d, q, end, sum);
        std::memcpy(out, d + q, stop - q);
        return stop;
    }
};

#if defined(__SSE2__)
// Sixteen bytes at a time with SSE2 (every x86-64 has it). The checksum only counts modulo 256,
// so the bytes are added lane by lane with wrap-around and the lanes summed (PSADBW against zero)
// once, when a run ends.
struct VectorScanner {
    // Loaded at 16 - k: the first k bytes all ones; at 32 - k: all ones from byte k on.
    alignas(16) static constexpr uint8_t kMasks[48] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    };

    static __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static __m128i FirstBytes(unsigned k) { return Load(kMasks + 16 - k); }
    static __m128i BytesFrom(unsigned k) { return Load(kMasks + 32 - k); }
    // 0xFF in the bytes that are 254 or 255 (those are 255 once the low bit is set).
    static __m128i SpecialBytes(__m128i x)
    {
        return _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(1)), _mm_set1_epi8(static_cast<char>(0xFF)));
    }
    static unsigned Specials(__m128i x) { return static_cast<unsigned>(_mm_movemask_epi8(SpecialBytes(x))); }
    // The sum of the lanes, each a byte sum modulo 256: the sum modulo 256 of every byte added.
    static unsigned Total(__m128i lanes)
    {
        const __m128i s = _mm_sad_epu8(lanes, _mm_setzero_si128());
        return static_cast<unsigned>(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
    }

    static std::size_t Skip(const uint8_t* d, std::size_t q, std::size_t end, unsigned& sum)
    {
        return SkipCopy<false>(d, q, end, sum, nullptr);
    }

    // Skip, storing the blocks passed over to out as CopyRun does.
    template <bool kCopy = true>
    static std::size_t SkipCopy(const uint8_t* d, std::size_t q, std::size_t end, unsigned& sum, uint8_t* out)
    {
        __m128i lanes = _mm_setzero_si128();
        while (q < end) {
            const __m128i x = Load(d + q);
            if constexpr (kCopy) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
                out += 16;
            }
            unsigned m = Specials(x);
            const std::size_t left = end - q;
            if (left < 16) m |= ~0u << left;  // the bytes past the end stop the run like a marker
            if (m == 0) {
                lanes = _mm_add_epi8(lanes, x);
                q += 16;
                continue;
            }
            const auto k = static_cast<unsigned>(std::countr_zero(m));
            lanes = _mm_add_epi8(lanes, _mm_and_si128(x, FirstBytes(k)));
            q += k;
            break;
        }
        sum += Total(lanes);
        return q;
    }

    static std::size_t SkipBack(const uint8_t* d, std::size_t begin, std::size_t q, unsigned& sum)
    {
        __m128i lanes = _mm_setzero_si128();
        while (q > begin) {
            // The 16 bytes ending at q, or the first 16 of the buffer (padding makes them
            // readable however short the window) with the bytes from q on left out.
            const std::size_t base = q >= 16 ? q - 16 : 0;
            const auto valid = static_cast<unsigned>(q - base);
            const __m128i x = _mm_and_si128(Load(d + base), FirstBytes(valid));
            const unsigned before = begin > base ? (1u << (begin - base)) - 1 : 0;  // below begin
            const unsigned m = (Specials(x) | before) & ((1u << valid) - 1);
            if (m == 0) {
                lanes = _mm_add_epi8(lanes, x);
                q = base;
                continue;
            }
            const auto h = static_cast<unsigned>(31 - std::countl_zero(m));
            lanes = _mm_add_epi8(lanes, _mm_and_si128(x, BytesFrom(h + 1)));
            q = base + h + 1;
            break;
        }
        sum += Total(lanes);
        return q;
    }

    // Stores whole vectors: out needs 16 bytes of room past the run.
    static std::size_t CopyRun(const uint8_t* d, std::size_t q, std::size_t end, uint8_t* out)
    {
        while (q < end) {
            const __m128i x = Load(d + q);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
            unsigned m = Specials(x);
            const std::size_t left = end - q;
            if (left < 16) m |= ~0u << left;
            if (m == 0) {
                q += 16;
                out += 16;
                continue;
            }
            return q + static_cast<unsigned>(std::countr_zero(m));
        }
        return q;
    }
};
#else
using VectorScanner = WordScanner;
#endif

// How much of a file one read takes ahead of what a window needs.
constexpr std::size_t kReadAhead = 256 * 1024;
// A file up to this size is taken whole once reading turns backward in it: a reader walks its
// block chain from the end backward and then reads the blocks forward, which in pieces would read
// the file's tail twice. Reading only forward (the headers at the start and at the end) stays
// with the pieces.
constexpr std::size_t kWholeFile = 1024 * 1024;

// Reads exactly `length` bytes at `offset`; false on an error or a short file.
bool ReadAt(int fd, int64_t offset, std::size_t length, uint8_t* dst)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, dst + done, length - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// One read of the file at a time, on the thread RunWithinReadLimit starts: a file descriptor and
// a buffer of its own, which stay valid as long as that thread may use them.
struct QuvoStream::LimitedRead {
    platform::UniqueFd fd;
    std::unique_ptr<uint8_t[]> bytes;
    std::size_t cap = 0;
    bool ok = false;
};

bool QuvoStream::LimitedReadAt(int64_t offset, std::size_t length, uint8_t* dst)
{
    if (!limited_) {
        try {
            limited_ = std::make_shared<LimitedRead>();
        } catch (const std::bad_alloc&) {
            return false;
        }
        limited_->fd.reset(::fcntl(::fileno(file_), F_DUPFD_CLOEXEC, 0));
    }
    LimitedRead& job = *limited_;
    if (!job.fd) return false;
    if (length > job.cap) {
        job.bytes.reset(new (std::nothrow) uint8_t[length]);
        job.cap = job.bytes ? length : 0;
        if (!job.bytes) return false;
    }
    job.ok = false;
    const LimitedCall call = RunWithinReadLimit(path_, [shared = limited_, offset, length] {
        shared->ok = ReadAt(shared->fd.get(), offset, length, shared->bytes.get());
    });
    if (call != LimitedCall::Done) {
        // The thread keeps the job until its read ends; the next read of the file gets a new one.
        limited_.reset();
        gaveUp_ = true;
        return false;
    }
    if (!job.ok) return false;
    if (length > 0) std::memcpy(dst, job.bytes.get(), length);
    return true;
}

void QuvoStream::SetFile(std::FILE* file, std::string path)
{
    GiveBack();
    file_ = file;
    path_ = std::move(path);
    limited_.reset();
    gaveUp_ = false;
    mem_ = nullptr;
    memSize_ = 0;
    aheadOff_ = -1;
    backwardNext_ = false;
}

void QuvoStream::SetMemory(const uint8_t* data, std::size_t size)
{
    GiveBack();
    file_ = nullptr;
    path_.clear();
    limited_.reset();
    gaveUp_ = false;
    mem_ = data;
    memSize_ = size;
    aheadOff_ = -1;
    backwardNext_ = false;
}

int QuvoStream::Init(int64_t windowSize, int64_t fileSize, int64_t margin)
{
    GiveBack();
    margin_ = margin;
    fileSize_ = fileSize < 0 ? 0 : fileSize;
    aheadOff_ = -1;  // the file may have grown or changed since
    backwardNext_ = false;
    winSize_ = std::min(windowSize, fileSize_);
    if (int rc = Reserve(winSize_ + 2); rc != kQuvoOk) return rc;
    // Nothing is loaded yet: the bytes the window claims read as zeros, never as stale data.
    std::memset(buf_.get(), 0, static_cast<std::size_t>(winSize_) + 2 + kReadPadding);
    plainFramed_ = SIZE_MAX;
    cur_ = 0;
    winOff_ = fileSize_ + 1;
    dataEnd_ = static_cast<std::size_t>(winSize_);
    sentinels_ = false;
    anchor_ = 0;
    return kQuvoOk;
}

int QuvoStream::Reset(int64_t margin, int64_t windowSize)
{
    return Init(windowSize, fileSize_, margin);
}

namespace {

// Grows an uncleared buffer of cap bytes (and `padding` more) to at least `bytes`, keeping the
// first `keep` bytes; false when memory runs out.
bool Grow(std::unique_ptr<uint8_t[]>& buf, std::size_t& cap, std::size_t bytes, std::size_t padding, std::size_t keep)
{
    if (bytes <= cap) return true;
    if (bytes > SIZE_MAX / 2) return false;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[bytes + padding]);
    if (!grown) return false;
    if (keep > 0) std::memcpy(grown.get(), buf.get(), std::min(keep, cap + padding));
    buf = std::move(grown);
    cap = bytes;
    return true;
}

}  // namespace

int QuvoStream::Reserve(int64_t bytes)
{
    if (bytes < 0) return kQuvoNoMemory;
    // The window's bytes are kept: a caller may reserve while one is loaded.
    const std::size_t keep = buf_ ? cap_ + kReadPadding : 0;
    if (!Grow(buf_, cap_, static_cast<std::size_t>(bytes), kReadPadding, keep)) return kQuvoNoMemory;
    if (lentAt_ == nullptr) win_ = buf_.get();
    return kQuvoOk;
}

void QuvoStream::GiveBack()
{
    if (lentAt_ != nullptr) {
        std::memcpy(lentAt_, lent_, sizeof lent_);
        lentAt_ = nullptr;
    }
    win_ = buf_.get();
}

int QuvoStream::FillWindow(int64_t offset, std::size_t length)
{
    GiveBack();
    uint8_t* view = nullptr;
    if (int rc = ReadSource(offset, length, buf_.get(), &view); rc != kQuvoOk) return rc;
    if (view != nullptr) {
        // The read-ahead has room for the sentinels and padding after its last byte.
        win_ = view;
        lentAt_ = win_ + length;
        std::memcpy(lent_, lentAt_, sizeof lent_);
    }
    return kQuvoOk;
}

void QuvoStream::EndWindow(std::size_t length, bool sentinels)
{
    // Two sentinels 255 (or two zeros), then zeros: the padding is read by word and vector loads
    // but its values never decide a result.
    uint8_t* end = win_ + length;
    std::memset(end, 0, 2 + kReadPadding);
    plainFramed_ = SIZE_MAX;
    if (sentinels) end[0] = end[1] = 255;
}

void QuvoStream::Clear()
{
    file_ = nullptr;
    path_.clear();
    limited_.reset();
    gaveUp_ = false;
    mem_ = nullptr;
    memSize_ = 0;
    GiveBack();
    buf_.reset();
    cap_ = 0;
    win_ = nullptr;
    ahead_.reset();
    aheadCap_ = aheadSize_ = 0;
    aheadOff_ = -1;
    backwardNext_ = false;
    winSize_ = 0;
    winOff_ = -1;
    margin_ = 0;
    fileSize_ = 0;
    cur_ = dataEnd_ = anchor_ = 0;
    recStart_ = payStart_ = payEnd_ = recEnd_ = 0;
    recType_ = 0;
    sentinels_ = false;
    payEscaped_ = true;
    plain_.reset();
    plainCap_ = 0;
    plainFramed_ = SIZE_MAX;
}

int QuvoStream::ReadSource(int64_t offset, std::size_t length, uint8_t* dst, uint8_t** view)
{
    if (offset < 0) return kQuvoFileError;
    if (mem_ != nullptr || file_ == nullptr) {
        if (static_cast<uint64_t>(offset) + length > memSize_) return kQuvoFileError;
        if (length > 0) std::memcpy(dst, mem_ + offset, length);
        return kQuvoOk;
    }
    const auto end = offset + static_cast<int64_t>(length);
    if (aheadOff_ >= 0 && offset >= aheadOff_ && end <= aheadOff_ + static_cast<int64_t>(aheadSize_)) {
        if (view != nullptr) {
            *view = ahead_.get() + (offset - aheadOff_);
        } else if (length > 0) {
            std::memcpy(dst, ahead_.get() + (offset - aheadOff_), length);
        }
        return kQuvoOk;
    }
    if (length >= kReadAhead / 2) return LimitedReadAt(offset, length, dst) ? kQuvoOk : kQuvoFileError;
    // The read-ahead covers the request and what comes next in the direction of travel: after it
    // when reading on, before it when the request lies before what was read last.
    const bool backward = aheadOff_ >= 0 ? offset < aheadOff_ : backwardNext_;
    int64_t from = backward ? std::max<int64_t>(0, end - static_cast<int64_t>(kReadAhead)) : offset;
    int64_t to = std::min<int64_t>(fileSize_, from + static_cast<int64_t>(kReadAhead));
    if (backward && fileSize_ <= static_cast<int64_t>(kWholeFile) && end <= fileSize_) {
        from = 0;
        to = fileSize_;
    }
    if (to < end) {
        from = offset;
        to = end;
    }
    aheadOff_ = -1;
    // Sized for a full read-ahead at once, so that files ending in a short one do not make the
    // next file grow it again.
    const auto need = static_cast<std::size_t>(to - from);
    // Room after the bytes for a borrowed window's sentinels and padding.
    if (!Grow(ahead_, aheadCap_, std::max(need, kReadAhead), sizeof lent_, 0)) return LimitedReadAt(offset, length, dst) ? kQuvoOk : kQuvoFileError;
    aheadSize_ = need;
    if (!LimitedReadAt(from, need, ahead_.get())) return kQuvoFileError;
    aheadOff_ = from;
    if (view != nullptr) {
        *view = ahead_.get() + (offset - from);
    } else if (length > 0) {
        std::memcpy(dst, ahead_.get() + (offset - from), length);
    }
    return kQuvoOk;
}

int QuvoStream::BigEndianSlow(int n, uint64_t& out)
{
    return DecodeBigEndian(PayloadByte{*this}, n, out);
}

int QuvoStream::LoadWindow(int64_t length, int64_t position, bool sentinels)
{
    if (position < 0 || position > fileSize_ || length < 0) return kQuvoFileError;
    length = std::min(length, fileSize_);
    if (winOff_ >= 0 && winOff_ <= fileSize_ && position >= winOff_ &&
        position + length <= winOff_ + winSize_ && (!sentinels || sentinels_)) {
        cur_ = static_cast<std::size_t>(position - winOff_);
        return kQuvoOk;
    }
    if (int rc = Reserve(length + 2); rc != kQuvoOk) return rc;
    int64_t off = position - margin_;
    if (off < 0) off = 0;
    if (off + length > fileSize_) off = fileSize_ - length;
    if (position - off > length) off = position;  // keeps the position inside the new window
    if (off + length > fileSize_) length = fileSize_ - off;
    winOff_ = -1;
    if (int rc = FillWindow(off, static_cast<std::size_t>(length)); rc != kQuvoOk) return rc;
    winOff_ = off;
    winSize_ = length;
    dataEnd_ = static_cast<std::size_t>(length);
    sentinels_ = sentinels;
    EndWindow(dataEnd_, sentinels);
    cur_ = static_cast<std::size_t>(position - off);
    return kQuvoOk;
}

int QuvoStream::ReadRawByte(int& out)
{
    if (winOff_ >= 0 && winOff_ <= fileSize_ && cur_ < dataEnd_) {
        out = win_[cur_++];
        return kQuvoOk;
    }
    int64_t pos = (winOff_ >= 0 && winOff_ <= fileSize_) ? winOff_ + static_cast<int64_t>(cur_) : 0;
    if (pos >= fileSize_) {
        out = -1;
        return kQuvoOk;
    }
    // Slide forward: the next full window, kept inside the file.
    int64_t size = std::max<int64_t>(winSize_, 1);
    size = std::min(size, fileSize_);
    int64_t off = pos;
    if (off + size > fileSize_) off = fileSize_ - size;
    if (int rc = Reserve(size + 2); rc != kQuvoOk) return rc;
    winOff_ = -1;
    if (int rc = FillWindow(off, static_cast<std::size_t>(size)); rc != kQuvoOk) return rc;
    winOff_ = off;
    winSize_ = size;
    dataEnd_ = static_cast<std::size_t>(size);
    sentinels_ = false;
    EndWindow(dataEnd_, false);
    cur_ = static_cast<std::size_t>(pos - off);
    out = win_[cur_++];
    return kQuvoOk;
}

int QuvoStream::ReadToken(int& token)
{
    int b = 0;
    if (int rc = ReadRawByte(b); rc != kQuvoOk) return rc;
    if (b < 0) return kQuvoEndOfData;
    if (b < 254) {
        token = b;
        return kQuvoOk;
    }
    if (b == 255) {
        token = 508;
        return kQuvoOk;
    }
    int c = 0;
    if (int rc = ReadRawByte(c); rc != kQuvoOk) return rc;
    if (c < 0) return kQuvoEndOfData;
    if (c < 252) token = 256 + c;
    else if (c < 254) token = c + 2;
    else return kQuvoMalformed;
    return kQuvoOk;
}

int QuvoStream::ReadDataByte(int& out)
{
    int t = 0;
    if (int rc = ReadToken(t); rc != kQuvoOk) return rc;
    if (t > 255) return kQuvoMalformed;
    out = t;
    return kQuvoOk;
}

int QuvoStream::ReadU16(uint32_t& out)
{
    uint64_t v = 0;
    if (int rc = DecodeBigEndian(TokenByte{*this}, 2, v); rc != kQuvoOk) return rc;
    out = static_cast<uint32_t>(v);
    return kQuvoOk;
}

int QuvoStream::ReadU32(uint32_t& out)
{
    uint64_t v = 0;
    if (int rc = DecodeBigEndian(TokenByte{*this}, 4, v); rc != kQuvoOk) return rc;
    out = static_cast<uint32_t>(v);
    return kQuvoOk;
}

int QuvoStream::ReadVarint32(int32_t& out)
{
    return DecodeVarint32(TokenByte{*this}, out);
}

int QuvoStream::ReadVarint56(double& out)
{
    return DecodeVarint56(TokenByte{*this}, out);
}

int64_t QuvoStream::FindBackward(QuvoTypeMask set)
{
    if (winOff_ < 0 || winOff_ > fileSize_) return -1;
    int following = -1;  // the byte after the one examined; none at first
    for (;;) {
        if (cur_ == 0) {
            if (winOff_ == 0) return -1;
            int64_t size = std::max<int64_t>(winSize_, 1);
            if (LoadWindow(size, winOff_ - 1, false) != kQuvoOk) return -1;
        } else {
            --cur_;
        }
        int b = win_[cur_];
        if (b == 254 && following >= 0 && following < 64 && (set & (1ULL << following)) != 0)
            return winOff_ + static_cast<int64_t>(cur_);
        following = b;
    }
}

int QuvoStream::FrameForward(bool moreBlocks)
{
    return wordScan_ ? FrameForwardWith<WordScanner>(moreBlocks) : FrameForwardWith<VectorScanner>(moreBlocks);
}

int QuvoStream::FrameBackward()
{
    return wordScan_ ? FrameBackwardWith<WordScanner>() : FrameBackwardWith<VectorScanner>();
}

QuvoStream::Plain QuvoStream::PlainPayload()
{
    return wordScan_ ? PlainPayloadWith<WordScanner>() : PlainPayloadWith<VectorScanner>();
}

template <class Scanner>
int QuvoStream::FrameForwardWith(bool moreBlocks)
{
    const std::size_t end = dataEnd_;
    std::size_t p = anchor_;
    plainFramed_ = SIZE_MAX;  // the scratch is about to be overwritten
    if (p >= end) return kQuvoMalformed;
    const uint8_t* d = win_;
    int type = 0;
    std::size_t pay = 0;
    unsigned sum = 43;
    bool ranOut = false;
    if (d[p] == 255) {
        type = kRecSample;
        pay = p + 1;
        sum += 255;
    } else if (d[p] == 254) {
        if (p + 1 >= end) {
            return moreBlocks ? kQuvoMalformed : kQuvoEndOfData;
        }
        if (d[p + 1] >= 252) return kQuvoMalformed;
        type = 256 + d[p + 1];
        pay = p + 2;
        sum += 254u + d[p + 1];
    } else {
        return kQuvoMalformed;
    }

    std::size_t q = pay;
    std::size_t lastUnit = SIZE_MAX;
    unsigned sumBeforeLast = 0;
    std::size_t firstEscape = SIZE_MAX;
    std::size_t recEnd = end;
    // From the first escape on, the data bytes are also copied to the plain scratch as they are
    // passed over (n of them so far), so that PlainPayload need not go over the record again.
    uint8_t* out = nullptr;
    std::size_t n = 0;
    bool copy = true;  // false once the scratch could not grow
    for (;;) {
        // Runs of plain data bytes are passed over many bytes at a time.
        std::size_t run = 0;
        if (out == nullptr) {
            run = Scanner::Skip(d, q, end, sum);
        } else {
            const std::size_t room = plainCap_ > n ? plainCap_ - n : 0;
            const std::size_t stop = end - q > room ? q + room : end;
            run = Scanner::SkipCopy(d, q, stop, sum, out + n);
            n += run - q;
            if (run == stop && stop < end) {  // the scratch is full: grow it and go on
                if (run != q) {
                    lastUnit = run - 1;
                    sumBeforeLast = sum - d[run - 1];
                    q = run;
                }
                copy = Grow(plain_, plainCap_, 2 * plainCap_, kReadPadding, n);
                out = copy ? plain_.get() : nullptr;
                continue;
            }
        }
        if (run != q) {
            lastUnit = run - 1;
            sumBeforeLast = sum - d[run - 1];
            q = run;
        }
        if (q >= end) {
            ranOut = true;
            recEnd = end;
            break;
        }
        if (d[q] == 255) {
            recEnd = q;
            break;
        }
        if (q + 1 >= end) {  // an escape cut by the end of the data
            ranOut = true;
            recEnd = end;
            lastUnit = SIZE_MAX;
            break;
        }
        const uint8_t c = d[q + 1];
        if (c < 252) {
            recEnd = q;
            break;
        }
        if (c > 253) return kQuvoMalformed;
        if (firstEscape == SIZE_MAX) {
            firstEscape = q;
            n = q - pay;
            copy = copy && Grow(plain_, plainCap_, n + 256, kReadPadding, 0);
            if (copy) {
                out = plain_.get();
                std::memcpy(out, d + pay, n);
            }
        }
        if (out != nullptr) out[n++] = static_cast<uint8_t>(c + 2);
        sumBeforeLast = sum;
        lastUnit = q;
        sum += 254u + c;
        q += 2;
    }

    bool ok = false;
    if (lastUnit != SIZE_MAX) {
        unsigned value = d[lastUnit] == 254 ? d[lastUnit + 1] + 2u : d[lastUnit];
        ok = (sumBeforeLast & 255u) == (value & 255u);
    }
    if (!ok) return (ranOut && !moreBlocks) ? kQuvoEndOfData : kQuvoMalformed;
    recStart_ = p;
    payStart_ = pay;
    cur_ = pay;
    payEnd_ = lastUnit;
    recEnd_ = recEnd;
    recType_ = type;
    liveEnd_ = recEnd >= end && !moreBlocks;
    payEscaped_ = firstEscape < lastUnit;
    if (payEscaped_ && out != nullptr) plainFramed_ = n - 1;  // all but the checksum
    return kQuvoOk;
}

template <class Scanner>
int QuvoStream::FrameBackwardWith()
{
    const std::size_t e = anchor_;
    if (e < 2 || e > dataEnd_) return kQuvoMalformed;
    const uint8_t* d = win_;
    unsigned value = 0;
    std::size_t payEnd = 0;
    if (d[e - 2] == 254) {
        uint8_t c = d[e - 1];
        if (c < 252 || c > 253) return kQuvoMalformed;
        value = c + 2u;
        payEnd = e - 2;
    } else {
        if (d[e - 1] >= 254) return kQuvoMalformed;
        value = d[e - 1];
        payEnd = e - 1;
    }
    unsigned sum = 43;
    std::size_t q = payEnd;
    int type = 0;
    std::size_t pay = 0;
    bool escaped = false;
    for (;;) {
        // Back over the run of plain data bytes to the 254 or 255 in front of it.
        q = Scanner::SkipBack(d, 0, q, sum);
        if (q == 0) return kQuvoMalformed;
        --q;
        const uint8_t b = d[q];
        if (b == 255) {
            type = kRecSample;
            pay = q + 1;
            sum += 255;
            break;
        }
        if (b == 254) {
            uint8_t c = d[q + 1];
            if (c < 252) {
                type = 256 + c;
                pay = q + 2;
                sum += 254;
                break;
            }
            if (c > 253) return kQuvoMalformed;
            escaped = true;
        }
        sum += b;  // the escape's 254; its second byte was counted with the run after it
    }
    if (pay > payEnd) return kQuvoMalformed;
    if ((sum & 255u) != (value & 255u)) return kQuvoMalformed;
    recStart_ = q;
    payStart_ = pay;
    cur_ = pay;
    payEnd_ = payEnd;
    recEnd_ = e;
    recType_ = type;
    liveEnd_ = false;
    payEscaped_ = escaped;
    plainFramed_ = SIZE_MAX;
    return kQuvoOk;
}

int QuvoStream::Exhausted() const
{
    return liveEnd_ ? kQuvoEndOfData : kQuvoMalformed;
}

int QuvoStream::NextDataSlow(uint8_t& v)
{
    if (cur_ >= payEnd_) return Exhausted();
    uint8_t b = win_[cur_];
    if (b == 254 && cur_ + 1 < payEnd_) {
        uint8_t c = win_[cur_ + 1];
        if (c == 252 || c == 253) {
            v = static_cast<uint8_t>(c + 2);
            cur_ += 2;
            return kQuvoOk;
        }
    }
    return kQuvoMalformed;
}

template <class Scanner>
QuvoStream::Plain QuvoStream::PlainPayloadWith()
{
    plainWhole_ = SIZE_MAX;
    if (cur_ >= payEnd_) return {win_, 0, Exhausted()};
    if (!payEscaped_) return {win_ + cur_, payEnd_ - cur_, Exhausted()};
    if (cur_ == payStart_ && plainFramed_ != SIZE_MAX) {  // copied while framing
        plainWhole_ = plainFramed_;
        std::memset(plain_.get() + plainFramed_, 0, kReadPadding);
        return {plain_.get(), plainFramed_, Exhausted()};
    }
    plainFramed_ = SIZE_MAX;
    // The scratch has the padding the window has: the copy stores whole vectors past a run.
    if (!Grow(plain_, plainCap_, payEnd_ - cur_, kReadPadding, 0)) return {win_, 0, kQuvoNoMemory};
    // Undoes the escapes as NextData does, stopping where it would fail.
    const uint8_t* d = win_;
    uint8_t* out = plain_.get();
    std::size_t n = 0;
    std::size_t q = cur_;
    int end = kQuvoMalformed;
    for (;;) {
        const std::size_t run = Scanner::CopyRun(d, q, payEnd_, out + n);
        n += run - q;
        q = run;
        if (q >= payEnd_) {
            plainWhole_ = n;
            end = Exhausted();
            break;
        }
        if (d[q] != 254 || q + 1 >= payEnd_ || (d[q + 1] != 252 && d[q + 1] != 253)) break;
        out[n++] = static_cast<uint8_t>(d[q + 1] + 2);
        q += 2;
    }
    std::memset(out + n, 0, kReadPadding);
    return {out, n, end};
}

void QuvoStream::ConsumePlain(std::size_t dataBytes)
{
    if (!payEscaped_) {
        cur_ += std::min(dataBytes, PayloadLeft());
        return;
    }
    if (dataBytes == plainWhole_) {
        cur_ = payEnd_;
        return;
    }
    uint8_t ignored = 0;
    for (std::size_t i = 0; i < dataBytes && NextData(ignored) == kQuvoOk; ++i) {
    }
}

int QuvoStream::Byte(uint8_t& out)
{
    return NextData(out);
}

int QuvoStream::U16(uint16_t& out)
{
    uint64_t v = 0;
    if (int rc = BigEndian(2, v); rc != kQuvoOk) return rc;
    out = static_cast<uint16_t>(v);
    return kQuvoOk;
}

int QuvoStream::U32(uint32_t& out)
{
    uint64_t v = 0;
    if (int rc = BigEndian(4, v); rc != kQuvoOk) return rc;
    out = static_cast<uint32_t>(v);
    return kQuvoOk;
}

int QuvoStream::Varint32(int32_t& out)
{
    return DecodeVarint32(PayloadByte{*this}, out);
}

int QuvoStream::Varint56(double& out)
{
    return DecodeVarint56(PayloadByte{*this}, out);
}

int QuvoStream::Text(std::u16string& out)
{
    // Count the unescaped units first, so the text is sized by what is decoded, not by the raw
    // bytes (an escaped 0xFE or 0xFF takes two raw bytes for one data byte).
    const std::size_t start = cur_;
    std::size_t units = 0;
    for (;;) {
        uint8_t hi = 0, lo = 0;
        if (int rc = NextData(hi); rc != kQuvoOk) return rc;
        if (int rc = NextData(lo); rc != kQuvoOk) return rc;
        if (hi == 0 && lo == 0) break;
        ++units;
    }
    cur_ = start;
    out.clear();
    try {
        out.reserve(units);
    } catch (const std::exception&) {
        return kQuvoNoMemory;
    }
    for (std::size_t i = 0; i < units; ++i) {
        uint8_t hi = 0, lo = 0;
        NextData(hi);
        NextData(lo);
        out.push_back(static_cast<char16_t>((hi << 8) | lo));
    }
    uint8_t z = 0;
    NextData(z);
    NextData(z);
    return kQuvoOk;
}

int QuvoStream::Float(int n, float& out)
{
    if (n < 0 || n > 4) return kQuvoMalformed;
    uint64_t v = 0;
    if (int rc = BigEndian(n, v); rc != kQuvoOk) return rc;
    uint32_t bits = static_cast<uint32_t>(v << (8 * (4 - n)));
    std::memcpy(&out, &bits, sizeof out);
    return kQuvoOk;
}

int QuvoStream::Double(int n, double& out)
{
    if (n < 0 || n > 8) return kQuvoMalformed;
    uint64_t v = 0;
    if (int rc = BigEndian(n, v); rc != kQuvoOk) return rc;
    uint64_t bits = n == 0 ? 0 : (v << (8 * (8 - n)));
    std::memcpy(&out, &bits, sizeof out);
    return kQuvoOk;
}

int QuvoStream::Bytes(std::size_t n, uint8_t* out)
{
    for (std::size_t i = 0; i < n; ++i)
        if (int rc = NextData(out[i]); rc != kQuvoOk) return rc;
    return kQuvoOk;
}

int QuvoStream::SkipBytes(std::size_t n)
{
    uint8_t b = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (int rc = NextData(b); rc != kQuvoOk) return rc;
    return kQuvoOk;
}

}  // namespace duskel
