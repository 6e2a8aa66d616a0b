// The previous-schema library beside the current one.
// Own connection and count, the previous columns, profiles with their children, layout readers,
// and a current file read the old way.
#include "Fixture.h"
#include "PreviousSchemaTexts.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "VeskDb/VeskDbLayout.h"
#include "VeskDb_v1/VeskDb_v1.h"

using namespace veskdb_test;
namespace fs = std::filesystem;

namespace {

// A previous-schema file: a copy of a current-schema file, then the texts vesk_v1_*.sql that
// take the schema back, in name order.
void BuildPreviousDatabase(const std::string& currentFile, const std::string& file)
{
    // Replaces a target that already exists, where copy_file would otherwise throw. Rows in the
    // current file at this moment come along in the copy, so whatever is added to it later is
    // missing from the previous one.
    fs::copy_file(currentFile, file, fs::copy_options::overwrite_existing);
    const std::vector<std::string> texts = veskdb_v1_test::PreviousSchemaTexts();
    // With no texts the copy would stay a current-schema file under the previous name. The library
    // opens such a file without complaint, so the tests would fail much later and far from the
    // cause.
    ASSERT_FALSE(texts.empty());
    // Each text builds on the schema the one before it left, so the order has to stay. SQLite
    // keeps the synchronous setting per connection and not in the file, which is why it is put in
    // front of each text.
    for (const std::string& text : texts) {
        // A scratch file: no need to wait for the disk after every statement.
        ExecSql(file, "PRAGMA synchronous = OFF;" + text);
    }
}

// True while the library's connection is open: the tests remove the file first, and a closed
// connection cannot come back because nothing is created.
bool V1StillOpen()
{
    // Only the return code counts here: 0 means a connection answered. The id read is dropped.
    int id = -1;
    return VeskDb_v1::DbGetIdentity(&id) == 0;
}

// A folder with "vesk.data" of the current schema and "vesk.data.v1" of the previous one.
class BothSchemas : public testing::Test {
protected:
    // Neither library is opened here. Each test calls DbInit itself, so it can first remove,
    // replace or fill the files with plain SQL.
    void SetUp() override
    {
        // The current file has to come first, because the previous one is made from a copy of it.
        BuildDatabase(dir_.File("vesk.data"));
        BuildPreviousDatabase(dir_.File("vesk.data"), V1File());
    }
    // Forced, so that a connection goes whatever user count a test left behind, also when an
    // ASSERT ended the test early. Both are closed while dir_ still exists, since the fixture's
    // members are destroyed after TearDown.
    void TearDown() override
    {
        VeskDb_v1::DbShutdown(true);
        VeskDb::DbShutdown(true);
    }
    std::string V1File() const { return dir_.File("vesk.data.v1"); }

    TempDir dir_;
};

// The child arrays take their records as SharedPtr. The tests make a child with this, fill it
// through Get() and then Add it to its parent.
template <class T>
SharedPtr<T> Make()
{
    return SharedPtr<T>(new T());
}

}  // namespace

TEST_F(BothSchemas, BothLibrariesOpenTheirOwnFileInOneFolder)
{
    ASSERT_EQ(VeskDb::DbInit(dir_.Path()), 0);
    ASSERT_EQ(VeskDb_v1::DbInit(dir_.Path()), 0);

    // Both libraries were given the same folder, so the two different version numbers, 200 and
    // 100, show that each picked its own file name in it.
    VeskDb::DbInfo current;
    ASSERT_EQ(VeskDb::DbGetDbInfo(&current, 1), 0);
    EXPECT_EQ(current.Version, 200);
    VeskDb_v1::DbInfo previous;
    ASSERT_EQ(VeskDb_v1::DbGetDbInfo(&previous, 1), 0);
    EXPECT_EQ(previous.Version, 100);

    // A row written through one library lands in its own file only.
    VeskDb::GlobalSetupNote note;
    note.Value = "current only";
    ASSERT_EQ(VeskDb::DbAddGlobalSetupNote(&note), 0);
    // The previous file was copied before the note was written, so a note found here could only
    // have come from a write into the wrong file. The count in vesk.data at the end rules out that
    // the note was simply lost.
    std::list<VeskDb_v1::GlobalSetupNote> oldNotes;
    ASSERT_EQ(VeskDb_v1::DbGetGlobalSetupNoteList(&oldNotes), 0);
    EXPECT_TRUE(oldNotes.empty());
    EXPECT_EQ(QueryInt(dir_.File("vesk.data"), "select count(*) from GlobalSetupNote"), 1);
}

