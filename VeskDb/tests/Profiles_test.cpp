// Whole profiles: save, bind, find by name, replace and delete, each all or nothing.
#include "Fixture.h"
#include "ProfileFixture.h"

#include <thread>
#include <vector>

using namespace veskdb_test;

namespace {

// No record of the profile holds a key or an owner key (as MakeProfile left them).
void ExpectNoKeys(VeskDb::Profile& p)
{
    // Zero is the key of a record that is not stored; a successful save leaves one above zero. The
    // checks are EXPECT, so one run reports all leftover keys and not just the first.
    EXPECT_EQ(p.PK_Id, 0);
    // The arrays hold different record types, so the lambda is generic and is instantiated for
    // each. It fits any record with both PK_Id and FK_ProfileId.
    auto none = [](auto& array, const char* table) {
        for (unsigned i = 0; i < array.GetCount(); ++i) {
            EXPECT_EQ(array.GetAt(i).Get()->PK_Id, 0) << table << " " << i;
            EXPECT_EQ(array.GetAt(i).Get()->FK_ProfileId, 0) << table << " " << i;
        }
    };
    none(p.ApplianceInstrumentArray, "ApplianceInstrument");
    none(p.ApprovalInfoArray, "ApprovalInfo");
    none(p.ControllerOffsetArray, "ControllerOffset");
    none(p.DataSourceArray, "DataSource");
    none(p.EnergyTrendArray, "EnergyTrend");
    none(p.EngineerArray, "Engineer");
    none(p.EquipClassArray, "EquipClass");
    none(p.LogoParamArray, "LogoParam");
    none(p.SetpointArray, "Setpoint");
    none(p.SetupNoteArray, "SetupNote");
    none(p.TcCorrectionArray, "TcCorrection");
    none(p.TestInstrumentArray, "TestInstrument");
    none(p.ThermalImageArray, "ThermalImage");
    none(p.ThermocoupleArray, "Thermocouple");
    none(p.TrendLineArray, "TrendLine");
    none(p.XTcComparisionArray, "XTcComparision");
    // Lines are owned through FK_EnergyTrendId, not FK_ProfileId, so the lambda above does not fit
    // them.
    for (unsigned i = 0; i < p.EnergyTrendArray.GetCount(); ++i) {
        auto& lines = p.EnergyTrendArray.GetAt(i).Get()->EnergyTrendLineArray;
        for (unsigned k = 0; k < lines.GetCount(); ++k) {
            EXPECT_EQ(lines.GetAt(k).Get()->PK_Id, 0);
            EXPECT_EQ(lines.GetAt(k).Get()->FK_EnergyTrendId, 0);
        }
    }
    // Ranges likewise name their class in FK_EquipClassId and need a loop of their own.
    for (unsigned i = 0; i < p.EquipClassArray.GetCount(); ++i) {
        auto& ranges = p.EquipClassArray.GetAt(i).Get()->EquipClassTemperatureRangeArray;
        for (unsigned k = 0; k < ranges.GetCount(); ++k) {
            EXPECT_EQ(ranges.GetAt(k).Get()->PK_Id, 0);
            EXPECT_EQ(ranges.GetAt(k).Get()->FK_EquipClassId, 0);
        }
    }
}

}  // namespace

