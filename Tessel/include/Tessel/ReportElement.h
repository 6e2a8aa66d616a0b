// The common base of the report element records and the table of element type ids.
#pragma once

#include "Tessel/Memory.h"

#include <algorithm>
#include <array>

namespace ReportTessel {

// Base of the 41 element records. `Type` is the element type id (0 to 410 in steps of 10, none
// for 370); it is also the key of the element's layout records in the configuration database.
// Elements are allocated through VeskAllocMem (CustomAllocator), so whichever library deletes
// one releases it correctly.
class ReportElement : public CustomAllocator {
public:
    explicit ReportElement(int type) : Type(type) {}
    ReportElement(const ReportElement&) = default;
    ReportElement& operator=(const ReportElement&) = default;
    virtual ~ReportElement();

    // Compares the type id; derived records add their own fields.
    bool operator==(const ReportElement& other) const { return Type == other.Type; }

    int Type;
};

// Every element type id, ascending.
inline constexpr std::array<int, 41> kElementTypeIds = {
    0,   10,  20,  30,  40,  50,  60,  70,  80,  90,  100, 110, 120, 130,
    140, 150, 160, 170, 180, 190, 200, 210, 220, 230, 240, 250, 260, 270,
    280, 290, 300, 310, 320, 330, 340, 350, 360, 380, 390, 400, 410};

constexpr bool IsElementTypeId(int type)
{
    return std::binary_search(kElementTypeIds.begin(), kElementTypeIds.end(), type);
}

}  // namespace ReportTessel
