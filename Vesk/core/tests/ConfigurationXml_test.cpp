// The profile and report XML: exact beginning, element order, numbers in any locale, reading rules.
#include "CoreFixture.h"

#include <pugixml.hpp>

#include <clocale>
#include <csignal>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/resource.h>

#include "VeskCore/ConfigurationXml.h"
#include "VeskCore/ProfileConversion.h"

using namespace core_test;

namespace {

using Def = ReportTessel::VeskReportDef;

// Joins with a slash, so callers pass names relative to the fixture folder that the build passes
// in as VESK_CORE_FIXTURES.
std::string Fixture(const std::string& name) { return std::string(VESK_CORE_FIXTURES) + "/" + name; }

// Gives the names of the root's direct children in document order. pugixml by default drops text
// that is only white space, so the indentation between elements adds no empty names. The root's
// own name is not looked at, and a parse error is recorded without stopping the caller, since a
// function with a return value cannot use ASSERT.
std::vector<std::string> RootChildren(const std::string& text)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(text.c_str()));
    std::vector<std::string> names;
    for (const pugi::xml_node& n : doc.document_element().children()) names.push_back(n.name());
    return names;
}

// A definition with something in every list and every kind of value.
CSurveyReportDef Filled()
{
    CSurveyReportDef d;
    // The angle brackets and ampersand need escaping in XML; the description is later read back
    // from a saved file in this exact form.
    d.Description = "Survey <A & B>";
    d.CustomerName = "Kunde \"Müller\" & Söhne's";
    d.ApplianceId = "F-12";
    // XML readers turn raw line breaks and tabs inside an attribute into spaces. This address only
    // comes back whole if the writer puts them out as character references.
    d.CustomerAddress = "Street 1\r\nTown\tCounty";
    d.CompanyInfo1 = "Line 1";
    d.ApprovalInfo = "Line 1\nLine 2";
    d.Size1 = 1.5;
    d.Size2 = -2.25;
    // Too large for a 64-bit integer but exact as a double, so it must come back equal after being
    // written out in full decimal digits.
    d.MonitoringThreshold = 1e20;
    d.UILanguage = "Deutsch";
    d.PageFormatName = "letter";
    d.SampleStep = 5;
    d.FloatPrecision = 3;
    d.ReportTargets = 3;
    d.ReportContent = 0x7fe;
    // SYSTEMTIME is filled in the order year, month, weekday, day, hour, minute, second,
    // millisecond. This is 5 April 2023, 06:07:08, with the weekday left at 0.
    d.ApplianceInstrumentList = {{"M", "S", "D", SYSTEMTIME{2023, 4, 0, 5, 6, 7, 8, 0}}};
    d.ControllerOffsetList = {{"C1", 1.5, -0.5}};
    d.DataSource1 = {0, 1, 1, "/data/archive", "Rec 1", "Group A", 11, 22, 0.3};
    d.DataSource2 = {1, 0, 0, "", "Rec 2", "", 3, 4, 0.1};
    d.Voltage = 230;
    d.EnergyTrendList = {"P1", "P2"};
    d.EngineerList = {"Mara", "Olek"};
    d.LogoList = {{2, 1, "/logo.png"}};
    // The first range is open below in both its temperature and its tolerance, the second has
    // ordinary numbers in all places, so one list covers both written forms of a lower bound.
    d.TemperatureRangeList = {{Def::TemperatureRange::NO_LIMIT, 100, "X", 5, Def::TemperatureRange::NO_LIMIT},
                              {100, 300, "Y", 3, -3}};
    d.SetpointList = {{1, "", 500, 10, -10}};
    d.TcCorrectionList = {{1, 2, 0.5}};
    d.InstrumentCorrectionList = {{3, 4, -0.5}};
    d.SetupNoteList = {"note"};
    d.TestInstrument = {"TI", "123", "Cert", SYSTEMTIME{2025, 1, 0, 31, 0, 0, 0, 0}};
    d.ThermalImageList = {{1, 1, "front", "/img.jpg"}};
    d.TcList = {{1, 0, 1, "Ch 1", "SN", "Top Left"}};
    d.TrendLineList = {{1, 2, 3, 0}};
    d.BAC5621Analysis = {1, {{1, 2}}};
    d.SetpointAV = {255, 65280, 1};
    d.ReportNumber = "SAT-1";
    d.ReportStart = SYSTEMTIME{2024, 5, 0, 3, 14, 0, 0, 0};
    d.ReportEnd = SYSTEMTIME{2024, 5, 0, 3, 18, 30, 15, 0};
    d.BatchID = "B7";
    d.DataSourceType = 1;
    d.IsDataByBatch = 1;
    d.EngineerCommentList = {"ok"};
    // The minute 90 is deliberate. In a stability start the minute may pass 59, and the reader
    // must keep it instead of treating it as damaged.
    d.StabilityStartDefList = {{1, 1, SYSTEMTIME{1970, 2, 0, 1, 0, 90, 0, 0}}};
    return d;
}

