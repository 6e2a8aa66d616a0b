// VARIANT conversions, comparison, OLE dates in whole seconds and the GUID byte layout.
#include "platform/guid.h"
#include "platform/oledate.h"
#include "platform/variant.h"

#include "platform/scoped_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks VARIANT conversion through two tables, one of changes that must succeed and one of
// changes that must be refused, then comparison, OLE dates and GUID bytes in single tests. Each
// table row becomes a named test that passes its source and target type to VariantChangeType. The
// output starts as a marker text, so a refused change that still writes to it is noticed. Day 0 of
// a DATE is 1899-12-30, and its fraction gives the time of day even when the day is negative.
struct ChangeCase {
    const char* name;
    VARIANT src;
    VARTYPE to;
    VARIANT expected;
};

class VariantChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(VariantChange, Converts)
{
    const ChangeCase& c = GetParam();
    // Starts as a text that no row expects, so a call that returns true without writing the result
    // fails the comparison.
    VARIANT out = VARIANT::Bstr("untouched");
    ASSERT_TRUE(platform::VariantChangeType(out, c.src, c.to)) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
}

// Halves round to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. True is -1 as a
// number and as text. 0.1 + 0.2 is not exactly 0.3 as a double, but prints so at 15 significant
// digits. 9007199254740993 is 2^53 + 1, which no double holds, so integer text must not pass
// through a double on its way to VT_I8. The row names become test names and must be unique within
// the table.
INSTANTIATE_TEST_SUITE_P(
    Table, VariantChange,
    ::testing::Values(
        ChangeCase{"empty_to_i4", VARIANT(), VT_I4, VARIANT::I4(0)},
        ChangeCase{"empty_to_text", VARIANT(), VT_BSTR, VARIANT::Bstr("")},
        ChangeCase{"double_half_even_down", VARIANT::R8(2.5), VT_I4, VARIANT::I4(2)},
        ChangeCase{"double_half_even_up", VARIANT::R8(3.5), VT_I4, VARIANT::I4(4)},
        ChangeCase{"double_negative_half", VARIANT::R8(-2.5), VT_I8, VARIANT::I8(-2)},
        ChangeCase{"double_rounds", VARIANT::R8(2.6), VT_UI1, VARIANT::UI1(3)},
        ChangeCase{"date_to_double", VARIANT::Date(1.5), VT_R8, VARIANT::R8(1.5)},
        ChangeCase{"bool_true_to_i4", VARIANT::Bool(true), VT_I4, VARIANT::I4(-1)},
        ChangeCase{"number_to_bool", VARIANT::I4(7), VT_BOOL, VARIANT::Bool(true)},
        ChangeCase{"ui8_big_to_text", VARIANT::UI8(18446744073709551615ULL), VT_BSTR,
                   VARIANT::Bstr("18446744073709551615")},
        ChangeCase{"double_to_text", VARIANT::R8(1234.5), VT_BSTR, VARIANT::Bstr("1234.5")},
        ChangeCase{"double_15_digits", VARIANT::R8(0.1 + 0.2), VT_BSTR, VARIANT::Bstr("0.3")},
        ChangeCase{"bool_to_text", VARIANT::Bool(true), VT_BSTR, VARIANT::Bstr("-1")},
        ChangeCase{"text_to_double", VARIANT::Bstr(" 12.25 "), VT_R8, VARIANT::R8(12.25)},
        ChangeCase{"text_exponent", VARIANT::Bstr("1e3"), VT_I4, VARIANT::I4(1000)},
        ChangeCase{"text_plus", VARIANT::Bstr("+42"), VT_UI4, VARIANT::UI4(42)},
        ChangeCase{"text_fraction_to_int", VARIANT::Bstr("2.5"), VT_I4, VARIANT::I4(2)},
        ChangeCase{"text_to_bool", VARIANT::Bstr("TRUE"), VT_BOOL, VARIANT::Bool(true)},
        ChangeCase{"text_i8_exact", VARIANT::Bstr("9007199254740993"), VT_I8, VARIANT::I8(9007199254740993LL)},
        ChangeCase{"date_to_text", VARIANT::Date(1.5), VT_BSTR, VARIANT::Bstr("1899-12-31 12:00:00")},
        ChangeCase{"text_to_date", VARIANT::Bstr("1899-12-31 12:00:00"), VT_DATE, VARIANT::Date(1.5)},
        ChangeCase{"text_to_date_iso_t", VARIANT::Bstr("1900-01-01T06:00"), VT_DATE, VARIANT::Date(2.25)},
        ChangeCase{"text_date_only", VARIANT::Bstr("1899-12-29"), VT_DATE, VARIANT::Date(-1.0)},
        ChangeCase{"first_day_noon_to_date", VARIANT::R8(-657434.5), VT_DATE, VARIANT::Date(-657434.5)},
        ChangeCase{"first_day_noon_to_text", VARIANT::Date(-657434.5), VT_BSTR, VARIANT::Bstr("0100-01-01 12:00:00")},
        ChangeCase{"null_to_null", VARIANT::Null(), VT_NULL, VARIANT::Null()},
        ChangeCase{"to_empty", VARIANT::I4(5), VT_EMPTY, VARIANT()}),
    [](const ::testing::TestParamInfo<ChangeCase>& p) { return std::string(p.param.name); });

