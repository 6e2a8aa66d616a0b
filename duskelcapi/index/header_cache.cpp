// The header cache of the index: the parsed headers of each history file kept in its file row,
// so that the reader can open the file again without parsing them.
#include "index/sqlite_index.h"

#include <sqlite3.h>

#include <climits>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>

namespace duskel {
namespace {

// Resets and clears a load statement on every way out.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* stmt) : stmt_(stmt) { IndexConnection::ResetStatement(stmt_); }
    ~StatementUse() { IndexConnection::ResetStatement(stmt_); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_;
};

// A length column and its blob: the stored length must be `size` and the blob hold that many
// bytes (a row whose blob disagrees with its length is as bad as a wrong length).
template <std::size_t N>
bool CopyImage(sqlite3_stmt* s, int lengthColumn, int blobColumn, std::array<std::uint8_t, N>& out)
{
    if (sqlite3_column_type(s, lengthColumn) == SQLITE_NULL ||
        sqlite3_column_int64(s, lengthColumn) != static_cast<std::int64_t>(N)) {
        return false;
    }
    const void* blob = sqlite3_column_blob(s, blobColumn);
    if (blob == nullptr || sqlite3_column_bytes(s, blobColumn) != static_cast<int>(N)) {
        return false;
    }
    std::memcpy(out.data(), blob, N);
    return true;
}

std::optional<std::u16string> ColumnWideOrNone(sqlite3_stmt* s, int column)
{
    if (sqlite3_column_type(s, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return IndexConnection::ColumnWide(s, column);
}

// Lexically normal folder text without a trailing separator; "\" counts as a separator.
std::string NormalFolder(std::string folder)
{
    for (char& c : folder) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::string normal = std::filesystem::path(folder).lexically_normal().generic_string();
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal.empty() ? std::string(".") : normal;
}

}  // namespace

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
    StatementUse use(main_->Statement(kStmtLoadStartHeader));
    sqlite3_stmt* s = use.get();
    if (!IndexConnection::Bind(s, {SqlInt(fileId)}) || sqlite3_step(s) != SQLITE_ROW) {
        return false;
    }
    StartHeaderImage loaded{};
    if (!CopyImage(s, 0, 1, loaded) || sqlite3_step(s) != SQLITE_DONE) {
        return false;
    }
    image = loaded;
    return true;
}

bool QuvoSqliteIndex::StoreEndHeader(std::int64_t fileId, std::int32_t endpos,
                                     std::int32_t lastrdr, const EndHeaderImage& image)
{
    return main_ && main_->RunPrepared(kStmtStoreEndHeader,
                                       {SqlInt(endpos), SqlInt(lastrdr), SqlInt(kEndHeaderSize),
                                        SqlBytes(image), SqlInt(fileId)}) != -1;
}

bool QuvoSqliteIndex::LoadEndHeader(std::int64_t fileId, std::int32_t& endpos,
                                    std::int32_t& lastrdr, EndHeaderImage& image)
{
    if (!main_) {
        return false;
    }
    StatementUse use(main_->Statement(kStmtLoadEndHeader));
    sqlite3_stmt* s = use.get();
    if (!IndexConnection::Bind(s, {SqlInt(fileId)}) || sqlite3_step(s) != SQLITE_ROW) {
        return false;
    }
    EndHeaderImage loaded{};
    if (!CopyImage(s, 0, 1, loaded)) {
        return false;
    }
    endpos = sqlite3_column_int(s, 2);
    lastrdr = sqlite3_column_int(s, 3);
    image = loaded;
    return true;
}

bool QuvoSqliteIndex::LoadFileHeaders(std::int64_t fileId, StartHeaderImage& start,
                                      std::int32_t& endpos, std::int32_t& lastrdr,
                                      EndHeaderImage& end)
{
    if (!main_) {
        return false;
    }
    StatementUse use(main_->Statement(kStmtLoadFileHeaders));
    sqlite3_stmt* s = use.get();
    if (!IndexConnection::Bind(s, {SqlInt(fileId)}) || sqlite3_step(s) != SQLITE_ROW) {
        return false;
    }
    StartHeaderImage loadedStart{};
    EndHeaderImage loadedEnd{};
    if (!CopyImage(s, 0, 1, loadedStart) || !CopyImage(s, 2, 3, loadedEnd)) {
        return false;
    }
    const std::int32_t pos = sqlite3_column_int(s, 4);
    const std::int32_t rdr = sqlite3_column_int(s, 5);
    if (sqlite3_step(s) != SQLITE_DONE) {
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
    StatementUse use(main_->Statement(kStmtLoadHistoryHeader));
    sqlite3_stmt* s = use.get();
    if (!IndexConnection::Bind(s, {SqlInt(fileId)}) || sqlite3_step(s) != SQLITE_ROW) {
        return false;
    }
    IndexHistoryHeader loaded;
    if (!CopyImage(s, 0, 1, loaded.image)) {
        return false;
    }
    loaded.version = ColumnWideOrNone(s, 2);
    if (sqlite3_step(s) != SQLITE_DONE) {
        return false;
    }
    header = std::move(loaded);
    return true;
}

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
    if (main_->RunPrepared(kStmtDeletePointHeaders, {SqlInt(fileId)}) == -1) {
        return false;
    }
    // The stored point rows follow the point count of the group definition, which is what a
    // load will ask for.
    const std::size_t count = g.PointCount();
    if (count > g.points.size()) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const IndexPointHeader& p = g.points[i];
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

bool QuvoSqliteIndex::LoadSegmentHeader(std::int64_t fileId, IndexSegmentHeader& segment)
{
    segment.Clear();
    if (!main_) {
        return false;
    }
    IndexSegmentHeader loaded;
    {
        StatementUse use(main_->Statement(kStmtLoadSegmentHeader));
        sqlite3_stmt* s = use.get();
        if (!IndexConnection::Bind(s, {SqlInt(fileId)}) || sqlite3_step(s) != SQLITE_ROW ||
            !CopyImage(s, 0, 1, loaded.groupdef) || !CopyImage(s, 2, 3, loaded.other)) {
            return false;
        }
        loaded.swversion = IndexConnection::ColumnWide(s, 4);
        loaded.instrument = IndexConnection::ColumnWide(s, 5);
        loaded.groupname = IndexConnection::ColumnWide(s, 6);
        loaded.batch = IndexConnection::ColumnWide(s, 7);
        loaded.language = IndexConnection::ColumnWide(s, 8);
        loaded.country = IndexConnection::ColumnWide(s, 9);
        loaded.tzid = IndexConnection::ColumnWide(s, 10);
        loaded.tzdststart = IndexConnection::ColumnWide(s, 11);
        loaded.tzdstend = IndexConnection::ColumnWide(s, 12);
    }
    const std::size_t count = loaded.PointCount();
    loaded.points.resize(count);
    {
        StatementUse use(main_->Statement(kStmtLoadPointHeaders));
        sqlite3_stmt* s = use.get();
        if (!IndexConnection::Bind(s, {SqlInt(fileId)})) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            IndexPointHeader& p = loaded.points[i];
            if (sqlite3_step(s) != SQLITE_ROW ||
                sqlite3_column_int64(s, 0) != static_cast<std::int64_t>(i) ||
                !CopyImage(s, 1, 2, p.entry) || !CopyImage(s, 3, 4, p.definition)) {
                return false;
            }
            p.descriptor = IndexConnection::ColumnWide(s, 5);
            p.units = IndexConnection::ColumnWide(s, 6);
            p.active = IndexConnection::ColumnWide(s, 7);
            p.inactive = IndexConnection::ColumnWide(s, 8);
            const std::int64_t alarmCount = sqlite3_column_int64(s, 9);
            if (alarmCount >= 1) {
                const void* blob = sqlite3_column_blob(s, 10);
                if (blob == nullptr || sqlite3_column_bytes(s, 10) != alarmCount) {
                    return false;
                }
                const auto* bytes = static_cast<const std::uint8_t*>(blob);
                p.alarmtypes.assign(bytes, bytes + alarmCount);
            }
            const std::int64_t infoLength = sqlite3_column_int64(s, 11);
            if (infoLength < 1) {
                p.hasInfo = false;
            } else if (infoLength == static_cast<std::int64_t>(kInfoBlockSize)) {
                p.hasInfo = true;
                const void* a = sqlite3_column_blob(s, 12);
                if (a == nullptr || sqlite3_column_bytes(s, 12) != static_cast<int>(kInfoBlockSize)) {
                    return false;
                }
                std::memcpy(p.ainfo.data(), a, kInfoBlockSize);
                const void* b = sqlite3_column_blob(s, 13);
                if (b == nullptr || sqlite3_column_bytes(s, 13) != static_cast<int>(kInfoBlockSize)) {
                    return false;
                }
                std::memcpy(p.binfo.data(), b, kInfoBlockSize);
            } else {
                return false;
            }
        }
    }
    segment = std::move(loaded);
    return true;
}

std::int64_t QuvoSqliteIndex::GetFileId(const std::string& path)
{
    if (!main_) {
        return -1;
    }
    std::string text = path;
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    const std::filesystem::path p(text);
    // The base name is limited as the file-name buffers of the reader are.
    std::string stem = p.stem().string();
    if (stem.size() > 99) {
        stem.resize(99);
    }
    const std::string fileName = stem + ".quvo";

    // The row is found by its folder too: the same name may lie in the folder and in one of its
    // subfolders, and those are different files.
    const std::string parent = NormalFolder(p.parent_path().generic_string());
    const std::string root = NormalFolder(folder_);
    std::string directory;
    if (parent == root) {
        directory.clear();
    } else if (NormalFolder(std::filesystem::path(parent).parent_path().generic_string()) == root) {
        directory = std::filesystem::path(parent).filename().string();
    } else {
        return -1;
    }

    StatementUse use(main_->Statement(kStmtGetFileId));
    sqlite3_stmt* s = use.get();
    if (!IndexConnection::Bind(s, {SqlText(directory), SqlText(fileName)}) ||
        sqlite3_step(s) != SQLITE_ROW) {
        return -1;
    }
    return sqlite3_column_int64(s, 0);
}

bool QuvoSqliteIndex::FileIsCurrent(std::int64_t fileId, const std::string& path)
{
    if (!main_ || fileId < 0) {
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    StatementUse use(main_->Statement(kStmtFileState));
    sqlite3_stmt* s = use.get();
    if (!IndexConnection::Bind(s, {SqlInt(fileId)}) || sqlite3_step(s) != SQLITE_ROW) {
        return false;
    }
    const std::int64_t size = st.st_size > INT32_MAX ? INT32_MAX : st.st_size;
    return TruncateTime(sqlite3_column_double(s, 0)) == static_cast<std::int64_t>(st.st_mtime) &&
           sqlite3_column_int64(s, 1) == size && sqlite3_column_int(s, 2) == 1;
}

}  // namespace duskel
