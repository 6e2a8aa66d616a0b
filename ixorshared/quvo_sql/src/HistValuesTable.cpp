// HistValuesData: the samples of a history folder as an SQLite virtual table over the duskel reads.
#include "HistValuesTable.h"

#include "DirectSamples.h"
#include "platform/systemtime.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quvosql {
namespace {

namespace qd = QuvoDirect;

enum Column { kArea = 0, kGroup, kDescriptor, kTime, kValue, kStatus, kPointId, kHistoryTime };

// Time is NOT NULL so that SQLite hands min(Time) the order too and stops at the first row.
// HistoryTime is the history's own time of the sample, the recorder's UTC, in the same form: the
// hour a group's clock goes back, two samples of one Time are told apart by it.
constexpr char kSchema[] =
    "CREATE TABLE x(AreaName TEXT, GroupName TEXT, Descriptor TEXT, Time TEXT NOT NULL, Value REAL, Status INTEGER, "
    "PointId INTEGER, HistoryTime TEXT)";

// The table's Status says 0 for every good value.
int TableStatus(std::uint8_t status)
{
    return qd::GoodStatus(status) ? 0 : status;
}

struct Table {
    sqlite3_vtab base{};
    FolderState* state = nullptr;
};

struct Row {
    const GroupMeta* group = nullptr;
    std::size_t point = 0;  // index into group->points
    std::int64_t local = 0;  // ms since 1601 of the local calendar fields
    double value = 0.0;
    int status = 0;
    std::int64_t history = 0;  // ms since 1601 of the history's calendar fields (UTC)
};

// One group being read, item by item, in one direction.
struct GroupReader {
    const GroupMeta* group = nullptr;
    std::vector<std::size_t> points;  // indexes into group->points
};

struct Cursor {
    sqlite3_vtab_cursor base{};
    FolderState* state = nullptr;
    std::vector<GroupReader> readers;
    std::size_t nextReader = 0;
    bool open = false;  // a group is open on handle for reading
    bool itemRead = false;  // an item of the open group was read
    // The library's code when an item read failed (not the end of the data); the rows then stop
    // with an error, never like the end of the data.
    int failure = 0;
    void* handle = nullptr;
    bool backward = false;
    bool materialise = false;  // several groups in one time order: all rows, then sorted
    std::optional<std::int64_t> lower, upper;  // local ms since 1601, widened
    double tf = 0.0, tt = 0.0;  // history-time bounds of the open group
    bool hasTf = false, hasTt = false;
    std::optional<int> status;
    std::optional<qd::HistoryCalendar> calendar;
    std::vector<Row> rows;
    std::size_t at = 0;
    sqlite3_int64 rowid = 0;
    bool eof = true;
    std::int64_t textFor = std::numeric_limits<std::int64_t>::min();
    std::string text;

    ~Cursor() { Release(); }

    const qd::CDuskelcapiWrapper& Api() const { return state->handles->Api(); }

    void Release()
    {
        if (handle != nullptr) {
            if (open) Api().duskel_close(handle);
            state->handles->Return(handle);
            handle = nullptr;
        }
        open = false;
    }

