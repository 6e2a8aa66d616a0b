// Tests of the element records and their building blocks: ids, copies, assignment, ownership.
#include "Tessel/Tessel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ReportTessel;

// Every element record with the type id its default constructor must store.
template <class T, int Id>
struct Case {
    using Element = T;
    // The expected id is spelled out in the list below instead of being read from the element, so
    // a changed constant in the library fails against it: Case<PageHeader, 20> still demands 20.
    static constexpr int kId = Id;
};

using AllElements = ::testing::Types<
    Case<FrontPageLogo, 0>, Case<FrontPageTitleList, 10>, Case<PageHeader, 20>, Case<PageFooterLeft, 30>,
    Case<PageFooterCenter, 40>, Case<PageFooterRight, 50>, Case<FrontPageReportName, 60>, Case<FrontPageInfo, 70>,
    Case<Result, 80>, Case<ApprovalInfo, 90>, Case<Approval, 100>, Case<PageNumber, 110>,
    Case<EquipmentClass, 120>, Case<Declaration, 130>, Case<SetupNote, 140>, Case<TestInstrument, 150>,
    Case<ApplianceInstrumentation, 160>, Case<EngineerComment, 170>, Case<ControllerOffset, 180>,
    Case<SetpointTolerance, 190>, Case<TcSerial, 200>, Case<SummaryReading, 210>, Case<TcCorrection, 220>,
    Case<InstrumentCorrection, 230>, Case<AppliancePicture, 240>, Case<Dimension, 250>,
    Case<LocationComment, 260>, Case<TcTemperature, 270>, Case<TcDeviation, 280>, Case<TcMaxDiff, 290>,
    Case<Threshold, 300>, Case<MaxOverShoot, 310>, Case<DataTableList, 320>, Case<TrendList, 330>,
    Case<EnergyTrend, 340>, Case<ThermalImageList, 350>, Case<BAC5621TableList, 360>,
    Case<RampUpTimeTable, 380>, Case<LagTimeTable, 390>, Case<CTcTemperature, 400>, Case<CTcDeviation, 410>>;

// Runs each TYPED_TEST below once for each Case, 41 times in all. A new element type gets the
// whole set of tests by adding one Case to AllElements.
template <class C>
class EveryElement : public ::testing::Test {
protected:
    using Element = typename C::Element;

    // A filled element (the sample content) and an empty one, made with the switch as needed.
    static Element Filled()
    {
        // Constructors read the switch while they run, so it has to be on before the element is
        // built. The result is constructed before the scope ends, and the scope then puts the
        // previous state back.
        ElementConstructorScope on(true);
        return Element();
    }
    static Element Empty()
    {
        // Switching off explicitly keeps this right even when the caller already holds a scope
        // that is on.
        ElementConstructorScope off(false);
        return Element();
    }
};
// Has to stand before the TYPED_TEST blocks, which take their list of types from here.
TYPED_TEST_SUITE(EveryElement, AllElements);

TYPED_TEST(EveryElement, DefaultConstructsWithItsOwnTypeId)
{
    using T = typename TypeParam::Element;
    const T element = this->Empty();
    // The stored Type and the static TYPE_ID are two separate values, so each is held against the
    // table.
    EXPECT_EQ(element.Type, TypeParam::kId);
    EXPECT_EQ(T::TYPE_ID, TypeParam::kId);
    // The id must not depend on the switch: a filled element carries the same one.
    EXPECT_EQ(this->Filled().Type, TypeParam::kId);
    EXPECT_TRUE(IsElementTypeId(TypeParam::kId));
}

// Both elements have the same type id, so the difference has to come from a content field that
// operator== compares.
TYPED_TEST(EveryElement, SampleAndEmptyDiffer)
{
    // Otherwise the copy tests below would prove nothing about the element's own fields.
    EXPECT_FALSE(this->Filled() == this->Empty());
}

TYPED_TEST(EveryElement, CopyConstructionIsDeepAndKeepsTheType)
{
    using T = typename TypeParam::Element;
    // The source sits on the heap so that it can be destroyed before the last comparison. A copy
    // that still pointed into it would then read freed memory.
    auto source = std::make_unique<T>(this->Filled());
    const T expected = *source;
    const T copy(*source);
    EXPECT_EQ(copy, expected);
    EXPECT_EQ(copy.Type, TypeParam::kId);
    source.reset();  // the copy must not share anything with the freed source
    EXPECT_EQ(copy, expected);
}

