// Writes the test pictures and runs the PDF tools.
#include "TestFiles.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <regex>
#include <sstream>
#include <vector>

namespace GeneratorTest {

namespace {

// Writes small JPEG, PNG, BMP and GIF pictures whose pixels the tests can work out, and reads back
// from a finished PDF its images, rendered pixels and words. The JPEG, PNG and BMP writers share
// one colour gradient, while the indexed GIF and the callback PNG ask a function for each pixel.
// Writers return false when the file cannot be opened or written. The PDF readers build a shell
// command, run it through one helper and parse its output or the files it leaves in the given
// folder; the tools' error output is dropped, so a failed run shows as an empty result.
std::vector<unsigned char> Rgb(int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
            // Red grows from left to right and green from top to bottom, so each corner has its
            // own colour. A width of 3 gives 0, 127 and 255; the lower bound of 1 avoids dividing
            // by zero for a single column.
            p[0] = static_cast<unsigned char>(x * 255 / std::max(width - 1, 1));
            p[1] = static_cast<unsigned char>(y * 255 / std::max(height - 1, 1));
            p[2] = 128;
        }
    }
    return pixels;
}

void Put32(std::vector<unsigned char>& b, std::uint32_t v)
{
    // Lowest byte first, the order BMP files use: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void Put16(std::vector<unsigned char>& b, std::uint16_t v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

}  // namespace

namespace {

// One JPEG of `components` samples a pixel in `space`, its rows all taken from `pixels` (one row
// when it holds just one, else `height` rows).
bool WriteJpegPixels(const std::string& path, int width, int height, int components, J_COLOR_SPACE space,
                     std::vector<unsigned char>& pixels)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // Has to be in place before the compressor is created, since libjpeg reports through it from
    // then on.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = space;
    // Needs the component count and colour space set above, as the library picks its defaults from
    // them.
    jpeg_set_defaults(&info);  // a CMYK picture gets the Adobe marker
    jpeg_start_compress(&info, TRUE);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * components;
    // Told by the size alone. For a picture of height 1 both readings mean the same row.
    const bool oneRow = pixels.size() == rowBytes;
    while (info.next_scanline < info.image_height) {
        // The library advances next_scanline with each row written, which both selects the row
        // here and ends the loop.
        JSAMPROW row = &pixels[oneRow ? 0 : static_cast<std::size_t>(info.next_scanline) * rowBytes];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Closing flushes the buffered bytes, so a write that fails this late still gives false.
    return std::fclose(file) == 0;
}

}  // namespace

bool WriteJpeg(const std::string& path, int width, int height)
{
    std::vector<unsigned char> pixels = Rgb(width, height);
    return WriteJpegPixels(path, width, height, 3, JCS_RGB, pixels);
}

bool WriteCmykJpeg(const std::string& path, int width, int height)
{
    // Holds one row only, which the shared writer repeats for the whole height.
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 4);
    for (int x = 0; x < width; ++x) {
        // Inverted: 255 is no ink.
        const bool red = x < width / 2;
        // The inks are cyan, magenta, yellow and black. Magenta is full everywhere; with yellow it
        // makes the left half red, with cyan the right half blue. An odd width of 5 gives 2 red
        // and 3 blue columns.
        const unsigned char inks[4] = {static_cast<unsigned char>(red ? 255 : 0), 0,
                                       static_cast<unsigned char>(red ? 0 : 255), 255};
        std::copy(inks, inks + 4, &row[static_cast<std::size_t>(x) * 4]);
    }
    return WriteJpegPixels(path, width, height, 4, JCS_CMYK, row);
}