// Takes one profile through its whole life, and each step builds on the one before. The zero
// counts at the end cover all profiles, so they hold only if the fixture starts without any and
// nothing else is saved here.
TEST_F(DbTest, WholeProfileIsSavedBoundFoundReplacedAndDeleted)
{
    VeskDb::Profile p = MakeProfile("Furnace A");
    ASSERT_EQ(VeskDb::DbSaveProfile(&p), 0);
    // Kept apart from p because the checks after the replace still ask for rows under the old key.
    const int key = p.PK_Id;
    ASSERT_GT(key, 0);

    // The arrays keep the records saved (each once, now with keys), not the saved ones twice.
    EXPECT_EQ(p.EngineerArray.GetCount(), 2u);
    EXPECT_EQ(p.ThermocoupleArray.GetCount(), 4u);
    EXPECT_EQ(p.EnergyTrendArray.GetAt(0).Get()->EnergyTrendLineArray.GetCount(), 2u);
    EXPECT_GT(p.EngineerArray.GetAt(1).Get()->PK_Id, 0);
    EXPECT_EQ(p.EngineerArray.GetAt(1).Get()->FK_ProfileId, key);
    // Checked on the saved object itself, with no bind in between: the save must also have filled
    // the thermocouple holders of the comparison pairs.
    ExpectBoundLike(p, "Furnace A");
    // Two rows per table, but four thermocouples: two types times two numbers.
    for (const auto& t : kChildTables) EXPECT_EQ(RowsOf(DbFile(), t, key), 2 + (t == "Thermocouple" ? 2 : 0)) << t;

    // Found by name without regard to case; its own columns only.
    VeskDb::Profile found;
    const std::string other = "fURNACE a";
    ASSERT_EQ(VeskDb::DbGetProfile(&found, &other), 0);
    EXPECT_EQ(found.PK_Id, key);
    EXPECT_EQ(found.Name, "Furnace A");
    EXPECT_EQ(found.Description, "Furnace A description");
    EXPECT_EQ(found.BAC5621Enabled, 1);
    // The lookup fills in the profile's own columns and leaves the child arrays empty. Their rows
    // arrive with DbBindProfile, which goes by the key the lookup has just set.
    EXPECT_EQ(found.EngineerArray.GetCount(), 0u);
    ASSERT_EQ(VeskDb::DbBindProfile(&found), 0);
    ExpectBoundLike(found, "Furnace A");

    // Replace: the old profile goes with all its rows, the new one is stored.
    VeskDb::Profile edited = MakeProfile("Furnace B");
    ASSERT_EQ(VeskDb::DbReplaceProfile(key, &edited), 0);
    // The replacement is stored under a new key, so whoever holds the old one has to take over
    // edited.PK_Id.
    EXPECT_NE(edited.PK_Id, key);
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from Profile where PK_Id=" + std::to_string(key)), 0);
    for (const auto& t : kChildTables) EXPECT_EQ(RowsOf(DbFile(), t, key), 0) << t;
    VeskDb::Profile reread;
    ASSERT_EQ(VeskDb::DbGetProfile(&reread, edited.PK_Id), 0);
    ASSERT_EQ(VeskDb::DbBindProfile(&reread), 0);
    ExpectBoundLike(reread, "Furnace B");

    // Delete takes every row of the profile with it, lines and ranges included.
    ASSERT_EQ(VeskDb::DbDelProfile(edited.PK_Id), 0);
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from Profile"), 0);
    EXPECT_EQ(AllChildRows(DbFile()), 0);
    // The row is already gone. Deleting a missing profile answers 8, whereas looking up a name
    // that is not stored answers 0.
    EXPECT_EQ(VeskDb::DbDelProfile(edited.PK_Id), 8);
}

// A profile without child rows is valid and goes through save, get and bind with 0. Null pointers
// answer 4, which callers can tell from the 8 of a refused insert.
TEST_F(DbTest, EmptyProfileAndNullArguments)
{
    VeskDb::Profile p;
    p.Name = "empty";
    ASSERT_EQ(VeskDb::DbSaveProfile(&p), 0);
    VeskDb::Profile back;
    ASSERT_EQ(VeskDb::DbGetProfile(&back, p.PK_Id), 0);
    ASSERT_EQ(VeskDb::DbBindProfile(&back), 0);
    EXPECT_EQ(back.EngineerArray.GetCount(), 0u);
    EXPECT_EQ(back.XTcComparisionArray.GetCount(), 0u);

    // An empty name matches nothing and leaves the record as it was.
    const std::string none;
    VeskDb::Profile untouched;
    // The lookup answers 0 even without a match, so the return code does not tell whether a
    // profile was found. The marker 99 does: it is still there afterwards.
    untouched.PK_Id = 99;
    EXPECT_EQ(VeskDb::DbGetProfile(&untouched, &none), 0);
    EXPECT_EQ(untouched.PK_Id, 99);

    EXPECT_EQ(VeskDb::DbSaveProfile(nullptr), 4);
    EXPECT_EQ(VeskDb::DbBindProfile(nullptr), 4);
    EXPECT_EQ(VeskDb::DbAddExProfile(nullptr), 4);
    // The name is empty, which with a valid record would answer 0. The 4 therefore comes from the
    // null record.
    EXPECT_EQ(VeskDb::DbGetProfile(nullptr, &none), 4);
    // The cast gives the null a type, so the overload that looks up by name is the one called.
    EXPECT_EQ(VeskDb::DbGetProfile(&back, static_cast<const std::string*>(nullptr)), 4);
    EXPECT_EQ(VeskDb::DbReplaceProfile(p.PK_Id, nullptr), 4);
    EXPECT_EQ(VeskDb::DbBindEnergyTrend(nullptr), 4);
    EXPECT_EQ(VeskDb::DbBindEquipClass(nullptr), 4);
    EXPECT_EQ(VeskDb::DbBindXTcComparision(nullptr), 4);
    EXPECT_EQ(VeskDb::DbBindPageParam(nullptr), 4);
}