TYPED_TEST(EveryElement, AssignmentOverEmptyAndOverFilledAndToItself)
{
    using T = typename TypeParam::Element;
    const T filled = this->Filled();
    const T empty = this->Empty();

    // Growing case: the target starts without content, so what it holds afterwards came from the
    // assignment.
    T target = this->Empty();
    target = filled;
    EXPECT_EQ(target, filled);

    // Shorter lists over longer ones leave exactly the shorter ones.
    target = empty;
    // An assignment that appended, or that overwrote just the leading entries, would leave sample
    // content behind and fail here.
    EXPECT_EQ(target, empty);

    // An assignment that clears its own lists before it copies would lose the data here, because
    // source and target are one object.
    T self = this->Filled();
    const T before = self;
    // Going through a reference gives a real self-assignment without the literal `self = self`,
    // which compilers warn about.
    T& alias = self;
    self = alias;
    EXPECT_EQ(self, before);
}

// Follows ownership through the document: SetElement takes over the heap element, GetElement lends
// out a pointer to it, and the document frees what it holds when it is destroyed.
TYPED_TEST(EveryElement, RoundTripsThroughADocument)
{
    using T = typename TypeParam::Element;
    // Declared outside the inner block so that it can still be examined after the document is
    // gone.
    const T expected = this->Filled();
    {
        ReportDocument doc;
        // Once this returns 0 the document owns the new element, so the test never deletes it. The
        // check is fatal because the lookups below depend on it.
        ASSERT_EQ(doc.SetElement(new T(expected)), 0);
        // Starts at -1 so that the 0 expected below must have been written by GetElement.
        int result = -1;
        ReportElement* stored = doc.GetElement(TypeParam::kId, &result);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(result, 0);
        // The lookup returns a base pointer; the cast shows that the object stored under the id
        // really is a T.
        auto* typed = dynamic_cast<T*>(stored);
        ASSERT_NE(typed, nullptr);
        EXPECT_EQ(*typed, expected);
        // Compares addresses: the typed lookup must give the stored object itself and not a copy
        // of it.
        EXPECT_EQ(doc.template GetElementAs<T>(), typed);

        // A second element under the same id replaces (and frees) the first.
        ASSERT_EQ(doc.SetElement(new T(this->Empty())), 0);
        // The count stays at 1 because the id was already taken. `stored` and `typed` point to the
        // freed element from here on and must not be used again.
        EXPECT_EQ(doc.GetElementCount(), 1u);
        EXPECT_EQ(*doc.template GetElementAs<T>(), this->Empty());
    }
    // The document has freed both copies (AddressSanitizer reports a leak or a double free);
    // nothing of them was shared with the source.
    EXPECT_EQ(expected.Type, TypeParam::kId);
    EXPECT_FALSE(expected == this->Empty());
}

// Stepping from 0 to 410 by ten gives 42 candidates; leaving out 370 makes the 41 checked below.
TEST(ElementTypeIds, AreTheMultiplesOfTenUpTo410Without370)
{
    std::set<int> expected;
    for (int id = 0; id <= 410; id += 10) {
        if (id != 370) expected.insert(id);
    }
    // Comparing as sets ignores order and swallows duplicates; the size check after it is what
    // catches an id listed twice.
    EXPECT_EQ(std::set<int>(kElementTypeIds.begin(), kElementTypeIds.end()), expected);
    EXPECT_EQ(kElementTypeIds.size(), 41u);
    // The rejected values are the gap in the range, a number that is no multiple of ten, and the
    // next step beyond either end.
    EXPECT_FALSE(IsElementTypeId(370));
    EXPECT_FALSE(IsElementTypeId(5));
    EXPECT_FALSE(IsElementTypeId(420));
    EXPECT_FALSE(IsElementTypeId(-10));
}

