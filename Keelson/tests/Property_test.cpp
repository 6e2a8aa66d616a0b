// Properties, property descriptions, the property set and its wrappers.
#include "Keelson/Property.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

using Vemra::Property;
using Vemra::PropertyHelper;

// The value is stored as a VARIANT integer, which is why the property lists below report VT_I4.
Property Make(unsigned long id, const char* name, bool readOnly = false, int value = 0)
{
    Property p;
    p.SetId(id);
    p.SetName(name);
    p.SetFlag(Property::PROP_FLAG_ACCESS_READ_ONLY, readOnly);
    PropertyHelper(&p).SetIntValue(value);
    return p;
}

// The helper takes a non-const pointer, hence the cast; the property is only read. A property
// without an integer value gives 0, not -1.
int IntOf(const Property& p)
{
    int v = -1;
    PropertyHelper(const_cast<Property*>(&p)).GetIntValue(&v);
    return v;
}

TEST(Property, ValueKinds)
{
    Property p;
    // A marker value: the VARIANT type is written only when the property holds a VARIANT, so 99
    // must survive the first call.
    unsigned short vt = 99;
    EXPECT_EQ(p.GetValueType(&vt), Property::PROP_VALUE_TYPE_EMPTY);
    EXPECT_EQ(vt, 99);
    p.SetStrValue("text");
    char* text = nullptr;
    ASSERT_EQ(p.GetStrValue(&text), 0);
    EXPECT_STREQ(text, "text");
    p.DestroyString(text);
    const VARIANT v = VARIANT::R8(1.5);
    p.SetVarValue(&v);
    EXPECT_EQ(p.GetValueType(&vt), Property::PROP_VALUE_TYPE_VAR);
    EXPECT_EQ(vt, VT_R8);
    // Asking for text while a VARIANT is held gives 4. A null output gives 5 even then, so the
    // pointer is checked before the kind.
    EXPECT_EQ(p.GetStrValue(&text), 4);
    EXPECT_EQ(p.GetStrValue(nullptr), 5);
    // The wrapper has no status to return, so a value of another kind looks like an empty string.
    EXPECT_EQ(PropertyHelper(&p).GetStrValue(), "");
    EXPECT_EQ(p.GetName(nullptr), 5);

    // A copy takes the value of its kind only.
    Property copy(p);
    VARIANT out;
    copy.GetVarValue(&out);
    EXPECT_EQ(out, v);
    copy.SetStrValue("s");
    out = VARIANT::I4(3);
    copy.GetVarValue(&out);  // not a VARIANT value: output untouched
    EXPECT_EQ(out, VARIANT::I4(3));
}

TEST(Property, FlagsByNumber)
{
    Property p;
    // Flag 0 is the one that Make sets through PROP_FLAG_ACCESS_READ_ONLY. Setting flag 1 does not
    // switch it on, and flag 1 itself reads false at the end.
    p.SetFlag(1, true);
    EXPECT_FALSE(p.GetFlag(0));
    p.SetFlag(0, true);
    EXPECT_TRUE(p.GetFlag(0));
    EXPECT_FALSE(p.GetFlag(1));
}

TEST(Property, TypedValuesAndMismatch)
{
    Property p;
    PropertyHelper h(&p);
    // The start values differ from the expected results, so the checks show that the getters write
    // their output even without a matching value.
    double d = -1;
    int i = -1;
    bool b = true;
    h.GetDoubleValue(&d);
    h.GetIntValue(&i);
    h.GetBooleanValue(&b);
    EXPECT_EQ(d, 0.0);  // no VARIANT value: 0 and false
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(b);
    h.SetDoubleValue(2.5);
    h.GetDoubleValue(&d);
    EXPECT_EQ(d, 2.5);
    // Types must match exactly and nothing is converted: 2.5 read as an integer gives 0, not 2,
    // and 42 read as a boolean further down gives false.
    h.GetIntValue(&i);
    EXPECT_EQ(i, 0);  // another type: 0
    h.SetBooleanValue(true);
    h.GetBooleanValue(&b);
    EXPECT_TRUE(b);
    VARIANT out;
    h.GetVarValue(&out);
    EXPECT_EQ(out.boolVal(), VARIANT_TRUE);
    h.SetIntValue(42);
    h.GetIntValue(&i);
    EXPECT_EQ(i, 42);
    h.GetBooleanValue(&b);
    EXPECT_FALSE(b);
    h.GetDoubleValue(nullptr);  // ignored
}

TEST(PropertyInfo, VariantTypeOnlyWithVariantValues)
{
    Vemra::PropertyInfo info;
    // The VT_I4 given here has no effect, because the kind is a string; the getter leaves its
    // output at 77.
    info.SetValueType(Property::PROP_VALUE_TYPE_STR, VT_I4);
    unsigned short vt = 77;
    EXPECT_EQ(info.GetValueType(&vt), Property::PROP_VALUE_TYPE_STR);
    EXPECT_EQ(vt, 77);
    info.SetValueType(Property::PROP_VALUE_TYPE_VAR, VT_BSTR);
    EXPECT_EQ(info.GetValueType(&vt), Property::PROP_VALUE_TYPE_VAR);
    EXPECT_EQ(vt, VT_BSTR);
    Vemra::PropertyInfoHelper h(&info);
    h.SetName("Limit");
    EXPECT_EQ(h.GetName(), "Limit");
}

