// Picture loading (formats, CMYK, photos taken on their side, caps, claimed sizes, bad files, one
// decoding per file), picture boxes, the location block, JPEG pictures kept as JPEG in the PDF and
// large pictures reduced to the size they are printed at.
#include "Generator/PdfDocument.h"
#include "Generator/Picture.h"
#include "Generator/PictureObjects.h"
#include "Generator/RecordingDevice.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace Generator;
using namespace GeneratorTest;
namespace fs = std::filesystem;

namespace {

class PicturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("generator_pictures_" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        // Keep the files for a look when something failed.
        if (!HasFailure()) fs::remove_all(folder);
    }
    std::string File(const char* name) const { return (folder / name).string(); }
    fs::path folder;
};

std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void PutBig16(std::vector<unsigned char>& b, std::size_t at, unsigned v)
{
    b[at] = static_cast<unsigned char>(v >> 8);
    b[at + 1] = static_cast<unsigned char>(v);
}

void PutLittle16(std::vector<unsigned char>& b, std::size_t at, unsigned v)
{
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

std::uint32_t Crc32(const unsigned char* data, std::size_t length)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Each picture says it is 10,000 x 10,000 pixels, far more than its few bytes can hold.
void ClaimTenThousandSquare(const std::string& path)
{
    std::vector<unsigned char> b = ReadBytes(path);
    if (b.size() > 3 && b[0] == 0xFF && b[1] == 0xD8) {
        for (std::size_t i = 2; i + 9 < b.size(); ++i) {
            if (b[i] == 0xFF && b[i + 1] == 0xC0) {  // start of frame: length, precision, height, width
                PutBig16(b, i + 5, 10000);
                PutBig16(b, i + 7, 10000);
                break;
            }
        }
    } else if (b.size() > 33 && b[1] == 'P') {  // IHDR: width and height, then its CRC is made anew
        for (std::size_t at : {16u, 20u}) {
            b[at] = 0;
            b[at + 1] = 0;
            PutBig16(b, at + 2, 10000);
        }
        const std::uint32_t crc = Crc32(&b[12], 17);
        for (int i = 0; i < 4; ++i) b[29 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    } else if (b.size() > 800 && b[0] == 'G') {  // screen, then the image after the 256-colour table
        PutLittle16(b, 6, 10000);
        PutLittle16(b, 8, 10000);
        const std::size_t image = 13 + 768;
        if (b[image] == 0x2C) {
            PutLittle16(b, image + 5, 10000);
            PutLittle16(b, image + 7, 10000);
        }
    }
    WriteBytes(path, b);
}

TEST_F(PicturesTest, DecodesJpegPngGifAndBmp)
{
    ASSERT_TRUE(WriteJpeg(File("a.jpg"), 40, 30));
    ASSERT_TRUE(WritePng(File("a.png"), 41, 31));
    ASSERT_TRUE(WriteBmp(File("a.bmp"), 42, 32));
    ASSERT_TRUE(WriteBmp(File("p.bmp"), 43, 33, 8));
    ASSERT_TRUE(WriteGif(File("a.gif"), 44, 34));
    ASSERT_TRUE(WriteGif(File("i.gif"), 45, 35, true));
    ASSERT_TRUE(WriteGif(File("t.gif"), 46, 36, false, true));
    struct Case {
        const char* name;
        int width;
        int height;
    };
    for (const Case c : {Case{"a.jpg", 40, 30}, Case{"a.png", 41, 31}, Case{"a.bmp", 42, 32}, Case{"p.bmp", 43, 33},
                         Case{"a.gif", 44, 34}, Case{"i.gif", 45, 35}, Case{"t.gif", 46, 36}}) {
        CPicture picture;
        EXPECT_EQ(picture.LoadFromFile(File(c.name)), 1) << c.name;
        EXPECT_EQ(picture.GetWidth(), c.width) << c.name;
        EXPECT_EQ(picture.GetHeight(), c.height) << c.name;
        EXPECT_EQ(picture.GetPath(), File(c.name));
        EXPECT_GT(picture.GetSize(), 0);
    }
}

TEST_F(PicturesTest, BadFilesLoadNothingAndDrawNothing)
{
    ASSERT_TRUE(WritePng(File("good.png"), 10, 10));
    {
        std::ofstream(File("text.jpg")) << "not a picture";
        std::ofstream(File("empty.png"));
    }
    // A truncated JPEG and a BMP whose header promises more pixels than it holds.
    ASSERT_TRUE(WriteJpeg(File("full.jpg"), 64, 64));
    fs::copy_file(File("full.jpg"), File("cut.jpg"));
    fs::resize_file(File("cut.jpg"), 200);
    ASSERT_TRUE(WriteBmp(File("full.bmp"), 64, 64));
    fs::copy_file(File("full.bmp"), File("cut.bmp"));
    fs::resize_file(File("cut.bmp"), 300);
    ASSERT_EQ(mkfifo(File("fifo").c_str(), 0600), 0);
    // PNGs large enough to be reduced beside their decoding, cut half way: the reduction stops
    // with the decoding, and no pixel of the picture is kept.
    const auto noise = [](int x, int y) {
        return Rgb8{static_cast<unsigned char>(x * 7 + y * 3), static_cast<unsigned char>(x * y),
                    static_cast<unsigned char>((x ^ y) * 11)};
    };
    for (const bool adam7 : {false, true}) {
        const std::string cut = File(adam7 ? "cut_interlaced.png" : "cut_large.png");
        ASSERT_TRUE(WriteRgbPng(cut, 1500, 1000, noise, adam7));
        fs::resize_file(cut, fs::file_size(cut) / 2);
    }

    for (const char* name : {"missing.png", "text.jpg", "empty.png", "cut.jpg", "cut.bmp", "cut_large.png",
                             "cut_interlaced.png", "fifo", ""}) {
        CPicture picture;
        picture.LoadFromFile(File("good.png"));
        EXPECT_EQ(picture.LoadFromFile(name[0] == 0 ? folder.string() : File(name)), 0) << name;
        EXPECT_EQ(picture.GetWidth(), 0) << name;
        EXPECT_EQ(picture.GetHeight(), 0) << name;
        EXPECT_EQ(picture.GetPath(), "") << name;
        RecordingDevice dc;
        EXPECT_EQ(picture.Draw(&dc, 0, 0, 10, 10), 0);
        EXPECT_TRUE(dc.Records().empty());
    }
    CPicture missing;
    missing.LoadFromFile(File("missing.png"));
    EXPECT_EQ(missing.GetErrorText(), "No such file or directory");

    CPictureBox box;
    box.LoadPicture(File("missing.png"));
    box.SetRect(0, 0, 10, 10);
    RecordingDevice dc;
    box.DrawContent(&dc);
    EXPECT_TRUE(dc.Records().empty());
}

TEST_F(PicturesTest, SizeAndPixelCaps)
{
    // A BMP header claiming 60000 x 60000 pixels is refused before anything is allocated.
    ASSERT_TRUE(WriteBmp(File("big.bmp"), 4, 4));
    {
        std::fstream f(File("big.bmp"), std::ios::in | std::ios::out | std::ios::binary);
        const std::uint32_t huge = 60000;
        f.seekp(18);
        f.write(reinterpret_cast<const char*>(&huge), 4);
        f.write(reinterpret_cast<const char*>(&huge), 4);
    }
    Picture picture;
    EXPECT_FALSE(picture.LoadFromFile(File("big.bmp")));
    // A file over the size cap is not read at all.
    {
        std::ofstream(File("huge.png"));
    }
    fs::resize_file(File("huge.png"), Picture::kMaxFileBytes + 1);
    int error = 0;
    EXPECT_FALSE(picture.LoadFromFile(File("huge.png"), &error));
    EXPECT_EQ(error, EFBIG);
}

// The colours of a GIF's palette reach the page exactly, interlaced rows in their places, and
// the transparent index as a see-through mask.
TEST_F(PicturesTest, GifColoursRowsAndTransparencyReachThePdf)
{
    ASSERT_TRUE(WriteGif(File("plain.gif"), 24, 17));
    ASSERT_TRUE(WriteGif(File("interlaced.gif"), 24, 17, true));
    ASSERT_TRUE(WriteGif(File("clear.gif"), 24, 17, false, true));
    const std::string pdf = File("gif.pdf");
    {
        PdfDocument doc;
        ASSERT_TRUE(doc.Open(pdf));
        DeviceContext* dc = doc.NewPage(210, 297);
        ASSERT_NE(dc, nullptr);
        double x = 10;
        for (const char* name : {"plain.gif", "interlaced.gif", "clear.gif"}) {
            CPictureBox box;
            ASSERT_EQ(box.LoadPicture(File(name)), 1) << name;
            box.SetRect(x, 20, 48, 34);
            box.DrawContent(dc);
            x += 60;
        }
        ASSERT_TRUE(doc.Close());
    }
    const std::vector<PdfImage> images = ListPdfImages(pdf);
    ASSERT_EQ(images.size(), 4u);  // three pictures and the mask of the last
    EXPECT_EQ(images[3].type, "smask");
    for (int n = 0; n < 3; ++n) {
        const PdfPixels pixels = ExtractPdfImage(pdf, n, folder.string());
        ASSERT_EQ(pixels.width, 24) << n;
        ASSERT_EQ(pixels.height, 17) << n;
        ASSERT_EQ(pixels.channels, 3) << n;
        int wrong = 0;
        for (int y = 0; y < 17; ++y) {
            for (int x = 0; x < 24; ++x) {
                const unsigned char* p = &pixels.bytes[(static_cast<std::size_t>(y) * 24 + x) * 3];
                const int index = GifIndex(x, y);
                const Rgb8 expected = n == 2 && index == 0 ? Rgb8{} : GifColour(index);
                if (Rgb8{p[0], p[1], p[2]} != expected) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "picture " << n;
    }
    const PdfPixels mask = ExtractPdfImage(pdf, 3, folder.string());
    ASSERT_EQ(mask.channels, 1);
    ASSERT_EQ(mask.bytes.size(), 24u * 17u);
    int transparent = 0;
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 24; ++x) {
            const unsigned char alpha = mask.bytes[static_cast<std::size_t>(y) * 24 + x];
            EXPECT_EQ(alpha, GifIndex(x, y) == 0 ? 0 : 255) << x << ", " << y;
            transparent += alpha == 0 ? 1 : 0;
        }
    }
    EXPECT_GT(transparent, 0);
}

// An interlaced PNG (Adam7) or GIF decodes pass by pass into the kept size; the pixels match those
// of the same picture stored plain: exactly at its own size, and within one step per channel where
// it is reduced (each pass's average is rounded before the next pass is weighed in). The boxes
// are sized so that the kept pixels go to the PDF as they are.
TEST_F(PicturesTest, InterlacedPicturesDecodeLikeTheirPlainTwins)
{
    const auto busy = [](int x, int y) {
        return Rgb8{static_cast<unsigned char>(x * 7 + y * 3), static_cast<unsigned char>(x * x + y * 5),
                    static_cast<unsigned char>((x ^ y) * 11)};
    };
    const struct {
        const char* kind;
        int width;
        int height;
        int keptWidth;
        int keptHeight;
        int tolerance;
    } cases[] = {
        {"png", 37, 23, 37, 23, 0},
        {"png", 5000, 90, 4096, 74, 1},
        // Over a million pixels: reduced on a thread of its own as it is decoded.
        {"png", 5000, 250, 4096, 205, 1},
        {"gif", 37, 23, 37, 23, 0},
        {"gif", 5003, 91, 4096, 75, 1},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.kind) + " " + std::to_string(c.width) + " x " + std::to_string(c.height);
        const std::string plain = File("plain") + "." + c.kind;
        const std::string interlaced = File("interlaced") + "." + c.kind;
        for (const bool adam7 : {false, true}) {
            const std::string& path = adam7 ? interlaced : plain;
            if (std::string(c.kind) == "png") ASSERT_TRUE(WriteRgbPng(path, c.width, c.height, busy, adam7)) << label;
            else ASSERT_TRUE(WriteGif(path, c.width, c.height, adam7)) << label;
        }
        const std::string pdf = File("interlaced.pdf");
        {
            PdfDocument doc;
            ASSERT_TRUE(doc.Open(pdf));
            DeviceContext* dc = doc.NewPage(210, 297);
            ASSERT_NE(dc, nullptr);
            double y = 10;
            for (const std::string& path : {plain, interlaced}) {
                CPictureBox box;
                ASSERT_EQ(box.LoadPicture(path), 1) << label;
                box.SetRect(10, y, c.keptWidth * 25.4 / 600, c.keptHeight * 25.4 / 600);
                box.DrawContent(dc);
                y += 20;
            }
            ASSERT_TRUE(doc.Close());
        }
        const PdfPixels want = ExtractPdfImage(pdf, 0, folder.string());
        const PdfPixels got = ExtractPdfImage(pdf, 1, folder.string());
        ASSERT_EQ(want.width, c.keptWidth) << label;
        ASSERT_EQ(want.height, c.keptHeight) << label;
        ASSERT_EQ(got.width, want.width) << label;
        ASSERT_EQ(got.height, want.height) << label;
        ASSERT_EQ(got.bytes.size(), want.bytes.size()) << label;
        int worst = 0;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < want.bytes.size(); ++i) {
            const int d = std::abs(static_cast<int>(got.bytes[i]) - static_cast<int>(want.bytes[i]));
            worst = std::max(worst, d);
            differing += d != 0 ? 1 : 0;
        }
        EXPECT_LE(worst, c.tolerance) << label << ": " << differing << " of " << want.bytes.size() << " values differ";
        fs::remove(pdf);
    }
}

