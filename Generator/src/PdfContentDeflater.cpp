// cairo's PDF file with its plain page contents deflated on a thread of their own.
#include "Generator/PdfContentDeflater.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Generator {

namespace {

constexpr const char* kPlainVariable = "CAIRO_DEBUG_PDF";
// Set beside it by the process that asked, so that the programs it starts, which inherit both,
// tell the setting from one of their user's and deflate their PDFs as well.
constexpr const char* kAskedByUs = "VESK_DEFLATES_PDF_CONTENTS";
bool gAskedForPlain = false;

// At load, before the program starts a thread: setenv beside another thread's getenv is not safe.
[[gnu::constructor]] void AskForPlainContents()
{
    const char* plain = std::getenv(kPlainVariable);
    const char* asked = std::getenv(kAskedByUs);
    if (plain != nullptr) {
        gAskedForPlain = asked != nullptr && std::strcmp(plain, "1") == 0 && std::strcmp(asked, "1") == 0;
        return;
    }
    gAskedForPlain = setenv(kAskedByUs, "1", 1) == 0 && setenv(kPlainVariable, "1", 0) == 0;
}

// What ends every stream cairo writes, and (for a stream whose length is an object of its own)
// what follows it: that object.
constexpr std::string_view kStreamEnd = "\nendstream\nendobj\n";
constexpr std::string_view kFilter = "   /Filter /FlateDecode\n";
// The drawing thread parses what cairo wrote once this much has come in.
constexpr std::size_t kParseBlock = 256 * 1024;
// At most this much waits for the deflating thread before the drawing thread waits for it.
constexpr std::size_t kMaxQueued = 32 * 1024 * 1024;

enum class TaskKind : std::uint8_t {
    Bytes,         // written as they are
    Object,        // the object `id` begins here
    BeginDeflate,  // a stream to deflate begins
    Deflate,       // its data
    EndDeflate,    // it ends; its length is object `id`
    Tail,          // the cross-reference table and the trailer
};

struct Task {
    TaskKind kind;
    long long id = 0;
    std::string bytes;
};

enum class Match { Yes, No, NeedMore };

// Whether `s` begins with `expected`, or could once more has come.
Match StartsWith(std::string_view s, std::string_view expected)
{
    const std::size_t n = std::min(s.size(), expected.size());
    if (s.compare(0, n, expected.substr(0, n)) != 0) return Match::No;
    return n == expected.size() ? Match::Yes : Match::NeedMore;
}

// A decimal number up to the first byte after it; `end` gets that byte's index.
bool ReadNumber(std::string_view s, std::size_t from, long long& value, std::size_t& end)
{
    if (from >= s.size()) return false;
    const char* first = s.data() + from;
    const char* last = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || *first < '0' || *first > '9') return false;
    end = static_cast<std::size_t>(ptr - s.data());
    return true;
}

// "<id> 0 obj\n" followed by "   <n>\nendobj\n": the length object cairo writes after a stream.
Match LengthObject(std::string_view s, long long id, long long& length)
{
    const std::string head = std::to_string(id) + " 0 obj\n   ";
    if (const Match m = StartsWith(s, head); m != Match::Yes) return m;
    const std::size_t digits = head.size();
    std::size_t i = digits;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - digits < 19) ++i;
    if (i == s.size()) return Match::NeedMore;
    if (i == digits || s[i] != '\n' || !ReadNumber(s, digits, length, i)) return Match::No;
    return StartsWith(s.substr(i + 1), "endobj\n");
}

// The "N 0 obj\n" line that opens an object.
bool ObjectLine(std::string_view line, long long& id)
{
    constexpr std::string_view kTail = " 0 obj\n";
    if (line.size() <= kTail.size() || line.substr(line.size() - kTail.size()) != kTail) return false;
    std::size_t end = 0;
    return ReadNumber(line, 0, id, end) && end == line.size() - kTail.size();
}

}  // namespace

bool PdfContentDeflater::ContentsLeftPlain() { return gAskedForPlain && std::getenv(kPlainVariable) != nullptr; }

