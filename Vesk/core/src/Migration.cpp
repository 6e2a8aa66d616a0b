// Moving a configuration database of the previous schema to the current one, in a work folder.
#include "VeskCore/Migration.h"

#include <filesystem>
#include <list>
#include <stdexcept>
#include <system_error>

#include "ChildArrays.h"
#include "ProfileFields.h"
#include "VeskDb/VeskDb.h"
#include "VeskDb_v1/VeskDb_v1.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

// A failed step: its text says which, for the user.
struct StepFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Turns a return code into an exception, so that CopyContent can be a plain sequence of steps: 0
// passes, any other code throws. Code 5 with "Opening the new database" gives "Opening the new
// database failed (error 5)", which MigrateDatabaseV1 puts into the text for the user.
void Check(int rc, const char* what)
{
    if (rc != 0) throw StepFailed(std::string(what) + " failed (error " + std::to_string(rc) + ")");
}

using vesk_core::AppendNew;
using vesk_core::ForEachHeld;

namespace fields = vesk_core::fields;
namespace v1 = VeskDb_v1;

// The columns both schemas share move through the profile's field tables; the ones that changed
// (a single tolerance or offset that became two) are moved by hand.
VeskDb::Profile ConvertProfile(const v1::Profile& o)
{
    VeskDb::Profile p;
    p.Name = o.Name;
    // The profile's own description needs this line: the "Description" entry of ProfileScalars
    // belongs to the survey, has no row column and is skipped by RowToRow.
    p.Description = o.Description;
    p.ReportNameTextKey = o.ReportNameTextKey;
    // Columns are paired by position, so both arguments must come from the same table template.
    // The values move raw, without the toDef and toRow conversions: a SampleCount of 20000 stays
    // 20000 here and becomes 2 only when the profile is turned into a definition.
    fields::RowToRow(fields::ProfileScalars<v1::Profile>(), fields::ProfileScalars<VeskDb::Profile>(), o, p);
    // BAC5621Enabled and the value colours stay 0: the previous schema had no such settings.

    fields::RowsToRows(fields::ApplianceInstrumentColumns<v1::ApplianceInstrument>(),
                       fields::ApplianceInstrumentColumns<VeskDb::ApplianceInstrument>(), o.ApplianceInstrumentArray,
                       p.ApplianceInstrumentArray);
    ForEachHeld(o.ApprovalInfoArray, [&](const v1::ApprovalInfo& r) {
        AppendNew(p.ApprovalInfoArray, [&](VeskDb::ApprovalInfo& n) { n.Text = r.Text; });
    });
    ForEachHeld(o.ControllerOffsetArray, [&](const v1::ControllerOffset& r) {
        AppendNew(p.ControllerOffsetArray, [&](VeskDb::ControllerOffset& n) {
            n.Controller = r.Controller;
            // The single old offset stands for both new ones: 1.5 becomes 1.5 as found and 1.5 as
            // left.
            n.OffsetAsFound = r.Offset;
            n.OffsetAsLeft = r.Offset;
        });
    });
    fields::RowsToRows(fields::DataSourceColumns<v1::DataSource>(), fields::DataSourceColumns<VeskDb::DataSource>(),
                       o.DataSourceArray, p.DataSourceArray);
    // The points hang below their trend, so they are appended to the new trend row while it is
    // being filled, not to the profile.
    ForEachHeld(o.EnergyTrendArray, [&](const v1::EnergyTrend& r) {
        AppendNew(p.EnergyTrendArray, [&](VeskDb::EnergyTrend& n) {
            n.Voltage = r.Voltage;
            fields::RowsToRows(fields::EnergyTrendPoints<v1::EnergyTrendLine>(),
                               fields::EnergyTrendPoints<VeskDb::EnergyTrendLine>(), r.EnergyTrendLineArray,
                               n.EnergyTrendLineArray);
        });
    });
    fields::RowsToRows(fields::EngineerNames<v1::Engineer>(), fields::EngineerNames<VeskDb::Engineer>(),
                       o.EngineerArray, p.EngineerArray);
    ForEachHeld(o.EquipClassArray, [&](const v1::EquipClass& r) {
        AppendNew(p.EquipClassArray, [&](VeskDb::EquipClass& n) {
            n.Name = r.Name;
            // One symmetric value becomes two signed limits: a Precision of 5 gives +5 and -5. The
            // low limit is a deviation with its sign, so the minus must stay.
            n.ToleranceHigh = r.Precision;
            n.ToleranceLow = -r.Precision;
            ForEachHeld(r.EquipClassTemperatureRangeArray, [&](const v1::EquipClassTemperatureRange& range) {
                AppendNew(n.EquipClassTemperatureRangeArray, [&](VeskDb::EquipClassTemperatureRange& t) {
                    t.From = range.From;
                    t.To = range.To;
                });
            });
        });
    });
    fields::RowsToRows(fields::LogoColumns<v1::LogoParam>(), fields::LogoColumns<VeskDb::LogoParam>(), o.LogoParamArray,
                       p.LogoParamArray);
    ForEachHeld(o.SetpointArray, [&](const v1::Setpoint& r) {
        AppendNew(p.SetpointArray, [&](VeskDb::Setpoint& n) {
            n.SequenceNumber = r.SequenceNumber;
            n.Value = r.Value;
            // As with the classes, a Tolerance of 3 becomes +3 and -3.
            n.ToleranceHigh = r.Tolerance;
            n.ToleranceLow = -r.Tolerance;
        });
    });
    fields::RowsToRows(fields::SetupNotes<v1::SetupNote>(), fields::SetupNotes<VeskDb::SetupNote>(), o.SetupNoteArray,
                       p.SetupNoteArray);
    ForEachHeld(o.TcCorrectionArray, [&](const v1::TcCorrection& r) {
        AppendNew(p.TcCorrectionArray, [&](VeskDb::TcCorrection& n) {
            fields::RowToRow(fields::CorrectionColumns<v1::TcCorrection>(),
                             fields::CorrectionColumns<VeskDb::TcCorrection>(), r, n);
            // Type is not in CorrectionColumns, so it is copied by hand. Without it thermocouple
            // corrections (0) and instrument corrections (1) could not be told apart when the
            // profile is read into a definition.
            n.Type = r.Type;
        });
    });
    fields::RowsToRows(fields::TestInstrumentColumns<v1::TestInstrument>(),
                       fields::TestInstrumentColumns<VeskDb::TestInstrument>(), o.TestInstrumentArray,
                       p.TestInstrumentArray);
    fields::RowsToRows(fields::ThermalImageColumns<v1::ThermalImage>(),
                       fields::ThermalImageColumns<VeskDb::ThermalImage>(), o.ThermalImageArray, p.ThermalImageArray);
    fields::RowsToRows(fields::ThermocoupleColumns<v1::Thermocouple>(),
                       fields::ThermocoupleColumns<VeskDb::Thermocouple>(), o.ThermocoupleArray, p.ThermocoupleArray);
    fields::RowsToRows(fields::TrendLineColumns<v1::TrendLine>(), fields::TrendLineColumns<VeskDb::TrendLine>(),
                       o.TrendLineArray, p.TrendLineArray);
    return p;
}

