// The function families of every configuration table, run from one table of cases.
#include "Fixture.h"

#include <type_traits>
#include <vector>

using namespace veskdb_test;

namespace {

// What the tests need of one table: its functions and one column to tell rows apart.
template <class T>
struct Family;

// The functions every table has; a child table adds the ones by parent below.
#define VESKDB_TEST_FAMILY_MEMBERS(T, MARK)                                                          \
    using R = VeskDb::T;                                                                             \
    static int Add(R* r) { return VeskDb::DbAdd##T(r); }                                             \
    static int AddEx(R* r) { return VeskDb::DbAddEx##T(r); }                                         \
    static int Del(int id) { return VeskDb::DbDel##T(id); }                                          \
    static int Set(R* r) { return VeskDb::DbSet##T(r); }                                             \
    static int Get(R* r, int id) { return VeskDb::DbGet##T(r, id); }                                 \
    static int List(std::list<R>* l) { return VeskDb::DbGet##T##List(l); }                           \
    static constexpr auto mark = &R::MARK;                                                           \
    static constexpr const char* table = #T;
// For a table without reads by parent. MARK has to be a std::string or a type that converts to and
// from int, because SetMark and GetMark handle nothing else. Family has no general definition, so
// a table in the type lists below without a line here does not compile.
#define VESKDB_TEST_FAMILY(T, MARK)                                                                  \
    template <>                                                                                      \
    struct Family<VeskDb::T> {                                                                       \
        VESKDB_TEST_FAMILY_MEMBERS(T, MARK)                                                          \
    };
// Adds the two reads by parent key. ListBy calls the overload of the list function that takes a
// second argument, and parent points to the foreign key member, so one test body can fill it
// whatever the column is called.
#define VESKDB_TEST_CHILD_FAMILY(T, MARK, PARENT)                                                    \
    template <>                                                                                      \
    struct Family<VeskDb::T> {                                                                       \
        VESKDB_TEST_FAMILY_MEMBERS(T, MARK)                                                          \
        static int ListBy(std::list<R>* l, int p) { return VeskDb::DbGet##T##List(l, p); }           \
        static int Array(SharedArray<SharedPtr<R>>* a, int p) { return VeskDb::DbGet##T##Array(a, p); } \
        static constexpr auto parent = &R::PARENT;                                                   \
    };

// Each line gives the table, the column used as mark and, for a child, its foreign key. Most
// children hang on a profile, but EnergyTrendLine belongs to an EnergyTrend and
// EquipClassTemperatureRange to an EquipClass. A new table also has to be entered in AllTables,
// and a child in ChildTables too, or no test runs for it.
VESKDB_TEST_CHILD_FAMILY(ApplianceInstrument, Model, FK_ProfileId)
VESKDB_TEST_CHILD_FAMILY(ApprovalInfo, Text, FK_ProfileId)
VESKDB_TEST_CHILD_FAMILY(ControllerOffset, Controller, FK_ProfileId)
VESKDB_TEST_CHILD_FAMILY(DataSource, Instrument, FK_ProfileId)
VESKDB_TEST_CHILD_FAMILY(EnergyTrend, Voltage, FK_ProfileId)
VESKDB_TEST_CHILD_FAMILY(EnergyTrendLine, DataPoint, FK_EnergyTrendId)
VESKDB_TEST_CHILD_FAMILY(Engineer, Name, FK_ProfileId)
VESKDB_TEST_CHILD_FAMILY(EquipClass, Name, FK_ProfileId)
VESKDB_TEST_CHILD_FAMILY(EquipClassTemperatureRange, From, FK_EquipClassId)
VESKDB_TEST_CHILD_FAMILY(LogoParam, Path, FK_ProfileId)
VESKDB_TEST_CHILD_FAMILY(Setpoint, Value, FK_ProfileId)
VESKDB_TEST_CHILD_FAMILY(SetupNote, Value, FK_ProfileId)
VESKDB_TEST_CHILD_FAMILY(TcCorrection, Correction, FK_ProfileId)
VESKDB_TEST_CHILD_FAMILY(TestInstrument, Model, FK_ProfileId)
VESKDB_TEST_CHILD_FAMILY(ThermalImage, Path, FK_ProfileId)
VESKDB_TEST_CHILD_FAMILY(Thermocouple, Channel, FK_ProfileId)
VESKDB_TEST_CHILD_FAMILY(TrendLine, TcSequenceNumber, FK_ProfileId)
VESKDB_TEST_CHILD_FAMILY(XTcComparision, REF_ControlTC, FK_ProfileId)
VESKDB_TEST_FAMILY(Profile, Name)
VESKDB_TEST_FAMILY(ConfigParam, ParamValue)
VESKDB_TEST_FAMILY(DbInfo, Version)
VESKDB_TEST_FAMILY(GeneratedReport, ReportNumber)
VESKDB_TEST_FAMILY(GlobalSetupNote, Value)
VESKDB_TEST_FAMILY(LastStartData, Profile)
VESKDB_TEST_FAMILY(ReportParam, PdfNameFormat)
VESKDB_TEST_FAMILY(DateFormat, Format)
VESKDB_TEST_FAMILY(TimeFormat, Format)
VESKDB_TEST_FAMILY(TemperatureUnit, Value)
VESKDB_TEST_FAMILY(InstrumentType, Type)
VESKDB_TEST_FAMILY(PageFormat, Name)
VESKDB_TEST_FAMILY(PageParam, Width)
VESKDB_TEST_FAMILY(Font, FaceName)

template <class R, class M>
void SetMark(R& r, M R::*m, int n)
{
    // Text marks carry the number after a five-character prefix: 11 becomes "mark 11". The branch
    // has to be chosen at compile time, since neither assignment compiles for every column type.
    if constexpr (std::is_same_v<M, std::string>) r.*m = "mark " + std::to_string(n);
    else r.*m = static_cast<M>(n);
}

// Reverses SetMark: "mark 12" without its first five characters is "12", so 12. An empty text
// gives -1, which no test sets, so a lost value shows as a failed comparison; substr(5) on it
// would throw instead.
template <class R, class M>
int GetMark(const R& r, M R::*m)
{
    if constexpr (std::is_same_v<M, std::string>) return std::stoi(r.*m == "" ? "-1" : (r.*m).substr(5));
    else return static_cast<int>(r.*m);
}

template <class T>
class EveryTable : public DbTest {};

template <class T>
class EveryChildTable : public DbTest {};

using AllTables = testing::Types<VeskDb::ApplianceInstrument, VeskDb::ApprovalInfo, VeskDb::ControllerOffset,
                                 VeskDb::DataSource, VeskDb::EnergyTrend, VeskDb::EnergyTrendLine, VeskDb::Engineer,
                                 VeskDb::EquipClass, VeskDb::EquipClassTemperatureRange, VeskDb::LogoParam,
                                 VeskDb::Setpoint, VeskDb::SetupNote, VeskDb::TcCorrection, VeskDb::TestInstrument,
                                 VeskDb::ThermalImage, VeskDb::Thermocouple, VeskDb::TrendLine,
                                 VeskDb::XTcComparision, VeskDb::Profile, VeskDb::ConfigParam, VeskDb::DbInfo,
                                 VeskDb::GeneratedReport, VeskDb::GlobalSetupNote, VeskDb::LastStartData,
                                 VeskDb::ReportParam, VeskDb::DateFormat, VeskDb::TimeFormat,
                                 VeskDb::TemperatureUnit, VeskDb::InstrumentType, VeskDb::PageFormat,
                                 VeskDb::PageParam, VeskDb::Font>;
using ChildTables = testing::Types<VeskDb::ApplianceInstrument, VeskDb::ApprovalInfo, VeskDb::ControllerOffset,
                                   VeskDb::DataSource, VeskDb::EnergyTrend, VeskDb::EnergyTrendLine,
                                   VeskDb::Engineer, VeskDb::EquipClass, VeskDb::EquipClassTemperatureRange,
                                   VeskDb::LogoParam, VeskDb::Setpoint, VeskDb::SetupNote, VeskDb::TcCorrection,
                                   VeskDb::TestInstrument, VeskDb::ThermalImage, VeskDb::Thermocouple,
                                   VeskDb::TrendLine, VeskDb::XTcComparision>;

struct TableName {
    // GoogleTest calls this for each type, so a failing test is named after its table instead of a
    // position in the list.
    template <class T>
    static std::string GetName(int) { return Family<T>::table; }
};

}  // namespace

TYPED_TEST_SUITE(EveryTable, AllTables, TableName);
TYPED_TEST_SUITE(EveryChildTable, ChildTables, TableName);

TYPED_TEST(EveryTable, AddTwiceGivesTwoRowsInOrderAndTheSecondKey)
{
    using F = Family<TypeParam>;
    // The table may already hold rows, so the additions are measured against this count and not
    // against zero.
    std::list<TypeParam> before;
    ASSERT_EQ(F::List(&before), 0);

    TypeParam r;
    SetMark(r, F::mark, 11);
    ASSERT_EQ(F::Add(&r), 0);
    const int first = r.PK_Id;
    SetMark(r, F::mark, 12);
    // The record still carries the first key here. The insert must not reuse it but write back a
    // new one, otherwise the two rows would clash.
    ASSERT_EQ(F::AddEx(&r), 0);
    const int second = r.PK_Id;
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);

    std::list<TypeParam> after = {};
    ASSERT_EQ(F::List(&after), 0);
    ASSERT_EQ(after.size(), before.size() + 2);
    // Read from the back: the new rows come last, so this works however many rows were there
    // before.
    auto it = after.rbegin();
    EXPECT_EQ(it->PK_Id, second);
    EXPECT_EQ(GetMark(*it, F::mark), 12);
    ++it;
    EXPECT_EQ(it->PK_Id, first);
    EXPECT_EQ(GetMark(*it, F::mark), 11);

    // List appends: a second read into the same list holds every row twice.
    ASSERT_EQ(F::List(&after), 0);
    // With 1 row before, the first read gives 3 and the second makes it 6.
    EXPECT_EQ(after.size(), 2 * (before.size() + 2));
}

TYPED_TEST(EveryTable, GetOfAMissingKeyLeavesTheRecordUnchanged)
{
    using F = Family<TypeParam>;
    TypeParam r;
    r.PK_Id = 4242;
    SetMark(r, F::mark, 9);
    // A key that finds nothing is no error, so the return code does not tell whether a row was
    // read. Known values put into the record beforehand do.
    EXPECT_EQ(F::Get(&r, 999999), 0);
    EXPECT_EQ(r.PK_Id, 4242);
    EXPECT_EQ(GetMark(r, F::mark), 9);
    EXPECT_EQ(F::Get(nullptr, 1), 4);
}

TYPED_TEST(EveryTable, SetAndDelFindTheRowByKey)
{
    using F = Family<TypeParam>;
    // Unlike Get, Del and Set report 8 when no row has the key.
    EXPECT_EQ(F::Del(999999), 8);
    TypeParam r;
    SetMark(r, F::mark, 3);
    ASSERT_EQ(F::Add(&r), 0);
    SetMark(r, F::mark, 4);
    ASSERT_EQ(F::Set(&r), 0);
    TypeParam back;
    ASSERT_EQ(F::Get(&back, r.PK_Id), 0);
    EXPECT_EQ(back.PK_Id, r.PK_Id);
    EXPECT_EQ(GetMark(back, F::mark), 4);

    ASSERT_EQ(F::Del(r.PK_Id), 0);
    EXPECT_EQ(F::Del(r.PK_Id), 8);
    r.PK_Id = back.PK_Id;
    // An update that matches no row fails with 8 and must not insert one; the read below confirms
    // that the row is still gone.
    EXPECT_EQ(F::Set(&r), 8);
    TypeParam gone;
    gone.PK_Id = -5;
    ASSERT_EQ(F::Get(&gone, back.PK_Id), 0);
    EXPECT_EQ(gone.PK_Id, -5);
}

TYPED_TEST(EveryChildTable, ListAndArrayByParentReadOneParentsRowsInOrder)
{
    using F = Family<TypeParam>;
    std::vector<int> keys;
    for (int i = 0; i < 3; ++i) {
        TypeParam r;
        // The parents are 77, 78, 77 with marks 20, 21, 22. The other parent's row lies between
        // the two, so a read that ignored the parent would show. The test creates no parent rows;
        // the numbers serve only as key values.
        r.*(F::parent) = i == 1 ? 78 : 77;
        SetMark(r, F::mark, 20 + i);
        ASSERT_EQ(F::Add(&r), 0);
        keys.push_back(r.PK_Id);
    }
    std::list<TypeParam> list;
    ASSERT_EQ(F::ListBy(&list, 77), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().PK_Id, keys[0]);
    EXPECT_EQ(list.back().PK_Id, keys[2]);
    EXPECT_EQ(list.back().*(F::parent), 77);
    EXPECT_EQ(GetMark(list.back(), F::mark), 22);

    SharedArray<SharedPtr<TypeParam>> array;
    // Array appends, as the lists do: two rows for 77, one for 78 and none for 79 make 3. They
    // stand in the order of the calls, so the row added second comes last.
    ASSERT_EQ(F::Array(&array, 77), 0);
    ASSERT_EQ(F::Array(&array, 78), 0);
    ASSERT_EQ(F::Array(&array, 79), 0);  // no rows: nothing appended
    ASSERT_EQ(array.GetCount(), 3u);
    EXPECT_EQ(array.GetAt(0).Get()->PK_Id, keys[0]);
    EXPECT_EQ(array.GetAt(1).Get()->PK_Id, keys[2]);
    EXPECT_EQ(array.GetAt(2).Get()->PK_Id, keys[1]);
    EXPECT_EQ(GetMark(*array.GetAt(2).Get(), F::mark), 21);
    EXPECT_EQ(F::Array(nullptr, 77), 4);
    EXPECT_EQ(F::ListBy(nullptr, 77), 4);
}

// The functions of this table take no key: Get reads the first row, while Set and Del act on all
// rows at once. It therefore does not fit Family and is tested on its own.
TEST_F(DbTest, CentralDbInfoIsTreatedAsAWhole)
{
    VeskDb::CentralDbInfo info;
    info.HostAddress = "host";
    ASSERT_EQ(VeskDb::DbDelCentralDbInfo(), 0);  // the shipped row
    EXPECT_EQ(VeskDb::DbSetCentralDbInfo(&info), 8);
    EXPECT_EQ(VeskDb::DbDelCentralDbInfo(), 8);  // nothing left to delete

    VeskDb::CentralDbInfo unchanged;
    unchanged.User = "keep";
    EXPECT_EQ(VeskDb::DbGetCentralDbInfo(&unchanged), 0);
    EXPECT_EQ(unchanged.User, "keep");

    info.DbName = "first";
    ASSERT_EQ(VeskDb::DbAddCentralDbInfo(&info), 0);
    info.DbName = "second";
    ASSERT_EQ(VeskDb::DbAddExCentralDbInfo(&info), 0);
    VeskDb::CentralDbInfo first;
    ASSERT_EQ(VeskDb::DbGetCentralDbInfo(&first), 0);
    EXPECT_EQ(first.DbName, "first");

    // DbName is what told the two rows apart. After Set both have to hold "vault", which shows
    // that the update reached each row and not just the first.
    VeskDb::CentralDbInfo update;
    update.HostAddress = "server";
    update.User = "sa";
    update.Pwd = "encrypted";
    update.DbName = "vault";
    ASSERT_EQ(VeskDb::DbSetCentralDbInfo(&update), 0);
    std::list<VeskDb::CentralDbInfo> rows;
    ASSERT_EQ(VeskDb::DbGetCentralDbInfoList(&rows), 0);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& r : rows) {
        EXPECT_EQ(r.HostAddress, "server");
        EXPECT_EQ(r.User, "sa");
        EXPECT_EQ(r.Pwd, "encrypted");
        EXPECT_EQ(r.DbName, "vault");
    }
    ASSERT_EQ(VeskDb::DbDelCentralDbInfo(), 0);
    // The list read appends, so without this the two rows read earlier would still be counted.
    rows.clear();
    ASSERT_EQ(VeskDb::DbGetCentralDbInfoList(&rows), 0);
    EXPECT_TRUE(rows.empty());
}