// A large picture printed smaller lets its kept pixels go once the pages are drawn and keeps the
// printed copy; another size decodes them again from the file's bytes it kept, and every size
// prints the pixels a picture printed only at that size prints.
TEST_F(PicturesTest, ALargePictureKeepsOnlyItsPrintedCopy)
{
    const auto logo = [](int x, int y) {
        const bool frame = x < 40 || x >= 4160 || y < 10 || y >= 290;
        if (frame) return Rgb8{20, 40, 120};
        return y > 100 && y < 200 ? Rgb8{200, 30, 40} : Rgb8{255, 255, 255};
    };
    constexpr int kWidth = 4200;
    constexpr int kHeight = 300;
    constexpr std::size_t kKeptBytes = 4096u * 293u * 4u;  // 4,096 x 293 pixels of 4 bytes
    // Device pixels (600 per inch): two sizes far below the kept pixels, and one that takes them as they are.
    const RECT sizes[] = {{0, 0, 900, 65}, {0, 0, 1400, 100}, {0, 0, 3000, 215}};
    // Interlaced, as the pictures decoded pass by pass.
    for (const char* name : {"logo.png", "logo.gif"}) {
        const std::string path = File(name);
        if (fs::path(path).extension() == ".png") ASSERT_TRUE(WriteRgbPng(path, kWidth, kHeight, logo, true)) << name;
        else {
            ASSERT_TRUE(WriteIndexedGif(path, kWidth, kHeight, true, false, [&](int x, int y) {
                const Rgb8 colour = logo(x, y);
                return colour.r == 255 ? 255 : colour.r == 200 ? 200 : 20;
            })) << name;
        }
        const std::vector<unsigned char> bytes = ReadBytes(path);
        const std::string pdf = File("kept.pdf");
        {
            PdfDocument doc;
            ASSERT_TRUE(doc.Open(pdf));
            // Pages 1 to 3: one picture printed at each size in turn.
            Picture shared;
            ASSERT_TRUE(shared.LoadFromFile(path)) << name;
            EXPECT_EQ(shared.PixelBytes(), kKeptBytes) << name;
            for (std::size_t i = 0; i < std::size(sizes); ++i) {
                DeviceContext* dc = doc.NewPage(210, 297);
                ASSERT_NE(dc, nullptr);
                dc->DrawPicture(shared, sizes[i]);
                if (i == 0) {
                    EXPECT_GT(shared.PixelBytes(), kKeptBytes) << name;
                    Picture::LetGoPrintedPixels();
                    EXPECT_LT(shared.PixelBytes(), kKeptBytes / 8) << name << ": the kept pixels stay";
                }
            }
            // Pages 4 to 6: a picture of its own for each size, printed only at that size.
            for (const RECT& size : sizes) {
                Picture alone;
                ASSERT_TRUE(alone.LoadFromBuffer(bytes.data(), bytes.size())) << name;
                DeviceContext* dc = doc.NewPage(210, 297);
                ASSERT_NE(dc, nullptr);
                dc->DrawPicture(alone, size);
            }
            ASSERT_TRUE(doc.Close());
        }
        ASSERT_EQ(ListPdfImages(pdf).size(), 6u) << name;
        for (int i = 0; i < 3; ++i) {
            const PdfPixels got = ExtractPdfImage(pdf, i, folder.string());
            const PdfPixels want = ExtractPdfImage(pdf, i + 3, folder.string());
            ASSERT_FALSE(want.bytes.empty()) << name;
            EXPECT_EQ(got.width, want.width) << name << " size " << i;
            EXPECT_EQ(got.height, want.height) << name << " size " << i;
            EXPECT_TRUE(got.bytes == want.bytes) << name << " size " << i;
        }
        fs::remove(pdf);
    }
}

