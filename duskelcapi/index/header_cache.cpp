// The header cache of the index: the parsed headers of each history file kept in its file row,
// so that the reader can open the file again without parsing them.
#include "index/sqlite_index.h"

#include "format/read_limit.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>

#include <sys/stat.h>

namespace duskel {
namespace {

using Rows = IndexConnection::Rows;

// A length column and its blob: the stored length must be `size` and the blob hold that many
// bytes (a row whose blob disagrees with its length is as bad as a wrong length).
template <std::size_t N>
bool CopyImage(const Rows& row, int lengthColumn, int blobColumn, std::array<std::uint8_t, N>& out)
{
    // NULL is tested by itself, so a header that was never stored counts as absent whatever number
    // a NULL column reads as. On any failure the target array stays as it was.
    if (row.IsNull(lengthColumn) || row.Int(lengthColumn) != static_cast<std::int64_t>(N)) {
        return false;
    }
    const std::span<const std::uint8_t> blob = row.Blob(blobColumn);
    if (blob.size() != N) {
        return false;
    }
    std::memcpy(out.data(), blob.data(), N);
    return true;
}

// Keeps a NULL column apart from a stored empty text: the first gives no value, the second an
// empty string. LoadHistoryHeader needs the difference for its optional version.
std::optional<std::u16string> ColumnWideOrNone(const Rows& row, int column)
{
    if (row.IsNull(column)) {
        return std::nullopt;
    }
    return row.Wide(column);
}

// Lexically normal folder text without a trailing separator. Only "/" separates: a "\" is part
// of a name, as the scan that filled the files table saw it.
std::string NormalFolder(const std::string& folder)
{
    // The normalisation works on the text alone and does not touch the disk: "a/./b/../c/" becomes
    // "a/c/", and symbolic links are not resolved. Two spellings of a folder through a link
    // therefore stay different.
    std::string normal = std::filesystem::path(folder).lexically_normal().generic_string();
    // The size test keeps the root folder "/" from being cut down to an empty text.
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    // A bare file name has an empty parent path; giving it the name "." lets it match an index
    // folder given as "." or as an empty text.
    return normal.empty() ? std::string(".") : normal;
}

}  // namespace

// Fails without an open connection or when the statement returns -1; any other result counts as
// stored. The length goes in beside the blob because CopyImage checks one against the other on
// loading.
bool QuvoSqliteIndex::StoreStartHeader(std::int64_t fileId, const StartHeaderImage& image)
{
    return main_ && main_->RunPrepared(kStmtStoreStartHeader,
                                       {SqlInt(kStartHeaderSize), SqlBytes(image), SqlInt(fileId)}) !=
                        -1;
}

bool QuvoSqliteIndex::LoadStartHeader(std::int64_t fileId, StartHeaderImage& image)
{
    if (!main_) {
        return false;
    }
    Rows s(*main_, kStmtLoadStartHeader, {SqlInt(fileId)});
    if (!s.Next()) {
        return false;
    }
    // Read into a local first, so that the caller's image changes only when the whole load
    // succeeds.
    StartHeaderImage loaded{};
    // Exactly one row is accepted. After the copy, a further row fails the load, and so does a
    // stop that Done does not confirm as the regular end of the result.
    if (!CopyImage(s, 0, 1, loaded) || s.Next() || !s.Done()) {
        return false;
    }
    image = loaded;
    return true;
}

bool QuvoSqliteIndex::StoreEndHeader(std::int64_t fileId, std::int32_t endpos,
                                     std::int32_t lastrdr, const EndHeaderImage& image,
                                     std::int64_t check)
{
    return main_ && main_->RunPrepared(kStmtStoreEndHeader,
                                       {SqlInt(endpos), SqlInt(lastrdr), SqlInt(kEndHeaderSize),
                                        SqlBytes(image), SqlInt(check), SqlInt(fileId)}) != -1;
}

// The caller's check value is a parameter of the query and is not compared here; when no row comes
// back the load fails. The three outputs are set together, after the image has passed its length
// test.
bool QuvoSqliteIndex::LoadEndHeader(std::int64_t fileId, std::int32_t& endpos,
                                    std::int32_t& lastrdr, EndHeaderImage& image,
                                    std::int64_t check)
{
    if (!main_) {
        return false;
    }
    Rows s(*main_, kStmtLoadEndHeader, {SqlInt(fileId), SqlInt(check)});
    if (!s.Next()) {
        return false;
    }
    EndHeaderImage loaded{};
    if (!CopyImage(s, 0, 1, loaded)) {
        return false;
    }
    endpos = static_cast<std::int32_t>(s.Int(2));
    lastrdr = static_cast<std::int32_t>(s.Int(3));
    image = loaded;
    return true;
}

// Fetches both headers of a file with one query and succeeds only if both images are whole. The
// positions sit in columns 4 and 5 here, after the second image, not in 2 and 3 as in
// LoadEndHeader.
bool QuvoSqliteIndex::LoadFileHeaders(std::int64_t fileId, StartHeaderImage& start,
                                      std::int32_t& endpos, std::int32_t& lastrdr,
                                      EndHeaderImage& end, std::int64_t check)
{
    if (!main_) {
        return false;
    }
    Rows s(*main_, kStmtLoadFileHeaders, {SqlInt(fileId), SqlInt(check)});
    if (!s.Next()) {
        return false;
    }
    StartHeaderImage loadedStart{};
    EndHeaderImage loadedEnd{};
    if (!CopyImage(s, 0, 1, loadedStart) || !CopyImage(s, 2, 3, loadedEnd)) {
        return false;
    }
    // The positions must be taken before the next step below, because column values belong to the
    // row the statement currently stands on.
    const auto pos = static_cast<std::int32_t>(s.Int(4));
    const auto rdr = static_cast<std::int32_t>(s.Int(5));
    if (s.Next() || !s.Done()) {
        return false;
    }
    start = loadedStart;
    end = loadedEnd;
    endpos = pos;
    lastrdr = rdr;
    return true;
}

bool QuvoSqliteIndex::StoreHistoryHeader(std::int64_t fileId, const IndexHistoryHeader& header)
{
    return main_ && main_->RunPrepared(kStmtStoreHistoryHeader,
                                       {SqlWide(header.version), SqlInt(kHistHeaderSize),
                                        SqlBytes(header.image), SqlInt(fileId)}) != -1;
}

bool QuvoSqliteIndex::LoadHistoryHeader(std::int64_t fileId, IndexHistoryHeader& header)
{
    if (!main_) {
        return false;
    }
    Rows s(*main_, kStmtLoadHistoryHeader, {SqlInt(fileId)});
    if (!s.Next()) {
        return false;
    }
    IndexHistoryHeader loaded;
    if (!CopyImage(s, 0, 1, loaded.image)) {
        return false;
    }
    // Read before the step that looks for a second row, which would move off this one.
    loaded.version = ColumnWideOrNone(s, 2);
    if (s.Next() || !s.Done()) {
        return false;
    }
    header = std::move(loaded);
    return true;
}

// Writes the segment's own columns first, then replaces all of the file's point rows. Should an
// insert fail part-way, the shortened set is refused later, since LoadSegmentHeader wants as many
// rows as the group definition counts.
bool QuvoSqliteIndex::StoreSegmentHeader(std::int64_t fileId, const IndexSegmentHeader& g)
{
    if (!main_) {
        return false;
    }
    if (main_->RunPrepared(kStmtStoreSegmentHeader,
                           {SqlInt(kGroupDefSize), SqlBytes(g.groupdef), SqlInt(kSegOtherSize),
                            SqlBytes(g.other), SqlWide(g.swversion), SqlWide(g.instrument),
                            SqlWide(g.groupname), SqlWide(g.batch), SqlWide(g.language),
                            SqlWide(g.country), SqlWide(g.tzid), SqlWide(g.tzdststart),
                            SqlWide(g.tzdstend), SqlInt(fileId)}) == -1) {
        return false;
    }
    // The old rows go first, since the new set may be smaller: with 12 points before and 8 now,
    // rows 8 to 11 would otherwise stay behind.
    if (main_->RunPrepared(kStmtDeletePointHeaders, {SqlInt(fileId)}) == -1) {
        return false;
    }
    // The stored point rows follow the point count of the group definition, which is what a
    // load will ask for.
    const std::size_t count = g.PointCount();
    // The count comes from the group definition and not from the vector, so it has to be checked
    // before it is used as an index. Surplus entries in the vector are simply not stored.
    if (count > g.points.size()) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const IndexPointHeader& p = g.points[i];
        // A point without info blocks is stored with length 0 and default values in place of the
        // two blobs; the load takes a length below 1 as the sign that there are none.
        if (main_->RunPrepared(
                kStmtAddPointHeader,
                {SqlInt(fileId), SqlInt(static_cast<std::int64_t>(i)), SqlInt(kPointEntrySize),
                 SqlBytes(p.entry), SqlInt(kPointDefSize), SqlBytes(p.definition),
                 SqlWide(p.descriptor), SqlWide(p.units), SqlWide(p.active), SqlWide(p.inactive),
                 SqlInt(static_cast<std::int64_t>(p.alarmtypes.size())), SqlBytes(p.alarmtypes),
                 SqlInt(p.hasInfo ? kInfoBlockSize : 0),
                 p.hasInfo ? SqlBytes(p.ainfo) : SqlValue{},
                 p.hasInfo ? SqlBytes(p.binfo) : SqlValue{}}) == -1) {
            return false;
        }
    }
    return true;
}

