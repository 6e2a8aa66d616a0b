// A plotted line's readings held compactly: each value with an integer time, dates made on reading.
#pragma once

#include "platform/large_array.h"
#include "platform/systemtime.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace ReportTessel {

struct TrendValue {
    double Value = 0.0;
    SYSTEMTIME Time = platform::kTimeNotSet;

    bool operator==(const TrendValue&) const = default;
};

// The values of one plotted line in reading order, read back as TrendValue records. A time is
// kept as milliseconds since 1601 of its calendar fields (platform::ToMillis1601: the local time
// as it stands, no zone involved), 8 bytes instead of a SYSTEMTIME's 16; a time those
// milliseconds cannot give back exactly (kTimeNotSet, whose day of week is 0; fields out of
// range) is kept whole beside them. So what is read back is always what was stored.
//
// Lines read from one group over one period share one times array: a shared array is never
// written, a write first copies the line's own part of it. A line may also hold values another
// library made and handed over (Adopt): they are written in place while the line alone holds
// them, and copied into the line's own array before anything else would write them.
// The mappings of lines' arrays of 128 kB and more. A report's lines are made afresh for every
// report and given back with it; the heap hands such arrays back to the system at once, and every
// page of the next report's lines then costs a fault and the kernel's zeroing again (on a virtual
// machine a tenth of a computed report went on that). Released mappings stay in the process for
// the next lines of their length down to half of it, up to 64 MB of them in all.
struct TrendArrays {
    static constexpr std::size_t kLargeBytes = std::size_t{128} << 10;
    static platform::LargeArrayMappings& Mappings();
};

class TrendValues {
public:
    // Large arrays are filled once and kept: they live in huge-page mappings (see LargeArrayAllocator).
    using Times = std::vector<std::int64_t, platform::LargeArrayAllocator<std::int64_t, TrendArrays>>;
    using ValueArray = std::vector<double, platform::LargeArrayAllocator<double, TrendArrays>>;

    // What TimeMs gives for a time kept whole.
    static constexpr std::int64_t kWholeTime = INT64_MIN;

    class const_iterator {
    public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::input_iterator_tag;
        using value_type = TrendValue;
        using difference_type = std::ptrdiff_t;
        using reference = TrendValue;

        const_iterator() = default;
        const_iterator(const TrendValues* owner, std::size_t index) : owner_(owner), index_(index) {}
        TrendValue operator*() const { return (*owner_)[index_]; }
        const_iterator& operator++()
        {
            ++index_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        difference_type operator-(const const_iterator& other) const
        {
            return static_cast<difference_type>(index_) - static_cast<difference_type>(other.index_);
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

    private:
        const TrendValues* owner_ = nullptr;
        std::size_t index_ = 0;
    };

    TrendValues() = default;
    TrendValues(std::initializer_list<TrendValue> values);

    std::size_t size() const { return adopted_ ? adoptedCount_ : values_.size(); }
    bool empty() const { return size() == 0; }
    void reserve(std::size_t count);
    void clear();
    void push_back(const TrendValue& value);
    void pop_back();

    TrendValue operator[](std::size_t i) const { return TrendValue{Data()[i], Time(i)}; }
    TrendValue front() const { return (*this)[0]; }
    TrendValue back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // The values alone, writable in place (a correction or a clamp leaves the times alone).
    std::span<double> Values();
    std::span<const double> Values() const { return {Data(), size()}; }
    // The i-th time as milliseconds since 1601 of its fields, or kWholeTime.
    std::int64_t TimeMs(std::size_t i) const { return (*times_)[i]; }
    SYSTEMTIME Time(std::size_t i) const;

    // Appends a value whose time is given as milliseconds since 1601 that MillisFit accepts.
    void PushBack(double value, std::int64_t ms);
    // Replaces the contents with values.size() values at the first values.size() of the times,
    // which the line then shares with every other holder; each time must be one MillisFit
    // accepts, and nobody may write them while they are shared.
    void Assign(std::shared_ptr<Times> times, ValueArray values);
    bool SharesTimesWith(const TrendValues& other) const { return times_ != nullptr && times_ == other.times_; }
    // As Assign, with count values another library made (not copied): keeper holds them, and its
    // last copy gives them back. The line writes them only while no other line holds them.
    void Adopt(std::shared_ptr<Times> times, double* values, std::size_t count, std::shared_ptr<void> keeper);
    // Whether the values are ones handed over to the line (Adopt) rather than its own.
    bool HoldsAdoptedValues() const { return adopted_; }

    // Whether the milliseconds make a time of the calendar (the years 1601 to 30827).
    static bool MillisFit(std::int64_t ms);
    // Whether the fields are exactly what their milliseconds give back.
    static bool KeptAsMillis(const SYSTEMTIME& t);

    bool operator==(const TrendValues& other) const;

private:
    // Makes the times the line's own, exactly size() of them, before it writes them.
    void OwnTimes();
    // Makes adopted values the line's own array before it changes their number.
    void OwnValues();
    const double* Data() const { return adopted_ ? adoptedData_ : values_.data(); }

    ValueArray values_;  // the line's own values; empty while it holds adopted ones
    double* adoptedData_ = nullptr;      // values handed over, adoptedCount_ of them, kept by keeper_
    std::size_t adoptedCount_ = 0;
    std::shared_ptr<void> keeper_;   // null unless the line holds adopted values
    bool adopted_ = false;           // adoptedData_ holds the values (whatever keeper_ holds)
    std::shared_ptr<Times> times_;                          // at least size() of them
    std::vector<std::pair<std::size_t, SYSTEMTIME>> whole_;  // times kept whole, by index
};

}  // namespace ReportTessel