TEST_F(BothSchemas, PreviousFileIsTheOnlyFileTheLibraryOpens)
{
    // vesk.data stays in the folder, so the 8 also shows that the library does not fall back to
    // the current file.
    fs::remove(V1File());
    EXPECT_EQ(VeskDb_v1::DbInit(dir_.Path()), 8);
    // SQLite by default creates a missing database on open; the failed DbInit must not leave an
    // empty file behind.
    EXPECT_FALSE(FileExists(V1File()));
    EXPECT_EQ(VeskDb::DbInit(dir_.Path()), 0);
}

TEST_F(BothSchemas, ForcedPreviousShutdownLeavesTheCurrentLibraryWorking)
{
    ASSERT_EQ(VeskDb::DbInit(dir_.Path()), 0);
    // Two opens make a user count of 2. The plain shutdown below takes it to 1 and the connection
    // stays; the forced one closes it despite the user that is left.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(VeskDb_v1::DbInit(dir_.Path()), 0);
    fs::remove(V1File());

    EXPECT_EQ(VeskDb_v1::DbShutdown(false), 0);
    EXPECT_TRUE(V1StillOpen());
    EXPECT_EQ(VeskDb_v1::DbShutdown(true), 0);
    EXPECT_FALSE(V1StillOpen());

    // A write and a read back through VeskDb, as proof that its connection still works after the
    // other library was forced closed.
    VeskDb::Profile p;
    p.Name = "After";
    ASSERT_EQ(VeskDb::DbAddProfile(&p), 0);
    std::list<VeskDb::Profile> profiles;
    ASSERT_EQ(VeskDb::DbGetProfileList(&profiles), 0);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles.front().Name, "After");

    // The counts are separate too: forcing VeskDb closed leaves a reopened VeskDb_v1 alone.
    BuildPreviousDatabase(dir_.File("vesk.data"), V1File());
    // One open is enough for a connection again, as the forced shutdown left no old users in the
    // count.
    ASSERT_EQ(VeskDb_v1::DbInit(dir_.Path()), 0);
    EXPECT_EQ(VeskDb::DbShutdown(true), 0);
    EXPECT_TRUE(V1StillOpen());
}

