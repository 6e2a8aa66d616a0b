// Conversion between a stored profile and the survey definition the wizard edits.
#include "VeskCore/ProfileConversion.h"

#include <algorithm>
#include <list>
#include <map>
#include <tuple>
#include <type_traits>
#include <vector>

#include "ChildArrays.h"
#include "ProfileFields.h"
#include "Localization/Localization.h"
#include "platform/text.h"

namespace {

using Def = ReportTessel::VeskReportDef;

struct PageFormatEntry {
    const char* name;
    int id;
};
// Names and ids each occur once, so a listed format survives the way there and back: "A4" gives 9,
// and 9 gives "a4".
constexpr PageFormatEntry kPageFormats[] = {{"letter", 1}, {"tabloid", 3}, {"ledger", 4}, {"legal", 5}, {"a3", 8},
                                            {"a4", 9},     {"a5", 11},     {"b5", 13},    {"b6", 88}};

using vesk_core::AppendNew;
using vesk_core::ForEachHeld;
namespace fields = vesk_core::fields;

// Overwrites what the profile stores and leaves other members of `def` as the caller passed them,
// such as the report number. Lists are cleared before they are filled, so a used definition can be
// passed again.
void ProfileToDef(CSurveyReportDef& def, const VeskDb::Profile& p)
{
    def.ProfileName = p.Name;
    fields::ToDef(fields::ProfileScalars<VeskDb::Profile>(), p, def);
    fields::ToDef(fields::Bac5621Switch<VeskDb::Profile>(), p, def.BAC5621Analysis);
    fields::ToDef(fields::SetpointColours<VeskDb::Profile>(), p, def.SetpointAV);
    def.ApprovalInfo = p.CompanyInfo1 + "\n" + p.CompanyInfo2;
    // Neither value has an entry in the field tables, so each conversion resets both.
    def.Landscape = 0;
    def.Copies = 1;

    // Expands to one ListFromRows call for each entry of kRecordLists, so a list added to that
    // tuple is converted here without further code.
    std::apply([&](const auto&... list) { (fields::ListFromRows(list.columns, p.*list.rows, def.*list.items), ...); },
               fields::kRecordLists);
    // The label is not stored but derived from the sequence number, 3 giving "SP3", so this has to
    // follow the filling of SetpointList.
    for (Def::Setpoint& sp : def.SetpointList) sp.Label = "SP" + std::to_string(sp.SequenceNumber);
    fields::ListFromRows(fields::Bac5621PairColumns<VeskDb::XTcComparision>(), p.XTcComparisionArray,
                         def.BAC5621Analysis.CompareList);

    // The first row of each slot; later rows of a slot are left where they are.
    bool haveFirst = false;
    bool haveSecond = false;
    ForEachHeld(p.DataSourceArray, [&](const VeskDb::DataSource& r) {
        Def::DataSource* target = nullptr;
        if (r.Type == Def::DataSource::TYPE_DS1 && !haveFirst) {
            target = &def.DataSource1;
            haveFirst = true;
        } else if (r.Type == Def::DataSource::TYPE_DS2 && !haveSecond) {
            target = &def.DataSource2;
            haveSecond = true;
        }
        // Reached only for a first row of either type. A slot without a row keeps what `def` held
        // before.
        if (target != nullptr) fields::ToDef(fields::DataSourceColumns<VeskDb::DataSource>(), r, *target);
    });
    def.EnergyTrendList.clear();
    // Only the first trend row gives the voltage; without a row, or with a null one, it is 380.
    // The count is tested before GetAt(0) is used.
    def.Voltage = p.EnergyTrendArray.GetCount() > 0 && p.EnergyTrendArray.GetAt(0).Get() != nullptr
                      ? p.EnergyTrendArray.GetAt(0).Get()->Voltage
                      : 380.0;
    // The points of all trends run together in one list: trends of 2 and 3 points give 5 entries.
    ForEachHeld(p.EnergyTrendArray, [&](const VeskDb::EnergyTrend& trend) {
        ForEachHeld(trend.EnergyTrendLineArray,
                [&](const VeskDb::EnergyTrendLine& line) { def.EnergyTrendList.push_back(line.DataPoint); });
    });
    def.EngineerList.clear();
    ForEachHeld(p.EngineerArray, [&](const VeskDb::Engineer& r) { def.EngineerList.push_back(r.Name); });
    def.TemperatureRangeList.clear();
    // A class is spread over its ranges: one with the ranges 0 to 100 and 100 to 200 gives two
    // entries, both with its name and tolerances. A class without ranges gives none.
    ForEachHeld(p.EquipClassArray, [&](const VeskDb::EquipClass& c) {
        ForEachHeld(c.EquipClassTemperatureRangeArray, [&](const VeskDb::EquipClassTemperatureRange& r) {
            def.TemperatureRangeList.push_back({r.From, r.To, c.Name, c.ToleranceHigh, c.ToleranceLow});
        });
    });
    def.SetupNoteList.clear();
    ForEachHeld(p.SetupNoteArray, [&](const VeskDb::SetupNote& r) { def.SetupNoteList.push_back(r.Value); });
    def.TcCorrectionList.clear();
    def.InstrumentCorrectionList.clear();
    ForEachHeld(p.TcCorrectionArray, [&](const VeskDb::TcCorrection& r) {
        Def::Correction c;
        fields::ToDef(fields::CorrectionColumns<VeskDb::TcCorrection>(), r, c);
        // A correction with any other Type goes into neither list.
        if (r.Type == 0) def.TcCorrectionList.push_back(c);
        else if (r.Type == 1) def.InstrumentCorrectionList.push_back(c);
    });
    if (p.TestInstrumentArray.GetCount() > 0 && p.TestInstrumentArray.GetAt(0).Get() != nullptr)
        fields::ToDef(fields::TestInstrumentColumns<VeskDb::TestInstrument>(), *p.TestInstrumentArray.GetAt(0).Get(),
                      def.TestInstrument);

    // These notes come from the database and not from `p`, so even the detached conversion reads
    // the database. If that read fails, the list stays empty and no error is reported.
    def.GlobalSetupNotes.clear();
    std::list<VeskDb::GlobalSetupNote> notes;
    if (VeskDb::DbGetGlobalSetupNoteList(&notes) == 0)
        for (const VeskDb::GlobalSetupNote& note : notes) def.GlobalSetupNotes.push_back(note.Value);
}

// AppendNew only adds, so each array is emptied before it is refilled; without this, storing three
// engineers twice would leave six rows.
template <class T>
void Clear(VeskDb::SharedArray<VeskDb::SharedPtr<T>>& array)
{
    VeskDb::SharedArray<VeskDb::SharedPtr<T>> empty;
    array = empty;
}

// Writes the definition into `p` but leaves the profile's Name and its own description alone,
// because the field tables hold neither.
void DefToProfile(VeskDb::Profile& p, const CSurveyReportDef& def, int floatPrecision)
{
    fields::ToRow(fields::ProfileScalars<VeskDb::Profile>(), def, p);
    // Must follow the ToRow call above, which has just copied def.FloatPrecision into the same
    // column; the caller's value wins.
    p.FloatPrecision = floatPrecision;
    fields::ToRow(fields::Bac5621Switch<VeskDb::Profile>(), def.BAC5621Analysis, p);
    fields::ToRow(fields::SetpointColours<VeskDb::Profile>(), def.SetpointAV, p);

    std::apply([&](const auto&... list) { (fields::RowsFromList(list.columns, def.*list.items, p.*list.rows), ...); },
               fields::kRecordLists);
    fields::RowsFromList(fields::Bac5621PairColumns<VeskDb::XTcComparision>(), def.BAC5621Analysis.CompareList,
                         p.XTcComparisionArray);

    Clear(p.ApprovalInfoArray);
    AppendNew(p.ApprovalInfoArray, [&](VeskDb::ApprovalInfo& r) { r.Text = def.ApprovalInfo; });
    // Both slots are always stored, so a profile names its second source even when unused.
    Clear(p.DataSourceArray);
    // Type is copied like any other column and is how ProfileToDef finds the slot again, so
    // DataSource1 must carry TYPE_DS1 and DataSource2 TYPE_DS2.
    for (const Def::DataSource* e : {&def.DataSource1, &def.DataSource2})
        AppendNew(p.DataSourceArray,
                [&](VeskDb::DataSource& r) { fields::ToRow(fields::DataSourceColumns<VeskDb::DataSource>(), *e, r); });
    Clear(p.EnergyTrendArray);
    // One trend row is written even without points, since it also carries the voltage.
    AppendNew(p.EnergyTrendArray, [&](VeskDb::EnergyTrend& r) {
        r.Voltage = def.Voltage;
        for (const std::string& point : def.EnergyTrendList)
            AppendNew(r.EnergyTrendLineArray, [&](VeskDb::EnergyTrendLine& line) { line.DataPoint = point; });
    });
    Clear(p.EngineerArray);
    for (const std::string& name : def.EngineerList)
        AppendNew(p.EngineerArray, [&](VeskDb::Engineer& r) { r.Name = name; });
    // One class per name; the last range of a name carries the class's tolerances.
    Clear(p.EquipClassArray);
    // The pointers stay valid because `def` is not changed here. The map sorts by name: the
    // entries B (0 to 100, ±3), A (0 to 50, ±2) and B (100 to 200, ±5) become class A with ±2,
    // then class B with both ranges and ±5.
    std::map<std::string, const Def::TemperatureRange*> classes;
    for (const auto& e : def.TemperatureRangeList) classes[e.Class] = &e;
    for (const auto& entry : classes) {
        const std::string& name = entry.first;
        const Def::TemperatureRange* representative = entry.second;
        AppendNew(p.EquipClassArray, [&](VeskDb::EquipClass& c) {
            c.Name = name;
            c.ToleranceHigh = representative->ToleranceHigh;
            c.ToleranceLow = representative->ToleranceLow;
            for (const auto& e : def.TemperatureRangeList)
                if (e.Class == name)
                    AppendNew(c.EquipClassTemperatureRangeArray, [&](VeskDb::EquipClassTemperatureRange& r) {
                        r.From = e.From;
                        r.To = e.To;
                    });
        });
    }
    Clear(p.SetupNoteArray);
    for (const std::string& note : def.SetupNoteList)
        AppendNew(p.SetupNoteArray, [&](VeskDb::SetupNote& r) { r.Value = note; });
    Clear(p.TcCorrectionArray);
    // The type number selects the source list and is stored with each row, the counterpart of the
    // split in ProfileToDef. Both branches are lvalues of one type, so no list is copied.
    for (int type : {0, 1})
        for (const auto& e : type == 0 ? def.TcCorrectionList : def.InstrumentCorrectionList)
            AppendNew(p.TcCorrectionArray, [&](VeskDb::TcCorrection& r) {
                fields::ToRow(fields::CorrectionColumns<VeskDb::TcCorrection>(), e, r);
                r.Type = type;
            });
    Clear(p.TestInstrumentArray);
    AppendNew(p.TestInstrumentArray, [&](VeskDb::TestInstrument& r) {
        fields::ToRow(fields::TestInstrumentColumns<VeskDb::TestInstrument>(), def.TestInstrument, r);
    });
}

// The first text found too long to keep whole, and the field that holds it: the element of the
// profile text ("CustomerName") or the entry and its attribute ("ThermalImage.Path"), the names
// another PC's profile text uses too.
struct LongTextFound {
    // Points into the profile being searched and does not own the text.
    const std::string* text = nullptr;
    std::string field;