// Filled, with every scalar of its own value and two entries in every list, so that a field
// written under another's name or in another place changes the bytes.
CSurveyReportDef EveryFieldDistinct()
{
    // Builds on Filled, so a change to a value there also changes the bytes expected by the two
    // every_field fixtures. Lists that already have two entries in Filled, such as the engineers
    // and the temperature ranges, get no further one here.
    CSurveyReportDef d = Filled();
    d.ApplianceManufacturer = "Maker";
    d.ApplianceModel = "Model 7";
    d.ApplianceSerial = "Serial 8";
    d.ApplianceClass = "Class 2";
    d.TestSpecification = "AMS 2750";
    d.Engineer = "E. Ngineer";
    d.GeneratedBy = "Vesk";
    d.InstrumentType = "Type D";
    d.CompanyName = "Company";
    d.CompanyAddress = "Company Street";
    d.CompanyInfo2 = "Line 2";
    d.FooterLeft = "left";
    d.FooterRight = "right";
    d.AppliancePictureEnabled = 1;
    d.AppliancePicture = "/pictures/furnace.png";
    d.PictureNote = "front view";
    d.ApplianceType = 1;
    d.Size3 = 3.125;
    d.DimensionUnit = "ft";
    d.StablePeriod = 30;
    d.ReportLanguage = "French";
    d.DateFormat = "dd.MM.yyyy";
    d.TimeFormat = "HH:mm";
    d.TemperatureUnit = "F";
    d.PrinterName = "Printer 1";
    d.PdfFilePath = "/reports";
    d.OpenPdf = 1;
    d.UseTcCorrection = 1;
    d.UseInstrumentCorrection = 1;
    // The last day of the year at 23:59:58 puts two digits in every part after the year, where the
    // first entry has single digits.
    d.ApplianceInstrumentList.push_back({"M2", "S2", "D2", SYSTEMTIME{2022, 12, 0, 31, 23, 59, 58, 0}});
    d.ControllerOffsetList.push_back({"C2", -2.5, 2.75});
    d.LogoList.push_back({5, 0, "/footer.bmp"});
    d.SetpointList.push_back({2, "", 750, 7, -8});
    d.TcCorrectionList.push_back({2, 3, 0.125});
    d.InstrumentCorrectionList.push_back({5, 6, -0.125});
    d.SetupNoteList.push_back("second note");
    d.ThermalImageList.push_back({2, 0, "back", "/img2.gif"});
    d.TcList.push_back({0, 1, 0, "Ch 2", "SN2", "Bottom Right"});
    d.TrendLineList.push_back({0, 1, 1, 1});
    d.BAC5621Analysis.CompareList.push_back({3, 4});
    d.EngineerCommentList.push_back("second comment");
    d.StabilityStartDefList.push_back({2, 2, SYSTEMTIME{2024, 5, 0, 3, 16, 5, 0, 0}});
    return d;
}

// The stored bytes are what other PCs, the central database and older report files hold: every
// field keeps its name, its form and its place.
TEST(ConfigurationXml, EveryFieldKeepsItsBytes)
{
    std::string report;
    // The second argument chooses the form. With false the whole report is written; with true the
    // text stops after the part that a profile shares with it.
    WriteConfigurationXml(EveryFieldDistinct(), false, report);
    EXPECT_EQ(report, ReadBytes(Fixture("every_field_report.xml")));

    // Through a profile and back: what a profile carries, converted both ways.
    VeskDb::Profile profile;
    // A profile does not hold everything a report does, so its text is compared with a fixture of
    // its own and not with the report's.
    ReportDefToProfileDetached(profile, EveryFieldDistinct());
    std::string profileText;
    ProfileToXml(profile, profileText);
    EXPECT_EQ(profileText, ReadBytes(Fixture("every_field_profile.xml")));
    VeskDb::Profile back;
    ASSERT_TRUE(ProfileFromXml(back, profileText));
    // Writes from the profile that was just read. A field that the writer puts out but the reader
    // drops would show here as a difference in the text.
    std::string again;
    ProfileToXml(back, again);
    EXPECT_EQ(again, profileText);
}

