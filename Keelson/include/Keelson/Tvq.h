// One sample of historical data: timestamp (local and UTC), value and quality.
#pragma once

#include "Keelson/Value.h"
#include "platform/variant.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <memory>

namespace Vemra {

// Both timestamps start at 1970-02-01 00:00:00.000 (TimeUtils::InitSystemTime). A UTC timestamp
// whose year is 1970 or earlier counts as not set.
class Tvq {
public:
    static constexpr int QUALITY_GOOD = 0;
    static constexpr int QUALITY_BAD = 1;
    static constexpr int QUALITY_UNCERTAIN = 2;

    Tvq();
    explicit Tvq(const Data::Value& value);
    Tvq(const Tvq& other);
    ~Tvq();
    Tvq& operator=(const Tvq& other);

    // Milliseconds since 1970-01-01 UTC: of the UTC timestamp when it is set, else of the local
    // one; 0 when the conversion fails.
    std::uint64_t GetTimestamp() const;
    void GetTimestamp(SYSTEMTIME* local) const;
    void GetTimestampUtc(SYSTEMTIME* utc) const;
    int GetValueType() const;
    int GetValue(VARIANT* out) const;  // 0, or 5 for a null pointer
    Data::Value* GetValue() const;      // the held value, which the caller may change
    int GetQuality() const;

    // The local time of the instant; the UTC timestamp is not touched. Its result is that of
    // TimeUtils::Ulong64ToSysTimeLocal (on failure the local timestamp is the initial time).
    int SetTimestamp(std::uint64_t milliseconds);
    int SetTimestamp(const SYSTEMTIME* local);     // 0, or 5 for a null pointer
    int SetTimestampUtc(const SYSTEMTIME& utc);    // 0
    // A VT_DATE in whole seconds into the local timestamp; 5 (timestamp kept) for a null
    // pointer, a VARIANT of another type or a date outside the OLE range.
    int SetTimestamp(const VARIANT* date);
    void SetValue(const VARIANT* value);
    void SetValue(const VARIANT& value);
    void SetValue(const Data::Value* value);
    void SetValue(const Data::Value& value);
    void SetQuality(int quality);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace Vemra
