// Alarms and alarm filters: lists, clones that outlive their source, wrappers.
#include "Keelson/Alarm.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

using namespace Vemra;

// Checks alarm property lists and the static and dynamic alarm filters, both directly and through
// their helper wrappers. Named and Range build objects that can be recognised by id, and FirstIds
// reads a filter's components back as plain numbers to compare. Lists that the raw classes hand
// out are copies, which the test returns through the matching destroy call. Several checks pin
// down where a wrapper treats empty input differently from the class it wraps.
Property Named(unsigned long id)
{
    Property p;
    p.SetId(id);
    return p;
}

AlarmFilterComponent Range(unsigned long first, unsigned long second)
{
    AlarmFilterComponent c;
    // Both properties die on return, so the component must copy them in SetRange.
    const Property a = Named(first);
    const Property b = Named(second);
    c.SetRange(&a, &b);
    return c;
}

std::vector<unsigned long> FirstIds(const AlarmFilterDynamic& f)
{
    std::vector<AlarmFilterComponent> list;
    AlarmFilterDynamicHelper(&f).GetFilterComponentList(&list);
    std::vector<unsigned long> ids;
    for (const AlarmFilterComponent& c : list) {
        Property first;
        // Null skips the second bound; a component built by Range(3, 4) is listed as 3.
        c.GetRange(&first, nullptr);
        ids.push_back(first.GetId());
    }
    return ids;
}

TEST(Alarm, PropertyLists)
{
    Alarm alarm;
    Property* list = nullptr;
    // Starting at -1 shows that the 0 expected below was really written.
    int count = -1;
    ASSERT_EQ(alarm.GetPropertyList(&list, &count), 0);
    EXPECT_NE(list, nullptr);  // a valid empty array that must be released
    EXPECT_EQ(count, 0);
    alarm.DestroyPropertyList(list, count);
    EXPECT_EQ(alarm.GetPropertyList(nullptr, &count), 5);
    EXPECT_EQ(alarm.GetPropertyList(&list, nullptr), 5);

    const Property props[] = {Named(1), Named(2)};
    alarm.SetPropertyList(props, 2);
    ASSERT_EQ(alarm.GetPropertyList(&list, &count), 0);
    ASSERT_EQ(count, 2);
    alarm.SetPropertyList(list, count);  // its own copies back in
    // Freed right after being set, so the two properties the helper finds next must be the alarm's
    // own copies.
    alarm.DestroyPropertyList(list, count);

    AlarmHelper helper(&alarm);
    EXPECT_EQ(helper.SetPropertyList({}), 0);  // the wrapper leaves the alarm alone
    std::vector<Property> got;
    EXPECT_EQ(helper.GetPropertyList(&got), 0);
    EXPECT_EQ(got.size(), 2U);
    alarm.SetPropertyList(props, 0);  // the alarm itself empties
    got.clear();
    helper.GetPropertyList(&got);
    EXPECT_TRUE(got.empty());

    Alarm copy(alarm);
    // No expectation follows, so only a crash or a memory checker would show a failure here.
    copy = std::as_const(copy);  // self-assignment
}

TEST(AlarmFilter, TypesAndStaticName)
{
    AlarmFilterStatic s;
    EXPECT_EQ(s.GetType(), AlarmFilter::FT_EXTERNAL);
    AlarmFilterStaticHelper(&s).SetName("Shift alarms");
    AlarmFilter* clone = s.Clone();
    // Renaming the source after cloning proves that the clone has its own name.
    s.SetName("changed");
    EXPECT_EQ(AlarmFilterStaticHelper(dynamic_cast<AlarmFilterStatic*>(clone)).GetName(), "Shift alarms");
    AlarmFilter::DestroyClone(clone);
    AlarmFilter::DestroyClone(nullptr);
    EXPECT_EQ(s.GetName(nullptr), 5);

    AlarmFilterDynamic d;
    EXPECT_EQ(d.GetType(), AlarmFilter::FT_DYNAMIC);
    EXPECT_EQ(d.GetFilterOperation(), AlarmFilterDynamic::FILTER_OP_OR);
}

TEST(AlarmFilter, DynamicCloneOutlivesItsSource)
{
    auto* source = new AlarmFilterDynamic;
    const AlarmFilterComponent parts[] = {Range(1, 2), Range(3, 4), Range(5, 6)};
    ASSERT_EQ(source->SetFilterComponentList(parts, 3), 0);
    source->SetFilterOperation(AlarmFilterDynamic::FILTER_OP_AND);
    AlarmFilter* clone = source->Clone();
    // The source goes first, so any storage shared with the clone would be read after its release
    // below.
    delete source;
    auto* dynamic = dynamic_cast<AlarmFilterDynamic*>(clone);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(dynamic->GetType(), AlarmFilter::FT_DYNAMIC);
    EXPECT_EQ(dynamic->GetFilterOperation(), AlarmFilterDynamic::FILTER_OP_AND);
    EXPECT_EQ(FirstIds(*dynamic), (std::vector<unsigned long>{1, 3, 5}));
    AlarmFilter::DestroyClone(clone);
}

TEST(AlarmFilter, ComponentListEdges)
{
    AlarmFilterDynamic d;
    // A junk pointer and a count of 3 show that an empty filter overwrites both. It yields null
    // here, unlike Alarm, whose empty list is a real array.
    AlarmFilterComponent* list = reinterpret_cast<AlarmFilterComponent*>(1);
    int count = 3;
    EXPECT_EQ(d.GetFilterComponentList(&list, &count), 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(d.GetFilterComponentList(nullptr, &count), 5);

    const AlarmFilterComponent parts[] = {Range(1, 2), Range(3, 4)};
    d.SetFilterComponentList(parts, 2);
    // Both refused calls must leave the stored components alone, which the later check for ids 1
    // and 3 confirms. The wrapper turns the same empty input into a successful no-op.
    EXPECT_EQ(d.SetFilterComponentList(parts, 0), 5);
    EXPECT_EQ(d.SetFilterComponentList(nullptr, 2), 5);
    AlarmFilterDynamicHelper helper(&d);
    EXPECT_EQ(helper.SetFilterComponentList({}), 0);
    EXPECT_EQ(FirstIds(d), (std::vector<unsigned long>{1, 3}));

    ASSERT_EQ(d.GetFilterComponentList(&list, &count), 0);
    EXPECT_EQ(d.SetFilterComponentList(list, count), 0);  // its own copies back in
    d.DestroyFilterComponentList(list, count);
    EXPECT_EQ(FirstIds(d), (std::vector<unsigned long>{1, 3}));

    AlarmFilterComponent c;
    const Property bound = Named(1);
    // The first bound is required.
    EXPECT_EQ(c.SetRange(nullptr, &bound), 5);
    AlarmFilterDynamic assigned;
    assigned = d;
    assigned = std::as_const(assigned);  // self-assignment
    EXPECT_EQ(FirstIds(assigned), (std::vector<unsigned long>{1, 3}));
}

}  // namespace