TEST(ConfigurationXml, TextBeginsExactlyAsPeersCutIt)
{
    std::string text;
    WriteConfigurationXml(CSurveyReportDef(), true, text);
    // The declaration is followed by LF and then CR LF, which puts the pair LF CR right behind it.
    // Counting three characters from that LF lands on the root's opening bracket. With an ordinary
    // CR LF in its place the pair would not occur there and the cut would miss.
    const std::string begin =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n\r\n<Configuration>\r\n    <Version Number=\"1\" />\r\n"
        "    <Description Value=\"\" />\r\n    <CustomerName Value=\"\" />\r\n";
    EXPECT_EQ(text.substr(0, begin.size()), begin);
    // Eighteen is the sixteen characters of the closing tag plus CR LF, so the text has to end
    // there with nothing after it.
    EXPECT_EQ(text.substr(text.size() - 18), "</Configuration>\r\n");
    // The central-database client drops everything up to three characters past the first LF CR.
    EXPECT_EQ(text.substr(text.find("\n\r") + 3, 15), "<Configuration>");
    // There is only one test instrument, yet it sits inside a list element and is written even
    // when blank, with 1 January 1971 as its date.
    EXPECT_NE(text.find("    <TestInstrumentList>\r\n"
                        "        <TestInstrument CalibrationCert=\"\" Model=\"\" Serial=\"\">\r\n"
                        "            <CalibrationCertExp Year=\"1971\" Month=\"1\" Day=\"1\" Hour=\"0\" Minute=\"0\" "
                        "Second=\"0\" />\r\n"
                        "        </TestInstrument>\r\n"
                        "    </TestInstrumentList>\r\n"),
              std::string::npos);
    // An empty list still gets its element, in the short form with a space before the slash.
    // Leaving it out would change both the bytes and the element order.
    EXPECT_NE(text.find("    <SetpointList />\r\n"), std::string::npos);
    // The voltage is an attribute of the list element itself, so it has to be written even when
    // there are no trends.
    EXPECT_NE(text.find("    <EnergyTrendList Voltage=\"0.000000\" />\r\n"), std::string::npos);
}

TEST(ConfigurationXml, AnEmptyReportHasTheSeventyElementsInOrder)
{
    // These are the stored names, so AplianceId keeps its single p: correcting it would break the
    // match with files already written.
    const std::vector<std::string> expected = {
        "Version", "Description", "CustomerName", "CustomerAddress", "AplianceId", "ApplianceManufacturer",
        "ApplianceModel", "ApplianceSerial", "ApplianceClass", "TestSpecification", "Engineer", "GeneratedBy",
        "InstrumentType", "CompanyName", "CompanyAddress", "CompanyInfo1", "CompanyInfo2", "FooterLeft",
        "FooterRight", "AppliancePictureEnabled", "AppliancePicture", "PictureNote", "ApplianceType", "Size1",
        "Size2", "Size3", "DimensionUnit", "MonitoringThreshold", "StablePeriod", "ReportLanguage", "UILanguage",
        "DateFormat", "TimeFormat", "TemperatureUnit", "PrinterName", "PdfFilePath", "ReportTargets",
        "ReportContent", "OpenPdf", "PageFormatName", "SampleStep", "UseTcCorrection", "UseInstrumentCorrection",
        "FloatPrecision", "ApplianceInstrumentList", "ApprovalInfo", "ControllerOffsetList", "DataSourceList",
        "EnergyTrendList", "EngineerList", "LogoList", "TemperatureRangeList", "SetpointList", "TcCorrectionList",
        "InstrumentCorrectionList", "SetupNoteList", "TestInstrumentList", "ThermalImageList", "TcList",
        "TrendLineList", "BAC5621Analysis", "SetpointAV", "ReportNumber", "ReportStart", "ReportEnd", "BatchID",
        "DataSourceType", "IsDataByBatch", "EngineerCommentList", "StabilityStartDefList"};
    // Guards the table itself: an entry lost or added by mistake is reported here, before the
    // comparison with the written text.
    ASSERT_EQ(expected.size(), 70u);
    std::string text;
    WriteConfigurationXml(CSurveyReportDef(), false, text);
    EXPECT_EQ(RootChildren(text), expected);
    WriteConfigurationXml(CSurveyReportDef(), true, text);
    // The profile form is the first 62 elements of the report form, ending with SetpointAV.
    // ReportNumber and the seven after it belong to reports alone, so an element inserted among
    // the first 62 moves this boundary.
    EXPECT_EQ(RootChildren(text), std::vector<std::string>(expected.begin(), expected.begin() + 62));
    // A blank data source is not all zeros: it starts with 10 and 20 samples and a slope of 0.2,
    // and these are written like any other value.
    EXPECT_NE(text.find("<DataSourceList>\r\n        <DataSource1 CustomArchive=\"\" GroupName=\"\" "
                        "InstrumentName=\"\" SourceType=\"0\" Type=\"0\" UseCustomArchive=\"0\" "
                        "SmoothSampleCount=\"10\" SteadySampleCount=\"20\" SlopeThreshold=\"0.200000\" />"),
              std::string::npos);
}

