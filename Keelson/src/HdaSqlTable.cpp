// SQL query result tables: records of owned values, column names, wrappers.
#include "Keelson/HdaSqlTable.h"

#include "CStyle.h"
#include "OwnedList.h"

#include <algorithm>

namespace Vemra {
// ---- HdaSqlTableRecord

struct HdaSqlTableRecord::Impl {
    // The record owns these values. They are clones made by SetValueList, so the caller keeps and
    // frees its own.
    detail::OwnedList<Data::Value> values;
};

HdaSqlTableRecord::HdaSqlTableRecord() : d_(std::make_unique<Impl>()) {}
HdaSqlTableRecord::HdaSqlTableRecord(const HdaSqlTableRecord& other) : d_(std::make_unique<Impl>(*other.d_)) {}
HdaSqlTableRecord::~HdaSqlTableRecord() = default;

HdaSqlTableRecord& HdaSqlTableRecord::operator=(const HdaSqlTableRecord& other)
{
    *d_ = *other.d_;
    return *this;
}

int HdaSqlTableRecord::GetValueList(Data::Value*** values, int* count) const
{
    return d_->values.HandOut(values, count, false);
}

int HdaSqlTableRecord::DestroyValueList(Data::Value** values, int /*count*/) const
{
    // Frees the pointer array only and leaves the values alone; null is accepted.
    delete[] values;
    return 0;
}

void HdaSqlTableRecord::SetValueList(Data::Value** values, int count)
{
    // Cloning first allows the input to be an array from GetValueList of this same record, whose
    // values would otherwise be gone before they were read.
    d_->values.Replace(decltype(d_->values)::CloneAll(values, count));  // copied before the old go
}

// ---- HdaSqlTableData

struct HdaSqlTableData::Impl {
    // Column names and records are set separately, and nothing here compares their counts.
    std::vector<std::string> columns;
    detail::OwnedList<HdaSqlTableRecord> records;
};

HdaSqlTableData::HdaSqlTableData() : d_(std::make_unique<Impl>()) {}
HdaSqlTableData::HdaSqlTableData(const HdaSqlTableData& other) : d_(std::make_unique<Impl>(*other.d_)) {}
HdaSqlTableData::~HdaSqlTableData() = default;

HdaSqlTableData& HdaSqlTableData::operator=(const HdaSqlTableData& other)
{
    *d_ = *other.d_;
    return *this;
}

int HdaSqlTableData::GetColumnNameList(char*** names, int* count) const
{
    if (names == nullptr || count == nullptr) return 5;
    *names = nullptr;
    *count = 0;
    const std::size_t n = d_->columns.size();
    // A table without columns gets a zero-length but non-null array, so null still means a failed
    // allocation.
    auto** array = new (std::nothrow) char*[n];
    if (array == nullptr) return 3;
    for (std::size_t i = 0; i < n; ++i) {
        if (detail::CopyString(d_->columns[i], &array[i]) != 0) {
            // Passing i frees just the names made so far. If the third copy fails, i is 2: names 0
            // and 1 are deleted, then the array, and the unset third entry is never read.
            DestroyColumnList(array, static_cast<int>(i));
            return 3;
        }
    }
    *names = array;
    *count = static_cast<int>(n);
    return 0;
}

int HdaSqlTableData::DestroyColumnList(char** names, int count) const
{
    // Each name is an allocation of its own, so count must be the one GetColumnNameList returned.
    // For null the loop is skipped and delete[] does nothing.
    for (int i = 0; names != nullptr && i < count; ++i) delete[] names[i];
    delete[] names;
    return 0;
}

void HdaSqlTableData::SetColumnNameList(const char* const* names, int count)
{
    std::vector<std::string> columns;
    // A null name still takes a place in the list, so later names keep their column positions.
    for (int i = 0; names != nullptr && i < count; ++i) columns.push_back(detail::TextOrEmpty(names[i]));
    d_->columns = std::move(columns);
}

int HdaSqlTableData::GetRecordList(HdaSqlTableRecord*** records, int* count) const
{
    return d_->records.HandOut(records, count, false);
}

int HdaSqlTableData::DestroyRecordList(HdaSqlTableRecord** records, int /*count*/) const
{
    delete[] records;
    return 0;
}

void HdaSqlTableData::SetRecordList(HdaSqlTableRecord** records, int count)
{
    std::vector<HdaSqlTableRecord*> next;
    for (int i = 0; records != nullptr && i < count; ++i) {
        HdaSqlTableRecord* r = records[i];
        // Null entries are dropped and later records move up: {a, null, b} stores b at index 1.
        if (r == nullptr) continue;
        // Owning one record twice would delete it twice: a repeat becomes a copy.
        if (std::find(next.begin(), next.end(), r) != next.end()) r = new HdaSqlTableRecord(*r);
        next.push_back(r);
    }
    // The list takes over the records themselves, unlike SetValueList, so they must come from new
    // and the caller must not delete them. It stays untouched until the whole array has been gone
    // through.
    d_->records.Adopt(std::move(next));
}

// ---- Wrappers

void HdaSqlTableRecordHelper::GetValueList(std::vector<Data::Value*>* values) const
{
    detail::AppendList<Data::Value*>(
        values, [&](Data::Value*** a, int* n) { return r_->GetValueList(a, n); },
        [&](Data::Value** a, int n) { r_->DestroyValueList(a, n); });
}

void HdaSqlTableRecordHelper::SetValueList(const std::vector<Data::Value*>& values)
{
    // Copies the pointers only, to get the non-const array the setter takes; the values are cloned
    // further down.
    std::vector<Data::Value*> copy = values;
    r_->SetValueList(copy.data(), static_cast<int>(copy.size()));
}

void HdaSqlTableDataHelper::GetColumnNameList(std::vector<std::string>* names) const
{
    detail::AppendList<char*>(
        names, [&](char*** a, int* n) { return t_->GetColumnNameList(a, n); },
        [&](char** a, int n) { t_->DestroyColumnList(a, n); });
}

void HdaSqlTableDataHelper::SetColumnNameList(const std::vector<std::string>& names)
{
    std::vector<const char*> pointers;
    // These pointers lead into the caller's strings, which is enough because the setter makes its
    // own strings before it returns.
    for (const std::string& n : names) pointers.push_back(n.c_str());
    t_->SetColumnNameList(pointers.data(), static_cast<int>(pointers.size()));
}

void HdaSqlTableDataHelper::GetRecordList(std::vector<HdaSqlTableRecordHelper>* records) const
{
    // Collects the raw pointers first, since the output holds helpers instead. Each helper is made
    // from a record that still belongs to the table. With a null output the list is fetched and
    // released, but nothing is delivered.
    std::vector<HdaSqlTableRecord*> own;
    detail::AppendList<HdaSqlTableRecord*>(
        &own, [&](HdaSqlTableRecord*** a, int* n) { return t_->GetRecordList(a, n); },
        [&](HdaSqlTableRecord** a, int n) { t_->DestroyRecordList(a, n); });
    if (records != nullptr)
        for (HdaSqlTableRecord* r : own) records->emplace_back(r);
}

void HdaSqlTableDataHelper::SetRecordList(const std::vector<HdaSqlTableRecord*>& records)
{
    // Only the pointers are duplicated; the records pass to the table.
    std::vector<HdaSqlTableRecord*> copy = records;
    t_->SetRecordList(copy.data(), static_cast<int>(copy.size()));
}

}  // namespace Vemra
