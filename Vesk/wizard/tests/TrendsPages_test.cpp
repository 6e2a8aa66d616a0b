// Thermal images, BAC5621 analysis and the trends setup against a sample survey.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QMessageBox>
#include <QTabBar>
#include <QTest>
#include <limits>
#include <map>

#include "CFListCtrl.h"
#include "Localization/Localization.h"
#include "VeskCore/SurveyData.h"
#include "VeskCore/UiText.h"
#include "VeskPrompt/ScriptedPrompt.h"
#include "VeskDb/VeskDb.h"
#include "VeskShell/MainFrame.h"
#include "VeskShell/NavigationView.h"
#include "VeskShell/ShellText.h"
#include "VeskShell/VeskApp.h"
#include "VeskShell/VeskView.h"
#include "VeskWizard/Register.h"
#include "VeskWizard/Bac5621.h"
#include "VeskWizard/DetailTcLocations.h"
#include "VeskWizard/DetailTextLists.h"
#include "VeskWizard/ThermalImages.h"
#include "VeskWizard/Trends.h"
#include "WizardFixture.h"

using namespace VeskWizard;
using Def = ReportTessel::VeskReportDef;

namespace {

using WizardTest::Tc;

void SampleSurvey(CSurveyData& s)
{
    s.Reset();
    s.DisplayLanguage = "English";
    s.SetpointList = {{1, "", 700, 5, -5}, {0, "", 500, 5, -5}};
    s.TcList = {Tc(1, 0, "Ctrl 1"), Tc(0, 2, "ch3"), Tc(0, 0, "ch1"), Tc(0, 1, "ch2")};
    s.ClearModified();
}

using WizardTest::ExpectNoRawKeys;
using WizardTest::Grab;

class TrendsPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        WizardTest::App();
        CUiLexicon::GetInstance()->SetLanguage("English");
        survey = CSurveyData::GetInstance();
        SampleSurvey(*survey);
        Localization::GetInst()->SetFloatPrecision(1);
    }
    void TearDown() override
    {
        survey->Reset();
        survey->ClearModified();
    }
    CSurveyData* survey = nullptr;
};

// The trends host shown at a size where its texts can be read, with tab `tab` in front.
CDlgTrendsSetup* ShownTrendsHost(int tab)
{
    auto* host = new CDlgTrendsSetup;
    host->resize(900, 620);
    host->show();
    host->ShowTab(tab);
    return host;
}

// The names of a Calvane grid's thermocouple rows, in order.
QStringList RowNames(CFListCtrl* grid)
{
    QStringList names;
    for (int i = 1; i < grid->GetChildCount(fl::kRoot); ++i)
        names << QString::fromStdString(grid->GetItemText(grid->GetChildRow(fl::kRoot, i), 0));
    return names;
}

// Shows a page as the view would, at a size where its texts can be read.
template <typename Page>
Page* MakePage()
{
    auto* page = new Page;
    page->OnInitDialog();
    page->resize(900, 620);
    page->hide();
    page->ShowPage();
    return page;
}

// A survey file can hold texts longer than a line edit lets anyone type: a visit keeps them whole.
TEST_F(TrendsPages, ThermalImageTextsLongerThanABoxTakesSurviveAVisit)
{
    const std::string longPath = "/p/" + std::string(40000, 'a') + ".jpg";
    const std::string longDescription(40000, 'd');
    survey->ThermalImageList = {{0, 1, longDescription, longPath}};
    CDlgThermalImages* page = MakePage<CDlgThermalImages>();
    EXPECT_FALSE(survey->IsModified());
    page->HidePage();
    ASSERT_EQ(survey->ThermalImageList.size(), 6u);
    EXPECT_EQ(survey->ThermalImageList[0].Path, longPath);
    EXPECT_EQ(survey->ThermalImageList[0].Description, longDescription);
    delete page;
}