// The trigger makes an insert fail while a profile is being written. In SQLite, raise(abort)
// undoes only the refused statement and leaves the transaction open, so the rows written earlier
// disappear only if the library rolls back itself.
TEST_F(DbTest, AFailingChildInsertStoresNothingOfTheProfile)
{
    // The fourteenth child table refuses every row.
    ExecSql(DbFile(), "create trigger refuse before insert on Thermocouple begin select raise(abort, 'refused'); end;");
    VeskDb::Profile p = MakeProfile("Refused");
    EXPECT_EQ(VeskDb::DbSaveProfile(&p), 8);
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from Profile"), 0);
    EXPECT_EQ(AllChildRows(DbFile()), 0);
    // The database hands the rolled-back keys out again, so the records keep none of them.
    ExpectNoKeys(p);

    // DbAddExProfile writes child rows too, so the same refusal must leave none of them behind.
    VeskDb::Profile q = MakeProfile("Refused too");
    EXPECT_EQ(VeskDb::DbAddExProfile(&q), 8);
    EXPECT_EQ(AllChildRows(DbFile()), 0);

    // A failed replace keeps the old profile whole.
    ExecSql(DbFile(), "drop trigger refuse;");
    // Has to be saved while no trigger is in place, or there would be no old profile to keep.
    VeskDb::Profile old = MakeProfile("Old");
    ASSERT_EQ(VeskDb::DbSaveProfile(&old), 0);
    // This is the only profile stored, so the count is 42.
    const long long before = AllChildRows(DbFile());
    // Now TrendLine refuses, so the replace fails while writing the new profile. Code 8 does not
    // show whether the old rows survived, and an equal count could also be the new rows; hence the
    // rebind and the comparison with "Old" below.
    ExecSql(DbFile(), "create trigger refuse before insert on TrendLine begin select raise(abort, 'refused'); end;");
    VeskDb::Profile replacement = MakeProfile("New");
    EXPECT_EQ(VeskDb::DbReplaceProfile(old.PK_Id, &replacement), 8);
    ExpectNoKeys(replacement);
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from Profile"), 1);
    EXPECT_EQ(AllChildRows(DbFile()), before);
    VeskDb::Profile still;
    ASSERT_EQ(VeskDb::DbGetProfile(&still, old.PK_Id), 0);
    ASSERT_EQ(VeskDb::DbBindProfile(&still), 0);
    ExpectBoundLike(still, "Old");

    // Neither does a delete of a profile that is not there remove anything.
    EXPECT_EQ(VeskDb::DbDelProfile(old.PK_Id + 1000), 8);
    EXPECT_EQ(AllChildRows(DbFile()), before);
}

