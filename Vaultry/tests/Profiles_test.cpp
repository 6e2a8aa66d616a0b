// Profiles in the central database on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <string>

#include "CentralFixture.h"
#include "platform/text.h"

namespace vaultry_test {
namespace {

using Vemra::Vesk::Synch::VeskProfileInfo;

// A profile text as the program writes it: declaration, LF, CR LF, root element.
std::string ProfileText(const std::string& body) { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\r\n" + body; }

using ProfilesTest = CentralTest;

TEST_P(ProfilesTest, WriteInsertsThenUpdatesAndReadsBackWithoutTheDeclaration)
{
    // A marker value: successful calls must leave the error text as it was.
    std::string error = "untouched";
    // The apostrophe would end a string literal early if the name were pasted into a statement.
    const std::string name = "O'Brien furnace";
    std::string xml = ProfileText("<Profile><Name>first</Name></Profile>");
    ASSERT_EQ(Client().SetVeskProfile(&name, &xml, &error), 0) << error;
    xml = ProfileText("<Profile><Name>second</Name></Profile>");
    ASSERT_EQ(Client().SetVeskProfile(&name, &xml, &error), 0) << error;
    EXPECT_EQ(error, "untouched");
    // One row after two writes shows that the second updated the first instead of adding to it.
    EXPECT_EQ(Count("tabVESKProfile"), 1);

    std::string back;
    ASSERT_EQ(Client().GetVeskProfile(&name, &back, &error), 0);
    EXPECT_EQ(back, "<Profile><Name>second</Name></Profile>");
}

TEST_P(ProfilesTest, LongTextWithNonAsciiCharactersRoundTrips)
{
    // 600 characters and more, with a degree sign, an umlaut and a character beyond 16 bits at
    // the end of the first 256-unit piece.
    std::string body = "<Profile><Unit>°C</Unit><Site>Düsseldorf</Site><Notes>";
    while (platform::Utf8ToUtf16(body).size() < 254) body += 'x';
    // Each 'x' adds one unit, so the body is exactly 254 units long here. The surrogate pair takes
    // units 254 and 255, the last two of the first 256.
    body += "\xF0\x9F\x94\xA5";
    while (platform::Utf8ToUtf16(body).size() < 620) body += "äö°";
    // The loop adds three units a round and stops at 256 + 3 * 122 = 622. With the closing tags
    // the body is 640 units, which needs three pieces of 256.
    body += "</Notes></Profile>";
    const std::string name = "long";
    const std::string xml = ProfileText(body);
    std::string error;
    ASSERT_EQ(Client().SetVeskProfile(&name, &xml, &error), 0) << error;
    std::string back;
    ASSERT_EQ(Client().GetVeskProfile(&name, &back, &error), 0) << error;
    EXPECT_EQ(back, body);
}

// A text whose part after the declaration is not a whole document (Windows line ends and a blank
// line after the root's first line) is refused on every backend, not stored cut.
TEST_P(ProfilesTest, ATextBrokenByTheDeclarationCutIsRefused)
{
    const std::string name = "broken";
    // The line feed after the declaration is followed by '<', so the first one with a carriage
    // return behind it is the one after <Profile>. Cutting there would leave "<A/>", a line end
    // and "</Profile>", an end tag without its start.
    const std::string xml = "<?xml version=\"1.0\"?>\r\n<Profile>\r\n\r\n<A/>\r\n</Profile>";
    std::string error;
    EXPECT_EQ(Client().SetVeskProfile(&name, &xml, &error), 8);
    EXPECT_FALSE(error.empty());
    // The refusal has to come before anything is written, so the table is still empty.
    EXPECT_EQ(Count("tabVESKProfile"), 0);
}

// A name with a byte that is not UTF-8 (Latin-1 from another PC) can be written again.
TEST_P(ProfilesTest, ANameThatIsNotUtf8IsUpdatedLikeAnyOther)
{
    // The byte B0 is the degree sign in Latin-1, but on its own it is not valid UTF-8.
    const std::string name = "Ofen \xB0 Nord";
    std::string error;
    std::string xml = ProfileText("<Profile n=\"1\"/>");
    ASSERT_EQ(Client().SetVeskProfile(&name, &xml, &error), 0) << error;
    xml = ProfileText("<Profile n=\"2\"/>");
    ASSERT_EQ(Client().SetVeskProfile(&name, &xml, &error), 0) << error;
    // The second write has to recognise the name the first one stored. If the two forms differed,
    // it would insert a second row or fail.
    EXPECT_EQ(Count("tabVESKProfile"), 1);
    std::string back;
    ASSERT_EQ(Client().GetVeskProfile(&name, &back, &error), 0) << error;
    EXPECT_EQ(back, "<Profile n=\"2\"/>");
}

TEST_P(ProfilesTest, UnknownNameGivesEightAndLeavesTheOutputAlone)
{
    const std::string name = "nobody";
    // Filled beforehand, so that clearing the output on failure would show.
    std::string xml = "kept";
    std::string error;
    EXPECT_EQ(Client().GetVeskProfile(&name, &xml, &error), 8);
    EXPECT_EQ(xml, "kept");

    std::list<VeskProfileInfo> list{{"nobody", "kept"}};
    EXPECT_EQ(Client().GetVeskProfiles(&list, &error), 8);
    EXPECT_EQ(list.front().Xml, "kept");
}

TEST_P(ProfilesTest, SeveralProfilesAreStoredAllOrNone)
{
    // Only the middle profile is malformed, with <open> never closed. "a" before it and "c" after
    // it are fine, yet neither may be stored.
    std::list<VeskProfileInfo> list{{"a", ProfileText("<Profile n=\"a\"/>")},
                                    {"b", ProfileText("<Profile n=\"b\"><open></Profile>")},
                                    {"c", ProfileText("<Profile n=\"c\"/>")}};
    std::string error;
    EXPECT_EQ(Client().SetVeskProfiles(&list, &error), 8);
    // The error text names the profile at fault, which a caller passing many needs to know.
    EXPECT_NE(error.find("b: "), std::string::npos) << error;
    EXPECT_EQ(Count("tabVESKProfile"), 0);

    // A failure inside the database takes back what the transaction wrote before it, and its
    // message arrives in the error text.
    if (GetParam() == Backend::Sqlite)
        Exec("CREATE TRIGGER refuse BEFORE INSERT ON tabVESKProfile WHEN NEW.sProfileId = 'boom' BEGIN SELECT "
             "RAISE(ABORT, 'boom is refused'); END;");
    else
        Exec("ALTER TABLE tabVESKProfile ADD CONSTRAINT boom_is_refused CHECK (sProfileId <> 'boom');");
    // Both texts are well formed, so the refusal comes from the database, after "a" was sent ahead
    // of "boom". The count of 0 below shows that "a" was rolled back.
    list = {{"a", ProfileText("<Profile n=\"a\"/>")}, {"boom", ProfileText("<Profile/>")}};
    error.clear();
    EXPECT_EQ(Client().SetVeskProfiles(&list, &error), 8);
    // The trigger's message and the constraint's name both contain "boom", so one check serves
    // both backends.
    EXPECT_NE(error.find("boom"), std::string::npos) << error;
    EXPECT_EQ(Count("tabVESKProfile"), 0);

    // The trigger or constraint is still in place, but it concerns only the name "boom".
    list = {{"a", ProfileText("<Profile n=\"a\"/>")}, {"c", ProfileText("<Profile n=\"c\"/>")}};
    ASSERT_EQ(Client().SetVeskProfiles(&list, &error), 0) << error;
    // The second write changes "a" and sends "c" again as it was; both must update, leaving two
    // rows.
    list.front().Xml = ProfileText("<Profile n=\"a2\"/>");
    ASSERT_EQ(Client().SetVeskProfiles(&list, &error), 0) << error;
    EXPECT_EQ(Count("tabVESKProfile"), 2);

    // Asked for in the reverse of the order they were written, so each text must be matched to its
    // name and not to its position.
    std::list<VeskProfileInfo> read{{"c", ""}, {"a", ""}};
    ASSERT_EQ(Client().GetVeskProfiles(&read, &error), 0);
    EXPECT_EQ(read.front().Xml, "<Profile n=\"c\"/>");
    EXPECT_EQ(read.back().Xml, "<Profile n=\"a2\"/>");
}

TEST_P(ProfilesTest, NamesAreAppendedAndFilteredInTheClient)
{
    // "True" is capitalised and its profile's name holds an apostrophe, to try both the comparison
    // and the quoting.
    std::list<VeskProfileInfo> list{{"shared", ProfileText("<Profile><Shared>true</Shared></Profile>")},
                                    {"private", ProfileText("<Profile><Shared>false</Shared></Profile>")},
                                    {"Shared'Too", ProfileText("<Profile><Shared>True</Shared></Profile>")}};
    std::string error;
    ASSERT_EQ(Client().SetVeskProfiles(&list, &error), 0) << error;

    std::list<std::string> names;
    // Called twice on purpose: three names are added each time, giving six.
    ASSERT_EQ(Client().GetVeskProfileNameList(&names, &error, nullptr), 0);
    ASSERT_EQ(Client().GetVeskProfileNameList(&names, &error, nullptr), 0);
    EXPECT_EQ(names.size(), 6u);  // not emptied first

    names.clear();
    const std::string xpath = "(/Profile/Shared)[1]";
    ASSERT_EQ(Client().GetVeskProfileNameList(&names, &error, &xpath), 0);
    // Sorted so that the check does not depend on the order the database returns. Capitals come
    // first in byte order, hence "Shared'Too" before "shared".
    names.sort();
    EXPECT_EQ(names, (std::list<std::string>{"Shared'Too", "shared"}));

    // A quotation mark in the filter is part of the XPath, not of a statement.
    const std::string quoted = "(/Profile/Shared[. = 'true'])[1]";
    names.clear();
    ASSERT_EQ(Client().GetVeskProfileNameList(&names, &error, &quoted), 0);
    // The XPath's own comparison is case-sensitive, so "True" selects no node and that profile
    // drops out, although the plain path above accepted it.
    EXPECT_EQ(names, std::list<std::string>{"shared"});

    const std::string bad = "(/Profile[";
    error.clear();
    // Filter throws for such an XPath; the client must turn that into the return code 8 and an
    // error text.
    EXPECT_EQ(Client().GetVeskProfileNameList(&names, &error, &bad), 8);
    EXPECT_FALSE(error.empty());
}

TEST_P(ProfilesTest, AFailedNameQueryFailsTheWrite)
{
    // Without the table even the lookup of existing names fails, on either backend.
    Exec("DROP TABLE tabVESKProfile;");
    const std::string name = "x";
    const std::string xml = ProfileText("<Profile/>");
    std::string error;
    // A failed lookup must not pass for "no such name yet".
    EXPECT_EQ(Client().SetVeskProfile(&name, &xml, &error), 8);
    EXPECT_FALSE(error.empty());
    std::list<std::string> names{"kept"};
    error.clear();
    EXPECT_EQ(Client().GetVeskProfileNameList(&names, &error, nullptr), 8);
    EXPECT_FALSE(error.empty());
    // The names already in the caller's list survive the failure.
    EXPECT_EQ(names, std::list<std::string>{"kept"});
}

// Each call has one required pointer null and the others valid, so the 4 can only come from that
// one. The null filter in the first call is allowed and means no filtering.
TEST_P(ProfilesTest, NullArgumentsGiveFour)
{
    std::string s;
    EXPECT_EQ(Client().GetVeskProfileNameList(nullptr, &s, nullptr), 4);
    EXPECT_EQ(Client().GetVeskProfile(nullptr, &s, &s), 4);
    EXPECT_EQ(Client().GetVeskProfile(&s, nullptr, &s), 4);
    EXPECT_EQ(Client().GetVeskProfiles(nullptr, &s), 4);
    EXPECT_EQ(Client().SetVeskProfile(nullptr, &s, &s), 4);
    EXPECT_EQ(Client().SetVeskProfile(&s, nullptr, &s), 4);
    EXPECT_EQ(Client().SetVeskProfiles(nullptr, &s), 4);
}

TEST_P(ProfilesTest, AClientWithItsOwnSettingsLeavesTheProcessWideOnesAlone)
{
    // The process-wide settings name a database that cannot be opened; a client of its own reaches
    // the test database, and the process-wide object still fails afterwards.
    VeskRdbm::ConnectionParam nowhere = Param();
    // For SQLite the parent folder is missing as well, so opening the path cannot create an empty
    // database there.
    nowhere.Database = folder_ + "/missing/none.db";
    if (GetParam() == Backend::PostgreSql) nowhere.Database = "no_such_database";
    ASSERT_EQ(Client().SetConnectionParam(&nowhere), 0);
    int processWideFailures = 0;
    // The callback holds a reference to a local counter, so it has to be removed before this test
    // returns.
    Client().SetErrorCallback([&](const VeskRdbm::ConnectionFailure&) { ++processWideFailures; });

    VeskRdbm::VaultryClient own(Param());
    std::list<VeskProfileInfo> list{{"own", ProfileText("<Profile n=\"own\"/>")}};
    std::string error;
    ASSERT_EQ(own.SetVeskProfiles(&list, &error), 0) << error;
    std::list<std::string> names;
    ASSERT_EQ(own.GetVeskProfileNameList(&names, &error, nullptr), 0) << error;
    // Finding the name proves that the write and the read both used the settings given to the
    // constructor.
    EXPECT_EQ(names, std::list<std::string>{"own"});
    EXPECT_EQ(processWideFailures, 0);  // the client did not use the process-wide callback either

    names.clear();
    EXPECT_EQ(Client().GetVeskProfileNameList(&names, &error, nullptr), 8);
    EXPECT_TRUE(names.empty());
    // The callback does fire for the process-wide object, so the zero seen earlier was not due to
    // a callback that never works.
    EXPECT_GT(processWideFailures, 0);
    // Back to the test database for what follows.
    Client().SetErrorCallback({});
    ASSERT_EQ(Client().SetConnectionParam(&Param()), 0);
}

TEST_P(ProfilesTest, ACancelledClientFillsAndStoresNothing)
{
    std::list<VeskProfileInfo> stored{{"kept", ProfileText("<Profile n=\"kept\"/>")}};
    std::string error;
    ASSERT_EQ(Client().SetVeskProfiles(&stored, &error), 0) << error;

    // Set before the first call, so each operation meets the flag at once. The client gets only
    // its address, so the flag must outlive the client.
    std::atomic<bool> cancel{true};
    VeskRdbm::VaultryClient cancelled(Param(), {}, &cancel);
    // One new name and one existing name with a changed text: an insert would show in the row
    // count, an update in the text read back below.
    std::list<VeskProfileInfo> list{{"new", ProfileText("<Profile n=\"new\"/>")},
                                    {"kept", ProfileText("<Profile n=\"changed\"/>")}};
    EXPECT_EQ(cancelled.SetVeskProfiles(&list, &error), VeskRdbm::kVaultryCancelled);
    // The entry put in beforehand shows that a cancelled call neither empties nor extends the
    // list.
    std::list<std::string> names{"before"};
    EXPECT_EQ(cancelled.GetVeskProfileNameList(&names, &error, nullptr), VeskRdbm::kVaultryCancelled);
    EXPECT_EQ(names, std::list<std::string>{"before"});
    std::list<VeskProfileInfo> read{{"kept", "untouched"}};
    EXPECT_EQ(cancelled.GetVeskProfiles(&read, &error), VeskRdbm::kVaultryCancelled);
    EXPECT_EQ(read.front().Xml, "untouched");

    // Read through the ordinary client, since the cancelled one would refuse.
    EXPECT_EQ(Count("tabVESKProfile"), 1);
    std::string xml;
    const std::string kept = "kept";
    ASSERT_EQ(Client().GetVeskProfile(&kept, &xml, &error), 0);
    EXPECT_EQ(xml, "<Profile n=\"kept\"/>");

    // The same client runs again once its flag is cleared.
    cancel = false;
    // The list call appends, so "before" has to go for the comparison to hold.
    names.clear();
    ASSERT_EQ(cancelled.GetVeskProfileNameList(&names, &error, nullptr), 0) << error;
    EXPECT_EQ(names, std::list<std::string>{"kept"});
}

// Runs each test above once per backend. Tests whose SQL or settings differ between the two ask
// GetParam().
INSTANTIATE_TEST_SUITE_P(Backends, ProfilesTest, testing::Values(Backend::Sqlite, Backend::PostgreSql), BackendName);

}  // namespace
}  // namespace vaultry_test
