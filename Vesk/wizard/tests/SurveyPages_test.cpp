// The channel, setpoint and stability pages offscreen on the program's survey data.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <filesystem>
#include <functional>
#include <limits>

#include "CColorButton.h"
#include "CFListCtrl.h"
#include "GridTyping.h"
#include "Localization/Localization.h"
#include "VeskCore/SurveyData.h"
#include "VeskPrompt/ScriptedPrompt.h"
#include "VeskSetup/InitialSetup.h"
#include "VeskSetup/WelcomePage.h"
#include "VeskShell/VeskView.h"
#include "VeskWizard/ChannelSetup.h"
#include "VeskWizard/Register.h"
#include "VeskWizard/SetpointPage.h"
#include "VeskWizard/StabilityPage.h"
#include "ShellFixture.h"
#include "WizardFixture.h"
#include "platform/scoped_env.h"

namespace {

constexpr double kNoLimit = std::numeric_limits<double>::lowest();

class SurveyPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        survey = WizardTest::Survey();
        static_cast<CSurveyReportDef&>(*survey).Reset();
        Localization::GetInst()->SetFloatPrecision(1);  // the numbers below are shown with one decimal
        auto owned = std::make_unique<VeskPrompt::CScriptedPrompt>();
        prompt = owned.get();
        scoped = std::make_unique<VeskPrompt::ScopedPrompt>(std::move(owned));
    }
    // Ends an edit of a cell as the grid would tell the page.
    static FL_NOTIFYINFO EndEdit(FLHandle row, int column, const std::string& text, FLData data = 0)
    {
        FL_NOTIFYINFO info;
        info.hdr.code = fl::kNotifyEndEdit;
        info.row = row;
        info.column = column;
        info.text = text;
        info.data = data;
        return info;
    }
    CSurveyData* survey = nullptr;
    VeskPrompt::CScriptedPrompt* prompt = nullptr;
    std::unique_ptr<VeskPrompt::ScopedPrompt> scoped;
};

// Opens a page as the engineer meets it: laid out, shown and active, so typed keys and clicks reach
// its grid; whether it became active.
template <class Page>
bool OpenActive(Page& page, int width, int height)
{
    page.resize(width, height);
    page.OnInitDialog();
    page.show();
    page.activateWindow();
    return QTest::qWaitForWindowActive(&page);
}


}  // namespace

TEST_F(SurveyPagesTest, ChannelTabsBindTagsAndKeepTheOtherType)
{
    survey->DataSource1.SourceType = 1;
    survey->DataSource1.CustomArchive = WizardTest::SampleHistoryFolder();
    survey->DataSource1.InstrumentName = "Furnace 2(3)";
    survey->DataSource1.GroupName = "Zone A(1)";
    VeskWizard::Thermocouple control;
    control.Type = 1;
    control.Channel = "ctc";
    VeskWizard::Thermocouple a;
    a.SequenceNumber = 5;
    a.Channel = "five";
    VeskWizard::Thermocouple b;
    b.SequenceNumber = 0;
    b.Channel = "zero";
    b.PositionComment = "door";
    survey->TcList = {a, control, b};

    CChannelTab tab(Step::SurveyChannelsTab, 0);
    tab.resize(900, 500);
    tab.OnInitDialog();
    tab.LoadPage();
    EXPECT_EQ(tab.Available()->text(), "3");
    ASSERT_EQ(tab.Rows().size(), 2u);
    EXPECT_EQ(tab.Rows()[0].channel, "zero");
    EXPECT_EQ(tab.CountList()->currentText(), "2");
    EXPECT_FALSE(tab.Source2()->isEnabled());
    // Three thermocouples: the new third one takes the third tag.
    tab.SetThermocoupleCount(3);
    ASSERT_EQ(tab.Rows().size(), 3u);
    EXPECT_FALSE(tab.Rows()[2].channel.empty());
    WizardTest::Grab(&tab, "survey_channels");
    tab.StorePage();
    ASSERT_EQ(survey->TcList.size(), 4u);
    EXPECT_EQ(survey->TcList[0].Type, 1);
    EXPECT_EQ(survey->TcList[1].SequenceNumber, 0);
    EXPECT_EQ(survey->TcList[1].PositionComment, "door");
    EXPECT_EQ(survey->TcList[3].SequenceNumber, 2);

    CChannelTab controlTab(Step::ControlChannelsTab, 1);
    controlTab.OnInitDialog();
    controlTab.LoadPage();
    EXPECT_TRUE(controlTab.Source2()->isEnabled());
    controlTab.Statistics()->setChecked(true);
    controlTab.StorePage();
    EXPECT_NE(survey->ReportContent & 0x400, 0);
    EXPECT_EQ(survey->TcList.size(), 4u);
}

// Delete on a thermocouple's serial number in the sample survey empties it as an edit to nothing
// does: the survey is marked modified and the store carries the empty serial. Before, Delete on a
// cell did nothing, and a serial could only be emptied by opening the cell and erasing it.
TEST_F(SurveyPagesTest, DeleteOnASerialNumberEmptiesIt)
{
    survey->LoadProfile("Sample survey");
    CChannelTab tab(Step::SurveyChannelsTab, 0);
    ASSERT_TRUE(OpenActive(tab, 900, 500));
    tab.LoadPage();
    CFListCtrl* grid = tab.Grid();
    ASSERT_GE(grid->GetChildCount(fl::kRoot), 2);
    const FLHandle first = grid->GetChildRow(fl::kRoot, 0);
    grid->SetItemText(first, 2, "S-101");
    survey->ClearModified();
    grid->setFocus();
    grid->SetFocusCell(first, 2, 1);
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(grid->GetItemText(first, 2), "");
    EXPECT_EQ(grid->EditorWindow(), nullptr);
    EXPECT_TRUE(survey->IsModified());
    tab.StorePage();
    const auto tc = std::find_if(survey->TcList.begin(), survey->TcList.end(),
                                 [](const VeskWizard::Thermocouple& t) { return t.Type == 0 && t.SequenceNumber == 0; });
    ASSERT_NE(tc, survey->TcList.end());
    EXPECT_EQ(tc->Serial, "");
}

