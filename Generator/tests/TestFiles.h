// Test pictures written on the fly (JPEG through libjpeg, PNG through libpng, GIF through giflib,
// BMP by hand) and
// the output of the poppler tools that read PDFs back.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace GeneratorTest {

// A picture of the size with a diagonal colour ramp; true when the file was written.
bool WriteJpeg(const std::string& path, int width, int height);
bool WritePng(const std::string& path, int width, int height);
bool WriteBmp(const std::string& path, int width, int height, int bitsPerPixel = 24);
// A CMYK JPEG as print shops and Photoshop make them (Adobe marker, inks stored inverted): the
// left half red (no cyan, no black), the right half blue (no yellow, no black).
bool WriteCmykJpeg(const std::string& path, int width, int height);
// Puts an Exif block with the orientation tag (1 to 8) into a JPEG, after its JFIF block, in
// big-endian ("MM") or little-endian ("II") byte order, as cameras do.
bool SetJpegOrientation(const std::string& path, int orientation, bool bigEndian);

// A GIF of the size whose pixel (x, y) has colour index GifIndex(x, y), and index i the colour
// GifColour(i); interlaced when asked; index 0 transparent when asked.
bool WriteGif(const std::string& path, int width, int height, bool interlaced = false, bool transparent = false);
int GifIndex(int x, int y);
// The same with pixel (x, y) of colour index index(x, y) (0 to 255).
bool WriteIndexedGif(const std::string& path, int width, int height, bool interlaced, bool transparent,
                     const std::function<int(int x, int y)>& index);
struct Rgb8 {
    unsigned char r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb8&, const Rgb8&) = default;
};
Rgb8 GifColour(int index);

// An RGB PNG whose pixel (x, y) is colour(x, y), written row by row so the writer stays small;
// Adam7-interlaced when asked (libpng then takes every row once for each of its seven passes).
bool WriteRgbPng(const std::string& path, int width, int height, const std::function<Rgb8(int x, int y)>& colour,
                 bool interlaced = false);
// A PNG of one colour (compresses about as far as deflate goes).
bool WriteFlatPng(const std::string& path, int width, int height);

// One image of a PDF as `pdfimages -list` shows it.
struct PdfImage {
    int page = 0;  // 1-based
    std::string type;  // "image" or "smask"
    int width = 0;
    int height = 0;
    int object = 0;  // the PDF object: images shown on several pages share one
};
std::vector<PdfImage> ListPdfImages(const std::string& pdf);

// The pixels of the n-th image (0-based, pdfimages' order) of a PDF: 3 bytes a pixel for colour
// and 1 for a grey mask; empty when it cannot be extracted.
struct PdfPixels {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<unsigned char> bytes;
};
PdfPixels ExtractPdfImage(const std::string& pdf, int n, const std::string& folder);
// The first page of a PDF rendered at `dpi` (3 bytes a pixel); empty when it cannot be rendered.
PdfPixels RenderPdfPage(const std::string& pdf, int dpi, const std::string& folder);

// Standard output of a shell command (empty when it cannot run).
std::string RunCommand(const std::string& command);

// One word of `pdftotext -bbox`, in points from its page's top-left corner.
struct PdfWord {
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int page = 0;  // 0-based
};
std::vector<PdfWord> ReadPdfWords(const std::string& pdf);

}  // namespace GeneratorTest
