// The detail-data step against a sample survey: its tabs load, edit and store the survey data.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QAbstractButton>
#include <QGroupBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <functional>
#include <cstdio>
#include <list>
#include <memory>
#include <optional>

#include "CFListCtrl.h"
#include "GridTyping.h"
#include "Localization/Localization.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskDb/VeskDb.h"
#include "VeskPrompt/Prompt.h"
#include "VeskPrompt/ScriptedPrompt.h"
#include "VeskShell/VeskApp.h"
#include "VeskWizard/ChannelSetup.h"
#include "VeskWizard/DetailCorrections.h"
#include "VeskWizard/DetailInstrumentation.h"
#include "VeskWizard/DetailTcLocations.h"
#include "VeskWizard/DetailTextLists.h"
#include "ShellFixture.h"
#include "WizardFixture.h"
#include "platform/systemtime.h"

using namespace VeskWizard;
using Def = ReportTessel::VeskReportDef;

namespace {

using WizardTest::Tc;

// A sample survey: three setpoints, two survey thermocouples (listed out of order) and one
// control thermocouple, with a few details filled in.
void SampleSurvey(CSurveyData& s)
{
    s.Reset();
    s.DisplayLanguage = "English";
    s.SetpointList = {{2, "", 900, 5, -5}, {0, "", 500, 5, -5}, {1, "", 700, 5, -5}};
    s.TcList = {Tc(0, 1, "", "Top Left"), Tc(1, 0, "CTRL"), Tc(0, 0, "ch1", "Middle Center")};
    s.TestInstrument.Model = "DR-100";
    s.ApplianceInstrumentList = {{"A1", "S1", "Controller", {2024, 5, 0, 3, 10, 0, 0, 0}},
                                 {"A2", "S2", "Recorder", {2024, 6, 0, 4, 11, 0, 0, 0}}};
    s.SetupNoteList = {"Door closed"};
    s.ControllerOffsetList = {{"Zone 1", 1.5, 0.5}};
    s.EngineerCommentList = {"All good"};
    s.DimensionUnit = "m";
    s.ClearModified();
}

using GridTest::EditCell;
using GridTest::TypeIntoCell;

class DetailPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        WizardTest::App();
        // A refused cell says so in a message box: scripted, so no test waits for a click.
        auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
        messages = owned.get();
        scoped = std::make_unique<VeskPrompt::ScopedPrompt>(std::move(owned));
        survey = CSurveyData::GetInstance();
        SampleSurvey(*survey);
        Localization::GetInst()->SetFloatPrecision(1);
        host = new CDlgDetailDataEntry;
        host->resize(900, 620);
        host->show();
    }
    void TearDown() override
    {
        host->HideHost();
        delete host;
        survey->Reset();
        survey->ClearModified();
    }
    VeskPrompt::CScriptedPrompt* messages = nullptr;
    std::unique_ptr<VeskPrompt::ScopedPrompt> scoped;
    CSurveyData* survey = nullptr;
    CDlgDetailDataEntry* host = nullptr;
};

// A calibration date on a day its month lacks, as a received profile may hold it, is shown and
// stored as the day it runs on to, not as no date.
TEST_F(DetailPages, ACalibrationDateOnADayItsMonthLacksRunsOnIntoTheNextMonth)
{
    survey->ApplianceInstrumentList = {{"A1", "S1", "Controller", {2023, 2, 0, 30, 10, 0, 0, 0}}};
    host->ShowTab(0);
    CFListCtrl* grid = host->Instrumentation()->Grid();
    EXPECT_FALSE(grid->GetItemText(grid->GetChildRow(fl::kRoot, 0), 3).empty());
    host->ShowTab(1);
    ASSERT_EQ(survey->ApplianceInstrumentList.size(), 1u);
    const SYSTEMTIME& date = survey->ApplianceInstrumentList[0].CalibrationDate;
    EXPECT_EQ(std::vector<int>({date.wYear, date.wMonth, date.wDay, date.wHour}), std::vector<int>({2023, 3, 2, 10}));
}

TEST_F(DetailPages, ShowingAnotherTabStoresTheShownOneBeforeTheNewOneLoads)
{
    host->ShowTab(0);
    host->Instrumentation()->Model()->setText("NEW-MODEL");
    // The thermocouple-locations tab reads the survey when it loads: by then the model must be stored.
    struct Spy : QObject {
        CSurveyData* survey;
        std::string seen;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show) seen = survey->TestInstrument.Model;
            return false;
        }
    } spy;
    spy.survey = survey;
    host->Locations()->installEventFilter(&spy);
    host->ShowTab(4);
    EXPECT_EQ(spy.seen, "NEW-MODEL");
    EXPECT_TRUE(host->Instrumentation()->isHidden());
    EXPECT_EQ(host->TabCtrl()->currentIndex(), 4);
    EXPECT_EQ(host->Locations()->Grid()->GetChildCount(fl::kRoot), 2);
    EXPECT_EQ(survey->CurrentPage, host->Locations());
    EXPECT_FALSE(survey->IsModified());  // storing alone changes nothing the engineer did
    host->removeEventFilter(&spy);
    host->Locations()->removeEventFilter(&spy);
}

// Every caption, heading and tab shows a text, never its lexicon key.
TEST_F(DetailPages, NoTabShowsARawKey)
{
    CUiLexicon::GetInstance()->SetLanguage("English");
    host->ShowTab(4);
    // A change of language applies every caption again and keeps the selected tab.
    for (int tab = 0; tab < host->TabCtrl()->count(); ++tab) host->TabCtrl()->page(tab)->RetranslateTexts();
    host->TranslateTexts();
    EXPECT_EQ(host->TabCtrl()->currentIndex(), 4);
    // The step's own buttons are a registered page too, so the view's language change reaches them.
    auto* next = host->findChild<QPushButton*>("IDC_BTN_NEXT_STEP");
    ASSERT_NE(next, nullptr);
    next->setText("stale");
    for (int i = 0; i < CPageRegistry::GetInstance()->GetCount(); ++i)
        CPageRegistry::GetInstance()->GetAt(i)->RetranslateTexts();
    EXPECT_EQ(next->text(), "&Next");
    for (int tab = 0; tab < host->TabCtrl()->count(); ++tab) {
        host->ShowTab(tab);
        EXPECT_FALSE(ShellTest::LooksLikeKey(host->TabCtrl()->tabBar()->tabText(tab))) << tab;
        WizardTest::ExpectNoRawKeys(host->TabCtrl()->page(tab));
    }
}

TEST_F(DetailPages, TcLocationsComputeTheVolumeAndStoreTheShape)
{
    host->ShowTab(4);
    CDDDTCLocations* t = host->Locations();
    EXPECT_EQ(t->Grid()->GetItemText(t->Grid()->GetChildRow(fl::kRoot, 0), 0), "TC1");
    EXPECT_EQ(t->Grid()->GetItemText(t->Grid()->GetChildRow(fl::kRoot, 0), 1), "Middle Center");
    EXPECT_EQ(t->ChannelTip(0), "ch1");
    EXPECT_EQ(t->ChannelTip(1), "<no channel>");
    t->WidthBox()->setText("2");
    t->HeightBox()->setText("3");
    t->DepthBox()->setText("4");
    EXPECT_EQ(t->VolumeBox()->text(), "24.000");
    EXPECT_TRUE(survey->IsModified());
    WizardTest::Grab(host, "detail_tc_locations_box");
    host->ShowTab(0);
    EXPECT_EQ(survey->ApplianceType, 0);
    EXPECT_DOUBLE_EQ(survey->Size3, 4.0);

    host->ShowTab(4);
    t->CylinderShape()->click();
    t->DiameterBox()->setText("2");
    t->CylHeightBox()->setText("1abc");
    EXPECT_EQ(t->VolumeBox()->text(), "3.142");
    EXPECT_TRUE(t->WidthBox()->isHidden());
    EXPECT_FALSE(t->DiameterBox()->isHidden());
    WizardTest::Grab(host, "detail_tc_locations_cylinder");
    host->ShowTab(5);
    EXPECT_EQ(survey->ApplianceType, 1);
    EXPECT_DOUBLE_EQ(survey->Size1, 2.0);
    EXPECT_DOUBLE_EQ(survey->Size2, 1.0);
    EXPECT_DOUBLE_EQ(survey->Size3, 0.0);
    // Control thermocouples stay; the survey thermocouples follow them, in order.
    ASSERT_EQ(survey->TcList.size(), 3u);
    EXPECT_EQ(survey->TcList[0].Channel, "CTRL");
    EXPECT_EQ(survey->TcList[1].SequenceNumber, 0);
    EXPECT_EQ(survey->TcList[2].SequenceNumber, 1);
}

