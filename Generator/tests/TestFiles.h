// Test pictures written on the fly (JPEG through libjpeg, PNG through libpng, BMP by hand) and
// the output of the poppler tools that read PDFs back.
#pragma once

#include <string>
#include <vector>

namespace GeneratorTest {

// A picture of the size with a diagonal colour ramp; true when the file was written.
bool WriteJpeg(const std::string& path, int width, int height);
bool WritePng(const std::string& path, int width, int height);
bool WriteBmp(const std::string& path, int width, int height, int bitsPerPixel = 24);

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
