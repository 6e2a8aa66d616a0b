// Values and their typed access: strict getters, converting getters, setters.
#include "Keelson/Value.h"

#include "Keelson/TimeUtils.h"
#include "platform/oledate.h"

namespace Vemra::Data {
namespace {

// Stores a VARIANT with a small type code and gives typed access to it. Both setters of
// Data::Value end in the one that stores the variant and recomputes the code, which keeps the two
// in step. ValueHelper works on a Value that it either owns or borrows. Its GetValue overloads
// demand the exact stored type, its GetConverted overloads convert into a separate variant, and
// its setters wrap a C++ value in the matching VARIANT type. A getter that fails leaves its output
// untouched.
int TypeCode(const VARIANT& v)
{
    switch (v.vt()) {
    case VT_EMPTY: return 0;
    case VT_BSTR: return 2;
    case VT_DATE: return 6;
    // All other types share code 1, so VT_I4 and VT_R8 cannot be told apart by GetValueType.
    default: return 1;
    }
}

}  // namespace

struct Value::Impl {
    int type = 0;
    VARIANT value;
};

Value::Value() : d_(std::make_unique<Impl>()) {}
Value::Value(const Value& other) : d_(std::make_unique<Impl>(*other.d_)) {}
Value::~Value() = default;

Value& Value::operator=(const Value& other)
{
    if (this != &other) *d_ = *other.d_;
    return *this;
}

int Value::GetValueType() const { return d_->type; }

int Value::GetValue(VARIANT* out) const
{
    if (out == nullptr) return 5;
    *out = d_->value;
    return 0;
}

const VARIANT& Value::GetValue() const { return d_->value; }

// Null stores a default VARIANT, and the type code is recomputed from it.
void Value::SetValue(const VARIANT* value) { SetValue(value != nullptr ? *value : VARIANT()); }

void Value::SetValue(const VARIANT& value)
{
    d_->value = value;
    d_->type = TypeCode(value);
}

bool Value::operator<(const Value& other) const
{
    // Any result other than VARCMP_LT counts as "not less".
    return platform::VarCmp(d_->value, other.d_->value) == VARCMP_LT;
}

}  // namespace Vemra::Data