// The size boxes show three decimals; a visit that leaves them as shown keeps the stored sizes,
// where it used to store their rounding. A size typed anew is read as typed.
TEST_F(DetailPages, SizesLeftAsShownKeepTheirStoredFractions)
{
    const struct {
        int type;
        double sizes[3];
        double expected[3];
    } cases[] = {
        {0, {1.123456, 2.000001, 0.0004}, {1.123456, 2.000001, 0.0004}},
        {1, {12.987654, 0.3333333, 0.0}, {12.987654, 0.3333333, 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        survey->ApplianceType = c.type;
        survey->Size1 = c.sizes[0];
        survey->Size2 = c.sizes[1];
        survey->Size3 = c.sizes[2];
        host->ShowTab(4);
        host->ShowTab(0);
        EXPECT_EQ(survey->ApplianceType, c.type);
        EXPECT_DOUBLE_EQ(survey->Size1, c.expected[0]);
        EXPECT_DOUBLE_EQ(survey->Size2, c.expected[1]);
        EXPECT_DOUBLE_EQ(survey->Size3, c.expected[2]);
        EXPECT_FALSE(survey->IsModified());
    }
    host->ShowTab(4);
    CDDDTCLocations* t = host->Locations();
    t->DiameterBox()->setText("4.5");
    host->ShowTab(0);
    EXPECT_DOUBLE_EQ(survey->Size1, 4.5);
    EXPECT_DOUBLE_EQ(survey->Size2, 0.3333333);
}

// The appliance's picture was picked from BMP and JPEG files only, under English filter names: a
// PNG or GIF, which the report prints, was hidden behind "All Files". It is picked as a thermal
// image is, from every form the report reads, under the program's own names.
TEST_F(DetailPages, TcLocationPictureIsPickedFromEveryFormTheReportReads)
{
    host->ShowTab(4);
    CDDDTCLocations* t = host->Locations();
    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* scripted = owned.get();
    owned->AnswerPath("/pictures/furnace.gif");
    VeskPrompt::ScopedPrompt prompt(std::move(owned));
    t->OnBrowse();
    EXPECT_EQ(t->PicturePath()->text(), "/pictures/furnace.gif");
    EXPECT_EQ(scripted->LastFilter().toStdString(), "Pictures (JPEG, PNG, GIF, BMP) (*.jpg *.jpeg *.png *.gif *.bmp);;All files (*)");
}

// The appliance's picture dragged from the file manager onto its path field is taken as a picked
// one, where the field put "file:///..." into the old path before.
TEST_F(DetailPages, TcLocationPictureDroppedOnItsFieldIsTakenAsPicked)
{
    host->ShowTab(4);
    CDDDTCLocations* t = host->Locations();
    t->PicturePath()->setText("/pictures/old.bmp");
    survey->ClearModified();
    WizardTest::DropFile(t->PicturePath(), "/pictures/furnace 2.png");
    EXPECT_EQ(t->PicturePath()->text(), "/pictures/furnace 2.png");
    EXPECT_TRUE(survey->IsModified());
    host->ShowTab(0);
    EXPECT_EQ(survey->AppliancePicture, "/pictures/furnace 2.png");
}

TEST_F(DetailPages, AnUnknownUnitIsAddedToTheListAndShown)
{
    survey->DimensionUnit = "cm";
    host->ShowTab(4);
    CDDDTCLocations* t = host->Locations();
    EXPECT_EQ(t->Units()->count(), 6);
    EXPECT_EQ(t->Units()->itemText(5), "cm");
    EXPECT_EQ(t->Units()->currentText(), "cm");
    EXPECT_EQ(t->UnitLabel(0)->text(), "cm");
    EXPECT_EQ(t->UnitLabel(3)->text(), "cm3");
    EXPECT_FALSE(survey->IsModified());
    // A typed unit is stored as typed; the labels stay until an item is chosen.
    t->Units()->setEditText("yd");
    EXPECT_EQ(t->UnitLabel(0)->text(), "cm");
    host->ShowTab(0);
    EXPECT_EQ(survey->DimensionUnit, "yd");
}

TEST_F(DetailPages, CorrectionsAreStoredOnePerCellThermocoupleByThermocouple)
{
    survey->TcCorrectionList = {{1, 0, 2.5}, {7, 0, 9.0}, {0, 5, 9.0}};
    host->ShowTab(2);
    CDDDCorrectionFactors* c = host->TcCorrections();
    CFListCtrl* g = c->Grid();
    ASSERT_EQ(g->GetColumnCount(), 4);
    EXPECT_EQ(g->GetColumnHeading(1), "SP1");
    const FLHandle head = g->GetChildRow(fl::kRoot, 0);
    EXPECT_EQ(g->GetItemText(head, 0), "Setpoint value");
    EXPECT_EQ(g->GetItemText(head, 1), "500.0");
    const FLHandle tc1 = g->GetChildRow(fl::kRoot, 1);
    const FLHandle tc2 = g->GetChildRow(fl::kRoot, 2);
    EXPECT_EQ(g->GetItemText(tc2, 0), "TC2");
    EXPECT_EQ(g->GetItemText(tc1, 2), "2.5");
    EXPECT_EQ(g->GetChildCount(fl::kRoot), 3);  // the control thermocouple has no row

    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {{"1,5", "0"}, {"0.25", "0.2"}, {"  -3.75x", "-3.8"}, {"abc", "-3.8"}, {"", "-3.8"}};
    for (const Case& k : cases) {
        EditCell(g, tc2, 3, k.typed);
        EXPECT_EQ(g->GetItemText(tc2, 3), k.shown) << k.typed;
    }
    EXPECT_TRUE(survey->IsModified());
    EXPECT_FALSE(c->Use()->isChecked());
    c->Use()->click();
    WizardTest::Grab(host, "detail_tc_corrections");
    host->ShowTab(3);
    const std::vector<Def::Correction> expected = {{0, 0, 0.0}, {1, 0, 2.5}, {2, 0, 0.0},
                                                   {0, 1, 0.0}, {1, 1, 0.0}, {2, 1, -3.8}};
    EXPECT_EQ(survey->TcCorrectionList, expected);
    EXPECT_EQ(survey->UseTcCorrection, 1);
    WizardTest::Grab(host, "detail_recorder_corrections");
}

// A factor copied from a calibration certificate: its PDF gives the minus as a typographic sign or
// a dash, which the cell refused, and a German one writes a decimal comma, which the cell read up
// to the comma (1,5 became 1 without a word). A dash before the number is its minus; a number that
// goes on after a comma is refused, so the cell keeps its factor and shows the text was not taken.
TEST_F(DetailPages, CorrectionsPastedFromACertificateAreTakenWholeOrRefused)
{
    const struct {
        const char* pasted;
        const char* shown;
        double stored;
    } cases[] = {
        {"\u22120.5", "-0.5", -0.5},  {" \u20131.5", "-1.5", -1.5}, {"\u20122.5", "-2.5", -2.5},
        {"\uFF0D3", "-3.0", -3.0},    {"\u2010.5", "-0.5", -0.5},    {"1,5", "2.0", 2.0},
        {"-0,25", "2.0", 2.0},        {"1,500", "2.0", 2.0},         {"\u22121,5", "2.0", 2.0},
        {"1.5, see sheet 2", "1.5", 1.5}, {"\u2212", "2.0", 2.0},
    };
    for (const int tab : {2, 3}) {
        auto& list = tab == 2 ? survey->TcCorrectionList : survey->InstrumentCorrectionList;
        for (const auto& k : cases) {
            SCOPED_TRACE(std::to_string(tab) + " " + k.pasted);
            list = {{0, 0, 2.0}};
            host->ShowTab(tab);
            CFListCtrl* g = tab == 2 ? host->TcCorrections()->Grid() : host->RecCorrections()->Grid();
            const FLHandle tc1 = g->GetChildRow(fl::kRoot, 1);
            EditCell(g, tc1, 1, k.pasted);
            EXPECT_EQ(g->GetItemText(tc1, 1), k.shown);
            host->ShowTab(0);
            const auto at = std::find_if(list.begin(), list.end(), [](const Def::Correction& c) {
                return c.SpSequenceNumber == 0 && c.TcSequenceNumber == 0;
            });
            ASSERT_NE(at, list.end());
            EXPECT_DOUBLE_EQ(at->Correction, k.stored);
        }
    }
    survey->TcCorrectionList = {{0, 0, 2.0}};
    host->ShowTab(2);
    EditCell(host->TcCorrections()->Grid(), host->TcCorrections()->Grid()->GetChildRow(fl::kRoot, 1), 1, "\u22120.5");
    WizardTest::Grab(host, "detail_tc_corrections_pasted_minus");
}

// A factor typed as "0,5" or a word was put back without a word, and the engineer could not tell
// why the cell showed its old factor again. The refusal names the cell as the table does, by its
// thermocouple and setpoint, and says what to type; a factor taken says nothing.
TEST_F(DetailPages, AFactorNotTakenSaysWhichCellAndWhatToType)
{
    const struct {
        int column;
        const char* typed;
        const char* shown;
        const char* said;  // empty: nothing said
    } cases[] = {
        {1, "0,5", "2.0", "TC1, SP1: \"0,5\""},
        {2, "abc", "0", "TC1, SP2: \"abc\""},
        {3, "", "0", "TC1, SP3: \"\""},
        {2, "-1.5", "-1.5", ""},
    };
    for (const int tab : {2, 3}) {
        (tab == 2 ? survey->TcCorrectionList : survey->InstrumentCorrectionList) = {{0, 0, 2.0}};
        host->ShowTab(tab);
        CFListCtrl* g = tab == 2 ? host->TcCorrections()->Grid() : host->RecCorrections()->Grid();
        const FLHandle tc1 = g->GetChildRow(fl::kRoot, 1);
        for (const auto& k : cases) {
            SCOPED_TRACE(std::to_string(tab) + " " + k.typed);
            const std::size_t before = messages->Asked().size();
            EditCell(g, tc1, k.column, k.typed);
            EXPECT_EQ(g->GetItemText(tc1, k.column), k.shown);
            if (*k.said == '\0') {
                EXPECT_EQ(messages->Asked().size(), before);
                continue;
            }
            ASSERT_EQ(messages->Asked().size(), before + 1);
            const auto& asked = messages->Asked().back();
            EXPECT_EQ(asked.key, "MSG_NUMBER_NOT_TAKEN");
            EXPECT_EQ(asked.icon, QMessageBox::Warning);
            EXPECT_EQ(asked.text.toStdString(), std::string(k.said) +
                                                    " was not taken: type it as a number, such as 2.5 or -5, with a "
                                                    "point before any decimals.");
        }
    }
}

// A survey thermocouple removed on the channel page takes its correction factors with it: the one
// added later in its place starts without any, in the table and in what the report applies.
TEST_F(DetailPages, CorrectionsOfARemovedThermocoupleDoNotPassToTheOneAddedInItsPlace)
{
    survey->TcCorrectionList = {{0, 0, 1.5}, {0, 1, 2.5}};
    survey->InstrumentCorrectionList = {{2, 1, -0.5}};
    CChannelTab channels(Step::SurveyChannelsTab, Def::Thermocouple::TYPE_NORMAL);
    channels.OnInitDialog();
    for (int count : {1, 2}) {
        channels.LoadPage();
        channels.SetThermocoupleCount(count);
        channels.StorePage();
    }
    const std::vector<Def::Correction> kept = {{0, 0, 1.5}};
    EXPECT_EQ(survey->TcCorrectionList, kept);
    EXPECT_TRUE(survey->InstrumentCorrectionList.empty());

    for (int tab : {2, 3}) {
        host->ShowTab(tab);
        CFListCtrl* g = tab == 2 ? host->TcCorrections()->Grid() : host->RecCorrections()->Grid();
        ASSERT_EQ(g->GetChildCount(fl::kRoot), 3) << tab;
        const FLHandle added = g->GetChildRow(fl::kRoot, 2);
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(g->GetItemText(added, c), "0") << tab << " column " << c;
    }
}

// A survey whose thermocouples and setpoints are not numbered 0, 1, 2 ... (as a profile from the
// central database, another program version or a migrated database may hold them): the report
// applies and prints each factor by the thermocouple's and setpoint's own numbers, so the tables
// show and store them by those numbers too. They used to go by row and column: the stored factors
// of TC5 and TC6 stood in no row and a visit dropped them, and the ones typed there were stored
// under numbers no thermocouple has, so the report applied none.
TEST_F(DetailPages, CorrectionsFollowTheNumbersOfThermocouplesAndSetpoints)
{
    survey->SetpointList = {{3, "", 700, 5, -5}, {1, "", 500, 5, -5}};
    survey->TcList = {Tc(0, 0, "ch1"), Tc(0, 4, "ch5"), Tc(1, 0, "CTRL"), Tc(0, 5, "ch6")};
    const std::vector<Def::Correction> stored = {{1, 0, 0.5}, {3, 4, 1.5}, {1, 5, -2.5}};
    survey->TcCorrectionList = stored;
    survey->InstrumentCorrectionList = stored;
    for (int tab : {2, 3}) {
        host->ShowTab(tab);
        CFListCtrl* g = tab == 2 ? host->TcCorrections()->Grid() : host->RecCorrections()->Grid();
        ASSERT_EQ(g->GetChildCount(fl::kRoot), 4) << tab;
        EXPECT_EQ(g->GetColumnHeading(1), "SP2");
        EXPECT_EQ(g->GetColumnHeading(2), "SP4");
        const auto cell = [&](int row, int column) { return g->GetItemText(g->GetChildRow(fl::kRoot, row), column); };
        EXPECT_EQ(cell(2, 0), "TC5");
        EXPECT_EQ(std::vector<std::string>({cell(1, 1), cell(2, 2), cell(3, 1), cell(3, 2)}),
                  std::vector<std::string>({"0.5", "1.5", "-2.5", "0"}))
            << tab;
        EditCell(g, g->GetChildRow(fl::kRoot, 2), 1, "0.7");  // TC5 at 500
    }
    host->ShowTab(0);
    const std::vector<Def::Correction> expected = {{1, 0, 0.5}, {3, 0, 0.0}, {1, 4, 0.7},
                                                   {3, 4, 1.5}, {1, 5, -2.5}, {3, 5, 0.0}};
    EXPECT_EQ(survey->TcCorrectionList, expected);
    EXPECT_EQ(survey->InstrumentCorrectionList, expected);
}

// The correction tables show each factor with the configured decimals. Leaving them as shown keeps
// the stored factors whole: a visit used to store the rounded ones, and the report then added
// those to the readings (at whole degrees a 0.4 became 0). A cell typed into takes what it shows.
TEST_F(DetailPages, CorrectionsLeftAsShownKeepTheirStoredFractions)
{
    for (int decimals : {0, 1}) {
        SCOPED_TRACE(decimals);
        Localization::GetInst()->SetFloatPrecision(decimals);
        const std::vector<Def::Correction> stored = {{0, 0, 0.4}, {1, 0, -1.25}, {2, 1, 0.05}};
        survey->TcCorrectionList = stored;
        survey->InstrumentCorrectionList = stored;
        host->ShowTab(2);
        host->ShowTab(3);
        host->ShowTab(0);
        for (const auto* list : {&survey->TcCorrectionList, &survey->InstrumentCorrectionList})
            for (const Def::Correction& c : stored) {
                const auto kept = std::find_if(list->begin(), list->end(), [&](const Def::Correction& k) {
                    return k.SpSequenceNumber == c.SpSequenceNumber && k.TcSequenceNumber == c.TcSequenceNumber;
                });
                ASSERT_NE(kept, list->end());
                EXPECT_DOUBLE_EQ(kept->Correction, c.Correction) << c.SpSequenceNumber << "/" << c.TcSequenceNumber;
            }

        host->ShowTab(2);
        CFListCtrl* g = host->TcCorrections()->Grid();
        EditCell(g, g->GetChildRow(fl::kRoot, 1), 2, "2.75");
        host->ShowTab(0);
        EXPECT_DOUBLE_EQ(survey->TcCorrectionList[1].Correction, decimals == 0 ? 3.0 : 2.8);
        EXPECT_DOUBLE_EQ(survey->TcCorrectionList[0].Correction, 0.4);
    }
}

// A value typed into a grid cell and left without Enter, then a click on another tab (the tab bar
// takes no focus): the edit ends as the tab page stores itself, and the survey must count as
// modified, else Close asks nothing and the value is lost. Moving through a grid with no edit
// open marks nothing.
TEST_F(DetailPages, ATypedCellEndedByATabClickMarksTheSurveyModified)
{
    struct Case {
        const char* name;
        int tab;
        CFListCtrl* (*grid)(CDlgDetailDataEntry&);
        int row;
        int column;
        const char* typed;  // null: the cell gets the focus, no editor opens
        std::string (*stored)(const CSurveyData&);
        const char* expected;
    } cases[] = {
        {"no edit", 2, [](CDlgDetailDataEntry& h) { return h.TcCorrections()->Grid(); }, 1, 1, nullptr,
         [](const CSurveyData& s) { return QString::number(s.TcCorrectionList.at(0).Correction).toStdString(); },
         "0"},
        {"tc correction", 2, [](CDlgDetailDataEntry& h) { return h.TcCorrections()->Grid(); }, 1, 1, "3.5",
         [](const CSurveyData& s) { return QString::number(s.TcCorrectionList.at(0).Correction).toStdString(); },
         "3.5"},
        {"engineer comment", 5, [](CDlgDetailDataEntry& h) { return h.EngineerComments()->Comments(); }, 0, 0,
         "Door seal replaced", [](const CSurveyData& s) { return s.EngineerCommentList.at(0); }, "Door seal replaced"},
        {"setup note", 1, [](CDlgDetailDataEntry& h) { return h.SetupNotes()->Grid(); }, 0, 0, "Door open",
         [](const CSurveyData& s) { return s.SetupNoteList.at(0); }, "Door open"},
    };
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host));
    QTabBar* bar = host->TabCtrl()->tabBar();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        host->ShowTab(k.tab);
        survey->ClearModified();
        CFListCtrl* g = k.grid(*host);
        g->setFocus();
        g->SetFocusCell(g->GetChildRow(fl::kRoot, k.row), k.column, 1);
        if (k.typed != nullptr) {
            QTest::keyClick(g, Qt::Key_F2);
            auto* editor = qobject_cast<QLineEdit*>(g->EditorWindow());
            ASSERT_NE(editor, nullptr);
            ASSERT_TRUE(editor->hasFocus());
            editor->selectAll();
            QTest::keyClicks(editor, k.typed);
        }
        ASSERT_FALSE(survey->IsModified());
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(4).center());
        QApplication::processEvents();
        ASSERT_NE(host->TabCtrl()->currentIndex(), k.tab);
        EXPECT_EQ(k.stored(*survey), k.expected);
        EXPECT_EQ(survey->IsModified(), k.typed != nullptr);
    }
}