TEST_F(TrendsPages, ThermalImagesKeepSixSlots)
{
    survey->ThermalImageList = {{1, 1, "Rear", "/p/rear.jpg"}, {9, 1, "Odd", "/p/odd.jpg"},
                                {-1, 0, "Front", "/p/front.jpg"}, {2, 0, "LH", ""},
                                {2, 1, "LH later", "/p/lh.jpg"}, {3, 0, "RH", ""},
                                {4, 1, "Seventh", "/p/top.jpg"}};
    CDlgThermalImages* page = MakePage<CDlgThermalImages>();
    EXPECT_EQ(page->Description(0)->text(), "Front");  // later entry for the front slot wins
    EXPECT_FALSE(page->Enabled(0)->isChecked());
    EXPECT_EQ(page->Description(2)->text(), "LH later");
    EXPECT_EQ(page->Description(4)->text(), "");  // the seventh entry is not shown
    EXPECT_FALSE(survey->IsModified());

    // The slot's check box is stored, so a click marks the survey modified.
    page->Enabled(5)->click();
    EXPECT_TRUE(survey->IsModified());
    survey->ClearModified();
    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    owned->AnswerPath("/pictures/bottom.bmp");
    VeskPrompt::ScopedPrompt prompt(std::move(owned));
    page->OnBrowse(3);
    EXPECT_EQ(page->Path(3)->text(), "/pictures/bottom.bmp");
    EXPECT_TRUE(page->Enabled(3)->isChecked());
    page->OnClear(1);
    EXPECT_FALSE(page->Enabled(1)->isChecked());
    EXPECT_EQ(page->Description(1)->text(), "Rear");
    ExpectNoRawKeys(page);
    Grab(page, "thermal_images");
    page->HidePage();
    ASSERT_EQ(survey->ThermalImageList.size(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(survey->ThermalImageList[static_cast<std::size_t>(k)].SequenceNumber, k);
    EXPECT_EQ(survey->ThermalImageList[3].Path, "/pictures/bottom.bmp");
    EXPECT_EQ(survey->ThermalImageList[3].Enabled, 1);
    EXPECT_EQ(survey->ThermalImageList[5].Enabled, 1);
    EXPECT_EQ(survey->ThermalImageList[1].Path, "");
    delete page;
}

// A picture dragged from the file manager onto a slot's path field is taken as a chosen one: the
// field shows its path and the slot is used, so the report prints it. Before, the field put the
// drag's text, "file:///...", at the drop point inside the old path: a path no picture was read from.
TEST_F(TrendsPages, APictureDroppedOnASlotIsTakenAsAChosenOne)
{
    survey->ThermalImageList = {{1, 0, "Rear", "/p/rear.jpg"}};
    CDlgThermalImages* page = MakePage<CDlgThermalImages>();
    survey->ClearModified();
    const QString dropped = "/home/engineer/survey pictures/rear elevation.jpg";
    WizardTest::DropFile(page->Path(1), dropped);
    EXPECT_EQ(page->Path(1)->text(), dropped);
    EXPECT_TRUE(page->Enabled(1)->isChecked());
    EXPECT_TRUE(survey->IsModified());
    page->HidePage();
    ASSERT_EQ(survey->ThermalImageList.size(), 6u);
    EXPECT_EQ(survey->ThermalImageList[1].Path, dropped.toStdString());
    EXPECT_EQ(survey->ThermalImageList[1].Enabled, 1);
    delete page;
}

// The picker offered BMP and JPEG files only: a thermal camera's PNG or GIF, which the report prints,
// was hidden behind "All Files", though the report's message for a picture it cannot read asks for
// a JPEG, PNG, GIF or BMP file. Every form the report reads is offered.
TEST_F(TrendsPages, ThermalImagePickerOffersEveryFormTheReportReads)
{
    CDlgThermalImages* page = MakePage<CDlgThermalImages>();
    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* scripted = owned.get();
    owned->AnswerPath("/pictures/front.png");
    VeskPrompt::ScopedPrompt prompt(std::move(owned));
    page->OnBrowse(0);
    EXPECT_EQ(page->Path(0)->text(), "/pictures/front.png");
    EXPECT_EQ(scripted->LastFilter().toStdString(), "Pictures (JPEG, PNG, GIF, BMP) (*.jpg *.jpeg *.png *.gif *.bmp);;All files (*)");
    WizardTest::ExpectShipped({"IDS_FILTER_PICTURES", "IDS_FILTER_ALL_FILES"});
    delete page;
}

// A slot's clear button said it cleared the description too, though it keeps it: an engineer who
// wanted the words gone was left with them, one who wanted them kept did not dare to click.
TEST_F(TrendsPages, ThermalImageClearButtonSaysWhatItDoes)
{
    CDlgThermalImages* page = MakePage<CDlgThermalImages>();
    const QList<QPushButton*> clears = page->findChildren<QPushButton*>("IDC_BTN_CLEAR_SLOT");
    ASSERT_EQ(clears.size(), 6);
    page->Description(2)->setText("Left hand side");
    page->Path(2)->setText("/pictures/left.jpg");
    page->Enabled(2)->setChecked(true);
    clears[2]->click();
    EXPECT_EQ(page->Description(2)->text(), "Left hand side");
    EXPECT_EQ(page->Path(2)->text(), "");
    EXPECT_FALSE(page->Enabled(2)->isChecked());
    for (QPushButton* clear : clears)
        EXPECT_EQ(clear->toolTip().toStdString(),
                  "Clear this thermal image's picture file and leave the image out of the report; its description stays");
    delete page;
}

TEST_F(TrendsPages, AnEnabledAnalysisWithoutPairsCannotBeLeft)
{
    survey->BAC5621Analysis = {1, {{0, 0}, {5, 0}, {1, 3}}};
    CBAC5621AnalysisDialog* page = MakePage<CBAC5621AnalysisDialog>();
    QStringList tests, processes;
    for (int i = 0; i < page->TestTc()->count(); ++i) tests << page->TestTc()->itemText(i);
    for (int i = 0; i < page->ProcessTc()->count(); ++i) processes << page->ProcessTc()->itemText(i);
    EXPECT_EQ(tests, (QStringList{"TC1", "TC2", "TC3"}));
    EXPECT_EQ(processes, QStringList{"CTC1"});
    EXPECT_EQ(page->Grid()->GetChildCount(fl::kRoot), 1);  // pairs of missing thermocouples are dropped
    page->OnAdd();  // nothing chosen yet
    EXPECT_EQ(page->Grid()->GetChildCount(fl::kRoot), 1);
    page->TestTc()->setCurrentIndex(2);
    page->ProcessTc()->setCurrentIndex(0);
    page->OnAdd();
    EXPECT_TRUE(survey->IsModified());
    Grab(page, "bac5621_analysis");

    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* scripted = owned.get();
    VeskPrompt::ScopedPrompt prompt(std::move(owned));
    EXPECT_TRUE(page->CanLeave());
    page->Grid()->DeleteAllRows();
    EXPECT_FALSE(page->CanLeave());
    ASSERT_EQ(scripted->Asked().size(), 1u);
    EXPECT_EQ(scripted->Asked()[0].key, "MSG_NO_CMP_FOR_BAC5621");
    EXPECT_FALSE(scripted->Asked()[0].text.startsWith("MSG_"));
    page->Enable()->click();
    EXPECT_TRUE(page->CanLeave());
    ExpectNoRawKeys(page);
    page->HidePage();
    EXPECT_EQ(survey->BAC5621Analysis.Enabled, 0);
    EXPECT_TRUE(survey->BAC5621Analysis.CompareList.empty());
    delete page;
}

// Remove with no pair focused removes nothing and leaves the survey unmodified, so closing does
// not ask to keep a change never made; a focused pair goes and marks it.
TEST_F(TrendsPages, RemoveWithNoPairFocusedLeavesTheSurveyUnmodified)
{
    survey->BAC5621Analysis = {1, {{0, 0}, {1, 0}}};
    CBAC5621AnalysisDialog* page = MakePage<CBAC5621AnalysisDialog>();
    CFListCtrl* grid = page->Grid();
    ASSERT_EQ(grid->GetChildCount(fl::kRoot), 2);
    ASSERT_EQ(grid->GetFocusRow(), fl::kNoRow);
    survey->ClearModified();
    page->OnRemove();
    EXPECT_EQ(grid->GetChildCount(fl::kRoot), 2);
    EXPECT_FALSE(survey->IsModified());
    grid->SetFocusCell(grid->GetChildRow(fl::kRoot, 0), 0, 1);
    page->OnRemove();
    EXPECT_EQ(grid->GetChildCount(fl::kRoot), 1);
    EXPECT_TRUE(survey->IsModified());
    delete page;
}

// Adding a pair already listed adds no second row: the report would compare and print it twice.
// The same test thermocouple with another process one is a pair of its own.
TEST_F(TrendsPages, APairAddedTwiceIsListedOnce)
{
    survey->TcList.push_back(Tc(1, 1, "Ctrl 2"));
    survey->BAC5621Analysis = {1, {{1, 0}}};
    CBAC5621AnalysisDialog* page = MakePage<CBAC5621AnalysisDialog>();
    page->TestTc()->setCurrentIndex(1);
    page->ProcessTc()->setCurrentIndex(0);
    page->OnAdd();
    EXPECT_EQ(page->Grid()->GetChildCount(fl::kRoot), 1);
    EXPECT_FALSE(survey->IsModified());
    page->ProcessTc()->setCurrentIndex(1);
    page->OnAdd();
    page->OnAdd();
    EXPECT_EQ(page->Grid()->GetChildCount(fl::kRoot), 2);
    page->HidePage();
    const std::vector<Def::BAC5621Compare> pairs = {{1, 0}, {1, 1}};
    EXPECT_EQ(survey->BAC5621Analysis.CompareList, pairs);
    delete page;
}

// A profile that holds a pair twice (stored before adding was checked, or edited by hand) shows
// and keeps it once, in its first place; the same test thermocouple with another process one
// stays a pair of its own.
TEST_F(TrendsPages, APairStoredTwiceIsListedAndStoredOnce)
{
    survey->TcList.push_back(Tc(1, 1, "Ctrl 2"));
    survey->BAC5621Analysis = {1, {{1, 0}, {2, 1}, {1, 0}, {1, 1}, {2, 1}}};
    CBAC5621AnalysisDialog* page = MakePage<CBAC5621AnalysisDialog>();
    std::vector<std::string> rows;
    for (int i = 0; i < page->Grid()->GetChildCount(fl::kRoot); ++i) {
        const auto row = page->Grid()->GetChildRow(fl::kRoot, i);
        rows.push_back(page->Grid()->GetItemText(row, 0) + "/" + page->Grid()->GetItemText(row, 1));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"TC2/CTC1", "TC3/CTC2", "TC2/CTC2"}));
    page->HidePage();
    const std::vector<Def::BAC5621Compare> pairs = {{1, 0}, {2, 1}, {1, 1}};
    EXPECT_EQ(survey->BAC5621Analysis.CompareList, pairs);
    delete page;
}

