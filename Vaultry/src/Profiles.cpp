// Profiles in the central database: names (optionally filtered), reading and writing, with a call's own settings.
#include <atomic>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Impl.h"
#include "ProfileXml.h"
#include "Queries.h"
#include "platform/text.h"

namespace VeskRdbm {

namespace {

using platform::odbc::Statement;
using Vemra::Vesk::Synch::VeskProfileInfo;

// The profile text was always read in pieces of at most 255 bytes; whole UTF-16 units make 254.
constexpr std::size_t kReadPieceBytes = 254;

// A failure whose text goes to the caller's error text.
struct Failure {
    std::string text;
};

void SetError(std::string* errorText, std::string text)
{
    if (errorText != nullptr) *errorText = std::move(text);
}

// Appends the stored names (those whose XML passes `filter`, when given). Throws Failure.
void ReadNames(CentralConnection& c, std::list<std::string>& names, const profilexml::Filter* filter)
{
    try {
        Statement st(c.Handle());
        st.ExecDirect(c.Sql(filter != nullptr ? queries::kProfileNamesAndXml : queries::kProfileNames));
        while (st.Fetch()) {
            std::optional<std::string> name = st.GetWideTextUtf8(1);
            if (!name) continue;
            if (filter != nullptr) {
                const std::optional<std::string> xml = st.GetWideTextUtf8(2);
                if (!xml || !filter->Matches(*xml)) continue;
            }
            names.push_back(std::move(*name));
        }
    } catch (const platform::odbc::Error& e) {
        throw Failure{e.what()};
    }
}

// The stored XML of `name`; unchanged `xml` on failure. Throws Failure.
void ReadProfile(CentralConnection& c, const std::string& name, std::string& xml)
{
    try {
        Statement st(c.Handle());
        Params p(st);
        p.Text(1, name);
        st.Prepare(c.Sql(queries::kProfileXml));
        st.Execute();
        if (!st.Fetch()) throw Failure{};  // no such profile: there is no diagnostic to give
        xml = st.GetWideTextUtf8(1, kReadPieceBytes).value_or(std::string());
    } catch (const platform::odbc::Error& e) {
        throw Failure{e.what()};
    }
}

bool Exists(CentralConnection& c, const std::string& name)
{
    // Compared as the database holds names: a name that is not UTF-8 (a Latin-1 one from another
    // PC) is stored converted, and compared raw it never matched again, so every later write of
    // it failed on the duplicate key.
    const std::string stored = platform::Utf16ToUtf8(platform::Utf8ToUtf16(name));
    std::list<std::string> names;
    ReadNames(c, names, nullptr);
    for (const std::string& n : names)
        if (n == stored) return true;
    return false;
}

// Throws Failure for text that is not well-formed XML, as it will be sent: the cut after the
// declaration can leave a broken document (a blank line after the root's first line ends the
// declaration's part there), which PostgreSQL's XML type refuses but SQLite, which has none,
// would store and report as stored.
void Check(const VeskProfileInfo& profile)
{
    const std::string sent = platform::Utf16ToUtf8(profilexml::CutDeclaration(platform::Utf8ToUtf16(profile.Xml)));
    if (auto fault = profilexml::CheckWellFormed(sent)) throw Failure{profile.Name + ": " + *fault};
}

// Inserts or updates one checked profile. Throws Failure.
void WriteProfile(CentralConnection& c, const VeskProfileInfo& profile)
{
    const bool exists = Exists(c, profile.Name);
    const std::u16string text = profilexml::CutDeclaration(platform::Utf8ToUtf16(profile.Xml));
    if (text.empty()) throw Failure{profile.Name + ": no XML after the declaration"};
    try {
        Statement st(c.Handle());
        Params p(st);
        const SQLUSMALLINT xmlMarker = exists ? 1 : 2;
        p.Text(exists ? 2 : 1, profile.Name);
        // The XML is sent at execution time in pieces; its size is counted in UTF-16 units.
        SQLLEN indicator = SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(text.size() * sizeof(char16_t)));
        st.BindParam(xmlMarker, SQL_C_WCHAR, SQL_WLONGVARCHAR, text.size(), reinterpret_cast<SQLPOINTER>(1),
                     &indicator);
        bool sent = false;
        st.ExecuteSending(c.Sql(exists ? queries::kUpdateProfile : queries::kInsertProfile), Statement::Run::Direct,
                          [&](SQLPOINTER) {
                              if (sent) throw platform::odbc::Error("The driver asked for the XML twice");
                              sent = true;
                              for (std::u16string_view piece : profilexml::Pieces(text))
                                  st.PutData(piece.data(), piece.size() * sizeof(char16_t));
                          });
        if (!sent) throw platform::odbc::Error("The driver did not ask for the XML");
    } catch (const platform::odbc::Error& e) {
        throw Failure{e.what()};
    }
}

// A call ended by its cancel flag.
struct Cancelled {};

// What one call works with: its own settings, callback and cancel flag.
struct Call {
    const ConnectionParam& param;
    const ErrorCallback& onError;
    const std::atomic<bool>* cancel;

    // Throws Cancelled once the flag is set.
    void CheckCancel() const
    {
        if (cancel != nullptr && cancel->load()) throw Cancelled{};
    }
};

// Runs `work` on a fresh connection: 8 when connecting fails (the error text unchanged) or when
// `work` throws Failure (its text into the error text), 10 when the flag ended it, else 0.
template <class Work>
int WithConnection(const Call& call, std::string* errorText, Work work)
{
    try {
        call.CheckCancel();
        CentralConnection c;
        if (!c.Open(call.param, call.onError)) return kVaultryDatabaseError;
        try {
            call.CheckCancel();
            work(c);
        } catch (const Failure& f) {
            SetError(errorText, f.text);
            return kVaultryDatabaseError;
        }
        return kVaultryOk;
    } catch (const Cancelled&) {
        return kVaultryCancelled;
    } catch (const std::exception&) {
        return kVaultryDatabaseError;
    }
}

}  // namespace

