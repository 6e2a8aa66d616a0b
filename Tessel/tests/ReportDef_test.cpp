// Tests of the report definition and the cross-library allocation pair.
#include "IxorPlugin.h"
#include "Tessel/Memory.h"
#include "Tessel/ReportDocument.h"
#include "Tessel/TableBlocks.h"
#include "Tessel/ReportElement.h"
#include "Tessel/TextElements.h"
#include "Tessel/VeskReportDef.h"

#include "platform/systemtime.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>

namespace {

using ReportTessel::VeskReportDef;
using TcRecord = VeskReportDef::Thermocouple;

// Checks the constant and each field, so a changed constant fails as well. The marker is 1 January
// 1971 at midnight with wDayOfWeek 0, although that day was a Friday: the weekday is part of the
// marker and is not calculated.
bool IsNotSet(const SYSTEMTIME& t)
{
    return t == platform::kTimeNotSet && t.wYear == 1971 && t.wMonth == 1 && t.wDay == 1 && t.wDayOfWeek == 0 &&
           t.wHour == 0 && t.wMinute == 0 && t.wSecond == 0 && t.wMilliseconds == 0;
}

// Shared by the tests for a new definition and for Reset(), so both hold the data sources to the
// same numbers.
void ExpectDataSourceDefaults(const VeskReportDef::DataSource& ds)
{
    EXPECT_EQ(ds.Type, 0);
    EXPECT_EQ(ds.SourceType, SOURCE_TYPE_OVLEN);
    EXPECT_EQ(ds.UseCustomArchive, 0);
    EXPECT_TRUE(ds.CustomArchive.empty());
    EXPECT_TRUE(ds.InstrumentName.empty());
    EXPECT_TRUE(ds.GroupName.empty());
    EXPECT_EQ(ds.SmoothSampleCount, 10);
    EXPECT_EQ(ds.SteadySampleCount, 20);
    EXPECT_DOUBLE_EQ(ds.SlopeThreshold, 0.2);
}

// A definition with every list filled and most fields changed from their defaults.
VeskReportDef EditedDefinition()
{
    VeskReportDef def;
    def.ReportNumber = "R-17";
    def.CustomerName = "Ærø Härteri";
    def.DimensionUnit = "mm";
    def.Size1 = 1.5;
    def.Result = VeskReportDef::RESULT_FAIL;
    def.SampleStep = 7;
    def.FloatPrecision = 3;
    def.Copies = 2;
    def.ReportGenerated = true;
    // SYSTEMTIME puts the weekday before the day: this is Thursday (4), 29 February 2024,
    // 13:14:15.016. The other times here follow the same order.
    def.SurveyDate = {2024, 2, 4, 29, 13, 14, 15, 16};
    def.ReportStart = {2024, 3, 5, 1, 8, 0, 0, 0};
    def.ReportEnd = {2024, 3, 5, 1, 18, 0, 0, 0};
    def.GenerationTime = {2024, 3, 6, 2, 9, 0, 0, 0};
    def.TestInstrument.Model = "T-1000";
    def.TestInstrument.CalibrationCertExp = {2025, 1, 3, 1, 0, 0, 0, 0};
    // The two data sources are changed in different fields, so a copy that mixed them up would not
    // compare equal.
    def.DataSource1.SourceType = SOURCE_TYPE_QUVO;
    def.DataSource1.CustomArchive = "/data/history";
    def.DataSource1.SmoothSampleCount = 3;
    def.DataSource2.Type = VeskReportDef::DataSource::TYPE_DS2;
    def.DataSource2.SteadySampleCount = 99;
    def.DataSource2.SlopeThreshold = 1.25;
    def.SetpointAV = {1, 2, 1};
    def.ApplianceInstrumentList.push_back({"M", "S", "D", {2023, 5, 1, 1, 0, 0, 0, 0}});
    def.SetupNoteList = {"note 1", "note 2"};
    def.LogoList.push_back({1, 1, "/logo.png"});
    def.TemperatureRangeList.push_back(
        {VeskReportDef::TemperatureRange::NO_LIMIT, 100.0, "1", 5.0, VeskReportDef::TemperatureRange::NO_LIMIT});
    def.ThermalImageList.push_back({0, 1, "front", "/img.jpg"});
    def.ControllerOffsetList.push_back({"C1", 0.5, -0.5});
    def.SetpointList.push_back({0, "SP1", 800.0, 5.0, -5.0});
    def.TcCorrectionList.push_back({0, 1, 0.3});
    def.InstrumentCorrectionList.push_back({0, 2, -0.1});
    def.TrendLineList.push_back({1, 0, 1, TcRecord::TYPE_CONTROL});
    def.EnergyTrendList = {"P1"};
    def.EngineerCommentList = {"ok"};
    def.TcList.push_back({TcRecord::TYPE_NORMAL, 0, 0, "CH01", "SN1", "top left"});
    // Differs from the "not set" marker only in its minute, 30 instead of 0, so a comparison that
    // looked at the date alone would miss it.
    def.StabilityStartDefList.push_back({0, 1, {1971, 1, 0, 1, 0, 30, 0, 0}});
    def.BAC5621Analysis.Enabled = 1;
    // Exactly one pair: CopiesAreDeep adds a second one to a copy and expects the original to stay
    // at one.
    def.BAC5621Analysis.CompareList.push_back({1, 2});
    return def;
}

TEST(VeskReportDef, NewDefinitionHoldsTheDefaults)
{
    const VeskReportDef def;
    EXPECT_EQ(def.Result, VeskReportDef::RESULT_AUTO);
    EXPECT_EQ(def.Result, 0);
    EXPECT_EQ(def.SampleStep, 2);
    EXPECT_EQ(def.DimensionUnit, "m");
    EXPECT_TRUE(IsNotSet(def.SurveyDate));
    EXPECT_TRUE(IsNotSet(def.ReportStart));
    EXPECT_TRUE(IsNotSet(def.ReportEnd));
    EXPECT_TRUE(IsNotSet(def.GenerationTime));
    EXPECT_TRUE(IsNotSet(def.TestInstrument.CalibrationCertExp));
    ExpectDataSourceDefaults(def.DataSource1);
    ExpectDataSourceDefaults(def.DataSource2);

    // Fields left open by the record start at zero rather than at whatever memory held.
    EXPECT_EQ(def.FloatPrecision, 0);
    EXPECT_EQ(def.Copies, 0);
    EXPECT_FALSE(def.ReportGenerated);
    // The extra parentheses keep the macro from reading the commas inside the braces as separators
    // between its arguments.
    EXPECT_EQ(def.SetpointAV, (VeskReportDef::SetpointAdvancedVisualization{0, 0, 0}));
    EXPECT_EQ(def.BAC5621Analysis.Enabled, 0);
    EXPECT_TRUE(def.BAC5621Analysis.CompareList.empty());
    EXPECT_TRUE(def.TcList.empty());
    EXPECT_TRUE(def.SetupNoteList.empty());
    EXPECT_TRUE(def.ReportNumber.empty());
}

TEST(VeskReportDef, ConstantsHaveTheirValues)
{
    EXPECT_EQ(VeskReportDef::RESULT_AUTO, 0);
    EXPECT_EQ(VeskReportDef::RESULT_PASS, 1);
    EXPECT_EQ(VeskReportDef::RESULT_FAIL, 2);
    EXPECT_EQ(VeskReportDef::RESULT_TO_BE_DETERMINED, 3);
    EXPECT_EQ(TcRecord::TYPE_NORMAL, 0);
    EXPECT_EQ(TcRecord::TYPE_CONTROL, 1);
    EXPECT_EQ(VeskReportDef::DataSource::TYPE_DS1, 0);
    EXPECT_EQ(VeskReportDef::DataSource::TYPE_DS2, 1);
    EXPECT_EQ(SOURCE_TYPE_OVLEN, 0);
    EXPECT_EQ(SOURCE_TYPE_QUVO, 1);
    // The negated largest finite double. It is neither an infinity nor a NaN, so it can be tested
    // with plain equality.
    EXPECT_EQ(VeskReportDef::TemperatureRange::NO_LIMIT, -1.7976931348623157e308);
}

TEST(VeskReportDef, NestedRecordsStartAtZero)
{
    const TcRecord tc;
    EXPECT_EQ(tc.Type, 0);
    EXPECT_EQ(tc.SequenceNumber, 0);
    EXPECT_EQ(tc.DataSourceType, 0);
    EXPECT_TRUE(tc.Channel.empty() && tc.Serial.empty() && tc.PositionComment.empty());

    const VeskReportDef::ApplianceInstrument instrument;
    EXPECT_TRUE(IsNotSet(instrument.CalibrationDate));
    const VeskReportDef::StabilityStartDef start;
    EXPECT_TRUE(IsNotSet(start.Start));
    const VeskReportDef::Setpoint sp;
    EXPECT_EQ(sp, (VeskReportDef::Setpoint{0, "", 0.0, 0.0, 0.0}));
}

// Constructs a T over memory filled with 0xCD and hands it to `check`: a constructor that
// leaves a field unset shows the filler instead of a lucky zero.
template <class T, class Check>
void OnDirtyMemory(Check check)
{
    // A plain char array guarantees no more than byte alignment, so the alignment of T has to be
    // requested.
    alignas(T) unsigned char buffer[sizeof(T)];
    std::memset(buffer, 0xCD, sizeof buffer);
    // Keep the optimiser from dropping the filler as a store before the object's lifetime.
    asm volatile("" : : "r"(buffer) : "memory");
    // `::new` uses the global placement form, and leaving out the parentheses means that no zero
    // fill can come before the constructor.
    T* object = ::new (buffer) T;
    // A failed check inside the callable does not leave this function, so the destructor below
    // still runs.
    check(*object);
    object->~T();
}

TEST(ZeroInitialisation, FieldsWithoutADefaultStartAtZero)
{
    OnDirtyMemory<VeskReportDef>([](const VeskReportDef& def) {
        EXPECT_EQ(def.FloatPrecision, 0);
        EXPECT_EQ(def.Landscape, 0);
        EXPECT_EQ(def.SetpointAV.UseSameHiHiValueColor, 0);
    });
    OnDirtyMemory<TcRecord>([](const TcRecord& tc) {
        EXPECT_EQ(tc.Type, 0);
        EXPECT_EQ(tc.SequenceNumber, 0);
        EXPECT_EQ(tc.DataSourceType, 0);
    });
    OnDirtyMemory<ReportTessel::OutputDef>([](const ReportTessel::OutputDef& def) {
        EXPECT_EQ(def.Landscape, 0);
        EXPECT_EQ(def.Width, 0.0);
        EXPECT_EQ(def.FooterHeight, 0.0);
        EXPECT_EQ(def.Copies, 0);
        EXPECT_EQ(def.ReportContent, 0);
        EXPECT_EQ(def.ObjSpacing, 0.0);
    });
    OnDirtyMemory<ReportTessel::TableConfig>([](const ReportTessel::TableConfig& config) {
        EXPECT_EQ(config.LineMinHeight, 0.0);
        EXPECT_EQ(config.HeaderHeight, 0.0);
        // Zero here relies on the sample switch being off; with it on, a new text style starts
        // with a height of 8.
        EXPECT_EQ(config.TextParam.lfHeight, 0);
        EXPECT_EQ(config.TextParam.BgColor, 0);
    });
    OnDirtyMemory<ReportTessel::BlockTableConfig>([](const ReportTessel::BlockTableConfig& config) {
        EXPECT_EQ(config.LineHeight, 0.0);
        EXPECT_EQ(config.Block.ColumnCount, 0);
        EXPECT_EQ(config.Block.RowCount, 0);
        EXPECT_EQ(config.Block.HeaderColumnCount, 0);
        EXPECT_EQ(config.Block.HeaderRowCount, 0);
    });
    OnDirtyMemory<ReportTessel::TableData>([](const ReportTessel::TableData& data) { EXPECT_EQ(data.RowCount, 0); });
}

TEST(VeskReportDef, ResetAfterEditsEqualsANewDefinition)
{
    VeskReportDef def = EditedDefinition();
    // Guards the test itself: if the edited definition equalled a new one, a Reset() that did
    // nothing would pass.
    ASSERT_NE(def, VeskReportDef());
    def.Reset();
    EXPECT_EQ(def, VeskReportDef());
    // These fields are looked at one by one as well, so the result does not rest on operator==
    // alone.
    EXPECT_EQ(def.BAC5621Analysis.Enabled, 0);
    EXPECT_TRUE(def.BAC5621Analysis.CompareList.empty());
    ExpectDataSourceDefaults(def.DataSource1);
    ExpectDataSourceDefaults(def.DataSource2);
    EXPECT_TRUE(def.TcList.empty());
    EXPECT_TRUE(def.EnergyTrendList.empty());
    EXPECT_EQ(def.DimensionUnit, "m");
}

TEST(VeskReportDef, CopiesAreDeep)
{
    VeskReportDef original = EditedDefinition();
    VeskReportDef copy(original);
    EXPECT_EQ(copy, original);

    // Changes the copy in three kinds of place: a string inside a list entry, a list nested in a
    // record and an entry of a plain list. None of them may show in the original.
    copy.TcList.front().Channel = "CH99";
    copy.BAC5621Analysis.CompareList.push_back({3, 4});
    copy.SetupNoteList[0] = "changed";
    EXPECT_EQ(original.TcList.front().Channel, "CH01");
    EXPECT_EQ(original.BAC5621Analysis.CompareList.size(), 1u);
    EXPECT_EQ(original.SetupNoteList[0], "note 1");

    VeskReportDef assigned;
    assigned = original;
    EXPECT_EQ(assigned, original);
    // Now the other way round: the source is emptied, and the assigned definition must keep its
    // one thermocouple and its texts.
    original.Reset();
    EXPECT_EQ(assigned.TcList.size(), 1u);
    EXPECT_EQ(assigned.CustomerName, "Ærø Härteri");
}

TEST(VeskReportDef, SelfAssignmentKeepsEverything)
{
    VeskReportDef def = EditedDefinition();
    const VeskReportDef expected = def;
    VeskReportDef& alias = def;
    def = alias;
    EXPECT_EQ(def, expected);

    auto& ds = def.DataSource1;
    // `*&ds` is ds itself, so this assigns the record to itself without the plain form that
    // compilers warn about.
    ds = *&ds;
    EXPECT_EQ(def.DataSource1, expected.DataSource1);
    // A reference into the list; it stays valid because nothing is added or removed while it is in
    // use.
    auto& tc = def.TcList.front();
    tc = *&tc;
    EXPECT_EQ(def.TcList.front(), expected.TcList.front());
}

TEST(VeskReportDef, AssigningADataSourceCopiesAllNineFields)
{
    // All nine values differ from the defaults that `target` starts with, so a field missed by the
    // assignment would still read 0, empty, 10, 20 or 0.2.
    VeskReportDef::DataSource source{1, 1, 1, "/archive", "recorder", "group", 4, 8, 0.75};
    VeskReportDef::DataSource target;
    target = source;
    EXPECT_EQ(target.Type, 1);
    EXPECT_EQ(target.SourceType, 1);
    EXPECT_EQ(target.UseCustomArchive, 1);
    EXPECT_EQ(target.CustomArchive, "/archive");
    EXPECT_EQ(target.InstrumentName, "recorder");
    EXPECT_EQ(target.GroupName, "group");
    EXPECT_EQ(target.SmoothSampleCount, 4);
    EXPECT_EQ(target.SteadySampleCount, 8);
    EXPECT_DOUBLE_EQ(target.SlopeThreshold, 0.75);
}

TEST(VeskReportDef, NestedTypesHiddenByFieldsHaveUsableNames)
{
    // A field with the same name hides the nested type, so outside code would have to write
    // `struct` in front of it. The Record name can be used directly.
    VeskReportDef::TestInstrumentRecord instrument;
    instrument.Serial = "42";
    VeskReportDef def;
    def.TestInstrument = instrument;
    EXPECT_EQ(def.TestInstrument.Serial, "42");

    VeskReportDef::BAC5621AnalysisRecord analysis;
    analysis.Enabled = 1;
    def.BAC5621Analysis = analysis;
    EXPECT_EQ(def.BAC5621Analysis.Enabled, 1);
}

TEST(VeskAllocMem, BlocksAreUsableAndFreedByTheOtherFunction)
{
    auto* block = static_cast<unsigned char*>(VeskAllocMem(64));
    ASSERT_NE(block, nullptr);
    // Touches all 64 bytes, so AddressSanitizer would report a block that is shorter than
    // requested.
    std::memset(block, 0xAB, 64);
    EXPECT_EQ(block[63], 0xAB);
    VeskFreeMem(block);

    void* empty = VeskAllocMem(0);
    // A request for zero bytes still has to give a pointer, and that pointer is released like any
    // other.
    EXPECT_NE(empty, nullptr);
    VeskFreeMem(empty);
    VeskFreeMem(nullptr);
}

TEST(VeskAllocMem, ElementsAreAllocatedThroughThePair)
{
    // Under AddressSanitizer a release through free() of memory that came from global operator
    // new is reported, so this shows that `new` on an element went through VeskAllocMem.
    auto* element = new ReportTessel::PageFooterLeft;
    element->Text = "x";
    // VeskFreeMem receives raw memory and knows nothing of the object in it, so the destructor has
    // to run first or Text would never be destroyed.
    element->~PageFooterLeft();
    VeskFreeMem(element);

    // And the other way round: `delete` on an element releases through VeskFreeMem.
    void* block = VeskAllocMem(sizeof(ReportTessel::FrontPageLogo));
    // `::new` constructs in the given block; a plain `new` would look for the element's own
    // allocation functions first.
    auto* logo = ::new (block) ReportTessel::FrontPageLogo;
    delete logo;

    // Arrays go through operator new[] and operator delete[], a separate pair. The id 110 in the
    // last entry shows that the constructors ran to the end.
    auto* array = new ReportTessel::PageNumber[3];
    EXPECT_EQ(array[2].Type, 110);
    delete[] array;
}

TEST(VeskAllocMem, OversizedElementRequestsThrowOrGiveNull)
{
    // With a 32-bit unsigned int this is 4,294,967,296. Cut down to unsigned int it would become
    // 0, a size for which VeskAllocMem does return a block, so the request has to be refused
    // before that. The test needs a size_t wider than unsigned int.
    const std::size_t tooBig = static_cast<std::size_t>(std::numeric_limits<unsigned int>::max()) + 1;
    // Calls the allocation functions directly, so no object of this size has to exist. The nothrow
    // form further down reports the same failure as a null pointer.
    EXPECT_THROW((void)ReportTessel::ReportElement::operator new(tooBig), std::bad_alloc);
    EXPECT_THROW((void)ReportTessel::ReportElement::operator new[](tooBig), std::bad_alloc);
    EXPECT_EQ(ReportTessel::ReportElement::operator new(tooBig, std::nothrow), nullptr);
}

}  // namespace