TEST_F(BothSchemas, OldRowsReadIntoThePreviousColumns)
{
    // The rows hang together by the keys given here: profile 4 owns class 7 and energy trend 3,
    // which own the two ranges and the two lines. "From" and "To" are quoted because they are SQL
    // keywords.
    ExecSql(V1File(), R"SQL(
        INSERT INTO Profile (PK_Id, Name, DimensionUnit, FloatPrecision) VALUES (4, 'Old furnace', 'mm', 2);
        INSERT INTO Setpoint (FK_ProfileId, SequenceNumber, Value, Tolerance) VALUES (4, 0, 500.0, 5.0);
        INSERT INTO ControllerOffset (FK_ProfileId, Controller, Offset) VALUES (4, 'TIC-1', -1.5);
        INSERT INTO EquipClass (PK_Id, FK_ProfileId, Name, Precision) VALUES (7, 4, 'Class 2', 3.0);
        INSERT INTO EquipClassTemperatureRange (FK_EquipClassId, "From", "To") VALUES (7, 100, 400), (7, 400, 800);
        INSERT INTO EnergyTrend (PK_Id, FK_ProfileId, Voltage) VALUES (3, 4, 400);
        INSERT INTO EnergyTrendLine (FK_EnergyTrendId, DataPoint) VALUES (3, 'P1'), (3, 'P2');
        INSERT INTO Thermocouple (FK_ProfileId, Type, SequenceNumber, Channel) VALUES (4, 0, 0, 'TC01');
    )SQL");
    ASSERT_EQ(VeskDb_v1::DbInit(dir_.Path()), 0);

    std::list<VeskDb_v1::Profile> profiles;
    ASSERT_EQ(VeskDb_v1::DbGetProfileList(&profiles), 0);
    ASSERT_EQ(profiles.size(), 1u);
    VeskDb_v1::Profile p = profiles.front();
    EXPECT_EQ(p.Name, "Old furnace");
    EXPECT_EQ(p.DimensionUnit, "mm");
    EXPECT_EQ(p.FloatPrecision, 2);
    // Reading the list fills the profile's own columns only. The setpoint is in the file already,
    // but the array stays empty until DbBindProfile.
    EXPECT_EQ(p.SetpointArray.GetCount(), 0u);

    ASSERT_EQ(VeskDb_v1::DbBindProfile(&p), 0);
    ASSERT_EQ(p.SetpointArray.GetCount(), 1u);
    EXPECT_EQ(p.SetpointArray.GetAt(0).Get()->Value, 500.0);
    EXPECT_EQ(p.SetpointArray.GetAt(0).Get()->Tolerance, 5.0);
    ASSERT_EQ(p.ControllerOffsetArray.GetCount(), 1u);
    EXPECT_EQ(p.ControllerOffsetArray.GetAt(0).Get()->Controller, "TIC-1");
    EXPECT_EQ(p.ControllerOffsetArray.GetAt(0).Get()->Offset, -1.5);
    ASSERT_EQ(p.EquipClassArray.GetCount(), 1u);
    // A reference into the record held by p's array, so p has to outlive it.
    const VeskDb_v1::EquipClass& c = *p.EquipClassArray.GetAt(0).Get();
    EXPECT_EQ(c.Precision, 3.0);
    // Binding the profile went down a second level and filled the ranges of its class too. Index 1
    // is the range 400 to 800.
    ASSERT_EQ(c.EquipClassTemperatureRangeArray.GetCount(), 2u);
    EXPECT_EQ(c.EquipClassTemperatureRangeArray.GetAt(1).Get()->To, 800);
    ASSERT_EQ(p.EnergyTrendArray.GetCount(), 1u);
    EXPECT_EQ(p.EnergyTrendArray.GetAt(0).Get()->EnergyTrendLineArray.GetCount(), 2u);
    EXPECT_EQ(p.ThermocoupleArray.GetCount(), 1u);
    // A child table without rows for the profile gives an empty array and is no error: the bind
    // above returned 0.
    EXPECT_EQ(p.ApprovalInfoArray.GetCount(), 0u);
}