// Both threads write to the same database at once. Every text starts with its profile's name, so a
// row that ended up under the wrong key gives itself away.
TEST_F(DbTest, TwoThreadsSavingProfilesKeepTheirRowsApart)
{
    constexpr int kThreads = 2;
    constexpr int kProfiles = 5;
    // On a loaded machine a save can wait past the default bound; that answer is another test's.
    const BusyTimeout takingTurns(kTakingTurnsMs);
    // Sized before the threads start, and each thread appends only to its own inner vector, so no
    // lock is needed.
    std::vector<std::vector<int>> keys(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. keys is captured by
        // reference, so it must not be read or destroyed before the join.
        threads.emplace_back([t, &keys] {
            for (int i = 0; i < kProfiles; ++i) {
                VeskDb::Profile p = MakeProfile("T" + std::to_string(t) + "P" + std::to_string(i));
                // A failed save is not reported here; it just leaves a key out. The size check
                // after the join then finds, say, 4 keys instead of 5.
                if (VeskDb::DbSaveProfile(&p) == 0) keys[t].push_back(p.PK_Id);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        // Also keeps keys[t][i] in range for the loop below.
        ASSERT_EQ(keys[t].size(), static_cast<std::size_t>(kProfiles));
        for (int i = 0; i < kProfiles; ++i) {
            VeskDb::Profile p;
            ASSERT_EQ(VeskDb::DbGetProfile(&p, keys[t][i]), 0);
            // Thread 1 saved its profile number 3 as "T1P3", so key and name must agree on both
            // indexes.
            EXPECT_EQ(p.Name, "T" + std::to_string(t) + "P" + std::to_string(i));
            ASSERT_EQ(VeskDb::DbBindProfile(&p), 0);
            ExpectBoundLike(p, p.Name);
        }
    }
    // No row carries another profile's key.
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from Engineer e join Profile p on e.FK_ProfileId = p.PK_Id "
                                 "where substr(e.Name, 1, length(p.Name) + 1) <> p.Name || ' '"),
              0);
    // Lines hold no profile key, so the join climbs from the line through its trend to the
    // profile.
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from EnergyTrendLine l join EnergyTrend t on "
                                 "l.FK_EnergyTrendId = t.PK_Id join Profile p on t.FK_ProfileId = p.PK_Id "
                                 "where substr(l.DataPoint, 1, length(p.Name) + 1) <> p.Name || ' '"),
              0);
}

// A and B hold thermocouples with the same types and numbers, so only the profile key separates
// them. Without it, the lookup for B could return a channel of A.
TEST_F(DbTest, ComparedThermocouplesAreFoundByProfileTypeAndNumber)
{
    VeskDb::Profile a = MakeProfile("A");
    VeskDb::Profile b = MakeProfile("B");
    ASSERT_EQ(VeskDb::DbSaveProfile(&a), 0);
    ASSERT_EQ(VeskDb::DbSaveProfile(&b), 0);

    // The pair is never stored. Binding needs only the owner key and the two numbers set here.
    VeskDb::XTcComparision pair;
    pair.FK_ProfileId = b.PK_Id;
    pair.REF_ControlTC = 0;
    pair.REF_ProcessTC = 1;
    ASSERT_EQ(VeskDb::DbBindXTcComparision(&pair), 0);
    EXPECT_EQ(pair.ControlTcPtr.Get()->Channel, "B control 0");
    EXPECT_EQ(pair.ProcessTcPtr.Get()->Channel, "B survey 1");

    // No such thermocouple: a default record in the holder, and still 0.
    pair.REF_ControlTC = 7;
    ASSERT_EQ(VeskDb::DbBindXTcComparision(&pair), 0);
    // The second bind replaces what the holder had from the first. A missing thermocouple is
    // recognised by PK_Id 0, not by the return code or a null holder.
    EXPECT_EQ(pair.ControlTcPtr.Get()->PK_Id, 0);
    EXPECT_EQ(pair.ControlTcPtr.Get()->Channel, "");
    EXPECT_EQ(pair.ProcessTcPtr.Get()->Channel, "B survey 1");
}

