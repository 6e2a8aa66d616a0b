// The page contents cairo leaves plain, deflated on a thread of their own: the file must be the
// one cairo writes when it deflates them itself.
#include "Generator/PdfContentDeflater.h"
#include "PdfStreams.h"
#include "platform/scoped_env.h"

#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

using Generator::PdfContentDeflater;
using GeneratorTest::Inflate;
using GeneratorTest::Skeleton;
using GeneratorTest::Streams;
using GeneratorTest::WithoutCreationDate;

namespace {

// Cairo calls this for each piece of output, so the bytes are appended to the string behind the
// closure. It reports success each time, so the surface sees no write error from here.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Pages of what a report holds: a long path (a chart's trace, many parse blocks long), text
// (a font subset and its character map), a picture, a page with nothing on it.
void DrawPages(cairo_surface_t* surface)
{
    // The generator has a fixed seed, so each call draws the same trace and the same picture.
    // Without that, files from two calls could not be compared byte by byte.
    cairo_t* cr = cairo_create(surface);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> y(100, 700);
    cairo_set_line_width(cr, 0.12);
    cairo_move_to(cr, 20, 400);
    // The trace runs from x = 20 to about 20 + 120000 x 0.0045 = 560 points, inside the page width
    // of 595.28.
    for (int i = 0; i < 120000; ++i) cairo_line_to(cr, 20 + i * 0.0045, y(random));
    cairo_stroke(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    cairo_move_to(cr, 40, 60);
    // The literal is split before the C because a hexadecimal escape takes in every hex digit that
    // follows, and C is one.
    cairo_show_text(cr, "Temperature uniformity survey 800 \xc2\xb0""C");
    cairo_show_page(cr);

    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 48);
    unsigned char* pixels = cairo_image_surface_get_data(picture);
    // Stride times height covers the padding of each row too. Cairo has to be told afterwards that
    // the pixels were written directly, hence the mark_dirty call.
    for (int i = 0; i < cairo_image_surface_get_stride(picture) * 48; ++i) pixels[i] = static_cast<unsigned char>(random());
    cairo_surface_mark_dirty(picture);
    cairo_set_source_surface(cr, picture, 100, 100);
    cairo_paint(cr);
    cairo_surface_destroy(picture);
    cairo_show_page(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
}

// The PDF cairo writes with CAIRO_DEBUG_PDF as it stands (set: contents left plain).
std::string CairoPdf(const char* plain)
{
    // Cairo looks at the variable when the surface is created, so it has to be in place before
    // that call.
    platform::ScopedEnv env("CAIRO_DEBUG_PDF", plain);
    std::string out;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(Append, &out, 595.28, 841.89);
    DrawPages(surface);
    // Finishing writes what cairo still holds, such as the cross-reference table and trailer,
    // through Append. The string is complete only after this, and the status is checked here to
    // catch errors from the whole run.
    cairo_surface_finish(surface);
    EXPECT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
    return out;
}

// The outcome of one run: ok is true only when every Write and the Finish succeeded. After a
// failure, bytes holds whatever had reached the file by then.
struct Deflated {
    bool ok = false;
    std::string bytes;
};

// Deflate's level for a deflater made as the report's PDF makes it, at the level it chooses.
constexpr int kAsTheReport = 100;

// `pdf` handed to a deflater in pieces of 1 to `largest` bytes (all at once when 0), deflating at
// cairo's own level unless told another.
Deflated Deflate(const std::string& pdf, std::size_t largest, unsigned seed = 1, int level = Z_DEFAULT_COMPRESSION)
{
    char* buffer = nullptr;
    std::size_t size = 0;
    // The stream keeps buffer and size up to date only on a flush or close, so both are read after
    // fclose. The buffer comes from malloc and is released with free.
    std::FILE* file = open_memstream(&buffer, &size);
    Deflated result;
    {
        // The deflater lives in a block of its own so that it is gone before the file it writes to
        // is closed.
        PdfContentDeflater deflater = level == kAsTheReport ? PdfContentDeflater(file) : PdfContentDeflater(file, level);
        std::mt19937 random(seed);
        bool written = true;
        for (std::size_t at = 0; at < pdf.size() && written;) {
            // With largest = 17 a piece is 1 + (0 to 16) bytes, cut to what is left at the end.
            // The seed makes the same cuts on every run, so a failure can be repeated.
            const std::size_t n = largest == 0 ? pdf.size() : std::min<std::size_t>(1 + random() % largest, pdf.size() - at);
            written = deflater.Write(reinterpret_cast<const unsigned char*>(pdf.data() + at), n);
            at += n;
        }
        // A failed Write ends the loop, and Finish is then not called.
        result.ok = written && deflater.Finish();
    }
    std::fclose(file);
    result.bytes.assign(buffer, size);
    std::free(buffer);
    return result;
}

int Count(const std::string& s, const std::string& what)
{
    int n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// A small PDF as cairo lays one out, with its cross-reference table pointing where it should.
class PdfText {
public:
    PdfText() : text_("%PDF-1.5\n%\xb5\xed\xae\xfb\n") {}
    // Objects may be added in any order of id; ids passed over keep the offset -1. The offset is
    // taken before the object's head is written, so it names the first digit of the id. The body
    // has to bring its own final newline.
    void Object(int id, const std::string& body)
    {
        offsets_.resize(std::max<std::size_t>(offsets_.size(), static_cast<std::size_t>(id) + 1), -1);
        offsets_[static_cast<std::size_t>(id)] = static_cast<long>(text_.size());
        text_ += std::to_string(id) + " 0 obj\n" + body + "endobj\n";
    }
    std::string Finish()
    {
        // Taken before the keyword is appended, since startxref has to give the position of the
        // word xref itself.
        const long xref = static_cast<long>(text_.size());
        text_ += "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
        char entry[32];
        for (std::size_t id = 1; id < offsets_.size(); ++id) {
            // An id that was never added gets a free entry. Both forms are exactly 20 bytes, the
            // entry size the format demands and ExpectTableTrue steps by.
            if (offsets_[id] < 0)
                std::snprintf(entry, sizeof entry, "0000000000 65535 f \n");
            else
                std::snprintf(entry, sizeof entry, "%010ld 00000 n \n", offsets_[id]);
            text_ += entry;
        }
        // The root is fixed, so the caller has to add object 5 as the catalog.
        text_ += "trailer\n<< /Size " + std::to_string(offsets_.size()) + "\n   /Root 5 0 R\n>>\nstartxref\n" +
                 std::to_string(xref) + "\n%%EOF\n";
        return text_;
    }

private:
    std::string text_;
    // Starts with one element for entry 0, the head of the free list, so that an id is its own
    // index and the vector's size is the table's count.
    std::vector<long> offsets_{-1};
};

// Every object of the table is where the table says, and so is the table.
void ExpectTableTrue(const std::string& pdf)
{
    // The newline in front keeps the search from stopping at startxref, which ends in the same
    // letters.
    const std::size_t xref = pdf.rfind("\nxref\n") + 1;
    const std::size_t start = pdf.rfind("startxref\n");
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(std::stol(pdf.substr(start + 10)), static_cast<long>(xref));
    const int count = std::stoi(pdf.substr(xref + 7));
    for (int id = 1; id < count; ++id) {
        // Entry 0 starts after the line with the count, and each entry takes 20 bytes, so id 2 is
        // read 40 bytes further on. Free entries are not skipped: they would be checked at offset
        // 0 and fail, so this suits only files without gaps in their ids.
        const std::size_t entry = pdf.find('\n', xref + 5) + 1 + 20 * static_cast<std::size_t>(id);
        const std::size_t at = std::stoul(pdf.substr(entry, 10));
        const std::string head = std::to_string(id) + " 0 obj\n";
        EXPECT_EQ(pdf.compare(at, head.size(), head), 0) << "object " << id << " at " << at;
    }
}

}  // namespace

TEST(PdfContentDeflate, TheFileIsTheOneCairoWritesWhenItDeflatesItselfInAnyPieces)
{
    ASSERT_TRUE(PdfContentDeflater::ContentsLeftPlain()) << "the library asks cairo for plain contents at load";
    const std::string own = WithoutCreationDate(CairoPdf(nullptr));
    const std::string plain = CairoPdf("1");
    // At least three more filters in cairo's own file, one for each page's contents. Without this
    // check the comparisons below could pass with nothing left to deflate.
    ASSERT_GT(Count(own, "/FlateDecode"), Count(plain, "/FlateDecode") + 2) << "cairo left no contents plain";
    // 0 hands over the whole file at once and 1 splits every keyword and number between calls; the
    // others cut at random places up to their size.
    for (std::size_t largest : {std::size_t{0}, std::size_t{1}, std::size_t{17}, std::size_t{4096}, std::size_t{300000}}) {
        const Deflated d = Deflate(plain, largest, static_cast<unsigned>(largest));
        EXPECT_TRUE(d.ok) << largest;
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole files. The
        // creation date is taken out because the two files were made at different moments.
        EXPECT_TRUE(WithoutCreationDate(d.bytes) == own) << "pieces of up to " << largest << " bytes";
    }
    // A file cairo deflated itself passes as it is.
    const std::string deflated = CairoPdf(nullptr);
    const Deflated again = Deflate(deflated, 999);
    EXPECT_TRUE(again.ok);
    EXPECT_TRUE(again.bytes == deflated);
}

TEST(PdfContentDeflate, AReportsContentsAreDeflatedAtItsOwnLevelAndHoldWhatCairosDo)
{
    const std::string own = CairoPdf(nullptr);
    const std::string plain = CairoPdf("1");
    // Another level changes the deflated bytes and with them the lengths and offsets, so the file
    // cannot be compared whole. The table is checked by itself, then the skeleton, then each
    // stream.
    const Deflated d = Deflate(plain, 4096, 1, kAsTheReport);
    ASSERT_TRUE(d.ok);
    ExpectTableTrue(d.bytes);
    EXPECT_EQ(Skeleton(d.bytes), Skeleton(own));
    const std::vector<std::string> ours = Streams(d.bytes);
    const std::vector<std::string> cairos = Streams(own);
    const std::vector<std::string> leftPlain = Streams(plain);
    ASSERT_EQ(ours.size(), cairos.size());
    ASSERT_EQ(ours.size(), leftPlain.size());
    int deflatedHere = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        // A stream that is the same in both of cairo's files was not affected by the setting, so
        // the deflater has to leave it as it is. The index pairs the streams up, which is why
        // their counts are asserted first.
        if (leftPlain[i] == cairos[i]) {
            EXPECT_EQ(ours[i], cairos[i]) << "stream " << i << " cairo deflated itself passes as it is";
            continue;
        }
        ++deflatedHere;
        EXPECT_EQ(Inflate(ours[i]), Inflate(cairos[i])) << "stream " << i;
        EXPECT_EQ(Inflate(ours[i]), leftPlain[i]) << "stream " << i;
        // At the report's level, not at cairo's.
        uLongf size = compressBound(static_cast<uLong>(leftPlain[i].size()));
        std::string expected(size, '\0');
        ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(expected.data()), &size,
                            reinterpret_cast<const Bytef*>(leftPlain[i].data()), static_cast<uLong>(leftPlain[i].size()),
                            PdfContentDeflater::kReportLevel),
                  Z_OK);
        // compress2 puts the real length in size, which held the worst case until then.
        expected.resize(size);
        EXPECT_TRUE(ours[i] == expected) << "stream " << i;
    }
    // Guards against a loop that skipped every stream and so compared no deflated contents.
    EXPECT_GE(deflatedHere, 3) << "the pages' contents";
}

