// Buffered window over one history file: tokens, primitive fields and record framing.
#pragma once

#include "format/quvo_codes.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace duskel {

// The lowest layer of the history reader. It holds one window of the file in memory (every field
// is decoded straight from it), refills it on demand, frames records forward and backward with
// their checksum and reads the fields of the framed record. Windows are filled from a read-ahead
// buffer that takes the file in large blocks, so that reading a file through costs a few large
// reads instead of one small read per block of samples; a window that the read-ahead holds is
// read in place there rather than copied.
// The source is a C file opened "rb" (not owned) or a byte range (not owned, e.g. for fuzzing).
// Every operation returns a QuvoCode. The buffer is allocated once and only grows.
class QuvoStream {
public:
    // Readable bytes that follow the last valid byte of the window (Data() + DataEnd()) and the
    // last byte of a Plain payload (data + size), so that a decoder may load a whole word, or 16
    // bytes, starting at any valid byte without a bounds test. Their values mean nothing (with
    // sentinels the first two are the 255 sentinels); only the valid bytes may decide a result.
    static constexpr std::size_t kReadPadding = 16;

    // How runs of data bytes are scanned for markers and escapes: 16 bytes at a time with the
    // vector unit (where the target has one), or one 64-bit word at a time, the path of targets
    // without it. Both give the same results; tests select the word path to check it on any host.
    enum class Scan { kVector, kWord };
    void SetScan(Scan scan) { wordScan_ = scan == Scan::kWord; }

    QuvoStream() = default;
    QuvoStream(const QuvoStream&) = delete;
    QuvoStream& operator=(const QuvoStream&) = delete;

    // Reads the open file `file`, the history file at `path` (which names it when a read does not
    // end within the read time limit).
    void SetFile(std::FILE* file, std::string path = {});
    void SetMemory(const uint8_t* data, std::size_t size);
    // Whether a read of the file did not end within the read time limit since SetFile: the file is
    // one that cannot be read, whatever the reads after it give.
    bool GaveUp() const { return gaveUp_; }

    // Prepares reading a source of `fileSize` bytes through a window of at most `windowSize`
    // bytes; `margin` is how far before a requested position a new window starts.
    int Init(int64_t windowSize, int64_t fileSize, int64_t margin);
    // The same without a new source (before walking the reading-record chain: margin 0, window 16).
    int Reset(int64_t margin, int64_t windowSize);
    // Says that reading goes on backward from the next read (the walk of the reading-record
    // chain): its read-ahead takes what lies before it, as it would once reading turns backward
    // (a file up to the whole-file size whole), instead of the bytes after it first. Until the
    // next Init.
    void ExpectBackward() { backwardNext_ = true; }
    int Reserve(int64_t bytes);
    // Drops the source and the buffer.
    void Clear();
    void SetMargin(int64_t margin) { margin_ = margin; }
    // Forgets the loaded window, so the next LoadWindow reads afresh.
    void Invalidate()
    {
        winOff_ = fileSize_ + 1;
        sentinels_ = false;
    }

    // Makes [position, position + length) available and puts the read position at `position`;
    // with sentinels two 255 bytes follow the window (the caller reserved length + 2).
    int LoadWindow(int64_t length, int64_t position, bool sentinels);

    // Token-level reading from the read position, sliding the window forward as needed (used for
    // the start and end headers, which are read before records are framed).
    int ReadRawByte(int& out);  // out -1 at the end of the file
    int ReadToken(int& token);  // 0..255 data, 256..507 tags, 508; 18 at the end
    int ReadDataByte(int& out);
    int ReadU16(uint32_t& out);
    int ReadU32(uint32_t& out);
    int ReadVarint32(int32_t& out);
    int ReadVarint56(double& out);

    // Searches backward from the read position for a record marker whose type is in `set`;
    // gives its file offset (the read position stays there) or -1.
    int64_t FindBackward(QuvoTypeMask set);

    // Framing. The anchor is where the next forward framing starts or where the next backward
    // framing ends; positions are indices into the window.
    void SetAnchor(std::size_t index) { anchor_ = index; }
    std::size_t Anchor() const { return anchor_; }
    // Frames the record at the anchor. `moreBlocks` says whether data follows after this window;
    // a record that runs into the end of the window is 18 only without more blocks.
    int FrameForward(bool moreBlocks);
    // Frames the record that ends at the anchor.
    int FrameBackward();

