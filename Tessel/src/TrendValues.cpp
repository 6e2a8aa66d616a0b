// Storage of a plotted line's values with integer times.
#include "Tessel/TrendValues.h"

#include <algorithm>

namespace ReportTessel {
namespace {

// Milliseconds since 1601 of 30828-01-01, the first instant past the calendar's last year.
std::int64_t CalendarEndMs()
{
    static const std::int64_t end = platform::ToMillis1601(SYSTEMTIME{30828, 1, 0, 1, 0, 0, 0, 0});
    return end;
}

}  // namespace

TrendValues::TrendValues(std::initializer_list<TrendValue> values)
{
    reserve(values.size());
    for (const TrendValue& value : values) push_back(value);
}

bool TrendValues::MillisFit(std::int64_t ms) { return ms >= 0 && ms < CalendarEndMs(); }

bool TrendValues::KeptAsMillis(const SYSTEMTIME& t)
{
    return platform::IsValidSystemTime(t) && t.wDayOfWeek == platform::DayOfWeek(t.wYear, t.wMonth, t.wDay);
}

void TrendValues::OwnTimes()
{
    if (times_ != nullptr && times_.use_count() == 1 && times_->size() == values_.size()) return;
    auto own = std::make_shared<Times>();
    own->reserve(std::max(values_.capacity(), values_.size() + 1));
    if (times_ != nullptr) own->assign(times_->begin(), times_->begin() + static_cast<std::ptrdiff_t>(values_.size()));
    times_ = std::move(own);
}

void TrendValues::reserve(std::size_t count)
{
    values_.reserve(count);
    OwnTimes();
    times_->reserve(count);
}

void TrendValues::clear()
{
    values_.clear();
    times_.reset();
    whole_.clear();
}

void TrendValues::push_back(const TrendValue& value)
{
    if (KeptAsMillis(value.Time)) {
        PushBack(value.Value, platform::ToMillis1601(value.Time));
        return;
    }
    OwnTimes();
    whole_.emplace_back(values_.size(), value.Time);
    values_.push_back(value.Value);
    times_->push_back(kWholeTime);
}

void TrendValues::PushBack(double value, std::int64_t ms)
{
    OwnTimes();
    values_.push_back(value);
    times_->push_back(ms);
}

void TrendValues::pop_back()
{
    values_.pop_back();
    if (!whole_.empty() && whole_.back().first == values_.size()) whole_.pop_back();
    // A shared array keeps its length; the line only reads the first size() of it.
    if (times_.use_count() == 1) times_->resize(values_.size());
}

void TrendValues::Assign(std::shared_ptr<Times> times, ValueArray values)
{
    values_ = std::move(values);
    times_ = std::move(times);
    whole_.clear();
}

SYSTEMTIME TrendValues::Time(std::size_t i) const
{
    const std::int64_t ms = (*times_)[i];
    if (ms != kWholeTime) return *platform::FromMillis1601(ms);
    const auto found = std::lower_bound(whole_.begin(), whole_.end(), i,
                                        [](const std::pair<std::size_t, SYSTEMTIME>& e, std::size_t k) { return e.first < k; });
    return found->second;
}

bool TrendValues::operator==(const TrendValues& other) const
{
    const std::size_t n = size();
    if (other.size() != n) return false;
    // Values compare as the doubles of TrendValue do (a NaN equals nothing).
    for (std::size_t i = 0; i < n; ++i)
        if (!(values_[i] == other.values_[i])) return false;
    // Each time has one form only (milliseconds when they give it back, else whole), so equal
    // times have equal forms.
    if (n != 0 && times_ != other.times_ &&
        !std::equal(times_->begin(), times_->begin() + static_cast<std::ptrdiff_t>(n), other.times_->begin()))
        return false;
    return std::equal(whole_.begin(), whole_.end(), other.whole_.begin(), other.whole_.end(),
                      [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; });
}

}  // namespace ReportTessel