TEST_F(TrendsPages, TrendRowsListSurveyThenControlThermocouples)
{
    survey->TrendLineList = {{1, 1, 1, 0}, {1, 0, 0, 1}, {1, 5, 0, 0}, {1, 0, 7, 0}, {0, 0, 2, 0}};
    auto* host = ShownTrendsHost(0);
    CFListCtrl* g = host->Calvane()->Grid();
    const QStringList names = RowNames(g);
    EXPECT_EQ(names, (QStringList{"TC1", "TC2", "TC3", "CTC1"}));
    EXPECT_EQ(g->GetColumnHeading(2), "SP1");
    EXPECT_EQ(g->GetItemText(g->GetChildRow(fl::kRoot, 0), 3), "700.0");
    EXPECT_EQ(g->GetItemCheck(g->GetChildRow(fl::kRoot, 2), 3), 1);  // TC2 at SP2
    EXPECT_EQ(g->GetItemCheck(g->GetChildRow(fl::kRoot, 4), 2), 1);  // CTC1 at SP1
    EXPECT_FALSE(survey->IsModified());
    ExpectNoRawKeys(host->Calvane());
    Grab(host, "trends_calvane");

    // A click on a check cell toggles it and marks the survey modified.
    FLRect rect;
    const FLHandle tc3 = g->GetChildRow(fl::kRoot, 3);
    ASSERT_NE(g->GetCellRect(tc3, 2, fl::kPartCheckBox, &rect), 0);
    g->OnLButton(rect.left + rect.width() / 2, rect.top + rect.height() / 2, false);
    EXPECT_EQ(g->GetItemCheck(tc3, 2), 1);
    EXPECT_TRUE(survey->IsModified());
    survey->ClearModified();
    host->Calvane()->OnCopySp1ToAll();
    EXPECT_TRUE(survey->IsModified());

    host->ShowTab(1);  // stores the trend lines
    const std::vector<Def::TrendLine> expected = {{1, 0, 2, 0}, {1, 1, 2, 0}, {1, 0, 0, 1}, {1, 1, 0, 1}};
    EXPECT_EQ(survey->TrendLineList, expected);
    host->HideHost();
    delete host;
}

