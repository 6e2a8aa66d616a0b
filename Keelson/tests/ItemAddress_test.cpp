// Item addresses: plain text both ways, comparisons, the C-style getters and the wrappers.
#include "Keelson/ItemAddress.h"

#include <gtest/gtest.h>

namespace {

using Vemra::AddressComponent;
using Vemra::AddressHelper;
using Vemra::ItemAddress;

// Goes through AddressHelper and keeps only the component values, in order. The status of
// GetAddress is not checked, so a failed read looks the same as an empty address.
std::vector<std::string> Values(const ItemAddress& a)
{
    std::vector<AddressComponent> parts;
    AddressHelper(&a).GetAddress(&parts, nullptr);
    std::vector<std::string> out;
    for (AddressComponent& c : parts) out.push_back(Vemra::AddressComponentHelper(&c).GetValue());
    return out;
}

// Builds the address component by component and never parses text, so a value may be empty or hold
// a slash. Each component gets the same name.
ItemAddress FromValues(const std::vector<std::string>& values)
{
    ItemAddress a;
    AddressHelper h(&a);
    for (const std::string& v : values) h.AddAddressComponent(v, "n");
    return a;
}

// The text is both the expected output for values and the input of the second half of the test.
// parsedBack is separate because empty values do not survive the round trip.
struct PlainCase {
    std::vector<std::string> values;
    std::string plain;
    std::vector<std::string> parsedBack;
};

TEST(ItemAddress, PlainTextBothWays)
{
    // A slash inside a value is written double and a single slash separates values. So "a", "" and
    // "b" join to "a//b", which reads back as the one value "a/b".
    const PlainCase cases[] = {
        {{"a/b", "c"}, "a//b/c", {"a/b", "c"}},
        {{"", "x"}, "x", {"x"}},               // an empty first value vanishes
        {{"a", "", "b"}, "a//b", {"a/b"}},     // an empty middle value merges its neighbours
        {{}, "", {}},
        {{"plain"}, "plain", {"plain"}},
    };
    for (const PlainCase& c : cases) {
        const ItemAddress a = FromValues(c.values);
        EXPECT_EQ(AddressHelper(&a).GetPlainAddress(), c.plain);
        ItemAddress parsed;
        parsed.SetPlainAddress(c.plain.c_str());
        EXPECT_EQ(Values(parsed), c.parsedBack) << c.plain;
    }
}

TEST(ItemAddress, ParsingTable)
{
    // Slashes pair up from the left, and one left over separates. In "a///b" the first two give a
    // literal slash and the third splits, hence "a/" and "b". A separator at either end adds no
    // empty component, so "///" is just "/".
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"/a", {"a"}}, {"a/", {"a"}}, {"a", {"a"}}, {"a///b", {"a/", "b"}}, {"a////b", {"a//b"}},
        {"//", {"/"}}, {"///", {"/"}}, {"a//", {"a/"}}, {"", {}},
    };
    for (const auto& [text, expected] : cases) {
        ItemAddress a;
        a.SetPlainAddress(text);
        EXPECT_EQ(Values(a), expected) << text;
    }
    ItemAddress a;
    // The address is still empty here, so this shows that null text adds nothing, not that it
    // clears earlier components.
    a.SetPlainAddress(nullptr);
    EXPECT_TRUE(Values(a).empty());
}

TEST(ItemAddress, Comparisons)
{
    EXPECT_TRUE(ItemAddress().IsEqual(ItemAddress()));
    ItemAddress a;
    AddressHelper(&a).AddAddressComponent("Plant", "area").AddAddressComponent("Tag1", "tag");
    ItemAddress b;
    AddressHelper(&b).AddAddressComponent("Plant", "AREA").AddAddressComponent("Tag1", "other");
    EXPECT_TRUE(a.IsEqual(b));  // names are not compared
    // The case-blind comparison includes the names, and "tag" differs from "other". IsEqual can
    // therefore be true where IsEqualNoCase is false.
    EXPECT_FALSE(a.IsEqualNoCase(b));
    ItemAddress c;
    AddressHelper(&c).AddAddressComponent("PLANT", "Area").AddAddressComponent("tag1", "TAG");
    EXPECT_FALSE(a.IsEqual(c));
    EXPECT_TRUE(a.IsEqualNoCase(c));
    AddressHelper(&c).AddAddressComponent("more", "");
    EXPECT_FALSE(a.IsEqualNoCase(c));

    // Letters of the Western code page fold too, read from UTF-8.
    ItemAddress upper;
    // The literals are split because a hex escape takes in every hex digit that follows: without
    // the gap, the F and E of "FEN" would join \x96.
    AddressHelper(&upper).AddAddressComponent("\xC3\x96" "FEN \xC3\x84", "Zone \xC5\xA0");
    ItemAddress lower;
    AddressHelper(&lower).AddAddressComponent("\xC3\xB6" "fen \xC3\xA4", "zone \xC5\xA1");
    EXPECT_TRUE(upper.IsEqualNoCase(lower));
    EXPECT_FALSE(upper.IsEqual(lower));
}