// A picture's claimed size is checked against what its bytes can hold before pixels are
// allocated: a few hundred bytes claiming 10,000 x 10,000 pixels are refused, while a flat
// picture compressed as far as its format goes still loads.
TEST_F(PicturesTest, ClaimedSizesAreCheckedAgainstTheFile)
{
    ASSERT_TRUE(WriteJpeg(File("claim.jpg"), 16, 16));
    ASSERT_TRUE(WritePng(File("claim.png"), 16, 16));
    ASSERT_TRUE(WriteGif(File("claim.gif"), 16, 16));
    for (const char* name : {"claim.jpg", "claim.png", "claim.gif"}) {
        ClaimTenThousandSquare(File(name));
        ASSERT_LT(fs::file_size(File(name)), 2000u) << name;
        const std::vector<unsigned char> bytes = ReadBytes(File(name));
        Picture picture;
        EXPECT_FALSE(picture.LoadFromBuffer(bytes.data(), bytes.size())) << name;
        EXPECT_FALSE(picture.LoadFromFile(File(name))) << name;
        EXPECT_EQ(picture.Width(), 0) << name;
    }

    ASSERT_TRUE(WriteFlatPng(File("flat.png"), 4000, 4000));
    ASSERT_LT(fs::file_size(File("flat.png")), 60000u);  // about 1,030 bytes of pixels in each byte
    Picture flat;
    ASSERT_TRUE(flat.LoadFromFile(File("flat.png")));
    EXPECT_EQ(flat.Width(), 4000);
    EXPECT_EQ(flat.Height(), 4000);
}