    // The first hit stays, since later calls return at once. Length is counted in bytes, not
    // characters, and a text of exactly kProfileTextBytes still passes.
    void Look(const std::string& value, const char* entry, const char* name)
    {
        if (text != nullptr || value.size() <= kProfileTextBytes) return;
        text = &value;
        field = entry != nullptr ? std::string(entry) + "." + name : std::string(name);
    }
};

// Decided at compile time by the type in the row, not in the definition: the page format is a text
// in the definition but a number in the row, so it is left out, as are columns without a row.
template <class C, class R>
void LongColumn(LongTextFound& found, const C& c, const R& r, const char* entry)
{
    if constexpr (std::is_same_v<typename C::Row, R> && std::is_same_v<typename C::RowValue, std::string>)
        found.Look(r.*c.row, entry, c.xml);
}

// Each column of the row `r` that stores a text.
template <class Cols, class R>
void LongText(LongTextFound& found, const Cols& cols, const R& r, const char* entry)
{
    std::apply([&](const auto&... c) { (LongColumn(found, c, r, entry), ...); }, cols);
}

// Child arrays: the columns are checked row by row, so an earlier row wins over a later one.
template <class Cols, class R>
void LongText(LongTextFound& found, const Cols& cols, const VeskDb::SharedArray<VeskDb::SharedPtr<R>>& rows,
              const char* entry)
{
    ForEachHeld(rows, [&](const R& r) { LongText(found, cols, r, entry); });
}

// Lists of single texts have no column tuple; the entry and attribute names come from the TextList
// itself.
template <class R>
void LongText(LongTextFound& found, const fields::TextList<R>& list,
              const VeskDb::SharedArray<VeskDb::SharedPtr<R>>& rows)
{
    ForEachHeld(rows, [&](const R& r) { found.Look(r.*list.row, list.entry, list.attribute); });
}

}  // namespace

