// Copies of the sample's history folder and byte surgery on its files, shared by the tests that
// damage, cut or break them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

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