TEST_F(DetailPages, CopyToCopiesTheFirstRowAndMarksTheSurveyModified)
{
    survey->InstrumentCorrectionList = {{0, 0, 1.0}, {1, 0, 2.0}, {2, 0, 3.0}};
    host->ShowTab(3);
    CDDDCorrectionFactors* c = host->RecCorrections();
    std::vector<std::string> offered;
    CDDDCopyToDlg::SetRunHook([&](CDDDCopyToDlg& dlg) {
        for (const auto& [key, entry] : dlg.Entries()) offered.push_back(entry.label);
        return static_cast<int>(QDialog::Rejected);
    });
    c->CopyTo()->click();
    EXPECT_EQ(offered, std::vector<std::string>{"TC2"});
    EXPECT_FALSE(survey->IsModified());  // cancelled: nothing copied

    CDDDCopyToDlg::SetRunHook([](CDDDCopyToDlg&) { return static_cast<int>(QDialog::Accepted); });
    c->CopyTo()->click();
    CDDDCopyToDlg::SetRunHook({});
    EXPECT_TRUE(survey->IsModified());
    host->ShowTab(0);
    ASSERT_EQ(survey->InstrumentCorrectionList.size(), 6u);
    EXPECT_DOUBLE_EQ(survey->InstrumentCorrectionList[5].Correction, 3.0);
    EXPECT_DOUBLE_EQ(survey->InstrumentCorrectionList[4].Correction, 2.0);
}

