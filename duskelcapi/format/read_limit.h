// The read time limit of history folders: the platform's one (platform/read_limit.h), which the
// plug-ins' folder check and the program's look at a folder share, under the library's names.
#pragma once

#include <platform/read_limit.h>

namespace duskel {

using platform::LimitedCall;
using platform::LimitedSteps;
using platform::ReadTimeLimit;
using platform::RunPassWithinReadLimit;
using platform::RunWithinReadLimit;
namespace read_limit_testing = platform::read_limit_testing;

}  // namespace duskel
