// Copies of the sample's history folder and byte surgery on its files, shared by the tests that
// damage, cut or break them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "quvo_writer.h"

namespace history_bytes {

inline std::string Bytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void Write(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Byte offset of sample record n (0-based) of a history file: the byte 255 only ever starts a
// sample record (inside records it is escaped), and each file's samples follow in time order.
inline std::size_t SampleRecord(const std::string& bytes, int n)
{
    int seen = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) == 255 && seen++ == n) return i;
    }
    return std::string::npos;
}

// Byte offsets of every record of a history file, in order: a sample record starts with the byte
// 255, any other with 254 and its type - 256 (below 252; 254 252 and 254 253 are escapes of data
// bytes).
inline std::vector<std::size_t> RecordStarts(const std::string& bytes)
{
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 255) starts.push_back(i);
        if (b != 254 || i + 1 >= bytes.size()) continue;
        if (static_cast<unsigned char>(bytes[i + 1]) < 252) starts.push_back(i);
        ++i;
    }
    return starts;
}

// `bits` bits of record `record` (0-based, RecordStarts) flipped, spread over the record's bytes
// after its first (a flipped first byte is a record of another kind), as a card's worn cells leave
// them: the file keeps its size. False when the record is not there.
inline bool FlipInRecord(std::string& bytes, int record, int bits)
{
    const std::vector<std::size_t> starts = RecordStarts(bytes);
    const auto r = static_cast<std::size_t>(record);
    if (record < 0 || r >= starts.size()) return false;
    const std::size_t from = starts[r] + 1;
    const std::size_t to = r + 1 < starts.size() ? starts[r + 1] : bytes.size();
    if (to <= from) return true;
    for (int b = 0; b < bits; ++b) {
        const std::size_t at =
            from + (to - from) * static_cast<std::size_t>(2 * b + 1) / static_cast<std::size_t>(2 * bits);
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << ((record + 3 * b) % 8)));
    }
    return true;
}

// Byte offset of the end header's record: it starts with the bytes 254 1 (type 257; a data byte
// 254 is escaped).
inline std::size_t EndHeader(const std::string& bytes) { return bytes.rfind(std::string{'\xfe', '\x01'}); }

// Byte offset of the first record of `type` (256 to 507): its marker is the byte 254 followed by
// type - 256 (the escapes use 252 and 253 there).
inline std::size_t RecordOf(const std::string& bytes, int type)
{
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) != 254) continue;
        if (static_cast<unsigned char>(bytes[i + 1]) == type - 256) return i;
        ++i;  // an escape pair
    }
    return std::string::npos;
}

// The file's start time moved by `ticks` (tenths of a second in the sample), the start header
// written again with a checksum that fits: one damaged field, which nothing in the header shows.
inline std::string MoveStart(const std::string& bytes, std::int64_t ticks)
{
    // The start header runs from the file's first byte to the next record's marker.
    std::size_t end = 2;
    while (end < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[end]);
        if (b == 255 || (b == 254 && end + 1 < bytes.size() && static_cast<unsigned char>(bytes[end + 1]) < 252)) break;
        end += b == 254 ? 2 : 1;
    }
    std::vector<std::uint8_t> payload;
    for (std::size_t i = 2; i < end; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        payload.push_back(b == 254 ? static_cast<std::uint8_t>(static_cast<unsigned char>(bytes[++i]) + 2) : b);
    }
    payload.pop_back();  // the checksum
    // 'Q', 'O', 'V', 0, the version, then the start time as a varint.
    std::size_t at = 5;
    std::uint64_t start = 0;
    for (int shift = 0; at < payload.size(); shift += 7) {
        const std::uint8_t b = payload[at++];
        start |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) break;
    }
    std::vector<std::uint8_t> moved(payload.begin(), payload.begin() + 5);
    quvo_writer::PutVarint(moved, static_cast<std::uint64_t>(static_cast<std::int64_t>(start) + ticks));
    moved.insert(moved.end(), payload.begin() + static_cast<std::ptrdiff_t>(at), payload.end());
    const std::vector<std::uint8_t> header = quvo_writer::Writer::Record(256, moved);
    return std::string(header.begin(), header.end()) + bytes.substr(end);
}

// A scratch copy of the shipped sample folder, named `kind`-pid-`name` in the temporary folder and
// removed again.
class SampleCopy {
public:
    SampleCopy(const std::string& kind, const std::string& name)
        : folder_(std::filesystem::temp_directory_path() /
                  (kind + "-" + std::to_string(::getpid()) + "-" + name))
    {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::copy(VESK_SAMPLE_SURVEY, folder_, std::filesystem::copy_options::recursive);
    }
    ~SampleCopy() { std::filesystem::remove_all(folder_); }
    SampleCopy(const SampleCopy&) = delete;
    SampleCopy& operator=(const SampleCopy&) = delete;
    const std::filesystem::path& Path() const { return folder_; }

private:
    std::filesystem::path folder_;
};

}  // namespace history_bytes
