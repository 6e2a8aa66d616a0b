// Time-stamped values with quality.
#include "Keelson/Tvq.h"

#include "Keelson/TimeUtils.h"
#include "platform/oledate.h"

namespace Vemra {

// Keeps one sample: a value, a quality code and two times, local and UTC, that are stored side by
// side. Setting one time leaves the other as it was, so a caller who wants both must set both.
// Reading the time as milliseconds picks one of the two. Copies are deep, since each object has
// its own Impl.
struct Tvq::Impl {
    Impl()
    {
        TimeUtils::InitSystemTime(&local);
        TimeUtils::InitSystemTime(&utc);
    }
    SYSTEMTIME local;
    SYSTEMTIME utc;
    Data::Value value;
    int quality = QUALITY_GOOD;
};

Tvq::Tvq() : d_(std::make_unique<Impl>()) {}

Tvq::Tvq(const Data::Value& value) : d_(std::make_unique<Impl>()) { d_->value = value; }

Tvq::Tvq(const Tvq& other) : d_(std::make_unique<Impl>(*other.d_)) {}

Tvq::~Tvq() = default;

Tvq& Tvq::operator=(const Tvq& other)
{
    if (this != &other) *d_ = *other.d_;
    return *this;
}

std::uint64_t Tvq::GetTimestamp() const
{
    std::uint64_t ms = 0;
    // A UTC year above 1970 counts as "UTC was set" and wins, even over a local time set later;
    // otherwise the local time is converted.
    if (d_->utc.wYear > 1970)
        TimeUtils::SysTimeUtcToUlong64(d_->utc, &ms);
    else
        TimeUtils::SysTimeLocalToUlong64(d_->local, &ms);
    return ms;
}

void Tvq::GetTimestamp(SYSTEMTIME* local) const
{
    if (local != nullptr) *local = d_->local;
}

void Tvq::GetTimestampUtc(SYSTEMTIME* utc) const
{
    if (utc != nullptr) *utc = d_->utc;
}

int Tvq::GetValueType() const { return d_->value.GetValueType(); }

int Tvq::GetValue(VARIANT* out) const { return d_->value.GetValue(out); }

// Points into this sample, so writing through it changes the sample despite the const. It stays
// valid across assignment, which reuses Impl, but not past destruction.
Data::Value* Tvq::GetValue() const { return &d_->value; }

int Tvq::GetQuality() const { return d_->quality; }

int Tvq::SetTimestamp(std::uint64_t milliseconds) { return TimeUtils::Ulong64ToSysTimeLocal(milliseconds, &d_->local); }

int Tvq::SetTimestamp(const SYSTEMTIME* local)
{
    if (local == nullptr) return 5;
    d_->local = *local;
    return 0;
}

int Tvq::SetTimestampUtc(const SYSTEMTIME& utc)
{
    d_->utc = utc;
    return 0;
}

int Tvq::SetTimestamp(const VARIANT* date)
{
    if (date == nullptr || date->vt() != VT_DATE) return 5;
    // Converting into a temporary keeps the old local time when the conversion fails.
    SYSTEMTIME t;
    if (!platform::VariantTimeToSystemTime(*date->date(), &t)) return 5;
    d_->local = t;
    return 0;
}

void Tvq::SetValue(const VARIANT* value) { d_->value.SetValue(value); }
void Tvq::SetValue(const VARIANT& value) { d_->value.SetValue(value); }

void Tvq::SetValue(const Data::Value* value)
{
    // A null Value keeps the old value, whereas a null VARIANT pointer replaces it with a default
    // VARIANT.
    if (value != nullptr) d_->value.SetValue(value->GetValue());
}

void Tvq::SetValue(const Data::Value& value) { d_->value.SetValue(value.GetValue()); }

void Tvq::SetQuality(int quality) { d_->quality = quality; }

}  // namespace Vemra