// Every box that loads the same file shares one decoding, as the header logo of every page does;
// a changed file is decoded anew.
TEST_F(PicturesTest, TheSameUnchangedFileIsDecodedOnce)
{
    ASSERT_TRUE(WritePng(File("logo.png"), 64, 32));
    CPictureBox first;
    CPictureBox second;
    ASSERT_EQ(first.LoadPicture(File("logo.png")), 1);
    ASSERT_EQ(second.LoadPicture(File("logo.png")), 1);
    Picture a;
    Picture b;
    ASSERT_TRUE(a.LoadFromFile(File("logo.png")));
    ASSERT_TRUE(b.LoadFromFile(File("logo.png")));
    EXPECT_EQ(a.GetData(), b.GetData());

    ASSERT_TRUE(WritePng(File("logo.png"), 65, 32));
    Picture changed;
    ASSERT_TRUE(changed.LoadFromFile(File("logo.png")));
    EXPECT_NE(changed.GetData(), a.GetData());
    EXPECT_EQ(changed.Width(), 65);
    EXPECT_EQ(a.Width(), 64);
}

// A picture far larger than its box goes to the PDF at the size it is printed at (600 per inch),
// once for every page that shows it at that size.
TEST_F(PicturesTest, ALargePictureGoesToThePdfAtItsPrintedSize)
{
    ASSERT_TRUE(WritePng(File("big.png"), 3000, 2000));
    ASSERT_TRUE(WriteJpeg(File("big.jpg"), 2400, 1800));
    const std::string pdf = File("big.pdf");
    {
        // Each page has boxes of its own, as each page header has, all alive until the end.
        std::vector<CPictureBox> boxes(6);
        PdfDocument doc;
        ASSERT_TRUE(doc.Open(pdf));
        for (int page = 0; page < 3; ++page) {
            DeviceContext* dc = doc.NewPage(210, 297);
            ASSERT_NE(dc, nullptr);
            CPictureBox& logo = boxes[static_cast<std::size_t>(page) * 2];
            logo.LoadPicture(File("big.png"));
            logo.SetRect(10, 10, 30, 20);
            logo.DrawContent(dc);
            CPictureBox& photo = boxes[static_cast<std::size_t>(page) * 2 + 1];
            photo.LoadPicture(File("big.jpg"));
            photo.SetRect(10, 40, 40, 30);
            photo.DrawContent(dc);
        }
        ASSERT_TRUE(doc.Close());
    }
    const std::vector<PdfImage> images = ListPdfImages(pdf);
    ASSERT_EQ(images.size(), 6u);
    std::set<std::pair<int, int>> sizes;
    std::set<int> objects;
    for (const PdfImage& image : images) {
        sizes.insert({image.width, image.height});
        objects.insert(image.object);
    }
    // 30 x 20 mm and 40 x 30 mm at 600 per inch.
    EXPECT_EQ(sizes, (std::set<std::pair<int, int>>{{709, 473}, {945, 709}}));
    EXPECT_EQ(objects.size(), 2u);
}

