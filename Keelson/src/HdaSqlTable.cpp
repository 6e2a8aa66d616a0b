// SQL query result tables: records of owned values, column names, wrappers.
#include "Keelson/HdaSqlTable.h"

#include "CStyle.h"
#include "OwnedList.h"

#include <algorithm>

namespace Vemra {
// ---- HdaSqlTableRecord

struct HdaSqlTableRecord::Impl {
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
    delete[] values;
    return 0;
}

void HdaSqlTableRecord::SetValueList(Data::Value** values, int count)
{
    d_->values.Replace(decltype(d_->values)::CloneAll(values, count));  // copied before the old go
}

// ---- HdaSqlTableData

struct HdaSqlTableData::Impl {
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
    auto** array = new (std::nothrow) char*[n];
    if (array == nullptr) return 3;
    for (std::size_t i = 0; i < n; ++i) {
        if (detail::CopyString(d_->columns[i], &array[i]) != 0) {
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
    for (int i = 0; names != nullptr && i < count; ++i) delete[] names[i];
    delete[] names;
    return 0;
}

void HdaSqlTableData::SetColumnNameList(const char* const* names, int count)
{
    std::vector<std::string> columns;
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
        if (r == nullptr) continue;
        // Owning one record twice would delete it twice: a repeat becomes a copy.
        if (std::find(next.begin(), next.end(), r) != next.end()) r = new HdaSqlTableRecord(*r);
        next.push_back(r);
    }
    d_->records.Adopt(std::move(next));
}

// ---- Wrappers

void HdaSqlTableRecordHelper::GetValueList(std::vector<Data::Value*>* values) const
{
    Data::Value** array = nullptr;
    int count = 0;
    if (r_->GetValueList(&array, &count) == 0 && values != nullptr) values->insert(values->end(), array, array + count);
    r_->DestroyValueList(array, count);
}

void HdaSqlTableRecordHelper::SetValueList(const std::vector<Data::Value*>& values)
{
    std::vector<Data::Value*> copy = values;
    r_->SetValueList(copy.data(), static_cast<int>(copy.size()));
}

void HdaSqlTableDataHelper::GetColumnNameList(std::vector<std::string>* names) const
{
    char** array = nullptr;
    int count = 0;
    if (t_->GetColumnNameList(&array, &count) != 0) return;
    if (names != nullptr)
        for (int i = 0; i < count; ++i) names->emplace_back(array[i]);
    t_->DestroyColumnList(array, count);
}

void HdaSqlTableDataHelper::SetColumnNameList(const std::vector<std::string>& names)
{
    std::vector<const char*> pointers;
    for (const std::string& n : names) pointers.push_back(n.c_str());
    t_->SetColumnNameList(pointers.data(), static_cast<int>(pointers.size()));
}

void HdaSqlTableDataHelper::GetRecordList(std::vector<HdaSqlTableRecordHelper>* records) const
{
    HdaSqlTableRecord** array = nullptr;
    int count = 0;
    if (t_->GetRecordList(&array, &count) != 0) return;
    if (records != nullptr)
        for (int i = 0; i < count; ++i) records->emplace_back(array[i]);
    t_->DestroyRecordList(array, count);
}

void HdaSqlTableDataHelper::SetRecordList(const std::vector<HdaSqlTableRecord*>& records)
{
    std::vector<HdaSqlTableRecord*> copy = records;
    t_->SetRecordList(copy.data(), static_cast<int>(copy.size()));
}

}  // namespace Vemra
