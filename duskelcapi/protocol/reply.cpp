// Reply writer with its move to a kept heap reply, and the bounds-checked reply cursor.
#include "protocol/reply.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace duskel::wire {

// Builds a reply in the caller's buffer, moves it to a heap vector once it outgrows that buffer,
// and reads replies back field by field. The appenders get their room from Reserve; the first
// failure sets failed_ and status_, after which Reserve, Account and the result setters do
// nothing, so an encoder need not test each step. Finish comes last, because it fills in payload
// length and status and gives the heap reply away. CopyKeptReply later puts those kept bytes into
// a buffer that can hold them. The cursor side draws each field from Take and yields zero or an
// empty value when Take returns null.
ReplyWriter::ReplyWriter(std::uint8_t* buffer, std::size_t capacity, std::size_t maxReplySize)
    : caller_(buffer), capacity_(buffer == nullptr ? 0 : capacity),
      maxReplySize_(std::min(maxReplySize, kMaxReplySize))
{
    // A null buffer counts as capacity 0 and so takes the heap branch; the capacity tests in
    // Finish then keep caller_ from being written through.
    if (capacity_ >= kReplyHeaderSize) {
        std::memset(caller_, 0, kReplyHeaderSize);
    } else {
        // Not even the header fits: the whole reply lives on the heap from the start.
        try {
            heap_.assign(kReplyHeaderSize, 0);
            moved_ = true;
        } catch (const std::bad_alloc&) {
            failed_ = true;
            status_ = status::kReplyBuffer;
        }
    }
}

// Returns room for n bytes at the cursor, or null after a failure. The pointer holds only until
// the next call, since growing the heap reply may relocate it.
std::uint8_t* ReplyWriter::Reserve(std::size_t n)
{
    if (failed_) {
        return nullptr;
    }
    const std::size_t needed = cursor_ + n;
    if (!moved_) {
        if (needed <= capacity_) {
            std::uint8_t* p = caller_ + cursor_;
            cursor_ = needed;
            return p;
        }
    }
    // Testing needed first keeps the subtraction from wrapping below zero. Bytes noted by Account
    // count against the limit here too.
    if (needed > maxReplySize_ || accounted_ > maxReplySize_ - needed) {
        failed_ = true;
        status_ = status::kReplyBuffer;
        return nullptr;
    }
    try {
        if (!moved_) {
            // With capacity 100, cursor 90 and n 20, needed is 110: 1100 bytes are reserved, the
            // 90 written ones are copied, and the size becomes 110. The extra 1000 spares the next
            // small appends a reallocation.
            heap_.reserve(std::max(needed, capacity_ + 1000));
            heap_.assign(caller_, caller_ + cursor_);
            moved_ = true;
        }
        heap_.resize(needed);
    } catch (const std::bad_alloc&) {
        failed_ = true;
        status_ = status::kReplyBuffer;
        return nullptr;
    }
    std::uint8_t* p = heap_.data() + cursor_;
    cursor_ = needed;
    return p;
}

// Charges n bytes to the size limit without writing them or moving the cursor.
bool ReplyWriter::Account(std::size_t n)
{
    if (failed_) {
        return false;
    }
    const std::size_t total = cursor_ + accounted_;
    if (total > maxReplySize_ || n > maxReplySize_ - total) {
        failed_ = true;
        status_ = status::kReplyBuffer;
        return false;
    }
    accounted_ += n;
    return true;
}

std::uint8_t* ReplyWriter::HeaderAt(std::size_t offset, std::size_t n)
{
    // Refuses offsets below kRepResults and fields that would run past the header, so a result
    // setter can't reach the payload.
    if (failed_ || offset < kRepResults || offset + n > kReplyHeaderSize) {
        return nullptr;
    }
    return moved_ ? heap_.data() + offset : caller_ + offset;
}

void ReplyWriter::SetResultByte(std::size_t offset, std::uint8_t v)
{
    if (std::uint8_t* p = HeaderAt(offset, 1)) {
        *p = v;
    }
}

void ReplyWriter::SetResultU16(std::size_t offset, std::uint16_t v)
{
    if (std::uint8_t* p = HeaderAt(offset, 2)) {
        PutU16(p, v);
    }
}

void ReplyWriter::SetResultU32(std::size_t offset, std::uint32_t v)
{
    if (std::uint8_t* p = HeaderAt(offset, 4)) {
        PutU32(p, v);
    }
}

void ReplyWriter::SetResultTime(std::size_t offset, double ms)
{
    if (std::uint8_t* p = HeaderAt(offset, kTimeFieldSize)) {
        PutTimeField(p, ms);
    }
}

void ReplyWriter::Text(std::u16string_view text)
{
    // The count is 16 bits wide, so longer text is cut to 65535 units. Two units take 6 bytes: 2
    // for the count, 4 for the text.
    const std::size_t units = std::min<std::size_t>(text.size(), 0xFFFF);
    std::uint8_t* p = Reserve(2 + units * 2);
    if (p == nullptr) {
        return;
    }
    PutU16(p, static_cast<std::uint16_t>(units));
    p += 2;
    for (std::size_t i = 0; i < units; ++i, p += 2) {
        PutU16(p, static_cast<std::uint16_t>(text[i]));
    }
}

void ReplyWriter::ByteString(std::span<const std::uint8_t> bytes)
{
    // Unlike Text and Path, too long an input fails the reply instead of being cut.
    if (bytes.size() > 0xFFFFFFFFu) {
        failed_ = true;
        status_ = status::kReplyBuffer;
        return;
    }
    std::uint8_t* p = Reserve(4 + bytes.size());
    if (p == nullptr) {
        return;
    }
    PutU32(p, static_cast<std::uint32_t>(bytes.size()));
    if (!bytes.empty()) {
        std::memcpy(p + 4, bytes.data(), bytes.size());
    }
}