// Numbers come from the database as any int: the largest one is named, and a trend line at a
// setpoint far past the grid is ignored, without the sums overflowing.
TEST_F(TrendsPages, NumbersAtTheTopOfTheIntRangeAreNamedOrIgnored)
{
    constexpr int kTop = std::numeric_limits<int>::max();
    survey->TcList.push_back(WizardTest::Tc(0, kTop, "ch9"));
    survey->TrendLineList = {{1, kTop - 1, 0, 0}, {1, 0, 0, 0}};
    auto* host = ShownTrendsHost(0);
    CFListCtrl* g = host->Calvane()->Grid();
    const QStringList names = RowNames(g);
    EXPECT_TRUE(names.contains("TC2147483648")) << names.join(",").toStdString();
    host->ShowTab(1);
    const std::vector<Def::TrendLine> expected = {{1, 0, 0, 0}};
    EXPECT_EQ(survey->TrendLineList, expected);
    host->HideHost();
    delete host;
}

TEST_F(TrendsPages, EnergyPointsAreAlwaysStoredAsThree)
{
    survey->Voltage = 380;
    survey->EnergyTrendList = {"DS1.L1", "DS1.L2"};
    auto* host = ShownTrendsHost(1);
    CTSEnergyTrend* e = host->Energy();
    EXPECT_EQ(e->Voltage()->text(), "380.0");
    EXPECT_EQ(e->Item(2)->text(), "");
    CTSEnergyTrend::SetDataItemPicker([](QWidget*, std::string& source, std::string& path) {
        source = "DS2";
        path = "Plant/L3";
        return true;
    });
    e->OnPick(2);
    CTSEnergyTrend::SetDataItemPicker({});
    EXPECT_EQ(e->Item(2)->text(), "DS2.Plant/L3");
    ExpectNoRawKeys(e);
    Grab(host, "trends_energy");
    {
        // Left by a click on another tab, which takes no focus: refused all the same.
        auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
        VeskPrompt::CScriptedPrompt* scripted = owned.get();
        VeskPrompt::ScopedPrompt prompt(std::move(owned));
        e->Voltage()->setText("four hundred");
        host->ShowTab(0);
        EXPECT_EQ(scripted->MessageKeys(), QStringList{"MSG_VOLTAGE_NOT_POSITIVE"});
    }
    EXPECT_EQ(survey->EnergyTrendList, (std::vector<std::string>{"DS1.L1", "DS1.L2", "DS2.Plant/L3"}));
    EXPECT_DOUBLE_EQ(survey->Voltage, 380.0);

    survey->EnergyTrendList = {"DS1.L1", "DS1.L2"};
    host->ShowTab(1);
    host->ShowTab(0);
    EXPECT_EQ(survey->EnergyTrendList, (std::vector<std::string>{"DS1.L1", "DS1.L2", ""}));
    host->HideHost();
    delete host;
}

