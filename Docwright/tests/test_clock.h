// The PC's zone (TZ) as the creator's tests measure by it: their recordings tell no clock of
// their own, so the creator measures them by that zone too.
#pragma once

#include <cstdint>

#include "Docwright/SurveyTime.h"

namespace docwright_test {

// The instant of local clock fields, and the fields of an instant, in the PC's zone.
inline std::int64_t Ms(const SYSTEMTIME& t) { return Docwright::SurveyClock::PcZone().InstantMs(t); }
inline SYSTEMTIME Fields(std::int64_t ms) { return Docwright::SurveyClock::PcZone().Fields(ms); }

}  // namespace docwright_test