TEST_F(PicturesTest, PictureBoxStretchesToItsRectangle)
{
    ASSERT_TRUE(WritePng(File("logo.png"), 100, 50));
    CPictureBox box;
    EXPECT_EQ(box.LoadPicture(File("logo.png")), 1);
    int size[2] = {0, 0};
    box.GetPictureSize(size);
    EXPECT_EQ(size[0], 100);
    EXPECT_EQ(size[1], 50);
    box.SetRect(10, 20, 40, 40);
    RecordingDevice dc(254, 254);
    box.DrawContent(&dc);
    ASSERT_EQ(dc.RecordsOf("picture").size(), 1u);
    EXPECT_EQ(dc.RecordsOf("picture")[0].args, (std::vector<int>{100, 200, 500, 600}));
}

TEST_F(PicturesTest, LocationBlockCentresThePicture)
{
    ASSERT_TRUE(WriteJpeg(File("appliance.jpg"), 800, 600));
    CThermocoupleLocations block;
    EXPECT_EQ(block.GetRect(), (RepRect{0, 0, 30, 20}));
    block.SetRect(10, 40, 180, 118.5);
    EXPECT_DOUBLE_EQ(block.GetPictureHeight(), 108.5);
    EXPECT_EQ(block.LoadPicture(File("appliance.jpg")), 1);
    block.SetTitle("Thermocouple locations");
    block.SetNoteCaption("Note");
    block.SetNoteText("Nine thermocouples");
    const RepRect picture = block.PictureRect();
    EXPECT_NEAR(picture.width, 142, 1e-9);
    EXPECT_NEAR(picture.height, 106.5, 1e-9);
    EXPECT_NEAR(picture.x, 10 + 19, 1e-9);
    EXPECT_NEAR(picture.y, 40 + 5 + 1, 1e-9);

    RecordingDevice dc(254, 254);
    block.DrawContent(&dc);
    const auto pictures = dc.RecordsOf("picture");
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].args, (std::vector<int>{290, 460, 1710, 1525}));
    EXPECT_EQ(dc.Records()[0].op, "polygon");  // the picture area's background first
    std::vector<std::string> texts;
    for (const DrawRecord& r : dc.RecordsOf("text")) texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Thermocouple locations", "Note", "Nine thermocouples"}));

    // Without a picture the rest is still drawn.
    CThermocoupleLocations empty;
    empty.SetRect(0, 0, 100, 50);
    dc.ClearRecords();
    empty.DrawContent(&dc);
    EXPECT_TRUE(dc.RecordsOf("picture").empty());
    EXPECT_FALSE(dc.RecordsOf("line").empty());
}