TEST(PdfContentDeflate, StreamsAreReadToTheirLengthWhateverTheyHold)
{
    // What ends a stream, inside the stream: only the length that follows it tells.
    const std::string tricky = "q 1 0 0 1 0 0 cm\nendstream\nendobj\n2 0 obj\n   5\nendobj\n\nendstream\nendobj\n2 0 obj\n   9";
    PdfText pdf;
    pdf.Object(1, "<< /Length 2 0 R\n   /Type /XObject\n>>\nstream\n" + tricky + "\nendstream\n");
    // The true length. The stream above holds two imitations of this object, with 5 and 9, which a
    // reader that stops at the first endstream would take instead.
    pdf.Object(2, "   " + std::to_string(tricky.size()) + "\n");
    // A stream of its own filter, and one whose dictionary gives its length: as they are.
    const std::string binary = std::string("\xff\x00\nendstream\nendobj\n", 20) + "x";
    // The data has a zero byte, so its string is built with an explicit length of 20; the x after
    // it keeps it from ending in endobj.
    pdf.Object(3, "<< /Filter /FlateDecode\n   /Length " + std::to_string(binary.size()) + "\n>>\nstream\n" + binary +
                      "\nendstream\n");
    // The same data with its length in an object of its own, like object 1, but with a filter
    // already named. Its length object 6 stands before object 5, so the ids are also out of order
    // in the file.
    pdf.Object(4, "<< /Length 6 0 R\n   /Filter /FlateDecode\n>>\nstream\n" + binary + "\nendstream\n");
    pdf.Object(6, "   " + std::to_string(binary.size()) + "\n");
    pdf.Object(5, "<< /Type /Catalog\n>>\n");
    const std::string in = pdf.Finish();

    for (std::size_t largest : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        const Deflated d = Deflate(in, largest);
        ASSERT_TRUE(d.ok) << largest;
        ExpectTableTrue(d.bytes);
        // The filter line is expected straight after the length line, ahead of the other entries,
        // as in cairo's own dictionaries.
        const std::string head = "1 0 obj\n<< /Length 2 0 R\n   /Filter /FlateDecode\n   /Type /XObject\n>>\nstream\n";
        const std::size_t at = d.bytes.find(head);
        ASSERT_NE(at, std::string::npos) << d.bytes;
        const std::size_t lengthAt = d.bytes.find("2 0 obj\n   ", at + head.size());
        const std::size_t length = std::stoul(d.bytes.substr(d.bytes.find("   ", lengthAt) + 3));
        // Exactly 18 characters have to follow the deflated data, which shows that the rewritten
        // length object gives the new size and not the plain one.
        EXPECT_EQ(d.bytes.compare(at + head.size() + length, 18, "\nendstream\nendobj\n"), 0);
        EXPECT_EQ(Inflate(d.bytes.substr(at + head.size(), length)), tricky);
        // One copy each in objects 3 and 4, byte for byte.
        EXPECT_EQ(Count(d.bytes, binary), 2) << "streams with a filter of their own are left alone";
    }
}