// The voltage box took any text: "abc", "0" or a negative voltage was stored as 0, and Print refused
// the survey later without naming the voltage. Such a text is refused where it is typed with a
// message that says what to type, and the box shows the stored voltage again. A voltage above 0 is
// taken; an emptied box is no voltage (no energy chart wanted).
TEST_F(TrendsPages, AVoltageThatIsNoNumberAboveZeroIsRefusedWhereItIsTyped)
{
    auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
    VeskPrompt::CScriptedPrompt* scripted = owned.get();
    VeskPrompt::ScopedPrompt prompt(std::move(owned));
    survey->EnergyTrendList = {"DS1.L1", "DS1.L2", "DS1.L3"};
    const struct {
        const char* typed;
        bool refused;
        double stored;
    } cases[] = {
        {"abc", true, 380.0},       {"0", true, 380.0},       {"-230", true, 380.0}, {"\u2212230", true, 380.0},
        {"0,4", true, 380.0},       {"400", false, 400.0},    {"230.5 V", false, 230.5}, {"", false, 0.0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.typed);
        survey->Voltage = 380.0;
        auto* host = ShownTrendsHost(1);
        QLineEdit* box = host->Energy()->Voltage();
        const std::size_t before = scripted->Asked().size();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        box->insert(QString::fromUtf8(k.typed));  // as a paste puts it there
        QTest::keyClick(box, Qt::Key_Return);
        ASSERT_EQ(scripted->Asked().size(), before + (k.refused ? 1 : 0));
        if (k.refused) {
            EXPECT_EQ(scripted->Asked().back().key, "MSG_VOLTAGE_NOT_POSITIVE");
            EXPECT_EQ(scripted->Asked().back().text,
                      QString("The voltage \"%1\" was not taken: type the supply voltage as a number above 0, such "
                              "as 400, with a point before any decimals.")
                          .arg(QString::fromUtf8(k.typed)));
            EXPECT_EQ(box->text(), "380.0");
        }
        if (&k == &cases[0]) {
            QMessageBox message(scripted->Asked().back().icon, "Vesk", scripted->Asked().back().text, QMessageBox::Ok,
                                host);
            message.show();
            Grab(&message, "trends_voltage_refused");
        }
        host->ShowTab(0);
        EXPECT_EQ(scripted->Asked().size(), before + (k.refused ? 1 : 0));  // told once
        EXPECT_DOUBLE_EQ(survey->Voltage, k.stored);
        host->HideHost();
        delete host;
    }
    WizardTest::ExpectShipped({"MSG_VOLTAGE_NOT_POSITIVE"});
}

