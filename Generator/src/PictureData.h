// The decoded pixels of a picture, shared by copies and by loads of the same unchanged file, and
// the smaller copies made for the sizes it is printed at.
#pragma once

#include "Generator/Picture.h"

#include <cairo.h>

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
    // one image in the PDF). Owned by the picture; null only when it holds no pixels.
    cairo_surface_t* ForPrint(int printWidth, int printHeight) const;

    // The pixels as the file stores them; a photo taken on its side is turned when it is drawn.
    cairo_surface_t* surface = nullptr;  // CAIRO_FORMAT_RGB24 or ARGB32, at most kMaxKeptSide a side, owned
    int width = 0;                       // the picture's own size in pixels, upright (the surface may be smaller)
    int height = 0;
    // How the stored pixels are shown upright, as Exif numbers it: 1 as stored, 2 mirrored left to
    // right, 3 turned half way, 4 mirrored top to bottom, 5 to 8 the same with rows and columns
    // swapped (6: turned a quarter clockwise, 8: a quarter anticlockwise).
    int orientation = 1;
    bool Turned() const { return orientation >= 5; }
    bool isJpeg = false;  // the surface carries the file's JPEG stream for the PDF

private:
    struct Scaled {
        int width;
        int height;
        cairo_surface_t* surface;  // owned
    };
    mutable std::mutex mutex;             // guards scaled
    mutable std::vector<Scaled> scaled;
};

}  // namespace Generator