    // Opens the next reader's group and positions it; false when no reader is left.
    bool OpenNext()
    {
        if (open) {
            Api().duskel_close(handle);
            open = false;
        }
        while (nextReader < readers.size()) {
            const GroupReader& r = readers[nextReader++];
            const GroupMeta& g = *r.group;
            if (Api().duskel_set_instrument_number(handle, g.instrument) != 0) continue;
            if (Api().duskel_open(handle, g.group, 0, 512, 0) != 0) continue;
            open = true;
            itemRead = false;
            Api().duskel_set_direction(handle, backward ? DUSKEL_BACKWARD : DUSKEL_FORWARD);
            Api().duskel_set_interval(handle, 0.0);
            Api().duskel_set_message_mode(handle, DUSKEL_MESSAGES_OFF);
            double e = 0.0;
            if (backward) {
                Api().duskel_set_ptime_latest(handle, &e);
            } else {
                Api().duskel_set_ptime_earliest(handle, &e);
            }
            // The span in the group's history time; widened, since the table's own comparison of
            // the Time texts decides in the end.
            const std::int64_t slack = 1000 + (g.dst ? 2 * 3600000 : 0);
            const auto historyOf = [&](std::int64_t local) {
                const auto fields = platform::FromMillis1601(local);
                if (!fields) return std::optional<double>();
                const SYSTEMTIME h = g.zone.ToHistoryTime(*fields);
                return std::optional<double>(Api().duskel_systemtime_to_time(handle, &h, 1970));
            };
            hasTf = hasTt = false;
            if (lower) {
                if (const auto t = historyOf(*lower - slack)) {
                    tf = *t;
                    hasTf = true;
                }
            }
            if (upper) {
                if (const auto t = historyOf(*upper + slack)) {
                    tt = *t;
                    hasTt = true;
                }
            }
            if (!backward && hasTf) {
                const double f = Api().duskel_time_from_ptime(handle, e);
                if (f < tf) {
                    double found = 0.0;
                    if (Api().duskel_ptime_from_time(handle, tf > 0 ? tf - 1 : tf, e, DUSKEL_TIME_SEARCH_FIRST, &e,
                                                     &found) == 0) {
                        int segments = 0;
                        Api().duskel_set_ptime(handle, e, &segments);
                    }
                }
            }
            calendar.emplace(g.baseYear);
            currentReader = &r;
            return true;
        }
        return false;
    }

    // Rows of the next item of the open group; false when the group has no more in the span.
    bool NextItem()
    {
        for (;;) {
            duskel_data_item item{};
            if (const int rc = Api().duskel_get_next_item(handle, &item); rc != 0) {
                // The end of the data in the read's direction, or a group without data (no read
                // position), ends the group's rows; anything else is a failure.
                const int end = backward ? QUVO_ERR_END_BACKWARD : QUVO_ERR_END_FORWARD;
                if (rc != end && !(rc == QUVO_ERR_NOT_POSITIONED && !itemRead)) failure = rc;
                return false;
            }
            itemRead = true;
            const double u = Api().duskel_time_from_ptime(handle, item.ptime);
            const bool past = backward ? (hasTf && u < tf) : (hasTt && u > tt);
            const bool inside = (!hasTf || u >= tf) && (!hasTt || u <= tt);
            if (inside && !past) {
                const GroupMeta& g = *currentReader->group;
                const std::int64_t history = calendar->HistoryMillis(Api(), handle, u);
                const std::int64_t local = g.zone.ToLocalMillis(history);
                for (const std::size_t index : currentReader->points) {
                    const std::size_t p = g.points[index].position;
                    if (p >= item.num_points) continue;
                    const duskel_item_point& point = item.points[p];
                    for (int v = 0; v < point.num_values; ++v) {
                        const int s = TableStatus(point.values[v].status);
                        if (status && *status != s) continue;
                        rows.push_back({&g, index, local, point.values[v].value, s, history});
                    }
                }
            }
            Api().duskel_free_item(handle, &item);
            if (past) return false;
            if (inside) return true;
        }
    }

    // Refills the row buffer; false at the end of the rows.
    bool Fill()
    {
        rows.clear();
        at = 0;
        while (rows.empty()) {
            if (!open && !OpenNext()) return false;
            if (!NextItem()) {
                Api().duskel_close(handle);
                open = false;
                if (failure != 0) return false;
            }
        }
        return true;
    }

    // The Time text of a row into `text`; the date part is worked out once per day, since the
    // rows of a read nearly always share their day with the row before.
    void TimeOf(std::int64_t local)
    {
        constexpr std::int64_t kDayMs = 86400000;
        if (local < 0) {
            text = TimeText(local);
            return;
        }
        const std::int64_t dayStart = local - local % kDayMs;
        if (dayStart != textDay || datePart.empty()) {
            datePart = TimeText(dayStart).substr(0, 11);  // "YYYY-MM-DD "
            textDay = dayStart;
        }
        if (datePart.size() != 11) {
            text = TimeText(local);
            return;
        }
        std::int64_t ms = local - dayStart;
        const auto two = [](char* out, std::int64_t v) {
            out[0] = static_cast<char>('0' + v / 10);
            out[1] = static_cast<char>('0' + v % 10);
        };
        char clock[12] = {'0', '0', ':', '0', '0', ':', '0', '0', '.', '0', '0', '0'};
        two(clock, ms / 3600000);
        two(clock + 3, ms / 60000 % 60);
        two(clock + 6, ms / 1000 % 60);
        ms %= 1000;
        text = datePart;
        if (ms == 0) {
            text.append(clock, 8);
        } else {
            clock[9] = static_cast<char>('0' + ms / 100);
            clock[10] = static_cast<char>('0' + ms / 10 % 10);
            clock[11] = static_cast<char>('0' + ms % 10);
            text.append(clock, 12);
        }
    }