// Copies the old content into the new database; every step must succeed.
void CopyContent()
{
    // Both databases must already be open. A Check that throws leaves the new database half
    // filled, which is acceptable only because it is the copy in the work folder.
    VeskDb_v1::CentralDbInfo oldInfo;
    Check(VeskDb_v1::DbGetCentralDbInfo(&oldInfo), "Reading the central-database settings");
    VeskDb::CentralDbInfo info;
    info.HostAddress = oldInfo.HostAddress;
    info.User = oldInfo.User;
    info.Pwd = oldInfo.Pwd;
    info.DbName = oldInfo.DbName;
    std::list<VeskDb::CentralDbInfo> infoRows;
    Check(VeskDb::DbGetCentralDbInfoList(&infoRows), "Reading the new central-database settings");
    // Only whether a settings row exists matters here: the template may bring one, which is then
    // set, and otherwise a row is added.
    Check(infoRows.empty() ? VeskDb::DbAddCentralDbInfo(&info) : VeskDb::DbSetCentralDbInfo(&info),
          "Writing the central-database settings");

    // The template's own parameters go first, so that the old ones replace them instead of
    // standing beside them. The rows to delete are read into a list beforehand, so the deletions
    // do not disturb the loop.
    std::list<VeskDb::ConfigParam> newParams;
    Check(VeskDb::DbGetConfigParamList(&newParams), "Reading the new configuration parameters");
    for (const VeskDb::ConfigParam& row : newParams)
        Check(VeskDb::DbDelConfigParam(row.PK_Id), "Deleting a configuration parameter");
    std::list<VeskDb_v1::ConfigParam> oldParams;
    Check(VeskDb_v1::DbGetConfigParamList(&oldParams), "Reading the configuration parameters");
    for (const VeskDb_v1::ConfigParam& row : oldParams) {
        VeskDb::ConfigParam n;
        // The columns are copied one by one and the old PK_Id is left behind, since a key of the
        // old database means nothing in the new one. The same holds for the reports, notes and
        // report parameters below.
        n.ModuleName = row.ModuleName;
        n.ParamName = row.ParamName;
        n.ParamValue = row.ParamValue;
        Check(VeskDb::DbAddConfigParam(&n), "Writing a configuration parameter");
    }

    std::list<VeskDb_v1::GeneratedReport> reports;
    Check(VeskDb_v1::DbGetGeneratedReportList(&reports), "Reading the generated reports");
    // Reports, like the global notes after them, are only added: rows the template already holds
    // are not deleted, unlike the parameters.
    for (const VeskDb_v1::GeneratedReport& row : reports) {
        VeskDb::GeneratedReport n;
        n.ReportNumber = row.ReportNumber;
        n.Timestamp = row.Timestamp;
        n.Customer = row.Customer;
        n.PdfFileName = row.PdfFileName;
        n.QuvoArchiveName = row.QuvoArchiveName;
        n.ThermalImageArchiveName = row.ThermalImageArchiveName;
        n.Voltage = row.Voltage;
        n.Phase1Tag = row.Phase1Tag;
        n.Phase2Tag = row.Phase2Tag;
        n.Phase3Tag = row.Phase3Tag;
        n.StartTime = row.StartTime;
        n.EndTime = row.EndTime;
        n.Consumption = row.Consumption;
        Check(VeskDb::DbAddGeneratedReport(&n), "Writing a generated report");
    }

    std::list<VeskDb_v1::GlobalSetupNote> notes;
    Check(VeskDb_v1::DbGetGlobalSetupNoteList(&notes), "Reading the global setup notes");
    for (const VeskDb_v1::GlobalSetupNote& row : notes) {
        VeskDb::GlobalSetupNote n;
        n.Value = row.Value;
        Check(VeskDb::DbAddGlobalSetupNote(&n), "Writing a global setup note");
    }

    // Same order as for the configuration parameters: list the template's rows, delete them, then
    // add the old ones.
    std::list<VeskDb::ReportParam> newReportParams;
    Check(VeskDb::DbGetReportParamList(&newReportParams), "Reading the new report parameters");
    for (const VeskDb::ReportParam& row : newReportParams)
        Check(VeskDb::DbDelReportParam(row.PK_Id), "Deleting a report parameter");
    std::list<VeskDb_v1::ReportParam> oldReportParams;
    Check(VeskDb_v1::DbGetReportParamList(&oldReportParams), "Reading the report parameters");
    for (const VeskDb_v1::ReportParam& row : oldReportParams) {
        VeskDb::ReportParam n;
        n.Precision = row.Precision;
        n.PdfNameFormat = row.PdfNameFormat;
        Check(VeskDb::DbAddReportParam(&n), "Writing a report parameter");
    }

    // The template's profiles are looked at once: an old profile replaces the first template
    // profile of exactly its name, and two old profiles of one name are both kept.
    std::list<VeskDb::Profile> templateProfiles;
    Check(VeskDb::DbGetProfileList(&templateProfiles), "Reading the template's profiles");
    std::list<VeskDb_v1::Profile> oldProfiles;
    Check(VeskDb_v1::DbGetProfileList(&oldProfiles), "Reading the profiles");
    for (VeskDb_v1::Profile& old : oldProfiles) {
        // The bind must come before ConvertProfile, which walks the child arrays. The joined
        // message is a temporary that lives until the end of the whole statement, so its c_str()
        // stays valid inside Check.
        Check(VeskDb_v1::DbBindProfile(&old), ("Reading the rows of profile \"" + old.Name + "\"").c_str());
        VeskDb::Profile profile = ConvertProfile(old);
        // Stays 0 when no template profile has this name; DbReplaceProfile then gets no key to
        // replace.
        int replaced = 0;
        for (auto it = templateProfiles.begin(); it != templateProfiles.end(); ++it) {
            if (it->Name == old.Name) {
                replaced = it->PK_Id;
                // The key is read before the erase and the loop is left right after it, because
                // erasing invalidates the iterator. With one template profile "Oven" of key 7 and
                // two old ones of that name, the first gets 7 and the second finds no match and
                // gets 0.
                templateProfiles.erase(it);
                break;
            }
        }
        Check(VeskDb::DbReplaceProfile(replaced, &profile), ("Writing profile \"" + old.Name + "\"").c_str());
    }
}

