// Picture loading (formats, caps, bad files), picture boxes, the location block, and JPEG
// pictures kept as JPEG in the PDF.
#include "Generator/PdfDocument.h"
#include "Generator/PictureObjects.h"
#include "Generator/RecordingDevice.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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
    void TearDown() override { fs::remove_all(folder); }
    std::string File(const char* name) const { return (folder / name).string(); }
    fs::path folder;
};

TEST_F(PicturesTest, DecodesJpegPngAndBmp)
{
    ASSERT_TRUE(WriteJpeg(File("a.jpg"), 40, 30));
    ASSERT_TRUE(WritePng(File("a.png"), 41, 31));
    ASSERT_TRUE(WriteBmp(File("a.bmp"), 42, 32));
    ASSERT_TRUE(WriteBmp(File("p.bmp"), 43, 33, 8));
    struct Case {
        const char* name;
        int width;
        int height;
    };
    for (const Case c : {Case{"a.jpg", 40, 30}, Case{"a.png", 41, 31}, Case{"a.bmp", 42, 32}, Case{"p.bmp", 43, 33}}) {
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

    for (const char* name : {"missing.png", "text.jpg", "empty.png", "cut.jpg", "cut.bmp", "fifo", ""}) {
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

}  // namespace