TEST(ConfigurationXml, RealsHaveSixDecimalsWithAPointInAnyLocale)
{
    // Called with a null pointer, setlocale only reports the current locale. The name is copied
    // into a string because the next call may overwrite the buffer it points to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // German uses a comma as decimal sign, so formatting or parsing that followed the locale would
    // write 0,123457 or stop reading at the point. A missing locale fails the test, as it would
    // otherwise pass without having tried anything.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is missing";
    CSurveyReportDef d;
    d.Size1 = 0.1234567;
    d.Size2 = 1e-7;
    d.Size3 = -1234567.5;
    // Halves in decimal are not halves in binary: each goes the way of its exact binary value.
    d.StablePeriod = 1.0000005;
    // This one is stored slightly below the half and goes down to 0.000000, while 1.0000005 is
    // stored slightly above it and goes up to 1.000001.
    d.MonitoringThreshold = 0.0000005;
    std::string text;
    WriteConfigurationXml(d, true, text);
    CSurveyReportDef back;
    // The result is kept and checked later, because a failing ASSERT leaves the test at once and
    // would leave the German locale set for the tests that follow.
    const bool parsed = ParseConfigurationXml(back, text);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_NE(text.find("<Size1 Value=\"0.123457\" />"), std::string::npos);
    EXPECT_NE(text.find("<Size2 Value=\"0.000000\" />"), std::string::npos);
    EXPECT_NE(text.find("<Size3 Value=\"-1234567.500000\" />"), std::string::npos);
    EXPECT_NE(text.find("<StablePeriod Value=\"1.000001\" />"), std::string::npos);
    EXPECT_NE(text.find("<MonitoringThreshold Value=\"0.000000\" />"), std::string::npos);
    ASSERT_TRUE(parsed);
    // Exact equality holds because the six written decimals and this literal name the same nearest
    // double. The seventh decimal of the original is lost in writing, and 1e-7 is lost altogether.
    EXPECT_EQ(back.Size1, 0.123457);
    EXPECT_EQ(back.Size2, 0.0);
    EXPECT_EQ(back.Size3, -1234567.5);
}

TEST(ConfigurationXml, NoLimitOnlyInTheLowerBounds)
{
    CSurveyReportDef d;
    // The same number goes into all four bounds, so the only thing that can make a difference in
    // the text is the place it is written to.
    d.TemperatureRangeList = {{Def::TemperatureRange::NO_LIMIT, Def::TemperatureRange::NO_LIMIT, "X",
                               Def::TemperatureRange::NO_LIMIT, Def::TemperatureRange::NO_LIMIT}};
    std::string text;
    WriteConfigurationXml(d, true, text);
    // NO_LIMIT is the most negative double. In From it becomes the word, in To it is written out
    // as a decimal of some three hundred digits, of which the search compares just the first.
    const auto at = text.find("<TemperatureRange From=\"NO_LIMIT\" To=\"-1797693134862315");
    ASSERT_NE(at, std::string::npos);
    // Searching on from the position found keeps the match from being satisfied by anything ahead
    // of this range.
    EXPECT_NE(text.find("\" Class=\"X\" ToleranceLow=\"NO_LIMIT\" ToleranceHigh=\"-17976931348623157", at),
              std::string::npos);
    CSurveyReportDef back;
    ASSERT_TRUE(ParseConfigurationXml(back, text));
    ASSERT_EQ(back.TemperatureRangeList.size(), 1u);
    EXPECT_EQ(back.TemperatureRangeList[0].From, Def::TemperatureRange::NO_LIMIT);
    EXPECT_EQ(back.TemperatureRangeList[0].ToleranceLow, Def::TemperatureRange::NO_LIMIT);
    EXPECT_EQ(back.TemperatureRangeList[0].To, Def::TemperatureRange::NO_LIMIT);
}

