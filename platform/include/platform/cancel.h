// A user's request to stop long work, asked by the work itself at its safe points.
#pragma once

#include <functional>

namespace platform {

// Answers whether the work is to stop now. The work asks between whole steps (a tag read, a
// setpoint computed, a section built, a page drawn) and stops at the first yes, leaving nothing
// half done behind. Empty: the work is never stopped.
using CancelCheck = std::function<bool()>;

inline bool CancelRequested(const CancelCheck& check) { return check && check(); }

}  // namespace platform
