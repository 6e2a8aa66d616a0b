// The PDF file as cairo writes it, with the page contents it left plain deflated on a thread of
// their own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

namespace Generator {

// cairo's PDF writer deflates a page's contents on the drawing thread when the page is finished,
// and a chart page of a long survey is megabytes of path: the deflating was a quarter of making
// a report. With CAIRO_DEBUG_PDF set cairo leaves those streams plain; this writer takes the
// file as cairo writes it, deflates every stream cairo left plain on a thread of its own, as the
// stream comes, and writes the file cairo would have written had it deflated them itself: at
// cairo's own zlib level byte for byte, at another with those streams' bytes alone different;
// "/Filter /FlateDecode" where cairo puts it, the stream's length object and every
// cross-reference offset moved along. Streams that carry a filter of their own (pictures, font
// subsets) pass as they are.
//
// Write is called on the drawing thread (cairo's write callback), Finish once cairo has
// finished the surface. A file this writer cannot follow is not guessed at: Finish then answers
// false, as for a write error.
class PdfContentDeflater {
public:
    // A chart page's contents are megabytes of coordinates, and zlib's default level (cairo's
    // own) spends on them over three times the time of level 4 to make them 5 % smaller: the
    // report's pages are deflated at level 4. Z_DEFAULT_COMPRESSION writes cairo's bytes.
    static constexpr int kReportLevel = 4;

    explicit PdfContentDeflater(std::FILE* out, int level = kReportLevel);
    // Stops the deflating thread; what was not written yet is dropped.
    ~PdfContentDeflater();
    PdfContentDeflater(const PdfContentDeflater&) = delete;
    PdfContentDeflater& operator=(const PdfContentDeflater&) = delete;

    // False once anything went wrong (cairo then stops writing).
    bool Write(const unsigned char* data, std::size_t length);
    // Writes everything still held and waits for it; false on any failure.
    bool Finish();
    // After Finish: the system's error number of the write that failed; 0 when none did (the
    // failure, if any, was in the file cairo wrote).
    int Error() const;

    // Whether cairo's PDF surfaces made from now on leave page contents plain for this writer:
    // this library asked for it when it was loaded, and the variable is still set. A value
    // someone set before that is theirs (cairo's own debugging) and is left alone.
    static bool ContentsLeftPlain();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Generator