// A data source whose channels cannot be read (a group the history folder does not hold, a folder
// that is gone) says so once per visit of the page, with the group, instrument and folder; "0
// available" alone read as a group without channels. A source not chosen yet says nothing.
TEST_F(SurveyPagesTest, ChannelsThatCannotBeReadAreSaidOnce)
{
    const std::string sample = WizardTest::SampleHistoryFolder();
    const std::string gone = WizardTest::RootFolder() + "/moved away";
    const struct {
        const char* what;
        std::string folder;
        const char* group;
        bool said;
    } cases[] = {
        {"the sample's group", sample, "Zone A(1)", false},
        {"no folder chosen", "", "Zone A(1)", false},
        {"no group chosen", sample, "", false},
        {"a group the folder does not hold", sample, "Zone Q(9)", true},
        {"a folder that is gone", gone, "Zone A(1)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        survey->DataSource1.SourceType = 1;
        survey->DataSource1.CustomArchive = c.folder;
        survey->DataSource1.InstrumentName = "Furnace 2(3)";
        survey->DataSource1.GroupName = c.group;
        VeskWizard::Thermocouple a;
        a.Channel = "Roof(13)";
        VeskWizard::Thermocouple b = a;
        b.SequenceNumber = 1;
        survey->TcList = {a, b};
        const int before = static_cast<int>(prompt->Asked().size());
        CChannelTab tab(Step::SurveyChannelsTab, 0);
        tab.resize(900, 500);
        tab.OnInitDialog();
        tab.LoadPage();
        tab.Grid()->SetFocusCell(tab.Grid()->GetChildRow(fl::kRoot, 1), 1, 1);  // each row shows its source anew
        tab.Grid()->SetFocusCell(tab.Grid()->GetChildRow(fl::kRoot, 0), 1, 1);
        const auto& asked = prompt->Asked();
        ASSERT_EQ(static_cast<int>(asked.size()) - before, c.said ? 1 : 0);
        if (!c.said) continue;
        EXPECT_EQ(asked.back().key, "MSG_CHANNELS_NOT_READ");
        EXPECT_EQ(asked.back().text.toStdString(),
                  std::string("The channels of group ") + c.group + " of instrument Furnace 2(3) could not be read from " +
                      c.folder + ", so none are offered. Check the data source on the Data source configuration page "
                      "and press Connect.");
        EXPECT_EQ(asked.back().icon, QMessageBox::Warning);
        EXPECT_EQ(tab.Available()->text(), "0");
        tab.LoadPage();  // a visit of its own
        EXPECT_EQ(static_cast<int>(asked.size()) - before, 2);
        if (c.folder == gone) {
            QMessageBox box(asked.back().icon, "Vesk", asked.back().text, QMessageBox::Ok, &tab);
            box.show();
            WizardTest::Grab(&box, "channels_not_read");
        }
    }
}

// A stored channel the group read does not hold (renamed or removed in the recorded data since the
// profile was saved) is said when the tab is loaded, naming each such row and its channel and what
// to do; the rows keep their channels. Channels all held, a source not named yet and the rows of
// the other data source say nothing.
TEST_F(SurveyPagesTest, ChannelsTheGroupNoLongerHoldsAreSaidOnLoad)
{
    const struct {
        const char* what;
        int type;
        int row;
        int slot;
        const char* channel;
        bool clearGroup;
        const char* said;  // the rows named, empty: nothing said
    } cases[] = {
        {"the sample as shipped", 0, 1, 0, nullptr, false, ""},
        {"a survey channel renamed", 0, 1, 0, "TC 2(22)", false, "TC2 (TC 2(22))"},
        {"a control channel removed", 1, 1, 0, "TC 11(11)", false, "CTC2 (TC 11(11))"},
        {"a control row on data source 2", 1, 1, 1, "TC 11(11)", false, ""},
        {"no group named yet", 0, 1, 0, "TC 2(22)", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        survey->LoadProfile("Sample survey");
        for (VeskWizard::Thermocouple& tc : survey->TcList)
            if (tc.Type == c.type && tc.SequenceNumber == c.row && c.channel != nullptr) {
                tc.Channel = c.channel;
                tc.DataSourceType = c.slot;
            }
        if (c.clearGroup) survey->DataSource1.GroupName.clear();
        const std::vector<VeskWizard::Thermocouple> stored = VeskWizard::TabEntries(survey->TcList, c.type);
        const std::size_t before = prompt->Asked().size();
        CChannelTab tab(c.type == 0 ? Step::SurveyChannelsTab : Step::ControlChannelsTab, c.type);
        tab.resize(900, 500);
        tab.OnInitDialog();
        tab.LoadPage();
        tab.Grid()->SetFocusCell(tab.Grid()->GetChildRow(fl::kRoot, 1), 1, 1);
        tab.Grid()->SetFocusCell(tab.Grid()->GetChildRow(fl::kRoot, 0), 1, 1);
        const auto& asked = prompt->Asked();
        if (*c.said == '\0') {
            EXPECT_EQ(asked.size(), before);
            continue;
        }
        ASSERT_EQ(asked.size(), before + 1);
        EXPECT_EQ(asked.back().key, "MSG_CHANNELS_NOT_IN_GROUP");
        EXPECT_EQ(asked.back().icon, QMessageBox::Warning);
        EXPECT_EQ(asked.back().text.toStdString(),
                  std::string("Group Survey(1) of instrument Furnace 1(1) holds no channel of these names: ") + c.said +
                      ". They may have been renamed or removed in the recorded data. Choose their channels from the "
                      "list on this page, or check the instrument and group on the Data source configuration page.");
        tab.StorePage();
        EXPECT_EQ(VeskWizard::TabEntries(survey->TcList, c.type), stored);
        if (c.type == 0) {
            QMessageBox box(asked.back().icon, "Vesk", asked.back().text, QMessageBox::Ok, &tab);
            box.show();
            WizardTest::Grab(&box, "channels_not_in_group");
        }
    }
}

// Opening a folder of history files waits for the lock of a process indexing it, and then reads
// the folder. The channel tab reads a group's channels with the window still answering, and the
// focus moving from row to row reads nothing again: each read would wait on the lock anew.
TEST_F(SurveyPagesTest, ChannelsAreReadWithTheWindowAnsweringAndOnceAVisit)
{
    const std::string lockFile = WizardTest::SampleHistoryFolder() + "/quvoindex.lock";
    const int held = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    const auto hold = [&] { return ::flock(held, LOCK_EX | LOCK_NB) == 0; };  // as another process indexing
    const auto letGo = [&] { ::flock(held, LOCK_UN); };
    survey->DataSource1.SourceType = 1;
    survey->DataSource1.CustomArchive = WizardTest::SampleHistoryFolder();
    survey->DataSource1.InstrumentName = "Furnace 2(3)";
    survey->DataSource1.GroupName = "Zone A(1)";
    VeskWizard::Thermocouple a;
    a.Channel = "Roof(13)";
    VeskWizard::Thermocouple b = a;
    b.SequenceNumber = 1;
    VeskWizard::Thermocouple c = a;
    c.SequenceNumber = 2;
    survey->TcList = {a, b, c};
    CChannelTab tab(Step::SurveyChannelsTab, 0);
    tab.resize(900, 500);
    tab.OnInitDialog();
    tab.show();

    ASSERT_TRUE(hold());
    EXPECT_TRUE(ShellTest::KeepsAnsweringWhileWaiting(&tab, letGo, [&] { tab.LoadPage(); }))
        << "the window froze while the channels were read";
    EXPECT_EQ(tab.Available()->text(), "3");

    ASSERT_TRUE(hold());
    {
        ShellTest::OutsideHold outside(letGo, std::chrono::seconds(30));
        for (int row : {1, 2, 0, 2}) tab.Grid()->SetFocusCell(tab.Grid()->GetChildRow(fl::kRoot, row), 1, 1);
        EXPECT_TRUE(outside.Held()) << "moving to another row read the channels again";
    }
    EXPECT_EQ(tab.Available()->text(), "3");
    const int list = tab.Grid()->GetItemControlProfile(tab.Grid()->GetChildRow(fl::kRoot, 0), 1);
    EXPECT_EQ(tab.Grid()->GetControlProfileComboItems(list).size(), 3u);  // what the channel lists offer
    EXPECT_TRUE(prompt->Asked().empty());
    ::close(held);
}

// Another program indexing the folder holds the channel list's read: its box names the folder, and
// Escape ends the wait. Nothing is offered, the page says the list was not read and how to read it
// (no failed read is said), and the next visit, the lock free, reads the list.
TEST_F(SurveyPagesTest, TheChannelListsWaitIsToldAndEscapeEndsIt)
{
    const std::string folder = WizardTest::CopyOfSampleHistoryFolder("channels_index_wait");
    WizardTest::OtherIndexer other(folder);
    survey->DataSource1.SourceType = 1;
    survey->DataSource1.CustomArchive = folder;
    survey->DataSource1.InstrumentName = "Furnace 2(3)";
    survey->DataSource1.GroupName = "Zone A(1)";
    VeskWizard::Thermocouple a;
    a.Channel = "Roof(13)";
    survey->TcList = {a};
    CChannelTab tab(Step::SurveyChannelsTab, 0);
    tab.resize(900, 500);
    tab.OnInitDialog();
    tab.show();
    {
        const WizardTest::EndIndexWaitWhenTold end(folder, WizardTest::EndIndexWaitWhenTold::How::Escape,
                                                   "channels_index_wait");
        tab.LoadPage();
        EXPECT_TRUE(end.Ended()) << "no progress dialog named the folder waited for";
    }
    EXPECT_TRUE(other.Holds()) << "the wait ended only when the lock went";
    EXPECT_FALSE(std::filesystem::exists(folder + "/quvoindex.dat"));
    EXPECT_EQ(tab.Available()->text(), "not read");
    ASSERT_EQ(prompt->Asked().size(), 1u);
    EXPECT_EQ(prompt->Asked().front().key, "MSG_CHANNELS_WAIT_ENDED");
    EXPECT_EQ(prompt->Asked().front().text.toStdString(),
              "The channels of group Zone A(1) of instrument Furnace 2(3) were not read: the wait for " + folder +
                  " was ended, so none are offered and how many there are is not known. To read them, choose the "
                  "Control channels tab and then the Survey channels tab again, or come back to this page.");
    other.Release();
    tab.LoadPage();
    EXPECT_EQ(tab.Available()->text(), "3");
    EXPECT_EQ(prompt->Asked().size(), 1u);
    std::filesystem::remove_all(folder);
}

// The shipped sample's profile numbered as the channel tabs number: visiting them keeps every
// BAC5621 pair and trend line it ships with.
TEST_F(SurveyPagesTest, VisitingTheChannelTabsKeepsTheSampleProfilesPairsAndTrendLines)
{
    survey->LoadProfile("Sample survey");
    // Its folder, "samples/survey" in the profile, is the copy the first start made in the data folder.
    EXPECT_EQ(survey->DataSource1.CustomArchive, GetDataFolder() + "/samples/survey");
    EXPECT_TRUE(std::filesystem::is_directory(survey->DataSource1.CustomArchive));
    const auto pairs = survey->BAC5621Analysis.CompareList;
    const auto lines = survey->TrendLineList;
    ASSERT_EQ(pairs.size(), 2u);
    ASSERT_EQ(lines.size(), 30u);
    for (int type : {0, 1}) {
        CChannelTab tab(type == 0 ? Step::SurveyChannelsTab : Step::ControlChannelsTab, type);
        tab.OnInitDialog();
        tab.LoadPage();
        tab.StorePage();
    }
    EXPECT_EQ(survey->BAC5621Analysis.CompareList, pairs);
    EXPECT_EQ(survey->TrendLineList, lines);
    EXPECT_EQ(survey->BAC5621Analysis.Enabled, 1);
}

// A thermocouple taken off with the count list and added again before the page is left is a new
// thermocouple, as it is when the page is stored in between: the BAC5621 pair, trend lines,
// correction factors and position comment of the one removed do not come back on it.
TEST_F(SurveyPagesTest, AThermocoupleRemovedAndAddedInOneVisitStartsAfresh)
{
    using Def = ReportTessel::VeskReportDef;
    for (const bool storedBetween : {true, false}) {
        survey->LoadProfile("Sample survey");
        // The sample pairs control thermocouple 2 with survey thermocouple 8, the last row.
        ASSERT_EQ(survey->BAC5621Analysis.CompareList.size(), 2u);
        ASSERT_EQ(survey->BAC5621Analysis.CompareList[1].TcSequenceNumber, 7);
        survey->TcCorrectionList = {{0, 0, 1.5}, {0, 7, 2.5}};
        const auto linesOf = [&](int type, int number) {
            int n = 0;
            for (const Def::TrendLine& line : survey->TrendLineList)
                n += line.TcType == type && line.TcSequenceNumber == number ? 1 : 0;
            return n;
        };
        ASSERT_GT(linesOf(0, 7), 0);
        const int linesOfFirst = linesOf(0, 0);

        CChannelTab tab(Step::SurveyChannelsTab, 0);
        tab.OnInitDialog();
        tab.LoadPage();
        tab.SetThermocoupleCount(7);
        if (storedBetween) {
            tab.StorePage();
            tab.LoadPage();
        }
        tab.SetThermocoupleCount(8);
        tab.StorePage();

        const std::vector<Def::Thermocouple> tcs = VeskWizard::TabEntries(survey->TcList, 0);
        ASSERT_EQ(tcs.size(), 8u) << storedBetween;
        EXPECT_EQ(tcs[7].PositionComment, "") << storedBetween;
        EXPECT_EQ(tcs[0].PositionComment, "Front top left") << storedBetween;
        const std::vector<Def::BAC5621Compare> pairs = {{0, 0}};
        EXPECT_EQ(survey->BAC5621Analysis.CompareList, pairs) << storedBetween;
        EXPECT_EQ(linesOf(0, 7), 0) << storedBetween;
        EXPECT_EQ(linesOf(0, 0), linesOfFirst) << storedBetween;
        const std::vector<Def::Correction> corrections = {{0, 0, 1.5}};
        EXPECT_EQ(survey->TcCorrectionList, corrections) << storedBetween;
    }
}

// Switching the control tab to the other data source empties every channel and keeps every row,
// also with more control thermocouples than the count list offers (its choice is then an older one).
TEST_F(SurveyPagesTest, SwitchingTheControlSourceKeepsEveryRow)
{
    survey->DataSource2.InstrumentName = "Furnace 2(3)";
    for (const int n : {3, 130}) {
        survey->TcList = {WizardTest::Tc(0, 0, "survey")};
        for (int i = 0; i < n; ++i) survey->TcList.push_back(WizardTest::Tc(1, i, "ch" + std::to_string(i)));
        CChannelTab tab(Step::ControlChannelsTab, 1);
        tab.OnInitDialog();
        tab.LoadPage();
        ASSERT_EQ(tab.Rows().size(), static_cast<std::size_t>(n));
        tab.Source2()->click();
        const std::vector<VeskWizard::ChannelRow> rows = tab.Rows();
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(n));
        for (const VeskWizard::ChannelRow& row : rows) {
            EXPECT_EQ(row.slot, 1);
            EXPECT_EQ(row.channel, "");
        }
        tab.StorePage();
        EXPECT_EQ(survey->TcList.size(), static_cast<std::size_t>(n) + 1) << n;
        EXPECT_EQ(survey->TcList.back().SequenceNumber, n - 1);
    }
}

// The pages stay made while one survey after another is loaded. A survey with more
// thermocouples or setpoints than the count lists offer (a profile from another PC or the
// central database) showed the previous survey's count above its rows; the list shows no count
// then, and the number again once the survey is within it.
TEST_F(SurveyPagesTest, ACountBeyondTheListIsNotShownAsThePreviousSurveys)
{
    CChannelTab surveyTab(Step::SurveyChannelsTab, 0);
    CChannelTab controlTab(Step::ControlChannelsTab, 1);
    CDlgSetpointSetup setpoints;
    surveyTab.OnInitDialog();
    controlTab.OnInitDialog();
    setpoints.OnInitDialog();
    const struct {
        const char* page;
        std::function<void(int)> fill;  // that many entries in the survey
        std::function<void()> load;
        QComboBox* list;
        int most;  // the list's last count
    } cases[] = {
        {"survey channels",
         [&](int n) {
             survey->TcList.clear();
             for (int i = 0; i < n; ++i) survey->TcList.push_back(WizardTest::Tc(0, i, "ch" + std::to_string(i)));
         },
         [&] { surveyTab.LoadPage(); }, surveyTab.CountList(), 128},
        {"control channels",
         [&](int n) {
             survey->TcList.clear();
             for (int i = 0; i < n; ++i) survey->TcList.push_back(WizardTest::Tc(1, i, "ch" + std::to_string(i)));
         },
         [&] { controlTab.LoadPage(); }, controlTab.CountList(), 128},
        {"setpoints",
         [&](int n) {
             survey->SetpointList.clear();
             for (int i = 0; i < n; ++i) survey->SetpointList.push_back({i, "", 100.0 + i, 5.0, -5.0});
         },
         [&] { setpoints.LoadPage(); }, setpoints.CountList(), 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        ASSERT_EQ(c.list->itemText(c.list->count() - 1).toInt(), c.most);
        for (const int n : {3, c.most, c.most + 2, 5}) {
            c.fill(n);
            c.load();
            EXPECT_EQ(c.list->currentText(), n <= c.most ? QString::number(n) : QString()) << n;
        }
    }
}

// A profile's survey channels are shown empty while data source 1 names no group; visiting the
// tab then keeps them. A thermocouple removed and added again starts without a channel.
TEST_F(SurveyPagesTest, VisitingTheSurveyTabBeforeTheSourceIsNamedKeepsTheChannels)
{
    survey->LoadProfile("Sample survey");
    std::vector<std::string> channels;
    for (const VeskWizard::Thermocouple& tc : VeskWizard::TabEntries(survey->TcList, 0)) channels.push_back(tc.Channel);
    ASSERT_GE(channels.size(), 3u);
    ASSERT_FALSE(channels[0].empty());
    survey->DataSource1.GroupName.clear();
    const auto stored = [&] {
        std::vector<std::string> now;
        for (const VeskWizard::Thermocouple& tc : VeskWizard::TabEntries(survey->TcList, 0)) now.push_back(tc.Channel);
        return now;
    };
    CChannelTab tab(Step::SurveyChannelsTab, 0);
    tab.OnInitDialog();
    tab.LoadPage();
    for (const VeskWizard::ChannelRow& row : tab.Rows()) EXPECT_EQ(row.channel, "");
    tab.StorePage();
    EXPECT_EQ(stored(), channels);

    tab.LoadPage();
    tab.SetThermocoupleCount(1);
    tab.SetThermocoupleCount(static_cast<int>(channels.size()));
    tab.StorePage();
    std::vector<std::string> expected(channels.size());
    expected[0] = channels[0];
    EXPECT_EQ(stored(), expected);
}

// Stepping through a survey's rows with the arrow keys reads the data source no more: each step
// used to open it and list its channels again, a wait on every key with an archive database or a
// large history folder. The folder gone after the visit began shows it: the channels stay offered.
TEST_F(SurveyPagesTest, ArrowKeysThroughTheChannelRowsDoNotReadTheSourceAgain)
{
    const std::filesystem::path folder = WizardTest::RootFolder() + "/history-arrow-keys";
    std::filesystem::remove_all(folder);
    std::filesystem::copy(WizardTest::SampleHistoryFolder(), folder, std::filesystem::copy_options::recursive);
    survey->DataSource1.SourceType = 1;
    survey->DataSource1.CustomArchive = folder.string();
    survey->DataSource1.InstrumentName = "Furnace 2(3)";
    survey->DataSource1.GroupName = "Zone A(1)";
    survey->TcList.clear();
    for (int i = 0; i < 100; ++i) survey->TcList.push_back(WizardTest::Tc(0, i, i % 2 == 0 ? "TC 1(1)" : "Roof(13)"));

    CChannelTab tab(Step::SurveyChannelsTab, 0);
    ASSERT_TRUE(OpenActive(tab, 900, 600));
    tab.LoadPage();
    ASSERT_EQ(tab.Available()->text().toStdString(), "3");
    std::filesystem::remove_all(folder);

    CFListCtrl* grid = tab.Grid();
    grid->setFocus();
    grid->SetFocusCell(grid->GetChildRow(fl::kRoot, 0), 1, 1);
    for (int i = 0; i < 20; ++i) QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->GetRowIndex(grid->GetFocusRow()), 20);
    EXPECT_EQ(tab.Available()->text().toStdString(), "3");
    QTest::keyClick(grid, Qt::Key_F2);
    auto* list = qobject_cast<QComboBox*>(grid->EditorWindow());
    ASSERT_NE(list, nullptr);
    QStringList offered;
    for (int i = 0; i < list->count(); ++i) offered.append(list->itemText(i));
    offered.sort();
    EXPECT_EQ(offered.join(", ").toStdString(), "Roof(13), TC 1(1), TC 4(12)");
    QTest::keyClick(list, Qt::Key_Escape);
}

TEST_F(SurveyPagesTest, SetpointsGetTheirDefaultBandsAndRefuseNonNumbers)
{
    CDlgSetpointSetup page;
    page.resize(800, 600);
    page.OnInitDialog();
    page.SetSetpointCount(3);
    CFListCtrl* grid = page.Grid();
    ASSERT_EQ(grid->GetChildCount(fl::kRoot), 3);
    const FLHandle first = grid->GetChildRow(fl::kRoot, 0);
    EXPECT_EQ(grid->GetItemText(first, 0), "<>");
    const struct {
        const char* typed;
        const char* low;
        const char* high;
    } cases[] = {{"1000", "-50.0", "50.0"}, {"50", "-5.0", "5.0"}, {"-200", "-10.0", "10.0"}};
    for (const auto& c : cases) {
        FL_NOTIFYINFO info = EndEdit(first, 0, c.typed);
        EXPECT_EQ(page.OnSetpointEditEnd(info), 0);
        grid->SetItemText(first, 0, info.text);
        EXPECT_EQ(grid->GetItemText(first, 1), c.low) << c.typed;
        EXPECT_EQ(grid->GetItemText(first, 2), c.high) << c.typed;
    }
    FL_NOTIFYINFO refused = EndEdit(first, 1, "abc");
    EXPECT_EQ(page.OnSetpointEditEnd(refused), fl::kReplyReject);
    FL_NOTIFYINFO trailing = EndEdit(grid->GetChildRow(fl::kRoot, 1), 0, "12abc");
    EXPECT_EQ(page.OnSetpointEditEnd(trailing), 0);
    EXPECT_EQ(trailing.text, "12.0");
    grid->SetItemText(grid->GetChildRow(fl::kRoot, 1), 0, trailing.text);
    grid->SetItemText(grid->GetChildRow(fl::kRoot, 2), 1, "");  // no lower limit
    page.SameColour()->setChecked(true);
    page.OnSameColour();
    EXPECT_FALSE(page.BelowColour()->isEnabled());
    WizardTest::Grab(&page, "setpoints");
    page.StorePage();
    ASSERT_EQ(survey->SetpointList.size(), 3u);
    EXPECT_EQ(survey->SetpointList[0].Value, -200);
    EXPECT_EQ(survey->SetpointList[1].Value, 12);
    EXPECT_EQ(survey->SetpointList[1].SequenceNumber, 1);
    EXPECT_EQ(survey->SetpointList[2].Value, 0);  // "<>" never edited
    EXPECT_EQ(survey->SetpointList[2].ToleranceLow, kNoLimit);
    EXPECT_EQ(survey->SetpointAV.UseSameHiHiValueColor, 1);

    // Stored numbers 5 and 2 come back in that order as 0 and 1.
    survey->SetpointList = {{5, "", 900, 10, -10}, {2, "", 700, 5, -5}};
    page.LoadPage();
    EXPECT_EQ(grid->GetItemText(grid->GetChildRow(fl::kRoot, 0), 0), "700.0");
    page.StorePage();
    EXPECT_EQ(survey->SetpointList[0].SequenceNumber, 0);
    EXPECT_EQ(survey->SetpointList[0].Value, 700);
    EXPECT_EQ(survey->SetpointList[1].SequenceNumber, 1);
}

// A setpoint typed inside an equipment class of the profile takes the class's band, its limits
// included; outside every class it takes the default band. The shipped sample survey's class
// runs from 300 to 900 with a band of 5 either way.
TEST_F(SurveyPagesTest, ASetpointInAnEquipmentClassTakesTheClassBandUpToItsLimits)
{
    survey->LoadProfile("Sample survey");
    ASSERT_EQ(survey->TemperatureRangeList.size(), 1u);
    Localization::GetInst()->SetFloatPrecision(1);
    CDlgSetpointSetup page;
    page.resize(800, 600);
    page.OnInitDialog();
    CFListCtrl* grid = page.Grid();
    ASSERT_GT(grid->GetChildCount(fl::kRoot), 0);
    const FLHandle first = grid->GetChildRow(fl::kRoot, 0);
    const struct {
        const char* typed;
        const char* low;
        const char* high;
    } cases[] = {
        {"300", "-5.0", "5.0"},   {"600", "-5.0", "5.0"}, {"900", "-5.0", "5.0"},
        {"250", "-12.5", "12.5"}, {"1000", "-50.0", "50.0"},
    };
    for (const auto& c : cases) {
        FL_NOTIFYINFO info = EndEdit(first, 0, c.typed);
        EXPECT_EQ(page.OnSetpointEditEnd(info), 0) << c.typed;
        EXPECT_EQ(grid->GetItemText(first, 1), c.low) << c.typed;
        EXPECT_EQ(grid->GetItemText(first, 2), c.high) << c.typed;
    }
}

// The setpoints of the sample survey copied as a column from a spreadsheet (CR LF, a line end after
// the last) and pasted with Ctrl+V on the first setpoint: each row takes one as if typed, with the
// class band, the page is marked modified and the store carries them. A value with a decimal comma
// is refused as a typed one is and ends the paste, which says how many of its values were taken.
TEST_F(SurveyPagesTest, AColumnOfSetpointsPastedFromASpreadsheetFillsTheRows)
{
    survey->LoadProfile("Sample survey");
    CDlgSetpointSetup page;
    ASSERT_TRUE(OpenActive(page, 800, 600));
    page.LoadPage();
    page.SetSetpointCount(3);
    CFListCtrl* grid = page.Grid();
    std::string before[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) before[r][c] = grid->GetItemText(grid->GetChildRow(fl::kRoot, r), c);
    survey->ClearModified();
    grid->setFocus();
    grid->SetFocusCell(grid->GetChildRow(fl::kRoot, 0), 0, 1);
    QApplication::clipboard()->setText("400\r\n500,5\r\n700\r\n800\r\n");
    QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(survey->IsModified());
    // The refused value ends the paste: its row and the one below keep what they showed.
    const std::string shown[3][3] = {{"400.0", "-5.0", "5.0"}, {before[1][0], before[1][1], before[1][2]},
                                     {before[2][0], before[2][1], before[2][2]}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(grid->GetItemText(grid->GetChildRow(fl::kRoot, r), c), shown[r][c]) << r << c;
    EXPECT_EQ(prompt->MessageKeys(), (QStringList{"MSG_NUMBER_NOT_TAKEN", "MSG_PASTE_NOT_ALL_TAKEN"}));
    EXPECT_TRUE(prompt->Asked().back().text.startsWith("1 of the 4 pasted values were taken."));
    page.StorePage();
    ASSERT_EQ(survey->SetpointList.size(), 3u);
    EXPECT_EQ(survey->SetpointList[0].Value, 400);
    EXPECT_EQ(survey->SetpointList[0].ToleranceHigh, 5);
}

// A tolerance that puts the band's low end above its high end, or on it, is refused as it is
// typed, with a warning that says what to type: stored, no reading could ever lie in the band and the survey
// was refused only at Print or Check result, in words that sent the engineer to the channels and
// the report period too. The other end is taken as stored, not as rounded for showing. A band wholly below or above the setpoint, or without a lower limit, is
// kept as typed.
TEST_F(SurveyPagesTest, AToleranceBandTurnedUpsideDownIsRefusedWithWhatToType)
{
    survey->LoadProfile("Sample survey");
    ASSERT_EQ(survey->SetpointList.size(), 3u);
    survey->SetpointList[1].ToleranceLow = -0.04;  // shown with one decimal as "0.0" or "-0.0"
    survey->SetpointList[2].ToleranceLow = kNoLimit;
    CDlgSetpointSetup page;
    page.resize(800, 600);
    page.OnInitDialog();
    page.LoadPage();
    CFListCtrl* grid = page.Grid();
    const FLHandle first = grid->GetChildRow(fl::kRoot, 0);
    const FLHandle second = grid->GetChildRow(fl::kRoot, 1);
    const FLHandle third = grid->GetChildRow(fl::kRoot, 2);
    ASSERT_EQ(grid->GetItemText(first, 1), "-5.0");
    ASSERT_EQ(grid->GetItemText(first, 2), "5.0");
    ASSERT_EQ(grid->GetItemText(third, 1), "");
    const struct {
        FLHandle row;
        int column;
        const char* typed;
        bool refused;
    } cases[] = {
        {first, 1, "10", true},     {first, 1, "5.1", true},  {first, 1, "5", true},
        {first, 2, "-7", true},     {first, 2, "-5", true},   {first, 1, "4.9", false},
        {first, 1, "-12", false},   {first, 2, "-6", false},  {third, 2, "-1000", false},
        {second, 2, "0", false},    {second, 2, "-0.1", true},
    };
    for (const auto& c : cases) {
        const std::size_t before = prompt->Asked().size();
        const std::string shown = grid->GetItemText(c.row, c.column);
        FL_NOTIFYINFO info = EndEdit(c.row, c.column, c.typed);
        const int reply = page.OnSetpointEditEnd(info);
        EXPECT_EQ(reply, c.refused ? fl::kReplyReject : 0) << c.typed;
        if (!c.refused) {
            EXPECT_EQ(prompt->Asked().size(), before) << c.typed;
            grid->SetItemText(c.row, c.column, info.text);
            continue;
        }
        ASSERT_EQ(prompt->Asked().size(), before + 1) << c.typed;
        const auto& asked = prompt->Asked().back();
        EXPECT_EQ(asked.key, "MSG_TOLERANCE_BAND_INVERTED");
        EXPECT_EQ(asked.icon, QMessageBox::Warning);
        EXPECT_FALSE(ShellTest::LooksLikeKey(asked.text)) << asked.text.toStdString();
        EXPECT_TRUE(asked.text.contains("Tolerance low")) << asked.text.toStdString();
        EXPECT_TRUE(asked.text.startsWith("Setpoint " + QString::fromStdString(grid->GetItemText(c.row, 0)) + ":"))
            << asked.text.toStdString();
        EXPECT_EQ(grid->GetItemText(c.row, c.column), shown) << c.typed;
        if (std::string(c.typed) == "10") {
            QMessageBox box(asked.icon, "Vesk", asked.text, QMessageBox::Ok, &page);
            box.show();
            WizardTest::Grab(&box, "tolerance_band_inverted");
        }
    }
    page.StorePage();
    EXPECT_EQ(survey->SetpointList[0].ToleranceLow, -12);
    EXPECT_EQ(survey->SetpointList[0].ToleranceHigh, -6);
    EXPECT_EQ(survey->SetpointList[1].ToleranceLow, -0.04);
    EXPECT_EQ(survey->SetpointList[1].ToleranceHigh, 0);
    EXPECT_EQ(survey->SetpointList[2].ToleranceLow, kNoLimit);
    EXPECT_EQ(survey->SetpointList[2].ToleranceHigh, -1000);
}

// A setpoint typed in an equipment class whose band is stored upside down (an older profile's) is
// not given that band, which no reading could lie in and which Print refuses: the engineer is told
// which class it is (a class without a name is called unnamed, not "equipment class , whose"), and the
// tolerances stay as they were for the engineer to type. A class band without lower limit, and a
// setpoint outside the class, take their band without a word.
TEST_F(SurveyPagesTest, AClassBandUpsideDownIsNotProposedAndTheEngineerIsTold)
{
    survey->LoadProfile("Sample survey");
    ASSERT_EQ(survey->TemperatureRangeList.size(), 1u);
    VeskWizard::TemperatureRange& range = survey->TemperatureRangeList[0];
    ASSERT_EQ(range.From, 300);
    ASSERT_EQ(range.To, 900);
    const std::string className = range.Class;
    ASSERT_FALSE(className.empty());
    CDlgSetpointSetup page;
    page.resize(800, 600);
    page.OnInitDialog();
    CFListCtrl* grid = page.Grid();
    ASSERT_GT(grid->GetChildCount(fl::kRoot), 0);
    const FLHandle first = grid->GetChildRow(fl::kRoot, 0);
    const struct {
        double low;
        double high;
        const char* typed;
        bool told;
        const char* shownLow;
        const char* shownHigh;
        bool named = true;
    } cases[] = {
        {kNoLimit, -1, "900", false, "", "-1.0"},
        {5, -5, "1000", false, "-50.0", "50.0"},  // outside the class
        {3, 3, "300", true, "-7.0", "7.0"},
        {5, -5, "700", true, "-7.0", "7.0", false},
        {5, -5, "600", true, "-7.0", "7.0"},
    };
    for (const auto& c : cases) {
        range.Class = c.named ? className : std::string();
        range.ToleranceLow = c.low;
        range.ToleranceHigh = c.high;
        grid->SetItemText(first, 1, "-7.0");
        grid->SetItemText(first, 2, "7.0");
        const std::size_t before = prompt->Asked().size();
        FL_NOTIFYINFO info = EndEdit(first, 0, c.typed);
        EXPECT_EQ(page.OnSetpointEditEnd(info), 0) << c.typed;  // the setpoint itself is taken
        grid->SetItemText(first, 0, info.text);
        EXPECT_EQ(grid->GetItemText(first, 1), c.shownLow) << c.typed;
        EXPECT_EQ(grid->GetItemText(first, 2), c.shownHigh) << c.typed;
        if (!c.told) {
            EXPECT_EQ(prompt->Asked().size(), before) << c.typed;
            continue;
        }
        ASSERT_EQ(prompt->Asked().size(), before + 1) << c.typed;
        const auto& asked = prompt->Asked().back();
        EXPECT_EQ(asked.icon, QMessageBox::Warning);
        if (!c.named) {
            EXPECT_EQ(asked.key, "MSG_CLASS_BAND_NOT_PROPOSED_UNNAMED");
            EXPECT_EQ(asked.text, "Setpoint 700.0 is in an unnamed equipment class, whose Tolerance low (5.0) is not "
                                  "below its Tolerance high (-5.0): no reading could be inside that band. Its "
                                  "tolerances are left as they were: type them, or correct the class on the Welcome "
                                  "Data Entry page.");
            continue;
        }
        EXPECT_EQ(asked.key, "MSG_CLASS_BAND_NOT_PROPOSED");
        EXPECT_FALSE(ShellTest::LooksLikeKey(asked.text)) << asked.text.toStdString();
        EXPECT_TRUE(asked.text.startsWith("Setpoint " + QString::fromStdString(info.text) + " "))
            << asked.text.toStdString();
        EXPECT_TRUE(asked.text.contains(QString::fromStdString(range.Class))) << asked.text.toStdString();
        EXPECT_TRUE(asked.text.contains("(" + QString::number(c.low, 'f', 1) + ")")) << asked.text.toStdString();
        EXPECT_TRUE(asked.text.contains("(" + QString::number(c.high, 'f', 1) + ")")) << asked.text.toStdString();
        if (std::string(c.typed) == "600") {
            QMessageBox box(asked.icon, "Vesk", asked.text, QMessageBox::Ok, &page);
            box.show();
            WizardTest::Grab(&box, "class_band_not_proposed");
        }
    }
    page.StorePage();
    ASSERT_FALSE(survey->SetpointList.empty());
    EXPECT_EQ(survey->SetpointList[0].Value, 600);
    EXPECT_EQ(survey->SetpointList[0].ToleranceLow, -7);
    EXPECT_EQ(survey->SetpointList[0].ToleranceHigh, 7);
}

// The grid shows numbers with the survey's decimals; a page passed through must not store that
// rounding back over what the engineer typed in earlier (a half-degree band shown with no
// decimals would become a whole degree, or be tied to the even neighbour).
TEST_F(SurveyPagesTest, ASetpointShownWithFewerDecimalsIsStoredUnchanged)
{
    const std::vector<VeskWizard::Setpoint> stored = {{0, "", 1562.5, 2.5, -2.25}, {1, "", -40.04, 0.05, kNoLimit}};
    for (const int decimals : {0, 1, 2}) {
        Localization::GetInst()->SetFloatPrecision(decimals);
        survey->SetpointList = stored;
        CDlgSetpointSetup page;
        page.OnInitDialog();
        page.StorePage();
        ASSERT_EQ(survey->SetpointList.size(), 2u) << decimals;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(survey->SetpointList[i].Value, stored[i].Value) << decimals;
            EXPECT_EQ(survey->SetpointList[i].ToleranceLow, stored[i].ToleranceLow) << decimals;
            EXPECT_EQ(survey->SetpointList[i].ToleranceHigh, stored[i].ToleranceHigh) << decimals;
        }
        // A cell the engineer changes is stored as it now reads.
        CFListCtrl* grid = page.Grid();
        grid->SetItemText(grid->GetChildRow(fl::kRoot, 0), 2, "3");
        page.StorePage();
        EXPECT_EQ(survey->SetpointList[0].ToleranceHigh, 3.0) << decimals;
        EXPECT_EQ(survey->SetpointList[0].ToleranceLow, -2.25) << decimals;
    }
}

// A cold-room setpoint, a lower tolerance and a band below one degree are typed with a sign or a
// point first: typed into a focused cell, that key is part of the number.
TEST_F(SurveyPagesTest, ASetpointOrToleranceTypedWithASignOrPointKeepsIt)
{
    CDlgSetpointSetup page;
    ASSERT_TRUE(OpenActive(page, 800, 600));
    page.SetSetpointCount(1);
    CFListCtrl* grid = page.Grid();
    const FLHandle row = grid->GetChildRow(fl::kRoot, 0);
    const auto type = [&](int column, const QString& keys) { GridTest::TypeIntoCell(grid, row, column, keys); };
    type(0, "-40");
    type(1, "-1.5");
    type(2, ".5");
    page.StorePage();
    ASSERT_EQ(survey->SetpointList.size(), 1u);
    EXPECT_EQ(survey->SetpointList[0].Value, -40);
    EXPECT_EQ(survey->SetpointList[0].ToleranceLow, -1.5);
    EXPECT_EQ(survey->SetpointList[0].ToleranceHigh, 0.5);
}

// A setpoint or tolerance typed as "12,5" or a word was put back without a word: the cell showed
// its old number again and the engineer could not tell why. The refusal says which column did not
// take what, and what to type. An empty Tolerance low passed through (no lower limit) changes
// nothing and is not worth a message.
TEST_F(SurveyPagesTest, ANumberNotTakenInTheSetpointGridSaysWhatToType)
{
    survey->SetpointList = {{0, "", 700, 5, -5}, {1, "", 900, 10, kNoLimit}};
    CDlgSetpointSetup page;
    ASSERT_TRUE(OpenActive(page, 800, 600));
    CFListCtrl* grid = page.Grid();
    const FLHandle first = grid->GetChildRow(fl::kRoot, 0);
    const FLHandle second = grid->GetChildRow(fl::kRoot, 1);
    const struct {
        FLHandle row;
        int column;
        const char* typed;  // typed into the cell's edit box in place of its text
        const char* said;   // empty: nothing said
    } cases[] = {
        {first, 0, "12,5", "Setpoint: \"12,5\""},
        {first, 1, "abc", "Tolerance low: \"abc\""},
        {first, 2, "", "Tolerance high: \"\""},
        {second, 1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string shown = grid->GetItemText(c.row, c.column);
        const std::size_t before = prompt->Asked().size();
        grid->setFocus();
        GridTest::EditCell(grid, c.row, c.column, c.typed);
        if (HasFatalFailure()) return;
        EXPECT_EQ(grid->GetItemText(c.row, c.column), shown);
        if (*c.said == '\0') {
            EXPECT_EQ(prompt->Asked().size(), before);
            continue;
        }
        ASSERT_EQ(prompt->Asked().size(), before + 1);
        const auto& asked = prompt->Asked().back();
        EXPECT_EQ(asked.key, "MSG_NUMBER_NOT_TAKEN");
        EXPECT_EQ(asked.icon, QMessageBox::Warning);
        EXPECT_EQ(asked.text.toStdString(), std::string(c.said) +
                                                " was not taken: type it as a number, such as 2.5 or -5, with a point "
                                                "before any decimals.");
        if (c.column == 0) {
            QMessageBox box(asked.icon, "Vesk", asked.text, QMessageBox::Ok, &page);
            box.show();
            WizardTest::Grab(&box, "setpoint_number_not_taken");
        }
    }
    page.StorePage();
    ASSERT_EQ(survey->SetpointList.size(), 2u);
    EXPECT_EQ(survey->SetpointList[0].Value, 700);
    EXPECT_EQ(survey->SetpointList[0].ToleranceLow, -5);
    EXPECT_EQ(survey->SetpointList[0].ToleranceHigh, 5);
    EXPECT_EQ(survey->SetpointList[1].ToleranceLow, kNoLimit);
}

// The grid reports every commit, a cell left as it was included. A setpoint committed unchanged
// (Enter on it, a double click then a click elsewhere, a Tab through it, its number typed again)
// took the proposed band over the tolerances typed for it, lost without a word. Only a setpoint
// that now reads differently takes the band of the shipped sample's class (5 either way).
TEST_F(SurveyPagesTest, ASetpointCommittedUnchangedKeepsTheTolerancesTypedForIt)
{
    survey->LoadProfile("Sample survey");
    CDlgSetpointSetup page;
    ASSERT_TRUE(OpenActive(page, 800, 600));
    CFListCtrl* grid = page.Grid();
    ASSERT_GE(grid->GetChildCount(fl::kRoot), 2);
    const FLHandle row = grid->GetChildRow(fl::kRoot, 0);
    const FLHandle other = grid->GetChildRow(fl::kRoot, 1);
    const auto centre = [&](FLHandle r, int column) {
        FLRect cell;
        EXPECT_EQ(grid->GetCellRect(r, column, fl::kPartTextNoButton, &cell), 1);
        return QPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    };
    const auto openSetpoint = [&] {
        grid->setFocus();
        grid->SetFocusCell(row, 0, 1);
        QTest::keyClick(grid, Qt::Key_Return);
        return grid->EditorWindow();
    };
    const struct {
        const char* how;
        std::function<void()> commit;
        double low;
        double high;
    } cases[] = {
        {"Enter", [&] { if (QWidget* e = openSetpoint()) QTest::keyClick(e, Qt::Key_Return); }, -2, 3},
        {"Tab through",
         [&] {
             if (QWidget* e = openSetpoint()) QTest::keyClick(e, Qt::Key_Tab);
             if (QWidget* next = grid->EditorWindow()) QTest::keyClick(next, Qt::Key_Escape);
         },
         -2, 3},
        {"double click, then a click elsewhere",
         [&] {
             grid->setFocus();
             QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre(row, 0));
             EXPECT_NE(grid->EditorWindow(), nullptr);
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre(other, 1));
         },
         -2, 3},
        {"its number typed again", [&] { GridTest::TypeIntoCell(grid, row, 0, "400"); }, -2, 3},
        {"another number", [&] { GridTest::TypeIntoCell(grid, row, 0, "450"); }, -5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        GridTest::TypeIntoCell(grid, row, 1, "-2");
        GridTest::TypeIntoCell(grid, row, 2, "3");
        const std::size_t asked = prompt->Asked().size();
        c.commit();
        QApplication::processEvents();
        EXPECT_EQ(grid->EditorWindow(), nullptr);
        EXPECT_EQ(prompt->Asked().size(), asked);
        page.StorePage();
        ASSERT_FALSE(survey->SetpointList.empty());
        EXPECT_EQ(survey->SetpointList[0].ToleranceLow, c.low);
        EXPECT_EQ(survey->SetpointList[0].ToleranceHigh, c.high);
        GridTest::TypeIntoCell(grid, row, 0, "400");
    }
}

// What is typed per setpoint follows its setpoint: a setpoint removed takes its correction
// factors, trend lines and stability start with it, so the one added later in its place starts
// without them; stored numbers the page closes up carry theirs along.
TEST_F(SurveyPagesTest, PerSetpointValuesFollowTheirSetpointAndGoWithIt)
{
    using Def = ReportTessel::VeskReportDef;
    survey->SetpointList = {{0, "", 400, 5, -5}, {1, "", 600, 5, -5}, {2, "", 800, 5, -5}};
    survey->TcCorrectionList = {{0, 0, 1.0}, {2, 0, 3.0}};
    survey->InstrumentCorrectionList = {{2, 0, -3.0}};
    survey->TrendLineList = {{1, 0, 0, 0}, {1, 2, 0, 0}};
    Def::StabilityStartDef start;
    start.CriteriaType = 1;
    start.Start.wMinute = 10;
    survey->StabilityStartDefList = {start, start, start};
    for (int i = 0; i < 3; ++i) survey->StabilityStartDefList[static_cast<std::size_t>(i)].SpNumber = i;

    CDlgSetpointSetup page;
    page.OnInitDialog();
    page.SetSetpointCount(2);
    page.StorePage();
    page.LoadPage();
    page.SetSetpointCount(3);
    CFListCtrl* grid = page.Grid();
    grid->SetItemText(grid->GetChildRow(fl::kRoot, 2), 0, "900");
    page.StorePage();
    ASSERT_EQ(survey->SetpointList.size(), 3u);
    EXPECT_EQ(survey->SetpointList[2].Value, 900);
    const std::vector<Def::Correction> kept = {{0, 0, 1.0}};
    EXPECT_EQ(survey->TcCorrectionList, kept);
    EXPECT_TRUE(survey->InstrumentCorrectionList.empty());
    const std::vector<Def::TrendLine> lines = {{1, 0, 0, 0}};
    EXPECT_EQ(survey->TrendLineList, lines);
    ASSERT_EQ(survey->StabilityStartDefList.size(), 2u);
    EXPECT_EQ(survey->StabilityStartDefList[1].SpNumber, 1);

    // Stored as 2 and 5: shown and stored as 0 and 1, and their values with them.
    survey->SetpointList = {{5, "", 900, 10, -10}, {2, "", 700, 5, -5}};
    survey->TcCorrectionList = {{2, 0, 7.0}, {5, 0, 9.0}};
    survey->TrendLineList = {{1, 5, 0, 0}};
    page.LoadPage();
    page.StorePage();
    const std::vector<Def::Correction> moved = {{0, 0, 7.0}, {1, 0, 9.0}};
    EXPECT_EQ(survey->TcCorrectionList, moved);
    const std::vector<Def::TrendLine> movedLines = {{1, 1, 0, 0}};
    EXPECT_EQ(survey->TrendLineList, movedLines);
}

// The same within one visit of the page: a setpoint taken off with the count list and added
// again before the page is left starts without the trend lines, correction factors and stability
// start of the one removed, as it does when the page is stored in between.
TEST_F(SurveyPagesTest, ASetpointRemovedAndAddedInOneVisitStartsAfresh)
{
    using Def = ReportTessel::VeskReportDef;
    for (const bool storedBetween : {true, false}) {
        survey->LoadProfile("Sample survey");
        ASSERT_EQ(survey->SetpointList.size(), 3u);
        survey->TcCorrectionList = {{0, 0, 1.5}, {2, 0, 2.5}};
        Def::StabilityStartDef start;
        start.CriteriaType = 2;
        survey->StabilityStartDefList = {start, start, start};
        for (int i = 0; i < 3; ++i) survey->StabilityStartDefList[static_cast<std::size_t>(i)].SpNumber = i;
        const auto linesAt = [&](int sp) {
            int n = 0;
            for (const Def::TrendLine& line : survey->TrendLineList) n += line.SpSequenceNumber == sp ? 1 : 0;
            return n;
        };
        ASSERT_GT(linesAt(2), 0);

        CDlgSetpointSetup page;
        page.OnInitDialog();
        page.SetSetpointCount(2);
        if (storedBetween) {
            page.StorePage();
            page.LoadPage();
        }
        page.SetSetpointCount(3);
        CFListCtrl* grid = page.Grid();
        grid->SetItemText(grid->GetChildRow(fl::kRoot, 2), 0, "900");
        page.StorePage();

        ASSERT_EQ(survey->SetpointList.size(), 3u) << storedBetween;
        EXPECT_EQ(survey->SetpointList[2].Value, 900) << storedBetween;
        EXPECT_EQ(linesAt(2), 0) << storedBetween;
        EXPECT_GT(linesAt(1), 0) << storedBetween;
        const std::vector<Def::Correction> corrections = {{0, 0, 1.5}};
        EXPECT_EQ(survey->TcCorrectionList, corrections) << storedBetween;
        ASSERT_EQ(survey->StabilityStartDefList.size(), 2u) << storedBetween;
        EXPECT_EQ(survey->StabilityStartDefList[1].SpNumber, 1) << storedBetween;
    }
}

// The setpoints' bands are proposed by the equipment class their temperature falls in. When the
// engineer then changes the classes on the welcome page, a band still holding what the old classes
// proposed takes what the new ones propose, and the report judges the survey by the classes it
// names; a band typed by hand is kept, and the engineer is told it differs from the classes now.
TEST_F(SurveyPagesTest, SetpointBandsFollowChangedEquipmentClassesUnlessTyped)
{
    RegisterSetupPages();
    VeskWizard::RegisterPages();
    CVeskView view;
    view.resize(1100, 760);
    view.CreatePages();
    auto* welcome = qobject_cast<CDlgWelcomeDataEntry*>(view.StepPage(Step::Welcome));
    auto* setpoints = qobject_cast<CDlgSetpointSetup*>(view.StepPage(Step::Setpoints));
    ASSERT_NE(welcome, nullptr);
    ASSERT_NE(setpoints, nullptr);
    using Edit = void (*)(CMDlgConfClasses&);
    const struct {
        const char* what;
        Edit edit;
        std::vector<std::pair<double, double>> bands;  // of 400, 600 and 800
        const char* told;                               // the setpoints named, or none
    } cases[] = {
        {"the class's tolerances changed",
         [](CMDlgConfClasses& d) {
             const FLHandle row = d.ClassTable()->GetChildRow(fl::kRoot, 0);
             d.ClassTable()->SetItemText(row, 1, "-3");
             d.ClassTable()->SetItemText(row, 2, "8");
         },
         {{-3, 8}, {-3, 8}, {-2, 2}}, "800"},
        {"the class's range narrowed to 300 to 500",
         [](CMDlgConfClasses& d) { d.RangeTable()->SetItemText(d.RangeTable()->GetChildRow(fl::kRoot, 0), 1, "500"); },
         {{-5, 5}, {-30, 30}, {-2, 2}}, "800"},
        {"the class's range widened to 300 to 1000: no band moves",
         [](CMDlgConfClasses& d) { d.RangeTable()->SetItemText(d.RangeTable()->GetChildRow(fl::kRoot, 0), 1, "1000"); },
         {{-5, 5}, {-5, 5}, {-2, 2}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        survey->LoadProfile("Sample survey");  // class "2": 300 to 900, -5 to 5, at 400, 600 and 800
        ASSERT_EQ(survey->TemperatureRangeList.size(), 1u);
        view.ShowStep(Step::Setpoints, -1);
        CFListCtrl* grid = setpoints->Grid();
        ASSERT_EQ(grid->GetChildCount(fl::kRoot), 3);
        // The engineer's own band at 800.
        const FLHandle own = grid->GetChildRow(fl::kRoot, 2);
        for (const auto& [column, text] : {std::pair{1, "-2"}, std::pair{2, "2"}}) {
            FL_NOTIFYINFO info = EndEdit(own, column, text);
            ASSERT_EQ(setpoints->OnSetpointEditEnd(info), 0);
            grid->SetItemText(own, column, info.text);
        }
        view.ShowStep(Step::Welcome, -1);
        static Edit edit;
        edit = c.edit;
        auto previous = CDlgWelcomeDataEntry::RunDialog;
        CDlgWelcomeDataEntry::RunDialog = [](QDialog& dialog) {
            auto& classes = static_cast<CMDlgConfClasses&>(dialog);
            edit(classes);
            classes.OnOK();
            return classes.result();
        };
        const auto before = prompt->Asked().size();
        welcome->OnEditClasses();
        CDlgWelcomeDataEntry::RunDialog = previous;
        const auto& asked = prompt->Asked();
        EXPECT_EQ(asked.size(), before + (c.told == nullptr ? 0 : 1));
        if (c.told != nullptr && asked.size() == before + 1) {
            EXPECT_EQ(asked.back().key, "MSG_SETPOINT_TOLERANCES_KEPT");
            const QString& text = asked.back().text;
            EXPECT_TRUE(text.contains(QString(": ") + c.told)) << text.toStdString();
            EXPECT_FALSE(text.contains("400") || text.contains("600") || text.contains("MSG_")) << text.toStdString();
            if (&c == &cases[0]) {
                QMessageBox box(asked.back().icon, "Vesk", asked.back().text, QMessageBox::Ok, welcome);
                box.show();
                WizardTest::Grab(&box, "setpoint_tolerances_kept");
            }
        }
        // What the setpoint page shows next, and what the report is made from.
        view.ShowStep(Step::Setpoints, -1);
        view.ShowStep(Step::Welcome, -1);
        ASSERT_EQ(survey->SetpointList.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(survey->SetpointList[i].ToleranceLow, c.bands[i].first) << survey->SetpointList[i].Value;
            EXPECT_EQ(survey->SetpointList[i].ToleranceHigh, c.bands[i].second) << survey->SetpointList[i].Value;
        }
        // Off both pages, so neither stores over the next case's profile when it is hidden.
        view.ShowStep(Step::StabilityCriteria, -1);
    }
}

// A band proposed from an equipment class whose tolerances have more decimals than the survey
// shows is stored as the class gives it, not as the cells round it; a tolerance the engineer types
// is stored as typed, and an untouched row keeps what it had.
TEST_F(SurveyPagesTest, AProposedBandIsStoredAsItsClassGivesIt)
{
    survey->LoadProfile("Sample survey");  // class "2": 300 to 900, at 400, 600 and 800
    ASSERT_EQ(survey->TemperatureRangeList.size(), 1u);
    survey->TemperatureRangeList[0].ToleranceLow = -1.0625;
    survey->TemperatureRangeList[0].ToleranceHigh = 2.0625;
    Localization::GetInst()->SetFloatPrecision(1);
    CDlgSetpointSetup page;
    page.resize(800, 600);
    page.OnInitDialog();
    page.SetSetpointCount(5);
    CFListCtrl* grid = page.Grid();
    ASSERT_EQ(grid->GetChildCount(fl::kRoot), 5);
    const struct {
        int row;
        const char* setpoint;  // typed, or none
        const char* high;      // typed after it, or none
        double low;
        double highStored;
    } cases[] = {
        {0, "500", nullptr, -1.0625, 2.0625},  // a loaded row typed again
        {1, "650", "2.5", -1.0625, 2.5},       // its high end typed after
        {2, nullptr, nullptr, -5, 5},          // left alone
        {3, "700", nullptr, -1.0625, 2.0625},  // a new row
        {4, "1000", nullptr, -50, 50},         // no class holds it
    };
    for (const auto& c : cases) {
        const FLHandle row = grid->GetChildRow(fl::kRoot, c.row);
        for (const auto& [column, text] : {std::pair{0, c.setpoint}, std::pair{2, c.high}}) {
            if (text == nullptr) continue;
            FL_NOTIFYINFO info = EndEdit(row, column, text);
            ASSERT_EQ(page.OnSetpointEditEnd(info), 0) << text;
            grid->SetItemText(row, column, info.text);
        }
    }
    EXPECT_EQ(grid->GetItemText(grid->GetChildRow(fl::kRoot, 0), 2), "2.1");  // shown rounded
    page.StorePage();
    ASSERT_EQ(survey->SetpointList.size(), 5u);
    for (const auto& c : cases) {
        const auto& sp = survey->SetpointList[static_cast<std::size_t>(c.row)];
        EXPECT_EQ(sp.ToleranceLow, c.low) << c.row;
        EXPECT_EQ(sp.ToleranceHigh, c.highStored) << c.row;
    }
}

TEST_F(SurveyPagesTest, TheColourButtonsOfferOtherColoursThroughTheColourDialog)
{
    CDlgSetpointSetup page;
    page.resize(800, 600);
    page.OnInitDialog();
    page.show();
    survey->ClearModified();
    CColorButton* above = page.AboveColour();
    above->click();  // as the engineer opens the palette
    ASSERT_NE(above->Popup(), nullptr);
    auto* other = above->Popup()->findChild<QPushButton*>("color_other");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->text(), "Other colors");
    EXPECT_TRUE(other->isVisible());
    WizardTest::Grab(above->Popup(), "colour_button_popup");

    prompt->AnswerColor(QColor(0x12, 0x34, 0x56));
    other->click();
    ASSERT_FALSE(prompt->Asked().empty());
    EXPECT_EQ(prompt->Asked().back().kind, "color");
    EXPECT_EQ(prompt->Asked().back().key, "Other colors");
    EXPECT_TRUE(above->Popup() == nullptr || !above->Popup()->isVisible());  // the palette closed first
    EXPECT_EQ(above->GetColorRef(), 0x563412u);
    EXPECT_TRUE(survey->IsModified());
    page.StorePage();
    EXPECT_EQ(survey->SetpointAV.HiHiValueColor, 0x563412);

    // Cancelling the dialog keeps the colour the button had.
    CColorButton* below = page.BelowColour();
    below->SetColorRef(0x0000FF);
    below->ShowPopup();
    below->Popup()->findChild<QPushButton*>("color_other")->click();
    EXPECT_EQ(prompt->Asked().back().kind, "color");
    EXPECT_EQ(below->GetColorRef(), 0x0000FFu);
}

// A stored threshold or period outside the arrows' ranges shows as it is stored and is kept.
TEST_F(SurveyPagesTest, StabilityShowsStoredValuesOutsideTheArrowsRanges)
{
    survey->SetpointList = {{0, "", 700, 5, -5}};
    const std::pair<double, double> cases[] = {{20000, -3}, {-12000.7, 12000}, {50, 30}};
    for (const auto& [threshold, period] : cases) {
        survey->MonitoringThreshold = threshold;
        survey->StablePeriod = period;
        CDlgStabilityCriteria page;
        page.OnInitDialog();
        EXPECT_EQ(page.Threshold()->text().toStdString(), std::to_string(static_cast<int>(threshold)));
        EXPECT_EQ(page.StablePeriod()->text().toStdString(), std::to_string(static_cast<int>(period)));
        page.StorePage();
        EXPECT_EQ(survey->MonitoringThreshold, threshold);
        EXPECT_EQ(survey->StablePeriod, period);
    }
}

// A monitoring threshold of 0 or less is a band no reading comes into, and a stable period of 0
// minutes judges each setpoint on one instant: Print refused both, with the page long left. The
// boxes take neither as typed and keep the value they had (a minus sign is not taken at all); a
// value of 1 or more is stored.
TEST_F(SurveyPagesTest, StabilityBoxesRefuseAThresholdOrPeriodBelowOne)
{
    survey->LoadProfile("Sample survey");
    const double threshold = survey->MonitoringThreshold;
    const double period = survey->StablePeriod;
    ASSERT_GE(threshold, 1.0);
    ASSERT_GE(period, 1.0);
    CDlgStabilityCriteria page;
    ASSERT_TRUE(OpenActive(page, 900, 600));
    const auto type = [](QSpinBox* box, const char* text) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
    };
    const struct {
        bool isThreshold;
        const char* typed;
        double stored;  // 0: the value it had
    } cases[] = {
        {true, "0", 0}, {true, "00", 0}, {true, "-5", 5}, {true, "1", 1}, {true, "12", 12},
        {false, "0", 0}, {false, "-20", 20}, {false, "1", 1}, {false, "45", 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.isThreshold ? "threshold " : "period ") + c.typed);
        const double before = c.isThreshold ? survey->MonitoringThreshold : survey->StablePeriod;
        type(c.isThreshold ? page.Threshold() : page.StablePeriod(), c.typed);
        page.StorePage();  // takes the focus away first, as leaving the page does
        EXPECT_EQ(c.isThreshold ? survey->MonitoringThreshold : survey->StablePeriod, c.stored == 0 ? before : c.stored);
        page.LoadPage();
    }
    type(page.Threshold(), "0");
    WizardTest::Grab(&page, "stability_threshold_0_typed");
}

