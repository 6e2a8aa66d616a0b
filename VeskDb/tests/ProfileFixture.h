// Whole-profile test helpers: a profile with rows in every child table, and checks of one bound.
#pragma once

#include "Fixture.h"

#include <string>
#include <vector>

namespace veskdb_test {

// Tables whose rows carry FK_ProfileId, the column RowsOf filters by. EnergyTrendLine and
// EquipClassTemperatureRange stay out because their rows point to a trend or a class instead, so
// AllChildRows counts those two by name. A child table missing here is passed over by the counting
// checks without any failure.
inline const std::vector<std::string> kChildTables{
    "ApplianceInstrument", "ApprovalInfo", "ControllerOffset", "DataSource", "EnergyTrend", "Engineer",
    "EquipClass", "LogoParam", "Setpoint", "SetupNote", "TcCorrection", "TestInstrument", "ThermalImage",
    "Thermocouple", "TrendLine", "XTcComparision"};

// Adds a default record and returns a reference, so that callers can fill it in place after it is
// in the array. The array's shared pointer owns the record: the reference must not outlive it, and
// nobody may delete through it.
template <class T>
T& Append(SharedArray<SharedPtr<T>>& array)
{
    // The raw pointer outlives the temporary SharedPtr below. Returning *r relies on Add keeping a
    // holder of this same object, not a copy of the record.
    T* r = new T();
    array.Add(SharedPtr<T>(r));
    return *r;
}

// A profile with two rows in every child table, two lines per energy trend and two ranges per
// equipment class. Texts start with `tag`, so rows can be traced to their profile.
inline VeskDb::Profile MakeProfile(const std::string& tag)
{
    VeskDb::Profile p;
    p.Name = tag;
    p.Description = tag + " description";
    p.StablePeriod = 15;
    p.BAC5621Enabled = 1;
    // The index goes into the values, so a row read back in the wrong place shows: for tag "Old",
    // row 1 has the text "Old 1", voltage 231, setpoint 801 and correction 1.5.
    for (int i = 0; i < 2; ++i) {
        const std::string n = tag + " " + std::to_string(i);
        Append(p.ApplianceInstrumentArray).Model = n;
        Append(p.ApprovalInfoArray).Text = n;
        Append(p.ControllerOffsetArray).Controller = n;
        Append(p.DataSourceArray).Instrument = n;
        // The lines get no FK_EnergyTrendId here, since the trend has no key before it is stored.
        // ExpectBoundLike checks that link afterwards.
        auto& trend = Append(p.EnergyTrendArray);
        trend.Voltage = 230 + i;
        Append(trend.EnergyTrendLineArray).DataPoint = n + " L1";
        Append(trend.EnergyTrendLineArray).DataPoint = n + " L2";
        Append(p.EngineerArray).Name = n;
        auto& cls = Append(p.EquipClassArray);
        cls.Name = n;
        // Class 0 gets ranges from 0 and 50, class 1 from 100 and 150. No start occurs twice, so a
        // range bound to the wrong class is noticed.
        Append(cls.EquipClassTemperatureRangeArray).From = 100 * i;
        Append(cls.EquipClassTemperatureRangeArray).From = 100 * i + 50;
        Append(p.LogoParamArray).Path = n;
        Append(p.SetpointArray).Value = 800 + i;
        Append(p.SetupNoteArray).Value = n;
        Append(p.TcCorrectionArray).Correction = 0.5 + i;
        Append(p.TestInstrumentArray).Model = n;
        Append(p.ThermalImageArray).Path = n;
        Append(p.TrendLineArray).TcSequenceNumber = i;
    }
    // Survey thermocouples 0 and 1, control thermocouples 0 and 1.
    for (int type = 0; type < 2; ++type) {
        // Numbers repeat between the types, so a thermocouple is named by type and number
        // together. The array index is type * 2 + seq: index 3 is "control 1".
        for (int seq = 0; seq < 2; ++seq) {
            auto& tc = Append(p.ThermocoupleArray);
            tc.Type = type;
            tc.SequenceNumber = seq;
            tc.Channel = tag + (type == 1 ? " control " : " survey ") + std::to_string(seq);
        }
    }
    // The references are sequence numbers, not row keys. The pairs cross, control 1 with survey 0
    // and control 0 with survey 1, so a lookup that swapped the two numbers would end at other
    // channels.
    auto& pair1 = Append(p.XTcComparisionArray);
    pair1.REF_ControlTC = 1;
    pair1.REF_ProcessTC = 0;
    auto& pair2 = Append(p.XTcComparisionArray);
    pair2.REF_ControlTC = 0;
    pair2.REF_ProcessTC = 1;
    return p;
}

// Counts by SQL on the database file instead of through the VeskDb functions being tested. The
// table name is pasted into the statement, so pass fixed names of tables that have FK_ProfileId.
inline long long RowsOf(const std::string& file, const std::string& table, int profileId)
{
    return QueryInt(file, "select count(*) from [" + table + "] where FK_ProfileId=" + std::to_string(profileId));
}

// Counts without regard to the owner, so orphan rows are included. One stored MakeProfile profile
// gives 42: fifteen tables with 2 rows, 4 thermocouples, 4 lines and 4 ranges.
inline long long AllChildRows(const std::string& file)
{
    long long n = QueryInt(file, "select count(*) from EnergyTrendLine") +
                  QueryInt(file, "select count(*) from EquipClassTemperatureRange");
    for (const auto& t : kChildTables) n += QueryInt(file, "select count(*) from [" + t + "]");
    return n;
}

// The child rows of a bound profile are those of MakeProfile(tag).
inline void ExpectBoundLike(VeskDb::Profile& p, const std::string& tag)
{
    const std::string n0 = tag + " 0";
    const std::string n1 = tag + " 1";
    // Each count is asserted before GetAt, so a missing row ends the check instead of being read.
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(p.ApplianceInstrumentArray.GetCount(), 2u);
    EXPECT_EQ(p.ApplianceInstrumentArray.GetAt(0).Get()->Model, n0);
    EXPECT_EQ(p.ApplianceInstrumentArray.GetAt(1).Get()->Model, n1);
    ASSERT_EQ(p.ApprovalInfoArray.GetCount(), 2u);
    EXPECT_EQ(p.ApprovalInfoArray.GetAt(1).Get()->Text, n1);
    ASSERT_EQ(p.ControllerOffsetArray.GetCount(), 2u);
    EXPECT_EQ(p.ControllerOffsetArray.GetAt(0).Get()->Controller, n0);
    ASSERT_EQ(p.DataSourceArray.GetCount(), 2u);
    EXPECT_EQ(p.DataSourceArray.GetAt(1).Get()->Instrument, n1);
    ASSERT_EQ(p.EnergyTrendArray.GetCount(), 2u);
    for (unsigned i = 0; i < 2; ++i) {
        auto* trend = p.EnergyTrendArray.GetAt(i).Get();
        EXPECT_EQ(trend->Voltage, 230 + i);
        ASSERT_EQ(trend->EnergyTrendLineArray.GetCount(), 2u);
        EXPECT_EQ(trend->EnergyTrendLineArray.GetAt(1).Get()->DataPoint, tag + " " + std::to_string(i) + " L2");
        // The line must name the trend it is nested in, which the text alone would not prove.
        EXPECT_EQ(trend->EnergyTrendLineArray.GetAt(1).Get()->FK_EnergyTrendId, trend->PK_Id);
    }
    ASSERT_EQ(p.EngineerArray.GetCount(), 2u);
    EXPECT_EQ(p.EngineerArray.GetAt(0).Get()->Name, n0);
    ASSERT_EQ(p.EquipClassArray.GetCount(), 2u);
    for (unsigned i = 0; i < 2; ++i) {
        auto* cls = p.EquipClassArray.GetAt(i).Get();
        ASSERT_EQ(cls->EquipClassTemperatureRangeArray.GetCount(), 2u);
        EXPECT_EQ(cls->EquipClassTemperatureRangeArray.GetAt(1).Get()->From, 100.0 * i + 50);
    }
    ASSERT_EQ(p.LogoParamArray.GetCount(), 2u);
    EXPECT_EQ(p.LogoParamArray.GetAt(1).Get()->Path, n1);
    ASSERT_EQ(p.SetpointArray.GetCount(), 2u);
    EXPECT_EQ(p.SetpointArray.GetAt(1).Get()->Value, 801);
    ASSERT_EQ(p.SetupNoteArray.GetCount(), 2u);
    EXPECT_EQ(p.SetupNoteArray.GetAt(0).Get()->Value, n0);
    ASSERT_EQ(p.TcCorrectionArray.GetCount(), 2u);
    EXPECT_EQ(p.TcCorrectionArray.GetAt(1).Get()->Correction, 1.5);
    ASSERT_EQ(p.TestInstrumentArray.GetCount(), 2u);
    EXPECT_EQ(p.TestInstrumentArray.GetAt(1).Get()->Model, n1);
    ASSERT_EQ(p.ThermalImageArray.GetCount(), 2u);
    EXPECT_EQ(p.ThermalImageArray.GetAt(0).Get()->Path, n0);
    ASSERT_EQ(p.ThermocoupleArray.GetCount(), 4u);
    EXPECT_EQ(p.ThermocoupleArray.GetAt(3).Get()->Channel, tag + " control 1");
    ASSERT_EQ(p.TrendLineArray.GetCount(), 2u);
    EXPECT_EQ(p.TrendLineArray.GetAt(1).Get()->TcSequenceNumber, 1);
    ASSERT_EQ(p.XTcComparisionArray.GetCount(), 2u);
    // MakeProfile sets only the two numbers, so these holders are filled by the save or the bind
    // that came before.
    auto* pair1 = p.XTcComparisionArray.GetAt(0).Get();
    ASSERT_NE(pair1->ControlTcPtr.Get(), nullptr);
    ASSERT_NE(pair1->ProcessTcPtr.Get(), nullptr);
    EXPECT_EQ(pair1->ControlTcPtr.Get()->Channel, tag + " control 1");
    EXPECT_EQ(pair1->ProcessTcPtr.Get()->Channel, tag + " survey 0");
    auto* pair2 = p.XTcComparisionArray.GetAt(1).Get();
    EXPECT_EQ(pair2->ControlTcPtr.Get()->Channel, tag + " control 0");
    EXPECT_EQ(pair2->ProcessTcPtr.Get()->Channel, tag + " survey 1");
}

}  // namespace veskdb_test