struct PdfContentDeflater::Impl {
    // ---- The drawing thread: what cairo wrote, taken apart ----
    enum class State { Top, Header, Stream, Tail };
    std::string in;
    std::size_t pos = 0;  // `in` is parsed up to here
    State state = State::Top;
    std::string header;  // an object's lines until its "stream" or "endobj"
    bool deflating = false;
    long long lengthId = -1;    // the stream's length object, or
    long long directLeft = -1;  // the bytes left of a stream whose length its dictionary gives
    long long streamBytes = 0;  // the stream's bytes so far
    std::size_t scanFrom = 0;   // where the search for the stream's end goes on
    std::vector<Task> made;     // tasks of this parse, handed over at its end
    bool parseFailed = false;

    // ---- Between the threads ----
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable room;
    std::vector<Task> queue;
    std::size_t queued = 0;
    bool finishing = false;
    bool stopping = false;
    std::atomic<bool> failed{false};  // set by the deflating thread

    // ---- The deflating thread ----
    std::FILE* out;
    int level;  // zlib's compression level for the streams deflated here
    long long offset = 0;  // bytes written
    std::vector<long long> offsets;
    z_stream zs{};
    bool zsOpen = false;
    long long deflated = 0;
    std::vector<unsigned char> zbuffer = std::vector<unsigned char>(64 * 1024);
    bool writeFailed = false;
    int writeError = 0;  // errno of the write that failed
    std::thread worker;

    Impl(std::FILE* file, int compression) : out(file), level(compression) { worker = std::thread([this] { Run(); }); }