    const GroupReader* currentReader = nullptr;
    std::int64_t textDay = -1;
    std::string datePart;
};

int Connect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**)
{
    const int rc = sqlite3_declare_vtab(db, kSchema);
    if (rc != SQLITE_OK) return rc;
    auto* table = new (std::nothrow) Table();
    if (table == nullptr) return SQLITE_NOMEM;
    table->state = static_cast<FolderState*>(aux);
    *out = &table->base;
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* vtab)
{
    delete reinterpret_cast<Table*>(vtab);
    return SQLITE_OK;
}

// Plan letters, one per argument handed to Filter: A area, G group, D descriptor, P point id,
// S status (equality); >, >=, <, <= and = on Time as g, h, l, m and E.
int BestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    std::string plan;
    bool area = false, group = false, point = false, timed = false;
    int argument = 0;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable) continue;
        char letter = 0;
        bool omit = false;
        if (c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            switch (c.iColumn) {
            case kArea: letter = 'A'; area = omit = true; break;
            case kGroup: letter = 'G'; group = omit = true; break;
            case kDescriptor: letter = 'D'; point = omit = true; break;
            case kPointId: letter = 'P'; point = true; break;
            case kStatus: letter = 'S'; break;
            case kTime: letter = 'E'; timed = true; break;
            default: break;
            }
        } else if (c.iColumn == kTime) {
            switch (c.op) {
            case SQLITE_INDEX_CONSTRAINT_GT: letter = 'g'; break;
            case SQLITE_INDEX_CONSTRAINT_GE: letter = 'h'; break;
            case SQLITE_INDEX_CONSTRAINT_LT: letter = 'l'; break;
            case SQLITE_INDEX_CONSTRAINT_LE: letter = 'm'; break;
            default: break;
            }
            if (letter != 0) timed = true;
        }
        if (letter == 0) continue;
        info->aConstraintUsage[i].argvIndex = ++argument;
        // Names are compared here exactly as SQLite compares texts; times and statuses are
        // compared again by SQLite, so the read may take a little more than it needs.
        info->aConstraintUsage[i].omit = omit ? 1 : 0;
        plan += letter;
    }
    int flags = 0;
    if (area && group && info->nOrderBy == 1 && info->aOrderBy[0].iColumn == kTime) {
        info->orderByConsumed = 1;
        flags = info->aOrderBy[0].desc ? 3 : 1;
    }
    double cost = area && group ? 1e4 : area || group ? 1e6 : 1e8;
    if (point) cost /= 10;
    if (timed) cost /= 10;
    // A plan that gives the order asked for lets SQLite stop early (min, max, LIMIT): it must win
    // over the same plan without the order.
    if (info->orderByConsumed) cost /= 2;
    info->estimatedCost = cost;
    info->estimatedRows = static_cast<sqlite3_int64>(cost);
    info->idxNum = flags;
    info->idxStr = sqlite3_mprintf("%s", plan.c_str());
    info->needToFreeIdxStr = 1;
    return info->idxStr == nullptr ? SQLITE_NOMEM : SQLITE_OK;
}

int Open(sqlite3_vtab* vtab, sqlite3_vtab_cursor** out)
{
    auto* cursor = new (std::nothrow) Cursor();
    if (cursor == nullptr) return SQLITE_NOMEM;
    cursor->state = reinterpret_cast<Table*>(vtab)->state;
    *out = &cursor->base;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* base)
{
    delete reinterpret_cast<Cursor*>(base);
    return SQLITE_OK;
}