TEST_F(BothSchemas, PreviousProfileWithEveryChildIsSavedAndReadBack)
{
    ASSERT_EQ(VeskDb_v1::DbInit(dir_.Path()), 0);
    // One record for each of the 15 child arrays, plus one range and one trend line at the second
    // level. No foreign key is set on the children; the save has to fill them in from the keys it
    // gives the parents. A new child type belongs here and in the sum of
    // ProfileWithoutChildRowsBindsToEmptyArrays.
    VeskDb_v1::Profile p;
    p.Name = "Migrated";
    p.StablePeriod = 12.5;
    p.DimensionUnit = "in";
    auto sp = Make<VeskDb_v1::Setpoint>();
    sp.Get()->Value = 750;
    sp.Get()->Tolerance = 8;
    p.SetpointArray.Add(sp);
    auto co = Make<VeskDb_v1::ControllerOffset>();
    co.Get()->Controller = "Zone 1";
    co.Get()->Offset = 0.75;
    p.ControllerOffsetArray.Add(co);
    auto ec = Make<VeskDb_v1::EquipClass>();
    ec.Get()->Name = "Class 1";
    ec.Get()->Precision = 2.5;
    auto range = Make<VeskDb_v1::EquipClassTemperatureRange>();
    range.Get()->From = 20;
    range.Get()->To = 1200;
    ec.Get()->EquipClassTemperatureRangeArray.Add(range);
    p.EquipClassArray.Add(ec);
    auto et = Make<VeskDb_v1::EnergyTrend>();
    et.Get()->Voltage = 230;
    auto line = Make<VeskDb_v1::EnergyTrendLine>();
    line.Get()->DataPoint = "L1";
    et.Get()->EnergyTrendLineArray.Add(line);
    p.EnergyTrendArray.Add(et);
    auto ai = Make<VeskDb_v1::ApplianceInstrument>();
    ai.Get()->Model = "Model A";
    p.ApplianceInstrumentArray.Add(ai);
    auto ap = Make<VeskDb_v1::ApprovalInfo>();
    ap.Get()->Text = "Approved";
    p.ApprovalInfoArray.Add(ap);
    auto ds = Make<VeskDb_v1::DataSource>();
    ds.Get()->Instrument = "Recorder";
    p.DataSourceArray.Add(ds);
    auto en = Make<VeskDb_v1::Engineer>();
    en.Get()->Name = "Ana";
    p.EngineerArray.Add(en);
    auto lp = Make<VeskDb_v1::LogoParam>();
    lp.Get()->Path = "logo.png";
    p.LogoParamArray.Add(lp);
    auto sn = Make<VeskDb_v1::SetupNote>();
    sn.Get()->Value = "Note";
    p.SetupNoteArray.Add(sn);
    auto tc = Make<VeskDb_v1::TcCorrection>();
    tc.Get()->Correction = 0.2;
    p.TcCorrectionArray.Add(tc);
    auto ti = Make<VeskDb_v1::TestInstrument>();
    ti.Get()->Serial = "SN-9";
    p.TestInstrumentArray.Add(ti);
    auto im = Make<VeskDb_v1::ThermalImage>();
    im.Get()->Path = "image.jpg";
    p.ThermalImageArray.Add(im);
    auto th = Make<VeskDb_v1::Thermocouple>();
    th.Get()->Channel = "CH1";
    p.ThermocoupleArray.Add(th);
    auto tl = Make<VeskDb_v1::TrendLine>();
    tl.Get()->Enabled = 1;
    p.TrendLineArray.Add(tl);

    ASSERT_EQ(VeskDb_v1::DbSaveProfile(&p), 0);
    ASSERT_GT(p.PK_Id, 0);
    // Read by plain SQL, so a mistake made alike in the library's writing and reading cannot hide.
    // SQLite writes a real number as text with a decimal point: the 8 set above comes back as
    // "8.0", while a stored integer would give "8".
    EXPECT_EQ(QueryText(V1File(), "select Tolerance from Setpoint"), "8.0");
    EXPECT_EQ(QueryText(V1File(), "select Precision from EquipClass"), "2.5");

    VeskDb_v1::Profile back;
    // Saved as "Migrated" and asked for in capitals: the lookup by name takes no account of the
    // case of these letters.
    const std::string name = "MIGRATED";
    ASSERT_EQ(VeskDb_v1::DbGetProfile(&back, &name), 0);
    EXPECT_EQ(back.PK_Id, p.PK_Id);
    EXPECT_EQ(back.StablePeriod, 12.5);
    EXPECT_EQ(back.DimensionUnit, "in");
    ASSERT_EQ(VeskDb_v1::DbBindProfile(&back), 0);
    ASSERT_EQ(back.SetpointArray.GetCount(), 1u);
    EXPECT_EQ(back.SetpointArray.GetAt(0).Get()->Value, 750);
    EXPECT_EQ(back.SetpointArray.GetAt(0).Get()->Tolerance, 8);
    // Never set by the test: the save put the new profile's key into the child.
    EXPECT_EQ(back.SetpointArray.GetAt(0).Get()->FK_ProfileId, p.PK_Id);
    EXPECT_EQ(back.ControllerOffsetArray.GetAt(0).Get()->Offset, 0.75);
    ASSERT_EQ(back.EquipClassArray.GetCount(), 1u);
    EXPECT_EQ(back.EquipClassArray.GetAt(0).Get()->Precision, 2.5);
    ASSERT_EQ(back.EquipClassArray.GetAt(0).Get()->EquipClassTemperatureRangeArray.GetCount(), 1u);
    EXPECT_EQ(back.EquipClassArray.GetAt(0).Get()->EquipClassTemperatureRangeArray.GetAt(0).Get()->To, 1200);
    ASSERT_EQ(back.EnergyTrendArray.GetCount(), 1u);
    EXPECT_EQ(back.EnergyTrendArray.GetAt(0).Get()->EnergyTrendLineArray.GetAt(0).Get()->DataPoint, "L1");
    EXPECT_EQ(back.ApplianceInstrumentArray.GetAt(0).Get()->Model, "Model A");
    EXPECT_EQ(back.ApprovalInfoArray.GetAt(0).Get()->Text, "Approved");
    EXPECT_EQ(back.DataSourceArray.GetAt(0).Get()->Instrument, "Recorder");
    EXPECT_EQ(back.EngineerArray.GetAt(0).Get()->Name, "Ana");
    EXPECT_EQ(back.LogoParamArray.GetAt(0).Get()->Path, "logo.png");
    EXPECT_EQ(back.SetupNoteArray.GetAt(0).Get()->Value, "Note");
    // 0.2 has no exact binary form. The exact comparison holds because the same 8-byte double goes
    // into the file and comes back, with no rounding through text or a float.
    EXPECT_EQ(back.TcCorrectionArray.GetAt(0).Get()->Correction, 0.2);
    EXPECT_EQ(back.TestInstrumentArray.GetAt(0).Get()->Serial, "SN-9");
    EXPECT_EQ(back.ThermalImageArray.GetAt(0).Get()->Path, "image.jpg");
    EXPECT_EQ(back.ThermocoupleArray.GetAt(0).Get()->Channel, "CH1");
    EXPECT_EQ(back.TrendLineArray.GetAt(0).Get()->Enabled, 1);
}

