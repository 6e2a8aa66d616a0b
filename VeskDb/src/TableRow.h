// Table descriptors and the row machinery that every table's statements and reads are built from.
#pragma once

#include "Connection.h"
#include "platform/systemtime.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace VESKDB_NS {

// The five kinds of column, told apart by the record member's type.
template <class T>
using Member = std::variant<int T::*, double T::*, unsigned char T::*, std::string T::*, SYSTEMTIME T::*>;

template <class T>
struct ColumnDef {
    const char* name;
    Member<T> member;
};

// One table: its name, its key (absent only for the settings table without one), the column
// that holds the owner's key (null for tables without owner) and its non-key columns in order.
// The four statement texts are built from it once.
template <class T>
struct TableDef {
    TableDef(const char* tableName, int T::*keyMember, const char* parent, std::vector<ColumnDef<T>> cols);

    const char* name;
    int T::*key;
    const char* parentColumn;
    std::vector<ColumnDef<T>> columns;
    std::string insertText;
    std::string updateText;
    std::string deleteText;
    std::string selectText;
};

template <class T>
TableDef<T>::TableDef(const char* tableName, int T::*keyMember, const char* parent, std::vector<ColumnDef<T>> cols)
    : name(tableName), key(keyMember), parentColumn(parent), columns(std::move(cols))
{
    const std::string t = std::string("[") + name + "]";
    insertText = "insert into " + t + " (";
    updateText = "update " + t + " set ";
    deleteText = "delete from " + t;
    selectText = "select ";
    std::string marks;
    if (key != nullptr) selectText += t + ".[PK_Id], ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string c = std::string("[") + columns[i].name + "]";
        const char* sep = i == 0 ? "" : ", ";
        insertText += sep + c;
        updateText += sep + c + "=?";
        selectText += sep + t + "." + c;
        marks += i == 0 ? "?" : ",?";
    }
    insertText += ") values (" + marks + ")";
    selectText += " from " + t;
}

// The descriptor of each table, defined with the table list.
template <class T>
const TableDef<T>& Table();

// The table's four statement texts, to which the families append their filters.
template <class T>
const std::string& InsertStatement()
{
    return Table<T>().insertText;
}
template <class T>
const std::string& UpdateStatement()
{
    return Table<T>().updateText;
}
template <class T>
const std::string& DeleteStatement()
{
    return Table<T>().deleteText;
}
template <class T>
const std::string& SelectStatement()
{
    return Table<T>().selectText;
}

// Write access to a record's PK_Id (GetId only reads it); only for tables that have one.
template <class T>
int& RecordIdRef(T& record)
{
    return record.*(Table<T>().key);
}

// Drops a character whose bytes were cut off at the end of `text`.
std::size_t Utf8CompleteLength(const char* text, std::size_t length);

// The row structure of a table: one cell per select column (key first), each with its own
// length/indicator, living on the stack of one call. Parameters and result columns are bound
// straight to its cells.
// std::visit instantiates the copy for every member type of the variant, also for types a
// record has no member of; gcc (-O2) then warns that such a never-taken branch would reach past
// the record. The branch runs only for the alternative the variant holds.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
template <class T>
class TableRow {
public:
    TableRow() : def_(Table<T>()), cells_(def_.columns.size() + (def_.key != nullptr ? 1 : 0))
    {
        std::size_t i = 0;
        if (def_.key != nullptr) cells_[i++].kind = 0;
        for (const ColumnDef<T>& c : def_.columns) cells_[i++].kind = static_cast<int>(c.member.index());
        Clear();
    }

    // Texts empty, times 1971-01-01 00:00:00, numbers 0.
    void Clear()
    {
        for (Cell& c : cells_) ClearCell(c);
    }

    void FromRecord(const T& record)
    {
        std::size_t i = 0;
        if (def_.key != nullptr) cells_[i++].v.i = record.*(def_.key);
        for (const ColumnDef<T>& col : def_.columns) {
            Cell& c = cells_[i++];
            std::visit([&](auto member) { Store(c, record.*member); }, col.member);
        }
    }