// Returns the first text that is too long, or null when there is none. The pointer leads into `p`,
// which must outlive its use. The order of the calls decides which field is reported when several
// are too long.
const std::string* ProfileTextNotKept(const VeskDb::Profile& p, std::string* field)
{
    LongTextFound found;
    LongText(found, fields::ProfileScalars<VeskDb::Profile>(), p, nullptr);
    std::apply([&](const auto&... list) { (LongText(found, list.columns, p.*list.rows, list.entry), ...); },
               fields::kRecordLists);
    LongText(found, fields::DataSourceColumns<VeskDb::DataSource>(), p.DataSourceArray, "DataSource");
    LongText(found, fields::TestInstrumentColumns<VeskDb::TestInstrument>(), p.TestInstrumentArray, "TestInstrument");
    LongText(found, fields::EngineerNames<VeskDb::Engineer>(), p.EngineerArray);
    LongText(found, fields::SetupNotes<VeskDb::SetupNote>(), p.SetupNoteArray);
    ForEachHeld(p.EnergyTrendArray, [&](const VeskDb::EnergyTrend& trend) {
        LongText(found, fields::EnergyTrendPoints<VeskDb::EnergyTrendLine>(), trend.EnergyTrendLineArray);
    });
    // A class is written as the Class of its temperature ranges.
    ForEachHeld(p.EquipClassArray, [&](const VeskDb::EquipClass& c) { found.Look(c.Name, "TemperatureRange", "Class"); });
    // Emptied when nothing was found, so a string the caller reuses does not keep an old field
    // name.
    if (field != nullptr) *field = found.text != nullptr ? found.field : std::string();
    return found.text;
}