TEST_F(SurveyPagesTest, StabilityKeepsStoredValuesAndDropsStrayDefinitions)
{
    survey->MonitoringThreshold = 5.9;
    survey->StablePeriod = 30.5;
    survey->SetpointList = {{0, "", 700, 5, -5}, {1, "", 800, 10, kNoLimit}, {2, "", 900, 10, -10}};
    survey->ReportStart = {2024, 3, 2, 5, 10, 0, 0, 0};  // Tuesday 5 March 2024, 10:00
    VeskWizard::StabilityStartDef delay;
    delay.SpNumber = 1;
    delay.CriteriaType = 1;
    delay.Start = SYSTEMTIME{};
    delay.Start.wMinute = 30;
    VeskWizard::StabilityStartDef automatic;
    automatic.SpNumber = 2;
    automatic.CriteriaType = 2;
    VeskWizard::StabilityStartDef stray;
    stray.SpNumber = 7;
    stray.CriteriaType = 2;
    survey->StabilityStartDefList = {delay, automatic, stray};

    CDlgStabilityCriteria page;
    page.resize(900, 600);
    page.OnInitDialog();
    EXPECT_EQ(page.Threshold()->text(), "5");
    CFListCtrl* grid = page.Grid();
    ASSERT_EQ(grid->GetChildCount(fl::kRoot), 3);
    const FLHandle second = grid->GetChildRow(fl::kRoot, 1);
    EXPECT_EQ(grid->GetItemText(second, 3), "30");
    EXPECT_EQ(grid->GetItemText(second, 4), "[Min, 10.0]");
    EXPECT_EQ(grid->GetItemText(grid->GetChildRow(fl::kRoot, 2), 2), "Analysis Time");
    WizardTest::Grab(&page, "stability_criteria");
    // A delay of "-5" is refused; 45 is taken.
    FL_NOTIFYINFO negative = EndEdit(second, 3, "-5");
    EXPECT_EQ(page.OnCriteriaEditEnd(negative), fl::kReplyReject);

    page.StorePage();
    EXPECT_EQ(survey->MonitoringThreshold, 5.9);  // shown as 5, stored unchanged
    EXPECT_EQ(survey->StablePeriod, 30.5);
    ASSERT_EQ(survey->StabilityStartDefList.size(), 3u);  // setpoint 7's definition is gone
    EXPECT_EQ(survey->StabilityStartDefList[1].Start.wHour, 30);
    EXPECT_EQ(survey->StabilityStartDefList[1].Start.wMinute, 30);
    EXPECT_EQ(survey->StabilityStartDefList[1].Start.wSecond, 30);
    // The setpoint without a definition gets the default delay, which a run accepts.
    EXPECT_EQ(survey->StabilityStartDefList[0].CriteriaType, 1);
    EXPECT_EQ(survey->StabilityStartDefList[0].Start.wMinute, VeskWizard::kDefaultDelayMinutes);
    EXPECT_EQ(survey->StabilityStartDefList[1].CriteriaType, 1);
    EXPECT_EQ(survey->StabilityStartDefList[2].CriteriaType, 2);  // a visit keeps an automatic start

    // Switching the first row to "Analysis Time" empties its start; "Real Time" shows its start
    // not set, and stores it so, until the engineer picks the time (a start the page made up, ten
    // minutes after the report start, was taken by Print for every setpoint alike).
    const FLHandle first = grid->GetChildRow(fl::kRoot, 0);
    FL_NOTIFYINFO analysis = EndEdit(first, 2, "Analysis Time", 2);
    page.OnCriteriaEditEnd(analysis);
    EXPECT_EQ(grid->GetItemText(first, 3), "");
    grid->SetItemData(first, 2, 2);
    FL_NOTIFYINFO real = EndEdit(first, 2, "Real Time", 0);
    page.OnCriteriaEditEnd(real);
    grid->SetItemData(first, 2, 0);
    EXPECT_EQ(grid->GetItemText(first, 3), "Not set");
    EXPECT_EQ(static_cast<long long>(grid->GetItemData(first, 3)), VeskWizard::kStartNotSet);
    page.StorePage();
    EXPECT_EQ(survey->StabilityStartDefList[0].CriteriaType, 0);
    EXPECT_FALSE(VeskWizard::RealTimeStartSet(survey->StabilityStartDefList[0].Start));
    page.LoadPage();
    EXPECT_EQ(grid->GetItemText(grid->GetChildRow(fl::kRoot, 0), 3), "Not set");

    // An edited threshold is stored as typed.
    page.Threshold()->setValue(7);
    page.StorePage();
    EXPECT_EQ(survey->MonitoringThreshold, 7.0);
}

