// Single-owner holders and the copy semantics of the records that own nested records.
#include "Fixture.h"

#include <vector>

namespace {

// Checks who owns a record after a holder, an array or a whole record is copied, assigned or
// moved. A record is created with new, wrapped in a holder and passed on; the tests then look at
// both ends, because the target takes the owned contents and leaves the source empty. Plain text
// and number fields follow ordinary copy rules and stay in the source. No database is opened, and
// NewEngineer supplies the named records that let the tests tell one from another.
SharedPtr<VeskDb::Engineer> NewEngineer(const std::string& name)
{
    auto* e = new VeskDb::Engineer();
    e->Name = name;
    return SharedPtr<VeskDb::Engineer>(e);
}

}  // namespace

TEST(SharedArray, CapacityGrowsThreefoldFrom16)
{
    SharedArray<SharedPtr<VeskDb::Engineer>> array;
    EXPECT_EQ(array.GetCapacity(), 0u);
    // Each pair is the number of adds so far and the capacity then expected. The 1st add allocates
    // 16, the 17th no longer fits and takes 16 * 3 = 48, the 49th takes 48 * 3 = 144; at 16 and 48
    // adds the block is full but must not have grown yet.
    const std::vector<std::pair<unsigned, unsigned>> expected{{1, 16}, {16, 16}, {17, 48}, {48, 48}, {49, 144}};
    unsigned added = 0;
    for (const auto& [count, capacity] : expected) {
        while (added < count) {
            auto holder = NewEngineer("e" + std::to_string(added));
            array.Add(holder);
            EXPECT_EQ(holder.Get(), nullptr);  // handed over
            ++added;
        }
        EXPECT_EQ(array.GetCount(), count);
        EXPECT_EQ(array.GetCapacity(), capacity) << "after " << count << " adds";
    }
    // The records moved with the block.
    for (unsigned i = 0; i < array.GetCount(); ++i) EXPECT_EQ(array.GetAt(i).Get()->Name, "e" + std::to_string(i));
}

TEST(SharedArray, CopyAndAssignmentHandOver)
{
    SharedArray<SharedPtr<VeskDb::Engineer>> a;
    a.Add(NewEngineer("x"));
    SharedArray<SharedPtr<VeskDb::Engineer>> b(a);
    EXPECT_EQ(a.GetCount(), 0u);
    // The source is back in the state of a new array and can be filled again, as it is below.
    EXPECT_EQ(a.GetCapacity(), 0u);
    EXPECT_EQ(b.GetCount(), 1u);

    SharedArray<SharedPtr<VeskDb::Engineer>> empty;
    b = empty;  // deletes b's records (ASan would report a leak otherwise)
    EXPECT_EQ(b.GetCount(), 0u);

    a.Add(NewEngineer("y"));
    a = *&a;  // self-assignment keeps the contents
    ASSERT_EQ(a.GetCount(), 1u);
    EXPECT_EQ(a.GetAt(0).Get()->Name, "y");
}

TEST(SharedPtr, ResetAndSelfAssignment)
{
    auto p = NewEngineer("a");
    p = *&p;
    ASSERT_NE(p.Get(), nullptr);
    EXPECT_EQ(p.Get()->Name, "a");
    p.Reset(p.Get());  // the same pointer is kept, not deleted
    EXPECT_EQ(p.Get()->Name, "a");
    p.Reset(nullptr);
    EXPECT_EQ(p.Get(), nullptr);
}

TEST(Records, CopiedProfileLeavesTheSourceArraysEmpty)
{
    VeskDb::Profile source;
    source.Name = "P";
    source.Size1 = 2.5;
    source.EngineerArray.Add(NewEngineer("e"));
    // The line sits two levels below the profile, so the copy has to carry the trend with its own
    // array intact.
    auto* trend = new VeskDb::EnergyTrend();
    auto* line = new VeskDb::EnergyTrendLine();
    line->DataPoint = "L1";
    trend->EnergyTrendLineArray.Add(SharedPtr<VeskDb::EnergyTrendLine>(line));
    source.EnergyTrendArray.Add(SharedPtr<VeskDb::EnergyTrend>(trend));
    source.ThermocoupleArray.Add(SharedPtr<VeskDb::Thermocouple>(new VeskDb::Thermocouple()));

    VeskDb::Profile copy(source);
    EXPECT_EQ(source.Name, "P");
    EXPECT_EQ(source.Size1, 2.5);
    EXPECT_EQ(source.EngineerArray.GetCount(), 0u);
    EXPECT_EQ(source.EngineerArray.GetCapacity(), 0u);
    EXPECT_EQ(source.EnergyTrendArray.GetCount(), 0u);
    EXPECT_EQ(source.ThermocoupleArray.GetCount(), 0u);
    EXPECT_EQ(copy.Name, "P");
    ASSERT_EQ(copy.EnergyTrendArray.GetCount(), 1u);
    EXPECT_EQ(copy.EnergyTrendArray.GetAt(0).Get()->EnergyTrendLineArray.GetAt(0).Get()->DataPoint, "L1");

    VeskDb::Profile assigned;
    assigned.XTcComparisionArray.Add(SharedPtr<VeskDb::XTcComparision>(new VeskDb::XTcComparision()));
    assigned = copy;  // the target's own children are deleted, the source's taken
    // The source had no such child, so 0 means that the old one was dropped, not kept beside the
    // incoming ones.
    EXPECT_EQ(assigned.XTcComparisionArray.GetCount(), 0u);
    EXPECT_EQ(assigned.EngineerArray.GetCount(), 1u);
    EXPECT_EQ(copy.EngineerArray.GetCount(), 0u);

    assigned = *&assigned;  // self-assignment keeps everything
    EXPECT_EQ(assigned.EngineerArray.GetCount(), 1u);
    EXPECT_EQ(assigned.Name, "P");

    VeskDb::Profile moved(std::move(assigned));
    EXPECT_EQ(moved.EngineerArray.GetCount(), 1u);
    EXPECT_EQ(assigned.EngineerArray.GetCount(), 0u);
}

TEST(Records, PlainRecordsCopyEverythingAndDefaultToZero)
{
    VeskDb::TestInstrument t;
    EXPECT_EQ(t.GetId(), 0);
    EXPECT_EQ(t.CalibrationCertExp, SYSTEMTIME{});
    t.PK_Id = 3;
    t.Model = "M";
    t.CalibrationCertExp.wYear = 2030;
    VeskDb::TestInstrument c(t);
    EXPECT_EQ(c.GetId(), 3);
    EXPECT_EQ(c.Model, "M");
    EXPECT_EQ(t.Model, "M");
    EXPECT_EQ(c.CalibrationCertExp.wYear, 2030);
    t = *&t;
    EXPECT_EQ(t.Model, "M");

    // PageParam owns its page format through a holder, so copying it hands over too: q gets the
    // format and p is left with null.
    VeskDb::PageParam p;
    p.PageFormatPtr.Reset(new VeskDb::PageFormat());
    VeskDb::PageParam q(p);
    EXPECT_EQ(p.PageFormatPtr.Get(), nullptr);
    EXPECT_NE(q.PageFormatPtr.Get(), nullptr);
}
