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

platform::LargeArrayMappings& TrendArrays::Mappings()
{
    // Never destroyed: lines may be released by other static objects at exit.
    static auto* mappings =
        new platform::LargeArrayMappings({.hugePageBounds = true, .keptBytes = std::size_t{64} << 20});
    return *mappings;
}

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
    const std::size_t n = size();
    if (times_ != nullptr && times_.use_count() == 1 && times_->size() == n) return;
    auto own = std::make_shared<Times>();
    own->reserve(std::max(values_.capacity(), n + 1));
    if (times_ != nullptr) own->assign(times_->begin(), times_->begin() + static_cast<std::ptrdiff_t>(n));
    times_ = std::move(own);
}

void TrendValues::OwnValues()
{
    if (!adopted_) return;
    ValueArray own(adoptedData_, adoptedData_ + adoptedCount_);
    values_ = std::move(own);
    adoptedData_ = nullptr;
    adoptedCount_ = 0;
    keeper_.reset();
    adopted_ = false;
}

std::span<double> TrendValues::Values()
{
    // Values another line holds too are copied first, as shared times are.
    if (adopted_ && keeper_.use_count() > 1) OwnValues();
    if (adopted_) return {adoptedData_, adoptedCount_};
    return values_;
}

void TrendValues::reserve(std::size_t count)
{
    OwnValues();
    values_.reserve(count);
    OwnTimes();
    times_->reserve(count);
}

void TrendValues::clear()
{
    values_.clear();
    adoptedData_ = nullptr;
    adoptedCount_ = 0;
    keeper_.reset();
    adopted_ = false;
    times_.reset();
    whole_.clear();
}

void TrendValues::push_back(const TrendValue& value)
{
    if (KeptAsMillis(value.Time)) {
        PushBack(value.Value, platform::ToMillis1601(value.Time));
        return;
    }
    OwnValues();
    OwnTimes();
    whole_.emplace_back(values_.size(), value.Time);
    values_.push_back(value.Value);
    times_->push_back(kWholeTime);
}

void TrendValues::PushBack(double value, std::int64_t ms)
{
    OwnValues();
    OwnTimes();
    values_.push_back(value);
    times_->push_back(ms);
}

void TrendValues::pop_back()
{
    // Adopted values stay where they are: the line reads one fewer of them.
    if (adopted_)
        --adoptedCount_;
    else
        values_.pop_back();
    const std::size_t n = size();
    if (!whole_.empty() && whole_.back().first == n) whole_.pop_back();
    // A shared array keeps its length; the line only reads the first size() of it.
    if (times_.use_count() == 1) times_->resize(n);
}

void TrendValues::Assign(std::shared_ptr<Times> times, ValueArray values)
{
    clear();
    values_ = std::move(values);
    times_ = std::move(times);
}

void TrendValues::Adopt(std::shared_ptr<Times> times, double* values, std::size_t count, std::shared_ptr<void> keeper)
{
    clear();
    adoptedData_ = values;
    adoptedCount_ = count;
    keeper_ = std::move(keeper);
    adopted_ = true;
    times_ = std::move(times);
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
    const double* mine = Data();
    const double* theirs = other.Data();
    for (std::size_t i = 0; i < n; ++i)
        if (!(mine[i] == theirs[i])) return false;
    // Each time has one form only (milliseconds when they give it back, else whole), so equal
    // times have equal forms.
    if (n != 0 && times_ != other.times_ &&
        !std::equal(times_->begin(), times_->begin() + static_cast<std::ptrdiff_t>(n), other.times_->begin()))
        return false;
    return std::equal(whole_.begin(), whole_.end(), other.whole_.begin(), other.whole_.end(),
                      [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; });
}

}  // namespace ReportTessel