TEST(ElementTypeIds, AFullDocumentListsAll41InOrder)
{
    ElementConstructorScope on(true);
    ReportDocument doc;
    // Reverse order on purpose: the listing must sort.
    std::vector<ReportElement*> made{
        new CTcDeviation, new CTcTemperature, new LagTimeTable, new RampUpTimeTable, new BAC5621TableList,
        new ThermalImageList, new EnergyTrend, new TrendList, new DataTableList, new MaxOverShoot, new Threshold,
        new TcMaxDiff, new TcDeviation, new TcTemperature, new LocationComment, new Dimension, new AppliancePicture,
        new InstrumentCorrection, new TcCorrection, new SummaryReading, new TcSerial, new SetpointTolerance,
        new ControllerOffset, new EngineerComment, new ApplianceInstrumentation, new TestInstrument, new SetupNote,
        new Declaration, new EquipmentClass, new PageNumber, new Approval, new ApprovalInfo, new Result,
        new FrontPageInfo, new FrontPageReportName, new PageFooterRight, new PageFooterCenter, new PageFooterLeft,
        new PageHeader, new FrontPageTitleList, new FrontPageLogo};
    // Ownership moves to the document one element at a time. `made` merely keeps the pointers and
    // must not delete them.
    for (ReportElement* e : made) ASSERT_EQ(doc.SetElement(e), 0);
    EXPECT_EQ(doc.GetElementCount(), 41u);
    std::vector<ReportElement*> all;
    ASSERT_EQ(doc.GetAllElements(&all), 0);
    // Fatal on a mismatch, because the loop uses the same index for the listing and for
    // kElementTypeIds.
    ASSERT_EQ(all.size(), 41u);
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]->Type, kElementTypeIds[i]);
}

TEST(TextParamDef, SwitchOffGivesAllZeroAndATerminatedFaceName)
{
    ElementConstructorScope off(false);
    // Construct over dirty memory: a constructor that leaves fields unset shows the garbage.
    alignas(TextParamDef) unsigned char buffer[sizeof(TextParamDef)];
    // No byte of the filler is zero, so a field that the constructor skips cannot pass for a zero.
    std::memset(buffer, 0xCD, sizeof buffer);
    // Keep the optimiser from dropping the filler as a store before the object's lifetime.
    asm volatile("" : : "r"(buffer) : "memory");
    // Without parentheses this is default initialisation, so whatever is zero afterwards was set
    // by the class itself and not by a preceding zero fill.
    auto* style = ::new (buffer) TextParamDef;
    EXPECT_EQ(style->lfHeight, 0);
    EXPECT_EQ(style->lfWeight, 0);
    EXPECT_EQ(style->lfItalic, 0);
    EXPECT_EQ(style->lfCharSet, 0);
    EXPECT_EQ(style->lfPitchAndFamily, 0);
    EXPECT_EQ(style->FaceName(), "");
    // A single zero byte at the front would satisfy FaceName(); the loop checks that the whole
    // buffer is cleared.
    for (char c : style->lfFaceName) EXPECT_EQ(c, '\0');
    EXPECT_EQ(style->UseBgColor, 0);
    EXPECT_EQ(style->BgColor, 0);
    EXPECT_EQ(style->FgColor, 0);
    EXPECT_EQ(style->Align, 0);
    EXPECT_EQ(style->UseWordBreak, 0);
    // The object lives in a local array, so it is ended by a direct destructor call and never by
    // delete.
    style->~TextParamDef();
}

TEST(TextParamDef, FaceNameIsCutAtACharacterBoundaryAndTerminated)
{
    TextParamDef style;
    // 30 ASCII bytes then a two-byte character: only the ASCII part fits in 31 bytes.
    const std::string name = std::string(30, 'A') + "é";
    // The name is 32 bytes long. Cutting at 31 would keep the first half of the last character, so
    // that character has to go as a whole and 30 bytes remain.
    style.SetFaceName(name);
    EXPECT_EQ(style.FaceName(), std::string(30, 'A'));
    EXPECT_EQ(style.lfFaceName[31], '\0');

    style.SetFaceName("Arial");
    EXPECT_EQ(style.FaceName(), "Arial");
    // "Arial" fills bytes 0 to 4. The rest must be zeroed, or the tail of the longer name set
    // before would stay behind the terminator.
    for (std::size_t i = 5; i < sizeof style.lfFaceName; ++i) EXPECT_EQ(style.lfFaceName[i], '\0');

    // A record whose buffer was filled to the last byte by someone else still reads safely.
    std::memset(style.lfFaceName, 'x', sizeof style.lfFaceName);
    // With no terminator in the buffer the read has to stop at its end. The result is one byte
    // longer than a name stored through SetFaceName can be.
    EXPECT_EQ(style.FaceName().size(), sizeof style.lfFaceName);
}