bool SetJpegOrientation(const std::string& path, int orientation, bool bigEndian)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Only a file that begins with the JPEG start marker is changed; anything else is left as it
    // is.
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
    std::size_t at = 2;
    // Steps over a JFIF segment so that it stays first. Its length is high byte first and counts
    // its own two bytes from offset 4: a length of 16 puts the new segment at 20.
    if (b[2] == 0xFF && b[3] == 0xE0) at = 4 + (static_cast<std::size_t>(b[4]) << 8 | b[5]);
    auto u16 = [&](std::vector<unsigned char>& o, unsigned v) {
        if (bigEndian) o.insert(o.end(), {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
        else o.insert(o.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)});
    };
    // Built from two halves: with the high byte first the upper half goes in front, otherwise the
    // lower one.
    auto u32 = [&](std::vector<unsigned char>& o, std::uint32_t v) {
        if (bigEndian) {
            u16(o, v >> 16);
            u16(o, v & 0xFFFF);
        } else {
            u16(o, v & 0xFFFF);
            u16(o, v >> 16);
        }
    };
    std::vector<unsigned char> tiff;
    // The two letters tell a reader the byte order of all the numbers that follow in this block.
    tiff.insert(tiff.end(), bigEndian ? std::initializer_list<unsigned char>{'M', 'M'} : std::initializer_list<unsigned char>{'I', 'I'});
    u16(tiff, 42);
    // Offsets count from the two order letters, so 8 is just past the letters, the 42 and this
    // number itself.
    u32(tiff, 8);  // the first directory follows the header
    u16(tiff, 2);  // two entries: a resolution unit before the orientation, as cameras write them
    u16(tiff, 0x0128);
    // Type 3 is a 16-bit number. The entry has four bytes for its value, so the two bytes of the
    // number are followed by two of padding, here and in the entry below.
    u16(tiff, 3);
    u32(tiff, 1);
    u16(tiff, 2);
    u16(tiff, 0);
    u16(tiff, 0x0112);
    u16(tiff, 3);
    u32(tiff, 1);
    u16(tiff, static_cast<unsigned>(orientation));
    u16(tiff, 0);
    u32(tiff, 0);  // no next directory
    std::vector<unsigned char> segment{0xFF, 0xE1};
    // Counts the length field itself, the six bytes of the Exif mark and the block: 2 + 6 + 38 =
    // 46.
    const std::size_t length = 2 + 6 + tiff.size();
    // High byte first whatever order was asked for, because segment lengths belong to the JPEG
    // file and not to the block inside.
    segment.push_back(static_cast<unsigned char>(length >> 8));
    segment.push_back(static_cast<unsigned char>(length));
    segment.insert(segment.end(), {'E', 'x', 'i', 'f', 0, 0});
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), segment.begin(), segment.end());
    // Writes the whole file anew under the same name, so the picture data stays as it was behind
    // the inserted segment.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
}

