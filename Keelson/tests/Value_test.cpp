// Values: type codes, strict and converting getters, setters, comparison and ownership.
#include "Keelson/TimeUtils.h"
#include "Keelson/Tvq.h"
#include "Keelson/Value.h"

#include "platform/scoped_env.h"

#include "platform/scoped_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace {

using Vemra::Core::ValueHelper;
using Vemra::Data::Value;

// One helper is reused throughout, so each step also shows that the code follows the latest
// content. Null shares code 1 with the numbers, so code 1 alone does not prove that a number is
// held; only the empty VARIANT goes back to 0.
TEST(Value, TypeCodes)
{
    ValueHelper h;
    EXPECT_EQ(h.GetValue().GetValueType(), 0);
    h.SetValue(std::string("text"));
    EXPECT_EQ(h.GetValue().GetValueType(), 2);
    h.SetDateValue(1.0);
    EXPECT_EQ(h.GetValue().GetValueType(), 6);
    h.SetValue(5);
    EXPECT_EQ(h.GetValue().GetValueType(), 1);
    h.SetValue(VARIANT::Null());
    EXPECT_EQ(h.GetValue().GetValueType(), 1);
    h.SetValue(VARIANT());
    EXPECT_EQ(h.GetValue().GetValueType(), 0);
}

// A strict getter answers 0 only for the stored type and otherwise 5, with the output untouched.
// The outputs start from values such as 99 that no conversion here yields, so a write on failure
// would show.
TEST(Value, StrictAndConvertingGetters)
{
    ValueHelper h;
    h.SetValue(2.0);
    double d = 0;
    EXPECT_EQ(h.GetValue(d), 0);
    EXPECT_EQ(d, 2.0);
    int i = 99;
    EXPECT_EQ(h.GetValue(i), 5);
    EXPECT_EQ(i, 99);
    EXPECT_EQ(h.GetConverted(i), 0);
    EXPECT_EQ(i, 2);
    std::string s;
    EXPECT_EQ(h.GetValue(s), 5);
    EXPECT_EQ(h.GetConverted(s), 0);
    EXPECT_EQ(s, "2");

    // An unsigned long has no strict getter; it is read through a conversion.
    h.SetValue(std::uint32_t{4000000000U});
    std::uint64_t u = 0;
    EXPECT_EQ(ValueHelper::GetConverted(h.GetValue().GetValue(), u), 0);
    EXPECT_EQ(u, 4000000000U);
    // 4000000000 is above the int maximum of 2147483647. Reseeding i lets the check after the call
    // tell a refused conversion from a partial write.
    i = 1;
    EXPECT_EQ(h.GetConverted(i), 5);  // does not fit an int
    EXPECT_EQ(i, 1);

    h.SetValue(std::int64_t{-5});
    std::int64_t l = 0;
    EXPECT_EQ(h.GetValue(l), 0);
    EXPECT_EQ(l, -5);
    h.SetValue(std::uint64_t{7});
    EXPECT_EQ(h.GetValue(u), 0);
    EXPECT_EQ(u, 7U);
    h.SetValue(static_cast<unsigned char>(200));
    unsigned char b = 0;
    EXPECT_EQ(h.GetValue(b), 0);
    EXPECT_EQ(b, 200);
    h.SetValue("12.5");
    EXPECT_EQ(h.GetValue(s), 0);
    EXPECT_EQ(s, "12.5");
    EXPECT_EQ(h.GetConverted(d), 0);
    EXPECT_EQ(d, 12.5);
    // 12.5 is equally far from 12 and 13, and 12 is the even one. Truncation would give 12 as
    // well, so this case only rules out rounding halves up.
    EXPECT_EQ(h.GetConverted(i), 0);
    EXPECT_EQ(i, 12);  // half to even
    h.SetValue(VARIANT::Null());
    EXPECT_EQ(h.GetConverted(d), 5);
}

// NaN is unequal even to itself, hence isnan instead of EXPECT_EQ. d goes back to 1.0 before each
// read, or the NaN left by the previous one would satisfy the check.
TEST(Value, NanReadsBackAsADouble)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ValueHelper h;
    h.SetValue(nan);
    double d = 1.0;
    EXPECT_EQ(h.GetValue(d), 0);
    EXPECT_TRUE(std::isnan(d));
    d = 1.0;
    EXPECT_EQ(h.GetConverted(d), 0);
    EXPECT_TRUE(std::isnan(d));
    d = 1.0;
    EXPECT_EQ(ValueHelper::GetConverted(VARIANT::R8(nan), d), 0);
    EXPECT_TRUE(std::isnan(d));
    // No integer holds it.
    int i = 7;
    EXPECT_EQ(h.GetConverted(i), 5);
    EXPECT_EQ(ValueHelper::GetConverted(VARIANT::R8(nan), i), 5);
    EXPECT_EQ(i, 7);
    std::uint64_t u = 7;
    EXPECT_EQ(ValueHelper::GetConverted(VARIANT::R8(nan), u), 5);
    EXPECT_EQ(u, 7U);
}

