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

// Runs a list query: `bind` binds the statement's values, `row` copies each fetched row.
// Returns 0, or 8 when connecting, running or fetching fails; rows appended before a failure stay.
template <class Bind, class Row>
int RunList(const VaultryImpl& impl, const char* text, Bind bind, Row row)
{
    CentralConnection connection;
    if (!impl.Open(connection)) return kVaultryDatabaseError;
    try {
        Statement st(connection.Handle());
        Params params(st);
        bind(params);
        st.Prepare(connection.Sql(text));
        st.Execute();
        while (st.Fetch()) row(st);
        return kVaultryOk;
    } catch (const platform::odbc::Error&) {
        return kVaultryDatabaseError;
    } catch (const std::bad_alloc&) {
        return kVaultryDatabaseError;
    }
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
        return impl_->Open(connection) ? kVaultryOk : kVaultryDatabaseError;
    } catch (const std::exception&) {
        return kVaultryDatabaseError;
    }
}

int VaultryIfc::GetCustomerList(std::list<CustomerInfo>* list)
{
    if (list == nullptr) return kVaultryNullArgument;
    list->clear();
    return RunList(*impl_, queries::kCustomers, NoValues, [&](Statement& st) {
        CustomerInfo c;
        GetTexts(st, 1, {&c.Name, &c.Address, &c.Region});
        list->push_back(std::move(c));
    });
}

int VaultryIfc::GetApplianceList(const CustomerInfo* customer, std::list<ApplianceInfo>* list)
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
    });
}

int VaultryIfc::GetVeskNumberList(const CustomerInfo* customer, const ApplianceInfo* appliance,
                                  std::list<VeskNumberInfo>* list)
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
    });
}

int VaultryIfc::GetEngineerList(std::list<std::string>* list)
{
    if (list == nullptr) return kVaultryNullArgument;
    return RunList(*impl_, queries::kEngineers, NoValues, [&](Statement& st) {
        if (auto name = st.GetWideTextUtf8(1)) list->push_back(std::move(*name));
    });
}

int VaultryIfc::GetNewVeskNumber(std::string* number)
{
    if (number == nullptr) return kVaultryNullArgument;
    bool first = true;
    return RunList(*impl_, queries::kNewVeskNumber, NoValues, [&](Statement& st) {
        if (!first) return;  // the first open survey's number
        first = false;
        *number = st.GetWideTextUtf8(1).value_or(std::string());
    });
}

int VaultryIfc::GetVeskReportInfoList(std::list<VeskReportInfo>* list)
{
    if (list == nullptr) return kVaultryNullArgument;
    return RunList(*impl_, queries::kReportInfos, NoValues, [&](Statement& st) {
        VeskReportInfo r;
        GetTexts(st, 1, {&r.VeskNumber, &r.PdfFileName});
        Assign(r.PdfTimestamp, FromTimestamp(st.GetTimestamp(3)));
        list->push_back(std::move(r));
    });
}

}  // namespace VeskRdbm