bool WritePng(const std::string& path, int width, int height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    const std::vector<unsigned char> pixels = Rgb(width, height);
    // The first 0 asks for no conversion to 8 bits, and a row stride of 0 means rows lie one after
    // another without padding.
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

bool WriteBmp(const std::string& path, int width, int height, int bitsPerPixel)
{
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 15 bytes, and (120 +
    // 31) / 32 = 4 words give 16.
    const std::uint32_t rowBytes = ((static_cast<std::uint32_t>(width) * bitsPerPixel + 31) / 32) * 4;
    const std::uint32_t paletteBytes = bitsPerPixel == 8 ? 256 * 4 : 0;
    // The pixels start after the file header of 14 bytes, the info header of 40 and the palette,
    // which only the 8-bit form has.
    const std::uint32_t offset = 14 + 40 + paletteBytes;
    std::vector<unsigned char> b{'B', 'M'};
    Put32(b, offset + rowBytes * height);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(width));
    Put32(b, static_cast<std::uint32_t>(height));
    Put16(b, 1);
    Put16(b, static_cast<std::uint16_t>(bitsPerPixel));
    // The last 24 bytes of the info header. Zeros mean no compression, and leave image size,
    // resolution and colour counts unstated.
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    // A grey ramp: entry i has i in blue, green and red, so an index is also its brightness.
    for (std::uint32_t i = 0; i < paletteBytes / 4; ++i) Put32(b, i * 0x010101u);
    const std::vector<unsigned char> pixels = Rgb(width, height);
    // A positive height means the bottom row is stored first.
    for (int y = height - 1; y >= 0; --y) {
        std::vector<unsigned char> row(rowBytes, 0);
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
            if (bitsPerPixel == 8) {
                // Stores the green value as the index, so the 8-bit picture is a grey gradient
                // from top to bottom.
                row[static_cast<std::size_t>(x)] = p[1];
            } else {
                const std::size_t at = static_cast<std::size_t>(x) * (bitsPerPixel / 8);
                // BMP pixels are blue, green, red. With 32 bits a pixel the fourth byte keeps the
                // 0 the row was filled with.
                row[at] = p[2];
                row[at + 1] = p[1];
                row[at + 2] = p[0];
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
}

// Differs between neighbours across and down, so shifted or swapped rows show up. Pixel (20, 10)
// gives 140 + 130 = 270, which wraps to 14.
int GifIndex(int x, int y) { return (x * 7 + y * 13) % 256; }

Rgb8 GifColour(int index)
{
    // Red equals the index, so all 256 colours differ and a pixel read back names its entry: index
    // 100 gives 100, 155 and 244.
    return Rgb8{static_cast<unsigned char>(index), static_cast<unsigned char>(255 - index),
                static_cast<unsigned char>((index * 5) % 256)};
}

bool WriteGif(const std::string& path, int width, int height, bool interlaced, bool transparent)
{
    return WriteIndexedGif(path, width, height, interlaced, transparent, GifIndex);
}

bool WriteIndexedGif(const std::string& path, int width, int height, bool interlaced, bool transparent,
                     const std::function<int(int x, int y)>& index)
{
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr) return false;
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) {
        const Rgb8 c = GifColour(i);
        map->Colors[i] = GifColorType{c.r, c.g, c.b};
    }
    // Chooses the GIF89 form, the one that has the extension used for transparency.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) != GIF_ERROR;
    if (ok && transparent) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        // Index 0 is the see-through one, so with the usual pattern pixel (0, 0) is transparent.
        control.TransparentColor = 0;
        GifByteType block[4];
        const std::size_t length = EGifGCBToExtension(&control, block);
        // Must come before the image description, because a control extension applies to the image
        // that follows it.
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block) != GIF_ERROR;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr) != GIF_ERROR;
    // An interlaced file holds its rows in four passes; the writer takes them in that order.
    std::vector<int> order;
    if (interlaced) {
        // For a height of 10 the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        for (const auto& [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}}) {
            for (int y = start; y < height; y += step) order.push_back(y);
        }
    } else {
        for (int y = 0; y < height; ++y) order.push_back(y);
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(width));
    for (const int y : order) {
        for (int x = 0; x < width; ++x) line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>(index(x, y));
        // After the first failure the remaining rows are no longer written, as ok stays false.
        ok = ok && EGifPutLine(gif, line.data(), width) != GIF_ERROR;
    }
    // The close stands first in the condition so that it also runs after a failure and releases
    // the file.
    ok = EGifCloseFile(gif, &error) != GIF_ERROR && ok;
    GifFreeMapObject(map);
    return ok;
}

