// Report texts, the output definition and the simple table, front page, header and footer
// elements, built from a small layout and lexicon.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include "Docwright/Builders.h"
#include "Docwright/ReportText.h"
#include "Tessel/PageElements.h"
#include "Tessel/TableElements.h"
#include "Tessel/TextElements.h"
#include "layout_fixture.h"
#include "tolerance.h"

namespace {

using ReportTessel::VeskReportDef;

// Flattens the cells in their stored order. The tables lie row by row, so with n columns the text
// at row r and column c is texts[r * n + c], which the fixed indexes in the tests rely on.
std::vector<std::string> Texts(const ReportTessel::TableData& data)
{
    std::vector<std::string> texts;
    for (const auto& cell : data.Cells) texts.push_back(cell.Text);
    return texts;
}

// A COLORREF holds red in its lowest byte, so 0.128.255 becomes 0x00 + 0x80 shifted by 8 + 0xFF
// shifted by 16 = 0xFF8000. A part above 255 is not cut: 300 is 0x12C and runs into the green
// byte. A leading blank and trailing letters are tolerated, while fewer than three numbers give 0,
// black.
TEST(ReportTextHelpers, ColoursAreRedGreenBlueTexts)
{
    struct Case {
        const char* text;
        COLORREF colour;
    } const cases[] = {
        {"255.0.0", 0x0000FF}, {"0.128.255", 0xFF8000}, {"300.0.0", 0x00012C}, {" 1.2.3x", 0x030201},
        {"12", 0}, {".1.2", 0}, {"1.2", 0}, {"", 0}, {"a.b.c", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Docwright::ParseColor(c.text), c.colour) << c.text;
}

// The folder gets a slash only when it does not already end in a slash or backslash, so an empty
// folder gives a path from the root. Within the typed parts, separators, the characters a Windows
// file name may not hold and control characters each become one underscore, so a part such as
// ../R\1 cannot lead to another folder.
TEST(OutputFileName, NamesTheReportAfterNumberCompanyApplianceAndTime)
{
    // The third field of SYSTEMTIME is the day of the week, so this is the 1st of May, a
    // Wednesday, and not the 3rd. The milliseconds do not appear in the name.
    const SYSTEMTIME now{2024, 5, 3, 1, 13, 45, 10, 500};
    struct Case {
        const char* folder;
        const char* number;
        const char* company;
        const char* appliance;
        const char* path;
    } const cases[] = {
        {"/srv/Reports", "R17", "Furnace Lab", "F-2", "/srv/Reports/Calvane R17 Furnace Lab F-2 2024-05-01 13-45-10.pdf"},
        {"/srv/Reports/", "", "Furnace Lab", "F-2", "/srv/Reports/Calvane Furnace Lab F-2 2024-05-01 13-45-10.pdf"},
        {"C:\\Reports\\", "R17", "", "F-2", "C:\\Reports\\Calvane R17 F-2 2024-05-01 13-45-10.pdf"},
        // Parts not typed yet take no blank of their own.
        {"/srv/", "", "", "F-2", "/srv/Calvane F-2 2024-05-01 13-45-10.pdf"},
        {"/srv/", "", "Furnace Lab", "", "/srv/Calvane Furnace Lab 2024-05-01 13-45-10.pdf"},
        {"/srv/", "", "", "", "/srv/Calvane 2024-05-01 13-45-10.pdf"},
        {"/srv/", "R17", "", "", "/srv/Calvane R17 2024-05-01 13-45-10.pdf"},
        {"", "R1", "A/B", "x", "/Calvane R1 A_B x 2024-05-01 13-45-10.pdf"},
        {"out", "../R\\1", "Lab: \"Hot\" <1>|*?", "Oven\n1\x7f", "out/Calvane .._R_1 Lab_ _Hot_ _1____ Oven_1_ 2024-05-01 13-45-10.pdf"},
    };
    for (const Case& c : cases) EXPECT_EQ(Docwright::ReportFileName(c.folder, c.number, c.company, c.appliance, now), c.path);
}

// The number, company and appliance id are typed freely; a name longer than a file system takes
// lost the report when it was written, after the whole survey was read and computed. The longest of
// them are cut between characters to an equal share of the room, so the name takes 255 bytes at
// most and the whole path a path's 4095.
TEST(OutputFileName, LongPartsAreCutSoTheNameFits)
{
    const SYSTEMTIME now{2024, 5, 3, 1, 13, 45, 10, 500};
    // 24 bytes with its leading blank and the extension. This part is kept whole in each case, and
    // the typed parts share what is left.
    const std::string time = " 2024-05-01 13-45-10.pdf";
    std::string e;  // 107 two-byte characters, and the first byte of one more at 215 bytes
    for (int i = 0; i < 200; ++i) e += "\xc3\xa9";
    std::string deep = "/";  // a folder of 4001 bytes, no part of it longer than a name may be
    for (int i = 0; i < 40; ++i) deep += std::string(99, 'd') + "/";
    // The expected lengths follow from 255 bytes. With R17 and F-2, 12 + 4 + 24 are taken and 215
    // remain for the company. Three long parts leave 255 - 8 - 2 - 24 = 221, which is 73 each with
    // 2 bytes unused. Under the deep folder the path's limit is the tighter one: 4095 - 4001 = 94
    // bytes for the name, less 40 leaves 54.
    const struct {
        const char* what;
        std::string folder;
        std::string number;
        std::string company;
        std::string appliance;
        std::string name;  // after the folder
    } cases[] = {
        {"a long company", "/srv/", "R17", std::string(300, 'W'), "F-2",
         "Calvane R17 " + std::string(215, 'W') + " F-2" + time},
        {"all three long", "/srv/", std::string(300, 'N'), std::string(300, 'C'), std::string(300, 'A'),
         "Calvane " + std::string(73, 'N') + " " + std::string(73, 'C') + " " + std::string(73, 'A') + time},
        {"no number", "/srv/", "", std::string(300, 'W'), "F-2", "Calvane " + std::string(219, 'W') + " F-2" + time},
        {"cut between characters", "/srv/", "R17", e, "F-2", "Calvane R17 " + e.substr(0, 214) + " F-2" + time},
        {"a deep folder", deep, "R17", std::string(300, 'W'), "F-2",
         "Calvane R17 " + std::string(54, 'W') + " F-2" + time},
        {"names that fit stay whole", "/srv/", "R17", std::string(100, 'W'), std::string(100, 'A'),
         "Calvane R17 " + std::string(100, 'W') + " " + std::string(100, 'A') + time},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Docwright::ReportFileName(c.folder, c.number, c.company, c.appliance, now);
        EXPECT_EQ(path, c.folder + c.name);
        // Measured without the folder, because a file system's limit on a name applies to the last
        // component alone.
        EXPECT_LE(path.size() - c.folder.size(), 255U);
        EXPECT_LE(path.size(), 4095U);
    }
}

using ReportElementsTest = docwright_test::LayoutTest;

// The name is stamped to the second, so a second report within that second would take the
// first one's name: the file of the earlier report is kept, and the new one numbered beside it.
TEST_F(ReportElementsTest, APdfNameAnEarlierReportHoldsIsNotTakenAgain)
{
    namespace fs = std::filesystem;
    const fs::path reports = Folder() / "reports";
    def.PdfFilePath = reports.string();
    def.ReportNumber = "R17";
    def.CompanyName = "Furnace Lab";
    def.ApplianceId = "F-2";
    def.PageFormatName = "A4";
    const SYSTEMTIME now{2024, 5, 3, 1, 13, 45, 10, 0};
    const std::string stem = "Calvane R17 Furnace Lab F-2 2024-05-01 13-45-10";
    const struct {
        const char* what;
        // A name ending in a slash is made as a folder, any other as a file.
        std::vector<std::string> there;  // names in the folder before the report is named
        std::string expected;
        // 1 stands for the plain name without a number; the names handed out later must go on from
        // here.
        int number;  // the expected name's
    } cases[] = {
        {"a free name", {}, stem + ".pdf", 1},
        {"a report of that second", {stem + ".pdf"}, stem + " (2).pdf", 2},
        {"two of that second", {stem + ".pdf", stem + " (2).pdf"}, stem + " (3).pdf", 3},
        {"the first of that second gone since", {stem + " (2).pdf"}, stem + ".pdf", 1},
        {"a folder of that name", {stem + ".pdf/"}, stem + " (2).pdf", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, or files from the case before would shift the
        // expected number.
        fs::remove_all(reports);
        fs::create_directories(reports);
        for (const std::string& name : c.there) {
            // A folder occupies the name as much as a file does, so the check has to be for
            // anything of that name, not for regular files only.
            if (name.back() == '/') fs::create_directories(reports / name);
            else std::ofstream(reports / name) << "earlier report";
        }
        // The lowest free name is chosen, not the one after the highest: with only number 2
        // present, the plain name is taken again.
        ASSERT_EQ(Docwright::CreateOutputDef(&document, &def, now), Docwright::CALC_OK);
        ReportTessel::OutputDef out;
        ASSERT_EQ(document.GetOutputDef(&out), 0);
        EXPECT_EQ(out.PdfPath, (reports / c.expected).string());
        EXPECT_EQ(def.OutputFileName, out.PdfPath);  // the upload sends the file actually named
        // Another program may take the name before the PDF is in place: the numbers after it.
        const std::function<std::string()> next = document.PdfNameWhenTaken();
        // Calling an empty std::function would throw, so its presence is checked before the loop.
        ASSERT_TRUE(next);
        // Two calls in a row show that the function remembers its count. It only counts and does
        // not look into the folder: in the case where just number 2 exists, the plain name is
        // chosen, yet the first call still returns number 2.
        for (int number = c.number + 1; number <= c.number + 2; ++number)
            EXPECT_EQ(next(), (reports / (stem + " (" + std::to_string(number) + ").pdf")).string());
    }
    fs::remove_all(reports);
}

// A long name an earlier report of the same second holds: the numbered name fits as well.
TEST_F(ReportElementsTest, ANumberedNameOfLongPartsFitsToo)
{
    namespace fs = std::filesystem;
    const fs::path reports = Folder() / "long";
    fs::remove_all(reports);
    fs::create_directories(reports);
    // Given with its trailing slash here, and without one in the test before; both forms must lead
    // to the same kind of path.
    def.PdfFilePath = reports.string() + "/";
    def.ReportNumber = "R17";
    def.CompanyName = std::string(300, 'W');
    def.ApplianceId = "F-2";
    def.PageFormatName = "A4";
    const SYSTEMTIME now{2024, 5, 3, 1, 13, 45, 10, 0};
    // Exactly 255 bytes: 12 for the start, 215 for the company, 4 for the appliance and 24 for
    // time and extension. There is no room left to append a number.
    const fs::path first = reports / ("Calvane R17 " + std::string(215, 'W') + " F-2 2024-05-01 13-45-10.pdf");
    // The temporary stream is closed at the end of this statement, so the file is in place before
    // the report is named. If the file system refused the name, the stream would test false and
    // end the test here.
    ASSERT_TRUE(std::ofstream(first) << "earlier report");
    ASSERT_EQ(Docwright::CreateOutputDef(&document, &def, now), Docwright::CALC_OK);
    ReportTessel::OutputDef out;
    ASSERT_EQ(document.GetOutputDef(&out), 0);
    // The number's 4 bytes, blank included, come out of the company, 215 - 4 = 211, so the name is
    // 255 bytes again. Had the number been appended after cutting, it would be 259.
    const fs::path second = reports / ("Calvane R17 " + std::string(211, 'W') + " F-2 2024-05-01 13-45-10 (2).pdf");
    EXPECT_EQ(out.PdfPath, second.string());
    // Opening the file tests the name against the real file system and not just against the string
    // expected above.
    EXPECT_TRUE(std::ofstream(out.PdfPath) << "new report") << "the numbered name is taken by the file system";
    fs::remove_all(reports);
}

// A key the lexicon lacks comes back with a dollar sign before it, so a gap shows in the report
// instead of vanishing. An empty key stays empty and gets no sign.
TEST_F(ReportElementsTest, ReportTextsComeFromTheLexicon)
{
    EXPECT_EQ(Docwright::TranslateReportText("SP"), "SP");
    EXPECT_EQ(Docwright::TranslateReportText("Dimension.Missing"), "$Dimension.Missing");
    EXPECT_EQ(Docwright::TranslateReportText(""), "");
    // The unit is filled in when the text is translated, so a change of format shows at once in
    // the next call. The setting belongs to the process-wide instance and is put back below,
    // because other tests expect Celsius in their titles.
    Localization::GetInst()->SetTemperatureFormat(Localization::kFahrenheit);
    EXPECT_EQ(Docwright::TranslateReportText("Offset.Unit"), std::string("Offset ") + Localization::kFahrenheit);
    Localization::GetInst()->SetTemperatureFormat(Localization::kCelsius);
}

// Labels number from 1; a received profile may carry any sequence number, the largest int too.
TEST_F(ReportElementsTest, LabelsNumberFromOneForEverySequenceNumber)
{
    VeskReportDef::Thermocouple tc;
    tc.Type = VeskReportDef::Thermocouple::TYPE_NORMAL;
    VeskReportDef::Setpoint setpoint;
    // The largest int needs its 1 added in a wider type, or the sum would overflow. The smallest
    // is written as a subtraction because 2147483648 does not fit an int before the minus is
    // applied.
    const std::pair<int, std::string> cases[] = {
        {0, "1"}, {7, "8"}, {-1, "0"}, {2147483647, "2147483648"}, {-2147483647 - 1, "-2147483647"}};
    for (const auto& [sequence, shown] : cases) {
        tc.SequenceNumber = sequence;
        setpoint.SequenceNumber = sequence;
        EXPECT_EQ(Docwright::TcLabel(tc), "TC" + shown) << sequence;
        EXPECT_EQ(Docwright::SetpointLabel(setpoint), "SP" + shown) << sequence;
    }
}

// The page values come from the fixture's layout rows, while targets, content and copies are
// passed on from the definition unchanged.
TEST_F(ReportElementsTest, OutputDefinitionFollowsPageParametersAndOrientation)
{
    def.PdfFilePath = "/srv/Reports";
    def.ReportNumber = "R17";
    def.CompanyName = "Furnace Lab";
    def.ApplianceId = "F-2";
    def.PageFormatName = "A4";
    def.ReportTargets = 3;
    def.ReportContent = 0x46;
    def.Copies = 2;
    const SYSTEMTIME now{2024, 5, 3, 1, 13, 45, 10, 0};
    ASSERT_EQ(Docwright::CreateOutputDef(&document, &def, now), Docwright::CALC_OK);
    ReportTessel::OutputDef out;
    ASSERT_EQ(document.GetOutputDef(&out), 0);
    EXPECT_EQ(out.PdfPath, "/srv/Reports/Calvane R17 Furnace Lab F-2 2024-05-01 13-45-10.pdf");
    // The builder also writes the chosen path back into the definition, so def is an output here
    // as well as an input.
    EXPECT_EQ(def.OutputFileName, out.PdfPath);
    EXPECT_EQ(out.Width, 210.0);
    EXPECT_EQ(out.Height, 297.0);
    EXPECT_EQ(out.MarginLeft, 10.0);
    EXPECT_EQ(out.MarginRight, 20.0);
    EXPECT_EQ(out.HeaderHeight, 35.0);
    EXPECT_EQ(out.FooterHeight, 20.0);
    EXPECT_EQ(out.HeaderBottomMargin, 5.0);
    EXPECT_EQ(out.ObjSpacing, 5.0);
    EXPECT_EQ(out.ReportTargets, 3);
    EXPECT_EQ(out.ReportContent, 0x46);
    EXPECT_EQ(out.Copies, 2);

    // The second call on the same document replaces its output definition, and landscape exchanges
    // the width and the height.
    def.Landscape = 1;
    ASSERT_EQ(Docwright::CreateOutputDef(&document, &def, now), Docwright::CALC_OK);
    ASSERT_EQ(document.GetOutputDef(&out), 0);
    EXPECT_EQ(out.Landscape, 1);
    EXPECT_EQ(out.Width, 297.0);
    EXPECT_EQ(out.Height, 210.0);

    // Another paper takes its own row, so the layout fits the PDF's page; an unknown one, A4's.
    const struct {
        // Both spellings of letter must find the same paper, so the lookup ignores case. A5 has no
        // row in this layout and ends up with 210 by 297.
        const char* format;
        int landscape;
        double width, height;
    } papers[] = {{"letter", 0, 215.9, 279.4}, {"Letter", 1, 279.4, 215.9}, {"A5", 0, 210.0, 297.0},
                  {"A5", 1, 297.0, 210.0}};
    for (const auto& paper : papers) {
        SCOPED_TRACE(std::string(paper.format) + (paper.landscape != 0 ? " landscape" : " portrait"));
        def.PageFormatName = paper.format;
        def.Landscape = paper.landscape;
        ASSERT_EQ(Docwright::CreateOutputDef(&document, &def, now), Docwright::CALC_OK);
        ASSERT_EQ(document.GetOutputDef(&out), 0);
        EXPECT_EQ(out.Width, paper.width);
        EXPECT_EQ(out.Height, paper.height);
    }
}

// A layout row goes through three steps in this order: it is read by its key, its references are
// bound, and only then is it converted into the document's type.
TEST_F(ReportElementsTest, LayoutStylesConvertFieldByField)
{
    VeskDb::VeTextParam style;
    ASSERT_EQ(VeskDb::DbGetVeTextParam(&style, 2), 0);
    ASSERT_EQ(VeskDb::DbBindVeTextParam(&style), 0);
    ReportTessel::TextParamDef out;
    Docwright::ToTextParamDef(&out, &style);
    EXPECT_EQ(out.lfHeight, -11);
    EXPECT_EQ(out.lfWeight, 700);
    EXPECT_EQ(out.lfPitchAndFamily, 34);
    EXPECT_EQ(out.FaceName(), "Arial");
    EXPECT_EQ(out.UseBgColor, 1);
    EXPECT_EQ(out.BgColor, 0xC0C0C0);
    EXPECT_EQ(out.Align, 1);
    EXPECT_EQ(out.UseWordBreak, 1);
    // The same object, still filled from above, is converted again from a null style. Equality
    // with a new one shows that every field is reset and none keeps its old value.
    Docwright::ToTextParamDef(&out, nullptr);
    EXPECT_EQ(out, ReportTessel::TextParamDef());

    VeskDb::VeBlockTable block;
    ASSERT_EQ(VeskDb::DbGetVeBlockTableByElem(&block, 210), 0);
    ASSERT_EQ(VeskDb::DbBindVeBlockTable(&block), 0);
    ReportTessel::BlockTableConfig config;
    Docwright::ToBlockTableConfig(&config, block);
    ASSERT_EQ(config.Titles.size(), 1u);
    EXPECT_EQ(config.Titles[0].Text, "Summary");
    EXPECT_EQ(config.LineHeight, 4.25);
    EXPECT_EQ(config.Block.ColumnCount, 4);
    EXPECT_EQ(config.Block.HeaderRowCount, 2);
    EXPECT_EQ(config.Block.HeaderColumnCount, 1);
    ASSERT_EQ(config.Block.HeaderCells.size(), 2u);
    EXPECT_EQ(config.Block.HeaderCells[0].Text, "Setpoint");
    // The lexicon has no text for this key, so the header keeps the marked key.
    EXPECT_EQ(config.Block.HeaderCells[1].Text, "$Summary.Min");
    EXPECT_EQ(config.Block.HeaderCells[1].PositionX, 2);
    EXPECT_EQ(config.Block.HeaderCells[1].PositionY, 1);
    ASSERT_EQ(config.Block.CellUnions.size(), 1u);
    EXPECT_EQ(config.Block.CellUnions[0], ReportTessel::BlockHeaderCellUnion(1, 0, 3, 0));
}

// Sorting goes by character code, so capitals come before small letters: A, B, a. Each row has
// five cells, class, lower and upper temperature, lower and upper tolerance, so the rows begin at
// 0, 5 and 10.
TEST_F(ReportElementsTest, EquipmentClassesSortByClassWithNoLimitTexts)
{
    const double none = VeskReportDef::TemperatureRange::NO_LIMIT;
    // The tolerances are given here with the upper one first, while the table shows the lower one
    // first. That is why the missing last value of class a is expected at index 13 and not at 14.
    def.TemperatureRangeList = {{100.0, 200.0, "B", 5.0, -5.0}, {none, 300.0, "a", 10.0, none}, {0.0, none, "A", 1.0, -1.0}};
    ASSERT_EQ(Docwright::CreateEquipmentClass(&document, &def), Docwright::CALC_OK);
    const auto* table = Stored<ReportTessel::EquipmentClass>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Data.RowCount, 3);
    const std::vector<std::string> texts = Texts(table->Data);
    ASSERT_EQ(texts.size(), 15u);
    EXPECT_EQ(texts[0], "A");
    EXPECT_EQ(texts[5], "B");
    EXPECT_EQ(texts[10], "a");
    EXPECT_EQ(texts[11], "No limit");
    EXPECT_EQ(texts[13], "No limit");
    EXPECT_NE(texts[2], "No limit");  // an upper limit is always a number
    EXPECT_EQ(texts[6], "100.0");
    ASSERT_EQ(table->Config.ColumnHeaders.size(), 2u);
    EXPECT_EQ(table->Config.ColumnHeaders[0].Text, "Class");
    EXPECT_EQ(table->Config.Titles[0].Text, "Classes");
    EXPECT_EQ(table->Config.LineMinHeight, 4.5);
    EXPECT_EQ(table->Data.Cells[0].UseTextParam, 1);
    // The cells carry the table's own text style, so the style of the layout row reaches each of
    // them and not just the headers.
    EXPECT_EQ(table->Data.Cells[0].TextParam, table->Config.TextParam);
}

TEST_F(ReportElementsTest, SetpointRowsAndTheUnitInTheTitle)
{
    // Sequence number 2 is shown as SP3. The upper tolerance stands before the lower one here, and
    // the other way round in the row.
    def.SetpointList = {{2, "", 850.0, 10.0, -10.0}};
    ASSERT_EQ(Docwright::CreateSetpointTolerance(&document, &def), Docwright::CALC_OK);
    const auto* table = Stored<ReportTessel::SetpointTolerance>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Texts(table->Data), (std::vector<std::string>{"SP3", "850.0", "-10.0", "10.0"}));
    // The builder appends the current unit to the first title, which is why a table without any
    // title cannot be made.
    EXPECT_EQ(table->Config.Titles[0].Text, std::string("Setpoints, ") + Localization::kCelsius);

    // A controller-offset layout without title: the creation cannot go on.
    const std::string data = (Folder() / "vesk.data").string();
    // Moves the title row to a table id other than the controller offset's, so the layout is still
    // read without error but yields no title.
    docwright_test::RunSql(data, "UPDATE VeTableTitle SET FK_TableId = 98 WHERE PK_Id = 90;");
    def.ControllerOffsetList = {{"Zone 1", 1.5, -0.5}};
    EXPECT_EQ(Docwright::CreateControllerOffset(&document, &def), Docwright::CALC_FAILED);
    // A failed creation must leave no half-made element in the document.
    EXPECT_EQ(Stored<ReportTessel::ControllerOffset>(), nullptr);
    docwright_test::RunSql(data, "UPDATE VeTableTitle SET FK_TableId = 3 WHERE PK_Id = 90;");
    // With the title row back, the same definition succeeds, so the failure above came from the
    // missing title alone.
    ASSERT_EQ(Docwright::CreateControllerOffset(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(Stored<ReportTessel::ControllerOffset>()->Config.Titles.at(0).Text, std::string("Offsets, ") + Localization::kCelsius);
}

TEST_F(ReportElementsTest, CylinderDimensionsAtThreeDecimalsAndThePrecisionIsBack)
{
    // Type 1 is a cylinder: Size1 is the diameter and Size2 the height, so the volume is pi * 1 *
    // 1 * 3 = 9.425. Size3 is set to 99 to show that it is ignored; its label and value stay empty
    // but keep their place in the table.
    def.ApplianceType = 1;
    def.Size1 = 2.0;
    def.Size2 = 3.0;
    def.Size3 = 99.0;
    Localization::GetInst()->SetFloatPrecision(1);
    ASSERT_EQ(Docwright::CreateDimension(&document, &def), Docwright::CALC_OK);
    // The table shows three decimals although the process-wide setting is 1, and that setting must
    // read 1 again afterwards.
    EXPECT_EQ(Localization::GetInst()->GetFloatPrecision(), 1);
    const auto* table = Stored<ReportTessel::Dimension>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(Texts(table->Data), (std::vector<std::string>{"Diameter(m)", "2.000", "Height(m)", "3.000", "", "",
                                                             "Volume(m3)", "9.425"}));

    // Type 0 is a box, 1 * 2 * 3 = 6. The unknown type 5 is labelled like a cylinder but gets the
    // volume 0, because no formula applies to it.
    struct Case {
        int type;
        std::string volume;
    } const cases[] = {{0, "6.000"}, {5, "0.000"}};
    def.Size1 = 1.0;
    def.Size2 = 2.0;
    def.Size3 = 3.0;
    for (const Case& c : cases) {
        def.ApplianceType = c.type;
        ASSERT_EQ(Docwright::CreateDimension(&document, &def), Docwright::CALC_OK);
        const auto texts = Texts(Stored<ReportTessel::Dimension>()->Data);
        EXPECT_EQ(texts.back(), c.volume);
        EXPECT_EQ(texts[0], c.type == 0 ? "Width(m)" : "Diameter(m)");
        EXPECT_EQ(texts[4], c.type == 0 ? "Depth(m)" : "");
    }

    // A failing layout read leaves the precision as it was too.
    const std::string data = (Folder() / "vesk.data").string();
    // Renaming the table makes the layout query itself fail, unlike a missing row, which gives a
    // bare table.
    docwright_test::RunSql(data, "ALTER TABLE VeTable RENAME TO VeTableAway;");
    EXPECT_EQ(Docwright::CreateDimension(&document, &def), 8);
    EXPECT_EQ(Localization::GetInst()->GetFloatPrecision(), 1);
    // Put back because later tests may read the same database.
    docwright_test::RunSql(data, "ALTER TABLE VeTableAway RENAME TO VeTable;");
}

// The report is made on a worker thread while the window formats numbers with the process-wide
// precision: the dimensions' three decimals must never show there, not even for a moment.
TEST_F(ReportElementsTest, DimensionsLeaveTheProcessWidePrecisionAloneWhileTheyAreMade)
{
    def.ApplianceType = 0;
    def.Size1 = 1.0;
    def.Size2 = 2.0;
    def.Size3 = 3.0;
    Localization::GetInst()->SetFloatPrecision(1);
    std::atomic<bool> watching{false};
    std::atomic<bool> done{false};
    // Starts at the expected precision. The watcher stops at the first different value, so a wrong
    // one stays recorded until the check at the end instead of being overwritten by a later
    // correct reading.
    std::atomic<int> seen{1};
    std::thread window([&] {
        // Tells the main thread that the watcher is running. Without the wait for it, the
        // creations could be over before the first look.
        watching = true;
        while (!done && seen == 1) seen = Localization::GetInst()->GetFloatPrecision();
    });
    while (!watching) std::this_thread::yield();
    // Each creation reads its layout from the database: the watcher has every chance to look.
    for (int i = 0; i < 40 && seen == 1; ++i) {
        // The text must show three decimals while the watcher sees 1, so the builder has to carry
        // its precision separately from the shared setting.
        ASSERT_EQ(Docwright::CreateDimension(&document, &def), Docwright::CALC_OK);
        EXPECT_EQ(Texts(Stored<ReportTessel::Dimension>()->Data).back(), "6.000");
    }
    done = true;
    // Joined before the result is read, and before the atomics leave scope, since the thread holds
    // references to them.
    window.join();
    EXPECT_EQ(seen.load(), 1);
    // Ordinary formatting still uses one decimal after all the creations: 0.667 becomes 0.7.
    std::string number;
    Localization::GetInst()->ToString(number, 2.0 / 3.0);
    EXPECT_EQ(number, "0.7");
}

TEST_F(ReportElementsTest, ListTablesFollowTheDefinition)
{
    def.TestInstrument.Model = "DL-8";
    def.TestInstrument.Serial = "S1";
    def.TestInstrument.CalibrationCert = "C9";
    ASSERT_EQ(Docwright::CreateTestInstrument(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(Texts(Stored<ReportTessel::TestInstrument>()->Data),
              (std::vector<std::string>{"Recorder", "DL-8", "S1", "C9", ""}));

    // The type keeps its default, which must give the label TC. The control thermocouple below
    // gets CTC, numbered from the same sequence.
    VeskReportDef::Thermocouple survey;
    survey.SequenceNumber = 0;
    survey.Serial = "A";
    VeskReportDef::Thermocouple control;
    control.Type = VeskReportDef::Thermocouple::TYPE_CONTROL;
    control.SequenceNumber = 1;
    control.Serial = "B";
    control.PositionComment = "Door";
    def.TcList = {survey, control};
    ASSERT_EQ(Docwright::CreateTcSerial(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(Texts(Stored<ReportTessel::TcSerial>()->Data), (std::vector<std::string>{"TC1", "A", "CTC2", "B"}));
    ASSERT_EQ(Docwright::CreateLocationComment(&document, &def), Docwright::CALC_OK);
    // Only a thermocouple with a comment gets a row, so the survey one is missing here though it
    // has a row in the serial table.
    EXPECT_EQ(Stored<ReportTessel::LocationComment>()->Data.RowCount, 1);
    EXPECT_EQ(Texts(Stored<ReportTessel::LocationComment>()->Data), (std::vector<std::string>{"CTC2", "Door"}));

    VeskReportDef::ApplianceInstrument calibrated;
    calibrated.Model = "PLC";
    calibrated.CalibrationDate = SYSTEMTIME{2024, 3, 4, 14, 0, 0, 0, 0};
    // Its calibration date is left unset on purpose. Each instrument takes four cells, with the
    // date last, so the two dates are at 3 and 7.
    VeskReportDef::ApplianceInstrument uncalibrated;
    uncalibrated.Model = "Chart";
    def.ApplianceInstrumentList = {calibrated, uncalibrated};
    def.EngineerCommentList = {"Door seal replaced"};
    ASSERT_EQ(Docwright::CreateApplianceInstrumentation(&document, &def), Docwright::CALC_OK);
    const auto instruments = Texts(Stored<ReportTessel::ApplianceInstrumentation>()->Data);
    ASSERT_EQ(instruments.size(), 8u);
    EXPECT_EQ(instruments[0], "PLC");
    EXPECT_EQ(instruments[3], Docwright::DateToText(calibrated.CalibrationDate));
    // The comparison before would also hold if both sides were empty, so the text is checked on
    // its own.
    EXPECT_FALSE(instruments[3].empty());
    EXPECT_EQ(instruments[7], "");  // no calibration date
    ASSERT_EQ(Docwright::CreateEngineerComment(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(Texts(Stored<ReportTessel::EngineerComment>()->Data), std::vector<std::string>{"Door seal replaced"});

    // A table without a layout row is built bare, with no titles and zero heights.
    def.SetupNoteList = {"one", "two"};
    ASSERT_EQ(Docwright::CreateSetupNote(&document, &def), Docwright::CALC_OK);
    const auto* notes = Stored<ReportTessel::SetupNote>();
    EXPECT_TRUE(notes->Config.Titles.empty());
    EXPECT_EQ(notes->Data.RowCount, 2);
}

TEST_F(ReportElementsTest, FootersAndPageNumber)
{
    def.FooterLeft = "Site";
    def.CompanyName = "Lab";
    // The placeholder is replaced wherever it stands within the text, here between brackets. The
    // three fields are joined by line breaks.
    def.CompanyAddress = "Road 1 ($Version)";
    ASSERT_EQ(Docwright::CreatePageFooterLeft(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(Stored<ReportTessel::PageFooterLeft>()->Text, "Site\nLab\nRoad 1 (2.0.7695.0430)");
    EXPECT_EQ(Stored<ReportTessel::PageFooterLeft>()->TextParam.lfHeight, -11);

    ASSERT_EQ(Docwright::CreatePageFooterCenter(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(Stored<ReportTessel::PageFooterCenter>()->Text, "Page");
    ASSERT_EQ(Docwright::CreatePageNumber(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(Stored<ReportTessel::PageNumber>()->Text, "Page ");

    // Any value other than 0 counts as a correction in use, so 7, -1 and 5 select the same texts
    // as 1. The two flags together choose one of four texts.
    struct Case {
        int tc;
        int instrument;
        const char* text;
    } const cases[] = {{0, 0, "No corrections"},       {1, 0, "TC corrections"},  {0, 1, "Instrument corrections"},
                       {1, 1, "All corrections"},      {7, 0, "TC corrections"},  {-1, 5, "All corrections"}};
    for (const Case& c : cases) {
        def.UseTcCorrection = c.tc;
        def.UseInstrumentCorrection = c.instrument;
        ASSERT_EQ(Docwright::CreatePageFooterRight(&document, &def), Docwright::CALC_OK);
        EXPECT_EQ(Stored<ReportTessel::PageFooterRight>()->Text, c.text) << c.tc << ", " << c.instrument;
    }

    // Without any right-footer text row the creation cannot go on.
    const std::string data = (Folder() / "vesk.data").string();
    // The copy has the same columns but no rows, as its condition is never true. The query
    // therefore succeeds and finds nothing, which is the case meant here, not a failing read.
    docwright_test::RunSql(data, "ALTER TABLE VeFooterRightText RENAME TO FooterTextAway;"
                                 "CREATE TABLE VeFooterRightText AS SELECT * FROM FooterTextAway WHERE 0;");
    // A new document, because the other still holds the right footer made in the loop and would
    // hide whether the failed call stored anything.
    ReportTessel::ReportDocument other;
    EXPECT_EQ(Docwright::CreatePageFooterRight(&other, &def), Docwright::CALC_FAILED);
    EXPECT_EQ(other.GetElementCount(), 0u);
    // The empty copy must go first, or its name would block renaming the real table back.
    docwright_test::RunSql(data, "DROP TABLE VeFooterRightText; ALTER TABLE FooterTextAway RENAME TO VeFooterRightText;");
}

TEST_F(ReportElementsTest, FrontPageElements)
{
    def.CompanyInfo1 = "Brauvik Heat Treatment";
    def.CompanyInfo2 = "Line 2";
    def.ProfileName = "Standard";
    // The first field gives the place, 0 for the front page and 1 for the page header, and the
    // second whether the logo is enabled. The header's entry comes first to show that the choice
    // goes by place and not by position in the list.
    def.LogoList = {{1, 1, "header.png"}, {0, 1, "front.png"}};
    ASSERT_EQ(Docwright::CreateFrontPageLogo(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(Stored<ReportTessel::FrontPageLogo>()->Path, "front.png");
    EXPECT_EQ(Stored<ReportTessel::FrontPageLogo>()->Height, 30.0);

    ASSERT_EQ(Docwright::CreateFrontPageTitleList(&document, &def), Docwright::CALC_OK);
    // One line for each company text, numbered from 0 in the order of the definition.
    const auto& titles = Stored<ReportTessel::FrontPageTitleList>()->Lines;
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0].Text, "Brauvik Heat Treatment");
    EXPECT_EQ(titles[0].LineHeight, 9.0);
    EXPECT_EQ(titles[1].SequenceNumber, 1);

    ASSERT_EQ(Docwright::CreateFrontPageReportName(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(Stored<ReportTessel::FrontPageReportName>()->Text, "Temperature Uniformity Survey");
    EXPECT_EQ(Stored<ReportTessel::FrontPageReportName>()->Height, 14.0);

    def.ApprovalInfo = "Approved by the lab";
    ASSERT_EQ(Docwright::CreateApprovalInfo(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(Stored<ReportTessel::ApprovalInfo>()->Text, "Approved by the lab");
    ASSERT_EQ(Docwright::CreateApproval(&document, &def), Docwright::CALC_OK);
    const auto* approval = Stored<ReportTessel::Approval>();
    EXPECT_EQ(approval->Text, "Approved");
    EXPECT_EQ(approval->BorderColor, 0xFF8000);
    EXPECT_EQ(approval->UseBorder, 1);

    // A disabled front-page logo: an element without height or path; none at all without entry.
    def.LogoList = {{0, 0, "front.png"}};
    // The new element replaces the enabled one stored earlier, so the path and height checked next
    // are those of the disabled logo.
    ASSERT_EQ(Docwright::CreateFrontPageLogo(&document, &def), Docwright::CALC_OK);
    EXPECT_EQ(Stored<ReportTessel::FrontPageLogo>()->Path, "");
    EXPECT_EQ(Stored<ReportTessel::FrontPageLogo>()->Height, 0.0);
    // The other document already has a front-page logo, so only an empty one can show that nothing
    // is added.
    ReportTessel::ReportDocument empty;
    def.LogoList.clear();
    ASSERT_EQ(Docwright::CreateFrontPageLogo(&empty, &def), Docwright::CALC_OK);
    EXPECT_EQ(empty.GetElementCount(), 0u);
}

// Header lines are matched to report values by their sequence number, and the value comes from the
// definition while the name comes from the layout.
TEST_F(ReportElementsTest, PageHeaderShowsTheLinesItKnows)
{
    def.ProfileName = "Standard";
    def.ReportNumber = "R17";
    def.ApplianceId = "F-2";
    def.LogoList = {{1, 1, "header.png"}};
    ASSERT_EQ(Docwright::CreatePageHeader(&document, &def), Docwright::CALC_OK);
    const auto* header = Stored<ReportTessel::PageHeader>();
    EXPECT_EQ(header->ReportName, "Temperature Uniformity Survey");
    EXPECT_EQ(header->LogoPath, "header.png");
    EXPECT_EQ(header->LogoEnabled, 1);
    EXPECT_EQ(header->ReportNameHeight, 12.0);
    ASSERT_EQ(header->Lines.size(), 2u);  // the line with sequence number 7 is left out
    EXPECT_EQ(header->Lines[0].Name, "Report No.");
    EXPECT_EQ(header->Lines[0].Value, "R17");
    EXPECT_EQ(header->Lines[1].Value, "F-2");
}

TEST_F(ReportElementsTest, FrontPageInformationByLineKind)
{
    def.DataSource1.InstrumentName = "Oven";
    def.DataSource1.GroupName = "Zone A";
    // The colours are COLORREF values with red lowest: green for a pass, red for a fail and blue
    // for a result still open.
    struct Case {
        int result;
        const char* text;
        int colour;
    } const cases[] = {{VeskReportDef::RESULT_PASS, "Pass", 0x008000},
                       {VeskReportDef::RESULT_FAIL, "Fail", 0x0000FF},
                       {VeskReportDef::RESULT_TO_BE_DETERMINED, "To be determined", 0xFF0000}};
    for (const Case& c : cases) {
        def.Result = c.result;
        ASSERT_EQ(Docwright::CreateFrontPageInfo(&document, &def), Docwright::CALC_OK);
        // Fetched anew in each round, since every creation stores a new element and a reference to
        // the old one's blocks must not be used again.
        const auto& blocks = Stored<ReportTessel::FrontPageInfo>()->Blocks;
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].BorderColor, 0xFF8000);
        EXPECT_EQ(blocks[0].BorderIndentRight, 4.0);
        ASSERT_EQ(blocks[0].Lines.size(), 4u);
        // The instrument and the group of the data source are joined with a colon between blanks.
        EXPECT_EQ(blocks[0].Lines[0].Value, "Oven : Zone A");
        EXPECT_EQ(blocks[0].Lines[1].Value, c.text);
        EXPECT_EQ(blocks[0].Lines[1].ValueTextParam.FgColor, c.colour);
        EXPECT_EQ(blocks[0].Lines[2].Value, "");  // a report end not set stays empty
        EXPECT_EQ(blocks[0].Lines[3].Value, "");  // an unknown kind
    }
}

// The shipped template less the layout rows of the setup-note and controller-offset tables, as a
// user's edited template may be; the shipped lexicon.
class ShippedLayoutWithoutTwoTables : public docwright_test::LayoutTest {
protected:
    // Hides the base fixture's function of the same name, so GoogleTest calls this one, once
    // before the tests of this suite, and they share one prepared database.
    static void SetUpTestSuite()
    {
        // The layout rows refer to an element by its row key and not by its type id, so the inner
        // query translates the two type ids first. The titles stay in the database without a
        // table, which is the situation the test needs.
        OpenDataFolder("docwright_shipped_",
                       "DELETE FROM VeTable WHERE REF_ReportElementId IN (SELECT PK_Id FROM VeReportElement "
                       "WHERE ElementId IN (" +
                           std::to_string(ReportTessel::SetupNote::TYPE_ID) + ", " +
                           std::to_string(ReportTessel::ControllerOffset::TYPE_ID) + "));",
                       true);
    }
};

// A table without its layout row has no titles or headers, not the titles that belong to no
// table; one that needs a title then cannot be made. A table with its row is untouched.
TEST_F(ShippedLayoutWithoutTwoTables, ATableWithoutItsLayoutRowIsBuiltBare)
{
    def.SetupNoteList = {"Door seal replaced"};
    ASSERT_EQ(Docwright::CreateSetupNote(&document, &def), Docwright::CALC_OK);
    const auto* notes = Stored<ReportTessel::SetupNote>();
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->Config.Titles.empty());
    EXPECT_TRUE(notes->Config.ColumnHeaders.empty());
    // No layout row also means no measurements, so the height stays at 0 and no default is put in.
    EXPECT_EQ(notes->Config.LineMinHeight, 0.0);

    def.ControllerOffsetList = {{"Zone 1", 1.5, -0.5}};
    // The setup note can do without a title, but the controller offsets append the unit to theirs,
    // so the same missing row is an error here.
    EXPECT_EQ(Docwright::CreateControllerOffset(&document, &def), Docwright::CALC_FAILED);
    EXPECT_EQ(Stored<ReportTessel::ControllerOffset>(), nullptr);

    // This table's layout row was not deleted. It must have exactly one title, or stray titles
    // from the deleted tables have been attached to it.
    def.SetpointList = {{0, "", 850.0, 10.0, -10.0}};
    ASSERT_EQ(Docwright::CreateSetpointTolerance(&document, &def), Docwright::CALC_OK);
    const auto* setpoints = Stored<ReportTessel::SetpointTolerance>();
    ASSERT_NE(setpoints, nullptr);
    ASSERT_EQ(setpoints->Config.Titles.size(), 1U);
    EXPECT_EQ(setpoints->Config.Titles[0].Text, std::string("Setpoints and tolerances, ") + Localization::kCelsius);
}

}  // namespace