void ReplyWriter::Path(std::string_view path)
{
    const std::size_t n = std::min<std::size_t>(path.size(), 0xFFFF);
    std::uint8_t* p = Reserve(2 + n);
    if (p == nullptr) {
        return;
    }
    PutU16(p, static_cast<std::uint16_t>(n));
    if (n != 0) {
        std::memcpy(p + 2, path.data(), n);
    }
}

void ReplyWriter::Bytes(std::span<const std::uint8_t> bytes)
{
    std::uint8_t* p = Reserve(bytes.size());
    if (p != nullptr && !bytes.empty()) {
        std::memcpy(p, bytes.data(), bytes.size());
    }
}

// Returns the reply only when it lives on the heap; an empty result means either success in the
// caller's buffer or failure, which status_ tells apart.
std::vector<std::uint8_t> ReplyWriter::Finish()
{
    std::vector<std::uint8_t> kept;
    std::uint8_t finalStatus = status_;
    if (finalStatus == status::kOk) {
        const std::size_t payload = payloadLength();
        if (moved_) {
            if (payload != 0) {
                PutU24(heap_.data() + kRepPayloadLength, static_cast<std::uint32_t>(payload));
            }
            // The kept copy carries kOk because it is the complete reply; only the caller's buffer
            // reports kReplyTooLarge.
            heap_[kRepStatus] = status::kOk;
            kept = std::move(heap_);
            finalStatus = status::kReplyTooLarge;
        } else {
            if (payload != 0) {
                PutU24(caller_ + kRepPayloadLength, static_cast<std::uint32_t>(payload));
            }
            return kept;
        }
    }
    heap_ = {};
    // Only the status (and for 7 the kept size) survives in the caller's buffer.
    if (capacity_ != 0) {
        std::memset(caller_, 0, std::min(capacity_, kReplyHeaderSize));
    }
    // A buffer with no room for the kept size can't announce it, so the kept reply is dropped and
    // the call ends as kReplyBuffer.
    if (finalStatus == status::kReplyTooLarge && capacity_ < kRepKeptSize + 3) {
        kept = {};
        finalStatus = status::kReplyBuffer;
    }
    if (capacity_ > kRepStatus) {
        caller_[kRepStatus] = finalStatus;
    }
    if (finalStatus == status::kReplyTooLarge) {
        PutU24(caller_ + kRepKeptSize, static_cast<std::uint32_t>(kept.size()));
    }
    status_ = finalStatus;
    return kept;
}

// On false the buffer is untouched and the kept bytes remain, so a larger buffer can be tried.
bool CopyKeptReply(std::span<const std::uint8_t> kept, std::uint8_t* buffer, std::size_t capacity)
{
    if (buffer == nullptr || kept.size() > capacity) {
        return false;
    }
    std::memcpy(buffer, kept.data(), kept.size());
    return true;
}

std::uint8_t ReplyCursor::Byte()
{
    const std::uint8_t* p = Take(1);
    return p != nullptr ? *p : 0;
}

std::uint16_t ReplyCursor::U16()
{
    const std::uint8_t* p = Take(2);
    return p != nullptr ? GetU16(p) : 0;
}

std::uint32_t ReplyCursor::U24()
{
    const std::uint8_t* p = Take(3);
    return p != nullptr ? GetU24(p) : 0;
}

std::uint32_t ReplyCursor::U32()
{
    const std::uint8_t* p = Take(4);
    return p != nullptr ? GetU32(p) : 0;
}

double ReplyCursor::Time()
{
    const std::uint8_t* p = Take(kTimeFieldSize);
    return p != nullptr ? GetTimeField(p) : 0.0;
}

double ReplyCursor::RawDouble()
{
    const std::uint8_t* p = Take(kRawDoubleSize);
    return p != nullptr ? GetRawDouble(p) : 0.0;
}

float ReplyCursor::RawFloat()
{
    const std::uint8_t* p = Take(kRawFloatSize);
    return p != nullptr ? GetRawFloat(p) : 0.0F;
}

std::u16string ReplyCursor::Text()
{
    const std::size_t units = U16();
    const std::uint8_t* p = Take(units * 2);
    std::u16string text;
    if (p == nullptr) {
        return text;
    }
    text.resize(units);
    for (std::size_t i = 0; i < units; ++i) {
        text[i] = static_cast<char16_t>(GetU16(p + 2 * i));
    }
    return text;
}

std::vector<std::uint8_t> ReplyCursor::ByteString()
{
    const std::size_t n = U32();
    const std::uint8_t* p = Take(n);
    // Storage is allocated only after Take has supplied the bytes, so a false length can't cause a
    // huge allocation.
    if (p == nullptr) {
        return {};
    }
    return std::vector<std::uint8_t>(p, p + n);
}

std::string ReplyCursor::Path()
{
    const std::size_t n = U16();
    const std::uint8_t* p = Take(n);
    if (p == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(p), n);
}

bool ReplyCursor::Skip(std::size_t n)
{
    Take(n);
    return ok_;
}

// Checks an announced count before the caller allocates for it. A misfit clears ok_, so the cursor
// counts as failed from then on.
bool ReplyCursor::CountFits(std::size_t count, std::size_t minSize)
{
    if (!ok_) {
        return false;
    }
    // Dividing avoids the overflow that count * minSize could have. With 25 bytes left and minSize
    // 10, a count of 2 passes and 3 fails. A minSize of 0 skips the check and the division by
    // zero.
    if (minSize != 0 && count > remaining() / minSize) {
        ok_ = false;
        return false;
    }
    return true;
}

}  // namespace duskel::wire