// Copy to and Clear all pressed by their Alt letters while a factor is still being typed (no Enter
// yet): the button is pressed without the focus leaving the cell, so they used to work on the
// cell's previous text, and the typed factor landed afterwards in its own cell alone: copied was
// the old factor, and "cleared" left the typed one standing.
TEST_F(DetailPages, CopyToAndClearAllByTheirAltLettersTakeTheFactorBeingTyped)
{
    struct Case {
        const char* name;
        int tab;
        QPushButton* (*button)(CDDDCorrectionFactors&);
        const char* typed;  // into TC1 at the first setpoint
        std::vector<Def::Correction> stored;  // after the button, once the tab has stored itself
    } cases[] = {
        {"copy to", 2, [](CDDDCorrectionFactors& c) { return c.CopyTo(); }, "-1.5",
         {{0, 0, -1.5}, {1, 0, 0.0}, {2, 0, 0.0}, {0, 1, -1.5}, {1, 1, 0.0}, {2, 1, 0.0}}},
        {"clear all", 3, [](CDDDCorrectionFactors& c) { return c.ClearAll(); }, "4",
         {{0, 0, 0.0}, {1, 0, 0.0}, {2, 0, 0.0}, {0, 1, 0.0}, {1, 1, 0.0}, {2, 1, 0.0}}},
    };
    CDDDCopyToDlg::SetRunHook([](CDDDCopyToDlg&) { return static_cast<int>(QDialog::Accepted); });
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        survey->InstrumentCorrectionList = {{1, 1, 2.0}};
        host->ShowTab(k.tab);
        CDDDCorrectionFactors* c = k.tab == 2 ? static_cast<CDDDCorrectionFactors*>(host->TcCorrections())
                                              : host->RecCorrections();
        CFListCtrl* g = c->Grid();
        g->setFocus();
        g->SetFocusCell(g->GetChildRow(fl::kRoot, 1), 1, 1);
        QTest::keyClick(g, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(g->EditorWindow());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, k.typed);
        const QKeySequence alt = QKeySequence::mnemonic(k.button(*c)->text());
        ASSERT_FALSE(alt.isEmpty());
        int clicks = 0;
        const auto counted = QObject::connect(k.button(*c), &QPushButton::clicked, [&clicks] { ++clicks; });
        QTest::keySequence(editor, alt);
        // The button answers its letter with a click a moment later (the minute only ends a
        // failing test).
        EXPECT_TRUE(QTest::qWaitFor([&clicks] { return clicks == 1; }, 60000));
        QObject::disconnect(counted);
        host->ShowTab(0);
        EXPECT_EQ(k.tab == 2 ? survey->TcCorrectionList : survey->InstrumentCorrectionList, k.stored);
    }
    CDDDCopyToDlg::SetRunHook({});
}

// At whole degrees a stored 0.4 shows as "0", as does a factor of 0: Clear all and copying TC1's
// 0 onto it used to leave its cell as it showed and so keep the 0.4, which the report then still
// added to the readings; copying TC1's 0.4 onto a 0 copied nothing. What Clear all and Copy to
// did to a cell is what it stands for, whatever it shows; a cell only passed through keeps its
// factor.
TEST_F(DetailPages, CorrectionsTypedClearedOrCopiedAtWholeDegreesReplaceTheStoredOnes)
{
    Localization::GetInst()->SetFloatPrecision(0);
    struct Case {
        const char* name;
        std::vector<Def::Correction> before;
        std::function<void(CDDDCorrectionFactors&)> act;
        std::vector<Def::Correction> stored;
    } cases[] = {
        // Typed into SP1, then Tab through SP2's editor (opened by the Tab) and on.
        {"typed, then passed through", {{1, 0, 0.4}, {1, 1, -0.3}},
         [](CDDDCorrectionFactors& c) {
             CFListCtrl* g = c.Grid();
             g->setFocus();
             g->SetFocusCell(g->GetChildRow(fl::kRoot, 1), 1, 1);
             QTest::keyClick(g, Qt::Key_F2);
             QTest::keyClicks(g->EditorWindow(), "2");
             for (int cell : {1, 2}) {
                 ASSERT_NE(g->EditorWindow(), nullptr) << cell;
                 QTest::keyClick(g->EditorWindow(), Qt::Key_Tab);
             }
             ASSERT_NE(g->EditorWindow(), nullptr);
             QTest::keyClick(g->EditorWindow(), Qt::Key_Escape);
         },
         {{0, 0, 2.0}, {1, 0, 0.4}, {2, 0, 0.0}, {0, 1, 0.0}, {1, 1, -0.3}, {2, 1, 0.0}}},
        {"clear all", {{0, 0, 0.4}, {1, 1, -0.3}}, [](CDDDCorrectionFactors& c) { c.ClearAll()->click(); },
         {{0, 0, 0.0}, {1, 0, 0.0}, {2, 0, 0.0}, {0, 1, 0.0}, {1, 1, 0.0}, {2, 1, 0.0}}},
        {"copy TC1's 0.4 onto a 0", {{0, 0, 0.4}, {2, 0, 1.0}, {0, 1, 0.0}},
         [](CDDDCorrectionFactors& c) { c.CopyTo()->click(); },
         {{0, 0, 0.4}, {1, 0, 0.0}, {2, 0, 1.0}, {0, 1, 0.4}, {1, 1, 0.0}, {2, 1, 1.0}}},
        {"copy TC1's 0 onto a 0.4", {{1, 1, 0.4}}, [](CDDDCorrectionFactors& c) { c.CopyTo()->click(); },
         {{0, 0, 0.0}, {1, 0, 0.0}, {2, 0, 0.0}, {0, 1, 0.0}, {1, 1, 0.0}, {2, 1, 0.0}}},
    };
    CDDDCopyToDlg::SetRunHook([](CDDDCopyToDlg&) { return static_cast<int>(QDialog::Accepted); });
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (const int tab : {2, 3}) {
            SCOPED_TRACE(tab);
            auto& list = tab == 2 ? survey->TcCorrectionList : survey->InstrumentCorrectionList;
            list = k.before;
            host->ShowTab(tab);
            k.act(tab == 2 ? static_cast<CDDDCorrectionFactors&>(*host->TcCorrections()) : *host->RecCorrections());
            host->ShowTab(0);
            EXPECT_EQ(list, k.stored);
        }
    }
    CDDDCopyToDlg::SetRunHook({});
}

