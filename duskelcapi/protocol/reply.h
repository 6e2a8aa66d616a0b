// Writing replies (server side, growing past the caller's buffer) and reading them back with a
// bounds-checked cursor (client side).
#pragma once

#include "protocol/wire.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duskel::wire {

// Writes one reply into the caller's buffer. A reply that outgrows the buffer moves to a heap
// buffer; Finish() then hands it back as the kept reply and answers status 7 with its size, so
// the caller can grow its buffer and fetch it with opcode 2. A reply can never grow past
// `maxReplySize` (the 24-bit size field of status 7): the write that would is skipped and the
// status becomes 6, as for an allocation that fails.
class ReplyWriter {
public:
    ReplyWriter(std::uint8_t* buffer, std::size_t capacity, std::size_t maxReplySize = kMaxReplySize);
    ReplyWriter(const ReplyWriter&) = delete;
    ReplyWriter& operator=(const ReplyWriter&) = delete;

    // Small results in the reply header (offsets 4-15); writes outside them are ignored.
    void SetResultByte(std::size_t offset, std::uint8_t v);
    void SetResultU16(std::size_t offset, std::uint16_t v);
    void SetResultU32(std::size_t offset, std::uint32_t v);
    void SetResultTime(std::size_t offset, double ms);

    // Payload primitives, appended in order. The fixed-size ones are inline: an item's head is
    // a handful of them per sample, and the common case is a store into the caller's buffer.
    void Byte(std::uint8_t v)
    {
        if (std::uint8_t* p = Claim(1)) {
            *p = v;
        }
    }
    void Flag(bool v) { Byte(v ? 1 : 0); }
    void U16(std::uint16_t v)
    {
        if (std::uint8_t* p = Claim(2)) {
            PutU16(p, v);
        }
    }
    void U24(std::uint32_t v)
    {
        if (std::uint8_t* p = Claim(3)) {
            PutU24(p, v);
        }
    }
    void U32(std::uint32_t v)
    {
        if (std::uint8_t* p = Claim(4)) {
            PutU32(p, v);
        }
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void Time(double ms)
    {
        if (std::uint8_t* p = Claim(kTimeFieldSize)) {
            PutTimeField(p, ms);
        }
    }
    void RawDouble(double v)
    {
        if (std::uint8_t* p = Claim(kRawDoubleSize)) {
            PutRawDouble(p, v);
        }
    }
    void RawFloat(float v)
    {
        if (std::uint8_t* p = Claim(kRawFloatSize)) {
            PutRawFloat(p, v);
        }
    }
    // 16-bit unit count, then the units; a text is cut at 65535 units.
    void Text(std::u16string_view text);
    // 32-bit length, then the bytes.
    void ByteString(std::span<const std::uint8_t> bytes);
    // 16-bit length, then the narrow bytes; cut at 65535 bytes.
    void Path(std::string_view path);
    void Bytes(std::span<const std::uint8_t> bytes);

    // Room for n payload bytes that the caller fills itself (for records written in one piece);
    // null when the reply cannot grow, the status then being 6.
    std::uint8_t* Claim(std::size_t n)
    {
        if (!moved_ && !failed_ && cursor_ + n <= capacity_) {
            std::uint8_t* p = caller_ + cursor_;
            cursor_ += n;
            return p;
        }
        return Reserve(n);
    }

    // Counts n payload bytes that go elsewhere (an item sink) against the size limit, as if they
    // had been written; false, with status 6, when the reply could not have held them.
    bool Account(std::size_t n);

    void SetStatus(std::uint8_t status) { status_ = status; }
    std::uint8_t status() const { return status_; }
    std::size_t payloadLength() const { return cursor_ - kReplyHeaderSize; }
    bool moved() const { return moved_; }

    // Completes the reply in the caller's buffer. Status 0: the payload length goes into bytes
    // 0-2; a moved reply becomes the kept reply (returned; its own header carries status 0) and
    // the caller's buffer gets status 7 with the kept size in bytes 4-6. Any other status: the
    // header is cleared, only the status is set and the payload is dropped. Fields are written
    // only where the caller's buffer has room; a status 7 that cannot be reported (buffer under
    // 7 bytes) becomes 6.
    std::vector<std::uint8_t> Finish();

private:
    std::uint8_t* Reserve(std::size_t n);
    std::uint8_t* HeaderAt(std::size_t offset, std::size_t n);

    std::uint8_t* caller_;
    std::size_t capacity_;
    std::size_t maxReplySize_;
    std::vector<std::uint8_t> heap_;
    bool moved_ = false;
    bool failed_ = false;
    std::size_t cursor_ = kReplyHeaderSize;
    std::size_t accounted_ = 0;  // bytes counted by Account, not in the buffers
    std::uint8_t status_ = status::kOk;
};

// Copies a kept reply into a buffer that the client grew for it (opcode 2). False when the buffer
// is still too small, in which case nothing is copied.
bool CopyKeptReply(std::span<const std::uint8_t> kept, std::uint8_t* buffer, std::size_t capacity);

// Reads values from a reply. Every read checks the bytes that remain; a read past the end yields
// a zero value, nothing is consumed, and the cursor stays failed from then on.
class ReplyCursor {
public:
    ReplyCursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit ReplyCursor(std::span<const std::uint8_t> bytes) : ReplyCursor(bytes.data(), bytes.size()) {}
    // The cursor does not own its bytes; a temporary would be gone before the first read.
    explicit ReplyCursor(std::vector<std::uint8_t>&&) = delete;

    bool ok() const { return ok_; }
    std::size_t remaining() const { return size_ - pos_; }
    std::size_t position() const { return pos_; }
    // Marks the cursor failed (for checks of decoded values).
    void Fail() { ok_ = false; }

    std::uint8_t Byte();
    std::uint16_t U16();
    std::uint32_t U24();
    std::uint32_t U32();
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    double Time();
    double RawDouble();
    float RawFloat();
    std::u16string Text();
    std::vector<std::uint8_t> ByteString();
    std::string Path();
    bool Skip(std::size_t n);
    // The next n bytes, consumed; null (and the cursor failed) when fewer remain.
    const std::uint8_t* Take(std::size_t n)
    {
        if (!ok_ || n > size_ - pos_) {
            ok_ = false;
            return nullptr;
        }
        const std::uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    // True when `count` elements of at least `minSize` bytes each can still follow; fails the
    // cursor otherwise. Guards every allocation sized from a received count.
    bool CountFits(std::size_t count, std::size_t minSize);

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace duskel::wire