    ~Impl()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        work.notify_all();
        room.notify_all();
        if (worker.joinable()) worker.join();
        if (zsOpen) deflateEnd(&zs);
    }

    // ---- Parsing ----
    void Emit(TaskKind kind, std::string_view bytes, long long id = 0)
    {
        if (bytes.empty() && (kind == TaskKind::Bytes || kind == TaskKind::Deflate)) return;
        if (!made.empty() && made.back().kind == kind && (kind == TaskKind::Bytes || kind == TaskKind::Deflate)) {
            made.back().bytes.append(bytes);
            return;
        }
        made.push_back(Task{kind, id, std::string(bytes)});
    }

    void StartStream()
    {
        // The dictionary cairo opens a stream with: "<< /Length K 0 R\n" when the length follows
        // the stream as an object of its own, "/Length n" inside it otherwise.
        const std::size_t objectLineEnd = header.find('\n') + 1;
        const std::size_t at = header.find("/Length ");
        long long length = -1;
        std::size_t end = 0;
        if (at == std::string::npos || !ReadNumber(header, at + 8, length, end)) {
            parseFailed = true;
            return;
        }
        const bool indirect = header.compare(end, 4, " 0 R") == 0;
        lengthId = indirect ? length : -1;
        directLeft = indirect ? -1 : length;
        const std::string first = "<< /Length " + std::to_string(length) + " 0 R\n";
        deflating = indirect && header.compare(objectLineEnd, first.size(), first) == 0 &&
                    header.find("/Filter") == std::string::npos;
        if (deflating) {
            const std::size_t split = objectLineEnd + first.size();
            Emit(TaskKind::Bytes, std::string_view(header).substr(0, split));
            Emit(TaskKind::Bytes, kFilter);
            Emit(TaskKind::Bytes, std::string_view(header).substr(split));
            Emit(TaskKind::BeginDeflate, {});
        } else {
            Emit(TaskKind::Bytes, header);
        }
        header.clear();
        streamBytes = 0;
        scanFrom = pos;
        state = State::Stream;
    }

    void EmitData(std::size_t upto)
    {
        Emit(deflating ? TaskKind::Deflate : TaskKind::Bytes, std::string_view(in).substr(pos, upto - pos));
        streamBytes += static_cast<long long>(upto - pos);
        pos = upto;
    }

    // One step through a stream's data; false when more must come first.
    bool StreamStep(bool final)
    {
        const std::size_t size = in.size();
        if (directLeft >= 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<long long>(directLeft, static_cast<long long>(size - pos)));
            EmitData(pos + n);
            directLeft -= static_cast<long long>(n);
            if (directLeft > 0) {
                parseFailed = parseFailed || final;
                return false;
            }
            state = State::Top;
            return true;
        }
        const std::size_t from = std::max(scanFrom, pos);
        const void* hit = from < size ? memmem(in.data() + from, size - from, kStreamEnd.data(), kStreamEnd.size()) : nullptr;
        if (hit == nullptr) {
            // The end may have begun in the last bytes.
            const std::size_t keep = kStreamEnd.size() - 1;
            EmitData(size > pos + keep ? size - keep : pos);
            scanFrom = pos;
            parseFailed = parseFailed || final;
            return false;
        }
        const std::size_t p = static_cast<std::size_t>(static_cast<const char*>(hit) - in.data());
        const std::size_t after = p + kStreamEnd.size();
        long long length = -1;
        const Match m = LengthObject(std::string_view(in).substr(after), lengthId, length);
        if (m == Match::NeedMore) {
            EmitData(p);
            scanFrom = p;
            parseFailed = parseFailed || final;
            return false;
        }
        if (m == Match::No || length != streamBytes + static_cast<long long>(p - pos)) {
            scanFrom = p + 1;  // the stream's own bytes
            return true;
        }
        EmitData(p);
        state = State::Top;
        if (deflating) {
            // The end, the length object and its place are the deflating thread's to write.
            Emit(TaskKind::EndDeflate, {}, lengthId);
            pos = std::string_view(in).find("endobj\n", after) + 7;
        }
        // A stream left as it is ends as cairo wrote it, parsed as any other lines.
        return true;
    }

    void Parse(bool final)
    {
        while (!parseFailed) {
            if (state == State::Stream) {
                if (!StreamStep(final)) break;
                continue;
            }
            if (state == State::Tail) {
                if (!final) break;
                Emit(TaskKind::Tail, std::string_view(in).substr(pos));
                pos = in.size();
                break;
            }
            const char* start = in.data() + pos;
            const void* nl = pos < in.size() ? std::memchr(start, '\n', in.size() - pos) : nullptr;
            if (nl == nullptr) {
                // Only an object left unfinished is a file this cannot follow.
                if (final && state == State::Header) parseFailed = true;
                if (final && state == State::Top) {
                    Emit(TaskKind::Bytes, std::string_view(in).substr(pos));
                    pos = in.size();
                }
                break;
            }
            const std::string_view line(start, static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1);
            pos += line.size();
            long long id = 0;
            if (state == State::Top) {
                if (ObjectLine(line, id)) {
                    Emit(TaskKind::Object, {}, id);
                    header.assign(line);
                    state = State::Header;
                } else if (line == "xref\n") {
                    pos -= line.size();
                    state = State::Tail;
                } else {
                    Emit(TaskKind::Bytes, line);
                }
            } else {
                header.append(line);
                if (line == "endobj\n") {
                    Emit(TaskKind::Bytes, header);
                    header.clear();
                    state = State::Top;
                } else if (line == "stream\n") {
                    StartStream();
                }
            }
        }
        in.erase(0, pos);
        scanFrom -= std::min(scanFrom, pos);
        pos = 0;
        HandOver();
    }

    void HandOver()
    {
        if (made.empty()) return;
        std::size_t bytes = 0;
        for (const Task& t : made) bytes += t.bytes.size();
        std::unique_lock<std::mutex> lock(mutex);
        room.wait(lock, [&] { return queued == 0 || queued + bytes <= kMaxQueued || failed || stopping; });
        for (Task& t : made) queue.push_back(std::move(t));
        queued += bytes;
        made.clear();
        lock.unlock();
        work.notify_one();
    }

    // ---- Deflating and writing ----
    void Run()
    {
        std::vector<Task> batch;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                work.wait(lock, [&] { return !queue.empty() || finishing || stopping; });
                if (stopping || (queue.empty() && finishing)) return;
                batch.swap(queue);
                queued = 0;
            }
            room.notify_all();
            for (Task& t : batch) {
                if (!writeFailed) Do(t);
            }
            batch.clear();
            if (writeFailed) {
                std::lock_guard<std::mutex> lock(mutex);
                failed = true;
                room.notify_all();
            }
        }
    }

    void Put(const void* data, std::size_t n)
    {
        if (n == 0 || writeFailed) return;
        writeFailed = std::fwrite(data, 1, n, out) != n;
        if (writeFailed) writeError = errno;
        offset += static_cast<long long>(n);
    }
    void Put(std::string_view s) { Put(s.data(), s.size()); }

    void Deflate(std::string_view data, int flush)
    {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        zs.avail_in = static_cast<uInt>(data.size());
        for (;;) {
            zs.next_out = zbuffer.data();
            zs.avail_out = static_cast<uInt>(zbuffer.size());
            const int rc = deflate(&zs, flush);
            if (rc == Z_STREAM_ERROR) {
                writeFailed = true;
                return;
            }
            const std::size_t produced = zbuffer.size() - zs.avail_out;
            Put(zbuffer.data(), produced);
            deflated += static_cast<long long>(produced);
            if (flush == Z_FINISH ? rc == Z_STREAM_END : zs.avail_in == 0 && zs.avail_out != 0) return;
        }
    }

    void Do(Task& t)
    {
        switch (t.kind) {
        case TaskKind::Bytes:
            Put(t.bytes);
            break;
        case TaskKind::Object:
            SetOffset(t.id);
            break;
        case TaskKind::BeginDeflate:
            zs = z_stream{};
            zsOpen = deflateInit(&zs, level) == Z_OK;
            writeFailed = writeFailed || !zsOpen;
            deflated = 0;
            break;
        case TaskKind::Deflate:
            // zlib counts in 32 bits.
            for (std::size_t at = 0; at < t.bytes.size() && !writeFailed; at += 1u << 30)
                Deflate(std::string_view(t.bytes).substr(at, 1u << 30), Z_NO_FLUSH);
            break;
        case TaskKind::EndDeflate:
            Deflate({}, Z_FINISH);
            deflateEnd(&zs);
            zsOpen = false;
            Put(kStreamEnd);
            SetOffset(t.id);
            Put(std::to_string(t.id) + " 0 obj\n   " + std::to_string(deflated) + "\nendobj\n");
            break;
        case TaskKind::Tail:
            WriteTail(t.bytes);
            break;
        }
    }

    void SetOffset(long long id)
    {
        if (id >= static_cast<long long>(offsets.size())) offsets.resize(static_cast<std::size_t>(id) + 1, -1);
        offsets[static_cast<std::size_t>(id)] = offset;
    }

    // "xref\n0 N\n", N entries of 20 bytes, then the trailer and "startxref\n<offset>\n%%EOF\n":
    // every offset is where the object now begins.
    void WriteTail(std::string& tail)
    {
        const long long xref = offset;
        std::size_t i = 0;
        long long first = -1;
        long long count = -1;
        std::size_t end = 0;
        bool ok = tail.compare(0, 5, "xref\n") == 0 && ReadNumber(tail, 5, first, end) && first == 0 &&
                  end < tail.size() && tail[end] == ' ' && ReadNumber(tail, end + 1, count, i) && i < tail.size() &&
                  tail[i] == '\n';
        ++i;
        for (long long k = 0; ok && k < count; ++k, i += 20) {
            ok = i + 20 <= tail.size() && tail[i + 19] == '\n';
            if (!ok || tail[i + 17] != 'n') continue;
            const long long at = k < static_cast<long long>(offsets.size()) ? offsets[static_cast<std::size_t>(k)] : -1;
            char digits[16];
            ok = at >= 0 && std::snprintf(digits, sizeof digits, "%010lld", at) == 10;
            if (ok) std::memcpy(tail.data() + i, digits, 10);
        }
        const std::size_t start = ok ? tail.find("startxref\n", i) : std::string::npos;
        long long old = 0;
        ok = ok && start != std::string::npos && ReadNumber(tail, start + 10, old, end);
        if (!ok) {
            writeFailed = true;
            return;
        }
        tail.replace(start + 10, end - (start + 10), std::to_string(xref));
        Put(tail);
    }
};

PdfContentDeflater::PdfContentDeflater(std::FILE* out, int level) : impl_(std::make_unique<Impl>(out, level)) {}

PdfContentDeflater::~PdfContentDeflater() = default;

bool PdfContentDeflater::Write(const unsigned char* data, std::size_t length)
{
    Impl& d = *impl_;
    if (d.parseFailed || d.failed.load(std::memory_order_relaxed)) return false;
    d.in.append(reinterpret_cast<const char*>(data), length);
    if (d.in.size() >= kParseBlock) d.Parse(false);
    return !d.parseFailed;
}

bool PdfContentDeflater::Finish()
{
    Impl& d = *impl_;
    if (!d.parseFailed) d.Parse(true);
    {
        std::lock_guard<std::mutex> lock(d.mutex);
        d.finishing = true;
    }
    d.work.notify_all();
    if (d.worker.joinable()) d.worker.join();
    return !d.parseFailed && !d.writeFailed && d.state == Impl::State::Tail && d.in.empty();
}

int PdfContentDeflater::Error() const { return impl_->writeError; }

}  // namespace Generator
