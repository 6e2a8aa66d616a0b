// The condition record of the creator's threading classes; the library supplies its assignment.
#pragma once

#include <array>
#include <cstdint>

// Ten data words after the virtual-table pointer. Nothing in the system makes or uses one; only
// its assignment belongs to the library's interface.
class IxorCondition {
public:
    IxorCondition() = default;
    virtual ~IxorCondition() = default;
    IxorCondition(const IxorCondition&) = default;

    // Copies the ten data words; assignment to itself does nothing.
    IxorCondition& operator=(const IxorCondition& other);

private:
    std::array<std::uint32_t, 10> words_{};
};