TEST(PropertySet, ReadOnlyAndReplacement)
{
    Vemra::PropertySetManager manager;
    EXPECT_EQ(manager.GetInterface(2999), nullptr);
    // The set is a live view of the manager: properties added to the manager later are visible
    // through this pointer.
    Vemra::IPropertySet* set = manager.GetInterface(3000);
    ASSERT_NE(set, nullptr);
    manager.AddProperty(Make(1, "State", true, 10));
    manager.AddProperty(Make(2, "Level", false, 20));

    // The stored flag decides, not the incoming one. This property arrives as writable, yet the
    // call is refused with 1 and the value stays 10.
    EXPECT_EQ(set->SetProperty(Make(1, "State", false, 11)), 1);
    Property got;
    ASSERT_EQ(set->GetPropertyById(1, &got), 0);
    EXPECT_EQ(IntOf(got), 10);
    EXPECT_TRUE(got.GetFlag(0));
    manager.AddProperty(Make(1, "State", false, 12));  // the manager replaces it all the same
    ASSERT_EQ(set->GetPropertyById(1, &got), 0);
    EXPECT_EQ(IntOf(got), 12);

    // The replacement brings its own flag, so from here on property 2 is read-only for callers of
    // the set.
    EXPECT_EQ(set->SetProperty(Make(2, "Renamed", true, 21)), 0);  // writable: replaced whole
    ASSERT_EQ(set->GetPropertyById(2, &got), 0);
    EXPECT_EQ(PropertyHelper(&got).GetName(), "Renamed");
    EXPECT_TRUE(got.GetFlag(0));

    // The status 0 does not tell an update from an unknown id; only the look-up that follows shows
    // that nothing was stored.
    EXPECT_EQ(set->SetProperty(Make(9, "Absent")), 0);  // unknown id: nothing added
    EXPECT_EQ(set->GetPropertyById(9, &got), 6);
    EXPECT_EQ(set->GetPropertyById(1, nullptr), 5);
}

TEST(PropertySet, ListsNamesAndRemoval)
{
    Vemra::PropertySetManager manager;
    Vemra::IPropertySet* set = manager.GetInterface(3000);
    Vemra::PropertyInfo* infos = reinterpret_cast<Vemra::PropertyInfo*>(1);
    int count = 5;
    set->GetPropertyInfoList(&infos, &count);
    EXPECT_EQ(infos, nullptr);
    EXPECT_EQ(count, 0);

    manager.AddProperty(Make(5, "alarm", false, 5));
    manager.AddProperty(Make(3, "ALARM", false, 3));
    manager.AddProperty(Make(4, "other", true, 4));
    set->GetPropertyInfoList(&infos, &count);
    ASSERT_EQ(count, 3);
    // The list is ordered by id, not by insertion: 5, 3, 4 come out as 3, 4, 5, so index 1 is the
    // read-only property 4.
    EXPECT_EQ(infos[0].GetId(), 3U);
    EXPECT_EQ(infos[2].GetId(), 5U);
    EXPECT_TRUE(infos[1].GetFlag(0));
    unsigned short vt = 0;
    EXPECT_EQ(infos[1].GetValueType(&vt), Property::PROP_VALUE_TYPE_VAR);
    EXPECT_EQ(vt, VT_I4);
    // The array belongs to the caller until it is handed back with its count.
    set->DestroyPropertyInfoList(infos, count);

    Property got;
    EXPECT_EQ(set->GetPropertyByName("Alarm", &got), 0);
    EXPECT_EQ(got.GetId(), 5U);  // the higher id wins
    // The literal is split because the b, a hex digit, would otherwise extend the escape \x9C; the
    // same goes for the B in the look-up.
    manager.AddProperty(Make(6, "\xC3\x9C" "berlauf"));  // Überlauf
    EXPECT_EQ(set->GetPropertyByName("\xC3\xBC" "BERLAUF", &got), 0);
    EXPECT_EQ(got.GetId(), 6U);
    manager.RemoveProperty(6UL);
    Property untouched = Make(77, "x");
    // A miss by name returns 0 and leaves the output alone, whereas a miss by id returns 6. A
    // caller can detect it only by presetting the output, as done here with id 77.
    EXPECT_EQ(set->GetPropertyByName("none", &untouched), 0);
    EXPECT_EQ(untouched.GetId(), 77U);

    Vemra::PropertySetHelper helper(set);
    std::vector<Property> all;
    helper.GetPropertyList(&all);
    EXPECT_EQ(all.size(), 3U);

    // Removal by name ignores case and takes every match, so both 5 "alarm" and 3 "ALARM" go and
    // only 4 remains.
    manager.RemoveProperty(std::string("alarm"));
    all.clear();
    helper.GetPropertyList(&all);
    ASSERT_EQ(all.size(), 1U);
    EXPECT_EQ(all[0].GetId(), 4U);
    // Property 4 is read-only, but that flag binds callers of the set, not the manager.
    manager.RemoveProperty(4UL);
    std::vector<Vemra::PropertyInfo> none;
    helper.GetPropertyInfoList(&none);
    EXPECT_TRUE(none.empty());

    // Assignment copies the properties, never the interface object.
    Vemra::PropertySetManager other;
    other.AddProperty(Make(8, "copied"));
    // The pointer fetched before the assignment must stay usable, since callers may still hold it;
    // it now shows the copied property 8.
    manager = other;
    manager = std::as_const(manager);  // self-assignment
    EXPECT_EQ(manager.GetInterface(3000), set);
    EXPECT_EQ(set->GetPropertyById(8, &got), 0);
}

}  // namespace