void ProfileToReportDef(CSurveyReportDef& def, const VeskDb::Profile& profile)
{
    ProfileToDef(def, profile);
    // A side effect beyond `def`: the number of decimals changes for the whole process. Use the
    // detached variant where that must not happen.
    Localization::GetInst()->SetFloatPrecision(profile.FloatPrecision);
}

// Sets the process-wide language and formats from `def`, so the last definition applied counts for
// all later output.
void ApplyReportFormats(const CSurveyReportDef& def)
{
    Localization* localization = Localization::GetInst();
    // A profile without a report language (an older or a received one), or with one this
    // lexicon does not hold, would print every report text as its key: English stands in, as
    // it does for the windows.
    std::string language = def.ReportLanguage;
    std::vector<std::string> languages;
    localization->GetReportLanguageList(languages);
    const bool known = std::any_of(languages.begin(), languages.end(),
                                   [&](const std::string& held) { return platform::EqualsNoCase(held, language); });
    // An empty language list says nothing about what is held, so a given language is then kept.
    // With "English" and "German" held, "german" passes as it is spelled, while "Klingon" becomes
    // "English".
    if (language.empty() || (!languages.empty() && !known)) language = "English";
    localization->SetLanguage(language);
    localization->SetDateFormat(def.DateFormat);
    localization->SetTimeFormat(def.TimeFormat);
    localization->SetTemperatureFormat(def.TemperatureUnit);
    localization->SetDataTemperatureFormat(def.TemperatureUnit);
}

void ReportDefToProfile(VeskDb::Profile& profile, const CSurveyReportDef& def)
{
    // Stores the process-wide precision that ProfileToReportDef set, not the one in `def`.
    DefToProfile(profile, def, Localization::GetInst()->GetFloatPrecision());
}

// Leaves Localization untouched; the profile's precision still arrives in def.FloatPrecision
// through the field table.
void ProfileToReportDefDetached(CSurveyReportDef& def, const VeskDb::Profile& profile) { ProfileToDef(def, profile); }

void ReportDefToProfileDetached(VeskDb::Profile& profile, const CSurveyReportDef& def)
{
    // The counterpart without process-wide state: the precision comes from the definition itself.
    DefToProfile(profile, def, def.FloatPrecision);
}

int PageFormatNameToId(const std::string& name)
{
    for (const PageFormatEntry& e : kPageFormats)
        if (platform::EqualsNoCase(name, e.name)) return e.id;
    // An unknown or empty name counts as a4, whose id in the table is 9.
    return 9;
}

std::string PageFormatIdToName(int id)
{
    for (const PageFormatEntry& e : kPageFormats)
        if (e.id == id) return e.name;
    // The same fallback as for names, so an id outside the table does not survive: 7 gives "a4",
    // which reads back as 9.
    return "a4";
}