TEST_F(DetailPages, CorrectionTablesWithoutSetpointsOrThermocouplesStoreNothing)
{
    survey->TcCorrectionList = {{0, 0, 1.0}};
    survey->TcList = {Tc(1, 0, "CTRL")};
    host->ShowTab(2);
    EXPECT_FALSE(host->TcCorrections()->CopyTo()->isEnabled());
    EXPECT_EQ(host->TcCorrections()->Grid()->GetChildCount(fl::kRoot), 1);
    host->ShowTab(0);
    EXPECT_TRUE(survey->TcCorrectionList.empty());
}

TEST_F(DetailPages, UnsetAndInvalidCertificateDatesStayUnset)
{
    for (const SYSTEMTIME& exp : {platform::kTimeNotSet, SYSTEMTIME{2024, 13, 0, 40, 0, 0, 0, 0}}) {
        survey->TestInstrument.CalibrationCertExp = exp;
        host->ShowTab(0);
        EXPECT_EQ(host->Instrumentation()->Expiry()->text(), "Not set");
        host->ShowTab(1);
        EXPECT_TRUE(platform::IsTimeNotSet(survey->TestInstrument.CalibrationCertExp));
    }
    survey->TestInstrument.CalibrationCertExp = {2027, 3, 0, 15, 8, 30, 0, 0};
    host->ShowTab(0);
    WizardTest::Grab(host, "detail_instrumentation");
    host->ShowTab(1);
    EXPECT_EQ(survey->TestInstrument.CalibrationCertExp.wYear, 2027);
    EXPECT_EQ(survey->TestInstrument.CalibrationCertExp.wDay, 15);
    EXPECT_EQ(survey->TestInstrument.CalibrationCertExp.wMinute, 30);
}

// An appliance instrument's calibration date that is not set, or that no calendar has, stays unset
// through a visit (the report leaves it blank), where it used to become the day of the visit and
// be printed as the instrument's calibration date.
TEST_F(DetailPages, UnsetAndInvalidCalibrationDatesStayUnset)
{
    survey->ApplianceInstrumentList = {{"A1", "S1", "Controller", SYSTEMTIME{}},
                                       {"A2", "S2", "Recorder", SYSTEMTIME{2024, 13, 0, 40, 0, 0, 0, 0}},
                                       {"A3", "S3", "Meter", platform::kTimeNotSet}};
    host->ShowTab(0);
    CFListCtrl* g = host->Instrumentation()->Grid();
    ASSERT_EQ(g->GetChildCount(fl::kRoot), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g->GetItemText(g->GetChildRow(fl::kRoot, i), 3), "") << i;
    host->ShowTab(1);
    ASSERT_EQ(survey->ApplianceInstrumentList.size(), 3u);
    for (const Def::ApplianceInstrument& a : survey->ApplianceInstrumentList)
        EXPECT_TRUE(platform::IsTimeNotSet(a.CalibrationDate)) << a.Model << " " << a.CalibrationDate.wYear;
}

// An instrument without a calibration date: picking one opens the calendar on today, and the date
// input offers today for the next instrument. Both used to start on 1 January 1971, the date that
// stands for "not set", fifty years of months away from the date the engineer is after.
TEST_F(DetailPages, PickingAnUnsetCalibrationDateStartsOnToday)
{
    survey->ApplianceInstrumentList = {{"A1", "S1", "Controller", platform::kTimeNotSet}};
    host->ShowTab(0);
    CDDDInstrumentation* p = host->Instrumentation();
    CFListCtrl* g = p->Grid();
    const FLHandle row = g->GetChildRow(fl::kRoot, 0);
    g->SetFocusCell(row, 0, 1);
    EXPECT_EQ(p->AppDate()->date(), QDate::currentDate());

    VeskPrompt::ScopedPrompt qt(std::make_unique<VeskPrompt::CQtPrompt>());
    QDate offered;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* calendar = dialog->findChild<QCalendarWidget*>();
        ASSERT_NE(calendar, nullptr);
        offered = calendar->selectedDate();
        WizardTest::Grab(dialog, "detail_calibration_date_picker");
        dialog->reject();
    });
    g->SetFocusCell(row, 3, 1);
    g->OnKeyDown(fl::kKeySpace);  // the cell's button
    EXPECT_EQ(offered, QDate::currentDate());
    host->ShowTab(1);  // a cancelled pick leaves the date unset
    ASSERT_EQ(survey->ApplianceInstrumentList.size(), 1u);
    EXPECT_TRUE(platform::IsTimeNotSet(survey->ApplianceInstrumentList[0].CalibrationDate));

    host->ShowTab(0);
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2024, 2, 29));
        dialog->accept();
    });
    g->SetFocusCell(g->GetChildRow(fl::kRoot, 0), 3, 1);
    g->OnKeyDown(fl::kKeySpace);
    EXPECT_EQ(g->GetItemText(g->GetChildRow(fl::kRoot, 0), 3), "2024-02-29");  // the profile's format
    host->ShowTab(1);
    const SYSTEMTIME& picked = survey->ApplianceInstrumentList[0].CalibrationDate;
    EXPECT_EQ(std::vector<int>({picked.wYear, picked.wMonth, picked.wDay}), std::vector<int>({2024, 2, 29}));
}

// The certificate expiry not set reads "Not set"; its calendar opens on today's month all the
// same, and on the month of an expiry that is set. It used to open on January 1971, the date that
// stands for "not set". Opening the calendar chooses nothing; a day clicked there is the expiry.
TEST_F(DetailPages, AnUnsetCertificateExpiryOpensItsCalendarOnToday)
{
    struct Case {
        SYSTEMTIME stored;
        QDate shown;    // the month the calendar opens on
        QDate clicked;  // none: closed with Escape
        std::vector<int> kept;
    } const cases[] = {
        {platform::kTimeNotSet, QDate::currentDate(), {}, {1971, 1, 1}},
        {{2027, 3, 0, 15, 8, 30, 0, 0}, {2027, 3, 15}, {}, {2027, 3, 15}},
        {platform::kTimeNotSet, QDate::currentDate(), {2030, 6, 28}, {2030, 6, 28}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept[0]);
        survey->TestInstrument.CalibrationCertExp = c.stored;
        host->ShowTab(0);
        QDateTimeEdit* expiry = host->Instrumentation()->Expiry();
        QTest::mouseClick(expiry, Qt::LeftButton, {}, QPoint(expiry->width() - 8, expiry->height() / 2));  // the arrow
        QCalendarWidget* calendar = expiry->calendarWidget();
        ASSERT_TRUE(calendar->isVisible());
        EXPECT_EQ(QDate(calendar->yearShown(), calendar->monthShown(), 1), QDate(c.shown.year(), c.shown.month(), 1));
        if (!c.clicked.isValid() && c.stored.wYear == 1971)
            WizardTest::Grab(calendar->window(), "detail_expiry_calendar");
        if (c.clicked.isValid())
            emit calendar->clicked(c.clicked);
        else
            QTest::keyClick(calendar, Qt::Key_Escape);
        EXPECT_FALSE(calendar->isVisible());
        host->ShowTab(1);
        const SYSTEMTIME& e = survey->TestInstrument.CalibrationCertExp;
        EXPECT_EQ(std::vector<int>({e.wYear, e.wMonth, e.wDay}), c.kept);
    }
}

