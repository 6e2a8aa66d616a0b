// The decoded pixels of a picture, shared by copies, and the JPEG bytes kept for the PDF.
#pragma once

#include "Generator/Picture.h"

#include <cairo.h>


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
    bool isJpeg = false;  // the surface carries the file's JPEG stream for the PDF
};

}  // namespace Generator