// German writes a decimal comma, so a conversion that followed the locale would give "0,25" and
// stop reading "3.75" at the point, leaving 3. Without the locale installed the test would prove
// nothing, hence the ASSERT.
TEST(Value, ConvertingTextIgnoresTheProcessLocale)
{
    const platform::ScopedLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.Ok()) << "the de_DE.UTF-8 locale is missing (scripts/setup generates it)";
    ValueHelper h;
    h.SetValue(0.25);
    std::string s;
    EXPECT_EQ(h.GetConverted(s), 0);
    EXPECT_EQ(s, "0.25");
    h.SetValue("3.75");
    double d = 0;
    EXPECT_EQ(h.GetConverted(d), 0);
    EXPECT_EQ(d, 3.75);
}

TEST(Value, SystemTimeKeepsMilliseconds)
{
    ValueHelper h;
    // SYSTEMTIME puts the day of the week (0 is Sunday) between month and day: this is Monday, 15
    // June 2020, 10:20:30.123.
    const SYSTEMTIME t{2020, 6, 1, 15, 10, 20, 30, 123};
    h.SetValue(t);
    EXPECT_EQ(h.GetValue().GetValueType(), 6);
    SYSTEMTIME back;
    ASSERT_EQ(h.GetValue(back), 0);
    EXPECT_EQ(back, t);

    // A double is no date for the strict getter; the conversion works in whole seconds.
    h.SetValue(1.5);
    EXPECT_EQ(h.GetValue(back), 5);
    ASSERT_EQ(h.GetConverted(back), 0);
    EXPECT_EQ(back, (SYSTEMTIME{1899, 12, 0, 31, 12, 0, 0, 0}));

    // An invalid time is stored as the date 0.0.
    h.SetValue(SYSTEMTIME{2021, 2, 0, 30, 0, 0, 0, 0});
    double date = -1;
    EXPECT_EQ(h.GetDateValue(date), 0);
    EXPECT_EQ(date, 0.0);
    h.SetValue("2021-03-04 05:06:07");
    ASSERT_EQ(h.GetConverted(back), 0);
    EXPECT_EQ(back, (SYSTEMTIME{2021, 3, 4, 4, 5, 6, 7, 0}));
}

// In a negative date the whole part counts days back, while the fraction still runs forward from
// midnight. Day -657434 is 1 January 100, so -657434.75 is 18:00 on that day, although it is
// numerically below -657434. A plain lower bound at -657434 would wrongly refuse everything after
// midnight. -657435.25 is 06:00 on the day before and out of range.
TEST(Value, FirstDayOfTheDateRange)
{
    ValueHelper h;
    for (const SYSTEMTIME& t : {SYSTEMTIME{100, 1, 5, 1, 0, 0, 0, 0}, SYSTEMTIME{100, 1, 5, 1, 12, 0, 0, 0},
                                SYSTEMTIME{100, 1, 5, 1, 23, 59, 59, 0}}) {
        h.SetValue(t);
        SYSTEMTIME back{};
        EXPECT_EQ(h.GetValue(back), 0) << t.wHour;
        EXPECT_EQ(back, t);
        back = SYSTEMTIME{};
        EXPECT_EQ(h.GetConverted(back), 0) << t.wHour;
        EXPECT_EQ(back, t);
    }
    h.SetDateValue(-657434.5);
    SYSTEMTIME back{};
    ASSERT_EQ(h.GetConverted(back), 0);
    EXPECT_EQ(back, (SYSTEMTIME{100, 1, 5, 1, 12, 0, 0, 0}));
    // A number becomes a date on that day too, but not on the day before.
    h.SetValue(-657434.75);
    ASSERT_EQ(h.GetConverted(back), 0);
    EXPECT_EQ(back, (SYSTEMTIME{100, 1, 5, 1, 18, 0, 0, 0}));
    h.SetValue(-657435.25);
    EXPECT_EQ(h.GetConverted(back), 5);
    EXPECT_EQ(back, (SYSTEMTIME{100, 1, 5, 1, 18, 0, 0, 0}));
}

TEST(Value, LessThan)
{
    Value a;
    Value b;
    a.SetValue(VARIANT::I4(3));
    b.SetValue(VARIANT::R8(3.0));
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    b.SetValue(VARIANT::R8(3.5));
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    // Null is less than neither side, so two false answers do not prove that the values are equal.
    b.SetValue(VARIANT::Null());
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
}

TEST(Value, CopiesAreDeepAndHelpersOwnOnlyTheirOwn)
{
    auto* caller = new Value;
    {
        ValueHelper h(caller);
        h.SetValue(std::string("kept"));
    }
    EXPECT_EQ(*caller->GetValue().bstrVal(), "kept");  // ASan reports a use after free otherwise
    Value copy(*caller);
    // Overwriting the source releases its text; a copy that shared the string would now fail the
    // next check.
    caller->SetValue(VARIANT::I4(1));
    EXPECT_EQ(*copy.GetValue().bstrVal(), "kept");
    copy = std::as_const(copy);  // self-assignment
    EXPECT_EQ(copy.GetValueType(), 2);
    VARIANT out;
    EXPECT_EQ(copy.GetValue(&out), 0);
    EXPECT_EQ(out, VARIANT::Bstr("kept"));
    EXPECT_EQ(copy.GetValue(nullptr), 5);
    {
        ValueHelper h;  // owns a value of its own, then attaches to the caller's and frees its own
        h.SetValue(1);
        // From here on the helper writes to the caller's value, so the 9 lands there and the
        // caller still has to delete it.
        h.AttachValue(caller);
        h.SetValue(9);
    }
    EXPECT_EQ(*caller->GetValue().lVal(), 9);
    delete caller;
}

