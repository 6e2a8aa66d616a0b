// Identifiers: text form both ways, the empty value, memory-byte ordering, fresh values.
#include "Keelson/Uuid.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

using Vemra::Core::Uuid;

TEST(Uuid, EmptyTextParsesBackAsEmpty)
{
    const Uuid empty = Uuid::EmptyUuid();
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.ToString(), "00000000-0000-0000-0000-000000000000");
    Uuid parsed;
    EXPECT_FALSE(parsed.IsEmpty());
    EXPECT_EQ(parsed.FromString(empty.ToString()), 0);
    EXPECT_TRUE(parsed.IsEmpty());
}

TEST(Uuid, TextFormFieldsAndLetterCase)
{
    const GUID g{0x0A1B2C3D, 0x4E5F, 0x6071, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
    EXPECT_EQ(Uuid(g).ToString(), "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    Uuid u;
    EXPECT_EQ(u.FromString("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"), 0);
    EXPECT_EQ(u.GetId(), g);
    EXPECT_EQ(u.ToString(), "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    EXPECT_EQ(Vemra::Core::UuidFromStringA("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"), g);
}

TEST(Uuid, BadTextGivesFiveAndTheEmptyIdentifier)
{
    const char* bad[] = {
        "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}",  // braces
        " 0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9",   // white space
        "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f",     // short
        "0a1b2c3d-4e5f-6071-8293_a4b5c6d7e8f9",    // separator
        "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8g9",    // not hexadecimal
        "0a1b2c3d4e5f-6071-8293-a4b5c6d7e8f9-",    // separator moved
        "",
    };
    for (const char* text : bad) {
        Uuid u;  // a fresh, non-empty identifier that the failure must wipe
        EXPECT_EQ(u.FromString(text), 5) << text;
        EXPECT_TRUE(u.IsEmpty()) << text;
        EXPECT_TRUE(Uuid(std::string(text)).IsEmpty()) << text;
        EXPECT_EQ(Vemra::Core::UuidFromStringA(text), GUID{}) << text;
    }
}

TEST(Uuid, OrdersByMemoryBytesNotText)
{
    // Data1 = 1 lies in memory as 01 00 00 00, Data1 = 256 as 00 01 00 00: the first byte decides,
    // so 256 orders first although its text sorts last.
    const Uuid one(GUID{1, 0, 0, {}});
    const Uuid big(GUID{256, 0, 0, {}});
    EXPECT_LT(one.ToString(), big.ToString());
    EXPECT_TRUE(big < one);
    EXPECT_TRUE(one > big);
    EXPECT_FALSE(one < big);
    EXPECT_TRUE(big <= one);
    EXPECT_TRUE(one >= big);
    EXPECT_TRUE(one != big);
    // Data4 bytes follow Data3 in order.
    EXPECT_TRUE(Uuid(GUID{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}}) < Uuid(GUID{0, 0, 1, {}}));
}

TEST(Uuid, ExactlyOneOfLessEqualGreater)
{
    const Uuid ids[] = {Uuid(GUID{1, 0, 0, {}}), Uuid(GUID{256, 0, 0, {}}), Uuid(GUID{1, 0, 0, {}}),
                        Uuid::EmptyUuid(), Uuid(GUID{0, 0, 0, {0xFF}})};
    for (const Uuid& a : ids)
        for (const Uuid& b : ids) {
            EXPECT_EQ((a < b) + (a == b) + (a > b), 1);
            EXPECT_EQ(a <= b, a < b || a == b);
            EXPECT_EQ(a >= b, a > b || a == b);
        }
}

TEST(Uuid, FreshIdentifiersDifferAndCopiesAreDeep)
{
    const Uuid a;
    const Uuid b;
    EXPECT_FALSE(a.IsEmpty());
    EXPECT_NE(a, b);
    Uuid c(a);
    EXPECT_EQ(c, a);
    c.SetId(GUID{7, 0, 0, {}});
    EXPECT_NE(c, a);
    c = std::as_const(c);  // self-assignment keeps the value
    EXPECT_EQ(c.GetId().Data1, 7U);
    c = b;
    EXPECT_EQ(c, b);
}

// A fresh identifier is a random one of version 4, laid out as UuidCreate lays it out: the
// version in the top digit of Data3, the variant in the top bits of Data4[0].
TEST(Uuid, FreshIdentifiersAreVersionFourGuids)
{
    for (int i = 0; i < 200; ++i) {
        const Uuid u;
        const std::string text = u.ToString();
        ASSERT_EQ(text.size(), 36U);
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(u.GetId().Data3 >> 12, 4) << text;
        EXPECT_EQ(u.GetId().Data4[0] >> 6, 2) << text;
        EXPECT_EQ(Uuid(text), u) << text;
    }
}

}  // namespace
