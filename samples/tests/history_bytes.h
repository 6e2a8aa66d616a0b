// Byte surgery on copies of the sample's history files, shared by the tests that damage, cut or
// break them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace history_bytes