struct BadChange {
    const char* name;
    VARIANT src;
    VARTYPE to;
};

// A fixture of its own, because a parameterized fixture is tied to one parameter type and the
// refused rows carry no expected value.
class VariantChangeRefused : public ::testing::TestWithParam<BadChange> {};

TEST_P(VariantChangeRefused, LeavesTheTargetAlone)
{
    const BadChange& c = GetParam();
    VARIANT out = VARIANT::Bstr("untouched");
    EXPECT_FALSE(platform::VariantChangeType(out, c.src, c.to)) << c.name;
    EXPECT_EQ(out, VARIANT::Bstr("untouched"));
}

// Range is judged after rounding: 2147483647.5 lies between an odd and an even integer, goes to
// 2147483648 and is one too large for VT_I4. True is refused for unsigned types because its value
// is -1. 9223372036854775808 is 2^63, one above the largest VT_I8. Text must be a number as a
// whole, so trailing letters, a comma or a second sign refuse it, and a date needs two-digit
// months and days as well as a day that exists.
INSTANTIATE_TEST_SUITE_P(
    Table, VariantChangeRefused,
    ::testing::Values(BadChange{"i4_overflow", VARIANT::R8(2147483647.5), VT_I4},
                      BadChange{"i4_underflow", VARIANT::I8(-2147483649LL), VT_I4},
                      BadChange{"byte_overflow", VARIANT::I4(256), VT_UI1},
                      BadChange{"negative_unsigned", VARIANT::I4(-1), VT_UI4},
                      BadChange{"true_unsigned", VARIANT::Bool(true), VT_UI8},
                      BadChange{"i8_overflow", VARIANT::R8(9.3e18), VT_I8},
                      BadChange{"ui8_to_i8", VARIANT::UI8(9223372036854775808ULL), VT_I8},
                      BadChange{"nan", VARIANT::R8(std::numeric_limits<double>::quiet_NaN()), VT_I4},
                      BadChange{"null_to_number", VARIANT::Null(), VT_R8},
                      BadChange{"null_to_text", VARIANT::Null(), VT_BSTR},
                      BadChange{"text_garbage", VARIANT::Bstr("12abc"), VT_I4},
                      BadChange{"text_empty", VARIANT::Bstr(""), VT_R8},
                      BadChange{"text_comma", VARIANT::Bstr("1,5"), VT_R8},
                      BadChange{"text_double_sign", VARIANT::Bstr("+-1"), VT_I4},
                      BadChange{"text_bad_date", VARIANT::Bstr("2021-02-30"), VT_DATE},
                      BadChange{"text_bad_date_form", VARIANT::Bstr("2021-2-3"), VT_DATE},
                      BadChange{"date_out_of_range", VARIANT::R8(3e6), VT_DATE},
                      BadChange{"date_before_first_day", VARIANT::R8(-657435.0), VT_DATE}),
    [](const ::testing::TestParamInfo<BadChange>& p) { return std::string(p.param.name); });