bool WriteRgbPng(const std::string& path, int width, int height, const std::function<Rgb8(int x, int y)>& colour,
                 bool interlaced)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // The null check comes first since the jump buffer lies inside the png structure. Later libpng
    // errors return to this point a second time, with a value other than 0, and clean up here.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Adam7 makes seven passes, and libpng wants the complete rows in each of them.
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    // Runs through all rows once a pass: a height of 3 with seven passes makes 21 rows, y going 0,
    // 1, 2 over and over. The colour function is asked again in each pass and has to give the same
    // answer.
    for (int n = 0; n < passes * height; ++n) {
        const int y = n % height;
        for (int x = 0; x < width; ++x) {
            const Rgb8 c = colour(x, y);
            unsigned char* p = &row[static_cast<std::size_t>(x) * 3];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

bool WriteFlatPng(const std::string& path, int width, int height)
{
    return WriteRgbPng(path, width, height, [](int, int) { return Rgb8{200, 200, 200}; });
}

std::vector<PdfImage> ListPdfImages(const std::string& pdf)
{
    std::vector<PdfImage> images;
    std::istringstream in(RunCommand("pdfimages -list '" + pdf + "' 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        PdfImage image;
        int num = 0;
        std::string colour, comp, bpc, enc, interp;
        // Only lines whose columns all read are taken. The heading and the ruler below it drop out
        // because they have no number in the second column.
        if (fields >> image.page >> num >> image.type >> image.width >> image.height >> colour >> comp >> bpc >> enc >>
            interp >> image.object)
            images.push_back(image);
    }
    return images;
}

PdfPixels ExtractPdfImage(const std::string& pdf, int n, const std::string& folder)
{
    const std::string prefix = folder + "/extracted";
    RunCommand("pdfimages -f 1 -l 9999 '" + pdf + "' '" + prefix + "' 2>/dev/null");
    PdfPixels pixels;
    // The tool picks the ending by picture type: colour, grey or one bit. The first file found for
    // this number is the one read.
    for (const char* ext : {".ppm", ".pgm", ".pbm"}) {
        char name[32];
        // The number has at least three digits, so image 4 is looked for as -004.ppm, -004.pgm and
        // -004.pbm.
        std::snprintf(name, sizeof name, "-%03d%s", n, ext);
        std::ifstream file(prefix + name, std::ios::binary);
        if (!file) continue;
        std::string magic;
        int maxValue = 1;
        file >> magic >> pixels.width >> pixels.height;
        // A P4 header has no largest value, so for it the next bytes are already pixels.
        if (magic != "P4") file >> maxValue;
        // Exactly one white space character ends the header; skipping more could swallow pixels
        // that look like spaces.
        file.get();
        pixels.channels = magic == "P6" ? 3 : 1;
        const std::size_t count = static_cast<std::size_t>(pixels.width) * pixels.height * pixels.channels;
        if (magic == "P4") {
            // A one-bit mask: a set bit is black, which is a see-through pixel of the mask.
            const std::size_t rowBytes = (static_cast<std::size_t>(pixels.width) + 7) / 8;
            std::vector<unsigned char> bits(rowBytes * static_cast<std::size_t>(pixels.height));
            file.read(reinterpret_cast<char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
            for (int y = 0; y < pixels.height; ++y) {
                for (int x = 0; x < pixels.width; ++x) {
                    // The leftmost pixel is the highest bit of its byte: for x = 10 this is byte
                    // 1, shifted right by 5.
                    const bool set = (bits[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x) / 8] >> (7 - x % 8)) & 1;
                    pixels.bytes.push_back(set ? 0 : 255);
                }
            }
            maxValue = 255;
        } else {
            pixels.bytes.resize(count);
            file.read(reinterpret_cast<char*>(pixels.bytes.data()), static_cast<std::streamsize>(pixels.bytes.size()));
        }
        // A short read, another format or a range other than 255 gives an empty result, not half a
        // picture.
        if (!file || (magic != "P6" && magic != "P5" && magic != "P4") || maxValue != 255) pixels = PdfPixels{};
        break;
    }
    return pixels;
}

PdfPixels RenderPdfPage(const std::string& pdf, int dpi, const std::string& folder)
{
    const std::string prefix = folder + "/rendered";
    // With a single file asked for, the tool adds no page number, so the name to open is known
    // beforehand.
    RunCommand("pdftoppm -f 1 -l 1 -singlefile -r " + std::to_string(dpi) + " '" + pdf + "' '" + prefix + "' 2>/dev/null");
    PdfPixels pixels;
    std::ifstream file(prefix + ".ppm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    file >> magic >> pixels.width >> pixels.height >> maxValue;
    file.get();
    // A missing file ends up here as well, because reading the header from it has failed.
    if (!file || magic != "P6" || maxValue != 255) return {};
    pixels.channels = 3;
    pixels.bytes.resize(static_cast<std::size_t>(pixels.width) * pixels.height * 3);
    file.read(reinterpret_cast<char*>(pixels.bytes.data()), static_cast<std::streamsize>(pixels.bytes.size()));
    if (!file) return {};
    return pixels;
}

std::string RunCommand(const std::string& command)
{
    std::string out;
    // Only the standard output is collected. A command that cannot be started gives no text, and
    // the exit status is not passed on.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

std::vector<PdfWord> ReadPdfWords(const std::string& pdf)
{
    const std::string html = RunCommand("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
    // The text group stops at the next tag and is taken as it stands, so characters the tool
    // writes as entities stay in that form.
    const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<PdfWord> words;
    // Each page tag raises this before its words are read, so the first page is 0.
    int page = -1;
    std::istringstream in(html);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("<page ") != std::string::npos) ++page;
        std::smatch m;
        if (std::regex_search(line, m, word)) {
            // The coordinates keep the order of the tag: left, top, right, bottom.
            words.push_back(PdfWord{m[5], std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), page});
        }
    }
    return words;
}

}  // namespace GeneratorTest
