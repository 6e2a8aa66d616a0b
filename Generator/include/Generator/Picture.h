// A decoded picture (JPEG, PNG, GIF or BMP) that a device context draws scaled into a rectangle.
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
    // Larger pictures are kept reduced to this many pixels on their longer side (about 350 per
    // inch over 300 mm); printing scales them further to the size they are printed at.
    static constexpr int kMaxKeptSide = 4096;

    Picture();
    ~Picture();
    Picture(const Picture&);
    Picture& operator=(const Picture&);

    // Loads a regular file; false (and an empty picture) when it is missing, not a regular
    // file, too large, claims more pixels than its bytes can hold, or cannot be decoded. A file
    // already loaded and unchanged since, while a picture of it lives, is not decoded again: the
    // two share the pixels.
    // `error` (when given) gets the errno-style reason a file could not be read, or 0.
    bool LoadFromFile(const std::string& path, int* error = nullptr);
    // Decodes a JPEG, PNG, GIF (its first image) or BMP held in memory; false (and an empty
    // picture) otherwise.
    bool LoadFromBuffer(const void* data, std::size_t length);
    bool IsLoaded() const { return data_ != nullptr; }
    int Width() const;   // pixels of the picture itself, shown upright (a photo taken on its side turned)
    int Height() const;  // pixels of the picture itself, shown upright
    // The bytes of decoded pixels the picture holds now.
    std::size_t PixelBytes() const;
    // Every picture loaded from a file and alive that has been printed smaller than its kept
    // pixels, and kept its file's bytes, lets those pixels go and keeps the printed copies; another
    // size decodes them again. The report generator calls it once a report's pages are drawn.
    static void LetGoPrintedPixels();

    struct Data;
    const Data* GetData() const { return data_.get(); }

private:
    std::shared_ptr<const Data> data_;
};

}  // namespace Generator
