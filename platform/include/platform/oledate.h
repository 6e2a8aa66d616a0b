// OLE Automation dates to and from SYSTEMTIME in whole seconds, as the OLE run time converts them.
#pragma once

#include "platform/wintypes.h"

namespace platform {

// The range of an OLE date: 0100-01-01 00:00:00 to 9999-12-31 23:59:59.
constexpr DATE kOleDateMin = -657434.0;
constexpr DATE kOleDateMax = 2958465.99998843;
// Before 1899-12-30 the whole part counts days down while the fraction still counts the time of
// day, so the first day runs from kOleDateMin down to just above this bound; at or below it lie
// the days before the range.
constexpr DATE kOleDateBeforeMin = kOleDateMin - 1.0;

// Fields checked (year 100 to 9999, month, day within the month, hour, minute, second); the day
// of week and the milliseconds are not read. False (output untouched) for an invalid time.
bool SystemTimeToVariantTime(const SYSTEMTIME& time, DATE* date);

// Rounded to the nearest whole second; milliseconds 0, day of week filled. False (output
// untouched) for a date that is not finite or lies outside the OLE range.
bool VariantTimeToSystemTime(DATE date, SYSTEMTIME* time);

}  // namespace platform
