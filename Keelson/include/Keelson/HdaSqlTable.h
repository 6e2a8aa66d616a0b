// Tables that answer an SQL-query function: column names and records of values.
#pragma once

#include "Keelson/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace Vemra {

// One row: values the record owns, in column order.
class HdaSqlTableRecord {
public:
    HdaSqlTableRecord();
    HdaSqlTableRecord(const HdaSqlTableRecord& other);
    ~HdaSqlTableRecord();
    HdaSqlTableRecord& operator=(const HdaSqlTableRecord& other);

    // A new array of the record's own value pointers (also when empty); release only the array.
    int GetValueList(Data::Value*** values, int* count) const;  // 0, 3, or 5 for null outputs
    int DestroyValueList(Data::Value** values, int count) const;
    // Replaces the row by copies of the `count` given values (which may be the row's own); the
    // caller keeps its values.
    void SetValueList(Data::Value** values, int count);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Column names and records the table owns, in row order. Copies are deep.
class HdaSqlTableData {
public:
    HdaSqlTableData();
    HdaSqlTableData(const HdaSqlTableData& other);
    ~HdaSqlTableData();
    HdaSqlTableData& operator=(const HdaSqlTableData& other);

    // A new array of new zero-terminated copies, released with DestroyColumnList.
    int GetColumnNameList(char*** names, int* count) const;
    int DestroyColumnList(char** names, int count) const;
    void SetColumnNameList(const char* const* names, int count);
    // A new array of the table's own record pointers; release only the array.
    int GetRecordList(HdaSqlTableRecord*** records, int* count) const;
    int DestroyRecordList(HdaSqlTableRecord** records, int count) const;
    // Takes ownership of the `count` given records and deletes the ones it held before, except
    // those passed in again; a record given twice is stored once and copied once.
    void SetRecordList(HdaSqlTableRecord** records, int count);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

class HdaSqlTableRecordHelper {
public:
    explicit HdaSqlTableRecordHelper(HdaSqlTableRecord* record) : r_(record) {}
    void GetValueList(std::vector<Data::Value*>* values) const;  // appends the record's own pointers
    void SetValueList(const std::vector<Data::Value*>& values);  // the record stores copies
    HdaSqlTableRecord* GetRecord() const { return r_; }

private:
    HdaSqlTableRecord* r_;
};

class HdaSqlTableDataHelper {
public:
    explicit HdaSqlTableDataHelper(HdaSqlTableData* table) : t_(table) {}
    void GetColumnNameList(std::vector<std::string>* names) const;  // appends
    void SetColumnNameList(const std::vector<std::string>& names);  // an empty vector empties them
    void GetRecordList(std::vector<HdaSqlTableRecordHelper>* records) const;  // one wrapper per row
    void SetRecordList(const std::vector<HdaSqlTableRecord*>& records);     // the table takes them

private:
    HdaSqlTableData* t_;
};

}  // namespace Vemra