// The voltage is shown with the configured decimals; a visit that leaves it as shown keeps the
// stored voltage, where it used to store the rounding (the power line is the currents times it).
TEST_F(TrendsPages, AVoltageLeftAsShownKeepsItsStoredFraction)
{
    survey->EnergyTrendList = {"DS1.L1", "DS1.L2", "DS1.L3"};
    for (int decimals : {0, 1}) {
        SCOPED_TRACE(decimals);
        Localization::GetInst()->SetFloatPrecision(decimals);
        survey->Voltage = 230.45;
        auto* host = ShownTrendsHost(1);
        host->ShowTab(0);
        EXPECT_DOUBLE_EQ(survey->Voltage, 230.45);
        host->ShowTab(1);
        host->Energy()->Voltage()->setText("400");
        host->ShowTab(0);
        EXPECT_DOUBLE_EQ(survey->Voltage, 400.0);
        host->HideHost();
        delete host;
    }
}

// The data item dialog closed with OK but no item (or no data source) chosen: the phase keeps the
// data item it had, where it used to be emptied without a word.
TEST_F(TrendsPages, AnEnergyItemPickedWithNothingChosenKeepsTheOneThere)
{
    survey->Voltage = 400;
    survey->EnergyTrendList = {"DS1.L1", "DS1.L2", "DS1.L3"};
    auto* host = ShownTrendsHost(1);
    CTSEnergyTrend* e = host->Energy();
    const struct {
        const char* source;
        const char* path;
    } cases[] = {{"DS1", ""}, {"", "Plant/L3"}, {"", ""}};
    for (const auto& c : cases) {
        CTSEnergyTrend::SetDataItemPicker([&c](QWidget*, std::string& source, std::string& path) {
            source = c.source;
            path = c.path;
            return true;
        });
        e->OnPick(2);
        EXPECT_EQ(e->Item(2)->text(), "DS1.L3") << c.source << "/" << c.path;
    }
    CTSEnergyTrend::SetDataItemPicker({});
    EXPECT_FALSE(survey->IsModified());
    host->ShowTab(0);
    EXPECT_EQ(survey->EnergyTrendList, (std::vector<std::string>{"DS1.L1", "DS1.L2", "DS1.L3"}));
    host->HideHost();
    delete host;
}

}  // namespace