TEST(TextParamDef, CopiesAreWhole)
{
    TextParamDef style;
    style.lfHeight = -13;
    style.lfItalic = 1;
    style.lfQuality = 5;
    style.SetFaceName("Liberation Sans");
    style.BgColor = 0x123456;
    style.UseWordBreak = 1;
    TextParamDef copy;
    copy = style;
    EXPECT_EQ(copy, style);
    EXPECT_EQ(copy.FaceName(), "Liberation Sans");
    EXPECT_EQ(copy.lfQuality, 5);
    // Shows that equality looks at lfQuality; otherwise the comparison of copy and style above
    // would say nothing about that field.
    copy.lfQuality = 0;
    EXPECT_FALSE(copy == style);
}

TEST(TextParamDef, CopiesTakeTheFaceBufferByteForByte)
{
    // Equality reads the face name only up to its terminator, so look at the raw buffer: a copy
    // that rebuilt the name would drop the bytes behind it.
    TextParamDef style;
    // Five letters, the zero, 25 more characters and the closing terminator make 32 bytes; a
    // literal longer than the array would not compile. The escape ends at `\0` because `l` is no
    // octal digit.
    const char face[sizeof style.lfFaceName] = "Arial\0left behind by a producer";
    // Written with memcpy because SetFaceName would clear the bytes behind the terminator.
    std::memcpy(style.lfFaceName, face, sizeof face);

    const TextParamDef copied(style);
    EXPECT_EQ(std::memcmp(copied.lfFaceName, face, sizeof face), 0);
    TextParamDef assigned;
    // Gives the target a longer name first, so that its old bytes behind "Arial" must be
    // overwritten too.
    assigned.SetFaceName("Times New Roman");
    assigned = style;
    EXPECT_EQ(std::memcmp(assigned.lfFaceName, face, sizeof face), 0);
}

TEST(TableBlocks, NumbersStartAtZero)
{
    ElementConstructorScope off(false);
    // A const object without an initialiser compiles only if the class has its own constructor or
    // defaults for its members, so these declarations are part of the check.
    const TableConfig config;
    EXPECT_EQ(config.LineMinHeight, 0.0);
    EXPECT_EQ(config.HeaderHeight, 0.0);
    EXPECT_TRUE(config.Titles.empty() && config.ColumnHeaders.empty());
    EXPECT_EQ(config.TextParam, TextParamDef());
    const BlockConfig block;
    EXPECT_EQ(block.ColumnCount, 0);
    EXPECT_EQ(block.RowCount, 0);
    EXPECT_EQ(block.HeaderColumnCount, 0);
    EXPECT_EQ(block.HeaderRowCount, 0);
    const BlockTableConfig blockTable;
    EXPECT_EQ(blockTable.LineHeight, 0.0);
    const TableData data;
    EXPECT_EQ(data.RowCount, 0);
    const TableCell cell;
    EXPECT_EQ(cell.UseTextParam, 0);
    const PositionedTableCell placed;
    EXPECT_EQ(placed.PositionX, 0);
    EXPECT_EQ(placed.PositionY, 0);
}

TEST(TableBlocks, CellUnionConstructorTakesLeftTopRightBottom)
{
    // Four different values, so that two swapped arguments cannot go unnoticed.
    const BlockHeaderCellUnion u(1, 2, 3, 4);
    EXPECT_EQ(u.Left, 1);
    EXPECT_EQ(u.Top, 2);
    EXPECT_EQ(u.Right, 3);
    EXPECT_EQ(u.Bottom, 4);
}

// The content depends on `count` alone, so two calls with the same count compare equal.
// ConfigWithTitles(3) holds "title 0" to "title 2" and a LineMinHeight of 3.0.
TableConfig ConfigWithTitles(int count)
{
    TableConfig config;
    for (int i = 0; i < count; ++i) {
        TableTitle title;
        title.SequenceNumber = i;
        title.Text = "title " + std::to_string(i);
        config.Titles.push_back(title);
    }
    config.LineMinHeight = count;
    return config;
}

TEST(TableBlocks, ThreeTitlesAssignedOverFiveLeaveThree)
{
    TableConfig target = ConfigWithTitles(5);
    target = ConfigWithTitles(3);
    ASSERT_EQ(target.Titles.size(), 3u);
    EXPECT_EQ(target.Titles[2].Text, "title 2");
    EXPECT_EQ(target.LineMinHeight, 3.0);

    target = ConfigWithTitles(6);  // and longer over shorter
    EXPECT_EQ(target.Titles.size(), 6u);
    EXPECT_EQ(target, ConfigWithTitles(6));
}

