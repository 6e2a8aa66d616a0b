// One input of the date-pattern path (user pattern -> strftime pattern -> local time text),
// shared by the libFuzzer target and the replay of its seed corpus in the tests.
#pragma once

#include "LocalizationFormats.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace localization_fuzz {

// Runs one input; false when a property of the conversion does not hold.
inline bool RunPatternInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string native = localization::ConvertPattern(text);

    // The output is capped, and cut only between whole pieces.
    if (native.size() > localization::kMaxNativePatternBytes) return false;
    // Without a letter of any token the pattern comes back unchanged (the shorthands have some),
    // or its beginning when it is longer than the cap.
    if (text.find_first_of("yMdhHmst") == std::string_view::npos) {
        if (text.substr(0, native.size()) != native) return false;
        if (text.size() <= localization::kMaxNativePatternBytes && native != text) return false;
    }

    // Profiles from other PCs carry patterns; formatting with any of them must be safe.
    SYSTEMTIME time;
    time.wYear = 2024;
    time.wMonth = 2;
    time.wDay = 29;
    time.wDayOfWeek = 4;
    time.wHour = 13;
    time.wMinute = 5;
    time.wSecond = 7;
    (void)localization::FormatLocalTime(time, native);
    return true;
}

}  // namespace localization_fuzz