TEST(Tvq, NewSampleAndTimestamps)
{
    // The expected numbers depend on the local zone, so it is fixed here; Berlin is one hour ahead
    // of UTC in winter.
    platform::ScopedEnv tz("TZ", "Europe/Berlin");
    Vemra::Tvq s;
    EXPECT_EQ(s.GetQuality(), Vemra::Tvq::QUALITY_GOOD);
    EXPECT_EQ(s.GetValueType(), 0);
    // 1970-02-01 00:00 in Berlin is 1970-01-31 23:00 UTC.
    EXPECT_EQ(s.GetTimestamp(), (31ULL * 86400 - 3600) * 1000);

    const SYSTEMTIME utc{2021, 1, 5, 1, 0, 0, 0, 250};
    s.SetTimestampUtc(utc);
    EXPECT_EQ(s.GetTimestamp(), 1'609'459'200'000ULL + 250);
    SYSTEMTIME got;
    s.GetTimestampUtc(&got);
    EXPECT_EQ(got, utc);

    // Local and UTC times are held separately. Zero milliseconds becomes 01:00 Berlin time in the
    // local one, while the millisecond getter keeps answering from the UTC time set earlier.
    EXPECT_EQ(s.SetTimestamp(std::uint64_t{0}), 0);
    s.GetTimestamp(&got);
    EXPECT_EQ(got, (SYSTEMTIME{1970, 1, 4, 1, 1, 0, 0, 0}));
    s.GetTimestampUtc(&got);
    EXPECT_EQ(got, utc);  // untouched
    EXPECT_EQ(s.GetTimestamp(), 1'609'459'200'250ULL);  // still the UTC one

    // 40'000'000'000'000 ms is about 1267 years, which lands in the year 3237. The refusal does
    // not keep the previous local time: it returns to the 1970-02-01 start value.
    EXPECT_EQ(s.SetTimestamp(std::uint64_t{40'000'000'000'000ULL}), 5);
    s.GetTimestamp(&got);
    EXPECT_EQ(got, (SYSTEMTIME{1970, 2, 0, 1, 0, 0, 0, 0}));
}

TEST(Tvq, DateVariantTimestamp)
{
    Vemra::Tvq s;
    const VARIANT date = VARIANT::Date(1.5);
    EXPECT_EQ(s.SetTimestamp(&date), 0);
    SYSTEMTIME got;
    s.GetTimestamp(&got);
    EXPECT_EQ(got, (SYSTEMTIME{1899, 12, 0, 31, 12, 0, 0, 0}));
    EXPECT_EQ(s.GetTimestamp(), 0U);  // before 1970

    // Anything but a date is refused and the timestamp kept.
    const VARIANT notDate = VARIANT::R8(44000.0);
    EXPECT_EQ(s.SetTimestamp(&notDate), 5);
    const VARIANT outOfRange = VARIANT::Date(1e9);
    EXPECT_EQ(s.SetTimestamp(&outOfRange), 5);
    EXPECT_EQ(s.SetTimestamp(static_cast<const VARIANT*>(nullptr)), 5);
    s.GetTimestamp(&got);
    EXPECT_EQ(got, (SYSTEMTIME{1899, 12, 0, 31, 12, 0, 0, 0}));
}

// The copy is taken before the source changes, so it must still show 21.5 and quality 2
// afterwards. The -7 shows that a quality outside the named constants is stored as given.
TEST(Tvq, ValueQualityAndCopies)
{
    Value v;
    v.SetValue(VARIANT::R8(21.5));
    Vemra::Tvq s(v);
    s.SetQuality(Vemra::Tvq::QUALITY_UNCERTAIN);
    Vemra::Tvq copy(s);
    s.GetValue()->SetValue(VARIANT::I4(1));
    s.SetQuality(-7);
    EXPECT_EQ(s.GetQuality(), -7);
    VARIANT out;
    EXPECT_EQ(copy.GetValue(&out), 0);
    EXPECT_EQ(out, VARIANT::R8(21.5));
    EXPECT_EQ(copy.GetQuality(), 2);
    copy = std::as_const(copy);  // self-assignment
    EXPECT_EQ(copy.GetValueType(), 1);
    copy = s;
    EXPECT_EQ(*copy.GetValue()->GetValue().lVal(), 1);
    copy.SetValue(VARIANT::Bstr("x"));
    EXPECT_EQ(copy.GetValueType(), 2);
    copy.SetValue(&v);
    EXPECT_EQ(copy.GetValueType(), 1);
}

}  // namespace