TEST_F(DbTest, NestedAddExAndBindOfTrendsAndClasses)
{
    VeskDb::EnergyTrend trend;
    // No profile 5 is saved in this test, and the trend is still accepted: adding one does not
    // require its owner to exist.
    trend.FK_ProfileId = 5;
    Append(trend.EnergyTrendLineArray).DataPoint = "P1";
    Append(trend.EnergyTrendLineArray).DataPoint = "P2";
    ASSERT_EQ(VeskDb::DbAddExEnergyTrend(&trend), 0);
    VeskDb::EnergyTrend back;
    ASSERT_EQ(VeskDb::DbGetEnergyTrend(&back, trend.PK_Id), 0);
    ASSERT_EQ(VeskDb::DbBindEnergyTrend(&back), 0);
    ASSERT_EQ(back.EnergyTrendLineArray.GetCount(), 2u);
    EXPECT_EQ(back.EnergyTrendLineArray.GetAt(1).Get()->DataPoint, "P2");
    // Bind appends: twice bound, every line twice.
    ASSERT_EQ(VeskDb::DbBindEnergyTrend(&back), 0);
    // The 2 lines from the first bind plus the same 2 again. For a fresh read, bind a record whose
    // array is empty.
    EXPECT_EQ(back.EnergyTrendLineArray.GetCount(), 4u);

    VeskDb::EquipClass cls;
    Append(cls.EquipClassTemperatureRangeArray).To = 400;
    ASSERT_EQ(VeskDb::DbAddExEquipClass(&cls), 0);
    VeskDb::EquipClass cb;
    // The key is all that is set: binding works from it alone, without reading the class first.
    cb.PK_Id = cls.PK_Id;
    ASSERT_EQ(VeskDb::DbBindEquipClass(&cb), 0);
    ASSERT_EQ(cb.EquipClassTemperatureRangeArray.GetCount(), 1u);
    EXPECT_EQ(cb.EquipClassTemperatureRangeArray.GetAt(0).Get()->To, 400);
    EXPECT_EQ(cb.EquipClassTemperatureRangeArray.GetAt(0).Get()->FK_EquipClassId, cls.PK_Id);
}

// The test inserts neither the page nor its format, so it depends on the database already holding
// page 1 and an "A4" format.
TEST_F(DbTest, PageParamBindsItsPageFormat)
{
    VeskDb::PageParam page;
    ASSERT_EQ(VeskDb::DbGetPageParam(&page, 1), 0);
    ASSERT_EQ(VeskDb::DbBindPageParam(&page), 0);
    ASSERT_NE(page.PageFormatPtr.Get(), nullptr);
    EXPECT_EQ(page.PageFormatPtr.Get()->PK_Id, page.REF_PageFormatId);
    EXPECT_EQ(page.PageFormatPtr.Get()->Name, "A4");
    EXPECT_EQ(page.PageFormatPtr.Get()->Orientation, 1);
}

TEST_F(DbTest, ProfileByNameComparesTheStoredTextWithoutRegardToCase)
{
    // Names are stored cut to 254 bytes at a character boundary; the lookup cuts the same way,
    // so a profile saved under a long name is found by that name again.
    std::string longName = "x";
    while (longName.size() < 300) longName += "\xC3\xA4";
    struct Case {
        const char* label;
        std::string stored;
        std::string lookedUp;
        bool found;
    };
    // longName is "x" plus 150 two-byte characters, 301 bytes. Byte 254 is the first half of a
    // character, so the cut must stop at 253 bytes. If only the stored name were cut, the full
    // text would no longer match it.
    const std::vector<Case> cases{
        {"same text", "Furnace A", "Furnace A", true},
        {"other case", "Furnace A", "fURNACE a", true},
        {"upper case", "Furnace A", "FURNACE A", true},
        {"long name", longName, longName, true},
        {"prefix only", "Furnace A", "Furnace", false},
        {"longer text", "Furnace A", "Furnace AB", false},
        {"empty name", "Furnace A", "", false},
    };
    for (const Case& c : cases) {
        // Leaves one stored profile per case, so a match can only be the one saved below. These
        // profiles have no child rows to clear.
        ExecSql(DbFile(), "delete from Profile");
        VeskDb::Profile p;
        p.Name = c.stored;
        // Differs from the 0 of a fresh record, so the check below shows that columns were read
        // and not only the key.
        p.FloatPrecision = 3;
        ASSERT_EQ(VeskDb::DbSaveProfile(&p), 0) << c.label;
        VeskDb::Profile found;
        // Found and not found both answer 0; a key still at -1 means that nothing was written to
        // the record.
        found.PK_Id = -1;
        ASSERT_EQ(VeskDb::DbGetProfile(&found, &c.lookedUp), 0) << c.label;
        if (c.found) {
            EXPECT_EQ(found.PK_Id, p.PK_Id) << c.label;
            EXPECT_EQ(found.FloatPrecision, 3) << c.label;
        } else {
            EXPECT_EQ(found.PK_Id, -1) << c.label;
            EXPECT_EQ(found.FloatPrecision, 0) << c.label;
        }
    }
}

