// The input of the folder fuzz target: two or three history files and their names in one run of
// bytes, shared by the fuzz entry and the writer of its seed corpus.
//
//   byte 0        file count - 2 (bit 0: two or three files)
//   then per file one name byte: sequence step 1 + (b & 3) after the previous file (a step other
//                 than 1 starts a new segment), series (b >> 4) & 1
//   then per file but the last: its length, 16 bits big-endian, and its bytes
//   the last file takes the rest
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace duskel::folderfuzz {

inline constexpr std::uint32_t kInstrument = 0x1234;
inline constexpr std::uint32_t kGroup = 1;

struct InputFile {
    std::uint32_t series = 0;
    std::uint32_t seqno = 0;
    std::vector<std::uint8_t> bytes;
};

// Splits `data` into its files; empty when it is too short to name two.
inline std::vector<InputFile> SplitInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<InputFile> files;
    if (size < 1) {
        return files;
    }
    const std::size_t count = 2 + (data[0] & 1);
    if (size < 1 + count) {
        return files;
    }
    std::size_t at = 1;
    std::uint32_t seqno = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = data[at++];
        InputFile f;
        seqno += i == 0 ? 0 : 1 + (b & 3u);
        f.seqno = seqno;
        f.series = (b >> 4) & 1u;
        files.push_back(f);
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t length = size - at;
        if (i + 1 < count) {
            if (size - at < 2) {
                length = 0;
            } else {
                length = std::min<std::size_t>(static_cast<std::size_t>(data[at] << 8 | data[at + 1]), size - at - 2);
                at += 2;
            }
        }
        files[i].bytes.assign(data + at, data + at + length);
        at += length;
    }
    return files;
}

// The input that SplitInput turns back into `files` (steps between sequence numbers 1 to 4).
inline std::vector<std::uint8_t> JoinInput(const std::vector<InputFile>& files)
{
    std::vector<std::uint8_t> out;
    out.push_back(static_cast<std::uint8_t>(files.size() == 3 ? 1 : 0));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::uint32_t step = i == 0 ? 1 : files[i].seqno - files[i - 1].seqno;
        out.push_back(static_cast<std::uint8_t>(((step - 1) & 3u) | (files[i].series & 1u) << 4));
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i + 1 < files.size()) {
            out.push_back(static_cast<std::uint8_t>(files[i].bytes.size() >> 8));
            out.push_back(static_cast<std::uint8_t>(files[i].bytes.size() & 0xFF));
        }
        out.insert(out.end(), files[i].bytes.begin(), files[i].bytes.end());
    }
    return out;
}

}  // namespace duskel::folderfuzz