    int RecordType() const { return recType_; }
    std::size_t RecordStart() const { return recStart_; }
    std::size_t RecordEnd() const { return recEnd_; }
    int64_t RecordOffset() const { return winOff_ + static_cast<int64_t>(recStart_); }
    int64_t RecordEndOffset() const { return winOff_ + static_cast<int64_t>(recEnd_); }
    // Moves the payload read position back to the payload start of the framed record.
    void RewindPayload() { cur_ = payStart_; }

    // Payload readers: read from the payload of the framed record, unescaping data bytes.
    // Running out of payload is 18 only at the live end of the data (the record ran into the end
    // of the last window), else 19.
    int Byte(uint8_t& out);
    int U16(uint16_t& out);
    int U32(uint32_t& out);
    int Varint32(int32_t& out);
    int Varint56(double& out);
    int Text(std::u16string& out);
    int Float(int n, float& out);    // n most significant bytes, the rest 0
    int Double(int n, double& out);  // n most significant bytes, the rest 0
    int Bytes(std::size_t n, uint8_t* out);
    int SkipBytes(std::size_t n);
    // Reads n bytes as the low end of a big-endian number (n <= 8).
    inline int BigEndian(int n, uint64_t& out)
    {
        // Most fields hold no escaped byte: one 8-byte load (the padding makes it safe from any
        // byte of the payload) gives the field, and a word test rules out the escape.
        if (n > 0 && n <= 8 && cur_ < payEnd_ && static_cast<std::size_t>(n) <= payEnd_ - cur_) {
            uint64_t w = 0;
            std::memcpy(&w, win_ + cur_, sizeof w);
            if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
            const uint64_t v = w >> (64 - 8 * n);
            // A byte of v is 254 or 255 exactly when it reads 255 once its low bit is set, i.e.
            // when that byte of t is 0; the bytes above the field are 0 in v and never match.
            constexpr uint64_t kOnes = 0x0101010101010101ULL;
            constexpr uint64_t kHighs = 0x8080808080808080ULL;
            const uint64_t t = ~(v | kOnes);
            if (((t - kOnes) & ~t & kHighs) == 0) {
                cur_ += static_cast<std::size_t>(n);
                out = v;
                return kQuvoOk;
            }
        }
        return BigEndianSlow(n, out);
    }
    std::size_t PayloadLeft() const { return payEnd_ > cur_ ? payEnd_ - cur_ : 0; }

    // The data bytes from the read position to the end of the payload with their escapes undone,
    // for decoders that take a whole record in one pass. `end` is what reading past them answers
    // (as Byte would: 18 or 19 when the payload runs out, 19 at a broken escape). The bytes stay
    // valid until the stream moves; ConsumePlain then moves the read position past those used.
    struct Plain {
        const uint8_t* data;
        std::size_t size;
        int end;
    };
    Plain PlainPayload();
    void ConsumePlain(std::size_t dataBytes);

    // Window state.
    int64_t WindowOffset() const { return winOff_; }
    int64_t WindowSize() const { return winSize_; }
    int64_t FileSize() const { return fileSize_; }
    std::size_t DataEnd() const { return dataEnd_; }
    std::size_t Cur() const { return cur_; }
    int64_t CurOffset() const { return winOff_ + static_cast<int64_t>(cur_); }
    void SetCur(std::size_t index) { cur_ = index; }
    bool HasWindow() const { return winOff_ >= 0 && winOff_ <= fileSize_ && winOff_ != fileSize_ + 1; }
    const uint8_t* Data() const { return win_; }
    // Bytes the window may hold (kReadPadding more are allocated after them).
    std::size_t Capacity() const { return cap_; }