TEST_F(DbTest, ReplacingAProfileThatIsNotStoredSavesTheNewOneAlone)
{
    VeskDb::Profile other = MakeProfile("Other");
    ASSERT_EQ(VeskDb::DbSaveProfile(&other), 0);
    const long long otherRows = AllChildRows(DbFile());
    // Orphan rows of no profile stay where they are.
    ExecSql(DbFile(), "insert into Engineer (FK_ProfileId, Name) values (0, 'orphan'), (424242, 'orphan')");

    struct Case {
        const char* label;
        int oldId;
    };
    // The two ids are also the owner keys of the orphans. A replace that deleted child rows by the
    // old id, without checking that such a profile exists, would take an orphan with it.
    const std::vector<Case> cases{{"never stored", 0}, {"deleted meanwhile", 424242}};
    long long saved = 0;
    for (const Case& c : cases) {
        VeskDb::Profile p = MakeProfile(c.label);
        ASSERT_EQ(VeskDb::DbReplaceProfile(c.oldId, &p), 0) << c.label;
        ++saved;
        VeskDb::Profile back;
        ASSERT_EQ(VeskDb::DbGetProfile(&back, p.PK_Id), 0) << c.label;
        EXPECT_EQ(back.Name, c.label);
        ASSERT_EQ(VeskDb::DbBindProfile(&back), 0) << c.label;
        ExpectBoundLike(back, c.label);
    }
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from Profile"), 1 + saved);
    // otherRows was taken before the orphans went in, so they are added separately: 42 * 3 + 2 =
    // 128.
    EXPECT_EQ(AllChildRows(DbFile()), otherRows * (1 + saved) + 2);
    VeskDb::Profile still;
    ASSERT_EQ(VeskDb::DbGetProfile(&still, other.PK_Id), 0);
    ASSERT_EQ(VeskDb::DbBindProfile(&still), 0);
    ExpectBoundLike(still, "Other");
}

// The list given becomes the whole content of the table: the old notes go and the new ones come in
// one step that either succeeds or changes nothing.
TEST_F(DbTest, GlobalSetupNotesAreReplacedAsAWhole)
{
    ExecSql(DbFile(), "insert into GlobalSetupNote (Value) values ('old 1'), ('old 2');");
    const std::list<std::string> fresh = {"new 1", "new 2", "new 3"};
    ASSERT_EQ(VeskDb::DbReplaceGlobalSetupNotes(&fresh), 0);
    EXPECT_EQ(QueryText(DbFile(), "select group_concat(Value) from GlobalSetupNote"), "new 1,new 2,new 3");

    // A refused row rolls the whole replacement back.
    ExecSql(DbFile(), "create trigger refuse before insert on GlobalSetupNote when new.Value='bad' "
                      "begin select raise(abort, 'refused'); end;");
    // The trigger refuses only 'bad', so 'kept?' would be accepted by itself. It must be missing
    // afterwards all the same.
    const std::list<std::string> broken = {"kept?", "bad"};
    EXPECT_EQ(VeskDb::DbReplaceGlobalSetupNotes(&broken), 8);
    EXPECT_EQ(QueryText(DbFile(), "select group_concat(Value) from GlobalSetupNote"), "new 1,new 2,new 3");

    // An empty list is a valid request to clear the table, unlike a null pointer, which answers 4.
    const std::list<std::string> none;
    ASSERT_EQ(VeskDb::DbReplaceGlobalSetupNotes(&none), 0);
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from GlobalSetupNote"), 0);
    ASSERT_EQ(VeskDb::DbReplaceGlobalSetupNotes(&fresh), 0) << "an empty table is no failure";
    EXPECT_EQ(QueryInt(DbFile(), "select count(*) from GlobalSetupNote"), 3);
    EXPECT_EQ(VeskDb::DbReplaceGlobalSetupNotes(nullptr), 4);
}
