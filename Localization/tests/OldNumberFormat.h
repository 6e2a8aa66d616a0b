// The number printer as it was before whole numbers were printed digit by digit, kept only as the
// reference the comparison test holds the current one to: every value through std::to_chars.
#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace localization_reference {

inline std::string OldFormatNumber(double value, int decimals, int maxDecimals)
{
    const int p = decimals < 0 ? 0 : (decimals > maxDecimals ? maxDecimals : decimals);
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    const double scale = std::pow(10.0, p);
    const double s = magnitude * scale;

    double rounded = magnitude;
    if (std::isfinite(s) && s < 4503599627370496.0) {
        const double w = std::floor(s);
        double r = 0;
        if (std::fabs(s - (w + 0.5)) < 1e-7)
            r = std::fmod(w, 2.0) == 0.0 ? w : w + 1;
        else
            r = std::round(s);
        rounded = r / scale;
    }
    const double shown = negative ? -rounded : rounded;

    std::array<char, 512> stack;
    std::vector<char> heap;
    std::span<char> buffer(stack);
    if (static_cast<std::size_t>(p) + 330 > stack.size()) {
        heap.resize(static_cast<std::size_t>(p) + 330);
        buffer = heap;
    }
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), shown, std::chars_format::fixed, p);
    if (ec != std::errc()) return {};
    return std::string(buffer.data(), end);
}

}  // namespace localization_reference