// Unlike the other loads, this one clears the caller's record at the start, so a failure leaves it
// empty instead of unchanged.
bool QuvoSqliteIndex::LoadSegmentHeader(std::int64_t fileId, IndexSegmentHeader& segment)
{
    segment.Clear();
    if (!main_) {
        return false;
    }
    IndexSegmentHeader loaded;
    {
        Rows s(*main_, kStmtLoadSegmentHeader, {SqlInt(fileId)});
        if (!s.Next() || !CopyImage(s, 0, 1, loaded.groupdef) || !CopyImage(s, 2, 3, loaded.other)) {
            return false;
        }
        loaded.swversion = s.Wide(4);
        loaded.instrument = s.Wide(5);
        loaded.groupname = s.Wide(6);
        loaded.batch = s.Wide(7);
        loaded.language = s.Wide(8);
        loaded.country = s.Wide(9);
        loaded.tzid = s.Wide(10);
        loaded.tzdststart = s.Wide(11);
        loaded.tzdstend = s.Wide(12);
    }
    // The count is derived from the group definition just loaded, so the first query must have
    // succeeded before the points can be sized.
    const std::size_t count = loaded.PointCount();
    loaded.points.resize(count);
    {
        Rows s(*main_, kStmtLoadPointHeaders, {SqlInt(fileId)});
        for (std::size_t i = 0; i < count; ++i) {
            IndexPointHeader& p = loaded.points[i];
            // Rows must come numbered 0, 1, 2 and so on without a gap: for 0, 1, 3 the third pass
            // finds 3 where it expects 2 and the load fails.
            if (!s.Next() || s.Int(0) != static_cast<std::int64_t>(i) || !CopyImage(s, 1, 2, p.entry) ||
                !CopyImage(s, 3, 4, p.definition)) {
                return false;
            }
            p.descriptor = s.Wide(5);
            p.units = s.Wide(6);
            p.active = s.Wide(7);
            p.inactive = s.Wide(8);
            const std::int64_t alarmCount = s.Int(9);
            // Each alarm type takes one byte, so the count must equal the blob's size. A count
            // below 1 leaves the list empty and the blob unread.
            if (alarmCount >= 1) {
                const std::span<const std::uint8_t> blob = s.Blob(10);
                if (static_cast<std::int64_t>(blob.size()) != alarmCount) {
                    return false;
                }
                p.alarmtypes.assign(blob.begin(), blob.end());
            }
            const std::int64_t infoLength = s.Int(11);
            if (infoLength < 1) {
                p.hasInfo = false;
            } else if (infoLength == static_cast<std::int64_t>(kInfoBlockSize)) {
                p.hasInfo = true;
                const std::span<const std::uint8_t> a = s.Blob(12);
                const std::span<const std::uint8_t> b = s.Blob(13);
                // One length column serves both info blocks, so each blob is measured separately
                // before the fixed-size copies.
                if (a.size() != kInfoBlockSize || b.size() != kInfoBlockSize) {
                    return false;
                }
                std::memcpy(p.ainfo.data(), a.data(), kInfoBlockSize);
                std::memcpy(p.binfo.data(), b.data(), kInfoBlockSize);
            } else {
                return false;
            }
        }
    }
    segment = std::move(loaded);
    return true;
}