TEST_F(DetailPages, InstrumentRowsAddMoveAndStoreInOrder)
{
    host->ShowTab(0);
    CDDDInstrumentation* p = host->Instrumentation();
    CFListCtrl* g = p->Grid();
    EXPECT_EQ(g->GetItemText(g->GetChildRow(fl::kRoot, 0), 2), "Controller");
    p->AppModel()->setText("A3");
    p->AppSerial()->setText("S3");
    p->OnAdd();  // no function: ignored
    EXPECT_EQ(g->GetChildCount(fl::kRoot), 2);
    EXPECT_FALSE(survey->IsModified());
    p->AppFunction()->setText("Meter");
    p->AppDate()->setDateTime(QDateTime(QDate(2025, 1, 2), QTime(9, 0)));
    p->OnAdd();
    EXPECT_EQ(g->GetChildCount(fl::kRoot), 3);
    survey->ClearModified();
    g->SetFocusCell(g->GetChildRow(fl::kRoot, 0), 0, 1);
    p->OnMove(true);  // already first
    EXPECT_FALSE(survey->IsModified());
    p->OnMove(false);
    EXPECT_TRUE(survey->IsModified());
    host->ShowTab(4);
    ASSERT_EQ(survey->ApplianceInstrumentList.size(), 3u);
    EXPECT_EQ(survey->ApplianceInstrumentList[0].Model, "A2");
    EXPECT_EQ(survey->ApplianceInstrumentList[1].Model, "A1");
    EXPECT_EQ(survey->ApplianceInstrumentList[1].CalibrationDate.wDay, 3);
    EXPECT_EQ(survey->ApplianceInstrumentList[2].CalibrationDate.wYear, 2025);
    EXPECT_EQ(survey->ApplianceInstrumentList[2].CalibrationDate.wHour, 9);
}

TEST_F(DetailPages, KnownSetupNotesAreOfferedOnce)
{
    survey->GlobalSetupNotes = {"Door closed", "Fan on", "fan on"};
    VeskDb::Profile profile;
    profile.Name = "NotesProfile";
    for (const char* text : {"Fan on", "Load removed"}) {
        VeskDb::SetupNote* note = new VeskDb::SetupNote;
        note->Value = text;
        profile.SetupNoteArray.Add(VeskDb::SharedPtr<VeskDb::SetupNote>(note));
    }
    ASSERT_EQ(VeskDb::DbSaveProfile(&profile), 0);
    host->ShowTab(1);
    CDDDSetupNotes* n = host->SetupNotes();
    QStringList offered;
    for (int i = 0; i < n->Known()->count(); ++i) offered << n->Known()->itemText(i);
    // The global notes first, then every stored profile's notes (the shipped sample profile's too),
    // each text once.
    ASSERT_GE(offered.size(), 4);
    EXPECT_EQ(offered.mid(0, 3), (QStringList{"Door closed", "Fan on", "fan on"}));
    EXPECT_EQ(offered.count("Load removed"), 1);
    EXPECT_EQ(offered.count("Fan on"), 1);
    EXPECT_EQ(offered.removeDuplicates(), 0);
    n->Known()->setEditText("Door closed");
    n->OnAdd();
    EXPECT_EQ(n->Known()->currentText(), "");
    EditCell(n->Grid(), n->Grid()->GetChildRow(fl::kRoot, 0), 0, "");
    WizardTest::Grab(host, "detail_setup_notes");
    host->ShowTab(5);
    EXPECT_EQ(survey->SetupNoteList, (std::vector<std::string>{"", "Door closed"}));
}

// A comment typed to be added to the list stops where a stored comment ends (254 bytes), by whole
// characters: the list no longer takes a comment that the profile would keep only the start of.
TEST_F(DetailPages, ACommentTypedForTheListStopsWhereAStoredCommentEnds)
{
    host->ShowTab(5);
    CDDDEngineerComments* e = host->EngineerComments();
    QLineEdit* comment = e->Comment();
    comment->setFocus();
    // One key a character, as a keyboard of the script types (QTest's clicks take Latin-1 only).
    const QString typed = QString(100, QChar(0x0416)) + QString(30, QChar(0x7089));
    for (const QChar character : typed) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(comment, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(comment, &release);
    }
    // 100 two-byte letters, then 18 three-byte ones: 254 bytes.
    const std::string kept = (QString(100, QChar(0x0416)) + QString(18, QChar(0x7089))).toStdString();
    EXPECT_EQ(comment->text().toStdString(), kept);
    WizardTest::Grab(host, "detail_engineer_comment_full");
    e->OnCommentAdd();
    host->ShowTab(0);
    EXPECT_EQ(survey->EngineerCommentList, (std::vector<std::string>{"All good", kept}));
}

TEST_F(DetailPages, EngineerCommentsReadOffsetsAsNumbers)
{
    host->ShowTab(5);
    CDDDEngineerComments* e = host->EngineerComments();
    EXPECT_EQ(e->Offsets()->GetItemText(e->Offsets()->GetChildRow(fl::kRoot, 0), 1), "1.5");
    e->AsFound()->setText("2.25");
    e->OnOffsetAdd();  // no controller name
    EXPECT_EQ(e->Offsets()->GetChildCount(fl::kRoot), 1);
    e->Controller()->setText("Zone 2");
    e->OnOffsetAdd();
    EXPECT_EQ(e->AsFound()->text(), "2.25");
    EXPECT_EQ(e->Controller()->text(), "");
    EditCell(e->Offsets(), e->Offsets()->GetChildRow(fl::kRoot, 0), 2, "abc");  // refused
    EXPECT_EQ(e->Offsets()->GetItemText(e->Offsets()->GetChildRow(fl::kRoot, 0), 2), "0.5");
    e->Comment()->setText("Second");
    e->OnCommentAdd();
    WizardTest::Grab(host, "detail_engineer_comments");
    host->ShowTab(0);
    ASSERT_EQ(survey->ControllerOffsetList.size(), 2u);
    EXPECT_DOUBLE_EQ(survey->ControllerOffsetList[0].OffsetAsLeft, 0.5);
    EXPECT_DOUBLE_EQ(survey->ControllerOffsetList[1].OffsetAsFound, 2.2);
    EXPECT_EQ(survey->EngineerCommentList, (std::vector<std::string>{"All good", "Second"}));
    host->ShowTab(5);
    survey->ClearModified();
    e->OnClearList(e->Comments());
    e->OnClearList(e->Comments());
    EXPECT_TRUE(survey->IsModified());
    survey->ClearModified();
    e->OnClearList(e->Comments());  // already empty
    EXPECT_FALSE(survey->IsModified());
}