TEST_F(PicturesTest, LocationBlockHeights)
{
    CThermocoupleLocations block;
    block.SetRect(0, 0, 50, 9);  // nothing left for the picture: thirds
    EXPECT_DOUBLE_EQ(block.GetTitleHeight(), 3);
    EXPECT_DOUBLE_EQ(block.GetPictureHeight(), 3);
    EXPECT_DOUBLE_EQ(block.GetNoteHeight(), 3);
    block.SetNoteHeight(0);
    EXPECT_DOUBLE_EQ(block.GetNoteHeight(), 3);
    block.SetPictureHeight(20);
    EXPECT_DOUBLE_EQ(block.GetRect().height, 26);
    block.SetRect(0, 0, 0, 30);
    EXPECT_DOUBLE_EQ(block.GetRect().height, 26);
}

TEST_F(PicturesTest, JpegStaysJpegInThePdf)
{
    ASSERT_TRUE(WriteJpeg(File("photo.jpg"), 320, 240));
    ASSERT_TRUE(WritePng(File("logo.png"), 64, 32));
    const std::string pdf = File("pictures.pdf");
    {
        PdfDocument doc;
        ASSERT_TRUE(doc.Open(pdf));
        DeviceContext* dc = doc.NewPage(210, 297);
        ASSERT_NE(dc, nullptr);
        {
            // The pictures are gone before the page is written: the page keeps what it needs.
            CPictureBox photo;
            photo.LoadPicture(File("photo.jpg"));
            photo.SetRect(10, 40, 80, 60);
            photo.DrawContent(dc);
            CPictureBox logo;
            logo.LoadPicture(File("logo.png"));
            logo.SetRect(100, 40, 40, 20);
            logo.DrawContent(dc);
        }
        ASSERT_TRUE(doc.Close());
    }
    const std::string list = RunCommand("pdfimages -list '" + pdf + "' 2>/dev/null");
    EXPECT_NE(list.find("320   240  rgb     3   8  jpeg"), std::string::npos) << list;
    EXPECT_NE(list.find("64    32  rgb     3   8  image"), std::string::npos) << list;
}