// Turns a path into the folder and file name that the index keys its rows by. Gives -1 without a
// connection, for a path outside the folder and its direct subfolders, and when no row matches;
// FileIsCurrent treats such an id as not current.
std::int64_t QuvoSqliteIndex::GetFileId(const std::string& path)
{
    if (!main_) {
        return -1;
    }
    const std::filesystem::path p(path);
    // The base name is limited as the file-name buffers of the reader are.
    std::string stem = p.stem().string();
    // The limit is in bytes and leaves out the extension, which is then set to ".quvo" whatever
    // the path had. A stem of 120 bytes is looked up by its first 99.
    if (stem.size() > 99) {
        stem.resize(99);
    }
    const std::string fileName = stem + ".quvo";

    // The row is found by its folder too: the same name may lie in the folder and in one of its
    // subfolders, and those are different files.
    const std::string parent = NormalFolder(p.parent_path().generic_string());
    const std::string root = NormalFolder(folder_);
    std::string directory;
    // With the index on "/h", "/h/a.quvo" gives an empty directory and "/h/s/a.quvo" gives "s".
    // For "/h/s/t/a.quvo" the parent's parent is "/h/s", not the root, so the answer is -1.
    if (parent == root) {
        directory.clear();
    } else if (NormalFolder(std::filesystem::path(parent).parent_path().generic_string()) == root) {
        directory = std::filesystem::path(parent).filename().string();
    } else {
        return -1;
    }

    Rows s(*main_, kStmtGetFileId, {SqlText(directory), SqlText(fileName)});
    return s.Next() ? s.Int(0) : -1;
}