bool TextEquals(sqlite3_value* value, const std::string& text)
{
    if (sqlite3_value_type(value) == SQLITE_NULL) return false;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
    const int size = sqlite3_value_bytes(value);
    return bytes != nullptr && std::string_view(bytes, static_cast<std::size_t>(size)) == text;
}

std::optional<std::int64_t> TimeOf(sqlite3_value* value)
{
    if (sqlite3_value_type(value) != SQLITE_TEXT) return std::nullopt;
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return ParseTimeText(std::string_view(bytes, static_cast<std::size_t>(sqlite3_value_bytes(value))));
}

int Next(sqlite3_vtab_cursor* base);

// Ends a read whose item read failed: the statement fails, so the caller never takes the rows
// before the failure for the whole answer.
int ReadFailed(sqlite3_vtab_cursor* base)
{
    const auto* cursor = reinterpret_cast<const Cursor*>(base);
    sqlite3_free(base->pVtab->zErrMsg);
    base->pVtab->zErrMsg = sqlite3_mprintf("the history files cannot be read on (code %d)", cursor->failure);
    return SQLITE_ERROR;
}

int Filter(sqlite3_vtab_cursor* base, int flags, const char* plan, int argc, sqlite3_value** argv)
{
    auto* cursor = reinterpret_cast<Cursor*>(base);
    // The handle stays with the cursor from one filtering to the next (the inner side of a join
    // is filtered once per outer row); only the group read ends here.
    if (cursor->open) {
        cursor->Api().duskel_close(cursor->handle);
        cursor->open = false;
    }
    cursor->readers.clear();
    cursor->nextReader = 0;
    cursor->rows.clear();
    cursor->at = 0;
    cursor->rowid = 0;
    cursor->lower.reset();
    cursor->upper.reset();
    cursor->status.reset();
    cursor->backward = (flags & 2) != 0;
    const bool ordered = (flags & 1) != 0;
    const std::string_view letters = plan != nullptr ? plan : "";
    // An equality on a time is both bounds; a NULL compares with nothing.
    bool none = false;
    for (int i = 0; i < argc && i < static_cast<int>(letters.size()); ++i) {
        const char letter = letters[static_cast<std::size_t>(i)];
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) none = true;
        if (letter == 'S' && sqlite3_value_type(argv[i]) == SQLITE_INTEGER) {
            const int s = sqlite3_value_int(argv[i]);
            if (cursor->status && *cursor->status != s) none = true;
            cursor->status = s;
        }
        if (letter == 'g' || letter == 'h' || letter == 'E') {
            if (const auto t = TimeOf(argv[i])) cursor->lower = cursor->lower ? std::max(*cursor->lower, *t) : *t;
        }
        if (letter == 'l' || letter == 'm' || letter == 'E') {
            if (const auto t = TimeOf(argv[i])) cursor->upper = cursor->upper ? std::min(*cursor->upper, *t) : *t;
        }
    }
    if (!none) {
        for (const GroupMeta& g : cursor->state->catalog->groups) {
            bool match = true;
            for (int i = 0; i < argc && match; ++i) {
                const char letter = letters[static_cast<std::size_t>(i)];
                if (letter == 'A') match = TextEquals(argv[i], g.areaName);
                if (letter == 'G') match = TextEquals(argv[i], g.groupName);
            }
            if (!match) continue;
            GroupReader reader;
            reader.group = &g;
            for (std::size_t p = 0; p < g.points.size(); ++p) {
                bool keep = true;
                for (int i = 0; i < argc && keep; ++i) {
                    const char letter = letters[static_cast<std::size_t>(i)];
                    if (letter == 'D') keep = TextEquals(argv[i], g.points[p].descriptor);
                    if (letter == 'P')
                        keep = sqlite3_value_numeric_type(argv[i]) == SQLITE_INTEGER &&
                               sqlite3_value_int64(argv[i]) == g.points[p].pointId;
                }
                if (keep) reader.points.push_back(p);
            }
            if (!reader.points.empty()) cursor->readers.push_back(std::move(reader));
        }
    }
    cursor->eof = true;
    if (cursor->readers.empty()) return SQLITE_OK;
    if (cursor->handle == nullptr) cursor->handle = cursor->state->handles->Borrow();
    if (cursor->handle == nullptr) {
        base->pVtab->zErrMsg = sqlite3_mprintf("the history folder cannot be read");
        return SQLITE_ERROR;
    }
    cursor->materialise = ordered && cursor->readers.size() > 1;
    if (cursor->materialise) {
        std::vector<Row> all;
        while (cursor->Fill()) all.insert(all.end(), cursor->rows.begin(), cursor->rows.end());
        if (cursor->failure != 0) return ReadFailed(base);
        const bool backward = cursor->backward;
        std::stable_sort(all.begin(), all.end(), [backward](const Row& a, const Row& b) {
            return backward ? a.local > b.local : a.local < b.local;
        });
        cursor->rows = std::move(all);
        cursor->at = 0;
        cursor->eof = cursor->rows.empty();
        return SQLITE_OK;
    }
    cursor->eof = !cursor->Fill();
    return cursor->failure != 0 ? ReadFailed(base) : SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* base)
{
    auto* cursor = reinterpret_cast<Cursor*>(base);
    ++cursor->rowid;
    if (++cursor->at < cursor->rows.size()) return SQLITE_OK;
    cursor->eof = cursor->materialise || !cursor->Fill();
    return cursor->failure != 0 ? ReadFailed(base) : SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* base)
{
    return reinterpret_cast<Cursor*>(base)->eof ? 1 : 0;
}

