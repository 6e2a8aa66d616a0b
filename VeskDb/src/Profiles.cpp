// Whole profiles and nested records: composite inserts, binds, save, replace and delete.
#include "Families.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/text.h"

namespace VESKDB_NS {

namespace {

// Calls f(array) for each of the profile's child arrays, in the one order every whole-profile
// operation uses; stops at the first non-zero result.
template <class F>
int ForEachChildArray(Profile& p, F&& f)
{
    int rc = 0;
    if ((rc = f(p.ApplianceInstrumentArray)) != 0) return rc;
    if ((rc = f(p.ApprovalInfoArray)) != 0) return rc;
    if ((rc = f(p.ControllerOffsetArray)) != 0) return rc;
    if ((rc = f(p.DataSourceArray)) != 0) return rc;
    if ((rc = f(p.EnergyTrendArray)) != 0) return rc;
    if ((rc = f(p.EngineerArray)) != 0) return rc;
    if ((rc = f(p.EquipClassArray)) != 0) return rc;
    if ((rc = f(p.LogoParamArray)) != 0) return rc;
    if ((rc = f(p.SetpointArray)) != 0) return rc;
    if ((rc = f(p.SetupNoteArray)) != 0) return rc;
    if ((rc = f(p.TcCorrectionArray)) != 0) return rc;
    if ((rc = f(p.TestInstrumentArray)) != 0) return rc;
    if ((rc = f(p.ThermalImageArray)) != 0) return rc;
    if ((rc = f(p.ThermocoupleArray)) != 0) return rc;
    if ((rc = f(p.TrendLineArray)) != 0) return rc;
#if VESKDB_SCHEMA >= 200
    if ((rc = f(p.XTcComparisionArray)) != 0) return rc;
#endif
    return 0;
}

// Inserts every element of `array` with its owner key set, through the element type's AddEx.
template <class T>
int AddChildren(SharedArray<SharedPtr<T>>& array, int T::*ownerKey, int owner)
{
    for (unsigned int i = 0; i < array.GetCount(); ++i) {
        T* child = array.GetAt(i).Get();
        if (child == nullptr) continue;  // an empty holder has nothing to store
        NoteKeyWrite(child->*ownerKey);
        child->*ownerKey = owner;
        const int rc = AddExRow(child);
        if (rc != 0) return rc;
    }
    return 0;
}

// Runs `body` as one write: commits when it returns 0, rolls back otherwise.
template <class F>
int InTransaction(F&& body)
{
    return TransactionWithRetry(TxKind::Write, std::forward<F>(body));
}

// Runs `body` as one read, which sees one committed state of the file throughout.
template <class F>
int InReadTransaction(F&& body)
{
    return TransactionWithRetry(TxKind::Read, std::forward<F>(body));
}

int AddEnergyTrendNoTx(EnergyTrend& t)
{
    int rc = AddRow(&t);
    if (rc != 0) return rc;
    return AddChildren(t.EnergyTrendLineArray, &EnergyTrendLine::FK_EnergyTrendId, t.PK_Id);
}

int AddEquipClassNoTx(EquipClass& c)
{
    int rc = AddRow(&c);
    if (rc != 0) return rc;
    return AddChildren(c.EquipClassTemperatureRangeArray, &EquipClassTemperatureRange::FK_EquipClassId, c.PK_Id);
}

int AddProfileNoTx(Profile& p)
{
    int rc = AddRow(&p);
    if (rc != 0) return rc;
    const int key = p.PK_Id;
    return ForEachChildArray(p, [key](auto& array) {
        using Holder = std::remove_reference_t<decltype(array.GetAt(0))>;
        using T = std::remove_pointer_t<decltype(std::declval<Holder&>().Get())>;
        return AddChildren(array, &T::FK_ProfileId, key);
    });
}

// Runs one statement with the profile's key as parameter 1; no matching row is no failure here.
void ExecWithKey(const std::string& text, int key)
{
    OdbcStatement st(GetDbConnection());
    st.BindKey(key);
    st.PrepareExecuteAnyRows(text);
}

// Deletes the profile's rows (with the lines and ranges of its trends and classes), then the
// profile row itself, which must exist.
int DelProfileNoTx(int id)
{
    ExecWithKey("delete from [EnergyTrendLine] where [FK_EnergyTrendId] in "
                "(select [PK_Id] from [EnergyTrend] where [FK_ProfileId]=?)", id);
    ExecWithKey("delete from [EquipClassTemperatureRange] where [FK_EquipClassId] in "
                "(select [PK_Id] from [EquipClass] where [FK_ProfileId]=?)", id);
    Profile shape;
    const int rc = ForEachChildArray(shape, [id](auto& array) {
        using Holder = std::remove_reference_t<decltype(array.GetAt(0))>;
        using T = std::remove_pointer_t<decltype(std::declval<Holder&>().Get())>;
        ExecWithKey(DeleteStatement<T>() + ParentFilter<T>(), id);
        return 0;
    });
    if (rc != 0) return rc;
    return DelRow<Profile>(id);
}

template <class T>
int BindEach(SharedArray<SharedPtr<T>>& array, int (*bind)(T*))
{
    for (unsigned int i = 0; i < array.GetCount(); ++i) {
        T* item = array.GetAt(i).Get();
        if (item == nullptr) continue;
        const int rc = bind(item);
        if (rc != 0) return rc;
    }
    return 0;
}

int BindProfileLocked(Profile& p)
{
    const int key = p.PK_Id;
    return ForEachChildArray(p, [key](auto& array) {
        using Holder = std::remove_reference_t<decltype(array.GetAt(0))>;
        using T = std::remove_pointer_t<decltype(std::declval<Holder&>().Get())>;
        int rc = ArrayRowsByParent(&array, key);
        if (rc != 0) return rc;
        if constexpr (std::is_same_v<T, EnergyTrend>) rc = BindEach(array, &DbBindEnergyTrend);
        else if constexpr (std::is_same_v<T, EquipClass>) rc = BindEach(array, &DbBindEquipClass);
#if VESKDB_SCHEMA >= 200
        else if constexpr (std::is_same_v<T, XTcComparision>) rc = BindEach(array, &DbBindXTcComparision);
#endif
        return rc;
    });
}

int SaveProfileNoTx(Profile& p)
{
    int rc = AddProfileNoTx(p);
    if (rc != 0) return rc;
    rc = GetRow(&p, p.PK_Id);
    if (rc != 0) return rc;
#if VESKDB_SCHEMA >= 200
    rc = BindEach(p.XTcComparisionArray, &DbBindXTcComparision);
#endif
    return rc;
}

}  // namespace

int AddExRow(EnergyTrend* record)
{
    if (record == nullptr) return 4;
    return InTransaction([&] { return AddEnergyTrendNoTx(*record); });
}

int AddExRow(EquipClass* record)
{
    if (record == nullptr) return 4;
    return InTransaction([&] { return AddEquipClassNoTx(*record); });
}

int AddExRow(Profile* record)
{
    if (record == nullptr) return 4;
    return InTransaction([&] { return AddProfileNoTx(*record); });
}

template <>
int DelRowFamily<Profile>(int id)
{
    return InTransaction([&] { return DelProfileNoTx(id); });
}

int DbGetProfile(Profile* profile, const std::string* name)
{
    if (profile == nullptr || name == nullptr) return 4;
    return Guarded([&] {
        return InReadTransaction([&] {
            OdbcStatement st(GetDbConnection());
            // Cut as a stored name is, so a long name finds the profile saved under it; an empty
            // one is NULL and matches nothing.
            st.BindTextKey(*name);
            st.PrepareExecute(SelectStatement<Profile>() + " where [Name]=?");
            ReadRow(st, *profile);
            return 0;
        });
    });
}

int DbBindProfile(Profile* profile)
{
    if (profile == nullptr) return 4;
    return Guarded([&] { return InReadTransaction([&] { return BindProfileLocked(*profile); }); });
}

int DbSaveProfile(Profile* profile)
{
    if (profile == nullptr) return 4;
    return Guarded([&] { return InTransaction([&] { return SaveProfileNoTx(*profile); }); });
}

int DbReplaceProfile(int oldId, Profile* profile)
{
    if (profile == nullptr) return 4;
    return Guarded([&] {
        return InTransaction([&] {
            // The old profile may be gone already (never stored: key 0; or deleted from another
            // PC): then there is nothing to delete, and the new one is saved all the same.
            Profile old;
            int rc = GetRow(&old, oldId);
            if (rc == 0 && old.PK_Id != 0) rc = DelProfileNoTx(oldId);
            return rc != 0 ? rc : SaveProfileNoTx(*profile);
        });
    });
}

int DbGetWholeProfiles(std::list<Profile>* list, const std::vector<std::string>* names)
{
    if (list == nullptr) return 4;
    return Guarded([&] {
        // Lives outside the transaction's body: the undo steps of a retried read refer to its
        // records, and a retry starts again from nothing.
        std::list<Profile> read;
        const int rc = InReadTransaction([&] {
            read.clear();
            int code = ListRows(&read);
            if (code != 0) return code;
            if (names != nullptr)
                read.remove_if([names](const Profile& p) {
                    return std::none_of(names->begin(), names->end(),
                                        [&p](const std::string& name) { return ProfileNamesMatch(p.Name, name); });
                });
            for (Profile& p : read)
                if ((code = BindProfileLocked(p)) != 0) return code;
            return 0;
        });
        // Half a profile is never handed out: a read that ran out of memory fails as a whole.
        if (rc != 0) return 8;
        list->splice(list->end(), read);
        return 0;
    });
}

bool DbProfileNameKeptWhole(const std::string& name)
{
    return !name.empty() && name.size() <= kTextBytes && name.find('\0') == std::string::npos;
}

namespace {

// Stores `profile` in place of every stored profile of its name (compared as ProfileNamesMatch
// does): the program loads the first of the name it finds, and the new profile, saved last, would
// never be the first while an older one of the name stayed. `keepDescription`: an empty
// description takes the replaced profile's.
int StoreProfileByName(Profile& profile, int* replacedId, bool keepDescription)
{
    // A name the column would cut could never be found again: each store would add one more.
    if (!DbProfileNameKeptWhole(profile.Name)) return 8;
    return Guarded([&] {
        return InTransaction([&] {
            // The lookup runs under the write lock, so no other writer can add or replace the
            // name between it and the store; a lookup that fails fails the store.
            std::list<Profile> rows;
            int rc = ListRows(&rows);
            if (rc != 0) return rc;
            int oldId = 0;
            for (const Profile& p : rows) {
                if (!ProfileNamesMatch(p.Name, profile.Name)) continue;
                if (oldId == 0) {
                    // The one the program found by the name, whose place the new one takes.
                    oldId = p.PK_Id;
                    if (keepDescription && profile.Description.empty()) profile.Description = p.Description;
                }
                if ((rc = DelProfileNoTx(p.PK_Id)) != 0) return rc;
            }
            rc = SaveProfileNoTx(profile);
            if (rc == 0 && replacedId != nullptr) *replacedId = oldId;
            return rc;
        });
    });
}

}  // namespace

bool ProfileNamesMatch(const std::string& a, const std::string& b)
{
    // As the column's collation (NOCASE) compares: ASCII letters without regard to case, every
    // other byte as it is.
    return platform::EqualsNoCase(a, b);
}

int DbStoreProfileByName(Profile* profile, int* replacedId)
{
    if (profile == nullptr) return 4;
    return StoreProfileByName(*profile, replacedId, false);
}

int DbStoreReceivedProfile(Profile* profile, int* replacedId)
{
    if (profile == nullptr) return 4;
    return StoreProfileByName(*profile, replacedId, true);
}

int DbReplaceGlobalSetupNotes(const std::list<std::string>* values)
{
    if (values == nullptr) return 4;
    return Guarded([&] {
        return InTransaction([&] {
            OdbcStatement st(GetDbConnection());
            st.PrepareExecuteAnyRows(DeleteStatement<GlobalSetupNote>());  // an empty table is no failure
            for (const std::string& value : *values) {
                GlobalSetupNote note;
                note.Value = value;
                const int rc = AddRow(&note);
                if (rc != 0) return rc;
            }
            return 0;
        });
    });
}

int DbBindEnergyTrend(EnergyTrend* trend)
{
    if (trend == nullptr) return 4;
    return Guarded([&] { return ArrayRowsByParent(&trend->EnergyTrendLineArray, trend->PK_Id); });
}

int DbBindEquipClass(EquipClass* equipClass)
{
    if (equipClass == nullptr) return 4;
    return Guarded([&] {
        return ArrayRowsByParent(&equipClass->EquipClassTemperatureRangeArray, equipClass->PK_Id);
    });
}

#if VESKDB_SCHEMA >= 200
int DbBindXTcComparision(XTcComparision* comparision)
{
    if (comparision == nullptr) return 4;
    return Guarded([&] {
        return InReadTransaction([&] {
            // The pair's columns hold thermocouple sequence numbers: the control thermocouple
            // (type 1) and the survey thermocouple (type 0) of the same profile.
            static const std::string filter = " where [FK_ProfileId]=? and [Type]=? and [SequenceNumber]=?";
            Renew(comparision->ControlTcPtr);
            int rc = GetRowWhere(comparision->ControlTcPtr.Get(), filter,
                                 {comparision->FK_ProfileId, 1, comparision->REF_ControlTC});
            if (rc != 0) return rc;
            Renew(comparision->ProcessTcPtr);
            return GetRowWhere(comparision->ProcessTcPtr.Get(), filter,
                               {comparision->FK_ProfileId, 0, comparision->REF_ProcessTC});
        });
    });
}
#endif

int DbBindPageParam(PageParam* pageParam)
{
    if (pageParam == nullptr) return 4;
    return BindByKey(pageParam->PageFormatPtr, pageParam->REF_PageFormatId);
}

}  // namespace VESKDB_NS
