// libFuzzer target: user date and time patterns from profiles, converted and used to format.
#include "PatternFuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!localization_fuzz::RunPatternInput(data, size)) __builtin_trap();
    return 0;
}