// A delay typed into the stability grid that is no positive whole number ("2.5", "-5", a word, an
// emptied cell) was put back without a word: the cell showing its old delay again looked like a
// slip of the grid. It is refused with a warning that names the column and asks for whole minutes;
// a delay taken says nothing. A "0" is refused too, as the message says and as Print refused it,
// also typed over a cell that showed it; a row switched to Elapsed Time starts at a delay taken.
TEST_F(SurveyPagesTest, ADelayNotTakenInTheStabilityGridSaysWhatToType)
{
    survey->SetpointList = {{0, "", 700, 5, -5}, {1, "", 800, 10, -10}};
    VeskWizard::StabilityStartDef delay;
    delay.SpNumber = 0;
    delay.CriteriaType = 1;
    delay.Start = SYSTEMTIME{};
    delay.Start.wMinute = 30;
    survey->StabilityStartDefList = {delay};
    CDlgStabilityCriteria page;
    ASSERT_TRUE(OpenActive(page, 900, 600));
    CFListCtrl* grid = page.Grid();
    const FLHandle first = grid->GetChildRow(fl::kRoot, 0);
    const FLHandle second = grid->GetChildRow(fl::kRoot, 1);
    FL_NOTIFYINFO elapsed = EndEdit(second, 2, "Elapsed Time", 1);
    page.OnCriteriaEditEnd(elapsed);
    grid->SetItemText(second, 2, "Elapsed Time");
    grid->SetItemData(second, 2, 1);
    ASSERT_EQ(grid->GetItemText(second, 3), std::to_string(VeskWizard::kDefaultDelayMinutes));
    grid->SetItemText(second, 3, "0");  // as a stored delay of 0 shows
    const struct {
        FLHandle row;
        const char* typed;  // typed into the cell's edit box in place of its text
        const char* shown;  // the cell's text afterwards
        bool said;
    } cases[] = {
        {first, "2.5", "30", true}, {first, "-5", "30", true}, {first, "abc", "30", true},
        {first, "", "30", true},    {second, "0", "0", true},  {first, "0", "30", true},
        {first, "45", "45", false}, {second, "15", "15", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::size_t before = prompt->Asked().size();
        grid->setFocus();
        GridTest::EditCell(grid, c.row, 3, c.typed);
        if (HasFatalFailure()) return;
        EXPECT_EQ(grid->GetItemText(c.row, 3), c.shown);
        if (!c.said) {
            EXPECT_EQ(prompt->Asked().size(), before);
            continue;
        }
        ASSERT_EQ(prompt->Asked().size(), before + 1);
        const auto& asked = prompt->Asked().back();
        EXPECT_EQ(asked.key, "MSG_MINUTES_NOT_TAKEN");
        EXPECT_EQ(asked.icon, QMessageBox::Warning);
        EXPECT_EQ(asked.text.toStdString(), "Temp are deemed stable at: \"" + std::string(c.typed) +
                                                "\" was not taken: type the minutes as a whole number from 1 to "
                                                "65535, such as 30.");
    }
    page.StorePage();
    ASSERT_EQ(survey->StabilityStartDefList.size(), 2u);
    EXPECT_EQ(survey->StabilityStartDefList[0].Start.wMinute, 45);
    EXPECT_EQ(survey->StabilityStartDefList[1].Start.wMinute, 15);
    WizardTest::ExpectShipped({"MSG_MINUTES_NOT_TAKEN"});
}

TEST_F(SurveyPagesTest, TheViewMakesTheChannelSetpointAndStabilitySteps)
{
    VeskWizard::RegisterPages();
    CVeskView view;
    view.resize(1100, 760);
    view.CreatePages();
    EXPECT_NE(qobject_cast<CTabHost*>(view.StepPage(Step::ChannelSetup)), nullptr);
    EXPECT_NE(qobject_cast<CDlgSetpointSetup*>(view.StepPage(Step::Setpoints)), nullptr);
    EXPECT_NE(qobject_cast<CDlgStabilityCriteria*>(view.StepPage(Step::StabilityCriteria)), nullptr);
    view.ShowStep(Step::ChannelSetup, 1);
    EXPECT_EQ(view.ShownStep(), Step::ChannelSetup);
    WizardTest::Grab(&view, "channel_setup_in_view");
    view.ShowStep(Step::Setpoints, -1);
    EXPECT_EQ(view.ShownStep(), Step::Setpoints);
}

// The To start, Back, Previous, Next and Help buttons of every wizard page show their icons, on a
// desktop whose icon theme has none of them too (the style's own then).
TEST_F(SurveyPagesTest, EveryPagesStepButtonsShowIcons)
{
    VeskWizard::RegisterPages();
    CVeskView view;
    view.resize(1100, 760);
    view.CreatePages();
    const QStringList captions = {"To start", "To Start", "Back", "Previous", "Next", "Help"};
    int seen = 0;
    for (Step step : {Step::DataSource, Step::ChannelSetup, Step::Setpoints, Step::DetailData, Step::ThermalImages,
                      Step::StabilityCriteria, Step::Printing, Step::TrendsSetup, Step::Bac5621Analysis}) {
        QWidget* page = view.StepPage(step);
        ASSERT_NE(page, nullptr) << static_cast<int>(step);
        for (QPushButton* button : page->findChildren<QPushButton*>()) {
            if (!captions.contains(button->text().remove('&'))) continue;
            ++seen;
            EXPECT_FALSE(button->icon().isNull()) << static_cast<int>(step) << " " << button->text().toStdString();
        }
    }
    EXPECT_GE(seen, 20);
    view.ShowStep(Step::ChannelSetup, 0);
    WizardTest::Grab(&view, "channel_setup_buttons");
    view.ShowStep(Step::DetailData, 0);
    WizardTest::Grab(&view, "detail_data_buttons");
}

TEST_F(SurveyPagesTest, NoPageShowsARawKey)
{
    VeskWizard::RegisterPages();
    CVeskView view;
    view.CreatePages();
    for (Step step : {Step::DataSource, Step::ChannelSetup, Step::Setpoints, Step::StabilityCriteria}) {
        QWidget* page = view.StepPage(step);
        ASSERT_NE(page, nullptr);
        WizardTest::ExpectNoRawKeys(page);
    }
}