    // Binds the non-key columns as input parameters from `first`; returns the next number.
    SQLUSMALLINT BindParameters(OdbcStatement& st, SQLUSMALLINT first)
    {
        SQLUSMALLINT n = first;
        for (std::size_t i = def_.key != nullptr ? 1 : 0; i < cells_.size(); ++i) {
            Cell& c = cells_[i];
            switch (c.kind) {
            case 0: c.ind = 0; st.BindParam(n, SQL_C_LONG, SQL_INTEGER, 0, &c.v.i, &c.ind); break;
            case 1: c.ind = 0; st.BindParam(n, SQL_C_DOUBLE, SQL_DOUBLE, 0, &c.v.d, &c.ind); break;
            case 2: c.ind = 0; st.BindParam(n, SQL_C_UTINYINT, SQL_CHAR, 0, &c.v.b, &c.ind); break;
            case 3: {
                const std::size_t len = std::strlen(c.v.text);
                if (len == 0) {
                    c.ind = SQL_NULL_DATA;
                    st.BindParam(n, SQL_C_CHAR, SQL_CHAR, 1, nullptr, &c.ind);
                } else {
                    c.ind = SQL_NTS;
                    st.BindParam(n, SQL_C_CHAR, SQL_CHAR, len, c.v.text, &c.ind);
                }
                break;
            }
            default:
                // Column size 19 ("yyyy-mm-dd hh:mm:ss"): a smaller size makes the driver drop the
                // seconds.
                c.ind = 0;
                st.BindParam(n, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, &c.v.ts, &c.ind);
                break;
            }
            ++n;
        }
        return n;
    }

    SQLUSMALLINT BindColumns(OdbcStatement& st, SQLUSMALLINT first)
    {
        SQLUSMALLINT n = first;
        for (Cell& c : cells_) {
            switch (c.kind) {
            case 0: st.BindCol(n, SQL_C_LONG, &c.v.i, sizeof c.v.i, &c.ind); break;
            case 1: st.BindCol(n, SQL_C_DOUBLE, &c.v.d, sizeof c.v.d, &c.ind); break;
            case 2: st.BindCol(n, SQL_C_UTINYINT, &c.v.b, sizeof c.v.b, &c.ind); break;
            case 3: st.BindCol(n, SQL_C_CHAR, c.v.text, sizeof c.v.text, &c.ind); break;
            default: st.BindCol(n, SQL_C_TYPE_TIMESTAMP, &c.v.ts, sizeof c.v.ts, &c.ind); break;
            }
            ++n;
        }
        return n;
    }

    // After a fetch: a NULL column takes the cleared value, a text the driver cut is cut back to
    // its last whole character, and an infinite number is the largest one of its sign.
    void AfterFetch()
    {
        for (Cell& c : cells_) {
            if (c.ind == SQL_NULL_DATA) {
                ClearCell(c);
            } else if (c.kind == 1 && std::isinf(c.v.d)) {
                // The driver hands a number over as text of 15 digits, and the lowest double, the
                // open lower limit of a tolerance or a temperature range, rounds past it: without
                // this it came back as -inf, printed as "-inf" and reached other PCs as 0.
                c.v.d = std::copysign(std::numeric_limits<double>::max(), c.v.d);
            } else if (c.kind == 3) {
                c.v.text[sizeof c.v.text - 1] = '\0';
                const std::size_t len = std::strlen(c.v.text);
                // Only a text the field cut can end in part of a character; a whole stored text
                // that merely ends in a byte like a lead byte (Latin-1 from another program) is
                // kept, or every read and save would shorten it again.
                const bool cut = c.ind == SQL_NO_TOTAL || c.ind > static_cast<SQLLEN>(len);
                if (cut) c.v.text[Utf8CompleteLength(c.v.text, len)] = '\0';
            }
        }
    }

    void ToRecord(T& record) const
    {
        std::size_t i = 0;
        if (def_.key != nullptr) record.*(def_.key) = cells_[i++].v.i;
        for (const ColumnDef<T>& col : def_.columns) {
            const Cell& c = cells_[i++];
            std::visit([&](auto member) { Load(c, record.*member); }, col.member);
        }
    }

private:
    struct Cell {
        int kind = 0;  // index into Member<T>
        SQLLEN ind = 0;
        union {
            int i;
            double d;
            unsigned char b;
            SQL_TIMESTAMP_STRUCT ts;
            char text[kTextBytes + 1];
        } v{};
    };

