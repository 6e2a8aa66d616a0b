// A group's zone: offset in milliseconds and daylight-saving rules, milliseconds carried over.
#include "GroupZone.h"
#include "quvo_folder.h"

#include <gtest/gtest.h>

using QuvoDirect::GroupZone;
using quvotest::At;

namespace {

SYSTEMTIME Ms(SYSTEMTIME t, int ms)
{
    t.wMilliseconds = static_cast<std::uint16_t>(ms);
    return t;
}

GroupZone CentralEurope()
{
    GroupZone zone;
    zone.Load(3600000, u"2,-1,1,7200000", u"9,-1,1,10800000", true);
    return zone;
}

}  // namespace

TEST(DirectZone, HistoryTimesBecomeLocalAcrossBothChanges)
{
    const GroupZone zone = CentralEurope();
    struct Case {
        SYSTEMTIME history, local;
    };
    const Case cases[] = {
        {Ms(At(2024, 3, 31, 0, 59, 59), 250), Ms(At(2024, 3, 31, 1, 59, 59), 250)},
        {At(2024, 3, 31, 1, 0, 0), At(2024, 3, 31, 2, 0, 0)},  // the start instant is still standard time
        {Ms(At(2024, 3, 31, 1, 0, 1), 500), Ms(At(2024, 3, 31, 3, 0, 1), 500)},
        {At(2024, 7, 1, 12), At(2024, 7, 1, 14)},
        {At(2024, 10, 27, 1, 0, 0), At(2024, 10, 27, 3, 0, 0)},  // the end instant is still daylight time
        {At(2024, 10, 27, 1, 0, 1), At(2024, 10, 27, 2, 0, 1)},
        {At(2024, 12, 1, 0), At(2024, 12, 1, 1)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zone.ToLocalTime(c.history), c.local) << c.history.wMonth << "/" << c.history.wDay << " "
                                                       << c.history.wHour << ":" << c.history.wSecond;
        EXPECT_EQ(zone.ToLocalMillis(platform::ToMillis1601(c.history)), platform::ToMillis1601(c.local));
    }
}

TEST(DirectZone, LocalTimesBecomeHistoryTimesWithTheRepeatedHourAsDaylight)
{
    const GroupZone zone = CentralEurope();
    EXPECT_EQ(zone.ToHistoryTime(Ms(At(2024, 3, 31, 3, 0, 1), 7)), Ms(At(2024, 3, 31, 1, 0, 1), 7));
    EXPECT_EQ(zone.ToHistoryTime(At(2024, 3, 31, 2, 30)), At(2024, 3, 31, 1, 30));   // skipped: standard
    EXPECT_EQ(zone.ToHistoryTime(At(2024, 10, 27, 2, 30)), At(2024, 10, 27, 0, 30));  // repeated: daylight
    EXPECT_EQ(zone.ToHistoryTime(At(2024, 1, 10, 9)), At(2024, 1, 10, 8));
}

TEST(DirectZone, WithoutUsableRulesOnlyTheOffsetApplies)
{
    GroupZone plain;
    EXPECT_EQ(plain.ToLocalTime(Ms(At(2024, 7, 1, 12), 3)), Ms(At(2024, 7, 1, 12), 3));
    GroupZone sameMonth;
    sameMonth.Load(-18000000, u"3,1,1,7200000", u"3,-1,1,7200000", true);
    EXPECT_EQ(sameMonth.ToLocalTime(At(2024, 4, 20, 12)), At(2024, 4, 20, 7));
    EXPECT_EQ(sameMonth.ToLocalMillis(platform::ToMillis1601(Ms(At(2024, 4, 20, 12), 250))),
              platform::ToMillis1601(Ms(At(2024, 4, 20, 7), 250)));
    GroupZone unreadable;
    unreadable.Load(0, u"spring", u"autumn", true);
    EXPECT_EQ(unreadable.ToLocalTime(At(2024, 7, 1, 12)), At(2024, 7, 1, 12));
}