// The colour of the rendered page at (x, y) mm.
Rgb8 PixelAt(const PdfPixels& page, int dpi, double xMm, double yMm)
{
    const auto x = static_cast<std::size_t>(xMm / 25.4 * dpi);
    const auto y = static_cast<std::size_t>(yMm / 25.4 * dpi);
    const unsigned char* p = &page.bytes[(y * static_cast<std::size_t>(page.width) + x) * 3];
    return Rgb8{p[0], p[1], p[2]};
}

// A camera stores a photo taken on its side as the sensor saw it and says in the Exif block how
// to turn it: the report shows it upright, at its upright size, whatever the turn or mirror.
TEST_F(PicturesTest, PhotosTakenOnTheirSideAreShownUpright)
{
    // Where the stored picture's left-to-right (s) and top-to-bottom (t) fractions come out on the
    // shown picture (u across, v down).
    struct Case {
        int orientation;
        bool bigEndian;
        bool turned;  // a quarter turn: the shown picture is as wide as the stored one is high
        double (*s)(double u, double v);
        double (*t)(double u, double v);
    };
    const Case cases[] = {
        {1, true, false, [](double u, double) { return u; }, [](double, double v) { return v; }},
        {2, false, false, [](double u, double) { return 1 - u; }, [](double, double v) { return v; }},
        {3, true, false, [](double u, double) { return 1 - u; }, [](double, double v) { return 1 - v; }},
        {4, false, false, [](double u, double) { return u; }, [](double, double v) { return 1 - v; }},
        {5, true, true, [](double, double v) { return v; }, [](double u, double) { return u; }},
        {6, false, true, [](double, double v) { return v; }, [](double u, double) { return 1 - u; }},
        {6, true, true, [](double, double v) { return v; }, [](double u, double) { return 1 - u; }},
        {7, false, true, [](double, double v) { return 1 - v; }, [](double u, double) { return 1 - u; }},
        {8, true, true, [](double, double v) { return 1 - v; }, [](double u, double) { return u; }},
    };
    const std::string pdf = File("turned.pdf");
    std::vector<RepRect> boxes;
    {
        PdfDocument doc;
        ASSERT_TRUE(doc.Open(pdf));
        DeviceContext* dc = doc.NewPage(210, 297);
        ASSERT_NE(dc, nullptr);
        int n = 0;
        for (const Case& c : cases) {
            const std::string name = "turned" + std::to_string(n) + ".jpg";
            // The ramp: red grows left to right, green top to bottom, as stored.
            ASSERT_TRUE(WriteJpeg(File(name.c_str()), 64, 32));
            ASSERT_TRUE(SetJpegOrientation(File(name.c_str()), c.orientation, c.bigEndian));
            CPictureBox box;
            ASSERT_EQ(box.LoadPicture(File(name.c_str())), 1) << c.orientation;
            int size[2] = {0, 0};
            box.GetPictureSize(size);
            EXPECT_EQ(size[0], c.turned ? 32 : 64) << c.orientation;
            EXPECT_EQ(size[1], c.turned ? 64 : 32) << c.orientation;
            const RepRect r{10.0 + (n % 4) * 50, 10.0 + (n / 4) * 60, c.turned ? 20.0 : 40.0, c.turned ? 40.0 : 20.0};
            box.SetRect(r.x, r.y, r.width, r.height);
            box.DrawContent(dc);
            boxes.push_back(r);
            ++n;
        }
        ASSERT_TRUE(doc.Close());
    }
    constexpr int kDpi = 127;
    const PdfPixels page = RenderPdfPage(pdf, kDpi, folder.string());
    ASSERT_FALSE(page.bytes.empty());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Case& c = cases[i];
        const RepRect& r = boxes[i];
        for (const auto& [u, v] : {std::pair{0.1, 0.1}, std::pair{0.9, 0.1}, std::pair{0.1, 0.9}, std::pair{0.9, 0.9}}) {
            const Rgb8 seen = PixelAt(page, kDpi, r.x + u * r.width, r.y + v * r.height);
            const double red = c.s(u, v) * 255;
            const double green = c.t(u, v) * 255;
            EXPECT_NEAR(seen.r, red, 50) << "orientation " << c.orientation << " at " << u << ", " << v;
            EXPECT_NEAR(seen.g, green, 50) << "orientation " << c.orientation << " at " << u << ", " << v;
        }
    }
}

