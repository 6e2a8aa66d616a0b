// Profile and survey-definition conversion: the column rules, child tables and precision.
#include <gtest/gtest.h>

#include <thread>

#include "Fixture.h"
#include "Localization/Localization.h"
#include "VeskCore/ProfileConversion.h"

namespace {

using Def = ReportTessel::VeskReportDef;

// Converts between database profiles and survey definitions in both directions and pins down the
// places where the two do not map one to one. The tests build either side in memory, with Add
// appending child rows to a profile's arrays, run a conversion and compare fields. Two tests also
// depend on state outside their arguments: the precision test on the process-wide Localization
// object, the notes test on rows it first stores in the database.
template <class T, class F>
void Add(VeskDb::SharedArray<VeskDb::SharedPtr<T>>& array, F&& fill)
{
    // Fields that the callback does not set keep the defaults of T, so a test names just the
    // columns it is about.
    VeskDb::SharedPtr<T> holder(new T());
    fill(*holder.Get());
    array.Add(holder);
}

class Conversion : public veskdb_test::DbTest {};

TEST_F(Conversion, SampleCountOutsideOneToTenThousandGivesTwo)
{
    // Both limits are inclusive: 1 and 10000 pass through, while 0 and 10001 fall back to 2.
    const std::pair<int, int> cases[] = {{0, 2}, {-5, 2}, {10001, 2}, {10000, 10000}, {1, 1}, {7, 7}};
    for (const auto& [count, step] : cases) {
        VeskDb::Profile p;
        p.SampleCount = count;
        CSurveyReportDef def;
        ProfileToReportDef(def, p);
        EXPECT_EQ(def.SampleStep, step) << count;
    }
}

TEST_F(Conversion, RangesOfClassesXYXBecomeTwoClasses)
{
    CSurveyReportDef def;
    // Y stands between the two X entries, so ranges have to be grouped by class name and not by
    // adjacency. The X entries differ in tolerance to show which one is kept.
    def.TemperatureRangeList = {{100, 200, "X", 5, -5}, {200, 300, "Y", 3, -3}, {Def::TemperatureRange::NO_LIMIT, 100, "X", 6, -6}};
    VeskDb::Profile p;
    ReportDefToProfile(p, def);
    ASSERT_EQ(p.EquipClassArray.GetCount(), 2u);
    const VeskDb::EquipClass* x = nullptr;
    for (unsigned int i = 0; i < 2; ++i)
        if (p.EquipClassArray.GetAt(i).Get()->Name == "X") x = p.EquipClassArray.GetAt(i).Get();
    ASSERT_NE(x, nullptr);
    // A class holds one pair of tolerances for all its ranges, so the last X entry (6, -6)
    // replaces the earlier (5, -5).
    EXPECT_EQ(x->ToleranceHigh, 6);
    EXPECT_EQ(x->ToleranceLow, -6);
    ASSERT_EQ(x->EquipClassTemperatureRangeArray.GetCount(), 2u);
    // Ranges keep the order of the list: 100 comes first although NO_LIMIT was given as an open
    // lower end.
    EXPECT_EQ(x->EquipClassTemperatureRangeArray.GetAt(0).Get()->From, 100);
    EXPECT_EQ(x->EquipClassTemperatureRangeArray.GetAt(1).Get()->From, Def::TemperatureRange::NO_LIMIT);

    // Back again: one entry per range, each with its class's tolerances; a class without ranges
    // gives none.
    Add(p.EquipClassArray, [](VeskDb::EquipClass& c) { c.Name = "Empty"; });
    CSurveyReportDef back;
    ProfileToReportDef(back, p);
    // X gives 2 entries, Y gives 1 and Empty gives 0, hence 3.
    EXPECT_EQ(back.TemperatureRangeList.size(), 3u);
    for (const auto& r : back.TemperatureRangeList)
        if (r.Class == "X") {
            EXPECT_EQ(r.ToleranceHigh, 6);
        }
}

TEST_F(Conversion, ValuesMadeWithoutAColumn)
{
    VeskDb::Profile p;
    p.Name = "Furnace 3";
    p.CompanyInfo1 = "A";
    p.CompanyInfo2 = "B";
    p.PageFormat = 2;
    // Type is the zero-based slot, so 1 fills DataSource2. With no row of type 0, DataSource1
    // keeps what the definition held.
    Add(p.DataSourceArray, [](VeskDb::DataSource& d) {
        d.Type = 1;
        d.Instrument = "Second";
        d.SlopeThreshold = 0.5;
    });
    Add(p.DataSourceArray, [](VeskDb::DataSource& d) {  // a later row of the slot, as another PC may send
        d.Type = 1;
        d.Instrument = "Later";
    });
    // Type 2 reaches neither correction list; type 1 lands in InstrumentCorrectionList.
    Add(p.TcCorrectionArray, [](VeskDb::TcCorrection& c) { c.Type = 2; });
    Add(p.TcCorrectionArray, [](VeskDb::TcCorrection& c) {
        c.Type = 1;
        c.Correction = 0.25;
    });
    Add(p.SetpointArray, [](VeskDb::Setpoint& s) {
        s.SequenceNumber = 3;
        s.Value = 500;
    });
    CSurveyReportDef def;
    def.TestInstrument.Model = "kept";
    def.DataSource1.InstrumentName = "first stays";
    ProfileToReportDef(def, p);
    EXPECT_EQ(def.ProfileName, "Furnace 3");
    EXPECT_EQ(def.ApprovalInfo, "A\nB");
    // Without an energy trend row the voltage becomes 380, and the save below writes that value
    // into a real row.
    EXPECT_EQ(def.Voltage, 380.0);
    EXPECT_TRUE(def.EnergyTrendList.empty());
    EXPECT_EQ(def.TestInstrument.Model, "kept");
    EXPECT_EQ(def.DataSource1.InstrumentName, "first stays");
    EXPECT_EQ(def.DataSource2.InstrumentName, "Second");
    EXPECT_EQ(def.DataSource2.SlopeThreshold, 0.5);
    EXPECT_TRUE(def.TcCorrectionList.empty());
    ASSERT_EQ(def.InstrumentCorrectionList.size(), 1u);
    EXPECT_EQ(def.InstrumentCorrectionList[0].Correction, 0.25);
    ASSERT_EQ(def.SetpointList.size(), 1u);
    // The label is built from the sequence number: 3 gives "SP3".
    EXPECT_EQ(def.SetpointList[0].Label, "SP3");
    EXPECT_EQ(def.PageFormatName, "a4");
    EXPECT_EQ(def.Copies, 1);

    // Saving always writes one approval, two data sources, one energy trend, one test instrument.
    VeskDb::Profile saved;
    // The definition's ProfileName is "Furnace 3" by now, so an unchanged name and key show that
    // saving leaves the profile's identity to the caller.
    saved.Name = "stays";
    saved.PK_Id = 17;
    ReportDefToProfile(saved, def);
    EXPECT_EQ(saved.Name, "stays");
    EXPECT_EQ(saved.PK_Id, 17);
    EXPECT_EQ(saved.ApprovalInfoArray.GetCount(), 1u);
    ASSERT_EQ(saved.DataSourceArray.GetCount(), 2u);
    EXPECT_EQ(saved.DataSourceArray.GetAt(1).Get()->Instrument, "Second");
    ASSERT_EQ(saved.EnergyTrendArray.GetCount(), 1u);
    EXPECT_EQ(saved.EnergyTrendArray.GetAt(0).Get()->Voltage, 380.0);
    EXPECT_EQ(saved.EnergyTrendArray.GetAt(0).Get()->EnergyTrendLineArray.GetCount(), 0u);
    EXPECT_EQ(saved.TestInstrumentArray.GetCount(), 1u);
    ASSERT_EQ(saved.TcCorrectionArray.GetCount(), 1u);
    EXPECT_EQ(saved.TcCorrectionArray.GetAt(0).Get()->Type, 1);
}

TEST_F(Conversion, PageFormatNames)
{
    EXPECT_EQ(PageFormatNameToId("A4"), 9);
    EXPECT_EQ(PageFormatNameToId("a4"), 9);
    EXPECT_EQ(PageFormatNameToId("A6"), 9);
    EXPECT_EQ(PageFormatNameToId("Letter"), 1);
    EXPECT_EQ(PageFormatNameToId("b6"), 88);
    // Ids do not survive a round trip: 2 reads as "a4", but "a4" maps to 9.
    EXPECT_EQ(PageFormatIdToName(2), "a4");
    EXPECT_EQ(PageFormatIdToName(5), "legal");
}

TEST_F(Conversion, OnlyTheGuiConversionTouchesTheProcessWidePrecision)
{
    Localization* loc = Localization::GetInst();
    loc->SetFloatPrecision(3);
    VeskDb::Profile p;
    p.FloatPrecision = 5;
    CSurveyReportDef def;
    // A conversion for another PC, on another thread, leaves the GUI's precision alone.
    std::thread([&] { ProfileToReportDefDetached(def, p); }).join();
    // The profile's 5 differs from the 3 set above, so a leak from the detached conversion would
    // show here.
    EXPECT_EQ(loc->GetFloatPrecision(), 3);
    EXPECT_EQ(def.FloatPrecision, 5);
    VeskDb::Profile out;
    ReportDefToProfileDetached(out, def);
    EXPECT_EQ(out.FloatPrecision, 5);

    ProfileToReportDef(def, p);
    EXPECT_EQ(loc->GetFloatPrecision(), 5);
    // The definition still holds 5; the 2 saved below can only come from Localization.
    loc->SetFloatPrecision(2);
    ReportDefToProfile(out, def);
    EXPECT_EQ(out.FloatPrecision, 2);
    // The setting outlives this test, so later tests in the process would otherwise start with 2.
    loc->SetFloatPrecision(1);
}

TEST_F(Conversion, GlobalSetupNotesComeFromTheDatabase)
{
    for (const char* text : {"note one", "note two"}) {
        VeskDb::GlobalSetupNote n;
        n.Value = text;
        ASSERT_EQ(VeskDb::DbAddGlobalSetupNote(&n), 0);
    }
    CSurveyReportDef def;
    // The old entry must be replaced, not appended to, even though the profile passed in is empty.
    def.GlobalSetupNotes = {"old"};
    ProfileToReportDef(def, VeskDb::Profile());
    EXPECT_EQ(def.GlobalSetupNotes, (std::vector<std::string>{"note one", "note two"}));
}

}  // namespace