namespace {

TEST_F(TrendsPages, TheShellMakesThesePagesForTheirSteps)
{
    VeskWizard::RegisterPages();
    QWidget* detail = CreateStepPage(Step::DetailData, nullptr);
    QWidget* images = CreateStepPage(Step::ThermalImages, nullptr);
    QWidget* trends = CreateStepPage(Step::TrendsSetup, nullptr);
    QWidget* bac = CreateStepPage(Step::Bac5621Analysis, nullptr);
    EXPECT_NE(qobject_cast<CDlgDetailDataEntry*>(detail), nullptr);
    EXPECT_NE(qobject_cast<CDlgThermalImages*>(images), nullptr);
    EXPECT_NE(qobject_cast<CDlgTrendsSetup*>(trends), nullptr);
    EXPECT_NE(qobject_cast<CBAC5621AnalysisDialog*>(bac), nullptr);
    for (QWidget* w : {detail, images, trends, bac}) delete w;
}

}  // namespace

namespace {

// The program's window with these pages, holding the sample survey.
CMainFrame* OpenProgramWindow()
{
    VeskWizard::RegisterPages();
    CMainFrame* frame = VeskShell::CreateMainWindow();
    if (frame == nullptr) return nullptr;
    frame->resize(1129, 700);
    frame->show();
    SampleSurvey(*CSurveyData::GetInstance());
    return frame;
}

void CloseProgramWindow(CMainFrame* frame)
{
    {
        // The save question at close is answered No through the program's one prompt layer.
        auto answers = std::make_unique<VeskPrompt::CScriptedPrompt>();
        answers->AnswerMessage(QMessageBox::No);
        VeskPrompt::ScopedPrompt prompt(std::move(answers));
        frame->close();
        delete frame;
    }
    VeskDb::DbInit(GetDataFolder());
}

// The program's window with these pages: the detail step's own buttons lead on through the view.
TEST_F(TrendsPages, TheDetailStepLeadsOnInTheProgramWindow)
{
    CMainFrame* frame = OpenProgramWindow();
    ASSERT_NE(frame, nullptr);
    CVeskView* view = frame->View();
    survey = CSurveyData::GetInstance();
    survey->TestInstrument.Model = "DR-100";
    QApplication::processEvents();
    frame->NavigationPane()->SelectStep(Step::DetailData, -1);  // as the engineer chooses it, then its fifth tab
    QApplication::processEvents();
    view->ShowStep(Step::DetailData, 4);
    EXPECT_EQ(view->ShownStep(), Step::DetailData);
    auto* host = qobject_cast<CDlgDetailDataEntry*>(view->StepPage(Step::DetailData));
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->TabCtrl()->currentIndex(), 4);
    EXPECT_EQ(host->Locations()->Grid()->GetChildCount(fl::kRoot), 3);
    host->Locations()->WidthBox()->setText("2");
    Grab(frame, "program_detail_step");
    host->findChild<QPushButton*>("IDC_BTN_NEXT_STEP")->click();
    QApplication::processEvents();
    EXPECT_EQ(view->ShownStep(), Step::StabilityCriteria);
    EXPECT_DOUBLE_EQ(survey->Size1, 2.0);  // the shown tab stored itself on the way out