int ColumnValue(sqlite3_vtab_cursor* base, sqlite3_context* context, int column)
{
    auto* cursor = reinterpret_cast<Cursor*>(base);
    const Row& row = cursor->rows[cursor->at];
    const PointMeta& point = row.group->points[row.point];
    switch (column) {
    case kArea:
        sqlite3_result_text(context, row.group->areaName.c_str(), static_cast<int>(row.group->areaName.size()),
                            SQLITE_STATIC);
        break;
    case kGroup:
        sqlite3_result_text(context, row.group->groupName.c_str(), static_cast<int>(row.group->groupName.size()),
                            SQLITE_STATIC);
        break;
    case kDescriptor:
        sqlite3_result_text(context, point.descriptor.c_str(), static_cast<int>(point.descriptor.size()), SQLITE_STATIC);
        break;
    case kTime:
        if (cursor->textFor != row.local) {
            cursor->TimeOf(row.local);
            cursor->textFor = row.local;
        }
        sqlite3_result_text(context, cursor->text.c_str(), static_cast<int>(cursor->text.size()), SQLITE_TRANSIENT);
        break;
    case kValue: sqlite3_result_double(context, row.value); break;
    case kStatus: sqlite3_result_int(context, row.status); break;
    case kPointId: sqlite3_result_int64(context, point.pointId); break;
    case kHistoryTime: {
        const std::string history = TimeText(row.history);
        sqlite3_result_text(context, history.c_str(), static_cast<int>(history.size()), SQLITE_TRANSIENT);
        break;
    }
    default: sqlite3_result_null(context); break;
    }
    return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* base, sqlite3_int64* out)
{
    *out = reinterpret_cast<Cursor*>(base)->rowid;
    return SQLITE_OK;
}

sqlite3_module MakeModule()
{
    sqlite3_module m{};
    m.iVersion = 1;
    m.xCreate = Connect;
    m.xConnect = Connect;
    m.xBestIndex = BestIndex;
    m.xDisconnect = Disconnect;
    m.xDestroy = Disconnect;
    m.xOpen = Open;
    m.xClose = Close;
    m.xFilter = Filter;
    m.xNext = Next;
    m.xEof = Eof;
    m.xColumn = ColumnValue;
    m.xRowid = Rowid;
    return m;
}

const sqlite3_module kModule = MakeModule();

}  // namespace

int CreateHistValuesTable(sqlite3* db, FolderState* state)
{
    int rc = sqlite3_create_module(db, "quvo_values", &kModule, state);
    if (rc != SQLITE_OK) return rc;
    return sqlite3_exec(db, "CREATE VIRTUAL TABLE HistValuesData USING quvo_values", nullptr, nullptr, nullptr);
}

}  // namespace quvosql