TEST(TableBlocks, SelfAssignmentKeepsTheCells)
{
    TableData data;
    data.RowCount = 2;
    for (int i = 0; i < 4; ++i) data.Cells.push_back({"c" + std::to_string(i), 1, TextParamDef()});
    const TableData before = data;
    TableData& alias = data;
    data = alias;
    EXPECT_EQ(data, before);

    ElementConstructorScope on(true);
    // The sample is used for its full lists: two titles, five row cells, four header cells and a
    // union that a careless self-assignment could lose. The copy outlives the temporary element.
    BlockTableConfig config = SummaryReading().Config;
    const BlockTableConfig configBefore = config;
    BlockTableConfig& configAlias = config;
    config = configAlias;
    EXPECT_EQ(config, configBefore);
}

TEST(PageRecords, InfoBlockAssignedOverALongerOneKeepsTheSourceLines)
{
    FrontPageInfoBlock longer;
    for (int j = 0; j < 5; ++j) longer.Lines.push_back({j, j, "n", "v", 1.0, {}, {}});
    FrontPageInfoBlock shorter;
    shorter.SequenceNumber = 9;
    shorter.Lines.push_back({15, 0, "Result", "PASS", 7.0, {}, {}});
    // Five lines become one; copying entry by entry without shrinking the list would leave four
    // old lines behind.
    longer = shorter;
    EXPECT_EQ(longer, shorter);
    ASSERT_EQ(longer.Lines.size(), 1u);
    EXPECT_EQ(longer.Lines[0].LineId, 15);
}

TEST(PageRecords, TrendAssignedToItselfKeepsItsLines)
{
    ElementConstructorScope on(true);
    // at() throws if the sample holds fewer than two charts, where [] would read past the end.
    Trend trend = TrendList().Trends.at(1);
    const Trend before = trend;
    ASSERT_EQ(trend.Lines.size(), 3u);
    Trend& alias = trend;
    trend = alias;
    EXPECT_EQ(trend, before);

    SummaryTrend summary;
    summary.SetpointInfos.push_back({100.0, -5.0, 5.0, trend.StartTime, trend.MiddleTime, trend.EndTime});
    summary.Lines = trend.Lines;
    const SummaryTrend summaryBefore = summary;
    SummaryTrend& summaryAlias = summary;
    summary = summaryAlias;
    EXPECT_EQ(summary, summaryBefore);
}

TEST(PageRecords, DefaultTimesAreNotSet)
{
    const Trend trend;
    EXPECT_EQ(trend.StartTime, kNoInstant);
    EXPECT_EQ(trend.MarkTime2, kNoInstant);
    const SummaryTrend summary;
    EXPECT_EQ(summary.EndTime, kNoInstant);
    const TrendValue value;
    // A TrendValue stores a platform time and not an instant, so it has its own marker for "not
    // set".
    EXPECT_EQ(value.Time, platform::kTimeNotSet);
    EXPECT_EQ(value.Value, 0.0);
}

// A trend list whose destruction is counted, with every nested list filled.
class CountedTrendList : public TrendList {
public:
    // Keeps a reference to the counter, so the counter has to outlive the document that destroys
    // the element.
    explicit CountedTrendList(int& destroyed) : m_destroyed(destroyed) {}
    ~CountedTrendList() override { ++m_destroyed; }

private:
    int& m_destroyed;
};

TEST(PageRecords, AFilledTrendListDestroyedFreesEverything)
{
    // Every trend, line, value and the summary live on the heap; AddressSanitizer's leak check
    // fails this test binary if destroying the element leaves any of them behind.
    int destroyed = 0;
    {
        ElementConstructorScope on(true);
        ReportDocument doc;
        auto* list = new CountedTrendList(destroyed);
        // Appends a copy of the list's own first entry; std::vector allows this even when the
        // append reallocates. The three sample charts grow to 53.
        for (int i = 0; i < 50; ++i) list->Trends.push_back(list->Trends.front());
        list->Summary.Lines = list->Trends.front().Lines;
        list->Summary.SetpointInfos.resize(10);
        ASSERT_EQ(doc.SetElement(list), 0);
    }
    // Read after the inner block, when the document is gone. Zero would mean that the element was
    // never destroyed, two that it was destroyed twice.
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
