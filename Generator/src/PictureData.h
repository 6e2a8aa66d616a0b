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

    cairo_surface_t* surface = nullptr;  // CAIRO_FORMAT_RGB24 or ARGB32, at most kMaxKeptSide a side, owned
    int width = 0;                       // the picture's own size in pixels (the surface may be smaller)
    int height = 0;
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