// Print shops and Photoshop save JPEGs in CMYK: they are pictures like any other.
TEST_F(PicturesTest, CmykJpegsAreShownInTheirColours)
{
    ASSERT_TRUE(WriteCmykJpeg(File("cmyk.jpg"), 64, 32));
    CPictureBox box;
    ASSERT_EQ(box.LoadPicture(File("cmyk.jpg")), 1);
    int size[2] = {0, 0};
    box.GetPictureSize(size);
    EXPECT_EQ(size[0], 64);
    EXPECT_EQ(size[1], 32);
    const std::string pdf = File("cmyk.pdf");
    {
        PdfDocument doc;
        ASSERT_TRUE(doc.Open(pdf));
        DeviceContext* dc = doc.NewPage(210, 297);
        ASSERT_NE(dc, nullptr);
        box.SetRect(10, 10, 40, 20);
        box.DrawContent(dc);
        ASSERT_TRUE(doc.Close());
    }
    constexpr int kDpi = 127;
    const PdfPixels page = RenderPdfPage(pdf, kDpi, folder.string());
    ASSERT_FALSE(page.bytes.empty());
    const Rgb8 left = PixelAt(page, kDpi, 15, 20);
    const Rgb8 right = PixelAt(page, kDpi, 45, 20);
    EXPECT_GT(left.r, 200);
    EXPECT_LT(left.g, 50);
    EXPECT_LT(left.b, 50);
    EXPECT_LT(right.r, 50);
    EXPECT_LT(right.g, 50);
    EXPECT_GT(right.b, 200);
}

}  // namespace