namespace Vemra::Core {
namespace {

template <class T, class Member>
int Strict(const VARIANT& v, VARTYPE vt, Member member, T& out)
{
    // The accessor's result is dereferenced unchecked, so this test must come first and member
    // must be the accessor that belongs to vt. Nothing is widened: an int stored as VT_I4 and
    // asked for as double gives 5.
    if (v.vt() != vt) return 5;
    out = static_cast<T>(*(v.*member)());
    return 0;
}

template <class T, class Member>
int Converted(const VARIANT& v, VARTYPE vt, Member member, T& out)
{
    // The separate variant leaves the source's type and content alone.
    VARIANT converted;
    if (!platform::VariantChangeType(converted, v, vt)) return 5;
    out = static_cast<T>(*(converted.*member)());
    return 0;
}

}  // namespace

ValueHelper::ValueHelper() : owns_(true), value_(new Data::Value) {}
// A borrowed Value must outlive the helper, and the other methods dereference the pointer without
// a null check.
ValueHelper::ValueHelper(Data::Value* value) : owns_(false), value_(value) {}

ValueHelper::~ValueHelper()
{
    if (owns_) delete value_;
}

void ValueHelper::AttachValue(Data::Value* value)
{
    // An owned Value is freed before the switch. With owns_ cleared, the destructor leaves the
    // attached one to its owner.
    if (owns_) delete value_;
    owns_ = false;
    value_ = value;
}

const Data::Value& ValueHelper::GetValue() const { return *value_; }

int ValueHelper::GetValue(std::string& out) const
{
    const VARIANT& v = value_->GetValue();
    if (v.vt() != VT_BSTR) return 5;
    out = *v.bstrVal();
    return 0;
}

int ValueHelper::GetValue(double& out) const { return Strict(value_->GetValue(), VT_R8, &VARIANT::dblVal, out); }
int ValueHelper::GetValue(int& out) const { return Strict(value_->GetValue(), VT_I4, &VARIANT::lVal, out); }
int ValueHelper::GetValue(std::uint64_t& out) const { return Strict(value_->GetValue(), VT_UI8, &VARIANT::ullVal, out); }
int ValueHelper::GetValue(std::int64_t& out) const { return Strict(value_->GetValue(), VT_I8, &VARIANT::llVal, out); }
int ValueHelper::GetValue(unsigned char& out) const { return Strict(value_->GetValue(), VT_UI1, &VARIANT::bVal, out); }
int ValueHelper::GetDateValue(double& out) const { return Strict(value_->GetValue(), VT_DATE, &VARIANT::date, out); }

int ValueHelper::GetValue(SYSTEMTIME& out) const
{
    double date = 0.0;
    if (GetDateValue(date) != 0) return 5;
    SYSTEMTIME t;
    // The conversion's own error code is passed on, so a failure here need not be 5.
    const int rc = TimeUtils::ConvertDateMsecToSystemTime(date, &t);
    if (rc == 0) out = t;
    return rc;
}

int ValueHelper::GetConverted(std::string& out) const { return GetConverted(value_->GetValue(), out); }
int ValueHelper::GetConverted(double& out) const { return GetConverted(value_->GetValue(), out); }
int ValueHelper::GetConverted(int& out) const { return GetConverted(value_->GetValue(), out); }

int ValueHelper::GetConverted(SYSTEMTIME& out) const
{
    // A stored date normally takes the TimeUtils route. Other types, and dates which that route
    // refuses, go through a conversion to VT_DATE.
    if (GetValue(out) == 0) return 0;
    VARIANT date;
    SYSTEMTIME t;
    if (!platform::VariantChangeType(date, value_->GetValue(), VT_DATE) || !platform::VariantTimeToSystemTime(*date.date(), &t))
        return 5;
    out = t;
    return 0;
}

int ValueHelper::GetConverted(const VARIANT& source, double& out)
{
    return Converted(source, VT_R8, &VARIANT::dblVal, out);
}

int ValueHelper::GetConverted(const VARIANT& source, std::uint64_t& out)
{
    return Converted(source, VT_UI8, &VARIANT::ullVal, out);
}

int ValueHelper::GetConverted(const VARIANT& source, std::string& out)
{
    VARIANT converted;
    if (!platform::VariantChangeType(converted, source, VT_BSTR)) return 5;
    out = *converted.bstrVal();
    return 0;
}

int ValueHelper::GetConverted(const VARIANT& source, int& out) { return Converted(source, VT_I4, &VARIANT::lVal, out); }

void ValueHelper::SetValue(const std::string& value) { value_->SetValue(VARIANT::Bstr(value)); }
// Null still stores a VT_BSTR, so the type code becomes 2 and not 0.
void ValueHelper::SetValue(const char* value) { value_->SetValue(VARIANT::Bstr(value != nullptr ? value : "")); }
void ValueHelper::SetValue(int value) { value_->SetValue(VARIANT::I4(value)); }
void ValueHelper::SetValue(std::uint32_t value) { value_->SetValue(VARIANT::UI4(value)); }
void ValueHelper::SetValue(std::uint64_t value) { value_->SetValue(VARIANT::UI8(value)); }
void ValueHelper::SetValue(double value) { value_->SetValue(VARIANT::R8(value)); }
void ValueHelper::SetValue(std::int64_t value) { value_->SetValue(VARIANT::I8(value)); }
void ValueHelper::SetValue(unsigned char value) { value_->SetValue(VARIANT::UI1(value)); }
void ValueHelper::SetDateValue(double oleDate) { value_->SetValue(VARIANT::Date(oleDate)); }

void ValueHelper::SetValue(const SYSTEMTIME& value)
{
    double date = 0.0;
    // A time that cannot be converted replaces the old value with date 0.0, which as an OLE date
    // is 30 December 1899.
    if (TimeUtils::ConvertSystemTimeToDateMsec(value, &date, 0) != 0) date = 0.0;
    value_->SetValue(VARIANT::Date(date));
}

void ValueHelper::SetValue(const VARIANT& value) { value_->SetValue(value); }

}  // namespace Vemra::Core