// Used on failure only; the successful path passes false instead. It can run before either DbInit,
// and again after both databases were shut down, so DbShutdown has to accept both cases.
void CloseBoth()
{
    VeskDb_v1::DbShutdown(true);
    VeskDb::DbShutdown(true);
}

}  // namespace

// Returns true once the new database is in place, and false with a text in `problem`, which may be
// null, when a step failed. The folder must hold both vesk.data and vesk.tmpl.
bool MigrateDatabaseV1(const std::string& dataFolder, std::string* problem)
{
    const fs::path folder(dataFolder);
    // The work folder lies inside the data folder, so that the final renames normally stay within
    // one file system; a rename across two would fail.
    const fs::path work = folder / "vesk.migration";
    const fs::path current = folder / "vesk.data";
    const fs::path templ = folder / "vesk.tmpl";
    const fs::path backup = folder / "vesk.data.v1";
    std::error_code ec;
    // Returns false so that a failing step can be written as one return statement. The databases
    // are closed before the work folder is removed, since Windows does not delete files that are
    // still open.
    const auto fail = [&](const std::string& text) {
        CloseBoth();
        fs::remove_all(work, ec);
        if (problem != nullptr)
            *problem = "The configuration database could not be migrated: " + text +
                       ". The previous database is unchanged.";
        return false;
    };

    // The old file and the template are copied, never moved, until everything has succeeded.
    fs::remove_all(work, ec);
    // create_directory also returns false when the folder already exists, so leftovers that could
    // not be removed stop the migration here instead of mixing with the new files.
    if (!fs::create_directory(work, ec)) return fail("the work folder " + work.string() + " cannot be made");
    // Both DbInit calls below receive only the folder, so the two copies are told apart by name:
    // "vesk.data.v1" holds the old content, "vesk.data" starts as the template.
    if (!fs::copy_file(current, work / "vesk.data.v1", ec)) return fail("the database cannot be copied");
    if (!fs::copy_file(templ, work / "vesk.data", ec)) return fail("the template vesk.tmpl cannot be copied");

    try {
        Check(VeskDb_v1::DbInit(work.string()), "Opening the previous database");
        Check(VeskDb::DbInit(work.string()), "Opening the new database");
        // A connection still held open elsewhere would be the old file: never write into it.
        std::list<VeskDb::DbInfo> info;
        Check(VeskDb::DbGetDbInfoList(&info), "Reading the new database's version");
        // The emptiness test must come first, as front() on an empty list is undefined.
        if (info.empty() || info.front().Version != 200) throw StepFailed("the new database is not of version 200");
        CopyContent();
    } catch (const StepFailed& e) {
        return fail(e.what());
    } catch (const std::exception& e) {
        // Other standard exceptions, such as a failed allocation, end like a failed step, with the
        // clean-up done.
        return fail(e.what());
    }
    // Both databases are closed before their files are renamed; an open file may refuse to move or
    // may still have unwritten content.
    VeskDb_v1::DbShutdown(false);
    VeskDb::DbShutdown(false);

    // The backup first, then the new database over the old one in one rename: at every moment
    // "vesk.data" is a complete database.
    fs::rename(work / "vesk.data.v1", backup, ec);
    // The rename replaces a backup of the same name left by an earlier run.
    if (ec) return fail("the backup vesk.data.v1 cannot be written");
    fs::rename(work / "vesk.data", current, ec);
    // At this point vesk.data is still the old database. The backup already written stays in the
    // data folder, because only the work folder is cleared.
    if (ec) return fail("the new database cannot be put in place");
    // From here on the result is decided, so errors of the clean-up are ignored. With the template
    // gone, another call would stop at copying it.
    fs::remove(templ, ec);
    fs::remove_all(work, ec);
    return true;
}
