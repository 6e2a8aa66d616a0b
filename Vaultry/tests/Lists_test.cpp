// The list queries against a seeded central database, on SQLite and on PostgreSQL alike.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "CentralFixture.h"
#include "platform/odbc.h"

namespace vaultry_test {
namespace {

using VeskRdbm::ApplianceInfo;
using VeskRdbm::CustomerInfo;
using VeskRdbm::VeskNumberInfo;

// Takes one text member out of each item and keeps the list's order, so comparing the result
// checks the sorting as well as the content.
template <class T, class F>
std::vector<std::string> Names(const std::list<T>& list, F field)
{
    std::vector<std::string> out;
    for (const T& item : list) out.push_back(item.*field);
    return out;
}

using ListsTest = CentralTest;

TEST_P(ListsTest, CustomersServedAndNotDeletedSortedByName)
{
    SeedLists();
    // The stale entry must be gone after the call, which shows that the list is replaced and not
    // appended to.
    std::list<CustomerInfo> list{CustomerInfo{"stale", "", ""}};
    ASSERT_EQ(Client().GetCustomerList(&list), 0);
    // Not served (service 0), deleted (1) and a NULL deleted flag are all left out.
    EXPECT_EQ(Names(list, &CustomerInfo::Name),
              (std::vector<std::string>{"Acme Heat", "O'Brien Tempering", "Zeta Forge"}));
    EXPECT_EQ(list.front().Region, "South");
    EXPECT_EQ(list.front().Address, "");  // NULL leaves the default
    EXPECT_EQ(list.back().Address, "Mill Road 1");

    // A second call empties the list first.
    ASSERT_EQ(Client().GetCustomerList(&list), 0);
    EXPECT_EQ(list.size(), 3u);
}

// The customer handed back to GetApplianceList is matched by its values. A stored NULL address
// puts no condition on the address, whereas a stored one has to be equal.
TEST_P(ListsTest, AppliancesOfACustomerMatchANullAddressWithAnyAddress)
{
    SeedLists();
    std::list<CustomerInfo> customers;
    ASSERT_EQ(Client().GetCustomerList(&customers), 0);
    // Acme sorts first and has a NULL address in the database, which arrived as an empty text.
    const CustomerInfo acme = customers.front();

    for (const std::string address : {"", "anything at all"}) {
        CustomerInfo c = acme;
        c.Address = address;
        std::list<ApplianceInfo> list;
        ASSERT_EQ(Client().GetApplianceList(&c, &list), 0) << address;
        // The furnace whose frequency has no row is not listed.
        ASSERT_EQ(Names(list, &ApplianceInfo::Name), (std::vector<std::string>{"Oven A", "Oven B"})) << address;
        const ApplianceInfo& a = list.front();
        EXPECT_EQ(a.Type, "Batch");
        EXPECT_EQ(a.Class, "2");
        EXPECT_EQ(a.Manufacturer, "Ipsen");
        EXPECT_EQ(a.Model, "");
        EXPECT_EQ(a.SerialNumber, "S-1");
        EXPECT_EQ(a.FrequencyKey, 4);
    }

    // A customer with an address must match it; another region matches nothing.
    CustomerInfo zeta = customers.back();
    // Starts with one entry, so an empty list afterwards proves that a query without matches still
    // clears it.
    std::list<ApplianceInfo> list{ApplianceInfo{}};
    zeta.Address = "Elsewhere";
    // Zeta's stored address is "Mill Road 1", so "Elsewhere" finds nothing. No match is a success
    // with an empty list, not a failure.
    ASSERT_EQ(Client().GetApplianceList(&zeta, &list), 0);
    EXPECT_TRUE(list.empty());
    // Name and address stay those of Acme, so the region alone rules out the match.
    CustomerInfo wrongRegion = acme;
    wrongRegion.Region = "North";
    ASSERT_EQ(Client().GetApplianceList(&wrongRegion, &list), 0);
    EXPECT_TRUE(list.empty());
}

TEST_P(ListsTest, OnlyOpenSurveysAreListed)
{
    SeedLists();
    std::list<CustomerInfo> customers;
    ASSERT_EQ(Client().GetCustomerList(&customers), 0);
    std::list<ApplianceInfo> furnaces;
    ASSERT_EQ(Client().GetApplianceList(&customers.front(), &furnaces), 0);

    std::list<VeskNumberInfo> list;
    // The customer and furnace go in just as the earlier calls returned them, since their values
    // are the search criteria.
    ASSERT_EQ(Client().GetVeskNumberList(&customers.front(), &furnaces.front(), &list), 0);
    // Status NULL and -1 are open; 0 and 2 are not.
    ASSERT_EQ(Names(list, &VeskNumberInfo::VeskNumber), (std::vector<std::string>{"V-100", "V-101"}));
    const VeskNumberInfo& v = list.front();
    EXPECT_EQ(v.CustomerName, "Acme Heat");
    EXPECT_EQ(v.VeskEngineer, "Hall");
    // The fields run year, month, day of week, day, then the time: 1 March 2024, 10:20:30.250,
    // with the day of week given as 0. The milliseconds have to survive the trip through the
    // driver.
    EXPECT_EQ(v.VeskDate, (SYSTEMTIME{2024, 3, 0, 1, 10, 20, 30, 250}));

    // The second furnace: a NULL serial number matches the empty text; NULL date and engineer
    // leave the defaults.
    ASSERT_EQ(Client().GetVeskNumberList(&customers.front(), &furnaces.back(), &list), 0);
    // Stops the test here if the list is empty, because front() on an empty list is undefined.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().VeskNumber, "V-200");
    EXPECT_EQ(list.front().VeskDate, platform::kTimeNotSet);
    EXPECT_EQ(list.front().VeskEngineer, "");
}

// Values with an apostrophe are read from the database and then used as criteria in the next
// query. Were they pasted into the statement unescaped, the apostrophe would end the literal
// early.
TEST_P(ListsTest, QuotationMarksInValuesAreData)
{
    SeedLists();
    std::list<CustomerInfo> customers;
    ASSERT_EQ(Client().GetCustomerList(&customers), 0);
    // Second in the order by name, after Acme Heat.
    const CustomerInfo obrien = *std::next(customers.begin());
    ASSERT_EQ(obrien.Name, "O'Brien Tempering");
    std::list<ApplianceInfo> furnaces;
    ASSERT_EQ(Client().GetApplianceList(&obrien, &furnaces), 0);
    ASSERT_EQ(furnaces.size(), 1u);
    EXPECT_EQ(furnaces.front().Name, "Quench's Pit");
    std::list<VeskNumberInfo> surveys;
    ASSERT_EQ(Client().GetVeskNumberList(&obrien, &furnaces.front(), &surveys), 0);
    ASSERT_EQ(surveys.size(), 1u);
    EXPECT_EQ(surveys.front().VeskNumber, "V-O'B");
    EXPECT_EQ(surveys.front().VeskEngineer, "O'Neil");
}

TEST_P(ListsTest, LongValuesArriveWholeAndMatchAgain)
{
    SeedLists();
    // 120 characters, some of them two bytes long: more than the 99 bytes a fixed buffer took.
    std::string name;
    // Each round adds three characters that take five bytes in UTF-8, so the name ends at 120
    // characters and 200 bytes.
    for (int i = 0; i < 40; ++i) name += "Aé°";
    // Exec splits statements at a ";" that ends a line, hence the line break between the two
    // inserts. The customer needs service 1 and deleted 0 to be listed, and the furnace a
    // frequency that has a row.
    Exec("INSERT INTO tabVESKCustomer (iKeyCustomer, Name, Address, RegionID, VESKService, Deleted) VALUES (7, '" +
         name + "', NULL, 1, 1, 0);\nINSERT INTO tabVESKFurnace (iKeyFurnace, iKeyCustomer, Name, VESKFrequency) "
                "VALUES (7, 7, 'Long Oven', 1);");
    std::list<CustomerInfo> customers;
    ASSERT_EQ(Client().GetCustomerList(&customers), 0);
    // Searches by the first characters only, so a name cut short would still be found here and
    // then fail the full comparison below.
    const auto it = std::find_if(customers.begin(), customers.end(),
                                 [](const CustomerInfo& c) { return c.Name.rfind("Aé°", 0) == 0; });
    ASSERT_NE(it, customers.end());
    EXPECT_EQ(it->Name, name);
    std::list<ApplianceInfo> furnaces;
    // The long name now serves as a criterion; if it were cut on the way in, no furnace would
    // match.
    ASSERT_EQ(Client().GetApplianceList(&*it, &furnaces), 0);
    ASSERT_EQ(furnaces.size(), 1u);
    EXPECT_EQ(furnaces.front().Name, "Long Oven");
    EXPECT_EQ(furnaces.front().Type, "");  // NULL texts keep the defaults
}

TEST_P(ListsTest, EngineersAreAppendedNewNumberIsTheFirstOpenSurvey)
{
    SeedLists();
    std::list<std::string> engineers;
    ASSERT_EQ(Client().GetEngineerList(&engineers), 0);
    ASSERT_EQ(Client().GetEngineerList(&engineers), 0);
    // NULL surnames are skipped; the list is not emptied between calls.
    std::vector<std::string> sorted(engineers.begin(), engineers.end());
    // Sorted here because the test does not rely on the order in which the engineers arrive.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"Berg", "Berg", "Hall", "Hall"}));

    std::string number = "unchanged";
    ASSERT_EQ(Client().GetNewVeskNumber(&number), 0);
    // Several surveys are open and the test does not fix which comes first, so it accepts one of
    // three. V-101 is not among them, although the survey list shows it as open.
    EXPECT_TRUE(number == "V-100" || number == "V-200" || number == "V-O'B") << number;

    // With Status 1 everywhere no survey is open. The call still returns 0 and leaves the text
    // alone, so a caller can notice this only by the value it put in beforehand.
    Exec("UPDATE tabVesk SET Status = 1;");
    number = "unchanged";
    ASSERT_EQ(Client().GetNewVeskNumber(&number), 0);
    EXPECT_EQ(number, "unchanged");
}

// A missing argument gives 4, distinct from the 8 of a failed connection or statement. Where a
// call takes several pointers, each row leaves out just one, so every check is exercised by
// itself.
TEST_P(ListsTest, NullArgumentsGiveFour)
{
    CustomerInfo c;
    ApplianceInfo a;
    std::list<ApplianceInfo> appliances;
    std::list<VeskNumberInfo> numbers;
    EXPECT_EQ(Client().GetCustomerList(nullptr), 4);
    EXPECT_EQ(Client().GetApplianceList(nullptr, &appliances), 4);
    EXPECT_EQ(Client().GetApplianceList(&c, nullptr), 4);
    EXPECT_EQ(Client().GetVeskNumberList(&c, nullptr, &numbers), 4);
    EXPECT_EQ(Client().GetVeskNumberList(nullptr, &a, &numbers), 4);
    EXPECT_EQ(Client().GetVeskNumberList(&c, &a, nullptr), 4);
    EXPECT_EQ(Client().GetEngineerList(nullptr), 4);
    EXPECT_EQ(Client().GetNewVeskNumber(nullptr), 4);
    EXPECT_EQ(Client().GetVeskReportInfoList(nullptr), 4);
    EXPECT_EQ(Client().SetConnectionParam(nullptr), 4);
}

TEST_P(ListsTest, AStatementFailureGivesEightWithoutACallback)
{
    // The connection still works, but the engineer query now fails on the server.
    Exec("DROP TABLE tabEmployee;");
    int calls = 0;
    Client().SetErrorCallback([&](const VeskRdbm::ConnectionFailure&) { ++calls; });
    // The entry put in beforehand must survive, as a failed call may not alter the caller's list.
    std::list<std::string> engineers{"kept"};
    EXPECT_EQ(Client().GetEngineerList(&engineers), 8);
    EXPECT_EQ(engineers, std::list<std::string>{"kept"});
    EXPECT_EQ(calls, 0);  // only connection failures are reported
    EXPECT_EQ(Client().TestConnection(), 0);
}

// A list that fails says why in the engineer's terms, with the driver's words; one that does not
// says no failure.
TEST_P(ListsTest, AFailedListSaysWhy)
{
    using Code = VeskRdbm::UploadFailureCode;
    const bool sqlite = GetParam() == Backend::Sqlite;
    // Filled anew in each round, after SetUp has made that round's database. The arrange functions
    // capture it by reference and so see the current value.
    VeskRdbm::ConnectionParam good;
    // Declared outside the table because the lock has to outlast the arrange function that takes
    // it.
    platform::odbc::Connection holder;  // another program's connection holding the customers locked
    // An empty inText is found in any text, so for the absent SQLite file only the code is really
    // checked.
    const struct {
        const char* what;
        std::function<void()> arrange;
        Code code;
        const char* inText;  // a piece of the failure's text, lower case
    } cases[] = {
        {"a database that answers", [] {}, Code::None, ""},
        {"a table the database does not have",
         [&] { Exec(sqlite ? "DROP TABLE tabRegion;" : "DROP TABLE tabRegion CASCADE;"); }, Code::Refused, "tabregion"},
        {"a database that is not there",
         [&] {
             VeskRdbm::ConnectionParam p = good;
             if (sqlite)
                 p.Database = folder_ + "/gone.db";
             else
                 p.Database = "no_such_database";
             Client().SetConnectionParam(&p);
         },
         Code::NotConnected, sqlite ? "" : "no_such_database"},
        // Held past the client's bound: the list gives up within it and says the database is busy.
        {"a database another program holds locked",
         [&] {
             // A short time-out for the client under test only; the holder below connects with the
             // unchanged parameters.
             VeskRdbm::ConnectionParam p = good;
             p.LoginTimeoutSeconds = 2;
             Client().SetConnectionParam(&p);
             std::string text;
             good.GetDBConnString(text, 2005);
             holder = platform::odbc::Connect(text);
             if (sqlite) {
                 // In this mode SQLite keeps its file lock after a transaction ends, so the lock
                 // taken for the INSERT lasts as long as the holder's connection.
                 platform::odbc::Statement(holder.dbc.get()).ExecDirect("PRAGMA locking_mode = EXCLUSIVE");
                 platform::odbc::Statement(holder.dbc.get()).ExecDirect("INSERT INTO tabEmployee (surname) VALUES ('x')");
             } else {
                 // PostgreSQL holds a table lock until its transaction ends, so the transaction is
                 // left open. ACCESS EXCLUSIVE is the one mode that blocks even a plain SELECT.
                 platform::odbc::Statement(holder.dbc.get()).ExecDirect("BEGIN");
                 platform::odbc::Statement(holder.dbc.get())
                     .ExecDirect("LOCK TABLE tabveskcustomer IN ACCESS EXCLUSIVE MODE");
             }
         },
         Code::Busy, sqlite ? "locked" : "lock timeout"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has already called SetUp once, so each round first tears down and then
        // starts with a fresh database; otherwise a table dropped in one case would be missing in
        // the next.
        TearDown();
        SetUp();
        SeedLists();
        good = Param();
        c.arrange();
        std::list<CustomerInfo> customers;
        // Starts out as a failure, so the case that succeeds must reset both the code and the
        // text.
        VeskRdbm::UploadFailure why{Code::Refused, "stale"};
        EXPECT_EQ(Client().GetCustomerList(&customers, &why), c.code == Code::None ? 0 : 8);
        EXPECT_EQ(why.Code, c.code) << why.Text;
        std::string text = why.Text;
        // The cast matters: tolower is undefined for negative values, which a plain char can hold
        // for non-ASCII bytes in a driver's message.
        for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(text.find(c.inText), std::string::npos) << why.Text;
        if (c.code == Code::None) {
            EXPECT_FALSE(customers.empty());
            EXPECT_TRUE(why.Text.empty());
        }
        // Drops the holder's connection, and with it the lock, before the next round or the
        // fixture's own TearDown deals with the database.
        holder = {};
        Client().SetConnectionParam(&good);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ListsTest, testing::Values(Backend::Sqlite, Backend::PostgreSql), BackendName);

}  // namespace
}  // namespace vaultry_test
