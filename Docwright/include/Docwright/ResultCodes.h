// The result codes of the report document creator, its steps and its computations.
#pragma once

namespace Docwright {

// Plain ints, not an enum: a step passes the configuration database's codes (8 for a database
// error) and the data engine's codes (FETCHWELL_...) through unchanged beside these.
inline constexpr int CALC_OK = 0;
inline constexpr int CALC_FAILED = 1;           // an exception, a missing precondition or result, or a failed rule
inline constexpr int CALC_NO_DATA = 3;          // a tag without data values, or too little data
inline constexpr int CALC_BAD_ARGUMENT = 4;     // a null argument, no tags, or a stable period beyond the report end
// A thermocouple's recorded data stops short inside the report period (a damaged or unreadable
// history file, an interrupted recording); the error text names the file and the time.
inline constexpr int CALC_HISTORY_STOPS_SHORT = 5;
inline constexpr int CALC_TOO_FEW_SAMPLES = 8;  // fewer than two readings for the automatic window search
// The user stopped the run; nothing of it is kept, and it is no failure of the survey or its data.
inline constexpr int CALC_CANCELLED = 9;

}  // namespace Docwright