// Reals out of a double's range: too small reads as strtod gives it (0, or the nearest tiny
// number), never as the largest double, which in a lower bound would be the open limit.
TEST(ConfigurationXml, RealsBeyondADoublesRangeReadAsTheNearestOne)
{
    // Each text is put in place of a setpoint's value. strtod may report a range error for numbers
    // that are too small as well as too large, so the reader has to tell the two apart: 1e-400
    // gives 0, 1e-320 is still a tiny double, and 1e400 becomes the largest finite double instead
    // of infinity.
    struct Case {
        const char* text;
        double expected;
    } const cases[] = {
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"1e-320", 1e-320},
        {"0.5", 0.5},
        {"1e400", std::numeric_limits<double>::max()},
        {"-1e400", -std::numeric_limits<double>::max()},
    };
    for (const Case& c : cases) {
        CSurveyReportDef d;
        d.SetpointList = {{0, "", 1.0, 1.0, 1.0}};
        std::string text;
        WriteConfigurationXml(d, true, text);
        // The name of the next attribute is part of the search because many elements have a Value
        // attribute, and only the setpoint's may be replaced.
        const std::string from = "Value=\"1.000000\" SequenceNumber";
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        // The writer puts out six plain decimals, so texts with an exponent have to be patched
        // into the finished document.
        text.replace(at, from.size(), std::string("Value=\"") + c.text + "\" SequenceNumber");
        CSurveyReportDef back;
        ASSERT_TRUE(ParseConfigurationXml(back, text));
        ASSERT_EQ(back.SetpointList.size(), 1u);
        EXPECT_EQ(back.SetpointList[0].Value, c.expected) << c.text;
        // 0.0 and -0.0 compare as equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(back.SetpointList[0].Value), std::signbit(c.expected)) << c.text;
    }
}

TEST(ConfigurationXml, AReportReadsBackAsItWasWritten)
{
    const CSurveyReportDef d = Filled();
    std::string text;
    WriteConfigurationXml(d, false, text);
    // Both kinds of quotation marks and the ampersand are escaped, while the umlauts stay as plain
    // UTF-8.
    EXPECT_NE(text.find("<CustomerName Value=\"Kunde &quot;Müller&quot; &amp; Söhne&apos;s\" />"), std::string::npos);
    CSurveyReportDef back;
    // Both fields are set before reading and meet different ends: the retained name survives, the
    // global notes are emptied.
    back.RetainedReportName = "kept";
    back.GlobalSetupNotes = {"cleared by reading"};
    ASSERT_TRUE(ParseConfigurationXml(back, text));
    CSurveyReportDef expected = d;
    // Fields the document does not carry hold their reset values, but the retained name stays.
    expected.RetainedReportName = "kept";
    expected.SetpointList[0].Label = "";
    expected.SurveyDate = SYSTEMTIME{1970, 2, 0, 1, 0, 0, 0, 0};
    // The stored dates go down to the second, so milliseconds cannot come back.
    expected.ApplianceInstrumentList[0].CalibrationDate.wMilliseconds = 0;
    EXPECT_TRUE(back == expected);
    // The comparison of the whole definitions only says true or false. These checks repeat the
    // delicate fields so that a failure names the one that was lost.
    EXPECT_EQ(back.ApprovalInfo, "Line 1\nLine 2");
    EXPECT_EQ(back.CustomerAddress, "Street 1\r\nTown\tCounty");
    EXPECT_EQ(back.CustomerName, d.CustomerName);
    EXPECT_EQ(back.StabilityStartDefList[0].Start.wMinute, 90);
    EXPECT_EQ(back.MonitoringThreshold, 1e20);
    EXPECT_TRUE(back.GlobalSetupNotes.empty());
    // Writing what was read gives the same bytes.
    std::string again;
    WriteConfigurationXml(back, false, again);
    EXPECT_EQ(again, text);
}

TEST(ConfigurationXml, AProfileDocumentLeavesTheReportFieldsAtTheirResetValues)
{
    const CSurveyReportDef d = Filled();
    std::string text;
    WriteConfigurationXml(d, true, text);
    CSurveyReportDef back;
    // Filled sets all the report fields checked below, so a value that slipped into the profile
    // form would be seen here.
    ASSERT_TRUE(ParseConfigurationXml(back, text));
    EXPECT_EQ(back.ReportNumber, "");
    EXPECT_EQ(back.BatchID, "");
    EXPECT_EQ(back.DataSourceType, 0);
    EXPECT_EQ(back.ReportStart, platform::kTimeNotSet);
    EXPECT_TRUE(back.StabilityStartDefList.empty());
    EXPECT_TRUE(back.EngineerCommentList.empty());
    // A list that profiles do carry has arrived, which shows that the empty fields above do not
    // come from a reading that did nothing.
    EXPECT_EQ(back.EngineerList, d.EngineerList);
}

