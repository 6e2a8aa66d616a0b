// The decoded pixels of a picture, shared by copies and by loads of the same unchanged file, and
// the smaller copies made for the sizes it is printed at.
#pragma once

#include "Generator/Picture.h"

#include <cairo.h>

#include <memory>
#include <mutex>
#include <vector>

namespace Generator {

struct Picture::Data {
    Data() = default;
    ~Data();
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    // The pixels to paint for `printWidth` x `printHeight` device pixels: the kept pixels when
    // they are not much more than that, else a copy area-averaged down to that size, made once
    // per size and kept with the picture (pages that repeat the picture share one copy, and so
    // one image in the PDF). Owned by the picture; null when it holds no pixels or they cannot be
    // decoded again.
    cairo_surface_t* ForPrint(int printWidth, int printHeight) const;

    // The bytes of pixels held now: the kept pixels while they are, and the printed copies.
    std::size_t PixelBytes() const;

    // Lets the kept pixels go when `source` can bring them back, printed copies exist and no page
    // drew the kept pixels as they are.
    void LetGoKept() const;

    int width = 0;  // the picture's own size in pixels, upright (the kept pixels may be fewer)
    int height = 0;
    // How the stored pixels are shown upright, as Exif numbers it: 1 as stored, 2 mirrored left to
    // right, 3 turned half way, 4 mirrored top to bottom, 5 to 8 the same with rows and columns
    // swapped (6: turned a quarter clockwise, 8: a quarter anticlockwise).
    int orientation = 1;
    bool Turned() const { return orientation >= 5; }
    bool isJpeg = false;  // the kept pixels carry the file's JPEG stream for the PDF

    // Set once by the decoder. The pixels as the file stores them: CAIRO_FORMAT_RGB24 or ARGB32,
    // at most kMaxKeptSide a side, owned. A large picture also keeps its file's bytes in `source`:
    // once its printed copies stand for the kept pixels they can be let go (LetGoKept), and are
    // decoded again from `source` (the same pixels) only when another size is printed.
    int keptWidth = 0;
    int keptHeight = 0;
    mutable cairo_surface_t* surface = nullptr;  // guarded by mutex; null once let go
    std::shared_ptr<const std::vector<unsigned char>> source;

private:
    // The kept pixels, decoded again when they were let go; null when they cannot be.
    cairo_surface_t* Kept() const;

    struct Scaled {
        int width;
        int height;
        cairo_surface_t* surface;  // owned
    };
    mutable std::mutex mutex;             // guards surface, scaled and keptHandedOut
    mutable std::vector<Scaled> scaled;
    mutable bool keptHandedOut = false;   // the kept pixels went to a page: they stay
};

}  // namespace Generator