TEST(PdfContentDeflate, AFileItCannotFollowOrWriteFails)
{
    PdfText good;
    good.Object(1, "<< /Length 2 0 R\n>>\nstream\nBT ET\nendstream\n");
    good.Object(2, "   5\n");
    good.Object(5, "<< /Type /Catalog\n>>\n");
    const std::string file = good.Finish();
    // The whole file has to pass first, so that each failure below comes from its damage and not
    // from the sample.
    ASSERT_TRUE(Deflate(file, 0).ok);

    const std::size_t tableAt = file.find("xref\n");
    // Each case damages the good file in one way, or stands alone. The false table announces 7
    // entries, repeats the 6 real ones and adds an object 6 at offset 42, though the file has no
    // such object.
    const struct {
        const char* what;
        std::string pdf;
    } cases[] = {
        {"an object that never ends", file.substr(0, file.find("endobj\n") - 1)},
        {"a stream whose length never comes", file.substr(0, file.find("2 0 obj"))},
        {"a stream without a length", "1 0 obj\n<< /Type /XObject\n>>\nstream\nBT ET\nendstream\nendobj\n"},
        {"a table naming an object the file does not hold",
         file.substr(0, tableAt) + "xref\n0 7\n" +
             file.substr(file.find("0000000000 65535 f"), file.find("trailer") - file.find("0000000000 65535 f")) +
             "0000000042 00000 n \n" + file.substr(file.find("trailer"))},
        {"no table", file.substr(0, tableAt)},
    };
    for (const auto& c : cases) EXPECT_FALSE(Deflate(c.pdf, 0).ok) << c.what;

    // A disk that is full.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Without a buffer each write reaches the device and fails at once; otherwise small writes
    // would seem to succeed until a flush. This has to be set before anything else is done with
    // the stream.
    std::setvbuf(full, nullptr, _IONBF, 0);
    {
        PdfContentDeflater deflater(full);
        const std::string plain = CairoPdf("1");
        bool written = true;
        for (std::size_t at = 0; at < plain.size() && written; at += 8192)
            written = deflater.Write(reinterpret_cast<const unsigned char*>(plain.data() + at),
                                     std::min<std::size_t>(8192, plain.size() - at));
        // The error may show in a later Write or only in Finish, so the test accepts either but
        // not success in both.
        EXPECT_FALSE(written && deflater.Finish());
    }
    std::fclose(full);
}
