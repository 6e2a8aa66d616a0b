// Slice reader: opens one history file and reads it item by item, with messages and batches.
#include "reader/quvo_reader.h"

#include "format/quvo_try.h"
#include "reader/quvo_file_identity.h"
#include "reader/quvo_fileset.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "format/read_limit.h"
#include "platform/unique_fd.h"

namespace duskel {
namespace {

constexpr int64_t kFirstWindow = 512;
constexpr int64_t kFirstMargin = 480;

bool IsBatchType(int t)
{
    return t == kRecBatchStart || t == kRecBatchEnd || t == kRecBatchRecord || t == kRecBatchPhase;
}

}  // namespace

void QuvoSlice::Shift(double x)
{
    shift += x;
    if (start != kTicksUnsetStart) start += x;
    if (earliest != kTicksUnsetStart) earliest += x;
    if (end != kTicksUnsetEnd) end += x;
    if (endWithGap != kTicksUnsetEnd) endWithGap += x;
    if (openingBatch) {
        if (openingBatch->time != kTicksUnsetStart) openingBatch->time += x;
        if (openingBatch->tixhead != kTicksUnsetStart) openingBatch->tixhead += x;
    }
}

QuvoReader::QuvoReader(bool gapOption) : gapOption_(gapOption) {}

QuvoReader::~QuvoReader()
{
    Close();
}

void QuvoReader::SetDefinitions(std::shared_ptr<QuvoGroupDef> def, std::shared_ptr<QuvoHistHeader> hist)
{
    def_ = std::move(def);
    hist_ = std::move(hist);
}

void QuvoReader::Close()
{
    file_.reset();
    attached_ = false;
    size_ = 0;
    identity_ = 0;
    blocks_.clear();
    chainBuilt_ = false;
    current_ = kNoBlock;
    stream_.Clear();
    statesReady_ = false;
    startPending_ = endPending_ = false;
}

int QuvoReader::OpenFile()
{
    QuvoSlice& s = *slice_;
    switch (s.status) {
    case kSliceUnopenable:
    case kSliceNoAnswer: return kQuvoFileError;
    case kSlicePremature: return kQuvoEndOfData;
    case kSliceMalformed: return kQuvoMalformed;
    default: break;
    }
    int64_t size = 0;
    identity_ = 0;
    if (s.memory != nullptr) {
        stream_.SetMemory(s.memory, s.memorySize);
        size = static_cast<int64_t>(s.memorySize);
    } else {
        // Only a regular file is read, and its opening never waits: a pipe or a device named like
        // a history file would otherwise block the open (and with it every later request of the
        // library, which waits on this one) until something writes to it, which may be never.
        // Such a file is one the reader cannot open, and is named as one.
        // A folder on a share that stopped answering holds up an open as it does a read: the open
        // runs under the read time limit too, and a file it holds up is one that cannot be opened.
        struct Opened {
            platform::UniqueFd fd;
            struct stat st {};
        };
        std::shared_ptr<Opened> opened;
        try {
            opened = std::make_shared<Opened>();
        } catch (const std::bad_alloc&) {
            return kQuvoNoMemory;
        }
        const std::string path = s.path;
        const LimitedCall call = RunWithinReadLimit(path, [opened, path] {
            platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
            if (!fd) return;
            if (::fstat(fd.get(), &opened->st) != 0 || !S_ISREG(opened->st.st_mode)) return;
            const int flags = ::fcntl(fd.get(), F_GETFL);
            if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return;
            opened->fd = std::move(fd);
        });
        if (call != LimitedCall::Done) {
            // Passed over as a file that cannot be opened, named as one that did not answer, and
            // tried again when the set is built again.
            s.status = kSliceNoAnswer;
            return kQuvoFileError;
        }
        if (!opened->fd) return kQuvoFileError;
        const struct stat st = opened->st;
        platform::UniqueFd fd = std::move(opened->fd);
        file_.reset(::fdopen(fd.get(), "rb"));
        if (!file_) return kQuvoFileError;
        static_cast<void>(fd.release());  // the C file owns it now
        stream_.SetFile(file_.get(), s.path);
        // The size from its status: seeking the C file to its end would also read its last block
        // into a buffer of the file's own, which the stream never uses.
        size = static_cast<int64_t>(st.st_size);
        if (size < 0) size = 0;
        // Taken before any byte is read: a write while the file is read leaves the index's
        // entry under a status the file no longer has, so the entry is never taken for it.
        identity_ = FileIdentity(st);
    }
    s.fileSize = size;
    s.openedSize = size;
    size_ = size;
    QUVO_TRY(stream_.Init(kFirstWindow, size, kFirstMargin));
    attached_ = true;
    return kQuvoOk;
}

int QuvoReader::Attach(QuvoSlice& slice)
{
    Close();
    slice_ = &slice;
    if (slice.segment != nullptr) {
        def_ = slice.segment->groupDef;
        if (slice.segment->set != nullptr) hist_ = slice.segment->set->hist;
    }
    return OpenFile();
}

int QuvoReader::ReadStart()
{
    QuvoSlice& s = *slice_;
    QUVO_TRY(stream_.LoadWindow(std::min(kFirstWindow, size_), 0, false));
    QUVO_TRY(ReadStartHeader(stream_, s.startHeader));
    s.start = s.startHeader.startTix + s.shift;
    s.historyByte = static_cast<int32_t>(s.startHeader.historyByte & 0xFF);
    start_ = s.start;
    earliest_ = s.earliest == kTicksUnsetStart ? s.start : s.earliest;
    return kQuvoOk;
}

int QuvoReader::TypeAt(int64_t offset, int& type)
{
    current_ = kNoBlock;  // the window no longer holds a block
    stream_.SetMargin(0);
    QUVO_TRY(stream_.LoadWindow(std::min<int64_t>(kFirstWindow, size_ - offset), offset, false));
    return stream_.ReadToken(type);
}

int QuvoReader::ReadReadingFieldsAt(int64_t offset)
{
    int type = 0;
    QUVO_TRY(TypeAt(offset, type));
    if (type != kRecReading) return kQuvoMalformed;
    int32_t back = 0;
    double t = 0;
    QUVO_TRY(stream_.ReadVarint32(back));
    QUVO_TRY(stream_.ReadVarint56(t));
    if (back <= 0 || back > offset) return kQuvoMalformed;
    return kQuvoOk;
}

int QuvoReader::FrameEndHeaderAt(int64_t offset)
{
    // Read token by token like the start header, but closed with a checksum as every record is.
    // A header that fails it where the data ends is as good as one not written whole: the file
    // is read to its last reading, as one the recorder did not close.
    current_ = kNoBlock;  // the window no longer holds a block
    stream_.SetMargin(0);
    QUVO_TRY(stream_.LoadWindow(std::min<int64_t>(kFirstWindow, size_ - offset), offset, false));
    stream_.SetAnchor(static_cast<std::size_t>(offset - stream_.WindowOffset()));
    const bool more = stream_.WindowOffset() + static_cast<int64_t>(stream_.DataEnd()) < size_;
    return stream_.FrameForward(more);
}

int QuvoReader::FindEnd()
{
    QuvoSlice& s = *slice_;
    const int version = s.Version();
    s.lastReading = -1;
    s.lastMessage = 0;
    s.lastBatch = 0;
    s.endHeaderRead = false;
    const int64_t size = size_;
    int64_t from = size;
    for (;;) {
        stream_.SetMargin(kFirstMargin);
        QUVO_TRY(stream_.LoadWindow(std::min(kFirstWindow, size), from, false));
        const int64_t off = stream_.FindBackward(kMaskEndOrReading);
        if (off < 0) return kQuvoEndOfData;
        int type = 0;
        QUVO_TRY(TypeAt(off, type));
        if (type == kRecReading) {
            const int rc = ReadReadingFieldsAt(off);
            if (rc == kQuvoEndOfData) {
                // Still being written: the file counts up to this record.
                s.fileSize = off;
                size_ = off;
                from = off;
                continue;
            }
            QUVO_TRY(rc);
            s.lastReading = off;
            return kQuvoOk;
        }
        QuvoEndHeader eh;
        int rc = ReadEndHeaderFields(stream_, version, eh);
        if (rc == kQuvoOk && eh.endTime < s.startHeader.startTix) rc = kQuvoEndOfData;
        // The fields alone cannot tell a worn bit: an end time moved hours on still reads, and
        // the files after this one would then seem to start before it ends. Its checksum can.
        if (rc == kQuvoOk) rc = FrameEndHeaderAt(off);
        if (rc == kQuvoEndOfData) {  // unusable: look further back
            from = off;
            continue;
        }
        QUVO_TRY(rc);
        // The back-offset must move strictly back and land on a reading record.
        if (eh.backOffset <= 0 || eh.backOffset > off) return kQuvoMalformed;
        const int64_t rd = off - eh.backOffset;
        QUVO_TRY(ReadReadingFieldsAt(rd));
        if (version >= 34 && eh.messageBackOffset != 0) {
            if (eh.messageBackOffset < 0 || eh.messageBackOffset >= off) return kQuvoMalformed;
            QUVO_TRY(TypeAt(off - eh.messageBackOffset, type));
            if (type != kRecMessage) return kQuvoMalformed;
            s.lastMessage = off - eh.messageBackOffset;
        }
        if (version >= 64 && eh.batchBackOffset != 0) {
            if (eh.batchBackOffset < 0 || eh.batchBackOffset >= off) return kQuvoMalformed;
            QUVO_TRY(TypeAt(off - eh.batchBackOffset, type));
            if (!IsBatchType(type)) return kQuvoMalformed;
            s.lastBatch = off - eh.batchBackOffset;
        }
        s.endHeader = eh;
        s.endPos = off;
        s.lastReading = rd;
        s.endHeaderRead = true;
        s.end = eh.endTime + s.shift;
        if (version >= 35) s.historyByte = eh.endByte & 0xFF;
        return kQuvoOk;
    }
}

int QuvoReader::OpenAndScan(QuvoSlice& slice, bool scan, QuvoHeaderCache* index)
{
    if (index != nullptr && !scan && LoadFromIndex(slice, *index) == kQuvoOk) return kQuvoOk;
    QUVO_TRY(Attach(slice));
    QuvoSlice& s = *slice_;
    const int64_t fileId = index != nullptr ? index->GetFileId(s.path) : -1;
    QUVO_TRY(ReadStart());
    if (index != nullptr && fileId >= 0) index->StoreStartHeader(fileId, s.startHeader);
    QUVO_TRY(FindEnd());
    const int version = s.Version();
    const int64_t size = size_;
    if (version >= 34 && s.lastMessage == 0) {
        int64_t from = size;
        for (;;) {
            stream_.SetMargin(kFirstMargin);
            QUVO_TRY(stream_.LoadWindow(std::min(kFirstWindow, size), from, false));
            const int64_t off = stream_.FindBackward(kMaskMessages);
            if (off < 0) break;
            int type = 0;
            QUVO_TRY(TypeAt(off, type));
            if (type == kRecMessage) {
                s.lastMessage = off;
                break;
            }
            int32_t back = 0;
            int rc = stream_.ReadVarint32(back);
            if (rc == kQuvoEndOfData) {  // a pointer still being written
                from = off;
                continue;
            }
            QUVO_TRY(rc);
            // A pointer always points back at a message: 0 would land on the pointer itself.
            if (back <= 0 || back >= off) return kQuvoMalformed;
            QUVO_TRY(TypeAt(off - back, type));
            if (type != kRecMessage) return kQuvoMalformed;
            s.lastMessage = off - back;
            break;
        }
    }
    if (version >= 64 && s.lastBatch == 0) {
        stream_.SetMargin(kFirstMargin);
        QUVO_TRY(stream_.LoadWindow(std::min(kFirstWindow, size), size, false));
        const int64_t off = stream_.FindBackward(kMaskBatches);
        if (off > 0) s.lastBatch = off;
    }
    if (!def_) QUVO_TRY(ReadDefinitions(index, fileId));
    if (scan) QUVO_TRY(ReadOpeningBatch());
    if (!s.endHeaderRead) {
        QUVO_TRY(FindLiveEnd());
        return CheckFirstReading();
    }
    QUVO_TRY(CheckEndAgainstReadings());
    // Past the end header, data that ends inside the first reading record is damage too.
    const int first = CheckFirstReading();
    QUVO_TRY(first == kQuvoEndOfData ? kQuvoMalformed : first);
    // Kept only once the file agrees with it: the index answers later openings without the file.
    if (index != nullptr && fileId >= 0 && identity_ != 0)
        index->StoreEndHeader(fileId, s.endPos, s.lastReading, s.endHeader, identity_);
    return kQuvoOk;
}

int QuvoReader::ReadDefinitions(QuvoHeaderCache* index, int64_t fileId)
{
    QUVO_TRY(BuildBlockChain());
    const int version = slice_->Version();
    std::shared_ptr<QuvoHistHeader> hist = hist_;
    QUVO_TRY(LoadBlock(kHeadStretch));
    if (!hist) {
        try {
            hist = std::make_shared<QuvoHistHeader>();
        } catch (const std::bad_alloc&) {
            return kQuvoNoMemory;
        }
        QUVO_TRY(FindRecord(kRecHistoryHeader, kRecHistoryHeader));
        QUVO_TRY(DecodeHistHeader(stream_, *hist));
        stream_.SetAnchor(stream_.RecordEnd());
        if (index != nullptr && fileId >= 0) index->StoreHistoryHeader(fileId, *hist);
    }
    std::shared_ptr<QuvoGroupDef> def;
    try {
        def = std::make_shared<QuvoGroupDef>();
    } catch (const std::bad_alloc&) {
        return kQuvoNoMemory;
    }
    QUVO_TRY(FindRecord(kRecSegmentHeader, kRecSegmentHeader));
    QUVO_TRY(DecodeSegHeader(stream_, version, *hist, *def));
    stream_.SetAnchor(stream_.RecordEnd());
    for (auto& point : def->points) {
        QUVO_TRY(FindRecord(kRecPointHeaderFirst, kRecPointHeaderLast));
        QUVO_TRY(DecodePointHeader(stream_, version, point));
        stream_.SetAnchor(stream_.RecordEnd());
    }
    if (index != nullptr && fileId >= 0) index->StoreSegmentHeader(fileId, *def);
    hist_ = hist;
    def_ = def;
    if (slice_->segment != nullptr) {
        slice_->segment->groupDef = def;
        if (slice_->segment->set != nullptr && !slice_->segment->set->hist) slice_->segment->set->hist = hist;
    }
    return kQuvoOk;
}

int QuvoReader::ReadOpeningBatch()
{
    QUVO_TRY(BuildBlockChain());
    QUVO_TRY(LoadBlock(kHeadStretch));
    current_ = kHeadStretch;
    int rc = FindRecord(kRecBatchRecord, kRecBatchRecord);
    if (rc == kQuvoEndOfData) return kQuvoOk;  // none in the head stretch
    QUVO_TRY(rc);
    std::unique_ptr<QuvoBatchItem> b;
    try {
        b = std::make_unique<QuvoBatchItem>();
    } catch (const std::bad_alloc&) {
        return kQuvoNoMemory;
    }
    const double savedTarget = batchTarget_;
    batchTarget_ = kTicksUnsetEnd;
    earliest_ = slice_->earliest == kTicksUnsetStart ? slice_->start : slice_->earliest;
    int out = kStepGoOn;
    rc = ParseBatch(out, *b, true, 0);
    batchTarget_ = savedTarget;
    QUVO_TRY(rc);
    slice_->openingBatch = std::move(b);
    return kQuvoOk;
}

// Every field of the framed reading record, the state included, decoded and dropped. Only
// while opening: the point state is set up again when the reader is prepared.
int QuvoReader::ReadReadingPayload()
{
    int32_t back = 0;
    double t = 0, interval = 0, lag = 0;
    QUVO_TRY(stream_.Varint32(back));
    QUVO_TRY(stream_.Varint56(t));
    QUVO_TRY(stream_.Varint56(interval));
    QUVO_TRY(stream_.Varint56(lag));
    if (!def_) return kQuvoOk;
    statesReady_ = false;
    QUVO_TRY(states_.Setup(*def_));
    return states_.ReadSnapshot(stream_, nullptr);
}

int QuvoReader::LastReadingTime(double& time)
{
    // Read forward from the loaded last block's reading record to the end of the data, without
    // values.
    QuvoItem temp;
    QuvoItem* savedItem = item_;
    const bool savedValues = valuesWanted_, savedMessages = messagesWanted_, savedBatches = batchesWanted_;
    const bool savedCounting = counting_;
    item_ = &temp;
    valuesWanted_ = messagesWanted_ = batchesWanted_ = counting_ = false;
    int rc = ReadReading();
    while (rc == kQuvoOk) {
        int out = kStepGoOn;
        rc = ReadForward(out, true, 0);
    }
    item_ = savedItem;
    valuesWanted_ = savedValues;
    messagesWanted_ = savedMessages;
    batchesWanted_ = savedBatches;
    counting_ = savedCounting;
    if (rc != kQuvoEndOfData) return rc;
    time = temp.time;
    return kQuvoOk;
}

int QuvoReader::CheckEndAgainstReadings()
{
    // The start time is the one field of a file no checksum covers, and every reading's time
    // counts from it, while the end header's time does not: a start damaged by a minute or an
    // hour moves every reading by as much and leaves the file agreeing with itself nowhere else.
    // The recorder writes its end header at its last reading or later: a recorder paused before the
    // end of a file closes it when it goes on in the next file, or when it is stopped, so nothing
    // bounds the end but the next file's start. A last reading after the end is what no recorder
    // writes: the file's times cannot be trusted.
    QuvoSlice& s = *slice_;
    // Damage among the readings before the end header (a broken block chain, a record that does
    // not frame) is met where it lies, once the readings before it have been read.
    const auto metLater = [](int rc) { return rc == kQuvoMalformed || rc == kQuvoEndOfData ? kQuvoOk : rc; };
    if (const int rc = BuildBlockChain(); rc != kQuvoOk) return metLater(rc);
    if (blocks_.empty()) return kQuvoOk;
    if (const int rc = LoadBlock(static_cast<int>(blocks_.size()) - 1); rc != kQuvoOk) return metLater(rc);
    double last = 0;
    const int rc = LastReadingTime(last);
    if (rc == kQuvoMalformed || rc == kQuvoEndOfData) {
        // An end header that does not frame (bytes that are no records after it) leaves nothing
        // to read up to: the file is named now, not the next one the read would stop before.
        const int64_t at = blocks_.back().offset + static_cast<int64_t>(stream_.Anchor());
        return at >= s.endPos ? kQuvoMalformed : kQuvoOk;
    }
    QUVO_TRY(rc);
    if (last > s.end) return kQuvoMalformed;
    return kQuvoOk;
}

int QuvoReader::CheckFirstReading()
{
    // Every reading of the file counts on from its opening state: a file whose first reading
    // record cannot be read holds no reading that can, and is passed over as a damaged file
    // rather than read from its second block on, as if its first hour had not been recorded.
    // A block chain broken further on is met where it lies, as the end check leaves it.
    if (const int rc = BuildBlockChain(); rc != kQuvoOk) return rc == kQuvoMalformed ? kQuvoOk : rc;
    if (blocks_.empty()) return kQuvoEndOfData;
    QUVO_TRY(LoadBlock(0));
    QUVO_TRY(NextRecord());
    if (stream_.RecordType() != kRecReading) return kQuvoMalformed;
    return ReadReadingPayload();
}

int QuvoReader::FindLiveEnd()
{
    QuvoSlice& s = *slice_;
    QUVO_TRY(BuildBlockChain());
    if (blocks_.empty()) return kQuvoEndOfData;
    for (;;) {
        const int last = static_cast<int>(blocks_.size()) - 1;
        QUVO_TRY(LoadBlock(last));
        int rc = stream_.FrameForward(false);
        if (rc == kQuvoOk && stream_.RecordType() != kRecReading) rc = kQuvoMalformed;
        // The bytes written so far may pass as a checksum by chance and still run out before
        // the record's fields do: that block is just as half-written.
        if (rc == kQuvoOk) rc = ReadReadingPayload();
        if (rc == kQuvoEndOfData) {
            if (last == 0) return kQuvoEndOfData;
            // A half-written last block: the file counts up to its start.
            s.fileSize = blocks_[static_cast<std::size_t>(last)].offset;
            size_ = s.fileSize;
            blocks_.pop_back();
            s.lastReading = blocks_.back().offset;
            current_ = kNoBlock;
            stream_.Invalidate();
            continue;
        }
        QUVO_TRY(rc);
        break;
    }
    QUVO_TRY(LastReadingTime(s.end));
    // Only a negative gap is raised, by whole intervals, into (0, interval]; without an
    // interval to raise it by it becomes 0.
    double gap = interval_ - (s.end - curTime_);
    if (gap < 0) {
        if (interval_ > 0) gap += std::ceil(-gap / interval_) * interval_;
        if (gap <= 0) gap = interval_ > 0 ? gap + interval_ : 0;
    }
    s.endHeader.endTime = s.end - s.shift;
    s.endHeader.trailingGap = gap;
    return kQuvoOk;
}

int QuvoReader::LoadFromIndex(QuvoSlice& slice, QuvoHeaderCache& index)
{
    // The entry stands in for the file only while the file is as it was when its headers were
    // read and checked, which its status tells without reading it (FileIdentity): one written
    // over in place, its size and times kept, is read as a file the index does not know.
    if (slice.identity == 0) return 1;
    const int64_t id = index.GetFileId(slice.path);
    if (id < 0) return 1;
    QuvoStartHeader sh;
    QuvoEndHeader eh;
    int64_t endPos = 0, lastReading = 0;
    if (!index.LoadFileHeaders(id, sh, endPos, lastReading, eh, slice.identity)) return 1;
    slice_ = &slice;
    slice.startHeader = sh;
    slice.endHeader = eh;
    slice.endPos = endPos;
    slice.lastReading = lastReading;
    slice.start = sh.startTix + slice.shift;
    slice.earliest = slice.start;
    slice.end = slice.shift + eh.endTime;
    if (slice.start > slice.end) return kQuvoEndOfData;
    slice.historyByte = static_cast<int32_t>((sh.version >= 35 ? eh.endByte : static_cast<int32_t>(sh.historyByte)) & 0xFF);
    slice.lastMessage = (sh.version >= 34 && eh.messageBackOffset != 0) ? endPos - eh.messageBackOffset : 0;
    slice.lastBatch = (sh.version >= 64 && eh.batchBackOffset != 0) ? endPos - eh.batchBackOffset : 0;
    slice.endHeaderRead = true;
    if (slice.segment != nullptr) {
        def_ = slice.segment->groupDef;
        if (slice.segment->set != nullptr) hist_ = slice.segment->set->hist;
    }
    if (!def_) {
        std::shared_ptr<QuvoHistHeader> hist = hist_;
        std::shared_ptr<QuvoGroupDef> def;
        try {
            if (!hist) {
                hist = std::make_shared<QuvoHistHeader>();
                if (!index.LoadHistoryHeader(id, *hist)) return 1;
            }
            def = std::make_shared<QuvoGroupDef>();
        } catch (const std::bad_alloc&) {
            return kQuvoNoMemory;
        }
        if (!index.LoadSegmentHeader(id, *def)) return 1;
        hist_ = hist;
        def_ = def;
        if (slice.segment != nullptr) {
            slice.segment->groupDef = def;
            if (slice.segment->set != nullptr && !slice.segment->set->hist) slice.segment->set->hist = hist;
        }
    }
    return kQuvoOk;
}

int QuvoReader::BuildBlockChain()
{
    if (chainBuilt_) return kQuvoOk;
    QuvoSlice& s = *slice_;
    if (s.lastReading < 0) return kQuvoEndOfData;
    QUVO_TRY(stream_.Reset(0, 16));
    // The chain is walked from the last reading record back to the first.
    stream_.ExpectBackward();
    std::vector<Block> chain;
    int64_t off = s.lastReading;
    for (;;) {
        QUVO_TRY(stream_.LoadWindow(std::min<int64_t>(16, size_ - off), off, false));
        int type = 0;
        QUVO_TRY(stream_.ReadToken(type));
        if (type != kRecReading) return kQuvoMalformed;
        int32_t back = 0;
        double t = 0;
        QUVO_TRY(stream_.ReadVarint32(back));
        QUVO_TRY(stream_.ReadVarint56(t));
        try {
            chain.push_back({start_ + t, off});
        } catch (const std::bad_alloc&) {
            return kQuvoNoMemory;
        }
        // A back-offset must move strictly back (0 would loop for ever).
        if (back <= 0 || back > off) return kQuvoMalformed;
        off -= back;
        if (off == 0) break;
    }
    std::reverse(chain.begin(), chain.end());
    blocks_ = std::move(chain);
    int64_t longest = blocks_.front().offset;  // the head stretch
    for (std::size_t i = 0; i < blocks_.size(); ++i) longest = std::max(longest, BlockEnd(static_cast<int>(i)) - blocks_[i].offset);
    QUVO_TRY(stream_.Reserve(longest + 2));
    chainBuilt_ = true;
    chainStart_ = start_;
    current_ = kNoBlock;
    stream_.Invalidate();
    return kQuvoOk;
}

int64_t QuvoReader::BlockEnd(int index) const
{
    if (index == kHeadStretch) return blocks_.empty() ? size_ : blocks_.front().offset;
    const auto i = static_cast<std::size_t>(index);
    return i + 1 < blocks_.size() ? blocks_[i + 1].offset : size_;
}

int QuvoReader::LoadBlock(int index)
{
    if (index == current_) {
        stream_.SetAnchor(0);
        return kQuvoOk;
    }
    const int64_t from = index == kHeadStretch ? 0 : blocks_[static_cast<std::size_t>(index)].offset;
    const int64_t to = BlockEnd(index);
    if (to < from) return kQuvoMalformed;
    stream_.SetMargin(0);
    stream_.Invalidate();
    current_ = kNoBlock;
    QUVO_TRY(stream_.Reserve(to - from + 2));
    QUVO_TRY(stream_.LoadWindow(to - from, from, true));
    if (stream_.WindowOffset() != from) return kQuvoFileError;
    current_ = index;
    stream_.SetAnchor(0);
    return kQuvoOk;
}

int QuvoReader::LoadBlockAt(int64_t offset)
{
    if (current_ != kNoBlock) {
        const int64_t from = current_ == kHeadStretch ? 0 : blocks_[static_cast<std::size_t>(current_)].offset;
        if (offset >= from && offset < BlockEnd(current_)) {
            stream_.SetAnchor(static_cast<std::size_t>(offset - from));
            return kQuvoOk;
        }
    }
    int found = kNoBlock;
    for (int i = static_cast<int>(blocks_.size()) - 1; i >= 0; --i) {
        if (blocks_[static_cast<std::size_t>(i)].offset <= offset) {
            found = i;
            break;
        }
    }
    if (found == kNoBlock) {
        if (blocks_.empty() || offset >= blocks_.front().offset) return kQuvoMalformed;
        found = kHeadStretch;
    }
    if (offset >= BlockEnd(found)) return kQuvoMalformed;
    QUVO_TRY(LoadBlock(found));
    const int64_t from = found == kHeadStretch ? 0 : blocks_[static_cast<std::size_t>(found)].offset;
    stream_.SetAnchor(static_cast<std::size_t>(offset - from));
    return kQuvoOk;
}

int QuvoReader::NextRecord()
{
    for (;;) {
        if (current_ == kNoBlock) return kQuvoEndOfData;
        if (stream_.Anchor() < stream_.DataEnd()) {
            const bool more = current_ == kHeadStretch || current_ + 1 < static_cast<int>(blocks_.size());
            return stream_.FrameForward(more);
        }
        if (current_ == kHeadStretch || current_ + 1 >= static_cast<int>(blocks_.size())) return kQuvoEndOfData;
        QUVO_TRY(LoadBlock(current_ + 1));
    }
}

int QuvoReader::FindRecord(int firstType, int lastType)
{
    for (;;) {
        if (current_ == kNoBlock) return kQuvoEndOfData;
        const uint8_t* d = stream_.Data();
        const std::size_t end = stream_.DataEnd();
        std::size_t q = stream_.Anchor();
        while (q < end) {
            if (d[q] == 254 && q + 1 < end) {
                const int t = 256 + d[q + 1];
                if (d[q + 1] < 252 && t >= firstType && t <= lastType) {
                    stream_.SetAnchor(q);
                    const bool more = current_ == kHeadStretch || current_ + 1 < static_cast<int>(blocks_.size());
                    return stream_.FrameForward(more);
                }
                q += 2;  // an escape pair or another marker
                continue;
            }
            ++q;
        }
        if (current_ == kHeadStretch || current_ + 1 >= static_cast<int>(blocks_.size())) return kQuvoEndOfData;
        QUVO_TRY(LoadBlock(current_ + 1));
    }
}

int QuvoReader::ReadReading()
{
    QUVO_TRY(NextRecord());
    if (stream_.RecordType() != kRecReading) return kQuvoMalformed;
    int32_t back = 0;
    double t = 0, lag = 0;
    QUVO_TRY(stream_.Varint32(back));
    QUVO_TRY(stream_.Varint56(t));
    QUVO_TRY(stream_.Varint56(interval_));
    QUVO_TRY(stream_.Varint56(lag));
    blockInterval_ = interval_;
    blockHead_ = true;
    curTime_ = start_ + t - lag;
    if (item_ != nullptr) item_->time = start_ + t;
    if (valuesWanted_ && statesReady_) QUVO_TRY(states_.ReadSnapshot(stream_, item_));
    stream_.SetAnchor(stream_.RecordEnd());
    return kQuvoOk;
}

int QuvoReader::ParseBatch(int& out, QuvoBatchItem& b, bool forward, double limit)
{
    b.tixhead = earliest_;
    b.recoffset = stream_.RecordOffset();
    QUVO_TRY(DecodeBatch(stream_, slice_->Version(), b));
    // A batch record's time counts from the slice itself (its shift, or with the start flag clear
    // its start), never from the start the reader reports with the gaps put back.
    if (b.recordType == kRecBatchRecord) b.time += b.startFlag != 0 ? slice_->shift : slice_->start;
    else b.time += start_;
    if (forward) {
        if (limit != 0 && b.time > limit) {
            out = kStepReached;
            return kQuvoOk;
        }
        out = (batchTarget_ != 0 && b.time <= batchTarget_) ? kStepGoOn : kStepBatch;
    } else {
        if (limit != 0 && b.time <= limit) {
            out = kStepReached;
            return kQuvoOk;
        }
        out = (batchTarget_ != 0 && batchTarget_ < b.time) ? kStepGoOn : kStepBatch;
    }
    return kQuvoOk;
}

// The message record under the frame becomes the item's one message of this step.
int QuvoReader::TakeMessage(double t)
{
    stream_.RewindPayload();
    QuvoMessageRecord m;
    int32_t back = 0;
    QUVO_TRY(DecodeMessage(stream_, slice_->Version(), m, back));
    if (item_->messages.empty()) item_->messages.emplace_back();
    QuvoMessage& msg = item_->messages.front();
    msg.raw = std::move(m.raw);
    msg.category = m.category;
    msg.time = t;
    msg.recoffset = stream_.RecordOffset();
    msg.tixhead = earliest_;
    item_->messageCount = 1;
    item_->time = t;
    return kQuvoOk;
}

// The batch record under the frame joins the item's batches, unless it lies past the limit.
int QuvoReader::TakeBatch(bool forward, double limit, bool& reached)
{
    QuvoBatchItem b;
    int bout = kStepGoOn;
    QUVO_TRY(ParseBatch(bout, b, forward, limit));
    reached = bout == kStepReached;
    if (!reached) item_->batches.push_back(std::move(b));
    return kQuvoOk;
}

// The records both directions handle alike: messages, batches, interval changes and breaks.
// `done` is set when the step ends here, with `out` set (a message taken, or a record past the
// limit).
int QuvoReader::CommonRecord(int type, bool forward, double limit, int& out, bool& done)
{
    done = false;
    switch (type) {
    case kRecMessage: {
        double mt = 0;
        QUVO_TRY(stream_.Varint56(mt));
        const double t = start_ + mt;
        if (limit != 0 && (forward ? t > limit : limit >= t)) {
            out = kStepReached;
            done = true;
            return kQuvoOk;
        }
        if (forward && item_ != nullptr) item_->time = t;
        if (counting_ && messagesWanted_ && item_ != nullptr) {
            QUVO_TRY(TakeMessage(t));
            stream_.SetAnchor(forward ? stream_.RecordEnd() : stream_.RecordStart());
            out = kStepGoOn;
            done = true;
        }
        return kQuvoOk;
    }
    case kRecBatchStart:
    case kRecBatchEnd:
    case kRecBatchPhase:
        if (batchesWanted_ && item_ != nullptr) {
            QUVO_TRY(TakeBatch(forward, limit, done));
            if (done) out = kStepReached;
        }
        return kQuvoOk;
    case kRecIntervalIncrease:
    case kRecIntervalDecrease: {
        double d = 0;
        QUVO_TRY(stream_.Varint56(d));
        // Stepping backward undoes the change.
        interval_ += (type == kRecIntervalIncrease) == forward ? d : -d;
        return kQuvoOk;
    }
    case kRecBreak:
        if (item_ != nullptr) item_->breakFlag = 1;
        return kQuvoOk;
    default:
        return kQuvoOk;
    }
}

int QuvoReader::ReadForward(int& out, bool skipValues, double limit)
{
    bool done = false;
    for (;;) {
        QUVO_TRY(NextRecord());
        const int type = stream_.RecordType();
        switch (type) {
        case kRecSample: {
            const double t = curTime_ + interval_;
            if (limit != 0 && t > limit) {
                out = kStepReached;
                return kQuvoOk;
            }
            curTime_ = t;
            if (item_ != nullptr) {
                item_->time = t;
                // A pause opens a block whose first sample comes late: its interval is raised for
                // that one sample and lowered after it. The recorder kept the block's interval.
                item_->interval = blockHead_ && interval_ > blockInterval_ ? blockInterval_ : interval_;
            }
            blockHead_ = false;
            if (valuesWanted_ && statesReady_ && !skipValues && item_ != nullptr)
                QUVO_TRY(states_.DecodeSample(stream_, *item_, counting_));
            stream_.SetAnchor(stream_.RecordEnd());
            out = kStepGoOn;
            return kQuvoOk;
        }
        case kRecEndHeader: {
            int32_t back = 0;
            double endTime = 0;
            QUVO_TRY(stream_.Varint32(back));
            QUVO_TRY(stream_.Varint56(endTime));
            if (limit == 0 || slice_->shift + endTime <= limit) return kQuvoEndOfData;
            out = kStepReached;
            return kQuvoOk;
        }
        case kRecReading: {
            int32_t back = 0;
            double bt = 0;
            QUVO_TRY(stream_.Varint32(back));
            QUVO_TRY(stream_.Varint56(bt));
            QUVO_TRY(stream_.Varint56(blockInterval_));
            blockHead_ = true;
            break;
        }
        default:
            QUVO_TRY(CommonRecord(type, true, limit, out, done));
            if (done) return kQuvoOk;
            break;
        }
        stream_.SetAnchor(stream_.RecordEnd());
    }
}

int QuvoReader::ReadBackward(int& out, bool skipValues, double limit)
{
    bool done = false;
    for (;;) {
        if (current_ == kNoBlock) return kQuvoAtStart;
        if (stream_.Anchor() == 0) {
            if (current_ <= 0) return kQuvoAtStart;
            QUVO_TRY(LoadBlock(current_ - 1));
            stream_.SetAnchor(stream_.DataEnd());
            continue;
        }
        QUVO_TRY(stream_.FrameBackward());
        const int type = stream_.RecordType();
        switch (type) {
        case kRecSample:
            if (limit != 0 && curTime_ <= limit) {
                out = kStepReached;
                return kQuvoOk;
            }
            if (skipValues) {
                out = kStepSampleNext;
                return kQuvoOk;
            }
            if (item_ != nullptr) {
                item_->time = curTime_;
                item_->interval = 0;  // whether its step was a pause shows only reading forward
            }
            curTime_ -= interval_;
            if (valuesWanted_ && statesReady_ && item_ != nullptr)
                QUVO_TRY(states_.DecodeSample(stream_, *item_, counting_));
            stream_.SetAnchor(stream_.RecordStart());
            out = kStepGoOn;
            return kQuvoOk;
        case kRecReading: {
            int32_t back = 0;
            double bt = 0;
            QUVO_TRY(stream_.Varint32(back));
            QUVO_TRY(stream_.Varint56(bt));
            if (limit != 0 && limit >= start_ + bt) {
                out = kStepReached;
                return kQuvoOk;
            }
            break;
        }
        default:
            QUVO_TRY(CommonRecord(type, false, limit, out, done));
            if (done) return kQuvoOk;
            break;
        }
        stream_.SetAnchor(stream_.RecordStart());
    }
}

int QuvoReader::Prepare(QuvoItem* item, bool valuesWanted, QuvoMessageRecord* message, QuvoBatchItem* batch,
    bool messagesWanted, bool batchesWanted)
{
    if (slice_ == nullptr) return kQuvoNoRead;
    item_ = item;
    message_ = message;
    batch_ = batch;
    valuesWanted_ = valuesWanted && item != nullptr;
    messagesWanted_ = messagesWanted;
    batchesWanted_ = batchesWanted;
    startPending_ = endPending_ = false;
    counting_ = false;
    msgCursor_ = -1;
    msgTarget_ = kTicksUnsetEnd;
    batchCursor_ = -1;
    batchesGathered_ = false;
    batchTarget_ = 0;
    const QuvoSlice& s = *slice_;
    earliest_ = s.earliest == kTicksUnsetStart ? s.start : s.earliest;
    start_ = s.start;
    end_ = s.end;
    endWithGap_ = s.endWithGap == kTicksUnsetEnd ? s.end : s.endWithGap;
    if (gapOption_) {
        earliest_ += s.gapTotal - s.ownGap;
        start_ += s.gapTotal;
        end_ += s.gapTotal;
        endWithGap_ += s.gapTotal;
    }
    if (valuesWanted_) {
        if (!def_) return kQuvoEndOfData;
        // Block times depend on the start the reader reports.
        if (chainBuilt_ && chainStart_ != start_) {
            blocks_.clear();
            chainBuilt_ = false;
            current_ = kNoBlock;
            stream_.Invalidate();
        }
        QUVO_TRY(BuildBlockChain());
        QUVO_TRY(states_.Setup(*def_));
        QUVO_TRY(states_.SizeItem(*item_));
        statesReady_ = true;
        item_->messageCount = 0;
        try {
            if (item_->messages.empty()) item_->messages.emplace_back();
        } catch (const std::bad_alloc&) {
            return kQuvoNoMemory;
        }
    }
    return kQuvoOk;
}

void QuvoReader::FlagStart()
{
    if (item_ == nullptr) return;
    if (slice_->firstOfSet) item_->setStartFlag = 1;
    else item_->breakFlag = 1;
}

void QuvoReader::FlagEnd()
{
    if (item_ == nullptr) return;
    if (slice_->lastOfSet) item_->setEndFlag = 1;
    else item_->breakFlag = 1;
}

bool QuvoReader::PendStart()
{
    if (!slice_->startMark) return false;
    startPending_ = true;
    FlagStart();
    return true;
}

bool QuvoReader::PendEnd()
{
    if (!slice_->endMark) return false;
    endPending_ = true;
    FlagEnd();
    return true;
}

int QuvoReader::Rewind()
{
    if (!valuesWanted_) {
        msgCursor_ = -1;
        msgTarget_ = earliest_;
        batchCursor_ = -1;
        batchesGathered_ = false;
        batchTarget_ = earliest_;
        current_ = kNoBlock;
        stream_.Invalidate();
        return kQuvoOk;
    }
    counting_ = false;
    startPending_ = endPending_ = false;
    QUVO_TRY(BuildBlockChain());
    if (blocks_.empty()) return kQuvoEndOfData;
    QUVO_TRY(LoadBlock(0));
    int rc = ReadReading();
    if (rc != kQuvoOk && rc != kQuvoEndOfData) return rc;
    (void)PendStart();
    item_->time = earliest_;
    return kQuvoOk;
}

int QuvoReader::SeekEnd()
{
    if (!valuesWanted_) {
        msgCursor_ = -1;
        batchCursor_ = -1;
        batchesGathered_ = false;
        msgTarget_ = batchTarget_ = endWithGap_;
        current_ = kNoBlock;
        stream_.Invalidate();
        return kQuvoOk;
    }
    counting_ = false;
    startPending_ = endPending_ = false;
    QUVO_TRY(BuildBlockChain());
    if (blocks_.empty()) return kQuvoEndOfData;
    QUVO_TRY(LoadBlock(static_cast<int>(blocks_.size()) - 1));
    QUVO_TRY(ReadReading());
    for (;;) {
        int out = kStepGoOn;
        int rc = ReadForward(out, false, kTicksUnsetEnd);
        if (rc == kQuvoEndOfData) break;
        QUVO_TRY(rc);
    }
    if (PendEnd()) {
        item_->time = endWithGap_;
    }
    return kQuvoOk;
}

int QuvoReader::SeekTime(double t)
{
    if (!valuesWanted_) {
        msgTarget_ = batchTarget_ = t;
        msgCursor_ = batchCursor_ = -1;
        batchesGathered_ = false;
        current_ = kNoBlock;
        stream_.Invalidate();
        return kQuvoOk;
    }
    counting_ = false;
    startPending_ = endPending_ = false;
    QUVO_TRY(BuildBlockChain());
    if (blocks_.empty()) return kQuvoEndOfData;
    int b = -1;
    for (int i = static_cast<int>(blocks_.size()) - 1; i >= 0; --i) {
        if (blocks_[static_cast<std::size_t>(i)].time <= t) {
            b = i;
            break;
        }
    }
    if (b < 0) {
        QUVO_TRY(LoadBlock(0));
        QUVO_TRY(ReadReading());
        (void)PendStart();
        return kQuvoOk;
    }
    // From the nearer of the blocks around t: forward from the one before, backward from the one
    // after.
    const bool last = b + 1 >= static_cast<int>(blocks_.size());
    const bool forward =
        last || t - blocks_[static_cast<std::size_t>(b)].time <= blocks_[static_cast<std::size_t>(b) + 1].time - t;
    QUVO_TRY(LoadBlock(forward ? b : b + 1));
    QUVO_TRY(ReadReading());
    for (;;) {
        int out = kStepGoOn;
        const int rc = forward ? ReadForward(out, false, t) : ReadBackward(out, false, t);
        if (rc == (forward ? kQuvoEndOfData : kQuvoAtStart)) {
            (void)(forward ? PendEnd() : PendStart());
            return kQuvoOk;
        }
        QUVO_TRY(rc);
        if (out == kStepReached) return kQuvoOk;
    }
}

int QuvoReader::StepForward(int& out, double limit)
{
    return Step(true, out, limit);
}

int QuvoReader::StepBackward(int& out, double limit)
{
    return Step(false, out, limit);
}

int QuvoReader::Step(bool forward, int& out, double limit)
{
    out = kStepGoOn;
    if (item_ == nullptr) return kQuvoNoRead;
    item_->messageCount = 0;
    counting_ = true;
    item_->historyByte = slice_->historyByte;
    const int beyond = forward ? kQuvoEndOfData : kQuvoAtStart;
    // The mark ahead (the end forward, the start backward) ends the slice: the step is reached
    // when the limit lies within the slice, else the slice is done.
    bool& aheadPending = forward ? endPending_ : startPending_;
    bool& behindPending = forward ? startPending_ : endPending_;
    auto markAhead = [&]() {
        forward ? FlagEnd() : FlagStart();
        const bool within = forward ? limit < endWithGap_ || (slice_->lastOfSet && limit == endWithGap_)
                                    : limit >= earliest_;
        if (limit != 0 && within) {
            out = kStepReached;
            return static_cast<int>(kQuvoOk);
        }
        return beyond;
    };
    if (aheadPending) return markAhead();
    // The mark behind is flagged by the first step away from it, unless the limit keeps the step
    // at it.
    if (behindPending) {
        forward ? FlagStart() : FlagEnd();
        if (limit != 0 && (forward ? limit < start_ : limit >= end_)) {
            out = kStepReached;
            return kQuvoOk;
        }
        behindPending = false;
    }
    const int rc = forward ? ReadForward(out, false, limit) : ReadBackward(out, skipValues_, limit);
    if (rc == beyond && (forward ? slice_->endMark : slice_->startMark)) {
        aheadPending = true;
        return markAhead();
    }
    return rc;
}

int QuvoReader::ReadMessageAt(double limit, int& out)
{
    const int64_t at = msgCursor_;
    QUVO_TRY(LoadBlockAt(at));
    const bool more = current_ == kHeadStretch || current_ + 1 < static_cast<int>(blocks_.size());
    QUVO_TRY(stream_.FrameForward(more));
    if (stream_.RecordType() != kRecMessage) return kQuvoMalformed;
    double mt = 0;
    QUVO_TRY(stream_.Varint56(mt));
    const double t = start_ + mt;
    if (limit != 0 && limit >= t) {
        out = kStepReached;
        return kQuvoOk;
    }
    stream_.RewindPayload();
    QuvoMessageRecord m;
    int32_t back = 0;
    QUVO_TRY(DecodeMessage(stream_, slice_->Version(), m, back));
    // 0 ends the chain; anything else must land on a record after the start header.
    if (back < 0 || back >= at) return kQuvoMalformed;
    msgCursor_ = back == 0 ? 0 : at - back;
    if (t > msgTarget_ || (categoryFilter_ != -1 && (m.category & categoryFilter_) == 0)) {
        out = kStepGoOn;
        return kQuvoOk;
    }
    if (message_ != nullptr) {
        message_->time = t;
        message_->category = m.category;
        message_->raw = std::move(m.raw);
        message_->tixhead = earliest_;
        message_->recoffset = at;
    }
    out = kStepMessage;
    return kQuvoOk;
}

int QuvoReader::NextMessageBackward(double limit, int& out)
{
    out = kStepGoOn;
    if (slice_ == nullptr || !attached_) return kQuvoNoRead;
    auto none = [&]() {
        if (limit != 0 && limit >= earliest_) {
            out = kStepReached;
            return static_cast<int>(kQuvoOk);
        }
        return static_cast<int>(kQuvoAtStart);
    };
    if (msgCursor_ == -1) {
        if (slice_->lastMessage == 0) return none();
        QUVO_TRY(BuildBlockChain());
        msgCursor_ = slice_->lastMessage;
    }
    if (msgCursor_ == 0) return none();
    return ReadMessageAt(limit, out);
}

int QuvoReader::FindPreviousBatch(int64_t offset)
{
    batchCursor_ = 0;
    if (blocks_.empty()) return kQuvoOk;
    int block = kHeadStretch;
    if (offset >= blocks_.front().offset) {
        if (offset >= size_) {
            // From the end of the data: after the last whole record, as a file still being
            // written may end inside one.
            QUVO_TRY(LoadBlock(static_cast<int>(blocks_.size()) - 1));
            std::size_t end = 0;
            while (stream_.Anchor() < stream_.DataEnd() && stream_.FrameForward(false) == kQuvoOk) {
                end = stream_.RecordEnd();
                stream_.SetAnchor(end);
            }
            stream_.SetAnchor(end);
        } else {
            QUVO_TRY(LoadBlockAt(offset));
        }
        block = current_;
    } else {
        QUVO_TRY(LoadBlock(kHeadStretch));
        stream_.SetAnchor(static_cast<std::size_t>(std::min<int64_t>(offset, static_cast<int64_t>(stream_.DataEnd()))));
    }
    for (;;) {
        if (stream_.Anchor() == 0) {
            if (block == kHeadStretch) return kQuvoOk;
            block = block > 0 ? block - 1 : kHeadStretch;
            QUVO_TRY(LoadBlock(block));
            stream_.SetAnchor(stream_.DataEnd());
            continue;
        }
        int rc = stream_.FrameBackward();
        if (rc != kQuvoOk) {
            // The head stretch begins with the start header, which need not frame.
            if (block == kHeadStretch) return kQuvoOk;
            return rc;
        }
        const int t = stream_.RecordType();
        if (IsBatchType(t)) {
            batchCursor_ = stream_.RecordOffset();
            return kQuvoOk;
        }
        stream_.SetAnchor(stream_.RecordStart());
    }
}

int QuvoReader::ReadBatchAt(double limit, int& out)
{
    const int64_t at = batchCursor_;
    QUVO_TRY(LoadBlockAt(at));
    const bool more = current_ == kHeadStretch || current_ + 1 < static_cast<int>(blocks_.size());
    QUVO_TRY(stream_.FrameForward(more));
    if (!IsBatchType(stream_.RecordType())) return kQuvoMalformed;
    if (batch_ == nullptr) return kQuvoNoRead;  // nowhere to put it
    QuvoBatchItem& b = *batch_;
    QUVO_TRY(ParseBatch(out, b, false, limit));
    if (out == kStepReached) return kQuvoOk;
    const int type = b.recordType;
    if ((type == kRecBatchEnd || type == kRecBatchPhase) && slice_->Version() >= 64) {
        if (b.backOffset < 0 || b.backOffset >= at) return kQuvoMalformed;
        batchCursor_ = b.backOffset == 0 ? 0 : at - b.backOffset;
    } else {
        // A start or opening record carries no back-offset, yet an earlier batch of the same
        // file (a finished one before a new start) may lie before it: look for it.
        QUVO_TRY(FindPreviousBatch(at));
    }
    return kQuvoOk;
}

// Every batch record of the slice, newest first as the index orders them: by time, since a
// record whose time counts from the slice's own start can lie out of file order. A damaged record
// ends the gathering; the records before it are delivered first, then its code.
int QuvoReader::GatherBatches()
{
    sliceBatches_.clear();
    nextBatch_ = 0;
    gatherCode_ = kQuvoOk;
    batchesGathered_ = true;
    int rc = BuildBlockChain();
    if (rc == kQuvoOk) {
        if (slice_->Version() >= 64) batchCursor_ = slice_->lastBatch;
        else rc = FindPreviousBatch(size_);
    }
    while (rc == kQuvoOk && batchCursor_ != 0) {
        int out = kStepGoOn;
        rc = ReadBatchAt(0, out);
        if (rc == kQuvoOk) {
            try {
                sliceBatches_.push_back(*batch_);
            } catch (const std::bad_alloc&) {
                rc = kQuvoNoMemory;
            }
        }
    }
    std::stable_sort(sliceBatches_.begin(), sliceBatches_.end(),
        [](const QuvoBatchItem& a, const QuvoBatchItem& b) { return a.time > b.time; });
    gatherCode_ = rc;
    return kQuvoOk;
}

int QuvoReader::NextBatchBackward(int& out, double limit)
{
    out = kStepGoOn;
    if (slice_ == nullptr || !attached_) return kQuvoNoRead;
    if (limit != 0 && limit >= endWithGap_) {
        out = kStepReached;
        return kQuvoOk;
    }
    if (batch_ == nullptr) return kQuvoNoRead;  // nowhere to put it
    if (!batchesGathered_) QUVO_TRY(GatherBatches());
    if (nextBatch_ >= sliceBatches_.size()) {
        if (gatherCode_ != kQuvoOk) return gatherCode_;
        if (limit != 0 && limit >= earliest_) {
            out = kStepReached;
            return kQuvoOk;
        }
        return kQuvoAtStart;
    }
    const QuvoBatchItem& b = sliceBatches_[nextBatch_];
    if (limit != 0 && b.time <= limit) {
        out = kStepReached;
        return kQuvoOk;
    }
    out = (batchTarget_ != 0 && batchTarget_ < b.time) ? kStepGoOn : kStepBatch;
    *batch_ = b;
    ++nextBatch_;
    return kQuvoOk;
}

}  // namespace duskel