TEST(Variant, ChangeToTheSameTypeCopies)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    VARIANT out = VARIANT::Bstr("untouched");
    ASSERT_TRUE(platform::VariantChangeType(out, VARIANT::R8(nan), VT_R8));
    ASSERT_EQ(out.vt(), VT_R8);
    // A NaN is unequal to itself, so comparing with an expected VARIANT could not show that it was
    // kept.
    EXPECT_TRUE(std::isnan(*out.dblVal()));
    ASSERT_TRUE(platform::VariantChangeType(out, VARIANT::R8(-0.0), VT_R8));
    // -0.0 == 0.0 holds, so only the sign bit shows that the value was copied and not rebuilt.
    EXPECT_TRUE(std::signbit(*out.dblVal()));
    // The blanks stay: they are skipped when text is read as a number, not when text is copied as
    // text.
    ASSERT_TRUE(platform::VariantChangeType(out, VARIANT::Bstr(" text "), VT_BSTR));
    EXPECT_EQ(out, VARIANT::Bstr(" text "));
    // Into any other type a NaN is still no number.
    for (const VARTYPE to : {VT_I4, VT_UI4, VT_I8, VT_UI8, VT_UI1, VT_DATE, VT_BOOL}) {
        // Set again on each pass, so every target type is checked against a fresh marker.
        out = VARIANT::Bstr("untouched");
        EXPECT_FALSE(platform::VariantChangeType(out, VARIANT::R8(nan), to)) << to;
        EXPECT_EQ(out, VARIANT::Bstr("untouched"));
    }
}

TEST(Variant, NumberTextIgnoresTheProcessLocale)
{
    const platform::ScopedLocale german("de_DE.UTF-8");
    // Without the locale the checks below would run under a decimal point and prove nothing.
    ASSERT_TRUE(german.Ok()) << "the de_DE.UTF-8 locale is missing (scripts/setup generates it)";
    VARIANT text;
    EXPECT_TRUE(platform::VariantChangeType(text, VARIANT::R8(1.5), VT_BSTR));
    EXPECT_EQ(text, VARIANT::Bstr("1.5"));
    VARIANT number;
    EXPECT_TRUE(platform::VariantChangeType(number, VARIANT::Bstr("2.25"), VT_R8));
    EXPECT_EQ(number, VARIANT::R8(2.25));
    // German writes the decimal sign as a comma, yet the text is refused just as it is under any
    // other locale.
    EXPECT_FALSE(platform::VariantChangeType(number, VARIANT::Bstr("2,25"), VT_R8));
}

TEST(Variant, ChangeTypeInPlace)
{
    VARIANT v = VARIANT::Bstr("17");
    // Source and target are the same object, so the text must be read before the result replaces
    // it.
    ASSERT_TRUE(platform::VariantChangeType(v, v, VT_I4));
    EXPECT_EQ(v, VARIANT::I4(17));
}

TEST(Variant, Compare)
{
    using platform::VarCmp;
    EXPECT_EQ(VarCmp(VARIANT::I4(1), VARIANT::R8(1.5)), VARCMP_LT);
    EXPECT_EQ(VarCmp(VARIANT::R8(2.0), VARIANT::I8(2)), VARCMP_EQ);
    // Converting -1 to unsigned would give 18446744073709551615 and make the two equal; the sign
    // has to be looked at first.
    EXPECT_EQ(VarCmp(VARIANT::UI8(18446744073709551615ULL), VARIANT::I8(-1)), VARCMP_GT);
    EXPECT_EQ(VarCmp(VARIANT::UI8(3), VARIANT::I4(5)), VARCMP_LT);
    EXPECT_EQ(VarCmp(VARIANT::Bstr("abc"), VARIANT::Bstr("abd")), VARCMP_LT);
    // A number sorts before a text without the text being read: by value, 99 would be greater than
    // 1.
    EXPECT_EQ(VarCmp(VARIANT::I4(99), VARIANT::Bstr("1")), VARCMP_LT);
    // An empty VARIANT equals both 0 and the empty text, taking the kind of the other side.
    EXPECT_EQ(VarCmp(VARIANT(), VARIANT::I4(0)), VARCMP_EQ);
    EXPECT_EQ(VarCmp(VARIANT(), VARIANT::Bstr("")), VARCMP_EQ);
    // Null has no order, not even against 0, and gives its own answer on either side.
    EXPECT_EQ(VarCmp(VARIANT::Null(), VARIANT::I4(0)), VARCMP_NULL);
    EXPECT_EQ(VarCmp(VARIANT::I4(0), VARIANT::Null()), VARCMP_NULL);
    // True is -1 and therefore less than 0.
    EXPECT_EQ(VarCmp(VARIANT::Bool(true), VARIANT::I4(0)), VARCMP_LT);
}