// Tells whether the row still describes the file on disk: modification time and size must match
// and the row's third column must be 1. Every failure on the way answers false.
bool QuvoSqliteIndex::FileIsCurrent(std::int64_t fileId, const std::string& path)
{
    if (!main_ || fileId < 0) {
        return false;
    }
    // Asked of the history folder, under the read time limit as every call on it: a file whose
    // status the share holds up is not current, and its open is then given up at once.
    struct Status {
        bool regular = false;
        struct stat st {};
    };
    // Shared ownership, and a path captured by value, because a call that is given up may still be
    // running after this function has returned; it must not write into a dead stack frame.
    auto status = std::make_shared<Status>();
    const LimitedCall call = RunWithinReadLimit(path, [status, path] {
        status->regular = ::stat(path.c_str(), &status->st) == 0 && S_ISREG(status->st.st_mode);
    });
    // The result may be read only after Done; in the other cases the call may not have filled it.
    if (call != LimitedCall::Done || !status->regular) {
        return false;
    }
    const struct stat st = status->st;
    Rows s(*main_, kStmtFileState, {SqlInt(fileId)});
    if (!s.Next()) {
        return false;
    }
    // Sizes are capped at the 32-bit maximum before comparing: a file of 3221225472 bytes compares
    // as 2147483647. Beyond that limit growth no longer shows in the size, and only the time can
    // reveal a change.
    const std::int64_t size = st.st_size > INT32_MAX ? INT32_MAX : st.st_size;
    return TruncateTime(s.Double(0)) == static_cast<std::int64_t>(st.st_mtime) && s.Int(1) == size && s.Int(2) == 1;
}

}  // namespace duskel