// Remove with no row focused (the tab just opened, nothing clicked) removes nothing, yet marked the
// survey modified: closing the program then asked to keep changes never made. Only a row removed
// marks it.
TEST_F(DetailPages, RemoveWithNoRowFocusedLeavesTheSurveyUnmodified)
{
    const struct {
        const char* what;
        int tab;
        std::function<CFListCtrl*()> table;
        std::function<void()> remove;
    } cases[] = {
        {"appliance instrument", 0, [this] { return host->Instrumentation()->Grid(); },
         [this] { host->Instrumentation()->OnRemove(); }},
        {"setup note", 1, [this] { return host->SetupNotes()->Grid(); }, [this] { host->SetupNotes()->OnRemove(); }},
        {"offset", 5, [this] { return host->EngineerComments()->Offsets(); },
         [this] { host->EngineerComments()->OnOffsetDelete(); }},
        {"comment", 5, [this] { return host->EngineerComments()->Comments(); },
         [this] { host->EngineerComments()->OnCommentDelete(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host->ShowTab(c.tab);
        CFListCtrl* table = c.table();
        const int rows = table->GetChildCount(fl::kRoot);
        ASSERT_GT(rows, 0);
        ASSERT_EQ(table->GetFocusRow(), fl::kNoRow);
        survey->ClearModified();
        c.remove();
        EXPECT_EQ(table->GetChildCount(fl::kRoot), rows);
        EXPECT_FALSE(survey->IsModified());
        table->SetFocusCell(table->GetChildRow(fl::kRoot, 0), 0, 1);
        c.remove();
        EXPECT_EQ(table->GetChildCount(fl::kRoot), rows - 1);
        EXPECT_TRUE(survey->IsModified());
    }
}

// Corrections and offsets are often negative or below one: a sign or a decimal point typed first
// into a focused cell is part of the number, not a key the cell ignores before the digits.
TEST_F(DetailPages, ASignOrPointTypedFirstIsPartOfTheNumber)
{
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host));
    const struct {
        const char* name;
        int tab;
        CFListCtrl* (*grid)(CDlgDetailDataEntry&);
        int row;
        int column;
        const char* typed;
        double (*stored)(const CSurveyData&);
        double expected;
    } cases[] = {
        {"tc correction", 2, [](CDlgDetailDataEntry& h) { return h.TcCorrections()->Grid(); }, 1, 1, "-1.5",
         [](const CSurveyData& s) { return s.TcCorrectionList.at(0).Correction; }, -1.5},
        {"recorder correction", 3, [](CDlgDetailDataEntry& h) { return h.RecCorrections()->Grid(); }, 1, 1, ".5",
         [](const CSurveyData& s) { return s.InstrumentCorrectionList.at(0).Correction; }, 0.5},
        {"offset as found", 5, [](CDlgDetailDataEntry& h) { return h.EngineerComments()->Offsets(); }, 0, 1, "-2",
         [](const CSurveyData& s) { return s.ControllerOffsetList.at(0).OffsetAsFound; }, -2.0},
        {"offset as left", 5, [](CDlgDetailDataEntry& h) { return h.EngineerComments()->Offsets(); }, 0, 2, "+.5",
         [](const CSurveyData& s) { return s.ControllerOffsetList.at(0).OffsetAsLeft; }, 0.5},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        host->ShowTab(k.tab);
        CFListCtrl* g = k.grid(*host);
        TypeIntoCell(g, g->GetChildRow(fl::kRoot, k.row), k.column, k.typed);
        host->ShowTab(0);
        EXPECT_DOUBLE_EQ(k.stored(*survey), k.expected);
    }
}

// Controller offsets are shown with the configured decimals; a visit that leaves them as shown
// keeps the stored offsets, where it used to store their rounding. A typed offset is read as typed.
TEST_F(DetailPages, OffsetsLeftAsShownKeepTheirStoredFractions)
{
    for (int decimals : {0, 1}) {
        SCOPED_TRACE(decimals);
        Localization::GetInst()->SetFloatPrecision(decimals);
        survey->ControllerOffsetList = {{"Zone 1", 1.25, -0.4}, {"Zone 2", 0.05, 2.0}};
        host->ShowTab(5);
        host->ShowTab(0);
        ASSERT_EQ(survey->ControllerOffsetList.size(), 2u);
        EXPECT_DOUBLE_EQ(survey->ControllerOffsetList[0].OffsetAsFound, 1.25);
        EXPECT_DOUBLE_EQ(survey->ControllerOffsetList[0].OffsetAsLeft, -0.4);
        EXPECT_DOUBLE_EQ(survey->ControllerOffsetList[1].OffsetAsFound, 0.05);

        host->ShowTab(5);
        CDDDEngineerComments* e = host->EngineerComments();
        EditCell(e->Offsets(), e->Offsets()->GetChildRow(fl::kRoot, 1), 1, "3.5");
        e->Offsets()->DeleteRow(e->Offsets()->GetChildRow(fl::kRoot, 0));
        host->ShowTab(0);
        ASSERT_EQ(survey->ControllerOffsetList.size(), 1u);
        EXPECT_EQ(survey->ControllerOffsetList[0].Controller, "Zone 2");
        EXPECT_DOUBLE_EQ(survey->ControllerOffsetList[0].OffsetAsFound, 3.5);
        EXPECT_DOUBLE_EQ(survey->ControllerOffsetList[0].OffsetAsLeft, 2.0);
    }
}

// A note typed into the drop-down box is added as typed, by Enter as by Add: never completed to a
// known note it starts like, nor replaced by one that differs only in case.
TEST_F(DetailPages, ATypedSetupNoteIsAddedAsTyped)
{
    survey->GlobalSetupNotes = {"Door closed", "Fan on"};
    const std::vector<std::string> typed = {"Door", "DOOR CLOSED", "fan on", "Fan", "New note", "Door closed"};
    for (const bool byEnter : {true, false}) {
        survey->SetupNoteList.clear();
        host->ShowTab(1);
        CDDDSetupNotes* n = host->SetupNotes();
        QLineEdit* edit = n->Known()->lineEdit();
        ASSERT_NE(edit, nullptr);
        host->activateWindow();
        edit->setFocus();
        QApplication::processEvents();
        for (const std::string& text : typed) {
            QTest::keyClicks(edit, QString::fromStdString(text));
            EXPECT_EQ(n->Known()->currentText().toStdString(), text) << "while typing";
            if (byEnter)
                QTest::keyClick(edit, Qt::Key_Return);
            else
                n->OnAdd();
            QApplication::processEvents();
            EXPECT_EQ(n->Known()->currentText().toStdString(), "") << text;
        }
        host->ShowTab(0);
        EXPECT_EQ(survey->SetupNoteList, typed) << (byEnter ? "Enter" : "Add");
    }
}

// Calibration dates after early 2106 (the picker offers them up to 9999) come back from the grid
// as they went in, whether stored with the profile or added on the tab.
TEST_F(DetailPages, LateCalibrationDatesSurviveTheTab)
{
    setenv("TZ", "UTC", 1);
    tzset();
    survey->ApplianceInstrumentList = {{"A1", "S1", "Controller", {2107, 3, 0, 1, 10, 0, 0, 0}},
                                       {"A2", "S2", "Recorder", {2024, 3, 0, 31, 2, 30, 0, 0}}};
    host->ShowTab(0);
    CDDDInstrumentation* p = host->Instrumentation();
    p->AppModel()->setText("A3");
    p->AppSerial()->setText("S3");
    p->AppFunction()->setText("Meter");
    p->AppDate()->setDateTime(QDateTime(QDate(2110, 6, 1), QTime(12, 0)));
    p->OnAdd();
    p->AppModel()->setText("A4");
    p->AppDate()->setDateTime(p->AppDate()->maximumDateTime());
    const QDateTime latest = p->AppDate()->dateTime();
    p->OnAdd();
    host->ShowTab(1);
    host->ShowTab(0);  // a second visit reads back what the first stored
    host->ShowTab(1);
    const auto fields = [](const SYSTEMTIME& t) { return std::vector<int>{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute}; };
    ASSERT_EQ(survey->ApplianceInstrumentList.size(), 4u);
    EXPECT_EQ(fields(survey->ApplianceInstrumentList[0].CalibrationDate), (std::vector<int>{2107, 3, 1, 10, 0}));
    EXPECT_EQ(fields(survey->ApplianceInstrumentList[1].CalibrationDate), (std::vector<int>{2024, 3, 31, 2, 30}));
    EXPECT_EQ(fields(survey->ApplianceInstrumentList[2].CalibrationDate), (std::vector<int>{2110, 6, 1, 12, 0}));
    EXPECT_EQ(fields(survey->ApplianceInstrumentList[3].CalibrationDate),
              (std::vector<int>{latest.date().year(), latest.date().month(), latest.date().day(), latest.time().hour(),
                                latest.time().minute()}));
}

// Sizes and controller offsets are the leading decimal number of what was typed. A text that does
// not begin with one ("nan", "inf", "abc", or a number that goes on after a decimal comma, "2,5") was
// stored as 0 without a word, the size or offset lost: it is refused where it is typed, a box with a
// warning that names it and says what to type and its number put back, a cell by showing its offset
// again with the same warning. So no NaN or infinity reaches the survey, and an emptied box or cell is 0.
TEST_F(DetailPages, SizesAndOffsetsReadOnlyDecimalNumbers)
{
    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* scripted = owned.get();
    VeskPrompt::ScopedPrompt prompt(std::move(owned));
    const struct {
        const char* text;
        std::optional<double> value;  // none: refused
    } cases[] = {{"nan", {}},     {"-nan", {}},   {"inf", {}},      {"-inf", {}},    {"infinity", {}},
                 {"abc", {}},     {"2,5", {}},    {"\u22121,5", {}}, {"0x10", 0},     {"1e3", 1000},
                 {"2.5m", 2.5},   {" 3", 3},      {".5", 0.5},      {"", 0}};
    const auto expectWarning = [&](std::size_t at, const char* caption, const char* text) {
        ASSERT_GT(scripted->Asked().size(), at);
        EXPECT_EQ(scripted->Asked()[at].key, "MSG_NUMBER_NOT_TAKEN");
        EXPECT_EQ(scripted->Asked()[at].icon, QMessageBox::Warning);
        EXPECT_EQ(scripted->Asked()[at].text,
                  QString("%1: \"%2\" was not taken: type it as a number, such as 2.5 or -5, with a point before any "
                          "decimals.")
                      .arg(caption, QString::fromUtf8(text)));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        survey->Size1 = 1.5;
        host->ShowTab(4);
        CDDDTCLocations* t = host->Locations();
        t->BoxShape()->click();
        const std::size_t before = scripted->Asked().size();
        t->WidthBox()->setText(QString::fromUtf8(c.text));
        t->HeightBox()->setText("1");
        t->DepthBox()->setText("2");
        if (c.value) {
            char volume[32];
            std::snprintf(volume, sizeof volume, "%0.3f", *c.value * 2);
            EXPECT_EQ(t->VolumeBox()->text().toStdString(), volume);
        }
        host->ShowTab(5);
        EXPECT_EQ(survey->Size1, c.value.value_or(1.5));
        if (!c.value) {
            expectWarning(before, "Width", c.text);
            EXPECT_EQ(t->WidthBox()->text(), "1.500");
        }

        CDDDEngineerComments* e = host->EngineerComments();
        e->Offsets()->DeleteAllRows();
        e->Controller()->setText("Zone");
        e->AsFound()->setText(QString::fromUtf8(c.text));
        e->AsLeft()->setText("1");
        e->OnOffsetAdd();  // from the entry boxes
        e->Controller()->setText("Zone");
        e->AsFound()->setText("1");
        e->AsLeft()->setText("1");
        e->OnOffsetAdd();
        const FLHandle last = e->Offsets()->GetChildRow(fl::kRoot, e->Offsets()->GetChildCount(fl::kRoot) - 1);
        EditCell(e->Offsets(), last, 2, c.text);  // typed into the table
        host->ShowTab(0);
        if (c.value) {
            ASSERT_EQ(survey->ControllerOffsetList.size(), 2u);
            EXPECT_EQ(survey->ControllerOffsetList[0].OffsetAsFound, *c.value);
            EXPECT_EQ(survey->ControllerOffsetList[1].OffsetAsLeft, *c.value);
            EXPECT_EQ(scripted->Asked().size(), before);
        } else {
            ASSERT_EQ(survey->ControllerOffsetList.size(), 1u);
            EXPECT_EQ(survey->ControllerOffsetList[0].OffsetAsFound, 1.0);
            EXPECT_EQ(survey->ControllerOffsetList[0].OffsetAsLeft, 1.0);
            // the size box, the Offset as found box and the Offset As Left cell
            EXPECT_EQ(scripted->Asked().size(), before + 3);
            expectWarning(before + 1, "Offset as found", c.text);
            expectWarning(before + 2, "Offset As Left", c.text);
        }
    }
    // Left by Tab, or for a button that takes the focus: refused as the box is left, and told once.
    survey->Size3 = 2.0;
    host->ShowTab(4);
    CDDDTCLocations* t = host->Locations();
    t->BoxShape()->click();
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host));
    t->DepthBox()->setFocus();
    t->DepthBox()->selectAll();
    QTest::keyClicks(t->DepthBox(), "2,5");
    const std::size_t before = scripted->Asked().size();
    QTest::keyClick(t->DepthBox(), Qt::Key_Tab);
    expectWarning(before, "Depth", "2,5");
    EXPECT_EQ(t->DepthBox()->text(), "2.000");
    host->ShowTab(0);
    EXPECT_EQ(scripted->Asked().size(), before + 1);
    EXPECT_EQ(survey->Size3, 2.0);
    QMessageBox message(scripted->Asked().back().icon, "Vesk", scripted->Asked().back().text, QMessageBox::Ok, host);
    message.show();
    WizardTest::Grab(&message, "detail_size_refused");
}