    frame->NavigationPane()->SelectStep(Step::Bac5621Analysis, -1);
    QApplication::processEvents();
    auto* bac = qobject_cast<CBAC5621AnalysisDialog*>(view->StepPage(Step::Bac5621Analysis));
    ASSERT_NE(bac, nullptr);
    Grab(frame, "program_bac5621_step");
    frame->NavigationPane()->SelectStep(Step::TrendsSetup, 0);
    QApplication::processEvents();
    Grab(frame, "program_trends_step");

    CloseProgramWindow(frame);
}

// Each trend tab's own row: its buttons side by side at the right, in order, under the lexicon's
// captions, each leading where it says in the program's window.
TEST_F(TrendsPages, TheTrendTabsRowsLeadOnInTheProgramWindow)
{
    struct Row {
        int tab;
        std::vector<std::pair<const char*, QString>> buttons;  // object name, caption
    };
    const Row rows[] = {
        {0, {{"IDC_BTN_TO_START", "&To Start"}, {"IDC_BTN_BACK_TO_PRINT", "&Back to printing"}}},
        {1, {{"IDC_BTN_TO_START", "&To Start"}, {"IDC_BTN_BACK", "&Back"}, {"IDC_BTN_PRINT", "P&rint"}}},
    };
    const std::map<std::string, Step> leadsTo = {{"IDC_BTN_TO_START", Steps::ToStart()},
                                                 {"IDC_BTN_BACK_TO_PRINT", Step::Printing},
                                                 {"IDC_BTN_BACK", Step::Printing},
                                                 {"IDC_BTN_PRINT", Step::Printing}};

    CMainFrame* frame = OpenProgramWindow();
    ASSERT_NE(frame, nullptr);
    CVeskView* view = frame->View();
    QApplication::processEvents();
    auto* host = qobject_cast<CDlgTrendsSetup*>(view->StepPage(Step::TrendsSetup));
    ASSERT_NE(host, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tab);
        QWidget* tab = row.tab == 0 ? static_cast<QWidget*>(host->Calvane()) : host->Energy();
        for (std::size_t i = 0; i < row.buttons.size(); ++i) {
            const auto& [name, caption] = row.buttons[i];
            SCOPED_TRACE(name);
            frame->NavigationPane()->SelectStep(Step::TrendsSetup, -1);  // as the engineer chooses it, then the tab
            QApplication::processEvents();
            view->ShowStep(Step::TrendsSetup, row.tab);
            QApplication::processEvents();
            ASSERT_TRUE(tab->isVisible());
            const QList<QPushButton*> found = tab->findChildren<QPushButton*>(name);
            ASSERT_EQ(found.size(), 1);
            QPushButton* button = found.front();
            EXPECT_EQ(button->text(), caption);
            EXPECT_FALSE(button->icon().isNull());
            if (i + 1 < row.buttons.size()) {
                const QPushButton* next = tab->findChild<QPushButton*>(row.buttons[i + 1].first);
                ASSERT_NE(next, nullptr);
                EXPECT_LT(button->geometry().right(), next->geometry().left());
                EXPECT_EQ(button->geometry().top(), next->geometry().top());
            } else {
                EXPECT_GT(button->geometry().right(), tab->width() * 3 / 4);  // the row stands at the right
            }
            button->click();
            QApplication::processEvents();
            EXPECT_EQ(view->ShownStep(), leadsTo.at(name));
        }
    }
    EXPECT_FALSE(host->Energy()->findChild<QPushButton*>("IDC_BTN_PRINT")->toolTip().isEmpty());

    CloseProgramWindow(frame);
}

}  // namespace
