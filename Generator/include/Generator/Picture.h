// A decoded picture (JPEG, PNG or BMP) that a device context draws scaled into a rectangle.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace Generator {

class Picture {
public:
    // Files larger than this are not read.
    static constexpr std::size_t kMaxFileBytes = 64u * 1024u * 1024u;
    // Pictures with more pixels than this are not decoded.
    static constexpr std::size_t kMaxPixels = 100u * 1000u * 1000u;

    Picture();
    ~Picture();
    Picture(const Picture&);
    Picture& operator=(const Picture&);

    // Loads a regular file; false (and an empty picture) when it is missing, not a regular
    // file, too large, or cannot be decoded.
    // `error` (when given) gets the errno-style reason a file could not be read, or 0.
    bool LoadFromFile(const std::string& path, int* error = nullptr);
    // Decodes a JPEG, PNG or BMP held in memory; false (and an empty picture) otherwise.
    bool LoadFromBuffer(const void* data, std::size_t length);
    bool IsLoaded() const { return data_ != nullptr; }
    int Width() const;   // pixels
    int Height() const;  // pixels

    struct Data;
    const Data* GetData() const { return data_.get(); }

private:
    std::shared_ptr<const Data> data_;
};

}  // namespace Generator
