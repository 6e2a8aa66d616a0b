// The function families of every table, written once and driven by the table's descriptor.
// Families: Add, AddEx, Del, Set, Get, List, list by parent, Array by parent.
// A failed statement throws out of them; the exported functions run them through Guarded, which
// answers 8, so a composite operation stops at its first failure (its transaction rolls back).
#pragma once

#include "TableRow.h"

#include <initializer_list>
#include <new>
#include <string>

namespace VESKDB_NS {

// The descriptors of the configuration tables (defined in ConfigTables.cpp).
template <> const TableDef<ApplianceInstrument>& Table<ApplianceInstrument>();
template <> const TableDef<ApprovalInfo>& Table<ApprovalInfo>();
template <> const TableDef<ControllerOffset>& Table<ControllerOffset>();
template <> const TableDef<DataSource>& Table<DataSource>();
template <> const TableDef<EnergyTrend>& Table<EnergyTrend>();
template <> const TableDef<EnergyTrendLine>& Table<EnergyTrendLine>();
template <> const TableDef<Engineer>& Table<Engineer>();
template <> const TableDef<EquipClass>& Table<EquipClass>();
template <> const TableDef<EquipClassTemperatureRange>& Table<EquipClassTemperatureRange>();
template <> const TableDef<LogoParam>& Table<LogoParam>();
template <> const TableDef<Setpoint>& Table<Setpoint>();
template <> const TableDef<SetupNote>& Table<SetupNote>();
template <> const TableDef<TcCorrection>& Table<TcCorrection>();
template <> const TableDef<TestInstrument>& Table<TestInstrument>();
template <> const TableDef<ThermalImage>& Table<ThermalImage>();
template <> const TableDef<Thermocouple>& Table<Thermocouple>();
template <> const TableDef<TrendLine>& Table<TrendLine>();
#if VESKDB_SCHEMA >= 200
template <> const TableDef<XTcComparision>& Table<XTcComparision>();
#endif
template <> const TableDef<Profile>& Table<Profile>();
template <> const TableDef<CentralDbInfo>& Table<CentralDbInfo>();
template <> const TableDef<ConfigParam>& Table<ConfigParam>();
template <> const TableDef<DbInfo>& Table<DbInfo>();
template <> const TableDef<GeneratedReport>& Table<GeneratedReport>();
template <> const TableDef<GlobalSetupNote>& Table<GlobalSetupNote>();
template <> const TableDef<LastStartData>& Table<LastStartData>();
template <> const TableDef<ReportParam>& Table<ReportParam>();
template <> const TableDef<DateFormat>& Table<DateFormat>();
template <> const TableDef<TimeFormat>& Table<TimeFormat>();
template <> const TableDef<TemperatureUnit>& Table<TemperatureUnit>();
template <> const TableDef<InstrumentType>& Table<InstrumentType>();
template <> const TableDef<PageFormat>& Table<PageFormat>();
template <> const TableDef<PageParam>& Table<PageParam>();
template <> const TableDef<Font>& Table<Font>();

// Runs the insert of one record, or its update (by key where the table has one).
template <class T>
void WriteRow(T& record, bool update)
{
    OdbcStatement st(GetDbConnection());
    TableRow<T> row;
    row.FromRecord(record);
    const SQLUSMALLINT next = row.BindParameters(st, 1);
    std::string text = update ? UpdateStatement<T>() : InsertStatement<T>();
    if (update && Table<T>().key != nullptr) {
        st.BindKey(RecordIdRef(record), next);
        text += " where [PK_Id]=?";
    }
    st.PrepareExecute(text);
}

template <class T>
int AddRow(T* record)
{
    if (record == nullptr) return 4;
    DbLock lock(DbMutex());
    WriteRow(*record, false);
    if (Table<T>().key == nullptr) return 0;
    // Still under the lock: no other insert can run between the insert and this read-back.
    NoteKeyWrite(RecordIdRef(*record));
    return DbGetIdentity(&RecordIdRef(*record));
}

template <class T>
int DelRow(int id)
{
    DbLock lock(DbMutex());
    OdbcStatement st(GetDbConnection());
    st.BindKey(id);
    st.PrepareExecute(DeleteStatement<T>() + " where [PK_Id]=?");
    return 0;
}

template <class T>
int SetRow(T* record)
{
    if (record == nullptr) return 4;
    DbLock lock(DbMutex());
    WriteRow(*record, true);
    return 0;
}

// One row selected by `filter` with int parameters `keys` (1..n); without a row the record is
// left as it was and the result is still 0 (`found`, when given, tells which).
template <class T>
int GetRowWhere(T* record, const std::string& filter, std::initializer_list<int> keys, bool* found = nullptr)
{
    if (record == nullptr) return 4;
    DbLock lock(DbMutex());
    bool matched = false;
    if (keys.size() == 0) {
        OdbcStatement st(GetDbConnection());
        st.ExecDirect(SelectStatement<T>() + filter);
        matched = ReadRow(st, *record);
    } else {
        // The layout readers run the same few keyed selects for every element of a report.
        OdbcStatement st(GetDbConnection(), SelectStatement<T>() + filter);
        SQLUSMALLINT n = 1;
        for (int k : keys) st.BindKey(k, n++);
        st.Execute();
        matched = ReadRow(st, *record);
    }
    if (found != nullptr) *found = matched;
    return 0;
}

template <class T>
int GetRow(T* record, int id)
{
    return GetRowWhere(record, " where [PK_Id]=?", {id});
}

template <class T>
int ListRows(std::list<T>* list)
{
    if (list == nullptr) return 4;
    DbLock lock(DbMutex());
    OdbcStatement st(GetDbConnection());
    st.ExecDirect(SelectStatement<T>());
    ReadRowList(st, *list);
    return 0;
}

template <class T>
std::string ParentFilter()
{
    return std::string(" where [") + Table<T>().parentColumn + "]=?";
}

// Runs the select of the rows of one owner and hands the statement to `read`.
template <class T, class Read>
int ReadByParent(int parentId, Read&& read)
{
    DbLock lock(DbMutex());
    OdbcStatement st(GetDbConnection(), SelectStatement<T>() + ParentFilter<T>());
    st.BindKey(parentId);
    st.Execute();
    read(st);
    return 0;
}

template <class T>
int ListRowsByParent(std::list<T>* list, int parentId)
{
    if (list == nullptr) return 4;
    return ReadByParent<T>(parentId, [list](OdbcStatement& st) { ReadRowList(st, *list); });
}

template <class T>
int ArrayRowsByParent(SharedArray<SharedPtr<T>>* array, int parentId)
{
    if (array == nullptr) return 4;
    try {
        NoteArrayGrowth(*array);
        return ReadByParent<T>(parentId, [array](OdbcStatement& st) { ReadRowArray(st, *array); });
    } catch (const std::bad_alloc&) {
        // A record or a bigger block that cannot be allocated ends the read; the rows appended
        // before it stay.
        return 4;
    }
}

// Puts a new default record into the holder, deleting the one it held. When no memory is left
// the holder ends empty, and the read that follows answers 4 for it.
template <class T>
void Renew(SharedPtr<T>& holder)
{
    try {
        holder.Reset(new T());
    } catch (const std::bad_alloc&) {
        holder.Reset(nullptr);
    }
}

// Fills a holder with a new record read by key (the nested record a REF_ column names); a key
// without a row leaves the new record at its defaults.
template <class T>
int BindByKey(SharedPtr<T>& holder, int key)
{
    return Guarded([&] {
        DbLock lock(DbMutex());
        Renew(holder);
        return GetRow(holder.Get(), key);
    });
}

// AddEx: a plain Add for tables without nested rows; the three owners insert their nested rows
// with them, in one transaction.
template <class T>
int AddExRow(T* record)
{
    return PassResult(AddRow(record));
}
int AddExRow(EnergyTrend* record);
int AddExRow(EquipClass* record);
int AddExRow(Profile* record);

// Del of a profile takes its rows with it.
template <class T>
int DelRowFamily(int id)
{
    return DelRow<T>(id);
}
template <>
int DelRowFamily<Profile>(int id);

// Descriptor definitions: VESKDB_DEFINE_DESCRIPTOR(Table, parent column or nullptr,
// VESKDB_COLUMN(Table, Column), ...) with the non-key columns in statement order.
#define VESKDB_COLUMN(T, name) ColumnDef<T>{#name, &T::name}
#define VESKDB_DEFINE_DESCRIPTOR(T, parent, ...)                               \
    template <>                                                                 \
    const TableDef<T>& Table<T>()                                               \
    {                                                                           \
        static const TableDef<T> def(#T, &T::PK_Id, parent, {__VA_ARGS__});     \
        return def;                                                             \
    }

// The exported family of a table without owner, and of a table with one.
#define VESKDB_DEFINE_FAMILY(T)                                                                          \
    int DbAdd##T(T* record) { return Guarded([&] { return AddRow(record); }); }                          \
    int DbAddEx##T(T* record) { return Guarded([&] { return AddExRow(record); }); }                      \
    int DbDel##T(int id) { return Guarded([&] { return DelRowFamily<T>(id); }); }                        \
    int DbSet##T(T* record) { return Guarded([&] { return SetRow(record); }); }                          \
    int DbGet##T(T* record, int id) { return Guarded([&] { return GetRow(record, id); }); }              \
    int DbGet##T##List(std::list<T>* list) { return Guarded([&] { return ListRows(list); }); }
// The reads of the rows of one owner, as a list and as an array of new records.
#define VESKDB_DEFINE_OWNER_READS(T)                                                                     \
    int DbGet##T##List(std::list<T>* list, int ownerId)                                                  \
    {                                                                                                    \
        return Guarded([&] { return ListRowsByParent(list, ownerId); });                                 \
    }                                                                                                    \
    int DbGet##T##Array(SharedArray<SharedPtr<T>>* array, int ownerId)                                   \
    {                                                                                                    \
        return Guarded([&] { return ArrayRowsByParent(array, ownerId); });                               \
    }
#define VESKDB_DEFINE_CHILD_FAMILY(T) VESKDB_DEFINE_FAMILY(T) VESKDB_DEFINE_OWNER_READS(T)

}  // namespace VESKDB_NS