// The detail pages on a German desktop, as the program runs them: QApplication has taken the
// user's locale for the C library, and the program has put its number conversions back.
class GermanUser : public DetailPages {
protected:
    void SetUp() override
    {
        DetailPages::SetUp();  // the application first: making it sets the locale from the environment
        previous_ = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is missing";
        VeskShell::KeepDecimalPointNumbers();
    }
    void TearDown() override
    {
        DetailPages::TearDown();
        std::setlocale(LC_ALL, previous_.c_str());
    }

private:
    std::string previous_;
};

TEST_F(GermanUser, CorrectionsShownAndLeftKeepTheirFractions)
{
    survey->SetpointList = {{0, "", 500, 5, -5}};
    survey->TcList = {WizardTest::Tc(0, 0, "ch1"), WizardTest::Tc(0, 1, "ch2")};
    survey->TcCorrectionList = {{0, 0, 1.5}, {0, 1, -0.5}};
    host->ShowTab(2);
    host->ShowTab(3);
    const auto at = [&](int setpoint, int tc) {
        for (const Def::Correction& c : survey->TcCorrectionList)
            if (c.SpSequenceNumber == setpoint && c.TcSequenceNumber == tc) return c.Correction;
        return -99.0;
    };
    EXPECT_DOUBLE_EQ(at(0, 0), 1.5);
    EXPECT_DOUBLE_EQ(at(0, 1), -0.5);
}

TEST_F(GermanUser, TypedSizesKeepTheirFractionsAndTheVolumeIsRight)
{
    survey->ApplianceType = 0;
    survey->Size1 = 1.25;
    survey->Size2 = 2;
    survey->Size3 = 2;
    host->ShowTab(4);
    CDDDTCLocations* locations = host->Locations();
    EXPECT_EQ(locations->WidthBox()->text().toStdString(), "1.250");
    locations->HeightBox()->setText("2.5");
    EXPECT_EQ(locations->VolumeBox()->text().toStdString(), "6.250");
    host->ShowTab(0);
    EXPECT_DOUBLE_EQ(survey->Size1, 1.25);
    EXPECT_DOUBLE_EQ(survey->Size2, 2.5);
}

}  // namespace

namespace {

// What the configuration database keeps of a text, in bytes of UTF-8.
constexpr int kStoredBytes = 254;

int Bytes(const QString& text) { return static_cast<int>(text.toUtf8().size()); }

}  // namespace

// Every text the detail-data step stores goes into a text of the configuration database, which
// keeps 254 bytes. Typing stops where that ends, in the boxes as in the grids' cells, so what the
// page shows is what is saved, never a text cut short later without a word.
TEST_F(DetailPages, TypingStopsWhereTheStoredTextEnds)
{
    // 124 letters of two bytes each, as a stored text may hold them: 248 bytes, room for 6 more.
    const QString start = QString(124, QChar(0xE9));
    const QString typed = "bcdefghijk";
    const QString fitting = start + "bcdefg";
    const struct {
        const char* what;
        int tab;
        std::function<QLineEdit*()> box;
    } boxes[] = {
        {"test instrument model", 0, [&] { return host->Instrumentation()->Model(); }},
        {"test instrument serial", 0, [&] { return host->Instrumentation()->Serial(); }},
        {"calibration certificate", 0, [&] { return host->Instrumentation()->Certificate(); }},
        {"appliance instrument model", 0, [&] { return host->Instrumentation()->AppModel(); }},
        {"appliance instrument serial", 0, [&] { return host->Instrumentation()->AppSerial(); }},
        {"appliance instrument function", 0, [&] { return host->Instrumentation()->AppFunction(); }},
        {"setup note", 1, [&] { return host->SetupNotes()->Known()->lineEdit(); }},
        {"location picture note", 4, [&] { return host->Locations()->Note(); }},
        {"controller", 5, [&] { return host->EngineerComments()->Controller(); }},
        {"engineer comment", 5, [&] { return host->EngineerComments()->Comment(); }},
    };
    for (const auto& c : boxes) {
        SCOPED_TRACE(c.what);
        host->ShowTab(c.tab);
        QLineEdit* box = c.box();
        ASSERT_NE(box, nullptr);
        box->setText(start);
        box->setCursorPosition(static_cast<int>(start.size()));
        QTest::keyClicks(box, typed);
        EXPECT_EQ(box->text().toStdString(), fitting.toStdString()) << Bytes(box->text()) << " bytes";
    }

    const struct {
        const char* what;
        int tab;
        std::function<CFListCtrl*()> grid;
        int column;
    } cells[] = {
        {"appliance instrument model cell", 0, [&] { return host->Instrumentation()->Grid(); }, 0},
        {"setup note cell", 1, [&] { return host->SetupNotes()->Grid(); }, 0},
        {"position comment cell", 4, [&] { return host->Locations()->Grid(); }, 1},
        {"engineer comment cell", 5, [&] { return host->EngineerComments()->Comments(); }, 0},
    };
    const QString tooLong = QString(250, u'a') + typed;
    for (const auto& c : cells) {
        SCOPED_TRACE(c.what);
        host->ShowTab(c.tab);
        CFListCtrl* grid = c.grid();
        ASSERT_GT(grid->GetChildCount(fl::kRoot), 0);
        const FLHandle row = grid->GetChildRow(fl::kRoot, 0);
        host->activateWindow();
        QApplication::processEvents();
        TypeIntoCell(grid, row, c.column, tooLong);
        const QString kept = QString::fromStdString(grid->GetItemText(row, c.column));
        EXPECT_EQ(kept.toStdString(), tooLong.left(kStoredBytes).toStdString()) << Bytes(kept) << " bytes";
    }
}