TEST(ItemAddress, CStyleGettersAndAttribute)
{
    ItemAddress a;
    // A non-null start value that is never dereferenced; it proves that the call itself writes the
    // null pointer.
    AddressComponent* array = reinterpret_cast<AddressComponent*>(1);
    int count = 7;
    int attribute = 99;
    EXPECT_EQ(a.GetAddress(&array, &count, &attribute), 0);
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(attribute, 99);  // not written for an empty address
    EXPECT_EQ(a.GetAddress(nullptr, &count, &attribute), 5);
    EXPECT_EQ(a.GetAddress(&array, nullptr, &attribute), 5);

    AddressComponent parts[2];
    parts[0].SetValue("x");
    parts[1].SetValue("y");
    parts[1].SetName("second");
    a.SetAddress(parts, 2, 7);
    ASSERT_EQ(a.GetAddress(&array, &count, &attribute), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(attribute, 7);
    // The array handed out is valid input for the address it came from.
    a.SetAddress(array, count, 8);
    // The array must go back with the count it came with. The values are read after this, so the
    // address cannot depend on the array's memory.
    a.DestroyAddress(array, count);
    EXPECT_EQ(Values(a), (std::vector<std::string>{"x", "y"}));

    AddressHelper h(&a);
    AddressComponent found;
    EXPECT_EQ(h.FindAddressComponent("second", &found), 0);
    EXPECT_EQ(Vemra::AddressComponentHelper(&found).GetValue(), "y");
    // Names are matched exactly, unlike in IsEqualNoCase, and a miss gives 6. Indexes count from
    // 0, so with two components 2 and -1 are misses too.
    EXPECT_EQ(h.FindAddressComponent("SECOND", &found), 6);
    EXPECT_EQ(h.FindAddressComponent(1, &found), 0);
    EXPECT_EQ(h.FindAddressComponent(2, &found), 6);
    EXPECT_EQ(h.FindAddressComponent(-1, &found), 6);

    int attr = 0;
    std::vector<AddressComponent> list;
    EXPECT_EQ(h.GetAddress(&list, &attr), 0);
    EXPECT_EQ(attr, 8);
    // Adding a component resets the attribute from 8 to 0, so a caller who needs it must set it
    // again afterwards.
    h.AddAddressComponent(parts[0]);
    EXPECT_EQ(h.GetAddress(&list, &attr), 0);
    EXPECT_EQ(attr, 0);
    EXPECT_EQ(list.size(), 5U);  // appended: 2 + 3

    h.SetAddress(nullptr, 4);
    const std::vector<AddressComponent> none;
    h.SetAddress(&none, 4);
    EXPECT_EQ(Values(a).size(), 3U);  // empty input leaves the address unchanged
    h.ClearAddress();
    EXPECT_TRUE(Values(a).empty());

    // Even an empty address hands out a real string, which the caller returns through
    // DestroyString.
    char* text = nullptr;
    EXPECT_EQ(a.GetPlainAddress(&text), 0);
    EXPECT_STREQ(text, "");
    a.DestroyString(text);
    EXPECT_EQ(a.GetPlainAddress(nullptr), 5);
}

TEST(BrowseItem, NewAndCopies)
{
    Vemra::BrowseItem item;
    EXPECT_EQ(item.GetHierarchyType(), Vemra::BrowseItem::TYPE_ITEM);
    EXPECT_EQ(item.GetValueType(), 1);
    ItemAddress address;
    EXPECT_EQ(item.GetAddress(&address), 0);
    EXPECT_TRUE(Values(address).empty());
    char* text = nullptr;
    ASSERT_EQ(item.GetDescription(&text), 0);
    EXPECT_STREQ(text, "");
    item.DestroyString(text);

    address.SetPlainAddress("a/b");
    item.SetAddress(&address);
    item.SetDescription("furnace 1");
    item.SetHierarchyType(Vemra::BrowseItem::TYPE_BRANCH);
    // The copy is taken before the description changes, so reading "furnace 1" from it later
    // proves that it does not share text with the source.
    Vemra::BrowseItem copy(item);
    item.SetDescription("changed");
    ASSERT_EQ(copy.GetDescription(&text), 0);
    EXPECT_STREQ(text, "furnace 1");
    copy.DestroyString(text);
    ItemAddress got;
    copy.GetAddress(&got);
    EXPECT_TRUE(got.IsEqual(address));
    // Compared with the bare number to pin the numeric value of TYPE_BRANCH.
    EXPECT_EQ(copy.GetHierarchyType(), 2);
}

}  // namespace