    // Inline data-byte reader for the sample decoder.
    inline int NextData(uint8_t& v)
    {
        if (cur_ < payEnd_) {
            const uint8_t b = win_[cur_];
            if (b < 254) {
                v = b;
                ++cur_;
                return kQuvoOk;
            }
        }
        return NextDataSlow(v);
    }

private:
    int NextDataSlow(uint8_t& v);
    int BigEndianSlow(int n, uint64_t& out);
    int Exhausted() const;
    // Copies [offset, offset + length) to dst; with `view`, bytes that the read-ahead holds are
    // not copied but given there (null when they were copied).
    int ReadSource(int64_t offset, std::size_t length, uint8_t* dst, uint8_t** view = nullptr);
    // Reads exactly [offset, offset + length) of file_ into dst under the read time limit; false
    // on an error, a short file, or a read that did not end within the limit.
    bool LimitedReadAt(int64_t offset, std::size_t length, uint8_t* dst);
    // Loads [offset, offset + length) as the window, borrowing the read-ahead's bytes when it
    // holds them; winOff_ and the rest are the caller's.
    int FillWindow(int64_t offset, std::size_t length);
    // Gives the read-ahead back the bytes a borrowed window's ending overwrote; the window is
    // the buffer's again.
    void GiveBack();
    // Marks the bytes after a freshly loaded window: the sentinels, then defined padding.
    void EndWindow(std::size_t length, bool sentinels);
    template <class Scanner>
    int FrameForwardWith(bool moreBlocks);
    template <class Scanner>
    int FrameBackwardWith();
    template <class Scanner>
    Plain PlainPayloadWith();

    std::FILE* file_ = nullptr;
    std::string path_;
    // The reads of file_ run under the read time limit on a thread of their own, into the
    // buffer of this job, which the thread shares; made at the first read, and let go with the
    // thread when a read does not end within the limit.
    struct LimitedRead;
    std::shared_ptr<LimitedRead> limited_;
    bool gaveUp_ = false;
    const uint8_t* mem_ = nullptr;
    std::size_t memSize_ = 0;

    // The window: cap_ bytes and kReadPadding more, allocated without being cleared (every byte
    // is written by a load before it is read) and only ever grown.
    std::unique_ptr<uint8_t[]> buf_;
    std::size_t cap_ = 0;
    // Where the window's bytes are: buf_, or borrowed from the read-ahead (a window inside it
    // needs no copy). A borrowed window's sentinels and padding overwrite the read-ahead bytes
    // after it: kept in lent_ until GiveBack, which every move of the window and every use of
    // the read-ahead calls first.
    uint8_t* win_ = nullptr;
    uint8_t* lentAt_ = nullptr;
    uint8_t lent_[2 + kReadPadding] = {};
    // Read-ahead of the file: [aheadOff_, aheadOff_ + aheadSize_) as it was read, in a buffer of
    // aheadCap_ bytes that is not cleared either and only grows.
    std::unique_ptr<uint8_t[]> ahead_;
    std::size_t aheadCap_ = 0;
    std::size_t aheadSize_ = 0;
    int64_t aheadOff_ = -1;
    int64_t winSize_ = 0;
    int64_t winOff_ = -1;
    int64_t margin_ = 0;
    int64_t fileSize_ = 0;
    std::size_t cur_ = 0;
    std::size_t dataEnd_ = 0;
    bool sentinels_ = false;

    std::size_t anchor_ = 0;
    std::size_t recStart_ = 0;
    std::size_t payStart_ = 0;
    std::size_t payEnd_ = 0;
    std::size_t recEnd_ = 0;
    int recType_ = 0;
    bool liveEnd_ = false;
    bool payEscaped_ = true;  // the framed payload holds an escape pair (true until framed)
    bool wordScan_ = false;
    bool backwardNext_ = false;  // ExpectBackward: the first read-ahead goes backward
    // Scratch of PlainPayload for payloads with escapes: plainCap_ bytes and kReadPadding more.
    std::unique_ptr<uint8_t[]> plain_;
    std::size_t plainCap_ = 0;
    std::size_t plainWhole_ = SIZE_MAX;  // data bytes of plain_ when it runs to the payload's end
    // Data bytes of the framed payload that forward framing left in plain_, from the payload's
    // start; SIZE_MAX when plain_ does not hold them.
    std::size_t plainFramed_ = SIZE_MAX;
};

}  // namespace duskel