TEST(OleDate, WholeSecondsBothWays)
{
    SYSTEMTIME t;
    ASSERT_TRUE(platform::VariantTimeToSystemTime(0.5, &t));
    // The third field is the day of the week, counted from Sunday as 0, and the conversion fills
    // it in: 1899-12-30 was a Saturday, 6.
    EXPECT_EQ(t, (SYSTEMTIME{1899, 12, 6, 30, 12, 0, 0, 0}));
    // -1.25 is 1899-12-29 06:00: the day counts down, the fraction still counts the time of day.
    ASSERT_TRUE(platform::VariantTimeToSystemTime(-1.25, &t));
    EXPECT_EQ(t, (SYSTEMTIME{1899, 12, 5, 29, 6, 0, 0, 0}));
    // 0.4 s before midnight rounds to the next day.
    ASSERT_TRUE(platform::VariantTimeToSystemTime(1.0 - 0.4 / 86400.0, &t));
    EXPECT_EQ(t, (SYSTEMTIME{1899, 12, 0, 31, 0, 0, 0, 0}));
    DATE d = 0;
    // Neither the weekday nor the milliseconds take part: the 29th was a Friday, not 0, and the
    // 999 ms are dropped, not rounded up to the next second.
    ASSERT_TRUE(platform::SystemTimeToVariantTime(SYSTEMTIME{1899, 12, 0, 29, 6, 0, 0, 999}, &d));
    EXPECT_EQ(d, -1.25);
    ASSERT_TRUE(platform::SystemTimeToVariantTime(SYSTEMTIME{100, 1, 0, 1, 0, 0, 0, 0}, &d));
    EXPECT_EQ(d, platform::kOleDateMin);
    // 2021 is no leap year. The next two lines try the last day before the range and an hour of
    // 24, which is not taken as the next midnight.
    EXPECT_FALSE(platform::SystemTimeToVariantTime(SYSTEMTIME{2021, 2, 0, 29, 0, 0, 0, 0}, &d));
    EXPECT_FALSE(platform::SystemTimeToVariantTime(SYSTEMTIME{99, 12, 0, 31, 0, 0, 0, 0}, &d));
    EXPECT_FALSE(platform::SystemTimeToVariantTime(SYSTEMTIME{2021, 1, 0, 1, 24, 0, 0, 0}, &d));
    // One day past 9999-12-31, which is 2958465.
    EXPECT_FALSE(platform::VariantTimeToSystemTime(2958466.0, &t));
    EXPECT_FALSE(platform::VariantTimeToSystemTime(-657435.0, &t));
    EXPECT_FALSE(platform::VariantTimeToSystemTime(-657435.5, &t));
}

// The first day of the range runs from its midnight (-657434.0) down towards -657435.0.
TEST(OleDate, EveryTimeOfTheFirstDay)
{
    // Noon is -657434.5 and 23:59:59 about -657434.99999, both below the value of midnight. A
    // lower limit of -657434.0 on the whole number would refuse every time but midnight.
    for (const SYSTEMTIME& time : {SYSTEMTIME{100, 1, 5, 1, 0, 0, 0, 0}, SYSTEMTIME{100, 1, 5, 1, 12, 0, 0, 0},
                                   SYSTEMTIME{100, 1, 5, 1, 23, 59, 59, 0}}) {
        DATE d = 0;
        ASSERT_TRUE(platform::SystemTimeToVariantTime(time, &d));
        SYSTEMTIME t{};
        ASSERT_TRUE(platform::VariantTimeToSystemTime(d, &t)) << d;
        EXPECT_EQ(t, time);
    }
    SYSTEMTIME t{};
    // Read from a literal, so this does not depend on the encoder used in the loop.
    ASSERT_TRUE(platform::VariantTimeToSystemTime(-657434.5, &t));
    EXPECT_EQ(t, (SYSTEMTIME{100, 1, 5, 1, 12, 0, 0, 0}));
}

TEST(Guid, BytesAreLittleEndianFieldsThenData4)
{
    // All sixteen bytes differ, so any swapped or misplaced byte shows. The first three fields are
    // reversed, 0x01020304 becoming 4, 3, 2, 1, while the last eight bytes keep their order.
    const GUID g{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};
    std::uint8_t bytes[16];
    platform::GuidToBytes(g, bytes);
    const std::uint8_t expected[16] = {4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_TRUE(std::equal(std::begin(bytes), std::end(bytes), std::begin(expected)));
    EXPECT_EQ(platform::GuidFromBytes(bytes), g);
}

}  // namespace