TEST_F(BothSchemas, ProfileWithoutChildRowsBindsToEmptyArrays)
{
    ExecSql(V1File(), "INSERT INTO Profile (PK_Id, Name) VALUES (1, 'Bare')");
    ASSERT_EQ(VeskDb_v1::DbInit(dir_.Path()), 0);
    VeskDb_v1::Profile p;
    ASSERT_EQ(VeskDb_v1::DbGetProfile(&p, 1), 0);
    ASSERT_EQ(VeskDb_v1::DbBindProfile(&p), 0);
    EXPECT_EQ(p.Name, "Bare");
    // No count is below zero, so the sum is 0 only when each of the 15 arrays is empty.
    EXPECT_EQ(p.ApplianceInstrumentArray.GetCount() + p.ApprovalInfoArray.GetCount() +
                  p.ControllerOffsetArray.GetCount() + p.DataSourceArray.GetCount() + p.EnergyTrendArray.GetCount() +
                  p.EngineerArray.GetCount() + p.EquipClassArray.GetCount() + p.LogoParamArray.GetCount() +
                  p.SetpointArray.GetCount() + p.SetupNoteArray.GetCount() + p.TcCorrectionArray.GetCount() +
                  p.TestInstrumentArray.GetCount() + p.ThermalImageArray.GetCount() +
                  p.ThermocoupleArray.GetCount() + p.TrendLineArray.GetCount(),
              0u);
}

TEST_F(BothSchemas, PreviousFunctionsOnACurrentFileFailWith8)
{
    // A current-schema file under the previous name.
    fs::remove(V1File());
    fs::copy_file(dir_.File("vesk.data"), V1File());
    ExecSql(V1File(), "INSERT INTO Profile (PK_Id, Name) VALUES (1, 'Current');"
                      "INSERT INTO Setpoint (FK_ProfileId, Value, ToleranceHigh) VALUES (1, 300, 4);");
    // Opening succeeds, as DbInit does not refuse a file for its schema. The mismatch shows only
    // when a function's SQL names a column the file lacks.
    ASSERT_EQ(VeskDb_v1::DbInit(dir_.Path()), 0);

    // The test inserts no row here, so the 8 comes from the columns and not from the data. SQLite
    // rejects a statement with an unknown column before it reads a row.
    std::list<VeskDb_v1::ControllerOffset> offsets;
    EXPECT_EQ(VeskDb_v1::DbGetControllerOffsetList(&offsets), 8);
    std::list<VeskDb_v1::Setpoint> setpoints;
    EXPECT_EQ(VeskDb_v1::DbGetSetpointList(&setpoints), 8);
    // One setpoint is in the table, with ToleranceHigh where this library expects Tolerance. The
    // failed read must not hand it out half filled.
    EXPECT_TRUE(setpoints.empty());
    VeskDb_v1::EquipClass ec;
    ec.Name = "x";
    EXPECT_EQ(VeskDb_v1::DbAddEquipClass(&ec), 8);

    // The profile's own columns exist in both schemas; its children do not all.
    VeskDb_v1::Profile p;
    ASSERT_EQ(VeskDb_v1::DbGetProfile(&p, 1), 0);
    EXPECT_EQ(p.Name, "Current");
    // One child table that cannot be read fails the whole bind, so the caller does not take a
    // partly filled profile for a complete one.
    EXPECT_EQ(VeskDb_v1::DbBindProfile(&p), 8);
}

