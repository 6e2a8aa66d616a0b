// The decoded pixels of a picture, shared by copies, and the JPEG bytes kept for the PDF.
#pragma once

#include "Generator/Picture.h"

#include <cairo.h>

#include <vector>

namespace Generator {

struct Picture::Data {
    Data() = default;
    ~Data()
    {
        if (surface != nullptr) cairo_surface_destroy(surface);
    }
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    cairo_surface_t* surface = nullptr;  // CAIRO_FORMAT_RGB24 or ARGB32, owned
    int width = 0;
    int height = 0;
    std::vector<unsigned char> jpeg;  // the file's own bytes when it was a JPEG
};

}  // namespace Generator