TEST(ConfigurationXml, ReadingRulesForUnknownDamagedAndMissingParts)
{
    CSurveyReportDef d;
    ASSERT_TRUE(ParseConfigurationXml(d, ReadBytes(Fixture("setpoint_unknown_elements.xml"))));
    EXPECT_EQ(d.CustomerName, "first");
    ASSERT_EQ(d.SetpointList.size(), 3u);
    EXPECT_EQ(d.SetpointList[0].Value, 500.5);
    EXPECT_EQ(d.SetpointList[0].ToleranceHigh, 5.5);
    EXPECT_EQ(d.SetpointList[1].Value, 0.0);
    EXPECT_EQ(d.SetpointList[1].SequenceNumber, 0);
    EXPECT_EQ(d.SetpointList[2].Value, 0.0) << "a text that is no number reads as 0";
    EXPECT_EQ(d.SetpointList[2].SequenceNumber, 2);
    // Month 13 reads as 2, day 0 as 1, hour 24 and second 61 as 0; -1 is no 65535 in 16 bits.
    EXPECT_EQ(d.ReportStart, (SYSTEMTIME{2024, 2, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(d.ReportEnd.wYear, 1970);
    EXPECT_EQ(d.ReportEnd.wMonth, 1) << "the other fields keep the reset value";
    ASSERT_EQ(d.StabilityStartDefList.size(), 1u);
    // The minute 90 is kept here, unlike the hour 24 and second 61 above, since stability starts
    // may count past the hour.
    EXPECT_EQ(d.StabilityStartDefList[0].Start, (SYSTEMTIME{1970, 2, 0, 1, 0, 90, 0, 0}));
    ASSERT_EQ(d.ApplianceInstrumentList.size(), 1u);
    EXPECT_EQ(d.ApplianceInstrumentList[0].CalibrationDate, (SYSTEMTIME{1970, 2, 0, 1, 0, 0, 0, 0}));
    // Missing scalars read as empty or 0, not as the reset values.
    EXPECT_EQ(d.SampleStep, 0);
    EXPECT_EQ(d.DimensionUnit, "");
    // Missing compound elements keep their reset values.
    EXPECT_EQ(d.DataSource1.SmoothSampleCount, 10);
    EXPECT_EQ(d.TestInstrument.CalibrationCertExp, platform::kTimeNotSet);
}

TEST(ConfigurationXml, TextThatIsNoXmlChangesNothing)
{
    const std::string garbled = ReadBytes(Fixture("profile_bad_xml.xml"));
    CSurveyReportDef d;
    d.CustomerName = "kept";
    // The definition may only be reset once the text has parsed. Resetting it first would lose the
    // name set above.
    EXPECT_FALSE(ParseConfigurationXml(d, garbled));
    EXPECT_FALSE(ParseConfigurationXml(d, ""));
    EXPECT_EQ(d.CustomerName, "kept");

    VeskDb::Profile p;
    p.CustomerName = "kept";
    p.SampleCount = 7;
    EXPECT_FALSE(ProfileFromXml(p, garbled));
    EXPECT_EQ(p.CustomerName, "kept");
    EXPECT_EQ(p.SampleCount, 7);
    // A new profile has no data sources, so an entry here would mean that the failed reading had
    // already begun to fill it.
    EXPECT_EQ(p.DataSourceArray.GetCount(), 0u);

    EXPECT_FALSE(LoadReportFile(d, Fixture("profile_bad_xml.xml")));
    EXPECT_FALSE(LoadReportFile(d, Fixture("no_such_file.veskrep")));
    EXPECT_EQ(d.CustomerName, "kept");
    // Unlike the loading functions, which leave their target alone on failure, this one empties
    // it, so a caller never shows the description of the file read before.
    std::string description = "old";
    ReadReportDescription(Fixture("profile_bad_xml.xml"), description);
    EXPECT_EQ(description, "");
}

TEST(ConfigurationXml, ProfilesTravelWithTheirOwnPrecision)
{
    CSurveyReportDef d = Filled();
    VeskDb::Profile p;
    ReportDefToProfileDetached(p, d);
    // The name is not part of the text. The receiving side keeps its own, as the check on "local
    // name" shows.
    p.Name = "travels beside the text";
    std::string text;
    ProfileToXml(p, text);
    EXPECT_NE(text.find("<FloatPrecision Value=\"3\" />"), std::string::npos);
    // Filled has a description, but a profile's text carries the element with an empty value.
    EXPECT_NE(text.find("<Description Value=\"\" />"), std::string::npos);
    EXPECT_EQ(text.find("ReportNumber"), std::string::npos);
    VeskDb::Profile back;
    back.Name = "local name";
    ASSERT_TRUE(ProfileFromXml(back, text));
    EXPECT_EQ(back.Name, "local name");
    EXPECT_EQ(back.FloatPrecision, 3);
    EXPECT_EQ(back.CustomerName, d.CustomerName);
    // The page format travels through the text as a name and is a number in the profile: "letter"
    // from Filled arrives as 1.
    EXPECT_EQ(back.PageFormat, 1);
    EXPECT_EQ(back.SetpointArray.GetCount(), 1u);
    EXPECT_EQ(back.EquipClassArray.GetCount(), 2u);
}

// Taken from the database fixture for its folder dir_, under which the tests below write their
// files.
class ReportFiles : public veskdb_test::DbTest {};

TEST_F(ReportFiles, SaveLoadAndDescriptionKeepingTheGlobalNotes)
{
    const std::string path = dir_.File("Survey 1.veskrep");
    ASSERT_TRUE(SaveReportFile(Filled(), path));
    EXPECT_FALSE(veskdb_test::FileExists(path + ".part"));
    std::string text;
    WriteConfigurationXml(Filled(), false, text);
    EXPECT_EQ(ReadBytes(path), text);
    std::string description;
    ReadReportDescription(path, description);
    EXPECT_EQ(description, "Survey <A & B>");

    CSurveyReportDef d;
    // Parsing text empties the global notes, but loading a file must leave the caller's in place,
    // so LoadReportFile has to carry them across the parse.
    d.GlobalSetupNotes = {"database note"};
    ASSERT_TRUE(LoadReportFile(d, path));
    EXPECT_EQ(d.ReportNumber, "SAT-1");
    EXPECT_EQ(d.GlobalSetupNotes, std::vector<std::string>{"database note"});
    // Saving does not create a missing folder; it reports the failure.
    EXPECT_FALSE(SaveReportFile(Filled(), dir_.File("missing folder/x.veskrep")));
}

// Saving writes through a temporary file of its own: a file of the user's named like one
// ("<report>.part") is neither written over nor removed, and nothing else is left beside it.
TEST_F(ReportFiles, ASaveLeavesAUsersPartFileAlone)
{
    const std::string path = dir_.File("Survey 2.veskrep");
    {
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // the save begins.
        std::ofstream(path + ".part") << "the user's own";
    }
    ASSERT_TRUE(SaveReportFile(Filled(), path));
    EXPECT_EQ(ReadBytes(path + ".part"), "the user's own");
    // Counts the names that begin with the report's own. Two are expected, the report and the
    // user's file; a third would be a temporary file left behind.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
        if (entry.path().filename().string().rfind("Survey 2.veskrep", 0) == 0) ++files;
    EXPECT_EQ(files, 2u);
}

// A save that runs out of room half-way (a full disk; here a file-size limit, which the program
// turns into an error instead of its end) reports the failure and leaves the report saved before
// whole, with no temporary file beside it.
TEST_F(ReportFiles, ASaveThatRunsOutOfRoomKeepsTheFileBeforeWhole)
{
    const std::string path = dir_.File("Survey 3.veskrep");
    CSurveyReportDef before;
    before.Description = "saved before";
    ASSERT_TRUE(SaveReportFile(before, path));
    const std::string old = ReadBytes(path);

    CSurveyReportDef larger = Filled();
    // 64 KiB of text against the limit of 16 KiB set below makes the write fail after it has
    // begun, not when the file is opened.
    larger.Description = std::string(64 * 1024, 'x');
    // By default this signal ends the process. Ignored, it lets the write that passes the limit
    // fail with an error, which the save can report.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit is lowered. The hard one stays, so the process may raise its limit again
    // without special rights.
    rlimit small = limit;
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = SaveReportFile(larger, path);
    // The limit holds for every file the process writes, so it and the signal handler are put back
    // before the results are checked.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, handler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadBytes(path), old);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
        if (entry.path().filename().string().rfind("Survey 3.veskrep", 0) == 0) ++files;
    EXPECT_EQ(files, 1u);
}

// Any XML parses, but only a survey document may replace the survey: other XML under the report
// extension would reset it to empty defaults.
TEST_F(ReportFiles, OnlySurveyDocumentsAreLoaded)
{
    const std::string sample = std::string(VESK_DATA_SOURCE_DIR_DEFAULT) + "/../samples/Sample survey.veskrep";
    CSurveyReportDef shipped;
    ASSERT_TRUE(LoadReportFile(shipped, sample));
    EXPECT_FALSE(shipped.Description.empty());
    EXPECT_FALSE(shipped.SetpointList.empty());

    // The cases differ in how near they come: another kind of document, a bare root, the right
    // root with only the first two elements, and familiar elements under the wrong root. Turning
    // them all away takes a check of the root's name and of more than its first children.
    const char* const foreign[] = {
        "<?xml version=\"1.0\"?><html><body>x</body></html>",
        "<Configuration/>",
        "<?xml version=\"1.0\"?>\n<Configuration><Version Number=\"1\" /><Description Value=\"d\" /></Configuration>",
        ("<Profile><Version Number=\"1\" /><Description Value=\"d\" /><CustomerName Value=\"\" />"
         "<DataSourceList /><SetpointList /><TcList /></Profile>"),
    };
    for (const char* text : foreign) {
        const std::string path = dir_.File("foreign.veskrep");
        std::ofstream(path, std::ios::binary) << text;
        // Each round starts from a fresh copy of the shipped survey, so damage done by one
        // document cannot hide that of the next.
        CSurveyReportDef d = shipped;
        EXPECT_FALSE(LoadReportFile(d, path)) << text;
        EXPECT_EQ(d.Description, shipped.Description) << text;
        EXPECT_EQ(d.CustomerName, shipped.CustomerName) << text;
        std::string before;
        std::string after;
        // Comparing the written forms covers the fields the text carries without listing them. The
        // plain true or false check keeps two whole documents out of the failure message.
        WriteConfigurationXml(shipped, false, before);
        WriteConfigurationXml(d, false, after);
        EXPECT_TRUE(after == before) << text;
    }
}

}  // namespace

// The shipped sample's retained report, printed again with a next survey due, a result picked by
// hand, landscape pages and three copies: read back, it prints as it did. The elements follow the
// report's others and appear only when they say something, so the sample is written as shipped.
TEST_F(ReportFiles, AReportKeepsItsNextSurveyHandPickedResultOrientationAndCopies)
{
    const std::string sample = std::string(VESK_DATA_SOURCE_DIR_DEFAULT) + "/../samples/Sample survey.veskrep";
    CSurveyReportDef shipped;
    ASSERT_TRUE(LoadReportFile(shipped, sample));
    // Dates before 1972 stand for one that was not set, which covers the 1970 and 1971 defaults
    // alike.
    EXPECT_LT(shipped.SurveyDate.wYear, 1972);
    EXPECT_EQ(shipped.Result, ReportTessel::VeskReportDef::RESULT_AUTO);
    EXPECT_EQ(shipped.Landscape, 0);
    EXPECT_LE(shipped.Copies, 1);
    std::string text;
    WriteConfigurationXml(shipped, false, text);
    // With all four values at their defaults none of the extra elements is written, so the sample
    // comes out byte for byte. Writing a default one would break this.
    EXPECT_TRUE(text == ReadBytes(sample));

    CSurveyReportDef reprinted = shipped;
    reprinted.SurveyDate = SYSTEMTIME{2025, 5, 0, 14, 0, 0, 0, 0};
    reprinted.Result = ReportTessel::VeskReportDef::RESULT_FAIL;
    reprinted.Landscape = 1;
    reprinted.Copies = 3;
    const std::string path = dir_.File("Sample survey reprinted.veskrep");
    ASSERT_TRUE(SaveReportFile(reprinted, path));
    std::vector<std::string> names = RootChildren(ReadBytes(path));
    // The sample's 70 elements plus the four new ones, which must follow in this order behind all
    // the others.
    ASSERT_EQ(names.size(), 74u);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 70, names.end()),
              (std::vector<std::string>{"NextSurveyDue", "SurveyResult", "PageOrientation", "Copies"}));
    CSurveyReportDef back;
    ASSERT_TRUE(LoadReportFile(back, path));
    EXPECT_EQ(back.SurveyDate, reprinted.SurveyDate);
    EXPECT_EQ(back.Result, ReportTessel::VeskReportDef::RESULT_FAIL);
    EXPECT_EQ(back.Landscape, 1);
    EXPECT_EQ(back.Copies, 3);
    std::string again;
    WriteConfigurationXml(back, false, again);
    EXPECT_TRUE(again == ReadBytes(path));

    // Values no report holds read as a reader without the elements assumes, or within range.
    struct Case {
        const char* element;
        int expectedResult;
        int expectedCopies;
        int expectedYear;
    } cases[] = {
        {"<SurveyResult Value=\"7\" />", 0, 0, 1970},
        {"<Copies Value=\"99\" />", 0, 20, 1970},
        {"<Copies Value=\"-3\" />", 0, 1, 1970},
        {"<NextSurveyDue Year=\"1900\" Month=\"1\" Day=\"1\" Hour=\"0\" Minute=\"0\" Second=\"0\" />", 0, 0, 1970},
    };
    for (const Case& c : cases) {
        std::string odd = text;
        // Puts the element last in the sample's text, which has none of the four, so the other two
        // values in each case show what their absence gives.
        odd.insert(odd.rfind("</Configuration>"), std::string("    ") + c.element + "\r\n");
        CSurveyReportDef d;
        ASSERT_TRUE(ParseConfigurationXml(d, odd)) << c.element;
        EXPECT_EQ(d.Result, c.expectedResult) << c.element;
        // Copies that are present are brought into the range 1 to 20, so 99 gives 20 and -3 gives
        // 1. Without the element the value stays 0, which is how the two can be told apart.
        EXPECT_EQ(d.Copies, c.expectedCopies) << c.element;
        // The year 1900 is out of range and falls back to 1970, the same year a document without a
        // next survey gives, so it reads as not set.
        EXPECT_EQ(d.SurveyDate.wYear, c.expectedYear) << c.element;
    }
}
