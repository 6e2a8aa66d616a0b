// The interface object, the connection parameters and the list queries of the central database.
#include <exception>
#include <new>

#include "Dialect.h"
#include "Impl.h"
#include "Queries.h"
#include "Settings.h"

namespace VeskRdbm {

namespace {

using platform::odbc::Statement;

// Why a read failed, in the engineer's terms. SQLite's driver gives its result code as the native
// code (the primary code in its low byte); PostgreSQL's gives the server's SQLSTATE.
UploadFailureCode ReadFailureCode(const platform::odbc::Error& e, dialect::Kind kind)
{
    if (kind == dialect::Kind::Sqlite) {
        const int primary = e.NativeCode() & 0xff;
        return primary == 5 || primary == 6 ? UploadFailureCode::Busy : UploadFailureCode::Refused;  // BUSY, LOCKED
    }
    const std::string& state = e.SqlState();
    if (state == "55P03" || state == "40001" || state == "40P01") return UploadFailureCode::Busy;
    if (state.rfind("08", 0) == 0) return UploadFailureCode::NotConnected;  // the connection went away
    return UploadFailureCode::Refused;
}

// Runs a list query: `bind` binds the statement's values, `row` copies each fetched row.
// Returns 0, or 8 when connecting, running or fetching fails; rows appended before a failure stay.
// `failure` (may be null) gets why it failed, or no failure.
template <class Bind, class Row>
int RunList(const VaultryImpl& impl, const char* text, Bind bind, Row row, UploadFailure* failure)
{
    UploadFailure why;
    const int rc = [&] {
        CentralConnection connection;
        ConnectionFailure notOpened;
        if (!impl.Open(connection, &notOpened)) {
            why = {LoginRefused(notOpened) ? UploadFailureCode::LoginRefused : UploadFailureCode::NotConnected,
                   notOpened.Text};
            return kVaultryDatabaseError;
        }
        try {
            Statement st(connection.Handle());
            Params params(st);
            bind(params);
            st.Prepare(connection.Sql(text));
            st.Execute();
            while (st.Fetch()) row(st);
            return kVaultryOk;
        } catch (const platform::odbc::Error& e) {
            why = {ReadFailureCode(e, connection.Kind()), e.what()};
        } catch (const std::bad_alloc&) {
            why = {UploadFailureCode::TooLarge, {}};
        }
        return kVaultryDatabaseError;
    }();
    if (failure != nullptr) *failure = rc == kVaultryOk ? UploadFailure{} : why;
    return rc;
}

void NoValues(Params&) {}

template <class T>
void Assign(T& member, std::optional<T> value)
{
    if (value) member = std::move(*value);
}

}  // namespace

ConnectionParam::ConnectionParam()
    : Server(settings::DefaultServer()),
      User(settings::DefaultUser()),
      Password(settings::DefaultPassword()),
      Database(settings::DefaultDatabase()),
      Driver(settings::DefaultDriver())
{
}

void ConnectionParam::GetDBConnString(std::string& out, int version) const
{
    out = dialect::ConnectionText(*this, version == 2005 ? Driver : dialect::FallbackDriver(Driver));
}

VaultryIfc::VaultryIfc() : impl_(std::make_unique<VaultryImpl>()) {}
VaultryIfc::~VaultryIfc() = default;

VaultryIfc* VaultryIfc::GetInstance()
{
    static VaultryIfc instance;
    return &instance;
}

void VaultryIfc::SetErrorCallback(ErrorCallback callback) { impl_->SetCallback(std::move(callback)); }

int VaultryIfc::SetConnectionParam(const ConnectionParam* param)
{
    if (param == nullptr) return kVaultryNullArgument;
    impl_->SetParam(*param);
    return kVaultryOk;
}

int VaultryIfc::TestConnection()
{
    try {
        CentralConnection connection;
        const VaultryImpl::Snapshot s = impl_->Take();
        // The SQLite driver's connect reads the file and so waited out another program's lock
        // (7.5 s of the default 15 s bound) before the upload that asked began its own wait.
        // Held locked, the file is there: the wait for the lock is the upload's, within its bound.
        const std::optional<unsigned> sqliteWaitMs =
            dialect::KindOfDriver(s.param.Driver) == dialect::Kind::Sqlite ? std::optional<unsigned>(50) : std::nullopt;
        return connection.Open(s.param, s.onError, nullptr, sqliteWaitMs) ? kVaultryOk : kVaultryDatabaseError;
    } catch (const std::exception&) {
        return kVaultryDatabaseError;
    }
}

int VaultryIfc::GetCustomerList(std::list<CustomerInfo>* list, UploadFailure* failure)
{
    if (list == nullptr) return kVaultryNullArgument;
    list->clear();
    return RunList(*impl_, queries::kCustomers, NoValues, [&](Statement& st) {
        CustomerInfo c;
        GetTexts(st, 1, {&c.Name, &c.Address, &c.Region});
        list->push_back(std::move(c));
    }, failure);
}

int VaultryIfc::GetApplianceList(const CustomerInfo* customer, std::list<ApplianceInfo>* list,
                                 UploadFailure* failure)
{
    if (customer == nullptr || list == nullptr) return kVaultryNullArgument;
    list->clear();
    const auto bind = [&](Params& p) {
        p.Texts(1, {customer->Name, customer->Region, customer->Address, customer->Address});
    };
    return RunList(*impl_, queries::kAppliances, bind, [&](Statement& st) {
        ApplianceInfo a;
        GetTexts(st, 1, {&a.Name, &a.Type, &a.Class, &a.Model, &a.Manufacturer, &a.SerialNumber});
        Assign(a.FrequencyKey, st.GetInt(7));
        list->push_back(std::move(a));
    }, failure);
}

int VaultryIfc::GetVeskNumberList(const CustomerInfo* customer, const ApplianceInfo* appliance,
                                  std::list<VeskNumberInfo>* list, UploadFailure* failure)
{
    if (customer == nullptr || appliance == nullptr || list == nullptr) return kVaultryNullArgument;
    list->clear();
    const auto bind = [&](Params& p) {
        p.Texts(1, {customer->Name, customer->Address, customer->Address, customer->Region, appliance->Name,
                    appliance->Model, appliance->Model, appliance->SerialNumber, appliance->SerialNumber});
    };
    return RunList(*impl_, queries::kVeskNumbers, bind, [&](Statement& st) {
        VeskNumberInfo v;
        GetTexts(st, 1, {&v.VeskNumber});
        Assign(v.VeskDate, FromTimestamp(st.GetTimestamp(2)));
        GetTexts(st, 3, {&v.CustomerName, &v.VeskEngineer});
        list->push_back(std::move(v));
    }, failure);
}

int VaultryIfc::GetEngineerList(std::list<std::string>* list, UploadFailure* failure)
{
    if (list == nullptr) return kVaultryNullArgument;
    return RunList(*impl_, queries::kEngineers, NoValues, [&](Statement& st) {
        if (auto name = st.GetWideTextUtf8(1)) list->push_back(std::move(*name));
    }, failure);
}

int VaultryIfc::GetNewVeskNumber(std::string* number, UploadFailure* failure)
{
    if (number == nullptr) return kVaultryNullArgument;
    bool first = true;
    return RunList(*impl_, queries::kNewVeskNumber, NoValues, [&](Statement& st) {
        if (!first) return;  // the first open survey's number
        first = false;
        *number = st.GetWideTextUtf8(1).value_or(std::string());
    }, failure);
}

int VaultryIfc::GetVeskReportInfoList(std::list<VeskReportInfo>* list, UploadFailure* failure)
{
    if (list == nullptr) return kVaultryNullArgument;
    return RunList(*impl_, queries::kReportInfos, NoValues, [&](Statement& st) {
        VeskReportInfo r;
        GetTexts(st, 1, {&r.VeskNumber, &r.PdfFileName});
        Assign(r.PdfTimestamp, FromTimestamp(st.GetTimestamp(3)));
        list->push_back(std::move(r));
    }, failure);
}

}  // namespace VeskRdbm