TEST_F(BothSchemas, LayoutReadersWorkOnThePreviousFile)
{
    // The table leads to element 1 and text parameter 1, and that one to font 2, which the built
    // file already holds. ElementId 150 differs from the element's key 1, so the lookup by element
    // below cannot pass by matching the key.
    ExecSql(V1File(), "INSERT INTO VeTextParam (PK_Id, Description, REF_FontId) VALUES (1, 'BAC5621 table cell', 2);"
                      "INSERT INTO VeReportElement (PK_Id, ElementId) VALUES (1, 150);"
                      "INSERT INTO VeTable (PK_Id, REF_ReportElementId, REF_CellTextParamId) VALUES (1, 1, 1);");
    ASSERT_EQ(VeskDb_v1::DbInit(dir_.Path()), 0);
    VeskDb_v1::VeTextParam tp;
    const std::string d = "BAC5621 table cell";
    ASSERT_EQ(VeskDb_v1::DbGetVeTextParam(&tp, &d), 0);
    EXPECT_EQ(tp.PK_Id, 1);
    // The font came with the text parameter's own read. For the VeTable further down,
    // DbBindVeTable is called before its pointers are followed.
    ASSERT_NE(tp.FontPtr.Get(), nullptr);
    EXPECT_EQ(tp.FontPtr.Get()->Weight, 700);

    VeskDb_v1::VeTable t;
    ASSERT_EQ(VeskDb_v1::DbGetVeTableByElem(&t, 150), 0);
    ASSERT_EQ(VeskDb_v1::DbBindVeTable(&t), 0);
    EXPECT_EQ(t.CellTextParamPtr.Get()->Description, "BAC5621 table cell");
    EXPECT_EQ(t.ReportElementPtr.Get()->ElementId, 150);
}

TEST_F(BothSchemas, PreviousWriterHeldOffByAReaderAnswers8AfterItsOwnBusyTimeout)
{
    // 100 ms against the default of 3 s: a give-up sooner than the default shows the setting
    // held, with a margin no busy machine eats (the wait is a sleep, not work).
    VeskDb_v1::DbSetBusyTimeout(100);
    // The timeout was set while no connection was open, so the test also shows that a later DbInit
    // takes it over.
    ASSERT_EQ(VeskDb_v1::DbInit(dir_.Path()), 0);
    VeskDb_v1::Profile held;
    held.Name = "Held";
    auto sp = Make<VeskDb_v1::Setpoint>();
    sp.Get()->Value = 750;
    held.SetpointArray.Add(sp);
    ASSERT_EQ(VeskDb_v1::DbSaveProfile(&held), 0);

    // Another program's long read of the same file (SQLite locks between connections of one
    // process as between processes).
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(V1File().c_str(), &reader), SQLITE_OK);
    // BEGIN alone takes no lock; the SELECT takes a shared one, and the open transaction keeps it
    // until COMMIT. With a rollback journal a writer cannot commit past it. In WAL mode the writer
    // would get through, and this test would not hold.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM Profile;", nullptr, nullptr, nullptr), SQLITE_OK);
    VeskDb_v1::Profile replacement;
    replacement.Name = "Replacement";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(VeskDb_v1::DbReplaceProfile(held.PK_Id, &replacement), 8);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the call waited for the lock, and did not give up at once.
    EXPECT_GE(waited, std::chrono::milliseconds(100));
    EXPECT_LT(waited, std::chrono::seconds(3));
    // The failed replace leaves the record without a key, so the same record can be passed again
    // at the end.
    EXPECT_EQ(replacement.PK_Id, 0);
    sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    // The setting is not tied to a connection and would otherwise reach later tests in the same
    // process; -1 goes back to the default.
    VeskDb_v1::DbSetBusyTimeout(-1);

    VeskDb_v1::Profile stored;
    const std::string name = "Held";
    // The old profile is still there under its old key and with its setpoint: the replace took
    // effect as a whole or not at all.
    ASSERT_EQ(VeskDb_v1::DbGetProfile(&stored, &name), 0);
    EXPECT_EQ(stored.PK_Id, held.PK_Id);
    ASSERT_EQ(VeskDb_v1::DbBindProfile(&stored), 0);
    ASSERT_EQ(stored.SetpointArray.GetCount(), 1u);
    EXPECT_EQ(stored.SetpointArray.GetAt(0).Get()->Value, 750);
    // The same call works once the reader is gone, so the 8 above came from the lock and not from
    // the arguments.
    EXPECT_EQ(VeskDb_v1::DbReplaceProfile(held.PK_Id, &replacement), 0);
}