    static void ClearCell(Cell& c)
    {
        std::memset(&c.v, 0, sizeof c.v);
        if (c.kind == 4) {
            c.v.ts.year = 1971;
            c.v.ts.month = 1;
            c.v.ts.day = 1;
        }
        c.ind = 0;
    }

    static void Store(Cell& c, int value) { c.v.i = value; }
    static void Store(Cell& c, double value) { c.v.d = value; }
    static void Store(Cell& c, unsigned char value) { c.v.b = value; }
    static void Store(Cell& c, const std::string& value);
    static void Store(Cell& c, const SYSTEMTIME& given)
    {
        // A day its month lacks (30 February, which a profile text may carry) is stored as the day
        // it runs on to: the driver cannot read such a date back and the cell came back as 1971.
        SYSTEMTIME t = given;
        SYSTEMTIME firstOfMonth = given;
        firstOfMonth.wDay = 1;
        if (t.wDay <= 31 && !platform::IsValidSystemTime(t) && platform::IsValidSystemTime(firstOfMonth)) {
            if (const auto rolled = platform::FromMillis1601(platform::ToMillis1601(t))) t = *rolled;
        }
        c.v.ts = SQL_TIMESTAMP_STRUCT{};
        c.v.ts.year = static_cast<SQLSMALLINT>(t.wYear);
        c.v.ts.month = t.wMonth;
        c.v.ts.day = t.wDay;
        c.v.ts.hour = t.wHour;
        c.v.ts.minute = t.wMinute;
        c.v.ts.second = t.wSecond;
        c.v.ts.fraction = 0;
    }

    static void Load(const Cell& c, int& value) { value = c.v.i; }
    static void Load(const Cell& c, double& value) { value = c.v.d; }
    static void Load(const Cell& c, unsigned char& value) { value = c.v.b; }
    static void Load(const Cell& c, std::string& value) { value = c.v.text; }
    static void Load(const Cell& c, SYSTEMTIME& t)
    {
        t = SYSTEMTIME{};
        t.wYear = static_cast<std::uint16_t>(c.v.ts.year);
        t.wMonth = c.v.ts.month;
        t.wDay = c.v.ts.day;
        t.wHour = c.v.ts.hour;
        t.wMinute = c.v.ts.minute;
        t.wSecond = c.v.ts.second;
    }

    const TableDef<T>& def_;
    std::vector<Cell> cells_;
};

void CopyText(char (&dest)[kTextBytes + 1], const std::string& text);

template <class T>
void TableRow<T>::Store(Cell& c, const std::string& value)
{
    CopyText(c.v.text, value);
}

// ---- readers ---------------------------------------------------------------------------------

// At most one row of an executed select into `record`; without a row the record is untouched.
template <class T>
bool ReadRow(OdbcStatement& st, T& record)
{
    TableRow<T> row;
    row.BindColumns(st, 1);
    if (!st.Fetch()) return false;
    row.AfterFetch();
    row.ToRecord(record);
    return true;
}

// Appends every row of an executed select to the list.
template <class T>
void ReadRowList(OdbcStatement& st, std::list<T>& list)
{
    TableRow<T> row;
    row.BindColumns(st, 1);
    while (st.Fetch()) {
        row.AfterFetch();
        T carrier;
        row.ToRecord(carrier);
        list.push_back(std::move(carrier));
        row.Clear();
    }
}

// Appends one new record per row of an executed select to the array, which owns it.
template <class T>
void ReadRowArray(OdbcStatement& st, SharedArray<SharedPtr<T>>& array)
{
    TableRow<T> row;
    row.BindColumns(st, 1);
    while (st.Fetch()) {
        row.AfterFetch();
        SharedPtr<T> holder(new T());
        row.ToRecord(*holder.Get());
        array.Add(holder);
        row.Clear();
    }
}

inline bool IsSuccess(int rc) { return rc == 0; }
inline int PassResult(int rc) { return rc; }

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace VESKDB_NS