VaultryClient::VaultryClient(const ConnectionParam& param, ErrorCallback onError, const std::atomic<bool>* cancel)
    : param_(param), onError_(std::move(onError)), cancel_(cancel)
{
}

VaultryClient::~VaultryClient() = default;

int VaultryClient::GetVeskProfileNameList(std::list<std::string>* names, std::string* errorText, const std::string* xpath)
{
    if (names == nullptr) return kVaultryNullArgument;
    std::unique_ptr<profilexml::Filter> filter;
    if (xpath != nullptr) {
        try {
            filter = std::make_unique<profilexml::Filter>(*xpath);
        } catch (const std::invalid_argument& e) {
            SetError(errorText, e.what());
            return kVaultryDatabaseError;
        }
    }
    const Call call{param_, onError_, cancel_};
    return WithConnection(call, errorText, [&](CentralConnection& c) {
        std::list<std::string> read;
        ReadNames(c, read, filter.get());
        call.CheckCancel();
        names->splice(names->end(), read);
    });
}

int VaultryClient::GetVeskProfile(const std::string* name, std::string* xml, std::string* errorText)
{
    if (name == nullptr || xml == nullptr) return kVaultryNullArgument;
    return WithConnection(Call{param_, onError_, cancel_}, errorText,
                          [&](CentralConnection& c) { ReadProfile(c, *name, *xml); });
}

int VaultryClient::GetVeskProfiles(std::list<VeskProfileInfo>* profiles, std::string* errorText)
{
    if (profiles == nullptr) return kVaultryNullArgument;
    const Call call{param_, onError_, cancel_};
    return WithConnection(call, errorText, [&](CentralConnection& c) {
        // Filled only when every profile was read: a part read is never handed on.
        std::vector<std::string> read;
        for (const VeskProfileInfo& p : *profiles) {
            call.CheckCancel();
            ReadProfile(c, p.Name, read.emplace_back(p.Xml));
        }
        call.CheckCancel();
        auto text = read.begin();
        for (VeskProfileInfo& p : *profiles) p.Xml = std::move(*text++);
    });
}

int VaultryClient::SetVeskProfile(const std::string* name, const std::string* xml, std::string* errorText)
{
    if (name == nullptr || xml == nullptr) return kVaultryNullArgument;
    const VeskProfileInfo profile{*name, *xml};
    try {
        Check(profile);
    } catch (const Failure& f) {
        SetError(errorText, f.text);
        return kVaultryDatabaseError;
    }
    return WithConnection(Call{param_, onError_, cancel_}, errorText,
                          [&](CentralConnection& c) { WriteProfile(c, profile); });
}

int VaultryClient::SetVeskProfiles(std::list<VeskProfileInfo>* profiles, std::string* errorText)
{
    if (profiles == nullptr) return kVaultryNullArgument;
    // Every profile is checked before anything is stored.
    try {
        for (const VeskProfileInfo& p : *profiles) Check(p);
    } catch (const Failure& f) {
        SetError(errorText, f.text);
        return kVaultryDatabaseError;
    }
    const Call call{param_, onError_, cancel_};
    return WithConnection(call, errorText, [&](CentralConnection& c) {
        std::optional<platform::odbc::Transaction> tx;
        try {
            tx.emplace(c.Handle());
        } catch (const platform::odbc::Error& e) {
            throw Failure{e.what()};
        }
        try {
            for (const VeskProfileInfo& p : *profiles) {
                call.CheckCancel();
                WriteProfile(c, p);
            }
            // The last moment a cancel can still keep everything out.
            call.CheckCancel();
            tx->Commit();
        } catch (const platform::odbc::Error& e) {  // the commit
            throw Failure{e.what()};
        }
    });
}

// ---- the process-wide object: its settings at the start of the call ----------------------------

int VaultryIfc::GetVeskProfileNameList(std::list<std::string>* names, std::string* errorText, const std::string* xpath)
{
    const VaultryImpl::Snapshot s = impl_->Take();
    return VaultryClient(s.param, s.onError).GetVeskProfileNameList(names, errorText, xpath);
}

int VaultryIfc::GetVeskProfile(const std::string* name, std::string* xml, std::string* errorText)
{
    const VaultryImpl::Snapshot s = impl_->Take();
    return VaultryClient(s.param, s.onError).GetVeskProfile(name, xml, errorText);
}

int VaultryIfc::GetVeskProfiles(std::list<VeskProfileInfo>* profiles, std::string* errorText)
{
    const VaultryImpl::Snapshot s = impl_->Take();
    return VaultryClient(s.param, s.onError).GetVeskProfiles(profiles, errorText);
}

int VaultryIfc::SetVeskProfile(const std::string* name, const std::string* xml, std::string* errorText)
{
    const VaultryImpl::Snapshot s = impl_->Take();
    return VaultryClient(s.param, s.onError).SetVeskProfile(name, xml, errorText);
}

int VaultryIfc::SetVeskProfiles(std::list<VeskProfileInfo>* profiles, std::string* errorText)
{
    const VaultryImpl::Snapshot s = impl_->Take();
    return VaultryClient(s.param, s.onError).SetVeskProfiles(profiles, errorText);
}

}  // namespace VeskRdbm
